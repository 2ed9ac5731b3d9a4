// Vertex-copy model effects (object kinds 56 and 84): one model asset drawn with a private copy of its vertex array
// per view and frame parity, so that a class hook may rewrite texture coordinates or positions for what each view
// sees.

#include "game/Effects/VertexModel/vmodel.h"

#include <cmath>
#include <cstring>

#include "game/Effects/Lamp/lamp.h"
#include "game/core/dl_cache.h"
#include "game/core/dl_words.h"
#include "game/core/heap.h"
#include "game/core/math_trig.h"
#include "game/core/texture.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/characters/character.h"
#include "game/player/player_camera.h"
#include "game/player/player_modes.h"
#include "game/player/player_record.h"
#include "port_convert.h"
#include "port_diag.h"

// Draws one model asset through private vertex copies, so that hooks can change what each view
// sees. vmodel_create checks the asset and builds an object holding the fixed part, then the
// copies, then the class's extra data. Each update counts down an optional timer and runs the
// update hook, which advances shared state. Each draw runs the pre-draw hook, which fills the
// matrix and the copy for the current frame parity and view, and then emits commands that point at
// them. Kill and delete also give up the asset, which holds the display list common to all the
// copies.
enum : u32 {
    VMODEL_SEGMENT_VERTICES = dl_word(DL_OP_MOVEWORD, 0x060004),  // segment 1
    VMODEL_ATTACHMENT_KIND = 9,  // assets of this directory are attachment lists
};

// Ends with its own DL_OP_ENDDL, so another list can call it. vmodel_draw emits neither this list
// nor the trailing one, which turns the texture off again.
const DisplayListCommand vmodel_leadList[] = {
    {dl_word(DL_OP_PIPE_SYNC), 0},
    {DL_MTX_LOAD_MODELVIEW, (u32)(uintptr_t)&view_identityMatrix},
    {dl_word(DL_OP_TEXTURE, 0x000002), 0x80008000},  // texture on
    {dl_word(DL_OP_ENDDL), 0},
};

const DisplayListCommand vmodel_trailList[] = {
    {dl_word(DL_OP_TEXTURE), 0},  // texture off
    {dl_word(DL_OP_ENDDL), 0},
};

// The template's updateHook is an index into this table, so the order of the rows matters: the
// ring template's 2 selects vmodel_scrollWaves. A hook that returns 0 ends the object.
const VModelUpdateHook vmodel_updateHooks[VMODEL_UPDATE_HOOKS] = {lamp_sway, lamp_swayLit, vmodel_scrollWaves,
                                                                   lamp_genericSway};
// Indexed by the template's preDrawHook: 3 is the character shine and 5 the ring shapes. A hook
// that returns 0 skips the drawing for that view.
const VModelPreDrawHook vmodel_preDrawHooks[VMODEL_PREDRAW_HOOKS] = {
    vmodel_identityMatrix, lamp_matrix, vmodel_neverDraw, vmodel_shineOnCharacter, lamp_matrixGlass, vmodel_faceViewer,
    lamp_genericMatrix};

static s32 vmodel_viewCount() { return playerCountMinusOne + 1; }

// Undoes the multiplication made at creation, so the player count must still be the same as then.
// With two views copyTotal covers four copies and is divided by 4.
static u32 vmodel_copySize(const VModel* m) { return m->copyTotal / (u32)(2 * vmodel_viewCount()); }

// The extra data begins right behind the last vertex copy, so copyTotal must be set before this is
// used. vmodel_create does not fill the area; the creators below clear it themselves.
void* vmodel_extra(VModel* m) { return m->data + m->copyTotal; }

