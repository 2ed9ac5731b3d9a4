// Character actions and the animation events that run them.
#pragma once

#include <cstddef>

#include "port.h"

struct Character;

// One 12-byte event of an animation's event list, in frame order; the list
// ends with the first event whose frame is 900.0 or more.
struct AnimationEvent {
    float frame;    // 0
    u8 bytes04[3];  // 4
    u8 code;        // 7: runs action 171 + code
    u32 argument;   // 8: stored in action_argument before the action runs
};
static_assert(sizeof(AnimationEvent) == 12);
static_assert(offsetof(AnimationEvent, code) == 7);
static_assert(offsetof(AnimationEvent, argument) == 8);

// The character actions: entries 0..170 are run by scripts (opcode 213),
// event code c runs entry 171 + c, animation end hook h is entry 111 + h.
// Empty entries are null.
typedef void (*ActionFn)();
// The flag of a player's input word that action 166 and message 85 set.
enum : u16 { ACTION_INPUT_HELD = 0x4000 };
enum : s32 { ACTION_END_HOOKS = 111, ACTION_EVENTS = 171, ACTION_COUNT = 336 };
extern const ActionFn action_table[ACTION_COUNT];

enum : u32 { ANIMATION_EVENTS_END = 900 };  // an event at this frame or later ends the list

// The argument word of the event-side actions (and its bits as a float).
extern u32 action_argument;
extern float action_argumentFloat;

// Sets the argument word for the length of a scope and puts the previous one
// back when the scope ends, on every way out. The action-table entries take
// their argument in action_argument (an entry may also write it: the sound
// entries store the resolved id there), so a caller outside the event runner
// that runs one passes the argument through this.
class ActionArgumentScope {
public:
    explicit ActionArgumentScope(u32 argument) : saved_(action_argument) { action_argument = argument; }
    ~ActionArgumentScope() { action_argument = saved_; }
    ActionArgumentScope(const ActionArgumentScope&) = delete;
    ActionArgumentScope& operator=(const ActionArgumentScope&) = delete;

private:
    u32 saved_;
};
// What an event run returns, and whether it goes on (an action may stop it).
extern float action_eventResult;
extern s32 action_eventContinue;
// An armed event sound word plus 1 (0 none).
extern u32 action_pendingSoundWord;

// Runs the character's animation events due up to `frame` (only the codes
// that may run while held when `filtered`); returns action_eventResult.
float character_runAnimationEvents(Character* ch, s32 filtered, float frame);
// Plays animation n of the current character with speed s and blend b.
void character_playAnimationCurrent(s32 n, float speed, float blend);
// The n-th character (slots 0..24, free records counted) owned by `ch`.
Character* character_findChild(Character* ch, s32 n);
Character* character_child(Character* ch, s32 n);
// The first living character (slots 0..25, kind not 255) owned by `ch`.
Character* character_findChildAny(Character* ch);
// For slots 0 and 1: the slot of a paired character (0 none).
extern s8 character_pairPartner[2];
// Entry 261: runs the entry that action_argument names.
void action_runIndexed();
// Entry 272: the first child runs the entry that action_argument names.
void action_runOnChild();
// Entry 335 (also cutscene event 5/105): attachment 60 of the current character lasts 2400 ticks more.
void action_extendAttachment60();

// ---- Sound words
// A sound word: id in bits 0..14 (2000 and up replaced through the
// character's sound row), variants in bits 16..20, only-if-silent bit 21,
// chance out of 256 in bits 24..31.
enum : u32 {
    SOUND_WORD_ID = 0x7FFF,
    SOUND_WORD_SILENT_ONLY = 1u << 21,
    SOUND_WORD_HIGH = 0xFF200000,  // the bits a replacement word keeps from the original
    SOUND_ROW_FIRST_ID = 2000,
};
enum : s32 { SOUND_TEST_CHANNEL_A = 0, SOUND_TEST_CHANNEL_B = 1, SOUND_TEST_SPEECH = 2 };
// The replacement sound words of each sound row (0: no such sound) and the
// sound-group lists; null until the level sets them.
extern const u32* const* character_soundRows;
extern const u8* const* character_soundGroups;
// Resolves the sound word at `word`: 0 plays nothing, 1 leaves the id to play.
s32 character_resolveSoundId(Character* ch, u32* word, s32 mode);
void action_playChannelA(s32 near, s32 far);
void action_playChannelB(s32 near, s32 far);
void action_playChannelAQuiet(s32 near, s32 far);
void action_playChannelBQuiet(s32 near, s32 far);
void action_soundEvent();
void action_soundVariantEvent();

// The 16-bit word of player slot `slot`'s input record (its button word) :=
// flags; nothing for slots past the four players.
void input_setControllerFlags(s32 slot, u16 flags);
