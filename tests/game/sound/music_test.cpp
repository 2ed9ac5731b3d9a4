// The music tracks on the real audio thread with the level cartridge's sound
// bank: a cross-fade and the ducking under a featured song over frames, and
// the level music that each map's descriptor chooses.
#include <cstdlib>

#include "game/core/sched.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/flow/tasklist.h"
#include "game/core/view.h"
#include "game/levels/level_state.h"
#include "game/particles/pad.h"
#include "game/particles/pad_state.h"
#include "game/player/player_record.h"
#include "game/player/player_state.h"
#include "game/sound/audio_setup.h"
#include "game/sound/music.h"
#include "game/sound/seqplayer.h"
#include "port/audio/rsp_hle/audio_hle.h"
#include "sound_fixture.h"
#include "support/cartridge.h"
#include "support/child.h"
#include "support/game_run.h"

using namespace sound_test;

namespace {

u8* level_rom() {
    static u8* image = nullptr;
    if (image != nullptr) return image;
    std::string path = test_tmp_dir("music_" + std::to_string(getpid())) + "/level.z64";
    Cartridge cart;
    EXPECT_TRUE(cart_create(&cart, path, CART_Z64));
    cart_put_level_assets(&cart);
    cart_close(&cart);
    image = cart_map_image(path);
    return image;
}

MessageQueue g_frames;
u32 g_frameMessages[8];

// The sound set-up and the music on the game's main thread; speech is not
// there yet, so its placeholder is skipped.
void run_music(std::function<void()> body) {
    audio_hle_reset();
    static std::function<void()> g_body;
    g_body = std::move(body);
    game_test_run_on_cart(level_rom(), [] {
        port_os_queue_create(&g_frames, g_frameMessages, 8);
        sched_init(&g_frames);
        audiomgr_init();
        music_init();
        g_body();
    });
    audio_hle_reset();
}

// One frame of two retraces: the audio thread runs the players, then the
// music updates.
void frame() {
    port_os_thread_sleep(2ull * PORT_RETRACE_COUNTS);
    game_frameTicks = 2;
    music_update(0.0f, 0.0f, 0.0f);
}

void frames(int n) {
    for (int i = 0; i < n; i++) frame();
}

s32 applied(s32 song) {
    SongRecord* r = music_recordOf(song);
    return r != nullptr ? r->appliedVolume : -1;
}

s32 track_of(s32 song) {
    SongRecord* r = music_recordOf(song);
    return r != nullptr && r->track >= 0 && music_tracks[r->track].record == r ? r->track : -1;
}

}  // namespace

