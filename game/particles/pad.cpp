// The controller pads and rumble.
#include "game/particles/pad.h"

#include <cstring>

#include "game/characters/character.h"
#include "game/core/demo.h"
#include "game/core/heap.h"
#include "game/core/save.h"
#include "game/core/sched.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/frontend/fade.h"
#include "game/frontend/frontend_page.h"
#include "game/frontend/eeprom_write.h"
#include "game/frontend/setup.h"
#include "game/player/player_camera.h"
#include "port_fpu.h"
#include "port_ram.h"

// Turns controller reads into per-player input, runs the pending save operation and drives rumble.
// pad_scheduleRead arms a timer and clears pad_readDone; pad_readAll takes the result, runs the
// pending operation, sets the flag again and derives the player records and newly pressed buttons.
// Rumble has two layers: request objects pick a level for a set of players, pad_setRumbleLevel and
// pad_stopRumble turn it into pulse state per port, and pad_updateRumbleMotors turns that state
// into motor commands. pad_init must run before the rest, because the read, pak and motor calls
// work through its queue.
GAME_BSS u32 pad_playerPointers[PAD_PORTS];
GAME_BSS u16 pad_held[PAD_PORTS];
GAME_BSS PadInput pad_raw[PAD_PORTS];
GAME_BSS u16 pad_rawPressed[PAD_PORTS];
GAME_BSS u16 pad_rawPrevious[PAD_PORTS];
GAME_BSS u16 pad_injected[PAD_PORTS];
GAME_DATA u8 pad_playerPort[PAD_PORTS] = {0, 1, 2, 3};
GAME_BSS u8 pad_connectedMask;
// Starts at a value other than 2, so the first pending operation asks for the status; once 2 is
// stored it is not asked again.
GAME_DATA u8 pad_eepromStatus = 3;
GAME_BSS ControllerStatus pad_status[PAD_PORTS];
GAME_BSS u32 pad_queueMessages[PAD_QUEUE_SIZE];
GAME_BSS TimerRecord pad_readTimer;

GAME_BSS u8 pad_rumbleActive[PAD_PORTS];
// The active value seen by the previous motor update, from which the update detects the change
// from 1 to 0.
GAME_BSS u8 pad_rumbleLastActive[PAD_PORTS];
GAME_BSS float pad_rumblePhase[PAD_PORTS];
GAME_BSS float pad_rumbleOnTime[PAD_PORTS];
GAME_BSS float pad_rumbleOffTime[PAD_PORTS];
GAME_BSS float pad_rumblePeriod[PAD_PORTS];
GAME_BSS u8 pad_reprobeRequest;
GAME_BSS u8 pad_stopAllRequest;
GAME_BSS u8 pad_pauseStopRequest;

// The game's first three pause bytes suspend rumble changes.
static bool pad_pausedForRumble() { return game_paused || game_pauseRequest || game_pauseHold; }

void pad_init() {
    port_os_queue_create(&pad_queue, pad_queueMessages, PAD_QUEUE_SIZE);
    port_os_set_event_queue(PORT_BINDING_SI, &pad_queue, 0);
    for (s32 i = 0; i < PAD_PORTS; i++) pad_playerPointers[i] = (u32)(uintptr_t)&pad_players[i];
}

static void pad_resetRumble(s32 port) {
    pad_rumblePresent[port] = 0;
    pad_rumbleActive[port] = 0;
    pad_rumbleLastActive[port] = 0;
    pad_motorOn[port] = 0;
    pad_rumblePhase[port] = 0.0f;
    pad_rumbleOnTime[port] = 1.0f;
    pad_rumbleOffTime[port] = 1.0f;
    pad_rumblePeriod[port] = 2.0f;
}

