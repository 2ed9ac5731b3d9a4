// The music: songs (sequences 0..149 of the sequence table) on three music
// tracks, one per sequence player. A song lives in a song record; a record
// is free, queued behind a track's record (its follow-up), on a track, or
// stopped (song 0). A queued record takes its track over once the song
// before it has stopped and the signals it waits for were seen on the track
// it is linked to. A song's volume is its base volume times three fades:
// A for the game's requests, B for transitions, C for ducking.
//
// Everything here runs on the game's main thread; the sequence players only
// post their signals and note reports to the track queues, which the frame
// update drains without waiting.
#pragma once

#include <cstddef>

#include "port.h"
#include "port_os.h"

enum : s32 {
    MUSIC_SONGS = 150,
    MUSIC_RECORDS = 12,
    MUSIC_TRACKS = 3,
    MUSIC_CHANNELS = 16,
    MUSIC_QUEUE_SIZE = 8,
    MUSIC_SONG_MASK = 0x0FFF,  // the bits of an argument that name a song
    MUSIC_OTHER_VOLUME = 26000,  // songs 150 and above
    MUSIC_FULL = 0x8000,  // a fade at full
};

// The song table's flags.
enum : u32 {
    SONG_CLASS = 0xF,       // 5 solo, 3 or 4 featured, 1 or 2 not ducked under speech
    SONG_SHORT_FADE = 0x8,  // a restarted song fades out faster
    SONG_NO_PAUSE = 0x10,   // music_setPaused leaves it alone
    SONG_SIGNALS = 0x20,    // waits for the sequence's own signals
    SONG_KEEP_LOUD = 0x40,  // kept out of the lowering under a solo song
};

// The music signals that game modules send (music_signal).
enum : u32 { MUSIC_SIGNAL_1 = 0x1, MUSIC_SIGNAL_4 = 0x4, MUSIC_SIGNAL_16 = 0x10 };

// The wait-mask bits tested on a track's signal byte.
enum : u8 { MUSIC_WAIT_SILENT = 0x80 };

enum : s8 { SONG_PLAYING = 0, SONG_PAUSED_SILENT = 1, SONG_PAUSED = 2 };

typedef s32 (*SongController)(s32 state, s32 track, s32 song, float x, float y, float z);

struct SongTableEntry {
    s32 volume;
    u32 flags;
    SongController controller;
    u32 markers;  // loop starts recorded at load
};
static_assert(sizeof(SongTableEntry) == 16);

struct SongFade {
    u16 current;
    u16 target;
    u16 step;  // per frame tick
};
static_assert(sizeof(SongFade) == 6);

enum : s32 { FADE_A = 0, FADE_B = 1, FADE_C = 2 };

struct SongRecord {
    s32 track;  // -1 when not on a track
    s32 song;   // -1 free, 0 a silent placeholder
    const s32* modes;   // 16 channel modes of the beat levels
    const u16* masks;   // 8 signal masks by signal number
    SongRecord* link;   // the record whose track the wait masks are tested on (itself when none)
    s8 crossFade;
    s8 pause;           // SONG_PLAYING, SONG_PAUSED_SILENT, SONG_PAUSED
    u8 unused22[2];
    u32 transitionMask;
    u32 fadeMask;
    u32 markerMask;
    s32 markerRequest;  // marker + 1, 0 none
    s32 markerVolume;   // 0 keep
    s32 baseVolume;
    s32 appliedVolume;  // the last volume sent, -1 forces a resend
    s32 controllerState;
    u16 mutedMask;      // channels off while the song is not on a track
    u8 levels[MUSIC_CHANNELS];  // channel level requests for the start, 0 none
    SongFade fades[3];
    SongRecord* followUp;
};
static_assert(offsetof(SongRecord, transitionMask) == 24);
static_assert(offsetof(SongRecord, baseVolume) == 44);
static_assert(offsetof(SongRecord, mutedMask) == 56);
static_assert(offsetof(SongRecord, fades) == 74);
static_assert(offsetof(SongRecord, followUp) == 92);
static_assert(sizeof(SongRecord) == 96);

struct MusicTrack {
    SongRecord* record;
    MessageQueue queue;
    u32 messages[MUSIC_QUEUE_SIZE];
    s32 beatLevel[MUSIC_CHANNELS];  // 0..0x8000, decaying
    s32 decayRate[MUSIC_CHANNELS];
    u8 toggle[MUSIC_CHANNELS];
    u8 signal;  // the signal bits seen this frame
    u8 unused[3];
    s32 beatPosition;
    s32 previousBeat;
    s32 beatInterval;
};
static_assert(offsetof(MusicTrack, queue) == 4);
static_assert(offsetof(MusicTrack, beatLevel) == 60);
static_assert(offsetof(MusicTrack, signal) == 204);
static_assert(sizeof(MusicTrack) == 220);

