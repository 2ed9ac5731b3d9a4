// The music tracks: which song plays on which track, how one song hands a
// track over to the next, the songs' volumes and fades, pausing, markers,
// ducking under speech and the beat levels of the channels.
#include "game/sound/music.h"

#include <cstring>

#include "game/characters/character.h"
#include "game/characters/animation.h"
#include "game/characters/character_face.h"
#include "game/characters/character_fade.h"
#include "game/characters/character_kinds.h"
#include "game/flow/frame_state.h"
#include "game/sound/audio_setup.h"
#include "game/sound/seqplayer.h"
#include "game/sound/speech.h"
#include "port_ram.h"

// Indexed by song number: base volume, flag bits, an optional controller that music_updateTrack
// calls each update, and the markers word for sequence_saveMarker, which is skipped when it is 0.
// Song 1 thus starts from base volume 14400, runs music_ctlSong1 and hands over markers 1.
const SongTableEntry music_songTable[MUSIC_SONGS] = {
    {18000, 0x0, nullptr, 0},  // 0
    {14400, 0x20, music_ctlSong1, 1},  // 1
    {26000, 0x0, nullptr, 0},  // 2
    {30000, 0x20, nullptr, 0},  // 3
    {18000, 0x22, nullptr, 1},  // 4
    {18000, 0x1, nullptr, 0},  // 5
    {18000, 0x0, nullptr, 1},  // 6
    {19000, 0x21, nullptr, 0},  // 7
    {18000, 0x0, nullptr, 0},  // 8
    {26000, 0x0, nullptr, 0},  // 9
    {20000, 0x0, nullptr, 0},  // 10
    {26000, 0x10, nullptr, 0},  // 11
    {26000, 0x1, nullptr, 0},  // 12
    {30000, 0x0, nullptr, 1},  // 13
    {18000, 0x4, nullptr, 0},  // 14
    {30000, 0x0, nullptr, 0},  // 15
    {18000, 0x0, music_ctlSong16, 0},  // 16
    {18000, 0x4, nullptr, 0},  // 17
    {18000, 0x1, nullptr, 0},  // 18
    {18000, 0x10, music_ctlSong19, 0},  // 19
    {18000, 0x1, music_ctlSong20, 0},  // 20
    {18000, 0x85, nullptr, 0},  // 21
    {25000, 0x85, nullptr, 0},  // 22
    {21000, 0x85, nullptr, 0},  // 23
    {18000, 0x1, nullptr, 0},  // 24
    {18000, 0x52, music_ctlSong25, 0},  // 25
    {28000, 0x1, nullptr, 0},  // 26
    {32000, 0x0, nullptr, 0},  // 27
    {18000, 0x0, nullptr, 0},  // 28
    {32700, 0x1, nullptr, 0},  // 29
    {13000, 0x10, nullptr, 0},  // 30
    {24000, 0x10, nullptr, 0},  // 31
    {18000, 0x10, nullptr, 0},  // 32
    {32000, 0x10, music_ctlSong33, 0},  // 33
    {320, 0x2, music_ctlSong34, 0},  // 34
    {260, 0x2, music_ctlSong35, 0},  // 35
    {32767, 0x10, music_ctlSong36, 0},  // 36
    {18000, 0x2, nullptr, 0},  // 37
    {28000, 0x0, nullptr, 0},  // 38
    {28000, 0x0, nullptr, 0},  // 39
    {32000, 0x0, nullptr, 0},  // 40
    {32000, 0x0, nullptr, 0},  // 41
    {28000, 0x0, nullptr, 0},  // 42
    {28000, 0x0, nullptr, 0},  // 43
    {32700, 0x0, nullptr, 0},  // 44
    {18000, 0x0, nullptr, 0},  // 45
    {18000, 0x0, nullptr, 0},  // 46
    {18000, 0x0, nullptr, 0},  // 47
    {18000, 0x0, nullptr, 0},  // 48
    {18000, 0x0, nullptr, 0},  // 49
    {32000, 0x0, nullptr, 0},  // 50
    {32000, 0x0, nullptr, 0},  // 51
    {28000, 0x0, nullptr, 0},  // 52
    {30000, 0x20, nullptr, 0},  // 53
    {32700, 0x1, nullptr, 0},  // 54
    {25000, 0x0, nullptr, 0},  // 55
    {26000, 0x2, nullptr, 1},  // 56
    {18000, 0x2, nullptr, 0},  // 57
    {22000, 0x0, nullptr, 0},  // 58
    {18000, 0x0, nullptr, 0},  // 59
    {18000, 0x1, nullptr, 0},  // 60
    {32767, 0x22, nullptr, 0},  // 61
    {18000, 0x30, music_ctlSong62, 0},  // 62
    {32767, 0x10, nullptr, 0},  // 63
    {18000, 0x0, nullptr, 0},  // 64
    {32000, 0x0, nullptr, 0},  // 65
    {24000, 0x22, nullptr, 7},  // 66
    {32767, 0x0, nullptr, 0},  // 67
    {18000, 0x3, nullptr, 0},  // 68
    {28000, 0x1, nullptr, 0},  // 69
    {28000, 0x11, nullptr, 0},  // 70
    {28000, 0x1, nullptr, 0},  // 71
    {28000, 0x1, nullptr, 0},  // 72
    {18000, 0x2, nullptr, 0},  // 73
    {18000, 0x1, nullptr, 0},  // 74
    {32000, 0x10, nullptr, 0},  // 75
    {12000, 0x10, music_ctlSong76, 0},  // 76
    {18000, 0x10, music_ctlSong77, 0},  // 77
    {18000, 0x1, nullptr, 0},  // 78
    {28000, 0x1, nullptr, 0},  // 79
    {28000, 0x1, nullptr, 0},  // 80
    {24000, 0x0, nullptr, 0},  // 81
    {24000, 0x0, nullptr, 0},  // 82
    {24000, 0x0, nullptr, 0},  // 83
    {18000, 0x10, music_ctlSong84, 0},  // 84
    {18000, 0x1, nullptr, 0},  // 85
    {18000, 0x1, nullptr, 0},  // 86
    {18000, 0x1, nullptr, 0},  // 87
    {16000, 0x0, music_ctlSong88, 0},  // 88
    {32000, 0x58, nullptr, 0},  // 89
    {20000, 0x0, nullptr, 0},  // 90
    {32767, 0x18, nullptr, 0},  // 91
    {25000, 0x0, nullptr, 0},  // 92
    {25000, 0x0, nullptr, 0},  // 93
    {25000, 0x0, nullptr, 0},  // 94
    {24000, 0x10, nullptr, 0},  // 95
    {18000, 0x10, nullptr, 0},  // 96
    {18000, 0x10, nullptr, 0},  // 97
    {15000, 0x0, nullptr, 0},  // 98
    {24000, 0x1, nullptr, 0},  // 99
    {18000, 0x1, nullptr, 0},  // 100
    {32000, 0x8, nullptr, 0},  // 101
    {18000, 0x0, nullptr, 0},  // 102
    {18000, 0x0, nullptr, 0},  // 103
    {26000, 0x0, nullptr, 0},  // 104
    {18000, 0x1, nullptr, 0},  // 105
    {26000, 0x1, nullptr, 0},  // 106
    {26000, 0x0, nullptr, 0},  // 107
    {32000, 0x1, nullptr, 0},  // 108
    {26000, 0x1, nullptr, 0},  // 109
    {18000, 0x0, nullptr, 0},  // 110
    {22000, 0x8, nullptr, 0},  // 111
    {18000, 0x1, nullptr, 0},  // 112
    {32767, 0x1, nullptr, 0},  // 113
    {18000, 0x3, nullptr, 0},  // 114
    {18000, 0x1, nullptr, 0},  // 115
    {18000, 0x1, nullptr, 0},  // 116
    {24000, 0x1, nullptr, 0},  // 117
    {32000, 0x1, nullptr, 0},  // 118
    {18000, 0x1, nullptr, 0},  // 119
    {18000, 0x3, nullptr, 0},  // 120
    {18000, 0x1, nullptr, 0},  // 121
    {18000, 0x1, nullptr, 0},  // 122
    {32000, 0x3, nullptr, 0},  // 123
    {24000, 0x3, nullptr, 0},  // 124
    {18000, 0x3, nullptr, 0},  // 125
    {18000, 0x3, nullptr, 0},  // 126
    {18000, 0x3, nullptr, 0},  // 127
    {18000, 0x1, nullptr, 0},  // 128
    {24000, 0x1, nullptr, 0},  // 129
    {18000, 0x1, nullptr, 0},  // 130
    {18000, 0x1, nullptr, 0},  // 131
    {32000, 0x1, nullptr, 0},  // 132
    {18000, 0x10, music_ctlSong36, 0},  // 133
    {18000, 0x0, nullptr, 0},  // 134
    {18000, 0x0, nullptr, 0},  // 135
    {28000, 0x0, nullptr, 0},  // 136
    {24000, 0x0, nullptr, 0},  // 137
    {18000, 0x1, nullptr, 0},  // 138
    {32000, 0x1, nullptr, 0},  // 139
    {18000, 0x1, nullptr, 0},  // 140
    {32000, 0x1, nullptr, 0},  // 141
    {24000, 0x2, nullptr, 1},  // 142
    {32767, 0x1, nullptr, 0},  // 143
    {32000, 0x1, nullptr, 0},  // 144
    {18000, 0x1, nullptr, 0},  // 145
    {28000, 0x10, nullptr, 0},  // 146
    {32767, 0x10, music_ctlSong147, 0},  // 147
    {18000, 0x3, nullptr, 0},  // 148
    {18000, 0x0, nullptr, 0},  // 149
};

