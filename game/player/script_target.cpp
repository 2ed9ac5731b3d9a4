// Script opcodes that choose the current character's target, make other
// characters switch scripts, link a character to an owner, and set the
// headings and turn rates.
#include <cmath>

#include "game/characters/character.h"
#include "game/characters/character_find.h"
#include "game/characters/character_kind.h"
#include "game/characters/character_kinds.h"
#include "game/characters/character_slots.h"
#include "game/characters/character_spawn.h"
#include "game/objects/moneyfx.h"
#include "game/characters/hit.h"
#include "game/characters/character_face.h"
#include "game/characters/character_look.h"
#include "game/characters/character_route.h"
#include "game/characters/character_status.h"
#include "game/characters/character_death.h"
#include "game/characters/character_behaviour.h"
#include "game/characters/character_fade.h"
#include "game/characters/character_motion.h"
#include "game/core/math_convert.h"
#include "game/core/math_trig.h"
#include "game/player/action.h"
#include "game/player/player_camera.h"
#include "game/player/player_events.h"
#include "game/player/script.h"
#include "game/player/script_ops.h"
#include "game/player/script_turn.h"
#include "port/port_calltrace.h"

enum : u32 {
    REMEMBERED_SIGHTED = 0x80,  // a sighted slot is kept with this bit, so slot 0 differs from none
    SEARCH_SLOTS = 25,          // the searches look at slots 0..24
    SIGHT_FLAG = 0x20,          // flagsB: the character can be sighted
    SIGHT_HEIGHT = 50,          // farther above or below is not sighted
    GUARD_OFF = 255,
    LINK_FREE = 0x4,            // linkFlags bits
    LINK_FADE = 0x40,
    LINK_ON = 0x1,
    TURN_FROM_SPAWN = 128,      // op 49: the turn rate of the spawn record
};

static float target_distance3(const Character* a, const Character* b) {
    float dx = b->posX - a->posX, dy = b->posY - a->posY, dz = b->posZ - a->posZ;
    return sqrtf(dx * dx + dy * dy + dz * dz);
}

// Makes `other` start script `id` at its next step.
static void target_restartScript(Character* other, u8 id) {
    other->scriptId = id;
    other->script = nullptr;
}

// ---- Targets

// The nearest sightable character within a x 8 inside the view cone becomes
// the remembered target; then the current character switches to script d and
// the found one, with c != 0, to script c aimed at the current one.
void op_sightSearch() {
    Character* ch = character_current;
    ch->rememberedTarget = 0;
    float best = (float)(script_operands[0] * 8);
    const CharacterKindData* kd = character_kindDataOf(ch->kind);
    u8 w = kd != nullptr ? kd->scriptByte : 0;
    s32 found = -1;
    for (s32 slot = 0; slot < (s32)SEARCH_SLOTS; slot++) {
        Character* o = &characters[slot];
        if (o == ch || o->classId == 0 || o->health == 0 || !(o->flagsB & SIGHT_FLAG)) continue;
        if (script_operands[1] == 0 && o->kind == ch->kind) continue;
        if (fabsf(o->posY - ch->posY) > (float)SIGHT_HEIGHT) continue;
        float dist = target_distance3(ch, o);
        if (dist >= best) continue;
        u16 bearing = math_angleOfVector(o->posX - ch->posX, ch->posZ - o->posZ);
        u8 cone = (u8)(ch->sightConeOffset + ((u16)ch->scriptHeading >> 8) + w / 2 - (bearing >> 8));
        if (cone >= w) continue;
        ch->rememberedTarget = (u8)(slot + REMEMBERED_SIGHTED);
        best = dist;
        found = slot;
    }
    if (found < 0) return;
    ch->script = script_find(script_operands[3]) - SCRIPT_INSTRUCTION_SIZE;
    if (script_operands[2] != 0) {
        Character* o = &characters[found];
        target_restartScript(o, script_operands[2]);
        o->targetSlot = (u8)character_currentSlot;
    }
}

