// Spawning: a spawn record becomes a live character when it is due (near a
// player, unseen when asked, after its respawn timer); its fields are filled
// from the record and its kind; children and attachments come from
// attachment sets.
#include "game/characters/character_spawn.h"

#include <cstring>

#include "game/Effects/fxsprite.h"
#include "game/core/math_trig.h"
#include "game/objects/rope.h"
#include "game/objects/weapons/explosion.h"
#include "game/Effects/Streamer/streamer.h"
#include "game/objects/fxpresets.h"
#include "game/Effects/Impact/shot_impact.h"
#include "game/Effects/Gunfire/spritefx_callbacks.h"
#include "game/characters/character_find.h"
#include "game/characters/character_kinds.h"
#include "game/characters/character_slots.h"
#include "game/characters/character_status.h"
#include "game/characters/animation.h"
#include "game/characters/character_face.h"
#include "game/characters/character_fade.h"
#include "game/objects/moneyfx.h"
#include "game/characters/hit.h"
#include "game/characters/character_look.h"
#include "game/characters/character_route.h"
#include "game/characters/character_death.h"
#include "game/characters/character_motion.h"
#include "game/characters/character_slots.h"
#include "game/collision/collision_cull.h"
#include "game/core/view.h"
#include "game/core/heap.h"
#include "game/core/rom_assets.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "port.h"
#include "game/frontend/setup.h"
#include "game/frontend/match_stats.h"
#include "game/frontend/msgbox.h"
#include "game/levels/attachment.h"
#include "game/levels/effect_objects.h"
#include "game/levels/cast.h"
#include "game/levels/level_resets.h"
#include "game/levels/player_stats.h"
#include "gfx/gfx_dl.h"
#include "game/particles/lighting.h"
#include "game/particles/charfx.h"
#include "game/player/player_setup.h"
#include "game/player/action_entries.h"
#include "port_heap_hooks.h"
#include "port_ram.h"

// Turns spawn records into characters placed in slots. Each frame's path runs from
// character_spawnAllDue through character_spawnIfDue, which holds a record back until its timer,
// distance and visibility tests pass, to character_spawn, which takes a slot, copies the record,
// applies the kind and then adds attachments and player set-up. A state byte beside each record
// holds slot plus one while its character is out, and so blocks a second spawn. Children made from
// attachment sets bypass the records and copy their looks from an owner. character_respawnAs
// rewrites a record and spawns it again into the same slot.
GAME_BSS2 CharacterBrainMore character_brainMoreTable[CHARACTER_SLOTS];

// Finds the extra data by matching the brain pointer against the slots, since the table runs
// parallel to the characters. The result is never null: a null or unmatched brain gets one shared
// scratch row, whose contents carry over from one such call to the next.
CharacterBrainMore* character_brainMore(const CharacterBrain* brain) {
    for (s32 i = 0; i < CHARACTER_SLOTS; i++)
        if (brain != nullptr && characters[i].brain == brain) return &character_brainMoreTable[i];
    static CharacterBrainMore scratch;
    return &scratch;
}

// Rows come with the game's data.
GAME_BSS AttachmentSet character_attachmentSets[CHARACTER_ATTACHMENT_SETS];

// The turret elevation a behaviour record starts with, in degrees.
constexpr float SPAWN_TURRET_PITCH = 5.0f;

// SPAWN_UNSEEN_RADIUS, SPAWN_UNSEEN_DISTANCE and SPAWN_LOW_LIMIT_DROP are in the same world units
// as the record's position.
enum : s32 {
    CHARACTER_VIEWS = 4,
    SPAWN_FIXED_DISTANCE_RECORDS = 5,  // records 0 to 4 ignore their distance class
    SPAWN_UNSEEN_RADIUS = 150,
    SPAWN_UNSEEN_DISTANCE = 20000,
    SPAWN_LOW_LIMIT_DROP = 500,
    SPAWN_FADE_IN = 4,
    SPAWN_WAITS_TO_RESPAWN = -2,
    KIND_WITH_BRAIN_A = 40,
    KIND_WITH_BRAIN_B = 152,
    KIND_RANDOM_START = 148,
    KIND_DYNAMIC_PART_A = 0,   // the kinds of the dynamic-part table
    KIND_DYNAMIC_PART_B = 58,
    KIND_TEAM_EYES_A = 59,     // in multiplayer, eye sets by the player's set-up slot
    KIND_TEAM_EYES_B = 119,
    MAP_NO_LIGHT_BIT = 29,
    PLAYER_STAT_PRESENT = 0,
    PLAYER_STAT_CHOICE = 1,
    PLAYER_STAT_HEALTH = 4,
    CHARACTER_DYNAMIC_PART_SIZE = 12,
    SPAWN_ROUTE_HEADER = 8,
};

