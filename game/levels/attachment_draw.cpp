// Attachment drawing: each shown attachment of an owner that is drawn in the
// view is written with its owner's lighting and channel alpha, the matrix of
// this frame parity and this parity's vertex data, one list per model part.
#include <cstring>

#include "game/characters/character.h"
#include "game/characters/character_draw.h"
#include "game/characters/character_fade.h"
#include "game/characters/character_find.h"
#include "gfx/gfx_dl.h"
#include "game/characters/animation.h"
#include "game/characters/character_kinds.h"
#include "game/characters/character_prepare.h"
#include "game/characters/character_face.h"
#include "game/characters/character_death.h"
#include "game/characters/character_chain.h"
#include "game/characters/character_head.h"
#include "game/characters/shadow.h"
#include "game/characters/character_reflections.h"
#include "game/characters/character_status.h"
#include "game/characters/character_extras.h"
#include "game/core/dl_cache.h"
#include "game/core/dl_words.h"
#include "game/flow/frame_state.h"
#include "game/levels/attachment.h"
#include "port_ram.h"

enum : s32 {
    ATTACH_MODE_OPAQUE = 0,
    ATTACH_MODE_TRANSLUCENT = 1,
    ATTACH_MODE_OVERLAY = 2,
    KIND_MODE_CUSTOM = 1,
    KIND_MODE_OVERLAY = 7,
};

enum : u32 {
    ATTACH_SEG_VERTICES = 1,
    ATTACH_SEG_MATRICES = 3,
    ATTACH_SEG_RENDER_MODES = 8,
    ATTACH_PRIM_COLOUR = dl_word(DL_OP_PRIM_COLOUR),
    ATTACH_ENV_COLOUR = dl_word(DL_OP_ENV_COLOUR),
    // The commands of one attachment besides its parts: the sync, the
    // lighting, three segments and two colours.
    ATTACH_SETUP_COMMANDS = 40,
};

static inline u32 attach_address(const void* p) { return (u32)(uintptr_t)p; }

static DisplayListCommand* attach_segment(DisplayListCommand* gfx, u32 seg, u32 address) {
    return dl_emit(gfx, dl_word(DL_OP_MOVEWORD, DL_MW_SEGMENT << 16 | seg * 4), address);
}

static u32 attach_rgb(const u8* c) { return (u32)c[0] << 24 | (u32)c[1] << 16 | (u32)c[2] << 8; }

// Whether the attachment's commands fit this frame's list from gfx on.
static bool attach_fits(const DisplayListCommand* gfx, const Attachment* a) {
    const s32 commands = ATTACH_SETUP_COMMANDS + a->partCount;
    return gfx + commands - game_frameDisplayLists[game_frameParity] <= game_displayListBudget;
}

DisplayListCommand* attach_emitDisplayList(DisplayListCommand* gfx, Attachment* a, Character* owner, s32 view,
                                           s32 alpha) {
    if (!a->modelLoaded || a->displayLists == nullptr || a->partCount == 0) return gfx;
    const s32 parity = game_frameParity & 1;
    const u8* vertices = (const u8*)a->vertices[parity];
    const void* matrix;
    const void* root;
    if (vertices == nullptr || attach_getMatrices(a, owner, &matrix, &root) == 0) return gfx;
    if (!attach_fits(gfx, a)) return gfx;  // dropped: it would not fit this frame's list
    gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
    gfx = character_emitLighting(gfx, owner, view);
    gfx = attach_segment(gfx, ATTACH_SEG_RENDER_MODES, attach_address(character_renderModeTable(alpha)));
    gfx = attach_segment(gfx, ATTACH_SEG_MATRICES, attach_address(matrix));
    // The lists address the model block; this parity's data stands in for its own.
    gfx = attach_segment(gfx, ATTACH_SEG_VERTICES, attach_address(vertices - DYNMODEL_HEADER));
    gfx = dl_emit(gfx, ATTACH_PRIM_COLOUR, attach_rgb(character_viewLightColours[view][0]));
    gfx = dl_emit(gfx, ATTACH_ENV_COLOUR, attach_rgb(character_viewLightColours[view][1]) | ((u32)alpha & 0xFF));
    for (u32 p = 0; p < a->partCount; p++)
        if (a->displayLists[p] != 0) gfx = dl_emit(gfx, dl_word(DL_OP_DL), a->displayLists[p]);
    return gfx;
}

// The owner's channel alpha in the view, or 0 when the owner is not drawn there.
static s32 attach_ownerAlpha(Character* owner, s32 view) {
    if (!character_drawnInView(owner, view)) return 0;
    return character_getChannelAlpha((const Character*)owner, view);
}

// Whether the owner is drawn in the pass of the mode: at full alpha the
// opaque one, below it (or a custom-drawn kind) the translucent one, an
// overlay kind the overlay one.
static bool attach_ownerInMode(const Character* owner, s32 mode, s32 alpha) {
    switch (mode) {
    case ATTACH_MODE_OPAQUE:
        if (owner->kindMode == KIND_MODE_CUSTOM || owner->kindMode == KIND_MODE_OVERLAY) return false;
        return owner->kindMode != 0 || alpha == 255;
    case ATTACH_MODE_TRANSLUCENT:
        if (owner->kindMode > KIND_MODE_CUSTOM) return false;
        return owner->kindMode == KIND_MODE_CUSTOM || alpha != 255;
    case ATTACH_MODE_OVERLAY: return owner->kindMode == KIND_MODE_OVERLAY;
    default: return false;
    }
}

DisplayListCommand* attach_drawAll(DisplayListCommand* gfx, s32 view, s32 mode) {
    for (Attachment* a = attach_listHead; a != nullptr; a = a->next) {
        if (a->visibility == 0) continue;
        Character* owner = character_findById(a->ownerId);
        const s32 alpha = attach_ownerAlpha(owner, view);
        if (alpha == 0 || !attach_ownerInMode(owner, mode, alpha)) continue;
        gfx = attach_emitDisplayList(gfx, a, owner, view, alpha);
    }
    return gfx;
}

DisplayListCommand* attach_drawForCharacter(DisplayListCommand* gfx, Character* owner, s32 view, s32) {
    const s32 alpha = attach_ownerAlpha(owner, view);
    if (alpha == 0) return gfx;
    for (Attachment* a = attach_listHead; a != nullptr; a = a->next)
        if (a->visibility != 0 && a->ownerId == owner->id) gfx = attach_emitDisplayList(gfx, a, owner, view, alpha);
    return gfx;
}
