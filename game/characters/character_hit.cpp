// Hits and attacks: a hit record applied by an attacker to a victim after the
// victim's reaction rules have had their say; a character's attack against
// everybody in reach; hits and attacks without an attacking character, for
// which slot 25 stands in.
#include "game/characters/hit.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "game/characters/character.h"
#include "game/characters/character_bounds.h"
#include "game/characters/character_kind.h"
#include "game/characters/character_kinds.h"
#include "game/characters/character_motion.h"
#include "game/characters/character_slots.h"
#include "game/characters/character_sounds.h"
#include "game/characters/reaction.h"
#include "game/collision/collision_ray.h"
#include "game/core/math_trig.h"
#include "game/core/object.h"
#include "game/Effects/Impact/impact_hooks.h"
#include "game/Effects/fxsprite.h"
#include "game/objects/rope.h"
#include "game/objects/weapons/explosion.h"
#include "game/Effects/Streamer/streamer.h"
#include "game/objects/fxpresets.h"
#include "game/Effects/Impact/shot_impact.h"
#include "game/Effects/Gunfire/spritefx_callbacks.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/lifecycle.h"
#include "port.h"
#include "game/frontend/setup.h"
#include "game/frontend/match_stats.h"
#include "game/frontend/msgbox.h"
#include "game/player/action.h"
#include "game/player/action_entries.h"
#include "game/sound/sound_character.h"
#include "port_ram.h"
#include "port/port_calltrace.h"

// Used for kinds that have no table, and as the source of strength in rule actions 5 to 7. While
// it is null, tableCount gives 0 records for it, so hits through it are dropped.
GAME_BSS2 const HitRecord* character_defaultHitTable;
GAME_BSS2 const HitRecord* character_reactionPresets;
GAME_BSS2 HitRuleSet character_hitRuleSets[HIT_RULE_SETS];
// Written just before each candidate's rules run, so impact hooks can read it. For box attacks it
// is the attacker's position raised by the strike height; the sideways offset is added only for
// round strikes.
GAME_BSS2 float character_strikePoint[3];
GAME_BSS2 float character_lastAttackerPosition[3];

