// The scene shake: a system-14 command that shakes the whole scene at once.
// The bursts stand at the level's scene points; the sounds, the view shakes
// and the rumble run whether the level has scene points or not.
#include "game/Effects/SceneShake/sceneshake.h"

#include <cstring>

#include "game/Effects/EffectAsset/joint_attach.h"
#include "game/Effects/FxUtil/fxutil.h"
#include "game/Effects/Light/light.h"
#include "game/Effects/Light/light_creators.h"
#include "game/Effects/fxsprite.h"
#include "game/Effects/light_effect.h"
#include "game/characters/character.h"
#include "game/characters/character_tint.h"
#include "game/characters/hit.h"
#include "game/collision/collision_ground.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/core/math_vec.h"
#include "game/core/view.h"
#include "game/flow/lifecycle.h"
#include "game/levels/area_spawner.h"
#include "game/objects/gunfire.h"
#include "game/objects/quad.h"
#include "game/objects/splat_events.h"
#include "game/particles/charkind.h"
#include "game/levels/effect_objects.h"
#include "game/objects/burst_model.h"
#include "game/objects/burst_ring.h"
#include "game/particles/pad.h"
#include "game/player/view_shake.h"
#include "game/sound/sound_effects.h"
#include "port_calltrace.h"
#include "port_ram.h"

// Shakes a whole level in one call, and runs a sprite effect that strikes one Character. The shake
// keeps no state here beyond the scene point pointers. The strike lives in its sprite's extra
// bytes: the start fills them, the update ages the sprite and moves it with the Character, and the
// vertex builder reads the texture coordinates the update left. Kill and delete share one clean-up
// for the sounds, the glow and the light. Sprite and light point at each other, so whichever ends
// first must break the link.
GAME_BSS ScenePoint* fx_scenePoints[SCENE_POINTS];

enum : s32 {
    SCENE_VIEW_SHAKE_PRESET = 4,
    SCENE_RUMBLE_TICKS = 100,
    SCENE_ALL_PLAYERS = 255,
    SCENE_OWNER = 255,
    SCENE_LIST = 1,
    // The rumbling sounds are far-off; heard across the level.
    SCENE_SOUND_VOLUME = 32767,
    SCENE_SOUND_FAR = 12000,
    SCENE_SOUND_NEAR = 3000,
};

// Per scene point: the byte-angle base and range of the ring bursts, which
// turn them away from the walls behind each point.
struct SceneBurstAngle {
    s16 base, range;
};
// Row n goes with fx_scenePoints[n], so both must keep the same order.
static const SceneBurstAngle SceneBurstAngles[SCENE_POINTS] = {{-40, 80}, {-13, 63}, {-50, 63}};

struct SceneSound {
    s16 id, x, y, z;
};
static const SceneSound sceneSounds[3] = {
    {696, -2038, 1560, -2631},
    {695, -319, -273, -3419},
    {694, 1519, 947, -2633},
};

void fx_startSceneShake() {
    for (s32 n = 0; n < SCENE_POINTS; n++) fx_sceneBurst(n);
    for (const SceneSound& s : sceneSounds)
        sound_queue(s.id, s.x, s.y, s.z, SCENE_SOUND_VOLUME, SCENE_SOUND_FAR, SCENE_SOUND_NEAR, nullptr, 0, 0, 0, 0);
    // The bound is inclusive: a value of 0 still runs the loop once, for view 0.
    for (s32 view = 0; view <= playerCountMinusOne; view++)
        player_startViewShake(SCENE_VIEW_SHAKE_PRESET, view, nullptr, SCENE_OWNER, SCENE_LIST);
    RumbleParams r = {};
    r.flags = 1;
    r.timer = SCENE_RUMBLE_TICKS;
    r.playerMask = SCENE_ALL_PLAYERS;
    r.hook = -1;
    pad_startRumble(&r, 0, SCENE_OWNER, SCENE_LIST);
}

