// Placement spawning at level load. placement_spawn makes what a placement
// is at once (a light, an ambient or level colour, a list entry);
// placement_runTypeHandlers later runs the kind handlers, which make the
// timed tasks, spawners, ropes and world objects that live in the volumes.
// Indexes read from placement data (group rows, object types, table rows,
// divisors) are checked before use: a bad one skips its step.
#include "game/core/math_random.h"
#include "game/levels/placement_spawn.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "game/characters/character.h"
#include "game/collision/collision_nodes.h"
#include "game/collision/collision_world.h"
#include "game/core/heap.h"
#include "game/core/math_trig.h"
#include "game/core/placement_geometry.h"
#include "game/core/timed_task.h"
#include "game/core/view.h"
#include "game/Effects/Ambient/ambient.h"
#include "game/Effects/Siege/siege.h"
#include "game/collision/collision_ground.h"
#include "game/core/math_vec.h"
#include "game/Effects/Fountain/fountain.h"
#include "game/Effects/Pickup/pickup.h"
#include "game/Effects/TextureScroll/texscroll.h"
#include "game/objects/rope.h"
#include "game/objects/viewfx.h"
#include "game/objects/tremor.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/lifecycle.h"
#include "game/flow/tasklist.h"
#include "game/levels/arc_zones.h"
#include "game/levels/area_spawner.h"
#include "game/levels/effect_presets.h"
#include "game/levels/level_setup.h"
#include "game/levels/beam.h"
#include "game/levels/glare.h"
#include "game/levels/placement_emitters.h"
#include "game/levels/prop_find.h"
#include "game/Effects/Light/light.h"
#include "game/Effects/fxsprite.h"
#include "game/Effects/Streamer/streamer.h"
#include "game/Effects/Impact/shot_impact.h"
#include "game/objects/splat_events.h"
#include "game/core/math_vec.h"
#include "game/objects/weapons/explosion.h"
#include "game/Effects/ColourFrameBuffer/colourfb.h"
#include "game/objects/burst_model.h"
#include "game/objects/fxpresets.h"
#include "game/objects/jointfx.h"
#include "game/objects/spritespray.h"
#include "game/objects/screenimg.h"
#include "game/objects/viewfx.h"
#include "game/objects/curvefx.h"
#include "game/Effects/CutsceneFx/cutscenefx.h"
#include "game/objects/chartasks.h"
#include "game/Effects/Gunfire/spritefx_callbacks.h"
#include "game/sound/sound_character.h"
#include "game/levels/placement.h"
#include "game/objects/arcfx.h"
#include "game/objects/effectarea.h"
#include "game/particles/lighting_state.h"
#include "port.h"
#include "game/particles/lighting.h"
#include "game/sound/sound_effects.h"
#include "port_calltrace.h"
#include "port_ram.h"

// Turns placement records into running things: lights, colours, list nodes, tasks, ropes and
// sprites. placement_spawn handles its kinds in a switch, while placement_runTypeHandlers goes
// through PlacementKindTable, where kinds 3 and 12 branch again by sub-kind and one sub-kind of
// kind 12 branches once more by values A and B. The task handlers share a pattern: makeTask gives
// a zeroed block and a DataWriter fills it in the order the task expects. Many blocks keep a
// pointer to the placement, so the records must outlive the tasks. placement_resetLists has to run
// before the spawning, which adds to the lists and lighting state it clears.
GAME_BSS2 PlacementListNode* placementList15;
GAME_BSS2 PlacementListNode* placementList24;
GAME_BSS2 TremorZone* tremorZoneList;
// Sum of the areas of all zones in tremorZoneList; placement_addTremorZone changes both together.
GAME_BSS2 float tremorZoneArea;
GAME_BSS2 Placement* placement_markers[PLACEMENT_MARKERS];
GAME_BSS2 Placement* placement_slots[PLACEMENT_SLOTS];
GAME_BSS2 u8 placement_levelFlag;

