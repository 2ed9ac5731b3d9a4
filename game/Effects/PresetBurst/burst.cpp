// The preset bursts and ground spawns, and the scatter spawners of their
// burst systems.
#include "game/Effects/PresetBurst/burst.h"

#include <cstring>

#include "game/Effects/ExpiryQueue/expiryqueue.h"
#include "game/Effects/FlatEffect/flatfx.h"
#include "game/Effects/ParticleSystem/psys.h"
#include "game/Effects/Ribbon/ribbon.h"
#include "game/characters/character.h"
#include "game/characters/character_sounds.h"
#include "game/characters/character_tint.h"
#include "game/characters/character_head.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/Effects/FxUtil/fxutil.h"
#include "game/collision/collision_ground.h"
#include "game/Effects/Scatter/scatter.h"
#include "game/core/math_vec.h"
#include "game/objects/burst_model.h"
#include "game/objects/burst_family.h"
#include "game/objects/quad.h"
#include "game/objects/gunfire.h"
#include "game/objects/partmodel.h"
#include "game/objects/quad.h"
#include "game/objects/splat_events.h"
#include "port.h"
#include "game/particles/lighting.h"
#include "game/particles/particle_presets.h"
#include "game/particles/particle.h"
#include "game/particles/particle.h"
#include "game/particles/particle_marks.h"
#include "game/player/player_camera.h"
#include "game/player/player_record.h"
#include "port_calltrace.h"

// Each row is one preset and each cell a row index into that column's own table, with -1 switching
// the piece off. Preset 4 therefore spawns nothing, and preset 5 uses row 4 of the tables, so
// preset number and row index differ from there on.
const s8 BurstPresetTable[BURST_PRESETS][BURST_COLUMNS] = {
    {0, 0, 0, 0, 0}, {1, 1, 1, 1, 1}, {2, 2, 2, 2, 2}, {3, 3, 3, 3, 3}, {-1, -1, -1, -1, -1}, {4, 4, 4, 4, 4},
};

// Row 1 gives 8 to 12 pieces, since the count range is inclusive. The float goes to scatter_fan
// only; fx_scatterBurstSystem is not handed it and draws its launch speed from its own system row.
const BurstFanRow BurstFanTableA[BURST_FAN_ROWS] = {
    {10.0f, 10, 0}, {6.0f, 8, 4}, {8.0f, 10, 5}, {6.0f, 7, 2}, {3.0f, 3, 2},
};

// Row 1 gives 10 to 25 pieces. Preset 3 reads row 3, whose values equal those of row 2.
const BurstFanRow BurstFanTableB[BURST_FAN_ROWS] = {
    {10.0f, 10, 0}, {10.0f, 15, 10}, {10.0f, 15, 5}, {10.0f, 15, 5}, {5.0f, 15, 10},
};

// Only row 0 holds non-zero values. Presets 1, 2, 3 and 5 still reach the tinted sprite call on
// flagged ground, but with a zero count and value.
const BurstExtraRow BurstExtraTable[BURST_EXTRA_ROWS] = {
    {60.0f, 75, {}}, {0.0f, 0, {}}, {0.0f, 0, {}}, {0.0f, 0, {}}, {0.0f, 0, {}},
};

// count, pitch, speed, byte, life, float A, float B (bases and ranges), chance of the alternate form.
const BurstSystemRow BurstSystemRows[BURST_SYSTEM_ROWS] = {
    {120, 0, -45, 30, 10.0f, 0.0f, 6, 0, 300, 0, {}, 5.0f, 0.0f, 1.0f, 0.0f, 1.0f, {}},
    {100, 40, -50, 13, 13.99f, 3.04f, 3, 2, 45, 25, {}, 5.05f, 1.2f, 0.9f, 0.2f, 0.5f, {}},
    {100, 40, -63, 8, 17.23f, 7.36f, 4, 2, 80, 50, {}, 6.0f, 1.0f, 0.765f, 0.15f, 0.4f, {}},
    {100, 40, -46, 11, 9.48f, 1.55f, 3, 2, 60, 30, {}, 3.82f, 2.38f, 0.583f, 0.12f, 0.5f, {}},
    {120, 120, -63, 20, 9.0f, 3.0f, 4, 1, 60, 30, {}, 4.49f, 1.45f, 0.583f, 0.12f, 0.5f, {}},
};

