// The level callbacks against the calls they make: the panel lights' rule
// and its prop alphas, the distant sounds, the scroll counters and hazards,
// the light groups, the small presets, the level mode and the height limit.
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/core/placement_geometry.h"
#include "game/core/prop.h"
#include "game/Effects/fxsprite.h"
#include "game/Effects/Blood/emitter.h"
#include "game/Effects/joint_pair.h"
#include "game/core/math_random.h"
#include "game/core/timed_task.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/level_callbacks.h"
#include "game/objects/jointfx.h"
#include "game/levels/level_state.h"
#include "game/levels/placement.h"
#include "game/levels/prop_passes.h"
#include "game/player/player_record.h"
#include "game/player/player_state.h"
#include "level_fakes.h"
#include "port_ram.h"

// Zones that player 0 stands in, by number.
static std::vector<s32> g_inside;
// An empty g_inside puts the player outside every zone, which is how callbacks_setUp leaves it.
static bool g_in(s32 zone) {
    for (s32 z : g_inside)
        if (z == zone) return true;
    return false;
}
// The last alpha sent to each prop id.
static s32 g_alpha[256];

// Answers the zone question from g_inside: the low 12 bits of the target are the zone number, so a
// target ending in 0x03D asks for zone 61. The one variadic argument has to be read as an s32, and
// the expectations pin the count, operation and data that the code under test sends.
s32 msg_ask(s32 n, s32 target, s32 op, ...) {
    va_list ap;
    va_start(ap, op);
    s32 data = va_arg(ap, s32);
    va_end(ap);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(op, 6);
    EXPECT_EQ(data, 0x9000);
    return g_in(target & 0xFFF);
}
// Keeps the value sent to a prop instead of logging it, because the panel rule sends alphas on
// each of hundreds of frames and the test compares where they end. The low byte of the target is
// the prop id and the bits from 12 up must be 3: 0x30F3 is prop 243.
s32 msg_command(s32 n, s32 target, s32 op, ...) {
    va_list ap;
    va_start(ap, op);
    s32 value = va_arg(ap, s32);
    va_end(ap);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(op, 18);
    EXPECT_EQ(target >> 12, 3);
    g_alpha[target & 0xFF] = value;
    return 0;
}
// The sense is the reverse of msg_ask: 0 means inside and 1 outside. A slot other than 0 is
// reported outside whatever g_inside holds.
s32 zone_query(s32 slot, s32 zone) { return slot == 0 && g_in(zone & 0xFFF) ? 0 : 1; }
// The id is written straight after "sound ", a position the distant sound test relies on to read
// the number back.
s32 sound_playAt(s32 id, s32 volume, s32, s32, s32, s32 x, s32 y, s32 z, s32 near, s32 far) {
    level_calls.push_back("sound " + std::to_string(id) + " volume " + std::to_string(volume) + " at " +
                          std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z) + " " +
                          std::to_string(near) + "-" + std::to_string(far));
    return 1;
}
// The character is logged as its index in the characters array, so the pointer has to lie inside
// that array; the blood, corpse and kill fakes do the same.
s32 sound_playOnCharacter(s32 id, Character* ch, s32 volume, s32 near, s32 far) {
    level_calls.push_back("sound " + std::to_string(id) + " on " + std::to_string(ch - characters) + " " +
                          std::to_string(volume) + " " + std::to_string(near) + "-" + std::to_string(far));
    return 1;
}
void deformCurve_updateAll() { level_calls.push_back("curves"); }
void light_sendMessage(s32 light, s32 message, s32 data) {
    level_calls.push_back("light " + std::to_string(light) + " message " + std::to_string(message) + " " +
                          std::to_string(data));
}
// Logs the first byte of the data as the row, which is enough to tell which glare row a light
// group addressed.
void object_sendToKinds(const u8* kinds, s32 count, void* data, s32 number) {
    std::string line = "to kinds";
    for (s32 i = 0; i < count; i++) line += " " + std::to_string(kinds[i]);
    level_calls.push_back(line + " message " + std::to_string(number) + " row " +
                          std::to_string(*(const u8*)data));
}
void blood_sprayFromCharacter(Character* ch, s32, s32, s32, s32, s32, s32, s32) { level_calls.push_back("blood " + std::to_string(ch - characters)); }
void character_makeCorpse(Character* ch) { level_calls.push_back("corpse " + std::to_string(ch - characters)); }
void character_kill(Character* ch, s32 how) {
    level_calls.push_back("kill " + std::to_string(ch - characters) + " death " + std::to_string(how));
}
// One block serves each task_create call, so a test can inspect just the last task made. Its data
// starts TASK_HEADER_SIZE bytes in.
static u8 g_task[64];
TimedTask* task_create(s32 timer, s32 expiry, s32 update, s32 draw, s32 flags, s32 kind, u32 extra, s32 owner,
                       s32 list) {
    level_calls.push_back("task timer " + std::to_string(timer) + " handlers " + std::to_string(expiry) + " " +
                          std::to_string(update) + " " + std::to_string(draw) + " flags " + std::to_string(flags) +
                          " kind " + std::to_string(kind) + " bytes " + std::to_string(extra) + " owner " +
                          std::to_string(owner) + " list " + std::to_string(list));
    // Clearing the block keeps floats written by an earlier preset from passing as those of the
    // next one.
    memset(g_task, 0, sizeof g_task);
    return (TimedTask*)g_task;
}

