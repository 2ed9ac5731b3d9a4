#include "actions_fakes.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/Effects/FlatEffect/flatfx.h"
#include "game/Effects/Ambient/ambient.h"
#include "game/objects/burst_family.h"
#include "game/objects/spritefx.h"
#include "game/objects/splat_events.h"
#include "game/characters/character_effect_presets.h"
#include "game/characters/character_event_fields.h"
#include "game/characters/character_face.h"
#include "game/characters/character_kinds.h"
#include "game/characters/character_fade.h"
#include "game/characters/character_slots.h"
#include "game/characters/character_sounds.h"
#include "game/characters/character_spawn.h"
#include "game/characters/character_tint.h"
#include "game/objects/moneyfx.h"
#include "game/characters/character_look.h"
#include "game/characters/character_route.h"
#include "game/characters/character_status.h"
#include "game/characters/character_death.h"
#include "game/characters/character_motion.h"
#include "game/characters/hit.h"
#include "game/collision/collision_ground.h"
#include "game/core/geometry.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/cast.h"
#include "game/levels/effect_objects.h"
#include "gfx/gfx_dl.h"
#include "port.h"
#include "game/particles/lighting.h"
#include "game/particles/charfx.h"
#include "game/particles/charfire.h"
#include "game/particles/charkind.h"
#include "game/particles/particle_presets.h"
#include "game/player/action.h"
#include "game/player/camera_quake.h"
#include "game/player/player_state.h"
#include "game/sound/sound_character.h"
#include "game/sound/sound_effects.h"
#include "game/sound/speech.h"
#include "support/game_run.h"

namespace player_actions_test {

std::vector<std::string> calls;
s32 spawnSlotPlus1;

static void record(const char* format, ...) __attribute__((format(printf, 1, 2)));
static void record(const char* format, ...) {
    char text[200];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    calls.push_back(text);
}

std::vector<std::string> soundsQueued() {
    std::vector<std::string> out;
    for (s32 i = 0; i < sound_requestCount; i++) {
        const SoundRequest& r = sound_requests[i];
        if (r.flags & SOUND_REQ_DROPPED) continue;  // stopped
        const char* channel = (r.key & SOUND_KEY_CHANNEL_A) ? "soundA" : (r.key & SOUND_KEY_CHANNEL_B) ? "soundB" : "at";
        char text[120];
        snprintf(text, sizeof text, "%s %d slot%d %d %d %d", channel, r.id, character_slotOf((Character*)(uintptr_t)r.owner),
                 r.volume, r.near, r.far);
        out.push_back(text);
    }
    return out;
}

s32 soundSlotPlaying(s32 id) {
    for (const SoundSlot& slot : sound_slots)
        if (slot.handle != 0 && slot.id == id) return slot.handle;
    return 0;
}

std::vector<std::string> callsOf(const char* prefix) {
    std::vector<std::string> out;
    for (const std::string& c : calls)
        if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
}

void Fixture::setUp() {
    setenv("PORT_SOFT_STUBS", "1", 1);
    game_test_fresh_heap();
    for (Character& c : characters) character_reset(&c);
    memset(character_eventFields, 0, sizeof(CharacterEventFields) * CHARACTER_SLOTS);
    memset(brains, 0, sizeof brains);
    calls.clear();
    sound_reset();
    character_clearKindTables();
    // The player records the camera quake reads (no behaviour: alive).
    static u8 records[4 * PLAYER_RECORD_SIZE];
    memset(records, 0, sizeof records);
    playerRecords = records;
    for (s32 p = 0; p < 4; p++) player_resetQuake(p);
    speech_lastLine = -1;
    spawnSlotPlus1 = 0;
    playerCount = 1;
    game_frameTicks = 1;
    game_currentMap = 0;
    game_multiplayer = 0;
    cutscene_running = 0;
    character_soundRows = nullptr;
    character_soundGroups = nullptr;
    action_eventContinue = 1;
    action_eventResult = 0.0f;
}

Character* Fixture::current(s32 slot) {
    Character* ch = &characters[slot];
    ch->classId = 2;
    ch->kind = 30;
    character_current = ch;
    character_currentSlot = slot;
    return ch;
}

}  // namespace player_actions_test

using namespace player_actions_test;

// ---- Speech
// Kept: the real routine looks the line up on the cartridge, which these tests do not map.
s32 speech_playOnCharacter(s32 line, Character* ch, s32 volume, s32 near, s32 far) {
    record("speech %d slot%d %d %d %d", line, character_slotOf(ch), volume, near, far);
    return 1;
}

// ---- Effects
// Kept: the real burst first finds the level's collision ground, which these tests do not load.
void burst_groundParticleSystems(const float* p, GroundHit*, s32 owner, s32 list) {
    record("burst_groundParticleSystems %.0f %.0f %.0f %d %d", p[0], p[1], p[2], owner, list);
}
// Kept: the real one attaches a set whose models load from the cartridge, which these tests do not map.
void attach_toJoint(Character* object, Character* owner, s32 model, s32 joint, s32 a, s32 b) {
    record("attach_toJoint slot%d slot%d %d %d %d %d", character_slotOf(object), character_slotOf(owner), model, joint,
           a, b);
}

// ---- Characters
// Kept (sets and spawning): the sets' attachments and the spawned kinds load their models and data from the
// cartridge, which these tests do not map.
void character_attachSet(Character* ch, s32 set, s32 arg, float speed) {
    record("attachSet slot%d %d %d %.1f", character_slotOf(ch), set, arg, speed);
}
void character_detachSet(Character* ch, s32 set) { record("detachSet slot%d %d", character_slotOf(ch), set); }
s32 character_spawn(CharacterSpawnRecord*, s32 index, s32, s32, s32) {
    record("spawn %d", index);
    if (spawnSlotPlus1 > 0) characters[spawnSlotPlus1 - 1].classId = 2;
    return spawnSlotPlus1;
}
// Kept: the real one reads the kind's animation from the cartridge, which these tests do not map.
void character_playAnimation(Character* ch, s32 animation, s32 hold, float speed, float blend, float start, float) {
    record("anim slot%d %d %d %.2f %.1f %.0f", character_slotOf(ch), animation, hold, speed, blend, start);
    ch->animId = (s16)animation;
}
