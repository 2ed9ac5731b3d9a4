// Per-character-kind effects: the effect codes and rows, the holder that
// carries a kind's effect with its light and looping sound, the spawning of
// the clinging sprites at the asset's joint points and their drift, the vent
// emitter task, the particle flicker hook and the model-counter reset.
#include "game/particles/charkind.h"

#include <cstring>

#include "game/Effects/EffectAsset/fxasset.h"
#include "game/Effects/EffectAsset/joint_attach.h"
#include "game/Effects/Light/light.h"
#include "game/Effects/SceneShake/sceneshake.h"
#include "game/collision/collision_ground.h"
#include "game/core/math_random.h"
#include "game/core/math_vec.h"
#include "game/Effects/Fountain/fountain.h"
#include "game/Effects/TextureScroll/texscroll.h"
#include "game/objects/rope.h"
#include "game/objects/viewfx.h"
#include "game/objects/tremor.h"
#include "game/Effects/fxsprite.h"
#include "game/characters/character.h"
#include "game/characters/character_kinds.h"
#include "game/core/math_trig.h"
#include "game/core/timed_task.h"
#include "game/flow/lifecycle.h"
#include "game/particles/particle.h"
#include "game/sound/sound_effects.h"
#include "game/objects/impact_handlers.h"
#include "port_calltrace.h"
#include "port_ram.h"

// Gives a character an effect of its own and ties the effect's parts together.
// charkind_spawnEffect turns the character's kind into a row, and charkind_createEffect builds a
// holder with a copy of that row, a sound and possibly a light. The steady or burst update fills
// the holder's accumulator, which charkind_spawnPieces spends on sprites held to joints by
// followers; charkind_spriteDrift later sets such a sprite moving freely. charkind_holderDelete
// gives back the light, sound and asset. Separately, a vent task spends its own accumulator on
// particles whose CharkindFlicker record charkind_particleFlicker counts down.
GAME_BSS2 u16 charkind_modelCounters[CHARKIND_MODEL_IDS];
GAME_BSS2 u32 charkind_modelTotals[3];

// ---- Data ----

static const u8 kNoCode = 255;

// The effect code of a character kind (255: none).
static u8 charkind_codeOf(u8 kind) {
    // The result indexes CharkindEffectRows, so a new code needs a row there and a higher
    // CHARKIND_CODES. Kinds may share a code, as 136 and 144 share 8.
    switch (kind) {
    case 0: case 1: case 2: case 3: case 4: return 0;
    case 73: return 1;
    case 88: return 2;
    case 80: return 3;
    case 90: case 95: case 116: case 117: case 122: return 4;
    case 128: return 5;
    case 17: case 20: case 59: case 152: case 153: return 6;
    case 22: return 7;
    case 136: case 144: return 8;
    case 156: return 9;
    case 157: return 10;
    case 159: return 11;
    case 160: return 12;
    case 135: case 176: return 13;
    case 177: return 14;
    case 180: return 15;
    case 112: case 178: return 16;
    case 83: return 17;
    case 150: return 18;
    default: return kNoCode;
    }
}

// Rows by code. Values the data does not give are 0.
#define CHARKIND_ROW0(asset)                                                                                     \
    {0.504f, 0.517f, 20.0f, 10.0f, 0.461f, 0.574f, 0.404f, 0.412f, 80, 100, 20, 60, 0, 30, 0.271f, 0.21f, 0.347f, \
     0.934411f, {16, 15}, 20, 40, asset, 0, {0, 0, 0}, 0.085f}
// The values follow the field order of CharkindEffectRow, so the 0 between 48 and 25 is spare38,
// not a setting. Read that way, a piece clings for 12 to 60, starts at frame 80 to 160, and the
// follower limit is 25.
#define CHARKIND_SHARED(asset)                                                                                      \
    {0.698f, 0.608f, 15.0f, 10.0f, 0.0f, 0.0f, 0.0f, 0.0f, 80, 80, 12, 48, 0, 25, 0.0f, 0.0f, 0.0f, 0.0f, {0, 0}, 0, 0, \
     asset, 0, {0, 0, 0}, 0.064f}
