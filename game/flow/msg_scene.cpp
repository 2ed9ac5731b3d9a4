// The message handlers of the cutscenes (system 1), the props (3), the
// placements and zones (4) and the game state with its progress bits (5).
// Each is a switch on the operation that reads its extras from the block and
// acts through the owning module's routines.
#include "game/Effects/PropFx/propfx.h"
#include "game/characters/character.h"
#include "game/characters/character_find.h"
#include "game/core/prop.h"
#include "game/core/save.h"
#include "game/core/script.h"
#include "game/core/view.h"
#include "game/flow/mode_object.h"
#include "game/flow/cutscene.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_draw.h"
#include "game/flow/lifecycle.h"
#include "game/flow/message_handlers.h"
#include "game/flow/mode.h"
#include "game/flow/msg_state.h"
#include "game/flow/tasklist.h"
#include "game/flow/waypoint_routes.h"
#include "port.h"
#include "game/frontend/font.h"
#include "gfx/gfx_dl.h"
#include "game/frontend/fade.h"
#include "game/frontend/hud.h"
#include "game/frontend/sprite.h"
#include "game/frontend/text.h"
#include "game/frontend/overlay_screens.h"
#include "game/frontend/frontend_page.h"
#include "game/frontend/setup.h"
#include "game/frontend/msgbox.h"
#include "game/frontend/match_start.h"
#include "game/frontend/menu_overlay.h"
#include "game/frontend/match_stats.h"
#include "game/levels/beam.h"
#include "game/levels/level_descriptor_load.h"
#include "game/levels/level_env.h"
#include "game/levels/level_link_state.h"
#include "game/levels/level_resets.h"
#include "game/levels/level_setup.h"
#include "game/levels/placement_spawn.h"
#include "game/levels/player_stats.h"
#include "game/levels/waypoint.h"
#include "game/characters/character_status.h"
#include "game/levels/glare.h"
#include "game/levels/level_state.h"
#include "game/levels/prop_fields.h"
#include "game/levels/prop_passes.h"
#include "game/core/placement_geometry.h"
#include "game/levels/tether.h"
#include "game/levels/prop_hooks.h"
#include "game/levels/level_callbacks.h"
#include "game/core/math_vec.h"
#include "gfx/gfx_dl.h"
#include "game/levels/prop_kinds.h"
#include "game/levels/placement.h"
#include "game/levels/prop_find.h"
#include "port_os.h"
#include "port_ram.h"
#include "port/port_calltrace.h"

// Executes and answers the messages sent to cutscenes, props, zones and the game state. A command
// handler changes fields or calls the owning module, while an ask handler works out a value for
// the script. Arguments come from the block through msg_extra, but their number comes from the
// shared msg_wordCount, so a handler has to read it while its own message is the current one.
// Cutscenes either start at once, which a running cutscene refuses, or are queued for the end of
// the running one. Progress changes go through the task list and raise its rescan and save
// requests.
GAME_BSS u8 task_skipNextSet;
GAME_BSS u32 game_timerWords[2];
GAME_BSS u32 game_flags;
GAME_BSS u32 game_maskWords[2];
GAME_BSS u16 game_optionWord;

enum : s32 {
    CUTSCENE_MAP_SHARED = 37,  // the map whose cutscenes commands 4 and 5 play anywhere
    // Team value that keeps a player out of the mask question 29 answers.
    TEAM_SITS_OUT = 10,
};

// The system is checked before the lookup, so 0x2005 looks up spawn index 5, while the prop target
// 0x3005 gives null without a search.
Character* msg_characterOfTarget(s32 target) {
    if (msg_systemOf(target) != 2) return nullptr;
    return character_findBySpawnIndex(target & MSG_ENTITY_MASK);
}

// ---------------------------------------------------------------- cutscenes

static bool cutscene_isRunning() { return cutscene_running == 1; }

// Four extras: x, y, z as 16-bit values and the heading as 16.16.
static void cutscene_targetFromExtras(const MessageBlock* block, s32 first, s32 next) {
    // The casts keep the low 16 bits with their sign, so 65000 arrives as -536. The heading
    // 0x5A0000 becomes 90.0. The value next is 0 for a cutscene about to start and 1 for a queued
    // one.
    cutscene_setPlacementTarget((s16)msg_extra(block, first), (s16)msg_extra(block, first + 1),
                                (s16)msg_extra(block, first + 2), msg_fixed(msg_extra(block, first + 3)), next);
}

