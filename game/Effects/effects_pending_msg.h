// Effect services that the message handlers call (effect kinds, lights,
// homing effects, character effects).
#pragma once

#include "game/Effects/effects_pending_lifecycle.h"
#include "port.h"

struct Character;
struct Prop;

// Homing effects (object kind 58) by effect slot.
s32 homingfx_create(const s32* extras, s32 count);
s32 homingfx_remove(s32 id);
void homingfx_move(s32 id, s32 a, s32 b, s32 c);
void homingfx_bind(s32 id, Character* ch, s32 value);
s32 homingfx_distanceTo(s32 id, Character* ch);
// The prop's effect reset.
void propfx_reset(Prop* prop);
// Character effects.
void charfx_start23(Character* ch, s32 value);
void charfx_stop23(Character* ch);
void charfx_attach(Character* ch, s32 effect);
void dbobj_stopCharacterEffect27(Character* ch);
void dbobj_stopEffectKind21(Character* ch);
void fx_characterActionEffect(Character* ch, s32 value, s32 owner);
void fx_characterEffectA(Character* ch);
void fx_characterEffect46(Character* ch);
void fx_characterEffectB(Character* ch);
void blood_sprayFromCharacter(Character* ch);
void impact_characterHit(Character* ch);
void explosion_onGround(float x, float y, float z);
void explosion_atGroundPoint(float x, float y, float z);
// Shows the marker of character slot `slot` for `duration` ticks at `height`
// above it.
void charmark_set(s32 slot, s32 duration, float height);
void charkind_spawnEffect(Character* ch, s32 variant, s32 value);
// The effect creators of the broadcasts and their stop.
s32 effectCreator4(const s32* extras);
s32 effectCreator5(const s32* extras, Character* ch, float value);
s32 effectCreator6(const s32* extras, float value);
s32 effectCreator_stop(s32 action);
// Level and scene effects.
void massfx_clear(s32 value);
void fx_spawnScriptPreset(s32 x, s32 y, s32 z);
void fxpreset_start(s32 preset);
void fxtask_tremorStep();
void fx_startSceneShake();
void fx_stopEffect8();
void pipeExplode_startEffect(s32 value);
void light_startFlare(s32 value);
void light_sendMessage(s32 a, s32 message, s32 b);
void lightgroup_switchOff(s32 group);
void lightgroup_switchOn(s32 group);
void lighting_setGroupState(s32 group, s32 on);
void viewflash_create(s32 value);
void viewflash_endForView(s32 value);
void levelfx_lightsOffOnce();
void levelfx_effect44();
void levelfx_taskOnce(s32 a, s32 b);
void levelfx_lightsEvent();
void fx_levelEffect51();
void taskKind66_stop(s32 value);
void flamethrower_stop();
void fxsprite_broadcast(void* data, s32 message);
// The swarm flag of the on-demand effect models.
extern u8 swarm_flag;
