/*
 * Supplies the scene pass with two tables that start null and routines that, apart from the empty
 * draw hook, report through port_not_ported; both draw routines return the display-list position
 * unchanged so the caller can keep building.
 */
#include "game/levels/levels_pending_scene.h"

const PropModelDefaults* level_propModelDefaults = nullptr;
const s16* const* level_texturePreloadLists = nullptr;

void prop_startLinkedEffect(Prop* prop) { port_not_ported("prop_startLinkedEffect"); }
void prop_scrollTexture(Prop* prop) { port_not_ported("prop_scrollTexture"); }
DisplayListCommand* level_emptyDrawHook(DisplayListCommand* gfx, s32 arg) { return gfx; }
DisplayListCommand* levelEnv_drawMapBackdrop(DisplayListCommand* gfx, s32 map, s32 v) {
    port_not_ported("levelEnv_drawMapBackdrop");
    return gfx;
}
void levelRule16(Player*, s32, u32*) { port_not_ported("levelRule16"); }
void level_rule24(Player*, s32, u32*) { port_not_ported("level_rule24"); }