// One extra that is a character target: the target from that Character.
static bool cutscene_targetFromCharacterExtra(const MessageBlock* block, s32 next) {
    // False means that no Character was found, either because the extra is another kind of target
    // or because its spawn index names none. Command 2 relies on this to try the extra as a map
    // number.
    Character* ch = msg_characterOfTarget(msg_extra(block, 1));
    if (ch == nullptr) return false;
    cutscene_targetFromCharacter(ch, next);
    return true;
}

static void cutscene_queueNext(s32 id, s32 map) {
    // The number is stored one higher than the id, so id 0 is queued as 1. Both values are cut to
    // a byte, which limits the ids that survive the addition to 254.
    cutscene_nextNumber = (u8)(id + 1);
    cutscene_nextMap = (u8)map;
    cutscene_chainAtEnd = 1;
}

// Commands 1, 3 and 4 answer 0 when a cutscene is running. Commands 2 and 5 only queue, so they
// work during one and answer 1.
s32 msgCutscenes_command(s32 id, s32 op, MessageBlock* block) {
    s32 extras = msg_extraCount();
    switch (op) {
    case 1:
        // This test comes before the placement target is written, so a refused start leaves the
        // running cutscene's target alone.
        if (cutscene_isRunning()) return 0;
        if (extras == 4)
            cutscene_targetFromExtras(block, 1, 0);
        else if (extras == 1)
            cutscene_targetFromCharacterExtra(block, 0);
        // The cutscene starts even when the extra named no Character; the placement target is then
        // simply not written here.
        cutscene_start(game_currentMap, id, 0, 0, 0);
        return 1;
    case 2:
        // Queueing comes first because it writes cutscene_nextMap, which the single-extra form
        // below may replace.
        cutscene_queueNext(id, game_currentMap);
        if (extras == 4) {
            cutscene_targetFromExtras(block, 1, 1);
        } else if (extras == 1 && !cutscene_targetFromCharacterExtra(block, 1)) {
            // A lone extra is a character target or a map number. The value 12 has system 0 and
            // becomes the map, while 0x2005 without a Character behind it is not mistaken for one
            // and the current map stays queued.
            if (msg_systemOf(msg_extra(block, 1)) != 2) cutscene_nextMap = (u8)msg_extra(block, 1);
        }
        return 1;
    case 3: {
        if (cutscene_isRunning()) return 0;
        s32 map = game_currentMap;
        // The number of extras tells the forms apart: three put a map in extra 3, six put a
        // placement target in extras 3 to 6 and stay on the current map. Extras 1 and 2 go to
        // cutscene_start in both forms.
        if (extras == 3) map = msg_extra(block, 3);
        if (extras == 6) cutscene_targetFromExtras(block, 3, 0);
        cutscene_start(map, id, 0, msg_extra(block, 1), msg_extra(block, 2));
        return 1;
    }
    case 4: {
        if (cutscene_isRunning()) return 0;
        if (extras == 4) cutscene_targetFromExtras(block, 1, 0);
        // The shared map counts as the current one while its cutscene starts.
        u32 saved = game_currentMap;
        game_currentMap = CUTSCENE_MAP_SHARED;
        cutscene_start(CUTSCENE_MAP_SHARED, id, 0, 0, 0);
        // The swap is undone right after the call, so map 37 is visible as the current map only to
        // code that runs inside cutscene_start. A change which that code makes to game_currentMap
        // is lost here.
        game_currentMap = saved;
        return 1;
    }
    case 5:
        cutscene_queueNext(id, CUTSCENE_MAP_SHARED);
        if (extras == 4) cutscene_targetFromExtras(block, 1, 1);
        return 1;
    case 6:
        cutscene_unskippable = 1;
        return 1;
    }
    return 0;
}

