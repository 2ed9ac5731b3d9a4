// The light list, the level ambient, the view-following player light, the
// view light commands, and the light sets of objects and particles.
#include "game/particles/lighting.h"

#include <cstring>

#include "game/core/heap.h"
#include "game/core/math_convert.h"
#include "game/core/math_interp.h"
#include "game/core/math_trig.h"
#include "game/core/math_vec.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/placement.h"
#include "game/levels/placement_spawn.h"
#include "game/player/player_camera.h"
#include "game/player/player_record.h"
#include "game/player/player_setup.h"
#include "port/port_heap_hooks.h"
#include "port_fpu.h"
#include "port_ram.h"
#include "game/core/dl_cache.h"

// Keeps the list of dynamic lights and turns it, together with the zone or level colours, into
// light commands for objects and plain colours for particles. Shading an object finds its ambient
// colour, picks the nearest lights, writes them into the half of the buffer that belongs to the
// frame's parity and emits them. The player's set of a view also leaves its picks in
// lighting_lastSet, which the particle shading reads, and its count and ambient are sent again for
// later geometry. So the player's set has to be emitted before either of those. The per-view marks
// on the lights are meant to last one frame and are reset by lighting_clearFrame.
GAME_BSS u8 lighting_overrideOn;

// Fills the slot after an odd number of chosen lights, so that an even number of slots comes
// before the view light.
GAME_BSS2 LightEntry lighting_fillerLight;
GAME_BSS2 u32 lighting_viewTerms[4];
// The picks of the latest player set: the count byte in the form lighting_shadeObject returns, and
// the light pointers, nearest first.
GAME_BSS2 LightSetRecord lighting_lastSet;
// Eased angles in degrees, kept between calls: the pitch is steered towards a target in (-180,
// 180], the yaw is held in [0, 360).
GAME_BSS2 float lighting_easedPitch[LIGHTING_PLAYERS];
GAME_BSS2 float lighting_easedYaw[LIGHTING_PLAYERS];
GAME_BSS2 u8 lighting_levelCounts[4];
// Indexed by frame parity, then view, so writing this frame's ambient leaves the previous frame's
// record untouched.
GAME_BSS2 u8 lighting_levelAmbient[2][4][16];

enum : u32 {
    // The value sent with it is the number of lights times LIGHT_ENTRY_BYTES; the ambient record
    // is not counted.
    LIGHT_COUNT_WORD = dl_word(DL_OP_MOVEWORD, 0x020000),
    LIGHT_SLOT_WORD = dl_word(DL_OP_MOVEMEM, 0x28000A),
    LIGHT_VIEW_TERM_WORD = dl_word(DL_OP_MOVEWORD, 0x100000),
    // The all-ones mask keeps the mode bits already set, so the command adds lighting without
    // clearing anything.
    LIGHT_GEOMETRY_SET = dl_word(DL_OP_GEOMETRY_MODE, 0xFFFFFF),
    LIGHT_GEOMETRY_LIGHTING = 0x00020000,
    LIGHT_HEAP_TAG = 1,
    LIGHT_HEAP_ALIGN = 2,
};


static inline u32 addressOf(const void* p) { return (u32)(uintptr_t)p; }

// ---- The light list ----

Light* lighting_createLight(s32 x, s32 y, s32 z, s32 intensity, s32 red, s32 green, s32 blue, s32 groupBits, s32 off,
                            s32 group) {
    Light* l = (Light*)port_heap_alloc(sizeof(Light), LIGHT_HEAP_TAG, LIGHT_HEAP_ALIGN, 2);
    if (l == nullptr) return nullptr;
    // Zeroing also makes next null, which ends the list once the light is linked at the tail.
    memset(l, 0, sizeof *l);
    // Appends at the tail through a pointer to the link, so an empty list needs no special case.
    // The order matters: of two equally distant lights, lighting_shadeObject ranks the one earlier
    // in the list first.
    Light** link = &lighting_state.lightList;
    while (*link != nullptr) link = &(*link)->next;
    *link = l;
    // Coordinates are cut to 16 bits. An x of LIGHT_FOLLOWED is a marker instead, with y and z
    // holding the two halves of an address; see lighting_lightPosition.
    l->x = (s16)x, l->y = (s16)y, l->z = (s16)z;
    l->intensity = (u8)intensity;
    l->red = (u8)red, l->green = (u8)green, l->blue = (u8)blue;
    l->groupBits = (u8)groupBits;
    l->off = (u8)off;
    l->group = (u8)group;
    l->kind = 0;
    l->viewOff = 0;
    l->strength = 127;
    return l;
}

