// Character service routines beside the class handlers.
#include "game/characters/character_services.h"

#include <cmath>

#include "game/Effects/fxsprite.h"
#include "game/core/math_trig.h"
#include "game/objects/rope.h"
#include "game/objects/weapons/explosion.h"
#include "game/Effects/Streamer/streamer.h"
#include "game/objects/fxpresets.h"
#include "game/Effects/Impact/shot_impact.h"
#include "game/Effects/Gunfire/spritefx_callbacks.h"
#include "game/characters/character_actions.h"
#include "game/characters/character_slots.h"
#include "game/characters/character_spawn.h"
#include "game/characters/character_update.h"
#include "game/particles/pad_state.h"
#include "game/collision/collision_nodes.h"
#include "game/flow/cutscene.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/level_load.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/attachment.h"
#include "game/levels/anim_sequence.h"
#include "game/levels/start_points.h"
#include "game/player/action.h"
#include "game/player/action_entries.h"
#include "game/player/action_missile.h"
#include "game/player/player_events.h"
#include "port_ram.h"

// Offers separate operations on a character that other code calls as needed: shedding attachments,
// showing damage, letting go of a carried character, tilting to the ground, and resetting movement
// or script. Two functions handle the cutscene at a level's entry, and the last walks the slots
// once per world update. Most work directly on the character's fields; a small byte record per
// slot, reached through character_serviceBytes, holds the ledge and idle state. Routines that take
// no character work on the current one, so it has to be set before they are called.
enum : s32 {
    CARRY_LINK = 100,
    SET_WORN_A = 68,
    SET_WORN_B = 35,
    SCRIPT_PUT_DOWN = 3,
    MAP_ENTRY_CUTSCENES = 37,
    MAP_NO_CONTINUE_A = 24,
    MAP_NO_CONTINUE_B = 34,
    OWN_ATTACHMENT_IDS = 64,  // distinct sets looked at per character
    STEP_MODE_FAST = 16,
    MAP_CRAWL_A = 27,
    MAP_CRAWL_B = 30,
    ANIM_CRAWL_LOW = 395,
    ANIM_CRAWL = 27,
    SOUND_LANDED = 6,
    KIND_EXTRAS_A = 40,
    KIND_EXTRAS_B = 119,
};

// ---- Attachments and damage

void character_stripAttachments(Character* ch) {
    // A player sheds two worn sets and gains part bits 12 to 15; it never reaches the switch on
    // kind below, which only adds part bits.
    if (ch->classId == CHARACTER_CLASS_PLAYER) {
        character_detachSet(ch, SET_WORN_A);
        character_detachSet(ch, SET_WORN_B);
        ch->partBits |= 0xF000;
        character_detachSet(ch, SET_WORN_A);
        character_detachSet(ch, SET_WORN_B);
        return;
    }
    switch (ch->kind) {
    case 90:
    case 116:
    case 122: ch->partBits |= 0xFF8; break;
    case 159:
    case 160: ch->partBits |= 0xF000; break;
    default: break;
    }
}

// Collects the distinct set ids first and detaches afterwards, so no attachment pointer is read
// once detaching has begun. Ids 5, 0, 5, 7 give 5 and 7: id 0 counts as already seen, so those
// attachments stay.
void character_removeAttachmentSets(Character* ch) {
    Attachment* own[OWN_ATTACHMENT_IDS];
    s32 n = attach_listOf(ch, own, OWN_ATTACHMENT_IDS);
    u8 ids[OWN_ATTACHMENT_IDS];
    s32 idCount = 0;
    for (s32 i = 0; i < n; i++) {
        u8 id = own[i]->id;
        bool seen = id == 0;
        for (s32 j = 0; j < idCount && !seen; j++) seen = ids[j] == id;
        if (!seen) ids[idCount++] = id;
    }
    for (s32 i = 0; i < idCount; i++) character_detachSet(ch, ids[i]);
}

