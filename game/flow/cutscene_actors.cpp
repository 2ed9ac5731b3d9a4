// Cutscene actors: each frame the columns' states move their props,
// characters and scenery, and the selected camera actor becomes the camera
// block posted to player 0. At the start the actor characters are made
// ready and the prop actors hidden; at the end all of it is given back.
#include <cmath>
#include <cstring>

#include "game/characters/character.h"
#include "game/characters/character_find.h"
#include "game/characters/animation.h"
#include "game/characters/character_face.h"
#include "game/characters/character_fade.h"
#include "game/characters/character_kinds.h"
#include "game/characters/character_update.h"
#include "game/characters/character_slots.h"
#include "game/characters/character_look.h"
#include "gfx/gfx_dl.h"
#include "game/characters/character_draw.h"
#include "game/characters/character_prepare.h"
#include "game/characters/character_death.h"
#include "game/characters/character_chain.h"
#include "game/characters/character_head.h"
#include "game/characters/shadow.h"
#include "game/characters/character_reflections.h"
#include "game/characters/character_status.h"
#include "game/characters/character_extras.h"
#include "game/characters/character_bounds.h"
#include "game/objects/moneyfx.h"
#include "game/characters/hit.h"
#include "game/characters/character_spawn.h"
#include "game/characters/character_route.h"
#include "game/characters/character_motion.h"
#include "game/collision/collision_cull.h"
#include "game/collision/collision_floor.h"
#include "game/collision/collision_props.h"
#include "game/collision/collision_visibility.h"
#include "game/collision/collision_world.h"
#include "game/core/prop.h"
#include "game/flow/cutscene.h"
#include "game/flow/cutscene_state.h"
#include "port.h"
#include "game/frontend/fade.h"
#include "game/frontend/frontend_page.h"
#include "game/frontend/hud.h"
#include "game/frontend/bubble.h"
#include "game/frontend/setup.h"
#include "game/levels/anim_sequence.h"
#include "game/levels/level_state.h"
#include "game/levels/scenery.h"
#include "game/levels/projectile.h"
#include "game/levels/eye_effects.h"
#include "game/levels/prop_find.h"
#include "game/player/action.h"
#include "game/player/player_camera.h"
#include "game/player/player_events.h"
#include "game/player/player_record.h"
#include "port_fpu.h"

// Carries each column's float state over to live game objects, and records what must be undone
// when the cutscene ends. cutscene_applyActors walks the columns, hands each to a routine chosen
// by actor kind, and handles the camera last. Characters can also be driven outside that walk,
// through cutscene_driveCharacter, which cutscene_updateActors calls for slot 0. The slot's
// spawned and hidden lists join start to end: cutscene_prepareActors and cutscene_hideProps fill
// them, and cutscene_restore works back from them. The actorLock byte is cleared before actors are
// driven and set to 1 afterwards.
enum : s32 {
    PLAYER_CAMERA_HELD_BIT = 0x1,    // the camera-held bit of the player's second state word
    CHARACTER_FLAGS_C_SKIP_CLASS = 0x200,
    CHARACTER_PLAYER_ID = 1,
    CHARACTER_STATE_CORPSE = 3,      // the state byte a corpse carries
    CHARACTER_STATE_SLOT1 = 4,       // an actor of slot 1
    CHARACTER_CLASS_MISSILE = 4,     // classes whose handler runs during a cutscene
    CHARACTER_CLASS_27 = 27,
    PROP_ACTIVE_BITS = 0x0F,         // the prop's activity bits: all set while active
    PROP_HIDDEN_BIT = 0x80,
    EXPRESSION_ENDLESS = 0xFFFF,
};

// 65536 units make a full turn, so 90 degrees is 16384, or 0x4000.
#define CUTSCENE_HEADING_UNITS 182.04445f  // 16-bit heading units per degree

// An exact comparison is enough, because -9999 has an exact float representation and the marker is
// stored, not computed.
static bool cutscene_set(float v) { return v != CUTSCENE_UNSET; }

static float cutscene_clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