Light* lighting_addLight(s32 x, s32 y, s32 z, s32 intensity, s32 red, s32 green, s32 blue, s32 mask, s32 off,
                         s32 group) {
    return lighting_createLight(x, y, z, intensity, red, green, blue, mask, off, group);
}

// Unlinks the light, then frees it. The free happens even if the walk did not find it, so the
// argument must be a block from lighting_createLight that has not been freed yet.
void lighting_removeLight(Light* light) {
    for (Light** link = &lighting_state.lightList; *link != nullptr; link = &(*link)->next) {
        if (*link == light) {
            *link = light->next;
            break;
        }
    }
    heap_free(light);
}

// A non-zero state turns the group's lights off and zero turns them on. The id is compared as a
// byte, so 256 means the same group as 0.
void lighting_setGroupState(s32 group, s32 state) {
    for (Light* l = lighting_state.lightList; l != nullptr; l = l->next)
        if (l->group == (u8)group) l->off = (u8)state;
}

// Run once per frame before any shading. A stale viewsTransformed bit would keep an eye position
// from the old camera, and a stale viewsUsed bit would admit lights picked in an earlier frame.
void lighting_clearFrame() {
    for (Light* l = lighting_state.lightList; l != nullptr; l = l->next) {
        l->viewsUsed = 0;
        l->viewsTransformed = 0;
    }
}

// The priority rides in the byte after the colour.
void lighting_offerAmbient(s32 r, s32 g, s32 b, s32 priority) {
    LightingLevelState* s = &lighting_state;
    // An equal priority gets through, so the latest of equal offers wins: with 2 stored, an offer
    // of 2 replaces the colour and an offer of 1 is ignored.
    if ((s32)s->ambientLock > priority) return;
    s->ambient[0] = (u8)r, s->ambient[1] = (u8)g, s->ambient[2] = (u8)b;
    s->ambientLock = (u8)priority;
    s->lightsChanged = 1;
}

void* lighting_allocLightState() {
    void* p = port_heap_alloc(LIGHT_STATE_BYTES, LIGHT_HEAP_TAG, LIGHT_HEAP_ALIGN, 0);
    if (p != nullptr) memset(p, 0, LIGHT_STATE_BYTES);
    return p;
}

// Room for two halves of the given number of entries, one per frame parity. The shading code finds
// its half at parity times entriesPerSlot, so that value must match the one passed here.
void* lighting_allocLightBuffer(s32 sets) {
    u32 bytes = (u32)sets * 2 * LIGHT_ENTRY_BYTES;
    void* p = port_heap_alloc(bytes, LIGHT_HEAP_TAG, LIGHT_HEAP_ALIGN, 0);
    if (p != nullptr) memset(p, 0, bytes);
    return p;
}

s32 lighting_frameHook(s32 value) { return value; }

void lighting_lightPosition(const Light* l, s32* x, s32* y, s32* z) {
    if (l->x == LIGHT_FOLLOWED) {
        // The position is read through the address at each call, so the light moves with its
        // owner, whose three floats must outlive it. y is the high half and z the low: 0x8012 and
        // 0x3456 give 0x80123456. The u16 casts stop a negative half from spreading its sign bits.
        const float* f = (const float*)(uintptr_t)((u32)(u16)l->y << 16 | (u16)l->z);
        *x = math_truncToInt(f[0]), *y = math_truncToInt(f[1]), *z = math_truncToInt(f[2]);
    } else {
        *x = l->x, *y = l->y, *z = l->z;
    }
}

// ---- The player light ----

