// Character drawing: the display-list commands that draw the characters of a
// view in one pass. character_drawAll picks the characters of the pass,
// character_drawOne makes the per-view decisions (cutscene, hidden views,
// alpha, level of detail, fog) and character_emitModel writes the model: the
// segments its lists address (1 the vertex buffer, 3 the joint matrices, 6, 7,
// 10 and 11 the face textures, 8 the render-mode table), the culling and
// lighting modes, the colours and one matrix and list per model part.
// Addresses in commands are game RAM addresses.
#include "game/characters/character_draw.h"

#include <cstring>

#include "game/characters/character_fade.h"
#include "game/characters/character_kinds.h"
#include "game/characters/character_prepare.h"
#include "game/characters/character_spawn.h"
#include "game/characters/character_tint.h"
#include "game/characters/character_trails.h"
#include "gfx/gfx_dl.h"
#include "game/characters/animation.h"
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
#include "game/core/math_vec.h"
#include "game/core/view.h"
#include "game/frontend/sprite.h"
#include "game/flow/cutscene.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/mode.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/attachment.h"
#include "game/levels/level_descriptor.h"
#include "game/levels/level_env.h"
#include "game/levels/level_state.h"
#include "game/levels/cast.h"
#include "game/levels/effect_objects.h"
#include "game/objects/quad.h"
#include "game/objects/laserfx.h"
#include "game/objects/frame_blocks.h"
#include "game/objects/occlusion.h"
#include "game/objects/blobshadow.h"
#include "game/objects/fxpresets.h"
#include "game/Effects/Gunfire/spritefx_callbacks.h"
#include "gfx/gfx_dl.h"
#include "port.h"
#include "game/particles/lighting.h"
#include "game/player/player_record.h"
#include "game/player/player_state.h"
#include "port_ram.h"
#include "port_traps.h"

// Entry 4 x group + variant holds two commands, the mode and an end of list, so a model's list can
// call one entry as a tiny list through segment 8. Group 2, variant 1 is entry 9. The factor 4 is
// the variant count, so the two must change together.
GAME_BSS2 DisplayListCommand characterRenderModes[3][CHARACTER_RENDER_MODES][2];
// draw_buildTables writes six commands here and five into characterPassEnd. A command added to
// either list needs room here first.
GAME_BSS2 DisplayListCommand characterPassBegin[CHARACTER_PASS_LIST];
GAME_BSS2 DisplayListCommand characterPassEnd[CHARACTER_PASS_LIST - 1];
// Indexed by view, then by colour of the pair, then by red, green and blue. The first colour of a
// pair goes out as the primitive colour of the normal parts, the second as their environment
// colour.
GAME_BSS u8 character_viewLightColours[4][2][3];
// Read in the trail pass only, in place of the Character's own joints, so it must point at the
// wanted matrices before character_drawOne runs that pass.
GAME_BSS2 void* character_trailJoints;
// Scales the alpha of a trail as alpha x this / 256. Even 255 x 255 gives 254, so a trail takes
// the translucent render modes.
GAME_BSS2 u8 character_trailAlpha;
// The modelview matrix of every model part (the joints come through segment 3).
GAME_BSS2 static FixedMatrix characterPartMatrix;
// The sprite-mode characters' set-up list and the list that only ends, which
// follows each sprite.
GAME_BSS2 static DisplayListCommand characterSpriteSetup[7];
GAME_BSS2 static DisplayListCommand characterEmptyList[1];
GAME_BSS2 static u8 draw_tablesBuilt;
// Set while the level has point lights; the light selection's reset byte.
GAME_BSS2 u8 character_pointLightsOn;
// While it is not 0, every light selection runs with mode 10, even for a Character already drawn
// in this frame.
GAME_BSS2 u8 character_lightReset;
// The light selection's shared work area.
GAME_BSS2 static void* draw_lightWork[4];

enum : s32 {
    DRAW_SLOTS = 25,  // slot 25 is never drawn
    DRAW_SEG_VERTICES = 1,
    DRAW_SEG_JOINTS = 3,
    DRAW_SEG_FACE_LID0 = 6,
    DRAW_SEG_FACE_LID1 = 7,
    DRAW_SEG_RENDER_MODES = 8,
    DRAW_SEG_FACE_EYES = 10,
    DRAW_SEG_FACE_MOUTH = 11,
    LOD_FORM_KIND_NEAR_ONE = 90,  // the near level is 1 for this form kind
    MAP_OVERLAY = 29,
};

enum : u8 {
    KIND_MODE_CUSTOM = 1,
    KIND_MODE_SPRITE = 2,
    KIND_MODE_NEVER_DRAWN = 5,
    KIND_MODE_OVERLAY = 7,
    EYE_KIND_A = 186,  // kinds with an eye-tile hook of their own
    EYE_KIND_B = 137,
};

