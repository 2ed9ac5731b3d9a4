// Model particles (object kinds 25 and 72): a small display-list model (a "particle model" of the ROM's table 9)
// that flies, spins, bounces, fades and dies as one object.

#include "game/objects/partmodel.h"

#include <cmath>
#include <cstring>

#include "game/Effects/Blood/blood.h"
#include "game/Effects/Lamp/lamp.h"
#include "game/Effects/Lamp/lamp_swing.h"
#include "game/Effects/Blood/head_wound.h"
#include "game/Effects/SmallHooks/small_hooks.h"
#include "game/Effects/Crumble/crumble.h"
#include "game/Effects/Impact/surface_impact.h"
#include "game/Effects/ModelShot/modelshot.h"
#include "game/characters/character.h"
#include "game/collision/collision_sweep.h"
#include "game/core/dl_words.h"
#include "game/core/geometry.h"
#include "game/core/heap.h"
#include "game/core/math_convert.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/core/objsprite.h"
#include "game/objects/fxcallbacks.h"
#include "game/core/rom_assets.h"
#include "game/core/texture.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/frontend/sprite.h"
#include "game/levels/prop_hooks.h"
#include "game/objects/burst_model.h"
#include "game/objects/quad.h"
#include "game/objects/rockfall.h"
#include "game/objects/debris.h"
#include "game/objects/stomp.h"
#include "game/objects/swirl.h"
#include "game/objects/wedgeburst.h"
#include "game/sound/sound_effects.h"
#include "game/Effects/PipeExplode/pipeexplode.h"
#include "game/Effects/GroundSlam/groundslam.h"
#include "port_calltrace.h"
#include "game/objects/weapons/projectile_launch.h"
#include "game/objects/weapons/weapon_fire.h"
#include "port_convert.h"
#include "port_heap_hooks.h"
#include "port_ram.h"

// Spawns, moves, draws and releases small display-list models that live as objects. A spawn copies
// a template into the particle and shares one loaded model per id, counted by users and kept on a
// linked list. While it lives, the update picks motion, behaviour, ground, wall and death routines
// from tables by the template's selector bytes; the pre-draw step then builds this frame's matrix,
// and the draw step emits commands if both succeeded. Killing or deleting ends in a release that
// drops the use count and retires an unused model. The lists and counts must be reset before the
// first spawn of a level.
enum : s32 {
    PARTMODEL_REF_TAG = HEAP_TAG_LEVEL,
    PARTMODEL_RETIRED_TAG = 4,  // freed a few frames later, once no drawn frame reads it
    PARTMODEL_ASSET_PATH = 9,
    PARTMODEL_TEXTURE_PRIORITY = 62,
    PARTMODEL_RENDER_SEGMENT = 8,
    PARTMODEL_RENDER_ENTRIES = 24,
    PARTMODEL_LIGHT_SETS_MAX = 255,
};

// Newest model first: a spawn that loads a model puts its record at the head, and unlinking
// repairs both ends.
GAME_BSS2 ParticleModelRef* partmodel_listHead;
GAME_BSS2 ParticleModelRef* partmodel_listTail;
// Live particles per model id. A resident model keeps a count of 1 when its last particle goes, so
// non-zero means "loaded and on the list", not "in use".
GAME_BSS2 s16 partmodel_modelUseCount[PARTMODEL_MODELS];
// Texture list that the display-list resolve filled for this id; it is given back when the model
// is retired.
GAME_BSS2 u16* partmodel_modelTextures[PARTMODEL_MODELS];
// Raised at the end of a successful spawn and lowered in partmodel_release, so each particle must
// be released exactly once.
GAME_BSS2 s32 partmodel_liveCount;

// Directory index k of asset (2, 9, k) for each particle model id.
static constexpr u16 partmodel_range(s32 id, s32 first, s32 k) { return (u16)(k + id - first); }
// One run of consecutive ids whose asset indices are consecutive too: id 10 falls in {9, 11, 417}
// and gives 417 + 10 - 9 = 418. Both ends are inclusive, and being bytes they can't describe an id
// above 255.
struct PartModelRange {
    u8 first, last;
    u16 k;
};
// The runs cover ids 0 to 232 without a gap. An id left out would silently keep index 0. Two ids
// may name one asset: 0 and 53 both give 190, yet each is loaded and counted as its own model.
static constexpr PartModelRange partmodel_ranges[] = {
    {0, 6, 190},     {7, 7, 198},     {8, 8, 197},     {9, 11, 417},    {12, 12, 348},   {13, 13, 213},
    {14, 14, 228},   {15, 16, 188},   {17, 22, 420},   {23, 23, 252},   {24, 25, 201},   {26, 26, 255},
    {27, 27, 229},   {28, 36, 204},   {37, 38, 223},   {39, 46, 214},   {47, 49, 225},   {50, 50, 254},
    {51, 51, 253},   {52, 52, 301},   {53, 53, 190},   {54, 62, 303},   {63, 76, 315},   {77, 77, 302},
    {78, 82, 329},   {83, 88, 342},   {89, 100, 349},  {101, 101, 334}, {102, 117, 361}, {118, 125, 384},
    {126, 128, 381}, {129, 132, 377}, {133, 141, 392}, {142, 144, 312}, {145, 148, 269}, {149, 155, 280},
    {156, 171, 401}, {172, 177, 287}, {178, 178, 335}, {179, 186, 293}, {187, 188, 336}, {189, 191, 277},
    {192, 195, 273}, {196, 197, 199}, {198, 205, 261}, {206, 210, 256}, {211, 216, 230}, {217, 222, 237},
    {223, 230, 244}, {231, 231, 236}, {232, 232, 243},
};
// Expands the runs at compile time, so a run that reaches past PARTMODEL_MODELS fails the build
// instead of writing outside the array.
struct PartModelAssetTable {
    u16 k[PARTMODEL_MODELS];
    constexpr PartModelAssetTable() : k() {
        for (const PartModelRange& r : partmodel_ranges)
            for (s32 id = r.first; id <= r.last; id++) k[id] = partmodel_range(id, r.first, r.k);
    }
};
static constexpr PartModelAssetTable partmodel_assets;
// Copies the expanded table into a plain array: 29 groups of eight give ids 0 to 231, and the last
// entry is id 232. A new id has to be added here as well as in the runs.
const u16 partmodel_assetIndex[PARTMODEL_MODELS] = {
#define PARTMODEL_K(i) partmodel_assets.k[i]
#define PARTMODEL_K8(i)                                                                                             \
    PARTMODEL_K(i), PARTMODEL_K(i + 1), PARTMODEL_K(i + 2), PARTMODEL_K(i + 3), PARTMODEL_K(i + 4),                \
        PARTMODEL_K(i + 5), PARTMODEL_K(i + 6), PARTMODEL_K(i + 7)
    PARTMODEL_K8(0),   PARTMODEL_K8(8),   PARTMODEL_K8(16),  PARTMODEL_K8(24),  PARTMODEL_K8(32),
    PARTMODEL_K8(40),  PARTMODEL_K8(48),  PARTMODEL_K8(56),  PARTMODEL_K8(64),  PARTMODEL_K8(72),
    PARTMODEL_K8(80),  PARTMODEL_K8(88),  PARTMODEL_K8(96),  PARTMODEL_K8(104), PARTMODEL_K8(112),
    PARTMODEL_K8(120), PARTMODEL_K8(128), PARTMODEL_K8(136), PARTMODEL_K8(144), PARTMODEL_K8(152),
    PARTMODEL_K8(160), PARTMODEL_K8(168), PARTMODEL_K8(176), PARTMODEL_K8(184), PARTMODEL_K8(192),
    PARTMODEL_K8(200), PARTMODEL_K8(208), PARTMODEL_K8(216), PARTMODEL_K8(224), PARTMODEL_K(232),
#undef PARTMODEL_K8
#undef PARTMODEL_K
};

