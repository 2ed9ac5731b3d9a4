// The character impact hooks.
#include "game/Effects/Impact/impact_hooks.h"

#include "game/Effects/ClassHooks/classhooks.h"

#include <cstring>
#include <initializer_list>

#include "game/Effects/Blood/blood.h"
#include "game/Effects/Blood/head_wound.h"
#include "game/Effects/Surface/surface.h"
#include "game/Effects/FlatEffect/flatfx.h"
#include "game/Effects/Ambient/ambient.h"
#include "game/core/math_random.h"
#include "game/objects/spritefx.h"
#include "game/characters/character.h"
#include "game/characters/character_carry.h"
#include "game/characters/character_death.h"
#include "game/characters/character_services.h"
#include "game/characters/character_slots.h"
#include "game/characters/character_spawn.h"
#include "game/characters/hit.h"
#include "game/collision/collision_ground.h"
#include "game/core/geometry.h"
#include "game/core/math_trig.h"
#include "game/flow/lifecycle.h"
#include "game/frontend/fade.h"
#include "game/objects/burst_family.h"
#include "game/Effects/fxsprite.h"
#include "game/objects/homingfx.h"
#include "game/objects/weapons/explosion.h"
#include "game/objects/impact_character.h"
#include "game/objects/tremor.h"
#include "game/objects/viewfx.h"
#include "game/Effects/LevelEvents/levelevents.h"
#include "game/objects/fxpresets.h"
#include "game/core/math_vec.h"
#include "game/Effects/ColourFrameBuffer/colourfb.h"
#include "game/objects/burst_model.h"
#include "game/objects/jointfx.h"
#include "game/objects/spritespray.h"
#include "game/objects/screenimg.h"
#include "game/objects/curvefx.h"
#include "game/Effects/CutsceneFx/cutscenefx.h"
#include "game/objects/chartasks.h"
#include "game/Effects/Gunfire/spritefx_callbacks.h"
#include "game/objects/splat_events.h"
#include "game/particles/pad.h"
#include "game/particles/particle_presets.h"
#include "game/particles/charfire.h"
#include "game/particles/charfx.h"
#include "game/particles/charkind.h"
#include "port.h"
#include "game/particles/lighting.h"
#include "game/player/action_impact.h"
#include "port_calltrace.h"

// Carries out what happens to a victim, and at times to the attacker, when a hit with a given
// impact number lands. The hit code picks a routine from the table at the end by that number and
// calls it with attacker, victim and a third argument that the hooks written here ignore. Many
// hooks choose by the victim's kind, using tables built at compile time for surface material,
// killing and kind effects. The shared routines before the hooks do the bursts, blood cones, kill
// reactions and rumble, and they start most effects with no owner on one fixed list.
enum : s32 {
    OWNER_NONE = 255,
    HOOK_LIST = 1,
    CLASS_PLAYER = 1,
    KIND_LAST_PLAYER = 4,
    KIND_TWO_HALVES = 83,
    KIND_CORPSE_OWNED = 22,
    KIND_OWNED = 124,
    KIND_SPENT_ATTACKER = 71,
    KIND_SET_115 = 117,
    KIND_SET_114 = 128,
    DEATH_KIND_CORPSE = 6,
    OWNER_SCRIPT = 10,
    FIRE_LAVA_BOULDER = 10,
    FIRE_LAVA = 11,
    FIRE_IMP = 12,
    STREAMS_DURATION = 500,
    BLEED_DURATION = 1000,
    DRIP_LIFETIME = 90,
    EFFECT_TIME = 300,
    EFFECT_TIME_MULTI = 250,
    EFFECT_LIGHT = 8,
    DEBRIS_PART_BITS = 0xFFFE,  // bits 1 to 15
};

// ---- Kind groups ----

