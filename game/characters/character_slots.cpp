// The Character slots: reset, allocation with recycling and the overflow
// slot, release of everything a character holds, the level-start clear, the
// slot swap of a take-over, and the copy of a kind's fixed values.
#include "game/characters/character_slots.h"
#include "game/characters/character_head.h"
#include "game/characters/character_kind_textures.h"

#include <cstring>
#include <initializer_list>

#include "game/characters/character_event_fields.h"
#include "game/characters/character_kinds.h"
#include "game/characters/character_status.h"
#include "game/characters/character_face.h"
#include "game/characters/character_fade.h"
#include "game/characters/character_update.h"
#include "game/characters/animation.h"
#include "game/core/math_random.h"
#include "game/core/geometry.h"
#include "game/core/heap.h"
#include "port/port_calltrace.h"
#include "game/core/object.h"
#include "game/flow/lifecycle.h"
#include "game/flow/mode.h"
#include "game/levels/attachment.h"
#include "game/levels/cast.h"
#include "game/levels/effect_objects.h"
#include "game/levels/level_state.h"
#include "game/levels/scenery.h"
#include "game/levels/projectile.h"
#include "game/levels/eye_effects.h"
#include "game/levels/pose_trail.h"
#include "game/particles/charfx.h"
#include "port.h"
#include "game/particles/lighting.h"
#include "game/player/player_setup.h"
#include "game/player/action_entries.h"
#include "game/player/player_state.h"
#include "game/sound/sound_character.h"
#include "port_ram.h"

// Hands out records from a fixed character table and takes them back. character_alloc picks a slot
// and passes it through character_takeSlot, which ends in character_reset; character_free first
// releases what the record holds and then resets it too, so the slot can be found again. Links
// between characters are stored as slot numbers plus a bias, 1 for owners and 100 for carrying, so
// freeing and swapping must repair them in other records. Kind data is filled in after the reset,
// which would otherwise wipe it.
GAME_BSS u8 character_specialListCount;
GAME_BSS u8 character_modeByte;
GAME_BSS u8 character_flagByte;
GAME_BSS KindTextureState character_kindTextureState;
GAME_BSS u8 character_lastFlag;

enum : s32 {
    CHARACTER_LOW_LIMIT = -10000,
    CHARACTER_BLINK_MIN = 50,
    CHARACTER_BLINK_SPREAD = 50,
    CHARACTER_RENDER_MODE = 2,
    CHARACTER_BOUNCE = 50,
    CHARACTER_MAP_FAR_DRAW = 29,     // the map that draws every character 1000 units out
    CHARACTER_FAR_DRAW_DISTANCE = 1000,
    CHARACTER_PLAYER_BOUNDS_HEIGHT = 180,
    CHARACTER_PLAYER_BOUNDS_RADIUS = 60,
    CHARACTER_CARRY_BASE = 100,      // carry links hold slot + 100
    HEAP_TAG_THREE_FRAMES = 4,       // freed three frames later, after the lists in flight
};

// The cached ground triangle of a fresh record.
static const s16 character_freshGroundTri[9] = {0, 0, 0, 0, 0, 10, 10, 0, 0};

// Makes the character fully opaque with no fade pending: current and target alpha agree and the
// speed is zero.
void character_resetFade(Character* ch) {
    ch->alpha = 255;
    ch->fadeTarget = 255;
    ch->fadeSpeed = 0;
    ch->fadeMode = 0;
    memset(ch->channelAlpha, 255, sizeof ch->channelAlpha);
    ch->channelMask = 0;
}

// Overwrites the pointers without freeing them, so a record that still holds blocks must go
// through character_free instead. The value 255 stands for no kind, player or spawn record,
// because 0 is a valid number for these.
void character_reset(Character* ch) {
    memset(ch, 0, sizeof *ch);
    // The event fields lie in a table of their own, which the memset does not reach.
    character_clearEventFields(ch);
    ch->lowLimitY = CHARACTER_LOW_LIMIT;
    ch->liquidSurfaceY = (float)CHARACTER_LOW_LIMIT;
    ch->floorY = (float)CHARACTER_LOW_LIMIT;
    ch->gravity = 3.3f;
    ch->scaleX = 1.0f;
    ch->scaleY = 1.0f;
    ch->renderMode = CHARACTER_RENDER_MODE;
    // This points into the record itself, so a byte copy to another slot carries a pointer to the
    // old one; character_swapSlots corrects that.
    ch->formKinds = &ch->kind;
    ch->playerNumber = 255;
    ch->animId = -1;
    ch->spawnIndex = 255;
    ch->formCount = 1;
    ch->formListLength = 1;
    ch->timeScale = 1.0f;
    ch->kind = 255;
    ch->bouncePercent = CHARACTER_BOUNCE;
    // Gives 50 to 99, so that characters do not blink in step; a random value of 123 gives 50 + 23
    // = 73.
    ch->blinkTimer = (u8)(CHARACTER_BLINK_MIN + port_traced_random_next() % CHARACTER_BLINK_SPREAD);
    memset(ch->lightColourA, 255, sizeof ch->lightColourA);
    character_resetFade(ch);
    memcpy(ch->groundTri, character_freshGroundTri, sizeof ch->groundTri);
}

