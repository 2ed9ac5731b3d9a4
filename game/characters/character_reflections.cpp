// Reflections of characters: the surface list and its mirrored matrices.
#include "game/characters/character_reflections.h"

#include "game/characters/character_bounds.h"
#include "game/characters/character_draw.h"
#include "game/characters/character_kinds.h"
#include "game/characters/character_prepare.h"
#include "gfx/gfx_dl.h"
#include "game/characters/animation.h"
#include "game/characters/character_face.h"
#include "game/characters/character_death.h"
#include "game/characters/character_chain.h"
#include "game/characters/character_head.h"
#include "game/characters/character_status.h"
#include "game/characters/character_extras.h"
#include "game/characters/character_slots.h"
#include "game/characters/character_look.h"
#include "game/characters/character_fade.h"
#include "game/characters/character_update.h"
#include "game/characters/character_reflections.h"
#include "game/characters/shadow.h"
#include "game/collision/collision_cull.h"
#include "game/core/dl_cache.h"
#include "game/core/math_vec.h"
#include "game/core/view.h"
#include "game/flow/cutscene_state.h"
#include "game/player/player_record.h"
#include "game/flow/frame_state.h"
#include "game/levels/attachment.h"
#include "game/levels/dynmodel.h"
#include "game/core/heap.h"
#include "port_heap_hooks.h"
#include "port_ram.h"

// Keeps a per-frame list of reflected characters and attachments, each entry pointing at its own
// mirrored matrices. character_addSurfaceEntry does the building: it tests range and room, mirrors
// the joints through character_buildMirrorMatrices, drops the entry again if it is out of view,
// and then adds the character's attachments. Character matrices come from the frame's joint pool,
// attachment matrices from blocks kept with the attachment. The list has to be cleared before a
// frame's entries are added, and the two draw functions then walk it, one for characters and one
// for attachments.
GAME_BSS2 ReflectionEntry reflectionEntries[REFLECTION_ENTRIES];
GAME_BSS2 u8 reflectionCount;

enum : s32 {
    MIRROR_FADE_IN_HEIGHT = 10,  // a placement mirror fades in over its lowest 10 units
    COLLAPSE_JOINTS = 32,        // joints the part bits can name
};

void character_clearSurfaceList() { reflectionCount = 0; }

// The alpha of the reflection from the subject's distance to the plane.
static s32 mirror_alpha(s32 mode, float distance, float nearDist, float farDist, s32 maxAlpha) {
    if (distance > farDist) return 0;
    if (distance >= nearDist) {
        if (farDist == nearDist) return maxAlpha;  // no fade range: nothing to divide by
        // Falls in a straight line from maxAlpha to 0: with 127, a range of 100 to 150 and a
        // distance of 125, this is 127 - 63.5, cut to 63.
        return (s32)((float)maxAlpha - (distance - nearDist) * (float)maxAlpha / (farDist - nearDist));
    }
    if (mode == REFLECTION_MIRROR && distance < (float)MIRROR_FADE_IN_HEIGHT) {
        // Below the plane the fade-in would turn negative: nothing shows.
        s32 a = (s32)((float)maxAlpha / 10.0f * distance);
        return a > 0 ? a : 0;
    }
    return maxAlpha;
}

static void mirror_source(const void* source, s32 i, s32 sourceIsFixed, FloatMatrix* m) {
    if (sourceIsFixed) {
        mtx_fixedToFloat(m, (const FixedMatrix*)source + i);
        return;
    }
    *m = ((const FloatMatrix*)source)[i];
    // The fourth column of a float source is not relied on: it is set to 0, 0, 0, 1 here so that
    // the multiplications that follow get a plain affine matrix.
    m->m[0][3] = m->m[1][3] = m->m[2][3] = 0.0f;
    m->m[3][3] = 1.0f;
}