// One ring burst at the edge of the scene point, along byte angle u.
static void scene_ringBurst(const ScenePoint* p, s32 u) {
    BurstRingParams b = {};
    // The yaw window is centred on u and left unwrapped. For u = 216 it starts at 176 and is 80
    // wide; for u = 0 it starts at -40.
    b.yawMin = (s16)(u - 40), b.yawRange = 80;
    b.pitchMin = -32, b.pitchRange = 43;
    b.countMin = 1, b.countRange = 8;
    float dx, dz;
    float y = (float)p->y + (float)p->height * math_randomUnit();
    math_polarXZByte(u, &dx, &dz, (float)p->radius);
    b.centre = {(float)p->x + dx, y, (float)p->z + dz};
    b.ringAMin = 249.0f, b.ringARange = 451.0f;
    b.ringBMin = 506.0f, b.ringBRange = 100.0f;
    b.ringCMin = 1505.0f, b.ringCRange = 1511.0f;
    b.pieceMin = 3, b.pieceRange = 2;
    b.style = {90.0f, 0.813f, -2.0f, 1.085f, 12, 50, 100, 100, 12, 12, -1, {0, 0, 0}};
    burst_particleRingsRandom(&b, SCENE_OWNER, SCENE_LIST);
}

void fx_sceneBurst(s32 n) {
    // The range test stands before the array read, so a bad index never reaches fx_scenePoints.
    // Null entries end here too, which is why the caller loops without checking.
    if (n < 0 || n >= SCENE_POINTS || fx_scenePoints[n] == nullptr) return;
    const ScenePoint* p = fx_scenePoints[n];
    Vec3f centre = {(float)p->x, (float)p->y + (float)p->height * 0.5f, (float)p->z};
    float scale = 12.0f + 4.0f * math_randomUnit();
    float alpha = (float)(200 + math_randomBelow(56));
    burst_modelParticlesScaled(&centre, SCENE_OWNER, SCENE_LIST, scale, 6.6943f, alpha, 2.609f);
    // The low bit of the random word makes this 3 or 4 rings.
    s32 k = 3 + (s32)(port_traced_random_next() & 1);
    const SceneBurstAngle& a = SceneBurstAngles[n];
    for (s32 i = 0; i < k; i++) {
        // The mask turns a negative pick into a byte angle: -40 becomes 216.
        s32 u = math_randomRange(a.base, a.range) & 0xFF;
        scene_ringBurst(p, u);
    }
}

float fx_sceneShakeStrength(ViewShake* shake) {
    const ScenePoint* p = fx_scenePoints[0];
    if (p == nullptr) return 1.0f;
    float point[3] = {(float)p->x, (float)p->y, (float)p->z};
    // The last factor is the reciprocal of the 9005 before it (1 / 9005 is about 0.000111), so the
    // two have to change together.
    return player_distanceFade(shake, point, 2007.0f, 9005.0f, 0.000111f);
}

void fx_tickViewTimers(s32) { dbobj_tickViewTimers(); }

// ---- The strike ----

