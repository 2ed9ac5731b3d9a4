// Character contact effects: footsteps and their lingering tasks, the state
// watch's transitions and hooks, the liquid surface's bubble stream, the
// wobbling particles' oscillators and the action effect hooks. The services
// these call in other modules are recorders of this program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "game/Effects/Blood/emitter.h"
#include "game/Effects/Bubbles/wobble.h"
#include "game/Effects/Footstep/footstep.h"
#include "game/Effects/StateWatch/statewatch.h"
#include "game/Effects/Surface/surface.h"
#include "game/Effects/CharacterRibbon/charribbon.h"
#include "game/Effects/FxUtil/fxutil.h"
#include "game/particles/particle_presets.h"
#include "game/objects/fxpresets.h"
#include "game/objects/spritefx.h"
#include "game/objects/spritespray.h"
#include "game/objects/weapons/projectile_launch.h"
#include "game/objects/weapons/weapon_fire.h"
#include "port.h"
#include "game/objects/fxcallbacks.h"
#include "game/Effects/GroundSlam/groundslam.h"
#include "game/Effects/TwinBarrel/twinbarrel.h"
#include "game/Effects/JointBand/jointband.h"
#include "game/Effects/ClassHooks/classhooks.h"
#include "game/Effects/Scatter/scatter.h"
#include "game/Effects/ParticleSystem/psys.h"
#include "game/Effects/LevelHooks/levelhooks.h"
#include "game/Effects/Gunfire/spritefx_callbacks.h"
#include "game/objects/weapons/explosion.h"
#include "game/levels/eye_effects.h"
#include "game/Effects/PuffStream/puffstream.h"
#include "game/objects/jointfx.h"
#include "game/characters/character.h"
#include "game/collision/collision_ground.h"
#include "game/core/object.h"
#include "game/core/timed_task.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/core/math_vec.h"
#include "game/objects/burst_family.h"
#include "game/objects/burst_model.h"
#include "game/objects/partmodel.h"
#include "game/objects/quad.h"
#include "game/player/player_record.h"
#include "game/player/player_state.h"
#include "support/effect_harness.h"
#include "game/particles/charfx.h"
#include "game/particles/particle.h"

// ---- Recorders ----
namespace {
// The recorders below read these settings instead of the other modules' state. A test changes one
// and calls the code under test, and the next query answers accordingly; SetUp puts them back, so
// no test inherits another's floor, zone or answer.
float g_floor = 0.0f;
bool g_floorFound = true;
bool g_insideZone = false;
s32 g_setting = 0;
s32 g_heading = 0;
s32 g_asked = 0;
// Raw bytes stand in for four player records, aligned to 8 so that code treating them as Player
// structures can read wider fields.
alignas(8) u8 g_playerRecords[4 * PLAYER_RECORD_SIZE];
}  // namespace

// Random draws come from the harness, so a test can script them with fx_random_ints and
// fx_random_floats and expect exact results.
u32 port_traced_random_next() { return fx_random_nextInt(); }
float port_traced_random_float() { return fx_random_nextFloat(); }

// With g_floorFound false the search is skipped by the short circuit: the answer is 0 and hit is
// left unwritten. The three ground queries share this rule, so one switch removes the ground for
// whichever of them the code uses.
s32 collision_findGround(const Vec3f* p, s32, GroundHit* hit, float limit) {
    return g_floorFound && fx_floorSearch(g_floor, p, hit, limit);
}
s32 collision_findGroundNoCache(const Vec3f* p, s32, GroundHit* hit, float limit) {
    return g_floorFound && fx_floorSearch(g_floor, p, hit, limit);
}
s32 collision_findPropGround(const Vec3f* p, s32, GroundHit* hit, float limit) {
    return g_floorFound && fx_floorSearch(g_floor, p, hit, limit);
}
void collision_loadCharacterGround(GroundHit*, const Character*) {}
// Logs the values the footprint tests compare: the half width appears as size and the image flags
// as mirror. The null return means that callers here run without a quad to work on afterwards.
Quad* quad_spawnAt(const QuadTemplate* t, s32, s32, const s16*, float x, float y, float z, float halfWidth, float,
                   s32 angle, s32 imageFlags, s32, u32, s32, s32, s32) {
    fx_log("mark sprite %d size %g life %d bright %d mirror %d at %g,%g,%g angle %d", t->spriteId, halfWidth, t->life,
           t->brightness, (int)imageFlags, x, y, z, (int)angle);
    return nullptr;
}
// The cone's angles are logged as minimum+range, so "yaw 14+120" means 14 up to 134 and not a sum
// to be carried out. Speed and size show their minimum alone.
void burst_systemPresetsInCone(const BurstCone* cone, const BurstPresetParams* p, const GroundHit*, s32, s32) {
    fx_log("cone preset %d yaw %d+%d pitch %d+%d count %d+%d speed %g size %g", p->preset, cone->yawMin,
           cone->yawRange, cone->pitchMin, cone->pitchRange, p->countMin, p->countRange, p->speedMin, p->scaleBMin);
}
void fx_spawnPresetBurst(const Vec3f* at, const GroundHit*, s32 preset, s32, s32) {
    fx_log("splash %d at %g", (int)preset, at->y);
}
s32 sound_playSizedOnCharacter(s32, s32 id, s32 volume, s32, s32, Character*) {
    fx_log("sound %d vol %d", (int)id, (int)volume);
    return 1;
}
// The comma operator logs first and then yields 7, a fixed nonzero handle that can be recognised
// if it comes back through sound_stop.
s32 sound_play(s32 id, s32, s32, s32, s32) { return fx_log("loop sound %d", (int)id), 7; }
void sound_stop(s32 h) { fx_log("stop sound %d", (int)h); }
s32 sound_playAt(s32 id, s32, s32, s32, s32, s32, s32, s32, s32, s32) { return fx_log("stream sound %d", (int)id), 1; }
CharacterEffectLink* charfx_attach(void*, Character* ch, s32 kind) {
    fx_log("attach slot %d kind %d", character_slotOf(ch), (int)kind);
    return nullptr;
}
void charfx_removeForEffect(void*, Character* ch) { fx_log("unlink slot %d", character_slotOf(ch)); }
// Logs the first code and the count rather than the whole list. Inside a zone it answers with the
// first code, outside with -1.
s32 zone_anyOfListHolds(s32, s32 count, const s32* codes) {
    fx_log("zones %X x%d", (unsigned)codes[0], (int)count);
    return g_insideZone ? codes[0] : -1;
}
s32 particle_levelSetting() { return g_setting; }
void* particle_spawnColouredQuad(s32 n, s32, const s16*, const Vec3f* p, float scale, s32, s32) {
    fx_log("coloured quad %d at %g,%g,%g size %g", (int)n, p->x, p->y, p->z, scale);
    return nullptr;
}
void burst_modelParticlesFromList(const BurstModelParams* r, const s32*, const float*, s32, float, s32, s32, s32) {
    fx_log("model burst yaw %d+%d pitch %d+%d size %g+%g", r->yawMin, r->yawRange, r->pitchMin, r->pitchRange,
           r->sizeMin, r->sizeRange);
}
void burst_presetSparkFlash(const Vec3f* p, s32, s32) { fx_log("spark flash at %g", p->y); }
void* particle_spawnSprite(const Vec3f* p, const Vec3f*, s32 n, s32, float, float size, float, float, s32, s32, s32,
                           const GroundHit*, s32, s32, s32, s32) {
    fx_log("sprite picker %d size %g at %g,%g,%g", (int)n, size, p->x, p->y, p->z);
    return nullptr;
}
// The variable arguments are neither read nor logged, so a test can check the number, target and
// operation but not what follows them.
s32 msg_ask(s32 n, s32 target, s32 op, ...) {
    fx_log("ask %d %X %d", (int)n, (unsigned)target, (int)op);
    return g_asked;
}
s32 character_headingByteRelative(const Character*) { return g_heading; }
JointFx* jointfx_create(const JointFxParams* p, s32, s32, s32) {
    fx_log("joint effects slot %d type %d life %d", character_slotOf(p->character), (int)p->type, (int)p->timer);
    return nullptr;
}