// The two render-mode sets that segment 8 points at: 24 entries of a
// set-other-mode command and an end-of-list command.
struct PartModelRenderEntry {
    // The end command makes every entry a complete list of its own, so a model's list can call one
    // entry in the segment and come back.
    DisplayListCommand mode, end;
};
// Entry i takes its command's high part from row i / 4 here and its low word from column i % 4 of
// the translucent or opaque table. Entry 13, for example, uses row 3 and column 1.
static constexpr u32 partmodel_groupHigh[6] = {0x182CAF, 0x18ACAF, 0x18ECAF, 0x192CAF, 0x19ACAF, 0x19ECAF};
static constexpr u32 partmodel_translucentLow[4] = {0x0C1849D8, 0x0C1849D8, 0x0C184DD8, 0x0C1849D8};
static constexpr u32 partmodel_opaqueLow[4] = {0x0C192078, 0x0C193078, 0x0C192D58, 0x0C192278};
struct PartModelRenderSet {
    PartModelRenderEntry e[PARTMODEL_RENDER_ENTRIES];
};
// In the game's RAM, where the display-list interpreter reads segments.
GAME_BSS2 static PartModelRenderSet partmodel_renderSets[2];  // translucent, opaque

// Builds both sets on first use and returns the one asked for. The first command word is the
// marker: it is zero in cleared memory and non-zero once an opcode has been written, so the sets
// are also rebuilt if that memory is cleared.
static const PartModelRenderSet* partmodel_renderSet(bool opaque) {
    if (partmodel_renderSets[0].e[0].mode.w0 == 0)
        for (s32 s = 0; s < 2; s++)
            for (s32 i = 0; i < PARTMODEL_RENDER_ENTRIES; i++) {
                PartModelRenderEntry& e = partmodel_renderSets[s].e[i];
                e.mode = {dl_word(DL_OP_OTHER_MODE, partmodel_groupHigh[i / 4]),
                          (s == 0 ? partmodel_translucentLow : partmodel_opaqueLow)[i % 4]};
                e.end = {dl_word(DL_OP_ENDDL), 0};
            }
    return &partmodel_renderSets[opaque ? 1 : 0];
}

// Display-list words hold 32-bit addresses, so the pointer must fit in 32 bits; higher bits would
// be cut off.
static u32 partmodel_address(const void* p) { return (u32)(uintptr_t)p; }
// A full turn is 256 units, so stepping back a quarter turn of 64 makes the cosine a sine: 64
// gives the cosine of 0, which is 1.
static float partmodel_sinByte(s32 a) { return math_cosByteWrapped(a - 64); }

// ---- The model list ----

void partmodel_resetModels() {
    // Clears the bookkeeping and frees nothing: model blocks and texture lists are left as they
    // are. It must not run while particles still hold a model, because their later release would
    // lower counts that are already zero.
    memset(partmodel_modelUseCount, 0, sizeof partmodel_modelUseCount);
    partmodel_listHead = partmodel_listTail = nullptr;
    partmodel_liveCount = 0;
}

// Whether the display list at `list` ends inside [block, block + size): a
// list that would run past its model is not walked.
static bool partmodel_listInBlock(const u32* block, u32 size, u32 list) {
    const u32 base = partmodel_address(block);
    // Commands are 8 bytes, so an address that isn't a multiple of 8 can't start a list. The first
    // test also keeps the subtraction below from wrapping.
    if (list < base || (list & 7) != 0) return false;
    // Adding 8 makes sure the whole command fits. With a size of 24 and a list at offset 8,
    // offsets 8 and 16 are read and 24 is not.
    for (u32 at = list; at - base + 8 <= size; at += 8) {
        const DisplayListCommand* c = (const DisplayListCommand*)(uintptr_t)at;
        if ((c->w0 >> 24) == DL_OP_ENDDL) return true;
    }
    return false;
}

// Loads the asset, checks it, resolves its textures and relocates its list, and sets ref->block
// only on success. On failure the file is freed and ref is left alone, so the caller just has to
// drop its own record.
bool partmodel_loadModel(s32 modelId, ParticleModelRef* ref) {
    // The unsigned comparison refuses negative ids as well as those past the table.
    if ((u32)modelId >= (u32)PARTMODEL_MODELS) return false;
    u32 size = 0;
    s32 count = 0;
    AssetDirEntry* file = rom_loadAssetTable(&size, 0, &count, 3, 2, PARTMODEL_ASSET_PATH,
                                             (s32)partmodel_assetIndex[modelId]);
    if (file == nullptr) return false;
    port_convert_attachment_list(file, size, count, 0);
    const u32 list = file[0].offset;
    // This check comes before the texture and relocation passes because both are handed the list
    // without its size.
    if (!partmodel_listInBlock((const u32*)file, size, list)) {
        heap_free(file);
        return false;
    }
    texture_resolveDisplayList((DisplayListCommand*)(uintptr_t)list, 0, 1, PARTMODEL_TEXTURE_PRIORITY,
                               &partmodel_modelTextures[modelId]);
    dl_relocate((DisplayListCommand*)(uintptr_t)list, partmodel_address(file));
    ref->block = (u32*)file;
    return true;
}

// The walk gives up after PARTMODEL_LIST_WALK records, so null can also mean that the model sits
// deeper in the list.
static ParticleModelRef* partmodel_findModel(s32 modelId) {
    ParticleModelRef* r = partmodel_listHead;
    for (s32 i = 0; r != nullptr && i < PARTMODEL_LIST_WALK; i++, r = r->next)
        if (r->modelId == modelId) return r;
    return nullptr;
}

// Keeping a model loaded without users is ruled out on four maps and in multiplayer; there a model
// goes with its last particle.
static bool partmodel_residentAllowed() {
    const u32 map = game_currentMap;
    return map != 2 && map != 6 && map != 19 && map != 59 && game_multiplayer == 0;
}

// Repairs the neighbours or the list ends, but leaves the record's own links and memory untouched;
// the caller retires it afterwards.
static void partmodel_unlink(ParticleModelRef* r) {
    if (r->prev != nullptr) r->prev->next = r->next;
    else partmodel_listHead = r->next;
    if (r->next != nullptr) r->next->prev = r->prev;
    else partmodel_listTail = r->prev;
}

// ---- Spawn and release ----

