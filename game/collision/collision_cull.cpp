// The level geometry's view culling: set 0's tree walked against a view's frustum (skipping the nodes its leaf
// cannot see), the visible leaves' triangles marked, and the level display list copied keeping only the triangle
// commands with a visible triangle, the render state between them held back and written once before the next kept
// triangle.

#include "game/collision/collision_cull.h"

#include <cstring>

#include "game/collision/collision_visibility.h"
#include "game/collision/collision_world.h"
#include "game/core/dl_words.h"
#include "game/core/level_scene.h"
#include "game/core/view.h"
#include "port_ram.h"
#include "port_traps.h"

GAME_BSS2 CullFrustum cull_viewFrusta[4];

namespace {

enum : u32 {
    CULL_TILES = 8,
    CULL_WALK_INSIDE = 0,  // no outcode bit at all
};

float cull_abs(float a) { return a < 0.0f ? -a : a; }

// The render state held between kept triangle commands, and the last state
// command written of each kind.
struct CullState {
    DisplayListCommand vtx, texture, combine, image, imageAfterLoad, otherMode, loadBlock, loadTlut;
    DisplayListCommand tile[CULL_TILES], tileSize[CULL_TILES];
    bool hasVtx, hasTexture, hasCombine, hasImage, hasImageAfterLoad, hasOtherMode, hasLoadBlock, hasLoadTlut;
    bool hasTile[CULL_TILES], hasTileSize[CULL_TILES];
    DisplayListCommand lastTexture, lastCombine, lastImage, lastOtherMode;
    DisplayListCommand lastTile[CULL_TILES], lastTileSize[CULL_TILES];
    bool wroteTexture, wroteCombine, wroteImage, wroteOtherMode;
    bool wroteTile[CULL_TILES], wroteTileSize[CULL_TILES];
};

bool cull_same(const DisplayListCommand& a, const DisplayListCommand& b) { return a.w0 == b.w0 && a.w1 == b.w1; }

// Holds a state command unless it repeats the last one written of its kind.
void cull_hold(DisplayListCommand* slot, bool* has, const DisplayListCommand& c, const DisplayListCommand& last,
               bool wrote) {
    *has = !(wrote && cull_same(c, last));
    if (*has) *slot = c;
}

DisplayListCommand* cull_put(DisplayListCommand* gfx, const DisplayListCommand& c) {
    *gfx = c;
    return gfx + 1;
}

// Writes a held command and makes it the last of its kind.
DisplayListCommand* cull_putState(DisplayListCommand* gfx, bool* has, const DisplayListCommand& c,
                                  DisplayListCommand* last, bool* wrote) {
    if (!*has) return gfx;
    *has = false;
    *last = c;
    *wrote = true;
    return cull_put(gfx, c);
}

DisplayListCommand* cull_flush(DisplayListCommand* gfx, CullState* s) {
    bool other = s->hasTexture || s->hasCombine || s->hasImage || s->hasImageAfterLoad || s->hasOtherMode ||
                 s->hasLoadBlock || s->hasLoadTlut;
    for (u32 t = 0; t < CULL_TILES; t++) other = other || s->hasTile[t] || s->hasTileSize[t];
    if (other) gfx = cull_put(gfx, {dl_word(DL_OP_PIPE_SYNC), 0});
    gfx = cull_putState(gfx, &s->hasOtherMode, s->otherMode, &s->lastOtherMode, &s->wroteOtherMode);
    gfx = cull_putState(gfx, &s->hasTexture, s->texture, &s->lastTexture, &s->wroteTexture);
    gfx = cull_putState(gfx, &s->hasCombine, s->combine, &s->lastCombine, &s->wroteCombine);
    gfx = cull_putState(gfx, &s->hasImage, s->image, &s->lastImage, &s->wroteImage);
    for (u32 t = 0; t < CULL_TILES; t++) {
        gfx = cull_putState(gfx, &s->hasTile[t], s->tile[t], &s->lastTile[t], &s->wroteTile[t]);
        gfx = cull_putState(gfx, &s->hasTileSize[t], s->tileSize[t], &s->lastTileSize[t], &s->wroteTileSize[t]);
    }
    if (s->hasLoadBlock) gfx = cull_put(gfx, s->loadBlock);
    s->hasLoadBlock = false;
    gfx = cull_putState(gfx, &s->hasImageAfterLoad, s->imageAfterLoad, &s->lastImage, &s->wroteImage);
    if (s->hasLoadTlut) {
        gfx = cull_put(gfx, {dl_word(DL_OP_LOAD_SYNC), 0});
        gfx = cull_put(gfx, s->loadTlut);
    }
    s->hasLoadTlut = false;
    if (s->hasVtx) gfx = cull_put(gfx, s->vtx);
    s->hasVtx = false;
    return gfx;
}

// Marks the triangles of set 0's leaves that pass the frustum and are not
// hidden from the view's leaf, keeping bit `bit` of each node's highY.
void cull_walk(const CullFrustum* f, u32 bit, u8* marks, s32 count) {
    for (CollisionNode* n = collision_setTree[0]; n != nullptr;) {
        n->highY = (s16)(n->highY & ~bit);
        CollisionNode* child = collision_nodeChild(n);
        n = child != nullptr ? child : collision_nodeNext(n);
    }
    const CollisionNode* insideEnd = nullptr;
    bool inside = false;
    for (CollisionNode* n = collision_setTree[0]; n != nullptr;) {
        if (inside && n == insideEnd) inside = false;
        // Without a stream nothing is hidden: the low bits are then the
        // height's own.
        bool skip = collision_visStream != nullptr && (n->lowY & bit) != 0;
        if (!skip && !inside) {
            float h = (float)n->halfSize;
            float y0 = (float)(s16)(n->lowY & ~bit), y1 = (float)(s16)(n->highY & ~bit);
            u32 all = ~0u, any = 0;
            for (s32 k = 0; k < 8; k++) {
                u32 code = cull_outcode(f, (float)n->centreX + (k & 1 ? h : -h), k & 2 ? y1 : y0,
                                        (float)n->centreZ + (k & 4 ? h : -h));
                all &= code;
                any |= code;
            }
            if (all != 0) skip = true;
            else if (any == CULL_WALK_INSIDE) {
                inside = true;
                insideEnd = collision_nodeNext(n);
            }
        }
        if (skip) {
            n = collision_nodeNext(n);
            continue;
        }
        n->highY = (s16)(n->highY | bit);
        CollisionNode* child = collision_nodeChild(n);
        if (child != nullptr) {
            n = child;
            continue;
        }
        const u8* p = collision_leafList(n);
        for (s32 index = 0; collision_leafNext(&p, &index);)
            if (index >= 0 && index < count) marks[index] = 1;
        n = collision_nodeNext(n);
    }
}

}  // namespace