namespace {

enum : s32 {
    STRIKE_LIFE_TICKS = 300,
    STRIKE_HIT_KIND = 57,
    STRIKE_SECOND_HIT_KIND = 22,
    STRIKE_NO_ATTACKER = -1,
    STRIKE_SOUND = 1694,
    STRIKE_HIT_SOUND = 1693,
    STRIKE_SOUND_VOLUME = 32000,
    STRIKE_SOUND_FAR = 6000,
    STRIKE_SOUND_NEAR = 1000,
    STRIKE_LIGHT_PRESET = 23,
    STRIKE_SHAKE_PRESET = 5,
    STRIKE_RUMBLE_MIN = 15,
    STRIKE_RUMBLE_RANGE = 20,
    STRIKE_GROUND_ABOVE = 100,
    STRIKE_SPRITE = 65,
    STRIKE_WHITE_SPRITE = 29,
    STRIKE_LIGHT_BEHAVIOUR = 2,   // the flicker of the preset's block
};

constexpr float STRIKE_FULL_SIZE = 60.0f;
// Counted in units of game_frameTime. strike_halfSize repeats this 50 as a literal and splits it
// into its phases, so a change here needs one there.
constexpr float STRIKE_LIFE = 50.0f;
constexpr float STRIKE_TEX_START = -2048.0f;
constexpr float STRIKE_TALL = 10.0f;  // the sprite's height in half sizes
constexpr float STRIKE_WHITE_SCALE = 0.02f;
// STRIKE_FALLOFF is 1 / STRIKE_WIDTH (1 / 1013 is about 0.000987); keep them in step.
constexpr float STRIKE_NEAR = 506.0f, STRIKE_WIDTH = 1013.0f, STRIKE_FALLOFF = 0.000987f;

// Taking off whole turns leaves the sine unchanged and stops a phase from growing until float
// precision suffers.
float strike_wrap(float a) {
    while (a >= MATH_TWO_PI) a -= MATH_TWO_PI;
    while (a < 0.0f) a += MATH_TWO_PI;
    return a;
}

// Valid only for a sprite created with sizeof(StrikeData) extra bytes, so code that may meet other
// sprites has to test secondHandler first, as light_ownerSlot does.
StrikeData* strike_data(FxSprite* s) { return (StrikeData*)s->extra; }

// A tall bright streak standing on its position, its texture scrolling along
// its height.
FxSpriteTemplate strike_template(const Vec3f& at) {
    FxSpriteTemplate t;
    memset(&t, 0, sizeof t);
    t.spriteId = STRIKE_SPRITE;
    t.variant = STRIKE_VARIANT;
    t.renderPreset = 3;
    t.combinePreset = 69;
    t.life = STRIKE_LIFE_TICKS;
    memset(t.colour, 255, sizeof t.colour);
    t.position = at;
    t.scale = {1.0f, 0.0f, 1.0f};  // the bottom edge at the position
    t.flags = FXSPRITE_TIMED | FXSPRITE_TEXTURE_WRAP | FXSPRITE_FLAG_VARIANT;
    t.alpha = 255;
    t.brightness = 255;
    return t;
}

// Needs found ground, because the glow is laid on ground->tri. fx_strikeUpdate then sets its size,
// alpha and place through the white pointer, and fx_strikeCleanUp kills it.
FxSprite* strike_whiteGlow(const Vec3f& at, GroundHit* ground, s32 ownerTag, s32 list) {
    FxSpriteTemplate t;
    memset(&t, 0, sizeof t);
    t.spriteId = STRIKE_WHITE_SPRITE;
    t.renderPreset = 3;
    t.combinePreset = 69;
    t.life = STRIKE_LIFE_TICKS;
    memset(t.colour, 255, sizeof t.colour);
    t.position = at;
    t.scale = {1.0f, 1.0f, 1.0f};
    t.alpha = 255;
    t.brightness = 255;
    return fxsprite_spawnAttached(&t, nullptr, 0, 0, 1.0f, 1.0f, 0, 0, 0, nullptr, ground->tri, 0, 0, 0, 0, ownerTag,
                                  list);
}

LightEffect* strike_light(FxSprite* owner, const Vec3f& at, s32 ownerTag, s32 list) {
    u8 params[6] = {LIGHT_FX_OWNS_LIGHT, STRIKE_LIGHT_BEHAVIOUR, 0, 0, STRIKE_LIGHT_CLASS, 0};
    const s16 timer = STRIKE_LIFE_TICKS;
    // The timer takes bytes 2 and 3 of the parameters as an s16; memcpy avoids any need for the
    // byte array to be aligned.
    memcpy(params + 2, &timer, sizeof timer);
    const s32 position[3] = {(s32)at.x, (s32)at.y, (s32)at.z};
    LightEffect* e = light_createPresetAt(params, position, 200, 220, 255, 0xFF, 0, (s32)sizeof owner,
                                          STRIKE_LIGHT_PRESET, ownerTag, list);
    // The owner goes into the last pointer-sized bytes of the block, exactly where light_owner
    // reads it back.
    if (e != nullptr) memcpy(lightEffect_data(e) + e->blockBytes - sizeof owner, &owner, sizeof owner);
    return e;
}

// While the struck Character is still there: the sprite stands at it, tints
// it and sends sparks off it.
void strike_followCharacter(FxSprite* s, StrikeData* d, float dt) {
    Character* ch = d->character;
    // The slot may have been emptied or given to another Character, so the stored id must still
    // match. Once the pointer is dropped, the sprite stays where it was and plays on without tint,
    // sparks or second hit.
    if (ch->classId == 0 || ch->id != d->characterId) {
        d->character = nullptr;
        return;
    }
    // Only x and z follow; the height stays as set at the start, even if the Character leaves the
    // ground.
    s->t.position.x = ch->posX;
    s->t.position.z = ch->posZ;
    character_setTint(ch, 255, 0, 0, 255, 0, 4);
    // The fraction of a spark is carried between frames, so the rate does not hang on the frame
    // length. A carry of 0.95 plus 0.12 gives 1.07: one spark goes off and 0.07 remains. A long
    // frame may send several.
    d->projectileCarry += (0.091f + 0.07f * math_randomUnit()) * dt;
    while (d->projectileCarry > 1.0f) {
        const s32 yaw = (s32)port_traced_random_next();
        const s32 pitch = (s32)math_randomBelow(101) - 63;
        dbobj_sparkFlashAtCharacter(ch, yaw, pitch);
        d->projectileCarry -= 1.0f;
    }
}

// The first frame of the shrinking: the second hit, the rumble and shake, and
// on found ground a scorch and a source of particles.
void strike_hit(FxSprite* s, StrikeData* d) {
    const Vec3f& at = s->t.position;
    const s32 ownerTag = s->head.ownerTag, list = s->head.list;
    // strike_followCharacter has run earlier in the same update, so a pointer that is not null has
    // just been checked against the id.
    if (d->character != nullptr) {
        character_hit(d->character, STRIKE_SECOND_HIT_KIND, d->character->heading, STRIKE_NO_ATTACKER);
        d->sounds[1] = (u16)sound_playAt(STRIKE_HIT_SOUND, STRIKE_SOUND_VOLUME, 0, 0, 0, (s32)at.x, (s32)at.y,
                                         (s32)at.z, STRIKE_SOUND_NEAR, STRIKE_SOUND_FAR);
    }
    fxutil_rumbleAllPlayers(&at, STRIKE_RUMBLE_MIN, STRIKE_RUMBLE_RANGE, ownerTag, list, STRIKE_NEAR, STRIKE_WIDTH,
                            STRIKE_FALLOFF);
    fxutil_shakeAllViews(&at, STRIKE_SHAKE_PRESET, ownerTag, list, STRIKE_NEAR, STRIKE_WIDTH, STRIKE_FALLOFF);
    // The rumble and shake above need no ground; the scorch and particles below need its height
    // and triangle.
    if (!(d->flags & STRIKE_GROUND_FOUND)) return;
    const Vec3f ground = {at.x, d->groundHeight, at.z};
    const float size = 125.0f + 78.0f * math_randomUnit();
    // Gives -76 to -1, which the mask below turns into byte angles 180 to 255.
    const s32 angle = (s32)math_randomBelow(76) - 76;
    const s32 life = 302 + (s32)math_randomBelow(207);
    quad_spawnFlatBurst(angle & 0xFF, d->ground.tri, &ground, life, size, 1, 1, 0, 0, 0, ownerTag, list);
    fxtask_particleSourceAt(&ground, 243 + (s32)math_randomBelow(80), ownerTag, list);
}

// Half size by the life: growing for 30 units, full for 10, shrinking for 10.
float strike_halfSize(float life, float full) {
    // Life runs down from 50. With a full size of 60, life 50 gives 0, 35 gives 30, 20 down to 10
    // gives 60, and 5 gives 30. A life above 50 would give a negative size.
    if (life > 20.0f) return (50.0f - life) / 30.0f * full;
    if (life > 10.0f) return full;
    return life * 0.1f * full;
}

}  // namespace

