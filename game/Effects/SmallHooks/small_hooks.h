// Small rows of other kinds' handler tables: the sway of a model particle,
// the idle update of an effect sprite and the upright quad that an effect
// sprite draws on the model particle carrying it.
#pragma once

#include "port.h"

struct FxSprite;
struct ModelParticle;

enum : s32 {
    SMALLHOOK_CARRIER_WORD = 20,  // the extra-data word of a sprite holding its carrier
};

// Model-particle motion 11: x and z rotations swing on two phases kept in
// the third and fourth words of the extra data.
s32 partmodel_hookSineSway(ModelParticle* p);
// Effect-sprite update 23: nothing, the sprite lives on.
s32 fxsprite_hookKeep(FxSprite* s);
// Effect-sprite vertex builder 21: an upright quad on the sprite's offset
// carried through its model particle, facing the view's yaw.
void* fxsprite_quadOnModelParticle(FxSprite* s, s32 view);
