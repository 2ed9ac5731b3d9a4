// Character sounds on the real sound effects and a sound player that keeps
// what it is asked: a player's character starts its voices directly, raised
// by the floor it stands on and kept in its channels; any other character
// queues managed requests.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/characters/character_sounds.h"
#include "game/core/math_convert.h"
#include "game/sound/audio_heap.h"
#include "game/sound/synth_bank.h"
#include "game/sound/sndplayer.h"
#include "game/sound/sound_character.h"
#include "game/sound/sound_effects.h"
#include "game/sound/synth.h"
#include "game/flow/lifecycle.h"
#include "support/effect_harness.h"
#include "support/game_run.h"

namespace {

// The changes asked of the voice of `handle` and not yet run, oldest first,
// as "TYPE VALUE" (the sound player's event type and value).
std::vector<std::string> voiceChanges(s32 handle) {
    std::vector<std::string> out;
    const SoundState* voice = sound_slots[handle & 15].voice;
    if (voice == nullptr) return out;
    for (const EventItem* e = sndplayer_player.queue.pending; e != nullptr; e = e->next)
        if (e->event.a == synth_address(voice) && (u16)e->event.type != SOUND_EVENT_LOAD)  // not the start's load
            out.push_back(std::to_string(e->event.type) + " " + std::to_string((s32)e->event.b));
    return out;
}

std::string pitchOf(s32 cents) { return std::to_string((s32)math_floatBits(synth_centsToRatio(cents))); }

// The managed requests, as "request ID vol V near N far F key K", K "A" or
// "B" for the character's channels, "own" for the character's id alone.
std::vector<std::string> requests(const Character& c) {
    std::vector<std::string> out;
    for (s32 i = 0; i < sound_requestCount; i++) {
        const SoundRequest& r = sound_requests[i];
        if (r.flags & SOUND_REQ_DROPPED) continue;
        const char* key = r.key == c.id + SOUND_KEY_CHANNEL_A   ? "A"
                          : r.key == c.id + SOUND_KEY_CHANNEL_B ? "B"
                          : r.key == c.id                       ? "own"
                                                                : "?";
        out.push_back("request " + std::to_string(r.id) + " vol " + std::to_string(r.volume) + " near " +
                      std::to_string(r.near) + " far " + std::to_string(r.far) + " key " + key);
    }
    return out;
}

struct Sounds : ::testing::Test {
    Character c;
    u8 player[16];
    void SetUp() override {
        game_test_fresh_heap();
        fx_resetSound();  // every listener at the origin
        game_levelState = 0;  // no level change pending
        memset(&c, 0, sizeof c);
        c.classId = 2;
        c.posX = 10.5f;
        c.posY = -20.0f;
        c.posZ = 30.0f;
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
        const char* started;
    };
    // Shift = 16 x the floor bits; volume + 50 x shift: 24000 + 50 x 48 = 26400.
    // The positional one is heard at full gain (32767 of 32768) at its point
    // near the listener, behind it: the rear bit (0x80) joins the effect.
    const Case cases[] = {
        {"floor 3, channel B", 3, 1, "sound 200 vol 26400 pan 64 cents 5 fx 48"},
        {"floor 1, no channel", 1, 0, "sound 200 vol 24800 pan 64 cents 5 fx 16"},
        {"no floor shift asked", 3, 1 | 8, "sound 200 vol 24000 pan 64 cents 5 fx 0"},
        {"positional in channel A", 2, 2 | 4, "sound 200 vol 25599 pan 64 cents 5 fx 160"},
    };
    for (const Case& t : cases) {
        SetUp();
        as_player(t.floorBits);
        c.soundHandleA = 7;  // no voice of its own yet
        character_playSoundPositional(200, &c, 24000, 5, 500, 2500, t.mode);
        EXPECT_EQ(fx_soundsStarted(), std::vector<std::string>{t.started}) << t.what;
        const s32 handle = fx_soundHandle(200);
        ASSERT_NE(handle, 0) << t.what;
        s32 channel = t.mode & 3;
        if (channel == 1) EXPECT_EQ(c.soundHandleB, handle) << t.what;
        if (channel == 2) EXPECT_EQ(c.soundHandleA, handle) << t.what;
        if (channel == 0) EXPECT_EQ(c.soundHandleA, 7) << t.what;
    }
}

TEST_F(Sounds, ModeThreeKeepsOneVoiceForTheSameSound) {
    as_player(3);
    const s32 voice = sound_start(0, 200, 20000, 64, 0, 0, 1);
    ASSERT_NE(voice, 0);
    c.soundHandleA = (u16)voice;
    character_playSoundPositional(200, &c, 24000, 30, 500, 2500, 3);
    character_playSoundPositional(200, &c, 24000, 30, 500, 2500, 3 | 4);
    // The voice is changed in place: its pitch and volume, then from its
    // point (full gain, behind the listener) its volume, pan, effect with
    // the rear bit and pitch.
    const std::vector<std::string> expected = {
        "16 " + pitchOf(30), "8 26400", "8 26399", "4 64", "256 " + std::to_string(48 | 0x80), "16 " + pitchOf(30),
    };
    EXPECT_EQ(voiceChanges(voice), expected);
    EXPECT_EQ(fx_soundsStarted().size(), 1u);  // no new voice
    EXPECT_EQ(c.soundHandleA, voice);
    // Another sound in that voice: the new one starts anew in its slot, held.
    const s32 other = sound_start(voice, 199, 20000, 64, 0, 0, 1);
    ASSERT_NE(other, 0);
    c.soundHandleA = (u16)other;
    character_playSoundPositional(200, &c, 24000, 30, 500, 2500, 3);
    EXPECT_EQ(fx_soundsPlaying().back(), "sound 200 vol 26400 pan 64 cents 30 fx 48");
    EXPECT_EQ(c.soundHandleA & 15, voice & 15);
    EXPECT_EQ(sound_slots[voice & 15].id, (s16)(200 | SOUND_ID_HELD));
}

TEST_F(Sounds, TheFourCallsByKindOfCharacter) {
    struct Case {
        const char* what;
        bool player;
        s32 (*play)(s32, Character*);
        const char* heard;  // the request or started sound
        char channel;       // the channel that keeps it, 0 none
    };
    const Case cases[] = {
        {"a creature's sound follows it in channel B", false, character_playSound,
         "request 77 vol 28000 near 500 far 2500 key B", 'B'},
        {"a creature's one-shot", false, character_playSoundOneShot, "request 77 vol 24000 near 500 far 2500 key own",
         0},
        {"channel A for a creature", false, character_playSoundChannelA,
         "request 77 vol 28000 near 500 far 2500 key A", 'A'},
        {"channel A for a player too", true, character_playSoundChannelA, "sound 77 vol 28000 pan 64 cents 0 fx 0",
         'A'},
        {"a player's sound in channel B", true, character_playSound, "sound 77 vol 24000 pan 64 cents 0 fx 0", 'B'},
        {"a player's one-shot", true, character_playSoundOneShot, "sound 77 vol 24000 pan 64 cents 0 fx 0", 0},
    };
    for (const Case& t : cases) {
        SetUp();
        if (t.player) as_player(0);
        t.play(77, &c);
        const std::vector<std::string> heard = t.player ? fx_soundsStarted() : requests(c);
        EXPECT_EQ(heard, std::vector<std::string>{t.heard}) << t.what;
        if (t.player) EXPECT_EQ(sound_requestCount, 0) << t.what;
        else EXPECT_TRUE(fx_soundsStarted().size() == 1u) << t.what;  // the request's sound plays
        const s32 handle = fx_soundHandle(77);
        EXPECT_EQ(c.soundHandleA, t.channel == 'A' ? handle : 0) << t.what;
        EXPECT_EQ(c.soundHandleB, t.channel == 'B' ? handle : 0) << t.what;
    }
    SetUp();
    character_playSoundAtVolume(77, &c, 12000);
    EXPECT_EQ(requests(c), std::vector<std::string>{"request 77 vol 12000 near 500 far 2500 key own"});
}

}  // namespace