// Indexed by the value of burst_setting; the entry becomes the ribbon's texture number, not an RGB
// colour.
const u8 EffectSettingColours[EFFECT_SETTINGS] = {13, 0, 9, 6, 4, 5, 11, 12, 12, 14, 15, 8, 10, 0, 0, 0};
// Settings 6, 7 and 8 add BURST_SYSTEM_SETTING_FLAG to the ribbon flags.
const u8 EffectSettingFlags[EFFECT_SETTINGS] = {0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};

enum : s32 {
    BURST_SYSTEM_FLAGS = 8,
    BURST_SYSTEM_SETTING_FLAG = 0x20,
    // Two bits that are ORed onto the base flags: 0x08 becomes 0x0B, or 0x2B when the setting flag
    // is present too.
    BURST_SYSTEM_GROUND_TEST = 0x03,     // the alternate form: the ribbon tests the ground
    BURST_SYSTEM_GROUND_HOOK = 6,        // ribbon hook entry 7: fx_systemSpawnSprite
    BURST_SYSTEM_ALT_GROUND_HOOK = 2,    // ribbon hook entry 11: the coloured splash
    BURST_SYSTEM_SPARE = 8,              // stored in the ribbon's spare byte
    BURST_SYSTEM_MOTION_GROW = 1,
    BURST_SYSTEM_MOTION_SHRINK = 4,
    BURST_SYSTEM_FADE = 8,               // fx_systemFadeAlpha
    GROUND_SEARCH = 100,          // above and below the point
    GROUND_QUAD_FLAT_FLOOR = 6,   // the foot's flat effect above the floor
    FOOT_JOINT_LEFT = 17,
    FOOT_JOINT_RIGHT = 26,
    FOOT_HIT_ZONE = 5,
    FOOT_HIT_CODE = 0x4022,
    // A byte angle has 256 steps to the turn, so 60 is about 84 degrees and the whole fan covers
    // about 169.
    FOOT_FAN_HALF_WIDTH = 60,     // byte angles either side of the camera heading
    GROUND_QUAD_HOOK = 1,         // the expiry hook of a flat quad: fx_quadLanded
    // Start times step is 50 x 5 = 250, just under full alpha, so an opaque quad starts to fade
    // without a visible jump. Changing one value without the other moves that starting level.
    GROUND_QUAD_FADE_TICKS = 50,
    GROUND_QUAD_FADE_STEP = 5,
    GROUND_QUAD_FADE_UPDATE = 6,  // quad update 6: fx_quadFade
    IMPACT_SOUND_KIND = 0,
    DUST_DRAG_HOOK = 2,           // particle hook: the horizontal drag
    PEBBLE_MODEL = 31,
};

// Yaw 0 points along +z and yaw 64 along +x. The masks wrap negative angles into 0..255: pitch -64
// becomes 192, whose sine is -1, so the negated y term gives the full speed upward and the
// horizontal part drops to zero.
Vec3f fx_byteAngleVelocity(float speed, s32 yaw, s32 pitch) {
    float cp = math_cosByte((u32)pitch & 0xFF), sp = math_sinByte((u32)pitch & 0xFF);
    float cy = math_cosByte((u32)yaw & 0xFF), sy = math_sinByte((u32)yaw & 0xFF);
    return {speed * cp * sy, -speed * sp, speed * cp * cy};
}

// The unsigned compare rejects negative settings as well as those of 16 and above. Both fall back
// to 0, which keeps later lookups in the two 16-entry tables in bounds.
static s32 burst_setting() {
    s32 s = particle_levelSetting();
    return (u32)s < EFFECT_SETTINGS ? s : 0;
}

void fx_spawnPresetBurst(const Vec3f* position, const GroundHit* groundHit, s32 preset, s32 ownerTag, s32 list) {
    // This block lives on the stack and is handed on by address together with the caller's ground
    // hit, so a spawner may read it only while this call is running.
    BurstData data = {groundHit, list, burst_setting()};
    if (groundHit == nullptr) return;
    if ((u32)preset >= BURST_PRESETS) return;
    const s8* row = BurstPresetTable[preset];
    if (row[BURST_COLUMN_FAN_A] != -1) {
        const BurstFanRow* f = &BurstFanTableA[row[BURST_COLUMN_FAN_A]];
        s32 count = math_randomRange(f->countBase, f->countRange);
        // The fan spans byte angles 0 to 255, a full turn around the hit point.
        scatter_fan(0, 255, count, SCATTER_BURST_SYSTEM, position, f->speed, 0.0f, &data, preset, ownerTag);
    }
    if (row[BURST_COLUMN_FAN_B] != -1) {
        const BurstFanRow* f = &BurstFanTableB[row[BURST_COLUMN_FAN_B]];
        s32 count = math_randomRange(f->countBase, f->countRange);
        scatter_fan(0, 255, count, SCATTER_BURST_SPRITE, position, f->speed, 0.0f, &data, preset, ownerTag);
    }
    const s32 c = row[BURST_COLUMN_EXTRA];
    // The extra sprites need a ground triangle to lie on, so they also require GROUND_FLAG_LEVEL
    // on the hit; the two fans do not.
    if (c != -1 && (groundHit->flags & GROUND_FLAG_LEVEL)) {
        const BurstExtraRow* e = &BurstExtraTable[c];
        particle_spawnTintedFxSprite(data.setting, e->count, position, groundHit->tri, e->value, 0.1f, 150, 0,
                                     ownerTag, list);
    }
}

