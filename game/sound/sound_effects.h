// The sound-effect manager on top of the sound player: 16 voice slots handed
// out as handles, up to 32 managed requests whose volume, pan, effect send
// and pitch follow their position relative to the nearest listener every
// frame, variants without immediate repeats and sounds by surface material.
//
// Units: volume 0..32767; pan 0..127 with 64 the centre and bit 7 the rear
// bit; the effect byte carries the send in bits 0-6 and the rear bit in
// bit 7; pitch in cents; positions in whole world units.
#pragma once

#include <cstddef>

#include "port.h"

struct SoundState;
struct SpawnPathPoint;

enum : s32 {
    SOUND_SLOTS = 16,
    SOUND_REQUESTS = 32,
    SOUND_DEFERRED_STOPS = 16,
    SOUND_IDS = 1762,             // ids 1..1762; the variant table has a byte per id
    SOUND_LISTENERS = 4,
    SOUND_MATERIALS = 20,
    SOUND_MATERIAL_USES = 5,
    SOUND_CENTRE = 64,
    SOUND_FULL = 32767,
    SOUND_SILENT_GAIN = 400,      // a gain at or below this is silence
    SOUND_NEAR_PAN = 30,          // a source this close horizontally is straight ahead
};

// Parameter types of sound_setParam.
enum : s32 {
    SOUND_PARAM_PAN = 4,
    SOUND_PARAM_VOLUME = 8,
    SOUND_PARAM_CENTS = 16,
    SOUND_PARAM_RATIO = 17,
    SOUND_PARAM_EFFECT = 256,
};

enum : u32 {
    SOUND_REQ_STARTED = 0x1,
    SOUND_REQ_MANAGED = 0x2,
    SOUND_REQ_DOPPLER = 0x4,
    SOUND_REQ_KEEP = 0x8,
    SOUND_REQ_CALLBACK = 0x10,
    SOUND_REQ_PATH = 0x40,
    SOUND_REQ_DROPPED = 0x80,
    SOUND_REQ_CENTRED = 0x100,
    SOUND_REQ_MIRRORED = 0x200,
    SOUND_REQ_GROUP0 = 0x400,
    SOUND_REQ_GROUP1 = 0x800,
    SOUND_REQ_QUEUED = 0x1000,
    SOUND_FAR_HORIZONTAL = 0x8000,  // in the far limit: measure x and z only
    SOUND_ID_HELD = 0x8000,         // in a slot's id: not taken by a start on any slot
};

struct SoundSlot {
    u16 handle;  // 0: no sound of its own
    u16 nextHandle;
    s16 id;
    u16 pad6;
    SoundState* voice;
};
static_assert(sizeof(SoundSlot) == 12);

struct SoundRequest;
// Called every frame with this frame's computed values, which it may change;
// a non-zero result removes the request.
typedef s32 (*SoundRequestCallback)(SoundRequest* request, s32* distance, s32* volume, s32* pan, s32* cents,
                                     s32* effect, s32* id);

struct SoundRequest {
    s16 id;
    s16 x, y, z;  // a path source: x the spawn-record id, y its index
    u16 far;      // SOUND_FAR_HORIZONTAL: horizontal distance only
    s16 near;
    s32 volume;
    u32 flags;
    SoundRequestCallback callback;
    u32 owner;
    u32 key;
    s16 cents;
    u8 lastPan;
    u8 effect;
    u16 handle;
    s16 lastVolume;
    s16 lastDistance;
    u16 pad42;
    float ratio;
};
static_assert(sizeof(SoundRequest) == 48);
static_assert(offsetof(SoundRequest, callback) == 20);
static_assert(offsetof(SoundRequest, cents) == 32);
static_assert(offsetof(SoundRequest, ratio) == 44);

struct SoundListener {
    s32 x1, y1, z1;  // distance is measured from here
    s32 x2, y2, z2;  // the player's own position: the nearest listener and the direction
    float heading;   // degrees
};
static_assert(sizeof(SoundListener) == 28);

struct SoundDeferredStop {
    u16 handle;
    u8 frames;
    u8 slot;
};

struct SoundMaterialEntry {
    u16 base;
    u16 count;
};

// What sound_gainAt gives besides the volume.
struct SoundGain {
    s32 volume;    // 0..32767
    s32 scaled;    // volume x the caller's volume / 32768
    s32 distance;
    u8 pan;        // with the rear bit
};

