// Creators of the other effect files that the effect-kind core calls.
#pragma once

#include "game/Effects/FxUtil/fxutil.h"

#include "game/core/math_vec.h"
#include "gfx/gfx_dl.h"
#include "game/objects/spritefx.h"
#include "port.h"

// The preset model effect of the once-per-level lights-off event.
void modelfx_createLightsOffPreset();

struct Character;
// The per-kind action of kind-84 characters that the effects start.
void fxobj_characterAction84(Character* ch, s32 arg, s32 one);

// The parameter record of a falling liquid jet, in its fields' order.
struct FallingJetParams {
    Vec3f velocity;
    float gravity;
    u8 byte16;
    float spreadA, spreadB;        // added to 4.0 by the jet
    u8 byte28;
    float value32;
    u8 byte36;
    u16 half38;
    float value40, value44;
    u8 bytes48[4];
    u8 bytes52[4];
    u8 byte56;
    float value60;
    s32 elements;                  // the jet's element count
};
// A falling liquid jet at the point, with its sound.
void fx_spawnFallingJet(const FallingJetParams* params, const Vec3f* point, s32 ownerTag, s32 list);
