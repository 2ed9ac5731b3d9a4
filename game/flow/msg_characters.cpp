// The characters' messages (system 2): target 0x2000 | n addresses the
// Character made from spawn record n. Start spawns it, stop removes it, the
// commands set one field group of the Character or its behaviour record and
// the questions read them. Angles in degrees come from the 16-bit heading as
// (angle + 0x4000) x 360 / 65536; distances are on the ground plane.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "game/characters/character.h"
#include "game/characters/character_carry.h"
#include "game/characters/character_services.h"
#include "game/characters/character_find.h"
#include "game/characters/character_motion.h"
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
#include "game/collision/collision_ray.h"
#include "game/flow/ground_point.h"
#include "game/core/view.h"
#include "game/flow/message_handlers.h"
#include "game/flow/mode.h"
#include "game/flow/msg_state.h"
#include "game/flow/waypoint_routes.h"
#include "port.h"
#include "game/frontend/fade.h"
#include "game/frontend/text.h"
#include "game/frontend/setup.h"
#include "game/frontend/hud.h"
#include "game/frontend/match_start.h"
#include "game/frontend/match_stats.h"
#include "game/frontend/msgbox.h"
#include "game/frontend/frontend_page.h"
#include "game/levels/attachment.h"
#include "game/levels/level_link_state.h"
#include "game/levels/player_stats.h"
#include "game/levels/level_resets.h"
#include "game/core/placement_geometry.h"
#include "game/levels/tether.h"
#include "game/levels/waypoint.h"
#include "game/levels/prop_hooks.h"
#include "game/levels/level_callbacks.h"
#include "game/levels/level_state.h"
#include "game/levels/level_env.h"
#include "game/levels/placement.h"
#include "game/levels/start_points.h"
#include "game/particles/charfx.h"
#include "game/particles/pad_state.h"
#include "game/player/action.h"
#include "game/player/player_record.h"
#include "game/player/script.h"
#include "game/player/script_settings.h"
#include "port/port_calltrace.h"

// Answers the messages sent to Characters. msgCharacters_start and msgCharacters_stop create and
// remove a Character through its spawn record, msgCharacters_command hands an operation to
// command_run, and msgCharacters_ask hands a question to ask_run. Both look the Character up by
// spawn index first and answer 0 when there is none. Commands that only store a value go through
// command_simpleField before the large switch is tried. Several fields hold coded values, such as
// a slot plus 1 or plus 100, which the questions undo, so a change to one side needs the same
// change on the other.
enum : s32 {
    CHARACTER_ID_MASK = 255,
    STOP_ANSWER = 999999,
    NO_CHARACTER_DISTANCE = 32000,
    NO_WAYPOINT_DISTANCE = 30000,
    WAYPOINT_NONE = 255,
    CARRY_SLOT_BASE = 100,       // carrying / carriedBy hold slot + 100
    PARAMETER_RAW_FIRST = 3,     // op 35 and question 178 start at the fourth entry
    EXPRESSION_HAPPY = 21,
    EXPRESSION_HELD = 42,
    EXPRESSION_PRIORITY = 3,     // a commanded face is never refused for a running one
    EXPRESSION_ENDLESS = 0xFFFF, // shown until the next change
    EXPRESSION_SHAPE_TIME = 0,   // the face shape blends at its row's own pace
    ANIMATION_HOLD = 0,          // animations started here loop
    MOUTH_FRAME_HOLD = 166,
    FACE_FRAME_BASE = 10,        // frame bytes 10 + n: fixed texture n
    TEXT_COLUMN_WIDTH = 150,
    TEXT_COLUMN_LEFT = 10,
    TEXT_ROW_HEIGHT = 115,
    KILL_STYLE_A = 15,
    KILL_STYLE_B = 9,
    STAT_SAVED = 6,
    STAT_SINGLE_PLAYER_51 = 51,
    CLASS_CORPSE = 39,
    CLASS_MISSING = 8,
    CLASS_OWNED_STATE = 5,       // op 141 frees the owned Characters of this class
    CONTROLLER_FLAG_HELD = 0x4000,
    PLACE_DISTANCE = 1800,       // op 52: distance in front of the first player
    PLACE_SPREAD = 400,
};

// Op 120's animations name no speed or blend: the character code's own
// defaults for a started animation.
static constexpr float ANIMATION_SPEED = 1.0f;
static constexpr float ANIMATION_BLEND = 4.0f;

enum : u32 {
    FLAGC_1 = 0x01,
    FLAGC_4 = 0x04,
    FLAGC_8 = 0x08,
    FLAGC_10 = 0x10,
    FLAGC_40 = 0x40,
    FLAGC_ROUTE_DONE = 0x800,
    MOVE_FLAG_100 = 0x100,
    MOVE_FLAG_200 = 0x200,
    OWNER_FLAG = 0x04,
};

// ------------------------------------------------------------------ helpers

static float character_degreesOfHeading(s32 heading) {
    // The quarter turn makes heading 0 read as 90 degrees and heading -0x4000 as 0. The mask
    // brings negative headings into range first.
    return (float)((heading + 0x4000) & 0xFFFF) * 360.0f / 65536.0f;
}

// The 16-bit heading of the direction (dx, dz): a Character with heading a
// moves along (cos a, -sin a), so this is the angle of the vector (dx, -dz)
// as the characters' code takes it, atan2(-x, z) x 10430.378 + 0x4000.
static s32 character_headingTowards(float dx, float dz) {
    // For dx 1 and dz 0 the arctangent is a quarter turn down, or -0x4000, and the added 0x4000
    // gives heading 0, which moves along +x.
    return ((s32)(atan2f(-dx, -dz) * (65536.0f / 6.2831855f)) + 0x4000) & 0xFFFF;
}

// The direction from one point to another in the same degrees as the heading.
static float character_degreesTowards(float dx, float dz) {
    return character_degreesOfHeading(character_headingTowards(dx, dz));
}

static float character_groundDistance(const Character* a, float x, float z) {
    float dx = x - a->posX, dz = z - a->posZ;
    return sqrtf(dx * dx + dz * dz);
}

static float character_distanceTo(const Character* a, const Character* b) {
    return character_groundDistance(a, b->posX, b->posZ);
}

// x goes into the upper 16 bits and z into the lower, both cut to whole numbers: x 1 and z -1 give
// 0x0001FFFF.
static s32 character_packXZ(float x, float z) { return (s32)(((u32)(u16)(s32)x << 16) | (u16)(s32)z); }

static float character_wrap180(float degrees) {
    while (degrees > 180.0f) degrees -= 360.0f;
    while (degrees < -180.0f) degrees += 360.0f;
    return degrees;
}

static void character_setBits(u32* word, s32 set, u32 bits) {
    if (set) *word |= bits;
    else *word &= ~bits;
}

// The position of waypoint id; false when there is none.
static bool character_waypointById(s32 id, float* at) {
    s32 index = waypoint_findById(id);
    if (index == WAYPOINT_NONE_INDEX) return false;
    waypoint_position(index, &at[0], &at[1], &at[2]);
    return true;
}

