// Character sounds against a recording sound player: a player's character
// starts its voices directly, raised by the floor it stands on and kept in
// its channels; any other character queues managed requests.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/characters/character_sounds.h"
#include "game/sound/sound_character.h"
#include "game/sound/sound_effects.h"

namespace {

// One call to the sound player: its name and arguments.
struct Call {
    std::string name;
    std::vector<s32> args;
    bool operator==(const Call& o) const { return name == o.name && args == o.args; }
};
std::vector<Call> g_calls;
s32 g_playingId = -1;  // what sound_getId answers
const s32 kHandle = 0x1234;

std::ostream& operator<<(std::ostream& os, const Call& c) {
    os << c.name << "(";
    for (s32 a : c.args) os << a << ",";
    return os << ")";
}

}  // namespace

// The sound player's calls, recorded (these replace the real ones in this program).
s32 sound_start(s32 handle, s32 id, s32 volume, s32 pan, s32 cents, s32 effect, s32 group) {
    g_calls.push_back({"start", {handle, id, volume, pan, cents, effect, group}});
    return kHandle;
}
s32 sound_startAt(s32 handle, s32 id, s32 volume, s32 cents, s32 effect, s32 unused, s32 x, s32 y, s32 z, s32 near,
                  s32 far) {
    g_calls.push_back({"startAt", {handle, id, volume, cents, effect, unused, x, y, z, near, far}});
    return kHandle;
}
// As the sound player's own: a start at a point with no handle (its call to
// the start above is bound inside its own file).
s32 sound_playAt(s32 id, s32 volume, s32 cents, s32 effect, s32 unused, s32 x, s32 y, s32 z, s32 near, s32 far) {
    return sound_startAt(0, id, volume, cents, effect, unused, x, y, z, near, far);
}
s32 sound_getId(s32) { return g_playingId; }
void sound_setParam(s32 handle, s32 type, s32 value) { g_calls.push_back({"setParam", {handle, type, value}}); }
void sound_updatePosition(s32 handle, s32 volume, s32 cents, s32 effect, s32 unused, s32 x, s32 y, s32 z, s32 near,
                          s32 far) {
    g_calls.push_back({"updatePosition", {handle, volume, cents, effect, unused, x, y, z, near, far}});
}
s32 sound_playOnCharacter(s32 id, Character*, s32 volume, s32 near, s32 far) {
    g_calls.push_back({"onCharacter", {id, volume, near, far}});
    return 1;
}
s32 sound_playOnCharacter2(s32 id, Character*, s32 volume, s32 near, s32 far) {
    g_calls.push_back({"onCharacter2", {id, volume, near, far}});
    return 1;
}
s32 sound_playAtCharacter(s32 id, Character*, s32 volume, s32 near, s32 far) {
    g_calls.push_back({"atCharacter", {id, volume, near, far}});
    return 1;
}

namespace {

struct Sounds : ::testing::Test {
    Character c;
    u8 player[16];
    void SetUp() override {
        memset(&c, 0, sizeof c);
        c.posX = 10.5f;
        c.posY = -20.0f;
        c.posZ = 30.0f;
        g_calls.clear();
        g_playingId = -1;
    }
    void as_player(u32 floorShiftBits) {
        c.player = player;
        c.groundSurface = floorShiftBits << 7 | 0x1F;  // the surface kind bits do not count
    }
};

TEST_F(Sounds, APlayersCharacterStartsItsVoiceRaisedByTheFloor) {
    struct Case {
        const char* what;
        u32 floorBits;
        s32 mode;
        Call expected;
    };
    // Shift = 16 x the floor bits; volume + 50 x shift: 24000 + 50 x 48 = 26400.
    const Case cases[] = {
        {"floor 3, channel B", 3, 1, {"start", {0, 200, 26400, 64, 5, 48, 1}}},
        {"floor 1, no channel", 1, 0, {"start", {0, 200, 24800, 64, 5, 16, 1}}},
        {"no floor shift asked", 3, 1 | 8, {"start", {0, 200, 24000, 64, 5, 0, 1}}},
        {"positional in channel A", 2, 2 | 4, {"startAt", {7, 200, 25600, 5, 32, 1, 10, -20, 30, 500, 2500}}},
    };
    for (const Case& t : cases) {
        SetUp();
        as_player(t.floorBits);
        c.soundHandleA = 7;
        character_playSoundPositional(200, &c, 24000, 5, 500, 2500, t.mode);
        ASSERT_EQ(g_calls.size(), 1u) << t.what;
        EXPECT_EQ(g_calls[0], t.expected) << t.what;
        s32 channel = t.mode & 3;
        if (channel == 1) EXPECT_EQ(c.soundHandleB, kHandle) << t.what;
        if (channel == 2) EXPECT_EQ(c.soundHandleA, kHandle) << t.what;
    }
}

TEST_F(Sounds, ModeThreeKeepsOneVoiceForTheSameSound) {
    as_player(3);
    c.soundHandleA = 9;
    g_playingId = 200;
    character_playSoundPositional(200, &c, 24000, 30, 500, 2500, 3);
    character_playSoundPositional(200, &c, 24000, 30, 500, 2500, 3 | 4);
    const std::vector<Call> expected = {
        {"setParam", {9, 16, 30}},
        {"setParam", {9, 8, 26400}},
        {"updatePosition", {9, 26400, 30, 48, 1, 10, -20, 30, 500, 2500}},
    };
    EXPECT_EQ(g_calls, expected);
    EXPECT_EQ(c.soundHandleA, 9);
    // Another sound in that voice starts anew there.
    g_calls.clear();
    g_playingId = 199;
    character_playSoundPositional(200, &c, 24000, 30, 500, 2500, 3);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0], (Call{"start", {9, 200 | 0x8000, 26400, 64, 30, 48, 1}}));
}