namespace {


enum : s32 {
    TASK_LIFE = 300,
    LIGHT_PRESET_LAST = 88,
    SMALL_PRESET_LAST = 5,
    LIST_LEVEL = 1,
    OWNER_NONE = 255,
};

// ---- Helpers ----

inline void setHandled(Placement* p) { p->flags |= PLACEMENT_FLAG_UNTRACKED; }
// Byte 0 is the lowest: byte 1 of 0x11223344 is 0x33.
inline u32 byteOf(u32 v, s32 n) { return (v >> (8 * n)) & 0xFF; }

// Finds the collision node under the placement by x and z alone; its height plays no part. Area 0
// is selected for the search and is left selected afterwards. The result can be null.
CollisionNode* nodeOf(const Placement* p) {
    collision_selectAreaTraced(0);
    return collision_findNode(p->x, p->z);
}

// Writes a task's data block field by field, in record order.
struct DataWriter {
    u8* at;
    u8* end;
    template <typename T>
    void put(T v) {
        if (at + sizeof v > end) port_fatal("placement task data: block overflows its %u bytes", 0u);
        memcpy(at, &v, sizeof v);
        at += sizeof v;
    }
    // Pointers take 32 bits in a block, which keeps the record offsets fixed but needs addresses
    // that fit in that size.
    void putPtr(const void* p) { put<u32>((u32)(uintptr_t)p); }
};

// A task of the kind handlers: timer 300, no expiry, the update given, not
// counting down; its data cleared, then filled by the caller.
TimedTask* makeTask(s32 update, s32 taskKind, u32 bytes, s32 list, DataWriter* w) {
    TimedTask* t = task_createSimple(TASK_LIFE, -1, update, 0, taskKind, bytes, OWNER_NONE, list);
    if (t == nullptr) return nullptr;
    memset(t->data, 0, bytes);
    w->at = t->data;
    w->end = t->data + bytes;
    return t;
}

// ---- Kind 3 ----

// The area-effect table that value A picks a row of is level data that no
// description gives: no row, so no spawner starts.
static const AreaEffectRow* placement_areaEffectRow(u32 index) {
    (void)index;
    port_left_out("placement_areaEffectRow");
    return nullptr;
}

enum : s32 {
    AREA_SOUND = 77,
    AREA_SOUND_VOLUME = 24000,
    AREA_SOUND_FAR = 1000,
    AREA_SOUND_NEAR = 300,
};

s32 placement_spawnAreaEffect(Placement* p) {
    setHandled(p);
    const AreaEffectRow* row = placement_areaEffectRow(p->valueA);
    if (row == nullptr) return 1;
    float area, top;
    switch (placement_shapeOf(p)) {
    case PLACEMENT_CYLINDER:
    case PLACEMENT_SPHERE:
        area = MATH_PI * p->sizeA * p->sizeA;
        top = (float)(p->y + p->sizeB);
        break;
    case PLACEMENT_BOX:
        // The sizes are half extents, so the footprint is twice A by twice C: 100 and 50 give
        // 20000.
        area = 4.0f * p->sizeA * p->sizeC;
        top = (float)(p->y + p->sizeB);
        break;
    // Shapes without a footprint here fall back to an area of 1 and a top of 1000.
    default:
        area = 1.0f;
        top = 1000.0f;
        break;
    }
    TimedTask* t = areafx_startSpawner(p, area, top, row, (row->flags & AREA_ROW_NODE) ? nodeOf(p) : nullptr, 0,
                                       OWNER_NONE, 0);
    if (t == nullptr) return 1;
    if (row->flags & AREA_ROW_SOUND)
        ((AreaFxSpawner*)t->data)->sound = (u16)sound_queue(AREA_SOUND, p->x, p->y, p->z, AREA_SOUND_VOLUME,
                                                             AREA_SOUND_FAR, AREA_SOUND_NEAR, nullptr, 0, 0, 0, 0);
    return 1;
}

// The placement's up axis (0, length, 0) turned about x by its first angle,
// then about y by its second.
void upAxis(const Placement* p, float length, Vec3f* out) {
    out->x = length * p->sinPitch * p->sinYaw;
    out->y = length * p->cosPitch;
    out->z = length * p->sinPitch * p->cosYaw;
}

// The point `length` up from the position along the placement's two angles.
void pointUp(const Placement* p, float length, Vec3f* out) {
    Vec3f d;
    upAxis(p, length, &d);
    out->x = p->x + d.x;
    out->y = p->y + d.y;
    out->z = p->z + d.z;
}

// Handed to rope_create through a cast, so the order and offsets of the fields are fixed: top at
// 4, bottom at 16, length at 28.
struct RopeRecord {
    u8 id;
    u8 pad[3];
    float top[3];
    float bottom[3];
    float length;
    u8 pad32[4];
};
static_assert(sizeof(RopeRecord) == 36);

s32 placement_spawnRope(Placement* p) {
    u32 map = game_currentMap;
    // On these three maps the lowest rope numbers are not made here: 0 to 5 on map 11, 0 to 6 on
    // map 44, and 0 and 1 on map 38.
    if ((map == 11 && p->valueA < 6) || (map == 44 && p->valueA < 7) || (map == 38 && p->valueA < 2)) return 1;
    Vec3f end;
    pointUp(p, (float)p->sizeB, &end);
    Vec3f start = {(float)p->x, (float)p->y, (float)p->z};
    // The angles can point the rope downwards, so the ends are sorted by height. At equal height
    // the placement's own position counts as the top.
    const Vec3f* hi = end.y > start.y ? &end : &start;
    const Vec3f* lo = end.y > start.y ? &start : &end;
    RopeRecord r;
    memset(&r, 0, sizeof r);
    r.id = (u8)p->valueA;
    memcpy(r.top, hi, 12);
    memcpy(r.bottom, lo, 12);
    // The length is the vertical drop, not the distance between the ends: a height of 500 pitched
    // by 60 degrees gives 250.
    r.length = hi->y - lo->y;
    rope_create((const RopeParams*)&r, 0);
    return 1;
}

s32 placement_spawnVolumeTask6(Placement* p) {
    setHandled(p);
    p->state = PLACEMENT_DISABLED;
    dbobj_registerArcZones();
    DataWriter w;
    TimedTask* t = makeTask(60, 45, 72, 0, &w);
    if (t == nullptr) return 1;
    w.putPtr(p);
    w.put<u32>(0);
    w.put<s16>(-1);
    w.put<s16>(0);
    w.put((float)p->x);
    w.put((float)p->y);
    w.put((float)p->z);
    w.put((float)p->sizeA);
    w.put((float)p->sizeB);
    w.put(-10000.0f);
    // The writer stands at byte 36 here. The jump leaves bytes 36 to 67 at zero and puts the node
    // in the last four of the 72.
    w.at = t->data + 68;
    w.putPtr(nodeOf(p));
    return 1;
}

s32 placement_spawnEmitter(Placement* p) {
    setHandled(p);
    // Progress bit 138 turns these emitters off on map 19, and the next test does so while
    // cutscene slots 15 to 17 play.
    if (progress_isSet(17 * 8 + 2) && game_currentMap == 19) return 1;
    if (cutscene_running == 1 && cutscene_slotNumber >= 15 && cutscene_slotNumber <= 17) return 1;
    if (p->valueA >= PLACEMENT_EMITTERS) return 1;
    // Value A was checked against the table size above. Value B counts thousandths, so 1500 passes
    // 1.5.
    placementEmitterTable[p->valueA](p, (float)p->valueB * 0.001f);
    return 1;
}

// Adds the zone at the head of the list and its area to the running total. If the allocation
// fails, neither changes, so the total keeps matching the list.
s32 placement_addTremorZone(Placement* p) {
    TremorZone* z = (TremorZone*)heap_alloc(sizeof(TremorZone), PLACEMENT_NODE_TAG, 2, 0, HEAP_MODE_NULL);
    if (z == nullptr) return 1;
    z->placement = p;
    z->volume = placement_volume(p);
    z->area = placement_area(p);
    z->next = tremorZoneList;
    tremorZoneList = z;
    tremorZoneArea += z->area;
    return 1;
}

s32 placement_spawnAreaTask89(Placement* p) {
    CollisionNode* node = nodeOf(p);
    // Checked before the task is made, so no task starts without a node. placement_spawnAreaTask33
    // and placement_spawnAreaTask68 store the result unchecked instead.
    if (node == nullptr) return 1;
    DataWriter w;
    if (makeTask(89, 0, 16, 0, &w) == nullptr) return 1;
    w.putPtr(p);
    w.put(placement_area(p));
    w.putPtr(node);
    w.put<u32>(0);
    return 1;
}

s32 placement_spawnGroundModel(Placement* p) {
    setHandled(p);
    // Only the low byte counts, and 0 means one model, so both 0 and 256 give 1.
    s32 count = (s32)(p->valueA & 0xFF);
    if (count == 0) count = 1;
    const float at[3] = {(float)p->x, (float)p->y, (float)p->z};
    modelfx_spawnOnGround(at, count, (s32)(p->valueB & 0xFF), 1, p->yaw);
    return 1;
}

// A flickering sprite standing at the placement, as wide as its radius and as
// high as its height (the burst's other values are the effects' common ones).
enum : s32 {
    SPRITE_BURST_BUILDER = 10,
    SPRITE_BURST_OWNER_NONE = 255,
    SPRITE_BURST_LIST = 1,
};

s32 placement_spawnSpriteBurst(Placement* p) {
    setHandled(p);
    FlickerSpriteParams f;
    // The structure starts uninitialised, so the common values go in first and the placement's
    // position and sizes are written after them.
    fxutil_flickerCommon(&f);
    f.position = {(float)p->x, (float)p->y, (float)p->z};
    fxutil_flickerSizes(&f, (float)p->sizeA, (float)p->sizeB);
    burst_fxSpritesRandom(&f, SPRITE_BURST_BUILDER, 0, 0, SPRITE_BURST_OWNER_NONE, SPRITE_BURST_LIST);
    return 1;
}

s32 placement_setMarker(Placement* p) {
    setHandled(p);
    // An index beyond the table is ignored. When two placements share an index, the later record
    // replaces the earlier one.
    if (p->valueA < PLACEMENT_MARKERS) placement_markers[p->valueA] = p;
    return 1;
}

s32 placement_spawnAreaTask33(Placement* p) {
    setHandled(p);
    DataWriter w;
    // Of the 52 bytes only the first 16 are filled here; the rest stay zero from makeTask.
    if (makeTask(33, 0, 52, 1, &w) == nullptr) return 1;
    w.putPtr(p);
    w.put(placement_area(p));
    w.put<u32>(0);
    w.putPtr(nodeOf(p));
    return 1;
}

s32 placement_spawnTask38(Placement* p) {
    setHandled(p);
    DataWriter w;
    if (makeTask(38, 36, 12, 0, &w) == nullptr) return 1;
    // In this block the placement pointer is the second word, after a zero, unlike the area tasks,
    // where it comes first.
    w.put<u32>(0);
    w.putPtr(p);
    w.put<u8>(1);
    return 1;
}

s32 placement_setGate(Placement* p) {
    setHandled(p);
    u32 slot = p->valueA & 0xFF;
    if (slot < PLACEMENT_GATES) level_gateBlock[slot] = p;
    return 1;
}

s32 placement_spawnAreaTask68(Placement* p) {
    p->state = PLACEMENT_DISABLED;
    setHandled(p);
    dbobj_registerArcZones();
    DataWriter w;
    if (makeTask(68, 47, 16, 0, &w) == nullptr) return 1;
    w.putPtr(p);
    w.put(placement_area(p));
    w.putPtr(nodeOf(p));
    w.put<u32>(0);
    return 1;
}

// A level area along the placement's yaw, over twice the radius, centred on
// the position.
s32 placement_spawnLevelArea(Placement* p) {
    setHandled(p);
    // Turns degrees into 256ths of a circle and steps back a quarter turn: yaw 90 gives 0, and yaw
    // 0 gives -64, which the mask wraps to 192.
    s32 angle = ((s32)(p->yaw * 256.0f / 360.0f) - 64) & 0xFF;
    float dx, dz;
    math_polarXZByte(angle, &dx, &dz, (float)p->sizeA);
    LevelAreaBlock b;
    memset(&b, 0, sizeof b);
    b.yawBase = (u8)angle;
    // The offset reaches from the centre to one end, so the corner is the centre minus it and the
    // size is twice it. The vertical size is not set and stays 0.
    b.corner[0] = p->x - dx;
    b.corner[1] = (float)p->y;
    b.corner[2] = p->z - dz;
    b.size[0] = 2.0f * dx;
    b.size[2] = 2.0f * dz;
    fx_createLevelArea(&b, (s32)(p->valueA & 0xFF));
    return 1;
}

s32 placement_kind3Dispatch(Placement* p) {
    // A sub-kind past the table or without a handler does nothing. The bound must be tested first,
    // since the second test already reads the table.
    if (p->subKind >= PLACEMENT_KIND3_SUBKINDS || PlacementKind3Table[p->subKind] == nullptr) return 1;
    return PlacementKind3Table[p->subKind](p);
}

// ---- Kind 12 ----

enum : s32 {
    COLUMN_SOUND = 1660,
    COLUMN_VOLUME = 12000,
    COLUMN_FLAGS = 8,
};

s32 placement_spawnColumn(Placement* p) {
    // A column without height is skipped before any task or sound is made.
    if (p->sizeB == 0) return 1;
    DataWriter w;
    if (makeTask(25, 23, 52, 0, &w) == nullptr) return 1;
    w.put((float)p->x);
    w.put((float)p->y);
    w.put((float)p->z);
    Vec3f d;
    upAxis(p, 1.0f, &d);
    w.put(d);
    // Stores twice the height value as the full length. The fields written from here on fill the
    // 52-byte block exactly, so a new one needs a larger size in makeTask.
    w.put(2.0f * p->sizeB);
    w.put((float)p->sizeA);
    w.put(p->pitch);
    w.put(p->yaw);
    w.put<u32>(0);
    w.put<u32>(0x3E4D013Au);
    w.put<u32>(0x3D4CCCCCu);
    // The sound sits at y plus the height value, half of the length stored above. Its two
    // distances follow the same value: a height of 300 gives 600 and 150.
    sound_queue(COLUMN_SOUND, p->x, p->y + p->sizeB, p->z, COLUMN_VOLUME, 2 * p->sizeB, p->sizeB / 2,
                sound_stopWhenSilent, 0, 0, COLUMN_FLAGS, 0);
    return 1;
}

s32 placement_registerSlot(Placement* p) {
    // The slot number comes from value B, because the low byte of value A has already chosen this
    // handler.
    if (p->valueB < PLACEMENT_SLOTS) placement_slots[p->valueB] = p;
    return 1;
}

s32 placement_clearFlag(Placement*) {
    placement_levelFlag = 0;
    return 1;
}

// Builds its task directly with -1 in place of an update number, so the task data has to be
// cleared by hand here.
s32 placement_spawnMarkerTask(Placement* p) {
    p->state = PLACEMENT_DISABLED;
    TimedTask* t = task_createSimple(TASK_LIFE, -1, -1, 0, 44, 20, OWNER_NONE, 0);
    if (t == nullptr) return 1;
    memset(t->data, 0, 20);
    DataWriter w = {t->data, t->data + 20};
    w.putPtr(p);
    w.put<u8>((u8)p->valueB);
    // Moves on from byte 5 to byte 8, so the node pointer is aligned after the single byte before
    // it.
    w.at = t->data + 8;
    w.putPtr(nodeOf(p));
    w.put<u8>(p->valueC != 0 ? 3 : 0);
    return 1;
}

// The box's four corners turned by the two angles, then the edges between
// them; the discharge state idle (countdown -1) with no presser.
s32 placement_spawnBoxTask(Placement* p) {
    p->state = PLACEMENT_DISABLED;
    dbobj_registerArcZones();
    DataWriter w;
    TimedTask* t = makeTask(ARC_BOX_UPDATE, ARC_BOX_TASK_KIND, sizeof(ArcBoxTask), 0, &w);
    if (t == nullptr) return 1;
    ArcBoxTask* box = (ArcBoxTask*)t->data;
    box->placement = p;
    box->countdown = -1;
    box->accumulator = 0.0f;
    // The signs go round the rectangle, so neighbouring entries share a side. That is what lets
    // the edge loop below pair each corner with the next.
    const float sx[4] = {-1, 1, 1, -1}, sz[4] = {-1, -1, 1, 1};
    Vec3f* c = box->corners;
    for (s32 i = 0; i < 4; i++) {
        float lx = sx[i] * p->sizeA, lz = sz[i] * p->sizeC;
        // pitch about x, then yaw about y
        float y1 = -lz * p->sinPitch, z1 = lz * p->cosPitch;
        c[i].x = p->x + lx * p->cosYaw + z1 * p->sinYaw;
        c[i].y = p->y + y1;
        c[i].z = p->z - lx * p->sinYaw + z1 * p->cosYaw;
    }
    for (s32 i = 0; i < 4; i++) {
        const Vec3f& a = c[i];
        // The mask closes the loop: edge 3 runs from corner 3 back to corner 0. Without rotation,
        // sizes 100 and 50 give (200, 0, 0) for edge 0 and (0, 0, 100) for edge 1.
        const Vec3f& b = c[(i + 1) & 3];
        box->edges[i] = {b.x - a.x, b.y - a.y, b.z - a.z};
    }
    box->node = nodeOf(p);
    box->presser = nullptr;
    return 1;
}

s32 placement_spawnBoxTask70(Placement* p) {
    DataWriter w;
    if (makeTask(70, 57, 12, 0, &w) == nullptr) return 1;
    w.putPtr(p);
    w.put(0.0f);  // the debris accumulator; the state byte follows it
    // Copies the state as it is at spawn time, so a later change to the placement's state does not
    // reach this byte.
    w.put<u8>(p->state);
    return 1;
}

s32 placement_k12s9s5Dispatch(Placement* p) {
    // Only the row bound is checked, so each row of the table must hold a handler. Actions 5 and 8
    // both arrive here and choose the row by value B.
    if (p->valueB >= PLACEMENT_K12S9S5_ROWS) return 1;
    return PlacementK12S9S5Table[p->valueB](p);
}

// The prop ids of each group (level data).
const u8 placementPropGroups[PLACEMENT_PROP_GROUPS][PLACEMENT_PROPS_PER_GROUP] = {};

enum : u32 {
    PROP_GROUP_MATCH = 0x11A0,  // kind, sub-kind, state and value A of the template
    PROP_GROUP_AREA_SUBKIND = 21,
};

s32 placement_spawnPropGroup(Placement* p) {
    u32 group = p->valueB & 0xFF;
    if (group >= PLACEMENT_PROP_GROUPS) {
        port_log("[placement] prop group %u is not one of the %d\n", (unsigned)group, (int)PLACEMENT_PROP_GROUPS);
        return 1;
    }
    Prop* props[PLACEMENT_PROPS_PER_GROUP];
    for (s32 i = 0; i < PLACEMENT_PROPS_PER_GROUP; i++) props[i] = prop_findById(placementPropGroups[group][i]);
    // The template is zeroed, so the search asks for state 0 and value A 0 along with the marker
    // kind and the sub-kind. The kind sits above the two low shape bits, hence the shift by 2.
    Placement tmpl;
    memset(&tmpl, 0, sizeof tmpl);
    tmpl.kindShape = (u8)(PLACEMENT_KIND_MARKER << 2);
    tmpl.subKind = PROP_GROUP_AREA_SUBKIND;
    const Placement* area = placement_findInRange(0, placement_count, PROP_GROUP_MATCH, &tmpl);
    // If no area placement matches, the siege is centred on the origin with a radius of 10.
    siege_start(p, (u8)group, props, area != nullptr ? (float)area->x : 0.0f, area != nullptr ? (float)area->z : 0.0f,
                area != nullptr ? (float)area->sizeA : 10.0f);
    return 1;
}

s32 placement_k12s9Dispatch(Placement* p) {
    // Only the low byte of value A selects the action; its upper bytes play no part in the choice.
    u32 action = p->valueA & 0xFF;
    if (action >= PLACEMENT_K12S9_ACTIONS || PlacementK12S9Table[action] == nullptr) return 1;
    return PlacementK12S9Table[action](p);
}

s32 placement_kind12Dispatch(Placement* p) {
    if (p->subKind >= PLACEMENT_KIND12_SUBKINDS || PlacementKind12Table[p->subKind] == nullptr) return 1;
    return PlacementKind12Table[p->subKind](p);
}

// The effect starters of kind 12 sub-kinds 5 and 10 belong to effect files
// whose steps are not given.
s32 placement_startEffectA(Placement* p) {
    setHandled(p);
    return 1 + port_left_out("placement_startEffectA");
}

s32 placement_startEffectB(Placement*) { return 1 + port_left_out("placement_startEffectB"); }

s32 placement_class6(Placement* p) {
    objClass6_fromPlacement(p);
    return 1;
}

// ---- Kinds 17 to 23 ----

// Kind 17: a class-3 world object whose type (top byte of A) picks its
// sub-kind and word.
const u8 classObjectSubKinds[PLACEMENT_CLASS_TYPES] = {3, 21, 104, 105, 126};
// Parallel to classObjectSubKinds, with one entry per type. The high byte becomes the render
// preset and the low byte the combine preset, so 0x3403 splits into 0x34 and 0x03.
const u16 classObjectWords[PLACEMENT_CLASS_TYPES] = {0x3403, 0x3403, 0x2203, 0x3403, 0x3403};

// The plain object's look beyond the placement's own values is level data no
// piece gives; the variants of value B 1 to 19 (a colour index, an attached
// prop, fixed motion constants) are left out.
enum : s32 {
    CLASS_OBJECT_VARIANT_FIRST = 1,
    CLASS_OBJECT_VARIANT_LAST = 19,
    CLASS_OBJECT_AXIS_LENGTH = 500,
    CLASS_OBJECT_OWNER_NONE = 255,
    CLASS_OBJECT_LIST = 1,
};
enum : u32 {
    CLASS_OBJECT_FLAGS = 0x4D2006,
    CLASS_OBJECT_FLAGS_ALT = 0x4D2016,
    CLASS_OBJECT_ON_GROUND = 0x1000000,  // seen where its collision node is seen
};

// Kind 17 with a variant in value B: left out, its constants are not given.
s32 placement_classObjectVariant(Placement*) { return 1 + port_left_out("placement_classObjectVariant"); }

s32 placement_spawnClassObject(Placement* p) {
    setHandled(p);
    u32 type = p->valueA >> 24;
    // The type indexes both tables below, so an unknown one is logged and left before either is
    // read.
    if (type >= PLACEMENT_CLASS_TYPES) {
        port_log("[placement] world object type %u is not one of the %d\n", (unsigned)type,
                 (int)PLACEMENT_CLASS_TYPES);
        return 1;
    }
    if (p->valueB >= CLASS_OBJECT_VARIANT_FIRST && p->valueB <= CLASS_OBJECT_VARIANT_LAST)
        return placement_classObjectVariant(p);
    FxSpriteTemplate t;
    memset(&t, 0, sizeof t);
    t.spriteId = classObjectSubKinds[type];
    t.renderPreset = (u8)(classObjectWords[type] >> 8);
    t.combinePreset = (u8)classObjectWords[type];
    t.colour[0] = t.colour[1] = t.colour[2] = t.colour[3] = 255;
    t.halfWidth = (float)p->sizeA;
    t.halfHeight = (float)p->sizeB;
    t.position = {(float)p->x, (float)p->y, (float)p->z};
    // The axis point 500 units down along the two angles.
    Vec3f up;
    upAxis(p, (float)CLASS_OBJECT_AXIS_LENGTH, &up);
    // The rotation field receives a point in the world, not angles.
    t.rotation = {t.position.x - up.x, t.position.y - up.y, t.position.z - up.z};
    t.scale = {1.0f, 1.0f, 1.0f};
    t.alpha = 255;
    t.brightness = 255;
    // Value C packs four bytes: node visibility, alternate flags, facing alpha and edge alpha,
    // from the top down. 0x0001FF80 means no node, alternate flags, full alpha when faced and
    // about half at the edge.
    const u32 c = p->valueC;
    if ((c >> 24) != 0) {
        collision_selectAreaTraced(0);
        t.viewSource = collision_findNode(p->x, p->z);
        t.flags = ((c >> 16 & 0xFF) != 0 ? CLASS_OBJECT_FLAGS_ALT : CLASS_OBJECT_FLAGS) | CLASS_OBJECT_ON_GROUND;
    } else {
        t.flags = (c >> 16 & 0xFF) != 0 ? CLASS_OBJECT_FLAGS_ALT : CLASS_OBJECT_FLAGS;
    }
    GlareData g;
    memset(&g, 0, sizeof g);
    g.widthFacing = g.widthEdge = (float)p->sizeA;
    g.heightFacing = g.heightEdge = (float)p->sizeB;
    g.alphaFacing = (float)(c >> 8 & 0xFF) / 255.0f;
    g.alphaEdge = (float)(c & 0xFF) / 255.0f;
    FxSprite* s = objClass3_create(&g, offsetof(GlareData, projX), &t, 0, 0, 0, 0, CLASS_OBJECT_OWNER_NONE,
                                   CLASS_OBJECT_LIST, GLARE_QUERY_SHOWN);
    // The row comes from byte 2 of value A and lives in the object's own data, so it can only be
    // set once creation has succeeded.
    if (s != nullptr) glare_data(s)->row = (u8)(p->valueA >> 16);
    return 1;
}

s32 placement_spawnDbPreset(Placement* p) {
    // Value B is cut to its low five bits, so the number passed lies between 0 and 31.
    dbobj_spawnPreset((float)(p->y + p->sizeB), (float)p->sizeA, (s32)(p->valueB & 0x1F), (s32)p->valueA, &p->x,
                      nullptr, PRESET_LIFE_DEFAULT);
    return 1;
}

constexpr float FLOW_SCALE = 0.001f;
constexpr float FLOW_VOLUME_SCALE = 1.271516e-10f;

s32 placement_spawnFlowTask(Placement* p) {
    setHandled(p);
    // Not started with three or more players, since the count is stored less one, nor on map 19
    // once progress bit 138 is set.
    if (playerCountMinusOne > 1 || (progress_isSet(17 * 8 + 2) && game_currentMap == 19)) return 1;
    DataWriter w;
    if (makeTask(41, 0, 24, 0, &w) == nullptr) return 1;
    float volume = placement_volume(p);
    w.putPtr(p);
    // The two halves of value B are thousandths scaled by the placement's volume, so a larger zone
    // gets more for the same setting. The halves of value C are plain thousandths: 1500 gives 1.5.
    w.put((float)(p->valueB & 0xFFFF) * FLOW_SCALE * volume * FLOW_VOLUME_SCALE);
    w.put((float)(p->valueB >> 16) * FLOW_SCALE * volume * FLOW_VOLUME_SCALE);
    w.put((float)(p->valueC & 0xFFFF) * FLOW_SCALE);
    w.put((float)(p->valueC >> 16) * FLOW_SCALE);
    return 1;
}

s32 placement_spawnJetTask(Placement* p) {
    setHandled(p);
    if (playerCountMinusOne > 1) return 1;
    DataWriter w;
    if (makeTask(42, 0, 56, 0, &w) == nullptr) return 1;
    w.putPtr(p);
    u32 a = p->valueA, b = p->valueB;
    // Drawn once at spawn, between the two lowest bytes of value A.
    w.put<s32>(math_randomRange((s32)byteOf(a, 0), (s32)byteOf(a, 1)));
    w.put<s16>((s16)byteOf(a, 2));
    w.put<s16>((s16)byteOf(a, 3));
    // Bytes in 64ths: 64 gives 1.0 and 255 just under 4.
    w.put(byteOf(b, 0) / 64.0f);
    w.put(byteOf(b, 1) / 64.0f);
    Vec3f up;
    pointUp(p, 100.0f, &up);
    // The direction is recovered by subtracting the position again. The angles depend only on the
    // ratios of its parts, so the length of 100 does not affect them. An upright placement gives
    // an elevation of a quarter turn.
    Vec3f d = {up.x - p->x, up.y - p->y, up.z - p->z};
    w.put(math_atan2(d.x, d.z));
    w.put(math_atan2(d.y, sqrtf(d.x * d.x + d.z * d.z)));
    u32 divisor = byteOf(b, 3);
    if (divisor != 0) {
        // With a divisor of 30 and a height of 600 the two rates are 1/30 and 20.
        w.put(1.0f / (float)divisor);
        w.put((float)p->sizeB / (float)divisor);
    } else {
        w.at += 8;  // a zero divisor leaves both rates 0
    }
    // The angle between the axis and the rim, with the radius taken at the full height: equal
    // radius and height give 45 degrees.
    w.put(math_atan2((float)p->sizeA, (float)p->sizeB));
    // Maps the byte onto nearly an eighth of a turn, so 128 gives a sixteenth.
    w.put(byteOf(b, 2) / 256.0f * MATH_PI / 4.0f);
    return 1;
}

s32 placement_spawnSheetTask(Placement* p) {
    setHandled(p);
    DataWriter w;
    if (makeTask(44, 0, 64, 0, &w) == nullptr) return 1;
    // The first corner (x, z) and the two edges from it, turned by the yaw.
    float c[4][2];
    const float sx[4] = {-1, 1, 1, -1}, sz[4] = {-1, -1, 1, 1};
    // Only the yaw is applied, so the sheet's outline stays level whatever the placement's pitch.
    for (s32 i = 0; i < 4; i++) {
        float lx = sx[i] * p->sizeA, lz = sz[i] * p->sizeC;
        c[i][0] = p->x + lx * p->cosYaw + lz * p->sinYaw;
        c[i][1] = p->z - lx * p->sinYaw + lz * p->cosYaw;
    }
    w.put(c[0][0]);
    w.put(c[0][1]);
    w.put(c[1][0] - c[0][0]);
    w.put(c[1][1] - c[0][1]);
    // Corner 3 is the other neighbour of corner 0, so this is the second edge. Corner 2 need not
    // be stored, being corner 0 plus both edges.
    w.put(c[3][0] - c[0][0]);
    w.put(c[3][1] - c[0][1]);
    w.put((float)(p->y + p->sizeB));
    w.put((float)p->y);
    u32 b = p->valueB;
    // Four bytes of value B in two scales: 128 gives 0.25 in the first pair and 125 in the second.
    w.put(byteOf(b, 0) / 256.0f / 2.0f);
    w.put(byteOf(b, 1) / 256.0f / 2.0f);
    w.put(byteOf(b, 2) / 256.0f * 250.0f);
    w.put(byteOf(b, 3) / 256.0f * 250.0f);
    w.put<u32>(p->valueA);
    return 1;
}

enum : s32 {
    RING_LIGHTS = 6,
    RING_MAP_RED = 64,
    RING_INTENSITY = 255,
    RING_MASK = 255,
};
// Maps a signed 16-bit value onto about -5 to 5; RING_RATE_SCALE maps the same range onto about
// -0.015 to 0.015.
constexpr float RING_SPIN_SCALE = 10000.0f / 65536.0f * 0.001f;
constexpr float RING_RATE_SCALE = 30000.0f / 65536.0f * 0.000001f;

s32 placement_spawnLightRing(Placement* p) {
    setHandled(p);
    static const u8 colours[RING_LIGHTS][3] = {{255, 0, 0}, {255, 0, 0}, {0, 255, 0},
                                               {0, 255, 0}, {0, 0, 255}, {0, 0, 255}};
    void* lights[RING_LIGHTS];
    for (s32 i = 0; i < RING_LIGHTS; i++) {
        // On map 64 all six lights take the first colour; elsewhere they run in pairs of red,
        // green and blue.
        const u8* c = game_currentMap == RING_MAP_RED ? colours[0] : colours[i];
        // The ring's light template word 0x12CFF02: the light is its own, no
        // behaviour, timer 300. Its strength is the brightest a light takes.
        const u8 params[6] = {0x02, 0xFF, 0x2C, 0x01, 0, 0};
        const s32 at[3] = {p->x, p->y, p->z};
        lights[i] = light_create(params, at, RING_INTENSITY, c[0], c[1], c[2], RING_MASK, 0, 0, OWNER_NONE, LIST_LEVEL);
    }
    DataWriter w;
    if (makeTask(46, 41, 72, 0, &w) == nullptr) {
        // The lights exist before the task that would own them. If the task cannot be made, they
        // are killed here, or they would stay behind with nothing to move them. Lights that failed
        // are null and skipped.
        for (void* l : lights)
            if (l != nullptr) object_kill((ObjectHeader*)l);
        return 1;
    }
    w.put((float)p->x);
    w.put((float)p->y);
    w.put((float)p->z);
    // Three separate random start angles in degrees, so rings do not begin aligned.
    for (s32 i = 0; i < 3; i++) w.put(360.0f * port_traced_random_float());
    w.put((float)(s16)(p->valueA & 0xFFFF) * RING_SPIN_SCALE);
    w.put((float)(s16)(p->valueA >> 16) * RING_SPIN_SCALE);
    w.put((float)(s16)(p->valueB & 0xFFFF) * RING_SPIN_SCALE);
    w.put((float)(s16)(p->valueB >> 16) * RING_RATE_SCALE);
    w.putPtr(p);
    w.put<u32>(1);
    // A light that could not be made is stored as null, so the entry keeps its place among the
    // six.
    for (void* l : lights) w.putPtr(l);
    return 1;
}

// An arc generator about the placement (its position, radius and height are
// the arcs' anchor): its delays, the path matrix of its two angles at its
// position, the enable bit and the match byte of its fire message.
s32 placement_spawnTask49(Placement* p) {
    setHandled(p);
    DataWriter w;
    TimedTask* t = makeTask(ARCGEN_UPDATE, ARCGEN_TASK_KIND, sizeof(ArcGenData), 0, &w);
    if (t == nullptr) return 1;
    static_assert(offsetof(Placement, sizeB) == offsetof(ArcAnchor, height));
    ArcGenData* g = (ArcGenData*)t->data;
    // The task reads the placement itself through this cast and keeps no copy. The assertion above
    // ties the height field of both types together; a change to the position or radius fields
    // would not be caught by it.
    g->anchor = (const ArcAnchor*)p;
    g->baseDelay = (s32)(p->valueA & 0xFFFF);
    g->delayRange = (s32)(p->valueA >> 16);
    g->countdown = math_randomRange(g->baseDelay, g->delayRange);
    mtx_rotationDegrees(&g->path, p->pitch, p->yaw, 0.0f);
    // Written after mtx_rotationDegrees has filled the matrix; row 3 holds the translation.
    g->path.m[3][0] = (float)p->x;
    g->path.m[3][1] = (float)p->y;
    g->path.m[3][2] = (float)p->z;
    g->flags = (u8)(p->valueB & 1);
    g->match = (u8)(p->valueC & 0xFF);
    return 1;
}

}  // namespace