// The fan supplies only the yaw; its pitch argument is ignored and the row's own pitch range is
// used. The result is 1 even when the preset has no system. The data pointer must be valid and its
// setting within 0..15, since neither is checked here.
s32 fx_scatterBurstSystem(const Vec3f* point, s32 yaw, s32, const BurstData* data, s32 preset) {
    s32 r = (u32)preset < BURST_PRESETS ? BurstPresetTable[preset][BURST_COLUMN_SYSTEM] : -1;
    if (r < 0) return 1;
    const BurstSystemRow* row = &BurstSystemRows[r];
    float speed = row->speedBase + math_randomUnit() * row->speedRange;
    s32 pitch = math_randomRange(row->pitchBase, row->pitchRange);
    const Vec3f velocity = fx_byteAngleVelocity(speed, yaw, pitch);
    // The row's count fields feed the streak's alpha, and its byte fields feed the number of
    // ribbon points. Row 1 gives alpha 100 to 140, 3 to 5 points and a life of 45 to 70 ticks.
    // Base plus range must stay within 255 for both, as they are narrowed to bytes below.
    const s32 alpha = math_randomRange(row->countBase, row->countRange);
    const s32 points = math_randomRange(row->byteBase, row->byteRange);
    const s32 life = math_randomRange(row->lifeBase, row->lifeRange);
    ParticleSystemTemplate t;
    memset(&t, 0, sizeof(t));
    t.origin = *point;
    t.timer = (s16)life;
    t.flags = PSYS_TIMED;
    t.extraIndex = -1;
    t.capacity = (u8)points;
    RibbonParams p;
    memset(&p, 0, sizeof(p));
    // Float A of the row is the ribbon's half width and float B, two lines down, its gravity.
    p.halfWidth = row->floatABase + math_randomUnit() * row->floatARange;
    p.xSpeed = velocity.x, p.startSpeed = velocity.y, p.zSpeed = velocity.z;
    p.gravity = row->floatBBase + math_randomUnit() * row->floatBRange;
    p.flags = BURST_SYSTEM_FLAGS | (EffectSettingFlags[data->setting] ? BURST_SYSTEM_SETTING_FLAG : 0);
    p.texture = EffectSettingColours[data->setting];
    p.brightness = 255;
    p.alpha = (u8)alpha;
    s32 groundHook = 0, altGroundHook = 0;
    // The row's chance decides whether this streak reacts to the ground; row 2 does so about two
    // times in five. The flag bits and both hooks are set together, and otherwise the hooks stay
    // 0.
    if (math_randomUnit() < row->alternate) {
        p.flags |= BURST_SYSTEM_GROUND_TEST;
        groundHook = BURST_SYSTEM_GROUND_HOOK;
        altGroundHook = BURST_SYSTEM_ALT_GROUND_HOOK;
    }
    psys_createWithParams(&t, &p, 0, BURST_SYSTEM_MOTION_GROW, BURST_SYSTEM_FADE, 0, groundHook, altGroundHook,
                          BURST_SYSTEM_SPARE, 0, 0, &ribbon_sparkRenderBlock, data->groundHit, OBJECT_NO_OWNER,
                          data->list);
    return 1;
}

s32 fx_systemFadeAlpha(ParticleSystem* s) {
    RibbonParams* p = ribbon_params(s);
    // The result is written back, so the fade is kept from tick to tick. As the limit is timer x
    // 8, a streak with alpha 120 does not visibly dim until the timer drops below 15.
    p->alpha = (u8)ribbon_fadeAlpha(BURST_SYSTEM_FADE, s->t.timer, p->alpha);
    return 1;
}

