// What the death code and the player's sub-behaviours leave behind, read
// from the state of the real routines they call: the messages the objects
// hear, the fades, view zooms and level changes, the sounds, the animations
// and the cross quads.
#include "death_fakes.h"

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/characters/character_slots.h"
#include "game/characters/animation.h"
#include "game/characters/character_kind.h"
#include "game/characters/character_kinds.h"
#include "game/core/object.h"
#include "game/core/prop.h"
#include "game/characters/character_update.h"
#include "game/objects/wedgeburst.h"
#include "game/sound/sound_effects.h"
#include "support/cartridge.h"
#include "support/game_run.h"
#include "game/flow/lifecycle.h"
#include "game/frontend/fade.h"

// Turns global game state into short strings that tests compare, and sets that state up
// beforehand. death_resetViews() plants marker values which the level, fade and zoom readers treat
// as "nothing happened", so it has to run before them. Messages are the one thing recorded as they
// occur: a borrowed object kind appends them to death_calls, and death_seen() adds sounds and
// animations found in the engine's arrays. Animation tables are lent per character kind and last
// only for one death_onCart() run.
std::vector<std::string> death_calls;

// The markers are values the readers test for: duration 12345, a negative irisRate and entrance
// 99. A fade of duration 0 therefore still shows up as a fade. game_nextMap is left alone, since
// death_levelChange() looks at it only once a load has been asked for.
void death_resetViews() {
    memset(fade_views, 0, sizeof fade_views);
    for (FadeView& f : fade_views) {
        f.duration = DEATH_NO_FADE;
        f.irisRate = -1.0f;
    }
    game_levelState = 0;
    game_entrance = 99;
}

std::string death_levelChange() {
    if (game_levelState != GAME_LEVEL_LOAD) return "";
    return "map " + std::to_string(game_nextMap) + (game_entrance != 99 ? " entry " + std::to_string(game_entrance) : "");
}

std::string death_fade(s32 v) {
    const FadeView& f = fade_views[v];
    if (f.duration == DEATH_NO_FADE) return "";
    return std::to_string(f.duration) + (f.direction ? " to black" : " from black");
}

std::string death_zoom(s32 v) {
    const FadeView& f = fade_views[v];
    if (f.irisRate < 0.0f) return "";
    return f.irisFollow ? "zoom" : "stopped";
}

void death_makeOpaque(s32 v) { fade_views[v].elapsed = fade_views[v].duration; }

// ---- Animations from the builder cartridge

namespace {
enum : s32 { ANIMATIONS = 1000, PRELOADED = ANIMATIONS - 1 };
// kindBehaviours is given the address of the table, not of the block, so the header lies in front
// of where it points.
struct KindBlock {
    CharacterBehaviourHeader header;
    AnimationEntry table[ANIMATIONS + 1];
};
KindBlock kindBlocks[2];
// 255 marks a block that no kind has claimed.
u8 blockKinds[2] = {255, 255};
AnimationState animStates[CHARACTER_SLOTS];
}  // namespace

// The image is built on the first call and reused. A failed ASSERT inside the body returns only
// from the body, so the tables are still withdrawn afterwards.
void death_onCart(std::function<void()> body) {
    static u8* image = cart_builder_level_image("death");
    game_test_run_on_cart(image, [&] {
        body();
        for (u8& k : blockKinds) {
            if (k == 255) continue;
            kindBehaviours[k] = nullptr;
            kindAnimCounts[k] = 0;
            k = 255;
        }
    });
}

void death_animate(Character* ch) {
    KindBlock* block = nullptr;
    // Blocks are claimed in order and released together, so a kind finds its own block before a
    // free one. A third kind in the same run gets none, and its character is left untouched.
    for (s32 i = 0; i < 2 && block == nullptr; i++)
        if (blockKinds[i] == ch->kind || blockKinds[i] == 255) blockKinds[i] = ch->kind, block = &kindBlocks[i];
    if (block == nullptr) return;
    memset(block, 0, sizeof *block);
    for (s32 i = 0; i < ANIMATIONS; i++) block->table[i].animation = 1;
    block->table[ANIMATIONS].animation = ANIMATION_TABLE_END;
    kindBehaviours[ch->kind] = block->table;
    kindAnimCounts[ch->kind] = ANIMATIONS;
    AnimationState* state = &animStates[character_slotOf(ch)];
    memset(state, 0, sizeof *state);
    ch->anim = state;
    ch->animKind = CART_CHARACTER_KIND;
    ch->animId = -1;
    ch->updatedThisFrame = 1;  // blends are taken
    // death_seen() skips PRELOADED, so a character that is asked for nothing further adds no line.
    character_playAnimation(ch, PRELOADED, 0, 1.0f, 0.0f, 0.0f, 0.0f);  // something to blend from
}