static s32 character_waypointIndexOrNone(s32 id) {
    // A negative id clears a route field; callers store the result as a byte, where 255 means no
    // waypoint.
    return id < 0 ? WAYPOINT_NONE : waypoint_findById(id);
}

// A place at a random angle and distance from a point, on the floor there.
static void character_placeAround(Character* ch, float x, float z, float angleMin, float angleMax, float distMin,
                                  float distMax, float lift) {
    // The angles come in degrees, with 0 pointing along +z and 90 along +x.
    float angle = (angleMin + (angleMax - angleMin) * port_traced_random_float()) * (6.2831855f / 360.0f);
    float dist = distMin + (distMax - distMin) * port_traced_random_float();
    ch->posX = x + sinf(angle) * dist;
    ch->posZ = z + cosf(angle) * dist;
    // Looks for the floor from 10000 above the Character's old height, at the new x and z, so
    // those two have to be set first.
    ch->posY = flow_groundHeight(ch->posX, ch->posY + 10000.0f, ch->posZ) + lift;
}

// Op 52: 1800 in front of the first player (within 400 either way), kept
// inside the rectangle (x0, z0)-(x1, z1) by mirroring, on the floor plus lift.
static void character_placeInFront(Character* ch, const MessageBlock* block) {
    const Character* first = &characters[0];
    // Ahead is (cos a, -sin a) for the heading a, aside (sin a, cos a).
    float heading = (float)first->heading * (6.2831855f / 65536.0f);
    // A random offset to the side between -400 and 400.
    float side = (port_traced_random_float() * 2.0f - 1.0f) * (float)PLACE_SPREAD;
    float ahead = (float)PLACE_DISTANCE;
    float x = first->posX + cosf(heading) * ahead + sinf(heading) * side;
    float z = first->posZ - sinf(heading) * ahead + cosf(heading) * side;
    float x0 = (float)msg_extra(block, 1), z0 = (float)msg_extra(block, 2);
    float x1 = (float)msg_extra(block, 3), z1 = (float)msg_extra(block, 4);
    // A point 60 short of the edge lands 60 inside it: with x0 at 100, x 40 becomes 160.
    if (x < x0) x = 2.0f * x0 - x;
    if (x > x1) x = 2.0f * x1 - x;
    if (z < z0) z = 2.0f * z0 - z;
    if (z > z1) z = 2.0f * z1 - z;
    ch->posX = x;
    ch->posZ = z;
    ch->posY = flow_groundHeight(x, first->posY + 10000.0f, z) + (float)msg_extra(block, 5);
}

// ------------------------------------------------------------ start and stop

s32 msgCharacters_start(s32 n, MessageBlock* block) {
    n &= CHARACTER_ID_MASK;
    s32 record = character_findSpawnRecord(n);
    if (record < 0) return -1;
    Character* ch = character_findById(n);
    // A Character that is already there is not spawned twice; its target is returned. Spawn index
    // 0 is answered as plain 0, without the target tag.
    if (ch != nullptr) return ch->spawnIndex == 0 ? 0 : MSG_TARGET_CHARACTER | ch->spawnIndex;
    CharacterSpawnRecord* rec = &character_spawnRecords[record];
    // msgCharacters_stop sets this mark, so a new start has to clear it before spawning.
    rec->used = 0;
    s32 slotPlus1 = character_spawn(rec, record, 0, 0, 0);
    // character_spawn answers the slot plus 1, so anything outside 1 to CHARACTER_SLOTS counts as
    // a failed spawn.
    if (slotPlus1 <= 0 || slotPlus1 > CHARACTER_SLOTS) return -1;
    s32 index = characters[slotPlus1 - 1].spawnIndex;
    return index == 0 ? 0 : MSG_TARGET_CHARACTER | index;
}

s32 msgCharacters_stop(s32 n, MessageBlock* block) {
    Character* ch = character_findBySpawnIndex(n);
    if (ch == nullptr) return 0;
    if (character_spawnRecords != nullptr && n < character_spawnRecordCount) character_spawnRecords[n].used = 1;
    // Only a stop of exactly two words with a nonzero extra disposes of the Character as a corpse;
    // any other stop frees it.
    if (msg_wordCount == 2 && msg_startExtra(block, 1) != 0) character_disposeCorpse(ch);
    else character_free(ch, 0);
    // Tells the sender that something was removed, as a missing Character answers 0.
    return STOP_ANSWER;
}

// ------------------------------------------------------------------ commands

static void command_runScript(Character* ch, s32 id) {
    ch->scriptId = (u8)id;
    // The script code's current Character and slot are switched to this one before the script is
    // looked up, and they stay that way afterwards.
    character_current = ch;
    character_currentSlot = character_slotOf(ch);
    ch->script = script_find(id);
    // Without this the new script would start with the wait left over from the old one.
    ch->scriptWait = 0;
}

static void command_position(Character* ch, const MessageBlock* block) {
    // Treats posX, posY and posZ as an array, so these three fields must stay next to each other
    // in that order. A coordinate sent as MSG_KEEP is left alone.
    float* position = &ch->posX;
    for (s32 i = 0; i < 3 && i < msg_extraCount(); i++)
        if (msg_extra(block, i + 1) != MSG_KEEP) position[i] = (float)msg_extra(block, i + 1);
}

static void command_parameters(Character* ch, const MessageBlock* block, bool raw) {
    for (s32 i = 0; i < msg_extraCount(); i++) {
        s32 word = msg_extra(block, i + 1);
        if (raw) {
            // Raw words are stored unchanged from entry 3 on; the converted form starts at entry
            // 0. The two forms also have different keep values.
            if (word != MSG_KEEP) script_setParameter(ch, PARAMETER_RAW_FIRST + i, (u32)word);
        } else if (word != MSG_KEEP_CONVERTED) {
            float value = msg_fixed(word);
            u32 bits;
            // The entry is a u32 that holds the bit pattern of a float, so 1.0 is stored as
            // 0x3F800000. A plain cast would store 1.
            memcpy(&bits, &value, 4);
            script_setParameter(ch, i, bits);
        }
    }
}

static void command_expression(Character* ch, s32 which) {
    switch (which) {
    case 0: character_setBaseExpression(ch, 0); break;
    case 1: character_setExpression(ch, EXPRESSION_HAPPY, EXPRESSION_PRIORITY, EXPRESSION_ENDLESS, EXPRESSION_SHAPE_TIME); break;
    case 2:
        character_setExpression(ch, EXPRESSION_HELD, EXPRESSION_PRIORITY, EXPRESSION_ENDLESS, EXPRESSION_SHAPE_TIME);
        // This byte makes question 175 answer 2 for a held face; op 37 writes the same byte
        // directly.
        ch->msgBytes[CHARACTER_MSG_EXPRESSION_HOLD] = 255;
        break;
    }
}