s32 msgCutscenes_ask(s32 id, s32 op, MessageBlock* block) {
    switch (op) {
    // True when no start is pending and this cutscene is not the one running. It does not tell a
    // finished cutscene from one that has not played yet.
    case 1: return cutscene_pendingStart == 0 && (!cutscene_isRunning() || cutscene_lastNumber != id);
    case 2: return cutscene_isRunning() && cutscene_lastNumber == id;
    case 3:
    case 6: return cutscene_isRunning() && cutscene_slotNumber == id;
    case 4: return !cutscene_isRunning();
    case 5: return cutscene_skipped;
    }
    // An operation without a case answers the id itself, unlike the other ask handlers of this
    // group, which answer 0.
    return id;
}

// -------------------------------------------------------------------- props
// The prop messages work on the fields the prop behaviours read
// (prop_fields.h): the mark byte is `removed`; the state word is `param`;
// the three speed words are the work words; the flags byte whose two low
// bits and bit 2 the commands set is `state` (motion state and hold bit); the
// contact byte is `contactFlags`; the 16-bit angles are the motion of this
// frame and the float angles the spin. The four activity bits are the view
// bits of flags (111), which make the update pass run the prop.

enum : u8 {
    PROP_FLAG_LOW_BITS = 0x03,
    PROP_FLAG_BIT2 = 0x04,
};

// Returns a reference so that callers can assign through it. An index other than 0 or 1 selects
// work word 2, so callers must bound it to 0 to 2 themselves.
static u32& prop_speedWord(Prop* prop, s32 i) {
    return i == 0 ? prop_work0(prop) : i == 1 ? prop_work1(prop) : prop_work2(prop);
}

// Sets up to three 16-bit fields from extras 1-3, each optional.
static void prop_setHalves(s16* fields, const MessageBlock* block) {
    s32 extras = msg_extraCount();
    // The count of extras limits the loop, and the keep marker is compared as a full word before
    // the cast. With the extras MSG_KEEP and 40, field 0 is untouched, field 1 becomes 40 and
    // field 2 is not reached.
    for (s32 i = 0; i < 3 && i < extras; i++)
        if (msg_extra(block, i + 1) != MSG_KEEP) fields[i] = (s16)msg_extra(block, i + 1);
}

// Sets up to three floats from whole-number extras, each optional.
static void prop_setWholeFloats(float* fields, const MessageBlock* block) {
    s32 extras = msg_extraCount();
    // The marker for an unchanged value is MSG_KEEP_CONVERTED here, as in prop command 3, and not
    // the MSG_KEEP of the 16-bit fields.
    for (s32 i = 0; i < 3 && i < extras; i++)
        if (msg_extra(block, i + 1) != MSG_KEEP_CONVERTED) fields[i] = (float)msg_extra(block, i + 1);
}