enum : u32 {
    GROUND_SURFACE_PASS = 0x200,
    LIGHTING_MASK = 12,
    LIGHTING_LIT = 12,
    LIGHTING_POINT = 8,
    GEOMETRY_CULL_FRONT = 0x200,
    GEOMETRY_CULL_BACK = 0x400,
    GEOMETRY_CULL_BOTH = 0x600,
    GEOMETRY_LIGHTING = 0x20000,
    GEOMETRY_TEXGEN = 0x400000,
    GEOMETRY_LIT = 0x420000,
    PLAYER_STATE_OPAQUE_ELSEWHERE = 0x100,
    PRIM_COLOUR_WORD = dl_word(DL_OP_PRIM_COLOUR, 0x00F200),
    FOG_COLOUR_WORD = dl_word(DL_OP_FOG_COLOUR),
    ENV_COLOUR_WORD = dl_word(DL_OP_ENV_COLOUR),
    BLACK = 0x000000FF,
    DRAW_PHYSICAL = 0x1FFFFFFF,
    // The commands one character can write besides its parts (bracket,
    // face, segments, modes, the light selection, the closing commands) and
    // per part (a colour change, a matrix and a list).
    DRAW_MODEL_COMMANDS = 48,
    // The worst case of one part: a sync and three colours when the colour set changes, then the
    // matrix and the list. A further command per part must be counted here, or the check before
    // drawing lets too much through.
    DRAW_PART_COMMANDS = 6,
    // The sprite set-up: texture on, the combiner, the blend colour and the
    // other modes of a world-placed sprite.
    SPRITE_TEXTURE_ON = dl_word(DL_OP_TEXTURE, 0x000002),
    SPRITE_TEXTURE_SCALES = 0xFFFFFFFF,
    SPRITE_COMBINE_W0 = dl_word(DL_OP_COMBINE, 0xFFB3FF),
    SPRITE_COMBINE_W1 = 0xFF64FE7F,
    SPRITE_BLEND_COLOUR = 0x00000020,
    SPRITE_OTHER_MODE_HIGH = 0x002C0F,
    SPRITE_OTHER_MODE_LOW = 0x0055307C,
};

enum : s32 {
    SPRITE_ROW_LIMIT = 70,  // rows from here on draw row 11
    SPRITE_ROW_FALLBACK = 11,
    SPRITE_CLASS_SMALL = 3,  // class whose sprites are 15 x size instead of 19 x size
    SPRITE_SCALE_SMALL = 15,
    SPRITE_SCALE = 19,
};

static constexpr float LOD_SLOW = 3.0f;

// First words of the entries, one per group. The three tables share them and differ only in the
// second word, which the variant picks.
static const u32 draw_renderGroupWords[CHARACTER_RENDER_GROUPS] = {dl_word(DL_OP_OTHER_MODE, 0x182C3F), dl_word(DL_OP_OTHER_MODE, 0x18AC3F), dl_word(DL_OP_OTHER_MODE, 0x18EC3F),
                                                                   dl_word(DL_OP_OTHER_MODE, 0x192C3F), dl_word(DL_OP_OTHER_MODE, 0x19AC3F), dl_word(DL_OP_OTHER_MODE, 0x19EC3F)};
static const u32 draw_renderVariantWords[3][CHARACTER_RENDER_VARIANTS] = {
    {0x04D049D8, 0x04D049D8, 0x04D04DD8, 0x04D049D8},  // translucent
    {0x04D12078, 0x04D13078, 0x04D12D58, 0x04D12278},  // opaque
    {0x07C24000, 0x07C27008, 0x07C24000, 0x07C24000},  // silhouette
};

// Squared distances to the viewer and the levels of detail, slow and fast.
struct LodRow {
    // Exclusive upper limit of the squared distance. The rows must stay in ascending order, since
    // the search stops at the first one that fits.
    float below;
    u8 slow, fast;
};
static const LodRow draw_lodRows[] = {
    {532900.0f, 1, 1},
    {2250000.0f, 1, 2},
    {4000000.0f, 2, 3},
};
// Taken when no row fits, from 2000 units on. Its limit is not compared with anything.
static const LodRow draw_lodFar = {0.0f, 3, 4};
// The square of 500 units. The row limits are the squares of 730, 1500 and 2000, which spares a
// square root per character.
static constexpr float LOD_NEAR = 250000.0f;

// Keeps the low 32 bits of the pointer, so it suits only objects whose address fits a command
// word, as those in game RAM do.
static inline u32 draw_address(const void* p) { return (u32)(uintptr_t)p; }

// The segment table has four bytes per segment, hence seg x 4: segment 8 is written at offset 32.
static DisplayListCommand* draw_segment(DisplayListCommand* gfx, u32 seg, u32 address) {
    return dl_emit(gfx, dl_word(DL_OP_MOVEWORD, DL_MW_SEGMENT << 16 | seg * 4), address);
}
// The command takes the bits to keep, not those to clear, so the clear mask goes in inverted. With
// clear 0 all 24 bits are kept and the set bits are added.
static DisplayListCommand* draw_geometry(DisplayListCommand* gfx, u32 clear, u32 set) {
    return dl_emit(gfx, dl_word(DL_OP_GEOMETRY_MODE, ~clear & 0xFFFFFF), set);
}
// The called list must finish with an end command, which brings the drawing back to the command
// after this one.
static DisplayListCommand* draw_call(DisplayListCommand* gfx, const void* list) {
    return dl_emit(gfx, dl_word(DL_OP_DL), draw_address(list));
}
static DisplayListCommand* draw_pipeSync(DisplayListCommand* gfx) { return dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0); }