static void command_child(Character* ch, const MessageBlock* block) {
    Character* child = character_child(ch, msg_extra(block, 1));
    if (child == nullptr) return;
    // Extra 2 selects what happens to the child. Choice 2 sets only its scriptId and, unlike
    // command_runScript, neither looks the script up nor clears the wait.
    switch (msg_extra(block, 2)) {
    case 1:
        character_playAnimation(child, msg_extra(block, 3), ANIMATION_HOLD, msg_fixed(msg_extra(block, 4)),
                                msg_fixed(msg_extra(block, 5)), 0.0f, 0.0f);
        break;
    case 2: child->scriptId = (u8)msg_extra(block, 3); break;
    case 0:
        character_setScale(child, msg_fixed(msg_extra(block, 3)), msg_fixed(msg_extra(block, 4)));
        break;
    }
}

static void command_spawnPoint(Character* ch, s32 n, float x, float y, float z) {
    s16* point = character_spawnPoint(ch, n);
    if (point == nullptr) return;
    // Spawn points are 16-bit whole numbers, so fractions are cut off here.
    point[0] = (s16)(s32)x;
    point[1] = (s16)(s32)y;
    point[2] = (s16)(s32)z;
}

static void command_setBrainByte(Character* ch, s32 which, s32 value) {
    // Without a behaviour record the command has no effect, and a value is cut to its low byte.
    if (ch->brain != nullptr) ch->brain->msgBytes[which] = (u8)value;
}

static void command_playerStat(Character* ch, s32 kind, s32 value) {
    // The stat is left alone for a Character whose player number is not below the player count.
    if (ch->playerNumber >= (u32)playerCount) return;
    player_setStat(ch->playerNumber, kind, value);
}

static void command_special120(Character* ch, const MessageBlock* block) {
    switch (msg_extra(block, 1)) {
    case 0:
        character_attachSet(ch, 121, 0, 1.0f);
        character_playAnimation(ch, 5, ANIMATION_HOLD, ANIMATION_SPEED, ANIMATION_BLEND, 0.0f, 0.0f);
        // The byte is set only for Characters in the player slots.
        if (character_slotOf(ch) < playerCount) command_setBrainByte(ch, BRAIN_MSG_OP132, 2);
        break;
    case 1: charfx_startLightPair(ch); break;
    case 2:
        command_setBrainByte(ch, BRAIN_MSG_OP60, 1);
        ch->formIndex = 6 + 1;
        break;
    case 3: {
        Character* other = character_findBySpawnIndex(msg_extra(block, 2));
        if (other != nullptr) character_landOn(ch, other);
        break;
    }
    case 4: character_burstsAndMoney(ch); break;
    case 5: character_playAnimation(ch, 22, ANIMATION_HOLD, ANIMATION_SPEED, ANIMATION_BLEND, 0.0f, 0.0f); break;
    }
}

static void command_pickUp(Character* ch, s32 id) {
    Character* held = character_findById(id);
    if (held == nullptr) return;
    // Stores the slot plus 100, so slot 3 becomes 103. Questions 149 and 242 rely on that offset,
    // and a value below 100 means nothing is carried.
    ch->carrying = (u8)(character_slotOf(held) + CARRY_SLOT_BASE);
    ch->speed = 0.0f;
    character_attachTo(held, character_slotOf(ch));
}

static void command_route(Character* ch, const MessageBlock* block) {
    ch->routeTarget = (u8)character_waypointIndexOrNone(msg_extra(block, 1));
    // With the flag cleared and a target set, question 199 answers 0 until the flag is set again.
    ch->flagsC &= ~FLAGC_ROUTE_DONE;
    ch->routeStart = WAYPOINT_NONE;
    // The script is started last, when the new route is already in place.
    command_runScript(ch, msg_extra(block, 2));
}

static void command_freeOwned(Character* ch) {
    // ownerSlotPlus1 is 0 for a Character without an owner, so the comparison has to use the slot
    // plus 1.
    s32 self = character_slotOf(ch) + 1;
    for (s32 i = 0; i < CHARACTER_SEARCH_SLOTS; i++)
        if (characters[i].classId == CLASS_OWNED_STATE && characters[i].ownerSlotPlus1 == self)
            character_free(&characters[i], 0);
}

static void command_owner(Character* ch, const MessageBlock* block) {
    Character* owner = character_findById(msg_extra(block, 1));
    if (owner == nullptr) return;
    ch->ownerSlotPlus1 = (u8)(character_slotOf(owner) + 1);
    ch->carryPose = (u32)msg_extra(block, 2);
    // The flag is set only when a third extra was really sent and is 0; leaving it out changes
    // nothing.
    if (msg_extraCount() >= 3 && msg_extra(block, 3) == 0) ch->drawFlags |= OWNER_FLAG;
}

static void command_fadeView(Character* ch, const MessageBlock* block) {
    s32 p = ch->playerNumber;
    // A fade belongs to one player's view, so Characters without a player in the game are ignored.
    if (p > playerCountMinusOne || p >= playerCount) return;
    fade_start(msg_extra(block, 1), msg_extra(block, 2), msg_extra(block, 3), msg_extra(block, 4),
               (s8)msg_extra(block, 5), p);
}

// The operations that set a field from extra 1 and nothing else.
static bool command_simpleField(Character* ch, s32 op, s32 e1) {
    // Values are cut to the width of their field, so -1 ends up as 255 in a byte. An operation
    // listed here is finished before the switch in command_run sees it.
    switch (op) {
    case 11: ch->carriedBy = (u8)e1; return true;
    case 19: ch->guardTimer = (u8)e1; return true;
    case 24: ch->msgBytes[CHARACTER_MSG_OP24] = (u8)e1; return true;
    case 26: ch->msgBytes[CHARACTER_MSG_OP26] = (u8)e1; return true;
    case 41: ch->zoneIndex = (u8)e1; return true;
    case 45: ch->pathPoint = (u8)e1; return true;
    case 48: ch->reactionTimer = (u8)e1; return true;
    case 49: ch->reactionRuleSet = (u8)e1; return true;
    case 50: ch->lastVictim = (u8)e1; return true;
    case 55: ch->turnRates[0] = (u8)e1; return true;
    case 56: ch->scriptId = (u8)e1; return true;
    case 57: ch->pathDir = (u8)e1; return true;
    case 63: ch->displayBytes[1] = (u8)e1; return true;
    case 65: ch->lastGroundY = (float)e1; return true;
    case 73: ch->formIndex = (u8)e1; return true;
    case 79: ch->id = (u8)e1; return true;
    case 83: ch->displayBytes[0] = (u8)e1; return true;
    case 86: ch->ownerSlotPlus1 = (u8)e1; return true;
    case 87: ch->scriptWait = (s16)e1; return true;
    case 88: ch->msgBytes[CHARACTER_MSG_OP88] = (u8)e1; return true;
    case 104: ch->msgValues[0] = (u16)e1; return true;
    case 115: ch->classId = (u32)e1; return true;
    case 124: ch->msgBytes[CHARACTER_MSG_OP124] = (u8)e1; return true;
    // Stored one higher than sent, so that -1 becomes 0.
    case 125: ch->msgBytes[CHARACTER_MSG_OP125] = (u8)(e1 + 1); return true;
    case 129: ch->lastAttacker = (u8)e1; return true;
    case 131: ch->followScriptId = (u8)e1; return true;
    case 134: ch->sightRange = (u8)e1; return true;
    case 137: ch->msgValues[1] = (u16)e1; return true;
    case 142: ch->floorY = (float)e1; return true;
    case 12: case 13: ch->speed = msg_fixed(e1); return true;
    case 14: ch->velY = msg_fixed(e1); return true;
    case 15: ch->gravity = msg_fixed(e1); return true;
    case 21: ch->lateralSpeed = msg_fixed(e1); return true;
    case 22: ch->timeScale = msg_fixed(e1); return true;
    // The angle arrives with eight extra low bits, which are dropped: 0x400000 becomes 0x4000, a
    // quarter turn.
    case 18: ch->scriptHeading = (s16)(e1 >> 8); return true;
    }
    // Behaviour-record bytes (nothing without a behaviour record).
    static const struct { s16 op; s8 which; } brainBytes[] = {
        {40, BRAIN_MSG_OP40},   {69, BRAIN_MSG_OP69},   {71, BRAIN_MSG_OP71},   {81, BRAIN_MSG_OP81},
        {116, BRAIN_MSG_OP116}, {118, BRAIN_MSG_OP118}, {123, BRAIN_MSG_OP123}, {126, BRAIN_MSG_OP126},
        {132, BRAIN_MSG_OP132}, {140, BRAIN_MSG_OP140},
    };
    // A listed operation counts as known even when the Character has no behaviour record and
    // nothing is stored.
    for (const auto& row : brainBytes)
        if (row.op == op) {
            command_setBrainByte(ch, row.which, e1);
            return true;
        }
    return false;
}