// Several separate flag words share this enum. SPAWNF_ bits belong to a record's spawnFlags, which
// are copied whole into flagsB; CHILD_FLAG_ bits to childFlags, DRAW_FLAG_ bits to drawFlags and
// LINKED_PROP_ bits to linkedProp. Equal values in different groups are unrelated.
enum : u32 {
    SPAWNF_WANTS_MESH = 1u << 14,
    SPAWNF_REMEMBER_HEIGHT = 1u << 21,
    SPAWNF_EFFECT_PASS = 1u << 23,
    SPAWNF_LOW_LIMIT = 1u << 28,
    CHILD_FLAG_MESH = 1,
    CHILD_FLAG_ANIM_OPTION = 2,
    DRAW_FLAG_VIEW_LIGHTS = 1 << 3,
    DRAW_FLAG_CHILD_CLEARED = 1 << 4,
    DRAW_FLAG_MAP29_CLEARED = 1 << 5,
    LINKED_PROP_TYPE_PROP = 3u << 12,
    LINKED_PROP_KEEP = 1u << 15,
};

// The squared distances of the distance classes 1 to 3.
static const float spawn_classDistanceSq[4] = {0.0f, 650.0f * 650.0f, 1300.0f * 1300.0f, 2750.0f * 2750.0f};

// The first playerCount records are the players' own, and each of them spawns into the slot with
// the record's number.
static bool spawn_isPlayerIndex(s32 index) { return index >= 0 && index < playerCount; }

// Gives a slot its kind and what follows from it. The scales must already be on the character,
// because they are handed back to character_setScale here. KIND_NONE gets no radius or height but
// a fixed body of 70 by 70.
void character_setKind(s32 slot, s32 kind) {
    Character* ch = &characters[slot];
    ch->kind = (u8)kind;
    if (kind == KIND_NONE) {
        ch->radius = 0;
        ch->height = 0;
        ch->bodyRadius = 70;
        ch->bodyHeight = 70;
        ch->centreY = 0;
        ch->kindWord = 0;
    } else {
        character_setScale(ch, ch->scaleX, ch->scaleY);
        const CharacterKindData* data = character_kindDataOf(kind);
        if (data != nullptr) ch->kindMode = data->kindMode;
    }
    ch->animKind = (u8)character_animKindOf(ch);
    // Without a valid animation kind that has animations, animRomAddress keeps its former value.
    if (character_isKind(ch->animKind) && kindAnimCounts[ch->animKind] != 0)
        ch->animRomAddress = rom_findAsset(nullptr, 2, 2, (s32)ch->animKind);
}

// Returns 1 only when the state block can't be allocated. 0 covers both success and a kind that
// has no behaviour or no animations, in which case ch->anim is left alone.
s32 character_initAnimation(Character* ch, s32 anim, s32 option, float speed) {
    if (!character_isKind(ch->kind) || kindBehaviours[ch->kind] == nullptr || kindAnimCounts[ch->kind] == 0) return 0;
    void* state = port_heap_alloc(CHARACTER_ANIMATION_STATE_SIZE, HEAP_TAG_LEVEL, 2, HEAP_MODE_NULL);
    if (state == nullptr) return 1;
    memset(state, 0, 64);
    // The block goes on the character before the play call, which is handed only the character.
    ch->anim = state;
    character_playAnimation(ch, anim, option, speed, 0.0f, 0.0f, 0.0f);
    return 0;
}