// Repeats the controller set-up until it returns 0, then goes through the ports: one without a
// controller, or without a pak that answers as a rumble pak, keeps the reset state with
// pad_rumblePresent at 0.
void pad_initRumblePaks() {
    u8 pattern = 0;
    while (port_os_cont_init(&pad_queue, &pattern, pad_status) != 0) {
    }
    for (s32 p = 0; p < PAD_PORTS; p++) {
        pad_resetRumble(p);
        pad_injected[p] = 0;
        if (!(pattern & (1u << p)) || (pad_status[p].error & PORT_CONT_NO_RESPONSE)) continue;
        pad_connectedMask |= (u8)(1u << p);
        if (!(pad_status[p].type & 4) || !(pad_status[p].status & 1)) continue;
        s32 kind = port_os_pak_init(&pad_queue, &pad_pakRecords[p], p);
        if (kind != PAD_PAK_RUMBLE_A && kind != PAD_PAK_RUMBLE_B) continue;
        if (port_os_motor_init(&pad_queue, &pad_pakRecords[p], p) == 0) {
            pad_rumblePresent[p] = 1;
            // Makes the motor agree with pad_motorOn, which pad_resetRumble has just set to 0.
            port_os_motor_stop(&pad_pakRecords[p]);
        }
    }
    pad_rumbleEnabled = 1;
}

void pad_scheduleRead() {
    // A read is still pending, so a second one is not armed; pad_readAll opens the way again.
    if (!pad_readDone) return;
    // Multiplying first, in 64 bits, keeps the fraction: 25 / 1000000 on its own would be 0 in
    // integers, and the product can exceed 32 bits.
    u64 countdown = (u64)PORT_COUNTS_PER_SECOND * PAD_READ_DELAY_US / 1000000;
    port_os_set_timer(&pad_readTimer, countdown, 0, &sched_eventQueue, SCHED_EVENT_CONTROLLER_READ);
    pad_readDone = 0;
}

// Subtracts the dead zone instead of just cutting it out, so the value grows from 0 without a
// jump: 7 gives 0, 8 gives 1, -10 gives -3 and 80 gives 73.
s8 pad_deadZone(s8 v) {
    if (v >= -PAD_DEAD_ZONE && v <= PAD_DEAD_ZONE) return 0;
    return (s8)(v > 0 ? v - PAD_DEAD_ZONE : v + PAD_DEAD_ZONE);
}

u32 pad_readAll() {
    u32 message = 0;
    port_os_queue_receive(&pad_queue, &message, 1);
    ControllerData local[PAD_PORTS];
    port_os_cont_read(local);
    // Runs while pad_readDone is still 0, so pad_scheduleRead cannot arm a new read in the middle
    // of a save operation.
    pad_runPendingPakOperation();
    pad_readDone = 1;

    u8 connected = 0;
    for (s32 p = 0; p < PAD_PORTS; p++) {
        if (local[p].error != 0) {
            local[p].buttons = 0;
            local[p].stick_x = 0;
            local[p].stick_y = 0;
        } else {
            connected |= (u8)(1u << p);
        }
    }
    pad_connectedMask = connected;

    s32 players = game_currentMap == PAD_ALL_PLAYERS_MAP ? (s32)PAD_PORTS : (s32)playerCount;
    for (s32 j = 0; j < PAD_PORTS; j++) {
        PadInput& r = pad_players[j];
        u8 p = pad_playerPort[j];
        // Port 3 is a valid port, hence the <=. Players without a port, or beyond the player
        // count, get empty input.
        if (p <= PAD_NO_PORT && j < players) {
            r.buttons = local[p].buttons | pad_injected[p];
            // Injected buttons last for one read. Those of a port that no current player uses stay
            // stored until one does.
            pad_injected[p] = 0;
            r.stickX = local[p].stick_x;
            r.stickY = local[p].stick_y;
        } else {
            r.buttons = 0;
            r.stickX = 0;
            r.stickY = 0;
        }
    }
    // The raw copies are taken before the demo step, so they hold the pads' own input even while a
    // recording plays.
    for (s32 j = 0; j < PAD_PORTS; j++) {
        u16 b = pad_players[j].buttons;
        pad_rawPressed[j] = b & (u16)~pad_rawPrevious[j];
        pad_rawPrevious[j] = b;
        pad_raw[j].buttons = b;
        pad_raw[j].stickX = pad_deadZone(pad_players[j].stickX);
        pad_raw[j].stickY = pad_deadZone(pad_players[j].stickY);
    }
    // A recording plays only when one is loaded; without one the demo page
    // reads the pads like any other page.
    bool demo = (frontendPage == PAD_DEMO_PAGE || frontend_previousPage == PAD_DEMO_PAGE) &&
                demo_playbackTable != nullptr;
    if (demo) demo_playbackStep();
    for (s32 j = 0; j < PAD_PORTS; j++) {
        PadInput& r = pad_players[j];
        // Buttons down now but not in the previous read: held 0x8000 and now 0x8010 gives 0x0010.
        // pad_held must be replaced after this line, not before.
        pad_pressed[j] = r.buttons & (u16)~pad_held[j];
        pad_held[j] = r.buttons;
        // During playback the sticks stay as the demo step leaves them, without a dead zone.
        if (!demo) {
            r.stickX = pad_deadZone(r.stickX);
            r.stickY = pad_deadZone(r.stickY);
        }
    }
    return (u32)(uintptr_t)pad_playerPointers;
}