// Runs one command; false when the operation is not in the table.
static bool command_run(Character* ch, s32 n, s32 op, MessageBlock* block) {
    s32 e1 = msg_extra(block, 1), e2 = msg_extra(block, 2), e3 = msg_extra(block, 3);
    // Some operations behave differently by the number of extras sent, not just by their values.
    s32 extras = msg_extraCount();
    if (command_simpleField(ch, op, e1)) return true;
    switch (op) {
    case 1: character_setBits(&ch->flagsC, e1, (u32)e2); return true;
    case 2: ch->flagsC |= FLAGC_8; return true;
    case 3: ch->flagsC &= ~FLAGC_8; return true;
    case 4: ch->flagsC |= FLAGC_10; return true;
    case 5: ch->flagsC |= FLAGC_1; return true;
    // Swaps bit 1 for bit 4 in one step; op 10 takes bit 4 away again.
    case 6: ch->flagsC = (ch->flagsC & ~FLAGC_1) | FLAGC_4; return true;
    case 7:
        // Made current before the drop, the same way command_runScript does it for a script.
        character_current = ch;
        character_currentSlot = character_slotOf(ch);
        character_dropCarried(ch);
        return true;
    case 8: command_position(ch, block); return true;
    case 9: {
        float at[3];
        if (character_waypointById(e1, at)) {
            ch->posX = at[0];
            ch->posY = at[1];
            ch->posZ = at[2];
        }
        return true;
    }
    case 10: ch->flagsC &= ~FLAGC_4; return true;
    case 16: {
        // The reverse of character_degreesOfHeading: 182.04445 units make one degree, so 90
        // degrees becomes 16384 less 0x4000, which is heading 0.
        s16 heading = (s16)(s32)(msg_fixed(e1) * 182.04445f - 0x4000);
        // The target is set along with the heading, so that the two agree and no turn is left
        // over.
        ch->heading = ch->headingTarget = heading;
        return true;
    }
    // Unlike op 16, this takes a heading in the game's own units, so no quarter turn is
    // subtracted.
    case 17: ch->heading = ch->headingTarget = (s16)(e1 >> 8); return true;
    case 20:
    case 53: command_runScript(ch, e1); return true;
    case 23:
        if (e1 == 0) charfx_stop23(ch);
        else charfx_start23(ch, 255);
        return true;
    case 25: {
        // A negative value is stored directly as a byte, -1 as 255. Anything else is a spawn index
        // that has to be turned into a slot, and an unknown one leaves the old target in place.
        if (e1 < 0) {
            ch->targetSlot = (u8)e1;
            return true;
        }
        s32 slot = character_slotOfSpawnIndex(e1);
        if (slot >= 0) ch->targetSlot = (u8)slot;
        return true;
    }
    // Only exactly 1 sets the bits here; any other value clears them, unlike op 1, where each
    // nonzero value sets.
    case 27: character_setBits(&ch->partBits, e1 == 1, (u32)e2); return true;
    case 28:
        ch->baseScaleX = msg_fixed(e1);
        ch->baseScaleY = msg_fixed(e2);
        ch->baseScaleZ = msg_fixed(e3);
        return true;
    case 29: ch->displayBytes[0] = ch->displayBytes[1] = ch->displayBytes[2] = e1 == 0 ? 0 : 255; return true;
    // Only the top bit changes; the lower seven keep their value.
    case 30: ch->visibility = (u8)((ch->visibility & 0x7F) | (e1 != 0 ? 0x80 : 0)); return true;
    case 31: character_setStartIndex(ch, e1 & MSG_ENTITY_MASK); return true;
    case 32:
        ch->health = (u8)e1;
        if (extras >= 2) player_setLevelStartValues(character_slotOf(ch), e2);
        return true;
    case 33: player_setStat(n, e1, e2); return true;
    case 34: command_parameters(ch, block, false); return true;
    case 35: command_parameters(ch, block, true); return true;
    case 36: command_expression(ch, e1); return true;
    case 37:
        ch->msgBytes[CHARACTER_MSG_EXPRESSION_HOLD] = (u8)e1;
        ch->lidFrame[1] = MOUTH_FRAME_HOLD;
        return true;
    case 38:
    case 39:
        // Op 38 marks message slot 0, op 39 slot 1, with the first extra.
        msgbox_markCharacter(character_slotOf(ch), op - 38, extras >= 1 ? e1 : 0);
        // Op 39 with a lone 0 also puts the behaviour state back to 0, if there is a behaviour
        // record.
        if (op == 39 && extras == 1 && e1 == 0 && ch->brain != nullptr) ch->brain->state = 0;
        return true;
    // Op 42 passes -1 as the last argument, where op 43 passes its third extra.
    case 42: character_hit(ch, e1, e2, -1); return true;
    case 43: character_hit(ch, e1, e2, e3); return true;
    case 44:
        character_attackAt(e1, msg_extra(block, 5), msg_extra(block, 6), 0, e2, e3, msg_extra(block, 4), nullptr);
        return true;
    case 46:
        if ((u32)e1 < 4) {
            // The flags are kept twice: the script's copy, which question 237 reads, and the one
            // handed to the input code. Both must be written together.
            script_controllerFlags[e1] = (u16)e2;
            input_setControllerFlags(e1, (u16)e2);
        }
        return true;
    case 47: command_child(ch, block); return true;
    case 51: script_setSharedFloat(e1, msg_fixed(e2)); return true;
    case 52: character_placeInFront(ch, block); return true;
    case 54:
        if (ch->brain != nullptr) ch->brain->behaviourFlags = (u8)(e1 ? ch->brain->behaviourFlags | e2 : ch->brain->behaviourFlags & ~e2);
        return true;
    case 112:
        // Does the same as op 54 with the two extras the other way round: bits first, then set or
        // clear.
        if (ch->brain != nullptr) ch->brain->behaviourFlags = (u8)(e2 ? ch->brain->behaviourFlags | e1 : ch->brain->behaviourFlags & ~e1);
        return true;
    case 58: character_setScale(ch, msg_fixed(e1), msg_fixed(e1)); return true;
    case 59:
        if (ch->brain == nullptr) return true;
        // Bits are only added here, and msgValue changes only when a second extra was sent.
        ch->brain->msgFlags |= (u16)e1;
        if (extras >= 2) ch->brain->msgValue = (u16)e2;
        return true;
    case 60: command_setBrainByte(ch, BRAIN_MSG_OP60, e1 != 0); return true;
    case 61:
        // Choice 0 hides everything except the parts in extra 2 and part 0: extra 2 of 6 leaves
        // bits 0, 1 and 2 clear. Choice 1 shows the given parts, and any other choice hides them.
        if (e1 == 0) ch->hiddenParts = ~((u32)e2 | 1);
        else character_setBits(&ch->hiddenParts, e1 != 1, (u32)e2);
        return true;
    case 62: character_setStatusMask(ch, e1, e2); return true;
    case 64: character_setBits(&ch->flagsB, e1, (u32)e2); return true;
    case 66:
        // Splits a 16-bit value, high byte first: 0x1234 is stored as 0x12 and 0x34.
        ch->msgBytes[CHARACTER_MSG_OP66] = (u8)(e1 >> 8);
        ch->msgBytes[CHARACTER_MSG_OP66 + 1] = (u8)e1;
        return true;
    case 67: command_spawnPoint(ch, e1, (s16)e2, (s16)e3, (s16)msg_extra(block, 4)); return true;
    case 68: {
        float at[3];
        if (character_waypointById(e2, at)) command_spawnPoint(ch, e1, at[0], at[1], at[2]);
        return true;
    }
    case 70:
        for (s32 i = 0; i < 3; i++) ch->msgBytes[CHARACTER_MSG_OP70 + i] = (u8)msg_extra(block, i + 1);
        return true;
    case 72:
        ch->attack = (u8)e1;
        ch->attackTimer = (float)e2;
        return true;
    case 74: character_setBaseExpression(ch, e1); return true;
    case 75: character_attachSet(ch, e1, 0, 1.0f); return true;
    case 76: character_detachSet(ch, e1); return true;
    case 77: {
        // Writes the same state word that question 234 reads back for this pair of extras.
        Attachment* a = attach_find(ch, e1, e2);
        if (a != nullptr) a->state[0] = e3;
        return true;
    }
    case 78: command_owner(ch, block); return true;
    case 80: {
        u8& field = ch->msgBytes[CHARACTER_MSG_OP80];
        // Only the bits in extra 2 change: a field of 0xF0 with mask 0x0F and value 0x05 becomes
        // 0xF5. Question 241 tests whether the low four are all set.
        field = (u8)((field & ~e2) | (e1 & e2));
        return true;
    }
    case 82:
    // Accepted without doing anything, so that the sender is told the operation is known.
    case 94: return true;
    // A second extra switches the fade from mode 1 to mode 2 and supplies its value.
    case 84: character_setFade(ch, extras >= 2 ? 2 : 1, e1, extras >= 2 ? e2 : 0, 0); return true;
    case 85: {
        s32 slot = character_slotOf(ch);
        if (slot < 4) {
            // The held flag goes into the script's copy and, together with the player's current
            // buttons, to the input code. Slots from 4 up have neither.
            script_controllerFlags[slot] |= CONTROLLER_FLAG_HELD;
            input_setControllerFlags(slot, (u16)(pad_players[slot].buttons | CONTROLLER_FLAG_HELD));
        }
        return true;
    }
    case 89: script_setRouteByte(e2, e1); return true;
    case 90: startPoint_respawnCharacter(ch, -1); return true;
    case 91: ch->routeTarget = (u8)character_waypointIndexOrNone(e1); return true;
    case 92: ch->routeStart = (u8)character_waypointIndexOrNone(e1); return true;
    case 93: ch->msgBytes[CHARACTER_MSG_ROUTE_NEXT] = (u8)character_waypointIndexOrNone(e1); return true;
    case 95: {
        float factor = (float)e1;
        // The factor can only be lowered here; a higher value is ignored.
        if (factor < ch->moveSpeedFactor) ch->moveSpeedFactor = factor;
        return true;
    }
    case 96: command_route(ch, block); return true;
    case 97:
        if (ch->brain == nullptr) return true;
        // -1 is stored as 0x8000. Together with 4 and 0x2000 it also fills the second value and
        // moves the behaviour to state 2. Sending 0x8000 itself, as mode_update does, leaves the
        // state alone.
        ch->brain->value97[0] = (u16)(e1 == -1 ? 0x8000 : e1);
        if (e1 == 4 || e1 == 0x2000 || e1 == -1) {
            ch->brain->value97[1] = ch->brain->value97[0];
            ch->brain->state = 2;
        }
        return true;
    case 98:
    case 99:
        if (ch->playerNumber < (u32)playerCount) {
            command_playerStat(ch, op == 98 ? 10 : 9, e1);
            // After stat 10 or 9 has changed, stat 6 is read and written out as the saved value,
            // so this line must follow the change.
            player_setStat(ch->playerNumber, PLAYER_STAT_SAVED_WRITE, player_getStat(ch->playerNumber, STAT_SAVED));
        }
        return true;
    case 100:
        command_playerStat(ch, 2, playerCount == 1 && (game_flags & GAME_FLAG_STAT_51) ? STAT_SINGLE_PLAYER_51 : e1);
        return true;
    case 101: command_playerStat(ch, 3, e1); return true;
    case 102: text_setAnchor(ch, e1); return true;
    case 103:
        // Places text in a grid of two columns, for three or more players: number 3 goes to x 160
        // and y 115.
        if (playerCountMinusOne >= 2)
            text_setPosition((e1 & 1) * TEXT_COLUMN_WIDTH + TEXT_COLUMN_LEFT, (e1 >> 1) * TEXT_ROW_HEIGHT);
        return true;
    case 105: startPoints_spread |= (u8)e1; return true;
    case 106:
    case 107:
        // With two extras, both operations set or clear the given bits by extra 1. With fewer, op
        // 106 sets bit 0 and op 107 clears it.
        if (extras >= 2) ch->drawFlags = (u8)(e1 ? ch->drawFlags | e2 : ch->drawFlags & ~e2);
        else if (op == 106) ch->drawFlags |= 1;
        else ch->drawFlags &= (u8)~1;
        return true;
    case 108:
        // Kind 9 is made of two attachments, 29 and 30, which have to be added and removed as a
        // pair; op 109 takes them off.
        if (e1 == 9) {
            character_attachSet(ch, 29, 0, 1.0f);
            character_attachSet(ch, 30, 0, 1.0f);
        } else if (e1 == 59) {
            character_attachSet(ch, 137, 0, 1.0f);
        }
        return true;
    case 109:
        if (e1 == 9) {
            character_detachSet(ch, 29);
            character_detachSet(ch, 30);
        }
        return true;
    case 110:
        if ((u32)e1 < 2) ch->lidFrame[e1] = (u8)(e2 + FACE_FRAME_BASE);
        return true;
    case 111:
        if (e1 == 0) ch->faceEyeSet = (u8)e2;
        else if (e1 == 1) ch->faceMouthSet = (u8)e2;
        return true;
    case 113:
        // The extras arrive as x, z, the distance range and then the angle range, while the helper
        // wants the angles first.
        character_placeAround(ch, (float)e1, (float)e2, (float)msg_extra(block, 5), (float)msg_extra(block, 6),
                              (float)e3, (float)msg_extra(block, 4), 0.0f);
        return true;
    case 114:
        // Without a behaviour record the target goes into the Character's own targetSlot instead.
        if (ch->brain != nullptr) ch->brain->target = (u8)e1;
        else ch->targetSlot = (u8)e1;
        return true;
    case 117: {
        // character_setBits works on 32-bit words and holdFlags has 16 bits, so the change is made
        // on a copy.
        u32 flags = ch->holdFlags;
        character_setBits(&flags, e1, (u32)e2);
        ch->holdFlags = (u16)flags;
        return true;
    }
    case 119:
        for (s32 i = 0; i < 3; i++) script_sharedValues[i] = (s16)msg_extra(block, i + 1);
        return true;
    case 120: command_special120(ch, block); return true;
    case 121: command_setBrainByte(ch, BRAIN_MSG_OP121, e1 != 0); return true;
    case 122: command_pickUp(ch, e1); return true;
    case 127:
        // Overwrites the first four bytes of the spawn record, so the new value outlasts this
        // Character.
        if (ch->spawnRecord != nullptr) *(u32*)ch->spawnRecord = (u32)e1;
        return true;
    case 128: character_respawnAs(ch, e1, e2, (float)e3 / 100.0f); return true;
    case 130: {
        // The last extra is in hundredths: 50 is passed on as 0.5.
        u16 option = game_optionWord;
        // The respawn runs with the option word at 0, and the old word is put back right after it.
        game_optionWord = 0;
        character_respawnPlayer(ch);
        game_optionWord = option;
        return true;
    }
    case 133: character_playerLifeLost(ch->playerNumber); return true;
    case 135: character_kill(ch, KILL_STYLE_A); return true;
    case 136: character_kill(ch, KILL_STYLE_B); return true;
    case 138:
        ch->tintMode = (u8)e1;
        ch->tintLevel = (u8)e2;
        ch->tintSpeed = (u8)e3;
        ch->tintColour = (u32)msg_extra(block, 4);
        ch->tintTimer = (u8)msg_extra(block, 5);
        return true;
    case 139: command_fadeView(ch, block); return true;
    case 141: command_freeOwned(ch); return true;
    }
    // Reaches msgCharacters_command as the answer 0, the same as for a Character that does not
    // exist.
    return false;
}

