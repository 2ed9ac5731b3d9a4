// The game modes' per-frame work: every slot's timers, activation, steering
// and flags; the kinds the slots show and the pick-up objects; and one slot
// taking over another's player.
#include <cstring>

#include "game/characters/character.h"
#include "game/characters/character_slots.h"
#include "game/core/prop.h"
#include "game/flow/frame_state.h"
#include "game/flow/mode.h"
#include "game/flow/waypoint_routes.h"
#include "game/levels/level_resets.h"
#include "game/levels/player_stats.h"
#include "port.h"
#include "game/frontend/fade.h"
#include "game/frontend/text.h"
#include "game/frontend/setup.h"
#include "game/frontend/hud.h"
#include "game/frontend/match_start.h"
#include "game/frontend/match_stats.h"
#include "game/frontend/msgbox.h"
#include "game/frontend/frontend_page.h"
#include "game/levels/prop_find.h"
#include "game/player/player_aim.h"
#include "game/player/player_camera.h"
#include "game/player/player_events.h"
#include "game/player/player_follow.h"
#include "game/player/player_modes.h"
#include "game/levels/level_link_state.h"
#include "game/core/placement_geometry.h"
#include "game/levels/placement.h"
#include "game/levels/tether.h"
#include "game/levels/waypoint.h"
#include "game/levels/prop_hooks.h"
#include "game/levels/level_callbacks.h"
#include "game/levels/level_state.h"
#include "game/levels/level_env.h"
#include "port_ram.h"
#include "port/port_calltrace.h"

// Runs the per-frame work of the game modes on the shared mode_record, and does nothing while that
// is null. mode_update advances each slot's timers, sets a slot up when it is fresh or asks for
// it, steers it through mode_steerBot and then picks new jitter goals. mode_updateCarried brings
// the shown kinds in line with what the slots hold and puts dropped or returned objects back in
// place. mode_takeOver moves one slot's team, score, state and carried object to another slot and
// swaps their characters. Changes to a character mostly go out as message commands rather than
// direct writes.
GAME_BSS u16 mode_takenOverSlots;
GAME_BSS u8 mode_takeOverCount;
// mode_takeOver refuses a slot whose byte here is 50 or less.
GAME_BSS u8 mode_slotBytes[MODE_MAX_SLOTS];
GAME_BSS s8 mode_teamCounts[MODE_MAX_SLOTS];

enum : s32 {
    STAT_LIVES = 4,            // player_getStat kind: the live count
    STAT_SCORE_READ = 3,       // the byte that player_setStat kind 2 sets
    STAT_SCORE_WRITE = 2,
    STATE_STEADY = 1,          // steered without the preparation
    STATE_SIGNALLING = 3,      // sends command 97 every 32 ticks of its first countdown
    SIGNAL_VALUE = 0x8000,
    ACTION_RESTART = 4,        // the character's action byte: restart the action timer
    ACTION_STEER = 5,          // move the steering point near the character
    ACTION_SCRIPT = 4,         // else: command 20 with this script
    PREPARE_BEFORE = 29,       // the action timer at or below which a slot is prepared
    PREPARE_TIMER = 30,
    TAKE_OVER_FLOOR = 50,      // the slot value a slot must exceed to be taken over
    TAKE_OVER_GUARD = 90,
    TAKE_OVER_MARK = 64,
    KIND_COUNTER_HIGH = 58,
    KIND_COUNTER_LOW = 38,
    KIND_OVERRIDE_ZERO = 1111,  // an override that stands for kind 0
    KIND_SHOWS_MARK = 32,
    ATTACH_ADDED = 0x1000,     // the attachment is added as the kind is taken
    ATTACH_PAIRED = 29,        // also removes attachment 30
    COMMAND_ADD_ATTACHMENT = 75,
    COMMAND_REMOVE_ATTACHMENT = 76,
    COMMAND_MARK = 69,
    OBJECT_RETURNED = 4,
    SPAWN_LIFT = 60,
};

