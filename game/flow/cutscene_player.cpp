// The cutscene player: starting a cutscene in one of the two slots, moving
// its time on each frame, firing its events in time order, ending, chaining
// into the next cutscene and skipping.
//
// Each frame the frame step runs, for slot 0: advance the time; after the
// characters, fire the link events (pass 1), evaluate the tracks, fire the
// other events (pass 0), apply the actors and check the end. An event fires
// once: when it lies in (previous time, time].
#include <cstring>

#include "game/characters/character.h"
#include "game/characters/character_find.h"
#include "game/characters/animation.h"
#include "game/characters/character_face.h"
#include "game/characters/character_fade.h"
#include "game/characters/character_kinds.h"
#include "game/characters/character_slots.h"
#include "game/objects/moneyfx.h"
#include "game/characters/hit.h"
#include "game/characters/character_spawn.h"
#include "game/characters/character_look.h"
#include "game/characters/character_route.h"
#include "game/characters/character_status.h"
#include "game/characters/character_death.h"
#include "game/characters/character_motion.h"
#include "game/core/boot.h"
#include "game/core/object.h"
#include "game/core/view.h"
#include "game/flow/cutscene.h"
#include "game/flow/cutscene_seen.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/lifecycle.h"
#include "port.h"
#include "game/frontend/fade.h"
#include "game/frontend/frontend_page.h"
#include "game/frontend/hud.h"
#include "game/frontend/bubble.h"
#include "game/frontend/setup.h"
#include "game/frontend/text.h"
#include "game/frontend/match_start.h"
#include "game/frontend/match_stats.h"
#include "game/frontend/msgbox.h"
#include "game/particles/pad_state.h"
#include "game/player/action.h"
#include "game/player/player_camera.h"
#include "game/player/player_events.h"
#include "game/player/player_record.h"
#include "game/player/player_setup.h"
#include "game/sound/music.h"
#include "game/sound/sound_env.h"
#include "game/sound/speech.h"
#include "game/sound/scenery_item.h"
#include "game/sound/mpeg_player.h"
#include "game/sound/sound_effects.h"
#include "game/sound/audiomgr.h"
#include "game/sound/sound_messages.h"
#include "port_heap_hooks.h"
#include "port_ram.h"

GAME_BSS CutsceneSlot cutscene_slots[CUTSCENE_SLOTS];
GAME_BSS CutscenePlayer cutscene_player;
// Raised by cutscene_skipToEnd around the event passes and the track update of slot 0.
GAME_BSS u8 cutscene_skipping;

enum : s32 {
    CUTSCENE_MSG_END = 16,        // object message: the cutscene that owns you has ended
    CUTSCENE_MSG_SKIPPED = 15,    // ... was skipped
    CUTSCENE_HOLD_FRAMES = 4,     // the player's controls are held this long after a start or skip
    CUTSCENE_FADE_TICKS = 30,
    CUTSCENE_SKIP_MIN_LEFT = 90,  // a skip asked for closer to the end is not worth a fade
    CUTSCENE_SEEN_MIN_LEFT = 30,
    CUTSCENE_SKIP_STREAM_RATE = 11010,
    CUTSCENE_MAP_REQUEST_SKIP = 29,  // skips only on request (or its cutscene 5 by the buttons)
    CUTSCENE_MAP_START_SKIP = 33,    // skips with START after a warm reset
    CUTSCENE_MAP_HOOKED = 11,
    CUTSCENE_CHAIN_LIMIT = 64,       // chained skips in one go: a cutscene chaining itself must end
    CUTSCENE_SHARED_MAP = CUTSCENE_MAP_SHARED_CUTSCENES,
};

// Slot 0 keeps its running state in a global of its own, slot 1 in its record, so code for either
// slot must come through here. The values are 0 idle, 1 running and 2 between two chained
// cutscenes. It returns a reference, so a caller that holds it sees changes made by nested calls.
u8& cutscene_runningOf(s32 slot) { return slot == 0 ? cutscene_running : cutscene_slots[1].running; }
u8& cutscene_ownCamera() { return cutscene_slots[0].switches[CUTSCENE_SW_PLAYER]; }
u8& cutscene_numberOf(s32 slot) { return slot == 0 ? cutscene_slotNumber : cutscene_slots[1].number; }