s32 msgCharacters_command(s32 n, s32 op, MessageBlock* block) {
    Character* ch = character_findBySpawnIndex(n);
    if (ch == nullptr) return 0;
    // Whatever a command does to the option word is undone afterwards, so no command can change it
    // for good.
    u16 option = game_optionWord;
    bool known = command_run(ch, n, op, block);
    game_optionWord = option;
    return known ? 1 : 0;
}

// ----------------------------------------------------------------- questions

static s32 ask_distanceToCharacter(const Character* ch, s32 index, s32 none) {
    Character* other = character_findBySpawnIndex(index);
    // The caller picks the answer for a missing Character: question 154 uses 32000, which reads as
    // far away, and question 189 uses 0.
    return other ? (s32)character_distanceTo(ch, other) : none;
}

static s32 ask_turnTowards(const Character* ch, const MessageBlock* block, bool vertical) {
    Character* other = character_findBySpawnIndex(msg_extra(block, 1));
    if (other == nullptr) return 0;
    float degrees;
    if (vertical) {
        // The angle of the other's height above or below, measured over the ground distance; it is
        // positive when the other stands higher.
        degrees = atan2f(other->posY - ch->posY, character_distanceTo(ch, other)) * (360.0f / 6.2831855f);
    } else {
        // The signed turn still needed, the short way round: facing 350 degrees with the other at
        // 10 gives -340, which becomes 20. A second extra of 1 asks for the size without the sign.
        degrees = character_wrap180(character_degreesTowards(other->posX - ch->posX, other->posZ - ch->posZ) -
                                    character_degreesOfHeading(ch->heading));
    }
    s32 answer = (s32)degrees;
    return msg_extra(block, 2) == 1 ? abs(answer) : answer;
}

