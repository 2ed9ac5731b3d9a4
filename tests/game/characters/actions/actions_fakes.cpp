/*
 * Sets up a small, fully known game state for the action tests and turns what the game code did
 * with it into text. Fixture::setUp writes the game's globals and points its kind, placement,
 * start point and controller tables at the fixture's own arrays; tearDown clears those pointers
 * again, so the fixture must outlive the calls made in between. The fakes at the end append a line
 * to `calls`, while animations and sounds leave their mark in the animation states and the sound
 * request queue, which are read back afterwards. A character shows up in animationsAsked once
 * animate has given it a state.
 */
#include "actions_fakes.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/Effects/Gunfire/gunfire.h"
#include "game/Effects/fxsprite.h"
#include "game/Effects/PresetBurst/burst.h"
#include "game/Effects/FlatEffect/flatfx.h"
#include "game/Effects/Ambient/ambient.h"
#include "game/objects/burst_family.h"
#include "game/objects/spritefx.h"
#include "game/objects/weapons/weapon_fire.h"
#include "game/Effects/fxsprite.h"
#include "game/objects/rope.h"
#include "game/objects/weapons/explosion.h"
#include "game/Effects/Streamer/streamer.h"
#include "game/objects/fxpresets.h"
#include "game/Effects/Impact/shot_impact.h"
#include "game/Effects/Gunfire/spritefx_callbacks.h"
#include "game/characters/animation.h"
#include "game/characters/character_actions.h"
#include "game/characters/character_kind.h"
#include "game/characters/character_kinds.h"
#include "game/characters/character_motion.h"
#include "game/characters/character_raycast.h"
#include "game/characters/character_slots.h"
#include "game/characters/character_spawn.h"
#include "game/characters/character_update.h"
#include "game/characters/character_carry.h"
#include "game/characters/character_death.h"
#include "game/characters/character_raycast.h"
#include "game/characters/reaction.h"
#include "game/characters/hit.h"
#include "game/collision/collision_nodes.h"
#include "game/core/placement_geometry.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/level_load.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/anim_sequence.h"
#include "port.h"
#include "game/frontend/msgbox.h"
#include "game/player/action_entries.h"
#include "game/player/action_missile.h"
#include "game/player/player_events.h"
#include "game/player/action.h"
#include "game/sound/sound_character.h"
#include "game/sound/sound_effects.h"
#include "game/levels/dynmodel.h"
#include "game/characters/character_spawn.h"
#include "support/cartridge.h"
#include "support/game_run.h"