// The first (d = 0) or nearest candidate of kind a, or of class b while not
// reacting, among the living, unguarded and (unless c) unowned characters.
void op_selectTarget() {
    Character* ch = character_current;
    ch->targetSlot = 0;
    float best = 10000000.0f;
    for (s32 slot = 0; slot < (s32)SEARCH_SLOTS; slot++) {
        const Character* o = &characters[slot];
        if (o->classId == 0 || o->health == 0) continue;
        if (o->guardTimer != 0 && o->guardTimer != GUARD_OFF) continue;
        if (o->ownerSlotPlus1 != 0 && script_operands[2] == 0) continue;
        if (o->kind != script_operands[0] && !(o->classId == script_operands[1] && o->reactionTimer == 0)) continue;
        if (script_operands[3] == 0) {
            ch->targetSlot = (u8)slot;
            return;
        }
        float dist = target_distance3(ch, o);
        if (dist < best) {
            best = dist;
            ch->targetSlot = (u8)slot;
        }
    }
}

void op_randomTargetOfKind() {
    u8 list[SEARCH_SLOTS];
    u32 count = 0;
    for (s32 slot = 0; slot < (s32)SEARCH_SLOTS; slot++)
        if (characters[slot].classId != 0 && characters[slot].kind == script_operands[0]) list[count++] = (u8)slot;
    if (count == 0) return;
    Character* ch = character_current;
    u8 pick = list[port_traced_random_bits() % count];
    ch->rememberedTarget = ch->targetSlot;
    ch->targetSlot = pick;
}

void op_restoreTarget() { character_current->targetSlot = character_current->rememberedTarget; }

void op_targetSighted() {
    character_current->targetSlot = character_current->rememberedTarget & (u8)~REMEMBERED_SIGHTED;
}

void op_targetById() {
    s32 slot = character_slotOfId(script_operands[0]);
    character_current->targetSlot = slot < 0 ? 0 : (u8)slot;
}

// ---- Other characters' scripts

void op_sightedRunsScript() {
    u8 remembered = character_current->rememberedTarget;
    if (remembered == 0) return;
    u8 slot = remembered & (u8)~REMEMBERED_SIGHTED;
    if (slot < CHARACTER_SLOTS) target_restartScript(&characters[slot], script_operands[0]);
}

void op_kindRunsScript() {
    Character* o = character_findByKind(script_operands[1]);
    if (o != nullptr) target_restartScript(o, script_operands[0]);
}

void op_idRunsScript() {
    s32 slot = character_slotOfId(script_operands[0]);
    if (slot < 0) return;
    target_restartScript(&characters[slot], script_operands[1]);
    characters[slot].pendingScriptId = 0;
}

// The first child acts, as the current character: a = 0 sets its alpha to b;
// a = 1 gives it script id b and a = 1 or 2 restarts it in script b.
void op_childAct() {
    Character* child = character_findChild(character_current, 0);
    if (child == nullptr) return;
    u8 a = script_operands[0], b = script_operands[1];
    const CharacterScope current(child, character_slotOf(child));
    if (a == 0) character_setFade(child, 1, b, 0, 0);
    if (a == 1) child->scriptId = b;
    if (a == 1 || a == 2) {
        child->script = script_find(b);
        child->scriptWait = 0;
    }
}

// ---- Links

// a: the owner's id (0 unlinks); b: the owner's joint; c = 0 frees the link;
// d != 0 links with a fade.
void op_linkToOwner() {
    Character* ch = character_current;
    if (script_operands[0] == 0) {
        ch->ownerSlotPlus1 = 0;
        return;
    }
    Character* owner = character_findById(script_operands[0]);
    if (owner == nullptr) return;
    if (script_operands[2] == 0) ch->childKeepsScale |= LINK_FREE;
    ch->carryPose = script_operands[1];
    if (script_operands[3] != 0) ch->childKeepsScale |= LINK_FADE;
    ch->ownerSlotPlus1 = (u8)(character_slotOf(owner) + 1);
}

void op_linkFlag() {
    Character* ch = character_current;
    ch->childKeepsScale = (u8)(script_operands[0] != 0 ? ch->childKeepsScale | LINK_ON : ch->childKeepsScale & ~LINK_ON);
}

