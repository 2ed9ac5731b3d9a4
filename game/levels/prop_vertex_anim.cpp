// Props whose mesh moves vertex by vertex: bushes that shake when set off, meshes morphed between keyframes read
// from the ROM, chain links that follow their neighbours' turning and a jelly that wobbles and sinks under a
// player.

#include "game/levels/prop_vertex_anim.h"

#include <cmath>
#include <cstring>

#include "game/characters/character.h"
#include "game/core/dl_words.h"
#include "game/core/heap.h"
#include "game/core/math_convert.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/core/math_vec.h"
#include "game/core/pi.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/prop_fields.h"
#include "game/levels/prop_passes.h"
#include "game/levels/prop_texture_anim.h"
#include "port_ram.h"
#include "port_unpack.h"

// Rebuilds vertex positions on every call from a stored rest shape or from keyframes, and writes
// them into whichever of the prop's two draw buffers the frame parity selects. The four update
// functions are independent of each other and keep their state in the prop's work words; the bush
// and the morph allocate a block on the first call and keep its address in work1. Only the
// position bytes of a draw vertex are rewritten. The chain skips calls when its neighbours have
// not turned, so it has to count its writes to reach both buffers. The jelly also rewrites its
// rest shape once, storing part data in the vertex flags that later calls decode.
GAME_BSS2 const PropMorphEntry* prop_morphTable;
GAME_BSS2 s32 prop_morphCount;
// Both tables may be null: the morph then returns without touching the draw buffer, and tries
// again on the next call as long as no keys are cached.
GAME_BSS2 const PropRomBlock* prop_romBlocks;
GAME_BSS2 s32 prop_romBlockCount;


// ---- Vertex access ----

static inline void vtx_get(const u8* v, s32 i, s16 out[3]) { memcpy(out, v + PROP_VERTEX_SIZE * i, 6); }
// Coordinates are narrowed to 16 bits, and the copy stops after 6 bytes so the flags that follow
// the position survive.
static inline void vtx_put(u8* v, s32 i, s32 x, s32 y, s32 z) {
    s16 c[3] = {(s16)x, (s16)y, (s16)z};
    memcpy(v + PROP_VERTEX_SIZE * i, c, 6);
}
static inline u16 vtx_flags(const u8* v, s32 i) {
    u16 f;
    memcpy(&f, v + PROP_VERTEX_SIZE * i + 6, 2);
    return f;
}
static inline void vtx_setFlags(u8* v, s32 i, u16 f) { memcpy(v + PROP_VERTEX_SIZE * i + 6, &f, 2); }
static inline u8* vtx_current(Prop* p) { return p->drawVertices[game_frameParity & 1]; }

// Rounds the size up to a multiple of 4. The callers test for null and give up for that call.
static void* anim_alloc(u32 bytes) { return heap_alloc((bytes + 3) & ~3u, HEAP_TAG_LEVEL, 0, 0, HEAP_MODE_NULL); }

// ---- Shaking bush ----

static u8* bush_phases(BushBlock* b) { return (u8*)(b + 1); }
// The phase bytes are padded to a multiple of 4 so that the floats stay aligned. With n = 10 they
// take 12 bytes, and the three arrays start 12, 52 and 92 bytes after the header.
static float* bush_floats(BushBlock* b, s32 n, s32 which) {
    return (float*)((u8*)(b + 1) + ((n + 3) & ~3)) + which * n;   // 0 offsets, 1 weight 1, 2 weight 2
}

