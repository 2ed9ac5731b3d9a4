// Level music: the songs that a level's descriptor names start on the music
// tracks at level load, songs that already play are kept; and the song
// controllers that adapt some songs' mix to the game every frame.
#include <cmath>

#include "game/Effects/SegmentTexture/segtex.h"
#include "game/Effects/MassFx/massfx.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/flow/tasklist.h"
#include "game/levels/level_descriptor.h"
#include "game/levels/level_state.h"
#include "game/levels/level_link_state.h"
#include "game/levels/player_stats.h"
#include "game/levels/level_resets.h"
#include "game/core/placement_geometry.h"
#include "game/levels/placement.h"
#include "game/levels/tether.h"
#include "game/levels/waypoint.h"
#include "game/levels/prop_hooks.h"
#include "game/levels/level_callbacks.h"
#include "game/levels/level_env.h"
#include "game/player/player_record.h"
#include "game/sound/audio_setup.h"
#include "game/sound/music.h"
#include "game/sound/sound_env.h"
#include "game/sound/sound_effects.h"

// Starts the one or two songs that a level descriptor names and runs the per-song functions that
// reshape a playing song's mix. At level load the songs already playing are matched against the
// level's; matched ones are kept and re-levelled, and the rest are handed over to new songs or to
// song 0. A controller gets its own last return value back as `state`, so what it remembers
// between runs is packed into the bits of that word. Several controllers also read the shared
// signal counter, count and flags, which music_startLevel zeroes before it touches the songs.
enum : s32 {
    LEVEL_SONGS = 2,
    LEVEL_MAP_UNMATCHED = 34,  // after this map the playing songs are not kept
    ALL_CHANNELS = 0xFFFF,
};

// One song slot of the level. A song of 0 or less is an empty slot, and `kept` makes the start
// loop pass over a slot whose song already plays.
struct LevelSong {
    s32 song;
    s32 volume;
    s32 mask;  // channels that start silent
    bool kept;
};

// A song carried over may still have the channel volumes and the fade of the level before, so both
// halves of the channel set are written: a mask of 16 silences channel 4 and puts the other
// fifteen, 0xFFEF, at 100.
static void level_keep(const LevelSong* s) {
    music_setChannelVolume(s->song, 0, s->mask, 0);
    music_setChannelVolume(s->song, 100, ~s->mask & ALL_CHANNELS, 0);
    music_setBaseVolume(s->song, s->volume);
    music_setVolume(s->song, MUSIC_FULL, 1);
}

// Marks the level songs that already play and gives them the level's
// volumes; `playing` keeps the songs that no level song matched.
static void level_matchPlaying(LevelSong* songs, s32 mode, s32* playing, s32* count) {
    // Leaving early keeps `playing` whole, so music_startLevel then replaces or stops every song
    // in it.
    if (mode == 2 || mode == 3 || game_previousMap == LEVEL_MAP_UNMATCHED) return;
    for (s32 i = 0; i < LEVEL_SONGS; i++) {
        LevelSong* s = &songs[i];
        // In mode 4 a playing song B stands in for song A.
        if (i == 0 && mode == 4 && songs[1].song > 0) {
            for (s32 k = 0; k < *count; k++)
                if (playing[k] == songs[1].song) s = &songs[1];
        }
        // The `kept` test matters in mode 4: once song B has stood in for song A, the second pass
        // must not look for B again, as it is no longer in the list.
        if (s->song <= 0 || s->kept) continue;
        for (s32 k = 0; k < *count; k++) {
            if (playing[k] != s->song) continue;
            level_keep(s);
            s->kept = songs[i].kept = true;
            // Closes the gap, so that the first `count` entries are again exactly the unmatched
            // songs: matching 9 in {5, 9, 12} leaves {5, 12} and a count of 2.
            for (s32 j = k + 1; j < *count; j++) playing[j - 1] = playing[j];
            (*count)--;
            break;
        }
    }
}