static CutsceneSlot* cutscene_slot(s32 slot) {
    // The unsigned comparison also catches negative slots: -1 becomes the largest u32.
    if ((u32)slot >= CUTSCENE_SLOTS) port_fatal("cutscene slot %d outside 0..1", (int)slot);
    return &cutscene_slots[slot];
}

void cutscene_markSeen(s32 map, s32 number) {
    if (cutscene_player.allSeen || (u32)map >= CUTSCENE_SEEN_MAPS) return;
    // Each map has one 64-bit mask with a bit per number; the & 63 keeps the shift inside it.
    // While allSeen is set nothing is recorded, so a playback under that flag leaves the masks as
    // they were.
    cutscene_seenMasks[map] |= (u64)1 << (number & 63);
}

s32 cutscene_isSeen(s32 map, s32 number) {
    if (cutscene_player.allSeen) return 1;
    if ((u32)map >= CUTSCENE_SEEN_MAPS) return 0;
    return (s32)((cutscene_seenMasks[map] >> (number & 63)) & 1);
}

// ---- Reset and start ----

void cutscene_reset(s32 slot) {
    CutsceneSlot* s = cutscene_slot(slot);
    CutscenePlayer* p = &cutscene_player;
    // The arrays of a cutscene still running belong to the level's heap,
    // which the level load frees as a whole.
    s->pathCounts = s->paramCounts = s->eventCounts = nullptr;
    s->texts = nullptr;
    s->states = nullptr;
    s->caches = nullptr;
    s->links = nullptr;
    s->file = nullptr;
    s->actors = nullptr;
    memset(s->paths, 0, sizeof s->paths);
    memset(s->params, 0, sizeof s->params);
    memset(s->events, 0, sizeof s->events);
    // With time at 0, the first link pass covers (-100, 0], so a link event at time 0 fires while
    // cutscene_start is still setting up.
    s->previousTime = -100;
    s->time = 0;
    cutscene_runningOf(slot) = 0;
    s->actorCount = 0;
    s->eventsFired = 0;
    memset(s->switches, 0, sizeof s->switches);
    s->switches[CUTSCENE_SW_PROP_VIEWS] = 1;
    p->startTime = 0;
    p->queue = nullptr;
    p->queueCount = 0;
    p->actorLock = 0;
    p->viewSwitch = 0;
    p->fadeInAtEnd = 0;
    p->noFadeInAfterSkip = 0;
    p->holdAtEnd = 0;
    cutscene_nextNumber = 0;
    p->endCountdown = 0;
    cutscene_skipped = 0;
    p->cameraColumn = CUTSCENE_NO_COLUMN;
    p->noRestoreEvent = 0;
    p->lastFadeOut = 255;
    memset(p->viewWords, 0, sizeof p->viewWords);
    p->anchorTurn = 0.0f;
    p->overrides[0] = p->overrides[1] = 999.0f;
    p->overrideDelay = 0;
    p->bubbleStyle = 100;
    p->bubbleWord = -1;
    cutscene_clearBubbleSlots();
    p->skipRequest = 0;
    p->allSeen = 0;
}

void cutscene_clearBubbleSlots() { memset(cutscene_player.bubbles, 0, sizeof cutscene_player.bubbles); }

// cutscene_setUpLists allocates the link slots without filling them, so this must run before the
// first event pass.
void cutscene_fillLinkSlots(s32 slot) {
    CutsceneSlot* s = &cutscene_slots[slot];
    if (s->links != nullptr) memset(s->links, CUTSCENE_LINK_EMPTY, CUTSCENE_LINK_SLOTS * s->actorCount);
}

// Counts head keys and time marks as well as events, so the total is an upper bound for what one
// pass can queue. cutscene_fireEvents walks the same columns, below actorCount.
s32 cutscene_countEvents(s32 slot) {
    CutsceneSlot* s = &cutscene_slots[slot];
    s32 total = 0;
    for (s32 c = 0; c < s->actorCount; c++) total += s->eventCounts[c];
    return total;
}

// Start hook 1: the actor that map 11's cutscene 2 plays with the chosen character.
static void cutscene_hookChosenCharacter(s32 map, s32 number, s32 slot, s32 argument) {
    CutsceneSlot* s = &cutscene_slots[slot];
    if (map != CUTSCENE_MAP_HOOKED || number != 2 || s->actorCount <= 5) return;
    Character* ch = character_findBySpawnIndex(argument);
    // Writes into the actor table of the loaded file, so it has to run after cutscene_setUpLists
    // has set s->actors, and the change goes away with the file. If no character has the spawn
    // index, the file's own actor stays.
    if (ch != nullptr) s->actors[5].refA = ch->id;
}