// Returns null when the asset is missing or malformed, or when no object can be made. Once the
// asset is loaded, each failure path has to tag it for release, because no object owns it yet.
VModel* vmodel_create(const VModelTemplate* t, s32 laterGroup, s32 extraSize, s32 ownerTag, s32 list) {
    u32 assetSize = 0;
    s32 entries = 0;
    AssetDirEntry* asset =
        rom_loadAssetTable(&assetSize, 0, &entries, 3, VMODEL_ASSET_ROOT, (s32)t->assetKind, (s32)t->assetId);
    if (asset == nullptr) {
        port_log("vertex model: asset %u/%u is missing\n", (unsigned)t->assetKind, (unsigned)t->assetId);
        return nullptr;
    }
    if (t->assetKind == VMODEL_ATTACHMENT_KIND) port_convert_attachment_list(asset, assetSize, entries, 0);
    // The vertex array runs from the end of the header up to the display
    // list: both must lie in the asset, the array in whole vertices.
    u32 listAddress = asset->offset;
    u32 arrayAddress = (u32)(uintptr_t)asset + VMODEL_ASSET_HEADER;
    // Signed 64-bit arithmetic makes a display list that lies before the vertices show up as a
    // negative size instead of a huge positive one.
    s64 copySize = (s64)listAddress - (s64)arrayAddress;
    // The header test comes first, so that the subtraction from assetSize cannot wrap below zero.
    if (assetSize < VMODEL_ASSET_HEADER || copySize < 0 || copySize > (s64)(assetSize - VMODEL_ASSET_HEADER) ||
        copySize % VMODEL_VERTEX_SIZE != 0) {
        port_log("vertex model: asset %u/%u has its display list at %+lld from its vertices\n",
                 (unsigned)t->assetKind, (unsigned)t->assetId, (long long)copySize);
        heap_setTag(asset, VMODEL_RELEASE_TAG);
        return nullptr;
    }
    const s32 views = vmodel_viewCount();
    // One copy for each of the two parities in each view: 320 bytes of vertices with two views
    // need 320 * 2 * 2 = 1280.
    u32 total = (u32)copySize * 2 * (u32)views;
    VModel* m = (VModel*)object_create(laterGroup != 0 ? VMODEL_KIND_LATE : VMODEL_KIND, list,
                                       VMODEL_FIXED_SIZE + (u32)extraSize + total, 2, ownerTag, 1);
    if (m == nullptr) {
        heap_setTag(asset, VMODEL_RELEASE_TAG);
        return nullptr;
    }
    // The object keeps its own template, so counting down its timer leaves the caller's template
    // unchanged.
    m->t = *t;
    m->asset = asset;
    u8* at = m->data;
    // The copies lie in the order view 0 parity 0, view 0 parity 1, view 1 parity 0 and so on. All
    // start out with the asset's vertices.
    for (s32 v = 0; v < views; v++) {
        for (s32 parity = 0; parity < 2; parity++) {
            m->copies[parity][v] = at;
            memcpy(at, (const void*)(uintptr_t)arrayAddress, (size_t)copySize);
            at += copySize;
        }
    }
    for (s32 v = views; v < 4; v++) m->copies[0][v] = m->copies[1][v] = nullptr;
    m->copyTotal = total;
    // The list is used in place inside the asset, so the asset has to live as long as the object
    // can be drawn.
    m->displayList = (DisplayListCommand*)(uintptr_t)listAddress;
    texture_resolveDisplayList(m->displayList, 0, 1, 62, nullptr);
    return m;
}

// The timer ends the object only below zero: starting at 5 with 2 ticks per update it goes 3, 1,
// -1 and dies on the third. After that kill the hook is not run.
void vmodel_update(ObjectHeader* inst, ObjectHeader*) {
    VModel* m = (VModel*)inst;
    if (m->t.flags & VMODEL_TIMED) {
        m->t.timer = (s16)(m->t.timer - (s32)game_frameTicks);
        if (m->t.timer < 0) {
            object_kill(inst);
            return;
        }
    }
    s8 hook = m->t.updateHook;
    // A negative index means that the class has no update hook.
    if (hook < 0) return;
    if (hook >= VMODEL_UPDATE_HOOKS || vmodel_updateHooks[hook] == nullptr) {
        port_suspicious("vertex model update hook without a row", hook);
        return;
    }
    if (vmodel_updateHooks[hook](m) == 0) object_kill(inst);
}