// The column is checked against actorCount before the table is indexed. The character is looked up
// by id on each call, so callers must expect null even for a valid character column.
Character* cutscene_columnCharacter(s32 column, s32 slot) {
    CutsceneSlot* s = &cutscene_slots[slot];
    if (s->actors == nullptr || column < 0 || column >= s->actorCount) return nullptr;
    if (s->actors[column].kind != CUTSCENE_ACTOR_CHARACTER) return nullptr;
    return character_findById(s->actors[column].refA);
}

Prop* cutscene_columnProp(s32 column, s32 slot) {
    CutsceneSlot* s = &cutscene_slots[slot];
    if (s->actors == nullptr || column < 0 || column >= s->actorCount) return nullptr;
    if (s->actors[column].kind != CUTSCENE_ACTOR_PROP) return nullptr;
    return prop_findById(s->actors[column].refA);
}

// All four low bits must be set: flags 0x8F count as active, 0x07 do not.
static bool cutscene_propActive(const Prop* p) { return (p->flags & PROP_ACTIVE_BITS) == PROP_ACTIVE_BITS; }
static void cutscene_setPropActive(Prop* p, bool on) {
    // Only the four activity bits change; the upper bits keep their value, so switching off 0x8F
    // leaves 0x80.
    p->flags = (u8)(on ? p->flags | PROP_ACTIVE_BITS : p->flags & ~PROP_ACTIVE_BITS);
}

// ---- Each frame ----

static void cutscene_applyProp(s32 column, s32 slot) {
    Prop* p = cutscene_columnProp(column, slot);
    if (p == nullptr) return;
    const float* f = cutscene_slots[slot].states[column].f;
    // The hidden bit is cleared again on each driven frame, while the activity bits stay as
    // cutscene_hideProps left them.
    p->flags &= (u8)~PROP_HIDDEN_BIT;
    // Positions are whole numbers here. The cast drops the fraction toward zero, so 10.9 becomes
    // 10 and -10.9 becomes -10.
    p->position[0] = (s16)(s32)f[0];
    p->position[1] = (s16)(s32)(f[1] + f[CUTSCENE_F_LIFT]);
    p->position[2] = (s16)(s32)f[2];
    for (s32 i = 0; i < 3; i++) {
        p->rotation[i] = f[3 + i];
        // Scale keys are percentages: 150 gives a scale of 1.5. An unset key leaves the prop's
        // present scale alone.
        if (cutscene_set(f[6 + i])) p->scale[i] = f[6 + i] * 0.01f;
    }
    // Clamping comes before the narrowing to a byte, which would otherwise wrap: 300 becomes 255,
    // and the unset value -9999 becomes 0.
    p->byte110 = (u8)(s32)cutscene_clamp(f[CUTSCENE_F_ALPHA], 0.0f, 255.0f);
}

// Takes the camera named by the earliest camera cut in any column's event list. With cuts at time
// 40 in column 2 and time 10 in column 5, the a1 of column 5's key wins. Without a cut it falls
// back to column 0 if that is a camera, then to the first camera column.
static u8 cutscene_chooseCamera(s32 slot) {
    CutsceneSlot* s = &cutscene_slots[slot];
    s32 best = -1, bestTime = 0;
    for (s32 c = 0; c < s->actorCount; c++) {
        CutsceneEventKey* k;
        s32 t = cutscene_findEvent(nullptr, CUTSCENE_EVENT_CAMERA_CUT, c, &k, 0, 0, 0, 0, 0, 0, slot);
        // A negative best means nothing has been found yet. The strict comparison lets the lower
        // column win when two cuts share a time.
        if (k != nullptr && (best < 0 || t < bestTime)) {
            best = k->a1;
            bestTime = t;
        }
    }
    if (best >= 0) return (u8)best;
    if (s->actorCount > 0 && s->actors[0].kind == CUTSCENE_ACTOR_CAMERA) return 0;
    for (s32 c = 0; c < s->actorCount; c++)
        if (s->actors[c].kind == CUTSCENE_ACTOR_CAMERA) return (u8)c;
    // With no camera at all, column 0 is returned, and cutscene_applyCamera then rejects it by its
    // kind.
    return 0;
}

