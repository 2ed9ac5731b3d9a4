// Match statistics: each hit between characters counts for the scoring
// attacker (a missile's or spawned child's hits count for the character
// that made it), and the per-frame end check ranks the participants of a
// team game, or the teams of a free-for-all, and says when the match ends.
#include "game/core/math_random.h"
#include "game/frontend/match_stats.h"

#include <cstring>

#include "game/characters/character.h"
#include "game/core/view.h"
#include "game/flow/frame_draw.h"
#include "game/frontend/frontend_page.h"
#include "game/frontend/setup.h"
#include "game/levels/player_stats.h"
#include "game/sound/sound_character.h"
#include "game/sound/sound_effects.h"
#include "port_calltrace.h"
#include "port_ram.h"

// Hits reported by the characters pass through frontend_characterContact into scores, result
// counters and the last-attacker table, and the same call may make the scoring character speak.
// Scores and counters live as 16-bit values inside frontend_modeRecord, reached through
// bounds-checked accessors. frontend_matchQuery reads the scores back, gives out elimination and
// ranking places through match_rankSlots or match_rankTeams, and latches the end in
// frontend_matchOver. The elimination places and frontend_nextPlace carry over between calls, so
// they must be set before the first query: a negative place means still in.
GAME_BSS2 u8 frontend_participantKind[MATCH_SLOTS];
GAME_BSS2 u8 frontend_lastAttackers[MATCH_SLOTS];
GAME_BSS2 u8 frontend_teamWon[MATCH_SLOTS];
GAME_BSS2 s8 frontend_eliminationPlaces[MATCH_SLOTS];
// The place the next eliminated slot or team receives. It counts down, so from 4 the first one out
// is placed 4 and the next 3.
GAME_BSS2 s8 frontend_nextPlace;
GAME_BSS2 s8 frontend_winnerSlot;
GAME_BSS2 u8 frontend_matchOver;
GAME_BSS2 s16 frontend_scoreCorrections[MATCH_SLOTS];
GAME_BSS2 s16 frontend_matchValues[MATCH_SLOTS];
GAME_BSS2 u8 frontend_matchTeamMask;
GAME_BSS2 s8 game_matchParticipants;

