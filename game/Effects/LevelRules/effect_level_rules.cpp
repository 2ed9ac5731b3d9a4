// What level rule 26 watches and changes is given by no description of the
// game: the rule logs once that it is left out and leaves the player alone.
#include "game/Effects/LevelRules/effect_level_rules.h"

void levelRule26(Player* player, s32 map, u32* state) {
    (void)player, (void)map, (void)state;
    port_left_out("levelRule26");
}
