// Player events and camera commands.

#include "game/Effects/ScreenFx/screenfx_layers.h"
#include "game/particles/pad_state.h"
#include "game/player/player_events.h"

#include <cmath>
#include <cstring>

#include "game/characters/character.h"
#include "game/characters/character_find.h"
#include "game/core/math_interp.h"
#include "game/core/math_trig.h"
#include "game/core/placement_geometry.h"
#include "game/core/view.h"
#include "game/Effects/ScreenFx/screenfx.h"
#include "game/flow/cutscene.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/lifecycle.h"
#include "game/flow/frame_state.h"
#include "game/flow/message.h"
#include "game/flow/waypoint_routes.h"
#include "game/levels/placement.h"
#include "game/levels/waypoint.h"
#include "game/particles/lighting.h"
#include "game/player/camera_quake.h"
#include "game/player/player_record.h"
#include "game/player/player_follow.h"
#include "game/player/player_modes.h"
#include "game/player/player_view.h"
#include "game/player/player_aim.h"
#include "game/player/player_camera.h"
#include "game/player/player_setup.h"
#include "port_ram.h"

// Runs each player's ring of camera events and the zone camera commands those events deliver.
// Other code posts a code with a data word, and player_processEvents drains the ring: it saves,
// sets or restores the camera, or copies a placement into the command fields and raises
// newCommand. player_runCameraCommand then reads that flag to start, step or end the command, so
// it has to run after the events of the same frame. Commands change the camera through mode stack
// slots, pushed at the start and popped at the end. A timed pending event, a blend after a restore
// and the state-42 camera work on the same Player record.
GAME_BSS2 u8 player_restoreSkip;
// One value for all players, used up by the first restore that reads it: that restore prefers it
// to its own restoreYaw and puts 999 back. Since 0 is a valid yaw, player_resetEventState has to
// store the 999 before any restore runs.
GAME_BSS2 float player_sharedRestoreYaw;
// Rewritten by player_blendBack on each call while a blend is active. The pair is not per player,
// so it holds the values of the player blended last.
GAME_BSS2 float player_followBlendDistance;
GAME_BSS2 float player_followBlendHeight;
// The fixed camera each player's state-42 hold posts (the ring keeps its address).
GAME_BSS2 static FixedCameraRecord state42Cameras[PLAYER_MAX];