namespace {

// Every test starts from an empty world with one player, map 1 and a floor at height 0. Tests
// compare the recorders' log as text through calls(), and count real objects by walking the object
// lists.
class ContactTest : public ::testing::Test {
protected:
    void SetUp() override {
        fx_resetWorld();
        g_floor = 0.0f;
        g_floorFound = true;
        g_insideZone = false;
        g_setting = 0;
        g_heading = 0;
        g_asked = 0;
        game_multiplayer = 0;
        game_currentMap = 1;
        playerCount = 1;
        game_frameTime = 1.0f;
        // The buffer is static and outlives each test, so flags written into a record would
        // otherwise still be set in the next one.
        memset(g_playerRecords, 0, sizeof g_playerRecords);
        playerRecords = g_playerRecords;
    }
    void TearDown() override { playerRecords = nullptr; }
    // A character with 40 joints whose feet stand at height 5.
    Character* walker(s32 slot, u8 kind, u8 id = 1) {
        Character* ch = fx_fakeCharacter(slot, id, 40);
        ch->kind = kind;
        // A surface and floor this far below put the character on dry land; tests that need liquid
        // raise both values themselves.
        ch->liquidSurfaceY = -10000.0f;
        ch->floorY = -10000.0f;
        // Each foot joint's x is ten times its number, so a logged position names the joint used:
        // a mark at 190 came from joint 19, one at 230 from joint 23.
        for (s32 j : {19, 23, 29, 33}) fx_setJointTranslation(ch, j, 10.0f * j, 5.0f, 0.0f);
        return ch;
    }
    // rfind with start 0 can match only at the beginning of the text, so this is a prefix test.
    // The order of the log is kept, which lets callers compare whole sequences.
    static std::vector<std::string> calls(const char* prefix) {
        std::vector<std::string> out;
        for (const std::string& c : fx_calls)
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }
    // An object may hang in whichever of the lists its creator chose, so a count has to add up the
    // heads of all lists for the kind.
    static s32 live(s32 kind) {
        s32 n = 0;
        for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
            for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next) n++;
        return n;
    }
    // Timed tasks of different uses share one object kind, so the task kind picks out the
    // footsteps. The pointers hold only while the tasks live; tests collect them again after a
    // step that may have started or ended one.
    static std::vector<TimedTask*> lingering() {
        std::vector<TimedTask*> out;
        for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
            for (ObjectHeader* o = object_lists.heads[list][TASK_OBJECT_KIND]; o != nullptr; o = o->next)
                if (((TimedTask*)o)->taskKind == FOOTSTEP_TASK_KIND) out.push_back((TimedTask*)o);
        return out;
    }
};

// ---- Footsteps ----

TEST_F(ContactTest, ClassAndMaterialChooseTheFootstepHandler) {
    // Several rows differ in one input to show what decides. Kind 2 on surface 11 in map 4 gives 6
    // inside the zone and 3 outside, and kind 0 on surface 10 in map 47 gives 6 inside and no
    // handler outside.
    struct Case {
        s32 kind, surface, map;
        bool insideZone;
        s32 handler;  // -1: no handler; -2: the class has no selector
    } cases[] = {
        {0, 10, 1, false, 0},    {150, 11, 1, false, 1},  {2, 11, 4, true, 6},    {2, 11, 4, false, 3},
        {0, 7, 1, false, 2},     {0, 15, 1, false, 3},    {0, 2, 2, false, 15},   {0, 8, 3, false, 4},
        {0, 5, 20, false, 5},    {0, 5, 21, false, -1},   {0, 30, 1, false, -1},  {0, 10, 47, true, 6},
        {0, 10, 47, false, -1},  {0, 10, 66, false, 15},  {0, 10, 39, false, 16}, {0, 3, 25, false, 5},
        {16, 30, 1, false, 7},   {145, 10, 1, false, 7},  {88, 11, 1, false, 3},  {88, 11, 4, true, 6},
        {88, 10, 1, false, -1},  {33, 10, 1, false, 17},  {33, 15, 1, false, -1}, {121, 11, 1, false, 18},
        {200, 10, 1, false, -2}, {43, 10, 1, false, -2},  {84, 30, 1, false, 11},  {54, 10, 20, false, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " surface " << c.surface << " map " << c.map);
        Character* ch = walker(0, (u8)c.kind);
        game_currentMap = (u32)c.map;
        g_insideZone = c.insideZone;
        s32 cls = footstep_characterClass(c.kind);
        // -2 is this table's own mark for a null selector entry, not a value a selector returns.
        // It must be handled before the call below, which would jump through a null pointer.
        if (c.handler == -2) {
            EXPECT_EQ(FootstepSelectorTable[cls], nullptr);
            continue;
        }
        ASSERT_NE(FootstepSelectorTable[cls], nullptr);
        // Selectors take a material and not the raw surface number, so footstep_material
        // translates first; surface 10, for example, is material 0.
        EXPECT_EQ(FootstepSelectorTable[cls](footstep_material(c.surface), ch), c.handler);
    }
}