// Without a descriptor both slots stay empty, so nothing is matched or started and each playing
// song gives way to song 0.
void music_startLevel() {
    const LevelDescriptor* d = level_descriptor;
    LevelSong songs[LEVEL_SONGS] = {};
    s32 mode = 1, kind = 2;
    if (d != nullptr) {
        songs[0] = {d->musicFirstSong, d->musicSetting2, d->musicSetting3, false};
        songs[1] = {d->musicSecondSong, d->musicSetting5, d->musicSetting6, false};
        mode = d->musicMode;
        kind = d->musicFlag;
    }
    music_frozen = 0;
    music_signalFlags = 0;
    music_signalCounter = music_signalCount = 0;
    // The swap has to come before the matching, so that song 70 is the one looked for among the
    // playing songs. Mask 16 starts it with channel 4 silent.
    if (songs[0].song == 1 && progress_block != nullptr && (progress_block[4] & 0x80)) {
        songs[0].song = 70;
        songs[0].mask = 16;
    }
    if (mode == 0 || mode == 2 || mode == 4 || game_levelEntryPhase == 2) music_releaseStopped();
    music_setPaused(0);

    s32 playing[MUSIC_TRACKS];
    s32 count = music_listPlaying(playing);
    level_matchPlaying(songs, mode, playing, &count);
    // Playing songs beyond the number of starts go to song 0 first, taken from the end of the
    // list; each one left is then the `old` song of one start. With three unmatched songs and two
    // to start, playing[2] is stopped, then playing[1] and playing[0] are replaced.
    s32 toStart = 0;
    for (const LevelSong& s : songs) toStart += s.song > 0 && !s.kept;
    while (count > toStart) music_play(0, playing[--count], 4);
    for (const LevelSong& s : songs) {
        if (s.song <= 0 || s.kept) continue;
        if (count == 0)
            music_play(s.song, 0, 0);
        else
            music_play(s.song, playing[--count], 5);
        // Channel and base volumes are kept per song record, so they are set after music_play has
        // been asked for the song.
        music_setChannelVolume(s.song, 0, s.mask, 0);
        music_setBaseVolume(s.song, s.volume);
    }
    sound_configureEffectBus(1, kind);
}

// ---- Song controllers ----

enum : s32 {
    CTL_STARTED = 0x80,  // a state bit: the controller has run once
};

// Bit 0 of player 0's movement flags (false before the players exist).
bool music_playerFlag() { return playerRecords != nullptr && (player_get(0)->cameraFlags[0] & 1); }

// The result is used without a null test, so a track must hold a record when a controller that
// calls this runs.
static SongRecord* ctl_record(s32 track) { return music_tracks[track].record; }

// Puts all channels of the song on a bus; the state word's bits 8-9 keep the
// bus sent (bit 9 set once sent), so the events go out only on a change.
static s32 ctl_bus(s32 state, s32 song, s32 bus) {
    // `bus` has to be 0 or 1, since bit 9 is the sent mark. State 0 with bus 0 gives 0x200, which
    // differs from 0, so even bus 0 is sent the first time; state 0x80 with bus 1 becomes 0x380.
    s32 sent = 0x200 | bus << 8;
    if ((state & 0x300) == sent) return state;
    music_setChannelsFxBus(song, bus, ALL_CHANNELS);
    return (state & ~0x300) | sent;
}

// The point's volume scaled by `volume` as the listeners hear it, and its pan.
static s32 ctl_gain(s32 x, s32 y, s32 z, s32 volume, s32 far, s32 near, u8* pan) {
    SoundGain g;
    // This helper takes far before near, while sound_gainAt takes near before far.
    sound_gainAt(x, y, z, volume, near, far, &g, pan != nullptr);
    if (pan != nullptr) *pan = g.pan;
    return g.scaled;
}