namespace {

// The hit record's impact hook; one past the table or an empty entry does
// nothing, reported once.
void runImpactHook(u32 hook, Character* attacker, Character* victim, u8* code) {
    static bool reported;
    if (hook >= (u32)CHARACTER_IMPACT_HOOKS || CharacterImpactHooks[hook] == nullptr) {
        // An empty entry inside the table returns silently. Only an index past the end is logged,
        // and only the first time.
        if (hook >= (u32)CHARACTER_IMPACT_HOOKS && !reported)
            port_log("impact hook %u is past the %d hooks: no hook runs\n", (unsigned)hook, CHARACTER_IMPACT_HOOKS);
        reported |= hook >= (u32)CHARACTER_IMPACT_HOOKS;
        return;
    }
    // The hook gets the reaction code by address and may replace it. applyRecords reads the code
    // again afterwards, so the hook has to run before the contact report and the choice of
    // animation.
    CharacterImpactHooks[hook](attacker, victim, code);
}

constexpr u32 FLAGS_A_HIT_CLEAR = 1u << 6 | 1u << 18;  // cleared on a take-over
constexpr u32 FLAGS_B_PLAYERS_ONLY = 1u << 8;          // the attack only looks at slots 0 to 2
constexpr u32 FLAGS_B_HIT_CLEAR = 1u << 15 | 1u << 24;  // a player victim loses these
constexpr s32 ATTACKER_KIND_NO_TURN = 68;
constexpr s32 OBJECT_KINDS_END = 104;
constexpr s32 OBJECT_MSG_HIT = 2;
constexpr s32 HIT_SOUND_VOLUME = 28000;
constexpr s32 RULE_SOUND_VOLUME = 24000;
constexpr s32 PUSH_ANIMATION = 643;
constexpr u32 PUSH_SOUND = 0xFF0102E2;
constexpr s32 PUSHED_ATTACKER_SCRIPT = 13;
constexpr u8 NO_SLOT = 255;

// The victim's bit in a mask.
u32 bitOf(s32 slotPlus1) { return 1u << (slotPlus1 - 1); }

// The header lies KIND_BEHAVIOUR_HEADER bytes in front of the address that kindBehaviours stores.
// An invalid kind or an empty entry gives null, which callers must check.
const CharacterBehaviourHeader* behaviourOf(s32 kind) {
    if (!character_isKind(kind) || kindBehaviours[kind] == nullptr) return nullptr;
    return (const CharacterBehaviourHeader*)((const u8*)kindBehaviours[kind] - KIND_BEHAVIOUR_HEADER);
}

// How many records the table holds: the default table its fixed count; a
// kind's table ends where its reaction table begins when that follows it
// (otherwise its end is not known and any byte index is taken).
s32 tableCount(const HitRecord* table, const Character* attacker) {
    if (table == nullptr) return 0;
    if (table == character_defaultHitTable) return HIT_DEFAULT_RECORDS;
    // Both characters are tried because a hit can borrow the current character's table:
    // character_hit does so with HIT_USE_CURRENT_KIND while the attacker is the overflow slot.
    for (const Character* ch : {attacker, (const Character*)character_current}) {
        const CharacterBehaviourHeader* h = ch != nullptr ? behaviourOf(ch->kind) : nullptr;
        if (h == nullptr || h->hitTable != (u32)(uintptr_t)table) continue;
        if (h->reactionTable > h->hitTable) return (s32)((h->reactionTable - h->hitTable) / sizeof(HitRecord));
        break;
    }
    return 256;
}

// This also rejects attack 0: performAttack subtracts 1 from the one-based attack number, so
// having no attack arrives here as -1.
bool inTable(const HitRecord* table, const Character* attacker, s32 index) {
    return index >= 0 && index < tableCount(table, attacker);
}

// A sound word played in the current character's sound channel A.
void playInChannelA(u32 word) {
    if (word == 0) return;
    action_argument = word;
    action_playSoundChannelA();
}

// The slot of the character the attacker acts for: its source, or the
// character being updated.
s32 sourceSlotOf(const Character* attacker) {
    // relatedSlot is one-based so that 0 can mean no source: 3 gives slot 2, and 0 gives the
    // current slot.
    return attacker->relatedSlot != 0 ? attacker->relatedSlot - 1 : character_currentSlot;
}

// A player victim lets go of what it holds and leaves the character it rides.
void loosenPlayerVictim(Character* victim) {
    {
        const CharacterScope current(victim, character_slotOf(victim));
        character_runAnimationEvents(victim, 1, 800.0f);
    }
    victim->flagsB &= ~FLAGS_B_HIT_CLEAR;
    rope_releaseCharacter(victim);
    victim->propContact = 0;

    if (victim->ownerSlotPlus1 == 0 || victim->ownerSlotPlus1 > CHARACTER_SLOTS) return;
    Character* owner = &characters[victim->ownerSlotPlus1 - 1];
    s32 script = 0;
    if (owner->kind == 12) {
        script = 15;
    } else if (owner->kind == 138 || owner->kind == 35) {
        bool throwsOff = game_multiplayer && victim->velY > 30.0f;
        // Reads the health and velY that applyRecords has just written, so the call must come
        // after both. A living rider on these two kinds stays mounted unless the game is
        // multiplayer and the hit throws it upward faster than 30.
        if (victim->health != 0 && !throwsOff) return;  // keeps its rider
        script = owner->kind == 138 ? 1 : 10;
    }
    if (script != 0) {
        owner->scriptId = (u8)script;
        owner->script = nullptr;
    }
    owner->carrying = 0;
    victim->reactionRuleSet = 0;
    victim->ownerSlotPlus1 = 0;
}

// The hit itself: A (the base record) says what kind of hit it is, B (the
// override) how strong it is.
void applyRecords(Character* attacker, Character* victim, const HitRecord* a, const HitRecord* b, s32 victimSlotPlus1,
                  s32 damageMask) {
    // Bit 0x80 marks an override code as present. With override 0x85 the code is 5; with override
    // 0x05 and base 0x03 the bit is missing and the code is 3.
    u8 code = (b->reactionCode & 0x80) ? b->reactionCode & 0x7F : a->reactionCode & 0x7F;
    victim->hitFlags = 0;
    // Only the damage is dropped here: the push, turn, sound and reaction still follow.
    if ((a->flags & HIT_NO_DAMAGE_WHILE_REACTING) && victim->reactionTimer != 0) damageMask = 0;

    if (!(b->damage & 0x40)) {
        s32 turn;
        // Facing away uses the direction from attacker to victim. Otherwise victimTurn is added to
        // the attacker's target heading in steps of 256 heading units, so 64 is a quarter turn.
        if (a->flags & HIT_FACE_AWAY)
            turn = math_angleOfVector(victim->posX - attacker->posX, attacker->posZ - victim->posZ);
        else
            turn = attacker->headingTarget + (b->victimTurn << 8);
        if (attacker->kind == ATTACKER_KIND_NO_TURN) turn = 0;
        victim->headingTarget = (s16)turn;
    }

    if ((a->damage | b->damage) & 0x20) victim->hitFlags |= 2;
    victim->reactionBrake = b->brake;
    victim->velY = b->verticalSpeed;
    victim->speed = b->pushSpeed;
    victim->gravity = b->gravity;
    // The low nibble is the damage; bits 0x20 and 0x40 of the same byte are flags. The mask cuts
    // it further: character_hit passes 7, which turns 12 into 4, while performAttack passes 15 and
    // keeps 12.
    s32 damage = b->damage & 0x0F & damageMask;
    victim->health = (u8)(victim->health > damage ? victim->health - damage : 0);

    if (victim->classId == CHARACTER_CLASS_PLAYER) loosenPlayerVictim(victim);

    if (code != HIT_CODE_NO_REACTION) {
        runImpactHook(b->impactHandler != 0 ? b->impactHandler : a->impactHandler, attacker, victim, &code);
    }
    if (game_multiplayer) frontend_characterContact(attacker, victim, code);

    struct {
        Character* ch;
        u32 id;
    } message = {attacker, attacker->id};
    object_sendToKindRange(0, OBJECT_KINDS_END, &message, OBJECT_MSG_HIT);
    message = {victim, victim->id};
    object_sendToKindRange(0, OBJECT_KINDS_END, &message, OBJECT_MSG_HIT);

    u32 word = a->soundWord != 0 ? a->soundWord : b->soundWord;
    if (word != 0 && character_resolveSoundId(victim, &word, SOUND_TEST_CHANNEL_A) != 0)
        sound_playAtCharacter((s32)(word & 0xFFFF), victim, HIT_SOUND_VOLUME, 300, 1800);

    attacker->hitCooldown = HIT_COOLDOWN;
    if (!(victim->classId == CHARACTER_CLASS_PLAYER && game_multiplayer)) {
        victim->scriptWait = 0;
        if (a->flags & HIT_DROP_SCRIPT) victim->script = nullptr;
    }
    victim->attack = 0;
    // Bit 0x80 marks the byte as set, so slot 0 differs from nobody: slot 4 is stored as 0x84.
    // sourceSlotOf credits the character behind the attack when the attacker is only the overflow
    // slot.
    victim->lastAttacker = (u8)(0x80 | sourceSlotOf(attacker));
    attacker->lastVictim = (u8)(0x80 | (victimSlotPlus1 - 1));

    if (code != HIT_CODE_NO_REACTION) {
        if ((a->flags & HIT_STUN_PLAYER) && victim->classId == CHARACTER_CLASS_PLAYER) {
            // The stun value goes to the player's behaviour record.
        } else {
            // The victim's own override wins over the records and over the hook's choice, but the
            // hook and the contact report have already seen the earlier code.
            if (victim->reactionOverride != 0) code = victim->reactionOverride;
            victim->reactionTimer = 254;
            victim->reactionStage = 0;
            victim->animKey = (u8)character_findAnimKey(code, victim);
            victim->animId = -1;
            character_playAnimKey(victimSlotPlus1 - 1, victim);
        }
        if (a->flags & HIT_FLAG_20) victim->hitFlags |= 0x20;
        if (a->flags & HIT_REMEMBER_ATTACKER) {
            character_lastAttackerPosition[0] = attacker->posX;
            character_lastAttackerPosition[1] = attacker->posY;
            character_lastAttackerPosition[2] = attacker->posZ;
            victim->hitFlags |= 0x40;
        }
        if (a->flags & HIT_FLAG_80) victim->hitFlags |= 0x80;
        if ((a->flags | b->flags) & HIT_FLAG_4) victim->hitFlags |= 4;
        if (victim->velY > 0.0f) victim->posY += 0.1f;
    }
    // Bit 0x80 switches the guard on and the low six bits give its length, so 0x9E means 30.
    // performAttack passes over a candidate while its guardTimer is nonzero.
    if (a->guard & 0x80) victim->guardTimer = a->guard & 0x3F;
}

// Whether the world hides the candidate from the attacker.
bool sightBlocked(Character* attacker, Character* candidate) {
    float from[3];
    if (attacker->sightOrigin != nullptr) {
        const Vec3f* o = (const Vec3f*)attacker->sightOrigin;
        from[0] = o->x, from[1] = o->y, from[2] = o->z;
    } else {
        s16 eye = 0;
        character_getBounds(attacker, &eye, nullptr, nullptr);
        from[0] = attacker->posX, from[1] = attacker->posY + eye * 0.5f, from[2] = attacker->posZ;
    }
    float raise = candidate->brain != nullptr ? candidate->brain->bounds[0] * 0.5f : 20.0f;
    float dx = candidate->posX - from[0], dy = candidate->posY + raise - from[1], dz = candidate->posZ - from[2];
    float distance = 0.0f;
    if (!port_traced_cast_ray(from[0], from[1], from[2], dx, dy, dz, nullptr, nullptr, nullptr, nullptr, nullptr,
                                &distance, nullptr, nullptr, 0.0f))
        return false;
    // A wall behind the candidate does not block: the ray's hit must be nearer than the candidate.
    // Comparing squares avoids a square root.
    return distance * distance < dx * dx + dy * dy + dz * dz;
}

}  // namespace

