// Character sound words: the resolver with its per-character replacements,
// variants, chance and only-if-silent test; the channel players; and the
// event sound words with their footsteps and two-event variant picks.
#include "game/characters/character.h"
#include "game/characters/character_kind.h"
#include "game/characters/character_kinds.h"
#include "game/characters/character_sounds.h"
#include "game/collision/collision_nodes.h"
#include "game/core/view.h"
#include "game/player/action.h"
#include "game/player/action_entries.h"
#include "game/sound/mpeg_player.h"
#include "game/sound/sound_character.h"
#include "game/sound/sound_effects.h"
#include "game/sound/speech.h"
#include "port/port_calltrace.h"
#include "port_ram.h"

// Plays character sounds for character_current from the word in action_argument. The plain sound
// actions first let the resolver rewrite that word in place, then hand it to a channel player,
// which picks volume and distances by whether the character has a player. Event words go through
// action_soundEvent instead, which filters by group and plays by mode. An event word can also arm
// a pick in action_pendingSoundWord; action_soundVariantEvent must come before the next sound
// event to use it, since action_soundEvent clears the armed word on entry.
GAME_BSS u32 action_pendingSoundWord;
GAME_BSS const u32* const* character_soundRows;
GAME_BSS const u8* const* character_soundGroups;

// An event word holds the sound id in bits 0 to 10, the mode in bits 11 to 13, the two group tests
// in bits 14 and 15, the arm bit in 16 and the group to compare in bits 24 to 31.
enum : u32 {
    EVENT_ID = 0x7FF,
    EVENT_MODE_SHIFT = 11,
    EVENT_GROUP_ONLY = 1u << 14,
    EVENT_GROUP_NOT = 1u << 15,
    EVENT_ARM_VARIANT = 1u << 16,
    // Clears bits 0 to 16, so a picked word can neither arm again nor be filtered by group, and
    // plays in mode 0.
    EVENT_KEPT = 0xFFFE0000,
    EVENT_VOLUME = 32000,
    SOUND_NEAR = 500,
    SOUND_FAR = 2500,
    PLAYER_VOLUME = 24000,
    OTHER_VOLUME = 28000,
    PLAYER_VOLUME_QUIET = 12000,
    OTHER_VOLUME_QUIET = 14000,
    SURFACE_SNOW = 12,          // a surface with its own footstep pair
    SURFACE_LIQUID = 8,
    FOOTSTEP_SNOW = 156,
    FOOTSTEP_USE = 0,
    LIQUID_NONE_Y = 10000,
};

// The replacement word of per-character id `id` (0 none).
static u32 sound_rowWord(const Character* ch, u32 id) {
    if (character_soundRows == nullptr) return 0;
    const u32* row = character_soundRows[ch->soundRow];
    // Rows start at SOUND_ROW_FIRST_ID, so the caller must have checked that id is not below it;
    // the unsigned subtraction would wrap otherwise.
    return row != nullptr ? row[id - SOUND_ROW_FIRST_ID] : 0;
}

// Returns 1 with the id to play written to *word, or 0 with *word untouched when the sound must
// not start. The mode matters only for words with the only-if-silent bit.
s32 character_resolveSoundId(Character* ch, u32* word, s32 mode) {
    u32 w = *word, id = w & SOUND_WORD_ID;
    if (w & SOUND_WORD_SILENT_ONLY) {
        if (mode == SOUND_TEST_CHANNEL_A && sound_isCharacterSoundPlaying(ch)) return 0;
        if (mode == SOUND_TEST_CHANNEL_B && sound_isCharacterSound2Playing(ch)) return 0;
        if (mode == SOUND_TEST_SPEECH && mpeg_getState() == MPEG_PLAYING) return 0;
    }
    if (id >= SOUND_ROW_FIRST_ID) {
        u32 v = sound_rowWord(ch, id);
        if (v == 0) return 0;
        // Bits of SOUND_WORD_HIGH in the caller's word win over the replacement's top byte;
        // without them the replacement brings its own.
        w = (w & SOUND_WORD_HIGH) != 0 ? (v & 0x00FFFFFF) | (w & SOUND_WORD_HIGH) : v;
    }
    // Nothing in the upper half means no chance and no variants, so the word passes without
    // drawing a random number.
    if ((w >> 16) == 0) {
        *word = w;
        return 1;
    }
    // The top byte is the chance: 127 lets draws 0 to 127 through, half of them, and 255 lets
    // every draw through.
    if ((port_traced_random_next() & 255) > (w >> 24)) return 0;
    id = w & SOUND_WORD_ID;
    u32 n = (w >> 16) & 31;
    if (n != 0) id = (u32)sound_pickVariant((s32)id, (s32)n);
    *word = id;
    return 1;
}

