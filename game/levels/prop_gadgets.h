// Prop behaviours written for particular levels: a gate that follows a
// character's animation, a launcher that carries a player along an arc,
// platforms that tip under a
// rider with each map's geometry, a lift that doubles as a hook lowering a
// hanging player on map 10, and props that follow another prop or a
// character. Riders are player characters whose behaviour record holds the
// ride state (jumpLock: 0 free, 1 mounted and waiting, 2 carried, 3 held in
// place, 4 held time over) and the ride point the prop sets every frame.
#pragma once

#include "game/core/prop.h"
#include "port.h"

enum : u8 {
    RIDE_FREE = 0,
    RIDE_MOUNTED = 1,
    RIDE_CARRIED = 2,
    RIDE_HELD = 3,
    RIDE_HELD_OVER = 4,
};

// One row of the tipping platforms' table, by map.
struct TippingPlatformRow {
    u8 map;
    u8 variant;        // 8, or 0: taken from state bit 3
    s16 tipAngle;
    s16 point[3];      // the ride point in the prop's frame
    s16 radius;
    s16 startSound;
    s16 pad;
};
static_assert(sizeof(TippingPlatformRow) == 16);

// The world position of `offset` turned by the prop's rotX then rotY plus its
// position; map 53's model 6 of its set rides on the prop with id 253 instead.
void prop_ridePoint(Prop* prop, float out[3], const float offset[3]);
// Turns rotY to face the first player's view position.
void prop_facePlayer(Prop* prop);

void prop_updateGate(Prop* prop);              // kind 8
void prop_updateLauncher(Prop* prop);          // kind 66
void prop_updateTippingPlatform(Prop* prop);   // kind 78
void prop_updateFacingLift(Prop* prop);        // kind 12
void prop_updateAttachToProp(Prop* prop);      // kind 61
void prop_updateFollowProp(Prop* prop);        // kind 83
void prop_updateFollowCharacter(Prop* prop);   // kind 86