const HitRuleSet* character_hitRuleSetOf(const Character* victim) {
    const s32 set = victim->reactionRuleSet & 0x7F;
    // The byte reaches 127; the game's data has sets 1 to 55 only.
    return set != 0 && set < HIT_RULE_SETS ? &character_hitRuleSets[set] : nullptr;
}

const HitRecord* character_hitTable(const Character* ch) {
    const CharacterBehaviourHeader* h = behaviourOf(ch->kind);
    if (h == nullptr || h->hitTable == 0) return character_defaultHitTable;
    return (const HitRecord*)(uintptr_t)h->hitTable;
}

// The angle runs from a to b and is compared with b's heading, so 0 means a is directly behind b.
// The cast to s16 wraps the difference: 30000 against -30000 gives 60000, which becomes -5536 and
// returns 5536.
s32 character_facingDelta(const Character* a, const Character* b) {
    s32 angle = math_angleOfVector(b->posX - a->posX, a->posZ - b->posZ);
    s32 d = (s16)(angle - b->heading);
    return d < 0 ? -d : d;
}

void character_applyHit(Character* attacker, Character* victim, const HitRecord* base, const HitRecord* override,
                        s32 index, s32 victimSlotPlus1, s32 damageMask) {
    // Both tables are tested with the same index. If either lacks it, nothing is applied and the
    // caller gets no sign of that.
    if (!inTable(base, attacker, index) || !inTable(override, attacker, index)) return;
    applyRecords(attacker, victim, &base[index], &override[index], victimSlotPlus1, damageMask);
}

