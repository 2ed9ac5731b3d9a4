// Zone actions. The hits go through the substitute attacker in slot 25,
// coming from the victim's own heading; the colour actions ease the level's
// ambient colour halfway to a target each call, or pulse it along a sine.
// The easing keeps its colour as floats (set up by the level's set-up) and
// writes bytes only when a channel moved.
#include "game/levels/zone_actions.h"

#include "game/characters/character.h"
#include "game/characters/character_slots.h"
#include "game/objects/moneyfx.h"
#include "game/characters/character_spawn.h"
#include "game/characters/character_face.h"
#include "game/characters/character_look.h"
#include "game/characters/character_fade.h"
#include "game/characters/character_route.h"
#include "game/characters/character_status.h"
#include "game/characters/character_death.h"
#include "game/characters/character_motion.h"
#include "game/characters/character_reflections.h"
#include "game/characters/shadow.h"
#include "game/characters/hit.h"
#include "game/core/geometry.h"
#include "game/core/math_trig.h"
#include "game/core/math_vec.h"
#include "game/Effects/Blood/blood.h"
#include "game/Effects/SmallHooks/relay_hooks.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/arc_zones.h"
#include "game/levels/level_setup.h"
#include "game/levels/placement.h"
#include "game/particles/lighting_state.h"

namespace {

enum : s32 {
    HIT_OWN_HEADING = 0x6001D,  // hit kind 29 with flag bits 0x60000
    HIT_KIND_45 = 45,
    HIT_KIND_46 = 46,
    HIT_KIND_47 = 47,
    HIT_KIND_51 = 51,
    HEADING_FIXED_51 = 0xC000,
    DEATH_KIND_ZONE = 6,
    NO_ATTACKER = -1,
};
constexpr float PULSE_RATE = 0.071f;

s32 zone_hitOwnHeading(Character* ch, Placement*) { return character_hit(ch, HIT_OWN_HEADING, ch->heading, NO_ATTACKER); }

s32 zone_colourAction(Character* ch, Placement* p) {
    if (ch->id != ZONE_COLOUR_CHARACTER_ID) return 0;
    if (p->valueB < ZONE_COLOURS) ZoneColourTable[p->valueB]();
    return 0;
}

s32 zone_actionNone(Character*, Placement*) { return 0; }

// Actions 3, 9 and 11 call effect routines that no piece names: left out.
s32 zone_effectAction(Character*, Placement*) { return port_left_out("zone_effectAction"); }

struct ZoneHit {
    s32 hitKind;
    s32 attackerSlot;  // -1 none
    bool fixedHeading;
    bool guarded;      // the guard and reaction timers must be 0
};

s32 zone_hit(Character* ch, const ZoneHit& h) {
    if (cutscene_running == 1 || ch->health == 0) return 0;
    if (h.guarded && (ch->guardTimer != 0 || ch->reactionTimer != 0)) return 0;
    Character* sub = &characters[ZONE_SUBSTITUTE_SLOT];
    sub->relatedSlot = (u8)(h.attackerSlot + 1);
    s16 heading = h.fixedHeading ? (s16)HEADING_FIXED_51 : ch->heading;
    sub->heading = heading;
    sub->headingTarget = heading;
    s32 slot = character_slotOf(ch);
    character_applyHit(sub, ch, character_defaultHitTable, character_defaultHitTable, h.hitKind, slot + 1,
                       ZONE_HIT_STRENGTH);
    return 1 << slot;
}

s32 zone_hitKind45(Character* ch, Placement*) { return zone_hit(ch, {HIT_KIND_45, NO_ATTACKER, false, true}); }
s32 zone_hitKind51(Character* ch, Placement*) { return zone_hit(ch, {HIT_KIND_51, NO_ATTACKER, true, false}); }
// The attacker is whoever pressed the button that energised the placement's
// arc box; none when nobody pressed it or no box belongs to the placement.
s32 zone_hitKind46ByOwner(Character* ch, Placement* p) {
    ArcBoxTask* box = dbobj_findArcBoxTask(p);
    s32 attacker = box != nullptr && box->presser != nullptr ? character_slotOf(box->presser) : NO_ATTACKER;
    return zone_hit(ch, {HIT_KIND_46, attacker, false, true});
}

s32 zone_killOutsideSafeRadius(Character* ch, Placement* p) {
    if (ch->brain == nullptr || ch->brain->deathState != 0) return 0;
    if (p->valueB != 0) {
        s32 d = math_approxDistance2i(p->x, p->z, (s32)ch->posX, (s32)ch->posZ);
        float limit = p->sizeA * (p->valueB * 0.01f) - ch->radius;
        if ((float)d < limit) return 0;
    }
    character_hit(ch, HIT_KIND_47, 0, NO_ATTACKER);
    blood_sprayFromCharacter(ch, 1, 1, 1, 1, 0, OBJECT_NO_OWNER, 1);
    character_makeCorpse(ch);
    character_kill(ch, DEATH_KIND_ZONE);
    return 0;
}

// Moves each channel's float halfway to its target; a channel already there
// keeps the current ambient byte. Then writes the colour unless locked.
void zoneColour_easeTo(const float target[3]) {
    LightingLevelState* l = &lighting_state;
    float* f = level_setupState.baseLight;
    u8 bytes[3];
    for (s32 i = 0; i < 3; i++) {
        if (f[i] == target[i]) {
            bytes[i] = l->ambient[i];
        } else {
            f[i] = f[i] + (target[i] - f[i]) * 0.5f;
            bytes[i] = (u8)(u32)f[i];
        }
    }
    if (l->ambientLock) return;
    for (s32 i = 0; i < 3; i++) l->ambient[i] = bytes[i];
    l->lightsChanged = 1;
}

}  // namespace

void zoneColour_easeToDim() {
    static const float target[3] = {97.0f, 96.0f, 98.0f};
    zoneColour_easeTo(target);
}

void zoneColour_easeToBright() {
    static const float target[3] = {229.0f, 253.0f, 160.0f};
    zoneColour_easeTo(target);
}

void zoneColour_pulse() {
    float* phase = &level_setupState.baseLight[3];
    float s = math_sine(*phase);
    *phase = math_wrapRadians(*phase + game_frameTime * PULSE_RATE);
    const float target[3] = {127.5f + 29.5f * s, 109.0f + 71.0f * s, 26.0f + 26.0f * s};
    zoneColour_easeTo(target);
}

const ZoneActionFn ZoneActionTable[ZONE_ACTIONS] = {
    zone_hitOwnHeading,          // 0
    zone_colourAction,           // 1
    zone_actionNone,             // 2
    zone_effectAction,           // 3
    hit_byTaskOwner,             // 4
    zone_hitKind45,              // 5
    zone_killOutsideSafeRadius,  // 6
    zone_hitKind51,              // 7
    zone_hitKind46ByOwner,       // 8
    zone_effectAction,           // 9
    nullptr,                     // 10
    zone_effectAction,           // 11
};

const ZoneColourFn ZoneColourTable[ZONE_COLOURS] = {zoneColour_easeToDim, zoneColour_easeToBright, zoneColour_pulse};

s32 zone_runAction(Character* ch, Placement* p) {
    if (p->valueA >= ZONE_ACTIONS || ZoneActionTable[p->valueA] == nullptr) return 0;
    return ZoneActionTable[p->valueA](ch, p);
}
