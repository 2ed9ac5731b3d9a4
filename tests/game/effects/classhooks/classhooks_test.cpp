// The character handlers of the effect files: the watcher's turn on its
// fifth alerted tick, the rideable flyer's climb counter and ride end, its
// lean when flung, and the digit commands' shot counter.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/Effects/ClassHooks/classhooks.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/Effects/CutsceneFx/cutscenefx.h"
#include "game/Effects/Light/light.h"
#include "game/Effects/light_effect.h"
#include "game/core/timed_task.h"
#include "game/objects/stomp.h"
#include "game/particles/light_record.h"
#include "game/flow/mode_object.h"
#include "classhook_fakes.h"
#include "support/effect_harness.h"

namespace {

// Whether one of `lines` begins with `prefix`.
bool hasLine(const std::vector<std::string>& lines, const std::string& prefix) {
    for (const std::string& c : lines)
        if (c.rfind(prefix, 0) == 0) return true;
    return false;
}

bool logged(const std::string& call) {
    for (const std::string& c : fx_calls)
        if (c == call) return true;
    return false;
}

class ClassHooks : public ::testing::Test {
protected:
    void SetUp() override {
        fx_resetWorld();
        classhook_fakes_reset();
        game_frameTicks = 1;
        game_frameTime = 0.5f;
        game_currentMap = 1;
        cutscene_running = 0;
        for (Character& c : characters) memset(&c, 0, sizeof c);
        memset(brains, 0, sizeof brains);
        character_current = &characters[5];
        character_currentSlot = 5;
        character_frameFactor100 = 100;
    }
    Character* watcher(u8 zone) {
        Character* ch = &characters[5];
        ch->classId = 26;
        ch->zoneIndex = zone;
        ch->scriptId = 7;
        ch->script = scriptBytes;
        characters[0].headingTarget = 0x1234;
        return ch;
    }
    Character* flyer() {
        Character* ch = &characters[5];
        ch->classId = 32;
        ch->kind = 1;
        ch->health = 10;
        ch->scaleY = 1.0f;
        return ch;
    }