TEST_F(ContactTest, ALingeringFootprintFadesAndIsReArmedBySteppingAgain) {
    Character* ch = walker(3, 0);
    ch->groundSurface = 10;  // material 0: handler 0, 130 ticks
    footstep_onEvent(ch, 1);
    // The step starts the lingering task and runs it at once with its full time.
    std::vector<TimedTask*> tasks = lingering();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0]->timer, 130);
    // The mark lies at height 0 although the joint is at 5, because it is placed on the ground
    // found beneath the foot. Its x of 190 is joint 19, used for foot 1.
    EXPECT_EQ(calls("mark"), (std::vector<std::string>{"mark sprite 11 size 10 life 100 bright 128 mirror 0 at 190,0,0 angle 0"}));
    EXPECT_EQ(calls("cone").size(), 1u);  // a puff in the first 16 ticks
    EXPECT_EQ(calls("attach"), (std::vector<std::string>{"attach slot 3 kind 26"}));

    // Half the time later, on ground that chooses nothing, foot 2: a print of
    // half the size, mirrored, without a puff.
    fx_calls.clear();
    // Setting the timer by hand replaces 65 ticks of waiting. The print shrinks with the time
    // left: 10 x 65 / 130 = 5.
    tasks[0]->timer = 65;
    // Surface 30 has no handler for kind 0, so the mark that follows can come only from the task
    // the character already carries.
    ch->groundSurface = 30;
    footstep_onEvent(ch, 2);
    EXPECT_EQ(calls("mark"), (std::vector<std::string>{"mark sprite 11 size 5 life 100 bright 128 mirror 1 at 230,0,0 angle 0"}));
    EXPECT_TRUE(calls("cone").empty());

    // The same material again re-arms the one task.
    ch->groundSurface = 10;
    footstep_onEvent(ch, 1);
    tasks = lingering();
    // A second step on the same material has to find the existing task. Starting another would
    // leave two tasks here and draw two prints for each later step.
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0]->timer, 130);

    // A character of no footstep class still runs the lingering tasks it carries.
    fx_calls.clear();
    // Kind 200 has no selector, so this step can start nothing; the single mark proves that
    // carried tasks run before or apart from the choice of a handler.
    ch->kind = 200;
    footstep_onEvent(ch, 1);
    EXPECT_EQ(calls("mark").size(), 1u);

    // Nothing in multiplayer games.
    fx_calls.clear();
    game_multiplayer = 1;
    footstep_onEvent(ch, 1);
    EXPECT_TRUE(fx_calls.empty());
}

TEST_F(ContactTest, ALingeringTaskWithAHandlerOutsideTheTableDoesNothing) {
    // A kind without a selector keeps the ground from adding marks of its own, so what the step
    // logs depends on the lingering task alone.
    Character* ch = walker(2, 200);
    footstep_startLingering(ch, 0);
    std::vector<TimedTask*> tasks = lingering();
    ASSERT_EQ(tasks.size(), 1u);
    ((FootstepLingerData*)tasks[0]->data)->handler = 40;
    // The log is cleared after the handler number is spoilt, so the check covers just the step
    // that meets the bad number. The number has to be range checked before it indexes the handler
    // table.
    fx_calls.clear();
    footstep_onEvent(ch, 1);
    EXPECT_TRUE(calls("mark").empty());
    // Refused starts: class or row out of range, a row without linger time.
    footstep_startLingeringFor(ch, 12, 0);
    footstep_startLingeringFor(ch, 0, 19);
    footstep_startLingeringFor(ch, 0, 5);
    footstep_startLingeringFor(ch, 2, 4);  // class 2 has no selector here
    // The count is still the one task started above, so none of the four calls added a task.
    EXPECT_EQ(lingering().size(), 1u);
}

