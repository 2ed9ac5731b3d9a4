// Level callbacks reached through the game's shared tables (level rules, level effect hooks, timed-task handlers,
// small effect presets) and the small level routines that level set-up and character code call.

#include "game/core/math_trig.h"
#include "game/levels/level_callbacks.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "game/core/math_vec.h"
#include "game/Effects/CharShock/charshock.h"
#include "game/Effects/fxsprite.h"
#include "game/Effects/Blood/blood.h"
#include "game/Effects/Light/light.h"
#include "game/objects/frame_blocks.h"
#include "game/objects/jointfx.h"
#include "game/characters/character.h"
#include "game/characters/character_slots.h"
#include "game/objects/moneyfx.h"
#include "game/characters/hit.h"
#include "game/characters/character_spawn.h"
#include "game/characters/character_face.h"
#include "game/characters/character_look.h"
#include "game/characters/character_fade.h"
#include "game/characters/character_route.h"
#include "game/characters/character_status.h"
#include "game/characters/character_death.h"
#include "game/characters/character_motion.h"
#include "game/core/geometry.h"
#include "game/core/math_interp.h"
#include "port/port_calltrace.h"
#include "game/core/object.h"
#include "game/core/placement_geometry.h"
#include "game/core/timed_task.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/flow/message.h"
#include "game/levels/effect_presets.h"
#include "game/levels/glare.h"
#include "game/levels/level_state.h"
#include "game/levels/deform.h"
#include "game/levels/level_link_state.h"
#include "game/levels/player_stats.h"
#include "game/levels/level_resets.h"
#include "game/levels/tether.h"
#include "game/levels/waypoint.h"
#include "game/levels/prop_hooks.h"
#include "game/levels/level_env.h"
#include "game/levels/placement.h"
#include "game/levels/prop_find.h"
#include "game/levels/prop_passes.h"
#include "game/player/player_record.h"
#include "game/sound/sound_character.h"
#include "game/sound/sound_effects.h"
#include "port_fpu.h"
#include "port_ram.h"

// Eases three panel brightnesses toward targets picked by player 0's zone, times distant sounds,
// advances scroll counters, tests prop contacts that kill character 0, switches light groups off,
// and starts timed tasks, sprites and joint effects. What must last from call to call sits in the
// globals below or in the data block of a task or sprite, read as pointers or floats at fixed
// places. Writer and reader of such a block must agree on its layout: the traveller spawner stores
// four floats that fxsprite_travel then uses up. The panel rule steps its springs before it sends
// the alphas, so the props get this frame's values.
GAME_BSS float level_panelLights[3];
GAME_BSS float level_panelVelocities[3];
GAME_BSS s32 level_scrollCounters[4];
// Ticks until the zones are tested again. It is a byte, so the longest reload, 255, just fits.
GAME_BSS u8 level_distantCountdown;

enum : s32 {
    PANEL_ZONE = 61,
    PANEL_QUERY_INSIDE = 6,
    PANEL_PROP_COMMAND_ALPHA = 18,
    PANEL_DIM = 64,
    PANEL_FULL = 255,
    // The prop id is ORed into the low bits: prop 245 (0xF5) is addressed as 0x30F5.
    MSG_TARGET_PROP = 0x3000,
};

enum : u32 {
    PANEL_FLAGS_INSIDE = 0x80021000,
    PANEL_FLAG_OUTSIDE = 0x8,
};

// A map without a case of its own gets 5.
s32 level_modeForMap() {
    switch (game_currentMap) {
    case 40: return 6;
    case 0:
    case 44:
    case 55: return 2;
    }
    return 5;
}

static bool level_player0In(s32 zone) {
    return msg_ask(1, MSG_TARGET_ZONE | zone, PANEL_QUERY_INSIDE, MSG_TARGET_PLAYER | 0) != 0;
}

// The springs run whether or not the player is in the zone, so a dimmed panel eases back to 255
// after the player leaves instead of jumping.
void level_rulePanelLights(Player* player) {
    float targets[3] = {PANEL_FULL, PANEL_FULL, PANEL_FULL};
    if (level_player0In(PANEL_ZONE)) {
        player->cameraFlags[0] |= PANEL_FLAGS_INSIDE;
        // At most one channel is dimmed, and the order decides: 67 wins over 68, and 68 over 69.
        // In zones 61 and 68 the targets are 255, 64, 255; in 61 alone all three stay at 255.
        if (level_player0In(67)) targets[0] = PANEL_DIM;
        else if (level_player0In(68)) targets[1] = PANEL_DIM;
        else if (level_player0In(69)) targets[2] = PANEL_DIM;
    } else {
        player->cameraFlags[0] = (player->cameraFlags[0] & ~PANEL_FLAGS_INSIDE) | PANEL_FLAG_OUTSIDE;
    }
    for (s32 k = 0; k < 3; k++)
        math_springStep(&level_panelLights[k], &level_panelVelocities[k], targets[k], 4.0f, 6.0f, player->frameTime);
    level_sendPanelAlphas();
}