// The result is no success flag: commands 9 to 11 and 13 to 18 answer 0 after doing their work,
// and command 12 answers 1 even when its waypoint is not found.
s32 msgProps_command(s32 id, s32 op, MessageBlock* block) {
    Prop* prop = prop_findById(id);
    if (prop == nullptr) return 0;
    switch (op) {
    case 0:
        prop_removed(prop) = 0;
        // The activity bits return only for a prop that has an update routine, since they are what
        // makes the update pass run it.
        if (prop->update != nullptr) prop->flags |= PROP_FLAG_KIND_BITS;
        return 1;
    case 1: prop_removed(prop) = 1; return 1;
    case 2: prop_setHalves(prop->position, block); return 1;
    case 3:
        // Extras are 16.16 here and are stored as float words, so 0x18000 ends up as 1.5.
        for (s32 i = 0; i < 3 && i < msg_extraCount(); i++)
            if (msg_extra(block, i + 1) != MSG_KEEP_CONVERTED)
                prop_speedWord(prop, i) = prop_floatWord(msg_fixed(msg_extra(block, i + 1)));
        return 1;
    case 4:
        // Command 4 stores the extras as raw words and knows no keep marker, so each extra that
        // came is written as it is.
        for (s32 i = 0; i < 3 && i < msg_extraCount(); i++) prop_speedWord(prop, i) = (u32)msg_extra(block, i + 1);
        return 1;
    case 5: prop_param(prop) = (u32)msg_extra(block, 1); return 1;
    case 6:
        // Replaces the two motion bits and keeps the rest. State 0x07 with extra 2 becomes 0x06,
        // so the hold bit survives.
        prop_state(prop) = (u8)((prop_state(prop) & ~PROP_FLAG_LOW_BITS) | (msg_extra(block, 1) & PROP_FLAG_LOW_BITS));
        return 1;
    case 7:
        if (msg_extra(block, 1)) prop_state(prop) |= PROP_FLAG_BIT2;
        else prop_state(prop) &= (u8)~PROP_FLAG_BIT2;
        return 1;
    case 8:
        // Extra 1 replaces the upper half of the state word and the lower half stays: 0x00050003
        // with extra 7 gives 0x00070003.
        prop_param(prop) = (prop_param(prop) & 0xFFFF) | ((u32)msg_extra(block, 1) << 16);
        prop_work0(prop) = (u32)msg_extra(block, 2);
        return 1;
    case 9: propfx_reset(prop); return 0;
    case 10: {
        const PropKindEntry* kind = prop_kindRow((u32)msg_extra(block, 1));
        // Only these three fields change. State, work words and position stay as they were, so the
        // new kind's update takes over whatever the former kind left in them.
        prop->update = kind->update;
        prop->second = kind->second;
        prop->kindByte = kind->byte;
        return 0;
    }
    case 11: prop_playSound(prop, msg_extra(block, 1), msg_extra(block, 2), prop->byte77); return 0;
    case 12: {
        float at[3];
        s32 index = waypoint_findById(msg_extra(block, 1));
        if (index != WAYPOINT_NONE_INDEX) {
            waypoint_position(index, &at[0], &at[1], &at[2]);
            // The casts cut the waypoint's fractions towards zero, and extra 2 is added to the
            // height afterwards: a waypoint at y -12.7 with extra 2 of 5 puts the prop at -7.
            prop->position[0] = (s16)(s32)at[0];
            prop->position[1] = (s16)((s32)at[1] + msg_extra(block, 2));
            prop->position[2] = (s16)(s32)at[2];
        }
        return 1;
    }
    case 13:
        // Clearing comes before setting, so a bit named in both masks ends up set. Flags 0x0F with
        // clear mask 0x0C and set mask 0x04 become 0x07.
        prop_contactFlags(prop) = (u8)((prop_contactFlags(prop) & ~msg_extra(block, 2)) | msg_extra(block, 1));
        return 0;
    case 14: prop_setHalves(prop_motion(prop), block); return 0;
    case 15: prop_setWholeFloats(prop_spin(prop), block); return 0;
    case 16: prop_setWholeFloats(prop->rotation, block); return 0;
    case 17: prop->half84 = (u16)msg_extra(block, 1); return 0;
    case 18: prop_alpha(prop) = (u8)msg_extra(block, 1); return 0;
    }
    return 0;
}

s32 msgProps_ask(s32 id, s32 op, MessageBlock* block) {
    Prop* prop = prop_findById(id);
    if (prop == nullptr) return 0;
    switch (op) {
    case 19: return prop_isTouchedBy(prop, -1);
    case 20: {
        Character* ch = character_findBySpawnIndex(msg_extra(block, 1));
        return ch ? prop_isTouchedBy(prop, character_slotOf(ch)) : 0;
    }
    case 21:
        // The loop index is a slot of the characters array and is passed on as the toucher number.
        for (s32 i = 0; i < CHARACTER_SEARCH_SLOTS; i++)
            if (characters[i].classId == (u32)msg_extra(block, 1) && prop_isTouchedBy(prop, i)) return 1;
        return 0;
    case 22: return (prop_contactFlags(prop) & PROP_CONTACT_STANDING) != 0;
    case 23: {
        s32 slot = prop_firstToucher(prop);
        // The slot is checked before it indexes characters; without a usable toucher the answer is
        // 0. Otherwise the answer is a full target code, which msg_characterOfTarget can resolve
        // again.
        if (slot < 0 || slot >= CHARACTER_SLOTS) return 0;
        return MSG_TARGET_CHARACTER | characters[slot].spawnIndex;
    }
    case 24: return prop_contactFlags(prop);
    // The work words are compared bit for bit, so as floats 0.0 and -0.0 would count as different.
    case 25: return prop_work2(prop) == prop_work0(prop);
    case 26: return (s32)prop_param(prop);
    case 27: return prop_state(prop) & PROP_FLAG_LOW_BITS;
    case 28: return prop_removed(prop) == 0;
    case 29: case 30: case 31: return prop->position[op - 29];
    case 32: return (s32)prop->rotation[2];
    case 33:
    case 34: {
        u32 which = (u32)msg_extra(block, 1);
        // As an unsigned number a negative index is large and is refused here as well.
        if (which > 2) return 0;
        if (op == 33) return (s32)prop_speedWord(prop, (s32)which);
        // Question 34 reads the word as a float and drops the fraction: a word that command 3 set
        // to 1.5 answers 1, while question 33 gives the raw bits.
        return (s32)prop_workFloat(prop_speedWord(prop, (s32)which));
    }
    case 35: return (prop_state(prop) & PROP_FLAG_BIT2) != 0;
    }
    return 0;
}

