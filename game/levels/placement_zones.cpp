// The level's placements: loading with their bounds and overlap sets, the
// volume tests (0 inside, 1 outside), the zone queries by slot, player and
// code, the searches by kind and the setters of the message system.
//
// Sets of placements are 192 bits. Placements from index 192 on take no part
// in tracking and bounds: the zone pass never sees them, and the queries that
// would read zone bits test their volume instead.
#include <cmath>
#include <cstring>

#include "game/characters/character.h"
#include "game/core/heap.h"
#include "game/core/math_convert.h"
#include "game/core/math_trig.h"
#include "game/core/math_vec.h"
#include "game/core/placement_geometry.h"
#include "game/core/rom_assets.h"
#include "game/core/view.h"
#include "game/flow/lifecycle.h"
#include "game/levels/placement.h"
#include "game/player/player_record.h"
#include "game/player/player_state.h"
#include "port_convert.h"
#include "port_fpu.h"
#include "port_ram.h"

// Loads a level's placement records and answers whether points, characters and player views lie in
// their volumes. Loading converts the records, caches their sines and cosines, builds boxes and
// overlap sets, then clears the per-slot zone bits. The volume tests turn a world offset into a
// placement's local frame and compare it with the sizes there. Queries for present players read
// the zone bits instead, and other slots are tested directly. The setters change records in place
// and refresh whatever bounds or bits depend on the change.
GAME_BSS2 PlacementBounds* placement_bounds;
// This set and the box-indexed one do not share members: a tracked placement goes into one of
// them, or into neither when it is flagged untracked.
GAME_BSS2 PlacementSet placement_alwaysTested;
GAME_BSS2 PlacementSet placement_boxIndexed;
// Bit i of entry s says that placement i holds player slot s. The queries below trust these bits
// without repeating the volume test.
GAME_BSS2 PlacementSet placement_slotZones[PLACEMENT_ZONE_SLOTS];
GAME_BSS2 u16 placement_slotHints[PLACEMENT_ZONE_SLOTS];
// Null goes with a count of 0, both when the level has no such placements and when the allocation
// fails.
GAME_BSS2 Placement** placement_viewZones;
GAME_BSS2 s32 placement_viewZoneCount;
GAME_BSS2 u8 placement_hazardTick;

enum : s32 {
    PLACEMENT_ASSET_DIR = 3,
    PLACEMENT_ASSET_GROUP = 12,
    PLACEMENT_ASSET_INDEX = 5,
    PLACEMENT_GATE = 3,
    PLACEMENT_BOX_MARGIN = 4,
    PLACEMENT_BOUNDS_ALIGN = 1,  // 8 bytes: the sets are 64-bit words
    VIEW_ZONE_SUBKIND_ON = 0,
    VIEW_ZONE_SUBKIND_TOP = 2,
    VIEW_ZONE_SUBKIND_OFF = 6,
};

// A cylinder turns only above this many degrees (a negative angle does not).
static const float PLACEMENT_TURN_THRESHOLD = 0.01f;
// The height test: at most this far above the floor.
static const float PLACEMENT_HEIGHT_LIMIT = 5.0f;

// ---- Sets ----

static void set_clear(PlacementSet* s) { memset(s, 0, sizeof(*s)); }
// Index 70 lands in word 1, bit 6. The 64-bit cast matters because shifting a plain int by 32 or
// more is undefined. Nothing checks the range, so callers must keep i below the tracked limit.
static void set_add(PlacementSet* s, s32 i) { s->words[i >> 6] |= (u64)1 << (i & 63); }
static void set_remove(PlacementSet* s, s32 i) { s->words[i >> 6] &= ~((u64)1 << (i & 63)); }

// Bounds the loops that write sets or placement_bounds, which have no room for later placements.
static s32 placement_trackedCount() {
    return placement_count < PLACEMENT_TRACKED_MAX ? placement_count : PLACEMENT_TRACKED_MAX;
}

// Masks off the code's other bits, so a bare index and a full code find the same record. Returns
// null when no records are loaded or the index is past the end; callers turn that into their own
// "no" answer.
static Placement* placement_at(s32 code) {
    s32 index = code & PLACEMENT_CODE_MASK;
    if (placement_records == nullptr || index >= placement_count) return nullptr;
    return &placement_records[index];
}

