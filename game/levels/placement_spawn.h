// What a level's placements make at level load: lights, the ambient and
// level colours and the two placement lists (placement_spawnAll), then the
// kind handlers' tasks, spawners, ropes and objects (placement_runTypeHandlers).
#pragma once

#include "game/core/math_vec.h"
#include "port.h"

struct Placement;

// {next, placement}: one node per kind-15 or kind-24 placement, newest first.
struct PlacementListNode {
    PlacementListNode* next;
    Placement* placement;
};
static_assert(sizeof(PlacementListNode) == 8);

// One node per tremor zone (kind 3 sub-kind 9), newest first.
struct TremorZone {
    Placement* placement;
    float volume;
    float area;
    TremorZone* next;
};
static_assert(sizeof(TremorZone) == 16);

enum : s32 {
    PLACEMENT_KINDS = 28,
    PLACEMENT_KIND3_SUBKINDS = 23,
    PLACEMENT_KIND12_SUBKINDS = 11,
    PLACEMENT_K12S9_ACTIONS = 12,
    PLACEMENT_K12S9S5_ROWS = 2,
    PLACEMENT_PROP_GROUPS = 8,       // rows of the prop id table
    PLACEMENT_PROPS_PER_GROUP = 8,
    PLACEMENT_CLASS_TYPES = 5,       // object types of a kind-17 placement
    PLACEMENT_AREA_EFFECT_ROWS = 2,
    PLACEMENT_MARKERS = 2,
    PLACEMENT_GATES = 3,
    PLACEMENT_SLOTS = 6,
    PLACEMENT_NODE_TAG = 1,  // the level's tag: list nodes live until the next level load
};

// Kinds of the level-load table.
enum : s32 {
    PLACEMENT_KIND_LIGHT = 9,
    PLACEMENT_KIND_AMBIENT = 10,
    PLACEMENT_KIND_LIST15 = 15,
    PLACEMENT_KIND_LEVEL_COLOURS = 16,
    PLACEMENT_KIND_LIST24 = 24,
};

typedef s32 (*PlacementHandlerFn)(Placement* p);

extern PlacementListNode* placementList15;
extern PlacementListNode* placementList24;
extern TremorZone* tremorZoneList;
extern float tremorZoneArea;
extern Placement* placement_markers[PLACEMENT_MARKERS];
extern Placement* placement_slots[PLACEMENT_SLOTS];
extern u8 placement_levelFlag;

extern const PlacementHandlerFn PlacementKindTable[PLACEMENT_KINDS];
extern const PlacementHandlerFn PlacementKind3Table[PLACEMENT_KIND3_SUBKINDS];
extern const PlacementHandlerFn PlacementKind12Table[PLACEMENT_KIND12_SUBKINDS];
extern const PlacementHandlerFn PlacementK12S9Table[PLACEMENT_K12S9_ACTIONS];
extern const PlacementHandlerFn PlacementK12S9S5Table[PLACEMENT_K12S9S5_ROWS];

void placement_resetLists();
// The argument is the cylinder-set count the level load hands on; every
// placement is spawned whatever it says.
void placement_spawnAll(s32 cylinderSets);
void placement_spawn(s32 index);
void placement_runTypeHandlers();

// The point `length` up from the placement's position along its two angles.
void placement_pointUp(const Placement* p, float length, Vec3f* out);