// Goes through the victim's rules in order; the first that matches and can be carried out decides.
// Returns mask with the victim's bit added when the hit counts, or mask unchanged when the rule
// turned it away.
s32 character_applyHitRules(Character* attacker, Character* victim, const HitRecord* table, s32 index,
                            s32 victimSlotPlus1, s32 mask, s32 damageMask) {
    if (!inTable(table, attacker, index)) return mask;
    const HitRecord* given = &table[index];
    const s32 hitMask = mask | (s32)bitOf(victimSlotPlus1);
    auto applyOwn = [&](s32 i, s32 dmask) {
        applyRecords(attacker, victim, &table[i], &table[i], victimSlotPlus1, dmask);
        return hitMask;
    };
    // Keeps the given record for the kind of hit and takes the strength from the default table.
    auto applyWithDefault = [&](s32 i, s32 dmask) {
        applyRecords(attacker, victim, given, &character_defaultHitTable[i], victimSlotPlus1, dmask);
        return hitMask;
    };

    const HitRuleSet* rules = character_hitRuleSetOf(victim);
    u32 count = rules != nullptr && rules->rules != nullptr ? rules->count : 0;
    for (u32 r = 0; r < count; r++) {
        const HitRule* rule = &rules->rules[r];
        bool match = (given->reactionCode & 0x7F) == rule->code;
        // Bit 0x80 turns the comparison round, so the rule covers every reaction code except its
        // own.
        if (rule->action & 0x80) match = !match;
        if (!match) continue;
        switch (rule->condition) {
        case 0: break;
        // Condition 1 wants the attacker behind the victim and condition 2 in front, split at a
        // quarter turn. A difference of exactly 16384 satisfies both.
        case 1: if (character_facingDelta(attacker, victim) >= 16385) continue; break;
        case 2: if (character_facingDelta(attacker, victim) < 16384) continue; break;
        case 3: if (victim->reactionTimer == 0) continue; break;
        case 4: if (victim->reactionTimer != 0) continue; break;
        default: continue;
        }
        const s32 arg = rule->argument;
        // A rule whose argument lies outside its table is skipped, so later rules still get their
        // chance. Actions 0, 1, 2 and 4 index the attacker's table, 5 to 7 the default one.
        const bool ownArg = inTable(table, attacker, arg);
        const bool defaultArg = character_defaultHitTable != nullptr && arg < HIT_DEFAULT_RECORDS;
        switch (rule->action & 0x7F) {
        case 0:
        case 1: {
            if (!ownArg) continue;
            s32 a = math_angleOfVector(victim->posX - attacker->posX, attacker->posZ - victim->posZ);
            // With heading 0, angle 0 gives 0x4000 >> 15 = 0 and angle 0x8000 gives 0xC000 >> 15 =
            // 1. When the side equals the action number the rule's record is used, otherwise the
            // given one.
            s32 side = ((a & 0xFFFF) + 0x4000 - (u16)victim->heading) >> 15;
            return applyOwn(side == (rule->action & 0x7F) ? arg : index, damageMask);
        }
        case 2:
            if (!ownArg) continue;
            return applyOwn(arg, damageMask);
        case 3: return mask;
        case 4:
            // Argument 255 keeps the given record. A damage mask of 0 leaves the push and the
            // reaction but costs no health.
            if (arg == 255) return applyOwn(index, 0);
            if (!ownArg) continue;
            return applyOwn(arg, 0);
        case 5:
            if (!defaultArg) continue;
            return applyWithDefault(arg, damageMask);
        case 6:
            if (!defaultArg) continue;
            return applyWithDefault(arg, 0);
        case 7:
            // Only a hit that would kill gets through: health 3 against damage 4 does, health 5
            // moves on to the next rule. Health is set to 0 first, because the default record's
            // own damage might be too small to kill.
            if (!defaultArg || victim->health > (given->damage & 0x0F & damageMask)) continue;
            victim->health = 0;
            return applyWithDefault(arg, damageMask);
        // Starts a script in place of the reaction. applyRecords is bypassed, so the attacker's
        // cooldown and lastVictim are set here by hand, and the victim loses no health.
        case 8:
            attacker->hitCooldown = HIT_COOLDOWN;
            attacker->lastVictim = (u8)(0x80 | (victimSlotPlus1 - 1));
            victim->flagsA &= ~FLAGS_A_HIT_CLEAR;
            victim->animEvents = nullptr;
            victim->script = nullptr;
            victim->attack = 0;
            victim->soundCodeB = 1;
            victim->scriptId = (u8)arg;
            playInChannelA(given->soundWord);
            return hitMask;
        case 9: return applyOwn(index, damageMask);
        case 10:
            // A victim in this animation is pushed along the attacker's heading and does not count
            // as hit. Clearing the attack makes the next index in performAttack -1, which ends its
            // search.
            if (victim->animId == PUSH_ANIMATION) {
                victim->speed = 25.0f;
                victim->heading = victim->headingTarget = attacker->heading;
                playInChannelA(PUSH_SOUND);
                attacker->attack = 0;
                attacker->script = nullptr;
                attacker->scriptId = PUSHED_ATTACKER_SCRIPT;
                return mask;
            }
            return applyOwn(index, damageMask);
        case 11:
            if (victim->heightAboveGround > 8.0f) return mask;
            return applyOwn(index, damageMask);
        case 12:
            if (victim->heightAboveGround == 0.0f) attacker->attack = 0;
            return mask;
        case 13: {
            playInChannelA(given->soundWord);
            u8 code = given->reactionCode & 0x7F;
            // The code is a local copy, so a change made by the hook has no effect here. Sound and
            // hook run without damage or reaction, yet the victim counts as hit.
            runImpactHook(given->impactHandler, attacker, victim, &code);
            u32 word = victim->ruleSound;
            if (word != 0 && character_resolveSoundId(attacker, &word, SOUND_TEST_CHANNEL_A) != 0)
                character_playSoundAtVolume((s32)(word & 0xFFFF), victim, RULE_SOUND_VOLUME);
            return hitMask;
        }
        default: continue;
        }
    }
    return applyOwn(index, damageMask);
}