// Fills the shared camera block from the selected column, with refA choosing the aim: 0 free
// angles, 1 another column, 2 a character, 3 a prop. When the aim cannot be resolved it returns
// without posting the block, although mode, slot, valueA and position have already been
// overwritten.
static void cutscene_applyCamera(s32 slot) {
    CutsceneSlot* s = &cutscene_slots[slot];
    CutscenePlayer* p = &cutscene_player;
    s32 column = p->cameraColumn;
    // The column may come from an event argument, so both its range and its kind are checked
    // before its state is used.
    if (column >= s->actorCount || s->actors[column].kind != CUTSCENE_ACTOR_CAMERA) return;
    const CutsceneActor* a = &s->actors[column];
    float* f = s->states[column].f;
    Player* player = player_get(0);
    // The save event is posted only while the held bit is clear. The zone check beside it does not
    // depend on noCameraEvents.
    if (!(player->cameraFlags[0] & PLAYER_CAMERA_HELD_BIT)) {
        if (!p->noCameraEvents) player_postEvent(player, PLAYER_EVENT_SAVE_CAMERA, slot);
        player_checkZones(player);
    }
    // Float 13 is the alpha of other actor kinds but a camera value here. The unset test must
    // precede the clamp, since clamping -9999 would give -20 instead of 0.
    float valueA = cutscene_set(f[13]) ? cutscene_clamp(f[13], -20.0f, 40.0f) : 0.0f;
    float b = cutscene_set(f[15]) ? cutscene_clamp(f[15], -20.0f, 40.0f) : 0.0f;
    float c = cutscene_set(f[16]) ? cutscene_clamp(f[16], -20.0f, 40.0f) : 0.0f;
    CutsceneCameraBlock* cam = &p->camera;
    cam->mode = 0;
    cam->slot = slot;
    cam->valueA = valueA;
    cam->position[0] = f[0], cam->position[1] = f[1], cam->position[2] = f[2];
    float target[3];
    switch (a->refA) {
    case 0:
        cam->mode = 1;
        // In this mode target holds angles, not a point. There is no aim point to raise, so the
        // lift goes to the position, and further holds two values instead of three.
        cam->target[0] = -f[5], cam->target[1] = f[3], cam->target[2] = f[4];
        cam->position[1] += f[CUTSCENE_F_LIFT];
        cam->further[0] = b, cam->further[1] = c;
        break;
    case 1: {
        if (a->refB >= s->actorCount) return;
        // Any column's state can serve as the aim, whatever its actor kind.
        const float* g = s->states[a->refB].f;
        target[0] = g[0], target[1] = g[1], target[2] = g[2];
        break;
    }
    case 2: {
        Character* ch = character_findById(a->refB);
        if (ch == nullptr) return;
        target[0] = ch->posX, target[1] = ch->posY, target[2] = ch->posZ;
        break;
    }
    case 3: {
        Prop* prop = prop_findById(a->refB);
        if (prop == nullptr) return;
        target[0] = prop->position[0], target[1] = prop->position[1], target[2] = prop->position[2];
        break;
    }
    default:
        return;
    }
    if (a->refA != 0) {
        cam->target[0] = target[0];
        // When looking at a point, the lift raises the aim and not the camera: a target y of 100
        // with offset 50 and lift 10 gives 160.
        cam->target[1] = target[1] + a->offset + f[CUTSCENE_F_LIFT];
        cam->target[2] = target[2];
        cam->further[0] = -f[5], cam->further[1] = b, cam->further[2] = c;
    }
    // The event carries the block's address, not a copy. The block belongs to the global player
    // state, so it outlives this call.
    if (!p->noCameraEvents) player_postEvent(player, PLAYER_EVENT_SET_CAMERA, (u32)(uintptr_t)cam);
}