// The cleared header leaves the shake inactive and the texture command search still to be done.
// The high half of the parameter is the bush radius r: weight 1 falls from 1 at the axis to 0 at r
// and goes negative beyond it, while weight 2 falls faster and stops at 0. With r = 100 and d = 50
// they are 0.5 and 0.4.
static BushBlock* bush_make(Prop* prop, s32 n) {
    BushBlock* b = (BushBlock*)anim_alloc(sizeof(BushBlock) + (u32)((n + 3) & ~3) + 12u * (u32)n);
    if (b == nullptr) return nullptr;
    memset(b, 0, sizeof *b);
    const u8* source = prop->modelVertices;
    u32 r = prop_param(prop) >> 16;
    // A radius of 0 would divide by zero, so the factor becomes 1.
    float inverse = r != 0 ? 1.0f / (float)r : 1.0f;
    u8* phases = bush_phases(b);
    float* offsets = bush_floats(b, n, 0);
    float* w1 = bush_floats(b, n, 1);
    float* w2 = bush_floats(b, n, 2);
    for (s32 i = 0; i < n; i++) {
        s16 c[3];
        vtx_get(source, i, c);
        float d = sqrtf((float)c[0] * c[0] + (float)c[2] * c[2]);
        w1[i] = ((float)r - d) * inverse;
        float second = ((float)r - 1.2f * d) * inverse;
        w2[i] = second > 0.0f ? second : 0.0f;
        offsets[i] = 0.0f;
        // Vertices at one position move as one: the last of them sets the phase.
        u8 phase = (u8)port_traced_random_next();
        // Sharing the phase keeps coincident vertices from drifting apart and opening seams in the
        // mesh. A random number is drawn for each vertex, duplicates included.
        for (s32 j = 0; j < n; j++) {
            s16 o[3];
            vtx_get(source, j, o);
            if (o[0] == c[0] && o[1] == c[1] && o[2] == c[2]) phases[j] = phase;
        }
    }
    return b;
}

void prop_updateShakingBush(Prop* prop) {
    u8* cur = vtx_current(prop);
    const u8* source = prop->modelVertices;
    if (cur == nullptr || source == nullptr) return;
    s32 n = prop->vertexCount;
    BushBlock* b = (BushBlock*)(uintptr_t)prop_work1(prop);
    if (b == nullptr) {
        if ((b = bush_make(prop, n)) == nullptr) return;
        prop_work1(prop) = (u32)(uintptr_t)b;
    }
    float* offsets = bush_floats(b, n, 0);
    float* w1 = bush_floats(b, n, 1);
    float* w2 = bush_floats(b, n, 2);
    // The far state is what sets off the shake. Switching to rest at once makes the restart happen
    // a single time, and clearing the offsets drops what an earlier shake left in them.
    if (prop_motionState(prop) == PROP_MOTION_FAR) {
        b->amplitude = 0.0f;
        b->phase = 0;
        b->speed = 7;
        b->envelope = 260.0f;
        b->threshold = 100.0f;
        b->active = 1;
        for (s32 i = 0; i < n; i++) offsets[i] = 0.0f;
        prop_setMotionState(prop, PROP_MOTION_REST);
    }
    if (b->active) {
        s32 before = b->phase;
        s32 after = before + b->speed * prop_ticks();
        // Each half turn the phase passes (128 or a wrap) damps the shake.
        for (s32 k = before / 128 + 1; k <= after / 128; k++) b->envelope *= b->envelope < b->threshold ? 0.5f : 0.8f;
        b->phase = (u8)after;
        if (b->envelope <= 3.0f) {
            b->amplitude = 0.0f;
            b->active = 0;
        } else {
            b->amplitude = math_sinByte(b->phase) * b->envelope;
        }
        // Weight 2 is the share of the gap closed per call: the middle follows the amplitude at
        // once, the rim lags, and a vertex with weight 0 stays put.
        for (s32 i = 0; i < n; i++) offsets[i] += (b->amplitude - offsets[i]) * w2[i];
    }
    FloatMatrix m;
    prop_buildMatrix(&m, prop);
    float p = (float)(prop_param(prop) & 0xFF);
    const u8* phases = bush_phases(b);
    // Work2 is used as four running byte angles; the low two bits of a vertex's phase pick one of
    // them.
    u8 framePhase[4];
    memcpy(framePhase, &prop_work2(prop), 4);
    for (s32 i = 0; i < n; i++) {
        s16 c[3];
        vtx_get(source, i, c);
        float x = c[0], y = c[1], z = c[2];
        // Vertices flagged 0x4000 in the draw buffer neither sway nor shake, but they still go
        // through the prop's matrix.
        if (!(vtx_flags(cur, i) & 0x4000)) {
            u8 ph = phases[i];
            u8 a = (u8)(ph + framePhase[ph & 3]);
            // Negating the angle makes the upper half of the phases circle the other way, so the
            // leaves do not all drift together.
            if (ph >= 128) a = (u8)-a;
            x += p * math_sinByte(a);
            z += p * math_cosByte(a);
            if (b->active) y += (float)math_truncToInt(offsets[i]) * w1[i];
        }
        float ox, oy, oz;
        mtx_transformPoint(&m, &ox, &oy, &oz, x, y, z);
        vtx_put(cur, i, math_truncToInt(ox), math_truncToInt(oy), math_truncToInt(oz));
    }
    // The four angles advance by 1, 2, 3 and 4 per call, regardless of ticks, and wrap as bytes.
    for (s32 k = 0; k < 4; k++) framePhase[k] = (u8)(framePhase[k] + k + 1);
    memcpy(&prop_work2(prop), framePhase, 4);
    prop_animateTextures(prop, &b->commandWord, &b->frameWord);
}

