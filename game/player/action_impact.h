// The movement reactions of the character impact hooks (entries 0, 1, 3, 4,
// 6, 7, 9, 12 to 15, 17, 29 and 30): (attacker, victim, the hit kind, which
// a reaction may set to 39 when it has handled the hit whole).
#pragma once

#include "port.h"

struct Character;

void mvmt_imp_none(Character* attacker, Character* victim, u8* hitKind);
void mvmt_imp_ground_mark(Character* attacker, Character* victim, u8* hitKind);
void mvmt_imp_stick_missile(Character* attacker, Character* victim, u8* hitKind);
void mvmt_imp_flag_attacker(Character* attacker, Character* victim, u8* hitKind);
void mvmt_imp_set_up_smoke(Character* attacker, Character* victim, u8* hitKind);
void mvmt_imp_bleed_and_grab(Character* attacker, Character* victim, u8* hitKind);
void mvmt_imp_grab(Character* attacker, Character* victim, u8* hitKind);
void mvmt_imp_run_hit_script(Character* attacker, Character* victim, u8* hitKind);
void mvmt_imp_push_from_point(Character* attacker, Character* victim, u8* hitKind);
void mvmt_imp_grab_or_burst(Character* attacker, Character* victim, u8* hitKind);
void mvmt_imp_recoil(Character* attacker, Character* victim, u8* hitKind);
void mvmt_imp_heavy(Character* attacker, Character* victim, u8* hitKind);
void mvmt_imp_fatal(Character* attacker, Character* victim, u8* hitKind);