static s32 ask_waypointDistance(const Character* ch, s32 index) {
    float at[3];
    // 255 and indexes past the table are answered with -1, so that callers can tell them from a
    // real distance.
    if (index == WAYPOINT_NONE || index >= waypointCount) return -1;
    waypoint_position(index, &at[0], &at[1], &at[2]);
    return (s32)character_groundDistance(ch, at[0], at[2]);
}

static s32 ask_routeLeft(const Character* ch) {
    if (ch->routeTarget == WAYPOINT_NONE) return 0;
    s32 next = ask_waypointDistance(ch, ch->msgBytes[CHARACTER_MSG_ROUTE_NEXT]);
    s32 last = ask_waypointDistance(ch, ch->routeTarget);
    if (next < 0 || last < 0) return -1;
    // Takes the greater of the two distances and adds the stored route length: 200 to the next
    // waypoint, 500 to the last and a length of 300 give 800.
    return (next > last ? next : last) + ch->routeLength;
}

static s32 ask_nextRouteTag(const Character* ch) {
    s32 next = ch->msgBytes[CHARACTER_MSG_ROUTE_NEXT];
    // Without a route the step has no goal and names the nearest waypoint.
    if (ch->routeTarget == WAYPOINT_NONE) next = waypoint_routeStep(0, 0, nullptr, nullptr, ch->posX, ch->posY, ch->posZ);
    // No waypoint is answered with -1, and a found one by its tag rather than its index.
    return next < 0 || next == WAYPOINT_NONE ? -1 : waypoint_tagOf(next);
}

static s32 ask_routeThrough(const MessageBlock* block) {
    // Extra 1 is not used. The route runs from extra 2 to the last extra, and waypoints named in
    // between have no effect on the answer.
    s32 count = msg_extraCount() - 1;
    if (count < 1) return -1;
    s32 from = waypoint_findById(msg_extra(block, 2));
    s32 to = waypoint_findById(msg_extra(block, count + 1));
    if (from == WAYPOINT_NONE || to == WAYPOINT_NONE) return -1;
    u8 goal = (u8)to;
    s32 next = waypoint_route(from, 1, 0, &goal, nullptr);
    return next < 0 ? -1 : waypoint_tagOf(next);
}