typedef void (*CutsceneStartHook)(s32 map, s32 number, s32 slot, s32 argument);
// Entry 0 means no hook; cutscene_start tests for it before calling through the table.
static const CutsceneStartHook cutscene_startHooks[] = {nullptr, cutscene_hookChosenCharacter};

// The fade colours of event 5/1 by argument 3.
void cutscene_fadeColour(s32 index, u8 rgb[3]) {
    // Index 1 gives white, any other value black.
    u8 v = index == 1 ? 255 : 0;
    rgb[0] = rgb[1] = rgb[2] = v;
}

// The scan at the start: the flags that events far into the cutscene give,
// its start time, and the screen as it is before the first fade.
static void cutscene_startScan(s32 slot) {
    CutsceneSlot* s = &cutscene_slots[slot];
    CutscenePlayer* p = &cutscene_player;
    cutscene_chainAtEnd = cutscene_unskippable = 0;
    p->keepPlayer = p->changesLevel = 0;
    p->startTime = 0;
    CutsceneEventKey* firstFade = nullptr;
    s32 firstFadeTime = 0;
    for (s32 c = 0; c < s->actorCount; c++) {
        if (s->events[c] == nullptr) continue;
        CutsceneEventKey* k;
        // Each search takes the first match in the column, and one match in any column is enough
        // to set the flag.
        cutscene_findEvent(nullptr, CUTSCENE_EVENT_ACTION, c, &k, 1, CUTSCENE_OP_CHAIN, 0, 0, 0, 0, slot);
        if (k != nullptr) cutscene_chainAtEnd = 1;
        cutscene_findEvent(nullptr, CUTSCENE_EVENT_ACTION, c, &k, 1, CUTSCENE_OP_UNSKIPPABLE, 0, 0, 0, 0, slot);
        if (k != nullptr) cutscene_unskippable = 1;
        cutscene_findEvent(nullptr, CUTSCENE_EVENT_ACTION, c, &k, 1, CUTSCENE_OP_KEEP_PLAYER, 0, 0, 0, 0, slot);
        if (k != nullptr) p->keepPlayer = 1;
        cutscene_findEvent(nullptr, CUTSCENE_EVENT_ACTION, c, &k, 1, CUTSCENE_OP_CHANGES_LEVEL, 0, 0, 0, 0, slot);
        if (k != nullptr) p->changesLevel = 1;
        s32 t = cutscene_findEvent(nullptr, CUTSCENE_EVENT_ACTION, c, &k, 1, CUTSCENE_OP_START_TIME, 0, 0, 0, 0, slot);
        // The start time is when the event lies in its list, not one of its arguments. If several
        // columns have one, the highest column wins.
        if (k != nullptr) p->startTime = (u16)t;
        t = cutscene_findEvent(nullptr, CUTSCENE_EVENT_ACTION, c, &k, 1, CUTSCENE_OP_FADE, 1, 0, 0, 0, slot);
        // The earliest fade over all columns decides the screen; on equal times the lower column
        // keeps it.
        if (k != nullptr && (firstFade == nullptr || t < firstFadeTime)) {
            firstFade = k;
            firstFadeTime = t;
        }
    }
    if (firstFade != nullptr) {
        u8 rgb[3];
        cutscene_fadeColour(firstFade->a3, rgb);
        fade_start(rgb[0], rgb[1], rgb[2], 0, firstFade->a4 == 1 ? 1 : 0, 0);
    }
    s->time = p->startTime;
}

