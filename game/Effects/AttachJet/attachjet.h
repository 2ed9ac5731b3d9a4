// The attachment jet (particle-system class 15; behaviour 13, extra 1, draw
// 13): a strip of light streaming from a character's equipment attachment,
// three looping positional sounds and, when the jet flares, a spray of
// sparks. Its strength follows the character: a player's stick, or a
// scripted character's move-speed factor.
#pragma once

#include <cstddef>

#include "game/Effects/ParticleSystem/psys.h"
#include "game/core/math_vec.h"
#include "port.h"

struct Character;
struct Attachment;
struct FxSprite;
struct SoundRequest;

enum : s32 {
    ATTACHJET_CLASS = 15,
    ATTACHJET_HANDLERS = 13,
    ATTACHJET_EXTRA = 1,
    ATTACHJET_CAPACITY = 25,
    ATTACHJET_POINT_SIZE = 20,
    ATTACHJET_DATA_SIZE = 32,
    ATTACHJET_SOUND_HUM = 1459,
    ATTACHJET_SOUND_ROAR = 1460,
    ATTACHJET_SOUND_HISS = 1468,
};

enum : u8 {
    ATTACHJET_FLARE = 0,
    ATTACHJET_NORMAL = 1,
    ATTACHJET_LOW = 2,
};

enum : u16 {
    ATTACHJET_HEAD_IS_SOURCE = 0x02,
    ATTACHJET_POINTS_READ = 0x04,
};

struct AttachJetPoint {
    float x, y, z;
    float segment;   // 12: distance moved since the previous point
    float width;     // 16
};
static_assert(sizeof(AttachJetPoint) == ATTACHJET_POINT_SIZE);

struct AttachJetData {
    Character* character;   // 0
    u8 characterId;         // 4
    u8 state;               // 5: ATTACHJET_FLARE, _NORMAL, _LOW
    u8 pad6[2];
    Attachment* attachment; // 8
    FxSprite* nearEnd;      // 12
    FxSprite* farEnd;       // 16
    float width;            // 20
    float targetWidth;      // 24
    u32 pad28;
};
static_assert(offsetof(AttachJetData, attachment) == 8);
static_assert(offsetof(AttachJetData, width) == 20);
static_assert(sizeof(AttachJetData) == ATTACHJET_DATA_SIZE);

// The jet's part of an end glow's data (the glare's handler parameters).
struct AttachJetEnd {
    AttachJetData* jet;  // 92 of the glare data: null once the jet has gone
    float targetScale;   // 96: the far end's scale eases toward it
    s16 timer;           // 100: ticks until the far end's image changes
    u8 pad[2];
};
static_assert(sizeof(AttachJetEnd) == 12);

static inline AttachJetData* attachjet_data(ParticleSystem* s) { return (AttachJetData*)s->extra; }
static inline AttachJetPoint* attachjet_point(ParticleSystem* s, s32 slot) {
    return (AttachJetPoint*)psys_element(s, slot, ATTACHJET_POINT_SIZE);
}

ParticleSystem* psys_spawnSet13Group(Character* ch, s32 ownerTag, s32 list);
// 1 read from the attachment, 2 fallback points above a character without
// joint matrices, 0 when the attachment gives none.
s32 attachjet_endPoints(ParticleSystem* s, Vec3f* nearOut, Vec3f* farOut, Character* ch, Attachment* a);
s32 attachjet_behave(ParticleSystem* s, s32);
s32 attachjet_taper(ParticleSystem* s, s32);
DisplayListCommand* attachjet_draw(ParticleSystem* s, DisplayListCommand* gfx, s32 view);
void attachjet_onMessage(ParticleSystem* s, void* data, s32 code);
void attachjet_kill(ParticleSystem* s);
void attachjet_delete(ParticleSystem* s);
// The end glows' glare row (kill, delete) and their second-update handler.
void attachjet_endKill(ObjectHeader* inst);
void attachjet_endDelete(ObjectHeader* inst);
s32 attachjet_endFlicker(FxSprite* s);
s32 attachjet_soundCallback(SoundRequest* r, s32* distance, s32* volume, s32* pan, s32* cents, s32* effect, s32* id);
// The volume and pitch a sound aims at: setNow says the volume is set at once.
void attachjet_soundAims(s32 key, s32 state, float height, s32 players, s32* volume, s32* pitch, bool* setNow);
