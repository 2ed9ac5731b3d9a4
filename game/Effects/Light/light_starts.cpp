// The preset groups and the numbered light effects are game data that no
// description gives: each start logs once that it is left out and lights
// nothing (the lamp still switches on).
#include "game/Effects/Light/light_starts.h"

void lightpreset_start(Prop* prop, s32 intensity, s32 list) {
    (void)prop, (void)intensity, (void)list;
    port_left_out("lightpreset_start");
}

void lightfx_start(s32 effect, s32 intensity) {
    (void)effect, (void)intensity;
    port_left_out("lightfx_start");
}
