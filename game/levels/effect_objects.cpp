// The rules the world effect objects share: a held character and the record
// messages that keep it right, and the character sound cooldowns.
#include "game/levels/effect_objects.h"

#include "game/characters/character.h"
#include "game/characters/character_find.h"
#include "game/core/dl_cache.h"
#include "game/core/dl_words.h"
#include "game/core/view.h"
#include "game/core/math_vec.h"
#include "game/core/objsprite.h"
#include "game/frontend/sprite.h"
#include "game/player/player_camera.h"
#include "game/flow/frame_state.h"
#include "game/sound/sound_character.h"
#include "game/sound/sound_effects.h"
#include "port_calltrace.h"
#include "port_ram.h"

// Keeps a character reference usable while records are reused or swapped, and plays sounds that
// follow a character. A holder binds with dbobj_bind, hands the record messages to
// dbobj_refMessage and asks dbobj_refValid before it reads the character.
// dbobj_playCharacterSoundOnce queues a request with a follow callback and starts the slot's
// cooldown, and dbobj_tickViewTimers has to run for that slot to open again. The rest serves
// drawing: an image load, a budget test, the eye position and fixed display lists to run around a
// ribbon.
GAME_BSS2 u16 ViewSoundTimers[VIEW_SOUND_SLOTS];

enum : s32 {
    FOLLOW_VOLUME_PLAYER = 30000,
    FOLLOW_VOLUME_OTHER = 32700,
    FOLLOW_FAR = 0x7FFF,
    FOLLOW_NEAR = 0x7FFE,
    FOLLOW_FLAGS_OTHER = 0x100,
    FOLLOW_PAN_CENTRE = -32768,
    FOLLOW_PAN_PARAM = 2,
    // The key of a follow request: a pending id in the high half, its delay
    // in the low half (16 bits for A, 15 for B).
    FOLLOW_DELAY_MASK_A = 0xFFFF,
    FOLLOW_DELAY_MASK_B = 0x7FFF,
};

void dbobj_bind(CharacterRef* ref, Character* ch) {
    ref->ch = ch;
    ref->id = ch != nullptr ? ch->id : 0;
}

bool dbobj_refValid(const CharacterRef* ref) {
    // A record can be taken over by another character while the pointer stays the same, so the id
    // byte is compared too: bound with id 7, the reference fails once the record carries id 8. The
    // null test has to come first.
    return ref->ch != nullptr && ref->ch->classId != 0 && ref->ch->id == ref->id;
}

s32 dbobj_refMessage(CharacterRef* ref, const void* data, s32 message, s32 side) {
    switch (message) {
    case DBOBJ_MSG_GONE: {
        const DbobjGoneData* d = (const DbobjGoneData*)data;
        // Either match is enough here and the side plays no part; a stop request below needs both
        // record and id to match.
        return ((void*)ref->ch == d->record || ref->id == d->id) ? 1 : 0;
    }
    case DBOBJ_MSG_SWAPPED: {
        const DbobjSwapData* d = (const DbobjSwapData*)data;
        // The two cases must exclude each other: after the first has moved the reference from a to
        // b, a separate second test would match b and move it straight back.
        if ((void*)ref->ch == d->a) {
            ref->ch = (Character*)d->b;
            ref->id = d->idB;
        } else if ((void*)ref->ch == d->b) {
            ref->ch = (Character*)d->a;
            ref->id = d->idA;
        }
        return 0;
    }
    case DBOBJ_MSG_STOP: {
        const DbobjStopData* d = (const DbobjStopData*)data;
        if ((void*)ref->ch != d->record || ref->id != d->id) return 0;
        return (side == DBOBJ_NO_SIDE || side == d->side) ? 1 : 0;
    }
    default: return 0;
    }
}

void dbobj_clearViewTimers() {
    for (u16& t : ViewSoundTimers) t = 0;
}

