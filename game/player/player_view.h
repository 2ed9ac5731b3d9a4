// The camera's output: the four sequence tracks (short recorded camera
// motions that a timed pending event plays into the view), the look-at view
// matrix and the view wobble under water and in the menu view.
#pragma once

#include "game/core/math_vec.h"
#include "game/player/player_record.h"
#include "port.h"

enum : s32 {
    SEQUENCE_TRACK_COUNT = 4,
};

// One frame of a track: rotation steps (roll, pitch, yaw), then translation steps.
struct SequenceRecord {
    float rotation[3];
    float translation[3];
};
static_assert(sizeof(SequenceRecord) == 24);

// A track and its number of records; a track that is missing (or refused) has
// no records and a null pointer.
struct SequenceTrack {
    SequenceRecord* records;
    s32 count;
};
extern SequenceTrack sequenceTracks[SEQUENCE_TRACK_COUNT];

// Level load: tracks 0 to 3 from assets 2/27/0 to 2/27/3.
void player_loadSequenceTracks();
// Takes one loaded asset as track n: converted to native order when its size
// is a whole number of records, else refused (one log line) and left empty.
void player_adoptSequenceTrack(s32 n, void* block, u32 size);
// Record `tick` of track `track`, or null unless the track is 0 to 3, loaded
// and holds more than `tick` records.
const SequenceRecord* player_sequenceRecord(s32 track, u32 tick);
// The number of records of a track (0 for a bad or missing one).
u32 player_sequenceLength(s32 track);
// The sequence-track stage of the view: the six accumulators lose 8 % a frame
// when the look flag is clear or no pending event runs; while one runs, its
// track's record at its tick count is added (a new event reads record 0).
void player_addSequenceTrack(Player* player, bool lookFlag);

// The look-at view matrix of eye, target and up, as a fixed-point matrix:
// the eye goes to the origin and the target onto the negative z axis.
void mtx_lookAtIntoFixed(const Vec3f* eye, const Vec3f* target, const Vec3f* up, FixedMatrix* dst);

// The player's view matrix of the current frame parity.
FixedMatrix* player_viewMatrix(const Player* player);
// The wobble: a breathing scale of the view while the eye is under water (or
// with stateFlags 0x8 outside the held view), and a faint one in the menu view.
void player_updateWobble(Player* player);