// The render-mode tables and the pass brackets live in game RAM, where the
// display lists address them; they are written once after each boot.
static void draw_buildTables() {
    // Every entry point that needs the tables calls this function, so whichever runs first after a
    // boot fills them and the later calls cost one test.
    if (draw_tablesBuilt) return;
    for (s32 t = 0; t < 3; t++)
        for (u32 g = 0; g < CHARACTER_RENDER_GROUPS; g++)
            for (u32 v = 0; v < CHARACTER_RENDER_VARIANTS; v++) {
                DisplayListCommand* e = characterRenderModes[t][4 * g + v];
                dl_emit(e, draw_renderGroupWords[g], draw_renderVariantWords[t][v]);
                dl_emit(e + 1, dl_word(DL_OP_ENDDL), 0);
            }
    mtx_identityFixed(&characterPartMatrix);
    DisplayListCommand* b = characterPassBegin;
    b = draw_pipeSync(b);
    // The matrix is addressed physically, without the upper three address bits, whereas the calls
    // to lists keep the whole address.
    b = dl_emit(b, DL_MTX_LOAD_MODELVIEW, draw_address(&characterPartMatrix) & DRAW_PHYSICAL);
    b = draw_geometry(b, 0, 0x620004);
    b = draw_geometry(b, 0x110000, 0);
    b = dl_emit(b, dl_word(DL_OP_SET_CONVERT), 0x000000FF);  // G_SETCONVERT
    dl_emit(b, dl_word(DL_OP_ENDDL), 0);
    DisplayListCommand* e = characterPassEnd;
    e = draw_pipeSync(e);
    e = draw_geometry(e, 0x570000, 0);
    e = dl_emit(e, ENV_COLOUR_WORD, 0);
    e = dl_emit(e, PRIM_COLOUR_WORD & 0xFF000000, BLACK);
    dl_emit(e, dl_word(DL_OP_ENDDL), 0);
    // Seven commands with the end, exactly the size of characterSpriteSetup.
    DisplayListCommand* sp = characterSpriteSetup;
    sp = dl_emit(sp, SPRITE_TEXTURE_ON, SPRITE_TEXTURE_SCALES);
    sp = draw_pipeSync(sp);
    sp = dl_emit(sp, SPRITE_COMBINE_W0, SPRITE_COMBINE_W1);
    sp = dl_emit(sp, dl_word(DL_OP_BLEND_COLOUR), SPRITE_BLEND_COLOUR);
    sp = draw_geometry(sp, 0x110000, 0);
    sp = dl_emit(sp, dl_word(DL_OP_OTHER_MODE, SPRITE_OTHER_MODE_HIGH), SPRITE_OTHER_MODE_LOW);
    dl_emit(sp, dl_word(DL_OP_ENDDL), 0);
    dl_emit(characterEmptyList, dl_word(DL_OP_ENDDL), 0);
    draw_tablesBuilt = 1;
}

// ---- Sprite-mode characters ----

s32 character_spriteRow(s32 slot) {
    // Drawing and advancing both go through this limit, so the frame counter wraps by the frame
    // count of the row that is really drawn. Row 69 stays 69, row 70 becomes 11.
    const u8 row = characters[slot].spriteRow;
    return row >= SPRITE_ROW_LIMIT ? SPRITE_ROW_FALLBACK : row;
}

// Writes the set-up list, the sprite's image and its placement in the world, in this order. An
// invisible character or a missing image returns the cursor unchanged, before any command is
// written.
DisplayListCommand* character_drawSprite(DisplayListCommand* gfx, s32 slot) {
    const Character* ch = &characters[slot];
    if (ch->alpha == 0) return gfx;
    draw_buildTables();
    // The images are rows of the shared sprite image table; without it the
    // character draws nothing.
    const SpriteInfo* info = quad_spriteInfo(character_spriteRow(slot));
    if (info == nullptr) return gfx;
    gfx = draw_call(gfx, characterSpriteSetup);
    gfx = draw_pipeSync(gfx);
    SpriteParams p;
    // The parameters stay zero for sprite_draw; position, scale and alpha are filled in afterwards
    // for sprite_drawAtWorld.
    memset(&p, 0, sizeof p);
    gfx = sprite_draw(gfx, info, ch->spriteFrame, &p, 0, 0, 0, SPRITE_PART_CLAMP, SPRITE_PART_LOAD_FLAGS);
    p.x = (s16)(s32)ch->posX;
    p.y = (s16)(s32)(ch->posY + ch->spriteSize / 2);
    p.z = (s16)(s32)ch->posZ;
    // A size of 20 gives 380, or 300 for the small class. The result is stored in 16 bits, so 19 x
    // size fits up to a size of 1724.
    const s32 scale = (ch->classId == SPRITE_CLASS_SMALL ? SPRITE_SCALE_SMALL : SPRITE_SCALE) * ch->spriteSize;
    p.scaleX = p.scaleY = (s16)scale;
    p.alpha = ch->alpha;
    gfx = sprite_drawAtWorld(gfx, &p);
    return draw_call(gfx, characterEmptyList);
}

