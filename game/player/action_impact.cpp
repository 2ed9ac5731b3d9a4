// The movement reactions among the character impact hooks: what a hit
// between two characters does to their motion and links (a spent missile
// sticks in its victim, a grab, a push, a recoil, a script handed to the
// attacker, an outright kill). They run with the hit's current character.
#include "game/player/action_impact.h"

#include <cmath>

#include "game/characters/character.h"
#include "game/characters/character_event_fields.h"
#include "game/characters/character_motion.h"
#include "game/characters/character_slots.h"
#include "game/objects/moneyfx.h"
#include "game/characters/character_spawn.h"
#include "game/characters/character_face.h"
#include "game/characters/character_look.h"
#include "game/characters/character_fade.h"
#include "game/characters/character_route.h"
#include "game/characters/character_status.h"
#include "game/characters/character_death.h"
#include "game/characters/hit.h"
#include "game/collision/collision_ground.h"
#include "game/core/geometry.h"
#include "game/core/math_trig.h"
#include "game/Effects/Impact/impact_hooks.h"
#include "game/Effects/FlatEffect/flatfx.h"
#include "game/Effects/Ambient/ambient.h"
#include "game/objects/burst_family.h"
#include "game/objects/spritefx.h"
#include "game/levels/attachment.h"
#include "game/levels/cast.h"
#include "game/levels/effect_objects.h"
#include "game/particles/charfire.h"
#include "game/particles/charfx.h"
#include "game/particles/charkind.h"
#include "game/particles/particle_presets.h"
#include "port.h"
#include "game/player/action.h"

enum : s32 {
    CLASS_PLAYER = 1,
    CLASS_MARKED = 25,
    RULES_GROUND_MARK = 5,
    CHIPS_PRESET = 22,
    SMOKE_TIME = 180,
    SMOKE_FIRE_KIND = 11,
    GRAB_GUARD_ATTACKER = 255,
    GRAB_GUARD_VICTIM = 200,
    LINK_FREE = 0x4,
    KIND_GRABS_HIGH = 142,
    KIND_SKIPS_EVENTS = 136,
    SKIP_COOLDOWN_MOST = 54,
    KIND_UNKILLABLE = 83,
    DEATH_KIND_FATAL = 8,
    MISSILE_BURSTS = 17,
    STICK_JOINT = 12,
    MARK_GROWTH = 16,
    MARK_LIFE = 20,
};
static const float PUSH_CENTRE_X = -2641.0f;
static const float PUSH_CENTRE_Z = 3039.0f;

// The grab: the current character's target hangs from its joint `joint`.
static void impact_grab(Character* attacker, Character* victim, s32 joint, u32 argument) {
    attacker->guardTimer = GRAB_GUARD_ATTACKER;
    victim->guardTimer = GRAB_GUARD_VICTIM;
    action_argument = argument;
    u8 t = character_current->targetSlot;
    if (t >= CHARACTER_SLOTS) return;
    Character* g = &characters[t];
    g->ownerSlotPlus1 = (u8)(character_currentSlot + 1);
    g->carryPose = (u32)joint;
    g->childKeepsScale = LINK_FREE;
}

void mvmt_imp_none(Character*, Character*, u8*) {}

void mvmt_imp_ground_mark(Character*, Character* victim, u8*) {
    if ((victim->reactionRuleSet & 0x7F) != RULES_GROUND_MARK) return;
    GroundHit ground;
    collision_loadCharacterGround(&ground, victim);
    burst_chipsAtPoint(character_strikePoint, &ground, CHIPS_PRESET, 1, 255, 0);
}

// The model each sticking missile kind leaves in its victim (0: it does not stick).
static s32 impact_stuckModel(u16 kind) {
    switch (kind) {
    case 2: return 42;
    case 18: return 47;
    case 3: return 57;
    case 6: return 81;
    default: return 0;
    }
}