// Into [0, 360).
static float wrap360(float a) {
    while (a >= 360.0f) a -= 360.0f;
    while (a < 0.0f) a += 360.0f;
    return a;
}
// Into (-180, 180].
static float wrap180(float a) {
    while (a > 180.0f) a -= 360.0f;
    while (a <= -180.0f) a += 360.0f;
    return a;
}

static s8 lighting_toByte(float v) { return (s8)math_truncToInt(v); }

// Lets the player's light trail the view: pitch and yaw are eased separately, then turned into a
// signed-byte direction of length about 127 for lighting_shadeObject to copy into the view light.
void lighting_updatePlayerLightDirection(s32 player) {
    Player* pl = player_get(player);
    // The unsigned comparison also rejects negative player numbers.
    if (pl == nullptr || (u32)player >= (u32)LIGHTING_PLAYERS) return;
    bool held = false;
    for (s32 i = 0; i < 4; i++) held = held || holdCounters[i] != 0;
    // While any hold counter runs, the light snaps to the view. Otherwise each call closes 3% of
    // the gap, so a gap of 100 degrees shrinks by 3.
    float k = held ? 1.0f : 0.03f;
    float& pitch = lighting_easedPitch[player];
    float& yaw = lighting_easedYaw[player];
    // Wrapped around zero so that a pitch of 350 is approached as -10, not by the long way round.
    float target = wrap180(wrap360(pl->viewPitch));
    pitch += (target - pitch) * k;
    float yawTarget = pl->viewYaw;
    // Wrapping the difference takes the shorter turn: from 350 to a target of 10 the gap is 20,
    // not -340, and the yaw moves to 350.6.
    yaw = wrap360(yaw + k * wrap180(yawTarget - yaw));
    // After a fast turn the light may trail the view by at most 90 degrees on either side.
    float lag = wrap180(yaw - yawTarget);
    if (lag > 90.0f) yaw = wrap360(yawTarget + 90.0f);
    else if (lag < -90.0f) yaw = wrap360(yawTarget - 90.0f);
    float p = pitch * MATH_DEG_TO_RAD, w = yaw * MATH_DEG_TO_RAD;
    float cp = math_cosine(p);
    s8* d = lighting_state.playerDirection[player];
    d[0] = lighting_toByte(cp * math_sine(w) * 127.0f);
    d[1] = lighting_toByte(-math_sine(p) * 127.0f);
    d[2] = lighting_toByte(cp * math_cosine(w) * 127.0f);
}

void lighting_updatePlayerLight(s32 player) {
    // The direction stays frozen during a pause.
    if (!game_paused) lighting_updatePlayerLightDirection(player);
}

// ---- View lights ----

static s32 fixedElement(const FixedMatrix* m, s32 r, s32 c) {
    // Rebuilds a 16.16 value from its separately stored halves. Each word holds two elements, the
    // even one in the upper half: row 3, column 2 is element 14, the upper half of word 7.
    s32 i = r * 4 + c;
    u32 word = i >> 1;
    u32 shift = (i & 1) ? 0 : 16;
    u32 hi = (m->integer[word] >> shift) & 0xFFFF, lo = (m->fraction[word] >> shift) & 0xFFFF;
    return (s32)(hi << 16 | lo);
}

// The reciprocal in 16.16: 0x20000 (2.0) gives 0x8000 (0.5). Zero and results too large for the
// format saturate, which keeps the final cast in range.
static u32 inverseTerm(s32 v) {
    double r = v == 0 ? 1e30 : 65536.0 / ((double)v / 65536.0);
    if (r >= 32767.0 * 65536.0) return 0x7FFF0000u;
    if (r < -32768.0 * 65536.0) return 0x80000000u;
    return (u32)(s32)r;
}

// The first three terms are reciprocals of the projection's diagonal. The fourth is the negated
// raw value of row 3, column 2, held to the signed 16-bit range because just its low half is sent.
void lighting_computeViewTerms(const FixedMatrix* m, u32 t[4]) {
    t[0] = inverseTerm(fixedElement(m, 0, 0));
    t[1] = inverseTerm(fixedElement(m, 1, 1));
    t[2] = inverseTerm(fixedElement(m, 2, 2));
    s32 raw = fixedElement(m, 3, 2);
    if (raw <= -32767) t[3] = 0x7FFF;
    else if (raw > 32768) t[3] = 0xFFFF8000u;
    else t[3] = (u32)-raw;
}