// b != 0: the related character's guard timer, else the current one's.
void op_setGuardTimer() {
    Character* ch = character_current;
    if (script_operands[1] != 0) {
        if (ch->relatedSlot >= CHARACTER_SLOTS) return;
        ch = &characters[ch->relatedSlot];
    }
    ch->guardTimer = script_operands[0];
}

// ---- Headings and turn rates

// The turn rates keep their high bytes first: turnRates[0] and [2] are the
// first rate's high and low byte, [1] and [3] the second's.
static void turn_setRate(Character* ch, u16 v) {
    ch->turnRates[0] = (u8)(v >> 8);
    ch->turnRates[2] = (u8)v;
}

static void turn_setRateB(Character* ch, u16 v) {
    ch->turnRates[1] = (u8)(v >> 8);
    ch->turnRates[3] = (u8)v;
}

static u16 script_operandsAB() { return (u16)(script_operands[0] << 8 | script_operands[1]); }

static SpawnPathPoint const* target_pathPoint(s32 k) {
    s32 count = 0;
    const SpawnPathPoint* p = character_spawnPath(character_current->spawnIndex, &count);
    return p != nullptr && k < count ? &p[k] : nullptr;
}

void op_heading() {
    Character* ch = character_current;
    u16 v = script_operandsAB();
    switch (script_operands[2]) {
    case 0: ch->headingTarget = (s16)(ch->scriptHeading + v); break;
    case 1: ch->headingTarget = (s16)(ch->scriptHeading - v); break;
    case 2: ch->headingTarget = (s16)v; break;
    case 3: ch->scriptHeading = ch->heading = ch->headingTarget; break;
    case 4: {
        const SpawnPathPoint* pa = target_pathPoint(script_operands[0]);
        const SpawnPathPoint* pb = target_pathPoint(script_operands[1]);
        if (pa == nullptr || pb == nullptr) break;
        float a = math_atan2((float)(pb->x - pa->x), (float)(pb->z - pa->z));
        ch->headingTarget = (s16)((u16)math_truncToInt(a * 10430.378f) + script_operands[3] * 256 + 0x4000);
        break;
    }
    case 5: ch->headingTarget = (s16)port_traced_random_bits(); break;
    case 6: ch->headingTarget = ch->scriptHeading; break;
    case 7:
        if (ch->targetSlot < CHARACTER_SLOTS) ch->scriptHeading = (s16)(characters[ch->targetSlot].heading + v);
        break;
    case 8: ch->scriptHeading = ch->heading; break;
    default: break;
    }
}

void op_referenceFromHeading() { character_current->scriptHeading = character_current->heading; }
void op_referenceFromWanted() { character_current->scriptHeading = character_current->headingTarget; }

void op_setTurnRates() {
    turn_setRate(character_current, script_operandsAB());
    turn_setRateB(character_current, script_operandsAB());
}

// The second rate turns the rest of the way in a steps (a = 0 keeps it).
void op_turnInSteps() {
    Character* ch = character_current;
    if (script_operands[0] == 0) return;
    s32 diff = (s16)(ch->headingTarget - ch->heading);
    if (diff < 0) diff = -diff;
    turn_setRateB(ch, (u16)(diff / script_operands[0]));
}

void op_setTurnRate() {
    Character* ch = character_current;
    u8 high = script_operands[0];
    if (high == TURN_FROM_SPAWN) high = ch->spawnRecord != nullptr ? ch->spawnRecord->turnRate : 0;
    turn_setRate(ch, (u16)(high << 8));
    if (script_operands[2] != 0) ch->turnRates[0] = (u8)(ch->turnRates[0] + port_traced_random_bits() % script_operands[2]);
    switch (script_operands[3]) {
    case 1: turn_setRateB(ch, 0); break;
    case 2: turn_setRateB(ch, (u16)(script_operands[1] << 8)); break;
    default:
        if (script_operands[1] == 0) turn_setRateB(ch, (u16)(ch->turnRates[0] << 8));
        break;
    }
}

void op_setTurnWindow() { character_current->turnWindow = script_operandsAB(); }

void op_setTurnPreset() {
    character_current->turnPreset = (s8)script_operands[0];
    character_current->turnAnimSpeed = script_operands[1];
}