// ---- The channel players

static void action_playChannel(s32 channel, s32 near, s32 far, s32 playerVolume, s32 otherVolume, bool stops) {
    Character* ch = character_current;
    s32 id = (s32)(action_argument & 0xFFFF);
    // A zero id is the request to stop the channel; the quiet players ignore it and leave a
    // running sound alone.
    if (id == 0) {
        if (!stops) return;
        if (channel == 0) sound_stopCharacterSound(ch);
        else sound_stopCharacterSound2(ch);
        return;
    }
    bool player = ch->player != nullptr;
    s32 volume = player ? playerVolume : otherVolume;
    // A player's character is heard over 500 to 2500 whatever the action asked for, so the
    // distances passed in count only for other characters.
    if (player) {
        near = SOUND_NEAR;
        far = SOUND_FAR;
    }
    if (channel == 0) sound_playOnCharacter(id, ch, volume, near, far);
    else sound_playOnCharacter2(id, ch, volume, near, far);
}

void action_playChannelA(s32 near, s32 far) { action_playChannel(0, near, far, PLAYER_VOLUME, OTHER_VOLUME, true); }
void action_playChannelB(s32 near, s32 far) { action_playChannel(1, near, far, PLAYER_VOLUME, OTHER_VOLUME, true); }
void action_playChannelAQuiet(s32 near, s32 far) {
    action_playChannel(0, near, far, PLAYER_VOLUME_QUIET, OTHER_VOLUME_QUIET, false);
}
void action_playChannelBQuiet(s32 near, s32 far) {
    action_playChannel(1, near, far, PLAYER_VOLUME_QUIET, OTHER_VOLUME_QUIET, false);
}

// ---- Event sound words

// The character's sound group: the first byte of its kind's group list, or
// the kind itself.
static u32 sound_groupOf(const Character* ch) {
    // Kinds whose lists start with the same byte share a group, so one event word can name them
    // all.
    const CharacterKindData* kd = character_kindDataOf(ch->kind);
    if (kd != nullptr && kd->formCount != 0 && character_soundGroups != nullptr) {
        const u8* list = character_soundGroups[kd->formList];
        if (list != nullptr) return list[0];
    }
    return ch->kind;
}