void pad_runPendingPakOperation() {
    frontend_eepromWriteStep(0);
    s32 op = save_pendingOperation;
    if (op == SAVE_OP_NONE) return;
    if (pad_eepromStatus != 2) pad_eepromStatus = (u8)port_os_pak_status(&pad_queue);
    // Without a usable device the operation is dropped, not retried. A slot load or settings read
    // falls back to defaults, so the game still has values to work with; the other operations have
    // no effect.
    if (pad_eepromStatus != 2) {
        if (op == SAVE_OP_LOAD_SLOT) save_resetProgress();
        if (op == SAVE_OP_READ_SETTINGS) save_defaultModeSettings();
        save_pendingOperation = SAVE_OP_NONE;
        return;
    }
    s32 slot = save_pendingArgument;
    switch (op) {
        case SAVE_OP_LOAD_SLOT: save_loadSlot(slot); break;
        case SAVE_OP_WRITE_SLOT: save_writeSlot(slot); break;
        case SAVE_OP_ERASE_SLOT: save_eraseSlot(slot); break;
        case SAVE_OP_READ_SETTINGS: save_readModeSettings(); break;
        case SAVE_OP_WRITE_SETTINGS: save_writeModeSettings(); break;
        case SAVE_OP_READ_OPTIONS: save_readOptions(); break;
        case SAVE_OP_WRITE_OPTIONS: save_writeOptions(); break;
        default: break;
    }
    // The save routines here work in buffers of their own and leave no
    // working buffer behind to free.
    save_pendingOperation = SAVE_OP_NONE;
}

// ---- Rumble ----

void pad_setRumbleLevel(u8 player, s32 level) {
    // Levels 1 to 7 share a period of 9 and shift its on part from 2 to 7: level 4 has step 2.5,
    // so 4.5 on and 4.5 off. Level 0 has no on time. Anything else, negative levels included
    // through the unsigned compare, runs with no off time.
    float on, off;
    if (level == 0) {
        on = 0.0f;
        off = 99.0f;
    } else if ((u32)level <= 7) {
        float step = (float)(level - 1) * (1.0f / 6.0f) * 5.0f;
        on = 2.0f + step;
        off = 7.0f - step;
    } else {
        on = 20.0f;
        off = 0.0f;
    }
    if (player >= PAD_PORTS) return;
    u8 p = pad_playerPort[player];
    if (p > PAD_NO_PORT || !pad_rumblePresent[p]) return;
    // A new level starts its pulse from the beginning, with the on part first.
    pad_rumblePhase[p] = 0.0f;
    pad_rumbleOnTime[p] = on;
    pad_rumbleOffTime[p] = off;
    pad_rumblePeriod[p] = on + off;
    pad_rumbleActive[p] = 1;
}

// Clears the active flag without touching the motor; the next pad_updateRumbleMotors sees the
// change and stops it.
void pad_stopRumble(u8 player) {
    if (player >= PAD_PORTS) return;
    u8 p = pad_playerPort[player];
    if (p < PAD_PORTS) pad_rumbleActive[p] = 0;
}

void pad_stopAllRumble() {
    for (u8 j = 0; j < PAD_PORTS; j++) pad_stopRumble(j);
}

static void pad_motorStop(s32 p) {
    port_os_motor_init(&pad_queue, &pad_pakRecords[p], p);
    port_os_motor_stop(&pad_pakRecords[p]);
    pad_motorOn[p] = 0;
}

