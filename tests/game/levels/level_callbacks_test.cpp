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
#include "game/core/timed_task.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/level_callbacks.h"
#include "game/levels/level_state.h"
#include "game/levels/placement.h"
#include "game/levels/prop_passes.h"
#include "game/player/player_record.h"
#include "game/player/player_state.h"
#include "level_fakes.h"
#include "port_ram.h"

// Zones that player 0 stands in, by number.
static std::vector<s32> g_inside;
// Both zone fakes, msg_ask and zone_query, answer from this list, so a test moves player 0 just by
// assigning g_inside; an empty list means outside every zone.
static bool g_in(s32 zone) {
    for (s32 z : g_inside)
        if (z == zone) return true;
    return false;
}
// The last alpha sent to each prop id.
static s32 g_alpha[256];

// Takes the place of the game's variadic message call. It insists on one target, op 6 and data
// 0x9000, then uses the low 12 bits of the target as the zone number and answers 1 for inside.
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
// Keeps only the newest value per prop, so a test sees the final alpha and not the steps to it. A
// target of 0x30F9 passes the check on its upper bits (3) and lands in g_alpha[249]; the 0xFF mask
// keeps the index within the 256 entries.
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
// The result is the reverse of msg_ask: 0 means inside and 1 outside. The whole && expression is
// the condition, so a slot other than 0 counts as outside whatever g_inside holds.
s32 zone_query(s32 slot, s32 zone) { return slot == 0 && g_in(zone & 0xFFF) ? 0 : 1; }
// The three unnamed arguments are not recorded, so no test checks them. The wording matters: the
// distant sound test searches this line for the volume, position and range, and reads the id
// straight after "sound ".
s32 sound_playAt(s32 id, s32 volume, s32, s32, s32, s32 x, s32 y, s32 z, s32 near, s32 far) {
    level_calls.push_back("sound " + std::to_string(id) + " volume " + std::to_string(volume) + " at " +
                          std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z) + " " +
                          std::to_string(near) + "-" + std::to_string(far));
    return 1;
}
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
// Of the data only the first byte is logged, as the row; the light group test relies on that to
// tell which glares were addressed.
void object_sendToKinds(const u8* kinds, s32 count, void* data, s32 number) {
    std::string line = "to kinds";
    for (s32 i = 0; i < count; i++) line += " " + std::to_string(kinds[i]);
    level_calls.push_back(line + " message " + std::to_string(number) + " row " +
                          std::to_string(*(const u8*)data));
}
void charShock_killCharacter(Character* ch) { level_calls.push_back("shock " + std::to_string(ch - characters)); }
void blood_sprayFromCharacter(Character* ch) { level_calls.push_back("blood " + std::to_string(ch - characters)); }
void character_makeCorpse(Character* ch) { level_calls.push_back("corpse " + std::to_string(ch - characters)); }
void character_kill(Character* ch, s32 how) {
    level_calls.push_back("kill " + std::to_string(ch - characters) + " death " + std::to_string(how));
}
// The one buffer handed out by task_create. Each call clears it and returns the same address, so a
// second task wipes the first, and the header plus the extra bytes have to fit in 64 bytes.
static u8 g_task[64];
TimedTask* task_create(s32 timer, s32 expiry, s32 update, s32 draw, s32 flags, s32 kind, u32 extra, s32 owner,
                       s32 list) {
    level_calls.push_back("task timer " + std::to_string(timer) + " handlers " + std::to_string(expiry) + " " +
                          std::to_string(update) + " " + std::to_string(draw) + " flags " + std::to_string(flags) +
                          " kind " + std::to_string(kind) + " bytes " + std::to_string(extra) + " owner " +
                          std::to_string(owner) + " list " + std::to_string(list));
    memset(g_task, 0, sizeof g_task);
    return (TimedTask*)g_task;
}

void task_free(TimedTask*) { level_calls.push_back("task freed"); }