// The channel 15 report is on just while the applied volume is 500 or more and signal 1 is set.
// Falling below 500 also drops the signal, so it must be sent again before the report comes back.
s32 music_ctlSong1(s32 state, s32 track, s32 song, float, float, float) {
    SongRecord* r = ctl_record(track);
    bool loud = r->appliedVolume >= 500;
    sequence_setChannelReport(track, 15, loud && (music_signalFlags & MUSIC_SIGNAL_1) ? 1 : 0);
    if (!loud) music_signalFlags &= ~MUSIC_SIGNAL_1;
    if (game_currentMap == 39) {
        sound_setEffectMode(4);
        return ctl_bus(state, song, 1);
    }
    return ctl_bus(state, song, 0);
}

// Sends a base volume only when the player flag changes. From state 0 with the flag clear nothing
// is sent, and the level's own volume stands until the flag is first set.
s32 music_ctlSong16(s32 state, s32, s32 song, float, float, float) {
    s32 moving = music_playerFlag() ? 1 : 0;
    if (moving != (state & 1)) music_setBaseVolume(song, moving ? 1000 : 18000);
    return moving;
}

s32 music_ctlSong19(s32 state, s32 track, s32 song, float x, float y, float z) {
    if (game_currentMap != 4) return music_ctlSong36(state, track, song, x, y, z);
    s32 percent = 0;
    // The counter is a sum and the count its number of samples. No samples means 0 percent and no
    // division by zero; an average of 4000 gives 50 percent, and the upper test caps it at 100.
    if (music_signalCount > 0) {
        s32 average = music_signalCounter / music_signalCount;
        percent = average >= 8080 ? 100 : average / 80;
    }
    music_setChannelVolume(song, percent, 1 << 12, 0);
    // Cleared after each run, so the next average covers only the samples that arrive in between.
    music_signalCounter = music_signalCount = 0;
    if (!(state & CTL_STARTED)) {
        music_setVolume(song, 0, 1);
        music_setVolume(song, MUSIC_FULL, 0);
    }
    return CTL_STARTED;
}

s32 music_ctlSong20(s32 state, s32, s32 song, float, float, float) {
    if (state == 0) music_setChannelsFxBus(song, 1, ALL_CHANNELS);
    return 1;
}

// The sum of two channel levels drives the texture level, sent only on a change. Sums up to 15
// collapse to 1 and so send 0, which hides small flutter; levels 100 and 60 make 161 and send 160.
s32 music_ctlSong25(s32 state, s32 track, s32, float, float, float) {
    s32 level = sequence_getChannelLevel(track, 0) + sequence_getChannelLevel(track, 6) + 1;
    level = level > 255 ? 255 : level <= 15 ? 1 : level;
    if (level != state) segtex_setLevel(level - 1);
    return level;
}

s32 music_ctlSong33(s32 state, s32 track, s32, float x, float y, float z) {
    if (game_currentMap != 19) return state;
    // The first run only sets starting levels; the position counts from the second run on.
    if (!(state & CTL_STARTED)) {
        sequence_fadeChannels(track, 3, 16, 0);
        sequence_setChannelLevel(track, 2, 0);
        return CTL_STARTED;
    }
    float dx = x - 24.0f, dz = z - 3015.0f;
    float d = sqrtf(dx * dx + dz * dz);
    // Channels 0 and 1 swell towards the point, from 4 at 6000 units or more to 255 at the point
    // itself; 3000 units away gives 4 + 125 = 129.
    s32 near = d >= 6000.0f ? 4 : 4 + (s32)((6000.0f - d) * 251.0f / 6000.0f);
    sequence_setChannelsLevel(track, 3, (u8)near);
    s32 high = 0;
    if (zone_query(0, 16449) != 0) {
        if (y > 1290.0f) {
            high = 32;
        } else {
            // Channel 2 is silent outside the zone. Inside, it rises as y falls: 32 at 1290, 143
            // at 990 and 255 from 690 down.
            s32 rise = (s32)((1290.0f - y) * 223.0f / 600.0f);
            high = rise >= 223 ? 255 : 32 + rise;
        }
    }
    sequence_setChannelLevel(track, 2, (u8)high);
    return state;
}

