// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/Effects/effects_pending_msg.h"

#include "port_ram.h"

GAME_BSS u8 swarm_flag;

s32 homingfx_create(const s32* extras, s32 count) { return (s32)port_not_ported("homingfx_create"); }
s32 homingfx_remove(s32 id) { return (s32)port_not_ported("homingfx_remove"); }
void homingfx_move(s32 id, s32 a, s32 b, s32 c) { port_not_ported("homingfx_move"); }
void homingfx_bind(s32 id, Character* ch, s32 value) { port_not_ported("homingfx_bind"); }
s32 homingfx_distanceTo(s32 id, Character* ch) { return (s32)port_not_ported("homingfx_distanceTo"); }
void propfx_reset(Prop* prop) { port_not_ported("propfx_reset"); }
void charfx_start23(Character* ch, s32 value) { port_not_ported("charfx_start23"); }
void charfx_stop23(Character* ch) { port_not_ported("charfx_stop23"); }
void charfx_attach(Character* ch, s32 effect) { port_not_ported("charfx_attach"); }
void dbobj_stopCharacterEffect27(Character* ch) { port_not_ported("dbobj_stopCharacterEffect27"); }
void dbobj_stopEffectKind21(Character* ch) { port_not_ported("dbobj_stopEffectKind21"); }
void fx_characterActionEffect(Character* ch, s32 value, s32 owner) { port_not_ported("fx_characterActionEffect"); }
void fx_characterEffectA(Character* ch) { port_not_ported("fx_characterEffectA"); }
void fx_characterEffect46(Character* ch) { port_not_ported("fx_characterEffect46"); }
void fx_characterEffectB(Character* ch) { port_not_ported("fx_characterEffectB"); }
void blood_sprayFromCharacter(Character* ch) { port_not_ported("blood_sprayFromCharacter"); }
void impact_characterHit(Character* ch) { port_not_ported("impact_characterHit"); }
void explosion_onGround(float x, float y, float z) { port_not_ported("explosion_onGround"); }
void explosion_atGroundPoint(float x, float y, float z) { port_not_ported("explosion_atGroundPoint"); }
void charmark_set(s32 slot, s32 duration, float height) { port_not_ported("charmark_set"); }
void charkind_spawnEffect(Character* ch, s32 variant, s32 value) { port_not_ported("charkind_spawnEffect"); }
s32 effectCreator4(const s32* extras) { return (s32)port_not_ported("effectCreator4"); }
s32 effectCreator5(const s32* extras, Character* ch, float value) { return (s32)port_not_ported("effectCreator5"); }
s32 effectCreator6(const s32* extras, float value) { return (s32)port_not_ported("effectCreator6"); }
s32 effectCreator_stop(s32 action) { return (s32)port_not_ported("effectCreator_stop"); }
void massfx_clear(s32 value) { port_not_ported("massfx_clear"); }
void fx_spawnScriptPreset(s32 x, s32 y, s32 z) { port_not_ported("fx_spawnScriptPreset"); }
void fxpreset_start(s32 preset) { port_not_ported("fxpreset_start"); }
void fxtask_tremorStep() { port_not_ported("fxtask_tremorStep"); }
void fx_startSceneShake() { port_not_ported("fx_startSceneShake"); }
void fx_stopEffect8() { port_not_ported("fx_stopEffect8"); }
void pipeExplode_startEffect(s32 value) { port_not_ported("pipeExplode_startEffect"); }
void light_startFlare(s32 value) { port_not_ported("light_startFlare"); }
void light_sendMessage(s32 a, s32 message, s32 b) { port_not_ported("light_sendMessage"); }
void lightgroup_switchOff(s32 group) { port_not_ported("lightgroup_switchOff"); }
void lightgroup_switchOn(s32 group) { port_not_ported("lightgroup_switchOn"); }
void lighting_setGroupState(s32 group, s32 on) { port_not_ported("lighting_setGroupState"); }
void viewflash_create(s32 value) { port_not_ported("viewflash_create"); }
void viewflash_endForView(s32 value) { port_not_ported("viewflash_endForView"); }
void levelfx_lightsOffOnce() { port_not_ported("levelfx_lightsOffOnce"); }
void levelfx_effect44() { port_not_ported("levelfx_effect44"); }
void levelfx_taskOnce(s32 a, s32 b) { port_not_ported("levelfx_taskOnce"); }
void levelfx_lightsEvent() { port_not_ported("levelfx_lightsEvent"); }
void fx_levelEffect51() { port_not_ported("fx_levelEffect51"); }
void taskKind66_stop(s32 value) { port_not_ported("taskKind66_stop"); }
void flamethrower_stop() { port_not_ported("flamethrower_stop"); }
void fxsprite_broadcast(void* data, s32 message) { port_not_ported("fxsprite_broadcast"); }