void task_free(TimedTask*) { level_calls.push_back("task freed"); }

// The last sprite made: its template and handlers; its extra bytes follow.
static FxSpriteTemplate g_spriteTemplate;
// In the order update, second, expiry, builder, image flags, extra bytes, owner tag, list.
static s32 g_spriteArgs[8];
// Sprites come from a ring of blocks, so that a caller that makes several
// (a beam and its end caps) gets each its own; g_sprite is the last one.
alignas(8) static u8 g_sprites[4][FXSPRITE_SIZE + 256];
// Counts the sprites made and is taken modulo 4, so the fifth sprite reuses the block of the
// first.
static u32 g_spriteNext;
static u8* g_sprite = g_sprites[0];
u8* level_lastSprite;
// Logs just the sprite id as text; the template and the handler arguments go to g_spriteTemplate
// and g_spriteArgs, where a test can check them one by one. The caller writes its extra data
// behind the returned FxSprite, at g_sprite + FXSPRITE_SIZE.
FxSprite* fxsprite_createWhite(FxSpriteTemplate* t, s32 update, s32 second, s32 expiry, s32 builder, s32 imageFlags,
                               s32 extraBytes, s32 ownerTag, s32 list) {
    level_calls.push_back("sprite " + std::to_string(t->spriteId));
    g_spriteTemplate = *t;
    const s32 args[8] = {update, second, expiry, builder, imageFlags, extraBytes, ownerTag, list};
    memcpy(g_spriteArgs, args, sizeof args);
    g_sprite = g_sprites[g_spriteNext++ % 4];
    // The whole block is cleared, extra bytes included, so data from its previous use cannot
    // satisfy a check.
    memset(g_sprite, 0, sizeof g_sprites[0]);
    level_lastSprite = g_sprite;
    ((FxSprite*)g_sprite)->t = *t;  // as the sprite keeps its template
    return (FxSprite*)g_sprite;
}
// The last joint-pair emitter's parameters.
static JointPairParams g_emitter;
// Starts at -1 so that the 0 extra bytes the shock emitter asks for can be told from no call at
// all.
static s32 g_emitterExtra = -1;
// particle_spawnKind fills this by position in a braced list, so the order of the fields has to
// match that list: the integers first, then the two vectors, then the four floats.
struct SparkCall {
    s32 kind, life, alpha, fadeStart, fadeRate, drift, ownerTag, list;
    Vec3f position, velocity;
    float size, grow, damping, gravity;
};
static std::vector<SparkCall> g_sparks;
void* particle_spawnKind(s32 k, const Vec3f* position, const Vec3f* velocity, s32 life, float size, float growFactor,
                         float damping, float gravity, s32 alpha, s32 fadeStart, s32 fadeRate, s32 drift,
                         s32 ownerTag, s32 list) {
    // Position and velocity are copied by value, since the caller's vectors may be locals that are
    // gone when the test looks.
    g_sparks.push_back({k, life, alpha, fadeStart, fadeRate, drift, ownerTag, list, *position, *velocity, size,
                        growFactor, damping, gravity});
    return nullptr;
}

static std::vector<JointFxParams> g_jointFx;
// The parameters go to g_jointFx and the other three arguments to the log, so a test has to clear
// both before it counts calls.
JointFx* jointfx_create(const JointFxParams* params, s32 extraBytes, s32 ownerTag, s32 list) {
    g_jointFx.push_back(*params);
    level_calls.push_back("jointfx " + std::to_string(extraBytes) + " " + std::to_string(ownerTag) + " " +
                          std::to_string(list));
    return nullptr;
}

// The record is copied byte for byte as a JointPairParams, so the tests can read it both by field
// and by raw word.
JointPairEmitter* emitter_createJointPair(const void* record, s32 extraBytes) {
    level_calls.push_back("joint pair");
    memcpy(&g_emitter, record, sizeof g_emitter);
    g_emitterExtra = extraBytes;
    return nullptr;
}