// ------------------------------------------------------- placements, zones

static Placement* placement_of(s32 id) {
    // The id is an index into the placement records, so it must lie below placement_count, and the
    // records must have been set up.
    if (placement_records == nullptr || id < 0 || id >= placement_count) return nullptr;
    return &placement_records[id];
}

// Whether the target (a character or a player) is inside zone id.
static s32 zone_holdsTarget(s32 id, s32 target) {
    s32 zone = MSG_TARGET_ZONE | id;
    switch (msg_systemOf(target)) {
    case 2: {
        Character* ch = msg_characterOfTarget(target);
        // zone_query answers 0 for inside, so the comparison turns it into a truth value. The
        // player variant below works the same way.
        return ch ? zone_query(character_slotOf(ch), zone) == 0 : 0;
    }
    case 9: return zone_playerPositionIn(target & MSG_ENTITY_MASK, zone) == 0;
    }
    return 0;
}

static s32 zone_firstOfClass(s32 id, s32 classId) {
    // Slots with class 0 are skipped, so a question about class 0 finds nobody and gives -1.
    for (s32 i = 0; i < CHARACTER_SEARCH_SLOTS; i++)
        if (characters[i].classId != 0 && characters[i].classId == (u32)classId &&
            zone_query(i, MSG_TARGET_ZONE | id) == 0)
            return i;
    return -1;
}

// Question 16: a player below the player count inside zone id that also
// meets the extras' condition.
static s32 zone_anyPlayerMeets(s32 id, const MessageBlock* block) {
    if (zone_firstPlayerIn(MSG_TARGET_ZONE | id) >= 0) return 1;
    s32 extras = msg_extraCount();
    for (s32 p = 0; p < playerCount; p++) {
        if (zone_playerPositionIn(p, MSG_TARGET_ZONE | id) != 0) continue;
        // With no extras, or with extra 2 at 0, being inside the zone is enough. Otherwise the
        // player must also be inside the zone named by extra 1 and not be in brain state 3.
        if (extras <= 0 || msg_extra(block, 2) == 0) return 1;
        Character* ch = &characters[p];
        // A Character without a brain counts as not being in state 3.
        bool notState3 = ch->brain == nullptr || ch->brain->state != 3;
        if (notState3 && zone_playerPositionIn(p, MSG_TARGET_ZONE | msg_extra(block, 1)) == 0) return 1;
    }
    return 0;
}

s32 msgZones_command(s32 id, s32 op, MessageBlock* block) {
    switch (op) {
    case 0:
    // The operation number itself is the new state: command 0 sets state 0 and command 1 sets
    // state 1.
    case 1: placement_setState(id, op); return 1;
    case 2: placement_setValues(id, msg_extra(block, 1), msg_extra(block, 2)); return 1;
    case 3:
        placement_set(id, (s16)msg_extra(block, 1), (s16)msg_extra(block, 2), (s16)msg_extra(block, 3));
        return 0;
    case 4:
        placement_setFields(id, (s16)msg_extra(block, 1), msg_extra(block, 2), msg_extra(block, 3),
                            msg_extra(block, 4), msg_extra(block, 5));
        return 0;
    case 5: {
        Placement* placement = placement_of(id);
        if (placement == nullptr) return 0;
        // The extra is mapped before it is sent: 999 becomes 2, 0 becomes 1 and other values
        // become 0.
        s32 e = msg_extra(block, 1);
        object_sendMessage58(placement, e == 999 ? 2 : e == 0 ? 1 : 0);
        return 0;
    }
    }
    return 0;
}