    u8 scriptBytes[4] = {0, 0, 0, 0};
    CharacterBrain brains[2];
};

// The alert counter grows by the frame ticks while the alert byte is set;
// above 4 the watcher drops its script, takes the first character's heading
// target and, with script 4, turns toward it.
TEST_F(ClassHooks, TheWatcherTurnsOnItsFifthAlertedTick) {
    Character* ch = watcher(0);
    for (s32 tick = 1; tick <= 4; tick++) {
        watcher_alert(ch) = 1;
        character_updateClass26(ch);
        EXPECT_EQ(ch->scriptId, 7) << "tick " << tick;
        EXPECT_NE(ch->script, nullptr) << "tick " << tick;
        EXPECT_EQ(watcher_alert(ch), 0) << "the alert byte is cleared every update";
    }
    EXPECT_EQ(ch->heading, 0);
    watcher_alert(ch) = 1;
    character_updateClass26(ch);
    EXPECT_EQ(ch->scriptId, 4);
    EXPECT_EQ(ch->script, nullptr);
    EXPECT_EQ(ch->scriptHeading, 0x1234);
    // Turned toward 0x1234 by rate 3: 3 x 256 a frame at frame factor 100.
    EXPECT_EQ(ch->heading, 768);
    EXPECT_EQ(ch->turnEnable, 10);
    EXPECT_EQ(watcher_rangeByte(ch), 15);

    // Zone 2 takes script 2 and does not turn; zone 3 does not react.
    struct Zone {
        u8 zone, script;
    };
    for (const Zone z : {Zone{2, 2}, Zone{3, 7}}) {
        SetUp();
        ch = watcher(z.zone);
        for (s32 tick = 1; tick <= 5; tick++) {
            watcher_alert(ch) = 1;
            character_updateClass26(ch);
        }
        EXPECT_EQ(ch->scriptId, z.script) << "zone " << (int)z.zone;
        EXPECT_EQ(ch->heading, 0) << "zone " << (int)z.zone;
    }
}

// After more than 60 counted alert ticks the first calm update sounds the
// all-clear as the first character and resets the counter.
TEST_F(ClassHooks, TheWatcherSoundsTheAllClearAfterALongAlert) {
    Character* ch = watcher(0);
    characters[0].classId = 1;  // the first character, live, at the listener
    watcher_alertCount(ch) = 60;
    character_updateClass26(ch);
    EXPECT_TRUE(fx_soundRequests().empty());
    watcher_alertCount(ch) = 61;
    character_updateClass26(ch);
    // Word FF020133: always, sound 0x133 or the next (the variant draw: 0),
    // on the first character's channel B at another character's volume.
    EXPECT_EQ(fx_soundRequests(), std::vector<std::string>{"request 307 at 0,0,0 vol 28000 near 300 far 1800 playing"});
    EXPECT_EQ(watcher_alertCount(ch), 0);
    EXPECT_EQ(character_current, &characters[5]) << "the current character is put back";
}

// The climb counter counts the updates spent more than 75 above the ground
// (at most 30); at or below 75 a count below 10 starts again. Above 10 the
// ride ends as soon as the flyer is on the ground: sound 81 and health 0.
TEST_F(ClassHooks, TheFlyerEndsItsRideOnlyWhenItsClimbCountIsAbove10) {
    struct Row {
        const char* what;
        u8 count;       // the counter before the update
        float height;   // above the floor
        u8 countAfter;
        bool ends;
    };
    const Row rows[] = {
        {"10 on the ground", 10, 0.0f, 10, false},
        {"11 on the ground", 11, 0.0f, 11, true},
        {"11 high up", 11, 100.0f, 12, false},
        {"9 on the ground starts again", 9, 0.0f, 0, false},
        {"9 at 75 starts again", 9, 75.0f, 0, false},
        {"30 stays 30", 30, 100.0f, 30, false},
    };
    for (const Row& r : rows) {
        SetUp();
        Character* ch = flyer();
        flyer_climbCount(ch) = r.count;
        ch->posY = r.height;
        character_updateClass32(ch);
        EXPECT_EQ(flyer_climbCount(ch), r.countAfter) << r.what;
        EXPECT_EQ(ch->health == 0, r.ends) << r.what;
        // Heard at the flyer (the listener's place) at full gain.
        EXPECT_EQ(hasLine(fx_soundsStarted(), "sound 81 vol 27999 pan 64 "), r.ends) << r.what;
    }
    // Eleven updates up high, then down: the ride ends on landing.
    SetUp();
    Character* ch = flyer();
    ch->posY = 100.0f;
    for (s32 i = 0; i < 11; i++) character_updateClass32(ch);
    EXPECT_EQ(flyer_climbCount(ch), 11);
    EXPECT_NE(ch->health, 0);
    ch->posY = 0.0f;
    character_updateClass32(ch);
    EXPECT_EQ(ch->health, 0);
}

// A rider that drops off in a reaction flings the flyer: vertical speed 80
// and a lean turning 15 degrees an update, wrapped at 360, until it lands.
TEST_F(ClassHooks, AFlungFlyerSpinsUntilItLands) {
    Character* ch = flyer();
    Character* rider = &characters[0];
    rider->classId = 1;
    rider->brain = &brains[0];
    rider->reactionTimer = 5;
    brains[0].moveState = 0;  // no longer held
    ch->carrying = 100;
    ch->relatedSlot = 0;
    ch->posY = 200.0f;
    flyer_lean(ch) = 340.0f;
    character_updateClass32(ch);
    EXPECT_EQ(ch->velY, 80.0f);
    EXPECT_EQ(ch->carrying, 0);
    EXPECT_FLOAT_EQ(flyer_lean(ch), 355.0f);
    character_updateClass32(ch);
    EXPECT_FLOAT_EQ(flyer_lean(ch), 10.0f) << "370 wraps to 10";
    ch->posY = 0.0f;
    flyer_leanTarget(ch) = 0.0f;
    character_updateClass32(ch);
    EXPECT_EQ(flyer_leanRate(ch), 0.0f);
}

// Intensity 90 + r mod 31, then life 5 + r mod 9, 50 above the victim's feet.
TEST_F(ClassHooks, ImpactHook25FlashesWhiteAtTheVictim) {
    Character* victim = &characters[3];
    victim->posX = 10.0f, victim->posY = 20.0f, victim->posZ = 30.0f;
    fx_random_ints({40, 17});  // 40 mod 31 = 9, 17 mod 9 = 8
    u8 hitKind = 0;
    impact_flashAndStreams(nullptr, victim, &hitKind);
    std::vector<ObjectHeader*> lights = fx_objects(LIGHT_KIND);
    ASSERT_EQ(lights.size(), 1u);
    const LightEffect* e = (const LightEffect*)lights[0];
    EXPECT_EQ(e->params.flags, 3);
    EXPECT_EQ(e->params.timer, 13);
    ASSERT_NE(e->light, nullptr);
    EXPECT_EQ(e->light->x, 10);
    EXPECT_EQ(e->light->y, 70);
    EXPECT_EQ(e->light->z, 30);
    EXPECT_EQ(e->light->intensity, 99);
    EXPECT_EQ(e->light->red & e->light->green & e->light->blue, 255);
    EXPECT_EQ(fx_random_order(), "rr");
}

// Surface 5 on map 20 runs the footstep effect of the kinds that have one;
// every call answers the surface kind (the low five bits).
TEST_F(ClassHooks, TheSurfaceHookRunsFootstepsOnSurface5OfMap20) {
    struct Row {
        s32 map;
        u8 kind;
        u32 surface;
        s32 update;  // the task started on the character: its update handler; -1 none
    };
    const Row rows[] = {
        {20, 4, 0x25, DUSTTRAIL_SURFACE_UPDATE}, {20, 83, 0x05, JOINT_PARTICLES_UPDATE}, {20, 5, 0x05, -1},
        {20, 2, 0x06, -1},                       {19, 2, 0x05, -1},
    };
    for (const Row& r : rows) {
        SetUp();
        game_currentMap = (u32)r.map;
        Character* ch = &characters[4];
        ch->kind = r.kind;
        ch->groundSurface = r.surface;
        EXPECT_EQ(footstep_surfaceHook(ch, 0), (s32)(r.surface & 0x1F));
        std::vector<ObjectHeader*> tasks = fx_objects(TASK_OBJECT_KIND);
        if (r.update < 0) {
            EXPECT_TRUE(tasks.empty()) << r.map << " " << (int)r.kind;
            continue;
        }
        ASSERT_EQ(tasks.size(), 1u) << r.map << " " << (int)r.kind;
        const TimedTask* t = (const TimedTask*)tasks[0];
        EXPECT_EQ(t->updateIndex, r.update) << r.map << " " << (int)r.kind;
        Character* owner;
        memcpy(&owner, t->data, sizeof owner);  // the character comes first in both tasks' data
        EXPECT_EQ(owner, ch) << r.map << " " << (int)r.kind;
    }
}

TEST_F(ClassHooks, DigitCommandsUseTheShotCounter) {
    Character* ch = &characters[5];
    ch->classId = 1;
    ch->brain = &brains[0];
    Character* missile = &characters[9];
    classhook_fakes.missile = missile;
    // '3' with a mode object owned but none free: the missile still flies and
    // a shot is used.
    brains[0].shotCount = 2;
    // Mode objects: one player's (0) and five extras (1 to 5), all in use;
    // extra 4 belongs to the current slot (5) and has lapped twice.
    ModeObject objects[6];
    memset(objects, 0, sizeof objects);
    ModeObject* savedObjects = modeObjects;
    const s8 savedPlayers = modeObject_players, savedExtras = modeObject_extras;
    const u16 savedInUse = modeObject_extrasInUse;
    modeObjects = objects;
    modeObject_players = 1;
    modeObject_extras = 5;
    modeObject_extrasInUse = 0x1F;
    objects[4].owner = 5;
    objects[4].lap = 2;
    objects[1].value16 = 77;
    charscript_onDigitCommand(ch, '3');
    EXPECT_TRUE(logged("missile tag 60 kind 13"));
    EXPECT_EQ(objects[1].lap, 0);  // none free: nothing copied
    EXPECT_EQ(missile->targetSlot, 255);
    EXPECT_EQ(missile->relatedSlot, 6) << "the current slot + 1";
    EXPECT_EQ(brains[0].shotCount, 1);
    modeObject_extrasInUse = 0x1E;  // extra 1 free
    charscript_onDigitCommand(ch, '3');
    // The missile takes extra 1, a copy of the slot's own but for its value.
    EXPECT_EQ(modeObject_extrasInUse, 0x1F);
    EXPECT_EQ(objects[1].lap, 2);
    EXPECT_EQ(objects[1].owner, 5);
    EXPECT_EQ(objects[1].value16, -1);  // its own, as the reset left it
    modeObjects = savedObjects;
    modeObject_players = savedPlayers;
    modeObject_extras = savedExtras;
    modeObject_extrasInUse = savedInUse;
    EXPECT_EQ(brains[0].shotCount, 0);
    // No shots left: nothing.
    fx_calls.clear();
    charscript_onDigitCommand(ch, '2');
    charscript_onDigitCommand(ch, '0');
    EXPECT_TRUE(fx_calls.empty());
    // '0' recoils and plays the shot.
    brains[0].shotCount = 1;
    charscript_onDigitCommand(ch, '0');
    EXPECT_EQ(brains[0].attackCooldown, 120);
    EXPECT_EQ(fx_soundRequests(), std::vector<std::string>{"request 1576 at 0,0,0 vol 32767 near 500 far 1000 playing"});
    EXPECT_EQ(brains[0].shotCount, 0);
    // Without a behaviour record only the missiles fire, with no counter.
    ch->brain = nullptr;
    fx_calls.clear();
    charscript_onDigitCommand(ch, '0');
    EXPECT_TRUE(fx_calls.empty());
    EXPECT_EQ(fx_soundRequests().size(), 1u);  // no second shot sound
    charscript_onDigitCommand(ch, '2');
    EXPECT_TRUE(logged("missile tag 30 kind 13"));
}

}  // namespace