void mode_sendCommand(s32 slot, s32 op, s32 value) {
    // An invalid slot is dropped silently, so callers may pass one without checking.
    if (slot < 0 || slot >= CHARACTER_SLOTS) return;
    msg_command(1, MSG_TARGET_CHARACTER | characters[slot].spawnIndex, op, value);
}
void mode_sendCommand20(s32 slot, s32 value) { mode_sendCommand(slot, 20, value); }
void mode_sendCommand97(s32 slot, s32 value) { mode_sendCommand(slot, 97, value); }

static s32 mode_slotsInRecord() {
    // Loops use this clamped count, since slotCount may exceed the size of the slots array.
    return mode_record->slotCount > MODE_MAX_SLOTS ? (s32)MODE_MAX_SLOTS : (s32)mode_record->slotCount;
}

// A slot set up (again) after it came into play or its character asked for it.
static void mode_activateSlot(s32 i) {
    GameModeRecord* r = mode_record;
    ModeSlot* s = &r->slots[i];
    const Character* ch = &characters[i];
    // 255 in the character's byte stands for no value and is stored as -1.
    s->slotByte = ch->modeSlotByte == 255 ? -1 : ch->modeSlotByte;
    s->active = 1;
    s->state = 0;
    s->countdowns[0] = 0;
    s->fresh = 1;
    s->target = -1;
    if (s->team >= 0 && s->team < MODE_MAX_SLOTS) mode_teamCounts[s->team]--;
    // The low seven bits of savedInput name a slot, whose team is the one counted up. mode_update
    // has to refresh savedInput before it calls this.
    s32 named = s->savedInput & 0x7F;
    if (named < mode_slotsInRecord()) {
        s32 team = r->slots[named].team;
        if (team != s->team && team >= 0 && team < MODE_MAX_SLOTS) mode_teamCounts[team]++;
    }
    if (r->number != MODE_TIMED) {
        mode_dropCarried(i, 1);
        s->word188 = 0;
    }
}

// A slot about to be steered: the character learns its target and either
// steers its own way or is sent its steering script.
static void mode_prepareSlot(s32 i) {
    ModeSlot* s = &mode_record->slots[i];
    Character* ch = &characters[i];
    // aim is a slot number plus 2, so aim 5 means slot 3, while 0 means no target.
    ch->modeAimSlot = (u8)(s->aim - 2);
    switch (ch->modeAction) {
    case ACTION_RESTART: s->actionTimer = 0; break;
    case ACTION_STEER: {
        // 30 lies just above PREPARE_BEFORE, so the slot is not prepared again on the next frame.
        s->actionTimer = PREPARE_TIMER;
        s->value = mode_levelSlotStart();
        s->steer[0] = ch->posX + port_traced_random_float() * 50.0f;
        s->steer[1] = ch->posZ + port_traced_random_float() * 50.0f;
        s->steer[2] = ch->posY + 40.0f;
        s32 aimed = s->aim - 2;
        // Starts the steering point about halfway to the target: from x 100 towards a target at x
        // 500 it moves on by 200.
        if (s->aim >= 4 && aimed < CHARACTER_SLOTS) {
            s->steer[0] += (characters[aimed].posX - ch->posX) * 0.5f;
            s->steer[1] += (characters[aimed].posZ - ch->posZ) * 0.5f;
        }
        break;
    }
    // Command 20 makes the character run script 4, as command_runScript does it.
    default: mode_sendCommand20(i, ACTION_SCRIPT); break;
    }
}

static void mode_steerSlot(s32 i) {
    ModeSlot* s = &mode_record->slots[i];
    if (s->aim == 0) {
        // While there is no target the timer is held at minus the start delay. Once a target
        // appears it has to count up to 0 before mode_steerBot lets the timed fire styles pull the
        // trigger.
        s->reaimTimer = -mode_levelStartDelay();
        return;
    }
    // State 1 skips the preparation. The others are prepared on each frame until the action timer
    // passes 29, so a restart action that keeps resetting the timer repeats it.
    if (s->state != STATE_STEADY && s->actionTimer <= PREPARE_BEFORE) mode_prepareSlot(i);
    s32 reaim = 0;
    if (s->reaimTimer > mode_levelReaimLimit()) {
        s->reaimTimer = 0;
        reaim = 1;
    }
    // A threshold of -1 switches the action flag off for this level.
    s32 threshold = mode_levelActionThreshold();
    s32 action = threshold != -1 && s->actionTimer >= threshold;
    // Moves a quarter of the remaining way per frame. The shift rounds down, so from 0 towards 50
    // it goes 12, 21, 28 and comes to rest at 47, while a move downwards reaches its goal exactly.
    for (s32 k = 0; k < 2; k++) s->jitter[k] = (s8)(s->jitter[k] + ((s->jitterGoal[k] - s->jitter[k]) >> 2));
    s32 aimed = s->aim - 2, target = -1;
    if (aimed >= 0 && aimed < CHARACTER_SLOTS) target = MSG_TARGET_CHARACTER | characters[aimed].spawnIndex;
    if (mode_steerBot(i, target, reaim, action, s->jitter[0], s->jitter[1]) && s->state != STATE_STEADY)
        s->actionTimer = 0;
}