// The frame is a fixed-point number with 256 steps per image. An invisible character keeps its
// frame, while one without an image still moves on, but without wrapping.
void character_advanceSprite(s32 slot) {
    Character* ch = &characters[slot];
    if (ch->alpha == 0) return;
    const SpriteInfo* info = quad_spriteInfo(character_spriteRow(slot));
    ch->spriteFrame = (s16)(ch->spriteFrame + ch->spriteStep);
    if (info == nullptr) return;
    // With 4 images n is 1024: 1000 + 64 wraps to 40, and 10 - 64 wraps to 970. The length is
    // added or taken off once, so a step has to be shorter than the whole animation.
    const s32 n = info->frameCount * 256;
    if (ch->spriteFrame >= n) ch->spriteFrame = (s16)(ch->spriteFrame - n);
    else if (ch->spriteFrame < 0) ch->spriteFrame = (s16)(ch->spriteFrame + n);
}

// ---- Drawing all characters of a pass ----

static bool draw_inPass(Character* ch, s32 pass, s32 view) {
    // Kind mode 0 is sorted by alpha: 255 goes to the opaque pass, anything less to the
    // translucent one. Mode 1 is always translucent, and the other modes except the overlay count
    // as opaque whatever their alpha. So no character is drawn in both passes. Passes not named
    // here take everyone.
    switch (pass) {
    case DRAW_PASS_OVERLAY: return ch->kindMode == KIND_MODE_OVERLAY;
    case DRAW_PASS_SURFACE: return (ch->groundSurface & GROUND_SURFACE_PASS) != 0;
    case DRAW_PASS_OPAQUE:
        if (ch->kindMode == KIND_MODE_CUSTOM || ch->kindMode == KIND_MODE_OVERLAY) return false;
        return ch->kindMode != 0 || character_getChannelAlpha(ch, view) == 255;
    case DRAW_PASS_TRANSLUCENT:
        if (ch->kindMode > KIND_MODE_CUSTOM) return false;
        return ch->kindMode == KIND_MODE_CUSTOM || character_getChannelAlpha(ch, view) != 255;
    default: return true;
    }
}

// The begin and end lists surround the whole pass once, which is why character_drawOne is called
// with bracket 0. A caller drawing a single character outside such a pass asks for the bracket
// instead.
DisplayListCommand* character_drawAll(DisplayListCommand* gfx, s32 pass, s32 view) {
    draw_buildTables();
    gfx = draw_call(gfx, characterPassBegin);
    for (s32 slot = 0; slot < DRAW_SLOTS; slot++) {
        port_trap_status = CHARACTER_DRAW_STATUS + (u32)slot;
        Character* ch = &characters[slot];
        if (ch->classId == 0 || ch->kindMode == KIND_MODE_OUT_OF_PLAY || ch->kindMode == KIND_MODE_NEVER_DRAWN)
            continue;
        if (ch->kindMode == KIND_MODE_SPRITE) {
            // Sprites skip the pass test below, so they are limited to one pass here. Otherwise
            // each pass would draw them again.
            if (pass == DRAW_PASS_TRANSLUCENT && !game_paused) gfx = character_drawSprite(gfx, slot);
            continue;
        }
        if (ch->kind == KIND_NONE || !draw_inPass(ch, pass, view)) continue;
        gfx = character_drawOne(gfx, slot, view, pass, 0);
        if (slot == 0) gfx = character_drawString(gfx, 0, view);
    }
    port_trap_status = CHARACTER_DRAW_STATUS_ATTACH;
    // Attachments follow the characters and still lie inside the bracket. The surface pass has no
    // call here because character_emitModel draws them character by character.
    if (pass == DRAW_PASS_OPAQUE) gfx = attach_drawAll(gfx, view, 0);
    else if (pass == DRAW_PASS_TRANSLUCENT) gfx = attach_drawAll(gfx, view, 1);
    else if (pass == DRAW_PASS_OVERLAY) gfx = attach_drawAll(gfx, view, 2);
    gfx = draw_call(gfx, characterPassEnd);
    port_trap_status = 0;
    return gfx;
}

// ---- One character ----

static bool draw_usesCurrentForm(s32 pass) { return pass == DRAW_PASS_SILHOUETTE || pass == DRAW_PASS_TRAIL; }

static const Player* draw_playerOf(const Character* ch) {
    return ch->player != nullptr ? (const Player*)ch->player : nullptr;
}

// Commands at most: checked before a character is written, so that nothing
// goes past the frame's list.
static s32 draw_commandBound(const Character* ch, s32 pass) {
    // Must find the same kind that character_emitModel will draw, or the part count belongs to
    // another model. A kind with 20 parts reserves 48 + 6 x 20 = 168 commands.
    s32 kind = draw_usesCurrentForm(pass) ? character_currentFormIndex(ch, nullptr) : ch->kind;
    s32 parts = character_isKind(kind) ? kindDisplayListCounts[kind] : 0;
    return DRAW_MODEL_COMMANDS + DRAW_PART_COMMANDS * parts;
}

static bool draw_withinBudget(const DisplayListCommand* end) {
    // Counts from the start of the list of this frame's parity, so everything written earlier in
    // the frame uses up the budget too.
    return end - game_frameDisplayLists[game_frameParity] <= game_displayListBudget;
}