// A floor of 64 that joins the scaled range without a jump: 16384 >> 8 is also 64, and 32767 gives
// 127.
static s32 ctl_level34(s32 gain) { return gain < 16384 ? 64 : gain >> 8; }

// Bit 7 of a pan byte is the channel's effect flag and the low seven bits are the pan: 192 sets
// pan 64 and flag 1.
static void ctl_pan(s32 track, s32 channel, u8 pan) {
    sequence_setChannelPan(track, channel, pan & 127);
    sequence_setChannelFxFlag(track, channel, pan >> 7);
}

// State word: bits 0-1 the signal handled, 2-6 the hold divided by 4, 7 started, 8-15 the first
// pan, 16 and up the first level. The other levels and pans are not remembered, so they are resent
// along with the first ones.
s32 music_ctlSong34(s32 state, s32 track, s32 song, float, float, float) {
    bool first = !(state & CTL_STARTED);
    if (first) {
        music_setBaseVolume(song, 24000);
        if (cutscene_running) music_setVolume(song, 20, 1);
    }
    if (game_currentMap != 29) {
        sequence_stop(track);
        return state | CTL_STARTED;
    }
    u8 pan[3];
    s32 level1 = ctl_level34(ctl_gain(-351, 0, 407, 32767, 3000, 300, &pan[0]));
    s32 level2 = ctl_level34(ctl_gain(-64, 0, 543, 32767, 3000, 300, &pan[1]));
    s32 level3 = ctl_level34(ctl_gain(-294, 0, 656, 32767, 3000, 300, &pan[2]));
    if (level1 != ((state >> 16) & 0xFFFF)) {
        sequence_setChannelsLevel(track, 6, (u8)level1);
        sequence_setChannelsLevel(track, 1, (u8)level2);
        sequence_setChannelsLevel(track, 0x18, (u8)level3);
    }
    if (pan[0] != ((state >> 8) & 0xFF)) {
        ctl_pan(track, 1, pan[0]);
        ctl_pan(track, 2, pan[0]);
        ctl_pan(track, 0, 64);
        ctl_pan(track, 3, pan[2]);
        ctl_pan(track, 4, pan[2]);
    }
    s32 handled = state & 3, hold = ((state >> 2) & 0x1F) * 4;
    s32 c = music_signalCounter;
    // Signal 2 leaves `handled` at 0, so this branch runs again each frame while the signal lasts
    // and keeps the hold topped up. Mask 0xFE0 is channels 5 to 11.
    if (c != handled && c == 2) {
        sound_setEffectMode(4);
        music_setChannelsFxBus(song, 1, ALL_CHANNELS);
        music_setChannelVolume(song, 0, 0xFE0, first ? 1 : 0);
        hold = 30;
        handled = 0;
    } else if (c != handled && c == 1) {
        // The bus goes back only when the hold has run out, though channels 5 to 11 return at
        // once. The hold is stored in fours, rounded down: with 2 ticks a frame, 28 becomes 27 and
        // comes back as 24.
        if (hold > 0) hold -= (s32)game_frameTicks / 2;
        if (hold <= 0) {
            hold = 0;
            music_setChannelsFxBus(song, 0, ALL_CHANNELS);
            handled = 1;
        }
        music_setChannelVolume(song, 100, 0xFE0, 0);
    }
    return level1 << 16 | pan[0] << 8 | CTL_STARTED | (hold / 4) << 2 | handled;
}