void mode_update() {
    if (mode_record == nullptr) return;
    GameModeRecord* r = mode_record;
    s32 ticks = (s32)game_frameTicks;
    u16 seen = r->seenMask;
    for (s32 i = 0; i < mode_slotsInRecord(); i++) {
        ModeSlot* s = &r->slots[i];
        Character* ch = &characters[i];
        u16 bit = (u16)(1u << i);
        s->flags = 0;
        bool fresh = false;
        if (!(r->inPlayMask & bit)) {
            // A slot that is out of play gets one full pass as fresh, which sets its seen bit.
            // After that it is only marked as having no lives and no height band, and the rest of
            // the loop is skipped.
            if (seen & bit) {
                s->liveCount = 0;
                s->band = -1;
                continue;
            }
            seen |= bit;
            fresh = true;
        }
        if (r->number == MODE_TIMED && s->team != 0) ch->modeTeamMark = 1;
        s->actionTimer += ticks;
        s->reaimTimer += ticks;
        for (s32 k = 0; k < 3; k++) s->countdowns[k] = s->countdowns[k] > ticks ? s->countdowns[k] - ticks : 0;
        // Three of every 32 counts pass this test, so a frame step of up to 3 ticks cannot jump
        // over the window; with single ticks the command goes out three times in a row.
        if (s->state == STATE_SIGNALLING && (s->countdowns[0] & 31) >= 29)
            mode_sendCommand97(i, SIGNAL_VALUE);
        s->savedInput = (u8)mode_slotTable[i];
        // Bit 0x80 is cleared in the table once savedInput has a copy, so a reset request counts
        // for one pass only. The copy is tested further down.
        mode_slotTable[i] = (s8)(mode_slotTable[i] & 0x7F);
        s->liveCount = player_getStat(i, STAT_LIVES);
        s->band = waypoint_bandOfHeight(ch->posY);
        if (s->liveCount == 0) fresh = true;
        if (fresh || ch->modeActivate != 0) {
            // active limits the setup to once per request: it stays set while the request lasts
            // and is cleared when the request ends.
            if (!s->active) mode_activateSlot(i);
        } else {
            s->active = 0;
        }
        if (r->number != MODE_CARRY) mode_steerSlot(i);
        // The timer is 0 right after a re-aim or when the start delay runs out, and only then are
        // new jitter goals drawn. A higher mode_levelChance makes a sideways goal of 50 or -50
        // less likely.
        if (s->reaimTimer == 0) {
            s->jitterGoal[0] = s->jitterGoal[1] = 0;
            if ((s32)(port_traced_random_float() * 100.0f) > mode_levelChance()) {
                s->jitterGoal[0] = port_traced_random_float() > 0.5f ? -50 : 50;
                s->jitterGoal[1] = port_traced_random_float() > 0.5f ? 50 : 0;
            }
        }
        if (ch->modeReset != 0 || (s->savedInput & 0x80)) {
            s->state = 0;
            s->flags = 1;
        }
    }
    r->seenMask = seen;
    // mode_steerBot divides by this, so it must not be 0. It is written after the loop, so
    // steering works with the value of the previous update.
    r->frameScale = ticks != 0 ? (float)ticks : 1.0f;
    mode_updateZones();
}

// ------------------------------------------------------------- held kinds