// Returning the cursor it was given means that nothing is drawn. The tests that need no model come
// first, then the level of detail, the alpha and the room left in the list.
DisplayListCommand* character_drawOne(DisplayListCommand* gfx, s32 slot, s32 view, s32 pass, s32 bracket) {
    draw_buildTables();
    Character* ch = &characters[slot];
    if (cutscene_running != 0 && cutscene_player.allSeen == 0 && cutscene_isActorInCutscene(ch) == 0) return gfx;
    if ((ch->hiddenInViews >> view & 1) || ch->joints == nullptr) return gfx;
    s32 alpha = character_getChannelAlpha(ch, view);
    if (alpha == 0) return gfx;
    // Can switch the Character to another kind, so it has to come before the command bound, which
    // reads the part count of the kind. Silhouettes and trails look up their form themselves and
    // leave the level alone.
    if (!draw_usesCurrentForm(pass)) character_selectLod(slot, view);
    // An alpha of 255 is the value without fog. character_getFogAlpha changes only this last
    // entry.
    s32 colour[4] = {0, 0, 0, 255};
    if (level_descriptor != nullptr && level_descriptor->envValueC != 0) character_getFogAlpha(ch, colour, view);
    const Player* p = draw_playerOf(ch);
    // The player's own view keeps the faded alpha, while every other view shows the Character
    // solid.
    if (alpha < 255 && p != nullptr && p->modeMask[0] == PLAYER_STATE_OPAQUE_ELSEWHERE && ch->playerNumber != view)
        alpha = 255;
    void* matrices = ch->joints;
    if (pass == DRAW_PASS_TRAIL) {
        alpha = (alpha * character_trailAlpha) >> 8;
        matrices = character_trailJoints;
    }
    if (gfx + draw_commandBound(ch, pass) - game_frameDisplayLists[game_frameParity] > game_displayListBudget)
        return gfx;  // dropped: the character would not fit this frame's list
    DisplayListCommand* end = character_emitModel(gfx, slot, view, matrices, alpha, colour, pass, bracket);
    // If the list ran over after all, the old cursor is returned and the next writer overwrites
    // these commands.
    return draw_withinBudget(end) ? end : gfx;
}

// Swaps the Character's kind for the form that suits the distance to this view's target point.
// With several views the choice is made again for each one, just before it draws. Only form 0 with
// a form table has levels; overlays keep their kind.
void character_selectLod(s32 slot, s32 view) {
    Character* ch = &characters[slot];
    if (ch->formIndex != 0 || ch->kindMode == KIND_MODE_OVERLAY || ch->formCount == 0 || ch->formKinds == nullptr)
        return;
    if (playerRecords == nullptr) return;
    s32 k = character_currentFormKind(ch);
    const Player* viewer = player_get(view);
    float dx = ch->posX - viewer->target[0], dy = ch->posY - viewer->target[1], dz = ch->posZ - viewer->target[2];
    float d = dx * dx + dy * dy + dz * dz;
    // A slow character keeps finer levels than a fast one. At 1000 units the squared distance is
    // 1000000, which gives level 1 when slow and level 2 when fast.
    bool slow = ch->speed < LOD_SLOW;
    s32 level;
    if (d < LOD_NEAR) {
        level = k == LOD_FORM_KIND_NEAR_ONE ? 1 : 0;
    } else {
        const LodRow* row = &draw_lodFar;
        for (const LodRow& r : draw_lodRows)
            if (d < r.below) {
                row = &r;
                break;
            }
        level = slow ? row->slow : row->fast;
    }
    // The order matters: in multiplayer form kind 0 is held at level 1 at any distance, but a
    // running cutscene then overrides that with the finest level.
    if (k == 0 && game_multiplayer) level = 1;
    if (cutscene_running == 1) level = 0;
    else if (level > ch->formCount - 1) level = ch->formCount - 1;
    if (level == ch->lodIndex) return;
    // The kind and lodIndex must change together, because character_emitModel pairs the lists of
    // the kind with the vertex buffers of lodIndex.
    character_setKind(slot, ch->formKinds[level]);
    ch->lodIndex = (u8)level;
}

// The reciprocal of a depth limit, 0.001 for a limit of 0.
static float draw_reciprocal(float v) { return v != 0.0f ? 1.0f / v : 0.001f; }

// Works on reciprocal depths, so near points have the larger values. The result is 255 up to the
// fog's start, 0 beyond its end and linear in 1/depth between them.
void character_getFogAlpha(Character* ch, s32* colour, s32 view) {
    float x, y, z, w;
    mtx_transformPointW(&view_cameraProjection[view], &x, &y, &z, ch->posX, ch->posY, ch->posZ, &w);
    float iw = draw_reciprocal(w);
    // A negative depth lies behind the camera and gets the value without fog.
    if (iw < 0.0f) {
        colour[3] = 255;
        return;
    }
    float n = draw_reciprocal((float)levelEnv_distances[0]), f = draw_reciprocal((float)levelEnv_distances[1]);
    // The two level values are thousandths of the way from the second distance's reciprocal to the
    // first's: 0 gives the second, 1000 the first.
    float d0 = f + (n - f) * 0.001f * (float)levelEnv_current.valueA;
    float d1 = f + (n - f) * 0.001f * (float)levelEnv_current.valueB;
    if (iw >= d0) colour[3] = 255;
    else if (iw <= d1) colour[3] = 0;
    else colour[3] = (s32)((1.0f - (iw - d0) / (d1 - d0)) * 255.0f);
}

