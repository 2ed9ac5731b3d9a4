// Where characters start: the level's start points, the choice of one for a
// player (by index, remembered index, redirect, or spread over the allowed
// points in multiplayer) and the placing of a character at it.
#include "game/levels/start_points.h"

#include <cstring>

#include "game/characters/character.h"
#include "game/characters/character_bounds.h"
#include "game/characters/character_motion.h"
#include "game/player/action.h"
#include "game/core/heap.h"
#include "game/core/math_trig.h"
#include "game/core/object.h"
#include "game/core/rom_assets.h"
#include "game/flow/lifecycle.h"
#include "port.h"
#include "game/frontend/match_start.h"
#include "game/player/player_setup.h"
#include "game/player/action_entries.h"
#include "game/player/player_camera.h"
#include "game/player/player_record.h"
#include "port_convert.h"
#include "port_heap_hooks.h"
#include "port_ram.h"
#include "port/port_calltrace.h"

GAME_BSS2 StartPoint* startPoint_records;
GAME_BSS2 s32 startPoint_count;
GAME_BSS2 u32 startPoints_teamMasks[START_POINT_TEAMS];
GAME_BSS2 u8 startPoints_spread;

namespace {

enum : s32 {
    START_MAP_NO_REMEMBER = 43,    // the map whose start choice neither spreads nor remembers
    START_DEFAULT_OFFSET = 100,    // the made start point's view point off the spawn position
    START_SPREAD_NONE = -1,
    START_RESPAWN_VIEW_NO_REDIRECT = 2,
    START_RESPAWN_STATE = 3,
    START_MESSAGE_PLACED = 4,      // object message: a character was put at its start point
    START_PICKUP_KEEPS_SOUND_A = 4,
    START_PICKUP_KEEPS_SOUND_B = 7,
};
enum : u16 {
    START_HOLD_FLAG = 0x10,        // holdFlags bit 4
    START_MOVE_PLACED = 0x200,     // moveFlags: put somewhere new this frame
};

// Without any spawn record the made start point stands here.
const s16 START_FALLBACK_POSITION[3] = {3600, -3200, -2200};
const float START_FALLBACK_VIEW = 1000.0f;
// No other-team player: every candidate scores this far away.
const float START_SPREAD_FAR = 1e8f;
const float START_SPREAD_JITTER = 500.0f;
// The multiplayer shuffle along the heading: +-40 units.
const float START_SHUFFLE_RANGE = 80.0f;
const float START_SHUFFLE_HALF = 40.0f;
const float START_ANIMATION_FRAME = 800.0f;

// The data of the placed message: the character and its id.
struct StartPlacedMessage {
    Character* character;
    u8 id;
};

// The default start point: from the level's first spawn record, else fixed.
void startPoints_makeDefault() {
    StartPoint* sp = (StartPoint*)port_heap_alloc(sizeof(StartPoint), HEAP_TAG_LEVEL, 0, HEAP_MODE_STOP);
    memset(sp, 0, sizeof *sp);
    if (character_spawnRecords != nullptr && character_spawnRecordCount > 0) {
        const CharacterSpawnRecord* rec = &character_spawnRecords[0];
        sp->x = rec->x;
        sp->y = rec->y;
        sp->z = rec->z;
        sp->heading = rec->heading;
        sp->viewX = (float)(rec->x + START_DEFAULT_OFFSET);
        sp->viewY = (float)(rec->y + START_DEFAULT_OFFSET);
        sp->viewZ = (float)rec->z;
    } else {
        sp->x = START_FALLBACK_POSITION[0];
        sp->y = START_FALLBACK_POSITION[1];
        sp->z = START_FALLBACK_POSITION[2];
        sp->viewX = sp->viewY = sp->viewZ = START_FALLBACK_VIEW;
    }
    startPoint_records = sp;
    startPoint_count = 1;
}

// The start point the spread chooses for a player's character: of the
// points its team may use (other than the last one it got), the one whose
// nearest other-team player is farthest away, with a random jitter; -1 when
// no point scores above 0.
s32 startPoint_spreadChoice(const Character* ch) {
    const CharacterBrain* brain = ch->brain;
    u32 mask = startPoints_teamMasks[ch->playerSetupSlot == 0 ? 0 : 1];
    s32 best = START_SPREAD_NONE;
    float bestScore = 0.0f;
    for (s32 i = 0; i < startPoint_count && i < 32; i++) {
        if ((mask & (1u << i)) == 0 || i == brain->lastSpreadStart) continue;
        const StartPoint* sp = &startPoint_records[i];
        float nearest = START_SPREAD_FAR;
        for (s32 p = 0; p < playerCount; p++) {
            const Character* other = &characters[p];
            if (other == ch || other->classId == 0 || (other->playerSetupSlot == 0) == (ch->playerSetupSlot == 0))
                continue;
            float dx = other->posX - sp->x, dz = other->posZ - sp->z;
            float d = dx * dx + dz * dz;
            if (d < nearest) nearest = d;
        }
        float jitter = port_traced_random_float() * START_SPREAD_JITTER;
        float score = nearest + jitter * jitter;
        if (score > bestScore) {
            bestScore = score;
            best = i;
        }
    }
    return best;
}

}  // namespace