// Material of every character kind: 0 nothing, 1 spark flash, 2 + n the burst
// preset n.
static constexpr u8 MATERIAL_SPARKS = 1, MATERIAL_PRESET0 = 2;
// Each array is indexed by the kind's low byte, so 256 entries cover whatever index the masked
// lookups can form.
struct ImpactKindTables {
    u8 material[256];
    u8 killable[256];
    u8 kindEffect[256];
};
// A later mark overwrites an earlier one for the same kind. The tables are built in a constant
// expression, so a kind above 255 stops the build instead of writing past the array.
static constexpr void kinds_mark(u8* table, std::initializer_list<s32> kinds, u8 value) {
    for (s32 k : kinds) table[k] = value;
}
// Both ends are included: 40 to 46 marks seven kinds.
static constexpr void kinds_range(u8* table, s32 from, s32 to, u8 value) {
    for (s32 k = from; k <= to; k++) table[k] = value;
}
static constexpr ImpactKindTables impact_buildKindTables() {
    // Starts at zero, so a kind in none of the lists has no material, is not killable and gets no
    // kind effect.
    ImpactKindTables t{};
    u8* m = t.material;
    kinds_mark(m, {6, 9, 12, 15, 16, 18, 23, 27, 30, 48, 52, 56, 58, 65, 66, 70, 71, 81, 82, 85, 86, 93, 102, 103, 111,
                   112, 115, 119, 123, 137, 140, 142, 143, 145, 148, 158, 161, 166, 171, 172, 178, 180},
               MATERIAL_SPARKS);
    kinds_range(m, 40, 46, MATERIAL_SPARKS);
    kinds_range(m, 73, 79, MATERIAL_SPARKS);
    kinds_range(m, 96, 99, MATERIAL_SPARKS);
    kinds_range(m, 125, 127, MATERIAL_SPARKS);
    kinds_range(m, 130, 132, MATERIAL_SPARKS);
    kinds_range(m, 183, 185, MATERIAL_SPARKS);
    kinds_range(m, 0, 4, MATERIAL_PRESET0);
    kinds_mark(m, {8, 10, 17, 20, 22, 26, 33, 34, 38, 39, 49, 54, 59, 62, 80, 83, 84, 88, 91, 100, 105, 107, 113, 114,
                   118, 121, 128, 144, 162, 164, 165, 167, 176, 179, 181, 182},
               MATERIAL_PRESET0);
    kinds_range(m, 134, 136, MATERIAL_PRESET0);
    kinds_range(m, 150, 152, MATERIAL_PRESET0);
    kinds_range(m, 154, 157, MATERIAL_PRESET0);
    kinds_mark(m, {159, 160}, MATERIAL_PRESET0);
    kinds_mark(m, {5, 7, 19, 32, 35, 68, 90, 92, 94, 95, 109, 116, 117, 120, 122, 138, 141, 177}, MATERIAL_PRESET0 + 1);
    kinds_range(m, 173, 175, MATERIAL_PRESET0 + 1);
    kinds_mark(m, {37, 146, 149}, MATERIAL_PRESET0 + 2);
    kinds_mark(m, {147}, MATERIAL_PRESET0 + 5);
    kinds_mark(m, {63}, MATERIAL_PRESET0 + 6);
    // This list and the kind effect list below are close but not equal. Kind 91 is only killable,
    // while 22, 80, 83, 112 and 153 only take the kind effect, so a change to one does not carry
    // over to the other.
    kinds_range(t.killable, 0, 4, 1);
    kinds_mark(t.killable, {17, 20, 59, 88, 90, 91, 95, 116, 117, 122, 128, 135, 136, 144, 150, 152, 156, 157, 159, 160,
                            180},
               1);
    kinds_range(t.killable, 176, 178, 1);
    kinds_range(t.kindEffect, 0, 4, 1);
    kinds_mark(t.kindEffect, {17, 20, 22, 59, 80, 83, 88, 90, 95, 112, 116, 117, 122, 128, 135, 136, 144, 150, 152, 153,
                              156, 157, 159, 160, 180},
               1);
    kinds_range(t.kindEffect, 176, 178, 1);
    return t;
}
static constexpr ImpactKindTables ImpactKinds = impact_buildKindTables();