void cutscene_start(s32 map, s32 number, s32 slot, s32 hookIndex, s32 hookArgument) {
    CutsceneSlot* s = cutscene_slot(slot);
    CutscenePlayer* p = &cutscene_player;
    u8& running = cutscene_runningOf(slot);
    // State 2 passes, because cutscene_finish sets it just before starting the next cutscene of a
    // chain.
    if (running == 1 || cutscene_pendingStart != 0) return;
    // A cutscene of another map needs that level first: the request is noted and nothing in the
    // slot is touched.
    if ((u32)map != game_currentMap) {
        cutscene_pendingStart = (u8)(number + 1);
        game_requestLevelChange(GAME_CHANGE_RELOAD, map, 0, 0, 0);
        cutscene_pendingContinues = running != 0;
        return;
    }
    if ((u32)hookIndex >= sizeof cutscene_startHooks / sizeof cutscene_startHooks[0])
        port_fatal("cutscene start hook %d outside the table", (int)hookIndex);
    cutscene_hookIndex = (u8)hookIndex;
    cutscene_hookArgument = hookArgument;
    cutscene_numberOf(slot) = (u8)number;
    // In a chain these keep naming the cutscene that was started from idle.
    if (running != 2) {
        p->lastMap = (u8)map;
        cutscene_lastNumber = (u8)number;
    }
    cutscene_reset(slot);
    // cutscene_reset has already put the running state to 0, so a file that is missing or refused
    // leaves the slot idle, even in the middle of a chain.
    if (cutscene_load(map, number, slot) == nullptr) return;

    cutscene_setUpLists(slot);
    if (hookIndex != 0) cutscene_startHooks[hookIndex](map, number, slot, hookArgument);
    u32 total = (u32)cutscene_countEvents(slot);
    p->totalEvents = (u16)total;
    // Sized for all keys of the actors' columns, which is the limit cutscene_enqueue checks. With
    // no keys it is still a real block that cutscene_freeLists can free.
    p->queue = (CutsceneQueueEntry*)port_heap_alloc(total != 0 ? sizeof(CutsceneQueueEntry) * total : 4, 1, 0, 0);
    p->queueCount = 0;
    s->time = 0;
    cutscene_fillLinkSlots(slot);

    // Must be known before any event search, since cutscene_findEvent returns it when nothing
    // matches.
    s->endTime = cutscene_computeEndTime(slot);
    cutscene_placeByAnchor(slot);
    for (s32 c = 0; c < s->actorCount; c++) cutscene_buildPathLengths(c, slot);

    p->actorLock = 1;
    running = 1;
    cutscene_clearSpawnedList(slot);
    cutscene_clearHiddenList(slot);
    // Running is already 1 here because cutscene_finish does nothing for an idle slot, and the
    // blocks allocated above have to be freed.
    if (s->actorCount == 0) {
        cutscene_finish(0, slot);
        return;
    }
    cutscene_fireEvents(1, slot);
    cutscene_updateTracks(slot);
    // The link events may have ended the cutscene and freed its arrays, so the state is read again
    // through the reference.
    if (running == 1) {
        p->actorLock = 0;
        cutscene_prepareActors(slot);
    }
    cutscene_hideAllProps(slot);
    cutscene_driveAllCharacters(slot);
    if (running == 1) cutscene_applyActors(slot);
    player_setHoldCounter(0, CUTSCENE_HOLD_FRAMES);
    // Comes last because it moves the time to the start time; everything above works at time 0.
    cutscene_startScan(slot);
}

// ---- Time and events ----

static bool cutscene_skipAllowed(s32 slot) {
    CutsceneSlot* s = &cutscene_slots[slot];
    CutscenePlayer* p = &cutscene_player;
    s32 number = cutscene_numberOf(slot);
    if (game_currentMap == CUTSCENE_MAP_REQUEST_SKIP) {
        // A request counts once. Without one, cutscene 5 in slot 0 goes on to the button rules
        // below.
        if (p->skipRequest) {
            p->skipRequest = 0;
            return true;
        }
        if (number != 5 || slot != 0) return false;
    } else if (game_currentMap == CUTSCENE_MAP_START_SKIP) {
        u32 resetType = *(volatile u32*)(uintptr_t)BOOT_RESET_TYPE;
        // On this map neither the seen masks nor the unskippable flag is consulted.
        return (pad_pressed[0] & PAD_BUTTON_START) && resetType == 1 && s->time > 300;
    }
    if (!(pad_pressed[0] & PAD_BUTTON_L) || cutscene_unskippable) return false;
    if (frontend_allCutscenesViewable) return true;
    // The button skips a cutscene that was seen before. One that chains is exempt from the limit
    // on the time left here, though not from the one in cutscene_skipHandler.
    return cutscene_isSeen((s32)game_currentMap, number) &&
           (cutscene_chainAtEnd || s->endTime - s->time > CUTSCENE_SEEN_MIN_LEFT);
}