DisplayListCommand* lighting_emitViewLights(DisplayListCommand* gfx, s32 view) {
    // The views can share this array, because its values are packed into the commands before the
    // call returns.
    lighting_computeViewTerms(&view_views[view].fixedProjection[game_frameParity & 1], lighting_viewTerms);
    const u32* t = lighting_viewTerms;
    // Integer halves go into a and b and fractions into c and d, two terms to a word; e carries
    // the fourth term in its upper half.
    u32 a = (t[0] & 0xFFFF0000u) | (t[1] >> 16), b = t[2] & 0xFFFF0000u;
    u32 c = (t[0] << 16) | (t[1] & 0xFFFF), d = t[2] << 16, e = t[3] << 16;
    gfx = dl_emit(gfx, LIGHT_COUNT_WORD, 0);
    gfx = dl_emit(gfx, LIGHT_GEOMETRY_SET, LIGHT_GEOMETRY_LIGHTING);
    // Each word is sent twice, to offsets 8 apart. Bit 0x10 of the offset selects the fractions,
    // 0x20 the last row, and 4 the second word of a pair.
    static const u8 offsets[12] = {0x00, 0x08, 0x04, 0x0C, 0x10, 0x18, 0x14, 0x1C, 0x20, 0x24, 0x28, 0x2C};
    for (s32 i = 0; i < 12; i++) {
        u32 o = offsets[i];
        u32 value = (o & 0x20) ? ((o & 4) ? e : 0) : (o & 0x10) ? ((o & 4) ? d : c) : ((o & 4) ? b : a);
        gfx = dl_emit(gfx, LIGHT_VIEW_TERM_WORD | o, value);
    }
    return gfx;
}

// Slots lie 48 bytes apart from offset 96, and the shift places that offset in the command's
// second-lowest byte: slot 0 gives 0x0C00, slot 1 gives 0x1200.
DisplayListCommand* lighting_emitSlot(DisplayListCommand* gfx, s32 slot, const void* address) {
    return dl_emit(gfx, LIGHT_SLOT_WORD | (((u32)(48 * slot + 96) << 5) & 0xFFFF), addressOf(address));
}

DisplayListCommand* lighting_emitLights(DisplayListCommand* gfx, const void* buffer, s32 entriesPerSlot,
                                        u8 countByte, const void* ambientRecord) {
    // The low seven bits are the slot count without the ambient, and the top bit says a filler is
    // among them. For 0x85, entries 0 to 2 go to slots 0 to 2, the filler to slot 3, the view
    // light (entry 3) to slot 4 and the ambient to slot 5.
    s32 n = countByte & 0x7F, f = countByte >> 7;
    // Must run under the same parity as the lighting_shadeObject call that filled the buffer, or
    // it points at the other half.
    const LightEntry* base = (const LightEntry*)buffer + (game_frameParity & 1) * entriesPerSlot;
    gfx = dl_emit(gfx, LIGHT_COUNT_WORD, (u32)(n * LIGHT_ENTRY_BYTES));
    // A count too small for the view light carries no entries: only the
    // ambient goes with it.
    if (n - f - 1 >= 0) {
        for (s32 i = 0; i <= n - f - 2; i++) gfx = lighting_emitSlot(gfx, i, base + i);
        if (f) gfx = lighting_emitSlot(gfx, n - f - 1, &lighting_fillerLight);
        gfx = lighting_emitSlot(gfx, n - 1, base + (n - f - 1));
    }
    return lighting_emitSlot(gfx, n, ambientRecord);
}

// ---- Zones ----