s32 character_hit(Character* victim, s32 flags, s32 heading, s32 sourceSlot) {
    if (cutscene_running) return 0;
    if ((flags & HIT_UNLESS_GUARDING) && victim->guardTimer != 0) return 0;
    if ((flags & HIT_UNLESS_REACTING) && victim->reactionTimer != 0) return 0;
    if (victim->health == 0 && !(flags & HIT_EVEN_DEAD)) return 0;

    Character* stand = &characters[CHARACTER_OVERFLOW_SLOT];
    stand->headingTarget = stand->heading = (s16)heading;
    stand->relatedSlot = (u8)(sourceSlot + 1);

    const HitRecord* table =
        (flags & HIT_USE_CURRENT_KIND) ? character_hitTable(character_current) : character_defaultHitTable;
    s32 index = flags & 0xFF;
    s32 slotPlus1 = character_slotOf(victim) + 1;
    if (flags & HIT_WITH_RULES) return character_applyHitRules(stand, victim, table, index, slotPlus1, 0, 7);
    // Checked here as well because character_applyHit returns nothing: without this a dropped hit
    // would still be reported with the victim's bit.
    if (!inTable(table, stand, index)) return 0;
    character_applyHit(stand, victim, table, table, index, slotPlus1, 7);
    return (s32)bitOf(slotPlus1);
}