s32 music_ctlSong35(s32 state, s32 track, s32 song, float, float, float) {
    if (!(state & CTL_STARTED)) {
        if (cutscene_running && cutscene_slotNumber == 3) {
            music_setBaseVolume(song, 250);
            massfx_clear(0);
        } else if (cutscene_running && cutscene_slotNumber == 6) {
            sequence_setChannelsLevel(track, 0x1E, 1);
            sequence_setChannelLevel(track, 0, 64);
            massfx_clear(0);
        } else {
            music_setBaseVolume(song, 25000);
            if (!cutscene_running) sequence_setChannelsLevel(track, 0x1F, 1);
        }
        state = CTL_STARTED;
    }
    if (game_currentMap != 29) {
        sequence_stop(track);
        return state;
    }
    s32 c = music_signalCounter;
    // Bits 0-6 hold the last signal handled, so the fades below start once per change and are not
    // restarted every frame.
    if (c == (state & 0x7F)) return state;
    if (c == 1) {
        sequence_fadeChannels(track, 0x1E, 0, 0);
        sequence_fadeChannel(track, 0, 64, 0);
    } else if (c == 2) {
        sequence_fadeChannels(track, 0x18, 255, 0);
        sequence_fadeChannels(track, 0x06, 0, 0);
        sequence_fadeChannel(track, 0, 1, 0);
    }
    return (c & 0x7F) | CTL_STARTED;
}

// `variant` is 1 to 3, which selects channels 10 to 12.
static void ctl_variantLevel(s32 track, s32 variant, s32 level, s32 pan) {
    s32 channel = 9 + variant;
    sequence_setChannelLevel(track, channel, (u8)level);
    sequence_setChannelFxFlag(track, channel, (u8)((pan >> 7) & 1));
    sequence_setChannelPan(track, channel, (u8)(pan & 0x7F));
}

// State word: bits 0-1 the sounding variant, 2-7 its hold in ticks, 8-15 level, 16-23 pan, 24-31
// the decay of channels 6 and 7. The signal counter names the wanted variant and the count carries
// level and pan in its two low bytes. A decay of 128 or more makes the word negative, hence the
// mask after each shift.
s32 music_ctlSong36(s32 state, s32 track, s32, float, float, float) {
    s32 variant = state & 3, hold = (state >> 2) & 0x3F, level = (state >> 8) & 0xFF, pan = (state >> 16) & 0xFF;
    s32 decay = (state >> 24) & 0xFF;
    s32 ticks = (s32)game_frameTicks;
    s32 c = music_signalCounter, n = music_signalCount;
    if (c != 0 && c != variant) {
        bool holding = false;
        // Variant 2 alone resists being replaced until its hold runs out: at 2 ticks a frame the
        // hold starts at 28, and another variant gets in on the 14th run that asks for it.
        if (variant == 2 && c != 2 && hold > 0) {
            hold -= ticks;
            holding = hold > 0;
        }
        if (!holding) {
            if (variant != 0) sequence_setChannelLevel(track, 9 + variant, 0);
            level = n & 0xFF;
            pan = (n >> 8) & 0xFF;
            variant = c & 3;
            ctl_variantLevel(track, variant, level, pan);
            hold = 30 - ticks;
            if (hold <= 0) {
                sequence_setChannelLevel(track, 9 + variant, 0);
                variant = 0;
            }
        }
    } else if (c != 0) {
        if ((n & 0xFF) != level || ((n >> 8) & 0xFF) != pan) {
            level = n & 0xFF;
            pan = (n >> 8) & 0xFF;
            ctl_variantLevel(track, variant, level, pan);
        }
    } else if (variant != 0) {
        hold -= ticks;
        if (hold <= 0) {
            sequence_setChannelLevel(track, 9 + variant, 0);
            variant = 0;
        }
    }
    // The signal is consumed here and restarts the decay at 255. At 2 ticks a frame, 4 is taken
    // off per run, so the fade-out begins 64 runs after the last signal.
    if (music_signalFlags & MUSIC_SIGNAL_16) {
        music_signalFlags &= ~MUSIC_SIGNAL_16;
        sequence_setChannelsLevel(track, 0xC0, 128);
        decay = 255;
    } else if (decay > 0) {
        decay -= 2 * ticks;
        if (decay <= 0) {
            decay = 0;
            sequence_fadeChannels(track, 0xC0, 0, 90);
        }
    }
    // A request lasts one run, so the sender must repeat it; without a repeat the hold counts down
    // and the channel is silenced.
    music_signalCounter = 0;
    // The hold has six bits; a larger or negative value would spill into its neighbours.
    hold = hold < 0 ? 0 : hold > 63 ? 63 : hold;
    return decay << 24 | pan << 16 | level << 8 | hold << 2 | variant;
}