// The hook runs before any command is emitted, because it prepares the data they point to and may
// still cancel the drawing. There is one matrix per parity but one vertex copy per parity and
// view, so a later view's hook overwrites the matrix an earlier view's commands point to, while
// its vertices stay separate.
DisplayListCommand* vmodel_draw(DisplayListCommand* gfx, ObjectHeader* inst, s32 view) {
    VModel* m = (VModel*)inst;
    // The mask counts only when the flag is set. With mask 0xFD, view 1 is skipped and the others
    // are drawn.
    if ((m->t.flags & VMODEL_USE_VIEW_MASK) && !(m->t.viewMask >> view & 1)) return gfx;
    s8 hook = m->t.preDrawHook;
    if (hook >= 0) {
        if (hook >= VMODEL_PREDRAW_HOOKS || vmodel_preDrawHooks[hook] == nullptr) {
            port_suspicious("vertex model pre-draw hook without a row", hook);
            return gfx;
        }
        if (vmodel_preDrawHooks[hook](m, view) == 0) return gfx;
    }
    s32 parity = game_frameParity & 1;
    gfx = dl_emit(gfx, DL_MTX_LOAD_MODELVIEW, (u32)(uintptr_t)&m->matrix[parity]);
    // The display list is shared and finds its vertices through segment 1, so this command must
    // come before the call to make it read this view's copy.
    gfx = dl_emit(gfx, VMODEL_SEGMENT_VERTICES, (u32)(uintptr_t)m->copies[parity][view]);
    gfx = dl_emit(gfx, dl_word(DL_OP_DL), (u32)(uintptr_t)m->displayList);
    return gfx;
}

// The extra data has a different layout in each class, so classId decides who may interpret it.
// Class 2 is the character shine; classes not named here ignore messages.
void vmodel_onMessage(ObjectHeader* inst, void* data, s32 code) {
    VModel* m = (VModel*)inst;
    if (m->t.classId == LAMP_CLASS) lamp_onMessage(m, data, code);
    if (m->t.classId == 2) vmodel_onCharacterMessage(m, data, code);
}

// The asset is tagged first, while the object that holds its pointer is certain to be intact.
void vmodel_killDefault(ObjectHeader* inst) {
    heap_setTag(((VModel*)inst)->asset, VMODEL_RELEASE_TAG);
    object_killDefault(inst);
}

void vmodel_deleteDefault(ObjectHeader* inst) {
    heap_setTag(((VModel*)inst)->asset, VMODEL_RELEASE_TAG);
    object_free(inst);
}

// Every class kills and deletes the same way.
void vmodel_kill(ObjectHeader* inst) { vmodel_killDefault(inst); }
void vmodel_delete(ObjectHeader* inst) { vmodel_deleteDefault(inst); }

s32 vmodel_identityMatrix(VModel* m, s32) {
    mtx_identityFixed(&m->matrix[game_frameParity & 1]);
    return 1;
}

// Keeps an object alive and updating without drawing it in any view.
s32 vmodel_neverDraw(VModel*, s32) { return 0; }

// Valid only for objects whose extra data is VModelShineData. The addresses of the stored
// character and id are passed, so the message handler can change the reference itself.
void vmodel_onCharacterMessage(VModel* m, void* data, s32 code) {
    VModelShineData* d = (VModelShineData*)vmodel_extra(m);
    object_handleRefMessage(data, code, (void**)&d->character, &d->id, &m->head);
}

// ---- The character shine ----

static const VModelTemplate vmodel_shineTemplate = {VMODEL_USE_VIEW_MASK, -1, 3, 0, 300, {0, 0},
                                                    {1, 0x200205, 0x60600, 1, 54, 128, 32}, {0, 0, 0}, 9, 429, 2, 255,
                                                    {0, 0}};

enum : s32 { VMODEL_SHINE_JOINT = 1 };
// A point in model space that goes through the same matrix as the vertices; a vertex at its place
// would get the texture coordinates 0, 0.
static const Vec3f vmodel_shineReference = {0.0f, 66.0f, 159.0f};
constexpr float VMODEL_SHINE_SCALE = 2.002f;

// The character must not be null. Its id is stored beside the pointer, so that drawing can tell
// when the slot has been given to another character.
VModel* vmodel_createCharacterShine(Character* character, s32 ownerTag, s32 list) {
    // Drawn in every view (view mask 255).
    VModel* m = vmodel_create(&vmodel_shineTemplate, 0, sizeof(VModelShineData), ownerTag, list);
    if (m == nullptr) return nullptr;
    VModelShineData* d = (VModelShineData*)vmodel_extra(m);
    memset(d, 0, sizeof *d);
    d->character = character;
    d->id = character->id;
    return m;
}

// The rotation of a character joint with its translation cleared.
static void vmodel_jointRotation(const void* joints, s32 joint, FloatMatrix* out) {
    // The joint array holds either fixed-point or float matrices, and the type of the cast decides
    // both the step to the joint and how it is read.
    if (mtx_jointMatricesFixed)
        mtx_fixedToFloat(out, (const FixedMatrix*)joints + joint);
    else
        *out = ((const FloatMatrix*)joints)[joint];
    out->m[3][0] = out->m[3][1] = out->m[3][2] = 0.0f;
}