// Each channel drives one prop in either row: channel 0 goes to props 245 and 250, channel 1 to
// 244 and 249, channel 2 to 243 and 248.
void level_sendPanelAlphas() {
    static const s32 props[2][3] = {{245, 244, 243}, {250, 249, 248}};
    for (const auto& row : props)
        for (s32 k = 0; k < 3; k++) {
            float f = level_panelLights[k];
            u32 bits;
            memcpy(&bits, &f, sizeof bits);
            // The range test comes before the cast because converting a negative or too large
            // float to an unsigned integer is undefined in C++. A NaN fails both comparisons and
            // also gives 0.
            u32 converted = f >= 0.0f && f < 4294967296.0f ? (u32)f : 0;
            u32 value = port_fpu_fix_u32_from_f32(converted, bits) & 0xFF;
            msg_command(1, MSG_TARGET_PROP | row[k], PANEL_PROP_COMMAND_ALPHA, (s32)value);
        }
}

void levelfx_distantSounds() {
    static const s32 zones[LEVEL_DISTANT_ZONES] = {21, 26, 27, 28, 29, 32};
    // Done ahead of the early returns, so the curves advance on every call, even while the
    // countdown runs.
    deformCurve_updateAll();
    if (level_distantCountdown != 0) {
        s32 left = level_distantCountdown - (s32)game_frameTicks;
        // Clamped while still signed: with 1 tick left and a frame of 3, the -2 would become 254
        // as a byte and start a long new wait.
        level_distantCountdown = (u8)(left < 0 ? 0 : left);
        return;
    }
    s32 zone = -1;
    // The first matching zone in table order wins, so the order matters where zones overlap.
    for (s32 z : zones)
        if (zone_query(0, MSG_TARGET_ZONE | z) != 0) {  // 0 answers "inside"
            zone = z;
            break;
        }
    if (zone < 0) return;
    // Reloads with 128 to 255 ticks before the placement is checked, so a zone without a record
    // still costs a full wait.
    level_distantCountdown = (u8)(128 + port_traced_random_next() % 128);
    s32 sound = 108 + (s32)(port_traced_random_next() % 3);
    // The zone number is also the index of its placement record, whose position places the sound.
    if (placement_records == nullptr || zone >= placement_count) return;
    const Placement* p = &placement_records[zone];
    sound_playAt(sound, 24000, 0, 0, 0, p->x, p->y, p->z, 800, 1500);
}

void levelfx_scrollAndHazards() {
    static const s32 rates[4] = {40, -66, -8, 92};
    s32 t = (s32)game_frameTicks;
    // Runs before the death check, so the counters go on after the character has died. A frame of
    // 2 ticks adds 80, -132, -16 and 184.
    for (s32 k = 0; k < 4; k++) level_scrollCounters[k] += rates[k] * t;
    Character* ch = &characters[0];
    // Only a non-zero death state ends the call here; a character without a brain is still tested
    // against the props.
    if (ch->brain != nullptr && ch->brain->deathState != 0) return;
    for (s32 id : {250, 249, 248}) {
        Prop* prop = prop_findById(id);
        if (prop == nullptr || !prop_isTouchedBy(prop, 0)) continue;
        charShock_killCharacter(ch);
        sound_playOnCharacter(LEVEL_SHOCK_SOUND, ch, 0x7FFF, 200, 700);
    }
    Prop* plate = prop_findById(LEVEL_PROP_SHOCK_PLATE);
    if (plate != nullptr && prop_isTouchedBy(plate, 0)) {
        sound_playOnCharacter(LEVEL_SHOCK_SOUND, ch, 0x7FFF, 200, 700);
        blood_sprayFromCharacter(ch, 1, 1, 1, 1, 0, OBJECT_NO_OWNER, 1);
        character_makeCorpse(ch);
        character_kill(ch, 6);
    }
}