TEST_F(ContactTest, FreeingTheCharacterEndsItsLingeringTasksAndItsWatch) {
    Character* ch = walker(4, 0, 1);
    // One lingering task and one watch now depend on the character, each holding a pointer to it
    // that must not outlive it.
    footstep_startLingering(ch, 4);
    StateWatch* w = statewatch_create(ch, 1, 0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(live(STATEWATCH_KIND), 1);
    StateWatchHookData* hooks = nullptr;
    EXPECT_TRUE(statewatch_hookData(ch, &hooks));
    // The lookup hands out the address of the hook data inside the watch itself, not a copy, so
    // the pointer is good only as long as the watch lives.
    EXPECT_EQ(hooks, &w->hooks);
    fx_calls.clear();
    // The message carries the character's address and its id, which is how receivers tell whether
    // the record that is going is theirs.
    ObjectAboutData about = {ch, ch->id};
    object_sendToAll(&about, OBJECT_MSG_RECORD_GONE);
    EXPECT_TRUE(lingering().empty());
    EXPECT_EQ(live(STATEWATCH_KIND), 0);
    // Two objects were attached to the character and two links are removed, so neither the task
    // nor the watch leaves a link behind.
    EXPECT_EQ(calls("unlink").size(), 2u);
    // With -1 in every place no state is compared, so the result depends only on whether the
    // character has a watch. The same call is true while one exists.
    EXPECT_FALSE(statewatch_matches(ch, -1, -1, -1, -1, -1));
    // Cleared beforehand, so the check below shows that a failed lookup does not hand out the
    // ended watch's data.
    hooks = nullptr;
    EXPECT_FALSE(statewatch_hookData(ch, &hooks));
    EXPECT_EQ(hooks, nullptr);
}

// ---- The state watch ----

struct States {
    // The order is that of statewatch_stateBits' arguments. In the values used here liquid is 0 in
    // liquid and 1 out of it; depth is 0 shallow, 1 deep and 2 dry; surface is 1 at the liquid's
    // surface.
    s32 liquid, depth, surface, movement, motion;
};
u32 bits(const States& s) { return statewatch_stateBits(s.liquid, s.depth, s.surface, s.movement, s.motion); }
// A row holds one mask of allowed states for before and one for after. A state fits when none of
// its bits lies outside the mask, so a row that allows every value of a field ignores that field.
// Both sides must fit.
bool rowMatches(s32 row, const States& from, const States& to) {
    const StateWatchTransition& t = StateWatchTransitions[row];
    return (bits(from) & ~t.from) == 0 && (bits(to) & ~t.to) == 0;
}

TEST_F(ContactTest, TransitionRowsMatchHandWorkedStatePairs) {
    // Movement 0 is still, 1 is the start of moving and 2 is moving on. The motion values separate
    // ground (4), air (1), swimming (2) and an animation (3), so groundDry and airDry differ in
    // movement and motion.
    const States groundDry = {1, 2, 0, 0, 4}, airDry = {1, 2, 0, 1, 1}, animDry = {1, 2, 0, 0, 3};
    const States shallowWalk = {0, 0, 1, 1, 4}, shallowStill = {0, 0, 1, 0, 4};
    // The deep states differ in surface and movement only. That lets a failing pair below point to
    // the one field whose bits are wrong in a row's mask.
    const States deepSwim = {0, 1, 0, 2, 2}, deepUnderStill = {0, 1, 0, 0, 2};
    const States deepTopStill = {0, 1, 1, 0, 2}, deepTopSwim = {0, 1, 1, 2, 2}, deepTopStart = {0, 1, 1, 1, 2};
    const States shallowStart = {0, 0, 1, 1, 4}, created = {2, 2, 2, 3, 0};
    // Many rows come as a matching pair and a near miss. Row 12 accepts groundDry to shallowWalk
    // but refuses shallowStill, which differs only in movement; row 26 accepts leaving liquid from
    // shallow or deep but refuses dry to dry.
    struct Case {
        s32 row;
        States from, to;
        bool matches;
    } cases[] = {
        {0, groundDry, shallowWalk, true},   {0, airDry, shallowWalk, false},   {4, airDry, shallowWalk, true},
        {2, groundDry, deepSwim, true},      {2, groundDry, shallowWalk, false}, {6, animDry, shallowStill, true},
        {7, animDry, deepSwim, true},        {1, deepSwim, shallowStill, true},  {1, created, groundDry, false},
        {8, shallowWalk, groundDry, true},   {8, deepSwim, groundDry, false},    {9, deepSwim, groundDry, true},
        {26, shallowStill, airDry, true},    {26, deepSwim, groundDry, true},    {26, groundDry, airDry, false},
        {10, deepSwim, deepTopStill, true},  {10, deepTopSwim, deepTopStill, false},
        {11, deepTopStill, deepSwim, true},  {11, deepSwim, deepUnderStill, false},
        {12, groundDry, shallowWalk, true},  {12, groundDry, shallowStill, false},
        {13, deepSwim, shallowStill, true},  {13, deepSwim, shallowWalk, false},
        {14, deepSwim, deepTopStill, true},  {15, deepSwim, deepTopSwim, true},  {15, deepSwim, deepTopStill, false},
        {16, groundDry, shallowStart, true}, {17, deepSwim, deepTopStart, true}, {18, deepTopSwim, {0, 1, 0, 1, 2}, true},
        {19, groundDry, deepUnderStill, true}, {19, groundDry, deepTopStill, false},
        {20, deepSwim, deepSwim, true},      {21, deepSwim, deepUnderStill, true},
        {22, deepTopSwim, deepTopStill, true}, {23, deepTopStill, deepTopSwim, true},
        {24, groundDry, deepTopStill, true}, {25, deepTopStill, deepSwim, true}, {25, {0, 0, 1, 0, 3}, deepSwim, false},
        {27, deepSwim, shallowWalk, true},   {27, deepSwim, groundDry, true},    {27, deepSwim, deepSwim, false},
    };
    for (const Case& c : cases) {
        // The trace names the row, since many cases share this one expectation and its line alone
        // would not tell which failed.
        SCOPED_TRACE(testing::Message() << "row " << c.row);
        EXPECT_EQ(rowMatches(c.row, c.from, c.to), c.matches);
    }
}

TEST_F(ContactTest, WalkingIntoShallowLiquidSplashesOnceAndTheWatchTellsItsState) {
    Character* ch = walker(0, 0, 1);  // id 1: watch class 0
    ch->posY = 100.0f;
    StateWatch* w = statewatch_create(ch, 1, 0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->watchClass, 0);
    // This first update must come before the liquid rises. It replaces the state the watch was
    // created with by dry ground, and the splash depends on a change from that state.
    statewatch_update(&w->head, nullptr);  // dry, on the ground, still
    EXPECT_TRUE(calls("splash").empty());
    // Read in order: out of liquid, dry, not at the surface, still, on the ground.
    EXPECT_TRUE(statewatch_matches(ch, 1, 2, 0, 0, 4));
    // -1 leaves a field out of the comparison, so five of them match whatever the state is.
    EXPECT_TRUE(statewatch_matches(ch, -1, -1, -1, -1, -1));
    EXPECT_FALSE(statewatch_matches(ch, 0, -1, -1, -1, -1));

    // Into shallow liquid: the surface 10 above, the floor at the character's feet.
    ch->liquidSurfaceY = 110.0f;
    // With the floor at the feet the liquid is only 10 deep, which makes the state shallow; the
    // bubble tests put the floor 500 below the surface to get deep.
    ch->floorY = 100.0f;
    // Only the first of the four frames is a change from dry to shallow. The others keep the
    // character moving, which takes movement from start to moving on (2) and shows that an
    // unchanged state does not splash again.
    for (s32 frame = 0; frame < 4; frame++) {
        ch->posX += 5.0f;
        statewatch_update(&w->head, nullptr);
    }
    // Hook 0 once, at the ground found under 100 above the surface.
    EXPECT_EQ(calls("splash"), (std::vector<std::string>{"splash 3 at 0"}));
    EXPECT_TRUE(statewatch_matches(ch, 0, 0, 1, 2, 4));
    EXPECT_FALSE(statewatch_matches(ch, 0, 1, -1, -1, -1));

    // Out again: the drip (hook 6) and the wet footprints (hook 16).
    fx_calls.clear();
    ch->liquidSurfaceY = -10000.0f;
    ch->posX += 5.0f;
    statewatch_update(&w->head, nullptr);
    EXPECT_EQ(calls("splash"), (std::vector<std::string>{"splash 4 at 0"}));
    ASSERT_EQ(lingering().size(), 1u);
    // Leaving the liquid starts the lingering footsteps with handler 4 and their full 80 ticks; no
    // footstep event has happened, so the watch's hook must have started them.
    EXPECT_EQ(((FootstepLingerData*)lingering()[0]->data)->handler, 4);
    EXPECT_EQ(lingering()[0]->timer, 80);
}

TEST_F(ContactTest, WatchClassesComeFromTheCharacter) {
    // Kind 0 with id 2 gets class 0 in a two player game and no watch with one player, yet mode 2
    // gives it class 1 even then. Kinds 8, 10 and 41 have classes of their own.
    struct Case {
        u8 kind, id, mode;
        s8 players;
        s32 watchClass;  // -1 no watch
    } cases[] = {{0, 1, 0, 1, 0}, {0, 2, 0, 2, 0}, {0, 2, 0, 1, -1}, {0, 2, 2, 1, 1},  {0, 1, 5, 1, 1},
                 {8, 1, 0, 1, 2}, {10, 2, 2, 1, 3}, {41, 2, 0, 1, 4}, {42, 1, 5, 2, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << (int)c.kind << " id " << (int)c.id);
        Character* ch = walker(1, c.kind, c.id);
        // Mode and player count are set before the watch is created, because the class is chosen
        // at creation and checked straight after it.
        ch->kindMode = c.mode;
        playerCount = c.players;
        StateWatch* w = statewatch_create(ch, 0, 0);
        if (c.watchClass < 0) {
            EXPECT_EQ(w, nullptr);
            continue;
        }
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->watchClass, c.watchClass);
        // The cases reuse slot 1, so each watch is deleted before the next character is set up
        // there.
        object_delete(&w->head);
    }
    EXPECT_EQ(statewatch_create(nullptr, 1, 0), nullptr);

    // A class byte past the hook lists runs no hooks.
    Character* odd = walker(6, 0, 1);
    odd->posY = 100.0f;
    StateWatch* bad = statewatch_create(odd, 1, 0);
    ASSERT_NE(bad, nullptr);
    // STATEWATCH_CLASSES is the first index past the hook lists. The moves that follow are those
    // that splash for class 0, so silence here comes from the class alone.
    bad->watchClass = STATEWATCH_CLASSES;
    statewatch_update(&bad->head, nullptr);  // dry, on the ground
    odd->liquidSurfaceY = 110.0f;            // then into shallow liquid
    odd->floorY = 100.0f;
    fx_calls.clear();
    statewatch_update(&bad->head, nullptr);
    EXPECT_TRUE(calls("splash").empty());
    // Skipping the hooks must not skip the bookkeeping: the watch still records that its character
    // is in liquid.
    EXPECT_EQ(bad->liquid, WATCH_IN_LIQUID);
    object_delete(&bad->head);

    // A class-2 watch stays in liquid and deep wherever its character is.
    Character* fish = walker(5, 8, 9);
    // Kind 8 gives class 2. The walker's liquid lies far below it, so the values checked next
    // cannot come from its position.
    StateWatch* w = statewatch_create(fish, 0, 0);
    ASSERT_NE(w, nullptr);
    statewatch_update(&w->head, nullptr);
    EXPECT_EQ(w->liquid, 0);
    EXPECT_EQ(w->depth, 1);
    EXPECT_EQ(w->surface, 0);
}