s32 character_attackAt(s32 record, s32 sourceSlot, s32 heading, s32 clearSlotPlus1, s32 x, s32 y, s32 z,
                       const Vec3f* sightFrom) {
    Character* stand = &characters[CHARACTER_OVERFLOW_SLOT];
    memset(stand, 0, sizeof *stand);
    stand->kind = 255;
    stand->posX = (float)x, stand->posY = (float)y, stand->posZ = (float)z;
    // performAttack subtracts 1 again, so record 0 has to be stored as 1.
    stand->attack = (u8)(record + 1);
    stand->attackTimer = 100.0f;
    // Sets the direction by which victims are turned. heading stays 0 from the memset, and that is
    // what the strike test uses.
    stand->headingTarget = (s16)heading;
    stand->relatedSlot = (u8)(sourceSlot + 1);
    stand->carriedBy = (u8)clearSlotPlus1;
    stand->sightOrigin = (void*)sightFrom;
    // Half scale halves the strike distances: a radius value of 10 becomes 10 * 4 * 0.5 = 20.
    stand->scaleX = stand->scaleY = 0.5f;

    s32 mask;
    {
        const CharacterScope current(stand, CHARACTER_OVERFLOW_SLOT);
        mask = character_performAttack(stand, CHARACTER_OVERFLOW_SLOT);
    }
    stand->sightOrigin = nullptr;  // the caller's point does not outlive the call
    return mask;
}