u32 cull_outcode(const CullFrustum* f, float x, float y, float z) {
    const float(*m)[4] = f->view.m;
    float depth = m[0][2] * x + m[1][2] * y + m[2][2] * z + m[3][2];
    float u = m[0][0] * x + m[1][0] * y + m[2][0] * z + m[3][0];
    float w = m[0][1] * x + m[1][1] * y + m[2][1] * z + m[3][1];
    u32 code = 0;
    if (depth <= f->nearLimit) code |= CULL_OUT_FAR;
    if (depth >= 0.0f) code |= CULL_OUT_BEHIND;
    if (!(depth <= cull_abs(u) * f->ratioX)) code |= u >= 0.0f ? CULL_OUT_RIGHT : CULL_OUT_BOTTOM;
    if (!(depth <= cull_abs(w) * f->ratioY)) code |= w >= 0.0f ? CULL_OUT_TOP : CULL_OUT_LEFT;
    return code;
}

void cull_viewFrustum(s32 v, CullFrustum* out) {
    const float(*p)[4] = view_projectionMatrices[v].m;
    out->view = view_cameraMatrices[v];
    // The projection is scaled throughout; its -1 term gives the scale back.
    float scale = -p[2][3];
    float ahead = p[2][2] - p[2][3];
    out->ratioX = scale != 0.0f ? -p[0][0] / scale : 0.0f;
    out->ratioY = scale != 0.0f ? -p[1][1] / scale : 0.0f;
    out->nearLimit = ahead != 0.0f ? -(p[3][2] / ahead) : -view_defaultFar;
}