// With rate, burst and max at 0 the accumulator never passes 1, so such a row spawns no sprites.
// Its holder still acquires the asset, queues the sound and can have a light.
#define CHARKIND_ASSET_ONLY(asset) \
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0, 0}, 0, 0, asset, 0, {0, 0, 0}, 0}

// Indexed by the code from charkind_codeOf, so the order of the rows matters.
const CharkindEffectRow CharkindEffectRows[CHARKIND_CODES] = {
    /*  0 */ CHARKIND_ROW0(0),
    /*  1 */ {0.301f, 1.108f, 10.0f, 10.0f, 0.628f, 1.101f, 1.832f, 1.342f, 80, 120, 20, 100, 0, 40, 0, 0, 0, 0, {0, 0}, 50,
              50, 5, 1, {0, 0, 0}, 1.0f},
    /*  2 */ CHARKIND_ASSET_ONLY(2),
    /*  3 */ CHARKIND_ASSET_ONLY(1),
    /*  4 */ CHARKIND_SHARED(4),
    /*  5 */ CHARKIND_SHARED(3),
    /*  6 */ CHARKIND_SHARED(7),
    /*  7 */ CHARKIND_SHARED(8),
    /*  8 */ CHARKIND_SHARED(9),
    /*  9 */ CHARKIND_SHARED(10),
    /* 10 */ CHARKIND_SHARED(11),
    /* 11 */ CHARKIND_SHARED(13),
    /* 12 */ CHARKIND_SHARED(12),
    /* 13 */ CHARKIND_SHARED(14),
    /* 14 */ CHARKIND_SHARED(15),
    /* 15 */ CHARKIND_SHARED(16),
    /* 16 */ CHARKIND_SHARED(17),
    /* 17 */ {1.0f, 0.1f, 30.0f, 20.0f, 0.6f, 0.6f, 0.8f, 0.6f, 80, 80, 12, 48, 0, 70, 0, 0, 0, 0, {0, 0}, 0, 0, 18, 0,
              {0, 0, 0}, 0.064f},
    /* 18 */ CHARKIND_ROW0(19),
};

// The first three values of a light's preset block by light code; codes
// the data does not give are 0.
static const float kLightA[CHARKIND_LIGHT_CODES] = {0, 0, 0, 30.0f, 0, 0, 0, 0, 0, 0, 0, 70.0f,
                                                    0, 0, 0, 0,     0, 110.0f, 0, 0, 0, 0, 0, 35.0f};
// Read with the same light code as kLightA. Codes 3, 11 and 17 have a value in all three tables;
// code 23 is 0 here but 35 and 70 in the other two.
static const float kLightB[CHARKIND_LIGHT_CODES] = {0, 0, 0, 20.0f, 0, 0, 0, 0, 0, 0, 0, 10.0f,
                                                    0, 0, 0, 0,     0, 30.0f, 0, 0, 0, 0, 0, 0};
static const float kLightC[CHARKIND_LIGHT_CODES] = {0, 0, 0, 65.0f, 0, 0, 0, 0, 0, 0, 0, 255.0f,
                                                    0, 0, 0, 0,     0, 210.0f, 0, 0, 0, 0, 0, 70.0f};

// Static because charkind_paramAddress hands out its address. Its one entry, 0, is the variant
// that charkind_effectCode accepts.
static const u8 kVariantZero[1] = {0};

// ---- Lookups ----

s32 charkind_effectCode(Character* ch, s32* code, s32 variant) {
    if (ch == nullptr) return 0;
    u8 c = charkind_codeOf(ch->kind);
    // The output code is written only on success, so a caller must test the result before reading
    // it.
    if (c == kNoCode || variant != 0) return 0;
    *code = c;
    return 1;
}

const u8* charkind_paramAddress(Character* ch, s32* count) {
    *count = 0;
    if (ch == nullptr) return nullptr;
    u8 k = ch->kind;
    // These four kinds do have an effect code, 4, but report no parameters; kind 117 has the same
    // code and does report one.
    if (charkind_codeOf(k) == kNoCode || k == 90 || k == 95 || k == 116 || k == 122) return nullptr;
    *count = 1;
    return kVariantZero;
}

// The fixed 96 bytes come first in the holder's extra area; a caller's own extraBytes start behind
// them.
CharkindHolderData* charkind_holderData(CharacterHolder* holder) { return (CharkindHolderData*)holder->extra; }

