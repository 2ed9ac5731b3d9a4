#pragma once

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