namespace {

enum : u32 {
    // The flag bit marks a message target as a placement; masking with PLACEMENT_CODE_MASK gives
    // the index back. Placement 5 is 0x4005.
    ZONE_CODE = 0x4000,          // message target of placement n: 0x4000 + n
    ASK_PLAYER_INSIDE = 6,       // question: is the entity inside the zone
    ABOUT_PLAYER_0 = 0x9000,
    STATE_EVENT_MOVED = 0x4,     // stateFlags: the camera was moved by an event
    STATE_FOLLOW_HEADING = 0x2,  // stateFlags: restore behind the Character's heading
    FLAG_SNAP = 0x8,
    FLAG_CYCLE_PROFILES = 0x4,
    FLAG_FROM_COMMAND = 0x200,
    NO_YAW = 999,  // restore yaw or blend yaw: none
};

// Stack slots by user.
enum : s32 {
    SLOT_LOOK = 1,
    SLOT_COMMAND = 2,
    SLOT_COMMAND_MASK = 7,
    SLOT_SAVED_CAMERA = 10,
    SLOT_COMMAND_MODE = 12,
    SLOT_SWIM = 13,
};

// These steps are added once per call, not per tick. From 0 the subject rate needs 16 calls to
// reach RATE_MAX (16 * 0.0025 = 0.04), the eye rate 8.
const float SUBJECT_RATE_STEP = 0.0025f;
const float EYE_RATE_STEP = 0.005f;
const float RATE_MAX = 0.04f;
const float SUBJECT_RETURN_STEP = 0.015f;
const float FOLLOW_CHARACTER_SHARE = 0.04f;


// Null for an id outside the table or before the table exists, so callers test the result before
// they post it.
Placement* command_zoneRecord(s32 id) {
    if (placement_records == nullptr || id < 0 || id >= placement_count) return nullptr;
    return &placement_records[id];
}

// --- the events ---

void event_cameraCommand(Player* p, const Placement* zone) {
    // Without a zone the command fields and newCommand stay as they are.
    if (zone == nullptr) return;
    // Relies on the placement starting with its points, in the same layout as commandPoints, and
    // on the command words lying at byte 36. A change to Placement has to keep both.
    memcpy(p->commandPoints, zone, sizeof p->commandPoints);
    p->commandKind = zone->subKind;
    p->commandParamA = zone->valueA;
    p->commandParamB = zone->valueB;
    p->commandSetup = zone->valueC;
    memcpy(p->commandWords, (const u8*)zone + 36, sizeof p->commandWords);
    // The id is the zone's index in placement_records, so the pointer must come from that table.
    // If several commands arrive in one frame, each overwrites the one before and the last is run.
    p->commandId = placement_records != nullptr ? (u16)((zone - placement_records) & PLACEMENT_CODE_MASK) : 0;
    p->newCommand = 1;
}

// Copies the whole record to the player's backup and then pushes the held mode. The order matters:
// the backup must show the mode stack without the held entry, because event_restoreCamera copies
// it back whole.
void event_saveCamera(Player* p) {
    CharacterBrain* brain = (CharacterBrain*)p->behaviour;
    p->behaviourState = brain != nullptr ? brain->state : 0;
    // In behaviour state 0 the look and aim modes are closed before the copy, so the backup does
    // not bring a half-finished aim back later.
    if (p->behaviourState == 0) {
        player_popState(p, SLOT_LOOK);
        p->occlusionCountdown = 2;
        p->modeWait = 1;
        p->aimPhase = 0;
        player_leaveLookMode(p);
        p->zoneCameraWords[0] = p->zoneCameraWords[1] = 0;
    }
    player_resetQuake(p->playerNumber);
    if (p->screenEffectsStarted) screenfx_removeForOwner(p);
    memcpy(playerBackups + p->playerNumber * PLAYER_RECORD_SIZE, p, PLAYER_RECORD_SIZE);
    player_pushState(p, CAMERA_HELD, 0, 0, SLOT_SAVED_CAMERA);
    // Set after the backup is taken, so a yaw event sent during the hold writes the live record
    // only. event_restoreCamera therefore reads the yaw before it copies the backup over it.
    p->restoreYaw = -1.0f;
    p->stateFlags |= STATE_EVENT_MOVED;
}

// Ends a hold in one of two ways: a blend that goes on from the live record, or a copy of the
// backup followed by a full camera pass, so that the first frame after the hold is already in
// place.
void event_restoreCamera(Player* p) {
    CharacterBrain* brain = (CharacterBrain*)p->behaviour;
    p->behaviourState = brain != nullptr ? brain->state : 0;
    // Each count swallows one restore event, whichever player it is for, and does so before the
    // check that a camera is held at all.
    if (player_restoreSkip > 0) {
        player_restoreSkip--;
        return;
    }
    // Without the held mode on top there is no save to undo, and copying the backup would bring
    // back an old record.
    if (p->modeMask[0] != CAMERA_HELD) return;
    float yaw = p->restoreYaw;
    if (player_sharedRestoreYaw != (float)NO_YAW) {
        yaw = player_sharedRestoreYaw;
        player_sharedRestoreYaw = (float)NO_YAW;
    }
    player_popState(p, SLOT_SAVED_CAMERA);
    // The blend path leaves the backup unused: the record stays live and player_blendBack moves it
    // from here. It needs an earlier blend event to have set blendBackTime.
    if (!cutscene_ownCamera() && p->blendBackTime != 0) {
        player_startBlendBack(p);
        return;
    }

    // The whole record comes back from the backup; what belongs to this
    // frame is taken again.
    u16* input = p->input;
    memcpy(p, playerBackups + p->playerNumber * PLAYER_RECORD_SIZE, PLAYER_RECORD_SIZE);
    p->input = input;
    // The easing steps read firstFrames as "go all the way now": command_step and
    // command_returnSubject use a share of 1 while it is set, so the camera does not drift in from
    // its old place.
    p->firstFrames = 1;
    player_runCameraCommand(p);
    // A zone camera saved in behaviour state 0 is resumed by adding R to this frame's input, as if
    // the player held the button.
    if (p->zoneCameraWords[0] != 0 && p->behaviourState == 0) {
        if (p->input != nullptr) *p->input |= PAD_BUTTON_R;
        screenfx_startAll(p, 0, -1, OBJECT_NO_OWNER, 1);
    } else {
        player_leaveLookMode(p);
    }
    player_updateSubject(p);
    const Character* ch = p->character;
    p->yaw = (p->stateFlags & STATE_FOLLOW_HEADING) && ch != nullptr ? math_wrapDegrees(ch->headingDeg - 180.0f) : yaw;
    memcpy(p->targetSaved, p->target, sizeof p->target);
    memcpy(p->eyeSaved, p->eye, sizeof p->eye);
    placement_updateAll(game_frameTicks);
    if (ch != nullptr) placement_updateForCharacter((Character*)ch);
    player_runCameraCommand(p);
    // The fields of view jump to their targets, so no zoom left over from the hold is seen easing
    // out.
    p->fovH = p->fovTargetH;
    p->fovV = p->fovTargetV;
    player_dispatchMode(p);
    player_updateSubject(p);
    p->stateFlags |= STATE_EVENT_MOVED;
    p->roll = 0.0f;
    p->swimWait = 1;
    p->firstFrames = 1;
}

// Places the eye, target and field of view from a record. The record is read through the pointer
// when the event is processed, so its contents at that moment count, not those at posting.
void event_setCamera(Player* p, const FixedCameraRecord* r) {
    memcpy(p->eye, r->eye, sizeof p->eye);
    bool held = holdCounters[0] != 0;
    // Kinds 0 and 2 carry a look-at point in angles, and their words are roll, field of view and
    // its target. The other kinds carry degrees in angles, and the field of view moves up to
    // words[0].
    if (r->kind == 0 || r->kind == 2) {
        memcpy(p->target, r->angles, sizeof p->target);
        p->roll = r->words[0];
        p->fovH = r->words[1];
        p->fovTargetH = r->words[2];
    } else {
        float pitch = math_wrapDegrees(r->angles[0]);
        float roll = math_wrapDegrees(r->angles[1]);
        float yaw = math_wrapDegrees(r->angles[2]);
        p->roll = pitch;
        (void)roll;
        float turned = held ? yaw : math_wrapDegrees(p->yaw + math_angleDiffDegrees(yaw, p->yaw));
        // The target is set game_lookDistance away from the eye along the angles. With a distance
        // of 100 and a pitch of 30 it lies about 86.6 away on the ground plane and 50 higher; at
        // yaw 0 the ground part is all towards -z.
        float d = game_lookDistance;
        float horizontal = d * cosf(pitch * MATH_DEG_TO_RAD);
        // The view looks along (-sin yaw, -cos yaw) (player_yawDirection).
        p->target[0] = p->eye[0] - horizontal * sinf(turned * MATH_DEG_TO_RAD);
        p->target[1] = p->eye[1] + d * sinf(pitch * MATH_DEG_TO_RAD);
        p->target[2] = p->eye[2] - horizontal * cosf(turned * MATH_DEG_TO_RAD);
        p->fovH = r->words[0];
        p->fovTargetH = r->words[1];
    }
    // The unsigned compare also turns away a track of -1, which becomes a huge number, so a record
    // without a track leaves fovScale alone.
    if ((u32)r->track < CUTSCENE_SLOTS && cutscene_runningOf(r->track)) {
        p->fovScale = r->fovScale;
        view_setFov(p->playerNumber, p->fovH, p->fovV, p->fovScale, 0.0f);
    }
    if (held) lighting_updatePlayerLight(p->playerNumber);
    if (!cutscene_running) {
        player_findFloorUnderEye(p);
        player_updateStateFlags(p);
    }
}

}  // namespace

