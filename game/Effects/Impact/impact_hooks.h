// The character impact hooks: when a character is hit, the hit's record
// names one entry of CharacterImpactHooks, called with the attacker, the
// victim and the hit kind byte; the effect entries add the visible
// consequence (fire, blood, sparks or dust by material, a death with a
// corpse, a flash, a rumble). The movement reactions among the entries live
// with the character actions.
#pragma once

#include "port.h"

struct Character;

enum : s32 {
    CHARACTER_IMPACT_HOOKS = 37,
};

typedef void (*CharacterImpactHook)(Character* attacker, Character* victim, u8* hitKind);
extern const CharacterImpactHook CharacterImpactHooks[CHARACTER_IMPACT_HOOKS];

// What a victim's kind shows when hit (the material groups).
enum : u8 {
    IMPACT_MATERIAL_NONE = 0,
    IMPACT_MATERIAL_SPARKS,     // a spark flash
    IMPACT_MATERIAL_PRESET,     // a two-stage burst preset (ImpactMaterialPresets)
};
u8 impact_materialOf(s32 kind, s32* preset);
bool impact_isKillable(s32 kind);
bool impact_hasKindEffect(s32 kind);

void impact_lavaBoulder(Character* attacker, Character* victim, u8* hitKind);
void impact_fireImp(Character* attacker, Character* victim, u8* hitKind);
void impact_attackerStreams(Character* attacker, Character* victim, u8* hitKind);
void impact_bloodCone(Character* attacker, Character* victim, u8* hitKind);
void impact_groundCone(Character* attacker, Character* victim, u8* hitKind);
void impact_none(Character* attacker, Character* victim, u8* hitKind);
void impact_killOutright(Character* attacker, Character* victim, u8* hitKind);
void impact_kindEffect1(Character* attacker, Character* victim, u8* hitKind);
void impact_headWound(Character* attacker, Character* victim, u8* hitKind);
void impact_specialBurst(Character* attacker, Character* victim, u8* hitKind);
void impact_woundOrBurst(Character* attacker, Character* victim, u8* hitKind);
void impact_flashAndKill(Character* attacker, Character* victim, u8* hitKind);
void impact_explodeAndKill(Character* attacker, Character* victim, u8* hitKind);
void impact_kindEffect0(Character* attacker, Character* victim, u8* hitKind);
void impact_bloodPair(Character* attacker, Character* victim, u8* hitKind);
void impact_surfaceBurstA(Character* attacker, Character* victim, u8* hitKind);
void impact_bleed(Character* attacker, Character* victim, u8* hitKind);
void impact_surfaceBurstB(Character* attacker, Character* victim, u8* hitKind);
void impact_killPlayerAtZero(Character* attacker, Character* victim, u8* hitKind);
void impact_lava(Character* attacker, Character* victim, u8* hitKind);
void impact_rumble(Character* attacker, Character* victim, u8* hitKind);

// The shared routines.
void impact_surfaceBurst(Character* victim, s32 presetB, s32 ownerTag, s32 list);
void impact_onCharacterKind(Character* attacker, Character* victim, s32 flag);
void impact_bleedCharacter(Character* attacker, Character* victim);
void impact_playerWound(Character* attacker, Character* victim);
void impact_dripCone(Character* victim);