// Allocates one light buffer per view, sized by the record's lightSets. A 0 there means 5 sets for
// player 0 and 3 for everyone else, including characters that are no player (number 255).
void character_allocViewBuffers(Character* ch) {
    if (ch->spawnRecord == nullptr) return;
    s32 n = ch->spawnRecord->lightSets;
    if (n == 0) n = ch->playerNumber == 0 ? 5 : 3;
    for (s32 v = 0; v < CHARACTER_VIEWS; v++) ch->viewBuffers[v] = lighting_allocLightBuffer(n);
    // The count is recorded only if the last view's buffer exists; otherwise lightSetCount keeps
    // its old value.
    if (ch->viewBuffers[CHARACTER_VIEWS - 1] != nullptr) ch->lightSetCount = (u8)n;
    ch->lightState = lighting_allocLightState();
}

// The maps on which a player's character keeps its level flags plain.
static const u8 spawn_plainMaps[] = {0, 10, 14, 18, 19, 25, 27, 44, 60, 61, 66, 67, 68};

// Bit 27 is cleared and bit 2 set for every character passed in. Bit 1 ends up set only for one
// with a brain on a map outside the plain list: on map 10 it stays clear, on map 11 it is set.
void character_applyLevelTweaks(Character* ch) {
    ch->flagsB = (ch->flagsB & ~(1u << 1 | 1u << 27)) | 1u << 2;
    if (ch->brain == nullptr) return;
    for (u8 m : spawn_plainMaps)
        if (game_currentMap == m) return;
    ch->flagsB |= 1u << 1 | 1u << 2;
}

// Sets the hidden parts or extra attachments of a player's chosen costume. Choices 9 and 15 add a
// bit to what is already hidden, while 17 to 32 replace the whole mask. Choices not listed change
// nothing.
void character_applyKindTweaks(Character* ch, s32 choice) {
    // Within each group of four costumes the later members show more parts.
    static const u32 groupParts[3] = {58, 54, 46};
    // All three group masks hide bits 1 and 5 and differ in which of bits 2, 3 and 4 stays clear.
    // The member then uncovers bit 1, bit 5 or both. Choice 22 gives i = 5, so group 1 and member
    // 1: 54 without bit 1 is 52.
    static const u32 memberClears[4] = {0, 1u << 1, 1u << 5, 1u << 1 | 1u << 5};
    switch (choice) {
    case 9: ch->hiddenParts |= 1u << 1; break;
    case 13: character_attachSet(ch, 118, 0, 0.0f); break;
    case 14: character_attachSet(ch, 120, 0, 0.0f); break;
    case 15:
        ch->hiddenParts |= 1u << 1;
        character_attachSet(ch, 119, 0, 0.0f);
        break;
    case 29: case 30: ch->hiddenParts = 10; break;
    case 31: case 32: ch->hiddenParts = 20; break;
    default:
        if (choice >= 17 && choice <= 28) {
            s32 i = choice - 17;
            ch->hiddenParts = groupParts[i / 4] & ~memberClears[i % 4];
        }
        break;
    }
}

