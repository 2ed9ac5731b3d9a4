// Small hooks of the later effect files that other modules keep in their tables or call directly: a character-kind
// effect's reference swap, the stop relay of a character's effects, the effect sprites that end their sounds with
// them, the zone hit whose attacker is the character that last set off the zone's lightning, and the level effect
// hook that makes the kind-40 characters look around.

#include "game/Effects/SmallHooks/relay_hooks.h"

#include <cstring>

#include "game/Effects/EffectAsset/joint_attach.h"
#include "game/Effects/fxsprite.h"
#include "game/characters/aim.h"
#include "game/characters/character.h"
#include "game/characters/hit.h"
#include "game/core/object.h"
#include "game/core/timed_task.h"
#include "game/levels/effect_objects.h"
#include "game/levels/placement.h"
#include "game/objects/effectarea.h"
#include "game/objects/laserfx.h"
#include "game/objects/frame_blocks.h"
#include "game/objects/occlusion.h"
#include "game/objects/blobshadow.h"
#include "game/objects/fxpresets.h"
#include "game/Effects/Gunfire/spritefx_callbacks.h"
#include "game/particles/charfire.h"
#include "game/particles/charkind.h"
#include "port_ram.h"

GAME_BSS2 u8 levelhook_lookAroundMode;

namespace {

enum : s32 { NO_ATTACKER = -1 };

// The first word of the data a holder's creator put behind the effect's bytes.
void** storedReference(CharacterHolder* holder) { return (void**)(holder->extra + CHARKIND_HOLDER_BYTES); }

}  // namespace

void charkind_swapReference(CharacterHolder* holder, void* data, s32 message) {
    if (message != OBJECT_MSG_SWAP_REFERENCES) return;
    const ObjectSwapData* swap = (const ObjectSwapData*)data;
    void** ref = storedReference(holder);
    if (*ref == swap->recordA)
        *ref = swap->recordB;
    else if (*ref == swap->recordB)
        *ref = swap->recordA;
}

void charfx_relayStop(Character* ch) {
    ObjectAboutData about;
    about.record = ch;
    about.tag = 0;
    memcpy(&about.tag, &ch->id, 1);
    attach_sendToHolders(&about, RELAY_STOP_HOLDERS);
    charfire_sendMessage(&about, RELAY_STOP_FIRES);
}

TimedTask* task_findKind44(const void* value) {
    static const s32 kinds[2] = {TASK_OBJECT_KIND, TASK_OBJECT_KIND_LATE};
    for (s32 kind : kinds)
        for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
            for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next) {
                TimedTask* t = (TimedTask*)o;
                if (t->taskKind != LIGHTNING_STRIKE_TASK_KIND) continue;
                const LightningTask* d = (const LightningTask*)t->data;
                if (d->area == value) return t;
            }
    return nullptr;
}

s32 hit_byTaskOwner(Character* ch, Placement* value) {
    s32 attacker = NO_ATTACKER;
    if (const TimedTask* t = task_findKind44(value)) {
        // The task keeps the value of the message that set it off: the
        // character that pressed the button, or none. Anything that is not a
        // character record counts as none.
        const Character* by = (const Character*)(uintptr_t)((const LightningTask*)t->data)->value;
        if (by >= &characters[0] && by < &characters[CHARACTER_SLOTS]) attacker = character_slotOf(by);
    }
    return character_hit(ch, TASK_OWNER_HIT, ch->heading, attacker);
}

void levelhook_lookAround(s32) {
    dbobj_tickViewTimers();
    if (levelhook_lookAroundMode != 1) return;
    for (s32 s = 0; s < CHARACTER_SEARCH_SLOTS; s++) {
        Character* ch = &characters[s];
        if (ch->classId != 0 && ch->kind == LOOK_AROUND_KIND)
            character_setLookAngles(ch, LOOK_AROUND_ANGLE, LOOK_AROUND_ANGLE);
    }
}

void fxsprite_killWithSound(ObjectHeader* inst) {
    fxutil_killWithSound(inst);
    fxsprite_kill(inst);
}

void fxsprite_deleteWithSound(ObjectHeader* inst) {
    fxutil_killWithSound(inst);
    fxsprite_delete(inst);
}