// A recycled slot is reset twice, once inside character_free, and so draws two blink values from
// the random sequence where a free slot draws one.
static Character* character_takeSlot(Character* ch, bool release) {
    if (release) character_free(ch, CHARACTER_FREE_PLAIN);
    character_reset(ch);
    return ch;
}

Character* character_alloc() {
    for (s32 i = 0; i < CHARACTER_SEARCH_SLOTS; i++)
        if (characters[i].classId == CHARACTER_CLASS_FREE) return character_takeSlot(&characters[i], false);
    // A recyclable character without joint matrices goes first.
    for (s32 i = 0; i < CHARACTER_SEARCH_SLOTS; i++)
        if (characters[i].classId == CHARACTER_CLASS_RECYCLABLE && characters[i].joints == nullptr)
            return character_takeSlot(&characters[i], true);
    for (s32 i = 0; i < CHARACTER_SEARCH_SLOTS; i++)
        if (characters[i].classId == CHARACTER_CLASS_RECYCLABLE) return character_takeSlot(&characters[i], true);
    // The searches above do not cover this slot, so it is reached only when they all fail. A
    // second overflow allocation ends the character that the first one placed here.
    Character* overflow = &characters[CHARACTER_OVERFLOW_SLOT];
    return character_takeSlot(overflow, overflow->classId != CHARACTER_CLASS_FREE);
}

// Recurses through character_free, so children of children go as well, in the same mode.
// Characters with a player number are spared; character_free later clears their owner link.
void character_freeChildren(Character* owner, s32 mode) {
    s32 ownerPlus1 = character_slotOf(owner) + 1;
    for (s32 i = 0; i < CHARACTER_SEARCH_SLOTS; i++) {
        Character* c = &characters[i];
        if (c->classId != 0 && c->ownerSlotPlus1 == ownerPlus1 && c->playerNumber == 255) character_free(c, mode);
    }
}

// What the end of a character does to its spawn record's respawn state.
static void character_releaseSpawnRecord(const Character* ch, s32 mode) {
    if (ch->spawnIndex == 255 || character_spawnStates == nullptr || ch->spawnIndex >= character_spawnRecordCount)
        return;
    // The low seven bits name the living character, so ending it must clear them. Keeping only the
    // once bit turns 0x83 (slot 2, once) into 0x80.
    u8* state = &character_spawnStates[ch->spawnIndex];
    CharacterSpawnRecord* rec = ch->spawnRecord;
    // This mode also drops the once bit and leaves the record's used mark alone, which is what
    // lets it spawn again at once.
    if (mode == CHARACTER_FREE_RESPAWN) {
        *state = 0;
    } else if (rec == nullptr) {
        *state &= SPAWN_STATE_ONCE;
    } else if (rec->flags & SPAWN_FLAG_AFTER_DEATH) {
        rec->used = 1;
        *state = 0;
    } else if (!(rec->flags & SPAWN_FLAG_AGAIN)) {
        rec->used = 1;
        *state &= SPAWN_STATE_ONCE;
    } else {
        *state = 0;
    }
}

// Takes the pointer's address so that it can be nulled after the free; a null block is accepted,
// and a repeated call does nothing.
static void character_freeBlock(void** block) {
    if (*block != nullptr) heap_free(*block);
    *block = nullptr;
}

