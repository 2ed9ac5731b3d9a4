// Reaction sequences: up to three animations, each held for a set time, that
// a character plays when something happens to it, before it goes back to
// its script.
#include "game/characters/reaction.h"

#include "game/characters/animation.h"
#include "game/characters/character.h"
#include "game/characters/character_kind.h"
#include "game/characters/character_kinds.h"
#include "game/characters/character_motion.h"
#include "game/characters/character_slots.h"
#include "game/characters/character_sounds.h"
#include "game/objects/moneyfx.h"
#include "game/characters/hit.h"
#include "game/characters/character_spawn.h"
#include "game/characters/character_face.h"
#include "game/characters/character_look.h"
#include "game/characters/character_fade.h"
#include "game/characters/character_route.h"
#include "game/characters/character_status.h"
#include "game/characters/character_death.h"
#include "game/flow/lifecycle.h"
#include "game/frontend/fade.h"
#include "game/player/action.h"
#include "game/player/action_entries.h"

namespace {

// Plays a character's reaction as a chain of up to three timed stages, read from a record that its
// kind provides. character_findAnimKey turns a reaction code into a record index, and
// character_playAnimKey starts the stage that reactionStage names and moves that counter on.
// character_updateReaction runs reactionTime down, asks for the next stage when it is used up, and
// brakes and turns the character meanwhile. The two talk through reactionTimer: finish zeroes it,
// and an update that finds zero hands the character back to ordinary movement and its script. A
// player without health can leave the chain through character_kill instead.
constexpr u32 FLAGS_A_STAGE_CLEAR = 1u << 1 | 1u << 2 | 1u << 3 | 1u << 6 | 1u << 8 | 1u << 18 | 1u << 19;
constexpr u32 FLAGS_A_UNTIL_ANIMATION_ENDS = 1u << 3;
constexpr u32 FLAGS_A_ENDS_ON_GROUND = 1u << 8;
constexpr u32 FLAGS_B_PLAYER_REACTION_CLEAR = 1u << 9 | 1u << 24;
constexpr u32 FLAGS_B_PLAYER_END_CLEAR = 1u << 15;
constexpr s32 DURATION_UNTIL_ANIMATION_ENDS = 200;
constexpr s16 FINISHED_TIME = 20000;
constexpr u8 TIMER_NONE = 255, TIMER_ENDLESS = 254;
constexpr u8 LAST_STAGE = 3;
constexpr s32 LOUD_SOUND = 51;
constexpr s32 LOUD_SOUND_VOLUME = 24000;
constexpr s32 TURN_RATE = 12;

// The kind's reaction table and its record count (0 when it has none).
const ReactionRecord* tableOf(const Character* ch, u32* count) {
    *count = 0;
    // The kind is checked before it serves as an index, and the early returns leave the count at
    // 0, so a loop over the records then does nothing.
    if (!character_isKind(ch->kind) || kindBehaviours[ch->kind] == nullptr) return nullptr;
    const CharacterBehaviourHeader* h =
        (const CharacterBehaviourHeader*)((const u8*)kindBehaviours[ch->kind] - KIND_BEHAVIOUR_HEADER);
    if (h->reactionTable == 0) return nullptr;
    *count = h->reactionTableSize / sizeof(ReactionRecord);
    return (const ReactionRecord*)(uintptr_t)h->reactionTable;
}

// The animation of stage k; the fourth slot is the end mark of stage 2.
u16 stageAnimation(const ReactionRecord* rec, s32 k) { return k < 3 ? rec->stages[k].animation : rec->endMark; }

// How a dying player dies, by its kind, where it is and the reaction code.
s32 deathKindOf(Character* ch, s32 code) {
    // The first match wins: kind, then liquid, then ground, and the reaction code only when none
    // of those decides.
    if (ch->kind == 154) return 14;
    if (ch->kind == 83) return 10;
    if (ch->liquidState >= 1 && ch->liquidState <= 9) return 4;
    u32 surface = ch->groundSurface & 0x1F;
    if ((surface == 19 || surface == 14) && game_currentMap != 52) return 13;
    switch (code) {
    case 14:
    case 15: return 16;
    // This case also starts two sounds and marks the brain, so ask for the death kind once, at the
    // moment of the kill.
    case 16:
        if (ch->brain != nullptr) ch->brain->fadeDeath = 1;
        action_argument = 0xFF010434;
        action_playSoundChannelA();
        action_argument = 0xFF070169;
        action_playSoundChannelB();
        return 0;
    case 32:
    case 33:
    case 37:
    case 38:
    case 51:
    case 52:
    case 72: return 0;
    case 44: return 8;
    case 45:
    case 46:
    case 47: return 7;
    case 66: return 12;
    case 67: return 11;
    default: return 1;
    }
}

void finish(Character* ch) {
    ch->reactionTimer = 0;
    ch->hitFlags = 0;
    ch->hitTimer = 0;
    if (ch->classId == CHARACTER_CLASS_PLAYER) {
        if (ch->brain != nullptr) ch->brain->seqMode = 0;
        ch->flagsB &= ~FLAGS_B_PLAYER_REACTION_CLEAR;
    }
}

}  // namespace