// Writes the preset only when the result is IMPACT_MATERIAL_PRESET, so the caller must set a
// starting value. Kind 63 holds 2 + 6 = 8 and gives preset 6; kind 6 holds 1 and gives sparks with
// the preset untouched.
u8 impact_materialOf(s32 kind, s32* preset) {
    const u8 m = ImpactKinds.material[kind & 0xFF];
    if (m == MATERIAL_SPARKS) return IMPACT_MATERIAL_SPARKS;
    if (m >= MATERIAL_PRESET0) {
        *preset = m - MATERIAL_PRESET0;
        return IMPACT_MATERIAL_PRESET;
    }
    return IMPACT_MATERIAL_NONE;
}
bool impact_isKillable(s32 kind) { return ImpactKinds.killable[kind & 0xFF] != 0; }
bool impact_hasKindEffect(s32 kind) { return ImpactKinds.kindEffect[kind & 0xFF] != 0; }

// Tests the kind (up to 4), not the class that some hooks compare with CLASS_PLAYER, and accepts a
// null character as a plain no.
static bool ih_playerKind(const Character* ch) { return ch != nullptr && ch->kind <= KIND_LAST_PLAYER; }

// ---- Shared routines ----

void impact_surfaceBurst(Character* victim, s32 presetB, s32 ownerTag, s32 list) {
    s32 preset = 0;
    const u8 material = impact_materialOf(victim->kind, &preset);
    // Leaves before the ground lookup, so a kind without a material costs nothing more and shows
    // nothing.
    if (material == IMPACT_MATERIAL_NONE) return;
    GroundHit ground;
    memset(&ground, 0, sizeof ground);
    collision_loadCharacterGround(&ground, victim);
    // The burst appears at the shared strike point, not at the victim's position, so that point
    // must already belong to this hit when the hook runs.
    const Vec3f at = {character_strikePoint[0], character_strikePoint[1], character_strikePoint[2]};
    // Sparks use neither the preset number nor the choice between emitters A and B; presetB
    // matters only for preset materials.
    if (material == IMPACT_MATERIAL_SPARKS)
        burst_presetSparkFlash(&at, ownerTag, list);
    else if (presetB)
        particle_emitPresetB(&at, &ground, preset, ownerTag, list);
    else
        particle_emitPresetA(&at, &ground, preset, ownerTag, list);
}

// Old effects are removed before the kind is tested, so a victim whose kind takes no new effect
// still loses its old ones. The flag counts only in multiplayer; in single player both values give
// the same longer effect.
void impact_onCharacterKind(Character* attacker, Character* victim, s32 flag) {
    charkind_removeEffects(victim);
    if (!impact_hasKindEffect(victim->kind)) return;
    if (!game_multiplayer) {
        charkind_spawnEffect(victim, 0, EFFECT_TIME, -1, 255, EFFECT_LIGHT, 0, 0, OWNER_NONE, HOOK_LIST);
    } else if (flag) {
        charkind_spawnEffect(victim, 0, EFFECT_TIME_MULTI, 0, 0, EFFECT_LIGHT, 1, 12, OWNER_NONE, HOOK_LIST);
    } else {
        charkind_spawnEffect(victim, 0, EFFECT_TIME_MULTI, -1, 255, EFFECT_LIGHT, 0, 0, OWNER_NONE, HOOK_LIST);
    }
    (void)attacker;
}

// A cone of particle-system presets from the victim's position raised by
// `height`; angles and values drawn by the burst from the min/range pairs.
static void ih_cone(Character* victim, float height, const BurstCone* cone, const BurstPresetParams* values) {
    // Works on a copy, so the caller's values stay as they were. Position and the three styles are
    // overwritten here, and setting them in the caller has no effect.
    BurstPresetParams p = *values;
    p.position = {victim->posX, victim->posY + height, victim->posZ};
    p.styleA = 16, p.styleB = 15, p.styleC = 0;
    GroundHit ground;
    memset(&ground, 0, sizeof ground);
    collision_loadCharacterGround(&ground, victim);
    burst_systemPresetsInCone(cone, &p, &ground, OWNER_NONE, HOOK_LIST);
}

