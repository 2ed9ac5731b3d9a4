// The behaviour-script interpreter.
#include "game/player/script.h"

#include "game/characters/character.h"
#include "game/characters/character_kind.h"
#include "game/characters/character_kinds.h"
#include "game/player/script_ops.h"
#include "port_ram.h"

// Interprets the characters' behaviour scripts, which are byte streams of five-byte instructions,
// an opcode and four operands, with single label bytes between them. script_step counts down a
// character's wait, then runs instructions through ScriptOpcodeTable until one leaves a new wait.
// Handlers take no arguments: they read script_operands and act on character_current, which
// therefore has to be the character being stepped. Jumps and script switches leave the pointer one
// instruction early, because the step moves it on after each handler.
GAME_BSS u8 script_operands[4];

// Stand for 20 frames with the movement rates set, then restart the own script.
GAME_DATA const u8 script_defaultScript[25] = {
    103, 20, 15, 25, 0,  // movement-animation rates 2.0, 1.5, 2.5
    49, 128, 0, 0, 0,    // turn rate from the spawn record
    51, 255, 0, 0, 0,    // guard timer off
    1, 20, 0, 0, 0,      // wait 20 frames standing
    8, 0, 0, 0, 0,       // restart the own script
};

// Searched after a kind's own list. The entry with script 0 ends the search, so it has to stay
// last. Script addresses are held in 32 bits and must fit there.
GAME_DATA const ScriptListEntry script_globalList[3] = {
    {(u32)(uintptr_t)script_defaultScript, SCRIPT_ID_DEFAULT, {0, 0, 0}},
    {(u32)(uintptr_t)script_defaultScript, SCRIPT_ID_FALLBACK, {0, 0, 0}},
    {0, 0, {0, 0, 0}},
};

// What an unknown id or a bad opcode leaves a character running: a parked wait.
static const u8 script_stopped[5] = {1, 255, 255, 0x7F, 0};

// Parks the current character by its wait alone. The script pointer stays where it was, so
// script_step returns at once until the wait is changed or the pointer is cleared.
void script_stop(const char* why) {
    Character* ch = character_current;
    port_log("character script stopped: %s (kind %d, script %d)\n", why, ch->kind, ch->scriptId);
    ch->scriptWait = (s16)SCRIPT_WAIT_PARKED;
}

// The first entry with the id wins, and a list that runs out gives null.
static u8* script_findIn(const ScriptListEntry* list, s32 id) {
    for (; list->script != 0; list++)
        if (list->id == id) return (u8*)(uintptr_t)list->script;
    return nullptr;
}

// Looks an id up for the current character's kind, first in the kind's own list and then in the
// global one. A kind without a behaviour table or a script list gets the default script whatever
// the id. The result is not null, which script_switchToOperandA needs because it does arithmetic
// on it.
u8* script_find(s32 id) {
    Character* ch = character_current;
    const AnimationEntry* table = character_isKind(ch->kind) ? kindBehaviours[ch->kind] : nullptr;
    if (table == nullptr) return (u8*)script_defaultScript;
    // The header lies directly in front of the animation table, so it is reached by stepping back
    // from the table's address.
    const CharacterBehaviourHeader* h = (const CharacterBehaviourHeader*)((const u8*)table - KIND_BEHAVIOUR_HEADER);
    if (h->scriptList == 0) return (u8*)script_defaultScript;
    u8* found = script_findIn((const ScriptListEntry*)(uintptr_t)h->scriptList, id);
    // Coming second lets a kind replace a global script by listing the same id itself.
    if (found == nullptr) found = script_findIn(script_globalList, id);
    if (found == nullptr) {
        port_log("character script %d not found (kind %d)\n", id, ch->kind);
        found = (u8*)script_stopped;
    }
    return found;
}

