// Proximity triggers.
#include "game/collision/trigger.h"

#include <cmath>

#include "game/characters/character.h"
#include "game/characters/character_slots.h"
#include "game/objects/moneyfx.h"
#include "game/characters/hit.h"
#include "game/characters/character_spawn.h"
#include "game/characters/character_face.h"
#include "game/characters/character_look.h"
#include "game/characters/character_fade.h"
#include "game/characters/character_route.h"
#include "game/characters/character_status.h"
#include "game/characters/character_death.h"
#include "game/characters/character_motion.h"
#include "game/core/heap.h"
#include "game/core/math_trig.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "port_ram.h"

// Keeps a singly linked list of heap nodes, joined by 32-bit addresses, and runs it against the
// first player's character. An update first counts down a node's delay, then calls the test for
// its kind; a nonzero result turns the node's action into a hit on the character. Lifetime runs
// down during the delay too, and an expired node is unlinked and handed to the heap by its tag.
GAME_BSS u32 trigger_list;

namespace {

// Inside the node's box: the first player's character against the box turned by its angle.
s32 trigger_playerInBox(TriggerNode* node) {
    Character* ch = &characters[0];
    float h = 0, w = 0, d = 0;
    if (ch->brain != nullptr) h = ch->brain->bounds[0], w = ch->brain->bounds[1], d = ch->brain->bounds[2];
    // The character spans posY to posY + h. With h 100, y 0 and height 20 this holds for posY
    // between -120 and 20, touching excluded.
    if (!(fabsf(ch->posY - node->y + h / 2) < h / 2 + node->height)) return 0;
    float s = math_sinByte(node->angle), c = math_cosByte(node->angle);
    float dx = ch->posX - node->x, dz = ch->posZ - node->z;
    // The offset is turned into the box's axes, while w and d are added unturned. At angle 64, a
    // quarter turn, dz is held against width and dx against depth.
    if (!(fabsf(dx * c - dz * s) < node->width + w)) return 0;
    if (!(fabsf(dx * s + dz * c) < node->depth + d)) return 0;
    return 1;
}

s32 trigger_testBox(TriggerNode* node) { return trigger_playerInBox(node); }

s32 trigger_testFollow(TriggerNode* node) {
    const s16* pos = (const s16*)port_ram_ptr(node->followedPos);
    // Truncating division: a size of 100 gives 3. The result replaces all three half sizes at
    // every test, so both followed addresses must stay readable while the node is listed.
    s16 half = (s16)(*(const s16*)port_ram_ptr(node->followedSize) / 32);
    node->x = pos[0], node->y = pos[1], node->z = pos[2];
    node->depth = node->width = node->height = half;
    return trigger_playerInBox(node);
}

s32 trigger_testAttack(TriggerNode* node) {
    character_attackAt(node->depth, 255, 0, 0, node->x, node->y, node->z, nullptr);
    // Returning 0 keeps trigger_act out: the attack is the whole effect, repeated on each update
    // once the delay is over.
    return 0;
}

s32 (*const trigger_kindTests[4])(TriggerNode*) = {trigger_testBox, trigger_testFollow, trigger_testAttack, nullptr};

// The hit kind of each action (1-based; 0 and above 4 do nothing).
const s32 trigger_actionHits[5] = {0, 5, 4, 64, 1};

void trigger_act(s32 action) {
    if (action < 1 || action > 4) return;
    Character* ch = &characters[0];
    // A hit refused here is not lost, since the node stays listed and tries again until its
    // lifetime ends.
    if (ch->reactionTimer != 0 || ch->guardTimer != 0) return;
    if (action == 2 && cutscene_running == 1) return;
    character_hit(ch, trigger_actionHits[action], ch->heading, -1);
}

}  // namespace

// Leaves the half sizes, angle and followed addresses unset for the caller to fill. Delay is kept
// in a byte, so 300 would become 44.
TriggerNode* trigger_alloc(u32 size, s32 kind, s32 lifetime, s32 delay, s32 action, s32 a, s32 b, s32 c) {
    auto* node = (TriggerNode*)heap_alloc(size, HEAP_TAG_LEVEL, 0, 0, HEAP_MODE_NULL);
    if (node == nullptr) return nullptr;
    node->next = 0;
    node->kind = (u8)kind;
    node->lifetime = (s16)lifetime;
    node->delay = (u8)delay;
    node->action = (u8)action;
    node->x = (s16)a, node->y = (s16)b, node->z = (s16)c;
    node->next = trigger_list;
    trigger_list = (u32)(uintptr_t)node;
    return node;
}

TriggerNode* trigger_add(s32 lifetime, s32 delay, s32 action, s32 depth, s32 width, s32 height, s32 angle,
                         s16* followedPos, s16* followedSize) {
    TriggerNode* node = trigger_alloc(sizeof(TriggerNode), TRIGGER_KIND_FOLLOW, lifetime, delay, action, 0, 0, 0);
    if (node == nullptr) return nullptr;
    node->depth = (s16)depth, node->width = (s16)width, node->height = (s16)height;
    node->angle = (u8)angle;
    node->followedPos = (u32)(uintptr_t)followedPos;
    node->followedSize = (u32)(uintptr_t)followedSize;
    return node;
}

void trigger_updateAll() {
    s32 t = (s32)game_frameTicks;
    u32* link = &trigger_list;
    while (*link != 0) {
        auto* node = (TriggerNode*)port_ram_ptr(*link);
        if (node->delay != 0) {
            // The update that brings the delay to 0 does not test. Delay 3 at 2 ticks an update
            // goes 3, 1, 0, and the first test comes on the third update.
            node->delay = (u8)(node->delay > t ? node->delay - t : 0);
        } else if (node->kind < 4 && trigger_kindTests[node->kind] != nullptr) {
            s32 result = trigger_kindTests[node->kind](node);
            if (result != 0) trigger_act(node->action);
        }
        if (node->lifetime != TRIGGER_LIFETIME_ENDLESS) {
            // Checked after the test, so a node gets its test even on the update that removes it.
            if (node->lifetime - t < 1) {
                *link = node->next;
                heap_setTag(node, HEAP_TAG_NEXT_FRAME);
                // link stays put because it already holds the following node's address.
                continue;
            }
            node->lifetime = (s16)(node->lifetime - t);
        }
        link = &node->next;
    }
}