// Copies the record into a fresh character and sets its starting values. It writes flagsB, health
// and scriptId outright, so whatever adjusts those, such as spawn_player, has to run afterwards.
static void spawn_fillFromRecord(Character* ch, const CharacterSpawnRecord* rec, s32 spawnArg) {
    ch->id = rec->id;
    ch->scaleX = ch->baseScaleX = rec->scaleX;
    ch->scaleY = ch->baseScaleY = rec->scaleY;
    ch->classId = rec->classId;
    ch->posX = ch->prevX = (float)rec->x;
    ch->posY = ch->prevY = ch->lastGroundY = (float)rec->y;
    ch->posZ = ch->prevZ = (float)rec->z;
    ch->routeTarget = 255;
    ch->routeLength = -1;
    ch->routeStart = 255;
    ch->playerSetupSlot = 255;
    // Records with a distance class can appear while a player is playing nearby, so they start
    // with a fade; class 0 records don't.
    if ((rec->flags >> SPAWN_FLAG_DISTANCE_SHIFT & SPAWN_FLAG_DISTANCE_MASK) != 0)
        character_setFade(ch, SPAWN_FADE_IN, 0, 0, 0);
    ch->scriptId = rec->scriptId;
    // Only the low four bits count as health, so a record byte of 0x23 gives 3.
    ch->health = rec->health & 0x0F;
    ch->pathDir = 1;
    ch->turnRates[0] = ch->turnRates[1] = rec->turnRate;
    ch->spawnByte28 = rec->spawnByte28;
    ch->sightRange = rec->sightRange;
    ch->spawnArg = (u8)spawnArg;
    ch->gravity = 6.0f;
    // The record's heading is the high byte of the 16-bit one: 64 becomes 0x4000. The cast wraps
    // values from 128 up into the negative half, and the degree form below is taken a quarter of
    // the range further on.
    s16 heading = (s16)(rec->heading << 8);
    ch->headingTarget = ch->scriptHeading = ch->heading = heading;
    ch->headingDeg = math_headingToDegrees((float)(s16)(heading + 0x4000));
    ch->flagsB = rec->spawnFlags;
    if (rec->spawnFlags & SPAWNF_REMEMBER_HEIGHT) ch->homeY = rec->y;
    // A record at height 120 gets a low limit of -380.
    if (rec->spawnFlags & SPAWNF_LOW_LIMIT) ch->lowLimitY = (s16)(rec->y - SPAWN_LOW_LIMIT_DROP);
    if (rec->spawnFlags & SPAWNF_EFFECT_PASS) fx_enableCharacterPass();
    ch->zoneSetId = rec->zoneSetId;
    memset(ch->lightColourA, 120, sizeof ch->lightColourA);
    ch->drawFlags = rec->drawFlags;
    memset(ch->lightColourB, 255, sizeof ch->lightColourB);
    ch->animStatus |= 2;
    ch->moveAnimRate = 1;
    ch->walkSpeed = 100;
    ch->runSpeed = 100;
    ch->arriveRadius = 4;
}

// Packs the record's byte into a typed link: the low seven bits are the index and bit 0x80 is the
// keep mark. 0x85 becomes 0xB005. Index 0 means no link, even with the keep mark set.
static void spawn_linkProp(Character* ch, const CharacterSpawnRecord* rec) {
    u32 index = rec->linkedProp & 0x7F;
    u32 keep = rec->linkedProp & 0x80 ? (u32)LINKED_PROP_KEEP : 0u;
    ch->linkedProp = index == 0 ? 0 : (u16)(index | LINKED_PROP_TYPE_PROP | keep);
    ch->linkedPropLift = rec->linkedPropLift;
}

// Runs after spawn_fillFromRecord, because it replaces the record's health with the player's stat
// and changes the flags copied there. The brain must also have been allocated by now, as
// character_applyLevelTweaks tests it.
static void spawn_player(Character* ch) {
    s32 player = ch->playerNumber;
    ch->playerSetupSlot = (u8)frontend_playerSlot(player);
    ch->health = (u8)player_getStat(player, PLAYER_STAT_HEALTH);
    ch->playerWord = (s16)level_playerWord();
    character_applyLevelTweaks(ch);
    character_applyKindTweaks(ch, player_getStat(player, PLAYER_STAT_CHOICE));
}

// Gives the two dynamic-part kinds a 12-byte block that is zero apart from the float 1.0 at byte 4
// and 255 at byte 9. If the allocation fails, extraBlock is null.
static void spawn_dynamicPart(Character* ch) {
    s32 kind = character_currentFormKind(ch);
    if (kind != KIND_DYNAMIC_PART_A && kind != KIND_DYNAMIC_PART_B) return;
    u8* block = (u8*)port_heap_alloc(CHARACTER_DYNAMIC_PART_SIZE, HEAP_TAG_LEVEL, 0, HEAP_MODE_NULL);
    ch->extraBlock = block;
    if (block == nullptr) return;
    const float one = 1.0f;
    memset(block, 0, CHARACTER_DYNAMIC_PART_SIZE);
    memcpy(block + 4, &one, 4);
    block[9] = 255;
}