namespace {

enum : s32 {
    MATCH_HUMANS = 4,               // result records in the menu record
    MATCH_RULE_TEAM_SCORES = 0x200,
    MATCH_OPTION_BY_PLACE = 0x80,   // placings come from the elimination order
    MATCH_SETUP_MINUTES = 3,
    MATCH_SETUP_GOAL = 4,
    MATCH_SETUP_SCORE_LIMIT = 6,
    MATCH_SETUP_TEAM_LIMIT = 18,
    MATCH_TIMED_MINUTES = 2,        // more minutes than this: the match is timed
    MATCH_TEAMS = MATCH_SLOTS,
};

const u8 MATCH_HIT_DOT = '.', MATCH_HIT_DASH = '-';

s16 match_readS16(const u8* p) {
    s16 v;
    memcpy(&v, p, 2);
    return v;
}
void match_writeS16(u8* p, s32 v) {
    s16 h = (s16)v;
    memcpy(p, &h, 2);
}

const MatchSetup& setup() { return frontend_matchSetup; }

// Besides the controller count, the slot must be below MATCH_HUMANS, because the menu record holds
// result counters for four humans.
bool match_isHuman(s32 slot) { return slot >= 0 && slot < setup().controllerCount && slot < MATCH_HUMANS; }

// A participant of another team; slots outside the slot tables belong to no team.
bool match_opponents(s32 a, s32 v) {
    return (u32)a < (u32)MATCH_SLOTS && (u32)v < (u32)MATCH_SLOTS && frontend_slotTeam[a] != frontend_slotTeam[v];
}
bool match_teamMates(s32 a, s32 v) {
    return (u32)a < (u32)MATCH_SLOTS && (u32)v < (u32)MATCH_SLOTS && frontend_slotTeam[a] == frontend_slotTeam[v];
}

void match_addCounter(s32 slot, s32 n) {
    frontend_setResultCounter(slot, n, frontend_resultCounter(slot, n) + 1);
}

bool match_timed() { return frontend_setupValues[MATCH_SETUP_MINUTES] > MATCH_TIMED_MINUTES; }

s32 match_participants() {
    s32 n = setup().resultsCount;
    return n < 0 ? 0 : n > MATCH_SLOTS ? MATCH_SLOTS : n;
}

// Bit n of the first mask word marks slot n as out: with 0x5, slots 0 and 2 are out. A slot must
// not be negative, as the shift is not guarded against that.
bool match_out(s32 slot) { return slot < 16 && (game_outOfPlayMasks[0] >> slot & 1) != 0; }

// Team games: the participants' placings; *forced when the match started
// with too few participants or humans to go on.
s32 match_rankSlots(bool* forcedOut) {
    s32 result = 0;
    const s32 participants = match_participants();
    s32 goal = 0;
    const s32 limit = frontend_setupValues[MATCH_SETUP_SCORE_LIMIT];
    if (limit != 0) {
        goal = limit;
        for (s32 i = 0; i < participants; i++)
            if (frontend_matchScore(i) >= limit) result = 1;
    }
    // A place is given once, at the first call that finds the slot out. If two go out together,
    // the lower slot is visited first and gets the worse place: from a frontend_nextPlace of 4,
    // slot 1 gets 4 and slot 2 gets 3.
    for (s32 i = 0; i < participants; i++)
        if (match_out(i) && frontend_eliminationPlaces[i] < 0) frontend_eliminationPlaces[i] = frontend_nextPlace--;
    const s32 removed = setup().removeCount;
    // Removals count against both totals. Three participants with two removed leave one, which
    // forces the end; so does having no controller left.
    const bool forced = game_matchParticipants - removed <= 1 || setup().matchControllers - removed <= 0;
    if (forced) result = 1;
    *forcedOut = forced;
    const s32 humans = setup().controllerCount < MATCH_SLOTS ? setup().controllerCount : MATCH_SLOTS;
    // Every slot gets the goal bonus when nobody reached the goal.
    bool anyAtGoal = false;
    for (s32 i = 0; i < humans && goal != 0; i++)
        if (frontend_matchScore(i) >= goal) anyAtGoal = true;
    // Once somebody is at the goal, the bonus lifts those at or above it over the rest: with a
    // goal of 10, scores 12 and 7 become 1012 and 7. With nobody there, everyone gets the bonus
    // and the order is unchanged. The slot's correction is taken off in both cases.
    auto key = [&](s32 i) {
        s32 score = frontend_matchScore(i);
        s32 bonus = !anyAtGoal || score >= goal ? MATCH_GOAL_BONUS : 0;
        return score + bonus - frontend_scoreCorrections[i];
    };
    const s32 views = playerCountMinusOne + 1;
    // Higher key first, then the lower match value. On a full tie the lower slot wins only if it
    // lies at or past the view count; tied slots with a view share a place, since neither ranks
    // above the other.
    auto ranksAbove = [&](s32 j, s32 i) {
        if (key(j) != key(i)) return key(j) > key(i);
        if (frontend_matchValues[j] != frontend_matchValues[i]) return frontend_matchValues[j] < frontend_matchValues[i];
        return j < i && j >= views;
    };
    for (s32 i = 0; i < humans; i++) {
        const bool byPlace = (setup().optionBits & MATCH_OPTION_BY_PLACE) != 0;
        // Partners get no place of their own unless the option ranks by elimination order, and the
        // count below leaves them out in either case.
        if (!byPlace && frontend_participantKind[i] == MATCH_PARTNER_KIND) continue;
        if (frontend_eliminationPlaces[i] >= 0) {
            frontend_teamWon[i] = (u8)frontend_eliminationPlaces[i];
            continue;
        }
        s32 place = 1;
        for (s32 j = 0; j < humans; j++)
            if (j != i && frontend_participantKind[j] != MATCH_PARTNER_KIND && frontend_eliminationPlaces[j] < 0 &&
                ranksAbove(j, i))
                place++;
        frontend_teamWon[i] = (u8)place;
    }
    return result;
}

// One team's sums: k1 scores, k2 lives and health, k3 the score stat stored under the team's
// number, k4 match values. A partner adds to the sums but cannot keep its team remaining.
struct TeamTotals {
    s32 k1, k2, k3, k4;
    bool present, human, remaining;
};

// Free-for-all: the teams' totals and placings.
s32 match_rankTeams() {
    TeamTotals teams[MATCH_TEAMS] = {};
    const s32 participants = match_participants();
    for (s32 i = 0; i < participants; i++) {
        const s32 t = frontend_slotTeam[i];
        if ((u32)t >= (u32)MATCH_TEAMS) continue;
        TeamTotals& k = teams[t];
        k.present = true;
        k.k1 += frontend_matchScore(i);
        // A life weighs as much as six health points: 2 lives and 3 health give 15.
        k.k2 += 6 * player_getStat(i, STAT_GET_LIVES) + player_getStat(i, STAT_GET_HEALTH);
        k.k4 += frontend_matchValues[i];
        if (frontend_participantKind[i] != MATCH_PARTNER_KIND && !match_out(i)) {
            k.remaining = true;
            if (match_isHuman(i)) k.human = true;
        }
    }
    s32 result = 0;
    // A limit of -1 means none, which is what entries outside the two tests keep. Here 0 is a real
    // limit, unlike in match_rankSlots.
    s32 limit = -1;
    const s32 entry = frontend_modeRecord.entry;
    if (entry == 0) limit = frontend_setupValues[MATCH_SETUP_GOAL];
    if (entry == 2 || entry == 8 || entry == 10) limit = frontend_setupValues[MATCH_SETUP_TEAM_LIMIT];
    for (s32 t = 0; t < MATCH_TEAMS; t++) {
        TeamTotals& k = teams[t];
        k.k3 = player_getStat(t, STAT_GET_SCORE);
        if (k.present && limit >= 0 && k.k3 >= limit) result = 1;
    }
    // Entry 9 compares summed scores when timed, lives and health when not; other entries compare
    // the team's score stat.
    auto key = [&](const TeamTotals& k) {
        if (entry == 9) return match_timed() ? k.k1 : k.k2;
        return k.k3;
    };
    // Ties fall to the summed score and then to the lower sum of match values. Teams equal in all
    // three get the same place, because neither adds to the other's count.
    auto ranksAbove = [&](const TeamTotals& a, const TeamTotals& b) {
        if (key(a) != key(b)) return key(a) > key(b);
        if (a.k1 != b.k1) return a.k1 > b.k1;
        return a.k4 < b.k4;
    };
    for (s32 t = 0; t < MATCH_TEAMS; t++) {
        if (!teams[t].present) continue;
        if (frontend_eliminationPlaces[t] >= 0) {
            frontend_teamWon[t] = (u8)frontend_eliminationPlaces[t];
            continue;
        }
        s32 place = 1;
        for (s32 u = 0; u < MATCH_TEAMS; u++)
            if (u != t && teams[u].present && frontend_eliminationPlaces[u] < 0 && ranksAbove(teams[u], teams[t]))
                place++;
        frontend_teamWon[t] = (u8)place;
    }
    s32 remaining = 0;
    bool humanLeft = false;
    // Runs after the placing loop, so a place given here is copied to frontend_teamWon by the next
    // ranking, not this one.
    for (s32 t = 0; t < MATCH_TEAMS; t++) {
        if (!teams[t].present) continue;
        if (!teams[t].remaining && frontend_eliminationPlaces[t] < 0)
            frontend_eliminationPlaces[t] = frontend_nextPlace--;
        if (frontend_eliminationPlaces[t] < 0) {
            remaining++;
            if (teams[t].human) humanLeft = true;
        }
    }
    // Ends with one team or none still in, or when the teams left have no human in play, even if
    // several of them remain.
    if (!humanLeft || remaining <= 1) {
        result = 1;
        frontend_winnerSlot = -1;
    }
    return result;
}

// ---- Taunts ----

const u8 MATCH_HIT_THREE = '3', MATCH_HIT_FOUR = '4', MATCH_HIT_BANG = '!', MATCH_HIT_SLASH = '/',
         MATCH_HIT_COMMA = ',', MATCH_HIT_ONE = '1', MATCH_HIT_SPACE = ' ', MATCH_HIT_PERCENT = '%',
         MATCH_HIT_AMPERSAND = '&';

enum : s32 {
    MATCH_VICTIM_STAGGER_A = 33,  // behaviour states in which a '3' hit draws the victim's sound
    MATCH_VICTIM_STAGGER_B = 34,
    MATCH_SOUND_STAGGER = 1296,
    MATCH_MISSILE_CLASS = 4,
    MATCH_TAUNTING_MISSILE = 2,   // the missile mode that taunts
    MATCH_TAUNT_STATE = 35,       // a kind-128 attacker's state with a taunt of its own
    MATCH_TEAM_KILLS_NOTED = 4,   // team kills from which a human is mocked for them
};

struct Taunt {
    s32 sound;  // -1: none
    s32 delay;  // frames
};
const Taunt TAUNT_NONE = {-1, 0};

struct TauntContext {
    const Character* attacker;  // the hitting character (may be a missile)
    Character* scorer;          // the character the hit counts for
    const Character* victim;
    s32 a, v;                   // their slots
    s32 kind;                   // the hit kind
};

// Where a behaviour record keeps its taunt timer, whether it marks its
// character as held, and where a missile keeps its mode are not known: no
// timer is set, no victim counts as held and no missile taunts.
void match_clearTauntTimer(CharacterBrain*) { port_left_out("match_clearTauntTimer"); }
bool match_victimHeld(const CharacterBrain*) {
    port_left_out("match_victimHeld");
    return false;
}
s32 match_missileMode(const Character*) {
    port_left_out("match_missileMode");
    return 0;
}

bool match_down(const TauntContext& c) { return c.victim->health == 0; }
bool match_tauntingMissile(const TauntContext& c) {
    return c.attacker->classId == MATCH_MISSILE_CLASS && match_missileMode(c.attacker) == MATCH_TAUNTING_MISSILE;
}
// The victim is a human who has taken down MATCH_TEAM_KILLS_NOTED team mates.
bool match_victimTeamKiller(const TauntContext& c) {
    return match_isHuman(c.v) && frontend_resultCounter(c.v, MATCH_TEAM_KILLS) >= MATCH_TEAM_KILLS_NOTED;
}
Taunt match_variant(s32 base, s32 count, s32 delay) { return {sound_pickVariant(base, count), delay}; }
// A sound only 1 in k times while the victim still stands.
Taunt match_variantWhenDownOr(const TauntContext& c, s32 k, s32 base, s32 count, s32 delay) {
    if (!match_down(c) && !(math_randomBelow((u32)k) == 0)) return TAUNT_NONE;
    return match_variant(base, count, delay);
}

Taunt match_taunt136(const TauntContext& c) {
    if (!match_down(c)) return TAUNT_NONE;
    if (c.kind == MATCH_HIT_FOUR && math_randomBelow(4) == 0) return {1322, 0};
    if (c.kind == MATCH_HIT_BANG) return {1050, 0};
    return match_variant(1045, 5, 30);
}

Taunt match_taunt117(const TauntContext& c) {
    if (!match_down(c)) return TAUNT_NONE;
    // A victim of kind 117 draws a taunt only if it is a human team killer; the general sounds
    // below are for victims of other kinds.
    if (c.victim->kind == 117) return match_victimTeamKiller(c) ? match_variant(1637, 4, 0) : TAUNT_NONE;
    if (c.kind == MATCH_HIT_FOUR && math_randomBelow(4) == 0) return {1322, 0};
    return match_variant(1233, 3, 0);
}

Taunt match_taunt59(const TauntContext& c) {
    if (match_tauntingMissile(c)) return match_variantWhenDownOr(c, 8, 1336, 3, 0);
    switch (c.kind) {
    case MATCH_HIT_DOT: return match_variant(1327, 3, 30);
    case MATCH_HIT_SLASH:
    case MATCH_HIT_COMMA: return match_variant(1344, 2, 60);
    case MATCH_HIT_PERCENT:
    case MATCH_HIT_AMPERSAND:
        // The victim's health counts the sound down the row.
        if (c.a % 2 == 0) return {1381 - c.victim->health, 30};
        // Odd slots: 2 health gives 1373 and 5 gives 1370; below 2 nothing plays. Even slots count
        // down from 1381 instead and speak at 0 health too.
        return c.victim->health >= 2 ? Taunt{1375 - c.victim->health, 30} : TAUNT_NONE;
    case MATCH_HIT_BANG: return math_randomBelow(4) == 0 ? Taunt{1324, 30} : TAUNT_NONE;
    case MATCH_HIT_SPACE: {
        const u32 r = port_traced_random_next() % 16;
        return r == 0 ? Taunt{1323, 30} : r == 1 ? Taunt{1325, 30} : r == 2 ? Taunt{1326, 30} : TAUNT_NONE;
    }
    default: return TAUNT_NONE;
    }
}

Taunt match_taunt128(const TauntContext& c) {
    if (match_tauntingMissile(c) && c.victim->kind != 128) return match_variantWhenDownOr(c, 8, 1393, 3, 0);
    if (c.victim->kind == 128 && match_victimTeamKiller(c)) return match_variant(1626, 8, 0);
    if (c.kind != MATCH_HIT_BANG && match_victimHeld(c.victim->brain)) return match_variantWhenDownOr(c, 4, 1410, 4, 30);
    switch (c.kind) {
    case MATCH_HIT_DOT:
        if (c.scorer->brain != nullptr && c.scorer->brain->state == MATCH_TAUNT_STATE && math_randomBelow(4) == 0)
            return {1415, 30};
        return match_variant(1401, 3, 30);
    case MATCH_HIT_SLASH: return math_randomBelow(2) == 0 ? Taunt{1416, 30} : TAUNT_NONE;
    case MATCH_HIT_COMMA: return match_variant(1389, 7, 60);
    case MATCH_HIT_ONE:
    case MATCH_HIT_SPACE:
    case MATCH_HIT_BANG:
        // A downed victim skips the roll; a standing one is taunted when the low three bits are 3,
        // one time in eight.
        if (!match_down(c) && (port_traced_random_next() & 7) != 3) return TAUNT_NONE;
        return match_variant(1393, 3, 30);
    default: return TAUNT_NONE;
    }
}

// The characters that taunt, with the volume and range of their voice.
struct TauntVoice {
    u8 kind;
    s32 volume, near, far;
    Taunt (*pick)(const TauntContext& c);
};
const TauntVoice match_tauntVoices[] = {
    {136, 28000, 800, 3000, match_taunt136},
    {117, 28000, 800, 3000, match_taunt117},
    {59, 32000, 600, 2000, match_taunt59},
    {128, 32000, 600, 2000, match_taunt128},
};

}  // namespace