// The mark takes x and z from the oldest ribbon point but y from the ground height, so it sits on
// the surface even if the point has already passed through it.
s32 fx_systemSpawnSprite(ParticleSystem* s, const GroundHit* ground, float, float, float, float height) {
    RibbonParams* p = ribbon_params(s);
    const RibbonElement* oldest = ribbon_element(s, s->tail);
    const Vec3f at = {oldest->x, height, oldest->z};
    // The level's setting picks the mark as it picked the streak's colour.
    const s32 setting = burst_setting();
    // The material range has its own bound, so a setting that is valid for the streak tables may
    // still have to fall back to material 0 here.
    const s32 picker = setting < PARTICLE_MATERIALS ? setting : 0;
    // An even coin toss picks between a quad laid on the hit triangle, sized 6 half widths, and a
    // plain sprite sized 1.5. Both take the streak's current alpha, so a streak that is already
    // fading leaves a fainter mark.
    if (port_traced_random_next() & 1)
        particle_spawnQuadSprite(picker, p->alpha, ground->tri, &at, p->halfWidth * 6.0f, math_randomRange(80, 40), 0,
                                 1, 0, s->head.ownerTag, s->head.list);
    else
        particle_spawnFxSprite(picker, p->alpha, &at, 1, p->halfWidth * 1.5f, s->head.ownerTag, s->head.list);
    // The system was created with the grow step; replacing it here is what turns the streak to
    // shrinking after its landing.
    p->motionStep = BURST_SYSTEM_MOTION_SHRINK;
    return 1;
}

// The ground quads queued with hook 1 keep their fade start and step in
// their first four extra bytes, where quad update 6 reads them.
void fx_quadLanded(void* record, s32) {
    // The queue passes an untyped record, so this hook may be registered only for Quad objects.
    Quad* q = (Quad*)record;
    q->t.flags |= QUAD_TIMED;
    q->t.life = GROUND_QUAD_FADE_TICKS;
    s16 fade[2] = {GROUND_QUAD_FADE_TICKS, GROUND_QUAD_FADE_STEP};
    memcpy(q->extra, fade, sizeof fade);
    // Only the update handler changes; the quad's present expiry handler is passed back in so that
    // it is kept.
    quad_setHandlers(q, GROUND_QUAD_FADE_UPDATE, q->expiryHandler);
}

// Alpha is only ever lowered. At life 50 nothing happens; at 49 the limit is 245. A quad that
// starts with alpha 100 keeps it until life 19, where 19 x 5 = 95 first falls below it.
s32 fx_quadFade(Quad* q) {
    s16 fade[2];
    memcpy(fade, q->extra, sizeof fade);
    if (q->t.life < fade[0]) {
        s32 v = q->t.life * fade[1];
        if (v < q->t.alpha) q->t.alpha = (u8)v;
    }
    return 1;
}

// Unlike the burst system spawner, this one follows the fan's pitch as well as its yaw. Speed runs
// from 4.4 to about 9.7, life from 31 to 50 and the particle count is 3 or 4.
s32 fx_scatterSmallSystem(const Vec3f* point, s32 yaw, s32 pitch, s32 ownerTag) {
    Vec3f velocity;
    float speed = 4.4f + math_randomUnit() * 5.3f;
    math_directionFromByteAngles(yaw, pitch, &velocity, speed);
    s32 life = math_randomRange(31, 19);
    s32 byte = math_randomRange(155, 100);
    float valueB = 6.7f + math_randomUnit() * 2.33f;
    s32 particles = math_randomRange(3, 1);
    particle_spawnSystemPreset(point, &velocity, life, byte, 0.68f, valueB, 1.0f, 1.0f, particles, 1, 0, 0, nullptr, 16,
                               15, 0, ownerTag, 1);
    return 1;
}

// A speed along a yaw and a pitch (negative pitches point upward).
static Vec3f burst_alongYawPitch(float speed, s32 yaw, s32 pitch) {
    Vec3f v;
    math_directionFromByteAngles(yaw, pitch, &v, speed);
    return v;
}