// Picks the step by surface, then scales its volume by speed. With playerCountMinusOne above 1 no
// footsteps play.
static void action_footstep() {
    Character* ch = character_current;
    if (playerCountMinusOne > 1) return;
    s32 s = collision_surfaceKind(ch->groundSurface);
    s32 volume = EVENT_VOLUME, id;
    if (s == SURFACE_SNOW && ch->drawOffsetY >= -16) {
        id = sound_pickVariant(FOOTSTEP_SNOW, 2);
    } else if (ch->liquidSurfaceY != -(float)LIQUID_NONE_Y && !(ch->liquidSurfaceY < ch->posY)) {
        // Overwrites the ground's surface, so the speed curve and the play call below treat the
        // step as liquid even over snow.
        s = SURFACE_LIQUID;
        id = sound_pickMaterialSound(SURFACE_LIQUID, nullptr, FOOTSTEP_USE);
    } else {
        // The material pick may lower the share; a share above 32000 is not used.
        s32 share = EVENT_VOLUME;
        id = sound_pickMaterialSound((u32)s, &share, FOOTSTEP_USE);
        if (share < volume) volume = share;
    }
    if (id == 0) return;
    float v = ch->brain != nullptr ? ch->brain->moveSpeed : ch->velY;
    float factor;
    // The factor runs from 0.5 to 1. On snow it is full from speed 10, elsewhere from 30: speed 15
    // on stone-like ground gives 0.75, so 32000 becomes 24000.
    if (v < 0.0f) factor = 0.5f;
    else if (s == SURFACE_SNOW) factor = v > 10.0f ? 1.0f : 0.5f + 0.05f * v;
    else factor = v > 30.0f ? 1.0f : 0.5f + v / 60.0f;
    volume = (u16)(s32)(factor * (float)volume);
    if (s == SURFACE_LIQUID) sound_playAtCharacter(id, ch, volume, SOUND_NEAR, SOUND_FAR);
    else sound_playOnCharacter(id, ch, volume, SOUND_NEAR, SOUND_FAR);
}

void action_soundEvent() {
    Character* ch = character_current;
    u32 w = action_argument;
    action_pendingSoundWord = 0;
    u32 g = sound_groupOf(ch);
    // With both group bits set only this test counts, as the next one requires EVENT_GROUP_ONLY to
    // be clear.
    if ((w & EVENT_GROUP_ONLY) && g != (w >> 24)) return;
    if (!(w & EVENT_GROUP_ONLY) && (w & EVENT_GROUP_NOT) && g == (w >> 24)) return;
    if (w & EVENT_ARM_VARIANT) {
        // Stored plus 1 so that 0 can mean nothing is armed.
        action_pendingSoundWord = w + 1;
        return;
    }
    s32 id = (s32)(w & EVENT_ID);
    // Modes 1, 3 and 5 play nothing, and mode 4 ignores the id and works out its own footstep.
    switch ((w >> EVENT_MODE_SHIFT) & 7) {
    case 0: sound_playOnCharacter(id, ch, EVENT_VOLUME, SOUND_NEAR, SOUND_FAR); break;
    case 2: sound_playOnCharacter2(id, ch, EVENT_VOLUME, SOUND_NEAR, SOUND_FAR); break;
    case 4: action_footstep(); break;
    case 6: sound_playAtCharacter(id, ch, EVENT_VOLUME, SOUND_NEAR, SOUND_FAR); break;
    case 7:
        // Mode 7 does not start the sound again while soundHandleA already has this id.
        if (sound_getId(ch->soundHandleA) != id) sound_playOnCharacter(id, ch, EVENT_VOLUME, SOUND_NEAR, SOUND_FAR);
        break;
    default: break;
    }
}

// Completes an armed pick: the armed id and up to three more from this
// event's word, one chosen as a variant of the first.
void action_soundVariantEvent() {
    u32 p = action_pendingSoundWord;
    if (p == 0) return;
    u32 k = p - 1, w = action_argument;
    // The fourth id has only the 10 bits left at the top of the word, so it cannot exceed 1023.
    u32 candidates[4] = {k & EVENT_ID, w & EVENT_ID, (w >> 11) & EVENT_ID, (w >> 22) & EVENT_ID};
    // The count comes from the last filled place; a gap before it is caught by the zero test on
    // the chosen id. The returns before action_soundEvent leave the pick armed.
    s32 n = candidates[3] != 0 ? 4 : candidates[2] != 0 ? 3 : candidates[1] != 0 ? 2 : 0;
    if (n == 0) return;
    // The variant picker returns an id, and its distance from the armed id serves as the index:
    // armed id 100 with n = 3 and a pick of 102 gives candidates[2].
    s32 i = sound_pickVariant((s32)(k & EVENT_ID), n) - (s32)(k & EVENT_ID);
    if (i < 0 || i >= n) return;
    u32 c = candidates[i];
    if (c == 0) return;
    action_argument = (k & EVENT_KEPT) | c;
    action_soundEvent();
}