// A record's song number is also its state: -1 marks a free slot, 0 a placeholder or a song that
// has ended, 1 and up a real song. music_reset has to write the -1s before the first
// music_allocRecord, which searches for them.
GAME_BSS SongRecord music_records[MUSIC_RECORDS];
// Each track points at the record that holds it now. The next song hangs on that record's followUp
// and has no track number until music_takeOver gives it one.
GAME_BSS MusicTrack music_tracks[MUSIC_TRACKS];
GAME_BSS u32 music_signalFlags;
// The meaning depends on the kind passed to music_signal: kind 2 adds to the counter, kinds 4 and
// 8 overwrite it.
GAME_BSS s32 music_signalCounter;
GAME_BSS s32 music_signalCount;
GAME_BSS u8 music_frozen;
// One rate shared by all tracks. music_duck may set it to the quiet rate at the start of an
// update, a beat message sets it to MUSIC_BEAT_RATE, and each channel in mode 1 halves it for the
// channels handled after it.
GAME_BSS s32 music_beatRate;
GAME_BSS s32 music_song62Flag;
GAME_BSS static float music_viewPoint[3];

// Every record's tables. The mode table runs on into the mask table: modes
// 8..15 are the mask table's words, as the game laid them out. The default
// masks name channels 0..5 only, so those modes are never read.
static const u16 music_defaultMasks[8] = {1, 3, 4, 8, 16, 32, 0, 0};
// Channel 0 has mode 1 and channels 1 to 5 mode 0. The later words pack two masks each: 3 << 16 |
// 1 is masks[0] in the low half and masks[1] in the high half.
static const s32 music_defaultModes[MUSIC_CHANNELS] = {
    1, 0, 0, 0, 0, 0, 0, 0, 3 << 16 | 1, 8 << 16 | 4, 32 << 16 | 16, 0, 0, 0, 0, 0,
};

enum : s32 {
    MUSIC_BEAT_RATE = 1300,            // set by every beat
    MUSIC_QUIET_BEAT_RATE = 0x1000D8B0,  // empties every beat level within a tick
    // From this level a channel reaches zero in 26 ticks at a decay of 1300, and in 128 ticks at
    // MUSIC_DECAY_RESET.
    MUSIC_LEVEL_RESET = 0x8000,
    MUSIC_DECAY_RESET = 256,
    MUSIC_SOLO_LOW = 6000,
    MUSIC_FEATURED_LOW = 500,
    MUSIC_SPEECH_LOW = 14000,
    MUSIC_EXPRESSION = 68,
    MUSIC_REPORT_MARKERS_FROM = 100,   // the loop numbers that markers record
};

enum : u32 {
    MUSIC_SIGNAL_MESSAGE = 0x10,  // a signal of controller 30; else a note report
    // Low three bits of 0 or 1 leave both of these bits clear, so those two messages move the beat
    // position; 2 to 7 only raise their channels.
    MUSIC_SIGNAL_NOT_BEAT = 0x6,
};

// ---- Records ----

u32 music_songFlags(s32 song) { return song >= 0 && song < MUSIC_SONGS ? music_songTable[song].flags : 0; }