// ---- Keyframe morph ----

enum : u32 { MORPH_KEY_BYTES = 6 };

// The keyframes of the prop's morph entry read from the ROM, or null when
// the entry or its block is not in the tables or the block cannot hold them.
static s16* morph_load(Prop* prop, s32* frames) {
    u32 entry = prop_param(prop) & 0xFFFF;
    if (prop_morphTable == nullptr || (s32)entry >= prop_morphCount) return nullptr;
    const PropMorphEntry* e = &prop_morphTable[entry];
    if (prop_romBlocks == nullptr || e->block >= prop_romBlockCount) return nullptr;
    const PropRomBlock* block = &prop_romBlocks[e->block];
    // There is one keyframe more than there are intervals. With 4 frames and 20 vertices that is 5
    // * 20 * 6 = 600 bytes.
    u32 bytes = ((u32)e->frames + 1) * prop->vertexCount * MORPH_KEY_BYTES;
    // The order of start and end is tested before the unsigned subtraction, which would otherwise
    // wrap to a huge size and let the read through.
    if (bytes == 0 || block->end < block->start || bytes > block->end - block->start) return nullptr;
    s16* keys = (s16*)anim_alloc(bytes);
    if (keys == nullptr) return nullptr;
    pi_readRom(block->start, keys, bytes, 1);
    // The swap is done once, on loading, so later calls can read the cached keys directly as s16.
    port_swap16(keys, bytes);
    *frames = e->frames;
    return keys;
}

// Work2 is the position on a 0 to 65535 scale covering all intervals, and work0 is the target it
// moves to. The mesh is drawn at the current position before that position steps. With 4 frames,
// position 8192 gives t = 0.5, halfway between keys 0 and 1.
void prop_updateMorph(Prop* prop) {
    u8* cur = vtx_current(prop);
    if (cur == nullptr) return;
    s32 frames = 0;
    s16* keys = (s16*)(uintptr_t)prop_work1(prop);
    if (keys == nullptr) {
        if ((keys = morph_load(prop, &frames)) == nullptr) return;
        prop_work1(prop) = (u32)(uintptr_t)keys;
    } else {
        u32 entry = prop_param(prop) & 0xFFFF;
        if (prop_morphTable == nullptr || (s32)entry >= prop_morphCount) return;
        frames = prop_morphTable[entry].frames;
    }
    s32 n = prop->vertexCount;
    u32 position = prop_work2(prop);
    float t = (float)position / 65535.0f * (float)frames;
    s32 f = (s32)floorf(t);
    if (f > frames) f = frames;
    float u = t - (float)f;
    const s16* a = keys + 3 * n * f;
    // At the last key there is no next one, so both ends are the same key and the blend cannot
    // read past the block.
    const s16* b = f < frames ? a + 3 * n : a;
    for (s32 i = 0; i < n; i++) {
        s32 c[3];
        for (s32 k = 0; k < 3; k++)
            c[k] = math_truncToInt((float)a[3 * i + k] + u * (float)(b[3 * i + k] - a[3 * i + k])) + prop->position[k];
        vtx_put(cur, i, c[0], c[1], c[2]);
    }
    u32 target = prop_work0(prop), speed = prop_param(prop) >> 16;
    // Comparing the remaining distance with the speed avoids both overshoot and unsigned wrap.
    // From 100 to 250 at speed 100 the position goes to 200, then exactly 250.
    if (position < target) position = target - position > speed ? position + speed : target;
    else if (position > target) position = position - target > speed ? position - speed : target;
    prop_work2(prop) = position;
}

