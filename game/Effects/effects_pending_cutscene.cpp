// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/Effects/effects_pending_cutscene.h"

#include "game/characters/character.h"
#include "port_ram.h"

// Gives the cutscene player's effect calls bodies that can be linked before the effects exist.
// Each body passes its own name to port_not_ported, so the string tells which effect a scene
// reached. The arguments are not read and no state is kept, so the calls depend on no order among
// themselves. charfx_cutsceneKindEffect differs: it looks at the character's kind first and
// reports only for the listed kinds.
void psys_presetTurned(const float* position, s32 angle, s32 style, s32 owner) { port_not_ported("psys_presetTurned"); }

void partmodel_linkToState(s32 template_, float* state, s32 owner) { port_not_ported("partmodel_linkToState"); }
void fxsprite_linkToState(s32 template_, float* state, s32 owner) { port_not_ported("fxsprite_linkToState"); }
void burst_modelParticles(const float* position, s32 count, float first, float second, s32 withFurther, s32 owner) { port_not_ported("burst_modelParticles"); }
void propfx_startByModel(Prop* prop, s32 owner, s32 flag) { port_not_ported("propfx_startByModel"); }
void propfx_stopByType(Prop* prop, s32 owner, s32 flag) { port_not_ported("propfx_stopByType"); }
void scatter_groundBurst(Character* ch, float ground, s32 owner) { port_not_ported("scatter_groundBurst"); }
// Only characters of eight kinds have an effect here; which effect each has
// is not known yet.
void charfx_cutsceneKindEffect(Character* ch, s32 owner) {
    // A null character counts as kind -1, which matches no case, so ch->kind is not read through a
    // null pointer.
    switch (ch != nullptr ? ch->kind : -1) {
    // Kind 74 reaches the report, while kind 75 falls to default and returns quietly.
    case 74: case 90: case 116: case 117: case 122: case 134: case 151: case 152:
        port_not_ported("charfx_cutsceneKindEffect");
        break;
    default: break;
    }
}
void charfx_cutsceneEffectA(Character* ch, s32 owner) { port_not_ported("charfx_cutsceneEffectA"); }
void charfx_cutsceneEffectB(Character* ch, s32 owner) { port_not_ported("charfx_cutsceneEffectB"); }
void modelfx_cutsceneEffect(const float* position, s32 owner) { port_not_ported("modelfx_cutsceneEffect"); }
void fx_cutsceneEffectAt(const float* position, s32 owner) { port_not_ported("fx_cutsceneEffectAt"); }
void light_createAtState(float* state, s32 owner) { port_not_ported("light_createAtState"); }
void jointfx_createAtAttachment(Character* ch, s32 attachment, s32 owner) { port_not_ported("jointfx_createAtAttachment"); }