// --- the ring ---

PlayerEventRing* player_eventRing(const Player* player) {
    // The mask keeps the ring index in 0..3 whatever the player number is.
    return (PlayerEventRing*)(playerEventRings + (player->playerNumber & 3) * PLAYER_EVENT_RING_SIZE);
}

// Only queues the event; nothing happens until player_processEvents. The data word is stored as it
// is, so a record it points to must stay valid until then. One slot is always left free, because
// equal indices mean an empty ring.
void player_postEvent(Player* player, u32 code, u32 data) {
    // Before the level's players are set up there is no ring to take it.
    if (playerEventRings == nullptr || player == nullptr) return;
    PlayerEventRing* ring = player_eventRing(player);
    u32 next = math_ringNext(ring->writeIndex, PLAYER_EVENT_SLOTS);
    if (next == ring->readIndex) {
        // A full ring refuses the event: writing it would make the ring read
        // as empty and lose all 19 (a saved and restored camera pair among
        // them). One line per overflow; the count stays in the ring.
        if (ring->dropped++ == 0)
            port_log("player %d: event ring full, event %u dropped\n", player->playerNumber, (unsigned)code);
        return;
    }
    ring->entries[ring->writeIndex].code = code;
    ring->entries[ring->writeIndex].data = data;
    ring->writeIndex = next;
}

// Does not check for an empty ring: call player_eventsEmpty first. Popping an empty one would move
// readIndex past writeIndex and make stale entries look like waiting events.
PlayerEvent player_popEvent(Player* player) {
    PlayerEventRing* ring = player_eventRing(player);
    PlayerEvent e = ring->entries[ring->readIndex];
    ring->readIndex = math_ringNext(ring->readIndex, PLAYER_EVENT_SLOTS);
    // Once the ring has run empty, the next overflow is logged again.
    if (ring->readIndex == ring->writeIndex) ring->dropped = 0;
    return e;
}

s32 player_eventsEmpty(const Player* player) {
    const PlayerEventRing* ring = player_eventRing(player);
    return ring->readIndex == ring->writeIndex;
}

void player_resetEventState() {
    player_restoreSkip = 0;
    player_sharedRestoreYaw = (float)NO_YAW;
}

void player_clearEvents(Player* player) {
    PlayerEventRing* ring = player_eventRing(player);
    ring->readIndex = ring->writeIndex = 0;
    ring->dropped = 0;
}

// Drains the player's ring once a frame. newCommand is cleared first, so a zone command lives only
// as long as its event keeps arriving; a frame without one lets player_runCameraCommand end it.
void player_processEvents(Player* p) {
    p->newCommand = 0;
    bool startedEmpty = player_eventsEmpty(p) != 0;

    // A zone that re-posts its command while player 0 stays inside it.
    if (p->repostZone != 0 && startedEmpty) {
        // The zone is asked only on a frame when nothing was queued. A yes posts its command into
        // this same ring, so the loop below takes it at once; a no ends the reposting.
        if (msg_ask(1, (s32)p->repostZone, ASK_PLAYER_INSIDE, ABOUT_PLAYER_0) != 0 && p->repostFlag) {
            Placement* zone = command_zoneRecord((s32)(p->repostZone & PLACEMENT_CODE_MASK));
            if (zone != nullptr) player_postEvent(p, PLAYER_EVENT_CAMERA_COMMAND, (u32)(uintptr_t)zone);
        } else {
            p->repostZone = 0;
            p->repostFlag = 0;
        }
    }

    // The ring is tested again after each event, so one posted by a handler is still taken in this
    // call.
    while (!player_eventsEmpty(p)) {
        PlayerEvent e = player_popEvent(p);
        const void* data = (const void*)(uintptr_t)e.data;
        switch (e.code) {
        case PLAYER_EVENT_CAMERA_COMMAND: event_cameraCommand(p, (const Placement*)data); break;
        case PLAYER_EVENT_SAVE_CAMERA: event_saveCamera(p); break;
        case PLAYER_EVENT_RESTORE_CAMERA: event_restoreCamera(p); break;
        // The events that read a record do nothing without one (some
        // posters name none).
        case PLAYER_EVENT_SET_CAMERA:
            if (data != nullptr) event_setCamera(p, (const FixedCameraRecord*)data);
            break;
        case PLAYER_EVENT_RESTORE_YAW:
            // Has to come between the save and the restore: the save sets restoreYaw to -1 and the
            // restore reads it.
            if (data != nullptr) p->restoreYaw = ((const FixedCameraRecord*)data)->yaw;
            break;
        case PLAYER_EVENT_WATER_LEVEL:
            if (data != nullptr) p->waterLevel = *(const float*)data;
            break;
        case PLAYER_EVENT_BLEND_BACK:
            if (data != nullptr) {
                const FixedCameraRecord* r = (const FixedCameraRecord*)data;
                // A time other than 0 makes the next restore blend instead of copying the backup.
                // A yaw of 999 stands for the place behind the Character and is worked out during
                // the blend.
                p->blendBackTime = (s16)r->ticks;
                p->blendBackYaw = r->yaw;
            }
            break;
        default: break;
        }
    }
    // startedEmpty was read before the repost, so a frame that brought only a reposted command
    // still counts as empty here.
    if (startedEmpty && (p->modeMask[0] & 1)) player_popState(p, SLOT_COMMAND_MODE);
}

