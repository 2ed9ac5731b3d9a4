// Placements: the invisible volumes a level puts in its world (trigger zones,
// sound and music zones, liquids, exits, cutscene triggers, emitters).
#pragma once

#include <cstddef>

#include "port.h"

// One record of the level's placement asset (3/12/level/5), 52 bytes.
// Bytes 20 to 23 are single bytes; the rest are halfwords and words,
// big-endian in the ROM and native once loaded.
struct Placement {
    s16 x;           // 0
    s16 y;           // 2: base height of the volume
    s16 z;           // 4
    s16 sizeA;       // 6: radius, or half-width along the local x axis
    s16 sizeB;       // 8: height above the base
    s16 sizeC;       // 10: half-depth along the local z axis
    float pitch;     // 12: degrees, about the x axis
    float yaw;       // 16: degrees, about the y axis
    u8 state;        // 20: 0 enabled, 1 disabled
    u8 kindShape;    // 21: kind in bits 2..7, shape in bits 0..1
    u8 flags;        // 22
    u8 subKind;      // 23
    u32 valueA;      // 24
    u32 valueB;      // 28
    u32 valueC;      // 32
    float sinPitch;  // 36: filled at load
    float cosPitch;  // 40
    float sinYaw;    // 44
    float cosYaw;    // 48
};
static_assert(sizeof(Placement) == 52);
static_assert(offsetof(Placement, pitch) == 12);
static_assert(offsetof(Placement, state) == 20);
static_assert(offsetof(Placement, subKind) == 23);
static_assert(offsetof(Placement, valueA) == 24);
static_assert(offsetof(Placement, cosYaw) == 48);

struct Character;
struct Player;

enum : s32 {
    PLACEMENT_RECORD_SIZE = 52,
    PLACEMENT_CODE_MASK = 0xFFF,  // message targets and script codes carry the index here
    // The tracking sets hold this many bits: placements from this index on
    // take no part in tracking and bounds.
    PLACEMENT_TRACKED_MAX = 192,
    PLACEMENT_SET_WORDS = PLACEMENT_TRACKED_MAX / 64,
    PLACEMENT_ZONE_SLOTS = 16,  // character slots that keep zone bits and a hint
};

// State byte.
enum : u8 {
    PLACEMENT_ENABLED = 0,
    PLACEMENT_DISABLED = 1,
};

// Flags byte.
enum : u8 {
    PLACEMENT_FLAG_HEIGHT_TEST = 0x1,  // only while the block is at most 5 above its floor
    PLACEMENT_FLAG_UNTRACKED = 0x4,    // never tracked per character
    PLACEMENT_FLAG_ALWAYS = 0x8,       // tested on every character update
};

// The kinds (bits 2..7 of kindShape) that the zone passes act on.
enum : s32 {
    PLACEMENT_KIND_PLAYER = 0,
    PLACEMENT_KIND_CHARACTER_STATE = 1,
    PLACEMENT_KIND_SOUND = 2,
    PLACEMENT_KIND_MARKER = 3,
    PLACEMENT_KIND_SWARM = 4,
    PLACEMENT_KIND_LIQUID = 6,
    PLACEMENT_KIND_MUSIC_MIX = 7,
    PLACEMENT_KIND_LEVEL_LINK = 8,
    PLACEMENT_KIND_MESSAGE = 11,
    PLACEMENT_KIND_SPECIAL = 12,
    PLACEMENT_KIND_CUTSCENE = 13,
    PLACEMENT_KIND_MUSIC = 14,
    PLACEMENT_KIND_FX_SEND = 25,
};

enum : s32 {
    PLACEMENT_MARKER_OPEN_AREA = 11,  // kind 3 sub-kind: an open area the routes cut across
};

// A set of placements, bit i = placement i.
struct PlacementSet {
    u64 words[PLACEMENT_SET_WORDS];
};