// The kind slot i should show.
static s32 mode_heldKind(s32 i) {
    const GameModeRecord* r = mode_record;
    const ModeSlot* s = &r->slots[i];
    const CharacterBrain* brain = characters[i].brain;
    // The counter outranks an override, which outranks a carried object; the record's default
    // comes last. The brain is read without a check, so the caller has to make sure there is one.
    if (brain->modeCounter >= 5) return KIND_COUNTER_HIGH;
    if (brain->modeCounter >= 1) return KIND_COUNTER_LOW;
    // 0 already means no override, so showing kind 0 takes the special value 1111.
    if (s->overrideKind != 0) return s->overrideKind == KIND_OVERRIDE_ZERO ? 0 : s->overrideKind;
    if (r->number == MODE_CARRY) return brain->modeCurrentKind & 0xDF;
    if (s->carried >= 0 && s->carried < MODE_MAX_OBJECTS) return r->objects[s->carried].kind;
    return r->defaultKind;
}

static void mode_setKindTimer(CharacterBrain* brain, s32 kind) {
    if (kind == 1) brain->modeKindTimer = 600;
    else if (kind == 128) brain->modeKindTimer = 1800;
    else if (kind == 16) brain->modeKindTimer = 3;
}

static void mode_showKind(s32 i, s32 kind) {
    Character* ch = &characters[i];
    CharacterBrain* brain = ch->brain;
    // modeShownKind must still hold the old kind here; it is overwritten at the very end, once the
    // old attachment is gone.
    s32 old = mode_kindAttachment(brain->modeShownKind & 0x7F);
    if (old != -1) {
        mode_sendCommand(i, COMMAND_REMOVE_ATTACHMENT, old & ~ATTACH_ADDED);
        if (old == ATTACH_PAIRED) mode_sendCommand(i, COMMAND_REMOVE_ATTACHMENT, ATTACH_PAIRED + 1);
        brain->modeAttached = 0;
    }
    s32 added = mode_kindAttachment(kind);
    // Only kinds with ATTACH_ADDED get their attachment here, and the flag is stripped before the
    // number is sent.
    if (added != -1 && (added & ATTACH_ADDED)) mode_sendCommand(i, COMMAND_ADD_ATTACHMENT, added & ~ATTACH_ADDED);
    if (mode_record->number != MODE_CARRY) {
        msgbox_markCharacter(i, 0, kind);
        mode_sendCommand(i, COMMAND_MARK, kind == KIND_SHOWS_MARK ? 4 : 3);
    } else {
        mode_setKindTimer(brain, kind);
    }
    brain->modeShownKind = (u8)kind;
}

// An object's prop placed again: at its drop position after a drop, else at
// a spawn waypoint of the record.
static void mode_placeObject(ModeObjectEntry* o, bool returning) {
    GameModeRecord* r = mode_record;
    Prop* prop = prop_findById(o->propId);
    if (prop == nullptr) return;
    if (returning) {
        for (s32 k = 0; k < 3; k++) prop->position[k] = (s16)o->drop[k];
        return;
    }
    // Flag 4 leaves the prop where it is. Flag 1 draws a random spawn entry, and without either
    // the fixed entry is used.
    if (o->flags & 4) return;
    s32 entry = o->fixedEntry;
    s32 length = r->spawnListLength > MODE_SPAWN_LIST ? (s32)MODE_SPAWN_LIST : (s32)r->spawnListLength;
    if (o->flags & 1) {
        if (length == 0) return;
        // A random entry that no other object uses (every entry in use: the last drawn).
        for (s32 tries = 0; tries < 64; tries++) {
            // The factor just below 1 keeps the index inside the list even for a draw of 1.0: with
            // 8 entries the product is 7.99992, giving entry 7.
            entry = (s32)(port_traced_random_float() * 0.99999f * (float)length);
            bool used = false;
            for (s32 n = 0; n < r->objectCount && n < MODE_MAX_OBJECTS; n++)
                if (&r->objects[n] != o && r->objects[n].spawnEntry == entry) used = true;
            if (!used) break;
        }
    }
    if (entry < 0 || entry >= length) return;
    o->spawnEntry = entry;
    s32 n = waypoint_findById(r->spawnList[entry]);
    if (n == WAYPOINT_NONE_INDEX) return;
    float x = 0, y = 0, z = 0;
    waypoint_getPosition(n, &x, &y, &z);
    prop->position[0] = (s16)(s32)x;
    prop->position[1] = (s16)(s32)(y + (float)SPAWN_LIFT);
    prop->position[2] = (s16)(s32)z;
}