// ---- The local frame ----

struct LocalPoint {
    float x, y, z;
};

// Undoes the yaw about the vertical axis first, then the pitch. With a yaw of 90 degrees and no
// pitch, the world offset (10, 0, 0) becomes local z = 10. The box builder and
// cylinder_segmentEntry apply the inverse by hand, so a change of sign or order here must be made
// there too.
static LocalPoint placement_toLocal(const Placement* p, float dx, float dy, float dz) {
    LocalPoint l;
    l.x = p->cosYaw * dx - p->sinYaw * dz;
    float t = p->sinYaw * dx + p->cosYaw * dz;
    l.z = p->cosPitch * t - p->sinPitch * dy;
    l.y = p->sinPitch * t + p->cosPitch * dy;
    return l;
}

// A world point less the placement's position, each part truncated and
// taken as 16 bits.
static s16 placement_delta(float world, s16 origin) { return (s16)math_truncToInt(world - (float)origin); }

// Fractions are dropped before the comparisons, so a local value of -0.7 counts as 0 and, for a
// gate, as already on the front side.
static s16 local16(float v) { return (s16)math_truncToInt(v); }

// One angle over the threshold is enough to apply both. The box builder and the volume test share
// this check so that the box matches the volume actually tested.
static bool placement_cylinderTurns(const Placement* p) {
    return p->pitch > PLACEMENT_TURN_THRESHOLD || p->yaw > PLACEMENT_TURN_THRESHOLD;
}

// ---- Loading ----

static void placement_cacheAngles(Placement* p) {
    // The tests use only these cached values, so a later change to pitch or yaw has no effect on
    // them until this runs again.
    float a = p->pitch * MATH_DEG_TO_RAD, b = p->yaw * MATH_DEG_TO_RAD;
    p->sinPitch = math_sine(a);
    p->cosPitch = math_cosine(a);
    p->sinYaw = math_sine(b);
    p->cosYaw = math_cosine(b);
}

// The eight corners of the volume's local box, turned back into the world by
// the inverse of the frame the volume tests use, so that the box holds every
// point the test can find inside. A cylinder that the test does not turn
// gets an unturned box.
void placement_computeBox(const Placement* p, PlacementBounds* b) {
    s32 shape = placement_shapeOf(p);
    float lo[3] = {0.0f, 0.0f, 0.0f}, hi[3] = {0.0f, 0.0f, 0.0f};
    // A gate keeps an empty box at its own position, because it is tested by movement through its
    // plane and not by containment.
    if (shape != PLACEMENT_GATE) {
        // sizeA and sizeC are half extents from the centre, while sizeB is a full height. Shapes
        // other than the box use sizeA in both horizontal directions.
        float sx = p->sizeA, sz = shape == PLACEMENT_BOX ? p->sizeC : p->sizeA;
        bool turned = shape == PLACEMENT_BOX || (shape == PLACEMENT_CYLINDER && placement_cylinderTurns(p));
        // The three low bits of the corner number pick the signs of x, y and z; corner 5, for
        // example, is +x, -y, +z.
        for (s32 corner = 0; corner < 8; corner++) {
            float cx = corner & 1 ? 1.0f : -1.0f, cy = corner & 2 ? 1.0f : -1.0f, cz = corner & 4 ? 1.0f : -1.0f;
            float lx = cx * sx, lz = cz * sz;
            // Cylinders and boxes stand on their base; a sphere is centred.
            float ly = shape == PLACEMENT_SPHERE ? cy * p->sizeA : (cy + 1.0f) * (p->sizeB * 0.5f);
            float w[3] = {lx, ly, lz};
            if (turned) {
                // Pitch is undone before yaw, the reverse of the order in placement_toLocal.
                float t = p->cosPitch * lz + p->sinPitch * ly;
                w[1] = p->cosPitch * ly - p->sinPitch * lz;
                w[0] = p->cosYaw * lx + p->sinYaw * t;
                w[2] = p->cosYaw * t - p->sinYaw * lx;
            }
            // Both ends start at 0, so the box also contains the placement's own position, even
            // when the volume leans away from it.
            for (s32 k = 0; k < 3; k++) {
                if (w[k] < lo[k]) lo[k] = (float)math_truncToInt(w[k]);
                if (w[k] > hi[k]) hi[k] = (float)math_truncToInt(w[k]);
            }
        }
    }
    // The tests compare truncated local values of a truncated offset, so a
    // point they hold may lie a little outside the exact box (a unit per
    // truncation, more along a turned diagonal): the margin keeps every such
    // point strictly inside the integer box.
    s32 margin = shape == PLACEMENT_GATE ? 0 : PLACEMENT_BOX_MARGIN;
    // For an unturned cylinder at x 1000, y 0 with sizeA 100 and sizeB 50, x runs from 896 to 1104
    // and y from -4 to 54.
    b->minX = (s16)(p->x + (s32)lo[0] - margin);
    b->maxX = (s16)(p->x + (s32)hi[0] + margin);
    b->minY = (s16)(p->y + (s32)lo[1] - margin);
    b->maxY = (s16)(p->y + (s32)hi[1] + margin);
    b->minZ = (s16)(p->z + (s32)lo[2] - margin);
    b->maxZ = (s16)(p->z + (s32)hi[2] + margin);
}