// The character's player looks through its eyes in this view.
static bool vmodel_seenFromInside(const Character* ch, s32 view) {
    const Player* p = (const Player*)ch->player;
    return p != nullptr && p->playerNumber == view && *player_lookFlag(p) == LOOK_ON;
}

// Only texture coordinates are rewritten. The positions in the copy stay as the asset gave them,
// so each frame starts from the same shape and no error builds up.
s32 vmodel_shineOnCharacter(VModel* m, s32 view) {
    const VModelShineData* d = (const VModelShineData*)vmodel_extra(m);
    const Character* ch = d->character;
    // A freed or reused slot ends the overlay; this frame still goes on.
    if (ch->classId == 0 || ch->id != d->id) object_kill(&m->head);
    if (ch->joints == nullptr || (ch->hiddenInViews & 0xF) == 0xF) return 0;
    if (vmodel_seenFromInside(ch, view)) return 0;
    const s32 parity = game_frameParity & 1;
    FloatMatrix turn;
    vmodel_jointRotation(ch->joints, VMODEL_SHINE_JOINT, &turn);
    mtx_toFixed(&turn, &m->matrix[parity]);
    // Model space to view space without translations: texture coordinates
    // follow the surface's direction as the camera sees it.
    FloatMatrix camera = view_cameraMatrices[view];
    camera.m[3][0] = camera.m[3][1] = camera.m[3][2] = 0.0f;
    FloatMatrix toView;
    mtx_multiply(&turn, &camera, &toView);
    const Vec3f& r = vmodel_shineReference;
    float rx, ry, rz;
    mtx_transformPoint(&toView, &rx, &ry, &rz, r.x, r.y, r.z);
    VModelVertex* vertices = (VModelVertex*)m->copies[parity][view];
    u32 count = vmodel_copySize(m) / VMODEL_VERTEX_SIZE;
    // The count is the smaller of the copy's size and this limit; vertices beyond it keep the
    // coordinates they have.
    if (count > VMODEL_SHINE_VERTICES) count = VMODEL_SHINE_VERTICES;
    for (u32 i = 0; i < count; i++) {
        VModelVertex& v = vertices[i];
        float x, y, z;
        mtx_transformPoint(&toView, &x, &y, &z, (float)v.x, (float)v.y, (float)v.z);
        // Converting through s32 cuts off the fraction and then keeps the low 16 bits. A distance
        // of 100 gives 200.2 and is stored as 200.
        v.s = (s16)(s32)((x - rx) * VMODEL_SHINE_SCALE);
        v.t = (s16)(s32)((y - ry) * VMODEL_SHINE_SCALE);
    }
    return 1;
}

// ---- The ring shapes ----

static const VModelTemplate vmodel_ringTemplate = {
    0, 2, 5, 0, 300, {0, 0}, {1, 0x220205, 0x40600, 1, 54, 128, 32}, {0, 0, 0}, 9, 430, 3, 0, {0, 0}};

// One run of vertices that turns its texture around a common reference point. The runs in the
// table follow each other without gaps, from vertex 0 to 139.
struct VModelRingShape {
    Vec3f reference;
    u8 first, count;
};
static const VModelRingShape vmodel_ringShapes[VMODEL_RING_SHAPES] = {
    {{-2098.139f, 1487.806f, -2924.709f}, 0, 12},    {{-4264.652f, 1487.806f, -1274.165f}, 12, 16},
    {{-3964.046f, 1487.806f, 1661.511f}, 28, 16},    {{-1169.499f, 1487.806f, 3118.564f}, 44, 16},
    {{1248.19f, 1487.806f, 3113.155f}, 60, 16},      {{3550.895f, 1487.806f, 2111.747f}, 76, 16},
    {{3954.74f, 1487.806f, -1754.524f}, 92, 16},     {{2220.182f, 1487.806f, -2979.163f}, 108, 16},
    {{-26.415f, 1261.899f, -402.888f}, 124, 16},
};