s32 character_spawn(CharacterSpawnRecord* rec, s32 index, s32 spawnArg, s32, s32 slotPlus1) {
    // A record's state lives beside the level's records; an index past them has none.
    u8* state = index >= 0 && index < character_spawnRecordCount && character_spawnStates != nullptr
                    ? &character_spawnStates[index]
                    : nullptr;
    // Only the slot bits are tested here, so the once mark alone doesn't stop a direct call; it
    // does stop character_spawnIfDue, which tests the whole byte.
    if (state != nullptr && (*state & SPAWN_STATE_SLOT_MASK) != 0) return 0;
    Character* ch;
    // A slot asked for by the caller wins over a player's own slot, and the general pool comes
    // last. Slots picked by number are reset here because they don't pass through character_alloc.
    if (slotPlus1 > 0 && slotPlus1 <= CHARACTER_SLOTS) {
        ch = &characters[slotPlus1 - 1];
        character_reset(ch);
    } else if (spawn_isPlayerIndex(index)) {
        ch = &characters[index];
        character_reset(ch);
    } else {
        ch = character_alloc();
    }
    s32 slot = character_slotOf(ch);
    if (slot == CHARACTER_OVERFLOW_SLOT) return 0;
    if (index >= 0) {
        // A record that allows neither another spawn nor one after death gets the once mark. That
        // keeps its state byte nonzero even when the slot bits are cleared, so it never comes due
        // again while the mark stands.
        u8 once = rec->flags & (SPAWN_FLAG_AGAIN | SPAWN_FLAG_AFTER_DEATH) ? 0 : SPAWN_STATE_ONCE;
        if (state != nullptr) *state = (u8)(slot + 1) | once;
        ch->spawnIndex = (u8)index;
        // With index -1 neither spawnIndex nor playerNumber is written, and the player test below
        // uses what the slot already holds.
        ch->playerNumber = spawn_isPlayerIndex(index) ? (u8)index : 255;
    }
    ch->spawnRecord = rec;
    // The kinds are requested before character_applyKindData and character_setKind work with them
    // below.
    character_requireRecordKinds(rec);
    bool player = ch->playerNumber != 255;
    if (player || rec->kind == KIND_WITH_BRAIN_A || rec->kind == KIND_WITH_BRAIN_B) {
        ch->brain = (CharacterBrain*)port_heap_alloc(CHARACTER_BRAIN_SIZE, HEAP_TAG_LEVEL, 0, HEAP_MODE_NULL);
        // A failed allocation doesn't stop the spawn: the character goes on with a null brain,
        // which later code here tests for.
        if (ch->brain != nullptr) {
            memset(ch->brain, 0, CHARACTER_BRAIN_SIZE);
            ch->brain->turretPitch = SPAWN_TURRET_PITCH;
        }
        // The extra row is found by slot and lives outside the heap, so it is cleared here to keep
        // the slot's previous user from showing through.
        memset(&character_brainMoreTable[ch - characters], 0, sizeof(CharacterBrainMore));
    }
    spawn_fillFromRecord(ch, rec, spawnArg);
    // Has to follow spawn_fillFromRecord, which would otherwise overwrite scriptId with the
    // record's value.
    if (player && ch->brain != nullptr && level_playerSpawnByte(index) == SPAWN_WAITS_TO_RESPAWN) {
        ch->brain->respawnState = 1;
        ch->scriptId = 1;
    }
    if (rec->kind == KIND_NONE) {
        spawn_linkProp(ch, rec);
        character_setKind(slot, KIND_NONE);
        ch->kindMode = KIND_MODE_OUT_OF_PLAY;
    } else {
        character_applyKindData(ch, rec->kind, rec);
        spawn_linkProp(ch, rec);
        character_setKind(slot, rec->kind);
        character_initAnimation(ch, 0, 0, 1.0f);
    }
    if (rec->spawnFlags & SPAWNF_WANTS_MESH) character_requireKind(ch, rec->kind, 0, 0);
    if (rec->attachmentSet != 0) character_attachSet(ch, rec->attachmentSet, 0, 1.0f);
    if (player) spawn_player(ch);
    if (ch->drawFlags & DRAW_FLAG_VIEW_LIGHTS) character_allocViewBuffers(ch);
    else ch->lightState = nullptr;
    ch->soundRow = (u8)character_soundRowOfKind(rec->kind);
    // Set-up slots 0 to 2 pick their own eye set, and anything higher, 255 included, counts as 3.
    // The first kind thus uses sets 1 to 4 and the second 16 to 19: slot 2 with the second kind
    // gives 18. It relies on spawn_player having filled playerSetupSlot.
    if (game_multiplayer && (ch->kind == KIND_TEAM_EYES_A || ch->kind == KIND_TEAM_EYES_B)) {
        u8 setup = ch->playerSetupSlot < 3 ? ch->playerSetupSlot : 3;
        ch->faceEyeSet = (u8)(setup + (ch->kind == KIND_TEAM_EYES_A ? 1 : 16));
    }
    if (game_currentMap == MAP_NO_LIGHT_BIT) {
        ch->drawFlags &= ~DRAW_FLAG_MAP29_CLEARED;
    } else if (rec->modelKeepTime == 255) {
        // A keep time of 255 is passed on to every valid kind in the character's form list, not
        // just the current one.
        for (s32 f = 0; f < ch->formListLength && f < CHARACTER_FORMS; f++)
            if (character_isKind(ch->formKinds[f])) kindIdleFrames[ch->formKinds[f]] = 255;
    }
    charfx_startForCharacter(ch);
    spawn_dynamicPart(ch);
    if (ch->kind == KIND_RANDOM_START) character_randomStartFrame(ch);
    return slot + 1;
}