void placement_pointUp(const Placement* p, float length, Vec3f* out) { pointUp(p, length, out); }

// Indexed directly by sub-kind, so the order and the null entries matter: removing one would shift
// all the handlers after it.
const PlacementHandlerFn PlacementKind3Table[PLACEMENT_KIND3_SUBKINDS] = {
    nullptr, nullptr, nullptr,
    placement_spawnAreaEffect,       // 3
    dbobj_placementSpawnerHandler,   // 4
    placement_spawnRope,             // 5
    placement_spawnVolumeTask6,      // 6
    nullptr,
    placement_spawnEmitter,          // 8
    placement_addTremorZone,         // 9
    placement_spawnAreaTask89,       // 10
    nullptr, nullptr,
    placement_spawnGroundModel,      // 13
    placement_spawnSpriteBurst,      // 14
    nullptr,
    placement_setMarker,             // 16
    placement_spawnAreaTask33,       // 17
    placement_spawnTask38,           // 18
    placement_setGate,               // 19
    placement_spawnAreaTask68,       // 20
    nullptr,
    placement_spawnLevelArea,        // 22
};

const PlacementHandlerFn PlacementKind12Table[PLACEMENT_KIND12_SUBKINDS] = {
    nullptr, nullptr, nullptr, nullptr, nullptr,
    placement_startEffectA,    // 5
    placement_spawnColumn,     // 6
    nullptr,
    placement_class6,          // 8
    placement_k12s9Dispatch,   // 9
    placement_startEffectB,    // 10
};