ModelParticle* partmodel_spawnFromTemplate(const ModelParticleTemplate* t, u32 lightSets, u32 userValue,
                                           const GroundHit* ground, u32 extraBytes, s32 ownerTag, s32 list) {
    // The comparison lets a spawn through at exactly PARTMODEL_LIVE_LIMIT, so the count can reach
    // the limit plus one.
    if (partmodel_liveCount > PARTMODEL_LIVE_LIMIT) return nullptr;
    const s32 id = t->modelId;
    if (id >= PARTMODEL_MODELS) return nullptr;
    const s32 kind = (t->flags & PARTMODEL_LATE_KIND) ? PARTMODEL_KIND_LATE : PARTMODEL_KIND;
    // One heap mode, chosen by the template, governs both the object and, for a first use, the
    // model record.
    const s32 mode = (t->flags & PARTMODEL_HEAP_MODE_2) ? HEAP_MODE_NULL : HEAP_MODE_REFUSE;
    // The object is made first so that a refusal costs no model load. Until the counts are raised
    // further down, failures undo it with object_free and not with the release, which would lower
    // counts this particle never raised.
    ModelParticle* p = (ModelParticle*)object_create(kind, list, PARTMODEL_SIZE + extraBytes, 1, ownerTag, mode);
    if (p == nullptr) return nullptr;
    ParticleModelRef* ref;
    if (partmodel_modelUseCount[id] != 0) {
        ref = partmodel_findModel(id);
        // A count without a findable record refuses the spawn; loading here would put a second
        // record for the same id on the list.
        if (ref == nullptr) {
            object_free(&p->head);
            return nullptr;
        }
    } else {
        ref = (ParticleModelRef*)port_heap_alloc(sizeof(ParticleModelRef), PARTMODEL_REF_TAG, 2, mode);
        if (ref == nullptr) {
            object_free(&p->head);
            return nullptr;
        }
        memset(ref, 0, sizeof *ref);
        // The record joins the list only after the load has worked, so a failed model can't be
        // found by a later spawn.
        if (!partmodel_loadModel(id, ref)) {
            object_free(&p->head);
            heap_free(ref);
            return nullptr;
        }
        ref->prev = nullptr;
        ref->next = partmodel_listHead;
        if (partmodel_listHead != nullptr) partmodel_listHead->prev = ref;
        else partmodel_listTail = ref;
        partmodel_listHead = ref;
        ref->modelId = (u16)id;
        // Residency is settled by the template that loads the model. Later templates that share it
        // can't change this, whatever their flag says.
        ref->resident = (t->flags & PARTMODEL_RESIDENT) && partmodel_residentAllowed() ? 1 : 0;
    }
    partmodel_modelUseCount[id]++;
    p->modelRef = ref;
    // The particle works on its own copy from here on: life, alpha, position and flags are changed
    // in it and the caller's template stays as it was.
    p->t = *t;
    p->bouncePhase = 0;
    memset(p->savedPosition, 0, sizeof p->savedPosition);
    p->speed = sqrtf(t->velocity[0] * t->velocity[0] + t->velocity[1] * t->velocity[1] +
                     t->velocity[2] * t->velocity[2]);
    p->contacts = 0;
    // At 1 the squash strength in partmodel_squash, which has the factor 1 - inverseSpeed, is zero
    // until a real contact stores a speed.
    p->inverseSpeed = 1.0f;
    if (ground != nullptr) {
        p->ground = *ground;
    } else {
        memset(&p->ground, 0, sizeof p->ground);
        // GROUND_NONE marks "no ground known"; a height of zero from the clear alone would read as
        // a floor at height 0.
        p->ground.height = GROUND_NONE;
    }
    memset(&p->lights, 0, sizeof p->lights);
    p->lights.count = lightSets;
    p->lights.lightWord = userValue;
    partmodel_liveCount++;
    if (lightSets != 0) quad_allocLights(&p->lights, (s32)lightSets);
    // Whatever the template says, a new particle is not drawn until partmodel_preDraw has made a
    // matrix for it.
    p->t.flags &= ~PARTMODEL_DRAWABLE;
    return p;
}

ModelParticle* partmodel_spawn(const ModelParticleTemplate* t, u32 lightSets, u32 userValue, u32 extraBytes,
                               s32 ownerTag, s32 list) {
    return partmodel_spawnFromTemplate(t, lightSets, userValue, nullptr, extraBytes, ownerTag, list);
}

// Gives back what the spawn took: the live count, the share of the model and the light buffers.
// The object itself stays, so the caller must still kill or free it.
void partmodel_release(ModelParticle* p) {
    partmodel_liveCount--;
    const s32 id = p->t.modelId;
    ParticleModelRef* ref = p->modelRef;
    if (id < PARTMODEL_MODELS && --partmodel_modelUseCount[id] <= 0) {
        if (ref != nullptr && ref->resident) {
            // The extra 1 stands for the resident hold. The next spawn sees a non-zero count and
            // finds the record, raises it to 2, and the release after that brings it back to 1
            // without coming through here.
            partmodel_modelUseCount[id] = 1;
        } else {
            partmodel_modelUseCount[id] = 0;
            texture_releaseList(partmodel_modelTextures[id]);
            partmodel_modelTextures[id] = nullptr;
            if (ref != nullptr) {
                partmodel_unlink(ref);
                // Block and record are retagged rather than freed at once, since display lists
                // already built may still point into the block.
                if (ref->block != nullptr) heap_setTag(ref->block, PARTMODEL_RETIRED_TAG);
                heap_setTag(ref, PARTMODEL_RETIRED_TAG);
            }
        }
    }
    // partmodel_draw skips a particle without a model, so one that is still reachable after its
    // release can't draw a retired block.
    p->modelRef = nullptr;
    quad_releaseLights(&p->lights);
    // The light pointers are cleared after the buffers are given back, so nothing can use them
    // through this particle again.
    memset(p->lights.viewBuffers, 0, sizeof p->lights.viewBuffers);
    p->lights.state = nullptr;
}

void partmodel_killDefault(ModelParticle* p) {
    partmodel_release(p);
    object_killDefault(&p->head);
}

void partmodel_deleteDefault(ModelParticle* p) {
    partmodel_release(p);
    object_free(&p->head);
}

// Both object kinds must be listed, because a template flag decides which of the two a particle
// was created as.
void partmodel_broadcast(void* data, s32 message) {
    static const u8 kinds[2] = {PARTMODEL_KIND, PARTMODEL_KIND_LATE};
    object_sendToKinds(kinds, 2, data, message);
}

// ---- The kind slots ----

static ModelParticle* partmodel_of(ObjectHeader* inst) { return (ModelParticle*)inst; }

// Runs the template's death handler while the particle still holds its model and lights, then
// kills the object. Places that call object_kill directly, such as partmodel_preDraw and
// partmodel_killWithOwner, skip the death handler.
static void partmodel_die(ModelParticle* p) {
    const u8 death = p->t.deathHandler;
    if (death != 0 && death <= PARTMODEL_DEATHS && partmodel_deathHandlers[death - 1] != nullptr)
        partmodel_deathHandlers[death - 1](p);
    object_kill(&p->head);
}

// A 1-based selector of a handler table; 1 (live on) when it names none.
static s32 partmodel_callOneBased(PartModelHandler const* table, s32 size, u8 selector, ModelParticle* p) {
    // An empty or unknown selector counts as "live on", so a template naming an unfilled row gives
    // a particle that stands still instead of one that vanishes.
    if (selector == 0 || selector > size || table[selector - 1] == nullptr) return 1;
    return table[selector - 1](p);
}