// Whether a present player's character stands within the record's class distance.
static bool spawn_playerNear(const CharacterSpawnRecord* rec, s32 distanceClass) {
    for (s32 i = 0; i < playerCount && i < CHARACTER_SEARCH_SLOTS; i++) {
        const Character* c = &characters[i];
        // A slot counts only if it is in use, linked to a player and marked in the presence mask.
        if (c->classId == 0 || c->player == nullptr || !(game_presenceMask >> i & 1)) continue;
        // Height is ignored, and squares are compared to avoid a root. For class 2, offsets of
        // 1000 and 800 give 1640000, under the limit of 1690000, so the player is near.
        float dx = c->posX - (float)rec->x, dz = c->posZ - (float)rec->z;
        if (dx * dx + dz * dz < spawn_classDistanceSq[distanceClass]) return true;
    }
    return false;
}

// Whether a player view sees the sphere that stands for an unseen spawn.
static bool spawn_seenByAView(float x, float y, float z) {
    // Without views nothing can be seen, so the spawn isn't held back.
    if (view_views == nullptr) return false;
    for (s32 v = 0; v <= playerCountMinusOne && v < 4; v++)
        if (cull_sphereInView(view_get(v), &view_cameraMatrices[v], x, y, z, SPAWN_UNSEEN_RADIUS, SPAWN_UNSEEN_RADIUS,
                              SPAWN_UNSEEN_DISTANCE) != 0)
            return true;
    return false;
}

// Spawns one record if nothing holds it back. The cheap tests come first and the view test last.
// Returns slot plus one, or 0 while the record is waiting, used up, disabled or already out.
s32 character_spawnIfDue(s32 index) {
    if (index < 0 || index >= character_spawnRecordCount) return 0;
    CharacterSpawnRecord* rec = &character_spawnRecords[index];
    if (character_spawnStates[index] != 0 || rec->used == 1 || rec->x == SPAWN_X_DISABLED) return 0;
    u16* timer = &character_spawnTimers[index];
    // The call that brings the timer to 0 still returns, so the spawn comes on a later call. With
    // 5 left and 2 ticks a frame it goes 3, 1, 0, and the fourth call can spawn. Clamping at 0
    // keeps the unsigned timer from wrapping.
    if (*timer != 0) {
        *timer = *timer > game_frameTicks ? (u16)(*timer - game_frameTicks) : 0;
        return 0;
    }
    s32 distanceClass = rec->flags >> SPAWN_FLAG_DISTANCE_SHIFT & SPAWN_FLAG_DISTANCE_MASK;
    if (index >= SPAWN_FIXED_DISTANCE_RECORDS && distanceClass != 0 && !spawn_playerNear(rec, distanceClass)) return 0;
    // The test sphere's centre is raised by its own radius, so it rests on the record's point
    // rather than being half below it.
    if ((rec->flags & SPAWN_FLAG_UNSEEN) &&
        spawn_seenByAView((float)rec->x, (float)(rec->y + SPAWN_UNSEEN_RADIUS), (float)rec->z))
        return 0;
    return character_spawn(rec, index, 0, 0, 0);
}