static bool lighting_zoneHolds(const Placement* z, s32 x, s32 y, s32 zc) {
    // Tests a bare point: the radius is zero and the previous position equals the current one, so
    // no movement is involved. A result of 0 counts as inside.
    ZoneBlock b;
    b.posX = b.prevX = (float)x;
    b.posY = b.prevY = (float)y;
    b.posZ = b.prevZ = (float)zc;
    b.radius = 0;
    b.floorY = (float)y;
    return zone_containsBlock(&b, z, 0) == 0;
}

// Reads the placement's values as a run of bytes from valueA on: a colour in 0 to 2, a mask or mix
// in 3, and for placementList24 a second colour in 4 to 6 and its mix in 7.
static inline u8 zoneByte(const Placement* z, s32 i) { return ((const u8*)&z->valueA)[i]; }

// Returns the first zone in list order that holds the point, so list order settles overlaps. A
// zero mask accepts zones whatever their mask bits.
Placement* lighting_findZone(s32 x, s32 y, s32 z, u32 mask, const void* list) {
    for (const PlacementListNode* n = (const PlacementListNode*)list; n != nullptr; n = n->next) {
        Placement* p = n->placement;
        if (p == nullptr || p->state != 0) continue;
        u8 bits = zoneByte(p, 3);
        if (mask != 0 && (bits & mask) == 0) continue;
        // For kind 24, byte 3 is a mix amount, where high values are ordinary; for other kinds the
        // top bit rules the zone out.
        if (placement_kindOf(p) != 24 && bits >= 128) continue;
        if (lighting_zoneHolds(p, x, y, z)) return p;
    }
    return nullptr;
}

void lighting_zoneColours(s32 x, s32 y, s32 z, u32, u8* colourA, u8* colourB, u8* mixA, u8* mixB) {
    // The mask passed is 0 because byte 3 of these zones is a mix, not a set of mask bits.
    const Placement* p = lighting_findZone(x, y, z, 0, placementList24);
    if (p != nullptr) {
        for (s32 i = 0; i < 3; i++) colourA[i] = zoneByte(p, i), colourB[i] = zoneByte(p, 4 + i);
        *mixB = zoneByte(p, 3);
        *mixA = zoneByte(p, 7);
        return;
    }
    for (s32 i = 0; i < 3; i++) colourA[i] = lighting_state.secondary[i], colourB[i] = lighting_state.second[i];
    *mixA = lighting_state.mix[0];
    *mixB = lighting_state.mix[1];
}

void lighting_zoneColour(s32 x, s32 y, s32 z, u32 mask, u8* out, s32 dim, u32 flags) {
    const Placement* p = lighting_findZone(x, y, z, mask, placementList15);
    if (p != nullptr) {
        for (s32 i = 0; i < 3; i++) out[i] = zoneByte(p, i);
    } else {
        // Bits 5 and 6 of dim darken the level ambient in quarter steps: 0x00 keeps it whole, 0x20
        // leaves 192/256, 0x40 half and 0x60 a quarter. A zone's own colour is not dimmed.
        s32 scale = 256 - 64 * ((dim >> 5) & 3);
        for (s32 i = 0; i < 3; i++) out[i] = (u8)(lighting_state.ambient[i] * scale / 256);
    }
    // Folds both zone colours into one, for callers that have no separate view light to carry the
    // second.
    if (flags & 0x10) {
        u8 A[3], B[3], mixA, mixB;
        lighting_zoneColours(x, y, z, mask, A, B, &mixA, &mixB);
        for (s32 i = 0; i < 3; i++) {
            s32 c = out[i];
            // Each mix moves the channel towards white: 100 with a mix of 128 becomes 100 + 155 *
            // 128 / 256 = 177.
            s32 a = (u8)(c + ((255 - c) * mixA) / 256), b = (u8)(c + ((255 - c) * mixB) / 256);
            s32 v = (b * B[i]) / 256 + ((a * A[i]) / 256) * 7 / 8;
            // Only the top is held: math_clampByte would also raise a negative value.
            out[i] = (u8)(v > 255 ? 255 : v);
        }
    }
}

// ---- Light sets ----