TEST(Music, ACrossFadeHandsTheTrackOverAndAFeaturedSongDucksTheOthers) {
    run_music([] {
        // Song 8 (base 18000) starts on the first free track.
        music_play(8, 0, 0);
        frames(3);
        ASSERT_EQ(track_of(8), 0);
        EXPECT_EQ(applied(8), 18000);
        EXPECT_EQ(audio_players[0]->volume, 18000);
        EXPECT_EQ(seqplayer_getState(audio_players[0]), SEQ_PLAYING);

        // Transition 4: song 10 (20000) starts at once on another track while
        // song 8 fades out by 512 a tick, 1024 a frame.
        music_play(10, 8, 4);
        frame();
        EXPECT_EQ(track_of(10), 1);
        const s32 fadeB[] = {32768 - 2 * 1024, 32768 - 3 * 1024, 32768 - 4 * 1024};
        for (s32 b : fadeB) {
            frame();
            SongRecord* r = music_recordOf(8);
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->fades[FADE_B].current, b);
            EXPECT_EQ(applied(8), 18000 * b / 32768);
        }
        EXPECT_EQ(track_of(10), 1);
        EXPECT_EQ(applied(10), 20000);
        frames(32);  // song 8 falls silent: its player pauses, then stops
        EXPECT_EQ(music_recordOf(8), nullptr);
        EXPECT_EQ(music_tracks[0].record, nullptr);
        EXPECT_EQ(seqplayer_getState(audio_players[0]), SEQ_STOPPED);
        EXPECT_EQ(audio_players[1]->volume, 20000);

        // A featured song (14, class 4) lowers every other song's fade C to
        // 500 by 1024 a tick; it plays at full.
        music_play(14, 0, 0);
        frames(2);
        ASSERT_EQ(track_of(14), 0);
        s32 c = music_recordOf(10)->fades[FADE_C].current;
        EXPECT_EQ(c, 32768 - 2048);  // from the frame after 14 took its track
        frame();
        EXPECT_EQ(music_recordOf(10)->fades[FADE_C].current, c - 2048);
        frames(16);
        EXPECT_EQ(music_recordOf(10)->fades[FADE_C].current, 500);
        EXPECT_EQ(applied(10), 20000 * 500 / 32768);
        EXPECT_EQ(audio_players[1]->volume, 20000 * 500 / 32768);
        EXPECT_EQ(applied(14), 18000);
        // Without it the other song comes back at 2048 a tick.
        music_stop(14, 0);
        frames(12);
        EXPECT_EQ(track_of(14), -1);
        EXPECT_EQ(music_recordOf(10)->fades[FADE_C].current, 32768);
        EXPECT_EQ(applied(10), 20000);

        // Fade A's steps: 1276 for 20000 over 10 frames from full, at least 2.
        music_setVolume(10, 20000, 10);
        EXPECT_EQ(music_recordOf(10)->fades[FADE_A].step, 1276);
        music_setVolume(10, 20000, 100000);
        EXPECT_EQ(music_recordOf(10)->fades[FADE_A].step, 2);
        // The main tracks' volume is held to 0..full like any fade A target
        // (a script value past 16 bits must not wrap).
        const s32 asked[][2] = {{0x10000, 0x8000}, {-1, 0}, {40000, 0x8000}, {12000, 12000}};
        for (const auto& v : asked) {
            music_setMainTracksVolume(v[0]);
            EXPECT_EQ(music_recordOf(10)->fades[FADE_A].target, v[1]) << v[0];
            EXPECT_EQ(music_recordOf(10)->fades[FADE_A].step, 1280);
        }
    });
}

namespace {

LevelDescriptor g_descriptor;

void load_level(u32 map, s16 song, u16 volume, u16 mask) {
    memset(&g_descriptor, 0, sizeof g_descriptor);
    g_descriptor.musicFirstSong = song;
    g_descriptor.musicSetting2 = volume;
    g_descriptor.musicSetting3 = mask;
    g_descriptor.musicMode = 1;
    g_descriptor.musicFlag = 2;
    level_descriptor = &g_descriptor;
    game_previousMap = game_currentMap;
    game_currentMap = map;
    music_startLevel();
}

}  // namespace

TEST(Music, EachMapStartsItsSongAndKeepsASongThatAlreadyPlays) {
    run_music([] {
        u8 progress[32] = {};
        progress_block = progress;
        // Map 3: song 8 at 24000 with channel 1 silent.
        load_level(3, 8, 24000, 0x2);
        frames(4);
        s32 t = track_of(8);
        ASSERT_GE(t, 0);
        SongRecord* first = music_recordOf(8);
        EXPECT_EQ(first->baseVolume, 24000);
        EXPECT_EQ(applied(8), 24000);
        EXPECT_EQ(sequence_getChannelLevel(t, 1), 0);
        EXPECT_EQ(sequence_getChannelLevel(t, 0), 255);

        // Map 4 names the same song: it plays on, with map 4's volume and
        // channels.
        load_level(4, 8, 12000, 0);
        frames(2);
        EXPECT_EQ(music_recordOf(8), first);
        EXPECT_EQ(track_of(8), t);
        EXPECT_EQ(applied(8), 12000);
        EXPECT_GT(sequence_getChannelLevel(t, 1), 0);  // fading in

        // Map 5 names song 10: it waits until song 8 has faded out (0x200 a
        // tick) and then takes its track.
        load_level(5, 10, 16000, 0);
        frames(2);
        EXPECT_EQ(track_of(10), -1);
        EXPECT_LT(applied(8), 12000);
        frames(36);
        EXPECT_EQ(music_recordOf(8), nullptr);
        EXPECT_EQ(track_of(10), t);
        EXPECT_EQ(applied(10), 16000);

        // Song 1 becomes song 70 (channel 4 silent) once progress byte 4 has
        // bit 7; the song of the level before ends.
        progress[4] = 0x80;
        load_level(6, 1, 20000, 0);
        frames(40);
        EXPECT_EQ(music_recordOf(1), nullptr);
        EXPECT_EQ(music_recordOf(10), nullptr);
        ASSERT_GE(track_of(70), 0);
        EXPECT_EQ(sequence_getChannelLevel(track_of(70), 4), 0);
        EXPECT_EQ(applied(70), 20000);
        progress_block = nullptr;
        level_descriptor = nullptr;
    });
}