// Strict comparisons: boxes that merely touch, such as 0 to 10 and 10 to 20, do not overlap.
static bool bounds_overlap(const PlacementBounds* a, const PlacementBounds* b) {
    return a->minX < b->maxX && b->minX < a->maxX && a->minY < b->maxY && b->minY < a->maxY && a->minZ < b->maxZ &&
           b->minZ < a->maxZ;
}

// The overlap sets of the box-indexed placements.
static void placement_buildOverlaps() {
    // Compares each indexed box with all the others, up to 192 by 192 pairs, and starts every set
    // from empty so it can be run again after a move. All boxes must be up to date first.
    s32 tracked = placement_trackedCount();
    for (s32 l = 0; l < tracked; l++) {
        PlacementBounds* bl = &placement_bounds[l];
        set_clear(&bl->overlap);
        bl->overlapCount = 0;
        if (!placement_setHas(&placement_boxIndexed, l)) continue;
        // l is not skipped, so a placement normally appears in its own overlap set and is included
        // in overlapCount.
        for (s32 m = 0; m < tracked; m++) {
            if (!placement_setHas(&placement_boxIndexed, m) || !bounds_overlap(bl, &placement_bounds[m])) continue;
            set_add(&bl->overlap, m);
            bl->overlapCount++;
        }
    }
}

// Needs placement_records and placement_count to be set already. With no placements it leaves
// empty sets and a null placement_bounds, which placement_set checks before it touches a box.
void placement_buildBounds() {
    s32 tracked = placement_trackedCount();
    set_clear(&placement_alwaysTested);
    set_clear(&placement_boxIndexed);
    placement_bounds = nullptr;
    if (tracked == 0) return;
    placement_bounds = (PlacementBounds*)heap_alloc(sizeof(PlacementBounds) * tracked, HEAP_TAG_LEVEL,
                                                    PLACEMENT_BOUNDS_ALIGN, 0, HEAP_MODE_STOP);
    // Covers placements past the tracked limit as well, since their volumes are still tested
    // directly. It must come before the boxes, which are built from these sines and cosines.
    for (s32 i = 0; i < placement_count; i++) placement_cacheAngles(&placement_records[i]);
    for (s32 i = 0; i < tracked; i++) {
        const Placement* p = &placement_records[i];
        placement_computeBox(p, &placement_bounds[i]);
        // The box has been computed by now, but the placement joins neither set.
        if (p->flags & PLACEMENT_FLAG_UNTRACKED) continue;
        // A gate's empty box could not lead to it, so it goes with the placements that are tested
        // without a box.
        if (placement_shapeOf(p) == PLACEMENT_GATE || (p->flags & PLACEMENT_FLAG_ALWAYS))
            set_add(&placement_alwaysTested, i);
        else
            set_add(&placement_boxIndexed, i);
    }
    placement_buildOverlaps();
}