// ---- Creating ----

CharacterHolder* charkind_spawnEffect(Character* ch, s32 variant, s32 duration, s32 updateHook, s32 secondHook,
                                      s32 lightCode, s32 thirdHook, s32 extraBytes, s32 ownerTag, s32 list) {
    s32 code;
    // A null character is already refused here, since charkind_effectCode returns 0 for it.
    if (!charkind_effectCode(ch, &code, variant)) return nullptr;
    return charkind_createEffect(ch, &CharkindEffectRows[code], duration, updateHook, secondHook, lightCode, thirdHook,
                                 extraBytes, ownerTag, list);
}

CharacterHolder* charkind_createEffect(Character* ch, const CharkindEffectRow* row, s32 duration, s32 updateHook,
                                       s32 secondHook, s32 lightCode, s32 thirdHook, s32 extraBytes, s32 ownerTag,
                                       s32 list) {
    if (ch == nullptr) return nullptr;
    CharacterHolderParams p;
    memset(&p, 0, sizeof p);
    p.character = ch;
    p.followedId = ch->id;
    // A duration of -1 means untimed: the lifetime is set to 300, but ATTACH_TIMED stays off. A
    // duration of 120 gives a lifetime of 120 with the flag on.
    p.lifetime = (s16)(duration == -1 ? 300 : duration);
    p.flags = duration != -1 ? ATTACH_TIMED : 0;
    p.behaviourHook = 0;   // the steady update
    p.showHook = 0;        // the burst update
    p.hideHook = 0;        // the followers end
    p.endHook = 0;         // the second hook
    p.holderClass = HOLDER_CLASS_EFFECT;
    CharacterHolder* h = attach_createCharacterHolder(&p, (u32)(CHARKIND_HOLDER_BYTES + extraBytes), ownerTag, list);
    if (h == nullptr) return nullptr;
    CharkindHolderData* d = charkind_holderData(h);
    // Clears the fixed part only; the caller's extra bytes are not touched here.
    memset(d, 0, sizeof *d);
    d->accumulator = 0.0f;
    // The row is copied, so the caller's row need not outlive this call. Spawning, drifting and
    // the asset release read the copy.
    d->row = *row;
    d->updateHook = (s8)updateHook;
    d->secondHook = (s8)secondHook;
    d->thirdHook = (u8)thirdHook;
    // The light may be null, either because none was asked for or because its creation failed; the
    // effect goes on without it.
    d->light = lightCode != -1 ? charkind_createLight(h, ch, lightCode, duration, ownerTag, list) : nullptr;
    // Paired with the fxasset_release in charkind_holderDelete, which takes the asset number from
    // the copied row. Changing that field in a live holder would unbalance the pair.
    fxasset_acquire((s32)row->asset);
    // The sound is keyed by the follow callback, the holder and the character.
    // charkind_holderDelete must pass the same three values to stop it.
    sound_queue(CHARKIND_SOUND, (s32)ch->posX, (s32)ch->posY, (s32)ch->posZ, 15000, 2000, 800, charkind_soundFollow,
                (u32)(uintptr_t)h, (u32)(uintptr_t)ch, 0, 0);
    return h;
}

// The light effect's own bytes: its character, the id, the preset block and
// the holder.
struct CharkindLightData {
    Character* character;
    u32 id;
    float preset[8];
    CharacterHolder* holder;
};
// 44 is 4 + 4 + 32 + 4, which holds only where pointers take 4 bytes.
static_assert(sizeof(CharkindLightData) == 44);

