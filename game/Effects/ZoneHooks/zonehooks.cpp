// The effect of zone kind 12, sub-kind 10 is given by no description of the
// game: the hook logs once that it is left out and does nothing.
#include "game/Effects/ZoneHooks/zonehooks.h"

void zoneHook_kind12Sub10(Character* ch, Placement* placement) {
    (void)ch, (void)placement;
    port_left_out("zoneHook_kind12Sub10");
}