// The lost parts of a character shrink to their joints in the mirror as in
// the character itself.
static void mirror_collapseParts(const Character* ch, FloatMatrix* out, s32 count) {
    // The loop starts at the smallest of three limits: the kind's bones, the 32 bits of partBits
    // and the matrices in out. This keeps both the shift and the index in range.
    s32 last = character_getBoneCount(ch->kind) - 1;
    if (last > COLLAPSE_JOINTS - 1) last = COLLAPSE_JOINTS - 1;
    if (last > count - 1) last = count - 1;
    for (s32 n = last; n >= 0; n--) {
        if (!(ch->partBits >> n & 1)) continue;
        // Only the 3 by 3 part is zeroed. The translation in row 3 stays, so the vertices of the
        // part fall together at the joint and not at the world's origin.
        for (s32 r = 0; r < 3; r++)
            for (s32 c = 0; c < 3; c++) out[n].m[r][c] = 0.0f;
    }
}

void character_buildMirrorMatrices(Character* ch, ReflectionEntry* entry, s32 mode, const void* source, float planeX,
                                   float planeY, float planeZ, float angle, float subjectX, float subjectY,
                                   float subjectZ, float nearDist, float farDist, s32 maxAlpha, void* out, s32 count,
                                   s32 sourceIsFixed, s32 outputFixed) {
    (void)subjectZ;
    // All the work is done on float matrices, even for fixed-point output; the last loop converts
    // them in place, so out needs room for count float matrices.
    FloatMatrix* dst = (FloatMatrix*)out;
    FloatMatrix flip;
    s32 alpha;
    if (mode == REFLECTION_MIRROR || mode == REFLECTION_LIQUID) {
        mtx_scale(&flip, 1.0f, -1.0f, 1.0f);
        for (s32 i = 0; i < count; i++) {
            FloatMatrix m;
            mirror_source(source, i, sourceIsFixed, &m);
            mtx_multiply(&m, &flip, &dst[i]);
            // The flip has only negated y about 0; this puts the height on the other side of the
            // plane. With planeY 10, a joint at 25 lands at -5, both 15 units away.
            dst[i].m[3][1] = 2.0f * planeY - m.m[3][1];
        }
        // The height is signed. Under the plane a mirror reflection shows nothing, while a liquid
        // one, given a positive nearDist, keeps maxAlpha.
        alpha = mirror_alpha(mode, subjectY - planeY, nearDist, farDist, maxAlpha);
    } else if (mode == REFLECTION_WALL) {
        FloatMatrix r1, r2, a, b;
        mtx_rotationDegrees(&r1, 0.0f, -angle, 0.0f);
        mtx_rotationDegrees(&r2, 0.0f, angle, 0.0f);
        mtx_scale(&flip, -1.0f, 1.0f, 1.0f);
        // The plane's turn undone, x negated, the turn done again.
        mtx_multiply(&r1, &flip, &a);
        mtx_multiply(&a, &r2, &b);
        for (s32 i = 0; i < count; i++) {
            FloatMatrix m;
            mirror_source(source, i, sourceIsFixed, &m);
            // Positions are taken relative to the plane's point, mirrored, and moved back below;
            // without this the mirroring would be about the world's origin.
            m.m[3][0] -= planeX;
            m.m[3][1] -= planeY;
            m.m[3][2] -= planeZ;
            mtx_multiply(&m, &b, &dst[i]);
            dst[i].m[3][0] += planeX;
            dst[i].m[3][1] += planeY;
            dst[i].m[3][2] += planeZ;
        }
        // Measured in x and z only, with coordinates cut to whole units, and to the plane's point.
        // A subject close to the wall but far along it therefore still fades.
        s32 d = math_approxDistance2i((s32)planeX, (s32)planeZ, (s32)subjectX, (s32)subjectZ);
        alpha = mirror_alpha(mode, (float)d, nearDist, farDist, maxAlpha);
    } else {
        return;
    }
    entry->alpha = (u8)alpha;
    // Done after the mirroring and before the fixed-point conversion, because it writes float
    // zeros. Attachments pass a null character and skip it.
    if (ch != nullptr && ch->partBits != 0) mirror_collapseParts(ch, dst, count);
    if (outputFixed)
        for (s32 i = 0; i < count; i++) {
            // The conversion writes over its own source, so it reads from a copy.
            FloatMatrix m = dst[i];
            mtx_toFixedTruncated(&m, (FixedMatrix*)&dst[i]);
        }
}

