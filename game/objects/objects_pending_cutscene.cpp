// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/objects/objects_pending_cutscene.h"

// Entry points for cutscene effects that each pass their own name to port_not_ported and do
// nothing else, so no parameter is read and no effect object is created here. None returns a
// value, so a caller gets no sign of whether an effect started.
void modelfx_presetPair(s32 duration, s32 ownerTag, s32 list) { port_not_ported("modelfx_presetPair"); }
void fxutil_blastAtObject(Character* ch, s32 foot, s32 remaining) { port_not_ported("fxutil_blastAtObject"); }
void spritespray_create(const float* position, s32 set, s32 duration, s32 owner) { port_not_ported("spritespray_create"); }
void spritefx_createEmitter(const float* position, s32 colours, s32 value, s32 duration, s32 owner) { port_not_ported("spritefx_createEmitter"); }
void spritefx_presetSparklePair(s32 characterSlot, s32 duration, s32 owner) { port_not_ported("spritefx_presetSparklePair"); }
// Neither point is read here, so this body puts no condition on the two pointers.
void partmodel_launchToward(const float* from, const float* to, s32 owner, s32 flag) { port_not_ported("partmodel_launchToward"); }
void spritefx_presetEmitter(const float* position, s32 duration, s32 value, s32 owner, s32 flag) { port_not_ported("spritefx_presetEmitter"); }
void spritefx_sparklePairWithSound(const float* position, s32 owner) { port_not_ported("spritefx_sparklePairWithSound"); }
void burst_modelParticlesFromList(const float* position, s32 owner) { port_not_ported("burst_modelParticlesFromList"); }