void lighting_fillPointLight(Light* l, s32 view, LightEntry* e, s32 x, s32 y, s32 z, u32 flags) {
    // Writes one light into a set entry. With flag 0x2 the direction points from the object to the
    // light; otherwise it is fixed along +z.
    s32 lx, ly, lz;
    lighting_lightPosition(l, &lx, &ly, &lz);
    if (flags & 0x2) {
        float dx = (float)(lx - x), dy = (float)(ly - y), dz = (float)(lz - z);
        float len = port_sqrtf(dx * dx + dy * dy + dz * dz);
        // A light exactly at the object has no direction, so a fixed one avoids dividing by zero.
        if (len == 0.0f) {
            e->direction[0] = 127, e->direction[1] = 0, e->direction[2] = 0;
        } else {
            e->direction[0] = (s8)math_truncToInt(dx * 127.0f / len);
            e->direction[1] = (s8)math_truncToInt(dy * 127.0f / len);
            e->direction[2] = (s8)math_truncToInt(dz * 127.0f / len);
        }
    } else {
        e->direction[0] = 0, e->direction[1] = 0, e->direction[2] = 127;
    }
    u8 bit = (u8)(1 << view);
    // The eye position is worked out once per view and reused by later objects until
    // lighting_clearFrame drops the mark.
    if (!(l->viewsTransformed & bit)) {
        float ex, ey, ez;
        mtx_transformPoint(&view_cameraMatrices[view], &ex, &ey, &ez, (float)lx, (float)ly, (float)lz);
        l->eyePos[view][0] = (s16)math_truncToInt(ex);
        l->eyePos[view][1] = (s16)math_truncToInt(ey);
        l->eyePos[view][2] = (s16)math_truncToInt(ez);
        l->viewsTransformed |= bit;
    }
    e->colour[0] = e->colourCopy[0] = l->red;
    e->colour[1] = e->colourCopy[1] = l->green;
    e->colour[2] = e->colourCopy[2] = l->blue;
    e->intensity = l->intensity;
    for (s32 i = 0; i < 3; i++) e->eye[i] = e->eyeCopy[i] = l->eyePos[view][i];
}

