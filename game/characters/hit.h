// What a hit does.
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "port.h"

// One 40-byte hit record; a kind's hit table is an array of them.
struct HitRecord {
    u8 reactionCode;      // 0: bits 0..6; bit 7 wins over the default record's code
    u8 bytes01[3];        // 1
    u32 soundWord;        // 4: played at the victim
    u8 impactHandler;     // 8: 0 take the default record's
    u8 strikeTurn;        // 9
    u8 reach;             // 10
    u8 byte11;            // 11
    s16 strikeHeight;     // 12
    u8 strikeRadius;      // 14
    u8 damage;            // 15: bits 0..3 damage, bit 5 hit flag 2, bit 6 keep the victim's heading
    u8 victimTurn;        // 16
    u8 bytes17[3];        // 17
    float pushSpeed;      // 20
    float verticalSpeed;  // 24
    float gravity;        // 28
    u8 brake;             // 32: tenths, copied to reactionBrake
    u8 byte33;            // 33
    u8 guard;             // 34: with bit 7, guardTimer = bits 0..5
    u8 byte35;            // 35
    u16 flags;            // 36
    u8 bytes38[2];        // 38
};
static_assert(sizeof(HitRecord) == 40);
static_assert(offsetof(HitRecord, soundWord) == 4);
static_assert(offsetof(HitRecord, strikeHeight) == 12);
static_assert(offsetof(HitRecord, pushSpeed) == 20);
static_assert(offsetof(HitRecord, gravity) == 28);
static_assert(offsetof(HitRecord, brake) == 32);
static_assert(offsetof(HitRecord, flags) == 36);

struct Character;

enum : s32 {
    HIT_DEFAULT_RECORDS = 68,      // the default hit table
    HIT_REACTION_PRESETS = 20,     // the reaction presets (death reactions)
    HIT_RULE_SETS = 56,            // reaction rule sets; 0 is none
    HIT_CODE_NO_REACTION = 39,     // a hit with this code runs no impact handler and no reaction
    HIT_COOLDOWN = 60,
};

// HitRecord::flags.
enum : u16 {
    HIT_NO_DAMAGE_WHILE_REACTING = 0x1,
    HIT_FLAG_80 = 0x2,
    HIT_KEEP_SCRIPT_WAIT = 0x4,
    HIT_REMEMBER_ATTACKER = 0x8,
    HIT_FACE_AWAY = 0x10,
    HIT_STUN_PLAYER = 0x40,
    HIT_BOX = 0x80,
    HIT_DROP_SCRIPT = 0x100,
    HIT_FLAG_20 = 0x200,
    HIT_FLAG_4 = 0x400,
    HIT_STAYS_ACTIVE = 0x800,
    HIT_MAY_HIT_SOURCE = 0x1000,
    HIT_NEEDS_SIGHT = 0x2000,
};

// The flags of character_hit (the low byte is the record index).
enum : s32 {
    HIT_USE_CURRENT_KIND = 0x10000,
    HIT_UNLESS_GUARDING = 0x20000,
    HIT_UNLESS_REACTING = 0x40000,
    HIT_WITH_RULES = 0x80000,
    HIT_EVEN_DEAD = 0x100000,
};

// One reaction rule (4 bytes): when the hit's reaction code matches (or,
// with bit 7 of action, differs) and the condition holds, the action decides.
struct HitRule {
    u8 condition;  // 0 always; 1/2 facing below/from a quarter turn; 3/4 reacting / not
    u8 code;
    s8 action;     // bits 0..6 the action; bit 7 inverts the code match
    u8 argument;
};
static_assert(sizeof(HitRule) == 4);

// A rule set: its count and its rules, tried in order.
struct HitRuleSet {
    u32 count;
    const HitRule* rules;
};


// The game data of the hits, installed by the game: the default table
// (HIT_DEFAULT_RECORDS records), the reaction presets and the rule sets. A
// table not installed is null: hits from it do nothing, rules not there do
// nothing. The impact handlers are the effects' CharacterImpactHooks.
extern const HitRecord* character_defaultHitTable;
extern const HitRecord* character_reactionPresets;
extern HitRuleSet character_hitRuleSets[HIT_RULE_SETS];
// The victim's reaction rule set (bits 0 to 6 of its byte); null for none (0)
// and for a number past the table.
const HitRuleSet* character_hitRuleSetOf(const Character* victim);
// The strike point of the attack being applied and the attacker's position
// of the last hit that asked to remember it, for the impact handlers.
extern float character_strikePoint[3];
extern float character_lastAttackerPosition[3];

// A hit on one victim by slot 25 standing in for the attacker; the mask of
// the slots hit (bit = slot), 0 when nothing happened.
s32 character_hit(Character* victim, s32 flags, s32 heading, s32 sourceSlot);
// Slot 25 attacks everybody around (x, y, z) with record `record` of the
// default table; the mask of the slots hit. sightFrom: the origin of the
// line-of-sight test (null: slot 25's position).
s32 character_attackAt(s32 record, s32 sourceSlot, s32 heading, s32 clearSlotPlus1, s32 x, s32 y, s32 z,
                       const Vec3f* sightFrom);
// The character's current attack (attack - 1) against all others.
s32 character_performAttack(Character* ch, s32 skipSlot);
// The first player's character (slots 0 to playerCount - 1) in use nearer
// than factor x speed / 2 and within +-window/2 of the heading target; -1.
s32 character_findPlayerAhead(Character* ch, s32 window, float factor);
// The nearest character in view of ch that it may strike: in use, alive,
// hittable, visible this frame, not skipSlot, within reach (200 when skipSlot
// is 254, else 3162), within window x 256 of ch's heading and 32 x 256 of
// `pitch` (units of 256), and not hidden by the world; one that is not
// reacting wins over one that is. Its slot (255 none); the angle to it in *angleOut.
s32 character_findTargetInView(Character* ch, s16* angleOut, s32 pitch, s32 skipSlot, s32 window);
// The victim's reaction rules decide what record `index` of `table` does.
s32 character_applyHitRules(Character* attacker, Character* victim, const HitRecord* table, s32 index,
                            s32 victimSlotPlus1, s32 mask, s32 damageMask);
// Applies record `index`: base[index] gives the kind of hit, override[index]
// its strength.
void character_applyHit(Character* attacker, Character* victim, const HitRecord* base, const HitRecord* override,
                        s32 index, s32 victimSlotPlus1, s32 damageMask);
// Starts the death reaction of reaction preset n.
void character_startReactionPreset(Character* ch, s32 n);
// The kind's hit table, or the default table.
const HitRecord* character_hitTable(const Character* ch);
// |angle from a to b - b's heading|, folded to 0..32768.
s32 character_facingDelta(const Character* a, const Character* b);