// ---- Chain links ----

// Vertex index and neighbour (0 the previous prop, 1 the one before it).
static const u8 chain_links[PROP_CHAIN_LINKS][2] = {{0, 0}, {1, 1}, {2, 0}, {3, 1}, {4, 0}, {5, 1}, {6, 1}, {7, 0}};

// Each link vertex is carried rigidly around one of the two preceding props, so the mesh stretches
// between them. A nonzero parameter turns the update off.
void prop_updateChainLink(Prop* prop) {
    if (prop_param(prop) != 0) return;
    Prop* neighbours[2] = {prop_neighbour(prop, -1), prop_neighbour(prop, -2)};
    if (neighbours[0] == nullptr || neighbours[1] == nullptr) return;
    u8* cur = vtx_current(prop);
    const u8* source = prop->modelVertices;
    if (cur == nullptr || source == nullptr) return;
    // The turns are compared as raw float bits, so any change of bits triggers a rewrite.
    u32 turn0 = prop_floatWord(prop_rot(neighbours[0], 2)), turn1 = prop_floatWord(prop_rot(neighbours[1], 2));
    if (turn0 != prop_work1(prop) || turn1 != prop_work2(prop)) {
        prop_work1(prop) = turn0;
        prop_work2(prop) = turn1;
        prop_work0(prop) = 1;   // once more, for the other frame's buffer
    } else if (prop_work0(prop) != 0) {
        prop_work0(prop)--;
    } else {
        return;
    }
    for (s32 k = 0; k < PROP_CHAIN_LINKS; k++) {
        s32 v = chain_links[k][0];
        if (v >= prop->vertexCount) continue;
        Prop* nb = neighbours[chain_links[k][1]];
        s16 c[3];
        vtx_get(source, v, c);
        // The offset is taken from the neighbour's position to the vertex at rest, then turned
        // about z by the neighbour's angle in degrees. An offset of (10, 0) at 90 degrees becomes
        // about (0, 10).
        float dx = (float)(c[0] + prop->position[0] - nb->position[0]);
        float dy = (float)(c[1] + prop->position[1] - nb->position[1]);
        float a = prop_rot(nb, 2) * MATH_DEG_TO_RAD;
        float sa = math_sine(a), ca = math_cosine(a);
        vtx_put(cur, v, math_truncToInt((float)nb->position[0] + dx * ca - dy * sa),
                math_truncToInt((float)nb->position[1] + dx * sa + dy * ca), c[2] + prop->position[2]);
    }
}

// ---- Jelly ----

enum : s32 { JELLY_IDLE_REFILL = 236 };

// Flags of 0 mean the vertex belongs to no part yet. Since a claimed vertex fails this test, each
// one is added once and the growth ends.
static bool jelly_outer(const u8* v, s32 i, s32 r2) {
    s16 c[3];
    vtx_get(v, i, c);
    return vtx_flags(v, i) == 0 && (s32)c[0] * c[0] + (s32)c[2] * c[2] > r2;
}

// Triangles may meet at separate vertices that share a place, so joining by index alone would
// split a part.
static bool jelly_samePosition(const u8* v, s32 a, s32 b) { return memcmp(v + PROP_VERTEX_SIZE * a, v + PROP_VERTEX_SIZE * b, 6) == 0; }