void fx_startStrike(Character* ch, s32 ownerTag, s32 list) {
    if (ch == nullptr || ch->alpha != 255) return;
    GroundHit ground;
    memset(&ground, 0, sizeof ground);
    const Vec3f above = {ch->posX, ch->posY + STRIKE_GROUND_ABOVE, ch->posZ};
    const s32 found = collision_findGround(&above, 0, &ground, -10000.0f);
    // The hit and the sound come before the sprite is made, so the hit stands even when the
    // creation below fails.
    character_hit(ch, STRIKE_HIT_KIND, ch->heading, STRIKE_NO_ATTACKER);
    const s32 sound = sound_queue(STRIKE_SOUND, (s32)ch->posX, (s32)ch->posY, (s32)ch->posZ, STRIKE_SOUND_VOLUME,
                                  STRIKE_SOUND_FAR, STRIKE_SOUND_NEAR, nullptr, 0, 0, 0, 0);
    const Vec3f at = {ch->posX, found ? ground.height : ch->posY, ch->posZ};
    FxSpriteTemplate t = strike_template(at);
    FxSprite* s = fxsprite_create(&t, nullptr, 0, STRIKE_SECOND_HANDLER, 0, STRIKE_BUILDER, 0, 0, 0,
                                  (s32)sizeof(StrikeData), ownerTag, list);
    if (s == nullptr) {
        // Without a sprite there is no StrikeData to hold the sound, so nothing could stop it
        // later.
        if (sound != 0) sound_stop(sound);
        return;
    }
    StrikeData* d = strike_data(s);
    // Must come before the fields are filled. The clean-up trusts that light, white and the sounds
    // are zero when unused, and white stays null if no ground was found.
    memset(d, 0, sizeof *d);
    d->character = ch;
    d->characterId = ch->id;
    d->fullSize = STRIKE_FULL_SIZE;
    d->life = STRIKE_LIFE;
    // Random starting phases keep strikes begun together from pulsing in step.
    d->alphaPhase = math_randomUnit() * MATH_TWO_PI;
    d->texA = d->texB = STRIKE_TEX_START;
    d->angleA = math_randomUnit() * MATH_TWO_PI;
    d->angleB = math_randomUnit() * MATH_TWO_PI;
    d->groundHeight = ground.height;
    d->ground = ground;
    d->flags = found ? STRIKE_GROUND_FOUND : 0;
    d->sounds[0] = (u16)sound;
    d->light = strike_light(s, at, ownerTag, list);
    if (found) d->white = strike_whiteGlow(at, &d->ground, ownerTag, list);
}