s32 msgZones_ask(s32 id, s32 op, MessageBlock* block) {
    switch (op) {
    case 6: return zone_holdsTarget(id, msg_extra(block, 1));
    case 11:
    case 12: {
        // Both questions share the search and differ in the answer: 11 gives a character target
        // code, 12 the Character's id field.
        s32 slot = zone_firstOfClass(id, msg_extra(block, 1));
        if (slot < 0) return 0;
        return op == 11 ? MSG_TARGET_CHARACTER | characters[slot].spawnIndex : characters[slot].id;
    }
    case 13: {
        s32 target = msg_extra(block, 1);
        if (msg_systemOf(target) == 2) {
            Character* ch = msg_characterOfTarget(target);
            return ch ? zone_characterBehindPlane(character_slotOf(ch), MSG_TARGET_ZONE | id) : 0;
        }
        if (msg_systemOf(target) == 9) return zone_playerBehindPlane(target & MSG_ENTITY_MASK, MSG_TARGET_ZONE | id);
        return 0;
    }
    case 15: return zone_firstPlayerIn(MSG_TARGET_ZONE | id) >= 0;
    case 16: return zone_anyPlayerMeets(id, block);
    }
    // The questions above work from the zone's target code. Those below read the placement record,
    // so an id outside the table answers 0 from here on.
    Placement* placement = placement_of(id);
    if (placement == nullptr) return 0;
    switch (op) {
    case 7: return placement->state;
    // Questions 8 and 9 split the same condition by whether a cutscene is running, so at most one
    // of them is true.
    case 8: return placement->valueB != 0 && !cutscene_isRunning();
    case 9: return placement->valueB != 0 && cutscene_isRunning();
    case 10: return (s32)(((u32)(u16)placement->x << 16) | (u16)placement->z);
    // x goes in the upper half and z in the lower. Position x -2, z 5 gives 0xFFFE0005; the cast
    // to u16 keeps the sign bits of a negative z out of the x half.
    case 14: return placement->y;
    case 17:
        switch (msg_extra(block, 1)) {
        case 0: return placement->subKind;
        case 1: return (s32)placement->valueA;
        case 2: return (s32)placement->valueB;
        case 3: return (s32)placement->valueC;
        }
        return 0;
    case 18: return (s32)placement->yaw;
    }
    return 0;
}

// --------------------------------------------------------------- game state

// Ends the listed task `key` (flag 0x8000): 0 when it is not listed.
static Task* task_endListed(s32 key) {
    Task* task = task_find(key);
    // The task is only marked and stays in the list, so the returned pointer can still be used by
    // the caller.
    if (task != nullptr) task->keyFlags |= TASK_FLAG_ENDED;
    return task;
}

// Aborts the condition script that runs, when one runs: a message sent by
// game code outside a script has nothing to abort.
static void state_abortScript() {
    if (script_errorChain != nullptr) vm_abort();
}

static s32 state_endTask(s32 id) {
    Task* task = task_endListed(id);
    if (task == nullptr) return 0;
    // A task may end itself. The ended mark is already set when its own script is aborted, and
    // only the low 16 bits of id are compared with the running key.
    if (task_currentKey == (u16)id) {
        state_abortScript();
        return 0;
    }
    return 1;
}

static void state_setProgress(s32 id) {
    progress_set(id);
    // A changed progress bit can alter which tasks apply and has to be saved, so both requests go
    // with it.
    task_rescanRequest = 1;
    task_saveRequest = 1;
}