VModel* vmodel_createRingShapes() {
    VModel* m = vmodel_create(&vmodel_ringTemplate, 0, sizeof(VModelRingData), OBJECT_NO_OWNER, 0);
    if (m == nullptr) return nullptr;
    // The decoration is made for one view: with more, it goes at once.
    if (m->copyTotal != VMODEL_RING_COPY_TOTAL) {
        object_kill(&m->head);
        return m;
    }
    memset(vmodel_extra(m), 0, sizeof(VModelRingData));
    return m;
}

// Brings an angle into the range from 0 up to, but not including, a full turn; 7.0 becomes about
// 0.717.
static float vmodel_wrapTurn(float a) {
    while (a >= MATH_TWO_PI) a -= MATH_TWO_PI;
    while (a < 0.0f) a += MATH_TWO_PI;
    return a;
}

static float vmodel_wrap4096(float a) {
    while (a >= 4096.0f) a -= 4096.0f;
    while (a < 0.0f) a += 4096.0f;
    return a;
}

// Advances the state once per update, and vmodel_faceViewer then reads it for each view. scrollS
// grows steadily, while scrollT swings between -77.3 and 77.3. The result is always 1, so this
// hook never ends the object.
s32 vmodel_scrollWaves(VModel* m) {
    VModelRingData* d = (VModelRingData*)vmodel_extra(m);
    const float fs = game_frameTime;
    d->phase = vmodel_wrapTurn(d->phase + 0.037f * fs);
    d->scrollS += 1.9f * fs;
    d->scrollT = math_sinf(d->phase) * 77.3f;
    d->phaseA = vmodel_wrapTurn(d->phaseA + 0.019f * fs);
    d->phaseB = vmodel_wrapTurn(d->phaseB + 0.01f * fs);
    d->scrollS = vmodel_wrap4096(d->scrollS);
    // A negative swing becomes a large positive value: -77.3 turns into 4018.7. As 4096 is four
    // times 1024, the remainder taken when drawing is 946.7, the same place in a 1024 cycle.
    d->scrollT = vmodel_wrap4096(d->scrollT);
    return 1;
}

// Works per view because the direction to the eye differs, and writes only s and t, so that the
// texture follows the viewer while the shape stays still.
s32 vmodel_faceViewer(VModel* m, s32 view) {
    s32 parity = game_frameParity & 1;
    mtx_identityFixed(&m->matrix[parity]);
    const VModelRingData* d = (const VModelRingData*)vmodel_extra(m);
    const float* eye = player_getPosition(view);
    VModelVertex* vertices = (VModelVertex*)m->copies[parity][view];
    const u32 count = vmodel_copySize(m) / VMODEL_VERTEX_SIZE;
    // The sine makes the vertical stretch breathe between 6.334 and 10.322, and the horizontal one
    // below between 1.644 and 4.064.
    const float stretchT = 8.328f + 1.994f * math_sinf(d->phaseB);
    const float stretchS = 2.854f + 1.21f * math_sinf(d->phaseA);
    const float offsetT = std::fmod(d->scrollT, 1024.0f), offsetS = std::fmod(d->scrollS, 1024.0f);
    for (const VModelRingShape& shape : vmodel_ringShapes) {
        const Vec3f& r = shape.reference;
        float dx = r.x - eye[0], dz = r.z - eye[2];
        // Used when the eye is exactly above or below the reference point, where the horizontal
        // distance is 0 and dividing by it would fail.
        float across0 = 1.0f, across1 = 0.0f;
        if (dx != 0.0f || dz != 0.0f) {
            float dist = std::sqrt(dx * dx + dz * dz);
            // A horizontal unit vector at right angles to the line from the eye to the reference
            // point. With dx = 0 and dz = 100 it is (1, 0), so s then follows the vertex's x.
            across0 = dz / dist;
            across1 = -dx / dist;
        }
        // The second condition keeps the runs inside the copy when the asset has fewer vertices
        // than the table covers.
        for (u32 i = shape.first; i < (u32)shape.first + shape.count && i < count; i++) {
            VModelVertex& v = vertices[i];
            // The signed sideways distance from the reference point as this viewer sees it; a
            // vertex at the reference point gives 0 and receives only the scroll offset.
            float across = ((float)v.x - r.x) * across0 + ((float)v.z - r.z) * across1;
            v.t = (s16)(s32)(stretchT * ((float)v.y - r.y) - offsetT);
            v.s = (s16)(s32)(stretchS * across - offsetS);
        }
    }
    return 1;
}

void modelfx_createLightsOffPreset() { port_left_out("modelfx_createLightsOffPreset"); }