static s32 ask_lineOfSight(const Character* ch, s32 index) {
    Character* other = character_findBySpawnIndex(index);
    if (other == nullptr) return 0;
    s32 distance = (s32)character_distanceTo(ch, other);
    // The line runs 100 above both positions. If it is blocked, two Characters in the same height
    // band still get their distance; only a different band answers 0.
    if (collision_lineClear(ch->posX, ch->posY + 100.0f, ch->posZ, other->posX, other->posY + 100.0f, other->posZ))
        return distance;
    if (waypoint_bandOfHeight(ch->posY) == waypoint_bandOfHeight(other->posY)) return distance;
    return 0;
}

// Question 231: the first spawn-record point whose squared distance from
// the Character of extra 1 lies in the asked band.
static s32 ask_spawnPointInBand(Character* ch, const MessageBlock* block) {
    Character* other = character_findBySpawnIndex(msg_extra(block, 1));
    if (other == nullptr) return -1;
    // The limits are squared to compare with d2, in double because 50000 squared no longer fits 32
    // bits. Without extras the band runs from 0 up to a distance of 10000.
    double low = msg_extraCount() >= 2 ? (double)msg_extra(block, 2) * msg_extra(block, 2) : 0.0;
    double high = msg_extraCount() >= 3 ? (double)msg_extra(block, 3) * msg_extra(block, 3) : 100000000.0;
    s32 count = character_spawnPointCount(ch);
    for (s32 i = 0; i < count; i++) {
        s16* point = character_spawnPoint(ch, i);
        if (point == nullptr) break;
        double dx = point[0] - other->posX, dz = point[2] - other->posZ;
        double d2 = dx * dx + dz * dz;
        // The lower limit belongs to the band, the upper one does not.
        if (d2 >= low && d2 < high) return i;
    }
    return -1;
}

static s32 ask_stateClass(const Character* ch) {
    if (ch->brain == nullptr) return 0;
    // Sorts the behaviour states into classes 1 to 3; a state that is not listed gives 0, as does
    // a missing behaviour record.
    switch (ch->brain->state) {
    case 3: case 9: case 21: return 2;
    case 20: case 22: case 24: case 35: case 36: case 55: case 56: case 57: case 63: case 65: return 1;
    case 33: case 34: return 3;
    }
    return 0;
}

static s32 ask_pointTowards(const Character* ch, const MessageBlock* block) {
    float x = (float)msg_extra(block, 1), z = (float)msg_extra(block, 2), radius = (float)msg_extra(block, 3);
    float dx = x - ch->posX, dz = z - ch->posZ;
    float d = sqrtf(dx * dx + dz * dz);
    // A point beyond the radius is pulled back onto it along the same line: at distance 500 with
    // radius 100, a dx of 300 shrinks to 60. The second test keeps a zero distance out of the
    // division.
    if (d > radius && d > 0.0f) {
        x = ch->posX + dx * radius / d;
        z = ch->posZ + dz * radius / d;
    }
    return character_packXZ(x, z);
}

static s32 ask_spawnPoint(Character* ch, s32 n, bool height) {
    s16* point = character_spawnPoint(ch, n);
    if (point == nullptr) return 0;
    return height ? point[1] : character_packXZ(point[0], point[2]);
}

static s32 ask_brainByte(const Character* ch, s32 which) { return ch->brain ? ch->brain->msgBytes[which] : 0; }