// Song numbers past the table are accepted and get MUSIC_OTHER_VOLUME. Reading the table directly
// would need the same bounds test.
static s32 music_defaultVolume(s32 song) {
    return song >= 0 && song < MUSIC_SONGS ? music_songTable[song].volume : MUSIC_OTHER_VOLUME;
}

// The record's track number and the track's pointer must agree. Null, a queued record (track -1)
// and a record replaced on its track all give false, so callers can pass the result of
// music_recordOf unchecked.
static bool music_onTrack(const SongRecord* r) {
    return r != nullptr && r->track >= 0 && r->track < MUSIC_TRACKS && music_tracks[r->track].record == r;
}

// Wipes the whole record, followUp included, so a caller that reuses a queued record must save
// what it wants to keep. A link to itself means that the masks are tested against the record's own
// track.
static void music_initRecord(SongRecord* r, s32 song) {
    memset(r, 0, sizeof *r);
    r->track = -1;
    r->baseVolume = r->appliedVolume = music_defaultVolume(song);
    for (SongFade& f : r->fades) f.current = f.target = MUSIC_FULL;
    r->modes = music_defaultModes;
    r->masks = music_defaultMasks;
    r->link = r;
    r->song = song;
}

// Takes the first free slot. When none is left it returns null, and the callers then give up the
// request.
static SongRecord* music_allocRecord(s32 song) {
    for (SongRecord& r : music_records) {
        if (r.song != -1) continue;
        music_initRecord(&r, song);
        return &r;
    }
    return nullptr;
}

// Frees a record; no link or follow-up is left pointing at it, so a slot
// that is used again for another song is never mistaken for the old one.
static void music_freeRecord(SongRecord* r) {
    // The record that r had queued behind it is let go, not freed; a caller that no longer wants
    // it has to free it separately.
    if (r == nullptr) return;
    for (SongRecord& o : music_records) {
        if (o.link == r) o.link = &o;
        if (o.followUp == r) o.followUp = nullptr;
    }
    for (MusicTrack& t : music_tracks)
        if (t.record == r) t.record = nullptr;
    r->song = -1;
    r->track = -1;
    r->followUp = nullptr;
    r->link = r;
}

// Finds queued records as well as those on a track. Numbers below 1 are refused because
// placeholders and free slots use 0 and -1.
SongRecord* music_recordOf(s32 song) {
    if (song < 1) return nullptr;
    for (SongRecord& r : music_records)
        if (r.song == song) return &r;
    return nullptr;
}

// Only the goal is set here. music_updateTrack moves the current value by step for each game tick,
// so step 512 over a frame of 2 ticks moves it by 1024.
static void music_fadeTo(SongFade* f, s32 target, s32 step) {
    f->target = (u16)target;
    f->step = (u16)step;
}

// ---- Queueing ----

static void music_link(SongRecord* r, SongRecord* old) {
    // With no old song to follow, r needs a track of its own. An empty track gets a placeholder
    // with r queued behind it, so the start goes through the same hand-over in music_updateTrack
    // as a change between two songs.
    if (old == nullptr) {
        for (s32 t = 0; t < MUSIC_TRACKS; t++) {
            SongRecord* cur = music_tracks[t].record;
            if (cur == nullptr) {
                SongRecord* hold = music_allocRecord(0);
                if (hold == nullptr) break;
                hold->track = t;
                hold->followUp = r;
                music_tracks[t].record = hold;
                return;
            }
            // A song that has ended holds its track as a placeholder does.
            if ((cur->song == 0 && cur->followUp == nullptr) ||
                (cur->followUp != nullptr && cur->followUp->song == 0)) {
                // A placeholder waiting here would only have emptied the track, so r takes its
                // place. The song still playing is then released by r's own transitionMask, not by
                // the placeholder's.
                if (cur->followUp != nullptr) music_freeRecord(cur->followUp);
                cur->followUp = r;
                return;
            }
        }
        // No track can take the song, so the request is dropped. Callers must not use r after this
        // function, as it may have been freed.
        music_freeRecord(r);
        return;
    }
    if (old->followUp != nullptr && old->followUp != r) {
        // If the same song is already queued, the earlier record stays and r is freed. Two
        // placeholders count as the same song; any other follow-up is replaced by the newer one.
        if (old->followUp->song == r->song) {
            music_freeRecord(r);
            return;
        }
        music_freeRecord(old->followUp);
    }
    old->followUp = r;
}

// A placeholder behind q that stops it once q's track is silent.
static void music_queueSilence(SongRecord* q) {
    // Linked to q, the placeholder waits for the silence signal of q's track. When it takes over
    // it loads nothing, and a later update frees it if nothing else was queued.
    SongRecord* hold = music_allocRecord(0);
    if (hold == nullptr) return;
    hold->link = q;
    hold->transitionMask = MUSIC_WAIT_SILENT;
    music_link(hold, q);
}

static void music_prepare(SongRecord* r, SongRecord* old, s32 transition) {
    switch (transition) {
    case 1:
    case 2:
        if (old != nullptr) r->link = old;
        // Transition 1 waits for signal bit 1 and transition 2 for bit 0. With the default masks,
        // message 0 gives mask 1 and message 1 gives mask 3, so either one releases transition 2
        // but only message 1 releases transition 1. Without an old song the link stays on r, which
        // is on no track, and there is no wait.
        r->transitionMask = transition == 1 ? 2 : 1;
        break;
    case 3:
        // The transitionMask stays 0, so the old song is stopped at the next update and the new
        // one rises from silence.
        r->fades[FADE_B].current = 0;
        music_fadeTo(&r->fades[FADE_B], MUSIC_FULL, 0x400);
        break;
    case 5:
        // The new song waits until the old one, faded down by 0x200 a tick, is silent. If there is
        // no old song the wait is met at once.
        r->transitionMask = MUSIC_WAIT_SILENT;
        if (old != nullptr) {
            r->link = old;
            music_fadeTo(&old->fades[FADE_B], 0, 0x200);
        }
        break;
    default:
        break;
    }
}

// Steps 5 and 6: a record for the new song (a placeholder for none),
// prepared by the transition and queued behind the old record.
static void music_queueNew(s32 song, SongRecord* old, s32 transition) {
    SongRecord* r = music_allocRecord(song);
    if (r == nullptr) return;
    music_prepare(r, old, transition);
    music_link(r, old);
}