s32 frontend_matchScore(s32 slot) {
    if ((u32)slot >= (u32)MATCH_SLOTS) return 0;
    return match_readS16(frontend_modeRecord.matchBytes + 2 * slot);
}

void frontend_setMatchScore(s32 slot, s32 score) {
    if ((u32)slot < (u32)MATCH_SLOTS) match_writeS16(frontend_modeRecord.matchBytes + 2 * slot, score);
}

// Each human has 12 bytes, six counters of two: counter 5 of slot 2 starts at byte 34.
s32 frontend_resultCounter(s32 slot, s32 n) {
    if ((u32)slot >= (u32)MATCH_HUMANS || (u32)n >= (u32)MATCH_RESULT_COUNTERS) return 0;
    return match_readS16(frontend_modeRecord.results + 12 * slot + 2 * n);
}

void frontend_setResultCounter(s32 slot, s32 n, s32 value) {
    if ((u32)slot < (u32)MATCH_HUMANS && (u32)n < (u32)MATCH_RESULT_COUNTERS)
        match_writeS16(frontend_modeRecord.results + 12 * slot + 2 * n, value);
}

// Report a hit after its damage is taken off, since a takedown is recognised by the victim's
// health being 0 already. Counting comes first and the voice last, so the early returns further
// down drop speech but no statistics.
void frontend_characterContact(Character* attacker, Character* victim, s32 kind) {
    const s32 players = setup().playerCount;
    s32 a = character_slotOf(attacker);
    if (a >= players) {
        // A missile or spawned child scores for the character that made it.
        if (attacker->relatedSlot == 0) return;
        // relatedSlot is one more than the maker's slot, 0 meaning none: 3 stands for slot 2. A
        // maker that is itself no participant ends the report.
        a = attacker->relatedSlot - 1;
        if (a >= players) return;
    }
    const s32 v = character_slotOf(victim);
    // The table has a byte for each participant slot only.
    if ((u32)v < (u32)MATCH_SLOTS) frontend_lastAttackers[v] = (u8)(a | 0x80);
    const bool down = victim->health == 0;
    if (match_isHuman(a)) {
        // Hits count against opponents whether or not the victim falls; against team mates just
        // takedowns count, and a '-' hit is exempt.
        if (match_opponents(a, v)) {
            match_addCounter(a, MATCH_HITS);
            if (kind == MATCH_HIT_DOT) match_addCounter(a, MATCH_DOT_HITS);
        } else if (match_teamMates(a, v) && down && kind != MATCH_HIT_DASH) {
            match_addCounter(a, MATCH_TEAM_KILLS);
        }
    }
    // The test stops the score at 9999: 9998 still grows, 9999 does not, and the team stat is then
    // left alone as well.
    if (down && frontend_matchScore(a) <= MATCH_SCORE_MAX - 1 && match_opponents(a, v)) {
        frontend_setMatchScore(a, frontend_matchScore(a) + 1);
        if (setup().ruleBits & MATCH_RULE_TEAM_SCORES)
            player_setStat(frontend_slotTeam[a] == 0 ? 0 : 1, STAT_ADD_SCORE, 1);
    }
    if (match_isHuman(v)) match_addCounter(v, MATCH_HITS_TAKEN);
    Character* scorer = &characters[a];
    if (victim == scorer || victim->brain == nullptr || scorer->health == 0) return;
    if (scorer->brain != nullptr) match_clearTauntTimer(scorer->brain);
    // A '3' hit never taunts; at most it draws the stagger sound from the victim.
    if (kind == MATCH_HIT_THREE) {
        const u8 state = victim->brain->state;
        if (state == MATCH_VICTIM_STAGGER_A || state == MATCH_VICTIM_STAGGER_B)
            sound_playAtCharacter(MATCH_SOUND_STAGGER, victim, 25000, 300, 400);
        return;
    }
    const TauntContext c = {attacker, scorer, victim, a, v, kind};
    for (const TauntVoice& voice : match_tauntVoices) {
        if (voice.kind != scorer->kind) continue;
        const Taunt t = voice.pick(c);
        if (t.sound >= 0)
            sound_playOnCharacterDelayed(t.sound, scorer, voice.volume, voice.near, voice.far, t.delay);
        return;
    }
}