namespace {

// Resets the shared logs and gives each frame 2 ticks, the step on which the expected counters are
// based. g_sparks, g_jointFx and the last sprite, task and emitter are left alone; tests that need
// those empty clear them themselves. Since g_inside is emptied here, zones must be set after this
// call.
void callbacks_setUp() {
    port_map_game_ram();
    level_calls.clear();
    g_inside.clear();
    memset(g_alpha, 0xFF, sizeof g_alpha);  // -1: nothing sent
    game_frameTicks = 2;
}

// Runs the panel rule long enough for its alphas to settle, starting from zeroed lights and
// velocities, first outside the zones and then inside them.
TEST(LevelCallbacks, PanelPropsConvergeToFullAlphaOutsideTheZone) {
    callbacks_setUp();
    static u8 records[PLAYER_RECORD_SIZE];
    playerRecords = records;
    Player* player = player_get(0);
    player->frameTime = 1.0f;
    player->cameraFlags[0] = 0x80021000 | 0x2;
    memset(level_panelLights, 0, sizeof level_panelLights);
    memset(level_panelVelocities, 0, sizeof level_panelVelocities);
    for (s32 frame = 0; frame < 200; frame++) level_rulePanelLights(player);
    // The rule drives six props, 243 to 245 and 248 to 250, which all end at full alpha.
    for (s32 id : {243, 244, 245, 248, 249, 250}) EXPECT_EQ(g_alpha[id], 255) << id;
    // Prop 246 lies between the two groups of three and must be sent nothing, so it keeps the -1
    // from the set-up.
    EXPECT_EQ(g_alpha[246], -1);
    // Outside, the three bits of 0x80021000 are cleared and bit 8 is set, while the unrelated bit
    // 2 survives: 0x80021002 becomes 0x0000000A.
    EXPECT_EQ(player->cameraFlags[0], 0x8u | 0x2u);

    // Inside zone 61 and zone 68: channel B dims to 64 on props 244 and 249.
    g_inside = {61, 68, 69};
    // The lights and g_alpha carry over from the first half, so props 244 and 249 have to come
    // down from 255 to 64 here.
    for (s32 frame = 0; frame < 200; frame++) level_rulePanelLights(player);
    const s32 expect[6][2] = {{245, 255}, {244, 64}, {243, 255}, {250, 255}, {249, 64}, {248, 255}};
    for (const auto& e : expect) EXPECT_EQ(g_alpha[e[0]], e[1]) << e[0];
    // Being inside sets the three camera bits again that the first half saw cleared.
    EXPECT_EQ(player->cameraFlags[0] & 0x80021000u, 0x80021000u);
}

// The zones share their numbers with placements, and the sound is heard at the placement of the
// first zone found empty of player 0. Being inside 21 and 26 moves it on to placement 27, at (-5,
// 6, 7); being inside all six leaves no place for it.
TEST(LevelCallbacks, DistantSoundsPlayAtTheFirstZonePlayerZeroIsOutside) {
    static Placement placements[40];
    memset(placements, 0, sizeof placements);
    placements[21] = {};
    placements[21].x = 10, placements[21].y = 20, placements[21].z = 30;
    placements[27].x = -5, placements[27].y = 6, placements[27].z = 7;
    // The placement table is global, so the old pointer and count are kept and put back at the
    // end.
    Placement* saved = placement_records;
    s32 savedCount = placement_count;
    placement_records = placements;
    placement_count = 40;
    struct Case {
        std::vector<s32> inside;
        const char* at;  // null: no sound
    } cases[] = {
        {{}, "at 10,20,30 800-1500"},
        {{26, 27, 28}, "at 10,20,30 800-1500"},  // zone 21 first, whatever the others
        {{21, 26}, "at -5,6,7 800-1500"},
        {{21, 26, 27, 28, 29, 32}, nullptr},
    };
    for (const Case& c : cases) {
        callbacks_setUp();
        // Has to follow callbacks_setUp, which empties the list.
        g_inside = c.inside;
        // A countdown of 0 on entry is what lets a sound start in this very call.
        level_distantCountdown = 0;
        levelfx_distantSounds();
        // The curve update is logged in each case, so a case with a sound gives two lines and a
        // silent one gives one.
        ASSERT_EQ(level_calls.size(), c.at ? 2u : 1u);
        EXPECT_EQ(level_calls[0], "curves");
        if (c.at == nullptr) continue;
        const std::string& s = level_calls[1];
        EXPECT_NE(s.find(" volume 24000 " + std::string(c.at)), std::string::npos) << s;
        // "sound " is six characters long, so atoi begins at the id and stops at the space behind
        // it: "sound 109 volume" gives 109.
        s32 id = atoi(s.c_str() + 6);
        EXPECT_GE(id, 108);
        EXPECT_LE(id, 110);
        // Starting a sound also winds the countdown up again, so the next calls stay silent.
        EXPECT_GE(level_distantCountdown, 128);
    }
    // A running countdown only counts down, to 0 at most.
    callbacks_setUp();
    // With 2 ticks a frame, 3 becomes 1, and 1 - 2 would be -1 but is held at 0. The call that
    // reaches 0 plays nothing yet, hence two curve lines and no sound.
    level_distantCountdown = 3;
    levelfx_distantSounds();
    EXPECT_EQ(level_distantCountdown, 1);
    levelfx_distantSounds();
    EXPECT_EQ(level_distantCountdown, 0);
    EXPECT_EQ(level_calls, (std::vector<std::string>{"curves", "curves"}));
    placement_records = saved;
    placement_count = savedCount;
}

// Contacts are bit masks by character: bit 0 is character 0, bit 1 is character 1. Two props touch
// character 0, and the third touches character 1, which must not appear in the log at all.
TEST(LevelCallbacks, ScrollCountersAdvanceAndLivePropsShockCharacterZero) {
    callbacks_setUp();
    memset(level_scrollCounters, 0, sizeof level_scrollCounters);
    static Prop props[3];
    static u32 contacts[3];
    memset(props, 0, sizeof props);
    props[0].id = 249;
    props[1].id = 251;
    props[2].id = 250;
    contacts[0] = 1;      // character 0 touches 249
    contacts[1] = 1;      // and 251
    contacts[2] = 2;      // character 1 touches 250
    prop_array = props;
    prop_count = 3;
    prop_levelWords = contacts;
    characters[0].brain = nullptr;
    levelfx_scrollAndHazards();
    // The counters start at 0, so these are the steps of one call at 2 ticks; two of them run
    // backwards.
    EXPECT_EQ(level_scrollCounters[0], 80);
    EXPECT_EQ(level_scrollCounters[1], -132);
    EXPECT_EQ(level_scrollCounters[2], -16);
    EXPECT_EQ(level_scrollCounters[3], 184);
    // The whole sequence is compared, so the order counts as well: the shock (death 5, emitter,
    // its sounds) comes before the blood, the corpse and death 6. No line names character 1.
    EXPECT_EQ(level_calls, (std::vector<std::string>{"kill 0 death 5", "joint pair", "sound 1575 on 0 32767 200-700",
                                                     "sound 1575 on 0 32767 200-700", "blood 0", "corpse 0",
                                                     "kill 0 death 6"}));
    // Leaves no live props or contact words behind for the tests that follow.
    prop_count = 0;
    prop_levelWords = nullptr;
}

// Each row is {light, glare row} by group. The lights do not rise evenly with the group, since
// groups 2 and 3 use lights 26 and 25, and groups 6 and 7 use 30 and 29. The glare row is the
// light less 21 throughout, for example 26 and 5.
TEST(LevelCallbacks, LightGroupsSwitchOffTheirLightAndGlares) {
    const s32 expect[8][2] = {{23, 2}, {24, 3}, {26, 5}, {25, 4}, {27, 6}, {28, 7}, {30, 9}, {29, 8}};
    for (s32 g = 0; g < 8; g++) {
        callbacks_setUp();
        lightGroup_switchOff(g);
        EXPECT_EQ(level_calls, (std::vector<std::string>{"light " + std::to_string(expect[g][0]) + " message 34 0",
                                                         "to kinds 28 86 message 34 row " +
                                                             std::to_string(expect[g][1])}))
            << g;
    }
    callbacks_setUp();
    // Group 8 is one past the last and must be ignored without a single message.
    lightGroup_switchOff(8);
    EXPECT_TRUE(level_calls.empty());
}

TEST(LevelCallbacks, TaskTableRowsOfTheLevel) {
    callbacks_setUp();
    // The 12 extra bytes have to hold three object pointers, so the test counts on pointers of 4
    // bytes.
    static u8 bytes[TASK_HEADER_SIZE + 12];
    TimedTask* task = (TimedTask*)bytes;
    static ObjectHeader held[2];
    // The gap in the middle checks that an empty word is skipped and does not end the walk over
    // the others.
    ObjectHeader* words[3] = {&held[0], nullptr, &held[1]};
    memcpy(task->data, words, sizeof words);
    // Both held objects are killed before the task itself is freed. They lie outside
    // level_effects, so object_kill logs them without an index.
    task_deleteHandlers[73](task);
    EXPECT_EQ(level_calls, (std::vector<std::string>{"kill object", "kill object", "task freed"}));
    level_calls.clear();
    // Message 86 is not one this task reacts to, whereas 87 kills one of its objects. The task can
    // still be used after its deletion above because the task_free fake merely logs.
    task_messageHandlers[73](task, nullptr, 86);
    EXPECT_TRUE(level_calls.empty());
    task_messageHandlers[73](task, nullptr, 87);
    EXPECT_EQ(level_calls, std::vector<std::string>{"kill object"});
    level_calls.clear();
    task_expiryHandlers[9](task);
    ASSERT_EQ(level_calls.size(), 8u);  // groups 0 to 3: their light, then their glares
    EXPECT_EQ(level_calls[0], "light 23 message 34 0");
    EXPECT_EQ(level_calls[6], "light 25 message 34 0");
}

// Checks both the arguments of task_create and the floats written behind the task header. The byte
// counts agree with the data: 3 floats are 12 bytes and 8 floats are 32.
TEST(LevelCallbacks, SmallPresetsStartTheirTasks) {
    struct Case {
        void (*start)();
        const char* task;
        std::vector<float> data;
    } cases[] = {
        {smallPreset_task71, "task timer 300 handlers -1 71 -1 flags 0 kind 0 bytes 12 owner 255 list 1", {50, 50, 0}},
        {smallPreset_task30, "task timer 300 handlers -1 30 -1 flags 0 kind 65 bytes 32 owner 255 list 1",
         {50, 50, 50, 50, 50, 50, 0, 0.0761f}},
        {smallPreset_task72, "task timer 300 handlers -1 72 -1 flags 0 kind 0 bytes 12 owner 255 list 1", {50, 50, 0}},
    };
    for (const Case& c : cases) {
        // Clears the log, so the single expected line also proves that a preset starts just one
        // task.
        callbacks_setUp();
        c.start();
        EXPECT_EQ(level_calls, std::vector<std::string>{c.task});
        const float* data = (const float*)(g_task + TASK_HEADER_SIZE);
        for (size_t i = 0; i < c.data.size(); i++) EXPECT_EQ(data[i], c.data[i]) << c.task << " " << i;
    }
}

TEST(LevelCallbacks, ModeByMapAndHeightLimit) {
    callbacks_setUp();
    // Map and expected mode: map 40 has a mode of its own, maps 0, 44 and 55 share mode 2, and the
    // remaining samples give 5. Map 41, right beside 40, shows that its mode does not spread to a
    // neighbour.
    const s32 modes[][2] = {{40, 6}, {0, 2}, {44, 2}, {55, 2}, {1, 5}, {41, 5}, {68, 5}};
    u32 savedMap = game_currentMap;
    for (const auto& m : modes) {
        game_currentMap = (u32)m[0];
        EXPECT_EQ(level_modeForMap(), m[1]) << m[0];
    }
    game_currentMap = savedMap;

    static u8 records[PLAYER_RECORD_SIZE];
    playerRecords = records;
    static LevelDescriptor d;
    LevelDescriptor* saved = level_descriptor;
    level_descriptor = &d;
    // With a limit of 100, a height of 100.9 is not above it yet but 101.0 is. The flag must be
    // exactly 1: with 0 or 2 even a height of 500 gives 0.
    struct Case {
        u8 flag;
        s16 limit;
        float height;
        s32 above;
    } cases[] = {{1, 100, 100.9f, 0}, {1, 100, 101.0f, 1}, {0, 100, 500.0f, 0}, {2, 100, 500.0f, 0}};
    for (const Case& c : cases) {
        d.hasHeightLimit = c.flag;
        d.heightLimit = c.limit;
        // The height tested is the second eye coordinate of player 0.
        player_get(0)->eye[1] = c.height;
        EXPECT_EQ(level_isAboveHeightLimit(), c.above) << c.height;
    }
    // The descriptor pointer is global and goes back to what it was before the test.
    level_descriptor = saved;
}

TEST(LevelCallbacks, TravellersMoveByTheirVelocityUntilTheirTimeIsSpent) {
    callbacks_setUp();
    static u8 bytes[FXSPRITE_SIZE + 16];
    memset(bytes, 0, sizeof bytes);
    FxSprite* s = (FxSprite*)bytes;
    // At half a frame time each call moves the sprite by (5, -1, 2). Four calls take it from x =
    // 100 to 120, y to -4 and z to 8, so it still moves in the two calls that return 0.
    s->t.position = {100, 0, 0};
    const float data[4] = {10, -2, 4, 1.25f};  // velocity, travel time
    memcpy(s->extra, data, sizeof data);
    game_frameTime = 0.5f;
    // The time is reduced before it is tested: 1.25 - 0.5 = 0.75 keeps the sprite, and the third
    // call, at -0.25, is the first to report it spent.
    const s32 alive[4] = {1, 1, 0, 0};  // time 0.75, 0.25, -0.25, -0.75
    for (s32 frame = 0; frame < 4; frame++) EXPECT_EQ(fxsprite_travel(s), alive[frame]) << frame;
    EXPECT_FLOAT_EQ(s->t.position.x, 120.0f);
    EXPECT_FLOAT_EQ(s->t.position.y, -4.0f);
    EXPECT_FLOAT_EQ(s->t.position.z, 8.0f);
}

// The task waits out its countdown; when it falls below 0 a sprite crosses
// from the first placement to the second and the countdown is drawn anew.
TEST(LevelCallbacks, TravellersAreSpawnedWhenTheCountdownFallsBelowZero) {
    static Placement places[2];
    memset(places, 0, sizeof places);
    for (Placement& p : places) p.kindShape = 3;  // a point: the random point is the position
    places[0].x = 100;
    places[0].y = 50;
    places[0].z = -20;
    places[1].x = 400;  // 300 along x, 400 along z: 500 units away
    places[1].y = 50;
    places[1].z = 380;
    static u8 bytes[TASK_HEADER_SIZE + sizeof(TravellerTask)];
    TimedTask* task = (TimedTask*)bytes;
    // The owner tag and list of the task must be handed on to the sprite; they reappear as the
    // last two expected arguments, 7 and 2.
    task->ownerTag = 7;
    task->list = 2;
    TravellerTask* d = (TravellerTask*)task->data;
    d->from = &places[0];
    d->to = &places[1];
    // The ticks are taken off first and the result is then compared with 0. So 2 - 2 = 0 still
    // waits, while 1 - 2 = -1 makes a sprite, as does a countdown that is already negative.
    struct Case {
        s16 countdown;
        s32 ticks;
        s16 left;  // -1: a sprite was made
    } cases[] = {{5, 2, 3}, {2, 2, 0}, {0, 0, 0}, {1, 2, -1}, {0, 1, -1}, {-3, 4, -1}};
    for (const Case& c : cases) {
        callbacks_setUp();
        game_frameTicks = (u32)c.ticks;
        d->countdown = c.countdown;
        // Many seeds are tried so that both the slow and the fast sprite are likely to come up. A
        // case that just waits draws no sprite, and leaves the loop after its first seed.
        for (u32 seed = 1; seed < 40; seed++) {
            // The draws in order: the sprite's bit, its speed, the next countdown.
            math_randomSeed((s32)seed);
            // Repeats the draws of the handler to predict its results, so the order matters:
            // taking the speed before the bit would shift each later number. Speeds run from 25 to
            // 55, and a slow sprite keeps 0.18 of that, so 40 becomes 7.2.
            bool slow = (math_random() & 1) != 0;
            float speed = 25.0f + 30.0f * math_randomFloat();
            s16 next = (s16)(200 + math_random() % 201);
            if (slow) speed *= 0.18f;
            // Winds the generator back so that the handler sees the same numbers the prediction
            // used.
            math_randomSeed((s32)seed);
            level_calls.clear();
            // The handler has overwritten the countdown in the previous round, so it is set again
            // for each seed.
            d->countdown = c.countdown;
            task_updateHandlers[94](task);  // the task table reaches it
            if (c.left >= 0) {
                EXPECT_EQ(d->countdown, c.left) << c.countdown;
                EXPECT_TRUE(level_calls.empty());
                break;
            }
            ASSERT_EQ(level_calls, std::vector<std::string>{slow ? "sprite 191" : "sprite 190"}) << seed;
            EXPECT_EQ(d->countdown, next) << seed;
            ASSERT_GE(next, 200);
            ASSERT_LE(next, 400);
            const float* data = (const float*)(g_sprite + FXSPRITE_SIZE);
            // The way is (300, 0, 400) over 500 units, a direction of (0.6, 0, 0.8). At speed 40
            // that gives a velocity of (24, 0, 32) and a travel time of 500 / 40 = 12.5.
            EXPECT_NEAR(data[0], 0.6f * speed, 1e-4f) << seed;
            EXPECT_EQ(data[1], 0.0f);
            EXPECT_NEAR(data[2], 0.8f * speed, 1e-4f) << seed;
            EXPECT_NEAR(data[3], 500.0f / speed, 1e-3f) << seed;
            EXPECT_EQ(g_spriteTemplate.position.x, 100.0f);
            EXPECT_EQ(g_spriteTemplate.position.z, -20.0f);
            // Update 39 and vertex builder 38, no second or expiry handler (-1), image flags 0 and
            // 40 extra bytes, then the tag and list of the task.
            const s32 args[8] = {39, -1, -1, 38, 0, 40, 7, 2};
            for (s32 k = 0; k < 8; k++) EXPECT_EQ(g_spriteArgs[k], args[k]) << k;
        }
    }
}

// The shock emitter: its two points, timing and hooks; each phase of sparks
// starts with a speed factor from the next random float.
TEST(LevelCallbacks, ShockEmitterSparksFromTheRootJoint) {
    callbacks_setUp();
    Character* ch = &characters[3];
    ch->id = 42;
    for (s32 flag = 0; flag < 2; flag++) {
        // The fill wipes the values of the first pass; without it they could still meet most
        // checks if the second pass made no emitter.
        memset(&g_emitter, 0xAA, sizeof g_emitter);
        charShock_startEmitter(ch, flag);
        EXPECT_EQ(g_emitterExtra, 0);
        EXPECT_EQ(g_emitter.followedId, 42);
        EXPECT_EQ(g_emitter.character, ch);
        EXPECT_EQ(g_emitter.joint, 0);
        EXPECT_EQ(g_emitter.pointA.x, 0.0f);
        EXPECT_EQ(g_emitter.pointA.y, 0.0f);
        // The flag mirrors the second point: 30 above the joint for 0, 30 below it for 1.
        EXPECT_EQ(g_emitter.pointB.y, flag ? -30.0f : 30.0f);
        EXPECT_EQ(g_emitter.pointB.x, 0.0f);
        EXPECT_EQ(g_emitter.pointB.z, 0.0f);
        EXPECT_EQ(g_emitter.flags, 2);
        EXPECT_EQ(g_emitter.period, 50);
        EXPECT_EQ(g_emitter.pause, 22);
        EXPECT_EQ(g_emitter.lifetime, 2000);
        EXPECT_EQ(g_emitter.sound, 0);
        EXPECT_EQ(g_emitter.restartHook, 6);
        EXPECT_EQ(g_emitter.spawnHook, 7);
        EXPECT_EQ(g_emitter.rateHook, -1);
        EXPECT_FLOAT_EQ(g_emitter.rate, 0.35085f);
        EXPECT_EQ(g_emitter.jointPairClass, 0);
        EXPECT_EQ(g_emitter.behaviourHook, -1);
    }
    // The record as the emitter reads it, word by word: 2 and 50, then the
    // pause and lifetime (22, 2000), the sound and the two hooks (0, 6, 7).
    u32 words[3];
    // From byte 36 on, the field at the lower address fills the lower bits. 0x0032 is the period
    // 50 above the flags 2, with the byte between them masked out; 0x07D0 is 2000 above 0x16,
    // which is 22; and 07 06 are the spawn and restart hooks above a sound of 0.
    memcpy(words, (const u8*)&g_emitter + 36, sizeof words);
    EXPECT_EQ(words[0] & 0xFFFF00FFu, 0x00320002u);
    EXPECT_EQ(words[1], 0x07D00016u);
    EXPECT_EQ(words[2], 0x07060000u);

    // The emitter reaches the shock's own hooks through its tables.
    JointPairRestartFn restart = JointPairRestartTable[g_emitter.restartHook];
    // Ties the stored hook number to the function it selects, so that moving a table row without
    // changing the number is noticed.
    ASSERT_TRUE(restart == charShock_initSpawn);
    ASSERT_TRUE(JointPairSpawnTable[g_emitter.spawnHook] == charShock_spawnArc);
    static JointPairEmitter e;
    for (s32 seed : {3, 77, 1234}) {
        math_randomSeed(seed);
        // Predicts the float the hook will draw, then seeds again. A draw of 0.5 would give 0.35 +
        // 0.15 x 0.5 = 0.425.
        float f = math_randomFloat();
        math_randomSeed(seed);
        EXPECT_EQ(restart(&e), 1);
        EXPECT_NEAR(e.hookValue, 0.35f + 0.15f * f, 1e-6f) << seed;
        EXPECT_GE(e.hookValue, 0.35f);
        EXPECT_LT(e.hookValue, 0.5f);
    }
}

}  // namespace