// Counts first, then allocates and fills. Both passes must use the same filter, or the second
// could write past the list. Placements beyond the tracked limit are included too.
static void placement_buildViewZones() {
    placement_viewZones = nullptr;
    placement_viewZoneCount = 0;
    s32 n = 0;
    for (s32 i = 0; i < placement_count; i++) {
        const Placement* p = &placement_records[i];
        if (placement_kindOf(p) != PLACEMENT_KIND_CHARACTER_STATE) continue;
        if (p->subKind == VIEW_ZONE_SUBKIND_ON || p->subKind == VIEW_ZONE_SUBKIND_TOP ||
            p->subKind == VIEW_ZONE_SUBKIND_OFF)
            n++;
    }
    if (n == 0) return;
    Placement** list = (Placement**)heap_alloc(sizeof(Placement*) * n, HEAP_TAG_LEVEL, 0, 0, HEAP_MODE_NULL);
    if (list == nullptr) return;
    s32 k = 0;
    for (s32 i = 0; i < placement_count; i++) {
        Placement* p = &placement_records[i];
        if (placement_kindOf(p) != PLACEMENT_KIND_CHARACTER_STATE) continue;
        if (p->subKind == VIEW_ZONE_SUBKIND_ON || p->subKind == VIEW_ZONE_SUBKIND_TOP ||
            p->subKind == VIEW_ZONE_SUBKIND_OFF)
            list[k++] = p;
    }
    // The list is published only once it is filled, so pointer and count agree on each way out.
    placement_viewZones = list;
    placement_viewZoneCount = n;
}

void placement_load(s32 level) {
    void* block = nullptr;
    u32 size = rom_loadAssetPtr(&block, 4, PLACEMENT_ASSET_DIR, PLACEMENT_ASSET_GROUP, level, PLACEMENT_ASSET_INDEX);
    placement_records = nullptr;
    placement_count = 0;
    // A missing asset, or one too short for a single record, leaves the level with no placements,
    // and the steps below cope with that.
    if (block != nullptr && size >= (u32)PLACEMENT_RECORD_SIZE) {
        // Conversion has to come before any field is read, as the angles, boxes and kinds below
        // all come from these records.
        port_convert_placements(block, size);
        placement_records = (Placement*)block;
        // Integer division drops an incomplete record at the end.
        placement_count = (s32)(size / PLACEMENT_RECORD_SIZE);
    }
    if (placement_count > PLACEMENT_TRACKED_MAX)
        port_log("[load] level %d: %d placements; those from %d on are not tracked\n", (int)level,
                 (int)placement_count, (int)PLACEMENT_TRACKED_MAX);
    placement_buildBounds();
    placement_buildViewZones();
    for (s32 i = 0; i < placement_count; i++) {
        s32 kind = placement_kindOf(&placement_records[i]);
        if (kind == PLACEMENT_KIND_SOUND || kind == PLACEMENT_KIND_MUSIC_MIX) placement_records[i].valueC = 0;
    }
    // Bits and hints from the previous level would refer to other placements under the same
    // indices.
    for (s32 s = 0; s < PLACEMENT_ZONE_SLOTS; s++) {
        set_clear(&placement_slotZones[s]);
        placement_slotHints[s] = 0;
    }
}

// ---- Volume tests ----

static ZoneBlock zone_blockOf(const Character* ch) {
    ZoneBlock b;
    b.posX = ch->posX;
    b.posY = ch->posY;
    b.posZ = ch->posZ;
    b.prevX = ch->prevX;
    b.prevY = ch->prevY;
    b.prevZ = ch->prevZ;
    b.radius = ch->radius;
    b.floorY = ch->floorY;
    return b;
}

// Previous and current position are equal, so a gate can never report a crossing for such a block,
// and the searches built on it do not return gates. Setting floorY to the same height makes the
// height test pass.
static ZoneBlock zone_pointBlock(float x, float y, float z) {
    ZoneBlock b;
    b.posX = b.prevX = (float)math_truncToInt(x);
    b.posY = b.prevY = (float)math_truncToInt(y);
    b.posZ = b.prevZ = (float)math_truncToInt(z);
    b.radius = 0;
    b.floorY = b.posY;
    return b;
}

