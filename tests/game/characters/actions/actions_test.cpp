// Action codes: one row per case, each giving the buttons and height of a
// call, the set-up, the result, the calls made (animations, sounds, effects)
// and every field the call changes (all other bytes of the characters and
// behaviour records must stay as they were). Then the animation requests,
// the aim, and the pending events run after the pass.
#include <gtest/gtest.h>

#include <cstring>

#include "actions_fakes.h"
#include "game/characters/character_motion.h"
#include "game/characters/character_actions.h"
#include "game/characters/character_face.h"
#include "game/characters/character_spawn.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/lifecycle.h"
#include "game/flow/level_load.h"
#include "port.h"
#include "game/frontend/msgbox.h"
#include "game/characters/character_raycast.h"
#include "game/Effects/ParticleSystem/psys.h"
#include "game/core/object.h"
#include "game/core/view.h"
#include "game/particles/pad_state.h"
#include "game/player/player_modes.h"
#include "game/player/player_record.h"
#include "game/player/player_state.h"
#include "game/sound/sound_character.h"
#include "game/sound/sound_effects.h"

using namespace actions_test;

namespace {

// Raw copies of the state, compared byte by byte. Pointers inside them still lead to the live
// objects, not into the copy.
struct World {
    Character chars[CHARACTER_SLOTS];
    CharacterBrain brains[6];
};

// Starts each test with one live character of class 1 in slot 0, on the ground and with no
// vertical speed. Rows and tests that need others add them with live.
struct ActionFixture : ::testing::Test, Fixture {
    void SetUp() override {
        setUp();
        Character* ch = live(0, 1);
        ch->heightAboveGround = 0.0f;
        ch->velY = 0.0f;
    }
    void TearDown() override { tearDown(); }
    // Copies bytes and not fields, so a field added to either record is covered without a change
    // here.
    void snapshot(World* w) {
        memcpy(w->chars, characters, sizeof w->chars);
        memcpy(w->brains, brains, sizeof w->brains);
    }
};

const u16 B = PAD_BUTTON_B, Z = PAD_BUTTON_Z;
// An attachment outside the heap, for hold. Its address also serves where a test needs a pointer
// that isn't null or isn't a character.
Attachment heldItem;

// `setup` and `expect` are plain function pointers, so their lambdas can't capture: they reach the
// state through their argument and the globals. `calls` lists the fakes' lines first, then
// animations, then sounds, whatever order they happened in.
struct ActionRow {
    const char* what;
    s32 code;
    u16 pressed;
    float height;
    s32 forced, inReaction;
    void (*setup)(Fixture& f);
    s32 result;
    std::vector<std::string> calls;
    void (*expect)(World& w);  // the fields the call changes
    // Last and with a default, so that rows without a held button can leave it out.
    u16 held = 0;
};

// For rows that start from the plain set-up.
void nothing(Fixture&) {}
// For rows where not one byte may change.
void unchanged(World&) {}

// `expect` starts from a copy taken after `setup` and writes just the differences, so a field it
// doesn't name must come out as it went in. For such a difference to show, many set-ups first give
// a field a value other than the expected one.
const ActionRow actionRows[] = {
    {"big jump on the ground", 1, B, 0.0f, 0, 0,
     [](Fixture& f) { characters[0].speed = 10.0f, f.brains[0].jumpStage = 5; }, 74, {"play 0 74 1.8 4"},
     [](World& w) {
         Character& c = w.chars[0];
         // The set-up's speed of 10 comes out as 5, and its jumpStage of 5 is cleared below.
         c.velY = 80.0f, c.lastGroundY = -100000.0f, c.speedFlags = 1, c.speed = 5.0f, c.jumpByte = 2;
         c.gravity = 6.0f, c.soundCodeA = 255, c.soundCodeB = 120, c.animId = 74;
         w.brains[0].jumpStage = 0, w.brains[0].state = 1;
     }},
    {"no big jump in the air", 1, B, 10.0f, 0, 0, nothing, 0, {}, unchanged},
    {"no big jump while slot 0 hangs on", 1, B, 0.0f, 0, 0, [](Fixture& f) { f.brains[0].moveState = 1; }, 0, {},
     unchanged},
    {"no big jump after a plain request (B is taken away)", 1, B, 0.0f, 0, 0,
     [](Fixture& f) { f.brains[0].animRequest = ANIM_REQUEST_PLAIN; }, 0, {}, unchanged},
    {"code 53 jumps in the air", 53, B, 10.0f, 0, 0, nothing, 74, {"play 0 74 1.8 4"},
     [](World& w) {
         // The fields of the jump from the ground, but the speed is not among them: here it must
         // stay as it was. The state takes the code that was called, 53 and not 1.
         Character& c = w.chars[0];
         c.velY = 80.0f, c.lastGroundY = -100000.0f, c.speedFlags = 1, c.jumpByte = 2;
         c.gravity = 6.0f, c.soundCodeA = 255, c.soundCodeB = 120, c.animId = 74;
         w.brains[0].state = 53;
     }},
    {"a rising character at -30 counts as 20 in the air", 1, B, -30.0f, 0, 0,
     [](Fixture&) { characters[0].velY = 1.0f; }, 0, {}, unchanged},
    {"B during a reaction starts nothing and clears the state", 1, B, 0.0f, 0, 1,
     [](Fixture& f) { characters[0].reactionTimer = 5, f.brains[0].state = 7, f.brains[0].actionTimer = 3; },
     ACTION_CONSUMED, {}, [](World& w) { w.brains[0].state = 0, w.brains[0].actionTimer = 0; }},
    {"rest starts with B", 3, B, 0.0f, 0, 0, [](Fixture& f) { f.brains[0].restEffectDone = 1; }, ACTION_CONSUMED,
     {"play 0 46 1.6 4"},
     [](World& w) {
         // restEffectDone was set to 1 beforehand to show that a new rest clears it.
         w.brains[0].state = 3, w.brains[0].restEffectDone = 0;
         w.chars[0].soundCodeA = w.chars[0].soundCodeB = 255, w.chars[0].animId = 46;
     }},
    {"rest stops with B", 3, B, 0.0f, 0, 0, [](Fixture& f) { f.brains[0].state = 3; }, ACTION_CONSUMED,
     {"play 0 45 1.3 4"},
     [](World& w) {
         // The same button that starts the rest ends it, since the state is already 3; the state
         // then goes back to 0.
         w.brains[0].state = 0;
         w.chars[0].soundCodeA = w.chars[0].soundCodeB = 255, w.chars[0].animId = 45;
     }},
    {"the resting look past the limit turns the body", 3, 0, 0.0f, 0, 0,
     [](Fixture& f) {
         // An aim of -8000 with the stick hard to the other side of zero pushes the look past its
         // limit on the negative side.
         f.brains[0].state = 3, f.brains[0].aimAngle = -8000, f.pad.stickX = -127;
         characters[0].heading = characters[0].headingTarget = 100, characters[0].soundCodeB = 0;
     },
     ACTION_CONSUMED, {"play 0 224 3 8"},
     [](World& w) {
         Character& c = w.chars[0];
         // Heading and target both move by 700, from 100 to 800. The aim angle isn't listed, so it
         // must still be -8000 after the call.
         c.soundCodeA = c.soundCodeB = 16, c.heading = c.headingTarget = 800, c.animId = 224;
         w.brains[0].restEffectDone = 1;
     }},
    {"rest blocked", 3, B, 0.0f, 0, 0, [](Fixture& f) { f.brains[0].restBlock = 5; }, ACTION_CONSUMED, {}, unchanged},
    {"a forced rest ends the action", 3, 0, 0.0f, 1, 0,
     [](Fixture& f) {
         CharacterBrain& b = f.brains[0];
         // Each field that the forced call has to clear starts with a value other than 0; the
         // address of heldItem is just a pointer that isn't null.
         b.state = 3, b.restEffectDone = 1, b.actionBase = 3, b.actionTimer = 4, b.animRequest = 1;
         characters[0].soundCodeA = 5, characters[0].animEvents = (void*)&heldItem;
     },
     ACTION_CONSUMED, {},
     [](World& w) {
         CharacterBrain& b = w.brains[0];
         b.state = 0, b.restEffectDone = 0, b.actionBase = 0, b.actionTimer = 0, b.animRequest = 0;
         w.chars[0].soundCodeA = 0, w.chars[0].animEvents = nullptr;
     }},
    {"code 4 holds its state while B is pressed", 4, B, 0.0f, 0, 0, nothing, 0, {},
     [](World& w) { w.brains[0].state = 4; }},
    {"the dive heads for placement 2", 5, B, 0.0f, 0, 0,
     [](Fixture& f) { f.placements[2].x = 100, f.placements[2].z = -50; }, 47,
     {"play 0 47 1.05 6", "soundB 323 slot0"},
     [](World& w) {
         CharacterBrain& b = w.brains[0];
         // The placement's x and z become the move target. 0xC000 as a signed 16-bit heading is
         // -16384, a quarter of the 65536 steps in a full turn.
         b.moveTargetMode = 18, b.moveTargetX = 100.0f, b.moveTargetZ = -50.0f, b.state = 5;
         w.chars[0].headingTarget = (s16)0xC000, w.chars[0].soundCodeA = w.chars[0].soundCodeB = 255;
         w.chars[0].animId = 47;
     }},
    {"code 6 in code 7's state clears it", 6, 0, 0.0f, 0, 0,
     [](Fixture& f) { f.brains[0].state = 7, characters[0].soundCodeA = characters[0].soundCodeB = 9; }, 0, {},
     [](World& w) { w.brains[0].state = 0, w.chars[0].soundCodeA = w.chars[0].soundCodeB = 0; }},
    {"code 7 while its pose plays is refused", 7, B, 0.0f, 0, 0,
     [](Fixture& f) { f.brains[0].state = 7, characters[0].animId = 69; }, ACTION_REFUSED, {}, unchanged},
    {"riding: B sends the mount script 14", 8, B, 0.0f, 0, 0,
     [](Fixture& f) {
         Character* mount = f.live(3);
         // Left with old values so that the restart shows: the cooldown and the wait must go to 0,
         // while animId 12 must stay.
         mount->animId = 12, mount->sightCooldown = 5, mount->scriptWait = 9;
         // The owner is stored as slot + 1, so 4 means the mount in slot 3.
         characters[0].ownerSlotPlus1 = 4;
     },
     ACTION_REFUSED, {},
     [](World& w) {
         w.chars[0].animRequestCooldown = 20;
         // The script's address comes from the fixture's script list, where script 14 starts at
         // byte 14.
         w.chars[3].script = &scriptBytes[14], w.chars[3].sightCooldown = 0, w.chars[3].scriptWait = 0;
     }},
    {"riding an owner slot past the array does nothing", 8, B, 0.0f, 0, 0,
     [](Fixture&) { characters[0].ownerSlotPlus1 = 30; }, ACTION_REFUSED, {},
     [](World& w) { w.chars[0].animRequestCooldown = 20; }},
    {"the throw", 11, B, 0.0f, 0, 0, nothing, 104, {"play 0 104 1.2 6"},
     [](World& w) {
         w.brains[0].state = 11, w.chars[0].soundCodeA = w.chars[0].soundCodeB = 255, w.chars[0].animId = 104;
     }},
    {"code 14 is refused", 14, B, 0.0f, 0, 0, nothing, ACTION_REFUSED, {},
     [](World& w) { w.chars[0].animRequestCooldown = 20; }},
    {"code 15 forced in its state lets go of set 58", 15, 0, 0.0f, 1, 0,
     [](Fixture& f) {
         // Nothing is attached here, so this row covers the fields alone;
         // CodeFifteenForcedLetsGoOfSetFiftyEight checks the attachments.
         f.brains[0].state = 15, f.brains[0].animRequest = 2, f.brains[0].actionBase = 15;
         characters[0].soundCodeA = characters[0].soundCodeB = 9, characters[0].speed = 3.0f;
     },
     ACTION_REFUSED, {},
     [](World& w) {
         CharacterBrain& b = w.brains[0];
         b.state = 0, b.animRequest = 0, b.actionBase = 0;
         Character& c = w.chars[0];
         // Besides the speed and sound codes being cleared, the forced end leaves a cooldown of
         // 10, where a refused code 14 leaves 20.
         c.speed = 0.0f, c.animRequestCooldown = 10, c.soundCodeA = c.soundCodeB = 0;
     }},
    {"the stance is requested with its state", 16, B, 0.0f, 0, 0, nothing, 190, {"play 0 190 1.4 4"},
     [](World& w) {
         // A request tied to a state, with the cooldown of 20 that such a request brings; the
         // requests' own test below checks the same pair.
         w.brains[0].state = 16, w.brains[0].animRequest = ANIM_REQUEST_STATE;
         Character& c = w.chars[0];
         c.animRequestCooldown = 20, c.soundCodeA = c.soundCodeB = 255, c.animId = 190;
     }},
    {"Z in the stance", 16, 0, 0.0f, 0, 0, [](Fixture& f) { f.brains[0].state = 16, f.pad.stickX = 10; }, 193,
     {"play 0 193 1 4"},
     [](World& w) {
         Character& c = w.chars[0];
         // The state isn't listed: the character stays in 16 while this animation plays. Z is
         // passed as held, not as pressed.
         c.animRequestCooldown = 10, c.soundCodeA = c.soundCodeB = 255, c.animId = 193;
     },
     Z},
    {"code 17 switches the character with id 7", 17, B, 0.0f, 0, 0, [](Fixture& f) { f.live(5)->id = 7; }, 0, {},
     [](World& w) { w.chars[5].specialState = 1; }},
    {"code 17 without a character of id 7", 17, B, 0.0f, 0, 0, nothing, 0, {}, unchanged},
    {"facing a placement's yaw within 90 degrees", 23, B, 0.0f, 0, 0,
     [](Fixture& f) {
         // The headings are 10 degrees apart, 100 against 90, well inside the 90 allowed.
         f.brains[0].facingPlacement = 3, f.placements[3].valueA = 1, f.placements[3].yaw = 90.0f;
         characters[0].headingDeg = 100.0f;
     },
     142, {"play 0 142 1 4"},
     [](World& w) {
         w.brains[0].state = 23;
         Character& c = w.chars[0];
         // 90 x 182.044 is 16383.96, which the cast cuts to 16383; less 0x4000 (16384) that leaves
         // -1. The cast must stay before the subtraction, or the result would round to 0.
         c.soundCodeA = c.soundCodeB = 255, c.animId = 142, c.headingTarget = (s16)((s32)(90.0f * 182.044f) - 0x4000);
     }},
    {"facing away from the placement is refused", 23, B, 0.0f, 0, 0,
     [](Fixture& f) {
         // Now 200 against 90: 110 degrees apart, so past the limit.
         f.brains[0].facingPlacement = 3, f.placements[3].valueA = 1, f.placements[3].yaw = 90.0f;
         characters[0].headingDeg = 200.0f;
     },
     ACTION_REFUSED, {}, unchanged},
    {"a placement past the level's is refused", 23, B, 0.0f, 0, 0,
     [](Fixture& f) { f.brains[0].facingPlacement = 40; }, ACTION_REFUSED, {}, unchanged},
    {"the message box opens", 26, B, 0.0f, 0, 0, [](Fixture&) { characters[0].speed = 4.0f; }, ACTION_CONSUMED,
     {"msgbox open 0", "play 0 300 1 4"},
     [](World& w) {
         w.brains[0].state = 26;
         Character& c = w.chars[0];
         // The walk stops at once, and the animation cooldown goes to 255 along with both sound
         // codes.
         c.speed = 0.0f, c.soundCodeA = c.soundCodeB = c.animRequestCooldown = 255, c.animId = 300;
     }},
    {"the box closed after message 66", 26, 0, 0.0f, 0, 0,
     [](Fixture& f) { f.brains[0].state = 26, msgbox_open = 0, msgbox_messageNumber = 66; }, ACTION_CONSUMED,
     {"play 0 856 1 4"},
     [](World& w) {
         // The level flag that message 66 sets is not part of a World;
         // MessageSixtySixMarksTheLevelAndTheRestLookAims checks it.
         w.brains[0].state = 0;
         w.chars[0].soundCodeA = w.chars[0].soundCodeB = 255, w.chars[0].animId = 856;
     }},
    {"B on a kind-35 mount refuels it", 27, B, 0.0f, 0, 0,
     [](Fixture& f) {
         Character* mount = f.live(3);
         // After live, which gives the fixture's own kind.
         mount->kind = 35, mount->script = &scriptBytes[1];
         characters[0].ownerSlotPlus1 = 4;
         // Gives the mount a sound on either channel, so that stopping them can be seen: their
         // requests must be dropped and their handles cleared.
         sound_playOnCharacter(500, mount, 20000, 100, 1000);  // on its two channels
         sound_playOnCharacter2(501, mount, 20000, 100, 1000);
     },
     ACTION_REFUSED, {"at 1560 slot0"},  // the refuel at the rider; the mount's two channels stopped
     [](World& w) {
         // The copy was taken with both sounds playing, so the cleared handles have to be written
         // here. The later pass over the queue leaves them at 0, as it skips dropped requests.
         w.chars[3].soundHandleA = w.chars[3].soundHandleB = 0;
         CharacterBrain& b = w.brains[0];
         b.state = 27, b.holdTimer = 600, b.attackCooldown = 150;
         w.chars[0].animRequestCooldown = 20;
         // The id is set but the script pointer is cleared, though the set-up had given the mount
         // a running script.
         w.chars[3].scriptId = 16, w.chars[3].script = nullptr;
     }},
    {"code 37 sets its state only", 37, B, 0.0f, 0, 0, nothing, 0, {},
     [](World& w) { w.brains[0].state = 37, w.chars[0].animRequestCooldown = 20; }},
    {"code 39 takes form 6", 39, 0, 0.0f, 0, 0, nothing, 0, {},
     [](World& w) { w.brains[0].state = 39, w.brains[0].idleMode = 1, w.chars[0].formIndex = 6; }},
    {"code 40 forced clears its state", 40, 0, 0.0f, 1, 0,
     [](Fixture& f) { f.brains[0].state = 40, f.brains[0].actionBase = 40; }, 0, {},
     [](World& w) { w.brains[0].state = 0, w.brains[0].actionBase = 0; }},
    {"the talking pause opens the box", 42, 0, 0.0f, 0, 0,
     [](Fixture&) { characters[0].eyeJoint = 7, characters[0].speed = 2.0f; }, ACTION_CONSUMED,
     {"msgbox open 1", "play 0 623 1 4"},
     [](World& w) {
         w.brains[0].state = 42;
         Character& c = w.chars[0];
         c.speed = 0.0f, c.soundCodeA = c.soundCodeB = c.animRequestCooldown = 255, c.eyeTrackMode = 6;
         // The eye joint goes from the 7 of the set-up to 0 as the eyes change to mode 6 for 100.
         c.eyeTrackTimer = 100, c.eyeJoint = 0, c.eyeGoal[0] = 0, c.animId = 623;
     }},
    {"the talking pause ends when the box closes", 42, 0, 0.0f, 0, 0,
     [](Fixture& f) {
         // State 42 with the box closed is what ends the pause. The expression fields are made to
         // differ so that restoring the face changes something.
         f.brains[0].state = 42, msgbox_open = 0, characters[0].soundCodeA = 9;
         characters[0].expression = 7, characters[0].restingExpression = 2, characters[0].expressionPriority = 3;
     },
     ACTION_CONSUMED, {},
     [](World& w) {
         w.brains[0].state = 0, w.chars[0].soundCodeA = 0, w.chars[0].soundCodeB = 255;
         // Runs the game's own routine on the copy, so the row asks for the same outcome as that
         // routine without spelling out its fields.
         character_restoreBaseExpression(&w.chars[0]);  // the resting face again
     }},
    {"the item of set 60 below 300", 54, B, 0.0f, 0, 0,
     [](Fixture&) { heldItem.state[0] = 100, hold(&heldItem, &characters[0], 60); }, 576, {"play 0 576 1 4"},
     [](World& w) {
         w.brains[0].state = 54;
         Character& c = w.chars[0];
         // The item's state of 100 is under the limit of 300; the next row shows that 300 itself
         // is already too much.
         c.animRequestCooldown = c.soundCodeA = c.soundCodeB = 255, c.animId = 576;
     }},
    {"the item of set 60 at 300 does nothing", 54, B, 0.0f, 0, 0,
     [](Fixture&) { heldItem.state[0] = 300, hold(&heldItem, &characters[0], 60); }, 0, {}, unchanged},
    {"the speed boost runs out", 62, 0, 0.0f, 0, 0,
     [](Fixture& f) { characters[0].playerSetupSlot = 0, characters[0].soundCodeA = 0, f.brains[0].speedBoostTime = 1; }, 0, {},
     [](World& w) { w.brains[0].speedBoostTime = 0, w.chars[0].speedPercent = 75, w.chars[0].soundCodeA = 1; }},
    {"the speed boost lasts", 62, 0, 0.0f, 0, 0,
     [](Fixture& f) { characters[0].playerSetupSlot = 0, characters[0].soundCodeA = 0, f.brains[0].speedBoostTime = 10; }, 0, {},
     [](World& w) { w.brains[0].speedBoostTime = 9, w.chars[0].speedPercent = 150, w.chars[0].soundCodeA = 1; }},
    {"code 66 holds its state while B is pressed", 66, B, 0.0f, 0, 0, nothing, 0, {},
     [](World& w) { w.brains[0].state = 66; }},
    {"code 66 after message 66 does nothing", 66, B, 0.0f, 0, 0,
     [](Fixture&) { level_progressFlag = LEVEL_PROGRESS_MESSAGE_66; }, 0, {}, unchanged},
    {"code 13 has no handler: a forced call ends it", 13, 0, 0.0f, 1, 0,
     [](Fixture& f) { f.brains[0].state = 13, f.brains[0].actionBase = 13, f.brains[0].actionTimer = 2; }, 0, {},
     [](World& w) { w.brains[0].state = 0, w.brains[0].actionBase = 0, w.brains[0].actionTimer = 0; }},
    // Code 20 raises the weapon: the item handler's state, sound code and animation.
    {"a weapon code goes to the item handler", 20, B, 0.0f, 0, 0, nothing, 258, {"play 0 258 2 4"},
     [](World& w) {
         w.brains[0].state = 20, w.brains[0].animRequest = 1;
         // Sound codes and cooldown are 16 here, where most of the other actions above use 255 for
         // the codes.
         w.chars[0].soundCodeA = w.chars[0].soundCodeB = 16, w.chars[0].animRequestCooldown = 16;
         w.chars[0].animId = 258;
     }},
    {"a code above 66 is not started", 70, B, 0.0f, 0, 0, nothing, 0, {}, unchanged},
};

// The first byte where a and b differ, -1 when none.
long firstDifference(const void* a, const void* b, size_t n) {
    // A failed check prints this offset; look it up in the record's layout to find the field.
    // Padding bytes count too, which is why the copies are made with memcpy.
    const u8 *x = (const u8*)a, *y = (const u8*)b;
    for (size_t i = 0; i < n; i++)
        if (x[i] != y[i]) return (long)i;
    return -1;
}

// Each row goes through the same steps: fresh state, animation, set-up, copy, one call, then
// comparison of the result, the lines and the bytes. It runs on the cartridge because the
// animations are loaded from there.
TEST_F(ActionFixture, EachCodeChangesWhatItsRowSays) {
    onCart([this] {
        for (const ActionRow& row : actionRows) {
            SCOPED_TRACE(row.what);
            // The test framework has already run SetUp once; the pair is repeated so that no row
            // sees what the row before it left behind.
            TearDown();
            SetUp();
            // Before the row's set-up, as starting an animation writes fields of the character
            // that a row may want to set itself, such as animId.
            animate(&characters[0]);
            row.setup(*this);
            World expected;
            // After the set-up and before the call: taken earlier, the set-up's own changes would
            // count as differences.
            snapshot(&expected);
            row.expect(expected);
            // The height comes from the row as an argument, apart from the heightAboveGround that
            // SetUp stored in the character.
            s32 result = character_performAction(&characters[0], row.held, row.pressed, row.forced, row.height, row.code,
                                                 row.inReaction, 0, 0);
            EXPECT_EQ(result, row.result);
            // The calls recorded, the animations asked for, then the sound
            // requests left queued.
            std::vector<std::string> seen = calls;
            for (const std::string& a : animationsAsked()) seen.push_back(a);
            // By reference, since the text may be rewritten. The prefixes are 8 characters long,
            // so "at 1561 slot0" keeps its "slot0" and becomes "at 1560 slot0", whichever of the
            // three sounds was picked.
            for (std::string& q : soundsQueued()) {
                // The mount's refuel sound is one of 1560 to 1562.
                for (const char* v : {"at 1561 ", "at 1562 "})
                    if (q.rfind(v, 0) == 0) q = "at 1560 " + q.substr(8);
                seen.push_back(q);
            }
            EXPECT_EQ(seen, row.calls);
            // A channel keeps the handle of the request queued on it.
            for (s32 i = 0; i < sound_requestCount; i++) {
                const SoundRequest& q = sound_requests[i];
                // A dropped request no longer owns its channel, so its handle must not be expected
                // there.
                if (q.flags & SOUND_REQ_DROPPED) continue;
                Character* owner = (Character*)(uintptr_t)q.owner;
                s32 slot = character_slotOf(owner);
                // An owner word that isn't the address of a character gives no slot to write to.
                if (slot < 0 || slot >= CHARACTER_SLOTS) continue;
                // Handles are handed out during the run and can't be written in a row, so they are
                // taken from the queue itself.
                if (q.key & SOUND_KEY_CHANNEL_A) expected.chars[slot].soundHandleA = q.handle;
                if (q.key & SOUND_KEY_CHANNEL_B) expected.chars[slot].soundHandleB = q.handle;
            }
            World after;
            snapshot(&after);
            // Slot 0 is the one character that was given an animation state, so the others are
            // compared in full.
            takeAnimationBookkeeping(&expected.chars[0], &after.chars[0]);
            // EXPECT and not ASSERT, so one run reports each slot that differs.
            for (s32 s = 0; s < CHARACTER_SLOTS; s++)
                EXPECT_EQ(firstDifference(&after.chars[s], &expected.chars[s], sizeof(Character)), -1) << "slot " << s;
            for (s32 s = 0; s < 6; s++)
                EXPECT_EQ(firstDifference(&after.brains[s], &expected.brains[s], sizeof(CharacterBrain)), -1)
                    << "brain " << s;
        }
    });
}

// The dive starts the level's first pouring stream (a particle system).
TEST_F(ActionFixture, TheDiveStartsTheFirstPouringStream) {
    // Counts the systems by walking both object lists for both kinds, so it doesn't matter in
    // which of them the new one lands.
    auto systems = [] {
        s32 n = 0;
        for (s32 list = 0; list < 2; list++)
            for (u32 kind : {(u32)PSYS_KIND, (u32)PSYS_KIND_LATE})
                for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next) n++;
        return n;
    };
    // The placement of the dive's row in the table.
    placements[2].x = 100, placements[2].z = -50;
    s32 before = systems();
    // Runs without the cartridge, on a character that animate hasn't touched.
    character_performAction(&characters[0], 0, B, 0, 0.0f, 5, 0, 0, 0);
    EXPECT_EQ(systems(), before + 1);
}

