// Canned effects that other systems start with one call (a burst of model
// effects at a joint, a joint-pair emitter on a character, a sprite emitter
// for the NPCs, a pair of launched projectiles, the blast), the two hooks of
// the joint-pair emitter they start, the tile scroll of a character's draw
// and the frame-buffer copy hook.
#pragma once

#include <cstddef>

#include "game/Effects/ColourFrameBuffer/colourfb.h"
#include "game/Effects/fxsprite.h"
#include "game/Effects/joint_pair.h"
#include "game/core/math_vec.h"
#include "gfx/gfx_dl.h"
#include "port.h"

struct Character;
struct Prop;

enum : s32 {
    EMITTER41_HOOK = 3,            // joint-pair init (restart) and spawn row
    PROJECTILE_EMITTER_KIND = 17,  // the kind whose owner-slot matches go
    CHARFX_SCROLL_TILE = 4,
    FRAME_IMAGE_BYTES = 126144,    // 292 x 216 16-bit pixels
    PUSH_HIT_FLAGS = 63,
    PUSH_ANGLE_A = 0x6e00,
    PUSH_ANGLE_B = 0xee00,
    PUSHER_MASS_MAP = 6,
    PROP_ACTIVE_BIT = 0x01,        // in the byte after a prop's id
};

// The target record of a light effect aimed at a prop.
struct PropFxAnchor {
    float offset;       // 0: -150
    float scale;        // 4: 4.5
    Prop* prop;         // 8
    float position[3];  // 12: the prop's position
};
static_assert(sizeof(void*) == 4);
static_assert(offsetof(PropFxAnchor, prop) == 8);
static_assert(sizeof(PropFxAnchor) == 24);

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

// A burst of 12 to 17 pieces of particle model 16 from the position (the
// thrown objects' burst).
void burst_class33Attack(const Vec3f* position, s32 ownerTag, s32 list);

// While the first character is not reacting, pushes it one way when prop idA
// is active, else the other way when prop idB is.
void prop_pushFromPair(s32 idA, s32 idB);
// Level effect hook 23: the pushing props (map 6 also runs the mass effect).
void levelhook_pushers(s32 arg);
// 1 and `out` (a PropFxAnchor) filled when the prop exists; else 0.
s32 prop_fxAnchor(s32 propId, void* out);

// Sprite sprays, a spark fan, a sprite emitter and a light at a character.
void fx_spawnBlastEffect(Character* ch);

// Effect-sprite update 3: swells, holds, then sinks (the first extra word is
// its sinking speed) and stretches; second update 1: fades over the last 32
// ticks.
s32 fxsprite_growThenSink(FxSprite* s);
s32 fxsprite_fadeLast32(FxSprite* s);

// Copies the finished frame image into the other frame buffer.
void colourfb_copyHook(ColourFrameBufferEffect* effect, u16* frameBuffer);