// Throws the cone round the full circle from 40 units above the victim's position. The record is
// cleared first because only some of its fields are given values.
static void ih_dripConeOnly(Character* victim) {
    const BurstCone cone = {0, 255, -63, 35};
    BurstPresetParams p;
    memset(&p, 0, sizeof p);
    p.scaleBMin = 6.0f, p.scaleBRange = 3.0f;
    p.scaleAMin = 0.21f, p.scaleARange = 0.406f;
    p.speedMin = 13.0f, p.speedRange = 8.0f;
    p.countMin = 12, p.countRange = 5;
    p.valueEMin = 3, p.valueERange = 2;
    p.lifeMin = 30, p.lifeRange = 30;
    p.shadeMin = 100, p.shadeRange = 100;
    p.preset = 0;
    p.chance = 0.3f;
    ih_cone(victim, 40.0f, &cone, &p);
}

// Makes no test of the kind itself; the hooks here call it only after checking for a player kind.
void impact_dripCone(Character* victim) {
    blood_startDrip(victim, DRIP_LIFETIME, OWNER_NONE, HOOK_LIST, 0.6f);
    ih_dripConeOnly(victim);
}

void impact_bleedCharacter(Character* attacker, Character* victim) {
    blood_spray(attacker, victim);
    // The bleeding goes on list 0, unlike the drip below, which goes on HOOK_LIST.
    blood_startBleeding(attacker, victim, BLEED_DURATION, OWNER_NONE, 0);
    if (ih_playerKind(victim)) blood_startPlayerDrip(victim, OWNER_NONE, HOOK_LIST);
}

void impact_playerWound(Character*, Character* victim) {
    if (ih_playerKind(victim)) impact_dripCone(victim);
}

// The kill reaction by victim kind.
static void ih_kill(Character* victim) {
    // Three groups overlap here. A killable kind is sprayed, made a corpse and killed; kind 22 is
    // sprayed and made a corpse but not killed; kind 124 gets neither. Kinds 22 and 124 also
    // report to their owner.
    const bool owned = victim->kind == KIND_CORPSE_OWNED || victim->kind == KIND_OWNED;
    if (impact_isKillable(victim->kind) || victim->kind == KIND_CORPSE_OWNED) {
        blood_sprayFromCharacter(victim, 1, 1, 1, 1, 0, OWNER_NONE, HOOK_LIST);
        character_makeCorpse(victim);
    }
    // Tested again because kind 22 passes the check above without being killable.
    if (impact_isKillable(victim->kind)) {
        character_kill(victim, DEATH_KIND_CORPSE);
        if (victim->brain != nullptr && victim->brain->heldCount != 0) character_releaseHeldSet(victim);
    }
    // The owner is stored as slot plus one so that 0 can mean no owner: a stored 4 is slot 3.
    // Subtracting without this test would index before the array.
    if (owned && victim->ownerSlotPlus1 != 0) {
        Character* owner = &characters[victim->ownerSlotPlus1 - 1];
        owner->pendingScriptId = OWNER_SCRIPT;
        owner->script = nullptr;
        // Cutting the link keeps a second kill of the same victim from setting the owner's script
        // again.
        victim->ownerSlotPlus1 = 0;
    }
}

static void ih_rumblePlayerOne() {
    RumbleParams r;
    memset(&r, 0, sizeof r);
    r.flags = 1;
    // Lasts 20 to 30. The mask names player one alone, whoever was hit.
    r.timer = (s16)(20 + (s32)math_randomBelow(11));
    r.level = 8;
    r.playerMask = 1;
    r.hook = -1;
    pad_startRumble(&r, 0, OWNER_NONE, HOOK_LIST);
}