void cutscene_applyActors(s32 slot) {
    CutsceneSlot* s = &cutscene_slots[slot];
    CutscenePlayer* p = &cutscene_player;
    p->actorLock = 0;
    // The choice is made once and kept until something changes cameraColumn; setting it to 255
    // forces a new search.
    if (p->cameraColumn == CUTSCENE_NO_COLUMN) p->cameraColumn = cutscene_chooseCamera(slot);
    for (s32 c = 0; c < s->actorCount; c++) {
        // A column needs both path points and parameter keys to move its actor. The camera column
        // is not held to this, as it is handled after the loop.
        if (s->pathCounts[c] == 0 || s->params[c] == nullptr || s->paramCounts[c] == 0) continue;
        const float* f = s->states[c].f;
        switch (s->actors[c].kind) {
        case CUTSCENE_ACTOR_PROP: cutscene_applyProp(c, slot); break;
        case CUTSCENE_ACTOR_CHARACTER: {
            Character* ch = cutscene_columnCharacter(c, slot);
            if (ch != nullptr) cutscene_driveCharacter(ch, slot, c);
            break;
        }
        case CUTSCENE_ACTOR_SCENERY:
            // Scenery is added afresh on each call, and only from alpha 1 upward, so 0.5 adds
            // nothing. Floats 6 and 7 are passed as integers here and are not scale percentages.
            if (f[CUTSCENE_F_ALPHA] >= 1.0f)
                scenery_addFrameItem((s16)(s32)f[0], (s16)(s32)f[1], (s16)(s32)f[2], player_get(0), (s32)f[6],
                                     (s32)f[7]);
            break;
        default: break;
        }
    }
    // This must follow the loop, so that a camera aimed at a character or prop reads the position
    // just written for this frame.
    cutscene_applyCamera(slot);
    p->actorLock = 1;
}

// Writes one column's state into the character: position, speed, floor and liquid, scale, rotation
// and fade. Speed is worked out from the previous position, so that must be updated only at the
// end.
static void cutscene_driveColumn(Character* ch, s32 column, s32 slot) {
    float* f = cutscene_slots[slot].states[column].f;
    float y = f[1] + f[CUTSCENE_F_LIFT];
    ch->posX = f[0], ch->posY = y, ch->posZ = f[2];
    ch->lastGroundY = y;
    float dx = ch->posX - ch->prevX, dz = ch->posZ - ch->prevZ;
    // Speed is twice the horizontal distance moved: 3 in x and 4 in z give 10, and the brain's
    // forward speed becomes 20. During a skip it is held at 0, however far the character jumps.
    ch->speed = cutscene_player.skipState != 0 ? 0.0f : 2.0f * port_sqrtf(dx * dx + dz * dz);
    if (ch->brain != nullptr) ch->brain->forwardSpeed = 2.0f * ch->speed;
    float floor = 0.0f;
    // The search starts at the character's own height and reaches down to -10000. If it finds no
    // floor, floorY and heightAboveGround keep their earlier values.
    if (collision_findFloor(nullptr, nullptr, &floor, &ch->liquidSurfaceY, nullptr, nullptr, 0, ch, ch->posX, ch->posY,
                            ch->posZ, ch->posY, -10000.0f, ch->posY)) {
        ch->floorY = floor;
        ch->heightAboveGround = ch->posY - ch->floorY;
    }
    // Only characters in player slots have their liquid state updated. A surface height of exactly
    // 0 counts as no liquid.
    if (character_slotOf(ch) < playerCount) {
        if (ch->liquidSurfaceY != 0.0f && ch->liquidSurfaceY > ch->posY) {
            ch->liquidState = 1;
        } else {
            ch->liquidState = 0;
            ch->slowTimer = 0;
        }
    }
    bool scaled = false;
    // Scale keys are percentages, and the base scale is replaced along with the current one. If
    // only one axis has a key, character_setScale gets the other axis's existing value.
    if (cutscene_set(f[6])) ch->scaleX = ch->baseScaleX = f[6] * 0.01f, scaled = true;
    if (cutscene_set(f[7])) ch->scaleY = ch->baseScaleY = f[7] * 0.01f, scaled = true;
    if (scaled) character_setScale(ch, ch->scaleX, ch->scaleY);
    // lateralSpeed and bodyTiltDeg take rotation floats 3 and 5 during a cutscene, which is why
    // cutscene_restore zeroes both.
    ch->lateralSpeed = f[3];
    // The heading keys are floats of the file: one far beyond a turn would
    // keep a turn-by-turn loop going for ever. The remainder of the turns is
    // exact, so keys a few turns out give the angle they always gave; an
    // infinite key gives no direction and counts as 0.
    float heading = fmodf(f[CUTSCENE_F_HEADING] + 180.0f, 360.0f);
    // Only a NaN differs from itself, and fmodf returns one for an infinite input. Its result
    // keeps the sign of the input, so a key of -380 gives -200, which the loop below raises to
    // 160.
    if (heading != heading) heading = 0.0f;
    while (heading >= 360.0f) heading -= 360.0f;
    while (heading < 0.0f) heading += 360.0f;
    ch->headingDeg = heading;
    // The quarter turn is taken off after conversion, and the result wraps to signed 16 bits. A
    // key of 0 gives headingDeg 180, or 32768 units, and ends as 16384; a key of -90 ends as 0.
    s16 h = (s16)((u16)(u32)(heading * CUTSCENE_HEADING_UNITS) - 0x4000);
    // Target and current heading get the same value, so no turn toward an older target is left
    // over.
    ch->headingTarget = ch->scriptHeading = ch->heading = h;
    ch->bodyTiltDeg = f[5];
    // The clamped alpha is written back into the column's state, so later readers of the state see
    // the limited value.
    f[CUTSCENE_F_ALPHA] = cutscene_clamp(f[CUTSCENE_F_ALPHA], 0.0f, 255.0f);
    character_setFade(ch, 1, (s32)f[CUTSCENE_F_ALPHA], 0, 0);
    // The next call measures its speed from this position.
    ch->prevX = ch->posX, ch->prevY = ch->posY, ch->prevZ = ch->posZ;
}