LightEffect* charkind_createLight(CharacterHolder* holder, Character* ch, s32 lightCode, s32 duration, s32 ownerTag,
                                 s32 list) {
    // The unsigned compare also rejects negative codes, so the three preset tables are never read
    // out of range.
    if ((u32)lightCode >= (u32)CHARKIND_LIGHT_CODES || ch == nullptr) return nullptr;
    u8 params[6];
    // Bit 0 marks a timed light, and -1 falls back to an untimed 300 as in charkind_createEffect.
    // The value goes out low byte first: 0x1203 becomes 0x03, then 0x12.
    s16 flagsAndBehaviour = (s16)(duration == -1 ? 0x1202 : 0x1203), time = (s16)(duration == -1 ? 300 : duration);
    params[0] = (u8)flagsAndBehaviour;
    params[1] = (u8)(flagsAndBehaviour >> 8);
    memcpy(params + 2, &time, sizeof time);
    params[4] = CHARKIND_LIGHT_CLASS;
    params[5] = 0;
    const s32 at[3] = {(s32)ch->posX, (s32)ch->posY, (s32)ch->posZ};
    LightEffect* e = light_create(params, at, 255, 255, 255, 255, 0xFF, 0, (s32)sizeof(CharkindLightData), ownerTag,
                                  list);
    if (e == nullptr) return nullptr;
    CharkindLightData d = {ch, ch->id, {kLightA[lightCode], kLightB[lightCode], kLightC[lightCode], 1.0f, 0.0f, 5.0f,
                                        0.249f, 0.0f},
                           holder};
    // Fits because light_create was asked for sizeof(CharkindLightData) extra bytes; the two sizes
    // must stay equal.
    memcpy(lightEffect_data(e), &d, sizeof d);
    return e;
}

// The light's delete: the holder's pointer to it goes first.
void charkind_lightDelete(LightEffect* e) {
    fx_lightDetach(e);
    light_deleteDefault(e);
}

void charkind_removeEffects(Character* ch) {
    // The stop is sent by object kind, not to one holder, so the message carries the character and
    // its id.
    struct {
        Character* character;
        u32 id;
    } data = {ch, ch != nullptr ? (u32)ch->id : 0};
    object_sendToKind(CHARACTER_HOLDER_KIND, &data, HOLDER_MSG_STOP);
}

void charkind_resetModelCounters() {
    memset(charkind_modelCounters, 0, sizeof charkind_modelCounters);
    memset(charkind_modelTotals, 0, sizeof charkind_modelTotals);
}

// ---- Spawning and the hooks ----

// Unlike math_randomBelow, a size of 0 or less draws nothing.
static s32 rndMod(s32 n) { return n > 0 ? (s32)math_randomBelow((u32)n) : 0; }

static bool charkind_visible(const Character* ch) {
    // The low four bits hide the character in one view each. A mask of 0x07 still counts as
    // visible, 0x0F does not.
    return ch->joints != nullptr && (ch->hiddenInViews & 0x0F) != 0x0F;
}

