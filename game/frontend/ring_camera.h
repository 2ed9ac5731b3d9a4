// The main menu's camera: player 0 stands at the centre of a ring of menu
// stations (the single-player ring of 6 and the multiplayer ring of 8
// waypoints of the menu map), turns from station to station, and flies along
// a waypoint route into a station when the player confirms; arriving opens
// the station's screen, and flying all the way into station 0 switches to the
// other ring. Each station has its songs, and the props of a single-player
// station open and close with the flight.
#pragma once

#include "port.h"

enum : s32 {
    RING_GROUPS = 2,
    RING_MAX_STATIONS = 8,
    RING_SP_STATIONS = 6,   // menu numbers of the single-player ring
    RING_NO_PROP = 255,
    RING_ROUTE_MAX = 32,    // waypoints of one flight route at most
    RING_SWITCH_STATION = 0,
};

// The rings' fixed data, by group (0 single-player, 1 multiplayer).
struct RingTable {
    s32 size;
    u8 centreId;
    u8 stationIds[RING_MAX_STATIONS];
    float approachSpeed[RING_MAX_STATIONS];  // per tick
    u8 songIn[RING_MAX_STATIONS];            // flying in
    u8 songOut[RING_MAX_STATIONS];           // flying back out
};
extern const RingTable frontend_rings[RING_GROUPS];

// The single-player ring's stations by menu number: the approach damping,
// the props' open and close thresholds (percent of the flight) and the two
// props' ids (255: none).
struct RingStationProps {
    float damping;
    s8 openAt, closeAt;
    u8 firstProp, secondProp;
};
extern const RingStationProps frontend_ringStations[RING_SP_STATIONS];
// The multiplayer ring's station-to-menu-number map.
extern const s8 frontend_ringMenuNumbers[RING_MAX_STATIONS];

// The song that the next song change replaces.
extern u8 frontend_menuSong;

// Props of the menu map that show which ring is current.
enum : u8 {
    RING_PROP_SP_SIGN = 246,
    RING_PROP_MP_SIGN = 247,
    RING_PROP_RING = 248,
};

// The menu camera's step for `player` (the movement state's per-frame call).
void frontend_playerStateStep(s32 player);
// Start-up step of the main page: opens the props of the station faced.
void frontend_openMenuProps();
// The flight route of the station waypoint `station` from the centre: the
// centre, the station, then from each node the first link that does not lead
// back, at most `room` waypoint indices; returns how many.
s32 frontend_ringRoute(s32 centre, s32 station, u8* route, s32 room);