// Grows part `part` through the list's triangles: every triangle touching a
// member (by position) adds its other outer vertices, until none is added.
static void jelly_growPart(Prop* prop, u8* v, s32 n, s32 part, s32 r2) {
    bool added = true;
    while (added) {
        added = false;
        s32 base = 0;
        s32 limit = dl_findCommand(prop->displayList, DL_OP_ENDDL);
        if (limit < 0) return;
        for (s32 c = 0; c < limit; c++) {
            const DisplayListCommand& cmd = prop->displayList[c];
            u32 op = cmd.w0 >> 24;
            if (op == DL_OP_VTX) {
                s32 count = (s32)(cmd.w0 >> 12 & 0xFF), end = (s32)(cmd.w0 >> 1 & 0x7F);
                // Gives the vertex number that corresponds to slot 0 of the load. Loading 8
                // vertices from number 32 with end slot 12 starts at slot 4, so base is 28 and
                // slot 5 means vertex 33.
                base = (s32)((cmd.w1 & 0xFFFFFF) / PROP_VERTEX_SIZE) - (end - count);
                continue;
            }
            if (op != DL_OP_TRI1 && op != DL_OP_TRI2) continue;
            // The commands store slot numbers doubled. The second triangle is read only for the
            // two-triangle opcode.
            s32 tris[2][3] = {{(s32)(cmd.w0 >> 16 & 0xFF) / 2, (s32)(cmd.w0 >> 8 & 0xFF) / 2, (s32)(cmd.w0 & 0xFF) / 2},
                              {(s32)(cmd.w1 >> 16 & 0xFF) / 2, (s32)(cmd.w1 >> 8 & 0xFF) / 2, (s32)(cmd.w1 & 0xFF) / 2}};
            for (s32 t = 0; t < (op == DL_OP_TRI2 ? 2 : 1); t++) {
                s32 idx[3];
                bool inside = true;
                for (s32 k = 0; k < 3; k++) {
                    idx[k] = base + tris[t][k];
                    inside = inside && idx[k] >= 0 && idx[k] < n;
                }
                if (!inside) continue;
                bool touches = false;
                for (s32 k = 0; k < 3 && !touches; k++)
                    for (s32 m = 0; m < n && !touches; m++)
                        touches = vtx_flags(v, m) == part && jelly_samePosition(v, m, idx[k]);
                if (!touches) continue;
                for (s32 k = 0; k < 3; k++)
                    if (jelly_outer(v, idx[k], r2)) {
                        vtx_setFlags(v, idx[k], (u16)part);
                        added = true;
                    }
            }
        }
    }
}

// Numbers the connected outer parts from 1, then turns each one to point along +z and packs its
// flags: the direction as a byte angle in the low byte, the wave number 0 to 3 above it. This lets
// the update tilt every packed part about the same axis before turning it back.
static void jelly_findParts(Prop* prop) {
    u8* v = prop->modelVertices;
    s32 n = prop->vertexCount;
    u16 model = prop_model(prop) & 0x7FFF;
    s32 r2 = model == 33 || model == 34 ? 400 : 100;
    s32 parts = 0;
    for (s32 i = 0; i < n; i++) {
        if (!jelly_outer(v, i, r2)) continue;
        vtx_setFlags(v, i, (u16)++parts);
        jelly_growPart(prop, v, n, parts, r2);
    }
    // Goes from the highest number down because packed flags share the field with part numbers. A
    // part is packed only if its angle exceeds its number, so the new value cannot match a part
    // still to come.
    for (s32 part = parts; part >= 1; part--) {
        float sx = 0.0f, sz = 0.0f;
        for (s32 i = 0; i < n; i++) {
            if (vtx_flags(v, i) != part) continue;
            s16 c[3];
            vtx_get(v, i, c);
            sx += c[0];
            sz += c[2];
        }
        if (sx == 0.0f && sz == 0.0f) continue;
        // The factor is 256 / (2 pi), and the cast wraps negative angles: 1 radian gives 40, -1
        // radian gives 216.
        u8 d = (u8)math_truncToInt(math_atan2(sx, sz) * 40.743664f);
        if (d <= part) continue;
        u8 back = (u8)-d;
        float c = math_cosByte(back), s = math_sinByte(back);
        for (s32 i = 0; i < n; i++) {
            if (vtx_flags(v, i) != part) continue;
            s16 p[3];
            vtx_get(v, i, p);
            vtx_put(v, i, math_truncToInt(p[0] * c + p[2] * s), p[1], math_truncToInt(p[2] * c - p[0] * s));
            vtx_setFlags(v, i, (u16)(((part - 1) % 4) * 256 + d));
        }
    }
}

