// The hopping screen marker: a small screen splat that cutscenes move sideways.

#include "game/Effects/HopMarker/hopmarker.h"

#include <cmath>
#include <cstring>

#include "game/Effects/Splat/splat.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/core/view.h"
#include "game/flow/lifecycle.h"
#include "game/particles/particle.h"
#include "port_calltrace.h"

// Runs a small splat that waits off screen, hops in an arc to a given screen x and throws drops as
// it lands. Spawning leaves the marker at rest; a broadcast message then stores the start and
// distance and sets the hopping bit, and the marker's update carries the hop out until it clears
// that bit. The drops are splats of their own with their own update, which makes them fall and
// bounce. Screen y grows downward here, so a smaller y is higher.
enum : s32 {
    MARKER_SPRITE = 193,
    MARKER_FLAGS = SPLAT_TIMED | SPLAT_ONE_VIEW | SPLAT_LATE_KIND,
    DROP_FLAGS = SPLAT_TIMED | SPLAT_FADE | SPLAT_ONE_VIEW | SPLAT_LATE_KIND,
    DROP_PICKER = 2,
    HOPPING = 1,
};

static const float MARKER_START_X = -300.0f, MARKER_LINE_Y = 72.0f, MARKER_HALF_SIZE = 7.5f;
static const float HOP_RATE = 0.19f, HOP_HEIGHT = 17.5f, DROP_FLOOR_BELOW = 15.0f;
static const float BOUNCE_UP = 0.15f, BOUNCE_ALONG = 0.3f;

static HopMarkerData* markerOf(Splat* s) { return (HopMarkerData*)s->extra; }
static HopDropData* dropOf(Splat* s) { return (HopDropData*)s->extra; }

// What the marker and its drops share from the render word on.
static void hop_renderFields(SplatTemplate* t) {
    // Expects a template already cleared to zero. Position, size, image, timer, flags and the
    // first colour are left to the spawner.
    memset(t->colour2, 255, 4);
    t->intensity = 255;
    t->renderBits = 0;
    t->geometryClear = 0x00200004;
    t->geometrySet = 0x009F0601;
    t->renderPreset = 23;
    t->combinePreset = 68;
    t->renderBits2 = 128;
    t->renderBits3 = 32;
    t->primMode = 0;
    t->envMode = 10;
    t->view = (u8)playerCountMinusOne;
    t->sScale = t->tScale = 1.0f;
    t->sOffset = t->tOffset = 0.0f;
}

void fx_spawnHopMarker(s32 timer, s32 ownerTag, s32 list) {
    SplatTemplate t;
    memset(&t, 0, sizeof t);
    t.x = MARKER_START_X;
    t.y = MARKER_LINE_Y;
    t.halfWidth = t.halfHeight = MARKER_HALF_SIZE;
    t.image = MARKER_SPRITE;
    t.timer = (s16)timer;
    t.flags = MARKER_FLAGS;
    t.fadeStart = 1;
    t.fadeRate = 255;
    t.type = HOPMARKER_TYPE;
    memset(t.colour, 255, 4);
    hop_renderFields(&t);
    Splat* s = splat_spawnUnlessNear(&t, HOPMARKER_HANDLER, nullptr, 0, sizeof(HopMarkerData), ownerTag, list);
    if (s == nullptr) return;
    HopMarkerData* d = markerOf(s);
    // With the hopping bit clear the update returns early, so the marker stays put until a message
    // arrives.
    d->flags = 0;
    d->t = 0.0f;
    d->startX = MARKER_START_X;
    d->dx = 0.0f;
}

void fx_hopMarkersTo(float x) {
    float data = x;
    splat_broadcast(HOPMARKER_MSG_HOP, &data);
}

void hopmarker_onMessage(Splat* s, void* data, s32 message) {
    if (message != HOPMARKER_MSG_HOP || data == nullptr) return;
    float to;
    memcpy(&to, data, sizeof to);
    HopMarkerData* d = markerOf(s);
    d->flags |= HOPPING;
    // A message during a hop starts over from the current x, so x does not jump. From -300 to 100,
    // dx is 400 and one update at frame time 1 gives -300 + 0.19 * 400 = -224.
    d->t = 0.0f;
    d->startX = s->t.x;
    d->dx = to - d->startX;
}

// One bright drop thrown upward from where the marker lands.
static void hop_spawnDrop(Splat* marker) {
    SplatTemplate t;
    memset(&t, 0, sizeof t);
    t.x = marker->t.x;
    t.y = marker->t.y;
    t.halfWidth = t.halfHeight = 1.7f + math_randomUnit() * 1.79f;
    t.image = (u8)SpritePickerTable[DROP_PICKER]();
    t.timer = (s16)(30 + math_randomBelow(26));
    t.flags = DROP_FLAGS;
    if (port_traced_random_next() & 1) t.flags |= SPLAT_MIRROR_S;
    if (port_traced_random_next() & 1) t.flags |= SPLAT_MIRROR_T;
    t.fadeStart = 12;
    t.fadeRate = 21;
    t.colour[0] = t.colour[1] = 255;
    t.colour[2] = (u8)(155 + math_randomBelow(101));
    t.colour[3] = 255;
    hop_renderFields(&t);
    Splat* s = splat_spawnUnlessNear(&t, HOPDROP_HANDLER, nullptr, 0, sizeof(HopDropData), marker->head.ownerTag,
                                     marker->head.list);
    if (s == nullptr) return;
    HopDropData* d = dropOf(s);
    const float length = 2.5f + math_randomUnit() * 2.0f;
    // A byte angle from 96 to 160, centred on 128 (half a turn), so a drop leaves within 45
    // degrees of straight up.
    const s32 angle = 96 + (s32)math_randomBelow(65);
    math_polarXZByte(angle, &d->vx, &d->vy, length);
    d->gravity = 0.404f + math_randomUnit() * 0.333f;
    d->floorY = marker->t.y + DROP_FLOOR_BELOW;
}

s32 hopmarker_update(Splat* s) {
    HopMarkerData* d = markerOf(s);
    if ((d->flags & HOPPING) == 0) return 1;
    d->t += HOP_RATE * game_frameTime;
    // At frame time 1 the sixth step reaches 1.14. Cutting it to 1 puts x on the target and brings
    // y back to the line.
    if (d->t >= 1.0f) {
        d->flags &= (u8)~HOPPING;
        d->t = 1.0f;
        const s32 drops = 2 + (s32)math_randomBelow(4);
        // Runs before the new position is written, so the drops start from the marker's place in
        // the previous update.
        for (s32 i = 0; i < drops; i++) hop_spawnDrop(s);
    }
    s->t.x = d->startX + d->t * d->dx;
    s->t.y = MARKER_LINE_Y - HOP_HEIGHT * math_sinf(MATH_PI * d->t);
    return 1;
}

s32 hopdrop_update(Splat* s) {
    HopDropData* d = dropOf(s);
    const float f = game_frameTime;
    const float y = s->t.y + d->vy * f + 0.5f * d->gravity * f * f;
    d->vy += d->gravity * f;
    s->t.x += d->vx * f;
    if (y > d->floorY) {
        s->t.y = d->floorY;
        d->vx *= BOUNCE_ALONG;
        // The speed already includes this step's gravity. A drop landing at 4 leaves upward at 0.6
        // and keeps 30 percent of its sideways speed.
        d->vy = -BOUNCE_UP * fabsf(d->vy);
    } else {
        s->t.y = y;
    }
    return 1;
}