void charkind_spawnPieces(CharacterHolder* h) {
    CharkindHolderData* d = charkind_holderData(h);
    Character* ch = h->p.character;
    if (!(d->accumulator > 1.0f)) return;
    // While the character cannot be seen the units are thrown away, so no backlog of sprites
    // bursts out when it appears again.
    if (ch == nullptr || !charkind_visible(ch)) {
        while (d->accumulator > 1.0f) d->accumulator -= 1.0f;
        return;
    }
    const CharkindEffectRow& row = d->row;
    // An asset number outside the slot table falls back to slot 0.
    u32 asset = row.asset < (u32)FXASSET_SLOTS ? row.asset : 0;
    const EffectAssetPoint* points = fxasset_slots.data[asset];
    s32 count = points != nullptr ? fxasset_slots.recordCount[asset] : 0;
    // A kind outside the joint table counts as having no joints, so every point is skipped.
    s32 joints = ch->kind < CHARACTER_KINDS ? kindJointCounts[ch->kind] : 0;
    while (d->accumulator > 1.0f) {
        // An asset without points spawns nothing; a point on a joint the
        // character does not have is skipped.
        if (h->followerCount < row.max && count > 0) {
            const EffectAssetPoint& pt = points[rndMod(count)];
            float w = row.widthMin + math_randomUnit() * row.widthRange,
                  hh = row.heightMin + math_randomUnit() * row.heightRange;
            if (pt.joint < joints) {
                Vec3f local = {pt.point[0], pt.point[1], pt.point[2]}, world;
                // A joint matrix is 16 floats, so joint 3 starts at float 48.
                mtx_localToWorld(&local, &world, (const float*)ch->joints + pt.joint * 16);
                struct {
                    float scale;
                    // The + 1 makes the range inclusive: base 80 with range 100 gives 80 to 180.
                    s32 frame;
                } data = {row.scale, row.frameBase + rndMod(row.frameRange + 1)};
                s32 image = 19 + (s32)(port_traced_random_next() & 1);
                // The preset's handlers as the area spawner's (update 33, second 35,
                // expiry 2); the drawn size scales it, the row's scale and the
                // first frame follow the preset's bytes.
                const float sizes[2] = {w, hh};
                // The sprite and its follower take the holder's owner tag and list.
                ObjectHeader* holder = (ObjectHeader*)h;
                FxSprite* s = fxsprite_spawnScaledPreset(&world, sizes, -1, 255, 0.0f, 0.0f, 0.0f, nullptr, 0x21, 0x23, 2,
                                                         image, 0, 0, 0, sizeof data, holder->ownerTag, holder->list);
                // These bytes lie behind the preset's own, in the room asked for by the sizeof
                // data argument above.
                if (s != nullptr) memcpy(s->extra + sizeof(ScaledPresetExtra), &data, sizeof data);
                if (s != nullptr) {
                    JointFollowerParams fp;
                    memset(&fp, 0, sizeof fp);
                    fp.character = ch;
                    fp.followedId = ch->id;
                    // The offset is kept in the joint's space, not the world's, so it stays right
                    // as the joint moves.
                    fp.offset = local;
                    fp.joint = pt.joint;
                    fp.lifetime = (s16)(row.clingMin + rndMod(row.clingRange + 1));
                    fp.flags = ATTACH_TIMED;
                    // Bit 0 of the flags picks the follower's hook here and the sprite's update
                    // handler in charkind_spriteDrift. In the table only row 1 sets it.
                    fp.updateHook = (s8)(row.flags & 1);
                    fp.endHook = 0;
                    fp.effect = &s->head;
                    // charkind_spriteDrift reaches the row and the character through this owner,
                    // and kills the sprite when it is null.
                    fp.owner = h;
                    ObjectHeader* hh2 = (ObjectHeader*)h;
                    attach_createJointFollower(&fp, &world, 0, hh2->ownerTag, hh2->list);
                }
            }
        }
        // A unit is used up even if nothing was spawned, so the loop ends and a holder at its
        // limit builds up no backlog.
        d->accumulator -= 1.0f;
    }
}

// The holder's own hook rows (by the caller's hook bytes) are not known:
// a hook byte other than -1 runs nothing.
s32 charkind_steadyUpdate(CharacterHolder* h) {
    CharkindHolderData* d = charkind_holderData(h);
    // Scaled by the frame time so the rate does not depend on the frame length. The shared rows
    // add 0.698 to 1.306 per unit of time.
    d->accumulator += (d->row.rateBase + math_randomUnit() * d->row.rateRandom) * game_frameTime;
    charkind_spawnPieces(h);
    return 1;
}

void charkind_burstUpdate(CharacterHolder* h) {
    CharkindHolderData* d = charkind_holderData(h);
    // Assigned, not added, so a fraction left from before is lost. A shared row gives 15 to 25;
    // exactly 15 makes 14 passes, because the loop stops at 1.
    d->accumulator = d->row.burstBase + math_randomUnit() * d->row.burstRandom;
    charkind_spawnPieces(h);
}

void charkind_secondHook(CharacterHolder*) {}

void charkind_holderDelete(CharacterHolder* h) {
    CharkindHolderData* d = charkind_holderData(h);
    if (d->light != nullptr) {
        LightEffect* light = d->light;
        // Cleared before the kill, so nothing that runs during the kill can reach the dying light
        // through the holder.
        d->light = nullptr;
        object_kill((ObjectHeader*)light);
    }
    sound_stopOwner(charkind_soundFollow, (u32)(uintptr_t)h, (u32)(uintptr_t)h->p.character);
    fxasset_release((s32)d->row.asset);
}