void pad_updateRumbleMotors() {
    for (s32 p = 0; p < PAD_PORTS; p++) {
        if (pad_reprobeRequest) {
            // The probe marks a port whose pak is gone as absent and starts a newly found one from
            // the reset state. A pak that was already present keeps its running pulse.
            if (port_os_motor_init(&pad_queue, &pad_pakRecords[p], p) != 0) {
                pad_rumblePresent[p] = 0;
                continue;
            }
            if (!pad_rumblePresent[p]) {
                pad_resetRumble(p);
                pad_rumblePresent[p] = 1;
                port_os_motor_stop(&pad_pakRecords[p]);
            }
        }
        if (!pad_rumblePresent[p]) continue;
        // Stop requests are handled before the pause test, so they reach the motors even while the
        // game is paused.
        if (pad_pauseStopRequest || pad_stopAllRequest) {
            pad_motorStop(p);
            pad_rumbleActive[p] = 0;
            pad_rumbleLastActive[p] = 0;
            continue;
        }
        if (pad_pausedForRumble()) {
            pad_rumbleLastActive[p] = pad_rumbleActive[p];
            continue;
        }
        if (pad_rumbleActive[p] == 0) {
            if (pad_rumbleLastActive[p] == 1) pad_motorStop(p);
            pad_rumbleLastActive[p] = 0;
        } else if (pad_rumbleActive[p] == 1) {
            // Advances the pulse and wraps it by whole periods: with period 9, a phase of 8.5 plus
            // 1 becomes 0.5. The period must be above 0 or the loop would not end; the values set
            // here are 2, 9, 20 and 99.
            pad_rumblePhase[p] += game_frameTime;
            while (pad_rumblePhase[p] > pad_rumblePeriod[p]) pad_rumblePhase[p] -= pad_rumblePeriod[p];
            if (pad_rumbleOnTime[p] > pad_rumblePhase[p]) {
                // The motor is commanded on a change of state, not on each update.
                if (pad_motorOn[p] == 0) port_os_motor_start(&pad_pakRecords[p]);
                pad_motorOn[p] = 1;
            } else {
                if (pad_motorOn[p] == 1) port_os_motor_stop(&pad_pakRecords[p]);
                pad_motorOn[p] = 0;
            }
            pad_rumbleLastActive[p] = 1;
        } else {
            pad_rumbleLastActive[p] = pad_rumbleActive[p];
        }
    }
    // Cleared after the loop so that the four ports see the same requests.
    pad_reprobeRequest = 0;
    pad_pauseStopRequest = 0;
    pad_stopAllRequest = 0;
}

typedef void (*RumbleHookFn)(RumbleRequest* request);
static const RumbleHookFn pad_rumbleHooks[1] = {pad_rumbleHookDistance};

// Returns null when a request is refused: outside frontend page 0, with no rumble pak among the
// masked players, during a pause or pending pause stop, or while a masked player's view is zoomed
// or faded.
RumbleRequest* pad_startRumble(const RumbleParams* params, s32 extraBytes, u8 ownerTag, u8 list) {
    if (frontendPage != 0) return nullptr;
    u8 mask = params->playerMask;
    bool seenPort = false, present = false;
    for (u8 j = 0; j < PAD_PORTS; j++) {
        if (!(mask & (1u << j))) continue;
        u8 p = pad_playerPort[j];
        if (p > PAD_NO_PORT) {
            if (!seenPort) return nullptr;
            continue;
        }
        seenPort = true;
        if (pad_rumblePresent[p]) present = true;
    }
    if (!present) return nullptr;
    if (pad_pausedForRumble() || pad_pauseStopRequest) return nullptr;
    for (s32 n = 0; n <= game_viewRequest && n < PAD_PORTS; n++)
        if ((mask & (1u << n)) && (!viewzoom_isOff(n) || fade_getAlpha(n) != 0)) return nullptr;
    // The block holds the applied level and then the caller's extra bytes:
    // 24 bytes before them would leave the level and the last extra byte on
    // the next heap block's header.
    u32 size = (u32)extraBytes + (u32)offsetof(RumbleRequest, extra);
    RumbleRequest* r = (RumbleRequest*)object_create(PAD_RUMBLE_KIND, list, size, 1, ownerTag, 1);
    if (r == nullptr) return nullptr;
    // Copies the eight parameter bytes; the extra bytes are not filled here, so the caller must
    // write them through the returned pointer before a hook reads them.
    memcpy(&r->params, params, sizeof(RumbleParams));
    for (u8 j = 0; j < PAD_PORTS; j++)
        if (mask & (1u << j)) pad_setRumbleLevel(j, params->level);
    r->appliedLevel = params->level;
    return r;
}