// Tests the active attack against the searched slots and sends those in reach through the rules.
// The attack is ended after the loop, so one swing can hit several victims in the same call.
// Returns one bit per victim that counted.
s32 character_performAttack(Character* ch, s32 skipSlot) {
    // A timer of 254 or more does not run down here, so such an attack lasts until a hit or other
    // code ends it.
    if (ch->attackTimer < 254.0f) {
        ch->attackTimer -= character_frameFactor;
        if (ch->attackTimer < 0.0f) {
            ch->attack = 0;
            return 0;
        }
    }
    if (cutscene_running) return 0;
    const HitRecord* table = character_hitTable(ch);
    s32 index = ch->attack - 1;
    if (!inTable(table, ch, index)) return 0;
    const HitRecord* rec = &table[index];
    const bool box = (rec->flags & HIT_BOX) != 0;

    float strike[3] = {ch->posX, ch->posY + rec->strikeHeight * 4 * ch->scaleY, ch->posZ};
    float radius = 0.0f;
    if (!box) {
        float offset[3];
        // Height and radius count in units of 4 and reach in units of 8, before scale: reach 10 at
        // scale 1 puts the centre 80 away. strikeTurn swings it off the heading in steps of 256.
        math_polarOffset(offset, ch->heading + (rec->strikeTurn << 8), 0.0f, rec->reach * 8 * ch->scaleX);
        strike[0] += offset[0], strike[1] += offset[1], strike[2] += offset[2];
        radius = rec->strikeRadius * 4 * ch->scaleX;
    }

    s32 mask = 0;
    s32 last = (ch->flagsB & FLAGS_B_PLAYERS_ONLY) ? 3 : CHARACTER_SEARCH_SLOTS;
    for (s32 slot = 0; slot < last; slot++) {
        Character* cand = &characters[slot];
        if (cand == ch || cand->classId == 0 || slot == skipSlot || cand->health == 0 || cand->guardTimer != 0)
            continue;
        if (slot == ch->relatedSlot - 1 && !(rec->flags & HIT_MAY_HIT_SOURCE)) continue;
        float cx = cand->posX, cz = cand->posZ;
        if (cand->bodyCentreOffset[0] != 0 || cand->bodyCentreOffset[1] != 0) {
            float oz;
            cx += math_offsetByHeading(&oz, cand->headingDeg, cand->bodyCentreOffset[0], cand->bodyCentreOffset[1],
                                       1.0f);
            cz += oz;
        }
        float centreY = cand->posY + cand->bodyCentreY;
        // Box records give the fields other meanings: strikeRadius is a signed sideways shift,
        // strikeTurn the half width and reach the half depth, in units of 5. The depth test is
        // symmetric, so the box extends as far behind the attacker as in front.
        if (box) {
            float dx = cx - ch->posX, dz = cz - ch->posZ;
            float a = (90.0f - ch->headingDeg) * MATH_DEG_TO_RAD;
            float s = math_sinf(a), c = math_cosf(a);
            float lateral = dz * s + dx * c - (s8)rec->strikeRadius * 5 * ch->scaleX;
            float forward = dz * c - dx * s;
            float halfWidth = cand->bodyRadius + ch->scaleX * rec->strikeTurn * 5;
            float depth = cand->bodyRadius + ch->scaleX * rec->reach * 5;
            float dy = strike[1] - centreY;
            if (!(lateral > -halfWidth && lateral < halfWidth)) continue;
            if (!(forward > -depth && forward < depth)) continue;
            if (!(dy > -(cand->bodyHeight + 25) && dy < cand->bodyHeight + 25)) continue;
        } else {
            // A body without height cannot be struck by a round attack, and this test keeps A / H
            // below from dividing by zero.
            if (cand->bodyHeight == 0) continue;
            float r = radius, A = cand->bodyRadius, H = cand->bodyHeight;
            float dx = strike[0] - cx, dy = strike[1] - centreY, dz = strike[2] - cz;
            // Scales the vertical distance so that an upright ellipsoid can be tested as a sphere.
            // The factor equals (r + A) / (r + H), giving a reach of r + A sideways and r + H up.
            // With r 20, A 20 and H 60 it is 0.5, so 40 sideways matches 80 up.
            float e = H / (r + H);
            float sdy = (1.0f - e + (A / H) * e) * dy;
            if (!((r + A) * (r + A) > sdy * sdy + dx * dx + dz * dz)) continue;
        }
        if ((rec->flags & HIT_NEEDS_SIGHT) && slot + 1 != ch->carriedBy && sightBlocked(ch, cand)) continue;

        character_strikePoint[0] = strike[0], character_strikePoint[1] = strike[1], character_strikePoint[2] = strike[2];
        mask = character_applyHitRules(ch, cand, table, index, slot + 1, mask, 15);
        // Read again because a rule can end the attack and a hook can change it. Attack 0 gives -1
        // and stops the search, while rec still holds the first record for the checks after the
        // loop.
        index = ch->attack - 1;
        if (!inTable(table, ch, index)) break;
    }

    if (mask != 0) {
        u8 victim = ch->lastVictim & 0x7F;
        if (victim < CHARACTER_SLOTS && characters[victim].playerNumber != NO_SLOT && ch->playerHitScript != 0) {
            ch->scriptId = ch->playerHitScript;
            ch->script = nullptr;
        }
        if (!(rec->flags & HIT_KEEP_SCRIPT_WAIT)) ch->scriptWait = 0;
        if (!(rec->flags & HIT_STAYS_ACTIVE)) ch->attack = 0;
    }
    return mask;
}

void character_startReactionPreset(Character* ch, s32 n) {
    if (character_reactionPresets == nullptr || n < 0 || n >= HIT_REACTION_PRESETS) return;
    const HitRecord* preset = &character_reactionPresets[n];
    ch->speed = preset->pushSpeed;
    ch->velY = preset->verticalSpeed;
    ch->gravity = preset->gravity;
    ch->reactionTimer = 254;
    ch->reactionStage = 0;
    // deathReaction supplies the reaction code and is then set to 255, so it serves one start
    // only. The animation is played for character_currentSlot, so ch must be the current
    // character.
    ch->animKey = (u8)character_findAnimKey(ch->deathReaction & 0x7F, ch);
    ch->deathReaction = 255;
    character_playAnimKey(character_currentSlot, ch);
}