namespace {

// Each test calls this first because the fakes log into shared globals, and the table-driven tests
// call it again per case so that one case's calls don't show up in the next. The 2 ticks set here
// also fix the expected steps, such as the countdown going from 3 to 1.
void callbacks_setUp() {
    port_map_game_ram();
    level_calls.clear();
    g_inside.clear();
    memset(g_alpha, 0xFF, sizeof g_alpha);  // -1: nothing sent
    game_frameTicks = 2;
}

TEST(LevelCallbacks, PanelPropsConvergeToFullAlphaOutsideTheZone) {
    callbacks_setUp();
    static u8 records[PLAYER_RECORD_SIZE];
    playerRecords = records;
    Player* player = player_get(0);
    player->frameTime = 1.0f;
    // 0x2 is a bit the rule must leave alone. Outside the zones the other three bits are expected
    // to go and 0x8 to appear, giving exactly 0xA; inside zones 61, 68 and 69 the three bits must
    // come back.
    player->cameraFlags[0] = 0x80021000 | 0x2;
    memset(level_panelLights, 0, sizeof level_panelLights);
    memset(level_panelVelocities, 0, sizeof level_panelVelocities);
    // The light values carry over from call to call, which is why they are zeroed first and the
    // rule is run 200 times before the end state is checked.
    for (s32 frame = 0; frame < 200; frame++) level_rulePanelLights(player);
    for (s32 id : {243, 244, 245, 248, 249, 250}) EXPECT_EQ(g_alpha[id], 255) << id;
    EXPECT_EQ(g_alpha[246], -1);
    EXPECT_EQ(player->cameraFlags[0], 0x8u | 0x2u);

    // Inside zone 61 and zone 68: channel B dims to 64 on props 244 and 249.
    g_inside = {61, 68, 69};
    // Starts from the settled values of the first run, so this also covers a channel coming down
    // from 255 to 64 and not just rising from 0.
    for (s32 frame = 0; frame < 200; frame++) level_rulePanelLights(player);
    const s32 expect[6][2] = {{245, 255}, {244, 64}, {243, 255}, {250, 255}, {249, 64}, {248, 255}};
    for (const auto& e : expect) EXPECT_EQ(g_alpha[e[0]], e[1]) << e[0];
    EXPECT_EQ(player->cameraFlags[0] & 0x80021000u, 0x80021000u);
}

// The zone number is also the index of the placement that gives the position. Only placements 21
// and 27 have coordinates, so picking any other one would show up as 0,0,0. With player 0 inside
// 21 and 26, the search passes both and stops at 27, giving -5,6,7.
TEST(LevelCallbacks, DistantSoundsPlayAtTheFirstZonePlayerZeroIsOutside) {
    static Placement placements[40];
    memset(placements, 0, sizeof placements);
    placements[21] = {};
    placements[21].x = 10, placements[21].y = 20, placements[21].z = 30;
    placements[27].x = -5, placements[27].y = 6, placements[27].z = 7;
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
        g_inside = c.inside;
        // A countdown of 0 makes a sound due on this very call; the check for at least 128
        // afterwards shows that playing one starts the wait again.
        level_distantCountdown = 0;
        levelfx_distantSounds();
        // An ASSERT, because the lines below index level_calls and would read past its end if the
        // sound were absent.
        ASSERT_EQ(level_calls.size(), c.at ? 2u : 1u);
        EXPECT_EQ(level_calls[0], "curves");
        if (c.at == nullptr) continue;
        const std::string& s = level_calls[1];
        EXPECT_NE(s.find(" volume 24000 " + std::string(c.at)), std::string::npos) << s;
        // Skips the six characters of "sound " and lets atoi stop at the next space. The id may
        // vary from 108 to 110, so the test accepts the range instead of one value.
        s32 id = atoi(s.c_str() + 6);
        EXPECT_GE(id, 108);
        EXPECT_LE(id, 110);
        EXPECT_GE(level_distantCountdown, 128);
    }
    // A running countdown only counts down, to 0 at most.
    callbacks_setUp();
    // With 2 ticks per call 3 becomes 1, and then 1 - 2 is held at 0. The call that reaches 0
    // still plays nothing: a sound needs a call that finds the countdown already at 0.
    level_distantCountdown = 3;
    levelfx_distantSounds();
    EXPECT_EQ(level_distantCountdown, 1);
    levelfx_distantSounds();
    EXPECT_EQ(level_distantCountdown, 0);
    EXPECT_EQ(level_calls, (std::vector<std::string>{"curves", "curves"}));
    placement_records = saved;
    placement_count = savedCount;
}

// Each contact word is a bit mask by character: 1 is character 0 and 2 is character 1. Character 0
// touches two props yet is shocked and killed once, and character 1's contact with 250 leaves no
// call at all.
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
    // These are the amounts of a single call at 2 ticks, counted from the zeroed counters; two of
    // the four run backwards.
    EXPECT_EQ(level_scrollCounters[0], 80);
    EXPECT_EQ(level_scrollCounters[1], -132);
    EXPECT_EQ(level_scrollCounters[2], -16);
    EXPECT_EQ(level_scrollCounters[3], 184);
    EXPECT_EQ(level_calls, (std::vector<std::string>{"shock 0", "sound 1575 on 0 32767 200-700",
                                                     "sound 1575 on 0 32767 200-700", "blood 0", "corpse 0",
                                                     "kill 0 death 6"}));
    prop_count = 0;
    prop_levelWords = nullptr;
}