// --- the timed pending event ---

void player_setPendingEvent(Player* p, s32 track) {
    // Setting it again while a track plays starts the count afresh, since the started state resets
    // the ticks on the next step.
    p->pendingEventValue = (u32)track;
    p->pendingEventState = PENDING_EVENT_STARTED;
}

// The starting call only arms the event and counts no ticks. With a length of 10 and 2 ticks a
// frame, the following calls store 2, 4, 6 and 8, and the fifth reaches 10 and goes idle. A length
// of 0 goes idle at once.
void player_stepPendingEvent(Player* p) {
    u32 length = player_sequenceLength((s32)p->pendingEventValue);
    if (p->pendingEventState == PENDING_EVENT_STARTED) {
        p->pendingEventState = length == 0 ? PENDING_EVENT_IDLE : PENDING_EVENT_PLAYING;
        p->pendingEventTicks = 0;
    } else if (p->pendingEventState == PENDING_EVENT_PLAYING) {
        u32 ticks = (u32)p->pendingEventTicks + game_frameTicks;
        // The tick byte would wrap on a track longer than 255 retraces and
        // play it for ever; the event ends when the byte is full.
        if (ticks >= length || ticks > 0xFF) p->pendingEventState = PENDING_EVENT_IDLE;
        else p->pendingEventTicks = (u8)ticks;
    }
}

// --- the fixed camera of behaviour state 42 ---

namespace {
enum : s32 { STATE_42 = 42, STATE_42_HOLD = 3 };
const float STATE_42_BACK = 138.0f;  // behind the Character
const float STATE_42_SIDE = 46.0f;   // to its side (heading + 90)
const float STATE_42_RISE = 96.0f;
}  // namespace

// While the state lasts, a fresh camera record is posted on each call so that the view moves with
// the Character; leaving the state posts the restore. The calls only queue events, and the camera
// changes when the ring is drained.
void player_fixedCameraForState42(Player* p) {
    if (p->behaviourState != STATE_42) {
        if (p->state42Posted) {
            player_postEvent(p, PLAYER_EVENT_RESTORE_CAMERA, 0);
            p->state42Posted = 0;
        }
        return;
    }
    const Character* ch = p->character;
    if (ch == nullptr) return;
    // The held mode appears only once the save event is processed, so the flag stops a second save
    // before then. If something else already holds the camera, no save is posted and therefore no
    // restore either.
    if (p->modeMask[0] != CAMERA_HELD && !p->state42Posted) {
        player_postEvent(p, PLAYER_EVENT_SAVE_CAMERA, 0);
        p->state42Posted = 1;
    }
    // Renewed on each call. While it is not 0, event_setCamera takes the record's yaw as it stands
    // and updates the player's light.
    holdCounters[0] = STATE_42_HOLD;
    float ax, az, sx, sz;
    player_yawDirection(ch->headingDeg, &ax, &az);
    player_yawDirection(ch->headingDeg + 90.0f, &sx, &sz);
    FixedCameraRecord* r = &state42Cameras[p->playerNumber & 3];
    memset(r, 0, sizeof *r);
    // Kind 1 makes event_setCamera read degrees, and track -1 keeps it away from the cutscene
    // field of view.
    r->kind = 1;
    r->track = -1;
    r->eye[0] = ch->posX - STATE_42_BACK * ax + STATE_42_SIDE * sx;
    r->eye[1] = ch->posY + STATE_42_RISE;
    r->eye[2] = ch->posZ - STATE_42_BACK * az + STATE_42_SIDE * sz;
    r->angles[0] = 0.0f;
    r->angles[1] = -180.0f;
    // event_setCamera looks along minus the sine and cosine of this yaw, so taking 180 off makes
    // the view run along the heading. Heading 90 gives yaw -90 and a target at larger x with the
    // same z.
    r->angles[2] = ch->headingDeg - 180.0f;
    // The record names no field of view: the camera keeps its own.
    r->words[0] = p->fovH;
    r->words[1] = p->fovTargetH;
    player_postEvent(p, PLAYER_EVENT_SET_CAMERA, (u32)(uintptr_t)r);
}

// --- camera commands ---