TEST_F(Sounds, TheFourCallsByKindOfCharacter) {
    struct Case {
        const char* what;
        bool player;
        s32 (*play)(s32, Character*);
        Call expected;
    };
    const Case cases[] = {
        {"a creature's sound follows it in channel B", false, character_playSound, {"onCharacter2", {77, 28000, 500, 2500}}},
        {"a creature's one-shot", false, character_playSoundOneShot, {"atCharacter", {77, 24000, 500, 2500}}},
        {"channel A for a creature", false, character_playSoundChannelA, {"onCharacter", {77, 28000, 500, 2500}}},
        {"channel A for a player too", true, character_playSoundChannelA, {"onCharacter", {77, 28000, 500, 2500}}},
        {"a player's sound in channel B", true, character_playSound, {"start", {0, 77, 24000, 64, 0, 0, 1}}},
        {"a player's one-shot", true, character_playSoundOneShot, {"start", {0, 77, 24000, 64, 0, 0, 1}}},
    };
    for (const Case& t : cases) {
        SetUp();
        if (t.player) as_player(0);
        t.play(77, &c);
        ASSERT_EQ(g_calls.size(), 1u) << t.what;
        EXPECT_EQ(g_calls[0], t.expected) << t.what;
    }
    SetUp();
    character_playSoundAtVolume(77, &c, 12000);
    EXPECT_EQ(g_calls.at(0), (Call{"atCharacter", {77, 12000, 500, 2500}}));
}

}  // namespace

TEST_F(Sounds, AnImpactSoundIsOneOfSixFarOrTheNearOneAtItsPointWithARandomPitch) {
    struct Case {
        const char* what;
        s32 variant;
        s32 nearDistance;
    } cases[] = {{"variant 1: the near one", 1, 100}, {"variant 0: one of six", 0, 1000}, {"variant 2", 2, 1000}};
    for (const Case& c : cases) {
        for (s32 round = 0; round < 12; round++) {
            g_calls.clear();
            // x past 16 bits: the point is taken as 16-bit integers.
            character_playImpactSound(70000, -20, 300, c.variant);
            ASSERT_EQ(g_calls.size(), 1u) << c.what;
            const std::vector<s32>& a = g_calls[0].args;
            EXPECT_EQ(g_calls[0].name, "startAt");
            if (c.variant == 1)
                EXPECT_EQ(a[1], 1549);
            else
                EXPECT_TRUE(a[1] == 689 || a[1] == 693 || a[1] == 694 || a[1] == 695 || a[1] == 701 || a[1] == 702)
                    << a[1];
            EXPECT_EQ(a[2], 32700);
            EXPECT_TRUE(a[3] >= 0 && a[3] < 500) << a[3];  // the pitch variation
            EXPECT_EQ(a[4], 0);
            EXPECT_EQ(a[6], (s16)70000);
            EXPECT_EQ(a[7], -20);
            EXPECT_EQ(a[8], 300);
            EXPECT_EQ(a[9], c.nearDistance) << c.what;
            EXPECT_EQ(a[10], 3000);
        }
    }
}