TEST(LevelCallbacks, LightGroupsSwitchOffTheirLightAndGlares) {
    // Indexed by group, as light and glare row. The order is not plain counting: groups 2 and 3
    // use lights 26 and 25, and groups 6 and 7 use 30 and 29. In each pair the light is the row
    // plus 21.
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
    // 8 is one past the last group and must be ignored without a single message.
    lightGroup_switchOff(8);
    EXPECT_TRUE(level_calls.empty());
}

TEST(LevelCallbacks, TaskTableRowsOfTheLevel) {
    callbacks_setUp();
    static u8 bytes[TASK_HEADER_SIZE + 12];
    TimedTask* task = (TimedTask*)bytes;
    static ObjectHeader held[2];
    // The task data is three object pointers, and the 12 bytes reserved for them hold three only
    // where a pointer is 4 bytes. The null in the middle must be skipped: deletion kills two
    // objects, then frees the task.
    ObjectHeader* words[3] = {&held[0], nullptr, &held[1]};
    memcpy(task->data, words, sizeof words);
    task_deleteHandlers[73](task);
    EXPECT_EQ(level_calls, (std::vector<std::string>{"kill object", "kill object", "task freed"}));
    level_calls.clear();
    // Message 86 is ignored, while 87 kills one held object and leaves the task itself allocated.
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

TEST(LevelCallbacks, SmallPresetsStartTheirTasks) {
    // The data lists cover the whole extra block: 12 bytes are three floats and 32 bytes are
    // eight. Only the update handler is set; -1 stands in the expiry and draw places.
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
        callbacks_setUp();
        c.start();
        EXPECT_EQ(level_calls, std::vector<std::string>{c.task});
        const float* data = (const float*)(g_task + TASK_HEADER_SIZE);
        for (size_t i = 0; i < c.data.size(); i++) EXPECT_EQ(data[i], c.data[i]) << c.task << " " << i;
    }
}

TEST(LevelCallbacks, ModeByMapAndHeightLimit) {
    callbacks_setUp();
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
    // The limit behaves as if the height's fraction were dropped: 100.9 counts as 100 and is not
    // above 100, while 101.0 is. Only a flag of exactly 1 turns the limit on, so 0 and 2 both give
    // 0 even at 500.
    struct Case {
        u8 flag;
        s16 limit;
        float height;
        s32 above;
    } cases[] = {{1, 100, 100.9f, 0}, {1, 100, 101.0f, 1}, {0, 100, 500.0f, 0}, {2, 100, 500.0f, 0}};
    for (const Case& c : cases) {
        d.hasHeightLimit = c.flag;
        d.heightLimit = c.limit;
        player_get(0)->eye[1] = c.height;
        EXPECT_EQ(level_isAboveHeightLimit(), c.above) << c.height;
    }
    level_descriptor = saved;
}

TEST(LevelCallbacks, TravellersMoveByTheirVelocityUntilTheirTimeIsSpent) {
    callbacks_setUp();
    static u8 bytes[FXSPRITE_SIZE + 16];
    memset(bytes, 0, sizeof bytes);
    FxSprite* s = (FxSprite*)bytes;
    s->t.position = {100, 0, 0};
    const float data[4] = {10, -2, 4, 1.25f};  // velocity, travel time
    memcpy(s->extra, data, sizeof data);
    game_frameTime = 0.5f;
    // The result turns 0 once the remaining time is negative, but the sprite still moves on those
    // calls. All four steps of 0.5 count: x is 100 + 4 x 0.5 x 10 = 120, y is 4 x 0.5 x -2 = -4
    // and z is 8.
    const s32 alive[4] = {1, 1, 0, 0};  // time 0.75, 0.25, -0.25, -0.75
    for (s32 frame = 0; frame < 4; frame++) EXPECT_EQ(fxsprite_travel(s), alive[frame]) << frame;
    EXPECT_FLOAT_EQ(s->t.position.x, 120.0f);
    EXPECT_FLOAT_EQ(s->t.position.y, -4.0f);
    EXPECT_FLOAT_EQ(s->t.position.z, 8.0f);
}

}  // namespace