s32 fx_strikeUpdate(FxSprite* s) {
    StrikeData* d = strike_data(s);
    const float dt = game_frameTime;
    if (d->character != nullptr) strike_followCharacter(s, d, dt);
    // The whole frame works with the life as it stood on entry; it is lowered only at the end, so
    // the first frame has L = 50 and size 0.
    const float L = d->life;
    const float half = strike_halfSize(L, d->fullSize);
    s->t.halfWidth = half;
    s->t.halfHeight = half * STRIKE_TALL;
    // The frame time varies, so the test is for at or below 10, not for 10 itself, and done keeps
    // later frames from hitting again.
    if (L <= 10.0f && !d->done) {
        d->done = 1;
        strike_hit(s, d);
    }
    // Swings between 141 and 255, so it fits the byte.
    const u8 alpha = (u8)(s32)(198.0f + 57.0f * math_sine(d->alphaPhase));
    s->t.alpha = alpha;
    d->alphaPhase = strike_wrap(d->alphaPhase + 0.285f * dt);
    d->angleA = strike_wrap(d->angleA + 0.107f * dt);
    d->angleB = strike_wrap(d->angleB - 0.086f * dt);
    // texA stays within -6299 to -2967 and texB within 50 to 2434. The ranges never meet, so the
    // texture stretches and slides but does not flip, and both fit the s16 of a vertex.
    d->texA = math_sine(d->angleA) * 1666.0f - 4633.0f;
    d->texB = math_sine(d->angleB) * 1192.0f + 1242.0f;
    if (d->white != nullptr) {
        // At full size this is 60 * 0.02 = 1.2.
        d->white->t.halfWidth = d->white->t.halfHeight = half * STRIKE_WHITE_SCALE;
        d->white->t.alpha = alpha;
        d->white->t.position.x = s->t.position.x;
        d->white->t.position.z = s->t.position.z;
    }
    d->life = L - dt;
    return d->life >= 0.0f ? 1 : 0;
}

void* fx_strikeVertices(FxSprite* s, s32 view) {
    EffectVertex* v = (EffectVertex*)fxsprite_buildUpright(s, view, 1);
    if (v == nullptr) return nullptr;
    const StrikeData* d = strike_data(s);
    const s16 a = (s16)(s32)d->texA, b = (s16)(s32)d->texB;
    // Vertices 0 and 3 share one coordinate and 1 and 2 the other, so the texture runs from the
    // first pair to the second.
    v[0].s = a, v[3].s = a;
    v[1].s = b, v[2].s = b;
    return v;
}