// An empty list answers n - 1, which is -1 for n 0, without reading a weight.
s32 msg_weightedChoice(s32 n, const s32* weights) {
    if (n <= 0) return n - 1;
    s32 sum = 0;
    for (s32 i = 0; i < n; i++) sum += weights[i];
    // The draw is scaled to the sum of the weights. With weights 1, 0, 3 and a random value of
    // 0.5, r is 2: entry 0 reaches only 1, entry 1 has no weight, and the running sum of 4 picks
    // entry 2.
    s32 r = (s32)((float)sum * port_traced_random_float());
    if (weights[0] != 0 && r <= weights[0]) return 0;
    s32 running = weights[0];
    for (s32 i = 1; i < n; i++) {
        running += weights[i];
        if (weights[i] != 0 && running >= r) return i;
    }
    // Reached when no entry qualified, for example when the weights are all 0; the last index is
    // the fallback.
    return n - 1;
}

s32 msgGameState_command(s32 id, s32 op, MessageBlock* block) {
    s32 extras = msg_extraCount();
    switch (op) {
    case 1:
        // The skip flag works once: it is cleared here, and neither the progress bit nor the task
        // is touched this time.
        if (task_skipNextSet) {
            task_skipNextSet = 0;
            return 0;
        }
        state_setProgress(id);
        // Progress is recorded before the task is ended, because state_endTask may abort the
        // running script.
        return state_endTask(id);
    case 2:
        progress_clear(id);
        task_rescanRequest = 1;
        task_saveRequest = 1;
        // Marks the task as ended without the abort of command 3, so a script that clears its own
        // bit is not aborted here.
        return task_endListed(id) != nullptr;
    case 3: return state_endTask(id);
    case 4: {
        Task* task = task_find(id);
        if (task == nullptr) return 0;
        task->keyFlags |= TASK_FLAG_START_PENDING;
        return 1;
    }
    case 5: {
        Task* task = task_find(id);
        if (task == nullptr) return 0;
        u8* data = (u8*)task_getData(id);
        // The data pointer is tested in the loop condition, so a task without data is left alone.
        // The answer is 0 either way.
        for (u32 i = 0; data != nullptr && i < task->dataSize; i++) data[i] = 0;
        return 0;
    }
    case 6: task_get(id, 0); return 0;
    case 7:
        if (extras >= 2) game_requestLevelChange(2, msg_extra(block, 1), msg_extra(block, 2), 0, 0);
        return 0;
    case 8:
        if (extras >= 2) player_moveToEntrance(&characters[0], msg_extra(block, 1), msg_extra(block, 2));
        return 0;
    case 9: {
        u32 bit = (u32)msg_extra(block, 2);
        // The unsigned comparison also refuses negative bit numbers. Bit 11 lands in byte 1 with
        // mask 0x08. The two requests below are raised even when the number was refused.
        if (bit < (u32)TASK_FLAGBIT_COUNT) {
            if (msg_extra(block, 1)) task_flagBits[bit >> 3] |= (u8)(1 << (bit & 7));
            else task_flagBits[bit >> 3] &= (u8)~(1 << (bit & 7));
        }
        task_switchRequest = 1;
        task_saveRequest = 1;
        return 0;
    }
    case 10: frontend_enterFromGame(msg_extra(block, 1)); return 0;
    case 11:
        state_setProgress(id);
        // Unlike command 1 this ignores the skip flag. The frontend is entered only for a listed
        // task, and before the script is aborted.
        if (task_endListed(id) != nullptr) {
            frontend_enterFromGame(0);
            state_abortScript();
        }
        return 0;
    case 12: {
        u32 now = port_os_get_count();
        // A negative extra puts the same reading in both words, so they start out equal. Otherwise
        // only word 0 moves on and word 1 keeps its earlier mark.
        if (msg_extra(block, 1) < 0) game_timerWords[1] = now;
        game_timerWords[0] = now;
        return 0;
    }
    case 13: fade_mode = 1; return 0;
    case 14: game_flags |= (u32)msg_extra(block, 1); return 0;
    case 15:
    case 16: {
        // The mask keeps the shift within the word, so 33 addresses bit 1. Extra 2 picks the first
        // mask when it is 0 and the second otherwise.
        u32 bit = 1u << (msg_extra(block, 1) & 31);
        u32& mask = game_maskWords[msg_extra(block, 2) == 0 ? 0 : 1];
        if (op == 15) mask &= ~bit;
        else mask |= bit;
        return 0;
    }
    case 17: fade_start(0, 0, 0, 0, 1, 0); return 0;
    case 18:
        // The bound is inclusive because it is the player count less one: each player's view gets
        // the same fade.
        for (s32 v = 0; v <= playerCountMinusOne; v++)
            fade_start(msg_extra(block, 1), msg_extra(block, 2), msg_extra(block, 3), msg_extra(block, 4),
                       (s8)msg_extra(block, 5), v);
        return 0;
    case 19:
        save_mapByte = (s8)msg_extra(block, 1);
        // The map passes through a signed byte first, so 0xFF is stored as -1 and widens to
        // 0xFFFFFFFF here.
        game_nextMap = (u32)(s32)save_mapByte;
        save_entranceByte = (u8)msg_extra(block, 2);
        return 0;
    case 20: frontend_checkFadeOut(); return 0;
    case 21: frontend_pageRequest = 10; return 0;
    case 22: text_printf("%d", msg_extra(block, 1)); return 0;
    case 23: task_saveLock = msg_extra(block, 1) != 0; return 0;
    }
    return 0;
}

