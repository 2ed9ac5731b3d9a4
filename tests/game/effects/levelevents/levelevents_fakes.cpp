// What the level-event tests do not give the real routines: random draws
// come from the scripted source, the character rays meet a fixed wall, the
// model files load empty; the placement debris piece (a left-out) is logged.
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
#include "game/characters/character_raycast.h"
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

// Kept: the real piece spawner is left out (it logs its name and makes
// nothing); the record shows the debris task's piece from and to.
void dbobj_spawnPieceToward(float scale, const Vec3f* from, const Vec3f* to, s32 count, float, float, s32, s32,
                            s32) {
    fx_log("piece %g from %g %g %g to %g %g %g count %d", scale, from->x, from->y, from->z, to->x, to->y, to->z,
           (int)count);
}

// Kept: the real character ray also searches the level's collision map,
// which these tests do not load. Every ray meets a wall at (0, 500, 0).
s32 character_raycast(Character*, RayHit* hit, s32, s32, float, float, float, float, float, float, float, s32, s32,
                      s32, u32) {
    memset(hit, 0, sizeof *hit);
    hit->point = {0.0f, 500.0f, 0.0f};
    hit->second = hit->point;
    hit->kind = RAYHIT_WORLD;
    return RAYHIT_WORLD;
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