s32 fx_scatterDustPuff(const Vec3f* point, s32 yaw, s32 ownerTag) {
    ParticleTemplate t;
    memset(&t, 0, sizeof t);
    t.geometrySet = 0x00200005;
    t.renderPreset = 0x0E03;
    t.life = (s16)math_randomRange(70, 35);
    // The word 0xFF6A0B40 and the half-word 0xA0B0 with the byte 42, in the
    // byte order the other dust templates use.
    t.colour1[0] = 0x40, t.colour1[1] = 0x0B, t.colour1[2] = 0x6A, t.colour1[3] = 0xFF;
    t.colour2[0] = 0xB0, t.colour2[1] = 0xA0, t.colour2[2] = 42;
    t.alpha = (u8)math_randomRange(90, 51);
    t.brightness = 255;
    t.sprite = 41;
    t.fadeStart = 22, t.fadeRate = 11;
    t.growStart = 1, t.growFactor = 1.02f;
    // One draw serves both axes, so the puff is square, 800 to 965 across.
    t.sizeX = t.sizeY = (float)math_randomRange(800, 165);
    t.position = *point;
    const float speed = 15.0f + math_randomUnit() * 11.0f;
    // Pitch lies between -12 and -2, so puffs leave almost flat with a slight rise.
    t.velocity = burst_alongYawPitch(speed, yaw, math_randomRange(-12, 10));
    t.flags = 0x0E05;
    // Two separate coin tosses mirror the sprite, giving four variants of the one image.
    if (port_traced_random_next() & 1) t.flags |= PARTICLE_MIRROR_X;
    if (port_traced_random_next() & 1) t.flags |= PARTICLE_MIRROR_Y;
    t.primMode = 3, t.envMode = 3;
    // The hook applies the drag, and the 0.95 passed to the spawn call below is its factor; the
    // two belong together.
    t.behaviourHook = DUST_DRAG_HOOK;
    t.deathHook = t.preDrawHook = -1;
    particle_spawnWithDrag(&t, 0.95f, ownerTag, 0);
    return 1;
}

s32 fx_scatterPebble(const Vec3f* point, s32 yaw, s32 ownerTag) {
    ModelParticleTemplate t;
    memset(&t, 0, sizeof t);
    t.groundOffset = 1.0f;
    t.bounce = 0.2f;
    // A single draw sets width and height alike, from 5.6 to about 24.4.
    t.width = t.height = 5.6f + math_randomUnit() * 18.8f;
    t.scale[0] = t.scale[1] = t.scale[2] = 1.0f;
    t.position[0] = point->x, t.position[1] = point->y, t.position[2] = point->z;
    const float speed = 3.0f + math_randomUnit() * 9.0f;
    // Pitch runs from -52 to -40, so pebbles are lobbed much more steeply than the dust thrown
    // over the same arc.
    const Vec3f v = burst_alongYawPitch(speed, yaw, math_randomRange(-52, 12));
    t.velocity[0] = v.x, t.velocity[1] = v.y, t.velocity[2] = v.z;
    // Spin is -25 to 25 on the first and third axes; the second stays zero from the memset.
    t.spin[0] = (float)math_randomRange(-25, 50);
    t.spin[2] = (float)math_randomRange(-25, 50);
    t.gravity = -(0.3f + math_randomUnit() * 0.1f);
    t.flags = 0x9E8;
    t.life = (s16)math_randomRange(38, 67);
    t.modelId = PEBBLE_MODEL;
    t.alpha = 255;
    // No handler byte is given: the standard motion, which honours the
    // move, gravity and spin flags.
    t.motionHandler = 1;
    t.drawHook = -1;
    t.fadeStart = 1, t.fadeRate = 255;
    partmodel_spawn(&t, 3, 255, 0, ownerTag, 0);
    return 1;
}