void pad_stopAllRumbleRequests() {
    // The flag stops the motors at their next update, while the message ends the request objects
    // that would otherwise set levels again.
    pad_stopAllRequest = 1;
    object_sendToKind(PAD_RUMBLE_KIND, nullptr, PAD_MSG_STOP_ALL);
}

void pad_updateRumbleRequest(ObjectHeader* inst, ObjectHeader* next) {
    RumbleRequest* r = (RumbleRequest*)inst;
    bool runOut = false;
    if (r->params.flags & 1) {
        r->params.timer = (s16)(r->params.timer - (s16)game_frameTicks);
        // Time runs out below 0, not at 0: a timer of 10 with 4 ticks per update goes 6, 2, -2 and
        // ends on the third.
        runOut = r->params.timer < 0;
    }
    // An index outside the table is ignored, as -1 is. The hook runs before the level test, so a
    // level it writes is applied in the same update.
    if (r->params.hook != -1 && (u8)r->params.hook < sizeof pad_rumbleHooks / sizeof pad_rumbleHooks[0])
        pad_rumbleHooks[(u8)r->params.hook](r);
    // Applied on a change alone, because pad_setRumbleLevel restarts the pulse and doing so each
    // update would hold it at its start.
    if (r->params.level != r->appliedLevel) {
        for (u8 j = 0; j < PAD_PORTS; j++) {
            if (!(r->params.playerMask & (1u << j))) continue;
            pad_stopRumble(j);
            pad_setRumbleLevel(j, r->params.level);
        }
        r->appliedLevel = r->params.level;
    }
    // Killed last, since the steps above still use the request.
    if (runOut) object_kill(inst);
}

void pad_releaseRumbleRequest(RumbleRequest* request) {
    for (u8 j = 0; j < PAD_PORTS; j++)
        if (request->params.playerMask & (1u << j)) pad_stopRumble(j);
}

void pad_onRumbleMessage(ObjectHeader* inst, void* data, s32 number) {
    if (number == PAD_MSG_STOP_ALL || number == PAD_MSG_PAUSE) object_kill(inst);
}

void pad_killRumbleRequest(ObjectHeader* inst) {
    // The release reads the player mask from the object, so it must come before the object is
    // given up.
    pad_releaseRumbleRequest((RumbleRequest*)inst);
    object_killDefault(inst);
}

void pad_deleteRumbleRequest(ObjectHeader* inst) {
    pad_releaseRumbleRequest((RumbleRequest*)inst);
    object_free(inst);
}

void pad_rumbleHookDistance(RumbleRequest* request) {
    pad_rumbleLevelByDistance(request, (const RumbleDistanceData*)request->extra);
}

// Full level 8 inside near, 0 beyond near + range, and a linear fall between. With near 100, range
// 200 and factor 0.005, a distance of 200 gives (1 - 0.5) * 8 = 4. The cast drops fractions, so
// 290 gives 0.
void pad_rumbleLevelByDistance(RumbleRequest* request, const RumbleDistanceData* data) {
    RumbleDistanceData d;
    // Reads the full 28 bytes of the structure, so a request with this hook needs at least that
    // many extra bytes.
    memcpy(&d, data, sizeof d);  // the caller's bytes follow the request unaligned
    const float* at = player_getPosition(d.player);
    // With no player position the level stays as it was.
    if (at == nullptr) return;
    float dx = at[0] - d.x, dy = at[1] - d.y, dz = at[2] - d.z;
    float distance = port_sqrtf(dx * dx + dy * dy + dz * dz);
    s32 level;
    if (d.near > distance)
        level = 8;
    else if (d.near + d.range < distance)
        level = 0;
    else
        level = (s32)((1.0f - (distance - d.near) * d.factor) * 8.0f);
    request->params.level = (u8)level;
}