static s32 ask_run(Character* ch, s32 n, s32 op, MessageBlock* block) {
    s32 e1 = msg_extra(block, 1);
    switch (op) {
    case 145: return ch->scriptId;
    case 146: return ch->scriptWait;
    case 147: return ch->health;
    case 148: return ch->carriedBy != 0;
    case 149: {
        s32 slot = character_slotOfSpawnIndex(e1);
        return slot >= 0 && ch->carrying == slot + CARRY_SLOT_BASE;
    }
    case 150: return ch->liquidState == 1;
    case 151: return character_packXZ(ch->posX, ch->posZ);
    case 152: return (s16)(s32)ch->posY;
    case 153: {
        Character* other = character_findBySpawnIndex(e1);
        return other != nullptr && character_distanceTo(ch, other) < (float)msg_extra(block, 2);
    }
    case 154: return ask_distanceToCharacter(ch, e1, NO_CHARACTER_DISTANCE);
    case 155: return (s32)character_groundDistance(ch, (float)e1, (float)msg_extra(block, 2));
    case 156: {
        Character* other = character_findBySpawnIndex(e1);
        if (other == nullptr) return 0;
        // Degrees are answered with 16 fraction bits, so 90 degrees is 5898240.
        return (s32)(character_degreesTowards(other->posX - ch->posX, other->posZ - ch->posZ) * 65536.0f);
    }
    case 157:
        return (s32)(character_degreesTowards((float)e1 - ch->posX, (float)msg_extra(block, 2) - ch->posZ) * 65536.0f);
    case 158: {
        // Compares squares in 64 bits, as a difference of 50000 would already overflow 32. A point
        // exactly on the radius counts as outside.
        s64 dx = (s64)(s32)ch->posX - e1, dz = (s64)(s32)ch->posZ - msg_extra(block, 2);
        s64 r = msg_extra(block, 3);
        return dx * dx + dz * dz < r * r;
    }
    case 159: return (s32)ch->timeScale;
    case 160: return ch->moveMode;
    case 161: return ch->msgBytes[CHARACTER_MSG_OP70];
    case 162: return ch->brain != nullptr && ch->brain->idleMode != 0;
    case 163: return (ch->flagsC & FLAGC_40) != 0;
    case 164: return ch->heading;
    // The stat kind sits in the upper half of the extra: 0x00040000 asks for kind 4.
    case 165: return player_getStat(n, (s16)((u32)e1 >> 16));
    case 166: return ch->lastGroundY > ch->posY + 150.0f;
    case 167: return character_getStartIndex(ch) | 0xD000;
    case 168: return ch->reactionTimer != 0;
    case 169: return ch->brain ? ch->brain->actionBase : 0;
    case 170:
    case 212: return ch->brain ? ch->brain->state : 0;
    case 171: return ch->brain ? ch->brain->specialAction : 0;
    case 172: {
        s32 count = msg_extraCount();
        if (count <= 0) return 0;
        s32 zone = zone_anyOfListHolds(character_slotOf(ch), count, block->extra);
        // A zone is answered with its target tag, so that zone 0 differs from the plain 0 for
        // none.
        return zone < 0 ? 0 : MSG_TARGET_ZONE | (zone & MSG_ENTITY_MASK);
    }
    case 173: return ch->zoneIndex;
    case 174: return (s32)ch->speed;
    case 175:
        // A held face wins over a running one: 2 means held, 1 an expression is showing, 0
        // neither.
        if (ch->msgBytes[CHARACTER_MSG_EXPRESSION_HOLD]) return 2;
        return ch->expression != 0 ? 1 : 0;
    case 178: return (s32)script_getParameter(ch, PARAMETER_RAW_FIRST + e1);
    case 179: return (s32)(character_degreesOfHeading(ch->heading) * 65536.0f);
    case 180: return ch->lastVictim;
    case 181: {
        // Bit 0x80 marks the low seven bits as a slot, so 0x83 means slot 3. Without it, or with a
        // slot out of range, the answer is 0xFFFF.
        if (!(ch->lastVictim & 0x80)) return 0xFFFF;
        u32 slot = ch->lastVictim & 0x7F;
        return slot < (u32)CHARACTER_SLOTS ? (s32)characters[slot].classId : 0xFFFF;
    }
    case 182: return frontend_takeMatchPending(character_slotOf(ch));
    case 184: return (s8)ch->formIndex;
    case 185: return ask_spawnPoint(ch, e1, false);
    case 186: return ask_spawnPoint(ch, e1, true);
    case 187: {
        u32 owner = ch->ownerSlotPlus1;
        // The field holds the owner's slot plus 1, so 0 means no owner and is answered with -1.
        return owner == 0 || owner > (u32)CHARACTER_SLOTS ? -1 : characters[owner - 1].spawnIndex;
    }
    case 188: return ch->carrying;
    case 189: return ask_distanceToCharacter(ch, e1, 0);
    case 190: return (s32)ch->velY;
    case 191: return (s32)(ch->heightAboveGround * 65536.0f);
    case 192: return ask_brainByte(ch, BRAIN_MSG_OP71);
    case 193: return ask_brainByte(ch, BRAIN_MSG_OP132);
    case 194: return ch->id;
    case 195: return (s32)ch->flagsA;
    case 196: return (s32)ch->flagsC;
    case 197: return ch->displayBytes[0];
    case 198: return ch->playerNumber < (u32)playerCount ? player_getStat(n, STAT_SAVED) : 0;
    // Having no route target counts as having arrived.
    case 199: return ch->routeTarget == WAYPOINT_NONE ? 1 : (ch->flagsC & FLAGC_ROUTE_DONE) != 0;
    case 200: return ask_routeLeft(ch);
    case 201: return waypoint_bandOfHeight(ch->posY);
    case 202: return ask_nextRouteTag(ch);
    case 203: return ask_lineOfSight(ch, e1);
    case 204: {
        Placement* placement = placement_findContaining(-1, -1, ch->posX, ch->posY, ch->posZ);
        return placement == nullptr ? -1 : (s32)(placement - placement_records);
    }
    case 205: return ask_turnTowards(ch, block, false);
    case 206: return ask_turnTowards(ch, block, true);
    case 207: return ask_routeThrough(block);
    case 208: {
        float at[3];
        if (!character_waypointById(e1, at)) return NO_WAYPOINT_DISTANCE;
        return (s32)character_groundDistance(ch, at[0], at[2]);
    }
    case 209:
    case 210: {
        u16 bit = op == 209 ? MOVE_FLAG_100 : MOVE_FLAG_200;
        s32 answer = (ch->moveFlags & bit) != 0;
        // Asking clears the flag, so a second question gets 0 until the flag is set again.
        ch->moveFlags &= (u16)~bit;
        return answer;
    }
    case 211: return ask_stateClass(ch);
    case 213: return frontend_getSetupFlag();
    case 214: return frontend_matchQuery();
    case 215:
        if (ch->lastGroundY > ch->posY + 600.0f) return ch->liquidSurfaceY == -10000.0f;
        return 0;
    case 216: return ch->liquidState;
    case 217:
    case 243: return ch->kindMode == 2;
    case 218: return (s32)ch->floorY;
    case 219: {
        s32 index = e1 == 1 ? ch->routeTarget : ch->routeStart;
        if (index == WAYPOINT_NONE) return 255;
        s32 tag = waypoint_tagOf(index);
        return tag < 0 ? 255 : tag;
    }
    case 220:
        if (ch->brain == nullptr || !ch->brain->targetFlag) return 0;
        // The added 0x80 keeps a target in slot 0 apart from the 0 that means no target.
        return ch->brain->target | 0x80;
    case 221: return ch->brain ? (s8)ch->brain->aimStance : 0;
    case 222: return character_slotOf(ch);
    case 223: return ch->brain ? (s8)ch->brain->msgBytes[BRAIN_MSG_OP118] : 0;
    case 224: return (s32)(ch->scaleY * 65536.0f);
    case 225: return ch->guardTimer;
    case 226: return ask_brainByte(ch, BRAIN_MSG_OP121);
    case 227: return character_playerDeathFlags[0];
    case 228: return character_playerDeathFlags[1];
    case 229: return ch->lastAttacker;
    case 230: {
        u32 slot = ch->lastAttacker;
        // The attacker is forgotten once asked, whatever the answer, so question 229 gives 0 after
        // this one.
        ch->lastAttacker = 0;
        if (slot == 0 || slot > (u32)CHARACTER_SLOTS) return 0;
        return characters[slot - 1].kind == (u32)e1;
    }
    case 231: return ask_spawnPointInBand(ch, block);
    case 232: return ch->animId;
    case 233: return ch->brain ? ch->brain->jumpLock : 0;
    case 234: {
        Attachment* a = attach_find(ch, e1, msg_extra(block, 2));
        return a != nullptr ? a->state[0] : 0;
    }
    case 235: return ask_pointTowards(ch, block);
    case 236: return ch->brain ? ch->brain->deathState : 0;
    case 237: return (u32)n < 4 ? script_controllerFlags[n] : 0;
    case 238: {
        float offset[3];
        math_polarOffset(offset, (s16)(ch->heading + 0x8000), 0.0f, (float)e1);
        return character_packXZ(ch->posX + offset[0], ch->posZ + offset[2]);
    }
    case 239: return (s32)ch->classId;
    case 240: return frontend_matchTableByte(ch->msgBytes[CHARACTER_MSG_OP24]);
    case 241: return (ch->msgBytes[CHARACTER_MSG_OP80] & 15) == 15;
    case 242: {
        u32 carried = ch->carrying;
        // Undoes the offset of 100 from command_pickUp: 103 is slot 3. Values outside the slot
        // range answer 0 and never index the array.
        if (carried < (u32)CARRY_SLOT_BASE || carried - CARRY_SLOT_BASE >= (u32)CHARACTER_SLOTS) return 0;
        return MSG_TARGET_CHARACTER | characters[carried - CARRY_SLOT_BASE].spawnIndex;
    }
    }
    return 0;
}

s32 msgCharacters_ask(s32 n, s32 op, MessageBlock* block) {
    // These three have to be answered before the lookup below, because a missing Character is a
    // meaningful case for them and would otherwise give 0.
    switch (op) {
    case 183: return character_findSpawnRecord(n & CHARACTER_ID_MASK);
    case 176: return character_findBySpawnIndex(n) == nullptr;
    case 177: {
        Character* ch = character_findBySpawnIndex(n);
        // A Character that is gone gives the same answer as one of class 39 or 8.
        return ch == nullptr || ch->classId == CLASS_CORPSE || ch->classId == CLASS_MISSING;
    }
    }
    Character* ch = character_findBySpawnIndex(n);
    if (ch == nullptr) return 0;
    return ask_run(ch, n, op, block);
}