// Returns 0 only for a step from behind the plane (local z below 0) to on or in front of it,
// through the opening. Moving back the other way returns 1.
static s32 zone_gateCrossed(const ZoneBlock* block, const Placement* p) {
    LocalPoint c = placement_toLocal(p, placement_delta(block->posX, p->x), placement_delta(block->posY, p->y),
                                     placement_delta(block->posZ, p->z));
    LocalPoint q = placement_toLocal(p, placement_delta(block->prevX, p->x), placement_delta(block->prevY, p->y),
                                     placement_delta(block->prevZ, p->z));
    s16 cx = local16(c.x), cy = local16(c.y), cz = local16(c.z);
    s16 px = local16(q.x), py = local16(q.y), pz = local16(q.z);
    if (!(pz < 0 && cz >= 0)) return 1;
    // pz is negative and cz is not, so the divisor cannot be zero and t lies in (0, 1]. From pz -3
    // to cz 1, t is 0.75; with px 0 and cx 40 the crossing is at x 30.
    float t = (float)pz / (float)(pz - cz);
    float x = (float)px + (float)(cx - px) * t;
    float y = (float)py + (float)(cy - py) * t;
    // sizeA is half the opening's width. The sides and the top edge are excluded, the base at y 0
    // is included.
    if (!(port_fabsf(x) < (float)p->sizeA)) return 1;
    return y >= 0.0f && y < (float)p->sizeB ? 0 : 1;
}

s32 zone_containsBlock(const ZoneBlock* block, const Placement* p, s32 useRadius) {
    // The radius widens cylinders and boxes sideways only and spheres all round. Heights ignore
    // it, and so do gates.
    s32 extra = useRadius ? block->radius : 0;
    // Only the position is truncated: with the floor at 100, height 105.9 gives 5 and passes,
    // while 106 gives 6 and counts as outside.
    if ((p->flags & PLACEMENT_FLAG_HEIGHT_TEST) &&
        (float)math_truncToInt(block->posY) - block->floorY > PLACEMENT_HEIGHT_LIMIT)
        return 1;
    s16 dx = placement_delta(block->posX, p->x), dy = placement_delta(block->posY, p->y),
        dz = placement_delta(block->posZ, p->z);
    switch (placement_shapeOf(p)) {
    case PLACEMENT_CYLINDER: {
        s16 lx = dx, ly = dy, lz = dz;
        if (placement_cylinderTurns(p)) {
            LocalPoint l = placement_toLocal(p, dx, dy, dz);
            lx = local16(l.x), ly = local16(l.y), lz = local16(l.z);
        }
        // With sizeA 100 and a radius of 20, a distance of 119 is inside and 120 outside. The
        // height below is strict at both ends, so a point exactly on the base is outside.
        if (math_approxDistance2i(lx, lz, 0, 0) >= p->sizeA + extra) return 1;
        return ly > 0 && ly < p->sizeB ? 0 : 1;
    }
    case PLACEMENT_SPHERE:
        return math_approxLength3i(dx, dy, dz) < p->sizeA + extra ? 0 : 1;
    case PLACEMENT_BOX: {
        // A box is turned whatever its angles, without the threshold that cylinders have.
        LocalPoint l = placement_toLocal(p, dx, dy, dz);
        s32 lx = local16(l.x), ly = local16(l.y), lz = local16(l.z);
        s32 half = p->sizeA + extra, depth = p->sizeC + extra;
        if (!(-half < lx && lx < half)) return 1;
        if (!(-depth < lz && lz < depth)) return 1;
        return ly > 0 && ly < p->sizeB ? 0 : 1;
    }
    // Gates come here. They need the previous position in the block as well as the current one.
    default:
        return zone_gateCrossed(block, p);
    }
}

// Does not look at the placement's state; zone_test is the variant that rejects null arguments and
// disabled placements.
s32 zone_contains(const Character* ch, const Placement* p, s32 useRadius) {
    ZoneBlock b = zone_blockOf(ch);
    return zone_containsBlock(&b, p, useRadius);
}

s32 zone_test(const Character* ch, const Placement* p, s32 useRadius) {
    if (ch == nullptr || p == nullptr || p->state == PLACEMENT_DISABLED) return 1;
    return zone_contains(ch, p, useRadius);
}

// ---- Queries by slot, player and code ----

static bool zone_slotIsPresentPlayer(s32 slot) {
    // The range check comes first because it also keeps the shift count valid.
    return slot >= 0 && slot < PLACEMENT_ZONE_SLOTS && ((game_presenceMask >> slot) & 1);
}