// Order matters: movement, behaviour, life, fade, then the world bounds. A zero from either
// handler, a spent life or a position outside the world ends the particle, and each of these
// returns at once because the particle may be gone after partmodel_die.
void partmodel_update(ObjectHeader* inst, ObjectHeader*) {
    ModelParticle* p = partmodel_of(inst);
    ModelParticleTemplate* t = &p->t;
    t->flags &= ~PARTMODEL_DRAWABLE;
    s32 live;
    if ((t->flags & PARTMODEL_BOUNCE_MODE) && (p->contacts & (PARTMODEL_BOUNCE_GROUND | PARTMODEL_BOUNCE_WALL))) {
        // While a bounce contact is pending, the squash handler replaces the motion handler for
        // the frame. This selector counts from 0, unlike the motion and behaviour ones, where 0
        // means none.
        PartModelHandler bounce = t->bounceHandler < PARTMODEL_BOUNCES ? partmodel_bounceHandlers[t->bounceHandler]
                                                                      : nullptr;
        live = bounce != nullptr ? bounce(p) : 1;
    } else {
        live = partmodel_callOneBased(partmodel_motionHandlers, PARTMODEL_MOTIONS, t->motionHandler, p);
    }
    if (live == 0) return partmodel_die(p);
    if (partmodel_callOneBased(partmodel_behaviourHandlers, PARTMODEL_BEHAVIOURS, t->behaviourHandler, p) == 0)
        return partmodel_die(p);
    if (t->flags & PARTMODEL_LIFE_TIMER) {
        // Life is counted in ticks and ends below zero, not at it. With life 10 and 2 ticks a
        // frame, the fifth update leaves 0 and the particle lives; the sixth gives -2 and ends it.
        t->life = (s16)(t->life - (s32)game_frameTicks);
        if (t->life < 0) return partmodel_die(p);
    }
    // A rate of 0 or below would not fade but blank the particle at once (the
    // coloured burst's pieces have fade start 16384 and rate 0): no fade.
    if ((t->flags & PARTMODEL_FADE) && t->life < t->fadeStart && t->fadeRate > 0) {
        // The fade can only lower alpha. With rate 12, life 10 gives 120, which replaces an alpha
        // of 255 but leaves an alpha of 100 alone until life drops to 8 and gives 96.
        const s32 faded = (s32)t->life * t->fadeRate;
        if (faded < t->alpha) t->alpha = (u8)faded;
    }
    // Frozen particles are exempt from the bounds test, so one outside the world stays.
    if (!(t->flags & PARTMODEL_FROZEN)) {
        const Vec3f at = {t->position[0], t->position[1], t->position[2]};
        if (!math_insideWorldBounds(&at)) return partmodel_die(p);
    }
}

// Decides afresh whether the particle may be drawn this frame. The flag is cleared first, so every
// early return leaves it undrawn.
void partmodel_preDraw(ObjectHeader* inst, ObjectHeader*) {
    ModelParticle* p = partmodel_of(inst);
    ModelParticleTemplate* t = &p->t;
    t->flags &= ~PARTMODEL_DRAWABLE;
    if (t->flags & PARTMODEL_HIDDEN) return;
    if ((t->flags & PARTMODEL_VIEW_SOURCE) && t->viewSource != nullptr && view_isMaskedOut(t->viewSource)) return;
    // A frozen particle gets no new matrix. It shows only if an earlier call left
    // PARTMODEL_MATRIX_VALID set, since partmodel_draw asks for both flags.
    if (t->flags & PARTMODEL_FROZEN) {
        t->flags |= PARTMODEL_DRAWABLE;
        return;
    }
    PartModelMatrixHandler h = t->matrixHandler < PARTMODEL_MATRICES ? partmodel_matrixHandlers[t->matrixHandler]
                                                                     : nullptr;
    // Two matrices alternate by frame parity, so the one the previous frame's list points at is
    // not overwritten. partmodel_draw picks by the same parity, so both steps must belong to the
    // same frame.
    const s32 r = h != nullptr ? h(&p->matrices[game_frameParity & 1], p) : 0;
    // Handler results: -1 kills the particle, 0 leaves it alive but undrawn this frame, anything
    // else means the matrix is ready.
    if (r == -1) {
        object_kill(&p->head);
    } else if (r == 0) {
        t->flags &= ~PARTMODEL_MATRIX_VALID;
    } else {
        t->flags |= PARTMODEL_MATRIX_VALID | PARTMODEL_DRAWABLE;
    }
}

// Appends the particle's commands and returns the new end of the list; when there is nothing to
// draw, the list comes back unchanged. State has to be set up first, because the model's own list
// runs last and relies on it.
DisplayListCommand* partmodel_draw(DisplayListCommand* gfx, ObjectHeader* inst, s32 view) {
    ModelParticle* p = partmodel_of(inst);
    ModelParticleTemplate* t = &p->t;
    const u32 need = PARTMODEL_DRAWABLE | PARTMODEL_MATRIX_VALID;
    if ((t->flags & need) != need || (t->flags & PARTMODEL_HIDDEN) || p->modelRef == nullptr) return gfx;
    // Only a full alpha of 255 takes the opaque modes; 254 is already drawn as translucent.
    const PartModelRenderSet* set = partmodel_renderSet(t->alpha == 255);
    gfx = dl_emit(gfx, dl_word(DL_OP_MOVEWORD, DL_MW_SEGMENT << 16 | PARTMODEL_RENDER_SEGMENT * 4),
                  partmodel_address(set));
    // Hooks run before the model's list is called, so the segments they bind are in place when
    // that list uses them. The hook number counts from 0, which is why a separate flag says
    // whether there is one.
    if ((t->flags & PARTMODEL_DRAW_HOOK) && t->drawHook >= 0 && t->drawHook < PARTMODEL_DRAW_HOOKS &&
        partmodel_drawHooks[t->drawHook] != nullptr)
        gfx = partmodel_drawHooks[t->drawHook](gfx, p);
    u8 sync = 0;
    // The fade reaches the model through the environment alpha; the colour part is zero.
    gfx = dl_setEnvColour(gfx, 0, 0, 0, t->alpha, &sync);
    const bool lit = (t->flags & PARTMODEL_LIT) != 0, bit = (t->flags & PARTMODEL_GEOMETRY_BIT) != 0;
    // Each optional bit goes into exactly one of the two masks, so it is either switched on or
    // switched off and the state left by the object drawn before can't show through.
    gfx = dl_setGeometryMode(gfx, 0x200005u | (lit ? 0x20000u : 0u) | (bit ? 0x400000u : 0u),
                             0xD0600u | (lit ? 0u : 0x20000u) | (bit ? 0u : 0x400000u));
    if (lit) {
        const Vec3f at = {t->position[0], t->position[1], t->position[2]};
        gfx = dl_emitObjectLights(gfx, &p->lights, t->lightMode, t->lightOwner, t->lightOwnerId, (s16)view, &at, 0,
                                  p->lights.lightWord);
    }
    gfx = dl_emit(gfx, DL_MTX_LOAD_MODELVIEW, partmodel_address(&p->matrices[game_frameParity & 1]));
    // The block's first word holds the address of the model's display list.
    return dl_emit(gfx, dl_word(DL_OP_DL), p->modelRef->block[0]);
}

// Without the PARTMODEL_HANDLER_SET flag the set is 0. A set past the table or with an empty row
// falls back to the default.
static PartModelKillFn partmodel_variant(PartModelKillFn const* table, const ModelParticle* p,
                                         PartModelKillFn fallback) {
    const s32 set = (p->t.flags & PARTMODEL_HANDLER_SET) ? p->t.handlerSet : 0;
    if (set >= PARTMODEL_HANDLER_SETS || table[set] == nullptr) return fallback;
    return table[set];
}

// The variant replaces the default entirely and nothing is released after it returns, so a special
// kill routine has to see to partmodel_release itself.
void partmodel_kill(ObjectHeader* inst) {
    ModelParticle* p = partmodel_of(inst);
    partmodel_variant(partmodel_killVariants, p, partmodel_killDefault)(p);
}

void partmodel_delete(ObjectHeader* inst) {
    ModelParticle* p = partmodel_of(inst);
    partmodel_variant(partmodel_deleteVariants, p, partmodel_deleteDefault)(p);
}