// Each row pairs a light id with a class-3 id, and a group outside 0 to 7 is ignored. The ids
// cannot be computed from the group, because rows 2 and 3 and rows 6 and 7 are out of sequence:
// group 2 is light 26 with 5, group 3 is light 25 with 4.
void lightGroup_switchOff(s32 group) {
    static const u8 groups[LEVEL_LIGHT_GROUPS][2] = {{23, 2}, {24, 3}, {26, 5}, {25, 4},
                                                     {27, 6}, {28, 7}, {30, 9}, {29, 8}};
    if (group < 0 || group >= LEVEL_LIGHT_GROUPS) return;
    light_sendMessage(groups[group][0], LEVEL_MSG_LIGHT_OFF, 0);
    objClass3_broadcast(groups[group][1], LEVEL_MSG_LIGHT_OFF);
}

// The task argument is ignored; it is there to fit the handler signature. Groups 0 to 3 reach
// lights 23, 24, 26 and 25.
void lightGroups_switchOffFirstFour(TimedTask*) {
    for (s32 g = 0; g < 4; g++) lightGroup_switchOff(g);
}

// Kills the up to three objects named by the first three data words.
static void task73_killHeld(TimedTask* task) {
    ObjectHeader* const* held = (ObjectHeader* const*)task->data;
    for (s32 k = 0; k < 3; k++)
        if (held[k] != nullptr) object_kill(held[k]);
}

// The held objects go first, because the pointers to them are in the task's own data.
void task73_kill(TimedTask* task) {
    task73_killHeld(task);
    task_kill(task);
}

// Differs from the kill only in its last step, task_free; the held objects still go through
// object_kill.
void task73_delete(TimedTask* task) {
    task73_killHeld(task);
    task_free(task);
}

// The cast relies on a task beginning with an object header. Other messages are ignored.
void task73_onMessage(TimedTask* task, void*, s32 message) {
    if (message == LEVEL_TASK73_KILL) object_kill((ObjectHeader*)task);
}

// A small preset: a task of 300 ticks whose update handler runs the effect
// with the floats it is given.
static void smallPreset_start(s32 update, s32 kind, const float* data, s32 count) {
    TimedTask* task = task_create(300, -1, update, -1, 0, kind, (u32)count * 4, 255, 1);
    // The floats are copied because callers pass local arrays that end with their call. The block
    // is sized from the same count, so 3 floats take 12 bytes.
    if (task != nullptr) memcpy(task->data, data, (u32)count * 4);
}

void smallPreset_task71() {
    const float data[3] = {50.0f, 50.0f, 0.0f};
    smallPreset_start(71, 0, data, 3);
}

void smallPreset_task30() {
    const float data[8] = {50.0f, 50.0f, 50.0f, 50.0f, 50.0f, 50.0f, 0.0f, 0.0761f};
    smallPreset_start(30, 65, data, 8);
}

void smallPreset_task72() {
    const float data[3] = {50.0f, 50.0f, 0.0f};
    smallPreset_start(72, 0, data, 3);
}

// Only the value 1 turns the limit on. The eye height loses its fraction before the comparison:
// with a limit of 100, 100.9 is not above it, but 101.0 is.
s32 level_isAboveHeightLimit() {
    if (level_descriptor == nullptr || level_descriptor->hasHeightLimit != 1) return 0;
    Player* p = player_get(0);
    return level_descriptor->heightLimit < (s32)p->eye[1];
}

s32 fxsprite_travel(FxSprite* s) {
    float* data = (float*)s->extra;  // velocity x, y, z, travel time
    s->t.position.x += data[0] * game_frameTime;
    s->t.position.y += data[1] * game_frameTime;
    s->t.position.z += data[2] * game_frameTime;
    // Time is taken off after the move, so the sprite still moves on its last call. With 0.5 left
    // and a frame time of 1 it moves, falls to -0.5 and returns 0.
    data[3] -= game_frameTime;
    return data[3] >= 0.0f;
}

// The traveller's template: a large sprite that never ages by itself (its
// travel time ends it).
static void traveller_template(FxSpriteTemplate* t, s32 sprite, const Vec3f* from) {
    // Zeroes the template fields that are not set below.
    memset(t, 0, sizeof *t);
    t->spriteId = (u8)sprite;
    t->renderPreset = 0x03;
    t->combinePreset = 0x3B;
    t->life = 300;
    t->halfWidth = 706.0f;
    t->halfHeight = 706.0f;
    t->position = *from;
    t->scale = {1.0f, 1.0f, 1.0f};
    t->flags = 0x065C0000;
    t->alpha = 0xFF;
    t->brightness = 0xFF;
    t->primMode = 0x00;
    t->envMode = 0x07;
    t->fadeStart = 1;
    t->fadeRate = 0xFF;
}

