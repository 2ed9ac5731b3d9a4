// Glows, lens flares, the sun glare and the pixel probes.
#include "game/particles/glow.h"

#include <cmath>
#include <cstring>

#include "game/core/depth_n64.h"
#include "game/core/heap.h"
#include "game/core/math_trig.h"
#include "game/core/math_vec.h"
#include "game/core/video.h"
#include "game/core/view.h"
#include "game/flow/frame_draw.h"
#include "game/flow/frame_state.h"
#include "game/frontend/sprite.h"
#include "game/levels/level_env.h"
#include "game/player/player_record.h"
#include "game/player/player_state.h"
#include "game/sound/audio_setup.h"
#include "port_ram.h"
#include "game/core/dl_cache.h"

// Draws flares for a list of glow nodes, tints the view when a glare is on, and compares probe
// points with the rendered picture. glow_testVisibility samples the depth image at each node's
// stored screen position. glow_draw then projects the nodes, judges occlusion from those samples
// and lets glow_drawOne ease the brightness and emit the sprites, so a sample belongs to the
// position stored before it was taken. A node that drives the glare also sets glow_state[0], which
// screentint_draw uses as its alpha. Pixel probes work over two steps, paired by frame parity.
GAME_BSS u8 light_levelLights;

// Nodes are kept in the order they were added, which is also the order they are drawn in.
GAME_BSS GlowNode* glow_list;
GAME_BSS u8 glow_state[2];
GAME_BSS2 u8 glow_levelHasSun;
// Cleared at the start of glow_draw and set by the first flare drawn, so the render state is
// emitted once for the whole list.
GAME_BSS2 u8 glow_renderModeSet;
// The one sun direction of the level environments.
GAME_DATA2 Vec3f glow_sunDirection = {-73.0f, 80.0f, -95.0f};
GAME_BSS2 PixelProbe pixelprobe_slots[PIXELPROBE_SLOTS];
GAME_BSS2 u32 pixelprobe_depth[PIXELPROBE_SLOTS];
GAME_BSS2 u16 pixelprobe_sampledDepth[PIXELPROBE_SLOTS];
GAME_BSS2 u16 pixelprobe_sampledColour[PIXELPROBE_SLOTS];
GAME_BSS2 u16 pixelprobe_lastColour[PIXELPROBE_SLOTS];
// No probe callback exists in the program.
PixelProbeFn pixelprobe_callbacks[1];

// The two reaches are compared with a weighted squared distance from the screen centre. At weight
// 1, 1199 is about 34 pixels and 2000000 about 1414; at weight 30 they shrink to about 6 and 258.
enum : s32 {
    GLOW_EDGE = 2,                    // the brightness fades within this of the frame's sides
    GLOW_GLARE_REACH = 1199,
    GLOW_DRAW_REACH = 2000000,
    GLOW_SCREEN_LIMIT = 2000,
    GLOW_DEPTH_MARGIN = 30,
    GLOW_SUN_NEAR = 10,
    PROBE_DEPTH_MARGIN = 300,
};

// Only the first elements entries of sizes are used; the second set fills 3 of the 7.
struct GlowFlareSet {
    s32 elements;
    s32 weight;
    u8 sizes[7];
};
static const GlowFlareSet kFlareSets[2] = {
    {7, 1, {128, 64, 128, 255, 128, 64, 128}},
    {3, 30, {32, 64, 32}},
};

// ---- The list ----

GlowNode* glow_add(s32 type, s32 intensity) {
    // HEAP_MODE_NULL is passed and the result tested, so a caller must be ready for null.
    GlowNode* n = (GlowNode*)heap_alloc(GLOW_NODE_BYTES, HEAP_TAG_LEVEL, 0, 0, HEAP_MODE_NULL);
    if (n == nullptr) return nullptr;
    memset(n, 0, sizeof *n);
    n->type = (u8)type;
    n->intensity = (u8)intensity;
    GlowNode** link = &glow_list;
    while (*link != nullptr) link = &(*link)->next;
    *link = n;
    return n;
}

void glow_remove(GlowNode* node) {
    // Walking the links rather than the nodes lets the head be removed like any other node. A node
    // that is not in the list, or null, is neither unlinked nor freed.
    for (GlowNode** link = &glow_list; *link != nullptr; link = &(*link)->next) {
        if (*link == node) {
            *link = node->next;
            heap_free(node);
            return;
        }
    }
}

// ---- Depth ----