// Handles lamp tremors and changes to the light owner for every particle, then passes the message
// to the handler set's own routine. The owner fields are saved before the common part so that the
// routine can still tell whom the particle belonged to.
void partmodel_onMessage(ObjectHeader* inst, void* data, s32 message) {
    ModelParticle* p = partmodel_of(inst);
    ModelParticleTemplate* t = &p->t;
    // The message variant compares with the owner as it was before this.
    Character* owner = t->lightOwner;
    const u8 ownerId = t->lightOwnerId;
    const u8* bytes = (const u8*)data;
    if (message == LAMP_TREMOR_MESSAGE && t->modelId == LAMP_SWING_MODEL) {
        lamp_kickSwing(p);
    } else if (message == OBJECT_MSG_SWAP_REFERENCES && data != nullptr) {
        // The swap record of the object system: the id bytes lead the two tag words.
        void* owner = t->lightOwner;
        // The swap works on a generic pointer, so the owner goes through a local copy and is
        // stored back afterwards, while the id is changed in place.
        object_swapReference(&owner, &t->lightOwnerId, (const ObjectSwapData*)data);
        t->lightOwner = (Character*)owner;
    } else if (message == OBJECT_MSG_RECORD_GONE && data != nullptr) {
        Character* gone;
        // The message starts with a four-byte pointer followed by the id byte. It is copied
        // bytewise, which needs no alignment.
        memcpy(&gone, bytes, 4);
        // Either match is enough: the same record or the same id drops the owner.
        if (t->lightOwner == gone || t->lightOwnerId == bytes[4]) {
            t->lightOwner = nullptr;
            t->lightOwnerId = 0;
        }
    }
    const s32 set = (t->flags & PARTMODEL_HANDLER_SET) ? t->handlerSet : 0;
    if (set < PARTMODEL_HANDLER_SETS && partmodel_messageVariants[set] != nullptr) {
        // The variant sees the owner before the common handling cleared it.
        Character* now = t->lightOwner;
        const u8 nowId = t->lightOwnerId;
        // The old owner is put back just for the call. Otherwise a routine such as
        // partmodel_killWithOwner would find a cleared field and couldn't match it with the
        // message.
        t->lightOwner = owner;
        t->lightOwnerId = ownerId;
        partmodel_messageVariants[set](p, data, message);
        // The routine may have killed the particle. The common result is written back only while
        // the header still carries one of the particle kinds; any change the routine itself made
        // to the owner fields is overwritten.
        if (p->head.kind == PARTMODEL_KIND || p->head.kind == PARTMODEL_KIND_LATE) {
            t->lightOwner = now;
            t->lightOwnerId = nowId;
        }
    }
}

// ---- Motion handlers ----

static void partmodel_ballisticStep(ModelParticle* p) {
    ModelParticleTemplate* t = &p->t;
    const float dt = game_frameTime;
    t->position[0] += t->velocity[0] * dt;
    t->position[2] += t->velocity[2] * dt;
    for (s32 i = 0; i < 3; i++) t->rotation[i] += t->spin[i] * dt;
    t->position[1] += t->velocity[1] * dt + 0.5f * t->gravity * dt * dt;
    t->velocity[1] += t->gravity * dt;
}

static float partmodel_speedOf(const ModelParticleTemplate* t) {
    return sqrtf(t->velocity[0] * t->velocity[0] + t->velocity[1] * t->velocity[1] +
                 t->velocity[2] * t->velocity[2]);
}

// A bounce contact: remembers the speed and starts the squash (bit).
static void partmodel_startBounce(ModelParticle* p, u8 bit) {
    const float speed = partmodel_speedOf(&p->t);
    // Contacts at speed 1 or less start no squash. The limit also keeps inverseSpeed below 1, so
    // the strength factor 1 - inverseSpeed stays positive.
    if (speed > 1.0f) {
        p->speed = speed;
        p->inverseSpeed = 1.0f / speed;
        p->contacts |= bit;
    }
}

// One shared record serves all particles; it is cleared and filled again before each sweep, so
// nothing may keep a pointer to it past the wall handler.
static Character partmodel_sweeper;  // the wall sweep's stand-in for the particle

// Moves by the template's flags, then tests ground and walls and lets the contact handlers correct
// or end the particle. Returns 0 as soon as a handler does. The position before the step is kept
// because both tests and handlers need it.
s32 partmodel_moveStandard(ModelParticle* p) {
    ModelParticleTemplate* t = &p->t;
    const u32 tests = PARTMODEL_GROUND_TEST | PARTMODEL_CONTACT_TEST | PARTMODEL_WALL_TEST;
    const float dt = game_frameTime;
    float before[3] = {t->position[0], t->position[1], t->position[2]};
    // Speed changes before position here, so a step already uses the new speed, unlike
    // partmodel_ballisticStep.
    if (t->flags & PARTMODEL_GRAVITY) t->velocity[1] += t->gravity * dt;
    if (t->flags & PARTMODEL_MOVE)
        for (s32 i = 0; i < 3; i++) t->position[i] += t->velocity[i] * dt;
    if (t->flags & PARTMODEL_SPIN)
        for (s32 i = 0; i < 3; i++) t->rotation[i] += t->spin[i] * dt;
    if (!(t->flags & tests)) return 1;
    const bool bounceMode = (t->flags & PARTMODEL_BOUNCE_MODE) != 0;

    // The probe stands at the new x and z but the old height, and the search limit is the new
    // height less groundOffset. Ground passed during a fast fall therefore still lies within the
    // searched span. The search also runs for a wall test alone, which uses its result as the
    // floor.
    const Vec3f probe = {t->position[0], before[1], t->position[2]};
    if (collision_findGround(&probe, 0, &p->ground, t->position[1] - t->groundOffset)) {
        const u8 source = p->ground.source;
        // Prop ground from the first source counts only with bit 0 of its flags set; otherwise the
        // contact is ignored.
        if (source == GROUND_SOURCE_MAP || (source == GROUND_SOURCE_PROPS_A && (p->ground.flags & 1))) {
            p->contacts |= PARTMODEL_CONTACT_GROUND;
            // The squash must take the speed before the ground handler runs, because handlers such
            // as partmodel_groundBounce and partmodel_groundStop reduce or clear it.
            if (bounceMode) partmodel_startBounce(p, PARTMODEL_BOUNCE_GROUND);
            const u8 h = t->groundHandler;
            if (h != 0 && h <= PARTMODEL_GROUNDS && partmodel_groundHandlers[h - 1] != nullptr &&
                partmodel_groundHandlers[h - 1](p, p->ground.tri, before, p->ground.height) == 0)
                return 0;
            // Saved after the handler, so the squash starts from the corrected resting height and
            // returns to it.
            if (bounceMode) memcpy(p->savedPosition, t->position, sizeof p->savedPosition);
        } else if (source == GROUND_SOURCE_PROPS_B) {
            p->contacts |= PARTMODEL_CONTACT_GROUND3;
            const u8 h = t->ground3Handler;
            if (h != 0 && h <= PARTMODEL_GROUNDS3 && partmodel_ground3Handlers[h - 1] != nullptr &&
                partmodel_ground3Handlers[h - 1](p, before, p->ground.height) == 0)
                return 0;
        }
    }
    if (t->flags & PARTMODEL_WALL_TEST) {
        // The wall sweep works on characters, so a blank one takes the particle's place, with
        // groundOffset cut to a whole number as both radius and height: 12.7 becomes 12.
        Character* e = &partmodel_sweeper;
        memset(e, 0, sizeof *e);
        e->classId = 2;
        e->kind = 255;
        e->radius = (s16)math_truncToInt(t->groundOffset);
        e->height = (s16)math_truncToInt(t->groundOffset);
        e->scaleX = e->scaleY = 1.0f;
        e->floorY = (p->ground.flags & GROUND_FLAG_VALID) ? p->ground.height : GROUND_NONE;
        e->posX = t->position[0], e->posY = t->position[1], e->posZ = t->position[2];
        if (collision_collideCharacterWalls(e, 0, 0, before[0], before[1], before[2]) != 0) {
            p->contacts |= PARTMODEL_CONTACT_WALL;
            // Same limit as in partmodel_startBounce, so a heading is stored exactly when the wall
            // bit gets set.
            if (bounceMode && partmodel_speedOf(t) > 1.0f) {
                partmodel_startBounce(p, PARTMODEL_BOUNCE_WALL);
                const float a = math_atan2(e->posX - t->position[0], e->posZ - t->position[2]);
                // Radians become 256ths of a turn: a quarter turn gives 64, and a negative quarter
                // turn of -64 wraps to 192 in the byte.
                p->bounceHeading = (u8)(s32)(a * 256.0f / MATH_TWO_PI);  // two roundings, not MATH_RAD_TO_BYTE_ANGLE
            }
            const u8 h = t->wallHandler;
            if (h != 0 && h <= PARTMODEL_WALLS && partmodel_wallHandlers[h - 1] != nullptr &&
                partmodel_wallHandlers[h - 1](p, e, before) == 0)
                return 0;
            if (bounceMode) memcpy(p->savedPosition, t->position, sizeof p->savedPosition);
        }
    }
    return 1;
}