// One row of damage: an inclusive range of levels and the changes it brings. A level outside the
// rows, such as 3, changes nothing.
struct DamageStage {
    u8 firstLevel, lastLevel;
    s32 specialState;
    u32 hiddenClear, hiddenSet, partSet;
};

static const DamageStage damageStages[] = {
    {4, 5, 8, 0x500, 0x80, 0},
    {6, 7, 4, 0x410, 0x0E, 0xEE0000},
    {8, 8, 2, 0x200, 0x40, 0xF00},
    {9, 9, 1, 0, 0x20, 0x78},
};

void character_setDamageStage(Character* ch, s32 level) {
    for (const DamageStage& s : damageStages) {
        if (level < s.firstLevel || level > s.lastLevel) continue;
        ch->specialState = s.specialState;
        // Bits are cleared before the new ones are set, and the others survive: 0x80 from level 4
        // becomes 0x8E at level 6. partBits only gains bits here, so lost parts pile up from stage
        // to stage.
        ch->hiddenParts = (ch->hiddenParts & ~s.hiddenClear) | s.hiddenSet;
        ch->partBits |= s.partSet;
        return;
    }
}

// ---- Carry

void character_dropCarried(Character* ch) {
    // The action calls below take no character, so this scope makes ch the current one for them.
    const CharacterScope current(ch, character_slotOf(ch));
    // A link is 100 plus the slot: 103 means slot 3. Lower values are not links, hence the test of
    // carrying itself before the slot is used as an index.
    s32 carriedSlot = ch->carrying - CARRY_LINK;
    if (ch->carrying >= CARRY_LINK && carriedSlot < CHARACTER_SLOTS) {
        const Character* carried = &characters[carriedSlot];
        if (carried->carriedBy >= CARRY_LINK && (carried->kind == 168 || carried->kind == 169)) {
            action_argument = SCRIPT_PUT_DOWN;
            action_setCarriedScript();
        }
    }
    action_releaseCarried();
}

// ---- Computer players' buttons

void character_tickBrainTimers(Character* ch) {
    CharacterBrain* b = ch->brain;
    if (b == nullptr) return;
    // Copied before the timers run, so presses that expire in this call are still seen once.
    player_buttonsPressed = b->buttonsPressed;
    s32 ticks = (u8)game_frameTicks;
    // The buttons go in the call that finds the timer used up, not in the one that uses it up:
    // with 3 left and 2 ticks a call, it reads 1, then -1, and the third call clears them.
    if (b->heldButtonsTimer <= 0) b->brainButtons = 0;
    else b->heldButtonsTimer = (s8)(b->heldButtonsTimer - ticks);
    if (b->pressedButtonsTimer <= 0) b->buttonsPressed = 0;
    else b->pressedButtonsTimer = (s8)(b->pressedButtonsTimer - ticks);
}

// ---- Ground angles

static float limitDegrees(float a, float limit) {
    // Brings the upper half of the circle to negative angles first, so 350 is limited as -10.
    if (a >= 180.0f) a -= 360.0f;
    return a < -limit ? -limit : a > limit ? limit : a;
}

// Turns the slope into the character's own axes, across for roll and along for pitch, then into
// degrees. A slope of 1 is 45 degrees; x and z both 1 at heading 45 give a pitch of about 54.7,
// which a limit of 50 cuts.
float character_slopeAngles(float x, float z, float limit, const Character* ch, float* pitchOut) {
    float heading = ch->headingDeg * MATH_DEG_TO_RAD;
    float c = std::cos(heading), s = std::sin(heading);
    float roll = std::atan2(x * c - z * s, 1.0f) * MATH_RAD_TO_DEG;
    float pitch = std::atan2(x * s + z * c, 1.0f) * MATH_RAD_TO_DEG;
    *pitchOut = limitDegrees(pitch, limit);
    return limitDegrees(roll, limit);
}

