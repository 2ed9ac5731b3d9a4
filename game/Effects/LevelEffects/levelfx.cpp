// Level effect update and draw hooks. See levelfx.h.
#include "game/Effects/LevelEffects/levelfx.h"
#include "game/Effects/Light/light_hooks.h"

#include "game/core/dl_cache.h"
#include "game/core/dl_words.h"
#include "game/core/level_scene.h"
#include "game/core/texture.h"
#include "game/core/view.h"
#include "game/Effects/ColourSlot/colourslot.h"
#include "game/Effects/LevelTasks/leveltasks.h"
#include "game/Effects/SegmentTexture/segtex.h"
#include "game/Effects/SmallHooks/relay_hooks.h"
#include "game/Effects/TextureScroll/texscroll.h"
#include "game/Effects/MassFx/massfx.h"
#include "game/objects/screenimg.h"
#include "game/Effects/LevelHooks/levelhooks.h"
#include "game/Effects/SceneShake/sceneshake.h"
#include "game/objects/fxcallbacks.h"
#include "game/Effects/Bubbles/bubbles.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/frontend/font.h"
#include "game/levels/attachment_handlers.h"
#include "game/levels/level_callbacks.h"
#include "game/levels/level_descriptor.h"
#include "game/levels/level_state.h"
#include "game/levels/prop_hooks.h"
#include "game/levels/scenery.h"
#include "game/objects/fxpresets.h"
#include "game/player/player_level_hook.h"
#include "port_ram.h"

// Runs a level's effects on each update and its two drawing points through hook tables indexed by
// values in the level descriptor. levelfx_update steps texture scrolling and animation first, then
// the level's own hook, then the scenery and colour slots outside multiplayer. The two draw
// functions differ only in descriptor field and table, and share drawPoint. Row 20 advances scroll
// counters that segtex_setTileSizes turns into tile origins. The byte counter and the triangle
// slope stand apart from this path.
GAME_BSS u32 effects_listWord;
// Index and ticks form one counter shared by all callers of fx_stepByteCounter, so two calls in a
// frame advance it twice.
GAME_BSS2 u8 animFrameIndex;
GAME_BSS2 u8 animFrameTicks;

namespace {

enum : u32 {
    GLYPH_CLOCK_PER_TICK = 64,
    TILE_ORIGIN_S_SCALE = 32,
    TILE_ORIGIN_T_SHIFT = 7,
    TILE_S_MASK = 0xFFF000,
    TILE_T_MASK = 0xFFF,
    TILE0_LOWER_RIGHT = 0x0047E47E,   // tile 0, lower-right 0x47E / 0x47E
    TILE1_LOWER_RIGHT = 0x0147E47E,   // tile 1, the same corner
};

enum : s32 {
    ORIGIN0_RATE = 26,
    ORIGIN12_RATE = -28,
};

// Hooks of other files that take no argument.
void hookDistantSounds(s32) { levelfx_distantSounds(); }
void hookMass(s32) { dbobj_levelHookMass(); }
void hookScrollAndHazards(s32) { levelfx_scrollAndHazards(); }

DisplayListCommand* drawPoint(DisplayListCommand* gfx, u32 hook, const LevelDrawHookFn* table, s32 view) {
    gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
    // The hook starts from an identity modelview matrix, whatever was drawn before.
    gfx = dl_emit(gfx, DL_MTX_LOAD_MODELVIEW, (u32)(uintptr_t)&view_identityMatrix);
    // A byte that names an empty row or one past the table draws nothing.
    if (hook != 0 && hook < (u32)LEVEL_DRAW_HOOKS && table[hook] != nullptr) gfx = table[hook](gfx, view);
    // Loaded again so that a matrix set by the hook does not carry over into later drawing.
    return dl_emit(gfx, DL_MTX_LOAD_MODELVIEW, (u32)(uintptr_t)&view_identityMatrix);
}

}  // namespace

// Rows left empty belong to level routines that no file names.
const LevelEffectHookFn LevelEffectHookTable[LEVEL_EFFECT_HOOKS] = {
    nullptr,                        // 0
    nullptr,                        // 1
    levelhook_none,                 // 2
    levelfx_forwardRow3,            // 3
    massfx_levelHook,               // 4
    level5_runCommand,              // 5
    nullptr,                        // 6
    levelfx_conveyorScroll,         // 7
    levelhook_areaMusic,            // 8
    segtex_levelHook,               // 9
    fx_levelFlickerLamps,           // 10
    levelhook_none,                 // 11
    nullptr,                        // 12
    nullptr,                        // 13
    hookDistantSounds,              // 14
    fx_levelTickViewTimers,         // 15
    fx_tickViewTimers,              // 16
    levelhook_lookAround,           // 17
    hookMass,                       // 18
    hookScrollAndHazards,           // 19
    levelfx_scrollTileOrigins,      // 20
    player_levelHookDeformCurves,   // 21
    levelfx_hookTrapAndScroll,      // 22
    levelhook_pushers,              // 23
    segtex_stepAnimatedSegments,    // 24
    levelfx_ambientSound25,         // 25
    levelfx_ambientSound26,         // 26
};

