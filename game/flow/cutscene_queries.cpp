// What other modules ask the cutscene player: whether a character or a prop
// takes part in a cutscene, where an actor looks, and the drive of an actor
// from its own update.
#include "game/characters/character.h"
#include "game/core/prop.h"
#include "game/flow/cutscene.h"
#include "game/player/player_record.h"

enum : s32 {
    CHARACTER_STATE_SLOT1 = 4,  // an actor of slot 1
    LINK_LOOK_AT = 1,           // link slot 1: the actor's own look values or player 0
    LINK_LOOK_AT_COLUMN = 2,    // link slot 2: another column
};

// Does nothing unless the slot's running value is exactly 1, so an actor's update may call it
// without checking first.
void cutscene_updateActor(Character* ch, s32 slot, s32 column) {
    if (cutscene_runningOf(slot) == 1) cutscene_driveCharacter(ch, slot, column);
}

// The column of slot `slot` that plays the character with that id, -1 none.
static s32 cutscene_columnOfId(s32 id, s32 slot) {
    CutsceneSlot* s = &cutscene_slots[slot];
    if (s->pathCounts == nullptr || s->actors == nullptr) return -1;
    // Columns without path keys don't count as taking part. The kind is tested before refA because
    // refA holds a character id only for character actors: for an anchor it selects between
    // character and prop. The first match wins.
    for (s32 c = 0; c < s->actorCount; c++)
        if (s->pathCounts[c] != 0 && s->actors[c].kind == CUTSCENE_ACTOR_CHARACTER && s->actors[c].refA == id)
            return c;
    return -1;
}

// Returns 0 for not taking part, 1 when the character itself has a column, and 2 when its owner
// has one. The slot is chosen from the character passed in, before the owner replaces it.
s32 cutscene_isActorInCutscene(Character* ch) {
    if (ch == nullptr || ch->classId == 0 || cutscene_slots[0].pathCounts == nullptr) return 0;
    s32 slot = ch->kindMode == CHARACTER_STATE_SLOT1 ? 1 : 0;
    s32 answer = 1;
    // ownerSlotPlus1 counts from 1, with 0 for no owner: 3 means characters[2].
    if (ch->ownerSlotPlus1 != 0 && ch->ownerSlotPlus1 <= CHARACTER_SLOTS) {
        ch = &characters[ch->ownerSlotPlus1 - 1];
        answer = 2;
    }
    return cutscene_columnOfId(ch->id, slot) >= 0 ? answer : 0;
}

s32 cutscene_isPropInCutscene(s32 propIndex, s32 slot) {
    CutsceneSlot* s = &cutscene_slots[slot];
    if (propIndex < 0 || propIndex >= prop_count || s->pathCounts == nullptr || s->actors == nullptr) return 0;
    u8 id = prop_array[propIndex].id;
    for (s32 c = 0; c < s->actorCount; c++)
        if (s->pathCounts[c] != 0 && s->actors[c].refA == id) return 1;
    return 0;
}

// Returns 1 when the three look values were written. On 0 the caller must use outPoint, which the
// early exits leave untouched, so it should be set beforehand.
s32 cutscene_actorTargets(float* outA, float* outB, float* outC, float* outPoint, s32 characterSlot, s32 slot) {
    CutsceneSlot* s = &cutscene_slots[slot];
    if (cutscene_runningOf(slot) != 1 || (u32)characterSlot >= CHARACTER_SLOTS) return 0;
    s32 c = cutscene_columnOfId(characters[characterSlot].id, slot);
    if (c < 0) return 0;
    const u8* links = &s->links[c * CUTSCENE_LINK_SLOTS];
    const CutsceneEventKey* list = s->events[c];
    // The link to another column wins over the actor's own look-at link. Here a3 is the column to
    // look at and a4 is added to its height; a column out of range writes nothing.
    if (links[LINK_LOOK_AT_COLUMN] != CUTSCENE_LINK_EMPTY && list != nullptr) {
        const CutsceneEventKey* k = &list[links[LINK_LOOK_AT_COLUMN]];
        if (k->a3 < s->actorCount) {
            const float* f = s->states[k->a3].f;
            outPoint[0] = f[0], outPoint[1] = f[1] + k->a4, outPoint[2] = f[2];
        }
        return 0;
    }
    if (links[LINK_LOOK_AT] == CUTSCENE_LINK_EMPTY || list == nullptr) {
        // With no look-at key, the point is filled with -99999 to mark that there is no target.
        outPoint[0] = outPoint[1] = outPoint[2] = -99999.0f;
        return 0;
    }
    const CutsceneEventKey* k = &list[links[LINK_LOOK_AT]];
    // In this link a3 of 0 selects the actor's own state floats, and other values select player
    // 0's target, raised by a4.
    if (k->a3 == 0) {
        const float* f = s->states[c].f;
        *outA = f[10], *outB = f[9], *outC = f[11];
        return 1;
    }
    const Player* p = player_get(0);
    outPoint[0] = p->target[0], outPoint[1] = p->target[1] + k->a4, outPoint[2] = p->target[2];
    return 0;
}

s32 cutscene_actorLookValues(float* outA, float* outB, s32 characterSlot, s32 slot) {
    CutsceneSlot* s = &cutscene_slots[slot];
    if (cutscene_runningOf(slot) != 1 || (u32)characterSlot >= CHARACTER_SLOTS) return 0;
    s32 c = cutscene_columnOfId(characters[characterSlot].id, slot);
    if (c < 0) return 0;
    const float* f = s->states[c].f;
    // Both pairs start at zero, so an unset channel reads as 0 and the result is still 1.
    outA[0] = outA[1] = outB[0] = outB[1] = 0.0f;
    if (f[15] != CUTSCENE_UNSET) outB[0] = outB[1] = f[15];
    if (f[16] != CUTSCENE_UNSET) outA[0] = outA[1] = f[16];
    return 1;
}

s32 cutscene_holdsScene(s32) { return port_left_out("cutscene_holdsScene"); }