namespace {

struct SetupRow {
    u8 push;         // push the current mask into slot 7 first
    u32 clearFlags;  // cameraFlags
    u32 setFlags;
};

// Setup codes 0..29 (code 30 and the mode-pushing codes 14 and 16 are apart).
const SetupRow setupRows[30] = {
    {0, 0, 0},                 // 0: nothing
    {1, 0, 0},                 // 1: push only
    {1, 0x8, 0},               // 2
    {1, 0, 0x10000000},        // 3
    {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
    {1, 0, 0x80},              // 8
    {1, 0x8, 0x80},            // 9
    {0, 0, 0},
    {1, 0, 0x4000},            // 11
    {1, 0, 0x8000},            // 12
    {1, 0, 0x20000},           // 13
    {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
    {1, 0, 0x100000},          // 18
    {1, 0, 0x400000},          // 19
    {0, 0, 0},
    {1, 0, 0},                 // 21: aim pitch target 0
    {1, 0, 0x800},             // 22: aim pitch target -30
    {1, 0, 0x1000000},         // 23
    {1, 0, 0x80000000},        // 24
    {1, 0, 0x40},              // 25
    {1, 0, 0x10},              // 26
    {1, 0, 0x20},              // 27
    {1, 0x8, 0x10},            // 28
    {1, 0x8, 0x1000000 | 0x10},  // 29
};

// Codes 14, 16 and 30 are handled before the table is read, and 21 and 22 add an aim pitch to
// their rows. Codes 5 and 17 have empty rows; command_startFixedPoint reads them itself.
enum : u32 {
    SETUP_WATCH = 14,
    SETUP_BEHIND = 16,
    SETUP_AIM_LEVEL = 21,
    SETUP_AIM_DOWN = 22,
    SETUP_SYNC = 30,
    SETUP_START_POINT_A = 5,
    SETUP_START_POINT_B = 17,
};

void command_pushMask(Player* p, u32 mask, u32 option) { player_pushState(p, mask, 0, option, SLOT_COMMAND_MASK); }

// Pops each slot a command may have used, without tracking which ones it did. A command that
// pushes a new slot has to be added here, or its mode outlives it.
void command_popAll(Player* p) {
    player_popState(p, SLOT_COMMAND_MODE);
    player_popState(p, SLOT_SWIM);
    player_popState(p, SLOT_COMMAND);
    player_popState(p, SLOT_COMMAND_MASK);
}

void command_pointFromZone(Player* p) {
    for (s32 i = 0; i < 3; i++) p->commandPoint[i] = (float)p->commandPoints[i];
}

// commandParamA names a spawn, not a Character slot. The lookup is made anew on each call, so the
// result is null whenever that Character is not there.
Character* command_character(const Player* p) {
    s32 record = character_findSpawnRecord((s32)p->commandParamA);
    return record < 0 ? nullptr : character_findBySpawnIndex(record);
}

// The rail of kind 7: the nearest point to the eye on the segments from the
// waypoint of group 7 nearest to it to its linked waypoints.
bool command_railPoint(const Player* p, float* out) {
    s32 n = waypoint_findNearest(COMMAND_RAIL, -1, p->eye[0], p->eye[1], p->eye[2]);
    if (n == WAYPOINT_NO_NODE || waypoints == nullptr) return false;
    const Waypoint* a = &waypoints[n];
    float best = -1.0f;
    for (u8 link : a->links) {
        if (link == WAYPOINT_NO_NODE || link >= waypointCount) continue;
        const Waypoint* b = &waypoints[link];
        float ax = a->x, ay = a->y, az = a->z;
        float dx = b->x - ax, dy = b->y - ay, dz = b->z - az;
        float len2 = dx * dx + dy * dy + dz * dz;
        // t is the eye's projection on the segment, 0 at the waypoint and 1 at its link; the next
        // line clamps it to the ends. On a segment from x = 0 to 10 an eye at x = 13 gives 1.3, so
        // the end at 10 is used. Two waypoints at one place give 0 and avoid a division by zero.
        float t = len2 > 0.0f ? ((p->eye[0] - ax) * dx + (p->eye[1] - ay) * dy + (p->eye[2] - az) * dz) / len2 : 0.0f;
        t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
        float q[3] = {ax + dx * t, ay + dy * t, az + dz * t};
        float ex = q[0] - p->eye[0], ey = q[1] - p->eye[1], ez = q[2] - p->eye[2];
        float d2 = ex * ex + ey * ey + ez * ez;
        // A negative best means no segment has been measured yet; squared distances cannot be
        // negative.
        if (best < 0.0f || d2 < best) {
            best = d2;
            memcpy(out, q, sizeof q);
        }
    }
    if (best < 0.0f) out[0] = a->x, out[1] = a->y, out[2] = a->z;  // a waypoint without links
    return true;
}

enum : u32 {
    RAIL_CYCLE = 0x1,
    RAIL_TURN = 0x2,
    // The three low bits together: cycle, turn or repost, each alone is enough to set 0x20000.
    RAIL_ANY = 0x7,
    RAIL_REPOST = 0x4,
    RAIL_KEEP_Y = 0x8,
    RAIL_KEEP_XZ = 0x10,
    RAIL_SNAP = 0x20,
    RAIL_BY_SPEED = 0x40,
};

void command_startRail(Player* p) {
    u32 f = p->commandSetup;
    player_pushState(p, p->modeMask[0], 0, p->modeOption[0], SLOT_COMMAND_MODE);
    u32& flags = p->cameraFlags[0];
    if (f & RAIL_CYCLE) flags |= 0x4;
    if (f & RAIL_TURN) flags |= 0x2;
    if (f & RAIL_ANY) flags |= 0x20000;
    if (f & RAIL_SNAP) flags |= FLAG_SNAP;
    else flags &= ~FLAG_SNAP;
    if (f & RAIL_REPOST) {
        p->repostZone = ZONE_CODE | p->commandId;
        p->repostFlag = 1;
    }
}

void command_stepRail(Player* p) {
    u32 f = p->commandSetup;
    float point[3] = {p->eye[0], p->eye[1], p->eye[2]};
    // With no waypoint to go to, the eye stays where it is and the springs keep their state.
    if (!command_railPoint(p, point)) return;
    float stiffness = 1.5f, damping = 2.5f;
    if (f & RAIL_BY_SPEED) {
        bool slow = p->character != nullptr && p->character->speed < 30.0f;
        stiffness = slow ? 6.0f : 10.5f;
        damping = slow ? 10.0f : 17.5f;
    }
    const u16 cButtons = PAD_BUTTON_C_RIGHT | PAD_BUTTON_C_LEFT | PAD_BUTTON_C_DOWN | PAD_BUTTON_C_UP;
    // Comes after the speed choice and so overrides it: a C button gives a quarter of the plain
    // pair, and the rail pulls weakly while the player turns the view. In all the pairs damping is
    // 5/3 of stiffness; keep that ratio when tuning.
    if ((f & RAIL_TURN) && p->input != nullptr && (*p->input & cButtons) != 0) stiffness = 0.375f, damping = 0.625f;
    float* v = p->railSprings;
    if (!(f & RAIL_KEEP_XZ)) {
        math_springStep(&p->eye[0], &v[0], point[0], stiffness, damping, p->frameTime);
        math_springStep(&p->eye[2], &v[2], point[2], stiffness, damping, p->frameTime);
    }
    if (!(f & RAIL_KEEP_Y)) math_springStep(&p->eye[1], &v[1], point[1], stiffness, damping, p->frameTime);
}

void command_startFixedPoint(Player* p) {
    player_pushState(p, CAMERA_FIXED_POINT, 0, p->modeOption[0], SLOT_COMMAND_MODE);
    // Clears 0x2, 0x4 and 0x8, the three bits that make up CAMERA_FLAGS_START.
    p->cameraFlags[0] = (p->cameraFlags[0] & ~0xEu) | FLAG_FROM_COMMAND;
    // The eye's own place is the fallback when commandParamA names no valid start point.
    memcpy(p->commandPoint, p->eye, sizeof p->eye);
    s32 start = (s32)p->commandParamA;
    // The eye jumps only for setup 5 or 17 and only to a start point other than the last one used.
    // Otherwise a valid start point just becomes commandPoint and the eye is left alone.
    // command_end sets startPointIndex to -1, so the next visit jumps again.
    bool fromStart = (p->commandSetup == SETUP_START_POINT_A || p->commandSetup == SETUP_START_POINT_B) &&
                     start != p->startPointIndex && startPoints != nullptr && start >= 0 && start < startPointCount;
    if (fromStart) {
        const CameraStartPoint* s = &startPoints[start];
        float at[3] = {(float)s->x, (float)s->y, (float)s->z};
        memcpy(p->commandPoint, at, sizeof at);
        memcpy(p->eye, at, sizeof at);
        memcpy(p->subjectPosition, at, sizeof at);
        p->stateFlags |= STATE_EVENT_MOVED;
        player_syncFromCharacter((u8*)p, p->character);
        p->firstFrames = 1;
    } else if (startPoints != nullptr && start >= 0 && start < startPointCount) {
        const CameraStartPoint* s = &startPoints[start];
        p->commandPoint[0] = (float)s->x, p->commandPoint[1] = (float)s->y, p->commandPoint[2] = (float)s->z;
    }
    p->commandOffset = (float)(s32)p->commandParamB;
    p->startPointIndex = (s16)start;
}

// Runs once when the command id changes; command_step does the work of the frames after it. The
// setup code goes first, so the flag changes made by the cases below are applied on top of it.
void command_start(Player* p) {
    // For the watch command commandSetup is no setup code: it only tells whether commandParamB
    // sets the distance.
    if (p->commandKind != COMMAND_WATCH_CHARACTER) player_setupCommand(p, p->commandSetup);
    switch (p->commandKind) {
    case COMMAND_DISTANCE:
    case COMMAND_EASE_SUBJECT:
        command_pointFromZone(p);
        if (!p->commandTaken || p->commandKind == COMMAND_DISTANCE) {
            player_pushState(p, p->modeMask[0], 0, p->modeOption[0], SLOT_COMMAND);
            // The word is read as signed before it becomes a float, so 0xFFFFFFFF gives -1 and not
            // about 4.29 billion.
            p->distance = (float)(s32)p->commandParamA;
            p->height = p->heightLimit = (float)(s32)p->commandParamB;
            p->cameraFlags[0] &= ~FLAG_CYCLE_PROFILES;
        }
        if (p->commandKind == COMMAND_DISTANCE) {
            p->repostZone = ZONE_CODE | p->commandId;
            p->repostFlag = 1;
        }
        p->commandRate = 0.0f;
        break;
    case COMMAND_CUTSCENE:
        player_pushState(p, CAMERA_CUTSCENE, 0, p->modeOption[0], SLOT_COMMAND);
        p->distance = (float)(s32)p->commandParamA;
        p->height = (float)(s32)p->commandParamB;
        p->commandRate = 0.0f;
        break;
    case COMMAND_POINT:
        player_pushState(p, CAMERA_POINT, 0, p->modeOption[0], SLOT_COMMAND);
        p->cameraFlags[0] |= FLAG_SNAP;
        command_pointFromZone(p);
        p->distance = (float)(s32)p->commandParamA;
        p->height = (float)(s32)p->commandParamB;
        break;
    case COMMAND_TAKE_PROFILE:
        p->startPointIndex = -1;
        p->commandTaken = 1;
        // Entry 0 is the one in force and entry 1 + slot belongs to a stack slot, so this puts the
        // current profile into the entry of slot 7.
        p->profile[1 + SLOT_COMMAND_MASK] = p->profile[0];
        p->allowedProfiles[1 + SLOT_COMMAND_MASK] = p->allowedProfiles[0];
        break;
    case COMMAND_FIXED_POINT: command_startFixedPoint(p); break;
    case COMMAND_RAIL: command_startRail(p); break;
    case COMMAND_WATCH_CHARACTER:
    case COMMAND_FOLLOW_CHARACTER: {
        Character* ch = command_character(p);
        // Left inactive, the command is neither stepped nor ended by player_runCameraCommand.
        if (ch == nullptr) {
            p->commandActive = 0;
            return;
        }
        player_pushState(p, CAMERA_POINT, 0, p->modeOption[0], SLOT_COMMAND);
        if (p->commandKind == COMMAND_FOLLOW_CHARACTER) player_setCharacter(p, character_slotOf(ch));
        // The point starts at the eye's ground distance from the subject, so the easing in
        // command_step sets off from about where the camera is. With yaw 0 and a distance of 100
        // it is 100 along +z from the subject.
        float dx = p->subjectPosition[0] - p->eye[0], dz = p->subjectPosition[2] - p->eye[2];
        float d = sqrtf(dx * dx + dz * dz);
        float yaw = p->yaw * MATH_DEG_TO_RAD;
        // Back from the subject against the view: where the eye stands.
        p->commandPoint[0] = p->subjectPosition[0] + d * sinf(yaw);
        p->commandPoint[1] = p->subjectPosition[1];
        p->commandPoint[2] = p->subjectPosition[2] + d * cosf(yaw);
        if (p->commandSetup != 0) p->distance = (float)(s32)p->commandParamB;
        break;
    }
    case COMMAND_HEIGHT_LIMITS:
        p->commandHeightMin = (float)(s32)p->commandParamA;
        p->commandHeightMax = (float)(s32)p->commandParamB;
        p->commandHeightThird = (float)(s32)p->commandSetup;
        break;
    case COMMAND_ENDED: player_pushState(p, p->modeMask[0], 0, p->modeOption[0], SLOT_COMMAND); break;
    case COMMAND_ORBIT:
        player_pushState(p, CAMERA_ORBIT, 0, 0, SLOT_COMMAND);
        p->cameraFlags[0] = (p->cameraFlags[0] & ~FLAG_SNAP) | FLAG_FROM_COMMAND;
        player_setupOrbit(p);
        break;
    default: break;
    }
    p->commandActive = 1;
}

inline float command_grow(float rate, float step) { return rate + step > RATE_MAX ? RATE_MAX : rate + step; }

// The per-frame part of a running command.
void command_step(Player* p) {
    switch (p->commandKind) {
    case COMMAND_EASE_SUBJECT:
        p->commandRate = command_grow(p->commandRate, SUBJECT_RATE_STEP);
        for (s32 i = 0; i < 3; i++) {
            // Averaging with the old place halves the rate, so the subject closes at most 2% of
            // the gap per call. At the full rate of 0.04 a subject at 0 and a point at 100 give
            // eased 4 and a new place of 2.
            float eased = p->subjectPosition[i] + (p->commandPoint[i] - p->subjectPosition[i]) * p->commandRate;
            p->subjectPosition[i] = (p->subjectPosition[i] + eased) * 0.5f;
        }
        break;
    case COMMAND_CUTSCENE: {
        p->commandRate = command_grow(p->commandRate, EYE_RATE_STEP);
        float dx = p->eye[0] - p->subjectPosition[0], dz = p->eye[2] - p->subjectPosition[2];
        float d = sqrtf(dx * dx + dz * dz);
        // Positive when the eye is too near, which moves it away from the subject, and negative
        // when it is too far. A wanted distance of 300, a real one of 200 and a rate of 0.04 push
        // it back by 4.
        float push = (p->distance - d) * p->commandRate;
        float yaw = p->yaw * MATH_DEG_TO_RAD;
        p->eye[0] += push * sinf(yaw);
        p->eye[2] += push * cosf(yaw);
        player_stepFov(p);
        break;
    }
    case COMMAND_RAIL: command_stepRail(p); break;
    case COMMAND_WATCH_CHARACTER:
    case COMMAND_FOLLOW_CHARACTER: {
        const Character* ch = command_character(p);
        if (ch == nullptr) break;
        const float at[3] = {ch->posX, ch->posY, ch->posZ};
        // The follow command puts the point on the Character at once; the watch command closes 4%
        // of the gap per call, except on the first frame.
        float share = p->commandKind == COMMAND_FOLLOW_CHARACTER || p->firstFrames ? 1.0f : FOLLOW_CHARACTER_SHARE;
        for (s32 i = 0; i < 3; i++) p->commandPoint[i] += (at[i] - p->commandPoint[i]) * share;
        break;
    }
    default: break;
    }
}

// Undoes what command_start set up: the camera goes back to the player's own Character, the
// command's slots are popped and the rail springs are zeroed so that the next rail starts at rest.
// A subjectBlend above 0 then sets off command_returnSubject.
void command_end(Player* p) {
    if (p->commandKind == COMMAND_FOLLOW_CHARACTER) {
        player_setCharacter(p, p->playerNumber);
    }
    p->startPointIndex = -1;
    p->commandActive = 0;
    p->commandKind = COMMAND_ENDED;
    p->lastCommandId = -1;  // the same zone entered again starts its command afresh
    p->subjectBlend = SUBJECT_RETURN_STEP;
    memset(p->railSprings, 0, sizeof p->railSprings);
    p->yawOverride = p->yaw;
    player_popState(p, SLOT_LOOK);
    command_popAll(p);
}

// After a command the subject comes back from its eased place to the
// Character, by a share that grows each frame (0: not returning).
void command_returnSubject(Player* p) {
    // The share grows by 0.015 per call: a gap of 100 shrinks to 98.5, then to about 95.5. It
    // reaches 1 on the 67th call at the latest, where the subject lands on the Character and the
    // blend switches itself off.
    if (p->subjectBlend <= 0.0f || p->character == nullptr) return;
    float share = p->firstFrames ? 1.0f : p->subjectBlend;
    const float at[3] = {p->character->posX, p->character->posY, p->character->posZ};
    for (s32 i = 0; i < 3; i++) p->subjectPosition[i] += (at[i] - p->subjectPosition[i]) * share;
    p->subjectBlend = share >= 1.0f ? 0.0f : share + SUBJECT_RETURN_STEP;
}

}  // namespace

void player_setupCommand(Player* p, u32 code) {
    // Code 1 is the plain push and the one code that drops the current mode option.
    u32 option = code == 1 ? 0 : p->modeOption[0];
    switch (code) {
    case SETUP_WATCH: command_pushMask(p, CAMERA_WATCH, option); return;
    case SETUP_BEHIND: command_pushMask(p, CAMERA_BEHIND, option); return;
    case SETUP_SYNC: player_syncFromCharacter((u8*)p, p->character); return;
    default: break;
    }
    // Codes past the table and rows without a push do nothing at all, so flags in a row have an
    // effect only if its push is 1.
    if (code >= sizeof setupRows / sizeof setupRows[0] || !setupRows[code].push) return;
    command_pushMask(p, p->modeMask[0], option);
    // The flags change after the push, and bits are cleared before others are set, so a bit named
    // in both columns ends up set.
    p->cameraFlags[0] = (p->cameraFlags[0] & ~setupRows[code].clearFlags) | setupRows[code].setFlags;
    if (code == SETUP_AIM_LEVEL) p->aimPitchValueTarget = 0.0f;
    if (code == SETUP_AIM_DOWN) p->aimPitchValueTarget = -30.0f;
}

// Called after the events are processed. A command whose id keeps arriving is started once and
// then stepped; a frame without one, or a dying Character, ends it. During the aim nothing is
// touched, so a running command waits rather than ends.
void player_runCameraCommand(Player* p) {
    if (p->modeMask[0] == CAMERA_AIM || p->aimPhase != 0) return;
    player_popState(p, SLOT_SWIM);
    if (p->modeMask[0] == CAMERA_HELD) return;
    const CharacterBrain* brain = (const CharacterBrain*)p->behaviour;
    bool dying = brain != nullptr && brain->deathState != 0;
    if (!p->newCommand || dying) {
        if (p->commandActive) command_end(p);
        command_returnSubject(p);
        return;
    }
    if ((s32)p->commandId != p->lastCommandId) {
        // A new zone takes over directly: the old command's slots are popped but command_end is
        // not run. The take-profile command is the exception and leaves the earlier slots in
        // place.
        if (p->commandKind != COMMAND_TAKE_PROFILE && p->commandActive) command_popAll(p);
        p->lastCommandId = p->commandId;
        p->commandTaken = 0;
        command_start(p);
    }
    if (p->commandActive) command_step(p);
}

// Notes where the camera stands now as the start of the blend. blendBackTime is used up here, so
// the next restore copies the backup unless another blend event arrives.
void player_startBlendBack(Player* p) {
    float dx = p->eye[0] - p->target[0], dz = p->eye[2] - p->target[2];
    p->blendDistance = sqrtf(dx * dx + dz * dz);
    p->blendHeight = p->eye[1] - p->target[1];
    p->blendYaw = p->yaw;
    memcpy(p->blendEye, p->eye, sizeof p->eye);
    memcpy(p->blendTarget, p->target, sizeof p->target);
    p->blendLength = p->blendBackTime;
    p->blendLeft = (float)p->blendBackTime;
    p->blendBackTime = 0;
    p->blendActive = 1;
}

void player_blendBack(Player* p) {
    if (!p->blendActive) return;
    // On a first frame the blend is finished in this one call, with f at 1.
    if (p->firstFrames) p->blendLeft = 0.0f;
    // f is taken before the ticks are subtracted, so the first call leaves the camera in place.
    // With a length of 30 and 2 ticks a frame, f runs 0, 1/15 and so on up to 14/15, and the 15th
    // call ends the blend. A length of 0 or less gives 1 and avoids the division.
    float f = p->blendLength > 0 ? 1.0f - p->blendLeft / (float)p->blendLength : 1.0f;
    if (f > 1.0f) f = 1.0f;
    const Character* ch = p->character;
    if (ch != nullptr) {
        const float at[3] = {ch->posX, ch->posY, ch->posZ};
        for (s32 i = 0; i < 3; i++) p->target[i] = p->blendTarget[i] + (at[i] - p->blendTarget[i]) * f;
    }
    float toYaw = p->blendBackYaw;
    if (toYaw == (float)NO_YAW) toYaw = ch != nullptr ? math_wrapDegrees(ch->headingDeg - 180.0f) : p->yaw;
    p->yaw = math_lerpAngleDegrees(f, p->blendYaw, toYaw);
    player_followBlendDistance = p->blendDistance + (p->distance - p->blendDistance) * f;
    player_followBlendHeight = p->blendHeight + (p->height - p->blendHeight) * f;
    // Scales the roll already reduced by earlier calls, so it dies away faster than the other
    // values, which are worked out from their saved starts.
    p->roll *= 1.0f - f;
    p->blendLeft -= (float)game_frameTicks;
    if (p->blendLeft <= 0.0f) {
        p->blendActive = 0;
        p->cameraFlags[0] |= FLAG_SNAP;
    }
}
