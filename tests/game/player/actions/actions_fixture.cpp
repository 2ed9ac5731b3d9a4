/*
 * Puts the game's globals into a known state for tests of character actions, and reads results
 * back from the game's own sound, attachment and character tables instead of from recorded calls.
 * A test first calls setUp(), then current() to make a slot live, then animate() if that character
 * needs animations, because animate() uses the kind that current() sets. Work that reads cartridge
 * data goes through onCart(). The model, behaviour block and animation states are static and
 * shared between tests, so setUp() and animate() rewrite them.
 */
#include "actions_fixture.h"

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
#include "game/levels/attachment.h"
#include "game/levels/dynmodel.h"
#include "game/core/view.h"
#include "game/characters/animation.h"
#include "game/characters/character_kind.h"
#include "support/cartridge.h"
#include "support/game_run.h"

namespace player_actions_test {

// Every attachment set holds one attachment of the test model.
static AttachmentItem setItem;
// Static because the game's model and set tables keep pointing here after setUp() returns.
static u32 setModel[8];
static u32 setModelLists[1];
// Kind 30's behaviour block: every animation is the builder cartridge's.
static struct {
    CharacterBehaviourHeader header;
    // One entry more than the kind has animations, to hold the end marker.
    AnimationEntry table[KIND_ANIMATIONS + 1];
} kindBlock;
static AnimationState animStates[CHARACTER_SLOTS];

// Reads the request queue without emptying it, in queue order. A channel A request with id 12 from
// slot 3, volume 100, near 200 and far 900 gives "soundA 12 slot3 100 200 900"; a key with neither
// channel bit gives "at".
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

// At most 16 attachments are listed, so a test with more on one character would see a cut list.
std::vector<s32> setsOn(Character* ch) {
    Attachment* list[16];
    s32 n = attach_listOf(ch, list, 16);
    std::vector<s32> out;
    for (s32 i = 0; i < n; i++) out.push_back(list[i]->id);
    return out;
}

// Needs ch->kind set already, as it picks the row of the kind tables. The animation data comes
// from animKind, the builder cartridge's kind, so the two kinds may differ. The behaviour block is
// shared: a second call rebuilds it for characters animated earlier too.
AnimationState* animate(Character* ch) {
    AnimationState* state = &animStates[character_slotOf(ch)];
    memset(state, 0, sizeof *state);
    ch->anim = state;
    ch->animKind = CART_CHARACTER_KIND;
    ch->animId = -1;
    ch->updatedThisFrame = 1;  // a blend is taken
    for (AnimationEntry& e : kindBlock.table) e = AnimationEntry{};
    for (s32 i = 0; i < KIND_ANIMATIONS; i++) kindBlock.table[i].animation = 1;
    kindBlock.table[KIND_ANIMATIONS].animation = ANIMATION_TABLE_END;
    kindBehaviours[ch->kind] = kindBlock.table;
    kindAnimCounts[ch->kind] = KIND_ANIMATIONS;
    return state;
}

// The class test skips free slots, whose spawnRecord may still match. With several matches the
// lowest slot wins.
Character* spawnedBy(const CharacterSpawnRecord* record) {
    for (Character& c : characters)
        if (c.classId != 0 && c.spawnRecord == record) return &c;
    return nullptr;
}

s32 liveCharacters() {
    s32 n = 0;
    for (Character& c : characters) n += c.classId != 0;
    return n;
}

// The image is built on the first call and reused by later ones.
void onCart(std::function<void()> body) {
    static u8* image = cart_builder_level_image("player_actions");
    game_test_run_on_cart(image, std::move(body));
}

void Fixture::setUp() {
    game_test_fresh_heap();
    for (Character& c : characters) character_reset(&c);
    memset(character_eventFields, 0, sizeof(CharacterEventFields) * CHARACTER_SLOTS);
    memset(brains, 0, sizeof brains);
    sound_reset();
    // The one listener stands at the origin.
    memset(sound_listeners, 0, sizeof sound_listeners);
    // Must agree with playerCount, set to 1 below.
    playerCountMinusOne = 0;
    character_clearKindTables();
    // The player records the camera quake reads (no behaviour: alive).
    static u8 records[4 * PLAYER_RECORD_SIZE];
    memset(records, 0, sizeof records);
    playerRecords = records;
    for (s32 p = 0; p < 4; p++) player_resetQuake(p);
    speech_lastLine = -1;
    // The attachment sets and their model, loaded already.
    setItem = AttachmentItem{};
    setItem.kind = SET_MODEL;
    setItem.type = ATTACHMENT_ITEM_ATTACHMENT;
    // Starts at 1, leaving entry 0 untouched. The sets share one item, so a change to setItem
    // shows in all of them.
    for (s32 set = 1; set < CHARACTER_ATTACHMENT_SETS; set++) character_attachmentSets[set] = {&setItem, 1, {0, 0, 0}};
    memset(setModel, 0, sizeof setModel);
    setModelLists[0] = 0;
    // The model holds its list address in a 32-bit word, hence the narrowing cast.
    setModel[0] = (u32)(uintptr_t)setModelLists;
    // The part count starts at bit 2, so one part is stored as 4.
    setModel[1] = 1u << 2;  // one part
    dynmodel_models[SET_MODEL] = setModel;
    dynmodel_useCounts[SET_MODEL] = 1;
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

// The pointer and the slot number are set together because they must name the same character.
// Other fields stay as they were, so a test can switch between slots without losing their state.
Character* Fixture::current(s32 slot) {
    Character* ch = &characters[slot];
    ch->classId = 2;
    ch->kind = 30;
    character_current = ch;
    character_currentSlot = slot;
    return ch;
}

}  // namespace player_actions_test