enum : u32 {
    FLAGS_B_GROUND_TILT = 0x100000,
    FLAGS_B_SLOPE_SLOWS = 0x80000,
};

enum : s32 {
    KIND_SLOPE_SLOWED = 119,
    SOUND_SLOPE = 6,
    SOUND_SLOPE_BELOW = 8,  // the sound codes the slope sound replaces
};

// No shared float clamp exists (math_clampInt holds whole numbers).
static float clampUnit(float v) { return v < -1.0f ? -1.0f : v > 1.0f ? 1.0f : v; }

void character_tiltToGround(Character* ch) {
    if (!(ch->flagsB & FLAGS_B_GROUND_TILT)) return;
    float scaledX, scaledZ, x = 0.0f, z = 0.0f;
    collision_getPlanarDirection(nullptr, ch->groundTri, &scaledX, &scaledZ, 0, &x, &z);
    // A slope component beyond 1.0 marks a steep slope and is taken as 1.0.
    bool steep = std::fabs(x) > 1.0f || std::fabs(z) > 1.0f;
    // Clamped only after steep is taken, since no component exceeds 1.0 from here on.
    x = clampUnit(x);
    z = clampUnit(z);
    float pitch;
    float roll = character_slopeAngles(x, z, 50.0f, ch, &pitch);
    bool heavy = ch->kind == KIND_EXTRAS_A || ch->kind == KIND_EXTRAS_B;
    // With 0.7 and 0.3, a roll of 0 over a slope of 30 degrees becomes 9, then 15.3, so the body
    // eases onto the slope.
    float factor = heavy ? 0.9f : 0.7f, rate = heavy ? 0.2f : 0.3f;
    // Each step keeps `factor` of the old angle and adds `rate` of the slope's.
    ch->rollDeg = ch->rollDeg * factor + roll * rate;
    ch->pitch = ch->pitch * factor + pitch * rate;
    if ((ch->flagsB & FLAGS_B_SLOPE_SLOWS) && steep && ch->kind == KIND_SLOPE_SLOWED) {
        // The speed drops by a fifth per call until it is 15 or less: 20 gives 16, then 12.8, and
        // stays there.
        if (ch->speed > 15.0f) ch->speed *= 0.8f;
        if (ch->soundCodeB < SOUND_SLOPE_BELOW) ch->soundCodeB = SOUND_SLOPE;
    }
}

// ---- The level's entry

s32 character_checkEntryCutscene(s32* entrance, s32, s32) {
    if (!character_respawnBusy || game_nextMap == MAP_NO_CONTINUE_A || game_nextMap == MAP_NO_CONTINUE_B) return 0;
    game_nextMap = game_continueMap;
    *entrance = game_continueEntry;
    StartPointChoice choice;
    if (startPoint_choose(0, game_continueEntry, 1, &choice) != 0) return 0;
    // One is added because 0 already means that there is no start point to use.
    return choice.index + 1;
}

// The start point's mode gives the cutscene's: 0 plays cutscene 1, 1 plays 3.
static s32 entryCutsceneOf(s32 mode) { return mode == 0 ? 1 : mode == 1 ? 3 : 0; }

void character_startEntryCutscene(s32 entrance, s32) {
    if (cutscene_running) return;
    StartPointChoice choice;
    if (startPoint_choose(0, entrance, 1, &choice) != 0) return;
    s32 number = entryCutsceneOf(choice.value);
    if (number == 0) return;
    // The heading has 256 steps to a turn, 1.40625 degrees each: 64 gives 180 degrees and 128
    // gives 270.
    cutscene_setCameraTarget(choice.pos[0], choice.pos[1], choice.pos[2],
                             180.0f + (float)(choice.heading - 64) * 1.40625f);
    cutscene_entryFlag = 1;
    // The entry cutscenes live with map 37; the start needs it as the current map.
    u32 map = game_currentMap;
    game_currentMap = MAP_ENTRY_CUTSCENES;
    cutscene_start(MAP_ENTRY_CUTSCENES, number, 0, 0, 0);
    game_currentMap = map;
    cutscene_startedFlag = 1;
}