// Set 7 is attached as well to show that the release picks out set 58 and doesn't empty the
// character's hands of everything.
TEST_F(ActionFixture, CodeFifteenForcedLetsGoOfSetFiftyEight) {
    brains[0].state = 15, brains[0].actionBase = 15;
    character_attachSet(&characters[0], 58, 0, 1.0f);
    character_attachSet(&characters[0], 7, 0, 1.0f);
    EXPECT_EQ(character_performAction(&characters[0], 0, 0, 1, 0.0f, 15, 0, 0, 0), ACTION_REFUSED);
    EXPECT_EQ(setsOn(&characters[0]), std::vector<s32>{7});
}

TEST_F(ActionFixture, MessageSixtySixMarksTheLevelAndTheRestLookAims) {
    onCart([this] {
        // Again, because running on the cartridge starts with a fresh heap, and the state made by
        // the first SetUp belongs to the old one.
        SetUp();
        animate(&characters[0]);
        // State 26 with a closed box is the moment after the message was read; the number 66 is
        // what makes the call mark the level.
        brains[0].state = 26, msgbox_open = 0, msgbox_messageNumber = 66;
        character_performAction(&characters[0], 0, 0, 0, 0.0f, 26, 0, 0, 0);
        EXPECT_EQ(level_progressFlag & LEVEL_PROGRESS_MESSAGE_66, LEVEL_PROGRESS_MESSAGE_66);

        // Same character, now resting. The aim starts at 0, so the stick's 20 alone makes the 3000
        // expected below.
        brains[0].state = 3, characters[0].soundCodeB = 0, pad.stickX = 20;
        character_performAction(&characters[0], 0, 0, 0, 0.0f, 3, 0, 0, 0);
        EXPECT_EQ(character_aimDelta, 20 * 150);
        EXPECT_EQ(characters[0].animId, 44);
    });
}