void character_getAmbientShade(s32 slot, u8* colour) {
    const Character* ch = &characters[slot];
    // The inverse of the mean of the two light colours: 200 and 100 give 105, and no light at all
    // gives 255.
    for (s32 k = 0; k < 3; k++) colour[k] = (u8)(255 - (ch->lightColourA[k] + ch->lightColourB[k]) / 2);
}

void character_noteKindDrawn(Character* ch) {
    if (!character_isKind(ch->kind)) return;
    u8& p = kindIdleFrames[ch->kind];  // the kind's presence counter
    // On this map the counter is set to 2 outright, even if it was higher. The branches below
    // leave a value of 255 untouched.
    if (game_currentMap == MAP_OVERLAY && !game_demoByte) {
        p = 2;
    } else if (p == 255) {
    } else if (ch->spawnRecord != nullptr && ch->spawnRecord->modelKeepTime != 0) {
        u8 h = ch->spawnRecord->modelKeepTime;
        // The keep time counts in steps of 30 and only ever raises the counter: 5 gives 150, 9
        // would give 270 and is cut to 254, short of the special 255. A keep time of 255 changes
        // nothing.
        if (h != 255 && p < h * 30) p = (u8)(h * 30 > 254 ? 254 : h * 30);
    } else {
        p = 3;
    }
}

// ---- The model ----

// A texture of the kind's face table, null for an index past the table.
static const KindTextureEntry* draw_faceEntry(s32 kind, s32 index) {
    // The kind indexes the tables before anything is checked, so callers must have passed it
    // through character_isKind.
    if (kindTextures[kind] == nullptr || index < 0 || index >= kindTextureCounts[kind]) return nullptr;
    return &kindTextures[kind][index];
}

DisplayListCommand* character_emitFaceSegments(DisplayListCommand* gfx, s32 slot) {
    Character* ch = &characters[slot];
    s32 kind = ch->kind;
    const CharacterKindData* data = character_kindDataOf(kind);
    if (data == nullptr || !character_isKind(kind) || kindTextures[kind] == nullptr) return gfx;
    const u8* kindBytes = (const u8*)data;
    s32 lid[2];
    for (s32 i = 0; i < 2; i++) {
        u8 frame = ch->lidFrame[i];
        // Each eye has three texture indices in the kind's data, from byte 8 for the first and
        // byte 11 for the second. Frames 3 to 9 use the third one; from 10 on the frame names the
        // texture directly, so 12 is texture 2.
        lid[i] = frame > 9 ? frame - 10 : kindBytes[8 + 3 * i + (frame < 3 ? frame : 2)];
    }
    if (ch->expression != 0) {
        const u8* entry = character_getExpressionEntry(ch, ch->expression);
        // An expression replaces the lid texture, except where it asks for the eye's third texture
        // while the lid frame is not 0. There the lid's own frame stays, so a moving lid is not
        // overridden.
        for (s32 i = 0; entry != nullptr && i < 2; i++)
            if (entry[i] != kindBytes[10 + 3 * i] || ch->lidFrame[i] == 0) lid[i] = entry[i];
    }
    const struct {
        s32 segment, index;
    } faces[] = {{DRAW_SEG_FACE_LID0, lid[0]},
                 {DRAW_SEG_FACE_LID1, lid[1]},
                 {DRAW_SEG_FACE_EYES, ch->faceEyeSet},
                 {DRAW_SEG_FACE_MOUTH, ch->faceMouthSet}};
    for (const auto& f : faces) {
        const KindTextureEntry* e = draw_faceEntry(kind, f.index);
        // A texture outside the table leaves the segment as the previous commands set it.
        if (e != nullptr) gfx = draw_segment(gfx, (u32)f.segment, e->address);
    }
    return gfx;
}

// Picks the face texture whose width and height set the size of the eye tiles.
static s32 draw_eyeEntry(s32 kind) {
    if (kind == 0) return 14;
    if (kind == 150) return 7;
    if (kind == 40) return 4;
    if (kind >= 1 && kind <= 4) return 5;
    return 0;
}

static DisplayListCommand* draw_tileSize(DisplayListCommand* gfx, u32 tile, s32 s, s32 t, u32 width, u32 height) {
    // Tile corners are in quarter texels, and the 2 is half a texel. With s = 0 and a width of 32
    // the tile runs from 2 to 126, that is from 0.5 to 31.5. Negative offsets wrap within the 12
    // bits.
    u32 w0 = dl_word(DL_OP_TILE_SIZE) | ((u32)(s + 2) << 12 & 0xFFF000) | ((u32)(t + 2) & 0xFFF);
    u32 w1 = tile << 24 | ((width * 4 - 2) << 12 & 0xFFF000) | ((height * 4 - 2) & 0xFFE);
    return dl_emit(gfx, w0, w1);
}

DisplayListCommand* character_emitEyeTiles(DisplayListCommand* gfx, s32 slot) {
    Character* ch = &characters[slot];
    if (ch->kind == EYE_KIND_A || ch->kind == EYE_KIND_B) return character_kindEyeTiles(gfx, ch);
    if (!character_isKind(ch->kind)) return gfx;
    const KindTextureEntry* e = draw_faceEntry(ch->kind, draw_eyeEntry(ch->kind));
    if (e == nullptr) return gfx;
    // Width and height are 16-bit values at bytes 8 and 10 of the entry, copied out bytewise. Both
    // eyes use the same size and differ only in their offsets.
    const u8* bytes = (const u8*)e;
    u16 width, height;
    memcpy(&width, bytes + 8, 2);
    memcpy(&height, bytes + 10, 2);
    gfx = draw_tileSize(gfx, 5, ch->eyeS[0], ch->eyeT[0], width, height);
    return draw_tileSize(gfx, 4, ch->eyeS[1], ch->eyeT[1], width, height);
}