// A spark of the shock: at the point s along the first line, flying toward
// the point s along the second at the phase's speed factor; its brightness
// and size drawn from the next two random numbers; owned as the emitter is.
TEST(LevelCallbacks, ShockSparkFliesFromTheFirstLineTowardTheSecond) {
    callbacks_setUp();
    static JointPairEmitter e;
    memset(&e, 0, sizeof e);
    // The speed factor and the position s passed below are both 0.5, so the halving of the
    // velocity comes from this field and the halving along the lines from the argument.
    e.hookValue = 0.5f;
    e.head.ownerTag = 17;
    e.head.list = 1;
    Vec3f a = {10.0f, 0.0f, 0.0f}, b = {10.0f, 40.0f, 0.0f};
    Vec3f da = {2.0f, 0.0f, 0.0f}, db = {0.0f, 0.0f, 4.0f};
    for (s32 seed : {5, 999}) {
        g_sparks.clear();
        math_randomSeed(seed);
        // The first draw decides the brightness and the second the size, so a swap in the hook
        // would fail here.
        u32 r1 = math_random(), r2 = math_random();
        math_randomSeed(seed);
        JointPairSpawnTable[7](&a, &b, &da, &db, &e, 0.5f);
        ASSERT_EQ(g_sparks.size(), 1u);
        const SparkCall& c = g_sparks[0];
        // P = (10, 0, 0) + 0.5 (2, 0, 0) = (11, 0, 0); Q = (10, 40, 0) + 0.5 (0, 0, 4) = (10, 40, 2).
        EXPECT_EQ(c.position.x, 11.0f);
        EXPECT_EQ(c.position.y, 0.0f);
        EXPECT_EQ(c.position.z, 0.0f);
        // (Q - P) x 0.5 = (-0.5, 20, 1).
        EXPECT_FLOAT_EQ(c.velocity.x, -0.5f);
        EXPECT_FLOAT_EQ(c.velocity.y, 20.0f);
        EXPECT_FLOAT_EQ(c.velocity.z, 1.0f);
        // The remainder of 156 keeps the alpha within 100 to 255, and that of 16 keeps the size
        // within 35 to 50. Draws of 200 and 20 would give an alpha of 144 and a size of 39.
        EXPECT_EQ(c.alpha, 100 + (s32)(r1 % 156)) << seed;
        EXPECT_EQ(c.size, (float)(35 + r2 % 16)) << seed;
        // The spark takes its owner tag and list from the head of the emitter.
        EXPECT_EQ(c.ownerTag, 17);
        EXPECT_EQ(c.list, 1);
        EXPECT_FLOAT_EQ(c.damping, 0.970408f);
        EXPECT_FLOAT_EQ(c.grow, 1.03571f);
    }
}