// The neck stream, the spray and the debris set of a wounded victim.
static void ih_woundStream(Character* victim) {
    const s32 k = blood_kindForCharacter(victim);
    // Only the stream and spray depend on the victim having a blood kind; the part bits and
    // attachment sets below are applied either way.
    if (k != BLOOD_NONE) {
        blood_startWoundStream(victim, k, 0);
        blood_sprayFromCharacter(victim, 1, 1, 1, 1, 1, OWNER_NONE, HOOK_LIST);
    }
    // Sets bits 1 to 15 and leaves bit 0 as it was.
    victim->partBits |= DEBRIS_PART_BITS;
    // The number in the constant's name is the set, its value the kind: kind 117 gets set 115 and
    // kind 128 gets set 114.
    if (victim->kind == KIND_SET_115) character_attachSet(victim, 115, 0, 1.0f);
    if (victim->kind == KIND_SET_114) character_attachSet(victim, 114, 0, 1.0f);
}

// ---- The hooks ----

void impact_lavaBoulder(Character*, Character* victim, u8*) {
    // Other victims are left alone, unlike in impact_lava, which sets fire to a victim of whatever
    // kind in single player.
    if (ih_playerKind(victim))
        charfire_start(victim, FIRE_LAVA_BOULDER, 0, 1, OWNER_NONE, HOOK_LIST, "effects_impact_lavaboulder");
}

void impact_fireImp(Character*, Character* victim, u8*) {
    if (ih_playerKind(victim)) charfire_start(victim, FIRE_IMP, 0, 1, OWNER_NONE, HOOK_LIST, "effects_impact_fireimp");
}

void impact_attackerStreams(Character* attacker, Character* victim, u8*) {
    // The streams start on the attacker; the victim gets only the drip cone, and only if it is of
    // a player kind.
    blood_startJointStreams(attacker, STREAMS_DURATION);
    if (ih_playerKind(victim)) impact_dripCone(victim);
}

void impact_bloodCone(Character* attacker, Character* victim, u8*) {
    const s32 k = blood_kindForCharacter(victim);
    // BLOOD_NONE must be ruled out before the table is indexed. Either case also skips the spray
    // emitter at the end.
    if (k == BLOOD_NONE || BloodKindInfoTable[k].groundStyle == BLOOD_STYLE_NO_MARKS) return;
    const s32 heading = attacker != nullptr ? (u16)attacker->heading >> 8 : 0;
    // The yaw covers the half circle that ends at the attacker's heading. A heading of 0x4000
    // becomes 64, so the range starts at -64 and is 128 wide; without an attacker it starts at
    // -128.
    const BurstCone cone = {(s16)(heading - 128), 128, -160, 32};
    BurstPresetParams p;
    memset(&p, 0, sizeof p);
    p.scaleBMin = 6.7f, p.scaleBRange = 2.33f;
    // A range of zero fixes this scale at 0.68.
    p.scaleAMin = 0.68f, p.scaleARange = 0.0f;
    p.speedMin = 4.4f, p.speedRange = 5.3f;
    p.countMin = 15, p.countRange = 12;
    p.valueEMin = 3, p.valueERange = 1;
    p.lifeMin = 31, p.lifeRange = 19;
    p.shadeMin = 155, p.shadeRange = 100;
    // The blood's ground style chooses between presets 0 and 1, so the cone follows the victim's
    // kind of blood.
    p.preset = BloodKindInfoTable[k].groundStyle == BLOOD_STYLE_SECOND ? 1 : 0;
    p.chance = 0.5f;
    ih_cone(victim, 270.0f, &cone, &p);
    blood_startSprayEmitter(victim, OWNER_NONE, HOOK_LIST);
}

void impact_groundCone(Character*, Character* victim, u8*) {
    // The rumble at the end is behind this test too, so other victims cause neither cone nor
    // rumble.
    if (!ih_playerKind(victim) && victim->kind != KIND_TWO_HALVES) return;
    const BurstCone cone = {0, 255, -63, 57};
    BurstPresetParams p;
    memset(&p, 0, sizeof p);
    p.scaleBMin = 10.0f, p.scaleBRange = 5.0f;
    p.scaleAMin = 0.675f, p.scaleARange = 0.231f;
    p.speedMin = 5.0f, p.speedRange = 25.1f;
    p.countMin = 15, p.countRange = 10;
    p.valueEMin = 3, p.valueERange = 2;
    p.lifeMin = 70, p.lifeRange = 22;
    p.shadeMin = 155, p.shadeRange = 100;
    p.preset = 0;
    p.chance = 0.5f;
    ih_cone(victim, 95.0f, &cone, &p);
    ih_rumblePlayerOne();
}