void glow_testVisibility() {
    const u16* image = video_depthBuffer;
    s32 width = video_screenWidth, height = video_screenHeight;
    if (image == nullptr) return;
    for (GlowNode* n = glow_list; n != nullptr; n = n->next) {
        // A node outside the image keeps its earlier sample; without this test the index below
        // would leave the buffer.
        if (!(n->screenX >= 0.0f && n->screenX < (float)width && n->screenY >= 0.0f && n->screenY < (float)height))
            continue;
        u16 raw = image[(s32)n->screenY * width + (s32)n->screenX];
        // The image holds its values with the bytes swapped: 0x3412 read here means 0x1234.
        n->depthSample = (s16)(u16)(raw << 8 | raw >> 8);
    }
}

// The shift brings the decoded value to the scale of the depth that glow_project stores, so
// glow_draw can subtract one from the other.
s32 glow_decodeDepth(u16 sample) { return (s32)(depth_decodeN64(sample) >> 3); }

s32 glow_project(GlowNode* node, s32* depth) {
    float x, y, z, w;
    if (!sprite_projectAnchor(&x, &y, &z, &w, node->position.x, node->position.y, node->position.z, GLOW_FAR))
        return 0;
    node->screenX = x;
    node->screenY = y;
    // A directional glow that faces away keeps its stored depth; it counts
    // as hidden when that depth says nothing (see glow_draw).
    if (node->flags & GLOW_DIRECTIONAL) {
        const Player* p = playerRecords != nullptr ? player_get(0) : nullptr;
        Vec3f d = {node->position.x, node->position.y, node->position.z};
        // The facing is measured from the first player's target point, or from the world origin
        // when there are no players.
        if (p != nullptr) d = {d.x - p->target[0], d.y - p->target[1], d.z - p->target[2]};
        float len = sqrtf(d.x * d.x + d.y * d.y + d.z * d.z);
        // A node exactly at the target point has no direction, so its facing is taken as 0 instead
        // of dividing by zero.
        float facing = len > 0.0f ? (d.x * node->direction.x + d.y * node->direction.y + d.z * node->direction.z) / len
                                  : 0.0f;
        if (facing < node->facingThreshold) {
            *depth = node->depth;
            return 1;
        }
    }
    const View* view = view_get(game_currentView);
    const ViewViewport& vp = view->viewports[game_frameParity];
    // Viewport depth with 5 fraction bits. If scale and translate are both 511, a z/w of 0 stores
    // 16352.
    node->depth = (u16)(s32)(((z / w) * vp.scale[2] + vp.translate[2]) * 32.0f);
    *depth = node->depth;
    return 1;
}

s32 glow_viewDepth(float* screenX, float* screenY, const Vec3f* sun) {
    *screenX = *screenY = 0.0f;
    s32 v = game_currentView;
    if (playerRecords == nullptr || v < 0 || v > 3) return 0;
    const Player* p = player_get(v);
    FloatMatrix m;
    levelEnv_viewportMatrix(v, &m, 360.0f - p->viewAngles[1] * MATH_RAD_TO_DEG,
                            360.0f - p->viewAngles[2] * MATH_RAD_TO_DEG, p->viewAngles[0] * MATH_RAD_TO_DEG);
    float x, y, z, w;
    mtx_transformPointW(&m, &x, &y, &z, sun->x, sun->y, sun->z, &w);
    // Refuses a sun behind the view or too close to its plane, which also keeps w from being zero
    // in the divisions below.
    if (w <= (float)GLOW_SUN_NEAR) return 0;
    const View* view = view_get(v);
    *screenX = view->halfWidth + view->halfWidth * x / w;
    *screenY = view->halfHeight - view->halfHeight * y / w;
    return 1;
}

// ---- Drawing ----


static s32 glow_towards(s32 value, s32 target, s32 step) {
    // Moves by at most step and never overshoots: 95 towards 100 with step 10 gives 100.
    if (value < target) return target - value < step ? target : value + step;
    if (value > target) return value - target < step ? target : value - step;
    return value;
}