static void cutscene_skipHandler(s32 slot) {
    CutsceneSlot* s = &cutscene_slots[slot];
    CutscenePlayer* p = &cutscene_player;
    // State 0 waits for a skip, 1 counts down the fade to black, and 2 lasts while cutscene_skip
    // runs; 2 matches neither branch, so a nested call would do nothing.
    if (p->skipState == 0) {
        if (cutscene_runningOf(slot) != 1 || !cutscene_skipAllowed(slot)) return;
        p->skipRequest = 0;
        // Applies on top of cutscene_skipAllowed: with 80 ticks left a seen cutscene passes the
        // 30-tick test there and is still turned down here.
        if (s->endTime - s->time <= CUTSCENE_SKIP_MIN_LEFT) return;
        p->skipState = 1;
        p->skipCounter = CUTSCENE_FADE_TICKS;
        fade_start(0, 0, 0, CUTSCENE_FADE_TICKS, 1, 0);
        music_stopFlagged();
        // Playing or paused.
        if (mpeg_getState() != 0) mpeg_setVolume(0, CUTSCENE_SKIP_STREAM_RATE);
    } else if (p->skipState == 1) {
        // Comparing before subtracting keeps the u8 from wrapping. At 2 ticks a frame the counter
        // goes 30, 28, ... 2, and the next call skips.
        if (p->skipCounter > game_rawFrameTicks) {
            p->skipCounter = (u8)(p->skipCounter - game_rawFrameTicks);
            return;
        }
        p->skipCounter = 0;
        p->skipState = 2;
        cutscene_skip(slot);
        p->skipState = 0;
    }
}

void cutscene_advanceTime(s32 slot) {
    CutsceneSlot* s = cutscene_slot(slot);
    CutscenePlayer* p = &cutscene_player;
    if (p->endCountdown > 0) p->endCountdown--;
    // Taken before the skip handler runs, so a skip fires the events that lie after the current
    // time.
    s->previousTime = s->time;
    if (cutscene_runningOf(slot) != 1) return;
    cutscene_skipHandler(slot);
    // The skip may have ended the cutscene.
    if (cutscene_runningOf(slot) != 1) return;
    // Pausing the game stops slot 0 but not slot 1.
    if (slot != 0 || !game_paused) s->time += (s32)game_rawFrameTicks;
    // The interval (previous, time] leaves out its lower end, so the first step is widened to
    // begin at -1. With start time 0 and 2 ticks it becomes (-1, 2] and an event at 0 fires; with
    // start time 300 it becomes (-1, 302], which catches up on the events before the start.
    if (!s->eventsFired && s->previousTime == p->startTime && s->time != s->previousTime) s->previousTime = -1;
    if (mpeg_getState() == 1) character_readLipSyncMessages();
    // Stops exactly on the end time, so events lying there still fire before cutscene_checkEnd
    // sees the end.
    if (s->time > s->endTime) s->time = s->endTime;
}

// Queue order is time order; among equal times the entry queued last runs first.
static void cutscene_enqueue(CutsceneEventKey* key, s32 t, s32 column, s32 index) {
    CutscenePlayer* p = &cutscene_player;
    // Checked before the move below, which needs one free entry at the end of the queue.
    if (p->queueCount >= p->totalEvents) port_fatal("cutscene event queue full (%u entries)", p->totalEvents);
    s32 at = 0;
    while (at < p->queueCount && p->queue[at].time < t) at++;
    // With times 10 and 20 queued, a new 20 stops at position 1 and pushes the older 20 behind it.
    memmove(&p->queue[at + 1], &p->queue[at], sizeof(CutsceneQueueEntry) * (p->queueCount - at));
    CutsceneQueueEntry* q = &p->queue[at];
    q->key = key;
    q->time = t;
    q->column = (u8)column;
    q->spare = 0;
    q->index = (s16)index;
    p->queueCount++;
}

static void cutscene_queueColumn(s32 pass, s32 column, s32 slot) {
    CutsceneSlot* s = &cutscene_slots[slot];
    CutsceneEventKey* list = s->events[column];
    s32 count = s->eventCounts[column];
    s32 t = list[0].a1;
    for (s32 i = CUTSCENE_HEAD_KEYS; i < count; i++) {
        CutsceneEventKey* k = &list[i];
        if (k->type == 0 && k->delay == 0) {
            t = k->a1;
            continue;
        }
        // The walk ends at the first key past the current time, so a column must run in time
        // order: a later mark that jumps back is not reached.
        if (t > s->time) return;
        // Pass 1 takes link events alone and pass 0 all the others. With start 0 and delays 10 and
        // 5 the keys lie at 0, 10 and 15, and a step from 8 to 12 queues just the second.
        if (s->previousTime < t && (k->type == CUTSCENE_EVENT_LINK) == (pass == 1)) cutscene_enqueue(k, t, column, i);
        t += k->delay;
    }
}

