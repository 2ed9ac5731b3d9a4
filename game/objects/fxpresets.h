// Canned effects that other systems start with one call (a burst of model
// effects at a joint, a joint-pair emitter on a character, a sprite emitter
// for the NPCs, a pair of launched projectiles, the blast), the two hooks of
// the joint-pair emitter they start, the tile scroll of a character's draw
// and the frame-buffer copy hook.
#pragma once

#include "game/Effects/ColourFrameBuffer/colourfb.h"
#include "game/Effects/fxsprite.h"
#include "game/Effects/joint_pair.h"
#include "game/core/math_vec.h"
#include "gfx/gfx_dl.h"
#include "port.h"

struct Character;

enum : s32 {
    EMITTER41_HOOK = 3,            // joint-pair init (restart) and spawn row
    PROJECTILE_EMITTER_KIND = 17,  // the kind whose owner-slot matches go
    CHARFX_SCROLL_TILE = 4,
    FRAME_IMAGE_BYTES = 126144,    // 292 x 216 16-bit pixels
};

// A burst of 8 to 15 model effects from joint 10 of the character.
void burst_modelEffectsAtJoint(Character* ch, s32 ownerTag, s32 list);
// A joint-pair emitter on joint 0 of the character for 750 ticks.
void emitter41_presetForCharacter(Character* ch);
s32 emitter41_initHook(JointPairEmitter* e);
void emitter41_spawnHook(Vec3f* a, Vec3f* b, Vec3f* velocityA, Vec3f* velocityB, JointPairEmitter* e, float u);

// A screen sprite emitter on character slot `slot` at joint `joint`, lasting
// `life` ticks with `scatter` spread.
void spritefx_npcPreset(s32 slot, s32 joint, s32 life, s32 scatter, s32 ownerTag, s32 list);

// Script commands of the current character.
void projectile_killAllOfOwner();
void projectile_launchPair(s32 side);

// One tile-size command for tile 4 whose upper-left corner follows the ratio
// current / maximum (s) and slides by a third of the last s (t). The two
// counters are the drawn character's; the last s is kept between calls.
DisplayListCommand* charfx_tileScrollByRatio(DisplayListCommand* gfx, s32 current, s32 maximum);
extern s32 charfx_tileScrollLast;

// Sprite sprays, a spark fan, a sprite emitter and a light at a character.
void fx_spawnBlastEffect(Character* ch);

// Effect-sprite update 3: swells, holds, then sinks (the first extra word is
// its sinking speed) and stretches; second update 1: fades over the last 32
// ticks.
s32 fxsprite_growThenSink(FxSprite* s);
s32 fxsprite_fadeLast32(FxSprite* s);

// Copies the finished frame image into the other frame buffer.
void colourfb_copyHook(ColourFrameBufferEffect* effect, u16* frameBuffer);