s32 dbobj_tickViewTimers() {
    s32 ticks = (s32)game_frameTicks;
    // A timer no larger than the step goes to 0, since subtracting would wrap the unsigned value:
    // with 2 ticks, 600 becomes 598 and 1 becomes 0.
    for (u16& t : ViewSoundTimers) t = (t != 0 && t > ticks) ? (u16)(t - ticks) : 0;
    return ticks;
}

void dbobj_playCharacterSoundOnce(s32 soundId, s32 spawnIndex, s32 variants, s32 slot, s32 female) {
    if (slot < 0 || slot >= VIEW_SOUND_SLOTS) {
        port_log("[dbobj] sound slot %d is not one of the %d\n", (int)slot, (int)VIEW_SOUND_SLOTS);
        return;
    }
    // VIEW_SOUND_ALWAYS passes this test at any time but still restarts the slot's cooldown at the
    // end.
    if (ViewSoundTimers[slot] != 0 && soundId != VIEW_SOUND_ALWAYS) return;
    Character* ch = character_findBySpawnIndex(spawnIndex);
    // Leaving here sets no timer, so the next call may try again at once.
    if (ch == nullptr || sound_isCharacterSound2Playing(ch)) return;
    bool isPlayer = ch->player != nullptr;
    s32 id = soundId;
    if (variants > 0) {
        s32 variant = (s32)(port_traced_random_next() % (u32)variants);
        // Female variants lie two ids apart, and a female non-player gets one more below: from id
        // 100 with variant 2 that gives 105, for a female player 104, otherwise 102.
        id += female ? 2 * variant : variant;
    }
    if (female && !isPlayer) id += 1;
    s32 x = (s32)ch->posX, y = (s32)ch->posY, z = (s32)ch->posZ;
    if (isPlayer)
        sound_queue(id, x, y, z, FOLLOW_VOLUME_PLAYER, FOLLOW_FAR, FOLLOW_NEAR, dbobj_followSoundA, (u32)(uintptr_t)ch,
                    0, 0, 0);
    else
        sound_queue(id, x, y, z, FOLLOW_VOLUME_OTHER, FOLLOW_FAR, FOLLOW_NEAR, dbobj_followSoundB, (u32)(uintptr_t)ch,
                    0, FOLLOW_FLAGS_OTHER, 0);
    ViewSoundTimers[slot] = VIEW_SOUND_COOLDOWN;
}

static s32 round_toInt(float f) { return (s32)(f < 0.0f ? f - 0.5f : f + 0.5f); }

// The common part of the two follow callbacks: the request stays on its
// character and runs down a pending id's delay; 1 when it is finished.
static s32 follow_step(SoundRequest* r, u32 delayMask) {
    Character* ch = (Character*)(uintptr_t)r->owner;
    if (ch == nullptr || ch->classId == 0) return 1;
    r->x = (s16)round_toInt(ch->posX);
    r->y = (s16)round_toInt(ch->posY);
    r->z = (s16)round_toInt(ch->posZ);
    // Key 0x01F40014 holds id 500 with a delay of 20; a frame of 2 ticks rewrites it as
    // 0x01F40012.
    u32 pendingId = r->key >> 16;
    if (pendingId != 0) {
        u32 delay = r->key & delayMask;
        if (delay > game_frameTicks) {
            r->key = (pendingId << 16) | (delay - game_frameTicks);
        } else {
            // Clearing the key makes the pending sound start just once; later calls go on to the
            // handle test.
            r->key = 0;
            sound_playOnCharacter2((s32)pendingId, ch, r->volume, r->near, r->far);
        }
        return 0;
    }
    // A request whose handle is 0 has no sound to wait for and is kept.
    if (r->handle != 0 && !sound_isPlaying(r->handle)) return 1;
    return 0;
}