extern const SongTableEntry music_songTable[MUSIC_SONGS];
extern SongRecord music_records[MUSIC_RECORDS];
extern MusicTrack music_tracks[MUSIC_TRACKS];
extern u32 music_signalFlags;
extern s32 music_signalCounter;
extern s32 music_signalCount;
extern u8 music_frozen;
extern s32 music_beatRate;
extern s32 music_song62Flag;

void music_init();
void music_reset();
void music_play(s32 song, s32 old, s32 transition);
void music_stop(s32 song, s32 transition);
void music_playOptionSong(s32 option);
// The song of sound option 0..2 (0 for another).
s32 music_optionSongOf(s32 option);
void music_releaseStopped();
void music_releaseStoppedSongs();
// The record of the song on a track, or the follow-up queued on a track.
SongRecord* music_findSong(s32 song);
s32 music_listPlaying(s32* out);
s32 music_isPlayingUnqueued(s32 song);
s32 music_isFlaggedSong(s32 song);
void music_stopFlagged();
void music_setVolume(s32 song, s32 volume, s32 frames);
void music_setBaseVolume(s32 song, s32 volume);
void music_setMainTracksVolume(s32 volume);
// 1 when the song has a record, else 0.
s32 music_setChannelVolume(s32 song, s32 percent, s32 mask, s32 frames);
void music_setChannelVolumeNow(s32 song, s32 percent, s32 mask);
void music_setChannelsFxBus(s32 song, s32 bus, s32 mask);
void music_setPaused(s32 flag);
void music_setSongPaused(s32 song, s32 flag);
s32 music_gotoMarker(s32 song, s32 marker, s32 waitMask, s32 next);
void music_signal(s32 kind, s32 value);
u32 music_getSignals(s32* counter, s32* count);
void music_clearSignal(u32 mask);
s32 music_getTrackSignals(s32 song);
void music_setControllerFlag(s32 value);
// Per frame, with player 0's view point for the song controllers.
void music_update(float x, float y, float z);
void music_startLevel();

// The message system's names: the follow-up word of a record that
// music_findSong found (0 when nothing is queued behind it) and the signal
// byte of the song's track.
s32 music_songEndWord(void* record);
s32 music_trackState(s32 song);

// Bit 0 of player 0's movement flags, which some songs and the sound
// environment follow.
bool music_playerFlag();
// The song's record (queued or on a track), or null.
SongRecord* music_recordOf(s32 song);
u32 music_songFlags(s32 song);

// The song controllers (level music).
s32 music_ctlSong1(s32 state, s32 track, s32 song, float x, float y, float z);
s32 music_ctlSong16(s32 state, s32 track, s32 song, float x, float y, float z);
s32 music_ctlSong19(s32 state, s32 track, s32 song, float x, float y, float z);
s32 music_ctlSong20(s32 state, s32 track, s32 song, float x, float y, float z);
s32 music_ctlSong25(s32 state, s32 track, s32 song, float x, float y, float z);
s32 music_ctlSong33(s32 state, s32 track, s32 song, float x, float y, float z);
s32 music_ctlSong34(s32 state, s32 track, s32 song, float x, float y, float z);
s32 music_ctlSong35(s32 state, s32 track, s32 song, float x, float y, float z);
s32 music_ctlSong36(s32 state, s32 track, s32 song, float x, float y, float z);
s32 music_ctlSong62(s32 state, s32 track, s32 song, float x, float y, float z);
s32 music_ctlSong76(s32 state, s32 track, s32 song, float x, float y, float z);
s32 music_ctlSong77(s32 state, s32 track, s32 song, float x, float y, float z);
s32 music_ctlSong84(s32 state, s32 track, s32 song, float x, float y, float z);
s32 music_ctlSong88(s32 state, s32 track, s32 song, float x, float y, float z);
s32 music_ctlSong147(s32 state, s32 track, s32 song, float x, float y, float z);

// The music manager's extra level word: half the door level that map 2's
// door gives (0..127).
extern s32 music_doorLevel;
// level 0..255: music_doorLevel := level / 2.
void music_setDoorLevel(s32 level);