// The last argument is 1 here and 0 in the other calls. The result and the state match the throw's
// row in the table.
TEST_F(ActionFixture, NoPlayKeepsTheAnimationButTheActionStillStarts) {
    EXPECT_EQ(character_performAction(&characters[0], 0, B, 0, 0.0f, 11, 0, 0, 1), 104);
    EXPECT_EQ(brains[0].state, 11);
    EXPECT_TRUE(calls.empty());
}

// ---- Requests

TEST_F(ActionFixture, RequestsAreRefusedByTheRunningAnimationTheCooldownAndAHeldRequest) {
    // Each guard is tried alone: before a call, the fields that would trip another guard are
    // cleared.
    Character* ch = &characters[0];
    CharacterBrain& b = brains[0];
    // Asking for the animation already playing is refused before the cooldown is touched, hence
    // the 0 below.
    ch->animId = 190;
    EXPECT_EQ(character_requestAnimation(ch, 190, 1, 16), ACTION_REFUSED);
    EXPECT_EQ(ch->animRequestCooldown, 0);

    ch->animId = 0;
    EXPECT_EQ(character_requestAnimation(ch, 190, 1, 16), 190);
    EXPECT_EQ(b.animRequest, ANIM_REQUEST_STATE);
    EXPECT_EQ(ch->animRequestCooldown, 20);
    // With the request gone, the cooldown of 20 is the one thing left to refuse.
    b.animRequest = 0;
    EXPECT_EQ(character_requestAnimation(ch, 191, 1, 16), ACTION_REFUSED) << "the cooldown of the first";

    // The reverse: no cooldown, but a held request.
    ch->animRequestCooldown = 0;
    b.animRequest = ANIM_REQUEST_HELD;
    EXPECT_EQ(character_requestAnimation(ch, 191, 1, 16), ACTION_REFUSED);
    EXPECT_EQ(ch->animRequestCooldown, 20) << "the cooldown is set before the held request refuses";

    // A state for the next call to clear. The cooldown is still 20 from the refused call, so this
    // also shows that a request without a state isn't stopped by it.
    b.state = 9;
    EXPECT_EQ(character_requestAnimation(ch, 192, 0, 0), 192) << "without a state a held request is replaced";
    EXPECT_EQ(b.animRequest, ANIM_REQUEST_PLAIN);
    EXPECT_EQ(b.state, 0);
    EXPECT_EQ(character_requestAnimation(ch, 193, 0, 0), ACTION_REFUSED) << "a plain request is pending";

    // The lock refuses without any pending request.
    b.animRequest = 0, b.animLock = 1;
    EXPECT_EQ(character_requestAnimation(ch, 193, 0, 0), ACTION_REFUSED);
}