// The listener 500 from the point: the far ones (near 1000) are heard at full
// gain, the near one (near 100) already fainter.
TEST_F(Sounds, AnImpactSoundIsOneOfSixFarOrTheNearOneAtItsPointWithARandomPitch) {
    struct Case {
        const char* what;
        s32 variant;
        bool full;
    } cases[] = {{"variant 1: the near one", 1, false}, {"variant 0: one of six", 0, true}, {"variant 2", 2, true}};
    for (const Case& t : cases) {
        for (s32 round = 0; round < 12; round++) {
            fx_resetSound();
            // x past 16 bits: the point is taken as 16-bit integers; heard
            // from 500 along z of it.
            fx_setListener((s16)70000, -20, 800, 0.0f);
            character_playImpactSound(70000, -20, 300, t.variant);
            ASSERT_EQ(fx_soundsStarted().size(), 1u) << t.what;
            const SoundState* s = sndplayer_activeTail;
            ASSERT_NE(s, nullptr);
            const s32 id = s->soundIndex + 1;
            if (t.variant == 1)
                EXPECT_EQ(id, 1549);
            else
                EXPECT_TRUE(id == 689 || id == 693 || id == 694 || id == 695 || id == 701 || id == 702) << id;
            if (t.full)
                EXPECT_EQ(s->volume, 32700 * 32767 / 32768) << t.what;
            else
                EXPECT_LT(s->volume, 32700 * 32767 / 32768 - 1000) << t.what;
            const s32 cents = (s32)std::lround(1200.0 * std::log2((double)s->pitch));
            EXPECT_TRUE(cents >= 0 && cents < 500) << cents;  // the pitch variation
        }
    }
}