// Indexed by the low byte of value A. Actions 5 and 8 share one dispatcher, which then chooses by
// value B.
const PlacementHandlerFn PlacementK12S9Table[PLACEMENT_K12S9_ACTIONS] = {
    placement_registerSlot,      // 0
    nullptr, nullptr,
    placement_clearFlag,         // 3
    placement_spawnMarkerTask,   // 4
    placement_k12s9s5Dispatch,   // 5
    nullptr, nullptr,
    placement_k12s9s5Dispatch,   // 8
    placement_spawnPropGroup,    // 9
    nullptr, nullptr,
};

// Needs a handler in each row, because placement_k12s9s5Dispatch calls through it without a null
// test.
const PlacementHandlerFn PlacementK12S9S5Table[PLACEMENT_K12S9S5_ROWS] = {
    placement_spawnBoxTask,
    placement_spawnBoxTask70,
};

// The first step for placement_runTypeHandlers, indexed by kind. A null entry means the kind gets
// nothing in this step, though placement_spawn may still deal with it.
const PlacementHandlerFn PlacementKindTable[PLACEMENT_KINDS] = {
    nullptr, nullptr, nullptr,
    placement_kind3Dispatch,     // 3
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    placement_kind12Dispatch,    // 12
    nullptr, nullptr, nullptr, nullptr,
    placement_spawnClassObject,  // 17
    placement_spawnDbPreset,     // 18
    placement_spawnFlowTask,     // 19
    placement_spawnJetTask,      // 20
    placement_spawnSheetTask,    // 21
    placement_spawnLightRing,    // 22
    placement_spawnTask49,       // 23
    nullptr, nullptr, nullptr, nullptr,
};