// Transitions 4 and 6 from a song on a track: the new song takes a free
// track while the old one fades out.
static void music_crossOver(s32 song, SongRecord* q, s32 transition) {
    bool bothSignals = (music_songFlags(q->song) & SONG_SIGNALS) && (music_songFlags(song) & SONG_SIGNALS);
    if (song != 0) {
        SongRecord* r = music_allocRecord(song);
        // Leaving before q is changed lets the old song play on when no record is free.
        if (r == nullptr) return;
        r->link = q;
        r->transitionMask = 2;
        // r is not used after this call, since music_link frees it if no track can take it.
        music_link(r, nullptr);
    }
    // The old song's fades wait for the same bit that the new song waits for. Without a new song
    // the mask is 0 and the fade runs straight away.
    q->fadeMask = song != 0 ? 2 : 0;
    if (transition == 4) {
        // Transition 4 also ends the song: the placeholder stops the track once it is silent. When
        // both songs send signals the fade step is 128 instead of 512, so it needs four times as
        // many ticks.
        music_queueSilence(q);
        music_fadeTo(&q->fades[FADE_B], 0, song != 0 && bothSignals ? 128 : 512);
    } else {
        // Nothing is queued here, so the song keeps its track and is paused at volume 0, from
        // where music_play can bring it back. With SONG_SHORT_FADE the step is 40 rather than 160,
        // which takes four times as many ticks.
        music_fadeTo(&q->fades[FADE_B], 0, music_songFlags(q->song) & SONG_SHORT_FADE ? 40 : 160);
    }
}

static void music_playFromOld(s32 song, s32 old, s32 transition) {
    SongRecord* q = music_recordOf(old);
    // The old song has no record, so there is nothing to follow and the new song looks for a track
    // of its own.
    if (q == nullptr) {
        if (song != 0) music_queueNew(song, nullptr, transition);
        return;
    }
    if (music_onTrack(q)) {
        // A hand-over is already arranged for this track; the first request stands and this one is
        // dropped.
        if (q->followUp != nullptr) return;
        if (transition == 4 || transition == 6)
            music_crossOver(song, q, transition);
        else
            music_queueNew(song, q, transition);
        return;
    }
    // Queued only: it becomes the new song, or a placeholder that waits for
    // silence on the track it was linked to.
    SongRecord* followUp = q->followUp;
    SongRecord* link = q->link;
    music_initRecord(q, song);
    q->followUp = followUp;
    if (song == 0) {
        q->link = link;
        q->transitionMask = MUSIC_WAIT_SILENT;
    }
}

void music_play(s32 song, s32 old, s32 transition) {
    song &= MUSIC_SONG_MASK;
    old &= MUSIC_SONG_MASK;
    SongRecord* r = music_recordOf(song);
    if (r != nullptr) {
        // A song that is already queued is left as it is, and the old song is not touched either.
        if (!music_onTrack(r)) return;
        // The song was about to be replaced. Freeing the follow-up cancels that and also clears
        // r->followUp, and fade B climbs back from wherever it had got to.
        if (r->followUp != nullptr) {
            music_freeRecord(r->followUp);
            music_fadeTo(&r->fades[FADE_B], MUSIC_FULL, 0x400);
        } else {
            bool fadingOut = r->fades[FADE_B].target < r->fades[FADE_B].current;
            // Already sounding at a steady or rising volume: nothing to do, and old is left alone.
            // Otherwise the song starts again from silence.
            if (r->pause == SONG_PLAYING && !fadingOut) return;
            r->fades[FADE_B].current = 0;
            music_fadeTo(&r->fades[FADE_B], MUSIC_FULL, 0x400);
        }
        if (old == 0) return;
        // The wanted song is running again, so what remains of the call is a request to stop the
        // old one.
        song = 0;
    } else if (old == 0) {
        if (song != 0) music_queueNew(song, nullptr, transition);
        return;
    }
    music_playFromOld(song, old, transition);
}

void music_stop(s32 song, s32 transition) {
    song &= MUSIC_SONG_MASK;
    if (song != 0) {
        music_play(0, song, transition);
        return;
    }
    // This must come before the loop. It clears every followUp, and music_playFromOld would refuse
    // to stop a song that still had one; it also keeps queued songs from starting afterwards.
    music_releaseStopped();
    for (MusicTrack& t : music_tracks)
        if (t.record != nullptr && t.record->song > 0) music_play(0, t.record->song, transition);
}

s32 music_optionSongOf(s32 option) {
    static const s32 songs[3] = {82, 83, 81};
    return option >= 0 && option < 3 ? songs[option] : 0;
}

void music_playOptionSong(s32 option) {
    if (option >= 0 && option < 3) music_play(music_optionSongOf(option), 0, 0);
}

// Keeps only the songs whose sequence is not stopped; a paused song therefore stays on its track.
void music_releaseStopped() {
    for (s32 t = 0; t < MUSIC_TRACKS; t++) {
        SongRecord* r = music_tracks[t].record;
        if (r != nullptr && sequence_getState(t) == SEQ_STOPPED) music_freeRecord(r);
    }
    // The follow-up links are cleared; a record that was only queued is no
    // longer reachable from any track and is freed with them.
    for (SongRecord& r : music_records) r.followUp = nullptr;
    for (SongRecord& r : music_records)
        if (r.song != -1 && !music_onTrack(&r)) music_freeRecord(&r);
}

void music_releaseStoppedSongs() { music_releaseStopped(); }

// Unlike music_recordOf, this looks only at the tracks and the record directly behind each. Song 0
// can return a placeholder.
SongRecord* music_findSong(s32 song) {
    song &= MUSIC_SONG_MASK;
    for (MusicTrack& t : music_tracks) {
        SongRecord* r = t.record;
        if (r == nullptr) continue;
        if (r->song == song) return r;
        if (r->followUp != nullptr && r->followUp->song == song) return r->followUp;
    }
    return nullptr;
}

// out needs room for MUSIC_TRACKS entries. Placeholders are left out, but songs that are paused or
// faded to silence are listed.
s32 music_listPlaying(s32* out) {
    s32 n = 0;
    for (MusicTrack& t : music_tracks)
        if (t.record != nullptr && t.record->song > 0) out[n++] = t.record->song;
    return n;
}

// The track is not tested, so a song that is still waiting in a queue counts too, as long as
// nothing is queued behind it.
s32 music_isPlayingUnqueued(s32 song) {
    SongRecord* r = music_recordOf(song & MUSIC_SONG_MASK);
    return r != nullptr && r->followUp == nullptr;
}