s32 music_ctlSong62(s32 state, s32, s32 song, float x, float, float z) {
    if (game_currentMap == 49) {
        SongRecord* nine = music_findSong(9);
        // Song 61 takes over as soon as song 9 is off the tracks; a song 9 that is merely queued
        // has track -1 and does not delay it.
        if (nine == nullptr || nine->track < 0) {
            music_setChannelsFxBus(song, 0, ALL_CHANNELS);
            music_setVolume(song, 32767, 1);
            music_play(61, song, 4);
        }
        return state;
    }
    float dx = x + 4000.0f;
    // Loses 10 per unit of distance from (-4000, 0): 14000 at 1000 units, and the floor of 100
    // from 2390 units on.
    s32 volume = 24000 - (s32)(10.0f * sqrtf(dx * dx + z * z));
    music_setBaseVolume(song, volume < 100 ? 100 : volume > 24000 ? 24000 : volume);
    return state;
}

// Steers the base volume of song 84, not its own. Clearing the low byte keeps small movements from
// changing the volume: a gain of 5000 leaves 7000, sent as 6912.
s32 music_ctlSong76(s32 state, s32, s32, float, float, float) {
    if (music_playerFlag()) {
        music_setBaseVolume(84, 0);
    } else if (game_currentMap == 55) {
        s32 gain = ctl_gain(2200, 1066, -1600, 12000, 3000, 1500, nullptr);
        music_setBaseVolume(84, (12000 - gain) & ~0xFF);
    }
    return state;
}

s32 music_ctlSong84(s32 state, s32, s32 song, float, float, float) {
    if (game_currentMap != 55)
        music_setBaseVolume(song, 24000);
    else if (music_playerFlag())
        music_setBaseVolume(song, 0);
    else
        music_setBaseVolume(song, ctl_gain(2200, 1066, -1600, 24000, 3000, 1500, nullptr) & ~0xFF);
    return state;
}

// Only channels 13 and 14 are handled here. The state word passes through untouched, as all its
// bits belong to music_ctlSong36.
s32 music_ctlSong77(s32 state, s32 track, s32 song, float x, float y, float z) {
    s32 gain = ctl_gain(0, -377, 8227, 32767, 4000, 3000, nullptr);
    music_setChannelVolumeNow(song, gain >> 8, 0x6000);
    return music_ctlSong36(state, track, song, x, y, z);
}

// Bit 7 marks the first run, which fades channel 12 out over 60 frames; ctl_bus changes only bits
// 8-9, so the mark survives.
s32 music_ctlSong88(s32 state, s32, s32 song, float, float, float) {
    if (!(state & CTL_STARTED)) music_setChannelVolume(song, 0, 1 << 12, 60);
    state |= CTL_STARTED;
    if (game_currentMap == 66) {
        sound_setEffectMode(4);
        return ctl_bus(state, song, 1);
    }
    music_setBaseVolume(song, 16000);
    return ctl_bus(state, song, 0);
}

s32 music_ctlSong147(s32 state, s32 track, s32 song, float x, float y, float z) {
    // The inverse of the gain at the origin. Scaling by 32760 keeps the difference above 0: full
    // gain leaves 7, which shifts to 0, and no gain gives 127.
    s32 gain = 32767 - ctl_gain(0, 0, 0, 32760, 3700, 2600, nullptr);
    music_setChannelVolumeNow(song, gain >> 8, 0x6000);
    return music_ctlSong36(state, track, song, x, y, z);
}