// The frame's system update hands the song controllers the first player's
// listener position: song 62 sits at full base volume next to its source
// (x -4000, z 0) and falls to its floor of 100 far from it.
TEST(Music, SongControllersHearTheFirstPlayersListener) {
    run_music([] {
        static Player player;
        memset(&player, 0, sizeof player);
        playerRecords = (u8*)&player;
        playerCountMinusOne = 0;
        pad_init();
        game_currentMap = 3;
        music_play(62, 0, 0);
        auto system_frames = [](s32 n) {
            for (s32 i = 0; i < n; i++) {
                port_os_thread_sleep(2ull * PORT_RETRACE_COUNTS);
                game_frameTicks = 2;
                port_os_queue_send(&pad_queue, 0, 0);
                game_updateSystems();
            }
        };
        const float near[3] = {-4000.0f, 500.0f, 0.0f};
        memcpy(player.eye, near, sizeof near);
        system_frames(4);
        ASSERT_NE(music_recordOf(62), nullptr);
        EXPECT_EQ(music_recordOf(62)->baseVolume, 24000);
        // Far from the source (the origin is 4000 away): the floor.
        memset(player.eye, 0, sizeof player.eye);
        system_frames(2);
        EXPECT_EQ(music_recordOf(62)->baseVolume, 100);
        playerRecords = nullptr;
    });
}

// A song only queued behind a playing one (it waits for it to end) is freed
// when the stopped songs are released: nothing would reach it again, and it
// would hold one of the records for ever. The playing song stays.
TEST(Music, ReleasingStoppedSongsFreesOnesOnlyQueued) {
    run_music([] {
        music_play(8, 0, 0);
        frames(3);
        ASSERT_EQ(track_of(8), 0);
        music_play(10, 8, 1);
        frame();
        ASSERT_NE(music_recordOf(10), nullptr);
        EXPECT_EQ(track_of(10), -1);
        music_releaseStopped();
        EXPECT_EQ(music_recordOf(10), nullptr);
        EXPECT_EQ(track_of(8), 0);
    });
}

// A pause silences and pauses the songs on the tracks, except a song that
// goes on under the pause (flag 0x10, song 11): it keeps playing at its volume.
TEST(Music, APauseLeavesASongThatPlaysOnUnderItAlone) {
    run_music([] {
        music_play(8, 0, 0);
        music_play(11, 0, 0);
        frames(3);
        ASSERT_EQ(track_of(8), 0);
        ASSERT_EQ(track_of(11), 1);
        music_setPaused(1);
        frame();
        EXPECT_EQ(audio_players[0]->volume, 0);
        EXPECT_EQ(audio_players[1]->volume, 26000);
        EXPECT_EQ(seqplayer_getState(audio_players[1]), SEQ_PLAYING);
        EXPECT_NE(seqplayer_getState(audio_players[0]), SEQ_PLAYING);
        music_setPaused(0);
    });
}

// The door level of map 2's door: half of it is the music manager's extra
// level word.
TEST(Music, TheDoorLevelStoresHalfItsValue) {
    const s32 cases[][2] = {{0, 0}, {1, 0}, {128, 64}, {255, 127}};
    for (const auto& c : cases) {
        music_doorLevel = -1;
        music_setDoorLevel(c[0]);
        EXPECT_EQ(music_doorLevel, c[1]) << c[0];
    }
}