// Bit 0 must be set and bits 2 and 3 clear. Song 68 with 0x3 passes; song 21 with 0x85 fails
// because bit 2 is set.
s32 music_isFlaggedSong(s32 song) {
    if (song < 0 || song >= MUSIC_SONGS) return 0;
    u32 f = music_songTable[song].flags;
    return (f & 1) && !(f & 0xC);
}

void music_stopFlagged() {
    // References to free slots are dropped first, so that the stops below do not act on a record
    // that is no longer in use.
    for (SongRecord& r : music_records) {
        if (r.followUp != nullptr && r.followUp->song == -1) r.followUp = nullptr;
        if (r.link == nullptr || r.link->song == -1) r.link = &r;
    }
    for (SongRecord& r : music_records) {
        if (r.song < 1 || !music_isFlaggedSong(r.song)) continue;
        // A song on a track fades out by transition 4. One that is only queued makes no sound and
        // can be freed at once.
        if (music_onTrack(&r))
            music_play(0, r.song, 4);
        else
            music_freeRecord(&r);
    }
}

// The word is the low 32 bits of the follow-up's address: it tells whether something is queued,
// but on a 64-bit host it cannot be turned back into a pointer.
s32 music_songEndWord(void* record) {
    const SongRecord* r = (const SongRecord*)record;
    return r != nullptr ? (s32)(uintptr_t)r->followUp : 0;
}

// ---- Volumes ----

static void music_applyVolume(SongRecord* r) {
    // The three fades scale the base volume one after another, with 32768 as one. Base 18000 with
    // fade A at 16384 and the others at 32768 gives 9000. The products are 64-bit because two
    // 16-bit fades multiplied can exceed an s32.
    s64 a = r->fades[FADE_A].current, b = r->fades[FADE_B].current, c = r->fades[FADE_C].current;
    s32 v = (s32)((s64)r->baseVolume * (c * (a * b / 32768) / 32768) / 32768);
    // An unchanged volume is not sent again. Code that needs it sent must first change
    // appliedVolume, as music_setPaused does with -1.
    if (v == r->appliedVolume) return;
    s32 t = r->track;
    bool live = music_onTrack(r);
    // Crossing zero switches the channels on or off as well. Channels in mutedMask are left out of
    // the mask, so they stay muted when the song returns.
    if (live && r->appliedVolume == 0 && v != 0) sequence_setAudibleMask(t, ~(u32)r->mutedMask & 0xFFFF, 1);
    if (live && v == 0) sequence_setAudibleMask(t, ~(u32)r->mutedMask & 0xFFFF, 0);
    r->appliedVolume = v;
    if (live) sequence_setVolume(t, (s16)v);
}

// Fade A's target, held to 0..full: above full it would lift the song past
// its base volume, and the 16-bit fade would wrap.
static s32 music_heldVolume(s32 volume) { return volume < 0 ? 0 : volume > MUSIC_FULL ? MUSIC_FULL : volume; }

void music_setVolume(s32 song, s32 volume, s32 frames) {
    SongRecord* r = music_recordOf(song & MUSIC_SONG_MASK);
    if (r == nullptr) return;
    volume = music_heldVolume(volume);
    SongFade* a = &r->fades[FADE_A];
    // One frame means now: the value jumps and is sent without waiting for the next update.
    if (frames == 1) {
        a->current = a->target = (u16)volume;
        music_applyVolume(r);
        return;
    }
    s32 step = 512;
    if (frames > 1) {
        s32 d = a->current > volume ? a->current - volume : volume - a->current;
        // Going from 32000 to 2000 in 60 frames gives 30000 / 60 = 500 a tick. The lower limit of
        // 2 keeps a small change from getting step 0 and standing still; such a fade ends early.
        // With frames of 0 or less the step stays 512.
        step = d / frames;
        step = step < 2 ? 2 : step > 32767 ? 32767 : step;
    }
    music_fadeTo(a, volume, step);
}

void music_setBaseVolume(s32 song, s32 volume) {
    SongRecord* r = music_recordOf(song & MUSIC_SONG_MASK);
    if (r == nullptr) return;
    r->baseVolume = volume < 0 ? 0 : volume > 32767 ? 32767 : volume;
    // On a track appliedVolume keeps the old value, so the next music_applyVolume sees a
    // difference and sends the new volume.
    if (!music_onTrack(r)) r->appliedVolume = r->baseVolume;
}

void music_setMainTracksVolume(s32 volume) {
    // The fade belongs to the record, not the track: a song that takes the track over later comes
    // in with its own fade A.
    for (s32 t = 0; t < 2; t++)
        if (music_tracks[t].record != nullptr)
            music_fadeTo(&music_tracks[t].record->fades[FADE_A], music_heldVolume(volume), 1280);
}

// Only whether the level is above zero matters here. The mask is cut to 16 bits, one for each
// channel.
static void music_muteChannels(SongRecord* r, u32 mask, s32 level) {
    if (level > 0)
        r->mutedMask &= (u16)~mask;
    else
        r->mutedMask |= (u16)mask;
}

s32 music_setChannelVolume(s32 song, s32 percent, s32 mask, s32 frames) {
    SongRecord* r = music_recordOf(song & MUSIC_SONG_MASK);
    if (r == nullptr) return 0;
    // Percent is scaled to 0..255 and rounded down: 50 gives 12750 / 100 = 127.
    s32 level = percent >= 100 ? 255 : percent <= 0 ? 0 : percent * 255 / 100;
    if (music_onTrack(r)) {
        sequence_fadeChannels(r->track, (u32)mask, (u8)level, frames);
        return 1;
    }
    // A song not yet on a track keeps the request in its record until music_takeOver applies it. A
    // level of 0 there means that none is stored, so silence is carried by mutedMask instead.
    music_muteChannels(r, (u32)mask, level);
    for (s32 c = 0; c < MUSIC_CHANNELS; c++)
        if (mask & (1 << c)) r->levels[c] = (u8)level;
    return 1;
}

void music_setChannelVolumeNow(s32 song, s32 percent, s32 mask) {
    SongRecord* r = music_recordOf(song & MUSIC_SONG_MASK);
    if (r == nullptr) return;
    percent = percent > 100 ? 100 : percent < 0 ? 0 : percent;
    // For a queued song only the muting is recorded: 50 percent unmutes the channels but leaves no
    // level behind.
    if (music_onTrack(r))
        sequence_setChannelsLevel(r->track, (u32)mask, (u8)(s32)((float)percent * 2.55f));
    else
        music_muteChannels(r, (u32)mask, percent);
}