// Character-effect handler 53: a timed joint effect of type 2 on the
// character, for 300 ticks, except on map 24.
TEST(LevelCallbacks, TheJointEffectOfHandler53StartsEverywhereButOnMap24) {
    callbacks_setUp();
    Character* ch = &characters[6];
    ch->id = 61;
    // Map 25 is the direct neighbour of 24, so an exception that reached too far would show up.
    for (u32 map : {0u, 24u, 25u}) {
        level_calls.clear();
        g_jointFx.clear();
        game_currentMap = map;
        charfx53_startJointEffect(ch);
        if (map == 24) {
            // On map 24 nothing is logged and g_jointFx stays empty, so the checks on its first
            // entry have to be skipped.
            EXPECT_EQ(level_calls, std::vector<std::string>{});
            continue;
        }
        EXPECT_EQ(level_calls, std::vector<std::string>{"jointfx 0 255 1"});
        ASSERT_EQ(g_jointFx.size(), 1u);
        EXPECT_EQ(g_jointFx[0].character, ch);
        EXPECT_EQ(g_jointFx[0].characterId, 61);
        EXPECT_EQ(g_jointFx[0].timer, 300);
        EXPECT_EQ(g_jointFx[0].flags, 0);
        EXPECT_EQ(g_jointFx[0].type, 2);
    }
    // Leaves the map number at 0, away from the last one tried.
    game_currentMap = 0;
}