// The order matters: the steps read the record's pointers, slot links and spawn fields, so the
// reset has to come last. The two kind modes tested below keep the models and children, but
// everything after that test still runs for them.
void character_free(Character* ch, s32 mode) {
    charfx_stopAll(ch);
    object_sendAboutToAll(ch, 0);  // message 0: drop references to the record
    if (ch->kindMode != KIND_MODE_KEEP_MODELS && ch->kindMode != KIND_MODE_OUT_OF_PLAY) {
        character_releaseKindModels(ch);
        character_freeChildren(ch, mode);
    }
    if (mode == CHARACTER_FREE_KILLED) character_syncLinkedProp(ch, 1, 0);
    // In every mode: a break-apart state left behind would leak its pieces
    // and pose the next character of the slot with them.
    character_clearStatus(character_slotOf(ch));
    character_releaseSpawnRecord(ch, mode);
    character_freeBlock(&ch->extraBlock);
    character_freeBlock(&ch->hitMesh);
    character_freeBlock(&ch->hitBox);
    character_freeBlock(&ch->hitYLimit);
    character_freeBlock(&ch->previousJoints);
    if (ch->attachedObject != nullptr) object_kill((ObjectHeader*)ch->attachedObject);
    // The first entry decides whether there are buffers at all. The pointers need no clearing
    // here, since the final reset zeroes them.
    if (ch->viewBuffers[0] != nullptr)
        for (void* buffer : ch->viewBuffers)
            if (buffer != nullptr) heap_setTag(buffer, HEAP_TAG_THREE_FRAMES);
    if (ch->lightState != nullptr) heap_setTag(ch->lightState, HEAP_TAG_THREE_FRAMES);
    character_freeBlock(&ch->anim);
    character_freeBlock(&ch->lookState);
    // The chain state is reachable only through the brain, so it must be freed before the brain
    // is.
    if (ch->brain != nullptr && ch->brain->chainState != nullptr) heap_free(ch->brain->chainState);
    sound_stopCharacterSounds(ch);
    attach_freeAllOf(ch);
    // Some children may survive, such as players or those of a kept-models character. Without this
    // they would belong to the next character placed in the slot.
    s32 slotPlus1 = character_slotOf(ch) + 1;
    for (s32 i = 0; i < CHARACTER_SEARCH_SLOTS; i++)
        if (characters[i].classId != 0 && characters[i].ownerSlotPlus1 == slotPlus1) characters[i].ownerSlotPlus1 = 0;
    poseTrail_remove(ch);
    if (ch->brain != nullptr) heap_free(ch->brain);
    character_reset(ch);
}

// Exchanges the whole records, then puts back what belongs to the slot rather than to the
// character. Slot b's number is used as a player number, so b must be a player's slot; a ends
// without a player.
void character_swapSlots(Character* a, Character* b) {
    s32 sa = character_slotOf(a), sb = character_slotOf(b);
    object_sendSwapReferences(a, b);
    Character kept;
    memcpy(&kept, a, sizeof kept);
    memcpy(a, b, sizeof kept);
    memcpy(b, &kept, sizeof kept);
    charfx_swapLists(a, b);
    // The form list of a single-form character points at its own kind byte.
    if (a->formKinds == &b->kind) a->formKinds = &a->kind;
    if (b->formKinds == &a->kind) b->formKinds = &b->kind;
    b->playerNumber = (u8)sb;
    b->spawnIndex = (u8)sb;
    b->player = (u8*)player_record(sb);
    b->id = (u8)(sb + 1);
    a->id = (u8)(sa + 1);
    a->playerNumber = (u8)sa;
    a->spawnIndex = (u8)sa;
    a->player = nullptr;
    // The byte copy moved the spawn records along with the characters; exchanging them again
    // leaves each slot with the one it had before.
    CharacterSpawnRecord* rec = a->spawnRecord;
    a->spawnRecord = b->spawnRecord;
    b->spawnRecord = rec;
    // The brain now in b came over from a, so the player's link to it has to be renewed.
    player_linkBrain(sb, b->brain);
    if (b->brain != nullptr) b->brain->takeOverMark = 0;  // the byte the take-over marks
    attach_swapOwners(sa + 1, sb + 1);
    for (Character* c : {a, b}) {
        if (c->attachedObject != nullptr) object_kill((ObjectHeader*)c->attachedObject);
        c->attachedObject = nullptr;
    }
    character_resetFade(b);
    // With a in slot 7 and b in slot 0, an owner link of 1 becomes 8 and 8 becomes 1. The else
    // keeps a link that was just rewritten from being turned back.
    for (s32 i = 0; i < CHARACTER_SEARCH_SLOTS; i++) {
        Character* c = &characters[i];
        if (i == sa || i == sb || c->classId == 0) continue;
        if (c->ownerSlotPlus1 == sb + 1) c->ownerSlotPlus1 = (u8)(sa + 1);
        else if (c->ownerSlotPlus1 == sa + 1) c->ownerSlotPlus1 = (u8)(sb + 1);
    }
    // The carried character still names the old slot as its carrier. A value of 112 means slot 12,
    // whose carriedBy becomes b's slot + 100; values below 100 are no slot link.
    if (b->carrying >= CHARACTER_CARRY_BASE && b->carrying - CHARACTER_CARRY_BASE < CHARACTER_SLOTS)
        characters[b->carrying - CHARACTER_CARRY_BASE].carriedBy = (u8)(sb + CHARACTER_CARRY_BASE);
    character_updateRenderFlags(b);
}