void music_setChannelsFxBus(s32 song, s32 bus, s32 mask) {
    SongRecord* r = music_recordOf(song & MUSIC_SONG_MASK);
    // A queued song has no channels yet, so the request is ignored rather than kept.
    if (music_onTrack(r)) sequence_setChannelsFxBus(r->track, (u32)mask, (u8)bus);
}

// ---- Pausing, markers and signals ----

void music_setPaused(s32 flag) {
    for (s32 t = 0; t < MUSIC_TRACKS; t++) {
        SongRecord* r = music_tracks[t].record;
        // The record's pause state is not changed by this pause. Songs paused for another reason
        // are skipped both ways, so resuming does not wake them.
        if (r == nullptr || r->song < 1 || r->pause != SONG_PLAYING) continue;
        // Songs that go on under the pause keep their volume too.
        if (music_songFlags(r->song) & SONG_NO_PAUSE) continue;
        if (flag) {
            sequence_setVolume(t, 0);
            sequence_pause(t);
        } else {
            sequence_play(t);
            // The volume was set to 0 behind the record's back. -1 equals no computed volume, so
            // music_applyVolume must send the real one again.
            r->appliedVolume = -1;
            music_applyVolume(r);
        }
    }
    // While this is set music_update returns at once, so fades, controllers and hand-overs stand
    // still, also for the songs that play on.
    music_frozen = (u8)flag;
}

void music_setSongPaused(s32 song, s32 flag) {
    SongRecord* r = music_recordOf(song & MUSIC_SONG_MASK);
    if (!music_onTrack(r)) return;
    if (flag) {
        // This state differs from SONG_PAUSED_SILENT, which music_processTrackMessages undoes when
        // the volume rises; a song paused here waits for a call that resumes it.
        r->pause = SONG_PAUSED;
        sequence_pause(r->track);
    } else if (r->pause == SONG_PAUSED) {
        r->pause = SONG_PLAYING;
        sequence_play(r->track);
    }
}

s32 music_gotoMarker(s32 song, s32 marker, s32 waitMask, s32 next) {
    SongRecord* r = music_recordOf(song & MUSIC_SONG_MASK);
    if (r == nullptr) return 0;
    if (waitMask == 0 && music_onTrack(r)) {
        sequence_gotoMarker(r->track, marker - 1);
        return 1;
    }
    // Stored one higher so that 0 can mean no request. Marker 3 is kept as 4 and passed on less 2,
    // giving 2, the same number that the immediate jump above uses.
    r->markerRequest = marker + 1;
    r->markerMask = (u32)waitMask;
    SongRecord* n = next != -1 ? music_recordOf(next & MUSIC_SONG_MASK) : nullptr;
    // The jump waits for signals on the track of the next song, or on its own without one. The
    // same link serves transitionMask and fadeMask, so it changes what those wait for too.
    r->link = n != nullptr ? n : r;
    return 1;
}

void music_signal(s32 kind, s32 value) {
    switch (kind) {
    case 1: music_signalFlags |= MUSIC_SIGNAL_1; break;
    case 2:
        music_signalCounter += value;
        music_signalCount += 1;
        break;
    case 4:
        music_signalCounter = value + 1;
        music_signalFlags |= MUSIC_SIGNAL_4;
        break;
    case 8: {
        music_signalCount = value >> 8;
        // The value packs two numbers, the count from bit 8 up and a code in the low byte. 0x30A
        // gives count 3 and, as the code is 10, counter 1.
        s32 low = value & 0xFF;
        music_signalCounter = low == 0 || low == 4 || low == 5 ? 2 : low == 10 ? 1 : 3;
        break;
    }
    case 16: music_signalFlags |= MUSIC_SIGNAL_16; break;
    default: break;
    }
}

u32 music_getSignals(s32* counter, s32* count) {
    if (counter != nullptr) *counter = music_signalCounter;
    if (count != nullptr) *count = music_signalCount;
    return music_signalFlags;
}

void music_clearSignal(u32 mask) {
    // Only MUSIC_SIGNAL_1 can be cleared here; the other flags stay whatever the mask says.
    if (mask & 1) music_signalFlags &= ~MUSIC_SIGNAL_1;
}

// The bits are those gathered in the latest update, since each update starts them from 0. A song
// on no track gives 0.
s32 music_getTrackSignals(s32 song) {
    SongRecord* r = music_recordOf(song & MUSIC_SONG_MASK);
    return music_onTrack(r) ? music_tracks[r->track].signal : 0;
}

s32 music_trackState(s32 song) { return music_getTrackSignals(song); }

void music_setControllerFlag(s32 value) { music_song62Flag = value / 2; }

// ---- Start-up ----

void music_reset() {
    for (s32 t = 0; t < MUSIC_TRACKS; t++) {
        sequence_stop(t);
        MusicTrack* k = &music_tracks[t];
        k->record = nullptr;
        for (s32 c = 0; c < MUSIC_CHANNELS; c++) {
            k->beatLevel[c] = MUSIC_LEVEL_RESET;
            k->decayRate[c] = MUSIC_DECAY_RESET;
        }
        k->beatPosition = k->previousBeat = 0;
    }
    for (SongRecord& r : music_records) {
        // The mode and mask tables are null from here until music_initRecord fills them in, so a
        // record must come from music_allocRecord before it goes on a track.
        memset(&r, 0, sizeof r);
        r.track = -1;
        r.song = -1;
        r.link = &r;
    }
}

void music_init() {
    for (s32 t = 0; t < MUSIC_TRACKS; t++) {
        // Each queue must be created before it is bound to its sequence. music_reset leaves the
        // queues alone and can be run again on its own.
        port_os_queue_create(&music_tracks[t].queue, music_tracks[t].messages, MUSIC_QUEUE_SIZE);
        sequence_bindQueue(t, &music_tracks[t].queue);
    }
    music_reset();
}

// ---- The frame update ----

// Whether the bits of `mask` were seen on the track of the record r is
// linked to; a link to nothing that plays satisfies every mask.
static bool music_checkSignal(u32 mask, SongRecord* r) {
    mask &= 0xFF;
    if (mask == 0) return true;
    SongRecord* l = r->link;
    // A song that is gone, a placeholder or a paused sequence is not waited for, since its signal
    // might not come and the waiting record would be stuck.
    if (!music_onTrack(l) || l->song < 1 || sequence_getState(l->track) == SEQ_PAUSED) return true;
    MusicTrack* t = &music_tracks[l->track];
    // Songs without SONG_SIGNALS count as giving bits 0 and 1 whenever they are asked, so
    // transitions 1 and 2 do not wait for them.
    if (!(music_songFlags(l->song) & SONG_SIGNALS)) t->signal |= 3;
    // All the bits must be present in the same update, because the signal word starts from 0 each
    // time.
    return (t->signal & mask) == mask;
}