TEST_F(ActionFixture, TheFinisherNeedsAHitCooldownOfForty) {
    Character* ch = &characters[0];
    // The character is already in 297, the first of the three animations passed, so the pick moves
    // on from there to the finisher, 296, once the cooldown allows it.
    ch->animId = 297;
    // One short of the limit; 40 itself is enough.
    ch->hitCooldown = 39;
    EXPECT_EQ(character_pickAttackAnimation(ch, 297, 298, 296), ACTION_REFUSED);
    ch->hitCooldown = 40;
    // A hittable character in view ahead: the swing turns toward it.
    Character* target = &characters[4];
    // Filled in by hand and not with live, so it has the class, health, hittable bit and
    // visibility that a target needs but no behaviour record.
    target->classId = 5;
    target->health = 3;
    target->flagsB = 1u << 6;
    target->visibility = 1;
    // Heading 0 faces +x, which puts the target 45 degrees off to one side and still ahead.
    ch->heading = 0;
    target->posX = ch->posX + 100.0f, target->posY = ch->posY, target->posZ = ch->posZ + 100.0f;
    EXPECT_EQ(character_pickAttackAnimation(ch, 297, 298, 296), 296);
    // Turned toward the target, 100 along +x and +z: an eighth of a turn
    // clockwise from +x (a step along heading h is (cos h, -sin h)).
    EXPECT_NEAR(ch->headingTarget, -0x2000, 1);
    EXPECT_EQ(ch->soundCodeA, 255);
    // With the finisher itself running there is nothing left to go on to.
    ch->animId = 296;
    EXPECT_EQ(character_pickAttackAnimation(ch, 297, 298, 296), ACTION_REFUSED);
}