extern SoundSlot sound_slots[SOUND_SLOTS];
extern SoundRequest sound_requests[SOUND_REQUESTS];
extern s32 sound_requestCount;
extern SoundListener sound_listeners[SOUND_LISTENERS];
extern SoundDeferredStop sound_deferredStops[SOUND_DEFERRED_STOPS];
extern s32 sound_deferredCount;
extern s32 sound_groupVolume;
extern s32 sound_groupTarget;
extern float sound_groupGlide;
extern u8* sound_variants;
extern u8 sound_mutedApplied;
extern u8 sound_mutedRequest;
extern u8 sound_defaultFxSend;
extern u8 sound_defaultGroup;
extern const SoundMaterialEntry sound_materialTable[SOUND_MATERIALS][SOUND_MATERIAL_USES];

// Voices.
s32 sound_start(s32 handle, s32 id, s32 volume, s32 pan, s32 cents, s32 effect, s32 group);
s32 sound_play(s32 id, s32 volume, s32 pan, s32 cents, s32 effect);
s32 sound_startAt(s32 handle, s32 id, s32 volume, s32 cents, s32 effect, s32 unused, s32 x, s32 y, s32 z, s32 near,
                  s32 far);
s32 sound_playAt(s32 id, s32 volume, s32 cents, s32 effect, s32 unused, s32 x, s32 y, s32 z, s32 near, s32 far);
void sound_stop(s32 handle);
void sound_stopDeferred(s32 handle);
s32 sound_isPlaying(s32 handle);
// A sound not loaded yet counts as looping (it may).
s32 sound_isLooping(s32 handle);
s32 sound_isIdPlaying(s32 id);
s32 sound_getId(s32 handle);
void sound_setParam(s32 handle, s32 type, s32 value);
void sound_updatePosition(s32 handle, s32 volume, s32 cents, s32 effect, s32 unused, s32 x, s32 y, s32 z, s32 near,
                          s32 far);
void sound_setPanFromPosition(s32 handle, s32 x, s32 y, s32 z);

// Managed requests.
s32 sound_queue(s32 id, s32 x, s32 y, s32 z, s32 volume, s32 far, s32 near, SoundRequestCallback callback, u32 owner,
                u32 key, u32 flags, s32 cents);
void sound_stopRequest(s32 id, s32 x, s32 y, s32 z, s32 far);
void sound_stopOwner(SoundRequestCallback callback, u32 owner, u32 key);
s32 sound_findRequest(SoundRequestCallback callback, s32 owner, s32 key);
s32 sound_findRequestByHandle(s32 handle, u32 owner, u32 key);
void sound_removeRequest(s32 index);
void sound_setRequestPitchVolume(SoundRequestCallback callback, u32 owner, u32 key, s32 volume, s32 cents);
void sound_rekeyRequests(SoundRequestCallback callback, u32 owner, u32 key, SoundRequestCallback newCallback,
                         u32 newOwner, u32 newKey);
void sound_updateRequests(SoundRequest* list, s32* count, s32 first, s32 end);

// Level, frame and supporting routines.
void sound_reset();
void sound_initLevel(s32 map);
void sound_update();
void sound_setMuted(s32 flag);
void sound_updateListeners();
s32 sound_pickVariant(s32 base, s32 count);
s32 sound_pickMaterialSound(u32 surface, s32* share, s32 use);
s32 sound_nearestListener(s32 x, s32 y, s32 z);
s32 sound_computeGainAt(s32 x, s32 y, s32 z, s32 near, s32 far, u8* pan);
void sound_gainAt(s32 x, s32 y, s32 z, s32 volume, s32 near, s32 far, SoundGain* out, s32 withPan);
// Direction deltas (source - the listener's position) and distance deltas
// (source - the listener's point); pan may be null.
s32 sound_gainFromDistance(s32 dx2, s32 dy2, s32 dz2, s32 dx1, s32 dy1, s32 dz1, float heading, s32 near, s32 far,
                           u8* pan, s32* distance);
// -1 when the path has no points.
s32 sound_gainAlongPath(const SoundRequest* request, s32 near, s32 far, u8* pan, s32* distance);
// The point of a path (count > 0) that sounds for a listener at p.
void sound_pathSource(const SpawnPathPoint* path, s32 count, s32 px, s32 py, s32 pz, s32 source[3]);
u8 sound_panFromDirection(s32 angleOffset, s32 x, s32 z);
// The pan byte for a relative angle in 256ths of a turn.
u8 sound_panFromAngle(s32 t);

// Stops the playing sound effects of class 1 (the started ones).
void sound_stopAllClass();