static void music_beatChannel(MusicTrack* k, s32 c, s32 mode, u32 ticks) {
    switch (mode) {
    case 1: {
        // The halved rate stays for the channels that follow. With the default tables, message 1
        // has mask 3: channel 0 brings 1300 down to 650, and channel 1 then decays at 650 as well.
        music_beatRate /= 2;
        k->decayRate[c] = music_beatRate;
        u8 was = k->toggle[c];
        k->toggle[c] ^= 1;
        // Raised on every second beat only. The extra amount cancels the decay taken at the end of
        // this same update: with 2 ticks at 650, 1300 is added and then subtracted, leaving
        // exactly MUSIC_LEVEL_RESET.
        if (was == 1) k->beatLevel[c] = (s32)((u32)music_beatRate * ticks + MUSIC_LEVEL_RESET);
        break;
    }
    case 2: {
        // Channels work in pairs eight apart, so 3 and 11 are raised together and swap their
        // toggles. The decay of 0 holds the level of the channel that was named.
        s32 a = c & 7, b = a + 8;
        k->decayRate[c] = 0;
        k->beatLevel[a] = k->beatLevel[b] = MUSIC_LEVEL_RESET;
        u8 swap = k->toggle[a];
        k->toggle[a] = k->toggle[b];
        k->toggle[b] = swap;
        break;
    }
    case 0:
        k->decayRate[c] = music_beatRate;
        k->beatLevel[c] = MUSIC_LEVEL_RESET;
        k->toggle[c] ^= 1;
        break;
    default:
        k->toggle[c] |= 1;
        k->decayRate[c] = music_beatRate;
        // Just as much as the decay below takes away again: 1300 times 2 ticks gives 2600, and the
        // level ends this update at 0.
        k->beatLevel[c] = (s32)((u32)music_beatRate * ticks);
        break;
    }
}

static void music_processTrackMessages(s32 t) {
    MusicTrack* k = &music_tracks[t];
    SongRecord* r = k->record;
    u32 ticks = game_frameTicks;
    k->signal = 0;
    u32 m;
    // Reads until the queue is empty, without blocking. Several messages in one frame add their
    // bits to the same signal word.
    while (port_os_queue_receive(&k->queue, &m, 0) == 0) {
        if (!(m & MUSIC_SIGNAL_MESSAGE)) {
            if (music_signalFlags & MUSIC_SIGNAL_1) character_setExpression(&characters[0], MUSIC_EXPRESSION, 1, 18, 5);
            continue;
        }
        if (!(m & MUSIC_SIGNAL_NOT_BEAT)) {
            s32 previous = k->beatPosition;
            k->beatPosition = (s32)(m >> 5);
            // The first beat has no earlier one to measure from, so the interval is left alone
            // while the previous position is 0.
            if (previous != 0) k->beatInterval = k->beatPosition - previous;
            k->previousBeat = previous;
            music_beatRate = MUSIC_BEAT_RATE;
        }
        const u16* masks = r != nullptr ? r->masks : music_defaultMasks;
        const s32* modes = r != nullptr ? r->modes : music_defaultModes;
        u16 mask = masks[m & 7];
        if (mask == 0) continue;
        k->signal |= (u8)(mask & 0x7F);
        for (s32 c = 0; c < MUSIC_CHANNELS; c++)
            if (mask & (1u << c)) music_beatChannel(k, c, modes[c], ticks);
    }
    if (r != nullptr) {
        // This sees the volume applied in the previous update. A silent song raises the silence
        // signal that follow-ups wait for, and its sequence is paused so that it keeps its place
        // until the volume rises.
        if (r->appliedVolume == 0) {
            k->signal |= MUSIC_WAIT_SILENT;
            if (r->pause == SONG_PLAYING) {
                sequence_pause(t);
                r->pause = SONG_PAUSED_SILENT;
            }
        } else if (r->pause == SONG_PAUSED_SILENT) {
            sequence_play(t);
            r->pause = SONG_PLAYING;
        }
    }
    for (s32 c = 0; c < MUSIC_CHANNELS; c++) {
        if (k->beatLevel[c] == 0) continue;
        // The decay depends on the ticks passed, not on the number of frames. A level that falls
        // below zero is held at 0 and then skipped.
        s32 level = (s32)((u32)k->beatLevel[c] - ticks * (u32)k->decayRate[c]);
        k->beatLevel[c] = level < 0 ? 0 : level;
    }
}

static u16 music_stepToward(u16 current, u16 target, s32 step) {
    s32 c = current;
    // Worked in 32 bits so that neither direction wraps, and the result stops exactly on the
    // target: from 1000 toward 800 by 512 gives 488, which is held at 800.
    if (c < target) return (u16)(c + step > target ? target : c + step);
    c -= step;
    return (u16)(c < target || c < 0 ? target : c);
}

// The follow-up takes the track over.
static void music_takeOver(s32 t, SongRecord* old, SongRecord* f) {
    old->followUp = nullptr;
    // If the song cannot be loaded both records are freed, which leaves the track empty for
    // another song.
    if (f->song != 0 && sequence_load(t, f->song) != 0) {
        music_freeRecord(f);
        music_freeRecord(old);
        return;
    }
    // Freeing the old record also turns a link from f to it back to f, so from now on f's masks
    // are tested on its own track.
    music_freeRecord(old);
    music_tracks[t].record = f;
    f->track = t;
    f->pause = SONG_PLAYING;
    if (f->song == 0) return;
    u32 markers = f->song < MUSIC_SONGS ? music_songTable[f->song].markers : 0;
    if (markers != 0) sequence_saveMarker(t, (s32)markers, MUSIC_REPORT_MARKERS_FROM);
    // A jump asked for while the song was queued is made before it starts to play, without testing
    // markerMask.
    if (f->markerRequest != 0) {
        sequence_gotoMarker(t, f->markerRequest - 2);
        f->markerRequest = 0;
    }
    // Starting from 0 makes any audible volume count as a change, which opens the channels and
    // sends it. The track must already point at f, or music_applyVolume would only store the
    // number.
    f->appliedVolume = 0;
    music_applyVolume(f);
    sequence_play(t);
    if (f->mutedMask != 0) sequence_switchChannels(t, f->mutedMask, 0);
    for (s32 c = 0; c < MUSIC_CHANNELS; c++) {
        // 0 means no stored level, so the channel is left as it is. Levels are cleared once sent,
        // as from here on the sequencer holds them.
        if (f->levels[c] == 0) continue;
        sequence_fadeChannel(t, c, f->levels[c], 1);
        f->levels[c] = 0;
    }
}

