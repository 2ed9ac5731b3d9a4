// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/Effects/effects_pending_effect_actions.h"

// Provides linkable bodies for the effect constructors that character actions call. Parameters are
// left unnamed because no body reads them; each call ends in port_not_ported with the routine's
// own name. Nothing is stored between calls, so the routines do not depend on each other.
// level_checkFeature alone returns a value, which its caller can branch on.
void fxutil_jointGroundRing(Character*, s32) { port_not_ported("fxutil_jointGroundRing"); }
void psys_characterPuffs(Character*, s32) { port_not_ported("psys_characterPuffs"); }
void psys_endGroups34() { port_not_ported("psys_endGroups34"); }
void fxtask_startSingleton9(Character*) { port_not_ported("fxtask_startSingleton9"); }

void weapon_fireAttached(Character*, s32, s32) { port_not_ported("weapon_fireAttached"); }
void worldobj_explodeAtCharacter(Character*, s32, s32) { port_not_ported("worldobj_explodeAtCharacter"); }
void dbobj_fireFromJoint(Character*, s32, s32, s32) { port_not_ported("dbobj_fireFromJoint"); }
void weapon_fireTwinAimed(Character*, s32, s32) { port_not_ported("weapon_fireTwinAimed"); }
// The parameter types must match the header exactly: C++ would take a changed list as a separate
// overload, and callers of the declared form would then fail to link.
void weapon_fireTwinAttack(Character*, s32, s32, s32, s32) { port_not_ported("weapon_fireTwinAttack"); }

void fx_broadcastToKinds(void*, s32) { port_not_ported("fx_broadcastToKinds"); }
void weapon_chargeEffect(Character*, s32, s32) { port_not_ported("weapon_chargeEffect"); }
void fx_groundDiscBurst(Character*, s32, s32) { port_not_ported("fx_groundDiscBurst"); }
void weapon_sparkAtJoint(Character*, s32, s32) { port_not_ported("weapon_sparkAtJoint"); }
s32 level_checkFeature(s32) {
    port_not_ported("level_checkFeature");
    // Whenever port_not_ported returns, the answer is 0 for whatever map was asked about.
    return 0;
}
void spritefx_emitterForSlot(s32, s32, s32, s32) { port_not_ported("spritefx_emitterForSlot"); }
void weapon_muzzleLight(const Vec3f*, s32, s32) { port_not_ported("weapon_muzzleLight"); }
void dbobj_launchFromCharacter(s32) { port_not_ported("dbobj_launchFromCharacter"); }
void spritefx_killOwnEmitters() { port_not_ported("spritefx_killOwnEmitters"); }
void fx_scatterBurst(float, float, float, s32) { port_not_ported("fx_scatterBurst"); }