void charkind_spriteDrift(JointFollower* f, const Vec3f* point) {
    FxSprite* s = (FxSprite*)f->p.effect;
    if (s == nullptr) return;
    CharacterHolder* h = f->p.owner;
    if (h == nullptr) {
        object_kill(&s->head);
        return;
    }
    const CharkindEffectRow& row = charkind_holderData(h)->row;
    Character* ch = h->p.character;
    // Without a character the anchor is the point itself, which makes the velocity below zero.
    Vec3f anchor = ch != nullptr ? Vec3f{ch->posX, ch->posY, ch->posZ} : *point;
    // The free motion's record in the sprite's extra bytes.
    struct Drift {
        u32 owner;
        u8 ownerBytes[4];
        Vec3f velocity;
        Vec3f spin;
    };
    // The record overlays the sprite's extra bytes. Only the velocity, spin.x and spin.y are
    // written; the owner fields and spin.z keep what was there.
    Drift* m = (Drift*)s->extra;
    // The sprite moves away from the character's position, faster the further out it starts: 10
    // units out with a factor of 0.271 gives 2.71.
    m->velocity = {row.speedFactor * (point->x - anchor.x), row.speedFactor * (point->y - anchor.y),
                   row.speedFactor * (point->z - anchor.z)};
    m->spin.x = row.spinBase + math_randomUnit() * row.spinRandom;
    m->spin.y = row.driftValue;
    s->t.fadeStart = row.spriteValues[0];
    s->t.fadeRate = row.spriteValues[1];
    // Row 0 gives a drift life of 20 to 60, both ends included.
    s->t.life = (s16)(row.driftLifeMin + rndMod(row.driftLifeRange + 1));
    s->t.flags |= 0x8000001;
    // The second handler changes from the 35 set at spawning to 36. The expiry handler and vertex
    // builder are passed back unchanged.
    fxsprite_setHandlers(s, (row.flags & 1) ? 33 : 32, 36, s->expiryHandler, s->vertexBuilder);
}

static s32 charkind_reposition(JointFollower* f, const Vec3f* point) {
    FxSprite* s = (FxSprite*)f->p.effect;
    if (s == nullptr) return 1;
    s->t.position = *point;
    // The update runs straight after the move, so it works from the new position.
    fxsprite_update(&s->head, nullptr);
    return 1;
}
s32 charkind_repositionA(JointFollower* f, const Vec3f* point) { return charkind_reposition(f, point); }
s32 charkind_repositionB(JointFollower* f, const Vec3f* point) { return charkind_reposition(f, point); }

s32 charkind_soundFollow(SoundRequest* request, s32*, s32*, s32*, s32*, s32*, s32*) {
    // The owner is the holder's address as queued in charkind_createEffect. It is good only while
    // the holder lives, which is why charkind_holderDelete stops the sound.
    CharacterHolder* h = (CharacterHolder*)(uintptr_t)request->owner;
    Character* ch = h != nullptr ? h->p.character : nullptr;
    // Returns 1, with the request untouched, when there is no character left to follow; 0 means
    // the position was refreshed.
    if (ch == nullptr || ch->classId == 0) return 1;
    request->x = (s16)ch->posX;
    request->y = (s16)ch->posY;
    request->z = (s16)ch->posZ;
    return 0;
}

// ---- The vent task and the flicker hook ----

enum : s32 { VENT_FLAG = 1, VENT_BEHAVIOUR_BYTES = 20, VENT_FLICKER_HOOK = 24, VENT_HIDDEN_DRAW = 3 };

// Kept in the particle's own bytes. life runs down from total, the thresholds mark the steps at
// both ends, and flicker above 0 means a flicker is under way.
struct CharkindFlicker {
    float life, total, thresholdB, thresholdA, flicker;
};
static_assert(sizeof(CharkindFlicker) == VENT_BEHAVIOUR_BYTES);