// ---- The sound actions

static bool action_resolve(s32 mode) { return character_resolveSoundId(character_current, &action_argument, mode) != 0; }

// Resolving must come first, because the channel player reads the id that the resolver writes back
// into action_argument. The two numbers are the near and far distances.
void action_playSoundChannelA() { if (action_resolve(SOUND_TEST_CHANNEL_A)) action_playChannelA(300, 1800); }
void action_soundA800() { if (action_resolve(SOUND_TEST_CHANNEL_A)) action_playChannelA(100, 800); }
void action_soundA1300() { if (action_resolve(SOUND_TEST_CHANNEL_A)) action_playChannelA(190, 1300); }
void action_soundA3000() { if (action_resolve(SOUND_TEST_CHANNEL_A)) action_playChannelA(300, 3000); }
void action_playSoundChannelAFar() { if (action_resolve(SOUND_TEST_CHANNEL_A)) action_playChannelA(700, 4000); }
void action_soundA8000() { if (action_resolve(SOUND_TEST_CHANNEL_A)) action_playChannelA(3000, 8000); }
void action_soundAQuiet1800() { if (action_resolve(SOUND_TEST_CHANNEL_A)) action_playChannelAQuiet(300, 1800); }
void action_soundAQuiet3000() { if (action_resolve(SOUND_TEST_CHANNEL_A)) action_playChannelAQuiet(300, 3000); }

void action_soundAGrounded() {
    Character* ch = character_current;
    // Tested before resolving, so a refused sound draws no random number.
    if (ch->heightAboveGround == 0.0f && ch->hitCooldown == 0) action_playSoundChannelA();
}

void action_soundANotPlaying() {
    if (action_resolve(SOUND_TEST_CHANNEL_A) && !sound_isIdPlaying((s32)(action_argument & 0xFFFF)))
        action_playChannelA(80, 800);
}

void action_speech() {
    if (action_resolve(SOUND_TEST_SPEECH))
        speech_playOnCharacter((s32)action_argument, character_current, OTHER_VOLUME, 300, 1800);
}

void action_playSoundChannelB() { if (action_resolve(SOUND_TEST_CHANNEL_B)) action_playChannelB(300, 1800); }
void action_soundB800() { if (action_resolve(SOUND_TEST_CHANNEL_B)) action_playChannelB(100, 800); }
void action_soundB1300() { if (action_resolve(SOUND_TEST_CHANNEL_B)) action_playChannelB(190, 1300); }
void action_soundB3000() { if (action_resolve(SOUND_TEST_CHANNEL_B)) action_playChannelB(300, 3000); }
void action_playSoundChannelBAlt() { if (action_resolve(SOUND_TEST_CHANNEL_B)) action_playChannelB(700, 4000); }
void action_soundB8000() { if (action_resolve(SOUND_TEST_CHANNEL_B)) action_playChannelB(3000, 8000); }
void action_soundBQuiet3000() { if (action_resolve(SOUND_TEST_CHANNEL_B)) action_playChannelBQuiet(300, 3000); }
void action_stopChannelB() { sound_stopCharacterSound2(character_current); }
void action_stopChannelA() { sound_stopCharacterSound(character_current); }

void action_soundEventDry() {
    Character* ch = character_current;
    if (ch->liquidSurfaceY > ch->posY) return;
    action_soundEvent();
}

// In deep liquid a splash; else one of two sets of four steps.
void action_splashOrStep() {
    Character* ch = character_current;
    s32 id;
    // The constant is unsigned, so it is cast to float before the minus; negating it first would
    // wrap. Deep means the surface is at least 60 above the character's position.
    if (ch->liquidSurfaceY != -(float)LIQUID_NONE_Y && ch->liquidSurfaceY >= ch->posY + 60.0f) {
        id = 9;
    } else {
        u32 r = port_traced_random_next();
        id = (r & 2) ? 1554 + (s32)(r & 3) : 143 + (s32)(r & 3);
    }
    character_playSoundOneShot(id, ch);
}