std::vector<std::string> death_crossQuads() {
    std::vector<std::string> out;
    for (s32 list = 0; list < 2; list++)
        for (ObjectHeader* o = object_lists.heads[list][CROSSQUAD_KIND]; o != nullptr; o = o->next) {
            const CrossQuad* q = (const CrossQuad*)o;
            out.push_back(std::to_string(q->x) + " " + std::to_string(q->y) + " " + std::to_string(q->z));
        }
    return out;
}

std::vector<std::string> death_seen() {
    std::vector<std::string> out = death_calls;
    for (s32 i = 0; i < sound_requestCount; i++)
        if (!(sound_requests[i].flags & SOUND_REQ_DROPPED) && sound_requests[i].id != 0)
            out.push_back("sound " + std::to_string(sound_requests[i].id));
    for (const SoundSlot& slot : sound_slots) {
        if (slot.handle == 0) continue;
        bool ofRequest = false;  // a request's sound is listed once
        // Requests and slots are matched by handle, not by id, so two separate plays of one sound
        // are both listed.
        for (s32 i = 0; i < sound_requestCount; i++) ofRequest |= sound_requests[i].handle == slot.handle;
        if (!ofRequest) out.push_back("sound " + std::to_string(slot.id));
    }
    for (Character& c : characters) {
        AnimationState* state = (AnimationState*)c.anim;
        // The range test must come before the read: c.anim may be null or belong to a character
        // that death_animate() did not set up.
        if (state < animStates || state >= animStates + CHARACTER_SLOTS || (state->animNumber[0] & 0x7FFF) == PRELOADED) continue;
        // A step of 167 gives 29.94, which rounds to "blend 30"; a step of 0 is reported as 0
        // instead of being divided by.
        s32 blend = state->blendStep != 0 ? (s32)std::lround(5000.0 / state->blendStep) : 0;
        // The low 15 bits are the animation and the top bit its option: 0x8013 reads "anim 19 opt
        // 1".
        out.push_back("anim " + std::to_string(state->animNumber[0] & 0x7FFF) + " opt " + std::to_string(state->animNumber[0] >> 15) +
                      " speed " + std::to_string((s32)std::lround(state->speed[0] * 10)) + " blend " + std::to_string(blend));
    }
    return out;
}

// ---- What the objects hear

namespace {
s32 listenerKind = -1;
ObjectKind listenerRow;

// A message about a character: 0 (the free's "drop references") is noted
// as "free", any other as "message N".
void death_hear(ObjectHeader*, void* data, s32 number) {
    const Character* ch = (const Character*)((const ObjectAboutData*)data)->record;
    // Messages about records outside the characters array are ignored.
    if (ch < characters || ch >= characters + CHARACTER_SLOTS) return;
    death_calls.push_back(number == OBJECT_MSG_RECORD_GONE ? "free" : "message " + std::to_string(number));
}
}  // namespace

void death_listen() {
    // The kind is searched for once, from the highest down, and kept for later calls.
    if (listenerKind < 0)
        for (s32 k = OBJECT_KIND_COUNT - 1; k >= 2 && listenerKind < 0; k--) {
            const ObjectKind& row = object_kinds[k];
            if (row.message == nullptr && row.updateA == nullptr && row.updateB == nullptr && row.preDraw == nullptr)
                listenerKind = k;
        }
    ASSERT_GE(listenerKind, 2) << "no object kind without messages and updates to listen with";
    // A test may call SetUp() again without TearDown(). Saving the row then would store death_hear
    // as the original, and death_unlisten() would put it back.
    if (object_kinds[listenerKind].message != death_hear) listenerRow = object_kinds[listenerKind];
    object_kinds[listenerKind].message = death_hear;
    object_create(listenerKind, 0, sizeof(ObjectHeader), 0, OBJECT_NO_OWNER, 0);
}

void death_unlisten() {
    if (listenerKind >= 0) object_kinds[listenerKind] = listenerRow;
}

// ---- A prop linked to a character

namespace {
Prop linkedProps[1];
}

void death_linkProp(Character* ch) {
    memset(linkedProps, 0, sizeof linkedProps);
    linkedProps[0].bytes92[12] = 77;  // carried by someone
    // The global now points at this file's static array, so the caller has to clear prop_array and
    // prop_count when the test ends.
    prop_array = linkedProps;
    prop_count = 1;
    ch->linkedProp = LINKED_PROP_SYSTEM_PROPS | 0;
}

s32 death_linkedPropCarrier() { return linkedProps[0].bytes92[12]; }
