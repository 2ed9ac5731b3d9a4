// Creators of the other effect files that the effect-kind core calls.
#pragma once

#include "game/Effects/FxUtil/fxutil.h"

#include "game/core/math_vec.h"
#include "gfx/gfx_dl.h"
#include "game/objects/spritefx.h"
#include "port.h"

#include "game/Effects/VertexModel/vmodel.h"

struct Character;
// The per-kind action of kind-84 characters that the effects start.
void fxobj_characterAction84(Character* ch, s32 arg, s32 one);

#include "game/Effects/PipeExplode/pipeexplode.h"