s32 dbobj_followSoundA(SoundRequest* r, s32*, s32*, s32*, s32*, s32*, s32*) {
    Character* ch = (Character*)(uintptr_t)r->owner;
    // The character started another second-channel sound: this one gives way.
    if (ch != nullptr && ch->classId != 0 && r->handle != 0 && ch->soundHandleB != 0 && ch->soundHandleB != r->handle) {
        sound_stop(r->handle);
        return 1;
    }
    return follow_step(r, FOLLOW_DELAY_MASK_A);
}

s32 dbobj_followSoundB(SoundRequest* r, s32*, s32*, s32*, s32*, s32*, s32*) {
    s32 finished = follow_step(r, FOLLOW_DELAY_MASK_B);
    if (!finished && r->handle != 0) sound_setParam(r->handle, FOLLOW_PAN_PARAM, FOLLOW_PAN_CENTRE);
    return finished;
}

// The effect images are the sprite image table's rows; the texture cache
// remembers the row, so repeated draws of one image load it once.
GAME_BSS2 SpriteParams dbobj_imageParams;

DisplayListCommand* dbobj_setEffectImage(DisplayListCommand* gfx, s32 image, u8* pipeSync) {
    if (spriteImageTable == nullptr) return gfx;
    const SpriteInfo* info = &spriteImageTable[image];
    return dl_setTexture(gfx, info, 0, 2, 0, 0, (s32)(uintptr_t)info, 5, &dbobj_imageParams, pipeSync, 3);
}

bool dbobj_overBudget(const DisplayListCommand* gfx) {
    // The difference counts commands, not bytes, and has meaning only if gfx points into this
    // frame's list. A list exactly at the budget still passes.
    return gfx - game_frameDisplayLists[game_frameParity] > game_displayListBudget;
}

bool dbobj_eye(s32 view, Vec3f* out) {
    const float* p = player_getPosition(view);
    if (p == nullptr) return false;
    *out = {p[0], p[1], p[2]};
    return true;
}

const DisplayListCommand dbobj_ribbonLeadList[] = {
    {dl_word(DL_OP_PIPE_SYNC), 0},
    {DL_MTX_LOAD_MODELVIEW, (u32)(uintptr_t)&view_identityMatrix},
    {dl_word(DL_OP_TEXTURE, 0x000002), 0x80008000},  // texture on, tile 0, half scale
    {dl_word(DL_OP_ENDDL), 0},
};
const DisplayListCommand dbobj_ribbonTrailList[] = {
    {dl_word(DL_OP_TEXTURE), 0},  // texture off
    {dl_word(DL_OP_ENDDL), 0},
};
const DisplayListCommand dbobj_tetherLeadList[] = {
    {dl_word(DL_OP_PIPE_SYNC), 0},
    {DL_MTX_LOAD_MODELVIEW, (u32)(uintptr_t)&view_identityMatrix},
    {dl_word(DL_OP_TEXTURE, 0x000002), 0x80008000},
    {dl_word(DL_OP_SET_CONVERT), 0x000000FF},  // colour conversion for the band
    {dl_word(DL_OP_ENDDL), 0},
};
// Has to run after dbobj_tetherLeadList, or later draws keep the band's colour conversion. The
// syncs let earlier drawing finish before the state changes.
const DisplayListCommand dbobj_tetherTrailList[] = {
    {dl_word(DL_OP_PIPE_SYNC), 0},
    {dl_word(DL_OP_TEXTURE), 0},
    {dl_word(DL_OP_PIPE_SYNC), 0},
    {dl_word(DL_OP_SET_CONVERT, 0x15FDF0), 0x3B78E42A},  // the usual colour conversion again
    {dl_word(DL_OP_ENDDL), 0},
};

void wobj_characterAction30(Character*, s32, s32) { port_left_out("wobj_characterAction30"); }
void dbobj_spawnPieceToward(float, const Vec3f*, const Vec3f*, s32, float, float, s32, s32, s32) {
    port_left_out("dbobj_spawnPieceToward");
}

s32 dbobj_particleHook(Particle*, const Vec3f*, s32) {
    port_left_out("dbobj_particleHook");
    return 1;
}
