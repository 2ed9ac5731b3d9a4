// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/Effects/effects_pending_characters.h"

void fx_enableCharacterPass() { port_not_ported("fx_enableCharacterPass"); }
void fx_startFlashCurve(s32, s32, s32, float) { port_not_ported("fx_startFlashCurve"); }
void fx_spawnCharacterEffectB(Character*, const float*, const float*, s32, s32) {
    port_not_ported("fx_spawnCharacterEffectB");
}
void fx_spawnCharacterEffectC(Character*, const float*, const float*, s32, s32) {
    port_not_ported("fx_spawnCharacterEffectC");
}
void fx_spawnCharacterEffectD(Character*, s32, s32) { port_not_ported("fx_spawnCharacterEffectD"); }
void fx_spawnCharacterEffectE(Character*, s32, s32) { port_not_ported("fx_spawnCharacterEffectE"); }
void fx_spawnEmitterPair(const float*, s32, s32) { port_not_ported("fx_spawnEmitterPair"); }
void fx_spawnEmitterPairAt(const s16*, const float*, const float*, s32, s32) { port_not_ported("fx_spawnEmitterPairAt"); }
// The effect (effect kind 3) that the glide attaches to the player: its
// data is not known. The glide neither waits for it nor reads anything of it.
void fx_spawnOnCharacter(Character*, s32, s32) { port_left_out("fx_spawnOnCharacter"); }
void fxutil_animSpritesAroundPlayer(s32, s32, s32, s32, s32, s32, s32, s32, s32) {
    port_not_ported("fxutil_animSpritesAroundPlayer");
}
void fx_startCharacterEffect(s32, s32, s32, s32, s32, s32) { port_not_ported("fx_startCharacterEffect"); }
