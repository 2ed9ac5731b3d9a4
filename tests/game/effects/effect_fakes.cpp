// The stand-ins of this program: the random wrappers draw from the scripted
// source, the left-out ground quad hands back the test's quad; and the flat
// floor of the real ground searches, a level collision map of two triangles.
#include "effect_fakes.h"

#include <cstdio>
#include <cstring>

#include "game/Effects/ParticleSystem/psys.h"
#include "game/Effects/Ribbon/ribbon.h"
#include "game/particles/particle_presets.h"
#include "game/core/heap.h"
#include "game/objects/gunfire.h"
#include "game/objects/splat_events.h"
#include "support/effect_harness.h"
#include "../collision/collision_fixture.h"

EffectFakes fakes;

// Kept: the tests choose each random draw (the generator's own values cannot be picked).
u32 port_traced_random_next() { return fx_random_nextInt(); }
float port_traced_random_float() { return fx_random_nextFloat(); }

// Kept: the real routine is left out (its quad template is not given) and
// makes nothing; this hands back the test's quad, so that the queueing of a
// ground quad can be tested.
void* quad_spawnFromWords(const GroundHit* g, const Vec3f*, float size, s32 rotation, s32 flip, u32 texture, u32 life,
                          s32 value, u32 colourA, u32 colourB, u32 option, s32 ownerTag) {
    fx_log("ground quad size %g rot %d flip %d tex %X life %X value %d colours %X %X option %X owner %d", size,
           (int)rotation, (int)flip, (unsigned)texture, (unsigned)life, (int)value, (unsigned)colourA,
           (unsigned)colourB, (unsigned)option, (int)ownerTag);
    return fakes.quad;
}
std::vector<std::string> fx_presetSystems() {
    enum : s32 { PRESET_TIMER_EXTRA = 16, PRESET_MARK_FLAGS = 0x03 };
    std::vector<ParticleSystem*> made;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (s32 kind : {PSYS_KIND, PSYS_KIND_LATE})
            for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next)
                if (((ParticleSystem*)o)->t.flags == 0x35) made.push_back((ParticleSystem*)o);  // the preset flags
    std::vector<std::string> out;
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
        ParticleSystem* s = *it;
        const RibbonParams* p = ribbon_params(s);
        const PresetSystemExtra* e = (const PresetSystemExtra*)(s->extra + RIBBON_PARAMS_SIZE);
        char text[400];
        snprintf(text, sizeof text,
                 "system preset v %.3f,%.3f,%.3f life %d byte %d %g %g %g %g n %d marks %d row %d %d %d %d owner %d "
                 "list %d",
                 p->xSpeed + 0.0f, p->startSpeed + 0.0f, p->zSpeed + 0.0f, (int)s->t.timer - PRESET_TIMER_EXTRA,
                 (int)p->alpha, p->gravity, p->halfWidth, e->markScale, e->splashScale, (int)s->t.capacity,
                 (p->flags & PRESET_MARK_FLAGS) ? 1 : 0, (int)e->material, (int)p->fadeStart, (int)p->fadeRate,
                 (int)s->t.lightingWord, (int)s->head.ownerTag, (int)s->head.list);
        out.push_back(text);
    }
    return out;
}
void fx_useFloor(float height) {
    // Two triangles 16000 across round the origin, facing up.
    const s16 y = (s16)height;
    collision_build_soup({{{{-8000, y, -8000}, {-8000, y, 8000}, {8000, y, 8000}}},
                          {{{-8000, y, -8000}, {8000, y, 8000}, {8000, y, -8000}}}});
}
