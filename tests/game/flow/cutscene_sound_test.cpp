// A cutscene's positional sound on the real sound effects and a live sound
// player: the event queues a managed request whose envelope (the request's
// owner) sets the voice's volume frame by frame, moves the request with its
// column, and is freed when the sound ends.
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/core/heap.h"
#include "game/core/prop.h"
#include "game/core/view.h"
#include "game/flow/cutscene.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/player/player_record.h"
#include "game/player/player_state.h"
#include "game/sound/audio_setup.h"
#include "game/sound/sound_effects.h"
#include "game/sound/sound_player_fixture.h"
#include "support/cartridge.h"
#include "support/cutscene_file.h"
#include "support/game_run.h"

using namespace sound_test;

namespace {

enum : s32 {
    MAP = 3,
    ID_PLAIN = 2,  // the fixture bank's sound 1: plays once
    ID_LOOP = 3,   // sound 2: loops until stopped
    TICKS = 5,
};

CutKey key(u8 type, u8 delay, s16 a1, u8 a2 = 0, u8 a3 = 0, s16 a4 = 0) { return {type, delay, a1, a2, a3, a4}; }

// Whether a block in use starts at the header of this payload.
bool heap_holds(u32 payload) {
    for (u32 b = heap_firstBlock; b != 0; b = heap_blockNext(b))
        if (b + HEAP_HEADER_SIZE == payload) return heap_blockTag(b) != HEAP_TAG_FREE;
    return false;
}

alignas(16) Player g_player;
alignas(16) View g_view;

// Runs body on the game's main thread with `file` as cutscene 0, a live
// sound player in the test area (kept out of the game heap) and the sound
// effects reset with player 0's listener at the origin.
void run(const CutFile& file, void (*body)()) {
    static void (*g_body)();
    g_body = body;
    u8* image = cut_cartridge(MAP, {cut_build(file)});
    ASSERT_NE(image, nullptr);
    game_test_run_on_cart(image, [] {
        u8* reserved = (u8*)heap_alloc(heap_end - AREA, HEAP_TAG_PERMANENT, 0, 1, HEAP_MODE_STOP);
        ASSERT_LE(reserved, area(0));
        memset(area(0), 0, AREA_SIZE);
        AudioHeap heap;
        SynthConfig config;
        start_synth(&heap, &config, 24);
        Records records = make_records();
        SndPlayerConfig sc = {64, 64, 20, &heap, 0, 8, 0};
        sndplayer_new(&sc);
        Bank* savedBank = audio_bank;
        audio_bank = records.bank;

        game_currentMap = MAP;
        game_rawFrameTicks = TICKS;
        game_frameTicks = TICKS;
        game_paused = 0;
        game_levelState = 0;
        memset(characters, 0, sizeof characters);
        cut_onePlayerAndView(&g_player, &g_view);
        prop_count = 0;
        cutscene_pendingStart = 0;
        cutscene_player.skipState = 0;
        cutscene_reset(0);
        cutscene_reset(1);
        sound_variants = nullptr;
        sound_reset();
        g_body();
        sound_reset();
        audio_bank = savedBank;
        synth_close();
    });
    munmap(image, CART_SIZE);
}

// One game frame: the cutscene, then the sound effects, then the audio.
void frame() {
    cut_frame();
    sound_update();
    s32 count;
    synth_buildFrame((AudioCommand*)area(COMMANDS), &count, (AREA + OUTPUT) & 0x1FFFFFFF, 736);
}

SoundState* voice_of(u16 handle) { return sound_slots[handle & 15].voice; }

CutColumn column(std::vector<CutKey> events) {
    CutColumn c;
    c.kind = CUTSCENE_ACTOR_FREE;
    c.path = {{300, 40, -500, 0}};
    c.events = std::move(events);
    c.end = c.cutsceneEnd = 200;
    return c;
}

}  // namespace