// ---- Aim

TEST_F(ActionFixture, TheAimStopsAtNineThousandAndTheRestTurnsTheBody) {
    Character* ch = &characters[0];
    // Both start at 1000 so that the turn shows in each of them.
    ch->heading = ch->headingTarget = 1000;
    brains[0].aimAngle = 8500;
    pad.stickX = 100;  // 100 x 200 x 100 / 2000 = 1000 more: 9500
    // The refused call must leave aim and heading alone. Had it applied the stick too, the second
    // call would have turned the body a second time and the heading would not be 500.
    EXPECT_EQ(character_updateAim(ch, 0, PAD_BUTTON_Z | PAD_BUTTON_R), 0) << "no button of the mask held";
    EXPECT_EQ(character_updateAim(ch, Z, PAD_BUTTON_Z | PAD_BUTTON_R), 1);
    EXPECT_EQ(brains[0].aimAngle, 9000);
    EXPECT_EQ(character_aimDelta, 9000);
    // The aim would be 9500; the 500 over the limit goes to the body, 1000 - 500 = 500.
    EXPECT_EQ(ch->heading, 500);
    EXPECT_EQ(ch->headingTarget, 500);
    EXPECT_FLOAT_EQ(character_aimRate, 12.0f);
}

// ---- Pending events