namespace actions_test {

std::vector<std::string> calls;
u8 scriptBytes[256];
StartPoint startPoints[8];
// Shared by the attachment sets, which hold its address in a game table that outlasts a fixture;
// hence static storage and not a Fixture member.
static AttachmentItem setItem;
static u32 setModel[8];
static u32 setModelLists[1];

static void record(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Lines longer than 159 characters are cut to fit. The format attribute on the declaration above
// makes the compiler check the arguments against the format.
static void record(const char* format, ...) {
    char text[160];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    calls.push_back(text);
}

// Reads the queue in request order. Channel A is tested before channel B, and a key with neither
// bit reads as "at"; id 323 on channel B of the first character gives "soundB 323 slot0".
std::vector<std::string> soundsQueued() {
    std::vector<std::string> out;
    for (s32 i = 0; i < sound_requestCount; i++) {
        const SoundRequest& r = sound_requests[i];
        if (r.flags & SOUND_REQ_DROPPED) continue;  // stopped
        const char* channel = (r.key & SOUND_KEY_CHANNEL_A) ? "soundA" : (r.key & SOUND_KEY_CHANNEL_B) ? "soundB" : "at";
        char text[120];
        snprintf(text, sizeof text, "%s %d slot%d", channel, r.id, character_slotOf((Character*)(uintptr_t)r.owner));
        out.push_back(text);
    }
    return out;
}

// A handle of 0 marks a slot that plays nothing, so it is skipped even if an old id is left in it.
// If two slots play the same id, the first in the array answers.
s32 soundSlotPlaying(s32 id) {
    for (const SoundSlot& slot : sound_slots)
        if (slot.handle != 0 && slot.id == id) return slot.handle;
    return 0;
}

// May run more than once on the same fixture: the action table calls it again for each row. The
// members' initialisers run once per object, so what a test may have changed is cleared here by
// hand.
void Fixture::setUp() {
    // Comes first, so that what is allocated from here on lies in the new heap.
    game_test_fresh_heap();
    sound_reset();
    memset(sound_listeners, 0, sizeof sound_listeners);  // every listener at the origin
    memset(characters, 0, sizeof(Character) * CHARACTER_SLOTS);
    for (Character& c : characters) character_reset(&c);
    calls.clear();
    memset(brains, 0, sizeof brains);
    memset(placements, 0, sizeof placements);
    memset(reactions, 0, sizeof reactions);
    memset(joints, 0, sizeof joints);
    pad = PadInput{};
    memset(scriptBytes, 0, sizeof scriptBytes);
    // The box starts open; a test of what follows its closing sets this to 0 itself.
    msgbox_open = 1;
    // The attachment sets and their model, loaded already.
    setItem = AttachmentItem{};
    setItem.kind = SET_MODEL;
    setItem.type = ATTACHMENT_ITEM_ATTACHMENT;
    // Set 0 is left alone. The other sets get a list of one item, so attaching a set yields one
    // attachment.
    for (s32 set = 1; set < CHARACTER_ATTACHMENT_SETS; set++) character_attachmentSets[set] = {&setItem, 1, {0, 0, 0}};
    memset(setModel, 0, sizeof setModel);
    setModelLists[0] = 0;
    // The address is stored as a 32-bit word, as are the ones in the kind header below, so static
    // data and the fixture must lie in the low 4 GiB.
    setModel[0] = (u32)(uintptr_t)setModelLists;
    setModel[1] = 1u << 2;  // one part
    dynmodel_models[SET_MODEL] = setModel;
    dynmodel_useCounts[SET_MODEL] = 1;
    memset(startPoints, 0, sizeof startPoints);
    startPoint_records = startPoints;
    startPoint_count = 8;
    playerCount = 1;
    game_frameTicks = 1;
    game_currentMap = 0;
    game_nextMap = 0;
    game_multiplayer = 0;
    // The same factor in two forms, 1.0 and its hundredfold; change them together.
    character_frameFactor = 1.0f;
    character_frameFactor100 = 100;
    character_controller = &pad;
    // Pointer and slot number must name the same character.
    character_current = &characters[0];
    character_currentSlot = 0;
    character_bumpedThisPass = 0;
    character_respawnBusy = 0;
    player_buttonsPressed = player_buttonsPressedRaw = player_buttonsHeldRaw = 0;
    character_aimDelta = 0;
    character_pendingAny = 0;
    level_progressFlag = 0;
    msgbox_messageNumber = 0;
    msgbox_desc.flags = 0;
    cutscene_holdCountdown = 0;
    cutscene_entryFlag = cutscene_startedFlag = 0;
    level_introFlag = 0;
    mtx_jointMatricesFixed = 0;

    // The header's address is registered nowhere. The kind tables get the address of animTable,
    // and the header is the 16 bytes just before it in Block, so the two must stay adjacent.
    CharacterBehaviourHeader* h = (CharacterBehaviourHeader*)block.header;
    h->reactionTable = (u32)(uintptr_t)reactions;
    h->reactionTableSize = sizeof reactions;
    // Entry id - 1 holds script id: script 14 is entry 13 and starts at &scriptBytes[14]. The
    // cleared entry 254 ends the list.
    for (s32 id = 1; id < 255; id++) scriptList[id - 1] = {(u32)(uintptr_t)&scriptBytes[id], (u8)id, {0, 0, 0}};
    scriptList[254] = ScriptListEntry{};
    h->scriptList = (u32)(uintptr_t)scriptList;
    AnimationEntry* table = block.animTable;
    for (s32 i = 0; i < KIND_ANIMATIONS; i++) table[i] = AnimationEntry{1, 0, 0};
    // The end mark takes the extra entry after the last animation, which is why the table has
    // KIND_ANIMATIONS + 1 entries.
    table[KIND_ANIMATIONS].animation = ANIMATION_TABLE_END;
    // Kind 87 shares the table, and with it the header, reactions and scripts.
    kindAnimCounts[kKind] = kindAnimCounts[87] = KIND_ANIMATIONS;
    kindBehaviours[kKind] = table;
    kindBehaviours[87] = table;
    reactions[1].code = 13;
    reactions[2].code = 36;
    reactions[3].code = 57;
    // The four records get equal timers and stages, so the code alone tells them apart; record 0
    // keeps code 0.
    for (ReactionRecord& r : reactions) {
        r.hitTimer = 40;
        r.stages[0] = {5, 50, 0};
        r.stages[1] = {6, 0, 0};
        r.stages[2] = {7, 0, 0};
    }
    placement_records = placements;
    // Must match the size of `placements`: index 12 is the last valid one, and a test uses 40 as
    // one past the end.
    placement_count = 13;
    // Identity matrices: the joints were cleared above, so the diagonal is all that is left to
    // set.
    for (s32 j = 0; j < 10; j++)
        for (s32 k = 0; k < 4; k++) joints[j].m[k][k] = 1.0f;
}

// These globals point into the fixture, which is destroyed after the test, so they must not keep
// its addresses. The attachment item and model are static and can stay registered.
void Fixture::tearDown() {
    kindBehaviours[kKind] = nullptr;
    kindBehaviours[87] = nullptr;
    kindAnimCounts[kKind] = kindAnimCounts[87] = 0;
    placement_records = nullptr;
    placement_count = 0;
    startPoint_records = nullptr;
    startPoint_count = 0;
    character_controller = nullptr;
}

// Builds a sprite without a picture whose extra bytes start with the reference to its owner.
// `owner` must not be null, since its id is read here; the result is null when the sprite can't be
// created.
ObjectHeader* ownedSprite(Character* owner) {
    FxSpriteTemplate t;
    memset(&t, 0, sizeof t);
    t.spriteId = FXSPRITE_NO_SPRITE;
    t.variant = 1;
    t.flags = FXSPRITE_FLAG_VARIANT;
    t.life = 100;
    struct {
        void* owner;
        u8 id;
        u8 pad[3];
    } ref = {owner, owner->id, {}};
    // Variant 1's handlers read the sprite's extra bytes as a laser beam's
    // record: all of it is there, zero but for the owner reference.
    const u32 extra = 160;
    FxSprite* s = fxsprite_createSimple(&t, nullptr, 0, 0, 0, 0, 0, extra, 255, 0);
    if (s == nullptr) return nullptr;
    // Clear first, then copy: the other way round would wipe the owner reference.
    memset(s->extra, 0, extra);
    memcpy(s->extra, &ref, sizeof ref);
    return &s->head;
}

// Lists at most 16 attachments.
std::vector<s32> setsOn(Character* ch) {
    Attachment* list[16];
    s32 n = attach_listOf(ch, list, 16);
    std::vector<s32> out;
    for (s32 i = 0; i < n; i++) out.push_back(list[i]->id);
    return out;
}

// Slopes are kept to a hundredth, as the corners are whole numbers. A slope of (0.5, 0) gives the
// corners (0, 0, 0), (100, -50, 0) and (0, 0, 100), a plane that falls by 50 over 100 along x.
void setSlope(Character* ch, float x, float z) {
    // Corners (0, 0, 0), (100, -100 x, 0), (0, -100 z, 100): the plane's
    // normal over its y part is (x, z).
    const s16 tri[9] = {0, 0, 0, 100, (s16)std::lround(-100.0f * x), 0, 0, (s16)std::lround(-100.0f * z), 100};
    memcpy(ch->groundTri, tri, sizeof tri);
}

// Pushes `a` at the head of the list. The owner is stored by id, so give the character its id
// (live does) before this. An attachment already at the head would become its own neighbour, so
// link each one once.
void hold(Attachment* a, Character* owner, s32 id) {
    a->ownerId = owner->id;
    a->id = (u8)id;
    a->prev = nullptr;
    a->next = attach_listHead;
    if (attach_listHead != nullptr) attach_listHead->prev = a;
    attach_listHead = a;
}

// Looks at the sprite's memory in place, so ask before another effect sprite can be created there.
bool ownedSpriteAlive(ObjectHeader* sprite) { return sprite->kind == FXSPRITE_KIND; }

// Plays PRELOADED with the cartridge's character kind, not the fixture's kind, so that a later
// request finds an animation running. The state used is the one of the character's slot.
void Fixture::animate(Character* ch) {
    AnimationState* state = &animStates[character_slotOf(ch)];
    memset(state, 0, sizeof *state);
    ch->anim = state;
    ch->animKind = CART_CHARACTER_KIND;
    ch->updatedThisFrame = 1;  // blends are taken
    character_playAnimation(ch, PRELOADED, 0, 1.0f, 0.0f, 0.0f, 0.0f);
}

std::vector<std::string> Fixture::animationsAsked() {
    std::vector<std::string> out;
    for (Character& c : characters) {
        const AnimationState* state = (const AnimationState*)c.anim;
        if (state < animStates || state >= animStates + CHARACTER_SLOTS) continue;
        // PRELOADED counts as "nothing asked", so a request for that very number would not be
        // listed. The top bit of the number is masked off as it is not part of it.
        if ((state->animNumber[0] & 0x7FFF) == PRELOADED) continue;
        char text[120];
        // Turns the step back into the blend value of the request: 125 gives 4, and 83 gives 6.02,
        // which rounds to 6. A step of 0 means no blend and is kept out of the division.
        float blend = state->blendStep != 0 ? (float)std::lround(500.0 / state->blendStep) : 0.0f;
        snprintf(text, sizeof text, "play %d %d %g %g%s", character_slotOf(&c), state->animNumber[0] & 0x7FFF,
                 state->speed[0], blend, state->frame[0] != 0.0f ? " from" : "");
        out.push_back(text);
    }
    return out;
}

// `after` may be a copy of the record, as its anim pointer still leads to the fixture's state. The
// fields copied here are thereby left unchecked, so add one only if starting an animation writes
// it.
void Fixture::takeAnimationBookkeeping(Character* expected, const Character* after) {
    const AnimationState* state = (const AnimationState*)after->anim;
    if (state < animStates || state >= animStates + CHARACTER_SLOTS) return;
    if ((state->animNumber[0] & 0x7FFF) == PRELOADED) return;
    expected->animSpeed = after->animSpeed;
    expected->animEventIndex = after->animEventIndex;
    expected->animEvents = after->animEvents;
    expected->animFrameCopy = after->animFrameCopy;
    expected->animRestartPending = after->animRestartPending;
    expected->wallScriptId = after->wallScriptId;
    expected->animStatus = after->animStatus;
    expected->animTurnStep = after->animTurnStep;
    expected->renderFlags = after->renderFlags;
}

void Fixture::forgetAnimations() {
    for (AnimationState& state : animStates) state.animNumber[0] = PRELOADED;
}

// The fakes' lines come first and then the animations by slot, so the order between the two groups
// says nothing about time.
std::vector<std::string> Fixture::seen() {
    std::vector<std::string> out = calls;
    for (const std::string& a : animationsAsked()) out.push_back(a);
    return out;
}

void onCart(std::function<void()> body) {
    // Built on the first call and shared by the later ones.
    static u8* image = cart_builder_level_image("character_actions");
    game_test_run_on_cart(image, std::move(body));
}

// Ids are slot + 1. There are six behaviour records, so slots from 6 up keep the brain that the
// reset left. Health, flags and position are for the test to set.
Character* Fixture::live(s32 slot, u32 classId) {
    Character* c = &characters[slot];
    c->classId = classId;
    c->kind = kKind;
    c->id = (u8)(slot + 1);
    if (slot < 6) c->brain = &brains[slot];
    return c;
}

}  // namespace actions_test

using namespace actions_test;

// ---- Effects, message box, targets, attachments, scripts

// Kept: the real one loads the message's text asset from the cartridge, and
// the builder cartridge holds no messages.
void msgbox_loadTexts(s32 replay) {
    record("msgbox open %d", replay);
    // Code that polls the box after opening it must find it open.
    msgbox_open = 1;
}

// ---- Cutscenes, the ground burst

// Kept: the real one loads the cutscene's file from the cartridge, and the
// builder cartridge holds no cutscenes for map 37.
void cutscene_start(s32 map, s32 number, s32 slot, s32, s32) {
    // The map is read at the time of the call, so the line shows whether it was changed before the
    // cutscene started.
    record("cutscene %d %d %d on map %u", map, number, slot, game_currentMap);
}
// Kept: the real burst loads its model pieces from the cartridge, and the
// builder cartridge holds none.
void fx_spawnGroundBurst(Character* ch, Character*, const Vec3f* at, s32, s32 tag, s32, s32) {
    record("burst %d %g %g %g tag %d", character_slotOf(ch), at->x, at->y, at->z, tag);
}