// Walks either the records before character_firstLevelRecord or those from it on. The second bound
// in the loop guards against a first-level index beyond the record count.
void character_spawnAllDue(s32 fixedSet) {
    s32 first = fixedSet ? 0 : character_firstLevelRecord;
    s32 end = fixedSet ? character_firstLevelRecord : character_spawnRecordCount;
    for (s32 i = first; i < end && i < character_spawnRecordCount; i++) character_spawnIfDue(i);
}

// Makes a character that belongs to another one, without a spawn record. Returns null when no slot
// is free. The kind's data is loaded first because the hit radius and the kind set-up below read
// it.
Character* character_spawnChild(Character* owner, s32 carryPose, s32 kind, s32 childArg, float animSpeed,
                                s32 classId, s32 childFlags, s32 keepScale, s32 anim) {
    if (character_isKind(kind)) {
        character_loadKindData(kind);
        character_loadKindBehaviour(kind);
    }
    Character* c = character_alloc();
    s32 slot = character_slotOf(c);
    if (slot == CHARACTER_OVERFLOW_SLOT) {
        character_free(c, CHARACTER_FREE_PLAIN);
        return nullptr;
    }
    c->childArg = (u8)childArg;
    c->classId = (u32)classId;
    // Ids count down from 255 by slot, so children in different slots get different ids: slot 3
    // gives 252.
    c->id = (u8)(255 - slot);
    character_resetFade(c);
    c->carryPose = (u32)carryPose;
    c->kind = (u8)kind;
    // character_detachSet compares this value to tell whose child it is.
    c->ownerSlotPlus1 = (u8)(character_slotOf(owner) + 1);
    c->guardTimer = 255;
    c->scriptId = 1;
    c->health = 1;
    c->childMark = 1;
    c->drawFlags = owner->drawFlags & ~DRAW_FLAG_CHILD_CLEARED;
    c->lightColourA[0] = owner->lightColourA[0];
    c->lightColourA[1] = c->lightColourA[2] = owner->lightColourA[1];
    memcpy(c->lightColourB, owner->lightColourB, sizeof c->lightColourB);
    // The scales must be settled before the hit radius below and before character_setKind, since
    // both use them.
    c->scaleX = keepScale ? owner->scaleX : 1.0f;
    c->scaleY = keepScale ? owner->scaleY : 1.0f;
    c->baseScaleX = keepScale ? owner->baseScaleX : 1.0f;
    c->baseScaleY = keepScale ? owner->baseScaleY : 1.0f;
    c->childFlags = (u8)childFlags;
    c->childKeepsScale = (u8)keepScale;
    if (childFlags & CHILD_FLAG_MESH) {
        c->flagsB |= SPAWNF_WANTS_MESH;
        const CharacterKindData* data = character_kindDataOf(kind);
        if (data != nullptr) c->hitRadius = (float)data->radius * c->scaleX;
    }
    // character_allocViewBuffers takes its count from a spawn record, and none is set here, so the
    // child gets its buffers directly, with one light set per view.
    for (s32 v = 0; v < CHARACTER_VIEWS; v++) c->viewBuffers[v] = lighting_allocLightBuffer(1);
    if (c->viewBuffers[CHARACTER_VIEWS - 1] != nullptr) c->lightSetCount = 1;
    c->lightState = lighting_allocLightState();
    character_applyKindDataIfAny(c, kind, nullptr);
    character_setKind(slot, kind);
    character_initAnimation(c, anim, childFlags & CHILD_FLAG_ANIM_OPTION ? 1 : 0, animSpeed);
    return c;
}

bool character_isAttachmentSet(s32 set) { return set > 0 && set < CHARACTER_ATTACHMENT_SETS; }

// The set's items, or null for no set (0, or 175 and above).
static const AttachmentSet* spawn_set(s32 set) {
    if (!character_isAttachmentSet(set)) return nullptr;
    const AttachmentSet* s = &character_attachmentSets[set];
    // A table row without items counts as no set, so attaching it does nothing.
    return s->items != nullptr ? s : nullptr;
}