// Once latched, nothing is ranked again, so the placings freeze as they stood. Time is checked
// before ranking, so a call that finds it run out returns with the placings of an earlier call.
s32 frontend_matchQuery() {
    if (frontend_matchOver) return 1;
    if (match_timed() && setup().timeLimitTicks <= 0) {
        frontend_winnerSlot = -1;
        frontend_matchOver = 1;
        return 1;
    }
    if (setup().teamGame) {
        // Only the participant rule latches a team game's end.
        bool forced = false;
        const s32 result = match_rankSlots(&forced);
        frontend_matchOver = forced ? 1 : 0;
        return result;
    }
    const s32 result = match_rankTeams();
    frontend_matchOver = (u8)result;
    return result;
}

// Reading marks the entry as seen: after a hit by slot 2 the first call returns 0x82 and the next
// 0x02.
s32 frontend_takeMatchPending(s32 slot) {
    if ((u32)slot >= (u32)MATCH_SLOTS) return 0;
    const s32 value = frontend_lastAttackers[slot];
    frontend_lastAttackers[slot] &= 0x7F;
    return value;
}

// The sign carries the new mark: 0x82 comes back as -126, 0x02 as 2. Unlike
// frontend_takeMatchPending it leaves the mark set.
s32 frontend_matchTableByte(s32 index) {
    if ((u32)index >= (u32)MATCH_SLOTS) return 0;
    return (s8)frontend_lastAttackers[index];
}
