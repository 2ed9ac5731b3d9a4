// The cutscene's effects whose parameter records are the game's data. None
// is known, so each logs once that it is left out and makes nothing: the
// cutscene goes on without that effect.
#include "game/Effects/Cutscene/cutscene_effects.h"

#include "game/characters/character.h"

void psys_presetTurned(const float* position, s32 angle, s32 style, s32 owner) {
    (void)position, (void)angle, (void)style, (void)owner;
    port_left_out("psys_presetTurned");
}

void partmodel_linkToState(s32 template_, float* state, s32 owner) {
    (void)template_, (void)state, (void)owner;
    port_left_out("partmodel_linkToState");
}

void fxsprite_linkToState(s32 template_, float* state, s32 owner) {
    (void)template_, (void)state, (void)owner;
    port_left_out("fxsprite_linkToState");
}

void burst_modelParticles(const float* position, s32 count, float first, float second, s32 withFurther, s32 owner) {
    (void)position, (void)count, (void)first, (void)second, (void)withFurther, (void)owner;
    port_left_out("burst_modelParticles");
}

void scatter_groundBurst(Character* ch, float ground, s32 owner) {
    (void)ch, (void)ground, (void)owner;
    port_left_out("scatter_groundBurst");
}

// Only characters of eight kinds have an effect here; the others get none.
void charfx_cutsceneKindEffect(Character* ch, s32 owner) {
    (void)owner;
    switch (ch != nullptr ? ch->kind : -1) {
    case 74: case 90: case 116: case 117: case 122: case 134: case 151: case 152:
        port_left_out("charfx_cutsceneKindEffect");
        break;
    default: break;
    }
}

void charfx_cutsceneEffectA(Character* ch, s32 owner) {
    (void)ch, (void)owner;
    port_left_out("charfx_cutsceneEffectA");
}

void charfx_cutsceneEffectB(Character* ch, s32 owner) {
    (void)ch, (void)owner;
    port_left_out("charfx_cutsceneEffectB");
}

void modelfx_cutsceneEffect(const float* position, s32 owner) {
    (void)position, (void)owner;
    port_left_out("modelfx_cutsceneEffect");
}

void fx_cutsceneEffectAt(const float* position, s32 owner) {
    (void)position, (void)owner;
    port_left_out("fx_cutsceneEffectAt");
}

void light_createAtState(float* state, s32 owner) {
    (void)state, (void)owner;
    port_left_out("light_createAtState");
}

void jointfx_createAtAttachment(Character* ch, s32 attachment, s32 owner) {
    (void)ch, (void)attachment, (void)owner;
    port_left_out("jointfx_createAtAttachment");
}
