// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/Effects/effects_pending_cutscene.h"

#include "port_ram.h"

void modelfx_spawnOnGround(const float* position, s32 owner) { port_not_ported("modelfx_spawnOnGround"); }
void screenfx_startAll(Player* player, s32 column) { port_not_ported("screenfx_startAll"); }
void screenfx_removeForOwner(Player* player) { port_not_ported("screenfx_removeForOwner"); }
void fx_activateCutsceneObjects() { port_not_ported("fx_activateCutsceneObjects"); }
void levelfx_cutsceneEffect(s32 value) { port_not_ported("levelfx_cutsceneEffect"); }
void emitter41_presetForCharacter(Character* ch) { port_not_ported("emitter41_presetForCharacter"); }
void jointfx_broadcast(Character* ch, s32 message) { port_not_ported("jointfx_broadcast"); }
void jointfx_create(Character* ch, s32 id, s32 duration, s32 form) { port_not_ported("jointfx_create"); }
void psys_createSet3(Character* ch, s32 duration, s32 owner) { port_not_ported("psys_createSet3"); }
void psys_sendMessage(Character* ch, s32 message) { port_not_ported("psys_sendMessage"); }
void psys_spawnSet6Group(Character* ch, s32 owner) { port_not_ported("psys_spawnSet6Group"); }
void psys_presetTurned(const float* position, s32 angle, s32 style, s32 owner) { port_not_ported("psys_presetTurned"); }
void fxset_command(s32 command) { port_not_ported("fxset_command"); }
void fxk94_createAt(float x, float y, s32 duration, s32 owner) { port_not_ported("fxk94_createAt"); }
void fxk94_createPhased(s32 lead, s32 middle, s32 tail) { port_not_ported("fxk94_createPhased"); }
void viewfx_create(s32 view, s32 alpha, s32 duration) { port_not_ported("viewfx_create"); }
void segtex_setLevel(s32 level) { port_not_ported("segtex_setLevel"); }
void charmark_release() { port_not_ported("charmark_release"); }
void splat_setLevel(float level) { port_not_ported("splat_setLevel"); }
void splat_createPreset(s32 duration) { port_not_ported("splat_createPreset"); }
void fxtask_characterKind26(Character* ch, float value, s32 flag, s32 duration, s32 owner) { port_not_ported("fxtask_characterKind26"); }
void fxtask_propKind27(Prop* prop, float value, s32 flag, s32 duration, s32 owner) { port_not_ported("fxtask_propKind27"); }
void fxtask_characterKind28(Character* ch, s32 duration, s32 owner) { port_not_ported("fxtask_characterKind28"); }
void fxtask_characterKind82(Character* ch, s32 owner) { port_not_ported("fxtask_characterKind82"); }
void fxtask_characterKind24(Character* ch, s32 duration, s32 owner, s32 flag) { port_not_ported("fxtask_characterKind24"); }
void fxtask_scatterAtCharacter(Character* ch, s32 value) { port_not_ported("fxtask_scatterAtCharacter"); }
void light_createFollowingColumn(s32 column, s32 duration, s32 owner, s32 flag) { port_not_ported("light_createFollowingColumn"); }
void fxkinds_sendMessage29(s32 column, s32 duration) { port_not_ported("fxkinds_sendMessage29"); }
void partmodel_spawnAtState(float* state, s32 duration) { port_not_ported("partmodel_spawnAtState"); }
void partmodel_linkToState(s32 template_, float* state, s32 owner) { port_not_ported("partmodel_linkToState"); }
void fxsprite_linkToState(s32 template_, float* state, s32 owner) { port_not_ported("fxsprite_linkToState"); }
void colourfb_createPreset(s32 duration) { port_not_ported("colourfb_createPreset"); }
void colourfb_createForCharacter(Character* ch, s32 duration, s32 owner) { port_not_ported("colourfb_createForCharacter"); }
void fx_spawnCharacterBurst(Character* ch, s32 duration) { port_not_ported("fx_spawnCharacterBurst"); }
void textbox_createPlain(const u8* text, s32 duration, s32 owner) { port_not_ported("textbox_createPlain"); }
void textbox_createConsole(const u8* text, s32 duration, s32 owner) { port_not_ported("textbox_createConsole"); }
void textbox_createStyle2(const u8* text, s32 duration, s32 owner) { port_not_ported("textbox_createStyle2"); }
void burst_fxSpritesForCharacter(Character* ch, s32 value) { port_not_ported("burst_fxSpritesForCharacter"); }
void modelfx_presetPair(s32 duration) { port_not_ported("modelfx_presetPair"); }
void blood_splatBelow(const float* position, s32 owner) { port_not_ported("blood_splatBelow"); }
void fx_createKind39Between(const float* from, const float* to) { port_not_ported("fx_createKind39Between"); }
void burst_modelParticles(const float* position, s32 count, float first, float second, s32 withFurther, s32 owner) { port_not_ported("burst_modelParticles"); }
void fxutil_scatterFlashAt(Character* ch, s32 a, s32 b) { port_not_ported("fxutil_scatterFlashAt"); }
void spritespray_create(const float* position, s32 set, s32 duration, s32 owner) { port_not_ported("spritespray_create"); }
void blood_startJointStreams(Character* ch, s32 duration, s32 owner) { port_not_ported("blood_startJointStreams"); }
void blood_fromJointPair(Character* ch, s32 style, s32 owner) { port_not_ported("blood_fromJointPair"); }
void spritefx_createEmitter(const float* position, s32 colours, s32 value, s32 duration, s32 owner) { port_not_ported("spritefx_createEmitter"); }
void homingfx_createToward(const float* position, s32 first, s32 duration, s32 owner, s32 last) { port_not_ported("homingfx_createToward"); }
void flatfx_create(const float* position, s32 owner) { port_not_ported("flatfx_create"); }
void blood_createTrackingSpray(float* state, s32 duration, s32 owner) { port_not_ported("blood_createTrackingSpray"); }
void spritefx_presetSparkle(s32 characterSlot, s32 duration, s32 owner) { port_not_ported("spritefx_presetSparkle"); }
void spritefx_presetSparklePair(s32 characterSlot, s32 duration, s32 owner) { port_not_ported("spritefx_presetSparklePair"); }
void propfx_startByModel(Prop* prop, s32 owner, s32 flag) { port_not_ported("propfx_startByModel"); }
void charfx_startByKind(Character* ch, s32 owner) { port_not_ported("charfx_startByKind"); }
void propfx_stopByType(Prop* prop, s32 owner, s32 flag) { port_not_ported("propfx_stopByType"); }
void burst_colouredModelParticles(const float* position, s32 owner) { port_not_ported("burst_colouredModelParticles"); }
void burst_presetSineAndCone(const float* position, s32 owner) { port_not_ported("burst_presetSineAndCone"); }
void burst_presetSine(const float* position, s32 owner) { port_not_ported("burst_presetSine"); }
void scatter_presetLine(const float* position, s32 owner) { port_not_ported("scatter_presetLine"); }
void spritefx_kind58Emitter(s32 characterSlot, s32 duration, s32 owner, s32 flag) { port_not_ported("spritefx_kind58Emitter"); }
void flamethrower_startScripted(Character* ch, s32 mode, s32 owner) { port_not_ported("flamethrower_startScripted"); }
void emitter_trackerPreset(float* x, float* y, float* z, s32 duration, s32 owner, s32 flag) { port_not_ported("emitter_trackerPreset"); }
void blood_spawnDrop(const float* position, s32 duration, s32 owner) { port_not_ported("blood_spawnDrop"); }
void blood_spawnFromRecord(const float* position, s32 count, s32 owner) { port_not_ported("blood_spawnFromRecord"); }
void burst_systemPresetsInCone(const float* position, s32 owner) { port_not_ported("burst_systemPresetsInCone"); }
void emitter_createCharacterPreset(Character* ch, s32 duration) { port_not_ported("emitter_createCharacterPreset"); }
void blood_spawnOnCharacter(float value, Character* ch, s32 owner, s32 flag) { port_not_ported("blood_spawnOnCharacter"); }
void emitter_createTracker(float* state, s32 duration, s32 owner) { port_not_ported("emitter_createTracker"); }
void blood_startBleeding(Character* ch, s32 duration, s32 owner) { port_not_ported("blood_startBleeding"); }
void dbobj_createProjectile(const float* from, const float* to, float speed, float sizeA, float sizeB, s32 life, s32 style, s32 owner) { port_not_ported("dbobj_createProjectile"); }
void partmodel_launchToward(const float* from, const float* to, s32 owner, s32 flag) { port_not_ported("partmodel_launchToward"); }
void spritefx_presetEmitter(const float* position, s32 duration, s32 value, s32 owner, s32 flag) { port_not_ported("spritefx_presetEmitter"); }
void spritefx_sparklePairWithSound(const float* position, s32 owner) { port_not_ported("spritefx_sparklePairWithSound"); }
void fxtask_burstKind91(const float* position, s32 duration, s32 burst, s32 flag, s32 owner, s32 extra) { port_not_ported("fxtask_burstKind91"); }
void dbobj_launchProjectileA(Character* ch, float a, float b, s32 id) { port_not_ported("dbobj_launchProjectileA"); }
void scatter_groundBurst(Character* ch, float ground, s32 owner) { port_not_ported("scatter_groundBurst"); }
void fxkinds_sendMessage30() { port_not_ported("fxkinds_sendMessage30"); }
void charfx_cutsceneKindEffect(Character* ch, s32 owner) { port_not_ported("charfx_cutsceneKindEffect"); }
void charfx_cutsceneEffectA(Character* ch, s32 owner) { port_not_ported("charfx_cutsceneEffectA"); }
void charfx_cutsceneEffectB(Character* ch, s32 owner) { port_not_ported("charfx_cutsceneEffectB"); }
void modelfx_cutsceneEffect(const float* position, s32 owner) { port_not_ported("modelfx_cutsceneEffect"); }
void fx_cutsceneEffectAt(const float* position, s32 owner) { port_not_ported("fx_cutsceneEffectAt"); }
void weapon_fireAimed(Character* ch, s32 hand) { port_not_ported("weapon_fireAimed"); }
void burst_presetSparkFlash(Character* ch, s32 joint, s32 owner) { port_not_ported("burst_presetSparkFlash"); }
void dbobj_launchFromObject(Character* ch, s32 a, s32 angle, s32 owner, s32 flag) { port_not_ported("dbobj_launchFromObject"); }
void screenfx_sendMessage70(Player* player) { port_not_ported("screenfx_sendMessage70"); }
void burst_modelParticlesFromList(const float* position, s32 owner) { port_not_ported("burst_modelParticlesFromList"); }
void dbobj_spawnFromCharacter(Character* ch, s32 owner) { port_not_ported("dbobj_spawnFromCharacter"); }
void dbobj_flashAtJoint(Character* ch, s32 a, s32 b, s32 owner, s32 flag) { port_not_ported("dbobj_flashAtJoint"); }
void particle_atJointPoint(Character* ch, s32 point, float size, s32 table) { port_not_ported("particle_atJointPoint"); }
void light_createAtState(float* state, s32 owner) { port_not_ported("light_createAtState"); }
void blood_sprayFromJoint(Character* ch, s32 owner) { port_not_ported("blood_sprayFromJoint"); }
void burst_modelEffectsAtJoint(Character* ch, s32 joint, s32 owner) { port_not_ported("burst_modelEffectsAtJoint"); }
void jointfx_createAtAttachment(Character* ch, s32 attachment, s32 owner) { port_not_ported("jointfx_createAtAttachment"); }