// Builds and emits one object's light set. Flag 0x1 moves the point lights are ranked from, 0x2
// splits the zone colours between ambient and view light and aims the lights, 0x4 ignores reach,
// 0x8 skips smoothing, 0x10 is handled in lighting_zoneColour, and 0x20 marks the picks as used in
// this view. countOut receives the byte that lighting_emitLights decodes.
DisplayListCommand* lighting_shadeObject(DisplayListCommand* gfx, s32 view, s32 x, s32 y, s32 z, s32 dim, void* buffer,
                                         s32 entriesPerSlot, void* ambientRecord, u8* countOut, u32 mask,
                                         u8* smoothing, u32 flags, void** pickedOut) {
    u8 viewBit = (u8)(1 << view);
    u8 ambient[3], viewColour[3] = {0, 0, 0};
    lighting_zoneColour(x, y, z, mask, ambient, dim, flags);
    // Colour B tints the ambient and colour A the view light. Without this flag the view light is
    // still emitted, but black.
    if (flags & 0x2) {
        u8 A[3], B[3], mixA, mixB;
        lighting_zoneColours(x, y, z, mask, A, B, &mixA, &mixB);
        for (s32 i = 0; i < 3; i++) {
            s32 c = ambient[i];
            ambient[i] = (u8)(((c + ((255 - c) * mixB) / 256) * B[i]) / 256);
            viewColour[i] = (u8)(((c + ((255 - c) * mixA) / 256) * A[i]) / 256);
        }
    }
    // Moves a quarter of the way to the new colour per call: 100 stored and 200 wanted give 125.
    // With flag 0x8 the new colour is stored as it is, so later smoothing starts from there.
    if (smoothing != nullptr) {
        if (!(flags & 0x8))
            for (s32 i = 0; i < 3; i++) ambient[i] = (u8)((ambient[i] + 3 * smoothing[i]) / 4);
        for (s32 i = 0; i < 3; i++) smoothing[i] = ambient[i];
    }
    u8* amb = (u8*)ambientRecord;
    for (s32 i = 0; i < 3; i++) amb[i] = amb[4 + i] = ambient[i];

    // With flag 0x1 the lights are ranked from a point 1000 units away, in the direction from the
    // player's position to the eye, which favours lights on that side.
    s32 rx = x, ry = y, rz = z;
    if (flags & 0x1) {
        Player* pl = player_get(view);
        const float* pos = player_getPosition(view);
        if (pl != nullptr && pos != nullptr) {
            float dx = pl->eye[0] - pos[0], dy = pl->eye[1] - pos[1], dz = pl->eye[2] - pos[2];
            float len = port_sqrtf(dx * dx + dy * dy + dz * dz);
            if (len != 0.0f) {
                rx = math_truncToInt((float)x + dx * 1000.0f / len);
                ry = math_truncToInt((float)y + dy * 1000.0f / len);
                rz = math_truncToInt((float)z + dz * 1000.0f / len);
            }
        }
    }

    // The nearest lights, nearest first; on a tie the earlier light stays first.
    enum { MAX_CHOSEN = 16 };
    Light* chosen[MAX_CHOSEN];
    s64 dist[MAX_CHOSEN];
    // One entry is held back for the view light.
    s32 c = 0, places = entriesPerSlot - 1;
    if (places > MAX_CHOSEN) port_fatal("lighting_shadeObject: %d light places (at most %d)", (int)places, MAX_CHOSEN);
    for (Light* l = lighting_state.lightList; l != nullptr && places > 0; l = l->next) {
        // Lights with group bit 0 are open to other objects once a call with flag 0x20 has picked
        // them for this view, so that call must come first in the frame.
        if ((l->groupBits & 1) && !(l->viewsUsed & viewBit) && !(flags & 0x20)) continue;
        if ((l->groupBits & mask) == 0 || l->off != 0 || (l->viewOff & viewBit)) continue;
        // Squared distances between 16-bit coordinates can exceed 32 bits. A light of non-zero
        // kind keeps distance 0, so it passes the reach test and sorts to the front.
        s64 d = 0;
        if (l->kind == 0) {
            s32 lx, ly, lz;
            lighting_lightPosition(l, &lx, &ly, &lz);
            s64 dx = (s64)lx - rx, dy = (s64)ly - ry, dz = (s64)lz - rz;
            d = dx * dx + dy * dy + dz * dz;
            // Intensity sets the squared reach, so four times the intensity doubles the distance.
            if (!(flags & 0x4) && d > ((s64)l->intensity << LIGHT_REACH_SHIFT)) continue;
        }
        s32 at = 0;
        while (at < c && dist[at] <= d) at++;
        if (at >= places) continue;
        // When the places are full, the shift overwrites the last one and the farthest light drops
        // out.
        s32 last = c < places ? c : places - 1;
        for (s32 k = last; k > at; k--) chosen[k] = chosen[k - 1], dist[k] = dist[k - 1];
        chosen[at] = l, dist[at] = d;
        if (c < places) c++;
    }

    if (entriesPerSlot <= 0) {
        if (countOut != nullptr) *countOut = 0;
        return dl_emit(gfx, LIGHT_COUNT_WORD, 0);
    }
    // Counts the picks, the view light and, for an odd number of picks, the filler: 2 picks give
    // 3, and 3 picks give 5 with the top bit set, 0x85.
    s32 n = (c & 1) ? c + 2 : c + 1;
    if (countOut != nullptr) *countOut = (u8)(n | ((c & 1) ? 0x80 : 0));
    // The null stands in the filler's place and stops lighting_shadeParticle, so pickedOut needs
    // one place more than an odd number of picks.
    if (pickedOut != nullptr && (c & 1)) pickedOut[c] = nullptr;
    gfx = dl_emit(gfx, LIGHT_COUNT_WORD, (u32)(n * LIGHT_ENTRY_BYTES));
    LightEntry* base = (LightEntry*)buffer + (game_frameParity & 1) * entriesPerSlot;
    LightEntry* viewLight = base + c;
    const s8* dir = lighting_state.playerDirection[view & 3];
    for (s32 i = 0; i < 3; i++) {
        viewLight->direction[i] = dir[i];
        viewLight->colour[i] = viewLight->colourCopy[i] = viewColour[i];
    }
    for (s32 i = 0; i < c; i++) {
        Light* l = chosen[i];
        if (pickedOut != nullptr) pickedOut[i] = l;
        if (flags & 0x20) l->viewsUsed |= viewBit;
        // Directions are measured from the object itself, not from the shifted ranking point.
        if (l->kind == 0) lighting_fillPointLight(l, view, base + i, x, y, z, flags);
        gfx = lighting_emitSlot(gfx, i, base + i);
    }
    if (c & 1) gfx = lighting_emitSlot(gfx, c, &lighting_fillerLight);
    gfx = lighting_emitSlot(gfx, n - 1, viewLight);
    return lighting_emitSlot(gfx, n, ambientRecord);
}