void startPoints_load(s32 map) {
    startPoints_teamMasks[0] = startPoints_teamMasks[1] = 0xFFFFFFFFu;
    u32 size = 0;
    StartPoint* records = (StartPoint*)rom_loadAsset(&size, 4, 3, 12, map, 6);
    if (records == nullptr) size = 0;
    u32 count = size / START_POINT_SIZE;
    if (count == 0) {
        startPoints_makeDefault();
        return;
    }
    port_convert_start_points(records, count * START_POINT_SIZE);
    startPoint_records = records;
    startPoint_count = (s32)count;
}

void startPoints_levelHook() {}

void startPoint_forget() {
    startPoint_records = nullptr;
    startPoint_count = 0;
}

s32 startPoint_choose(s32 playerNumber, s32 index, s32 redirect, StartPointChoice* out) {
    if (startPoint_records == nullptr || startPoint_count <= 0) return START_POINT_NO_ARRAY;
    bool remember = true;
    if (game_currentMap == START_MAP_NO_REMEMBER) {
        startPoints_spread = 0;
        remember = false;
    }
    bool spreadOverrides = !(frontend_fixedStart == 0 && frontend_matchOption3 != 0);
    if (game_multiplayer && !spreadOverrides) remember = false;
    bool player = playerNumber != START_POINT_NO_PLAYER;
    Character* ch = player && playerNumber < CHARACTER_SLOTS ? &characters[playerNumber] : nullptr;
    CharacterBrain* brain = ch != nullptr ? ch->brain : nullptr;

    s32 chosen = index & START_POINT_INDEX_MASK;
    if (player && index == START_POINT_REMEMBERED) {
        chosen = brain != nullptr ? brain->startIndex : 0;
        if (remember && brain != nullptr) brain->startIndex = 0;
    }
    if (chosen >= startPoint_count) chosen = 0;

    if (game_multiplayer && startPoints_spread && brain != nullptr) {
        s32 spread = startPoint_spreadChoice(ch);
        if (spread >= 0 && spreadOverrides) chosen = spread;
        brain->lastSpreadStart = (s8)spread;
    }

    const StartPoint* sp = &startPoint_records[chosen];
    out->redirectFlag = 0;
    if (redirect) {
        // Only a redirect that names a start point of the array is taken.
        s32 target = sp->redirect;
        if (target != 0) {
            if (target > 0 && target < startPoint_count) {
                sp = &startPoint_records[target];
                if (sp->behaviourValue < 0 && sp->behaviourValue != -1) out->redirectFlag = 1;
            }
        } else {
            level_respawnView = START_RESPAWN_VIEW_NO_REDIRECT;
        }
    }
    out->pos[0] = sp->x;
    out->pos[1] = sp->y;
    out->pos[2] = sp->z;
    out->view[0] = sp->viewX;
    out->view[1] = sp->viewY;
    out->view[2] = sp->viewZ;
    out->lookAngle = sp->lookAngle;
    out->heading = sp->heading;
    out->value = sp->value;
    out->behaviourValue = sp->behaviourValue;
    out->index = (s32)(sp - startPoint_records);

    if (game_multiplayer && !startPoints_spread) {
        float angle = (float)out->heading * (MATH_PI / 128.0f);
        float distance = port_traced_random_float() * START_SHUFFLE_RANGE - START_SHUFFLE_HALF;
        out->pos[0] = (float)(s32)(out->pos[0] + math_sinf(angle) * distance);
        out->pos[2] = (float)(s32)(out->pos[2] + math_cosf(angle) * distance);
    }
    if (remember && player && brain != nullptr) brain->startIndex = (u8)chosen;
    return 0;
}