// Whether the placement holds the Character of a slot: the zone bits of a
// present player, else a volume test with the radius.
static bool zone_slotHolds(s32 slot, s32 index) {
    // The answer is as fresh as the stored bits, not the character's present position. Callers
    // must have checked the index against the record count.
    if (zone_slotIsPresentPlayer(slot) && index < PLACEMENT_TRACKED_MAX)
        return placement_setHas(&placement_slotZones[slot], index);
    if (slot < 0 || slot >= CHARACTER_SLOTS) return false;
    return zone_test(&characters[slot], &placement_records[index], 1) == 0;
}

s32 zone_query(s32 slot, s32 code) {
    if (placement_at(code) == nullptr) return 1;
    return zone_slotHolds(slot, code & PLACEMENT_CODE_MASK) ? 0 : 1;
}

// Returns the bare index of the first match in list order, not the code it was given, and -1 for
// none. Index 0 is a valid result, so callers must compare with -1. Codes without a record are
// skipped.
s32 zone_anyOfListHolds(s32 slot, s32 count, const s32* codes) {
    for (s32 k = 0; k < count; k++) {
        s32 index = codes[k] & PLACEMENT_CODE_MASK;
        if (placement_at(index) == nullptr) continue;
        if (zone_slotHolds(slot, index)) return index;
    }
    return -1;
}

// When several players are inside, the lowest slot wins.
s32 zone_findPlayerInside(s32 code) {
    if (placement_at(code) == nullptr) return -1;
    s32 index = code & PLACEMENT_CODE_MASK;
    for (s32 player = 0; player < PLACEMENT_ZONE_SLOTS; player++) {
        if (!zone_slotIsPresentPlayer(player)) continue;
        if (zone_slotHolds(player, index)) return player;
    }
    return -1;
}

static Player* zone_player(s32 player) {
    if (playerRecords == nullptr || player < 0 || player > playerCountMinusOne) return nullptr;
    return player_get(player);
}

// Uses the eye's present and previous positions, so gates respond to the eye passing through them.
// Taking floorY from the eye itself keeps the height test from rejecting the view.
ZoneBlock zone_viewBlock(const Player* player) {
    ZoneBlock b;
    b.posX = player->eye[0];
    b.posY = player->eye[1];
    b.posZ = player->eye[2];
    b.prevX = player->eyePrevious[0];
    b.prevY = player->eyePrevious[1];
    b.prevZ = player->eyePrevious[2];
    b.radius = 0;
    b.floorY = player->eye[1];
    return b;
}

// Tests the volume directly and does not read the zone bits, which describe the slot's character
// and not its eye.
s32 zone_testPlayerView(s32 player, s32 code) {
    Placement* p = placement_at(code);
    Player* pl = zone_player(player);
    if (p == nullptr || pl == nullptr || p->state == PLACEMENT_DISABLED) return 1;
    ZoneBlock b = zone_viewBlock(pl);
    return zone_containsBlock(&b, p, 0);
}

// Treats the plane as endless, ignoring the gate's width and height. It works on untruncated
// values and counts a point on the plane as behind. Shapes other than gates give 0.
s32 gate_isBehindPoint(const Placement* p, float x, float y, float z) {
    if (placement_shapeOf(p) != PLACEMENT_GATE) return 0;
    LocalPoint l = placement_toLocal(p, x - p->x, y - p->y, z - p->z);
    return l.z <= 0.0f ? 1 : 0;
}

// A code without a record gives 1, but a bad slot gives 0.
s32 gate_isBehindCharacter(s32 slot, s32 code) {
    Placement* p = placement_at(code);
    if (p == nullptr) return 1;
    if (slot < 0 || slot >= CHARACTER_SLOTS) return 0;
    const Character* ch = &characters[slot];
    return gate_isBehindPoint(p, ch->posX, ch->posY, ch->posZ);
}

// Uses the player's target point, where zone_testPlayerView uses the eye.
s32 gate_isBehindPlayer(s32 player, s32 code) {
    Placement* p = placement_at(code);
    if (p == nullptr) return 1;
    Player* pl = zone_player(player);
    if (pl == nullptr) return 0;
    return gate_isBehindPoint(p, pl->target[0], pl->target[1], pl->target[2]);
}