// Moves the script pointer for a jump made inside a handler. Small targets count instructions to
// skip, while targets from SCRIPT_LABEL_FIRST up name a label byte, looked for forwards from the
// running instruction.
void script_jump(s32 target) {
    Character* ch = character_current;
    u8* p = ch->script;
    if (target < (s32)SCRIPT_LABEL_FIRST) {
        // The step adds one more instruction afterwards: target 0 simply goes on, and target 2
        // moves 10 bytes here and 5 there, skipping two instructions.
        ch->script = p + SCRIPT_INSTRUCTION_SIZE * target;
        return;
    }
    // The scan has to walk as the interpreter does, five bytes for an instruction and one for a
    // label; otherwise an operand byte could be taken for a label. Both kinds of step count
    // towards the limit.
    for (u32 n = 0; n < SCRIPT_LABEL_SCAN; n++) {
        if (*p < SCRIPT_LABEL_FIRST) {
            p += SCRIPT_INSTRUCTION_SIZE;
            continue;
        }
        u8 label = *p++;
        if (label == target) {
            // p is already past the label, so the step's advance lands on the instruction right
            // after it.
            ch->script = p - SCRIPT_INSTRUCTION_SIZE;
            return;
        }
    }
    // With no match the script carries on from the byte where the scan ended.
    ch->script = p - SCRIPT_INSTRUCTION_SIZE;
}

void script_jumpToOperandA() { script_jump(script_operands[0]); }

void script_switchToOperandA() {
    // One instruction early, so the new script begins with its first instruction after the step's
    // advance.
    character_current->script = script_find(script_operands[0]) - SCRIPT_INSTRUCTION_SIZE;
}

// Runs one frame of a character's script. A wait that is still going ends the call early;
// otherwise instructions run back to back in the same frame until one sets a wait, the character
// is gone or an opcode is bad. A loop in a script therefore needs an instruction that waits.
void script_step(Character* ch) {
    u16 w = (u16)ch->scriptWait;
    // Clearing the pointer is how a script is restarted by id. This comes before the parked test,
    // so it also frees a parked character.
    if (ch->script == nullptr) {
        ch->script = script_find(ch->scriptId);
        ch->scriptWait = 0;
    } else if (w != 0) {
        if (w == SCRIPT_WAIT_PARKED) return;
        // Unsigned on purpose. With a factor of 100 a wait of 250 goes to 150, then 50, then wraps
        // to 65486, which has to lie above SCRIPT_WAIT_LONGEST to count as finished.
        u16 n = (u16)(w - character_frameFactor100);
        if (n >= 1 && n <= SCRIPT_WAIT_LONGEST) {
            ch->scriptWait = (s16)n;
            return;
        }
        ch->scriptWait = 0;
        // The request bit is traded for the done bit, so one request lengthens the wait once and
        // not for ever.
        if (ch->waitFlags & WAIT_EXTEND) {
            ch->waitFlags = (ch->waitFlags & ~WAIT_EXTEND) | WAIT_EXTENDED;
            ch->scriptWait = (s16)SCRIPT_WAIT_EXTENDED;
            return;
        }
    }
    for (;;) {
        // Label bytes do nothing when reached. The stored pointer moves past them too, so that a
        // jump in the handler counts from the opcode itself.
        u8* p = ch->script;
        while (*p >= SCRIPT_LABEL_FIRST) ch->script = ++p;
        for (u32 i = 0; i < 4; i++) script_operands[i] = p[1 + i];
        // Opcodes past the table and empty slots both end up as null and are stopped below.
        ScriptOpcode op = *p < SCRIPT_OPCODES ? ScriptOpcodeTable[*p] : nullptr;
        if (op == nullptr) {
            script_stop("a bad opcode");
            return;
        }
        op();
        // A handler that freed the character leaves nothing more to read.
        if (ch->classId == 0) return;
        // The pointer is read afresh, since the handler may have jumped.
        ch->script += SCRIPT_INSTRUCTION_SIZE;
        // Tested after the advance, so the script resumes with the next instruction when the wait
        // is over.
        if (ch->scriptWait != 0) return;
    }
}