DisplayListCommand* glow_drawOne(DisplayListCommand* gfx, GlowNode* node, s32 occlusion, u8* glare) {
    const GlowFlareSet& set = kFlareSets[node->type & 1];
    s32 width = video_screenWidth, height = video_screenHeight;
    s32 dx = (s32)node->screenX - width / 2, dy = (s32)node->screenY - height / 2;
    s32 d = set.weight * (dx * dx + dy * dy);
    s32 ticks = (s32)game_frameTicks;
    if (glare != nullptr) {
        s32 step = ticks * 5;
        // Hidden or too far from the centre, the glare fades out; the comparison stops it at 0
        // before the narrowing to u8 could wrap.
        if (occlusion == GLOW_HIDDEN || d > GLOW_GLARE_REACH) {
            *glare = (u8)(*glare > step ? *glare - step : 0);
        } else {
            // At the centre this gives 21120 / 120 = 176, and it falls as d grows.
            s32 target = ((d / 10) * -GLOW_GLARE_MAX + 21120) / 120;
            *glare = (u8)glow_towards(*glare, target, step);
        }
    }
    s32 target = 0;
    // Outside these limits, or hidden, the target stays 0. Otherwise, with an occlusion of 256,
    // the centre gives 176 and a d of 100000 gives 88.
    if (node->screenX >= (float)GLOW_EDGE && node->screenX <= (float)(width - GLOW_EDGE) && node->screenY >= 0.0f &&
        node->screenY < (float)height && occlusion != GLOW_HIDDEN)
        target = (occlusion * (1760000 / (d / 10 + 10000))) / 256;
    // Eased before the draw test, so a flare that has just been hidden is still drawn while it
    // fades. Going from 0 to 176 takes 18 ticks.
    node->brightness = (s16)glow_towards(node->brightness, target, ticks * 10);
    if (!(d < GLOW_DRAW_REACH && node->brightness > 0 && fabsf(node->screenX) < (float)GLOW_SCREEN_LIMIT &&
          fabsf(node->screenY) < (float)GLOW_SCREEN_LIMIT))
        return gfx;
    sprite_colour[0] = sprite_colour[1] = sprite_colour[2] = 255;
    if (!glow_renderModeSet) {
        glow_renderModeSet = 1;
        gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
        gfx = dl_emit(gfx, dl_word(DL_OP_COMBINE, 0xFFB3FF), 0xFF65FEFF);
        gfx = dl_emit(gfx, dl_word(DL_OP_OTHER_MODE, 0x002C0F), 0x00504344);
        // The glow texture's record is not known here: the flares draw
        // with the texture that is loaded.
    }
    for (s32 k = 0; k < set.elements; k++) {
        s32 m = 2 * k + 2, s = set.sizes[k];
        SpriteParams params;
        memset(&params, 0, sizeof params);
        // Intensity 255 at brightness 176 gives an alpha of 175.
        params.alpha = (u8)((node->intensity * node->brightness) / 256);
        params.scaleX = (s16)((float)(s * 4096) * overlay_screenScaleX / 255.0f);
        params.scaleY = (s16)((float)(s * 4096) * overlay_screenScaleY / 255.0f);
        // Places the elements on the line from the glow through the screen centre and beyond. For
        // a glow 100 pixels right of centre, the first three land 60 right, 20 right and 20 left.
        float x = node->screenX - (float)(m * dx) / 5.0f, y = node->screenY - (float)(m * dy) / 5.0f + (float)s / 64.0f;
        gfx = sprite_drawCentred(gfx, &params, x, y);
        gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
    }
    return gfx;
}

DisplayListCommand* glow_draw(DisplayListCommand* gfx, u32) {
    glow_renderModeSet = 0;
    for (GlowNode* n = glow_list; n != nullptr; n = n->next) {
        if (n->intensity == 0) continue;
        bool visible;
        s32 occlusion = GLOW_HIDDEN;
        if (n->flags & GLOW_SUN) {
            if (!glow_levelHasSun) {
                // The glare is cleared here because the node is skipped and nothing else would
                // fade it out.
                if (n->flags & GLOW_DRIVES_GLARE) glow_state[0] = 0;
                continue;
            }
            visible = glow_viewDepth(&n->screenX, &n->screenY, &glow_sunDirection) != 0;
            // The sun counts as seen only where the depth image still holds the far value, meaning
            // nothing was drawn in front of it.
            occlusion = n->depthSample == GLOW_DEPTH_FAR_SAMPLE ? 255 : GLOW_HIDDEN;
        } else {
            s32 depth = 0;
            visible = glow_project(n, &depth) != 0;
            // The margin lets a glow sit slightly behind the surface that was drawn: depth 1000
            // against a sample of 980 is seen, against 960 it is hidden.
            if (visible) occlusion = depth - glow_decodeDepth((u16)n->depthSample) < GLOW_DEPTH_MARGIN ? 256 : GLOW_HIDDEN;
        }
        if (n->flags & GLOW_DRIVES_GLARE) {
            if (!visible) {
                // A glow that cannot be projected drops the glare at once instead of fading it.
                glow_state[0] = 0;
                continue;
            }
            gfx = glow_drawOne(gfx, n, occlusion, &glow_state[0]);
        } else {
            if (!visible) continue;
            gfx = glow_drawOne(gfx, n, occlusion, nullptr);
        }
    }
    return gfx;
}

