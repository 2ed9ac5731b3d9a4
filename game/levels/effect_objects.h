// What the world effect objects share: how an instance holds a character and
// answers the record messages (0 gone, 45 swapped, 67 stop request), and the
// four cooldown timers of the characters' second-channel sounds.
#pragma once

#include "gfx/gfx_dl.h"
#include "port.h"

struct Character;
struct SoundRequest;

// Record messages of the object system that the effect objects answer.
enum : s32 {
    DBOBJ_MSG_GONE = 0,      // data {record, id}
    DBOBJ_MSG_SWAPPED = 45,  // data {A, B, id of A at byte 8, id of B at byte 9}
    DBOBJ_MSG_STOP = 67,     // data {record, id, side}
};

// A held character: valid while the record is in use and its id byte is
// still the one seen at binding.
struct CharacterRef {
    Character* ch;
    u8 id;
    u8 pad[3];
};
static_assert(sizeof(CharacterRef) == 8);

struct DbobjGoneData {
    void* record;
    u8 id;
};
struct DbobjSwapData {
    void* a;
    void* b;
    u8 idA;  // 8
    u8 idB;  // 9
};
struct DbobjStopData {
    void* record;
    u8 id;
    u8 side;
};

enum : s32 {
    DBOBJ_NO_SIDE = -1,  // an instance that holds no side stops for any
};

void dbobj_bind(CharacterRef* ref, Character* ch);
bool dbobj_refValid(const CharacterRef* ref);
// Answers one record message for a held character: 45 rewrites the reference;
// 0 and 67 give 1 when the instance must be killed (67 only for its side when
// it has one). Other messages give 0.
s32 dbobj_refMessage(CharacterRef* ref, const void* data, s32 message, s32 side);

// The character sound cooldowns.
enum : s32 {
    VIEW_SOUND_SLOTS = 4,
    VIEW_SOUND_COOLDOWN = 600,   // ticks between two sounds of a slot
    VIEW_SOUND_ALWAYS = 1421,    // played whatever the slot's timer
};
extern u16 ViewSoundTimers[VIEW_SOUND_SLOTS];

void dbobj_clearViewTimers();
s32 dbobj_tickViewTimers();
void dbobj_playCharacterSoundOnce(s32 soundId, s32 spawnIndex, s32 variants, s32 slot, s32 female);
s32 dbobj_followSoundA(SoundRequest* r, s32* distance, s32* volume, s32* pan, s32* cents, s32* effect, s32* id);
s32 dbobj_followSoundB(SoundRequest* r, s32* distance, s32* volume, s32* pan, s32* cents, s32* effect, s32* id);

// Drawing of the camera-facing ribbons.
struct Vec3f;
// Loads image n of the effect images as the texture (load mode 3); nothing
// while no images are loaded.
DisplayListCommand* dbobj_setEffectImage(DisplayListCommand* gfx, s32 image, u8* pipeSync);
// True when the list written so far runs past the frame's budget; the writer
// then hands back its starting pointer.
bool dbobj_overBudget(const DisplayListCommand* gfx);
// The eye of view v: its player's position; false when there is none.
bool dbobj_eye(s32 view, Vec3f* out);

// The lists run before and after the ribbons of bolts and arcs (identity
// matrix, texturing on; texturing off) and of tethers (with the colour
// conversion set for the band and put back after).
extern const DisplayListCommand dbobj_ribbonLeadList[];
extern const DisplayListCommand dbobj_ribbonTrailList[];
extern const DisplayListCommand dbobj_tetherLeadList[];
extern const DisplayListCommand dbobj_tetherTrailList[];

struct Character;
// The per-kind action of kind-30 characters that the effects start (left out:
// its steps are not given).
void wobj_characterAction30(Character* ch, s32 arg, s32 one);
// Database-object pieces flying from one point toward another (left out: its
// steps are not given).
void dbobj_spawnPieceToward(float scale, const Vec3f* from, const Vec3f* to, s32 count, float sizeA, float sizeB,
                            s32 flag, s32 ownerTag, s32 list);

struct Particle;
struct Vec3f;
// Particle behaviour hook 37 of the world objects: what it does is not
// known (a left-out: it logs once and keeps the particle).
s32 dbobj_particleHook(Particle* p, const Vec3f* oldPosition, s32 view);