void mode_updateCarried() {
    if (mode_record == nullptr) return;
    GameModeRecord* r = mode_record;
    for (s32 i = 0; i < mode_slotsInRecord(); i++) {
        Character* ch = &characters[i];
        if (ch->classId == 0 || ch->brain == nullptr) continue;
        if (r->number == MODE_TIMED && ch->modeTeamMark != 0) continue;
        s32 kind = mode_heldKind(i);
        if (kind != (ch->brain->modeShownKind & 0x7F)) mode_showKind(i, kind);
    }
    s32 ticks = (s32)game_frameTicks;
    for (s32 n = 0; n < r->objectCount && n < MODE_MAX_OBJECTS; n++) {
        ModeObjectEntry* o = &r->objects[n];
        // When the return timer runs out, state becomes 4 and counts down from there. As
        // returnTimer is 0 by then, the object goes to a spawn waypoint instead of its drop
        // position.
        if (o->returnTimer > 0) {
            o->returnTimer -= ticks;
            if (o->returnTimer <= 0) {
                o->returnTimer = 0;
                o->state = OBJECT_RETURNED;
            }
        }
        // A dropped object shows where it fell while its return timer runs,
        // then goes back to a spawn waypoint.
        if (o->state > 0) {
            o->state = o->state > ticks ? o->state - ticks : 0;
            if (o->state == 0) mode_placeObject(o, o->returnTimer > 0);
        }
    }
}

// --------------------------------------------------------------- take-over

s32 mode_takeOver(s32 x, s32 a) {
    if (mode_record == nullptr) return 0;
    GameModeRecord* r = mode_record;
    s32 n = mode_slotsInRecord();
    // Slot x is the one taken over and a the one taking it. A refusal returns 0 before anything
    // has been changed.
    if (x < 0 || x >= n || a < 0 || a >= n || x == a) return 0;
    u16 bx = (u16)(1u << x), ba = (u16)(1u << a);
    if (mode_slotBytes[x] <= TAKE_OVER_FLOOR || (mode_takenOverSlots & bx)) return 0;
    mode_humanSlots = (u16)((mode_humanSlots & ~bx) | ba);
    // A set bit blocks a second take-over of the same slot.
    mode_takenOverSlots |= bx;
    player_setStat(x, STAT_SCORE_WRITE, player_getStat(a, STAT_SCORE_READ));
    player_setStat(a, STAT_SCORE_WRITE, 0);
    if (r->humanMask != 0) r->humanMask = (u16)((r->humanMask & ~bx) | ba);
    ModeSlot* sx = &r->slots[x];
    ModeSlot* sa = &r->slots[a];
    sx->team = sa->team;
    sx->state = sa->state;
    sx->value = sa->value;
    sx->carried = sa->carried;
    // The object moves with the player: a holds it no more.
    sa->carried = -1;
    // The object names its holder by message target, so it has to be pointed at x as well as the
    // slot's carried field.
    if (sx->carried >= 0 && sx->carried < MODE_MAX_OBJECTS)
        r->objects[sx->carried].holder = MSG_TARGET_CHARACTER | x;
    sx->visibility = sa->visibility;
    // Read before the swap and written back after it, so slot x keeps its own command 97 value.
    u16 kept = characters[x].brain != nullptr ? characters[x].brain->value97[0] : 0;
    character_swapSlots(&characters[x], &characters[a]);
    Character* ch = &characters[x];
    if (ch->brain != nullptr) {
        ch->brain->value97[0] = kept;
        ch->brain->playerFlag = 0;
        ch->brain->takeOverMark = TAKE_OVER_MARK;
    }
    ch->guardTimer = TAKE_OVER_GUARD;
    // Comes after the swap and the field changes, so the player is synced from the finished
    // character.
    player_syncFromCharacter(ch->player, ch);
    mode_takeOverCount++;
    return 1;
}