void cutscene_fireEvents(s32 pass, s32 slot) {
    CutsceneSlot* s = cutscene_slot(slot);
    CutscenePlayer* p = &cutscene_player;
    // A hold of 2 means the end was reached and is being held: the cutscene still counts as
    // running but fires nothing.
    if (p->holdAtEnd == 2 || cutscene_runningOf(slot) != 1 || p->totalEvents == 0) return;
    p->actorLock = 0;
    if (s->time != s->previousTime) {
        for (s32 c = 0; c < s->actorCount; c++)
            if (s->events[c] != nullptr && s->eventCounts[c] > CUTSCENE_HEAD_KEYS) cutscene_queueColumn(pass, c, slot);
        // An event may end the cutscene (and free the queue) under our feet.
        for (s32 i = 0; p->queue != nullptr && i < p->queueCount; i++) {
            // Copied, because the handler may free the queue this entry lies in. If it starts a
            // chained cutscene instead, the new queue is empty and the loop ends.
            CutsceneQueueEntry q = p->queue[i];
            cutscene_dispatchEvent(q.key, q.column, q.index, q.time, slot);
        }
        // The next pass of the same frame builds its own queue from empty.
        p->queueCount = 0;
    }
    p->actorLock = 1;
    // Closes the first-step widening in cutscene_advanceTime, which has to last until the non-link
    // events had their turn.
    if (pass == 0) s->eventsFired = 1;
}

// ---- The end ----

static void cutscene_runFirstFrame(s32 slot) {
    // Gives a chained cutscene its first step in the frame in which the previous one ended, in the
    // order of the normal frame step.
    cutscene_advanceTime(slot);
    cutscene_fireEvents(1, slot);
    cutscene_updateTracks(slot);
    cutscene_fireEvents(0, slot);
    if (cutscene_runningOf(slot) == 1) cutscene_applyActors(slot);
}

void cutscene_checkEnd(s32 slot) {
    CutsceneSlot* s = cutscene_slot(slot);
    CutscenePlayer* p = &cutscene_player;
    // Goes round again when cutscene_finish has chained into a cutscene whose first step already
    // reaches its end.
    for (s32 chained = 0; cutscene_runningOf(slot) == 1 && s->time >= s->endTime; chained++) {
        if (p->holdAtEnd) {
            // The slot stays in state 1 with its lists allocated; 2 tells cutscene_fireEvents to
            // stay quiet.
            p->holdAtEnd = 2;
            return;
        }
        if (chained >= CUTSCENE_CHAIN_LIMIT) port_fatal("cutscene %d: more than %d chained cutscenes end at once",
                                                        (int)cutscene_numberOf(slot), (int)CUTSCENE_CHAIN_LIMIT);
        cutscene_finish(0, slot);
        if (cutscene_runningOf(slot) != 1) return;
        cutscene_runFirstFrame(slot);
    }
}

