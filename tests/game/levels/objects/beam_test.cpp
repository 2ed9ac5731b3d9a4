// Beams: message 58 switches or fires a beam of that id, message 32 fires
// an armed beam at a character that crosses it, message 58's senders, the
// end of a beam and the mode angle.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/characters/character_bounds.h"
#include "game/core/placement_geometry.h"
#include "game/flow/frame_state.h"
#include "game/levels/beam.h"
#include "game/levels/glare.h"
#include "game/levels/placement.h"
#include "level_fakes.h"
#include "port_ram.h"

void objClass6_fire(FxSprite*, Character* target) {
    level_calls.push_back(target ? "fire at " + std::to_string(target - characters) : "fire");
}
void character_getBounds(Character*, s16* height, s16* radius, s16*) {
    *height = 100;
    *radius = 20;
}
void fxsprite_broadcast(void* data, s32 message) {
    const u32* w = (const u32*)data;
    level_calls.push_back("broadcast " + std::to_string(message) + " {" + std::to_string(w[0]) + ", " +
                          std::to_string(w[1]) + "}");
}
void fxsprite_kill(ObjectHeader*) { level_calls.push_back("default kill"); }

namespace {

struct BeamBlock {
    u8 bytes[FXSPRITE_SIZE + sizeof(BeamData)];
    FxSprite* sprite() { return (FxSprite*)bytes; }
};

BeamData* beam_setUp(BeamBlock* b, u8 state) {
    port_map_game_ram();
    memset(b, 0, sizeof *b);
    b->sprite()->t.variant = BEAM_CLASS;
    BeamData* d = beam_data(b->sprite());
    d->a = {0, 50, 0};
    d->b = {1000, 50, 0};  // along x at height 50
    d->id = 77;
    d->state = state;
    level_calls.clear();
    return d;
}

TEST(Beam, Message58SwitchesOrFiresTheBeamOfItsId) {
    static BeamBlock b;
    struct Case {
        u8 state;
        BeamSwitch message;
        u8 expect;
        const char* call;
    } cases[] = {
        {BEAM_ON, {77, BEAM_SWITCH_OFF}, BEAM_ON | BEAM_DISABLED, nullptr},
        {BEAM_ON | BEAM_DISABLED, {77, BEAM_SWITCH_ON}, BEAM_ON, nullptr},
        {BEAM_ON, {77, BEAM_SWITCH_FIRE}, BEAM_ON, "fire"},
        {BEAM_ON, {78, BEAM_SWITCH_OFF}, BEAM_ON, nullptr},   // another id
        {BEAM_ON, {78, BEAM_SWITCH_FIRE}, BEAM_ON, nullptr},
    };
    for (const Case& c : cases) {
        BeamData* d = beam_setUp(&b, c.state);
        BeamSwitch m = c.message;
        objClass6_onMessage(&b.sprite()->head, &m, BEAM_MSG_SWITCH);
        EXPECT_EQ(d->state, c.expect) << m.id << " " << m.state;
        EXPECT_EQ(level_calls, c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
    }
}

TEST(Beam, Message32FiresAnArmedBeamAtACharacterThatCrossesIt) {
    static BeamBlock b;
    Character& ch = characters[3];
    struct Case {
        u8 state;
        u32 id;
        float x, y, z;
        bool fires;
    } cases[] = {
        {BEAM_ARMED | BEAM_ON, 77, 500, 0, 10, true},    // the beam runs through its middle
        {BEAM_ARMED | BEAM_ON, 77, 500, 0, 60, false},   // beside it
        {BEAM_ARMED | BEAM_ON, 77, 500, 60, 0, false},   // above it
        {BEAM_ARMED | BEAM_ON, 76, 500, 0, 10, false},   // another id
        {BEAM_ON, 77, 500, 0, 10, false},                // not armed
        {BEAM_ARMED | BEAM_DISABLED, 77, 500, 0, 10, false},
    };
    for (const Case& c : cases) {
        beam_setUp(&b, c.state);
        ch.kind = 3;
        ch.posX = c.x, ch.posY = c.y, ch.posZ = c.z;
        BeamTest m = {&ch, c.id};
        objClass6_onMessage(&b.sprite()->head, &m, BEAM_MSG_TEST);
        EXPECT_EQ(level_calls, c.fires ? std::vector<std::string>{"fire at 3"} : std::vector<std::string>{})
            << c.state << " " << c.id << " " << c.z;
    }
    // A big kind counts with radius 50: 40 beside the beam is a hit.
    beam_setUp(&b, BEAM_ARMED);
    ch.kind = BEAM_BIG_KIND;
    ch.posX = 500, ch.posY = 0, ch.posZ = 40;
    BeamTest m = {&ch, 77};
    objClass6_onMessage(&b.sprite()->head, &m, BEAM_MSG_TEST);
    EXPECT_EQ(level_calls, std::vector<std::string>{"fire at 3"});
}

TEST(Beam, SendersBroadcastTheIdAndStateAndGlaresAskTheirBeam) {
    static BeamBlock b;
    BeamData* d = beam_setUp(&b, BEAM_ON);
    static Placement placements[3];
    Placement* savedRecords = placement_records;
    s32 savedCount = placement_count;
    placement_records = placements;
    placement_count = 3;
    levelfx_sendMessage58(2, 1);
    levelfx_sendMessage58(2, 3);  // no such placement
    object_sendMessage58(&placements[0], 0);
    objClass6_testInZone(&characters[2], 77);
    const u32 p1 = (u32)(uintptr_t)&placements[1], p0 = (u32)(uintptr_t)&placements[0];
    const u32 c2 = (u32)(uintptr_t)&characters[2];
    EXPECT_EQ(level_calls, (std::vector<std::string>{"broadcast 58 {" + std::to_string(p1) + ", 2}",
                                                     "broadcast 58 {" + std::to_string(p0) + ", 0}",
                                                     "broadcast 32 {" + std::to_string(c2) + ", 77}"}));
    placement_records = savedRecords;
    placement_count = savedCount;

    u8 glareBytes[FXSPRITE_SIZE + sizeof(GlareData)] = {};
    FxSprite* glare = (FxSprite*)glareBytes;
    glare->t.variant = GLARE_CLASS;
    FxSprite* owner = b.sprite();
    memcpy(&glare_data(glare)->params[0], &owner, sizeof owner);
    EXPECT_EQ(objClass6_isOn(glare), 1);
    d->state = BEAM_ARMED;
    EXPECT_EQ(objClass6_isOn(glare), 0);
    EXPECT_EQ(objClass6_isOn(b.sprite()), 0);
}

TEST(Beam, EndingABeamKillsItsOwnedObjects) {
    static BeamBlock b;
    BeamData* d = beam_setUp(&b, BEAM_ON);
    ObjectHeader owned[2];
    d->owned[0] = &owned[0];
    d->owned[4] = &owned[1];
    objClass6_destroy(&b.sprite()->head);
    EXPECT_EQ(level_calls, (std::vector<std::string>{"kill object", "kill object", "default kill"}));
    for (ObjectHeader* o : d->owned) EXPECT_EQ(o, nullptr);
}

TEST(Beam, ModeAngleIsTheDirectionOfTheOffsetPointInDegrees) {
    struct Case {
        s32 a, b;
        float degrees;
    } cases[] = {{-1, 45, 0.0f}, {0, 44, 90.0f}, {-1, 43, 180.0f}, {-2, 44, 270.0f}, {0, 45, 45.0f}};
    for (const Case& c : cases) EXPECT_NEAR(mode_angleToPoint(c.a, c.b), c.degrees, 0.01f) << c.a << " " << c.b;
}

// The animation's timers run on by the frame ticks (wrapping at 16 bits)
// only while the beam animates.
TEST(Beam, AnimationTimersRunOnlyWhileAnimating) {
    static BeamBlock b;
    struct Case {
        u8 state;
        u32 ticks;
        u16 before[2];
        u16 after[2];
    } cases[] = {
        {BEAM_ANIMATING, 2, {0, 100}, {2, 102}},
        {BEAM_ANIMATING | BEAM_ON, 3, {65534, 7}, {1, 10}},
        {BEAM_ON, 2, {5, 6}, {5, 6}},
        {0, 4, {5, 6}, {5, 6}},
    };
    for (const Case& c : cases) {
        BeamData* d = beam_setUp(&b, c.state);
        game_frameTicks = c.ticks;
        memcpy(d->timers, c.before, sizeof d->timers);
        EXPECT_EQ(objClass6_animate(b.sprite()), 1);
        EXPECT_EQ(d->timers[0], c.after[0]) << (s32)c.state;
        EXPECT_EQ(d->timers[1], c.after[1]) << (s32)c.state;
        EXPECT_EQ(d->state, c.state);
    }
}

}  // namespace