// The results of these four differ: this one gives a player slot or -1, the next gives 0 for
// inside, and the last two give 1 for behind.
s32 zone_firstPlayerIn(s32 code) { return zone_findPlayerInside(code); }
s32 zone_playerPositionIn(s32 player, s32 code) { return zone_testPlayerView(player, code); }
s32 zone_characterBehindPlane(s32 slot, s32 code) { return gate_isBehindCharacter(slot, code); }
s32 zone_playerBehindPlane(s32 player, s32 code) { return gate_isBehindPlayer(player, code); }

// ---- Searches ----

Placement* placement_findContaining(s32 kind, s32 subKind, float x, float y, float z) {
    ZoneBlock b = zone_pointBlock(x, y, z);
    for (s32 i = 0; placement_records != nullptr && i < placement_count; i++) {
        Placement* p = &placement_records[i];
        // The state must be exactly enabled here, while zone_test only rejects disabled. The cheap
        // field checks come before the volume test, and the lowest index wins.
        if (p->state != PLACEMENT_ENABLED || placement_kindOf(p) != kind || p->subKind != subKind) continue;
        if (zone_containsBlock(&b, p, 0) == 0) return p;
    }
    return nullptr;
}

s32 placement_anyContaining(s32 subKind, float x, float y, float z) {
    return placement_findContaining(PLACEMENT_KIND_MARKER, subKind, x, y, z) != nullptr ? 1 : 0;
}

// Here 1 means inside, the opposite of the zone tests.
s32 placement_containsPoint(const Placement* p, float x, float y, float z) {
    if (p == nullptr || p->state == PLACEMENT_DISABLED) return 0;
    ZoneBlock b = zone_pointBlock(x, y, z);
    return zone_containsBlock(&b, p, 0) == 0 ? 1 : 0;
}

// Orders an interval's ends and clamps it to [0, 1]; false when it misses.
static bool segment_clampInterval(float a, float b, float* lo, float* hi) {
    if (a > b) {
        float t = a;
        a = b;
        b = t;
    }
    // An interval that only touches 0 or 1 still counts. For example, -0.5 to 0.4 becomes 0 to
    // 0.4. On a miss, lo and hi are not written.
    if (b < 0.0f || a > 1.0f) return false;
    *lo = a < 0.0f ? 0.0f : a;
    *hi = b > 1.0f ? 1.0f : b;
    return true;
}

// Works in fractions of the segment, 0 at from and 1 at to: one interval for the height range, one
// for the round wall, and a hit where they overlap. Both ends are turned whatever the angles. On a
// miss, out is left alone.
s32 cylinder_segmentEntry(const Placement* p, const float* from, const float* to, float* out) {
    LocalPoint a = placement_toLocal(p, from[0] - p->x, from[1] - p->y, from[2] - p->z);
    LocalPoint b = placement_toLocal(p, to[0] - p->x, to[1] - p->y, to[2] - p->z);
    float vlo, vhi;
    // A segment level in the local frame would divide by zero below, so it is either within the
    // height for its whole length or a miss.
    if (a.y == b.y) {
        if (!(a.y >= 0.0f && a.y <= (float)p->sizeB)) return 0;
        vlo = 0.0f;
        vhi = 1.0f;
    } else {
        float dy = b.y - a.y;
        // With a.y -50, b.y 150 and sizeB 100, the segment is within the height from 0.25 to 0.75.
        if (!segment_clampInterval(-a.y / dy, ((float)p->sizeB - a.y) / dy, &vlo, &vhi)) return 0;
    }
    float dx = b.x - a.x, dz = b.z - a.z;
    float qa = dx * dx + dz * dz;
    // qa is a divisor below, so a segment parallel to the axis returns 0 here.
    if (qa == 0.0f) return 0;
    float qb = 2.0f * (a.x * dx + a.z * dz);
    float qc = a.x * a.x + a.z * a.z - (float)p->sizeA * (float)p->sizeA;
    float disc = qb * qb - 4.0f * qa * qc;
    // No real root means that even the endless line passes the wall by.
    if (disc < 0.0f) return 0;
    float root = sqrtf(disc);
    float hlo, hhi;
    if (!segment_clampInterval((-qb - root) / (2.0f * qa), (-qb + root) / (2.0f * qa), &hlo, &hhi)) return 0;
    if (!(vlo <= hhi && vhi >= hlo)) return 0;
    // Entry is where the later of the two conditions begins: heights from 0.25 and wall from 0.4
    // give 0.4. A segment that starts inside gives 0, so out is its start point.
    float t = vlo > hlo ? vlo : hlo;
    float lx = a.x + (b.x - a.x) * t, ly = a.y + (b.y - a.y) * t, lz = a.z + (b.z - a.z) * t;
    // Back to the world: undo the pitch, then the yaw.
    float w = p->cosPitch * lz + p->sinPitch * ly;
    out[1] = p->cosPitch * ly - p->sinPitch * lz + p->y;
    out[0] = p->cosYaw * lx + p->sinYaw * w + p->x;
    out[2] = p->cosYaw * w - p->sinYaw * lx + p->z;
    return 1;
}