// Fills a table entry with a real routine that does nothing, as distinct from a null entry.
void impact_none(Character*, Character*, u8*) {}

void impact_killOutright(Character*, Character* victim, u8*) { ih_kill(victim); }

void impact_kindEffect1(Character* attacker, Character* victim, u8*) { impact_onCharacterKind(attacker, victim, 1); }

// The attachments are stripped first, so nothing that the wound step adds can be caught by the
// strip.
void impact_headWound(Character*, Character* victim, u8*) {
    character_stripAttachments(victim);
    blood_woundAtHead(victim, OWNER_NONE, HOOK_LIST);
}

void impact_specialBurst(Character* attacker, Character* victim, u8*) {
    // The burst takes the victim first and the attacker second, the reverse of the hook's own
    // order.
    if (victim->kind == 62 || victim->kind == 166) fx_impactBurst(victim, attacker);
}

void impact_woundOrBurst(Character*, Character* victim, u8*) {
    // Kind 83 is listed with preset 0, so its burst goes through emitter A with that preset. Other
    // kinds get the wound stream instead.
    if (victim->kind == KIND_TWO_HALVES)
        impact_surfaceBurst(victim, 0, OWNER_NONE, HOOK_LIST);
    else
        ih_woundStream(victim);
}

void impact_flashAndKill(Character*, Character* victim, u8*) {
    // Only a victim of the player class sees the flash, in its own view and for 35 to 45. The kill
    // reaction that follows runs for other victims as well and sorts them by kind.
    if (victim->classId == CLASS_PLAYER)
        fade_startFlash(255, 255, 255, 255, 35 + (s32)math_randomBelow(11), victim->playerNumber, OWNER_NONE,
                        HOOK_LIST);
    ih_kill(victim);
}

// Does not ask whether the kind is killable: whatever victim it gets is made a corpse and killed.
// This also skips the release of held characters and the report to an owner that ih_kill makes.
void impact_explodeAndKill(Character*, Character* victim, u8*) {
    const Vec3f above = {victim->posX, victim->posY + 50.0f, victim->posZ};
    explosion_onGround(&above, victim, 1, OWNER_NONE, HOOK_LIST);
    blood_sprayFromCharacter(victim, 0, 0, 1, 0, 0, OWNER_NONE, HOOK_LIST);
    character_makeCorpse(victim);
    character_kill(victim, DEATH_KIND_CORPSE);
}

void impact_kindEffect0(Character* attacker, Character* victim, u8*) { impact_onCharacterKind(attacker, victim, 0); }

void impact_bloodPair(Character* attacker, Character* victim, u8*) {
    s32 heading;
    if (attacker != nullptr)
        heading = (u16)attacker->heading;
    else if (victim != nullptr)
        heading = (u16)victim->heading;
    else
        heading = (s32)(port_traced_random_next() & 0xFFFF);
    // Comes after the heading is chosen, so with both characters null a random number is still
    // drawn; testing earlier would shift the random sequence for later users.
    if (victim == nullptr) return;
    // Heading - 90 degrees as a byte angle.
    const s32 side = ((heading >> 8) - 64) & 0xFF;
    // The cosine a quarter turn back is the sine, so dx and dz form a unit vector. A heading of
    // 0x4000 gives side 0, dx 0 and dz 1.
    const float dx = math_cosByteWrapped(side - 64), dz = math_cosByteWrapped(side);
    // One burst on each side of the victim, 20 units out and 50 up, each thrown level and away
    // from the body.
    for (s32 s = -1; s <= 1; s += 2) {
        const float point[3] = {victim->posX + s * 20.0f * dx, victim->posY + 50.0f, victim->posZ + s * 20.0f * dz};
        const float direction[3] = {s * dx, 0.0f, s * dz};
        blood_spawnBurst(victim, point, point, direction, OWNER_NONE, HOOK_LIST);
    }
}

