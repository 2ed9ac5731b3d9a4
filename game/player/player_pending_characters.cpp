// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/player/player_pending_characters.h"

#include "game/player/action.h"

void player_linkBrain(s32, CharacterBrain*) { port_not_ported("player_linkBrain"); }

float character_runAnimationEvents(Character* ch, s32 filtered, float frame) {
    return (float)port_not_ported("character_runAnimationEvents");
}

// The action table is not ported yet: every action stops, except end hook 0,
// which does nothing.
static void action_pending() { port_not_ported("action_table"); }
static void action_none() {}
static struct ActionTableFill {
    ActionFn* table;
    ActionTableFill(ActionFn* t) : table(t) {
        for (s32 i = 0; i < ACTION_COUNT; i++) t[i] = action_pending;
        t[ACTION_END_HOOKS] = action_none;
    }
} action_tableFill(action_table);
ActionFn action_table[ACTION_COUNT];
void player_bounds(const u8* player, float* height, float* radius) { port_not_ported("player_bounds"); }
s32 player_wideBounds(const u8* player) { return port_not_ported("player_wideBounds"); }