// ---- The per-frame list ----

namespace {

enum : s32 {
    SURFACE_NONE = -10000,
    SURFACE_FADE_MARGIN = 200,
    SURFACE_RANGE = 1400,
    SURFACE_RANGE_CUTSCENE = 10000,
    CUTSCENE_PLAYING = 1,
    VIEW_BITS = 0x0F,
    LIGHTING_AMBIENT = 4,
    LIGHTING_BITS = 12,
};

s32 surface_boneCount(const Character* ch) { return character_getBoneCount(ch->kind); }

}  // namespace

void character_getBaseColour(s32 slot, u8* colour) {
    if ((characters[slot].drawFlags & LIGHTING_BITS) == LIGHTING_AMBIENT) {
        character_getAmbientShade(slot, colour);
        return;
    }
    colour[0] = colour[1] = colour[2] = 255;
}

s32 character_isReflectionCulled(s32 mode, Character* ch, const void* matrices, float planeY) {
    const CharacterKindData* data = character_kindDataOf(ch->kind);
    if (data == nullptr || matrices == nullptr) return 1;
    const FloatMatrix* m = (const FloatMatrix*)matrices;
    float r = (float)data->radius;
    float y = ch->posY + (float)data->centreHeight * ch->scaleY;
    // The sphere's height comes from the character and is mirrored here, while x and z are read
    // from the first matrix, which is already mirrored. A wall leaves heights as they are.
    if (mode == REFLECTION_MIRROR || mode == REFLECTION_LIQUID) y = 2.0f * planeY - y;
    // The first view: the list is built once a frame, before the views are drawn.
    return cull_sphereInView(view_get(0), &view_cameraMatrices[0], m->m[3][0], y, m->m[3][2], r * ch->scaleX,
                             r * ch->scaleY, 20000.0f) == 0;
}

// The reflections of the character's shown attachments: each gets an entry
// and, in its two further blocks, a reflection buffer per frame parity made
// on first use (one matrix per joint of its model instance, else one).
static void surface_addAttachments(Character* ch, s32 mode, float planeX, float planeY, float planeZ, float angle,
                                   float nearDist, float farDist, s32 fade, const u8* colour) {
    // Each parity has its own block. The draw list refers to the matrices by address, so writing
    // this frame's must not disturb those of the frame before.
    const s32 parity = game_frameParity & 1;
    for (Attachment* a = attach_listHead; a != nullptr && reflectionCount < REFLECTION_ENTRIES; a = a->next) {
        if (a->ownerId != ch->id || a->visibility == 0) continue;
        const void* matrix = nullptr;
        const void* root = nullptr;
        if (attach_getMatrices(a, ch, &matrix, &root) == 0) continue;
        const bool fromModel = a->model != nullptr && matrix == a->model->jointMatrices[parity];
        // The block is kept and reused, so it is sized for all the joints of the model even when a
        // single matrix is wanted now. A model of 6 joints gets 6 matrices although n may be 1.
        const s32 capacity = a->model != nullptr && a->model->jointCount != 0 ? a->model->jointCount : 1;
        const s32 n = fromModel ? capacity : 1;
        if (a->blocks[parity] == nullptr)
            a->blocks[parity] = port_heap_alloc((u32)capacity * sizeof(FloatMatrix), HEAP_TAG_LEVEL, 2, HEAP_MODE_NULL);
        // Without memory this attachment goes unreflected for now; the pointer is still null, so a
        // later frame of this parity tries again.
        if (a->blocks[parity] == nullptr) continue;
        ReflectionEntry* e = &reflectionEntries[reflectionCount++];
        e->matrices = a->blocks[parity];
        e->colourR = colour[0];
        e->colourG = colour[1];
        e->colourB = colour[2];
        e->slot = (u8)character_slotOf(ch);
        e->ownerId = ch->id;
        e->attachmentKind = a->kind;
        e->isAttachment = 1;
        // The owner's joint is a float matrix of the frame's pool; a model
        // instance's joints and an own matrix block are fixed point.
        const s32 sourceIsFixed = matrix != root;
        // The visibility scales the peak alpha: 255 gives 127 * 255 >> 8 = 126.
        character_buildMirrorMatrices(nullptr, e, mode, matrix, planeX, planeY, planeZ, angle, ch->posX, ch->posY,
                                      ch->posZ, nearDist, farDist, 127 * a->visibility >> 8, e->matrices, n,
                                      sourceIsFixed, 1);
        e->alpha = (u8)(e->alpha * fade >> 8);
    }
}