// A negative column means every column bound to this character's id. If several match, each
// overwrites the pose and the highest column wins.
void cutscene_driveCharacter(Character* ch, s32 slot, s32 column) {
    CutsceneSlot* s = &cutscene_slots[slot];
    if (ch == nullptr || s->actors == nullptr) return;
    cutscene_player.actorLock = 0;
    // With 5 actors, column -1 covers 0 to 4 and column 3 covers only 3. The loop's second test
    // keeps a column past the end from being read.
    s32 first = column < 0 ? 0 : column, last = column < 0 ? s->actorCount - 1 : column;
    for (s32 c = first; c <= last && c < s->actorCount; c++) {
        if (s->pathCounts[c] == 0 || s->actors[c].kind != CUTSCENE_ACTOR_CHARACTER) continue;
        if (s->actors[c].refA != ch->id) continue;
        cutscene_driveColumn(ch, c, slot);
    }
    cutscene_player.actorLock = 1;
}

// Stands in for the normal character update during a cutscene, unless the switch hands the whole
// job to character_updateAll. Each occupied slot gets its expression updated, but only cutscene
// actors are posed and animated.
void cutscene_updateActors() {
    if (cutscene_slots[0].switches[CUTSCENE_SW_NORMAL_UPDATE]) {
        character_updateAll();
        return;
    }
    for (s32 i = 0; i < CHARACTER_SEARCH_SLOTS; i++) {
        Character* ch = &characters[i];
        if (ch->classId == 0) continue;
        character_current = ch;
        character_currentSlot = i;
        // These two classes run their handler even when the character is not an actor in the
        // cutscene.
        if (ch->classId == CHARACTER_CLASS_MISSILE || ch->classId == CHARACTER_CLASS_27) character_runClassHandler(ch);
        character_updateExpression(ch);
        if (cutscene_isActorInCutscene(ch)) {
            // Only slot 0 is driven from here. The render flags and animation tick below run for
            // an actor even when slot 0 is not running.
            if (cutscene_running == 1) cutscene_driveCharacter(ch, 0, -1);
            character_updateRenderFlags(ch);
            animSeq_tick(ch);
            ch->updatedThisFrame = 1;
        }
    }
    character_endStep();
}