// Rows are indexed by the descriptor's value. drawPoint skips an empty row but still emits its
// sync and both matrix loads.
const LevelDrawHookFn LevelDrawHookTableA[LEVEL_DRAW_HOOKS] = {nullptr};
const LevelDrawHookFn LevelDrawHookTableB[LEVEL_DRAW_HOOKS] = {nullptr};

void levelfx_update(s32, s32 arg) {
    texscroll_update(level_sceneSets[0].displayList, level_sceneSets[1].displayList);
    texture_updateAnimations();
    // Without a descriptor the hook is 0, which runs nothing; the steps around it still go on.
    u32 hook = level_descriptor != nullptr ? level_descriptor->effectHook : 0;
    // A byte that names an empty row or one past the table runs nothing.
    if (hook != 0 && hook < (u32)LEVEL_EFFECT_HOOKS && LevelEffectHookTable[hook] != nullptr)
        LevelEffectHookTable[hook](arg);
    if (!game_multiplayer) {
        scenery_update();
        colourslot_update();
    }
    // The cast wraps the clock at 65536, which is 1024 ticks at 64 a tick.
    font_pictureAnim = (u16)(font_pictureAnim + game_frameTicks * GLYPH_CLOCK_PER_TICK);
}

DisplayListCommand* levelfx_drawHookA(DisplayListCommand* gfx, u32, s32 view) {
    u32 hook = level_descriptor != nullptr ? level_descriptor->drawHookA : 0;
    return drawPoint(gfx, hook, LevelDrawHookTableA, view);
}

DisplayListCommand* levelfx_drawHookB(DisplayListCommand* gfx, u32, s32 view) {
    u32 hook = level_descriptor != nullptr ? level_descriptor->drawHookB : 0;
    return drawPoint(gfx, hook, LevelDrawHookTableB, view);
}

// Movement follows ticks, so a slow frame scrolls further: 2 ticks add 52 to counter 0 and take 56
// from counters 1 and 2. Counter 3 is not moved here.
void levelfx_scrollTileOrigins(s32) {
    s32 n = (s32)game_frameTicks;
    level_scrollCounters[0] += ORIGIN0_RATE * n;
    level_scrollCounters[1] += ORIGIN12_RATE * n;
    level_scrollCounters[2] += ORIGIN12_RATE * n;
}

DisplayListCommand* segtex_setTileSizes(DisplayListCommand* gfx) {
    const s32* o = level_scrollCounters;
    // Both halves are the counter divided by 128 and kept to 12 bits. Multiplying by 32 does this
    // for s while placing it at bit 12: 2600 * 32 masked is 0x14000, so s = 20. A negative counter
    // wraps: -56 shifted by 7 is -1, giving t = 0xFFF.
    u32 first = ((u32)o[0] * TILE_ORIGIN_S_SCALE & TILE_S_MASK) | ((u32)(o[1] >> TILE_ORIGIN_T_SHIFT) & TILE_T_MASK);
    u32 second = ((u32)o[2] * TILE_ORIGIN_S_SCALE & TILE_S_MASK) | ((u32)(o[3] >> TILE_ORIGIN_T_SHIFT) & TILE_T_MASK);
    // Only the upper-left corner scrolls; the lower-right words are constants.
    gfx = dl_emit(gfx, dl_word(DL_OP_TILE_SIZE, first), TILE0_LOWER_RIGHT);
    return dl_emit(gfx, dl_word(DL_OP_TILE_SIZE, second), TILE1_LOWER_RIGHT);
}

void fx_stepByteCounter(s32 ticksPerFrame, s32 frameCount) {
    animFrameTicks = (u8)(animFrameTicks + game_frameTicks);
    // The index steps once the ticks exceed the limit, not when they reach it: with a limit of 4
    // and 2 ticks a frame it steps on the third call. The sum is a byte, so a limit of 255 or more
    // never steps.
    if (animFrameTicks <= ticksPerFrame) return;
    animFrameIndex = (u8)(animFrameIndex + 1);
    // The test is for equality, so the index must already be below frameCount for the wrap to
    // work.
    if (animFrameIndex == frameCount) animFrameIndex = 0;
    animFrameTicks = 0;
}

void collision_triSlope(const void*, const s16* coordinates, float* xOut, float* zOut) {
    *xOut = 0.0f;
    *zOut = 0.0f;
    // Both results are already zero, so a null pointer or a triangle with no slope to give reads
    // as flat.
    if (coordinates == nullptr) return;
    const float ax = (float)(coordinates[3] - coordinates[0]), ay = (float)(coordinates[4] - coordinates[1]),
                az = (float)(coordinates[5] - coordinates[2]);
    const float bx = (float)(coordinates[6] - coordinates[0]), by = (float)(coordinates[7] - coordinates[1]),
                bz = (float)(coordinates[8] - coordinates[2]);
    // The normal is the cross product of the two edges from the first vertex. For (0,0,0),
    // (10,5,0), (0,0,10) it is (50, -100, 0), so xOut is -0.5: the ratio is minus the rise per
    // unit of x.
    const float nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
    // Zero means a vertical triangle or one without area, where the divisions below would fail.
    if (ny == 0.0f) return;
    // The ratios are the same for either winding: no need to turn the
    // normal upward first.
    *xOut = nx / ny;
    *zOut = nz / ny;
}