// A null source cancels the whole burst, visual effects included, while a null character is
// allowed. The attack mode adds a hit only for 1 and 2; other values leave just the effects, and
// attackParam is then unused.
void fx_spawnGroundBurst(Character* source, Character* character, const Vec3f* position, s32 attackMode,
                         s32 attackParam, s32 ownerTag, s32 list) {
    if (source == nullptr) return;
    fxutil_flashLightB(position, ownerTag, list);
    GroundHit ground;
    // The record must start zeroed because the character's ground is loaded into it only when
    // there is a character.
    memset(&ground, 0, sizeof(ground));
    if (character != nullptr) collision_loadCharacterGround(&ground, character);
    Vec3f from = {position->x, position->y + GROUND_SEARCH, position->z};
    // The probe starts 100 above the point and stops 100 below it. Without flagged ground in that
    // span only the flat mark is skipped; everything after it still runs.
    if (collision_findGround(&from, 0, &ground, position->y - GROUND_SEARCH) && (ground.flags & GROUND_FLAG_LEVEL)) {
        Vec3f at = {position->x, ground.height, position->z};
        s32 byte = math_randomRange(155, 100);
        s32 life = math_randomRange(500, 301);
        s32 size = math_randomRange(204, 125);
        quad_spawnFlatBurst(byte, ground.tri, &at, life, (float)size, 1, 1, 0, 0, 0, ownerTag, list);
    }
    fxtask_particleSourceAt(position, math_randomRange(120, 61), ownerTag, list);
    // The last factor is 1/1013, the reciprocal of the argument before it, so the two have to be
    // changed together. The shake call below uses the same trio.
    fxutil_rumbleAllPlayers(position, 15, 20, ownerTag, 0, 506.0f, 1013.0f, 0.0009871669f);
    fxutil_shakeAllViews(position, 5, ownerTag, 0, 506.0f, 1013.0f, 0.0009871669f);
    fxutil_presetRingBurst(position, ownerTag, list);
    // Modes 1 and 2 make the same call and differ only in the pair of codes passed.
    if (attackMode == 1) fxutil_attackAtPoint(position, nullptr, source, character, 0x2B, 0x2A, attackParam);
    if (attackMode == 2) fxutil_attackAtPoint(position, nullptr, source, character, 0x42, 0x41, attackParam);
    character_playImpactSound((s32)position->x, (s32)position->y, (s32)position->z, IMPACT_SOUND_KIND);
    float a = 12.0f + math_randomUnit() * 4.0f;
    float c = (float)math_randomRange(200, 55);
    burst_modelParticlesScaled(position, ownerTag, list, a, 1.641f, c, 0.0f);
}

void fx_spawnGroundQuads(Character* ch, s32 foot, s32 ownerTag) {
    // The joint matrices are read just below, so a character without them has to leave here, as do
    // classes 0 and 8.
    if (ch->classId == 0 || ch->classId == 8 || ch->joints == nullptr) return;
    // Any foot value other than 0 or 1 falls back to joint 0.
    s32 joint = foot == 0 ? FOOT_JOINT_LEFT : foot == 1 ? FOOT_JOINT_RIGHT : 0;
    Vec3f point;
    mtx_getTranslation(ch->joints, joint, &point);
    // The joint gives only x and z; taking y from the floor keeps the dust and mark on the ground
    // however high the foot is.
    point.y = ch->floorY;
    player_hitInZone(FOOT_HIT_ZONE, FOOT_HIT_CODE);
    flatfx_create(FLATFX_FLAT, (s32)point.x, (s32)(point.y + GROUND_QUAD_FLAT_FLOOR), (s32)point.z, 25, 18, 0,
                  ownerTag, 1);
    // The fans are centred on player 0's yaw, converted from degrees to byte angles, and not on
    // the character's own facing.
    s32 h = (s32)(player_get(0)->yaw * MATH_DEG_TO_BYTE_ANGLE);
    scatter_fan(h - FOOT_FAN_HALF_WIDTH, h + FOOT_FAN_HALF_WIDTH, math_randomRange(30, 10), SCATTER_DUST_PUFF, &point,
                (float)math_randomRange(40, 50), 0.0f, nullptr, 0, ownerTag);
    GroundHit ground;
    memset(&ground, 0, sizeof(ground));
    Vec3f from = {point.x, point.y + GROUND_SEARCH, point.z};
    // Any ground found within 100 either way is accepted here; GROUND_FLAG_LEVEL is not tested as
    // it is in the ground burst.
    if (collision_findGround(&from, 0, &ground, point.y - GROUND_SEARCH)) {
        float size = (float)math_randomRange(200, 200);
        s32 rotation = math_randomRange(0, 255);
        s32 flip = math_randomRange(0, 1);
        s32 value = math_randomRange(2000, 2000);
        void* quad = quad_spawnFromWords(&ground, &point, size, rotation, flip, 0x7340, 0x002A012C, value, 0xFFFF,
                                        0x0D00FF00, 0x00170002, ownerTag);
        // The queue's hook is what later starts the quad's fade. If the queue refuses the quad,
        // that hook would never be run for it, so the quad is killed at once.
        if (quad != nullptr && !expiryqueue_add(expiryqueue_level, quad, GROUND_QUAD_HOOK)) object_kill((ObjectHeader*)quad);
    }
    // Six to twelve pebbles share the dust's arc, and they are thrown whether or not ground was
    // found.
    scatter_fan(h - FOOT_FAN_HALF_WIDTH, h + FOOT_FAN_HALF_WIDTH, math_randomRange(6, 6), SCATTER_PEBBLE, &point,
                (float)math_randomRange(60, 40), 0.0f, nullptr, 0, ownerTag);
}