// Per placement, made at load: the box-indexed placements whose boxes overlap
// this one's (itself included), their number, and the integer world box.
struct PlacementBounds {
    PlacementSet overlap;  // 0
    u8 overlapCount;       // 24
    u8 pad25;              // 25
    s16 minX, maxX;        // 26
    s16 minY, maxY;        // 30
    s16 minZ, maxZ;        // 34
};
static_assert(sizeof(PlacementBounds) == 40);
static_assert(offsetof(PlacementBounds, minX) == 26);

// What the volume tests read of the thing being tested: a Character, or a
// local block with the same fields.
struct ZoneBlock {
    float posX, posY, posZ;
    float prevX, prevY, prevZ;
    s16 radius;
    float floorY;
};
// The zone block of a player's eye: a point, its last position, radius 0.
ZoneBlock zone_viewBlock(const Player* player);

extern PlacementBounds* placement_bounds;
extern PlacementSet placement_alwaysTested;
extern PlacementSet placement_boxIndexed;
extern PlacementSet placement_slotZones[PLACEMENT_ZONE_SLOTS];
extern u16 placement_slotHints[PLACEMENT_ZONE_SLOTS];
extern Placement** placement_viewZones;
extern s32 placement_viewZoneCount;
extern u8 placement_hazardTick;

static inline s32 placement_kindOf(const Placement* p) { return p->kindShape >> 2; }
static inline s32 placement_shapeOf(const Placement* p) { return p->kindShape & 3; }
static inline bool placement_setHas(const PlacementSet* s, s32 i) { return (s->words[i >> 6] >> (i & 63)) & 1; }

// Loading and bounds.
void placement_load(s32 level);
void placement_buildBounds();
void placement_computeBox(const Placement* p, PlacementBounds* b);

// Volume tests; 0 inside, 1 outside.
s32 zone_containsBlock(const ZoneBlock* block, const Placement* p, s32 useRadius);
s32 zone_contains(const Character* ch, const Placement* p, s32 useRadius);
s32 zone_test(const Character* ch, const Placement* p, s32 useRadius);
s32 zone_query(s32 slot, s32 code);
s32 zone_anyOfListHolds(s32 slot, s32 count, const s32* codes);
s32 zone_findPlayerInside(s32 code);
s32 zone_testPlayerView(s32 player, s32 code);
s32 gate_isBehindPoint(const Placement* p, float x, float y, float z);
s32 gate_isBehindCharacter(s32 slot, s32 code);
s32 gate_isBehindPlayer(s32 player, s32 code);
// The names the message system and the scripts use for the same tests.
s32 zone_firstPlayerIn(s32 code);
s32 zone_playerPositionIn(s32 player, s32 code);
s32 zone_characterBehindPlane(s32 slot, s32 code);
s32 zone_playerBehindPlane(s32 player, s32 code);

// Searches.
Placement* placement_findContaining(s32 kind, s32 subKind, float x, float y, float z);
s32 placement_anyContaining(s32 subKind, float x, float y, float z);
s32 placement_containsPoint(const Placement* p, float x, float y, float z);
s32 placement_segmentHitsCylinder(const Placement* p, const float* from, const float* to, float* out);
s32 cylinder_segmentEntry(const Placement* p, const float* from, const float* to, float* out);

// Passes.
void placement_updateForCharacter(Character* ch);
void placement_applyKind8Zones(Character* ch);
// A kind-12 sub-kind-8 zone holds the character: the effect sprites hear it.
void zoneHook_kind12Sub8(Character* ch, Placement* placement);
void placement_updateAll(u32 frameTicks);
void placement_liquidPass();
void placement_updateMarkers();
void placement_updateViewZones(Player* player);
void placement_startSound(Placement* p);
void placement_soundRefresh(Placement* p);

// Setters and getters (index = code & 0xFFF).
void placement_setState(s32 code, s32 state);
void placement_setValues(s32 code, s32 valueA, s32 subKind);
void placement_setFields(s32 index, s32 mask, s32 subKind, s32 valueA, s32 valueB, s32 valueC);
void placement_set(s32 index, s32 x, s32 y, s32 z);
Placement* placement_getFields(s32 index, s32* subKind, s32* valueA, s32* valueB, s32* valueC);