void fx_strikeOnMessage(ObjectHeader* inst, void* data, s32 message) {
    StrikeData* d = strike_data((FxSprite*)inst);
    // The pointer and id go by address so that the reference can be changed in place; the update
    // and the hit both accept a null Character.
    object_handleRefMessage(data, message, (void**)&d->character, &d->characterId, inst);
}

// May run more than once for a sprite: each pointer and sound is cleared as it is dealt with, so a
// second pass finds nothing to do.
void fx_strikeCleanUp(FxSprite* s) {
    StrikeData* d = strike_data(s);
    if (d->light != nullptr) {
        LightEffect* light = d->light;
        // Cleared before the kill, because fx_lightDetach looks back at this field and then finds
        // no match to change.
        d->light = nullptr;
        object_kill(&light->head);
    }
    if (d->white != nullptr) {
        FxSprite* white = d->white;
        d->white = nullptr;
        object_kill(&white->head);
    }
    for (u16& sound : d->sounds) {
        if (sound != 0) sound_stop(sound);
        sound = 0;
    }
}

void fx_strikeKill(ObjectHeader* inst) {
    // Has to come first, while the sprite's extra bytes can still be read.
    fx_strikeCleanUp((FxSprite*)inst);
    fxsprite_kill(inst);
}

void fx_strikeDelete(ObjectHeader* inst) {
    fx_strikeCleanUp((FxSprite*)inst);
    fxsprite_delete(inst);
}

// ---- Light class 37 ----

namespace {

ObjectHeader* light_owner(LightEffect* e) {
    // A block too small for a pointer has no owner; without this test the read would begin before
    // the block.
    if (e->blockBytes < sizeof(ObjectHeader*)) return nullptr;
    ObjectHeader* owner;
    memcpy(&owner, lightEffect_data(e) + e->blockBytes - sizeof owner, sizeof owner);
    return owner;
}

// Where the owner keeps its pointer to the light, by the owner's kind.
LightEffect** light_ownerSlot(ObjectHeader* owner) {
    // Null means that the owner has no known field to clear. For sprites the second handler
    // decides, as only a strike's extra bytes are StrikeData.
    switch (owner->kind) {
    case CHARACTER_HOLDER_KIND: return &charkind_holderData((CharacterHolder*)owner)->light;
    case FXSPRITE_KIND:
    case FXSPRITE_KIND_LATE:
    case FXSPRITE_KIND_SORTED:
        if (((FxSprite*)owner)->secondHandler == STRIKE_SECOND_HANDLER) return &strike_data((FxSprite*)owner)->light;
        return nullptr;
    default: return nullptr;
    }
}

}  // namespace

void fx_lightDetach(LightEffect* e) {
    ObjectHeader* owner = light_owner(e);
    if (owner == nullptr) return;
    LightEffect** slot = light_ownerSlot(owner);
    // The owner may already have cleared its field or hold a different light, so only a pointer to
    // this one is removed.
    if (slot != nullptr && *slot == e) *slot = nullptr;
    // With its own copy nulled, a repeated detach returns at the top and no later message can
    // match the old owner.
    ObjectHeader* none = nullptr;
    memcpy(lightEffect_data(e) + e->blockBytes - sizeof none, &none, sizeof none);
}

void fx_lightKill(LightEffect* e) {
    // Detaching first means the owner is never left pointing at a light that has ended.
    fx_lightDetach(e);
    light_killDefault(e);
}

void fx_lightOnMessage(LightEffect* e, void* data, s32 message) {
    if (message != OBJECT_MSG_RECORD_GONE || data == nullptr) return;
    const ObjectAboutData* about = (const ObjectAboutData*)data;
    const ObjectHeader* owner = light_owner(e);
    // The null test keeps a detached light from matching a message whose record is null. Such a
    // light still ends when the first byte of the tag equals its owner tag.
    if ((owner != nullptr && about->record == owner) || *(const u8*)&about->tag == e->head.ownerTag)
        object_kill(&e->head);
}