void impact_surfaceBurstA(Character*, Character* victim, u8*) { impact_surfaceBurst(victim, 0, OWNER_NONE, HOOK_LIST); }

// The same spray and bleeding as impact_bleedCharacter, but without the extra drip for player
// kinds.
void impact_bleed(Character* attacker, Character* victim, u8*) {
    blood_spray(attacker, victim);
    blood_startBleeding(attacker, victim, BLEED_DURATION, OWNER_NONE, 0);
}

void impact_surfaceBurstB(Character*, Character* victim, u8*) { impact_surfaceBurst(victim, 1, OWNER_NONE, HOOK_LIST); }

void impact_killPlayerAtZero(Character* attacker, Character* victim, u8*) {
    // Relies on the hit's damage having been taken off already: the victim is killed only when
    // health is exactly 0.
    if (victim->classId == CLASS_PLAYER && victim->health == 0) {
        blood_sprayFromCharacter(victim, 1, 1, 1, 1, 0, OWNER_NONE, HOOK_LIST);
        character_makeCorpse(victim);
        character_kill(victim, DEATH_KIND_CORPSE);
    }
    // Stands outside the test above, so an attacker of kind 71 is used up by the hit even when the
    // victim survives.
    if (attacker != nullptr && attacker->kind == KIND_SPENT_ATTACKER) attacker->health = 0;
}

void impact_lava(Character* attacker, Character* victim, u8*) {
    // In multiplayer the burning is replaced by the flagged kind effect, which depends on the
    // victim's kind. The ground particles below appear in both modes.
    if (!game_multiplayer)
        charfire_start(victim, FIRE_LAVA, 0, 1, OWNER_NONE, HOOK_LIST, "effects_impact_lava");
    else
        impact_onCharacterKind(attacker, victim, 1);
    GroundHit ground;
    memset(&ground, 0, sizeof ground);
    collision_loadCharacterGround(&ground, victim);
    const float at[3] = {victim->posX, victim->posY, victim->posZ};
    // Two calls with the same values start two sets of systems at the victim's feet; dropping one
    // would thin the effect.
    burst_groundParticleSystems(at, &ground, OWNER_NONE, HOOK_LIST);
    burst_groundParticleSystems(at, &ground, OWNER_NONE, HOOK_LIST);
}

void impact_rumble(Character*, Character*, u8*) { ih_rumblePlayerOne(); }

// Entry 31 belongs to an effect not built here; the hit code treats a null
// entry as no hook.
const CharacterImpactHook CharacterImpactHooks[CHARACTER_IMPACT_HOOKS] = {
    mvmt_imp_none,          mvmt_imp_none,         impact_lavaBoulder,     mvmt_imp_ground_mark,
    mvmt_imp_stick_missile, impact_fireImp,        mvmt_imp_flag_attacker, mvmt_imp_set_up_smoke,
    impact_attackerStreams, mvmt_imp_bleed_and_grab, impact_bloodCone,     impact_groundCone,
    mvmt_imp_grab,          mvmt_imp_run_hit_script, mvmt_imp_push_from_point, mvmt_imp_grab_or_burst,
    impact_none,            mvmt_imp_recoil,       impact_killOutright,    impact_kindEffect1,
    impact_headWound,       impact_specialBurst,   impact_woundOrBurst,    impact_flashAndKill,
    impact_explodeAndKill,  impact_flashAndStreams, impact_kindEffect0,     impact_bloodPair,
    impact_surfaceBurstA,   mvmt_imp_heavy,        mvmt_imp_fatal,         nullptr,
    impact_bleed,           impact_surfaceBurstB,  impact_killPlayerAtZero, impact_lava,
    impact_rumble,
};