// Vertex builder 38 draws nothing in a view whose player looks less than 5
// degrees up.
TEST(LevelCallbacks, Builder38ShowsNothingWhileTheViewsPlayerLooksAhead) {
    callbacks_setUp();
    ASSERT_TRUE(fxsprite_builders[38] == fxsprite_buildWhenLookingUp);
    // Two records are needed because the test asks for view 1, whose player is number 1.
    alignas(8) static u8 records[2 * PLAYER_RECORD_SIZE];
    memset(records, 0, sizeof records);
    u8* saved = playerRecords;
    playerRecords = records;
    alignas(8) static u8 sprite[FXSPRITE_SIZE + 16];
    memset(sprite, 0, sizeof sprite);
    // Angles are kept in radians, so 4.9 degrees is converted, which puts it just under the limit
    // of 5.
    player_get(1)->viewAngles[1] = 4.9f * 3.14159265f / 180.0f;
    EXPECT_EQ(fxsprite_buildWhenLookingUp((FxSprite*)sprite, 1), nullptr);
    // Looking 30 degrees down must also give nothing, so the limit applies to the signed angle and
    // not to its size.
    player_get(1)->viewAngles[1] = -30.0f * 3.14159265f / 180.0f;
    EXPECT_EQ(fxsprite_buildWhenLookingUp((FxSprite*)sprite, 1), nullptr);
    playerRecords = saved;
}