void lighting_shadeParticle(s32, s32 x, s32 y, s32 z, u32 mask, u8* out, s32 dim, u32 flags) {
    lighting_zoneColour(x, y, z, mask, out, dim, flags);
    float ch[3] = {(float)out[0], (float)out[1], (float)out[2]};
    // Leaves out the view light. For 0x85 this gives 4: three lights and the null. A count of 0
    // gives -1 and the loop is skipped.
    s32 count = (lighting_lastSet.count & 0x7F) - 1;
    // The set may end early in the null that pads an odd count.
    for (s32 i = 0; i < count && i < 16; i++) {
        const Light* l = lighting_lastSet.lights[i];
        if (l == nullptr) break;
        float dx = (float)l->x - (float)x, dy = (float)l->y - (float)y, dz = (float)l->z - (float)z;
        float d = dx * dx + dy * dy + dz * dz;
        // Full strength up to a squared distance of intensity * 2048, then falling with the
        // square. Intensity 100 is full up to 204800, about 452 units, and a quarter at twice that
        // distance.
        float factor = d <= 0.0f ? 1.0f : (float)l->intensity * 2048.0f / d;
        if (factor > 1.0f) factor = 1.0f;
        ch[0] += (float)l->red * factor;
        ch[1] += (float)l->green * factor;
        ch[2] += (float)l->blue * factor;
    }
    for (s32 i = 0; i < 3; i++) {
        s32 v = math_truncToInt(ch[i]);
        out[i] = (u8)math_clampByte(v);
    }
}

// ---- The level scene's light steps ----

// The view's lighting record: the view terms and lighting on.
DisplayListCommand* lighting_emitViewRecord(DisplayListCommand* gfx, s32 v) { return lighting_emitViewLights(gfx, v); }

// The level's light set of the view, taken at the view's player.
DisplayListCommand* lighting_emitPlayerLights(DisplayListCommand* gfx, s32 v) {
    const float* pos = player_getPosition(v);
    // Leaving early keeps the counts and lighting_lastSet from the previous successful call.
    if (pos == nullptr || view_lightBuffers[v] == nullptr) return gfx;
    gfx = lighting_shadeObject(gfx, v, math_truncToInt(pos[0]), math_truncToInt(pos[1]), math_truncToInt(pos[2]), 0,
                               view_lightBuffers[v], VIEW_LIGHT_SETS, lighting_levelAmbient[game_frameParity & 1][v],
                               &lighting_levelCounts[v], 0xFF, nullptr, 0x8, (void**)lighting_lastSet.lights);
    // The particles of this view take their lights from this set.
    lighting_lastSet.count = lighting_levelCounts[v];
    return gfx;
}

// The same set again for the scene's later geometry.
DisplayListCommand* lighting_emitSceneLights(DisplayListCommand* gfx, s32 v) {
    // Relies on lighting_emitPlayerLights having filled this view's buffer, count and ambient in
    // the same frame.
    if (view_lightBuffers[v] == nullptr) return gfx;
    return lighting_emitLights(gfx, view_lightBuffers[v], VIEW_LIGHT_SETS, lighting_levelCounts[v],
                               lighting_levelAmbient[game_frameParity & 1][v]);
}