DisplayListCommand* screentint_draw(DisplayListCommand* gfx) {
    u8 g = glow_state[0];
    if (g == 0) return gfx;
    gfx = dl_emit(gfx, dl_word(DL_OP_GEOMETRY_MODE, 0xE0FFFE), 0);
    gfx = dl_emit(gfx, dl_word(DL_OP_GEOMETRY_MODE, 0xFFFFFF), 0x00200004);
    gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
    gfx = dl_emit(gfx, dl_word(DL_OP_OTHER_MODE_H, 0x000A01), 0);
    // White with the glare as alpha: a glare of 176 gives 0xFFFFFFB0.
    gfx = dl_emit(gfx, dl_word(DL_OP_PRIM_COLOUR), 0xFFFFFF00u + g);
    gfx = dl_emit(gfx, dl_word(DL_OP_OTHER_MODE_L, 0x00001C), 0x00504340);
    gfx = dl_emit(gfx, dl_word(DL_OP_OTHER_MODE_H, 0x000C00), 0);
    gfx = dl_emit(gfx, dl_word(DL_OP_OTHER_MODE_H, 0x000F00), 0);
    gfx = dl_emit(gfx, dl_word(DL_OP_COMBINE, 0xFFFFFF), 0xFFFDF6FB);
    const View* view = view_get(game_currentView);
    return view_fillRect(gfx, (s32)view->left, (s32)view->top, (s32)view->right, (s32)view->bottom);
}

// ---- Pixel probes ----

DisplayListCommand* pixelprobe_emitReadback(DisplayListCommand* gfx, s32 slot, s32 x, s32 y) {
    // The picture in this machine is read straight from the images the
    // renderer wrote: the pixel's colour and depth for the next parity.
    s32 width = video_screenWidth;
    const u16* colour = video_frameBuffers[game_frameParity];
    // The position must lie inside the image, which pixelprobe_update checks before calling. A
    // missing image leaves the slot's earlier sample in place.
    if (video_depthBuffer != nullptr) {
        u16 raw = video_depthBuffer[y * width + x];
        pixelprobe_sampledDepth[slot] = (u16)(raw << 8 | raw >> 8);
    }
    if (colour != nullptr) {
        u16 raw = colour[y * width + x];
        pixelprobe_sampledColour[slot] = (u16)(raw << 8 | raw >> 8);
    }
    return gfx;
}

DisplayListCommand* pixelprobe_update(DisplayListCommand* gfx, s32 v) {
    if (v != 0) return gfx;
    // A probe's state is 0 when idle, 3 when requested, and 1 or 2 while it waits for parity 0 or
    // 1. A request handled at parity 0 gets state 2 and is compared at parity 1.
    u8 awaited = (u8)(game_frameParity + 1);
    for (s32 i = 0; i < PIXELPROBE_SLOTS; i++) {
        PixelProbe& p = pixelprobe_slots[i];
        if (p.state != awaited) continue;
        s32 decoded = glow_decodeDepth(pixelprobe_sampledDepth[i]);
        s32 diff = decoded - (s32)pixelprobe_depth[i];
        if (diff < 0) diff = -diff;
        u16 c = pixelprobe_sampledColour[i];
        pixelprobe_lastColour[i] = c;
        // The colour is unpacked from 5 bits per channel into the top bits of a byte, so a full
        // channel gives 0xf8. The callback runs only if the picture's depth is within 300 of the
        // probe's.
        if (diff <= PROBE_DEPTH_MARGIN && p.callback >= 0 && p.callback < 1 && pixelprobe_callbacks[p.callback])
            pixelprobe_callbacks[p.callback](&p, (c >> 8) & 0xf8, (c >> 3) & 0xf8, (c & 0x3e) << 2);
        // The probe goes idle whether or not it matched, so a new test needs state 3 set again.
        p.state = 0;
    }
    for (s32 i = 0; i < PIXELPROBE_SLOTS; i++) {
        PixelProbe& p = pixelprobe_slots[i];
        if (p.state != 3) continue;
        float x, y, depth;
        view_projectPointDepth(v, &p.position, &x, &y, &depth);
        // Kept for the comparison at the other parity, so the sample is judged against the view it
        // was taken from.
        pixelprobe_depth[i] = (u32)depth;
        p.state = (u8)((game_frameParity ^ 1) + 1);
        if (x >= 0.0f && y >= 0.0f && x < (float)video_screenWidth && y < (float)video_screenHeight)
            gfx = pixelprobe_emitReadback(gfx, i, (s32)x, (s32)y);
    }
    return gfx;
}

// ---- Others ----

void sound_clearAudioHeap() { memset(port_ram_ptr(AUDIO_HEAP_ADDRESS), 0, AUDIO_HEAP_BYTES); }

void glow_frameHook() {}
void lighting_frameEndHook() {}
