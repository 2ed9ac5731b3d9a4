// The recorders of the level-event tests: random draws come from the scripted
// source; the spawns of the effects that are not yet read from the objects
// they make are logged into fx_calls.
#include <cstring>

#include "game/Effects/Fountain/fountain.h"
#include "game/Effects/FxUtil/fxutil.h"
#include "game/Effects/ModelEffect/modelfx.h"
#include "game/Effects/Splat/splat.h"
#include "gfx/gfx_dl.h"
#include "game/objects/spritefx.h"
#include "port.h"
#include "game/Effects/VertexModel/vmodel.h"
#include "game/Effects/PipeExplode/pipeexplode.h"
#include "game/Effects/Shatter/shatter.h"
#include "game/characters/character.h"
#include "game/core/timed_task.h"
#include "game/levels/arc.h"
#include "game/core/math_vec.h"
#include "game/levels/dynmodel.h"
#include "game/levels/effect_objects.h"
#include "game/objects/burst_model.h"
#include "game/objects/partmodel.h"
#include "game/objects/weapons/explosion.h"
#include "game/sound/sound_effects.h"
#include "port_calltrace.h"
#include "support/effect_harness.h"

// The scripted random source: the tests choose each draw.
u32 port_traced_random_next() { return fx_random_nextInt(); }
u32 port_traced_random_bits() { return fx_random_nextInt(); }
float port_traced_random_float() { return fx_random_nextFloat(); }

void dbobj_spawnPieceToward(float scale, const Vec3f* from, const Vec3f* to, s32 count, float, float, s32, s32,
                            s32) {
    fx_log("piece %g from %g %g %g to %g %g %g count %d", scale, from->x, from->y, from->z, to->x, to->y, to->z,
           (int)count);
}
Arc* dbobj_spawnFromCharacter(Character*, s32 yaw, s32 pitch, s32, float speed, float size, s32 pieces, s32, s32,
                              const DbSparkColour* colour, s32, s32) {
    fx_log("spark yaw %d pitch %d speed %g size %g pieces %d alpha %d", (int)yaw, (int)pitch, speed, size,
           (int)pieces, (int)colour->alpha);
    return nullptr;
}

// The particle models are files of the cartridge, which these tests do not
// map: a model loads as an empty block.
bool partmodel_loadModel(s32, ParticleModelRef* ref) {
    static u32 emptyModel[4];
    ref->block = emptyModel;
    return true;
}
// The dynamic models are files of the cartridge, which these tests do not
// map: every model load fails (the effect keeps no model).
s32 dynmodel_loadData(s32, u32**, s32*, void**, u32*, JointRecord**, s32*) { return 1; }