// Leaves the low byte 0, so that the caller can put an alpha there.
static u32 draw_rgb(const u8* c) { return (u32)c[0] << 24 | (u32)c[1] << 16 | (u32)c[2] << 8; }

// The model's colours: the view's ambient pair and the tint (or the fog).
struct DrawColours {
    const u8* a;
    const u8* b;
    s32 tint[4];
    u32 fogColour;
};

// Sets the geometry mode first and then, for lit models, appends the light selection. Point
// lighting without point lights in the level falls back to unlit.
static DisplayListCommand* draw_lighting(DisplayListCommand* gfx, Character* ch, s32 view, s32 pass) {
    u32 mode = ch->drawFlags & LIGHTING_MASK;
    bool select = false;
    if (mode == LIGHTING_LIT) {
        gfx = draw_geometry(gfx, 0, GEOMETRY_LIGHTING);
        gfx = draw_geometry(gfx, GEOMETRY_TEXGEN, 0);
        select = true;
    } else if (mode == LIGHTING_POINT && character_pointLightsOn) {
        gfx = draw_geometry(gfx, 0, GEOMETRY_LIT);
        select = true;
    } else {
        gfx = draw_geometry(gfx, GEOMETRY_LIT, 0);
    }
    // A silhouette ends unlit whatever its mode, and returns before the light selection is made.
    if (pass == DRAW_PASS_SILHOUETTE) return draw_geometry(gfx, GEOMETRY_LIT, 0);
    if (!select) return gfx;
    // The first drawing in a frame selects with mode 10; later ones, in another view or pass, use
    // mode 2 unless a reset is asked for.
    u32 lightMode = ch->drawnThisFrame && !character_lightReset ? 2 : 10;
    // Two states of 8 bytes, one per frame parity. Null is passed on when the Character has none.
    u8* state = ch->lightState != nullptr ? (u8*)ch->lightState + 8 * (game_frameParity & 1) : nullptr;
    return lighting_shadeObject(gfx, view, (s32)ch->posX, (s32)ch->posY, (s32)ch->posZ, (s32)ch->groundSurface,
                                ch->viewBuffers[view], ch->lightSetCount, state, ch->lightPicks, 2, ch->lightColourA,
                                lightMode, draw_lightWork);
}

// Repeats the visibility tests of character_drawAll and character_drawOne, but not those for
// alpha, pass or list budget. A fully faded character therefore still counts as drawn. Sprites do
// not, as they have no model.
bool character_drawnInView(Character* ch, s32 view) {
    if (ch == nullptr || ch->classId == 0 || ch->kind == KIND_NONE || ch->joints == nullptr) return false;
    if (ch->kindMode == KIND_MODE_OUT_OF_PLAY || ch->kindMode == KIND_MODE_NEVER_DRAWN ||
        ch->kindMode == KIND_MODE_SPRITE)
        return false;
    if (cutscene_running != 0 && cutscene_player.allSeen == 0 && cutscene_isActorInCutscene(ch) == 0) return false;
    return !(ch->hiddenInViews >> view & 1);
}

DisplayListCommand* character_emitLighting(DisplayListCommand* gfx, Character* ch, s32 view) {
    return draw_lighting(gfx, ch, view, DRAW_PASS_OPAQUE);
}

const DisplayListCommand* character_renderModeTable(s32 alpha) {
    draw_buildTables();
    // Uses the same limit as character_emitModel: 254 is still translucent, 255 is opaque.
    return characterRenderModes[alpha <= 254 ? RENDER_TABLE_TRANSLUCENT : RENDER_TABLE_OPAQUE][0];
}