// The first record with the code wins; an unknown code answers 0, which is also the index of the
// first record.
s32 character_findAnimKey(s32 code, const Character* ch) {
    u32 count;
    const ReactionRecord* table = tableOf(ch, &count);
    for (u32 i = 0; i < count; i++)
        if (table[i].code == code) return (s32)i;
    return 0;
}

void character_playAnimKey(s32 slot, Character* ch) {
    (void)slot;
    u32 count;
    const ReactionRecord* table = tableOf(ch, &count);
    if (table == nullptr || ch->animKey >= count) return;
    const ReactionRecord* rec = &table[ch->animKey];

    float blend = 6.0f;
    if (ch->reactionStage == 0) {
        ch->animRequestCooldown = 0;
        ch->hitTimer = rec->hitTimer;
        if (ch->brain != nullptr) ch->brain->reactionByte = 0;
        if (ch->kind == 94 && ch->carriedBy != 0) blend = 0.0f;
        u32 word = rec->soundWord;
        if (word != 0 && character_resolveSoundId(ch, &word, SOUND_TEST_CHANNEL_A) != 0) {
            s32 id = (s32)(word & 0xFFFF);
            if (id == LOUD_SOUND)
                character_playSoundAtVolume(id, ch, LOUD_SOUND_VOLUME);
            else
                character_playSound(id, ch);
        }
    }
    // Cleared before the stage's own timing is read, because that may set the
    // until-the-animation-ends bit again further down.
    ch->flagsA &= ~FLAGS_A_STAGE_CLEAR;
    if (ch->reactionStage > 2) {
        ch->reactionTime = FINISHED_TIME;
        finish(ch);
        return;
    }
    const ReactionStage* stage = &rec->stages[ch->reactionStage];
    // Bit 0 of the timing byte becomes bit 0 of hitFlags and the rest is an even duration: 21 sets
    // the flag and leaves 20, a reactionTime of 2000.
    ch->hitFlags = (u8)((ch->hitFlags & ~1) | (stage->timing & 1));
    s32 d = stage->timing & 0xFE;

    if (ch->playerNumber != 255) {
        if (ch->reactionStage == 0 && ch->brain != nullptr && ch->brain->aimFromView)
            fade_setTint(255, 0, 0, 180, 20, ch->playerNumber);
        if (ch->health == 0) {
            // n counts the animations left from this stage on. With an end mark of 0 the test
            // below holds when stage 1 is due, whether the record has one, two or three
            // animations; for three, n is 2 and 1 + 1 == 2. It has to come before the empty-stage
            // exit, which would end a one-animation record without a death.
            s32 n = 0;
            for (s32 k = ch->reactionStage; k <= 3 && stageAnimation(rec, k) != 0; k++) n++;
            if (ch->reactionStage + 1 == (n > 2 ? n : 2)) {
                character_kill(ch, deathKindOf(ch, rec->code));
                ch->reactionStage = LAST_STAGE;
                return;
            }
        }
    }

    if (d == DURATION_UNTIL_ANIMATION_ENDS) {
        ch->flagsA |= FLAGS_A_UNTIL_ANIMATION_ENDS;
        ch->hitFlags |= 1;
    }
    // The largest duration, 254, gives 25400, which still fits the s16.
    ch->reactionTime = (s16)(d * 100);
    if (stage->animation == 0) {
        ch->flagsA &= ~FLAGS_A_UNTIL_ANIMATION_ENDS;
        finish(ch);
        return;
    }
    ch->reactionStage += 1;
    float speed = stage->speed != 0 ? stage->speed / 100.0f : 1.0f;
    character_playAnimation(ch, stage->animation, 0, speed, blend, 0.0f, 0.0f);
}