TEST(CutsceneSound, ATimedSoundIsARequestWhoseEnvelopeSetsItsVolumeEachFrame) {
    // Sound 3 at full volume (a4 0), pitch option 2 (100 cents): fade-in
    // mark at 20, fade-out mark at 60, end at 80.
    CutFile f;
    f.columns.push_back(column({key(10, 20, ID_LOOP, 0, 2, 0), key(10, 40, ID_LOOP, 2), key(10, 20, ID_LOOP, 3),
                                key(10, 0, ID_LOOP, 1)}));
    run(f, [] {
        cutscene_start(MAP, 0, 0, 0, 0);
        ASSERT_EQ(cutscene_running, 1);
        const s32 full = 255 * 32767 / 256;
        // Frame by frame: remaining time after the frame's count-down (the
        // first when the event queues the request), and the volume it gives.
        auto expected = [full](s32 remaining) {
            if (remaining < 20) return full * remaining / 20;
            if (80 - remaining < 20) return full * (80 - remaining) / 20;
            return full;
        };
        u32 envelope = 0;
        u16 handle = 0;
        for (s32 n = 0; n < 80 / TICKS - 1; n++) {
            SCOPED_TRACE(n);
            s32 remaining = 80 - TICKS * (n + 1);
            frame();
            ASSERT_EQ(sound_requestCount, 1);
            const SoundRequest* r = &sound_requests[0];
            if (n == 0) {
                EXPECT_EQ(r->callback, cutscene_soundEnvelope);
                EXPECT_EQ(r->key, 0u);
                EXPECT_EQ(r->cents, 100);
                EXPECT_EQ(r->far, 32000);
                EXPECT_EQ(r->near, 31000);
                EXPECT_EQ(r->flags & (SOUND_REQ_CALLBACK | SOUND_REQ_STARTED), SOUND_REQ_CALLBACK | SOUND_REQ_STARTED);
                envelope = r->owner;
                handle = r->handle;
                EXPECT_TRUE(heap_holds(envelope));
            }
            EXPECT_EQ(r->handle, handle);
            EXPECT_EQ(r->lastVolume, expected(remaining));
            ASSERT_NE(voice_of(handle), nullptr);
            EXPECT_EQ(voice_of(handle)->volume, expected(remaining));
            const float* s = cutscene_slots[0].states[0].f;
            EXPECT_EQ(r->x, 300);
            EXPECT_EQ(r->y, (s16)(s32)(s[1] + s[CUTSCENE_F_LIFT]));
            EXPECT_EQ(r->z, -500);
        }
        // Remaining time runs out: the request and its voice stop and the
        // envelope goes back to the heap, while the cutscene still plays.
        frame();
        EXPECT_EQ(cutscene_running, 1);
        EXPECT_EQ(sound_requestCount, 0);
        EXPECT_EQ(sound_slots[handle & 15].handle, 0);
        EXPECT_FALSE(heap_holds(envelope));
    });
}

TEST(CutsceneSound, ASoundWhoseVoiceEndsFreesItsEnvelope) {
    // Type 6 of a sound that plays once: endless for the envelope, so only
    // the end of its voice stops it.
    CutFile f;
    f.columns.push_back(column({key(6, 0, ID_PLAIN, 2, 0, 128)}));
    run(f, [] {
        cutscene_start(MAP, 0, 0, 0, 0);
        frame();
        ASSERT_EQ(sound_requestCount, 1);
        u32 envelope = sound_requests[0].owner;
        u16 handle = sound_requests[0].handle;
        ASSERT_NE(handle, 0);
        EXPECT_EQ(sound_requests[0].flags & SOUND_REQ_GROUP1, SOUND_REQ_GROUP1);
        EXPECT_EQ(sound_requests[0].lastVolume, 128 * 32767 / 256);
        EXPECT_TRUE(heap_holds(envelope));
        for (s32 n = 0; n < 200 && sound_isPlaying(handle); n++) frame();
        ASSERT_FALSE(sound_isPlaying(handle));
        frame();
        EXPECT_EQ(cutscene_running, 1);
        EXPECT_EQ(sound_requestCount, 0);
        EXPECT_FALSE(heap_holds(envelope));
    });
}