TEST_F(ContactTest, ASubmergedCharacterKeepsOneBubbleStreamAndSurfacingEndsIt) {
    Character* ch = walker(0, 0, 1);
    ch->posY = 100.0f;
    ch->liquidSurfaceY = 500.0f;
    ch->floorY = 0.0f;
    // The test keeps liquidState in step with the height by hand, here and again when the
    // character surfaces.
    ch->liquidState = 1;
    StateWatch* w = statewatch_create(ch, 1, 0);
    ASSERT_NE(w, nullptr);
    // Thirty frames give the hook many chances to start a second stream. The counts of one below
    // show that it keeps the emitters it already has.
    for (s32 frame = 0; frame < 30; frame++) object_updatePassA();
    EXPECT_EQ(live(EMITTER_KIND_JOINT_PAIR), 1);
    EXPECT_EQ(live(EMITTER_KIND), 1);
    EXPECT_NE(w->hooks.bubbleStream, nullptr);
    EXPECT_NE(w->hooks.bubbleEmitter, nullptr);
    JointPairEmitter* stream = (JointPairEmitter*)w->hooks.bubbleStream;
    EXPECT_EQ(stream->p.joint, 15);
    // In spite of its name the emitter's floorHeight holds the height of the liquid's surface, 500
    // here, which the mouth's bubbles take as their ceiling.
    EXPECT_FLOAT_EQ(((EmitterOwnerBytes*)((Emitter*)w->hooks.bubbleEmitter)->extra)->floorHeight, 500.0f);

    // Surfaced: the hook stops, both emitters end on their next update and
    // clear the watch's pointers.
    ch->posY = 600.0f;
    ch->liquidState = 0;
    // One frame is not enough: the hook first has to stop, and the emitters notice that on an
    // update of their own.
    for (s32 frame = 0; frame < 3; frame++) object_updatePassA();
    EXPECT_EQ(live(EMITTER_KIND_JOINT_PAIR), 0);
    EXPECT_EQ(live(EMITTER_KIND), 0);
    // The pointers must go null along with the emitters; otherwise the watch would go on using
    // objects that have been freed.
    EXPECT_EQ(w->hooks.bubbleStream, nullptr);
    EXPECT_EQ(w->hooks.bubbleEmitter, nullptr);
}

// The watch ends before its pieces (the character is freed): the bubble
// stream and the bubble emitter it kept let go of it at once and end on their
// own next update without writing into it.
TEST_F(ContactTest, AnEndedWatchsBubblesLetGoOfIt) {
    Character* ch = walker(0, 0, 1);
    ch->posY = 100.0f;
    ch->liquidSurfaceY = 500.0f;
    ch->floorY = 0.0f;
    ch->liquidState = 1;
    StateWatch* w = statewatch_create(ch, 1, 0);
    ASSERT_NE(w, nullptr);
    for (s32 frame = 0; frame < 5; frame++) object_updatePassA();
    // Both pointers are taken while the watch is alive, because its hook data cannot be read once
    // it has ended.
    JointPairEmitter* stream = (JointPairEmitter*)w->hooks.bubbleStream;
    Emitter* bubbles = (Emitter*)w->hooks.bubbleEmitter;
    ASSERT_NE(stream, nullptr);
    ASSERT_NE(bubbles, nullptr);
    ObjectAboutData about = {ch, ch->id};
    // The message goes to the watch alone and not to all objects, so the stream and the emitter
    // hear nothing of it. Their pointers can be cleared only by the ending watch.
    statewatch_onMessage(&w->head, &about, OBJECT_MSG_RECORD_GONE);
    EXPECT_EQ(live(STATEWATCH_KIND), 0);
    // These must be null before the next update pass. An emitter that still held the watch would
    // write its own ending into freed memory.
    EXPECT_EQ(((SurfaceStreamBytes*)stream->extra)->watch, nullptr);
    EXPECT_EQ(((EmitterOwnerBytes*)bubbles->extra)->owner, nullptr);
    for (s32 frame = 0; frame < 2; frame++) object_updatePassA();
    EXPECT_EQ(live(EMITTER_KIND_JOINT_PAIR), 0);
    EXPECT_EQ(live(EMITTER_KIND), 0);
}