// Slots 37, 151 and 163 are empty.
GAME_DATA const ScriptOpcode ScriptOpcodeTable[SCRIPT_OPCODES] = {
    /*   0 */ op_nothing,
    /*   1 */ op_wait,
    /*   2 */ op_setSightScript,
    /*   3 */ op_ifMap,
    /*   4 */ op_ifButtonsHeld,
    /*   5 */ op_setBusyState,
    /*   6 */ op_setVerticalMotion,
    /*   7 */ op_moveMode1,
    /*   8 */ op_gotoScript,
    /*   9 */ op_moveMode2,
    /*  10 */ op_setSightScriptB,
    /*  11 */ op_ifRandom,
    /*  12 */ op_setNearScript,
    /*  13 */ op_moveMode3,
    /*  14 */ op_soundOneShot,
    /*  15 */ op_setVerticalMotionB,
    /*  16 */ op_jumpToPathPoint,
    /*  17 */ op_pickPathPointMode5,
    /*  18 */ op_setHitRuleMask,
    /*  19 */ op_mode6,
    /*  20 */ op_setSizeAB,
    /*  21 */ op_detachSet,
    /*  22 */ op_ifHealth,
    /*  23 */ op_screenFlash,
    /*  24 */ op_soundPositional,
    /*  25 */ op_musicVolume,
    /*  26 */ op_ifMultiplayerOrOwned,
    /*  27 */ op_heading,
    /*  28 */ op_setPathRange,
    /*  29 */ op_setTurnRates,
    /*  30 */ op_ifHeadingInRange,
    /*  31 */ op_setSizeC,
    /*  32 */ op_mode6Flag,
    /*  33 */ op_ifNoHitCooldown,
    /*  34 */ op_rampStride,
    /*  35 */ op_followAtSpacing,
    /*  36 */ op_waitFlag2,
    /*  37 */ nullptr,
    /*  38 */ op_moveMode1,
    /*  39 */ op_crossQuads,
    /*  40 */ op_setGroundParams,
    /*  41 */ op_setIdleStyle,
    /*  42 */ op_ifTargetKind,
    /*  43 */ op_turnInSteps,
    /*  44 */ op_setNearRange,
    /*  45 */ op_setFollowUpScript,
    /*  46 */ op_setSightHeight,
    /*  47 */ op_setHitReactionRules,
    /*  48 */ op_setReactDelay,
    /*  49 */ op_setTurnRate,
    /*  50 */ op_setSizeDE,
    /*  51 */ op_setGuardTimer,
    /*  52 */ op_referenceFromHeading,
    /*  53 */ op_childAct,
    /*  54 */ op_raise,
    /*  55 */ op_ifCoordinateBelow,
    /*  56 */ op_setStatusTimer,
    /*  57 */ op_soundB1800,
    /*  58 */ op_soundB3000,
    /*  59 */ op_soundA1800,
    /*  60 */ op_soundA3000,
    /*  61 */ op_nothing,
    /*  62 */ op_soundB4000,
    /*  63 */ op_soundA4000,
    /*  64 */ op_soundB8000,
    /*  65 */ op_setCharacterFlags,
    /*  66 */ op_setCollisionSize,
    /*  67 */ op_setRunScript,
    /*  68 */ op_ifPathTag,
    /*  69 */ op_waitLanded,
    /*  70 */ op_nothing,
    /*  71 */ op_groundEffect,
    /*  72 */ op_setAttack,
    /*  73 */ op_setGroundWord,
    /*  74 */ op_ifBehindTarget,
    /*  75 */ op_sightSearch,
    /*  76 */ op_targetSighted,
    /*  77 */ op_setKindState,
    /*  78 */ op_wait,
    /*  79 */ op_fadeSet,
    /*  80 */ op_referenceFromWanted,
    /*  81 */ op_approachKind,
    /*  82 */ op_setWaitFlags,
    /*  83 */ op_clearWaitFlags,
    /*  84 */ op_remove,
    /*  85 */ op_setForwardSpeed,
    /*  86 */ op_setScale,
    /*  87 */ op_moveMode17,
    /*  88 */ op_setClass,
    /*  89 */ op_soundB1300,
    /*  90 */ op_soundA1300,
    /*  91 */ op_soundB800,
    /*  92 */ op_wait,
    /*  93 */ op_soundA800,
    /*  94 */ op_pickPathPointMode10,
    /*  95 */ op_ifTargetBusy,
    /*  96 */ op_wait,
    /*  97 */ op_ifMultiplayerFlag,
    /*  98 */ op_fadeOrTint,
    /*  99 */ op_statusMask,
    /* 100 */ op_clearCharacterFlags,
    /* 101 */ op_maskMoveFlags,
    /* 102 */ op_pickPathPoint,
    /* 103 */ op_setAnimRates,
    /* 104 */ op_stepPathPoint,
    /* 105 */ op_pickPathPointMode11,
    /* 106 */ op_ifCharacterNear,
    /* 107 */ op_moveMode12,
    /* 108 */ op_nothing,
    /* 109 */ op_waitArrive,
    /* 110 */ op_soundAt,
    /* 111 */ op_moveMode10,
    /* 112 */ op_setMoveBlend,
    /* 113 */ op_nothing,
    /* 114 */ op_ifBrainByte,
    /* 115 */ op_waitSettledSignal,
    /* 116 */ op_waitSettled,
    /* 117 */ op_randomHop,
    /* 118 */ op_setBrainTimer,
    /* 119 */ op_removeSoon,
    /* 120 */ op_drawOffsets,
    /* 121 */ op_speedOrJitter,
    /* 122 */ op_clearControlFlags,
    /* 123 */ op_ifTargetSlower,
    /* 124 */ op_setCorpseTimer,
    /* 125 */ op_setAlertValue,
    /* 126 */ op_moveMode9,
    /* 127 */ op_health,
    /* 128 */ op_leapToTarget,
    /* 129 */ op_idRunsScript,
    /* 130 */ op_ifCharacterReacting,
    /* 131 */ op_nothing,
    /* 132 */ op_randomTargetOfKind,
    /* 133 */ op_restoreTarget,
    /* 134 */ op_pathDirection,
    /* 135 */ op_nothing,
    /* 136 */ op_nothing,
    /* 137 */ op_nothing,
    /* 138 */ op_setHitReactionRules,
    /* 139 */ op_nothing,
    /* 140 */ op_setOrbit,
    /* 141 */ op_setExtraParams,
    /* 142 */ op_sound,
    /* 143 */ op_setSightRange,
    /* 144 */ op_ifPreviousPathPoint,
    /* 145 */ op_timeToPathPoint,
    /* 146 */ op_selectTarget,
    /* 147 */ op_ifPathPoint,
    /* 148 */ op_setControlFlags,
    /* 149 */ op_kindRunsScript,
    /* 150 */ op_setPathPoint,
    /* 151 */ nullptr,
    /* 152 */ op_speech,
    /* 153 */ op_teleportToPathPoint,
    /* 154 */ op_setAttackParam,
    /* 155 */ op_setTurnWindow,
    /* 156 */ op_setTurnPreset,
    /* 157 */ op_facePathPoint,
    /* 158 */ op_ifAnyoneNear,
    /* 159 */ op_ifTargetGone,
    /* 160 */ op_setWatch,
    /* 161 */ op_ifPathPointDistance,
    /* 162 */ op_setArrivalRange,
    /* 163 */ nullptr,
    /* 164 */ op_ifId,
    /* 165 */ op_targetById,
    /* 166 */ op_ifTargetDistance,
    /* 167 */ op_jump,
    /* 168 */ op_pathPointNearTarget,
    /* 169 */ op_ifTargetAnimFrame,
    /* 170 */ op_setZone,
    /* 171 */ op_ifZone,
    /* 172 */ op_ifTargetZone,
    /* 173 */ op_syncAnimToTarget,
    /* 174 */ op_ifPlayerQuery,
    /* 175 */ op_zoneHit,
    /* 176 */ op_setScriptId,
    /* 177 */ op_setZoneBits,
    /* 178 */ op_signalEffects,
    /* 179 */ op_switchIfPlayerQuery,
    /* 180 */ op_pathPointNearPlayer,
    /* 181 */ op_waitMatchPlayerSpeed,
    /* 182 */ op_ifCurrentPathPointDistance,
    /* 183 */ op_expression,
    /* 184 */ op_baseExpression,
    /* 185 */ op_ifSelfQuery,
    /* 186 */ op_soundRandom,
    /* 187 */ op_respawnNearAnchor,
    /* 188 */ op_sightedRunsScript,
    /* 189 */ op_setForm,
    /* 190 */ op_setHeightParams,
    /* 191 */ op_setRespawnTimer,
    /* 192 */ op_variable,
    /* 193 */ op_setTimeScale,
    /* 194 */ op_setHitResponse,
    /* 195 */ op_setClassParams,
    /* 196 */ op_followPlayerRide,
    /* 197 */ op_setPathCoordinate,
    /* 198 */ op_matchPlayerSpeed,
    /* 199 */ op_waitStand,
    /* 200 */ op_switchIfSelfQuery,
    /* 201 */ op_moveMode14,
    /* 202 */ op_statusMaskTimed,
    /* 203 */ op_moveMode15,
    /* 204 */ op_moveMode1Random,
    /* 205 */ op_setSightHeight,
    /* 206 */ op_showOnlyParts,
    /* 207 */ op_showParts,
    /* 208 */ op_hideParts,
    /* 209 */ op_linkToOwner,
    /* 210 */ op_routeStep,
    /* 211 */ op_ifRouteDone,
    /* 212 */ op_linkFlag,
    /* 213 */ script_runAction,
};