s32 partmodel_moveBallistic(ModelParticle* p) {
    partmodel_ballisticStep(p);
    return 1;
}

// Ballistic flight with a ground test while falling. It records no contact bits, so it never
// starts a squash, and the ground handler's result decides whether the particle lives.
s32 partmodel_moveBallisticGround(ModelParticle* p) {
    ModelParticleTemplate* t = &p->t;
    const float previousY = t->position[1];
    partmodel_ballisticStep(p);
    const u8 h = t->groundHandler;
    if (!(t->flags & PARTMODEL_GROUND_TEST) || h == 0 || t->position[1] >= previousY) return 1;
    // The search spans from groundOffset above the old height to groundOffset below the new one,
    // which covers the whole fall of this step.
    const Vec3f probe = {t->position[0], previousY + t->groundOffset, t->position[2]};
    if (!collision_findGround(&probe, 0, &p->ground, t->position[1] - t->groundOffset)) return 1;
    const u8* prop = (const u8*)p->ground.owner;
    // Ground that belongs to a prop with this bit pattern is passed through as if it weren't
    // there.
    if (prop != nullptr && (prop[0] & 0x60) == 0x40) return 1;
    if (h > PARTMODEL_GROUNDS || partmodel_groundHandlers[h - 1] == nullptr) return 1;
    // Only the height is from before the step; x and z are already the new ones, unlike the array
    // that partmodel_moveStandard passes.
    const float before[3] = {t->position[0], previousY, t->position[2]};
    return partmodel_groundHandlers[h - 1](p, p->ground.tri, before, p->ground.height);
}

// The wobble's extra data.
struct PartModelWobble {
    s16 timer;
    u8 pad[2];
    float phase, phaseSpeed, amplitude;
};

// Swings the particle about its resting rotation until the timer runs out. For this motion spin
// holds resting angles, not rates of turn.
s32 partmodel_moveWobble(ModelParticle* p) {
    PartModelWobble w;
    memcpy(&w, p->extra, sizeof w);
    ModelParticleTemplate* t = &p->t;
    if (w.timer > 0) {
        w.phase += w.phaseSpeed * game_frameTime;
        // Keeps the phase within one turn for either direction: 7.0 becomes about 0.72, and -1.0
        // becomes about 5.28.
        w.phase -= floorf(w.phase / MATH_TWO_PI) * MATH_TWO_PI;
        t->rotation[1] = t->spin[1] + math_sinf(w.phase) * w.amplitude;
        w.timer = (s16)(w.timer - (s32)game_frameTicks);
    } else {
        // With the timer spent, all three angles are set to the resting ones, so no leftover swing
        // remains.
        memcpy(t->rotation, t->spin, sizeof t->rotation);
    }
    memcpy(p->extra, &w, sizeof w);
    return 1;
}

// Flies until the height drops below the level in the extra bytes, then ends the particle by
// returning 0. The extra bytes hold the level at 0, a surface word at 4 and the data for the quad
// from 8 on.
s32 partmodel_moveUntilWater(ModelParticle* p) {
    float level;
    u32 surface;
    memcpy(&level, p->extra, 4);
    memcpy(&surface, p->extra + 4, 4);
    partmodel_ballisticStep(p);
    ModelParticleTemplate* t = &p->t;
    if (t->position[1] >= level) return 1;
    // The quad is left behind only for this one surface value; over others the particle just ends.
    if ((surface & 0x1F) == 10) {
        QuadTemplate q;
        memset(&q, 0, sizeof q);
        q.flags = 0x9701;
        q.life = 100;
        q.spriteId = 11;
        q.alpha = q.brightness = q.red = q.green = q.blue = q.colourAlpha = 255;
        q.primMode = 0;
        q.envMode = 7;
        q.presets = 0x3B << 16 | 3;
        q.fadeStart = 20;
        q.fadeRate = 12;
        const float half = 20.0f + 20.0f * math_randomUnit();
        // Drawn in a statement of its own, because C++ doesn't fix the order in which arguments
        // are evaluated and the random sequence has to stay the same.
        const s32 turn = (s32)(port_traced_random_next() & 0xFF);
        quad_spawnAttached(&q, 0, 0, (const s16*)(p->extra + 8), t->position[0], level + 5.0f, t->position[2], half,
                           half, turn, 0, 0, p->head.ownerTag, p->head.list);
    }
    return 0;
}

// ---- Ground handlers ----

s32 partmodel_groundBounce(ModelParticle* p, const s16*, const float*, float ground) {
    ModelParticleTemplate* t = &p->t;
    t->velocity[0] *= t->bounce;
    t->velocity[2] *= t->bounce;
    for (s32 i = 0; i < 3; i++) t->spin[i] *= t->bounce;
    t->velocity[1] = -t->bounce * t->velocity[1];
    t->position[1] = ground + t->groundOffset;
    return 1;
}

// Clears the motion but leaves gravity and the flags alone, so a particle with gravity starts to
// fall again and is stopped at the next contact. partmodel_groundSettle is the one that ends this
// for good.
s32 partmodel_groundStop(ModelParticle* p, const s16*, const float*, float ground) {
    ModelParticleTemplate* t = &p->t;
    memset(t->velocity, 0, sizeof t->velocity);
    memset(t->spin, 0, sizeof t->spin);
    t->position[1] = ground + t->groundOffset;
    return 1;
}

s32 partmodel_groundSettle(ModelParticle* p, const s16* triangle, const float* before, float ground) {
    partmodel_groundBounce(p, triangle, before, ground);
    ModelParticleTemplate* t = &p->t;
    // With a bounce of 0.5, a landing at -10 leaves 5 and bounces on, while one at -6 leaves 3 and
    // settles.
    if (fabsf(t->velocity[1]) < 4.0f) {
        memset(t->velocity, 0, sizeof t->velocity);
        memset(t->spin, 0, sizeof t->spin);
        t->gravity = 0.0f;
        // Dropping these flags takes the settled particle out of movement and ground tests, so the
        // ground handler isn't called again by motions that heed the ground-test flag.
        t->flags &= ~(PARTMODEL_GROUND_TEST | PARTMODEL_GRAVITY | PARTMODEL_MOVE | PARTMODEL_SPIN);
    }
    return 1;
}