// ---- The start ----

void cutscene_clearSpawnedList(s32 slot) { cutscene_slots[slot].spawnedCount = 0; }
// This only forgets the entries. Props that were switched off stay off, so
// cutscene_showHiddenProps has to run first.
void cutscene_clearHiddenList(s32 slot) { cutscene_slots[slot].hiddenCount = 0; }

// Stores an index into the characters array, not an id. The duplicate check comes before the
// limit, so adding a known entry to a full list is harmless.
void cutscene_addSpawned(s32 characterSlot, s32 slot) {
    CutsceneSlot* s = &cutscene_slots[slot];
    for (s32 i = 0; i < s->spawnedCount; i++)
        if (s->spawned[i] == characterSlot) return;
    if (s->spawnedCount >= CUTSCENE_MAX_SPAWNED) port_fatal("cutscene spawned list full (%d)", (int)s->spawnedCount);
    s->spawned[s->spawnedCount++] = (u8)characterSlot;
}

// Stores the prop's id, unlike the spawned list, so the prop is looked up again when it is shown.
void cutscene_addHidden(s32 propId, s32 slot) {
    CutsceneSlot* s = &cutscene_slots[slot];
    for (s32 i = 0; i < s->hiddenCount; i++)
        if (s->hidden[i] == propId) return;
    if (s->hiddenCount >= CUTSCENE_MAX_HIDDEN) port_fatal("cutscene hidden list full (%d)", (int)s->hiddenCount);
    s->hidden[s->hiddenCount++] = (u8)propId;
}

// Works in two passes: the first makes sure the actor characters exist, the second resets their
// faces. The order matters, because characters spawned in the first pass need the reset too.
void cutscene_prepareActors(s32 slot) {
    CutsceneSlot* s = &cutscene_slots[slot];
    for (s32 c = 0; c < s->actorCount; c++) {
        if (s->actors[c].kind != CUTSCENE_ACTOR_CHARACTER) continue;
        s32 id = s->actors[c].refA;
        Character* ch = character_findById(id);
        if (ch == nullptr) {
            s32 record = character_findSpawnRecord(id);
            // Without a spawn record the column simply has no character, and later lookups for it
            // return null.
            if (record < 0) continue;
            s32 made = character_spawn(&character_spawnRecords[record], record, 0, slot, 0);
            ch = character_findById(id);
            if (ch == nullptr) continue;
            (void)made;
            character_playAnimation(ch, 0, 0, 1.0f, 0.0f, 0.0f, 0.0f);
            // Only characters created here are listed, so those that existed before the cutscene
            // are not freed at its end.
            cutscene_addSpawned(character_slotOf(ch), slot);
        } else if (ch->kindMode == CHARACTER_STATE_CORPSE) {
            // A corpse is brought back into use as an actor, with state 0 for slot 0 and 4 for
            // slot 1.
            ch->kindMode = slot == 0 ? 0 : CHARACTER_STATE_SLOT1;
            Character* player = character_findById(CHARACTER_PLAYER_ID);
            // Clears bits 1, 3 and 5, a mask of 0x2A, on the player, not on the revived actor.
            if (player != nullptr) player->flagsA &= ~(u32)((1 << 1) | (1 << 3) | (1 << 5));
        }
    }
    for (s32 c = 0; c < s->actorCount; c++) {
        Character* ch = cutscene_columnCharacter(c, slot);
        if (ch == nullptr) continue;
        ch->lidFrame[0] = ch->lidFrame[1] = 0;
        ch->lidTarget[0] = ch->lidTarget[1] = 0;
        ch->faceEyeSet = ch->faceMouthSet = 0;
        ch->jawOpen = 0;
        character_setExpression(ch, 0, 3, EXPRESSION_ENDLESS, 10);
        // Set after character_setExpression, so the priority ends at 0 whatever that call leaves.
        ch->expressionPriority = 0;
    }
}

