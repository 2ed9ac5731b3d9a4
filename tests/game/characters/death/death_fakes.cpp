// Recorders in place of some routines that the death code and the player's
// sub-behaviours call into other modules (this program links with
// --allow-multiple-definition, so these replace the real ones), and readers
// of the fades, view zooms and level changes the real routines leave.
#include "death_fakes.h"

#include <cmath>
#include <cstring>

#include "game/characters/character.h"
#include "game/characters/character_slots.h"
#include "game/characters/animation.h"
#include "game/characters/character_kind.h"
#include "game/characters/character_kinds.h"
#include "game/core/object.h"
#include "game/objects/wedgeburst.h"
#include "game/sound/sound_effects.h"
#include "support/cartridge.h"
#include "support/game_run.h"
#include "game/flow/lifecycle.h"
#include "game/frontend/fade.h"

std::vector<std::string> death_calls;
CharacterBrain death_spareBrain;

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
struct KindBlock {
    CharacterBehaviourHeader header;
    AnimationEntry table[ANIMATIONS + 1];
};
KindBlock kindBlocks[2];
u8 blockKinds[2] = {255, 255};
AnimationState animStates[CHARACTER_SLOTS];
}  // namespace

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
        for (s32 i = 0; i < sound_requestCount; i++) ofRequest |= sound_requests[i].handle == slot.handle;
        if (!ofRequest) out.push_back("sound " + std::to_string(slot.id));
    }
    for (Character& c : characters) {
        AnimationState* state = (AnimationState*)c.anim;
        if (state < animStates || state >= animStates + CHARACTER_SLOTS || (state->animNumber[0] & 0x7FFF) == PRELOADED) continue;
        s32 blend = state->blendStep != 0 ? (s32)std::lround(5000.0 / state->blendStep) : 0;
        out.push_back("anim " + std::to_string(state->animNumber[0] & 0x7FFF) + " opt " + std::to_string(state->animNumber[0] >> 15) +
                      " speed " + std::to_string((s32)std::lround(state->speed[0] * 10)) + " blend " + std::to_string(blend));
    }
    return out;
}

static void note(const std::string& s) { death_calls.push_back(s); }
static std::string num(s32 v) { return std::to_string(v); }

// Not converted yet: the death's message to every object, the player's
// set-up, the free and the respawn are still read from
// these records.
void object_sendAboutToAll(void*, s32 number) { note("message " + num(number)); }
void player_init(u8*, s32 n, s32, s32 option) { note("player init " + num(n) + " start " + num(option)); }
void character_free(Character* ch, s32 mode) {
    note(mode == CHARACTER_FREE_PLAIN ? "free plain" : "free killed");
    ch->classId = 0;
    ch->brain = nullptr;
}
// A respawn gets a new behaviour record, not cleared, so that the test sees
// which values are written into it.
s32 character_spawn(CharacterSpawnRecord*, s32 index, s32, s32, s32 slotPlus1) {
    note("spawn " + num(index) + " into " + num(slotPlus1));
    Character* ch = &characters[slotPlus1 - 1];
    memset(ch, 0, sizeof *ch);
    ch->classId = CHARACTER_CLASS_PLAYER;
    memset(&death_spareBrain, 0xA5, sizeof death_spareBrain);
    ch->brain = &death_spareBrain;
    return slotPlus1;
}
