// The routines that the action, carry and service tests put in place of the
// game's where the real path needs the cartridge or a level (the message's
// texts, shots, start points, cutscenes, the ground
// burst; observed as calls), and a fixture of characters with behaviour
// records, a kind with a reaction table and a script list, attachment sets of
// one loaded model each, placements and joints.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "game/characters/animation.h"
#include "game/characters/character.h"
#include "game/characters/reaction.h"
#include "game/core/math_vec.h"
#include "game/core/object.h"
#include "game/levels/attachment.h"
#include "game/levels/placement.h"
#include "game/levels/start_points.h"
#include "game/particles/pad_state.h"
#include "game/player/script.h"
#include "port.h"

namespace actions_test {

// Calls the fakes record, as text.
extern std::vector<std::string> calls;
// The fixture kind's script `id` (1 to 254) starts at &scriptBytes[id].
extern u8 scriptBytes[256];
// What the fakes answer.
// The level's start points (8, all at the origin until a test places them).
extern StartPoint startPoints[8];

enum : s32 { SET_MODEL = 250 };  // the model slot of every attachment set's one attachment (a byte)
// The set numbers (attachment ids) of the attachments `ch` holds, newest first.
std::vector<s32> setsOn(Character* ch);
// The sound requests queued on characters and not stopped, as "soundA|soundB|at
// ID slotN" (channel A, channel B, or at the character).
std::vector<std::string> soundsQueued();
// The handle of the plain sound slot playing `id` (a player's character's sounds), 0 none.
s32 soundSlotPlaying(s32 id);
// Lays `ch` on a ground triangle whose slope (the normal's x and z over its y) is (x, z).
void setSlope(Character* ch, float x, float z);
// Links `a` (not a heap block) to the attachments as `owner`'s attachment `id`.
void hold(Attachment* a, Character* owner, s32 id);

// Runs `body` with the builder cartridge as the ROM (the heap made fresh).
void onCart(std::function<void()> body);

// An effect sprite of `owner` that ends when told its owner is gone (the
// owner-reference variant); check `ownedSpriteAlive` after.
ObjectHeader* ownedSprite(Character* owner);
bool ownedSpriteAlive(ObjectHeader* sprite);

struct Fixture {
    static const s32 kKind = 50;
    CharacterBrain brains[6] = {};
    PadInput pad = {};
    // A kind behaviour block: header, a one-entry animation table and the
    // reaction records (1: code 13, 2: code 36, 3: code 57).
    // Animations 0 to KIND_ANIMATIONS - 1 all load the builder cartridge's one.
    static const s32 KIND_ANIMATIONS = 1000;
    struct Block {
        u8 header[16];
        AnimationEntry animTable[KIND_ANIMATIONS + 1];
    } block = {};
    ScriptListEntry scriptList[255] = {};  // ids 1 to 254, then the end
    ReactionRecord reactions[4] = {};
    Placement placements[13] = {};
    FloatMatrix joints[10] = {};
    u8 playerRecord[64] = {};

    void setUp();
    void tearDown();
    // A live character of the fixture's kind in `slot`; slots below 6 get a behaviour record.
    Character* live(s32 slot, u32 classId = 2);
    // Under onCart: gives `ch` an animation state holding the preloaded
    // animation PRELOADED (something to blend from); animationsAsked() then
    // lists what each such character was asked to play since, as
    // "play SLOT ANIMATION SPEED BLEND" (" from" when not from frame 0).
    static const s32 PRELOADED = KIND_ANIMATIONS - 1;
    void animate(Character* ch);
    std::vector<std::string> animationsAsked();
    // Copies into `expected` the bookkeeping an animation start writes
    // (speed, events, flags of the animation state) for each character that
    // was asked to play one; what was asked is checked by animationsAsked().
    void takeAnimationBookkeeping(Character* expected, const Character* after);
    // Marks every animated character's animation as not asked for (its
    // state otherwise kept), so that animationsAsked() lists only what comes next.
    void forgetAnimations();
    // The calls recorded, then animationsAsked().
    std::vector<std::string> seen();
    AnimationState animStates[CHARACTER_SLOTS] = {};
};

}  // namespace actions_test