void mvmt_imp_stick_missile(Character* attacker, Character* victim, u8* hitKind) {
    u16 kind = character_events(attacker)->variantKind;
    if (kind == MISSILE_BURSTS) impact_surfaceBurstB(attacker, victim, hitKind);
    s32 model = impact_stuckModel(kind);
    if (model != 0) {
        if (victim->health == 0) attach_toJoint(attacker, victim, model, STICK_JOINT, 1, 0);
        attacker->health = 0;
    }
    if (victim->classId == CLASS_MARKED) {
        float a = math_atan2(attacker->velY, attacker->speed);
        s32 angleA = (s32)(256.0f - 40.7437f * a);
        s32 angleB = 192 - ((u16)attacker->scriptHeading >> 8);
        flatfx_createTurned(angleA, angleB, (s32)attacker->posX, (s32)attacker->posY, (s32)attacker->posZ, MARK_GROWTH,
                            MARK_LIFE, 0, 255, 0);
    }
}

void mvmt_imp_flag_attacker(Character* attacker, Character*, u8*) { attacker->scriptVar[1] = 1; }

void mvmt_imp_set_up_smoke(Character*, Character* victim, u8*) {
    spritefx_presetSmokeAtCharacter(character_slotOf(victim), SMOKE_TIME, 255, 0);
    charfire_start(victim, SMOKE_FIRE_KIND, 0, 1, 255, 0, "mvmt_imp_set_up_smoke");
}

void mvmt_imp_bleed_and_grab(Character* attacker, Character* victim, u8*) {
    impact_bleedCharacter(attacker, victim);
    if (victim->classId == CLASS_PLAYER) impact_grab(attacker, victim, 6, 0x60000);
}

void mvmt_imp_grab(Character* attacker, Character* victim, u8*) {
    if (victim->classId == CLASS_PLAYER) impact_grab(attacker, victim, 7, 0x70000);
}

void mvmt_imp_run_hit_script(Character* attacker, Character* victim, u8*) {
    attacker->scriptId = character_events(victim)->hitScriptId;
    attacker->script = nullptr;
}

// The victim is sent toward a fixed point of the level from where the attacker
// stands (its heading is the angle of (dx, -dz) toward it), faster the further off it.
void mvmt_imp_push_from_point(Character* attacker, Character* victim, u8*) {
    float dx = PUSH_CENTRE_X - attacker->posX;
    float dz = attacker->posZ - PUSH_CENTRE_Z;
    victim->scriptHeading = (s16)math_angleOfVector(dx, dz);
    victim->speed = 0.03f * sqrtf(dx * dx + dz * dz);
    impact_playerWound(attacker, victim);
}

void mvmt_imp_grab_or_burst(Character* attacker, Character* victim, u8* hitKind) {
    if (victim->classId == CLASS_PLAYER) {
        if (attacker->kind == KIND_GRABS_HIGH) impact_grab(attacker, victim, 20, 0x140000);
        else impact_grab(attacker, victim, 6, 0x60000);
    }
    impact_surfaceBurstA(attacker, victim, hitKind);
}

void mvmt_imp_recoil(Character* attacker, Character*, u8*) {
    attacker->lateralSpeed = attacker->speed > 0.0f ? -5.0f : 5.0f;
    attacker->gravity = 5.0f;
    attacker->velY = 12.0f;
}

void mvmt_imp_heavy(Character* attacker, Character*, u8*) { attacker->gravity = 5.0f; }

// Kills the victim outright (kind 83 only bleeds); kind 136 also makes a
// quick attacker skip three events of its animation.
void mvmt_imp_fatal(Character* attacker, Character* victim, u8* hitKind) {
    if (victim->kind == KIND_SKIPS_EVENTS && attacker->hitCooldown <= SKIP_COOLDOWN_MOST)
        attacker->animEventIndex = (u8)(attacker->animEventIndex + 3);
    impact_bleedCharacter(attacker, victim);
    if (victim->kind == KIND_UNKILLABLE) return;
    character_makeCorpse(victim);
    victim->health = 0;
    character_kill(victim, DEATH_KIND_FATAL);
    *hitKind = HIT_CODE_NO_REACTION;
}