static s32 state_playersInPlay() {
    s32 mask = 0;
    // One bit per player, at most four. With three players and player 1 on team 10 the mask is 101
    // in binary; the players marked out of play are then removed.
    for (s32 i = 0; i < playerCount && i < 4; i++)
        if (frontend_playerTeams[i] != TEAM_SITS_OUT) mask |= 1 << i;
    return mask & ~game_outOfPlayMasks[0];
}

static s32 state_viewFaded(const MessageBlock* block) {
    s32 v = msg_extraCount() >= 1 ? msg_extra(block, 1) : 0;
    if (v < 0 || v > playerCountMinusOne) return 0;
    s32 state = fade_stateByte(v);
    // A nonzero state byte decides alone, and only -1 counts as faded. With state 0 the opacity
    // test decides.
    if (state != 0) return (s8)state == -1;
    return fade_isOpaque(v) != 0;
}

s32 msgGameState_ask(s32 id, s32 op, MessageBlock* block) {
    switch (op) {
    // Answers the bit's value within its byte, not 1: a set id 11 answers 8. Scripts have to test
    // for nonzero.
    case 26: return progress_isSet(id) ? 1 << (id & 7) : 0;
    case 27: {
        Task* task = task_find(id);
        return task ? task->map : 0;
    }
    case 28: return (s32)game_currentMap;
    case 29: return state_playersInPlay();
    case 30: {
        // In single player with no overlay open, the player number is its own slot. Otherwise the
        // frontend maps it, and a negative result becomes 0.
        if (!game_multiplayer && overlay_activeScreen == 0) return msg_extra(block, 1);
        s32 value = frontend_playerSlot(msg_extra(block, 1));
        return value < 0 ? 0 : value;
    }
    case 31: return (s32)game_previousMap;
    case 32: return save_mapByte;
    case 33: return save_entranceByte;
    case 34: {
        // The weights follow the count in the block; a count beyond the block
        // is cut to the weights it can hold.
        s32 n = msg_extra(block, 1);
        if (n > MSG_EXTRAS_MAX - 1) n = MSG_EXTRAS_MAX - 1;
        return msg_weightedChoice(n, &block->extra[1]);
    }
    case 35: return frontend_teamCount;
    case 36: return frontend_matchByte;
    case 37: return (game_optionWord & GAME_OPTION_ASKED_5) != 0;
    case 38: return playerCount;
    case 39: return level_counter(msg_extra(block, 1));
    case 40: return level_startValue(msg_extra(block, 1));
    case 41: return overlay_activeScreen == 2;
    // Answers the matching bits themselves, not 0 or 1.
    case 42: return msg_extra(block, 1) & (s32)game_flags;
    case 43: {
        Task* task = task_find(id);
        return task ? (task->keyFlags & TASK_FLAG_OWN_MAP) == 0 : 0;
    }
    case 44: return state_viewFaded(block);
    case 45: return (u8)task_currentKey;
    }
    return 0;
}