static void music_updateTrack(s32 t) {
    MusicTrack* k = &music_tracks[t];
    SongRecord* r = k->record;
    if (r == nullptr) return;
    if (r->markerRequest != 0 && music_checkSignal(r->markerMask, r)) {
        sequence_gotoMarker(t, r->markerRequest - 2);
        if (r->markerVolume != 0) {
            r->baseVolume = r->appliedVolume = r->markerVolume;
            // With the other fades at 32768, a marker volume of 20000 comes out as 19999. That
            // differs from appliedVolume, so music_applyVolume sends it.
            r->fades[FADE_A].current = r->fades[FADE_A].target = 0x7FFF;
            music_applyVolume(r);
        }
        r->markerRequest = 0;
        r->markerVolume = 0;
    }
    bool stopped = sequence_getState(t) == SEQ_STOPPED;
    // An ended song becomes a placeholder: music_recordOf no longer finds it, so the same song can
    // be asked for again, and music_link may queue behind it.
    if (stopped) r->song = 0;
    SongRecord* f = r->followUp;
    if (f != nullptr) {
        bool ready = music_checkSignal(f->transitionMask, f);
        // A hand-over from a playing song takes more than one update: the sequence is stopped
        // first, and the follow-up takes over in an update that starts with it stopped.
        if (!stopped && ready) {
            sequence_stop(t);
            r->pause = SONG_PLAYING;
        } else if (stopped && ready) {
            music_takeOver(t, r, f);
        }
    } else if (stopped) {
        music_freeRecord(r);
    }
    // The record may have been freed or replaced above, so it is read again before use.
    r = k->record;
    if (r == nullptr) return;
    // The state returned is passed back in at the next update. It begins at 0 for a new record.
    if (r->song > 0 && r->song < MUSIC_SONGS && music_songTable[r->song].controller != nullptr)
        r->controllerState = music_songTable[r->song].controller(r->controllerState, t, r->song, music_viewPoint[0],
                                                                 music_viewPoint[1], music_viewPoint[2]);
    r = k->record;  // a controller may hand the track on
    if (r == nullptr) return;
    // Tested in every update: the fades move only in those where the mask is met. A mask of 0, the
    // starting value, lets them move each time.
    if (music_checkSignal(r->fadeMask, r)) {
        s32 ticks = (s32)game_frameTicks;
        for (SongFade& fade : r->fades) fade.current = music_stepToward(fade.current, fade.target, fade.step * ticks);
    }
    music_applyVolume(r);
    // link names the partner song here. When the partner has ended, left its track or is the
    // record itself, the cross-fade ends and the link returns to its own record.
    if (r->crossFade) {
        SongRecord* p = r->link;
        if (p == nullptr || p == r || p->song < 1 || r->song < 1 || !music_onTrack(p)) {
            r->crossFade = 0;
            r->link = r;
        }
    }
}

// The speech lines under which the music is not lowered.
static bool music_speechDucks() {
    if (!speech_isPlaying()) return false;
    s32 line = speech_lastLine;
    return !((line >= 125 && line <= 128) || line == 368 || line == 369 || line > 456);
}

static void music_duck() {
    // All tracks are classed first, since one song decides how the others are lowered. Class 5
    // outranks classes 3 and 4, and both outrank speech.
    bool solo = false, featured = false;
    u32 cls[MUSIC_TRACKS] = {};
    for (s32 t = 0; t < MUSIC_TRACKS; t++) {
        SongRecord* r = music_tracks[t].record;
        if (r == nullptr) continue;
        cls[t] = music_songFlags(r->song) & SONG_CLASS;
        solo |= cls[t] == 5;
        featured |= cls[t] == 3 || cls[t] == 4;
    }
    bool speech = !solo && !featured && music_speechDucks();
    // Set before the messages are read, so a beat arriving in this update can still put
    // MUSIC_BEAT_RATE in its place.
    if (!solo && !featured) music_beatRate = MUSIC_QUIET_BEAT_RATE;
    for (s32 t = 0; t < MUSIC_TRACKS; t++) {
        SongRecord* r = music_tracks[t].record;
        if (r == nullptr) continue;
        SongFade* c = &r->fades[FADE_C];
        // A track that matches none of the cases below, such as one with SONG_KEEP_LOUD under a
        // solo song, keeps the target it had.
        if (solo) {
            if (cls[t] == 5)
                music_fadeTo(c, MUSIC_FULL, 25600);
            else if (!(music_songFlags(r->song) & SONG_KEEP_LOUD))
                music_fadeTo(c, MUSIC_SOLO_LOW, 1024);
        } else if (featured) {
            if (cls[t] == 3 || cls[t] == 4)
                music_fadeTo(c, MUSIC_FULL, 2048);
            else
                music_fadeTo(c, MUSIC_FEATURED_LOW, 1024);
        } else if (speech) {
            // 14000 of 32768 brings a song of base volume 18000 to 7690. Classes 1 and 2 are not
            // lowered, and the others return four times as fast once the speech ends.
            if (cls[t] != 1 && cls[t] != 2) music_fadeTo(c, MUSIC_SPEECH_LOW, 512);
        } else {
            music_fadeTo(c, MUSIC_FULL, 2048);
        }
    }
}

void music_update(float x, float y, float z) {
    if (music_frozen) return;
    music_viewPoint[0] = x;
    music_viewPoint[1] = y;
    music_viewPoint[2] = z;
    music_duck();
    // Every track's messages are read before any track is updated, because a record may wait on
    // the signals of a different track; a single loop would test some of them too early.
    for (s32 t = 0; t < MUSIC_TRACKS; t++) music_processTrackMessages(t);
    for (s32 t = 0; t < MUSIC_TRACKS; t++) music_updateTrack(t);
}

GAME_BSS s32 music_doorLevel;

// Halved toward zero, so 127 is stored as 63 and 1 as 0.
void music_setDoorLevel(s32 level) { music_doorLevel = level / 2; }
