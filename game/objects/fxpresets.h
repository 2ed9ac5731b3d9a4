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

struct Player;
struct Placement;

// Left-outs: routines whose game data no description gives; each logs its
// name once and does nothing (a null or unchanged result).
// The eye-tile command of the kinds with eyes of their own (186, 137).
DisplayListCommand* character_kindEyeTiles(DisplayListCommand* gfx, Character* ch);
// Level environment hook 17 (a cutscene light).
void fxutil_cutsceneLightHook(Player* player, s32 map, u32* state);
// A puff effect (a fixed emitter preset) at a point.
void fxutil_puffAt(const Vec3f* point, s32 ownerTag, s32 list);
// The effect of the characters' preset row 1.
void fx_spawnCharacterEffectA(Character* ch, s32 ownerTag, s32 list);
// A per-character effect (message system 14, start 46).
void fx_characterEffect46(Character* ch);
// A preset effect by number (message system 14, start 7).
void fxpreset_start(s32 preset);
// Two animated-model effects with fixed parameters (cutscene event 5/101).
void modelfx_presetPair(s32 duration, s32 ownerTag, s32 list);
// A model particle with a particle system sent from one point toward another (cutscene event 5/26).
void partmodel_launchToward(const float* from, const float* to, s32 ownerTag, s32 list);
// The cutscene's preset sprite emitter at a position.
void spritefx_presetEmitter(const float* position, s32 duration, s32 variant, s32 ownerTag, s32 list);
// The cutscene's sparkle pair at a point, with its sound.
void spritefx_sparklePairWithSound(const float* position, s32 ownerTag);
// The cutscene's sprite spray of a colour set (events 5/10 and 5/11).
void spritespray_createForCutscene(const float* position, s32 set, s32 duration, s32 ownerTag);
// The cutscene's sprite emitter of a colour set (event 5/17).
void spritefx_createEmitterForCutscene(const float* position, s32 colours, s32 value, s32 duration, s32 ownerTag);
// The cutscene's sparkle pair on a character's slot.
void spritefx_sparklePairForCutscene(s32 characterSlot, s32 duration, s32 ownerTag);
// The cutscene's model-particle burst from its fixed template (event 5/95 case 14).
void burst_modelParticlesForCutscene(const float* position, s32 ownerTag);
// The debris effect of a sinking plate.
void fx_plateDebris(Prop* prop, s32 ownerTag, s32 variant);
// The sparkle of a health pickup taken.
void fx_pickupSparkle(Prop* prop);
// The effect of a collectible taken by a character.
void fx_collect(Character* ch, Prop* prop);
// The object hooks of zones of kind 3 sub-kind 5 and kind 12 sub-kinds 1 and 3.
void zoneHook_kind3Sub5(Character* ch, Placement* placement);
void zoneHook_kind12Sub1(s32 player, s32 a, s32 b);
void zoneHook_kind12Sub3(Character* ch, s32 player, Placement* placement, s32 value);

// The character effect calls whose data no description gives (left-outs:
// each logs its name once and makes nothing).
// Switches on the effect pass that walks the characters.
void fx_enableCharacterPass();
// A screen flash that pulses `count` times from `value` to `low`, at the strength given.
void fx_startFlashCurve(s32 count, s32 value, s32 low, float strength);
// Starts a character effect for the Character in the slot with the values given.
void fx_startCharacterEffect(s32 slot, s32 a, s32 b, s32 c, s32 owner, s32 list);
// The effect (effect kind 3) that the glide attaches to the player.
void fx_spawnOnCharacter(Character* ch, s32 owner, s32 list);