// Zeroes the records without character_free or character_reset: blocks they point to are not
// released, and defaults such as scale 1 and kind 255 are absent until a slot is reset.
void character_clearAll() {
    memset(characters, 0, sizeof(Character) * CHARACTER_SEARCH_SLOTS);
    memset(character_eventFields, 0, sizeof(CharacterEventFields) * CHARACTER_SEARCH_SLOTS);
    charfx_clearLists();
    character_specialListCount = 0;
    // Mode 3 is stored as 3, while modes 1 and 5 both give 0.
    character_modeByte = mode_number >= 2 && mode_number <= 4 ? (u8)mode_number : 0;
    character_flagByte = 0;
    character_clearKindTextureState();
    character_lastFlag = 0;
}

// Relies on the players occupying the first playerCount slots; one without a brain is skipped.
void character_initPlayerBounds() {
    for (s32 i = 0; i < playerCount; i++) {
        CharacterBrain* brain = characters[i].brain;
        if (brain == nullptr) continue;
        brain->bounds[0] = CHARACTER_PLAYER_BOUNDS_HEIGHT;
        brain->bounds[1] = CHARACTER_PLAYER_BOUNDS_RADIUS;
        brain->bounds[2] = CHARACTER_PLAYER_BOUNDS_RADIUS;
    }
}

// A kind without data leaves the record untouched.
void character_applyKindData(Character* ch, s32 kind, const CharacterSpawnRecord* rec) {
    const CharacterKindData* data = character_kindDataOf(kind);
    if (data == nullptr) return;
    // In a spawn record 0 asks for the kind's own distance, so 1 is the way to ask for 0. A value
    // of 600 is taken as it is.
    if (rec == nullptr) ch->drawDistance = 0;
    else if (rec->drawDistance == 0) ch->drawDistance = (s16)data->drawDistance;
    else if (rec->drawDistance == 1) ch->drawDistance = 0;
    else ch->drawDistance = (s16)rec->drawDistance;
    // Comes after the choice above because it overrides every outcome, even a missing spawn
    // record.
    if (game_currentMap == CHARACTER_MAP_FAR_DRAW) ch->drawDistance = CHARACTER_FAR_DRAW_DISTANCE;
    ch->kindDrawByte = data->kindDrawByte;
    ch->bouncePercent = data->bouncePercent;
    ch->landingSound = data->landingSound;
    ch->kindMode = data->kindMode;
    ch->faceEyeSet = data->eyeSet;
    ch->faceMouthSet = data->mouthSet;
    ch->kindWord = (s16)data->kindWord;
    // Without a list the record keeps the single-form list that the reset pointed at its own kind
    // byte.
    const u8* forms = data->formCount != 0 ? character_formList(data->formList) : nullptr;
    if (forms != nullptr) {
        ch->formKinds = (u8*)forms;
        ch->formCount = data->formCount;
    }
    // Uses the count settled above: one form and two extra forms give a length of 3.
    ch->formListLength = (u8)(ch->formCount + data->extraForms);
    if (data->headLook != 0) character_allocLookState(ch);
}

// 255 is the kind that a reset leaves, meaning none has been chosen.
void character_applyKindDataIfAny(Character* ch, s32 kind, const CharacterSpawnRecord* rec) {
    if (kind != 255) character_applyKindData(ch, kind, rec);
}

// Restarts the scan after each clash, so the records may be in any order: ids 1, 3, 2 raise the
// candidate to 2, 3 and then 4. The search stops at 255, which is returned without checking
// whether it is taken.
s32 character_newSpawnId() {
    s32 id = 1;
    for (s32 i = 0; i < character_spawnRecordCount && id < 255; i++) {
        if (character_spawnRecords[i].id == id) {
            id++;
            i = -1;  // start over with the next candidate
        }
    }
    return id;
}

void character_randomStartFrame(Character* ch) {
    AnimationState* state = (AnimationState*)ch->anim;
    if (state == nullptr) return;
    // A length below one frame leaves the animation at its start.
    const u32 end = (u32)(s32)state->frameCount[0];
    // The result is a whole frame below the length: 23.5 is cut to 23 and gives 0 to 22. The test
    // also avoids a remainder by zero.
    state->frame[0] = end != 0 ? (float)(port_traced_random_next() % end) : 0.0f;
}

// The game's table of form lists is game data that no description gives:
// every kind takes the form list of its own kind byte.
const u8* character_formList(s32) {
    port_left_out("character_formList");
    return nullptr;
}

// The level's list of kinds with their own sound rows is game data that no
// description gives: every kind takes row 0.
s32 character_soundRowOfKind(s32) { return port_left_out("character_soundRowOfKind"); }