// The ripple quad (update 7, expiry 1) lives while the watch's hook marks it;
// the first frame without a mark it lets go of the watch and plays out.
TEST_F(ContactTest, TheRippleLivesWhileItsWatchKeepsItAndThenLetsGo) {
    Character* ch = walker(0, 0, 1);
    StateWatch* w = statewatch_create(ch, 0, 0);
    ASSERT_NE(w, nullptr);
    QuadTemplate t;
    memset(&t, 0, sizeof t);
    t.flags = QUAD_TIMED;
    // A life of 1000 cannot run out during the few frames of this test, so a change in the quad
    // comes from the missing mark and not from its age.
    t.life = 1000;
    t.spriteId = QUAD_NO_SPRITE;
    // The extra bytes for the ripple's data are requested here, with update handler 7 and expiry
    // handler 1, the pair a ripple runs with.
    Quad* q = quad_create(&t, nullptr, 7, 1, 0, 0, 0, nullptr, sizeof(SurfaceRippleBytes), OBJECT_NO_OWNER, 0);
    ASSERT_NE(q, nullptr);
    SurfaceRippleBytes* b = (SurfaceRippleBytes*)q->extra;
    memset(b, 0, sizeof *b);
    // The link goes both ways: the quad knows its watch and the watch knows its quad. Both ends
    // have to be cleared when they part, as checked below.
    b->watch = w;
    w->hooks.ripple = q;
    for (s32 frame = 0; frame < 3; frame++) {
        // The mark has to come before the pass and be renewed every frame, because the quad's
        // update uses it up.
        surface_keepRipple(w);
        object_updatePassA();
        ASSERT_EQ(w->hooks.ripple, q) << "frame " << frame;
        EXPECT_EQ(q->updateHandler, 7);
    }
    // A pass without a mark before it. The quad is not deleted: its handlers go to 0 and it is
    // flagged to end by itself, so its extra bytes can still be read.
    object_updatePassA();
    EXPECT_EQ(w->hooks.ripple, nullptr);
    EXPECT_EQ(b->watch, nullptr);
    EXPECT_EQ(q->updateHandler, 0);
    EXPECT_EQ(q->expiryHandler, 0);
    EXPECT_TRUE(q->t.flags & QUAD_END_AT_LAST);
    EXPECT_EQ(live(QUAD_KIND), 1);
}

// The submerged character's two emitters spawn wobbling bubbles: the mouth's
// end at its liquid surface, the head stream's have no ceiling.
TEST_F(ContactTest, ASubmergedCharactersBubblesRiseFromItsMouthAndHead) {
    Character* ch = walker(0, 0, 1);
    ch->posY = 100.0f;
    ch->liquidSurfaceY = 500.0f;
    ch->floorY = 0.0f;
    ch->liquidState = 1;
    ASSERT_NE(statewatch_create(ch, 1, 0), nullptr);
    // Two ticks a frame over 90 frames make 180 ticks, long enough for both emitters to spawn
    // bubbles.
    game_frameTicks = 2;
    game_frameTime = 2.0f;
    for (s32 frame = 0; frame < 90; frame++) object_updatePassA();
    s32 mouth = 0, head = 0;
    // Particles are kept under three object kinds, and a bubble may be in any of them, so all
    // three are searched.
    for (s32 kind : {PARTICLE_KIND, PARTICLE_KIND_TYPE2, PARTICLE_KIND_TYPE1})
        for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
            for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next) {
                const Particle* p = (const Particle*)o;
                ASSERT_EQ(p->t.behaviourHook, 4);
                WobbleData w;
                // The wobble data lies in the particle's raw bytes; copying it out avoids reading
                // it through a pointer of another type.
                memcpy(&w, p->data, sizeof w);
                // This flag separates the two sources: the mouth's bubbles carry it together with
                // a ceiling and a sway limit of 4, the head's do not and have a limit of 3.5.
                if (p->t.flags & 0x2000) {
                    mouth++;
                    EXPECT_EQ(w.ceiling, 500.0f);
                    EXPECT_EQ(w.swayLimit, 4.0f);
                } else {
                    head++;
                    EXPECT_EQ(w.swayLimit, 3.5f);
                    // The base size of a head bubble varies, so the test checks its range, 31 to
                    // 70 with both ends allowed, instead of one value.
                    EXPECT_GE(w.baseSize, 31.0f);
                    EXPECT_LE(w.baseSize, 70.0f);
                }
            }
    // Without these counts the test would pass with no bubbles at all, since the loop checks only
    // what it finds.
    EXPECT_GT(mouth, 0);
    EXPECT_GT(head, 0);
}

TEST_F(ContactTest, TheBubbleStreamsRateSwingsOnceEvery240Ticks) {
    JointPairEmitter e;
    memset(&e, 0, sizeof e);
    // The phase starts at 0 and moves 0x11111 a tick. That is 69905, and 240 ticks make 16777200,
    // just short of 0x1000000, one full turn. The last two values are the middle of the wave, 0.2,
    // and its height, 0.3.
    SurfaceStreamBytes b = {nullptr, 1, {}, 0, 0x11111, 0.2f, 0.3f};
    // The stream's own data follows the emitter in memory, so one buffer is sized for both and the
    // data is copied to extra.
    u8 storage[sizeof(JointPairEmitter) + sizeof b];
    memcpy(storage, &e, sizeof e);
    JointPairEmitter* pe = (JointPairEmitter*)storage;
    memcpy(pe->extra, &b, sizeof b);
    game_frameTicks = 2;
    // Both start values lie outside the wave on the wrong side, so the first rates replace them.
    float lo = 1.0f, hi = -1.0f;
    for (s32 frame = 0; frame < 120; frame++) {
        float v = surface_bubbleStreamRate(pe);
        lo = std::min(lo, v), hi = std::max(hi, v);
    }
    // The lowest rate is 0.2 - 0.3 = -0.1 and the highest 0.2 + 0.3 = 0.5. The tolerance covers
    // the sampling, which sees only every second tick.
    EXPECT_NEAR(lo, -0.1f, 0.01f);
    EXPECT_NEAR(hi, 0.5f, 0.01f);
    // After 240 ticks the phase is back at the start of the wave.
    EXPECT_NEAR(surface_bubbleStreamRate(pe), 0.2f, 0.01f);
    // A restart puts the phase back to 0, so a stream that begins again starts at the middle of
    // its wave.
    EXPECT_EQ(surface_bubbleStreamRestart(pe), 1);
    EXPECT_EQ(((SurfaceStreamBytes*)pe->extra)->phase, 0u);
}

// ---- The wobbling particles ----