namespace {

constexpr u32 B_HITTABLE = 1u << 6;
constexpr s32 TARGET_NONE = 255;
constexpr s32 TARGET_SKIP_NEAR = 254;  // a skip slot that also shortens the reach
constexpr float TARGET_REACH_NEAR = 200.0f;
constexpr float TARGET_REACH = 3162.0f;
constexpr s32 TARGET_PITCH_WINDOW = 32;  // units of 256
constexpr float TARGET_EYE_RISE = 80.0f;

// Whether the world hides `to` from 80 above `from` (both raised alike).
bool targetHidden(const Character* from, const Character* to) {
    const float dx = to->posX - from->posX, dy = to->posY - from->posY, dz = to->posZ - from->posZ;
    float distance = 0.0f;
    if (!port_traced_cast_ray(from->posX, from->posY + TARGET_EYE_RISE, from->posZ, dx, dy, dz, nullptr, nullptr,
                              nullptr, nullptr, nullptr, &distance, nullptr, nullptr, 0.0f))
        return false;
    return distance * distance < dx * dx + dy * dy + dz * dz;
}

}  // namespace

// Targets that are not reacting come before those that are, and within each group the nearest
// wins. The ray cast runs last, only for candidates that pass the rest. angleOut is written only
// when a target is found; otherwise the result is 255.
s32 character_findTargetInView(Character* ch, s16* angleOut, s32 pitch, s32 skipSlot, s32 window) {
    const float reach = skipSlot == TARGET_SKIP_NEAR ? TARGET_REACH_NEAR : TARGET_REACH;
    s32 best = TARGET_NONE;
    bool bestReacting = true;
    float bestSq = 0.0f;
    s16 bestAngle = 0;
    for (s32 slot = 0; slot < CHARACTER_SEARCH_SLOTS; slot++) {
        Character* c = &characters[slot];
        if (c == ch || slot == skipSlot || c->classId == 0 || c->health == 0) continue;
        if (!(c->flagsB & B_HITTABLE) || !(c->visibility & 1)) continue;
        const float dx = c->posX - ch->posX, dy = c->posY - ch->posY, dz = c->posZ - ch->posZ;
        const float horizontalSq = dx * dx + dz * dz;
        const float sq = horizontalSq + dy * dy;
        if (sq >= reach * reach) continue;
        const bool reacting = c->reactionTimer != 0;
        // A target that is not reacting wins over a nearer one that is.
        if (best != TARGET_NONE && (reacting && !bestReacting)) continue;
        if (best != TARGET_NONE && reacting == bestReacting && sq >= bestSq) continue;
        const s16 angle = (s16)math_angleOfVector(dx, -dz);
        const s32 off = (s16)(angle - ch->heading);
        // window counts in steps of 256 heading units to each side, so 32 allows 8192, or 45
        // degrees, left and right.
        if (off < -window * 256 || off > window * 256) continue;
        // 10430.378 is 32768 / pi and turns radians into heading units; the shift leaves steps of
        // 256. A target 45 degrees up gives 8192 >> 8 = 32, and pitch must be in the same units.
        const s32 elevation = (s16)(s32)(math_atan2(dy, sqrtf(horizontalSq)) * 10430.378f) >> 8;
        const s32 pitchOff = (s8)(elevation - pitch);
        if (pitchOff < -TARGET_PITCH_WINDOW || pitchOff > TARGET_PITCH_WINDOW) continue;
        if (targetHidden(ch, c)) continue;
        best = slot;
        bestReacting = reacting;
        bestSq = sq;
        bestAngle = angle;
    }
    if (best != TARGET_NONE && angleOut != nullptr) *angleOut = bestAngle;
    return best;
}

// Returns the first player in slot order, not the nearest, or -1. Height is ignored.
s32 character_findPlayerAhead(Character* ch, s32 window, float factor) {
    // The reach grows with speed: speed 20 and factor 3 give 30. At speed 0 it is 0 and nobody
    // qualifies.
    const float reach = factor * ch->speed / 2.0f;
    for (s32 slot = 0; slot < playerCount && slot < CHARACTER_SLOTS; slot++) {
        const Character* p = &characters[slot];
        if (p->classId == 0 || p == ch) continue;
        float dx = p->posX - ch->posX, dz = p->posZ - ch->posZ;
        if (dx * dx + dz * dz >= reach * reach) continue;
        // Measured from headingTarget, not heading. Unlike in character_findTargetInView, window
        // is the full width in plain heading units, half to each side.
        s16 off = (s16)(math_angleOfVector(dx, -dz) - ch->headingTarget);
        if (off >= -window / 2 && off <= window / 2) return slot;
    }
    return -1;
}