// ---- Entry points ----

void placement_resetLists() {
    LightingLevelState* s = &lighting_state;
    s->lightList = nullptr;
    s->lightsChanged = 1;
    s->ambientLock = 0;  // a new level's ambient offers start from the lowest priority
    lighting_offerAmbient(255, 255, 255, 0);
    memset(s->secondary, 0, 3);
    // The second colour starts white and the secondary one black, until a level-colours placement
    // replaces both.
    memset(s->second, 255, 3);
    for (s32 i = 0; i < LIGHTING_PLAYERS; i++) {
        s->playerDirection[i][0] = 127;
        s->playerDirection[i][1] = 0;
        s->playerDirection[i][2] = 0;
    }
    s->mix[0] = s->mix[1] = 0;
    memset(s->levelValues, 0, sizeof s->levelValues);
    placementList15 = nullptr;
    placementList24 = nullptr;
}

void placement_spawnAll(s32) {
    for (s32 i = 0; i < placement_count; i++) placement_spawn(i);
}

static void placement_prepend(PlacementListNode** head, Placement* p) {
    PlacementListNode* n =
        (PlacementListNode*)heap_alloc(sizeof(PlacementListNode), PLACEMENT_NODE_TAG, 2, 0, HEAP_MODE_NULL);
    // If memory runs out, the placement is simply missing from its list. New nodes go in front, so
    // the lists run from the highest record index to the lowest.
    if (n == nullptr) return;
    n->placement = p;
    n->next = *head;
    *head = n;
}