void cutscene_finish(s32 skipped, s32 slot) {
    CutsceneSlot* s = cutscene_slot(slot);
    CutscenePlayer* p = &cutscene_player;
    u8& running = cutscene_runningOf(slot);
    if (running == 0) return;
    // Read now, since a chained start below overwrites the slot's number.
    s32 number = cutscene_numberOf(slot);
    // The message's data is the owner tag that the cutscene's own objects
    // carry: its number, as a byte.
    u8 owner = (u8)number;
    object_sendToAll(&owner, skipped ? CUTSCENE_MSG_SKIPPED : CUTSCENE_MSG_END);
    s->time = p->startTime;
    s->previousTime = -100;
    cutscene_markSeen((s32)game_currentMap, number);
    running = 0;
    p->actorLock = 0;
    if (s->file != nullptr) cutscene_restoreFaces(slot);
    cutscene_removeBubbles();
    p->viewSwitch = 0;
    p->frontendSwitch = 0;
    // These steps work on the slot's lists, so they come before cutscene_freeLists.
    if (s->file != nullptr) {
        if (!p->keepPlayer) cutscene_returnPlayer(slot);
        cutscene_restore(slot);
    }
    cutscene_freeLists(slot);
    // Cleared after the lists are freed, because cutscene_freeLists uses the count to find each
    // actor's path cache.
    s->actorCount = 0;

    memset(p->viewWords, 0, sizeof p->viewWords);
    Player* player0 = player_get(0);
    view_requestFov(0, player0->fovH, player0->fovV, 1.0f);

    if (cutscene_nextNumber != 0) {
        // Lets cutscene_start through and marks the start as part of a chain.
        running = 2;
        // Number and map are copied out first: cutscene_start resets the slot, which clears the
        // request. A stored 1 means cutscene 0.
        s32 next = cutscene_nextNumber - 1;
        s32 map = cutscene_nextMap;
        p->noCameraEvents = 0;
        u32 saved = game_currentMap;
        // cutscene_start reloads the level when the map differs from the current one. Posing as
        // the shared map for the call plays its cutscene in the level that is loaded.
        if (map == CUTSCENE_SHARED_MAP) game_currentMap = CUTSCENE_SHARED_MAP;
        cutscene_start(map, next, slot, cutscene_hookIndex, cutscene_hookArgument);
        if (map == CUTSCENE_SHARED_MAP) game_currentMap = saved;
        return;
    }
    if (p->fadeInAtEnd) fade_start(0, 0, 0, CUTSCENE_FADE_TICKS, 0, 0);
    p->skipRequest = 0;
    p->allSeen = 0;
    p->noCameraEvents = 0;
}

// ---- Skipping ----

void cutscene_skipToEnd(s32 slot) {
    CutsceneSlot* s = cutscene_slot(slot);
    // One frame past the end, so the passes below take in all that is left: from 100 with end 500
    // and 2 ticks, the interval is (100, 502]. For a chained cutscene just started, the previous
    // time is -100 and its whole list is covered.
    s->time = s->endTime + (s32)game_rawFrameTicks;
    if (slot == 0) {
        cutscene_skipping = 1;
        cutscene_fireEvents(1, slot);
        cutscene_updateTracks(slot);
        cutscene_fireEvents(0, slot);
        cutscene_skipping = 0;
        if (cutscene_running == 1) cutscene_applyActors(slot);
    }
    // One of the events may have ended the cutscene already; cutscene_finish below then returns at
    // once.
    if (cutscene_runningOf(slot) == 1) {
        for (s32 i = 0; i < CHARACTER_SEARCH_SLOTS; i++) {
            Character* ch = &characters[i];
            if (ch->classId != 0 && cutscene_isActorInCutscene(ch)) cutscene_driveCharacter(ch, slot, -1);
        }
    }
    cutscene_finish(1, slot);
}

void cutscene_skip(s32 slot) {
    CutscenePlayer* p = &cutscene_player;
    if (speech_isPlaying()) mpeg_stop();
    Character* child = character_findChild(&characters[0], 0);
    if (child != nullptr) character_free(child, 0);
    for (s32 n = 0;; n++) {
        if (n >= CUTSCENE_CHAIN_LIMIT)
            port_fatal("cutscene %d: more than %d chained cutscenes skipped at once", (int)cutscene_numberOf(slot),
                       (int)CUTSCENE_CHAIN_LIMIT);
        // Read before the skip, because starting the next cutscene scans its events and overwrites
        // the flag.
        bool chained = cutscene_chainAtEnd != 0;
        cutscene_skipToEnd(slot);
        // If A chains into B, the first round ends A and starts B, and the second ends B. A next
        // cutscene started without the chain flag is left to play.
        if (!chained || cutscene_pendingStart != 0 || cutscene_runningOf(slot) != 1) break;
    }
    // Lifts the black left by the skip's fade. The flags are those of the last cutscene skipped,
    // as each start resets them.
    if (p->lastFadeOut != 1 && !p->changesLevel && !p->noFadeInAfterSkip)
        fade_start(0, 0, 0, CUTSCENE_FADE_TICKS, 0, 0);
    for (s32 i = 0; i < CHARACTER_SLOTS; i++)
        if (characters[i].classId != 0) characters[i].tintMode = 0;
    p->targetGiven = 0;
    music_stopFlagged();
    player_setHoldCounter(0, CUTSCENE_HOLD_FRAMES);
    // Set after the loop, since each chained start clears it in cutscene_reset.
    cutscene_skipped = 1;
}