// Only a prop that is active now is listed and switched off. One that was already inactive stays
// off the list, so the end of the cutscene does not turn it on.
void cutscene_hideProps(s32 column, s32 slot) {
    Prop* p = cutscene_columnProp(column, slot);
    if (p == nullptr || !cutscene_propActive(p)) return;
    cutscene_addHidden(p->id, slot);
    cutscene_setPropActive(p, false);
}

void cutscene_hideAllProps(s32 slot) {
    for (s32 c = 0; c < cutscene_slots[slot].actorCount; c++) cutscene_hideProps(c, slot);
}

// A prop that can no longer be found is skipped. The list itself is left intact for the caller to
// clear.
void cutscene_showHiddenProps(s32 slot) {
    CutsceneSlot* s = &cutscene_slots[slot];
    for (s32 i = 0; i < s->hiddenCount; i++) {
        Prop* prop = prop_findById(s->hidden[i]);
        if (prop != nullptr) cutscene_setPropActive(prop, true);
    }
}

void cutscene_prepareIfRunning(s32 slot) {
    if (cutscene_runningOf(slot) != 1) return;
    // The lock stays at 0 on return; a later driving call sets it to 1 again.
    cutscene_player.actorLock = 0;
    cutscene_prepareActors(slot);
}

void cutscene_runClassHook(Character* ch, s32 argument) {
    if (ch->classId == CHARACTER_CLASS_MISSILE || ch->classId == CHARACTER_CLASS_27) character_runClassHook(ch, argument);
}

// Applies the same path and parameter test as cutscene_applyActors, but moves characters only,
// leaving props, scenery and camera untouched.
void cutscene_driveAllCharacters(s32 slot) {
    CutsceneSlot* s = &cutscene_slots[slot];
    for (s32 c = 0; c < s->actorCount; c++) {
        if (s->pathCounts[c] == 0 || s->params[c] == nullptr || s->paramCounts[c] == 0) continue;
        Character* ch = cutscene_columnCharacter(c, slot);
        if (ch != nullptr) cutscene_driveCharacter(ch, slot, c);
    }
}

// ---- The end ----

void cutscene_freeSpawned(s32 slot) {
    // A listed slot whose classId is already 0 is empty and is passed over. The count is reset so
    // that a second call frees nothing.
    CutsceneSlot* s = &cutscene_slots[slot];
    for (s32 i = 0; i < s->spawnedCount; i++)
        if (characters[s->spawned[i]].classId != 0) character_free(&characters[s->spawned[i]], 0);
    s->spawnedCount = 0;
}