DisplayListCommand* gfx_copyLevelDlCulled(DisplayListCommand* source, DisplayListCommand* gfx, void* frustum, s32,
                                          s32, s32 viewBit) {
    s32 count = collision_setCount[0];
    u8* marks = port_ram_ptr(cull_visibleTriList);
    // The list holds a byte per triangle of set 0; a set larger than its area
    // is the fatal stop rather than marks written past it.
    if (count < 0 || (u64)(u32)count > (u64)cull_visibleTriListEnd - cull_visibleTriList ||
        cull_visibleTriListEnd < cull_visibleTriList) {
        port_trap_status = LEVEL_STATUS_VISIBLE_TRI;
        debug_fatalTrap();
    }
    if (count > 0) memset(marks, 0, (size_t)count);
    if (collision_setTree[0] != nullptr) cull_walk((const CullFrustum*)frustum, (u32)viewBit & 0xF, marks, count);

    CullState s = {};
    s32 mark = 0;
    for (const DisplayListCommand* c = source;; c++) {
        u32 op = c->w0 >> 24;
        s32 uses = op >= DL_OP_PACKED_FIRST && op <= DL_OP_PACKED_LAST ? 4 : op == DL_OP_TRI2 ? 2 : op == DL_OP_TRI1;
        if (uses > 0) {
            bool seen = false;
            for (s32 k = 0; k < uses; k++, mark++) seen = seen || (mark < count && marks[mark] != 0);
            if (seen) {
                gfx = cull_flush(gfx, &s);
                gfx = cull_put(gfx, *c);
            }
            continue;
        }
        u32 tile = (c->w1 >> 24) & 7;
        switch (op) {
        case DL_OP_ENDDL: return gfx;
        case DL_OP_LOAD_SYNC:
        case DL_OP_PIPE_SYNC: break;
        case DL_OP_VTX: s.vtx = *c, s.hasVtx = true; break;
        case DL_OP_TEXTURE: cull_hold(&s.texture, &s.hasTexture, *c, s.lastTexture, s.wroteTexture); break;
        case DL_OP_COMBINE: cull_hold(&s.combine, &s.hasCombine, *c, s.lastCombine, s.wroteCombine); break;
        case DL_OP_OTHER_MODE: cull_hold(&s.otherMode, &s.hasOtherMode, *c, s.lastOtherMode, s.wroteOtherMode); break;
        case DL_OP_SET_TEXTURE_IMAGE:
            if (s.hasLoadBlock)
                cull_hold(&s.imageAfterLoad, &s.hasImageAfterLoad, *c, s.lastImage, s.wroteImage);
            else
                cull_hold(&s.image, &s.hasImage, *c, s.lastImage, s.wroteImage);
            break;
        case DL_OP_SET_TILE:
            cull_hold(&s.tile[tile], &s.hasTile[tile], *c, s.lastTile[tile], s.wroteTile[tile]);
            break;
        case DL_OP_TILE_SIZE:
            cull_hold(&s.tileSize[tile], &s.hasTileSize[tile], *c, s.lastTileSize[tile], s.wroteTileSize[tile]);
            break;
        case DL_OP_LOAD_BLOCK: s.loadBlock = *c, s.hasLoadBlock = true; break;
        case DL_OP_LOAD_TLUT: s.loadTlut = *c, s.hasLoadTlut = true; break;
        default: gfx = cull_put(gfx, *c); break;
        }
    }
}

DisplayListCommand* cull_clipGeometryList(const DisplayListCommand* source, DisplayListCommand* gfx, const void*, s32,
                                          s32, s32) {
    port_left_out("cull_clipGeometryList");
    if (source == nullptr) return gfx;
    for (; (source->w0 >> 24) != DL_OP_ENDDL; source++) *gfx++ = *source;
    return gfx;
}

GAME_BSS s32 collision_cullLimit;