void levelTask_spawnTravellers(TimedTask* task) {
    TravellerTask* d = (TravellerTask*)task->data;
    d->countdown = (s16)(d->countdown - (s16)game_frameTicks);
    // The count has to pass below zero, so a task at exactly 0 waits for the next call.
    if (d->countdown >= 0) return;
    s32 sprite = (port_traced_random_next() & 1) ? TRAVELLER_SPRITE_SLOW : TRAVELLER_SPRITE;
    Vec3f a, b;
    placement_randomPoint(d->from, &a);
    placement_randomPoint(d->to, &b);
    Vec3f dir = {b.x - a.x, b.y - a.y, b.z - a.z};
    float length = sqrtf(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
    // Two equal points leave the direction at zero and avoid a division by zero; the travel time
    // is then 0 as well.
    if (length > 0.0f) dir = {dir.x / length, dir.y / length, dir.z / length};
    float speed = 25.0f + 30.0f * port_traced_random_float();
    // A random draw of 0.5 gives speed 40, or 7.2 for the slow sprite.
    if (sprite == TRAVELLER_SPRITE_SLOW) speed *= 0.18f;
    FxSpriteTemplate t;
    traveller_template(&t, sprite, &a);
    FxSprite* s = fxsprite_createWhite(&t, TRAVELLER_UPDATE, -1, -1, TRAVELLER_BUILDER, 0, TRAVELLER_DATA_BYTES,
                                       task->ownerTag, task->list);
    if (s != nullptr) {
        float* data = (float*)s->extra;  // velocity x, y, z, travel time
        data[0] = dir.x * speed;
        data[1] = dir.y * speed;
        data[2] = dir.z * speed;
        // Time is distance over speed, so the sprite covers the line from a to b: 800 units at
        // speed 40 take 20, and fxsprite_travel counts that down.
        data[3] = length / speed;
    }
    // Set even when no sprite could be created, so a failure waits out a full interval instead of
    // trying again on the next call.
    d->countdown = (s16)(200 + port_traced_random_next() % 201);
}

void levelfx_stopEffect10() { port_left_out("levelfx_stopEffect10"); }
void levelRule16(Player*, s32, u32*) { port_left_out("levelRule16"); }

// ---- Builder 38 and the joint effect of handler 53 ----

enum : s32 {
    LOOKING_UP_DEGREES = 5,
    JOINT_EFFECT_SKIPPED_MAP = 24,
    JOINT_EFFECT_TIMER = 300,
    JOINT_EFFECT_TYPE = 2,
    JOINT_EFFECT_OWNER_NONE = 255,
};

// Tested for each view by itself, so the same sprite can be built in one view and give null in
// another. The pitch is converted from radians: 0.08 is about 4.6 degrees and gives null, 0.09 is
// about 5.2 and is built.
void* fxsprite_buildWhenLookingUp(FxSprite* s, s32 view) {
    if (playerRecords == nullptr) return nullptr;
    const float pitch = player_get(view)->viewAngles[1] * MATH_RAD_TO_DEG;
    if (pitch < (float)LOOKING_UP_DEGREES) return nullptr;
    return fxsprite_buildRotated(s, view);
}

void charfx53_startJointEffect(Character* ch) {
    if (game_currentMap == JOINT_EFFECT_SKIPPED_MAP) return;
    JointFxParams p;
    // Clears the fields not set below, since a local record starts with undefined contents.
    memset(&p, 0, sizeof p);
    p.character = ch;
    p.characterId = ch->id;
    p.timer = JOINT_EFFECT_TIMER;
    p.flags = 0;
    p.type = JOINT_EFFECT_TYPE;
    jointfx_create(&p, 0, JOINT_EFFECT_OWNER_NONE, 1);
}

void* preset_spawnPartModel(u32) {
    port_left_out("preset_spawnPartModel");
    return nullptr;
}

// The level's hook for the light effect of preset 16 (its steps are not
// given): beside the other level callbacks, apart from the presets.
void levelFx_onLightA(LightEffect*) { port_left_out("levelFx_onLightA"); }