TEST_F(ContactTest, BubbleOscillatorsBreatheSwayWithTheRiseAndEndAtTheCeiling) {
    game_frameTicks = 2;
    WobbleData w;
    memset(&w, 0, sizeof w);
    w.baseSize = 50.0f;
    // Phases count 256 to a turn and advance by rate x ticks: 32 x 2 = 64 is a quarter turn, 16 x
    // 2 = 32 an eighth.
    w.sizeRate[0] = 32, w.sizeRate[1] = 16;  // a quarter and an eighth of a turn a frame
    w.sizeAmp[0] = 10.0f, w.sizeAmp[1] = 4.0f;
    w.swayLimit = 4.0f, w.swayScale = 0.25f;
    w.swayRate[0] = 32, w.swayRate[1] = 0;
    // With a rate of 0 this phase stays at a quarter turn, where the sine is 1, so the z sway
    // shows amplitude and speed alone.
    w.swayPhase[1] = 64;
    w.swayAmp[0] = 8.0f, w.swayAmp[1] = 2.0f;
    w.ceiling = 1000.0f;
    WobbleBody b;
    memset(&b, 0, sizeof b);
    b.velocity.y = 10.0f;  // above the limit: lowered to it
    b.position.y = 990.0f;
    b.flags = WOBBLE_END_AT_CEILING;
    EXPECT_EQ(bubble_wobbleStep(&w, &b), 1);
    EXPECT_FLOAT_EQ(b.sizeX, 60.0f);  // phase 64: sin 1
    // The second oscillator stands at phase 32, whose sine is 0.7071, so the height is about 50 +
    // 2.83 = 52.83.
    EXPECT_NEAR(b.sizeY, 50.0f + 4.0f * 0.70710677f, 1e-3);
    EXPECT_FLOAT_EQ(b.velocity.y, 4.0f);
    // The sway is amplitude x rise x scale, and it uses the rise after it was limited: 8 x 4 x
    // 0.25 = 8. The unlimited 10 would have given 20.
    EXPECT_FLOAT_EQ(b.sway.x, 8.0f * 4.0f * 0.25f);
    EXPECT_NEAR(b.sway.z, 2.0f * 4.0f * 0.25f, 1e-5);
    // Falling: the sway holds.
    b.velocity.y = -1.0f;
    EXPECT_EQ(bubble_wobbleStep(&w, &b), 1);
    // The size goes on breathing while the bubble falls: phase 128 has a sine of 0, which leaves
    // the base size.
    EXPECT_FLOAT_EQ(b.sizeX, 50.0f);  // phase 128
    EXPECT_FLOAT_EQ(b.sway.x, 8.0f);
    // Drawn above the ceiling: ended; without the flag it lives on.
    b.position.y = 1001.0f;
    EXPECT_EQ(bubble_wobbleStep(&w, &b), 0);
    // Without WOBBLE_END_AT_CEILING the height is not compared with the ceiling, so the same
    // position no longer ends the bubble.
    b.flags = 0;
    EXPECT_EQ(bubble_wobbleStep(&w, &b), 1);
}

TEST_F(ContactTest, DriftingBubblesSwayFromThePhaseBeforeTheStepAndDampPerTick) {
    game_frameTicks = 3;
    DriftWobbleData w;
    memset(&w, 0, sizeof w);
    w.baseSize = 20.0f;
    // Phase 64 has a sine of 1, so the size is 20 + 5 = 25. It then moves on by 3 x 64 to 256,
    // which wraps to 0 in its byte; had the step come first, the size would have been 20.
    w.sizePhase[0] = 64, w.sizeRate[0] = 64;
    w.sizeAmp[0] = 5.0f;
    // Phase 192 has a sine of -1 and gives a sway of -3 before the phase moves on to 195.
    w.swayPhase[0] = 192, w.swayRate[0] = 1;
    w.swayAmp[0] = 3.0f;
    // The damping applies once for each tick: three ticks give 0.5 x 0.5 x 0.5 = 0.125, which
    // takes 16 to 2 and 8 to 1.
    w.damping = 0.5f;
    WobbleBody b;
    memset(&b, 0, sizeof b);
    b.velocity = {8.0f, 16.0f, -8.0f};
    bubble_driftStep(&w, &b);
    EXPECT_FLOAT_EQ(b.sizeX, 25.0f);
    EXPECT_FLOAT_EQ(b.sway.x, -3.0f);
    EXPECT_EQ(w.sizePhase[0], (u8)(64 + 3 * 64));
    EXPECT_EQ(w.swayPhase[0], 195);
    EXPECT_FLOAT_EQ(b.velocity.y, 2.0f);
    EXPECT_FLOAT_EQ(b.velocity.x, 1.0f);

    SwingWobbleData s;
    memset(&s, 0, sizeof s);
    s.baseSize = 240.0f;
    s.axis = {2.0f, 0.0f, 4.0f};
    s.spin = 6.0f;
    // The sum is 6 + 1.8539817 = 7.8539817, and less one turn of 6.2831853 that is 1.5707964. The
    // speed is added once although game_frameTicks is 2.
    s.spinSpeed = 0.2831853f + 1.5707964f;  // wraps past one turn to a quarter turn
    game_frameTicks = 2;
    vent_swingStep(&s, &b);
    EXPECT_NEAR(s.spin, 1.5707964f, 1e-4);
    // At a quarter turn the sine is 1, so the sway equals the axis.
    EXPECT_NEAR(b.sway.x, 2.0f, 1e-4);
    EXPECT_NEAR(b.sway.z, 4.0f, 1e-4);
}

// ---- Action effect hooks ----