// Walks the set's items and makes a child or an attachment of each. Some item fields change
// meaning with the type: for a child, param is the carry pose, classOrJoint the class and options
// the keep-scale switch. arg reaches only attachments and animSpeed only children.
void character_attachSet(Character* ch, s32 set, s32 arg, float animSpeed) {
    const AttachmentSet* s = spawn_set(set);
    if (s == nullptr) return;
    for (u32 i = 0; i < s->count; i++) {
        const AttachmentItem* it = &s->items[i];
        if (it->type == ATTACHMENT_ITEM_CHILD)
            character_spawnChild(ch, it->param, it->kind, 0, animSpeed, it->classOrJoint, it->flags, it->options,
                                 it->animation);
        else
            attach_create(ch, it->kind, it->param, it->value, it->flags, it->options, arg, set, it->classOrJoint,
                          it->placement, it->type == ATTACHMENT_ITEM_ANIMATED ? it->animation : -1, it->valueA,
                          it->valueB);
    }
}

// Undoes character_attachSet. Attachments were created with the set number as their id and are
// removed by it; children carry no set number, so they are looked up by kind.
void character_detachSet(Character* ch, s32 set) {
    attach_removeAllById(ch, set);
    const AttachmentSet* s = spawn_set(set);
    if (s == nullptr) return;
    s32 ownerPlus1 = character_slotOf(ch) + 1;
    for (u32 i = 0; i < s->count; i++) {
        if (s->items[i].type != ATTACHMENT_ITEM_CHILD) continue;
        Character* child = character_findByKind(s->items[i].kind);
        // The owner check keeps a child of the same kind that belongs to another character from
        // being freed.
        if (child != nullptr && child->ownerSlotPlus1 == ownerPlus1) character_free(child, CHARACTER_FREE_PLAIN);
    }
}

// Changes kind, class and scale by rewriting the spawn record, so later spawns of that record use
// the new values too. Position, heading, side speed and the player link are saved first and put
// back after the fresh spawn has overwritten them.
void character_respawnAs(Character* ch, s32 kind, s32 classId, float scale) {
    CharacterSpawnRecord* rec = ch->spawnRecord;
    if (rec == nullptr) return;
    rec->kind = (u8)kind;
    rec->classId = (u8)classId;
    rec->scaleX = rec->scaleY = scale;
    rec->used = 0;
    float x = ch->posX, y = ch->posY, z = ch->posZ;
    float side = ch->lateralSpeed, headingDeg = ch->headingDeg;
    s16 target = ch->headingTarget;
    u8 spawnIndex = ch->spawnIndex;
    u8* player = ch->player;
    s32 slot = character_slotOf(ch);
    character_free(ch, CHARACTER_FREE_PLAIN);
    // Asking for the same slot keeps ch pointing at the new character. A spawn index of 255 stands
    // for a character without a record number, which character_spawn expects as -1.
    character_spawn(rec, spawnIndex == 255 ? -1 : spawnIndex, 0, 0, slot + 1);
    ch->posX = ch->prevX = x;
    ch->posY = ch->prevY = ch->lastGroundY = y;
    ch->posZ = ch->prevZ = z;
    ch->lateralSpeed = side;
    ch->headingTarget = ch->heading = target;
    ch->headingDeg = headingDeg;
    ch->spawnIndex = spawnIndex;
    ch->player = player;
    // The respawn allocated a new brain, so the player has to be linked to it instead of the freed
    // character's one.
    if (player != nullptr) player_linkBrain(ch->playerNumber, ch->brain);
}

const SpawnPathPoint* character_spawnPath(s32 index, s32* count) {
    *count = 0;
    if (cast_spawnPaths == nullptr || index < 0 || index >= character_spawnRecordCount) return nullptr;
    // The route's byte counts its 8-byte entries, the territory header first
    // (as the path converter reads it: a player's 16-byte route counts 2).
    u8* route = cast_spawnPaths[index];
    // A count of 1 is the header alone and holds no points. A count of 5 gives 4 points, which
    // start 8 bytes into the route.
    if (route == nullptr || cast_spawnPathCounts[index] < 2) return nullptr;
    *count = cast_spawnPathCounts[index] - 1;
    return (const SpawnPathPoint*)(route + SPAWN_ROUTE_HEADER);
}