s32 placement_segmentHitsCylinder(const Placement* p, const float* from, const float* to, float* out) {
    if (p == nullptr || p->state == PLACEMENT_DISABLED || placement_shapeOf(p) != PLACEMENT_CYLINDER) return 0;
    return cylinder_segmentEntry(p, from, to, out);
}

// ---- Setters ----

void placement_setState(s32 code, s32 state) {
    Placement* p = placement_at(code);
    if (p == nullptr) return;
    p->state = (u8)state;
    s32 index = code & PLACEMENT_CODE_MASK;
    // Disabling clears the placement's bits at once, because zone_query reads them without
    // checking the state. Enabling sets no bits here.
    if (state != PLACEMENT_DISABLED || index >= PLACEMENT_TRACKED_MAX) return;
    for (s32 s = 0; s < PLACEMENT_ZONE_SLOTS; s++) set_remove(&placement_slotZones[s], index);
}

void placement_setValues(s32 code, s32 valueA, s32 subKind) {
    Placement* p = placement_at(code);
    if (p == nullptr) return;
    // -1 means leave unchanged, so it cannot be stored through this call. valueB is reset to 0
    // either way.
    if (valueA != -1) p->valueA = (u32)valueA;
    if (subKind != -1) p->subKind = (u8)subKind;
    p->valueB = 0;
}

void placement_setFields(s32 index, s32 mask, s32 subKind, s32 valueA, s32 valueB, s32 valueC) {
    Placement* p = placement_at(index);
    if (p == nullptr) return;
    // Each mask bit selects one field, so a mask of 5 writes subKind and valueB only. Unlike
    // placement_setValues, any value can be stored, -1 included.
    if (mask & 1) p->subKind = (u8)subKind;
    if (mask & 2) p->valueA = (u32)valueA;
    if (mask & 4) p->valueB = (u32)valueB;
    if (mask & 8) p->valueC = (u32)valueC;
}

void placement_set(s32 index, s32 x, s32 y, s32 z) {
    Placement* p = placement_at(index);
    if (p == nullptr) return;
    p->x = (s16)x;
    p->y = (s16)y;
    p->z = (s16)z;
    // A moved volume gets its box and the overlap sets again, or the zone
    // pass would look for it where it was.
    s32 i = index & PLACEMENT_CODE_MASK;
    // An untracked placement has no box, so its new position is all that changes.
    if (placement_bounds == nullptr || i >= PLACEMENT_TRACKED_MAX) return;
    // The box must be renewed before the overlap sets, which are built from it. The cached angles
    // remain valid because only the position moved.
    placement_computeBox(p, &placement_bounds[i]);
    placement_buildOverlaps();
    for (s32 s = 0; s < PLACEMENT_ZONE_SLOTS; s++) placement_slotHints[s] = 0;
}

// The outputs are written only when a record is found, so callers must check for null before using
// them.
Placement* placement_getFields(s32 index, s32* subKind, s32* valueA, s32* valueB, s32* valueC) {
    Placement* p = placement_at(index);
    if (p == nullptr) return nullptr;
    *subKind = p->subKind;
    *valueA = (s32)p->valueA;
    *valueB = (s32)p->valueB;
    *valueC = (s32)p->valueC;
    return p;
}
