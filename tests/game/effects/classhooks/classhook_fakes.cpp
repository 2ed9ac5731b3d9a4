// The recorders of the class-hook tests: the character services the watcher,
// the flyer and the digit commands call are logged into fx_calls or do
// nothing; the missile, the mode objects and the attachment are what
// `classhook_fakes` says.
#include <cstring>

#include "game/characters/character.h"
#include "game/characters/character_classes.h"
#include "game/Effects/Light/light.h"
#include "game/levels/attachment.h"
#include "game/player/action.h"
#include "support/effect_harness.h"
#include "classhook_fakes.h"

ClassHookFakes classhook_fakes;

void classhook_fakes_reset() {
    classhook_fakes.missile = nullptr;
}

void character_updateReaction(Character*) { fx_log("reaction"); }
void character_updateBehaviour(Character*) { fx_log("behaviour"); }
void character_updatePose(Character*) {}
s32 character_tryDisposeCorpse(Character*) { return 0; }
void cutscene_updateActor(Character*, s32, s32) {}
void character_playAnimationCurrent(s32, float, float) {}
void character_approachSpeed(Character*, float, float, float, float) {}
StrafeResult character_strafeToward(Character* ch, s32, float, float) { return {ch->speed, 0.0f}; }
void character_callTarget(Character*, s32 scriptId, s32, float velY, float) {
    fx_log("call script %d speed %g", (int)scriptId, velY);
}
void character_onLandedOn(Character*, s32, s32, s32, float, s32 scriptId, s32, s32, s32, s32) {
    fx_log("landed on script %d", (int)scriptId);
}
s32 character_performAttack(Character*, s32) { return 0; }
Character* character_spawnMissile(s32 tag, s32 k, const float*, s32, float, float, float, float, s32, float, s32) {
    fx_log("missile tag %d kind %d", (int)tag, (int)k);
    return classhook_fakes.missile;
}
u32 port_traced_random_next() { return fx_random_nextInt(); }
