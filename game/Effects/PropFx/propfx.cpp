// The prop effects' records are the game's data, not known. Only props of
// the four models that have a start effect log that it is left out; the
// stop's type byte has no known place in the prop, so it logs for any prop.
#include "game/Effects/PropFx/propfx.h"

#include "game/core/prop.h"
#include "game/levels/prop_fields.h"

void propfx_startByModel(Prop* prop, s32 owner, s32 flag) {
    (void)owner, (void)flag;
    if (prop == nullptr) return;
    switch (prop_model(prop)) {
    case 235: case 246: case 248: case 249: port_left_out("propfx_startByModel"); break;
    default: break;
    }
}

void propfx_stopByType(Prop* prop, s32 owner, s32 flag) {
    (void)owner, (void)flag;
    if (prop != nullptr) port_left_out("propfx_stopByType");
}

void propfx_reset(Prop* prop) {
    (void)prop;
    port_left_out("propfx_reset");
}