static void partmodel_settleSound(const float* before, s32 base, u32 spread, s32 volume) {
    // About half of the contacts stay silent. The coin is tossed before the sound is picked, so a
    // silent contact uses up one random number and a sounding one uses more.
    if (port_traced_random_next() & 1) return;
    const s32 id = base + (s32)math_randomBelow(spread);
    sound_playAt(id, volume, 0, 0, 0, math_truncToInt(before[0]), math_truncToInt(before[1]),
                 math_truncToInt(before[2]), 500, 1000);
}

// Runs on every contact, not just the one that settles the particle; the sounds cease because
// settling drops the ground test.
s32 partmodel_groundSettleSoundA(ModelParticle* p, const s16* triangle, const float* before, float ground) {
    partmodel_groundSettle(p, triangle, before, ground);
    partmodel_settleSound(before, 440, 10, 24000);
    return 1;
}

s32 partmodel_groundSettleSoundB(ModelParticle* p, const s16* triangle, const float* before, float ground) {
    partmodel_groundSettle(p, triangle, before, ground);
    partmodel_settleSound(before, 734, 9, 12000);
    return 1;
}

// ---- The squash of a bounce ----

s32 partmodel_squash(ModelParticle* p) {
    ModelParticleTemplate* t = &p->t;
    // The scale starts from 1 each frame because the factors below are multiplied in; without this
    // the squash would pile up.
    t->scale[0] = t->scale[1] = t->scale[2] = 1.0f;
    if (t->flags & PARTMODEL_SPIN)
        for (s32 i = 0; i < 3; i++) t->rotation[i] += t->spin[i] * game_frameTime;
    const s32 step = math_truncToInt(p->inverseSpeed * 576.0f) * (s32)game_frameTicks;
    // The signed byte serves as the end mark. At speed 32 the step is 576 / 32 = 18, or 36 with
    // two ticks: the phase goes 36, 72, 108, and then 144 turns into -112, which ends the squash.
    p->bouncePhase = (s8)(p->bouncePhase + step);
    if (p->bouncePhase < 0) {
        memcpy(t->position, p->savedPosition, sizeof t->position);
        p->bouncePhase = 0;
        // Clearing both bits hands the next update back to the motion handler.
        p->contacts &= (u8) ~(PARTMODEL_BOUNCE_GROUND | PARTMODEL_BOUNCE_WALL);
        return 1;
    }
    // A springy particle or a weak hit squashes less. With bounce 0.5, speed 32 and phase 64 the
    // strength is 1 * 0.5 * 0.96875, about 0.48.
    const float s = partmodel_sinByte(p->bouncePhase) * (1.0f - t->bounce) * (1.0f - p->inverseSpeed);
    if (p->contacts & PARTMODEL_BOUNCE_GROUND) {
        // The height shrinks to 1 - s and the centre sinks by s * groundOffset, so the underside
        // stays on the ground.
        t->position[1] = p->savedPosition[1] - s * t->groundOffset;
        t->scale[1] *= 1.0f - s;
        t->scale[0] *= 1.0f + s;
        t->scale[2] *= 1.0f + s;
    }
    if (p->contacts & PARTMODEL_BOUNCE_WALL) {
        const s32 h = p->bounceHeading;
        t->position[2] = p->savedPosition[2] + s * t->groundOffset * partmodel_sinByte(h);
        t->position[0] = p->savedPosition[0] - s * t->groundOffset * math_cosByteWrapped(h);
        // For a wall the particle grows taller and thinner. If ground and wall are hit together,
        // both sets of factors apply.
        t->scale[1] *= 1.0f + s;
        t->scale[0] *= 1.0f - s;
        t->scale[2] *= 1.0f - s;
    }
    return 1;
}

// ---- Matrix handlers ----

static void partmodel_buildMatrix(FixedMatrix* out, const ModelParticleTemplate* t, bool squash) {
    FloatMatrix m;
    mtx_rotationDegrees(&m, t->rotation[0], t->rotation[1], t->rotation[2]);
    const float axis[3] = {t->width, t->height, t->width};
    for (s32 r = 0; r < 3; r++)
        for (s32 c = 0; c < 3; c++) {
            // Width and height scale the rows, which are the model's own axes before it is turned.
            m.m[r][c] *= axis[r];
            // The squash scales the columns, which are world axes after the turn, so a spinning
            // particle still flattens towards the ground and not along its own height.
            if (squash) m.m[r][c] *= t->scale[c];
        }
    m.m[3][0] = t->position[0];
    m.m[3][1] = t->position[1];
    m.m[3][2] = t->position[2];
    m.m[3][3] = 1.0f;
    mtx_toFixed(&m, out);
}

s32 partmodel_matrixScaled(FixedMatrix* m, ModelParticle* p) {
    partmodel_buildMatrix(m, &p->t, true);
    return 1;
}

s32 partmodel_drawHelper(FixedMatrix* m, ModelParticle* p) {
    partmodel_buildMatrix(m, &p->t, false);
    return 1;
}

// Takes the matrix straight from a joint of the owner; the first extra byte is the joint's index.
s32 partmodel_matrixFromJoint(FixedMatrix* m, ModelParticle* p) {
    const Character* ch = p->t.lightOwner;
    // The id check catches a character slot that has been given to someone else. The -1 makes
    // partmodel_preDraw kill the particle.
    if (ch == nullptr || ch->classId == 0 || ch->kind == 255 || ch->id != p->t.lightOwnerId) return -1;
    const u8* bytes = (const u8*)ch;
    // Here the owner still exists but has no usable joints at the moment, so 0 just hides the
    // particle for this frame.
    if (ch->joints == nullptr || (bytes[116] & 0xF) == 0xF) return 0;
    // Joint matrices are 64 bytes apart: index 3 starts at byte 192.
    const u8* joint = (const u8*)ch->joints + 64 * (u32)p->extra[0];
    if (mtx_jointMatricesFixed) {
        memcpy(m, joint, sizeof *m);
    } else {
        FloatMatrix f;
        memcpy(&f, joint, sizeof f);
        // The last column is forced to 0, 0, 0, 1 so the result is a plain rotation, scale and
        // position whatever the joint data held there.
        f.m[0][3] = f.m[1][3] = f.m[2][3] = 0.0f;
        f.m[3][3] = 1.0f;
        mtx_toFixed(&f, m);
    }
    return 1;
}

// ---- Draw hooks ----

DisplayListCommand* partmodel_bindSpriteSegment(DisplayListCommand* gfx, s32 spriteId, s32 segment, s32 priority) {
    const SpriteInfo* info = quad_spriteInfo(spriteId);
    if (info == nullptr) return gfx;
    u32 id = info->texture;
    // The unsigned subtraction tests both ends at once: a value below the base wraps to a large
    // number and is taken as a plain texture id.
    if (id - PORT_RAM_BASE < PORT_RAM_SIZE) id = *(const u32*)(uintptr_t)id;  // a frame list: its first frame
    u32 size = 0;
    const u32 address = texture_getAddress((s32)id, &size, priority, 0);
    if (address == TEXTURE_NONE) return gfx;
    gfx = dl_emit(gfx, dl_word(DL_OP_MOVEWORD, DL_MW_SEGMENT << 16 | (u32)segment * 4), address);
    if (info->format == 2) {
        // The palette lies at the end of the texture data: 256 two-byte colours take 512 bytes, 16
        // take 32. An 8-bit texture of 2560 bytes has its palette at offset 2048.
        const u32 palette = address + size - (info->pixelSize == 1 ? 512u : 32u);
        gfx = dl_emit(gfx, dl_word(DL_OP_MOVEWORD, DL_MW_SEGMENT << 16 | (u32)(segment + 1) * 4), palette);
    }
    return gfx;
}