void character_updateReaction(Character* ch) {
    character_approachSpeed(ch, 0.0f, 0.0f, 0.0f, ch->reactionBrake * 0.1f);
    if (ch->lastGroundY < 100000.0f) ch->lastGroundY = ch->posY;
    const bool inLiquid = ch->liquidState >= 1 && ch->liquidState <= 9;
    if (inLiquid) {
        ch->gravity = 0.0f;
        if (ch->velY < 60.0f) ch->velY *= 0.9f;
        // Within 20 units of the surface the liquid state ends. The close of the sequence reads
        // liquidState afresh, so it then takes the branch for dry ground.
        if (ch->posY > ch->liquidSurfaceY - 20.0f) {
            ch->speedFlags = 0;
            ch->soundCodeA = 0;
            ch->pitch = 0.0f;
            ch->gravity = 4.0f;
            ch->liquidState = 0;
        }
    }
    const bool playerControlled = ch->classId == CHARACTER_CLASS_PLAYER;
    if (!(playerControlled && game_multiplayer)) ch->scriptWait = 0;

    if (ch->reactionTimer == TIMER_NONE) return;
    // A player without health keeps its timer, so the countdown cannot end the sequence before the
    // stage that kills.
    if (ch->reactionTimer != TIMER_ENDLESS && !(playerControlled && ch->health == 0)) ch->reactionTimer -= 1;

    ch->reactionTime = (s16)(ch->reactionTime - character_frameFactor100);
    if (ch->heightAboveGround < 0.2f && (ch->flagsA & FLAGS_A_ENDS_ON_GROUND)) ch->reactionTime = 0;
    if (ch->reactionTime <= 0) {
        if (ch->brain != nullptr) ch->brain->reactionMark = 0;
        ch->reactionTime = 0;
        character_playAnimKey(character_slotOf(ch), ch);
    }

    // Tested after the stage call, since finish may just have zeroed the timer; the sequence then
    // closes in this same update.
    if (ch->reactionTimer != 0) {
        if (!(ch->hitFlags & 2)) {
            ch->turnEnable = 10;
            // Bit 2 of hitFlags turns the goal by half a turn: 0x4000 becomes 0xC000, which the
            // s16 cast holds as -0x4000.
            s32 goal = ch->headingTarget + ((ch->hitFlags & 4) ? 0x8000 : 0);
            character_turnTowards(ch, TURN_RATE, (s16)goal);
        }
        return;
    }

    ch->speedFlags = 0;
    ch->speed = 0.0f;
    ch->scriptHeading = ch->headingTarget = ch->heading;
    if (ch->liquidState >= 1 && ch->liquidState <= 9) {
        ch->velY = 0.0f;
        if (playerControlled) action_playDepthAnimation();
    } else if (playerControlled) {
        ch->flagsB &= ~FLAGS_B_PLAYER_END_CLEAR;
        ch->gravity = 4.0f;
    }
    if (ch->followScriptId != 0) ch->pendingScriptId = ch->followScriptId;
}