// ---- Movement and script shortcuts

void character_approachStepValue(Character* ch, s32 target, s32 mode) {
    // The step stops at the target and does not pass it: 10 towards 12 in steps of 3 gives 12. The
    // sum is kept in an s32, so it cannot wrap before that test.
    s32 step = mode == STEP_MODE_FAST ? 6 : 3;
    s32 v = ch->pitchStep;
    if (v < target) v = v + step > target ? target : v + step;
    else if (v > target) v = v - step < target ? target : v - step;
    ch->pitchStep = (u8)v;
}

void character_resetMovement(Character* ch) {
    ch->playerWord = 0;
    if (ch->brain != nullptr) ch->brain->animRequestBlock = 0;
    ch->liquidState = 0;
    // A character without health keeps its speed flags and sound codes.
    if (ch->health != 0) {
        ch->speedFlags = 0;
        ch->soundCodeA = 0;
        ch->soundCodeB = SOUND_LANDED;
    }
    ch->pitch = 0.0f;
    ch->gravity = 4.0f;
    ch->speed = 15.0f;
}

Character* character_setScriptOfSlot(s32 slot, s32 scriptId) {
    if (slot < 0 || slot >= CHARACTER_SLOTS) return nullptr;
    Character* ch = &characters[slot];
    ch->scriptId = (u8)scriptId;
    ch->carrying = 0;
    // The old script pointer goes together with the old id, so the character cannot carry on with
    // the previous script under the new number.
    ch->script = nullptr;
    return ch;
}

// ---- Bytes beside the behaviour record

GAME_BSS2 CharacterServiceBytes characterServiceBytes[25];

// Answers null for no character or a slot outside the 25 records, so callers test the result
// before use.
CharacterServiceBytes* character_serviceBytes(const Character* ch) {
    s32 slot = ch != nullptr ? character_slotOf(ch) : -1;
    return slot >= 0 && slot < 25 ? &characterServiceBytes[slot] : nullptr;
}

void character_freeWithSprites(Character* ch, Character* owner) {
    if (CharacterServiceBytes* b = character_serviceBytes(owner)) b->ledgeState = 0;
    // The sprites are told while the character has not yet been freed.
    if (owner != nullptr) fxsprite_broadcastOwnerGone(owner);
    character_free(ch, 0);
}

s32 character_startIdleSequence() {
    CharacterServiceBytes* b = character_serviceBytes(character_current);
    if (b != nullptr && b->idleLock != 1) {
        b->idleStep = 0;
        animSeq_startCurrent();
    }
    return ACTION_REFUSED;  // no animation
}

s32 character_crawlAnimId() {
    return game_currentMap == MAP_CRAWL_A || game_currentMap == MAP_CRAWL_B ? ANIM_CRAWL_LOW : ANIM_CRAWL;
}

// ---- The second pass of the world update

// The extras of kinds 40 and 119 are an effect routine whose steps no
// description of the game gives; they are left out.
void character_updateKind40Extras(Character*) { port_left_out("character_updateKind40Extras"); }

void character_updateKindExtrasPass() {
    if (cutscene_running) return;
    for (s32 slot = 0; slot < CHARACTER_SEARCH_SLOTS; slot++) {
        Character* ch = &characters[slot];
        if (ch->classId == 0) continue;
        character_current = ch;
        character_currentSlot = slot;
        if (slot < playerCount) {
            if (slot < PAD_PORTS) {
                character_controller = &pad_players[slot];
            } else {
                // Emptied each time, so a player beyond the pad ports starts with no input left
                // from an earlier slot.
                character_blankController = PadInput{};
                character_controller = &character_blankController;
            }
        }
        if (ch->kind == KIND_EXTRAS_A || ch->kind == KIND_EXTRAS_B) character_updateKind40Extras(ch);
    }
}