void startPoint_placeCharacter(Character* ch, s32 index, s32 redirect) {
    // The choice redirects by the start-spread flag; the caller's flag is
    // not what decides it.
    (void)redirect;
    StartPointChoice choice;
    if (startPoint_choose(ch->playerNumber, index, startPoints_spread, &choice) != 0) return;

    {
        const CharacterScope current(ch);
        character_runAnimationEvents(ch, 1, START_ANIMATION_FRAME);
    }

    s32 pitch = choice.lookAngle * 360 / 256;
    while (pitch > 180) pitch -= 360;
    ch->pitch = (float)pitch;
    s16 heading = (s16)(choice.heading << 8);
    ch->headingTarget = ch->scriptHeading = ch->heading = heading;
    ch->headingDeg = math_headingToDegrees((float)(s16)(heading + 0x4000));

    ch->posX = ch->prevX = choice.pos[0];
    ch->posY = ch->prevY = choice.pos[1];
    ch->posZ = ch->prevZ = choice.pos[2];
    ch->floorY = choice.pos[1];
    ch->heightAboveGround = 0.0f;
    CharacterBrain* brain = ch->brain;
    if (brain != nullptr) {
        s16 size[3] = {0, 0, 0};
        character_getBounds(ch, &size[0], &size[1], &size[2]);
        for (s32 i = 0; i < 3; i++) brain->bounds[i] = size[i];
    }
    ch->lastGroundY = ch->posY;

    ch->holdFlags &= (u16)~START_HOLD_FLAG;
    ch->moveFlags |= START_MOVE_PLACED;
    ch->pushX = ch->pushZ = 0.0f;
    ch->driftX = ch->driftZ = 0.0f;

    if (ch->playerNumber != START_POINT_NO_PLAYER) {
        // The start point's byte 21 is the behaviour record's start value.
        if (brain != nullptr) brain->aimStance = (s8)choice.behaviourValue;
        if (game_multiplayer && startPoints_spread) character_pushApart(ch, character_slotOf(ch));
        if (brain != nullptr && brain->state == 0 && brain->pickUpBlock != START_PICKUP_KEEPS_SOUND_A &&
            brain->pickUpBlock != START_PICKUP_KEEPS_SOUND_B)
            ch->soundCodeA = 0;
    } else {
        ch->soundCodeA = 0;
    }
    if (ch->player != nullptr) player_placeAt((Player*)ch->player, ch, choice.view);
    StartPlacedMessage message = {ch, ch->id};
    object_sendToAll(&message, START_MESSAGE_PLACED);
}

void startPoint_respawnCharacter(Character* ch, s32 index) {
    startPoint_placeCharacter(ch, index, 1);
    ch->holdFlags &= (u16)~START_HOLD_FLAG;
    if (level_introFlag == 0 && ch->brain != nullptr) ch->brain->respawnState = START_RESPAWN_STATE;
}

void character_setStartIndex(Character* ch, s32 index) {
    if (ch->brain != nullptr) ch->brain->startIndex = (u8)index;
}

s32 character_getStartIndex(Character* ch) { return ch->brain != nullptr ? ch->brain->startIndex : 0; }