void character_addSurfaceEntry(s32 mode, s32 slot, float planeX, float planeY, float planeZ, float angle,
                               float nearDist, float farDist, s32 maxAlpha) {
    // The unsigned comparison also turns away negative slots.
    if (reflectionCount >= REFLECTION_ENTRIES || (u32)slot >= CHARACTER_SLOTS) return;
    Character* ch = &characters[slot];
    if (mode == REFLECTION_MIRROR && ch->classId != 1) return;
    if (ch->joints == nullptr || (ch->hiddenInViews & VIEW_BITS) == VIEW_BITS || ch->alpha == 0) return;
    s32 n = surface_boneCount(ch);
    // The pool must hold one more matrix per bone, as the reflection takes its joints from the
    // same pool as the characters themselves.
    if (character_jointFrameStart == nullptr || character_jointsUsed + n > character_jointPoolCapacity) return;
    const Player* p = player_get(0);
    s32 d = math_approxLength3i((s32)p->target[0] - (s32)ch->posX, (s32)p->target[1] - (s32)ch->posY,
                                (s32)p->target[2] - (s32)ch->posZ);
    // Only a playing cutscene (not one about to follow another) sees farther.
    s32 limit = cutscene_running == CUTSCENE_PLAYING ? SURFACE_RANGE_CUTSCENE : SURFACE_RANGE;
    if (d > limit) return;
    s32 fade = d > limit - SURFACE_FADE_MARGIN ? (limit - d) * 256 / (limit - SURFACE_FADE_MARGIN) : 256;
    // fade counts 256 as unchanged, so a full fade with a character alpha of 128 becomes 128, and
    // the entry's alpha is halved below.
    if (ch->alpha != 255) fade = fade * ch->alpha >> 8;
    ReflectionEntry* e = &reflectionEntries[reflectionCount++];
    // The matrices are written at the pool's cursor, but the cursor moves only once the entry has
    // passed the view test. A culled entry thus costs neither a list place nor pool space.
    e->matrices = character_jointCursor;
    u8 colour[3];
    character_getBaseColour(slot, colour);
    e->colourR = colour[0];
    e->colourG = colour[1];
    e->colourB = colour[2];
    e->slot = (u8)slot;
    e->ownerId = ch->id;
    e->attachmentKind = 0;
    e->isAttachment = 0;
    character_buildMirrorMatrices(ch, e, mode, ch->joints, planeX, planeY, planeZ, angle, ch->posX, ch->posY,
                                  ch->posZ, nearDist, farDist, maxAlpha, e->matrices, n, 0, 0);
    e->alpha = (u8)(e->alpha * fade >> 8);
    // This needs the mirrored matrices, so it cannot run before they are built. Attachments are
    // added only after it, and a culled character brings none.
    if (character_isReflectionCulled(mode, ch, e->matrices, planeY)) {
        reflectionCount--;
        return;
    }
    character_jointCursor += n;
    character_jointsUsed = (u16)(character_jointsUsed + n);
    surface_addAttachments(ch, mode, planeX, planeY, planeZ, angle, nearDist, farDist, fade, colour);
}