DisplayListCommand* character_emitModel(DisplayListCommand* gfx, s32 slot, s32 view, void* matrices, s32 alpha,
                                        const s32* colour, s32 pass, s32 bracket) {
    draw_buildTables();
    Character* ch = &characters[slot];
    s32 kind, variant;
    if (draw_usesCurrentForm(pass)) {
        kind = character_currentFormIndex(ch, &variant);
    } else {
        kind = ch->kind;
        variant = ch->lodIndex;
    }
    // Any result but 0 means the kind cannot be drawn now, and the cursor goes back untouched.
    if (character_requireKind(ch, kind, variant, pass != DRAW_PASS_SILHOUETTE) != 0) return gfx;
    // The unsigned comparison rejects a negative variant as well, which would index in front of
    // the vertex buffers.
    if (!character_isKind(kind) || (u32)variant >= CHARACTER_FORMS) return gfx;
    // Each form has two buffers, one per frame parity, so the vertices of one frame do not
    // overwrite those of the frame before. Variant 2 with parity 1 is buffer 5.
    u8* buffer = (u8*)ch->formVertexBuffers[2 * variant + (game_frameParity & 1)];
    if (buffer == nullptr) return gfx;

    gfx = bracket ? draw_call(gfx, characterPassBegin) : draw_pipeSync(gfx);
    gfx = character_emitFaceSegments(gfx, slot);
    gfx = character_emitEyeTiles(gfx, slot);
    gfx = draw_segment(gfx, DRAW_SEG_JOINTS, draw_address(matrices));
    // The segment starts one model header before the buffer, so offset KIND_MODEL_HEADER in the
    // lists is the first byte of the buffer.
    gfx = draw_segment(gfx, DRAW_SEG_VERTICES, draw_address(buffer - KIND_MODEL_HEADER));

    DrawColours c;
    c.a = character_viewLightColours[view][0];
    c.b = character_viewLightColours[view][1];
    c.tint[0] = c.tint[1] = c.tint[2] = 0;
    c.tint[3] = colour[3];
    // Runs after the fog alpha is stored, so a tint can replace that alpha along with the colour.
    if (ch->tintMode != 0) character_getTintColour(ch, &c.tint[0], &c.tint[1], &c.tint[2], &c.tint[3]);
    u32 tintAlpha = (u32)c.tint[3] & 0xFF;
    // In a fog level the red, green and blue of a tint are dropped and only its alpha counts.
    if (level_descriptor != nullptr && level_descriptor->envValueC != 0)
        c.fogColour = draw_rgb(levelEnv_current.colour) | tintAlpha;
    else
        c.fogColour = ((u32)c.tint[0] & 0xFF) << 24 | ((u32)c.tint[1] & 0xFF) << 16 | ((u32)c.tint[2] & 0xFF) << 8 |
                      tintAlpha;

    s32 table = pass == DRAW_PASS_SILHOUETTE ? RENDER_TABLE_SILHOUETTE
                : alpha <= 254               ? RENDER_TABLE_TRANSLUCENT
                                             : RENDER_TABLE_OPAQUE;
    gfx = draw_segment(gfx, DRAW_SEG_RENDER_MODES, draw_address(characterRenderModes[table]));
    // Both culling bits are cleared before one is set, since a leftover bit would cull both sides.
    gfx = draw_geometry(gfx, GEOMETRY_CULL_BOTH, 0);
    gfx = draw_geometry(gfx, 0, pass == DRAW_PASS_SURFACE ? GEOMETRY_CULL_FRONT : GEOMETRY_CULL_BACK);
    gfx = draw_lighting(gfx, ch, view, pass);

    // Remembers which colours were sent last, so they are written only on a change. Normal,
    // normal, dark, normal costs three changes. Starting with none forces the colours out for the
    // first visible part.
    enum { COLOURS_NONE, COLOURS_NORMAL, COLOURS_BLACK } current = COLOURS_NONE;
    const u32* lists = kindDisplayLists[kind];
    const u32* silhouettes = kindExtraDisplayLists[kind];
    u32 parts = lists != nullptr ? kindDisplayListCounts[kind] : 0;
    for (u32 i = 0; i < parts; i++) {
        // The masks have 32 bits, so parts from 32 on can be neither hidden nor dark.
        if (i < 32 && (ch->hiddenParts >> i & 1)) continue;
        bool dark = i < 32 && (ch->darkParts >> i & 1);
        if (dark && current != COLOURS_BLACK) {
            gfx = draw_pipeSync(gfx);
            gfx = dl_emit(gfx, FOG_COLOUR_WORD, BLACK);
            gfx = dl_emit(gfx, PRIM_COLOUR_WORD, 0);
            // The low byte is a full alpha, so dark parts do not fade with the Character. Normal
            // parts carry its alpha in this byte.
            gfx = dl_emit(gfx, ENV_COLOUR_WORD, BLACK);
            current = COLOURS_BLACK;
        } else if (!dark && current != COLOURS_NORMAL) {
            gfx = draw_pipeSync(gfx);
            gfx = dl_emit(gfx, FOG_COLOUR_WORD, c.fogColour);
            gfx = dl_emit(gfx, PRIM_COLOUR_WORD, draw_rgb(c.a));
            gfx = dl_emit(gfx, ENV_COLOUR_WORD, draw_rgb(c.b) | ((u32)alpha & 0xFF));
            current = COLOURS_NORMAL;
        }
        if (pass == DRAW_PASS_SILHOUETTE) {
            if (silhouettes != nullptr) gfx = dl_emit(gfx, dl_word(DL_OP_DL), silhouettes[i]);
            continue;
        }
        // Every part loads the same identity matrix, so rewriting it here cannot disturb commands
        // already in the list.
        mtx_identityFixed(&characterPartMatrix);
        gfx = dl_emit(gfx, DL_MTX_LOAD_MODELVIEW, draw_address(&characterPartMatrix) & DRAW_PHYSICAL);
        gfx = dl_emit(gfx, dl_word(DL_OP_DL), lists[i]);
    }
    character_noteKindDrawn(ch);
    ch->drawnThisFrame = 1;
    if (pass == DRAW_PASS_SURFACE) {
        gfx = attach_drawForCharacter(gfx, ch, view, 1);
        if (bracket) gfx = draw_call(gfx, characterPassEnd);
        // The surface pass culled the front sides. Back culling is restored last, after the
        // attachments and the end list, for whatever is drawn next.
        return draw_geometry(gfx, GEOMETRY_CULL_FRONT, GEOMETRY_CULL_BACK);
    }
    if (bracket) gfx = draw_call(gfx, characterPassEnd);
    return gfx;
}