TEST_F(ContactTest, ActionHooksSpawnTheirRecordedBursts) {
    Character* ch = walker(6, 0, 3);
    fx_setJointTranslation(ch, 19, 7.0f, 40.0f, 9.0f);
    g_setting = 2;
    fx_spawnGroundPuffAtJoint(ch, 2);
    // The joint is at height 40 but the quad appears at height 0: the puff takes x and z from the
    // joint and its height from the ground below.
    EXPECT_EQ(calls("coloured quad"), (std::vector<std::string>{"coloured quad 2 at 7,0,9 size 40"}));
    EXPECT_EQ(calls("cone").size(), 1u);
    // Only the preset is compared; the cone's angles, count and speed are left open.
    EXPECT_EQ(calls("cone")[0].substr(0, 14), "cone preset 16");
    // No ground within 100 below the raised joint: nothing.
    fx_calls.clear();
    g_floorFound = false;
    fx_spawnGroundPuffAtJoint(ch, 2);
    EXPECT_TRUE(fx_calls.empty());
    g_floorFound = true;

    fx_calls.clear();
    Character* attacker = walker(7, 0, 4);
    Character* victim = walker(8, 62, 5);
    victim->posY = 30.0f;
    g_heading = 10;
    fx_impactBurst(victim, attacker);
    // Both yaw ranges centre on 74, the heading of 10 plus 64: 34 + 80 / 2 for the model burst and
    // 14 + 120 / 2 for the cones.
    EXPECT_EQ(calls("model burst"), (std::vector<std::string>{"model burst yaw 34+80 pitch -21+13 size 0.049+0.102"}));
    EXPECT_EQ(calls("cone"), (std::vector<std::string>{"cone preset 0 yaw 14+120 pitch -30+16 count 7+3 speed 15.1 size 3.05",
                                                       "cone preset 1 yaw 14+120 pitch -30+16 count 7+3 speed 15.1 size 3.05"}));
    fx_calls.clear();
    victim->kind = 166;
    fx_impactBurst(victim, attacker);
    // The whole log is compared, so kind 166 also proves that no cone is spawned and that the
    // flash comes first. The flash is at 80, which is 50 above the victim's 30.
    EXPECT_EQ(fx_calls, (std::vector<std::string>{"spark flash at 80",
                                                  "model burst yaw 34+80 pitch -45+26 size 0.707+0.507"}));
}

TEST_F(ContactTest, TheSparkleSprayEndsWhenItsCharacterChangesAnimation) {
    Character* ch = walker(9, 0, 6);
    // Set before the start, because the spray compares later frames with the animation it began
    // in.
    ch->animId = 12;
    fx_startSparkleSpray(ch);
    std::vector<TimedTask*> tasks;
    for (ObjectHeader* o = object_lists.heads[0][TASK_OBJECT_KIND]; o != nullptr; o = o->next)
        tasks.push_back((TimedTask*)o);
    ASSERT_EQ(tasks.size(), 1u);
    TimedTask* t = tasks[0];
    EXPECT_EQ(t->timer, 60);
    EXPECT_EQ(t->taskKind, SURFACE_SPARKLE_TASK_KIND);
    // (0.4 + 3.0 x 0.5) x 1.0 = 1.9: one sprite, 0.9 kept.
    game_frameTime = 1.0f;
    // Fixed draws make the number of sprites and their size repeatable; the 0.5 is the one used in
    // the sum above.
    fx_random_floats({0.5f});
    fx_random_ints({0, 0, 52});
    fx_sparkleSprayUpdate(t);
    ASSERT_EQ(calls("sprite").size(), 1u);
    EXPECT_EQ(calls("sprite")[0].substr(0, 24), "sprite picker 26 size 86");
    // The fraction left after whole sprites are spawned is carried to the next update, so the
    // average rate holds at any frame length.
    EXPECT_FLOAT_EQ(((SparkleSprayData*)t->data)->counter, 0.9f);
    ch->animId = 13;
    fx_calls.clear();
    fx_sparkleSprayUpdate(t);
    // The update marks its task as over with -1 and spawns nothing more, even though time was
    // left.
    EXPECT_EQ(t->timer, -1);
    EXPECT_TRUE(calls("sprite").empty());
}

// The falling drops (made by a character effect: update 58, task kind 43)
// and the sparkle spray (update 14, task kind 9) run from the task tables and
// end with their character.
TEST_F(ContactTest, TheDropsAndSparkleTasksRunFromTheTaskTablesAndEndWithTheirCharacter) {
    Character* ch = walker(10, 0, 7);
    ch->animId = 12;
    // The task names its update by table number instead of a function, so this also checks that
    // the table entry leads to the drops' code. The data size has to fit DropsData.
    TimedTask* drops = task_create(300, -1, SURFACE_DROPS_UPDATE, -1, TASK_FLAG_COUNTDOWN, SURFACE_DROPS_TASK_KIND,
                                   sizeof(DropsData), OBJECT_NO_OWNER, 1);
    ASSERT_NE(drops, nullptr);
    DropsData* d = (DropsData*)drops->data;
    // The data is cleared before the fields are filled, so that those not set here start at zero.
    memset(d, 0, sizeof *d);
    d->character = ch;
    d->id = ch->id;
    // Starting just below 1 makes the first drop due almost at once, within the three frames run
    // below.
    d->accumulator = 0.95f;
    fx_startSparkleSpray(ch);
    game_frameTicks = 2;
    game_frameTime = 1.0f;
    for (s32 frame = 0; frame < 3; frame++) object_updatePassA();
    // The space after the number closes it, so a picker whose number merely begins with these
    // digits would not match.
    EXPECT_FALSE(calls("sprite picker 0 ").empty());
    EXPECT_FALSE(calls("sprite picker 26 ").empty());
    auto tasksOfKind = [](s32 kind) {
        s32 n = 0;
        for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
            for (ObjectHeader* o = object_lists.heads[list][TASK_OBJECT_KIND]; o != nullptr; o = o->next)
                n += ((TimedTask*)o)->taskKind == kind;
        return n;
    };
    // Both tasks are shown to be alive first; otherwise the zeros after the message could mean
    // that they had ended earlier on their own.
    EXPECT_EQ(tasksOfKind(SURFACE_DROPS_TASK_KIND), 1);
    EXPECT_EQ(tasksOfKind(SURFACE_SPARKLE_TASK_KIND), 1);
    ObjectAboutData about = {ch, ch->id};
    task_broadcast(&about, OBJECT_MSG_RECORD_GONE);
    EXPECT_EQ(tasksOfKind(SURFACE_DROPS_TASK_KIND), 0);
    EXPECT_EQ(tasksOfKind(SURFACE_SPARKLE_TASK_KIND), 0);
}

TEST_F(ContactTest, LevelRule31CopiesTheZoneTestIntoTheCameraFlags) {
    Player* p = player_get(0);
    // A bit set beforehand shows that the rule changes only its own bit and keeps the others.
    p->cameraFlags[0] = 0x1;
    g_asked = 1;
    levelRule_zoneFlag(p, 0, nullptr);
    // The answer 1 sets bit 0x10 beside the existing one: 0x1 | 0x10 = 0x11.
    EXPECT_EQ(p->cameraFlags[0], 0x11u);
    EXPECT_EQ(calls("ask"), (std::vector<std::string>{"ask 1 402C 6"}));
    g_asked = 0;
    levelRule_zoneFlag(p, 0, nullptr);
    // An answer of 0 clears the bit again, so the flag follows the zone test at each call and does
    // not stay set.
    EXPECT_EQ(p->cameraFlags[0], 0x1u);
}

}  // namespace