void character_updateSurfaceEntries() {
    // The first player's switch that turns the liquid reflections off is a
    // flag word the player record does not hold yet: they are always on.
    for (s32 s = 0; s < 25; s++) {
        Character* ch = &characters[s];
        if (ch->classId == 0 || ch->kindMode > 1) continue;
        float surface = ch->liquidSurfaceY;
        // The surface has to lie strictly between the floor and the character, which must also be
        // more than 5 units above the ground. The negated comparisons make a NaN fail as well.
        if (surface == (float)SURFACE_NONE || !(surface < ch->posY) || !(surface > ch->floorY) ||
            !(ch->heightAboveGround > 5.0f))
            continue;
        s16 height = 0;
        character_getBounds(ch, &height, nullptr, nullptr);
        // The plane passes through the character's own x and z. The reflection is at full strength
        // up to 100 units over the surface and gone at 150.
        if ((float)height < surface - ch->floorY)
            character_addSurfaceEntry(REFLECTION_LIQUID, s, ch->posX, surface, ch->posZ, 0.0f, 100.0f, 150.0f, 127);
    }
}

DisplayListCommand* character_drawSurfaceEntriesB(DisplayListCommand* gfx, s32 view) {
    if (reflectionCount == 0) return gfx;
    gfx = dl_emit(gfx, dl_word(DL_OP_GEOMETRY_MODE, 0xFFFFFF), 0x00200004u);
    gfx = dl_emit(gfx, dl_word(DL_OP_GEOMETRY_MODE, 0xEEFFFF), 0u);
    gfx = dl_emit(gfx, dl_word(DL_OP_OTHER_MODE_L, 0x001E01), 0u);
    for (s32 i = 0; i < reflectionCount; i++) {
        ReflectionEntry* e = &reflectionEntries[i];
        // Attachments are drawn by character_drawSurfaceEntries, which gets its colour from the
        // caller.
        if (e->isAttachment) continue;
        const s32 colour[4] = {e->colourR, e->colourG, e->colourB, 255};
        gfx = character_emitModel(gfx, e->slot, view, e->matrices, e->alpha, colour, DRAW_PASS_SURFACE, 1);
    }
    return gfx;
}

DisplayListCommand* character_drawSurfaceEntries(DisplayListCommand* gfx, Attachment* a, s32 r, s32 g, s32 b) {
    if (reflectionCount == 0) return gfx;
    gfx = dl_emit(gfx, dl_word(DL_OP_GEOMETRY_MODE, 0xFFFFFF), 0x200u);
    for (s32 i = 0; i < reflectionCount; i++) {
        const ReflectionEntry* e = &reflectionEntries[i];
        if (!e->isAttachment || e->ownerId != a->ownerId || e->attachmentKind != a->kind) continue;
        const u32 alpha = (u32)(e->alpha * a->visibility >> 8) & 0xFF;
        // The pipe has to be idle before the environment colour changes, or primitives still being
        // drawn could pick up the new one.
        gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0u);
        // The low half is the segment number times 4, as 0x20 below is segment 8; 0x0C therefore
        // points segment 3 at the mirrored matrices.
        gfx = dl_emit(gfx, dl_word(DL_OP_MOVEWORD, 0x06000C), (u32)(uintptr_t)e->matrices);
        gfx = dl_emit(gfx, dl_word(DL_OP_ENV_COLOUR), (u32)(r & 0xFF) << 24 | (u32)(g & 0xFF) << 16 | (u32)(b & 0xFF) << 8 | alpha);
        // Segment 8 holds the render modes the model's lists call: the
        // reflection, below full alpha, takes the translucent ones.
        gfx = dl_emit(gfx, dl_word(DL_OP_MOVEWORD, 0x060020), (u32)(uintptr_t)character_renderModeTable(alpha));
        if (a->displayLists != nullptr)
            for (u32 p = 0; p < a->partCount; p++)
                if (a->displayLists[p] != 0) gfx = dl_emit(gfx, dl_word(DL_OP_DL), a->displayLists[p]);
    }
    // Takes back just the 0x200 bit set at the top. The early return for an empty list can skip
    // this because it has set nothing.
    return dl_emit(gfx, dl_word(DL_OP_GEOMETRY_MODE, 0xFFFDFF), 0u);
}