// The 8-byte record of a bound sprite: u16 sprite id, byte segment, one
// byte, u32 priority.
static DisplayListCommand* partmodel_bindRecord(DisplayListCommand* gfx, const u8* r) {
    u16 sprite;
    u32 priority;
    memcpy(&sprite, r, 2);
    memcpy(&priority, r + 4, 4);
    return partmodel_bindSpriteSegment(gfx, sprite, r[2], (s32)priority);
}

DisplayListCommand* partmodel_hookSprite(DisplayListCommand* gfx, ModelParticle* p) {
    return partmodel_bindRecord(gfx, p->extra);
}

// Leaves the first four extra bytes to another handler; partmodel_matrixFromJoint, for one, reads
// its joint index from byte 0.
DisplayListCommand* partmodel_hookSpriteAfterWord(DisplayListCommand* gfx, ModelParticle* p) {
    return partmodel_bindRecord(gfx, p->extra + 4);
}

DisplayListCommand* partmodel_hookSprites(DisplayListCommand* gfx, ModelParticle* p) {
    const s32 count = p->extra[0];
    // Records start at byte 4, so the third one lies at 4 + 16 = 20, and the spawn must have asked
    // for 4 + 8 * count extra bytes.
    for (s32 i = 0; i < count; i++) gfx = partmodel_bindRecord(gfx, p->extra + 4 + 8 * i);
    return gfx;
}

// ---- Message variant 5 ----

void partmodel_killWithOwner(ModelParticle* p, void* data, s32 message) {
    if (message != OBJECT_MSG_RECORD_GONE || data == nullptr) return;
    const u8* bytes = (const u8*)data;
    Character* gone;
    memcpy(&gone, bytes, 4);
    if (p->t.lightOwner == gone || p->t.lightOwnerId == bytes[4]) object_kill(&p->head);
}

// ---- The tables ----
// Rows left empty belong to effect modules that fill them as they are built.

PartModelHandler partmodel_motionHandlers[PARTMODEL_MOTIONS] = {
    partmodel_moveStandard, stomp_debrisMotion, partmodel_motionBallistic, fx_ballisticState, beeper_motion, partmodel_movePulsing, fx_ballisticState, partmodel_moveBallistic,
    /* 9 */ lamp_updateSwing, projectile_motion, /* 11 */ partmodel_hookSineSway, partmodel_moveWobble, partmodel_moveBallisticGround, partmodel_motionBob,
    burst_motionGrowFade,
    lamp_particleSway, partmodel_moveUntilWater, burst_motionPulse, /* 19 */ modelshot_fly, modelshot_followKey, nullptr, swirl_motion, heldmodel_motion, /* 24 */ fx_cutsceneFlagHook,
};
PartModelHandler partmodel_behaviourHandlers[PARTMODEL_BEHAVIOURS] = {
    debris_kickCheck, rockfall_behaviourShatter, rockfall_behaviourVanish, rockfall_behaviourFade, /* 5 */ blood_spurtFrameHook, modelfx_alphaFromSource, swirl_behaviour,
};
// Also counted from 1. A handler gets the triangle, the earlier position and the ground height,
// and returns 0 to end the particle.
PartModelGroundHandler partmodel_groundHandlers[PARTMODEL_GROUNDS] = {
    debris_onGround, chunk_contact, chunk_bounce, /* 4 */ blood_spurtLands, pipeexplode_debrisContact, partmodel_groundBounce, partmodel_groundStop,
    blood_pieceLandsA, blood_pieceLandsB, partmodel_groundSettle, partmodel_groundSettleSoundA, partmodel_groundSettleSoundB,
    nullptr, nullptr,
};
PartModelGround3Handler partmodel_ground3Handlers[PARTMODEL_GROUNDS3] = {nullptr, /* 2 */ debris_onContact};
PartModelWallHandler partmodel_wallHandlers[PARTMODEL_WALLS] = {/* 1 */ debris_onContact};
PartModelHandler partmodel_deathHandlers[PARTMODEL_DEATHS] = {/* 1 */ blood_spurtKillHook, /* 2 */ beeper_stopSound};
PartModelHandler partmodel_bounceHandlers[PARTMODEL_BOUNCES] = {partmodel_squash};
// Counted from 0, as are the bounce handlers and draw hooks, so a template that leaves the
// selector at zero gets partmodel_matrixScaled.
PartModelMatrixHandler partmodel_matrixHandlers[PARTMODEL_MATRICES] = {
    partmodel_matrixScaled, debris_buildMatrix, partmodel_drawHelper, modelfx_identityMatrix, /* 4 */ lamp_buildMatrix, partmodel_matrixFromJoint,
};
PartModelDrawHook partmodel_drawHooks[PARTMODEL_DRAW_HOOKS] = {
    partmodel_hookSprite, partmodel_hookSpriteAfterWord, partmodel_hookSprites,
};
// This table and the delete and message tables share one index, the handler set. Set 1 picks the
// projectile routines in all three, so a new set has to be entered in each of them.
PartModelKillFn partmodel_killVariants[PARTMODEL_HANDLER_SETS] = {
    partmodel_killDefault, projectile_kill, partmodel_killDefault, partmodel_killDefault, partmodel_killDefault,
    partmodel_killDefault, partmodel_killDefault, /* 7 */ comet_kill, partmodel_killDefault,
};
PartModelKillFn partmodel_deleteVariants[PARTMODEL_HANDLER_SETS] = {
    partmodel_deleteDefault, projectile_delete, partmodel_deleteDefault, partmodel_deleteDefault, partmodel_deleteDefault,
    partmodel_deleteDefault, partmodel_deleteDefault, /* 7 */ comet_delete, partmodel_deleteDefault,
};
// An empty row means the common handling in partmodel_onMessage is all that happens.
PartModelMessageFn partmodel_messageVariants[PARTMODEL_HANDLER_SETS] = {
    nullptr, projectile_onMessage, nullptr, nullptr, nullptr, partmodel_killWithOwner, /* 6 */ blood_chunkAgeing, nullptr, /* 8 */ swirl_onMessage,
};

// ---- Left-outs ----
// Its game data (template, table or record) is given by no description: it logs once and does nothing.

void* partmodel_spawnPresetA(const Vec3f* position, const Vec3f* velocity, float rotX, float rotY, float rotZ, const Vec3f* spin, float scale, float valueA, float valueB, s32 life, s32 alpha, s32 brightness, s32 lightSets, s32 lightWord, s32 ownerTag, s32 list) {
    (void)position, (void)velocity, (void)rotX, (void)rotY, (void)rotZ, (void)spin, (void)scale, (void)valueA, (void)valueB, (void)life, (void)alpha, (void)brightness, (void)lightSets, (void)lightWord, (void)ownerTag, (void)list;
    port_left_out("partmodel_spawnPresetA");
    // Null is also what a refused spawn returns, so to a caller this looks like a particle that
    // couldn't be made.
    return nullptr;
}

void* partmodel_spawnPresetB(const Vec3f* position, const Vec3f* velocity, float rotX, float rotY, float rotZ, const Vec3f* spin, float scale, float valueA, float valueB, s32 life, s32 alpha, s32 brightness, s32 lightSets, s32 lightWord, s32 ownerTag, s32 list) {
    (void)position, (void)velocity, (void)rotX, (void)rotY, (void)rotZ, (void)spin, (void)scale, (void)valueA, (void)valueB, (void)life, (void)alpha, (void)brightness, (void)lightSets, (void)lightWord, (void)ownerTag, (void)list;
    port_left_out("partmodel_spawnPresetB");
    return nullptr;
}