// The task keeps its accumulator in its first data word and the vent record
// pointer in its second.
void charkind_ventUpdate(TimedTask* task) {
    float* acc = (float*)task->data;
    // Offset 4 is the second data word, so this layout needs the accumulator to stay a 4-byte
    // float.
    const CharkindVent* v = *(const CharkindVent* const*)(task->data + 4);
    *acc += (math_randomUnit() * 0.01f + 0.03f) * game_frameTime;
    if (!(*acc > 1.0f)) return;
    // While the vent is off, or has no record, whole units are dropped, so switching it on does
    // not release a backlog.
    if (!(task->flags & VENT_FLAG) || v == nullptr) {
        while (*acc > 1.0f) *acc -= 1.0f;
        return;
    }
    while (*acc > 1.0f) {
        ParticleTemplate t;
        memset(&t, 0, sizeof t);
        t.geometrySet = 0x200005;
        t.geometryClear = 0x9f0600;
        t.renderPreset = 0x5310;
        t.life = 300;
        memset(t.colour1, 255, 4);
        memset(t.colour2, 255, 3);
        t.alpha = (u8)(128 + rndMod(128));
        t.brightness = 255;
        t.sprite = 116;
        t.fadeStart = 1;
        t.fadeRate = 255;
        t.growStart = 1;
        t.growFactor = 1.0f;
        // Gives a width of 600 to 1100 and a height of half that.
        t.sizeX = 600.0f + math_randomUnit() * 500.0f;
        t.sizeY = t.sizeX * 0.5f;
        // A random angle with 256 steps to the turn. Subtracting 64, a quarter turn, makes the
        // cosine a sine, so particles start on the circle's edge: a = 64 gives x + radius and an
        // unchanged z.
        s32 a = (s32)(port_traced_random_next() & 0xFF);
        t.position = {v->x + math_cosByteWrapped(a - 64) * v->radius, v->y + math_randomUnit() * v->heightRange,
                      v->z + math_cosByteWrapped(a) * v->radius};
        t.flags = (port_traced_random_next() & 1) ? 0xc040 : 0xc000;
        t.primMode = t.envMode = 6;
        t.behaviourHook = VENT_FLICKER_HOOK;
        t.deathHook = -1;
        t.preDrawHook = -1;
        // Asks for room for the CharkindFlicker record that is copied into the particle's data
        // below.
        Particle* p = particle_spawnFromTemplate(&t, 2, nullptr, VENT_BEHAVIOUR_BYTES, task->ownerTag, task->list);
        if (p != nullptr) {
            CharkindFlicker f;
            // A total of 40 gives thresholdB 6 and thresholdA 3.
            f.total = 30.0f + math_randomUnit() * 20.0f;
            f.life = f.total;
            f.thresholdB = 0.15f * f.total;
            f.thresholdA = f.thresholdB * 0.5f;
            f.flicker = 0.0f;
            memcpy(p->data, &f, sizeof f);
        }
        *acc -= 1.0f;
    }
}

void charkind_ventMessage(TimedTask* task, void*, s32 message) {
    // Other messages are ignored, and the other flag bits are kept.
    if (message == CHARKIND_VENT_ON) task->flags |= VENT_FLAG;
    else if (message == CHARKIND_VENT_OFF) task->flags &= (u8)~VENT_FLAG;
}

static const float kFlickerEdge = 1.573f, kFlickerLength = 11.0f, kFlickerChance = 0.051f;

s32 charkind_particleFlicker(Particle* p, const Vec3f*, s32) {
    CharkindFlicker f;
    memcpy(&f, p->data, sizeof f);
    if (f.flicker > 0.0f) {
        // The flicker runs from 11 down to 0. Above 9.427 and below 1.573 the particle draws
        // normally; in between it uses the hidden draw hook.
        bool edge = f.flicker < kFlickerEdge || kFlickerLength - f.flicker < kFlickerEdge;
        p->t.animPos = 0;
        p->t.preDrawHook = edge ? -1 : VENT_HIDDEN_DRAW;
        // life does not run down during a flicker, so each flicker lengthens the particle's stay
        // by its own length.
        f.flicker -= game_frameTime;
        if (f.flicker <= 0.0f) {
            f.flicker = 0.0f;
            // Restores normal drawing even if a long frame jumped over the closing edge.
            p->t.preDrawHook = -1;
        }
        memcpy(p->data, &f, sizeof f);
        return 1;
    }
    // The same steps run at both ends. With a total of 40, frame 0 shows within 3 of either end,
    // frame 1 within 6 and frame 2 between.
    s32 frame = (f.life < f.thresholdA || f.total - f.life < f.thresholdA)   ? 0
                : (f.life < f.thresholdB || f.total - f.life < f.thresholdB) ? 1
                                                                              : 2;
    // The frame number sits in the upper 16 bits, so frame 2 is stored as 0x20000.
    p->t.animPos = frame << 16;
    f.life -= game_frameTime;
    // Returning 0 reports the end of the particle, so the record need not be written back.
    if (f.life < 0.0f) return 0;
    // Rolled once per call, not scaled by the frame time, and only in the middle stretch.
    if (frame == 2 && math_randomUnit() < kFlickerChance) f.flicker = kFlickerLength;
    memcpy(p->data, &f, sizeof f);
    return 1;
}