TEST_F(ActionFixture, PendingEventsRunAfterThePassInSlotOrderAndOnlyForLiveCharacters) {
    // Each player record gets its own timed event: the state's track.
    static Player recordA, recordB;
    // Cleared by hand, since static records keep their contents if the test is run again in the
    // same process.
    memset(&recordA, 0, sizeof recordA);
    memset(&recordB, 0, sizeof recordB);
    // A value that neither state produces, so the 0 and 1 checked later must have been written.
    recordA.pendingEventValue = recordB.pendingEventValue = 99;
    Character* a = &characters[0];
    a->player = (u8*)&recordA;
    CharacterBrain& ab = brains[0];
    ab.state = 35;
    ab.shotStart[0] = 10.0f, ab.shotEnd[0] = 40.0f;  // 30 along x
    // Four events on one character: the stored ray, the state's own event and both hand attacks,
    // to be worked off in a single call.
    ab.pendingEvents = PENDING_SHOOT_RAY | PENDING_STATE_EVENT | PENDING_HAND_ATTACK_0 | PENDING_HAND_ATTACK_1;
    Character* freed = live(1);
    brains[1].pendingEvents = PENDING_HAND_ATTACK_0;
    // Class 0 marks the slot as free. The brain and its pending bit stay, so skipping it has to
    // rest on the class.
    freed->classId = 0;
    Character* b = live(2);
    b->player = (u8*)&recordB;
    brains[2].state = 36;
    brains[2].eventSoundPending = 1;
    brains[2].pendingEvents = PENDING_STATE_EVENT;
    // Hittable characters 15 and 35 along the stored ray (bodies 10 wide and
    // 100 high, centred on the ray): only the first lies within its 30.
    for (s32 slot : {3, 4}) {
        // From live, so these have behaviour records and an alert has somewhere to be written.
        Character* target = live(slot);
        target->posX = slot == 3 ? 25.0f : 45.0f, target->posY = -50.0f;
        target->radius = 10, target->height = 100;
        target->flagsB |= 0x40;
        target->health = 50;
    }
    // Set by hand because the events above were written straight into the records; the run clears
    // it again.
    character_pendingAny = 1;
    // A slot that takes no part, to show that the pass puts the current character back afterwards.
    character_current = &characters[7], character_currentSlot = 7;
    // Slot 0 is player 0's character: the hand attacks aim along its look.
    static Player players[1];
    memset(players, 0, sizeof players);
    // Ties player 0 to slot 0's behaviour record, which is how the look set below applies to that
    // character.
    players[0].behaviour = &ab;
    playerRecords = (u8*)players;
    // Holds the number of players less one, so 0 stands for the one record in `players`.
    playerCountMinusOne = 0;
    memset(&playerLooks[0], 0, sizeof playerLooks[0]);
    playerLooks[0].aimStart[0] = 5.0f;
    playerLooks[0].aimDirection[2] = 1.0f;

    character_runPendingEvents();
    // Taken back right after the run so that later tests don't find this test's player.
    playerRecords = nullptr;
    // The stored ray runs from (10, 0, 0) along +x for 30 and meets the
    // target, which is alerted to the shooter; slot 0's state shoots it
    // (its shot counted), as does slot 2's (with nothing in its ray).
    EXPECT_EQ(brains[3].alertedTime, 30);
    EXPECT_EQ(brains[3].alertedBy, 0);
    EXPECT_EQ(brains[4].alertedTime, 0) << "beyond the ray's end";
    // The hand attacks cast after it from the muzzles toward the look's far
    // point (along +z), which meet nothing.
    const RayHit* hit = (const RayHit*)ab.shotHit;
    EXPECT_EQ(hit->kind, RAYHIT_NONE);
    EXPECT_GT(hit->direction.z, 0.99f);
    EXPECT_EQ(ab.shotCount, 1);
    EXPECT_EQ(brains[2].shotCount, 1);
    // Player 2's character's state event sound (one of 1339 to 1341) waits to
    // start on its channel B: the delayed request parks the id in its owner word.
    ASSERT_EQ(sound_requestCount, 1);
    const SoundRequest& wait = sound_requests[0];
    EXPECT_EQ(wait.callback, &sound_startChannel2AfterDelay);
    const u32 parked = wait.owner >> 16;
    EXPECT_TRUE(parked >= 1339 && parked <= 1341) << parked;
    EXPECT_EQ(ab.aimValid, 1);
    EXPECT_FLOAT_EQ(ab.aimPoint[0], 5.0f);
    // The far point lies 9999 along the look from its start: x stays 5 and z reaches 9999.
    EXPECT_FLOAT_EQ(ab.aimPoint[2], 9999.0f);
    // State 35 gives track 0 and state 36 gives track 1, both over the 99 written at the start.
    EXPECT_EQ(recordA.pendingEventValue, 0u);
    EXPECT_EQ(recordA.pendingEventState, 1);  // started
    EXPECT_EQ(recordB.pendingEventValue, 1u);
    EXPECT_EQ(recordB.pendingEventState, 1);
    EXPECT_EQ(ab.pendingEvents, 0);
    EXPECT_EQ(brains[2].pendingEvents, 0);
    EXPECT_EQ(brains[2].eventSoundPending, 0);
    EXPECT_EQ(brains[1].pendingEvents, PENDING_HAND_ATTACK_0) << "a freed slot is left alone";
    EXPECT_EQ(character_pendingAny, 0);
    EXPECT_EQ(character_current, &characters[7]);
    EXPECT_EQ(character_currentSlot, 7);
}

TEST_F(ActionFixture, TheCharacterTheShotHitIsAlertedWhenItHasABehaviourRecord) {
    live(4);
    // The hit record lives in bytes inside the behaviour record, so it is filled in through a
    // cast.
    RayHit* hit = (RayHit*)brains[0].shotHit;
    hit->character = &characters[4];
    character_alertTarget(&characters[0]);
    EXPECT_EQ(brains[4].alertedTime, 30);
    EXPECT_EQ(brains[4].alertedBy, 0);

    // Slots from 6 up get no behaviour record from live. The call has to notice that before it
    // writes an alert.
    Character* plain = live(9);  // no behaviour record
    hit->character = plain;
    character_alertTarget(&characters[0]);
    // The address lies outside `characters`, so it must be turned down before anything is read
    // through it.
    hit->character = (Character*)&heldItem;  // not a record of the array
    // Back to 0 from the 30 of the first alert, so that a wrong new one would show.
    brains[4].alertedTime = 0;
    character_alertTarget(&characters[0]);
    EXPECT_EQ(brains[4].alertedTime, 0);
}

}  // namespace
