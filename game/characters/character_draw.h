// Character drawing: the display-list commands of the characters' models in
// each draw pass of a view, with their render modes, colours, fog and level
// of detail. The matrices and view bits were prepared earlier in the frame.
#pragma once

#include "game/characters/character.h"
#include "gfx/gfx_dl.h"
#include "port.h"

// The pass handed to character_drawAll, character_drawOne and
// character_emitModel.
enum DrawPass : s32 {
    DRAW_PASS_SURFACE = 0,      // liquid-surface list: front faces culled, attachments drawn with it
    DRAW_PASS_OPAQUE = 1,       // characters at full alpha in the view
    DRAW_PASS_TRANSLUCENT = 2,  // characters below full alpha, kind mode 1, sprites
    DRAW_PASS_SILHOUETTE = 3,   // shadows: the current form's silhouette lists, never lit
    DRAW_PASS_TRAIL = 4,        // pose trails: matrices and an alpha factor from the caller
    DRAW_PASS_OVERLAY = 6,      // map 29 only: kind mode 7 characters
};

enum : u32 {
    CHARACTER_RENDER_GROUPS = 6,
    CHARACTER_RENDER_VARIANTS = 4,
    CHARACTER_RENDER_MODES = CHARACTER_RENDER_GROUPS * CHARACTER_RENDER_VARIANTS,  // 24 a table
    CHARACTER_PASS_LIST = 6,  // commands of the pass bracket lists
    // The port status word while the characters are drawn.
    CHARACTER_DRAW_STATUS = 0x1000000,       // + slot
    CHARACTER_DRAW_STATUS_ATTACH = 0x1FFFFFF,
};

// The three tables of render modes bound to segment 8; entry 4g + v is an
// other-mode command and an end.
enum : s32 { RENDER_TABLE_TRANSLUCENT = 0, RENDER_TABLE_OPAQUE = 1, RENDER_TABLE_SILHOUETTE = 2 };
extern DisplayListCommand characterRenderModes[3][CHARACTER_RENDER_MODES][2];
extern DisplayListCommand characterPassBegin[CHARACTER_PASS_LIST];
extern DisplayListCommand characterPassEnd[CHARACTER_PASS_LIST - 1];
// Per view the ambient and the direct light colour that character drawing
// reads; the backdrop of each view clears them.
extern u8 character_viewLightColours[4][2][3];

DisplayListCommand* character_drawAll(DisplayListCommand* gfx, s32 pass, s32 view);
DisplayListCommand* character_drawOne(DisplayListCommand* gfx, s32 slot, s32 view, s32 pass, s32 bracket);
DisplayListCommand* character_emitModel(DisplayListCommand* gfx, s32 slot, s32 view, void* matrices, s32 alpha,
                                        const s32* colour, s32 pass, s32 bracket);
// For what is drawn with a character (its attachments): whether it has a
// model drawn in the view, its lighting set-up and the render-mode table for
// its alpha.
bool character_drawnInView(Character* ch, s32 view);
DisplayListCommand* character_emitLighting(DisplayListCommand* gfx, Character* ch, s32 view);
const DisplayListCommand* character_renderModeTable(s32 alpha);
DisplayListCommand* character_emitFaceSegments(DisplayListCommand* gfx, s32 slot);
DisplayListCommand* character_emitEyeTiles(DisplayListCommand* gfx, s32 slot);
void character_selectLod(s32 slot, s32 view);
void character_getFogAlpha(Character* ch, s32* colour, s32 view);
void character_getAmbientShade(s32 slot, u8* colour);
void character_noteKindDrawn(Character* ch);
// Sprite-mode characters: the world-placed sprite of a character (images from
// the shared sprite image table; nothing without it) and its frame step.
DisplayListCommand* character_drawSprite(DisplayListCommand* gfx, s32 slot);
void character_advanceSprite(s32 slot);
// The character's sprite image row; rows from 70 on count as 11.
s32 character_spriteRow(s32 slot);
