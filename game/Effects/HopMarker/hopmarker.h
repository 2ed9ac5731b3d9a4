// The hopping screen marker: a small screen splat that cutscenes move
// sideways. It waits off screen, hops along a low arc to the screen x a
// cutscene gives, and on landing throws a few bright drops that fall and
// bounce. Splat handler 12 moves the marker, 13 a drop; splat type 8 takes
// the hop message.
#pragma once

#include <cstddef>

#include "port.h"

struct Splat;

enum : s32 {
    HOPMARKER_HANDLER = 12,
    HOPDROP_HANDLER = 13,
    HOPMARKER_TYPE = 8,
    HOPMARKER_MSG_HOP = 82,  // data: the f32 screen x to hop to
};

struct HopMarkerData {
    u8 flags;      // 0: bit 0 hopping
    u8 spare[3];
    float t;       // 4: progress of the hop, 0..1
    float startX;  // 8
    float dx;      // 12: target x - startX
};
static_assert(offsetof(HopMarkerData, t) == 4);
static_assert(sizeof(HopMarkerData) == 16);

struct HopDropData {
    float vx, vy;    // screen units a unit of frame time
    float gravity;
    float floorY;    // where the drop bounces
};
static_assert(sizeof(HopDropData) == 16);

// The marker, waiting at (-300, 72) for `timer` ticks; nothing when the splat
// is refused.
void fx_spawnHopMarker(s32 timer, s32 ownerTag, s32 list);
// Every marker hops to screen x.
void fx_hopMarkersTo(float x);

void hopmarker_onMessage(Splat* s, void* data, s32 message);
s32 hopmarker_update(Splat* s);
s32 hopdrop_update(Splat* s);