// Work0 is both state and counter, called S here. Below PROP_JELLY_PRESSED the jelly idles and A
// is a wave phase in turns; from there up it is pressed and A is the tilt itself as a byte angle.
void prop_updateJelly(Prop* prop) {
    u8* cur = vtx_current(prop);
    if (cur == nullptr || prop->modelVertices == nullptr) return;
    if (prop_work2(prop) == 0) {
        jelly_findParts(prop);
        prop_work2(prop) = 1;
    }
    s32 S = (s32)prop_work0(prop);
    float A = prop_workFloat(prop_work1(prop));
    float dt = game_frameTime;
    if (S < PROP_JELLY_PRESSED) {
        s32 r = (s32)math_randomStep(), r2 = (s32)math_randomStep();
        A += dt * ((float)(r % 6) / 256.0f + 5.0f / 256.0f);
        S -= r2 % 3;
        // A starting S of 0 is refilled on the first call. Between 20 and 236, S / 2 runs from 10
        // to 118, inside the positive half of the byte sine, so the swing changes size but not
        // sign.
        if (S <= 19) S = JELLY_IDLE_REFILL;
    } else {
        A += ((float)(S - PROP_JELLY_PRESSED) - A) * 0.1f * dt;
        // The held value is tested first so that it is not counted down. Otherwise S falls by one
        // per call, and on reaching the threshold the jelly returns to idle from zero.
        if (S != PROP_JELLY_HELD && --S == PROP_JELLY_PRESSED) {
            S = 0;
            A = 0.0f;
        }
    }
    u8 wave[4];
    for (s32 k = 0; k < 4; k++) {
        if (S < PROP_JELLY_PRESSED) {
            float t = A * MATH_TWO_PI - (float)k * (MATH_PI / 8.0f);
            // Each wave lags the previous one by pi / 8 and rests at 5 until its own phase turns
            // positive, so the parts start one after another. The swing is at most 2 either side
            // of 5.
            wave[k] = t > 0.0f ? (u8)math_truncToInt(5.0f + 2.0f * math_sinByte((u32)(S / 2) & 0xFF) * math_sine(t)) : 5;
        } else {
            wave[k] = (u8)math_truncToInt(A);
        }
    }
    // Once held, the player is no longer looked at and nothing here ends that state. Otherwise a
    // player within reach restarts the press on each call; the reach is compared with a squared
    // distance.
    if (S != PROP_JELLY_HELD) {
        Character* ch = prop_firstPlayer();
        if (ch != nullptr) {
            float dx = ch->posX - prop->position[0], dy = ch->posY - prop->position[1], dz = ch->posZ - prop->position[2];
            if (dx * dx + dy * dy + dz * dz < (float)PROP_JELLY_REACH)
                S = prop_landedHard(ch) ? PROP_JELLY_HELD : PROP_JELLY_PRESS;
        }
    }
    prop_work0(prop) = (u32)S;
    prop_work1(prop) = prop_floatWord(A);
    const u8* source = prop->modelVertices;
    const float* scale = prop->scale;
    // Converts degrees to a byte angle with 256 / 360: 100 degrees gives 71.
    u8 turn = (u8)math_truncToInt(prop_rot(prop, 1) * 0.7111111f);
    for (s32 i = 0; i < prop->vertexCount; i++) {
        s16 c[3];
        vtx_get(source, i, c);
        u16 flags = vtx_flags(source, i);
        float x = c[0], y = c[1], z = c[2];
        if (flags != 0) {
            u8 w = wave[flags >> 8 & 3];
            float cw = math_cosByte(w), sw = math_sinByte(w);
            float y1 = y * cw - z * sw, z1 = z * cw + y * sw;
            // Keeps the part at height 1 or more and slides it outward by the depth it would have
            // sunk: y1 = -4 with z1 = 20 becomes height 1 and z1 = 24.
            if (y1 < 1.0f) {
                z1 -= y1;
                y1 = 1.0f;
            }
            u8 a = (u8)(turn + (flags & 0xFF));
            float ca = math_cosByte(a), sa = math_sinByte(a);
            x = x * ca + z1 * sa;
            // Uses c[0] because x was already overwritten by the line before.
            z = z1 * ca - c[0] * sa;
            y = y1;
        }
        vtx_put(cur, i, math_truncToInt(prop->position[0] + x * scale[0]), math_truncToInt(prop->position[1] + y * scale[1]),
                math_truncToInt(prop->position[2] + z * scale[2]));
    }
}