void placement_spawn(s32 index) {
    if (index < 0 || index >= placement_count) return;
    Placement* p = &placement_records[index];
    u32 a = p->valueA, b = p->valueB, c = p->valueC;
    switch (placement_kindOf(p)) {
    case PLACEMENT_KIND_LIGHT: {
        setHandled(p);
        // The top byte of value A is split in two: 0x85 passes 5 from the low seven bits and 1
        // from the top bit. The three bytes below it are passed one by one.
        Light* light = lighting_createLight(p->x, p->y, p->z, (s32)byteOf(b, 1), (s32)byteOf(a, 0), (s32)byteOf(a, 1),
                                            (s32)byteOf(a, 2), (s32)((a >> 24) & 0x7F), (s32)(a >> 31),
                                            (s32)byteOf(c, 2));
        s32 preset = (s32)(c & 0xFFFF);
        // A preset attaches to the light just made, so it needs both the light and a number from 1
        // to 88; 0 means a plain light.
        if (light != nullptr && preset >= 1 && preset <= LIGHT_PRESET_LAST) effect_spawnById(light, preset);
        break;
    }
    case PLACEMENT_KIND_AMBIENT:
        setHandled(p);
        lighting_offerAmbient((s32)byteOf(a, 0), (s32)byteOf(a, 1), (s32)byteOf(a, 2), 0);
        if (c >= 1 && c <= SMALL_PRESET_LAST) effect_spawnSmallById((s32)c, 0);
        break;
    case PLACEMENT_KIND_LEVEL_COLOURS:
        setHandled(p);
        for (s32 i = 0; i < 3; i++) {
            lighting_state.secondary[i] = (u8)byteOf(a, i);
            lighting_state.second[i] = (u8)byteOf(b, i);
        }
        // The two mix bytes cross over: the first comes from the top of value B and the second
        // from the top of value A, although value A fills the secondary colour and value B the
        // second.
        lighting_state.mix[0] = (u8)byteOf(b, 3);
        lighting_state.mix[1] = (u8)byteOf(a, 3);
        break;
    case PLACEMENT_KIND_LIST15: placement_prepend(&placementList15, p); break;
    case PLACEMENT_KIND_LIST24: placement_prepend(&placementList24, p); break;
    default: break;
    }
}

void placement_runTypeHandlers() {
    // Cleared before the loop because placement_addTremorZone only adds to the list and the total;
    // a second run would otherwise count the zones twice.
    tremorZoneList = nullptr;
    tremorZoneArea = 0.0f;
    for (s32 i = 0; i < placement_count; i++) {
        Placement* p = &placement_records[i];
        s32 kind = placement_kindOf(p);
        // Handlers run in record order and their return values are ignored, so one that fails does
        // not stop the rest. Where handlers write to the same marker, gate or slot, the last
        // record wins.
        if (kind < PLACEMENT_KINDS && PlacementKindTable[kind] != nullptr) PlacementKindTable[kind](p);
    }
}
