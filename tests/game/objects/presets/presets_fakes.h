#pragma once

#include <functional>
#include <vector>

#include "game/Effects/ModelEffect/modelfx.h"
#include "game/Effects/joint_pair.h"
#include "game/core/math_vec.h"
#include "game/core/prop.h"
#include "game/objects/burst_family.h"
#include "game/objects/burst_model.h"
#include "port.h"

// What the recorders of this program keep besides the call log.
struct PresetFakes {
    std::vector<Prop> props;  // the level's props (useProps)
};
extern PresetFakes pfakes;
// Runs `body` as the game's main thread with a cartridge whose only asset is
// the dynamic model 2/9/203 (the smallest model file): every other dynamic
// model is missing.
enum : s32 { PRESETS_CART_MODEL = 203 };
void presets_onCart(std::function<void()> body);