// Gives back the camera, spawned characters, hidden props and borrowed character fields. When
// another cutscene is queued in cutscene_nextNumber, the camera restore event and the placement
// hand-over are left out.
void cutscene_restore(s32 slot) {
    CutsceneSlot* s = &cutscene_slots[slot];
    CutscenePlayer* p = &cutscene_player;
    Player* player = player_get(0);
    CutsceneCameraBlock* cam = &p->camera;
    cam->mode = 1;
    cam->slot = slot;
    // The block is refilled as a free-angle view from the player's own target, pitch and yaw,
    // replacing the last cutscene shot.
    memcpy(cam->position, player->target, sizeof cam->position);
    cam->target[0] = player->pitch;
    cam->target[1] = player->yaw;
    if (!p->noCameraEvents) {
        player_postEvent(player, PLAYER_EVENT_SET_CAMERA, (u32)(uintptr_t)cam);
        // 999 marks an override that no event set, so its event is not posted.
        if (p->overrides[0] != 999.0f) player_postEvent(player, PLAYER_EVENT_RESTORE_YAW, (u32)(uintptr_t)&p->overrides[0]);
        if (p->overrides[1] != 999.0f) {
            cam->override = p->overrides[1];
            cam->overrideDelay = p->overrideDelay;
            player_postEvent(player, PLAYER_EVENT_BLEND_BACK, (u32)(uintptr_t)cam);
        }
        // noRestoreEvent works once: it suppresses a single restore event and is then cleared. If
        // another cutscene follows, it is left set.
        if (cutscene_nextNumber == 0) {
            if (!p->noRestoreEvent)
                player_postEvent(player, PLAYER_EVENT_RESTORE_CAMERA, slot);
            else
                p->noRestoreEvent = 0;
        }
    }
    // With the switch set, the characters stay and so do their list entries, so a later
    // cutscene_freeSpawned can still find them.
    if (!s->switches[CUTSCENE_SW_KEEP_SPAWNED]) cutscene_freeSpawned(slot);
    // Showing must come before clearing, since the list is the only record of which props were
    // switched off.
    cutscene_showHiddenProps(slot);
    cutscene_clearHiddenList(slot);
    for (s32 i = 0; i < CHARACTER_SEARCH_SLOTS; i++) {
        Character* ch = &characters[i];
        if (ch->classId == 0 || !cutscene_isActorInCutscene(ch)) continue;
        ch->tintMode = 0;
        ch->lateralSpeed = 0.0f;
        ch->bodyTiltDeg = 0.0f;
    }
    if (cutscene_nextNumber == 0) {
        // The placement meant for the next cutscene becomes the current one, position and heading
        // together.
        memcpy(p->target, p->nextTarget, sizeof p->target);
        p->targetHeading = p->nextTargetHeading;
        p->targetGiven = 0;
        p->endCountdown = 2;
    }
}

void cutscene_restoreFaces(s32 slot) {
    CutsceneSlot* s = &cutscene_slots[slot];
    for (s32 c = 0; c < s->actorCount; c++) {
        Character* ch = cutscene_columnCharacter(c, slot);
        if (ch == nullptr) continue;
        bool changed = false;
        for (s32 i = 0; i < 2; i++) {
            // Lid frames up to 9 are kept; a higher one such as 12 goes back to 0 with its target.
            // The base expression is restored once per character, and only if a lid changed.
            if (ch->lidFrame[i] > 9) {
                ch->lidFrame[i] = 0;
                ch->lidTarget[i] = 0;
                changed = true;
            }
        }
        if (changed) character_restoreBaseExpression(ch);
    }
}

// Puts the player back under normal motion: speed and attack are cleared, then the character is
// left either in the liquid or on the floor.
void cutscene_returnPlayer(s32 slot) {
    (void)slot;
    // This clears the flag on array slot 0 directly, so it happens even if the lookup by id below
    // finds nobody.
    characters[0].flagsC &= ~(u32)CHARACTER_FLAGS_C_SKIP_CLASS;
    Character* ch = character_findById(CHARACTER_PLAYER_ID);
    if (ch == nullptr) return;
    character_current = ch;
    character_currentSlot = character_slotOf(ch);
    ch->speed = 0.0f;
    if (ch->brain != nullptr) ch->brain->forwardSpeed = 0.0f;
    ch->attack = 0;
    // Below a liquid surface the player keeps the height the cutscene gave, with no vertical speed
    // or gravity. A surface of 0 means no liquid.
    if (ch->liquidSurfaceY != 0.0f && ch->liquidSurfaceY > ch->posY) {
        ch->velY = 0.0f;
        ch->gravity = 0.0f;
        ch->liquidState = 1;
        // With the surface at 200, a height above 150 resets the HUD.
        if (ch->height > ch->liquidSurfaceY - 50.0f) hud_reset();
    } else {
        // Snaps to the last known floor, then restarts gravity with a small downward speed.
        ch->posY = ch->floorY;
        ch->velY = -4.0f;
        ch->gravity = 5.0f;
        ch->liquidState = 0;
    }
    // Computed after the snap, so it comes out as 0 for a player placed on the floor.
    ch->heightAboveGround = ch->posY - ch->floorY;
    ch->hitFlags = 0;
    ch->reactionTimer = 0;
    ch->reactionStage = 0;
    animSeq_restart(ch);
}
