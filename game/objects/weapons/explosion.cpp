// Explosions (in the air, on a polygon, on the ground), the spark presets and
// the two impacts that end a tracer. The order of the random draws is part
// of the behaviour, so every draw is taken into a local in its turn rather
// than inside a call's argument list.
#include "game/objects/weapons/explosion.h"

#include <cstring>

#include "game/Effects/FxUtil/fxutil.h"
#include "game/Effects/Light/light.h"
#include "game/Effects/Blood/blood.h"
#include "game/Effects/ModelShot/modelshot.h"
#include "game/core/math_random.h"
#include "game/objects/weapons/weapon_fire.h"
#include "game/particles/charfx.h"
#include "port.h"
#include "game/Effects/fxsprite.h"
#include "game/characters/character.h"
#include "game/collision/collision_ground.h"
#include "game/core/geometry.h"
#include "game/core/view.h"
#include "game/flow/lifecycle.h"
#include "game/levels/level_setup.h"
#include "game/objects/burst_model.h"
#include "game/objects/gunfire.h"
#include "game/objects/quad.h"
#include "game/objects/splat_events.h"
#include "game/objects/weapons/shot.h"
#include "game/particles/particle.h"
#include "port_calltrace.h"

namespace {

enum : s32 {
    // Used with BROADCAST_LIST by explosion_atGroundPoint, whose callers supply neither an owner
    // nor a list.
    OWNER_NONE = 255,
    BROADCAST_LIST = 1,
    LIGHT_TIMED_OWNED = 3,   // light parameter flags: timed, owns its light
    LIGHT_NO_BEHAVIOUR = 255,
    LIGHT_FULL = 255,
    SHAKE_PRESET = 5,
    FLASH_SPRITE = 43,
    SPARK_JOINT = 5,
    MANY_PLAYERS = 3,
    MANY_PLAYER_SLOTS = 7,
    SPARK_UPDATE = 34,
    SPARK_BUILDER = 28,
    SPARK_IMAGE_FLAGS = 2,
};

// The ground probe starts this far above the blast and reaches GROUND_DEPTH below it.
constexpr float GROUND_RAISE = 100.0f;
constexpr float GROUND_DEPTH = 1000.0f;
// The view shake and the controller rumble take the same two distances and factor, so a change
// here moves both.
constexpr float SHAKE_NEAR = 800.0f;
constexpr float SHAKE_FAR = 2000.0f;
constexpr float SHAKE_FACTOR = 0.0005f;
constexpr float RING_DISC_RADIUS = 494.0f;
// Multiplied by level_fxDensity before it is compared with a unit draw.
constexpr float IMPACT_LIGHT_CHANCE = 0.253f;



// The white flash sprite of the spark presets; draws the two mirror bits.
// The particle module's default block is not part of this file: the flash
// takes the fields of the spark-point flash.
void flashParticle(const Vec3f* point, s32 life, float size, s32 ownerTag, s32 list) {
    // Life and size arrive already drawn, so the two mirror draws here follow them. A caller that
    // draws a light timer next must do so after this call to keep the sequence.
    ParticleTemplate t;
    memset(&t, 0, sizeof t);
    t.life = (s16)life;
    t.sizeX = t.sizeY = size;
    t.flags = 0xE01;
    if (port_traced_random_next() & 1) t.flags |= 0x40;
    if (port_traced_random_next() & 1) t.flags |= 0x80;
    t.geometrySet = 0x200005;
    t.renderPreset = 0x1A01;
    memset(t.colour1, 255, 4);
    memset(t.colour2, 255, 3);
    t.alpha = 255;
    t.brightness = 255;
    t.sprite = FLASH_SPRITE;
    t.position = *point;
    t.primMode = 6, t.envMode = 6;
    t.behaviourHook = -1, t.deathHook = -1, t.preDrawHook = -1;
    particle_spawn(&t, 1, 0, ownerTag, list);
}

// One row of the spark presets (a + 0..n: min a, range n).
struct SparkPreset {
    // The preset table fills these fields by position, so reordering them silently shifts its
    // values. A minimum of 5 with a range of 7 means 5 to 12.
    s32 countMin, countRange;
    float floatAMin, floatARange, floatBMin, floatBRange, speedMin, speedRange;
    s16 pitchMin, pitchRange;
    s32 elementMin, elementRange;
    u16 timerMin;
    s16 timerRange;
    u8 colour[4];
    s32 thirdWord;
};

enum : s32 {
    SPARK_FLASH = 0,
    SPARK_FLASH_B = 1,
    SPARK_SHOT_IMPACT = 2,
    SPARK_69 = 3,
    SPARK_AT = 4,
};

// Rows are picked by the SPARK_ constants above, so their order must match. The row labels are
// comments, which the compiler does not check.
const SparkPreset sparkPresets[EXPLOSION_SPARK_PRESETS] = {
    /* SPARK_FLASH */ {5, 7, 3.07f, 6.2f, -0.969f, 0.718f, 15.0f, 30.0f, -64, 80, 3, 1, 20, 15, {255, 255, 255, 255},
                       0x1F0008},
    /* SPARK_FLASH_B */ {8, 6, 2.6f, 2.17f, -0.969f, 0.718f, 10.0f, 8.0f, -64, 80, 3, 0, 15, 10,
                         {255, 255, 255, 255}, 0x1F0008},
    /* SPARK_SHOT_IMPACT */ {5, 4, 8.25f, 5.86f, 0.0f, 0.0f, 7.0f, 16.0f, -61, 80, 3, 1, 12, 10,
                             {255, 255, 255, 255}, 0x19000A},
    /* SPARK_69 */ {5, 5, 20.0f, 10.08f, -1.353f, 0.731f, 39.0f, 35.0f, -31, 80, 3, 2, 20, 30, {255, 255, 255, 255},
                    0x1F0008},
    /* SPARK_AT */ {13, 8, 15.88f, 36.1f, -3.603f, 2.166f, 152.0f, 100.0f, -20, 50, 3, 2, 20, 15,
                    {255, 255, 180, 255}, 0x1F0008},
};

// The spark systems of a preset; thinning halves both counts per step.
void sparkSystems(const SparkPreset& r, const Vec3f* point, s32 thinning, s32 ownerTag, s32 list) {
    // Copies a preset into the parameter block of the cone burst. Nothing is drawn at random here;
    // the minimums and ranges go on to the burst call.
    BurstSet8Params c;
    memset(&c, 0, sizeof c);
    // Counts 5 and 4 become 2 and 2 at one step, and both reach 0 at three, where no systems are
    // asked for. The shift must not be negative.
    c.countMin = r.countMin >> thinning, c.countRange = r.countRange >> thinning;
    c.position = *point;
    c.floatAMin = r.floatAMin, c.floatARange = r.floatARange;
    c.floatBMin = r.floatBMin, c.floatBRange = r.floatBRange;
    c.speedMin = r.speedMin, c.speedRange = r.speedRange;
    c.yawMin = 0, c.yawRange = 255, c.pitchMin = r.pitchMin, c.pitchRange = r.pitchRange;
    c.elementMin = r.elementMin, c.elementRange = r.elementRange;
    c.timerMin = r.timerMin, c.timerRange = r.timerRange;
    c.systemFlags = 1;
    c.blockHalf = 0x204;
    c.blockByte = 3;
    // Both colour blocks get the same four bytes from the preset.
    memcpy(c.colourAMin, r.colour, 4);
    memcpy(c.colourBMin, r.colour, 4);
    c.extraMin = 255, c.extraRange = 0;
    c.blockBytes[0] = 3, c.blockBytes[1] = 36;
    c.blockWords[0] = 0x200005, c.blockWords[1] = 0x60600, c.blockWords[2] = r.thirdWord;
    c.blockHalf2 = 1;
    c.blockByte2 = 0;
    const float one = 1.0f;
    // Stores the bit pattern of 1.0, whatever the field's own type is; a plain assignment could
    // convert the value.
    memcpy(&c.blockWord4, &one, 4);
    c.blockHalf3 = 0xFF;
    burst_particleSystemsInCone(&c, ownerTag, list);
}

// The counter is one less than the number of players, so 2 means three players and is the first
// value to pass.
bool manyPlayers() { return playerCountMinusOne + 1 >= MANY_PLAYERS; }
// Also true with few players when more than seven slots are in use.
bool fewerPieces() { return manyPlayers() || playerCount > MANY_PLAYER_SLOTS; }

// The rings on the plane of normal -direction, centred at the point.
void ringsFacing(const Vec3f* point, const Vec3f* direction, s32 ownerTag, s32 list) {
    ExplosionRingSet set;
    memset(&set, 0, sizeof set);
    // Turning the direction round makes the rings face back the way the blast came: a direction of
    // (0, -1, 0) gives the normal (0, 1, 0). The length is kept as given.
    set.normal = {-direction->x, -direction->y, -direction->z};
    weapon_explosionRingParams(&set.disc, &set.radius);
    // Must come after weapon_explosionRingParams, which clears the whole disc block first.
    set.disc.centre = *point;
    burst_particleRingsOnNormal(&set, ownerTag, list);
}

// The part that ground, polygon and air explosions share, run even when they ask for no rings. The
// light and the debris both draw random numbers, so their order matters.
void explosionStart(const Vec3f* point, s32 ownerTag, s32 list) {
    explosion_light(point, ownerTag, list);
    explosion_debrisBurst(point, ownerTag, list);
    explosion_shakeViews(point, ownerTag, list);
    explosion_rumblePlayers(point, ownerTag, list);
}

}  // namespace

void explosion_timedLight(const Vec3f* point, s32 timer, s32 size, s32 red, s32 green, s32 blue, s32 ownerTag,
                          s32 list) {
    // A packed block: flags, behaviour, a 16-bit timer at offset 2, then two zero bytes.
    u8 params[6] = {LIGHT_TIMED_OWNED, LIGHT_NO_BEHAVIOUR, 0, 0, 0, 0};
    const s16 t = (s16)timer;
    // Copied bytewise because the byte array gives no alignment for an s16. Timers must fit 16
    // bits.
    memcpy(params + 2, &t, 2);
    // The light takes whole coordinates; the cast drops the fraction towards zero, so -10.7
    // becomes -10.
    const s32 at[3] = {(s32)point->x, (s32)point->y, (s32)point->z};
    light_create(params, at, size, red, green, blue, LIGHT_FULL, 0, 0, ownerTag, list);
}

// ---- Explosions ----

void explosion_light(const Vec3f* point, s32 ownerTag, s32 list) {
    // The timer is drawn before the size. Both go into locals because C++ does not fix the order
    // in which arguments are evaluated.
    const s32 timer = math_randomRange(20, 10);
    const s32 size = math_randomRange(60, 120);
    explosion_timedLight(point, timer, size, 255, 255, 255, ownerTag, list);
}

void explosion_debrisBurst(const Vec3f* point, s32 ownerTag, s32 list) {
    // The scale, 14 to 18, is drawn before the size; the call below takes them in that order as
    // well.
    const float scale = 14.0f + 4.0f * math_randomUnit();
    const float size = (float)(math_randomRange(200, 55));
    burst_modelParticlesScaled(point, ownerTag, list, scale, 1.18209f, size, 0.0f);
}

void explosion_shakeViews(const Vec3f* point, s32 ownerTag, s32 list) {
    fxutil_shakeAllViews(point, SHAKE_PRESET, ownerTag, list, SHAKE_NEAR, SHAKE_FAR, SHAKE_FACTOR);
}

void explosion_rumblePlayers(const Vec3f* point, s32 ownerTag, s32 list) {
    fxutil_rumbleAllPlayers(point, 15, 20, ownerTag, list, SHAKE_NEAR, SHAKE_FAR, SHAKE_FACTOR);
}

void explosion_smokeTask(const Vec3f* point, s32 ownerTag, s32 list) {
    fxtask_particleSourceAt(point, math_randomRange(120, 61), ownerTag, list);
}

void explosion_scorchMark(const s16* triangle, const Vec3f* point, s32 ownerTag) {
    // 200 plus at most 55 keeps the alpha within a byte. Alpha, timer and size are drawn in this
    // order.
    const s32 alpha = math_randomRange(200, 55);
    const s32 timer = math_randomRange(299, 204);
    const float size = 75.0f + 75.0f * math_randomUnit();
    quad_spawnFlatBurst(alpha, triangle, point, timer, size, 1, 1, 0, 0, 0, ownerTag, 0);
}

// Fills the disc block shared by the air and polygon explosions. It overwrites everything in it,
// so callers set the centre afterwards. The radius is returned separately because it is not part
// of the block.
void weapon_explosionRingParams(BurstRingDiscParams* r, float* radiusOut) {
    const bool fewer = fewerPieces();
    memset(r, 0, sizeof *r);
    // The ring count depends on the number of players alone, while the pieces per ring also drop
    // when many slots are in use: two players in eight slots get a count range of 4 but a piece
    // range of 1.
    r->countMin = 3, r->countRange = manyPlayers() ? 2 : 4;
    r->speedMin = 0.0609f, r->speedRange = 0.0252f;
    r->ringAMin = 45.0f, r->ringARange = 53.0f;
    r->ringBMin = 203.0f, r->ringBRange = 414.0f;
    r->pieceMin = 7, r->pieceRange = fewer ? 1 : 3;
    r->style = {15.0f, 0.88f, -0.398f, 0.391f, 25, 15, 100, 100, 12, 20, (s8)(fewer ? -1 : 0), {}};
    *radiusOut = RING_DISC_RADIUS;
}

// Always does the shared start. The rings need withRings; the scorch mark and smoke also need a
// ground character and a successful probe below.
void explosion_onGround(const Vec3f* point, Character* groundCharacter, s32 withRings, s32 ownerTag, s32 list) {
    explosionStart(point, ownerTag, list);
    if (!withRings) return;
    BurstRingParams r;
    memset(&r, 0, sizeof r);
    // Yaw covers the full circle and pitch runs from -64 to 7, so these rings are scattered
    // instead of lying on one plane.
    r.yawMin = 0, r.yawRange = 255;
    r.pitchMin = -64, r.pitchRange = 71;
    r.countMin = 6, r.countRange = 4;
    r.centre = *point;
    r.ringAMin = 23.0f, r.ringARange = 30.0f;
    r.ringBMin = 45.0f, r.ringBRange = 53.0f;
    r.ringCMin = 203.0f, r.ringCRange = 414.0f;
    r.pieceMin = 7, r.pieceRange = 3;
    r.style = {15.0f, 0.872f, -0.398f, 0.364f, 25, 15, 100, 100, 12, 20, 0, {}};
    burst_particleRingsRandom(&r, ownerTag, list);
    if (groundCharacter == nullptr) return;

    GroundHit ground;
    memset(&ground, 0, sizeof ground);
    // Loads the character's ground into the record before the probe that takes the same record.
    collision_loadCharacterGround(&ground, groundCharacter);
    // Starting above the blast finds ground that lies slightly over it: with the point at 500 the
    // probe runs from 600 down to -500, so a floor at 520 still counts.
    const Vec3f from = {point->x, point->y + GROUND_RAISE, point->z};
    if (!collision_findGround(&from, 0, &ground, point->y - GROUND_DEPTH)) return;
    // The mark lies at the height that was found, while the smoke stays at the blast point.
    const Vec3f at = {point->x, ground.height, point->z};
    explosion_scorchMark(ground.tri, &at, ownerTag);
    explosion_smokeTask(point, ownerTag, list);
}

// Without a polygon the rings fall back to the plane across the flight, with no scorch or smoke.
// With one, the mark goes on its triangle and the rings are built from the polygon record.
void explosion_onPolygon(const BurstPolygon* polygon, const Vec3f* point, const Vec3f* direction, s32 withRings,
                         s32 ownerTag, s32 list) {
    explosionStart(point, ownerTag, list);
    if (!withRings) return;
    if (polygon == nullptr) return ringsFacing(point, direction, ownerTag, list);

    Vec3f a, b, n;
    // The normal is tested after math_triangleAxes succeeds, so a failed call leaves n unread. The
    // smoke takes its random draw before the scorch mark here, the reverse of explosion_onGround.
    if (math_triangleAxes(polygon->tri, &a, &b, &n) && n.y < 0.0f) explosion_smokeTask(point, ownerTag, list);
    explosion_scorchMark(polygon->tri, point, ownerTag);
    // The polygon record with its facing turned back along the flight, then
    // the disc record of the rings.
    struct {
        BurstPolygon polygon;
        BurstRingDiscParams disc;
    } record;
    memset(&record, 0, sizeof record);
    // burst_onPolygon receives a single pointer, so the disc must follow the polygon with no
    // padding between them. This stops the build if the layout changes.
    static_assert(sizeof record == sizeof(BurstPolygon) + sizeof(BurstRingDiscParams));
    record.polygon = *polygon;
    // Changed in the copy, so the caller's polygon keeps its own facing.
    record.polygon.facing = {-direction->x, -direction->y, -direction->z};
    float radius;
    weapon_explosionRingParams(&record.disc, &radius);
    // Set after the call above, which zeroes the disc block.
    record.disc.centre = *point;
    burst_onPolygon(&record, ownerTag, list);
}

// Without rings the blast is just the shared start, and the direction is not read.
void explosion_inAir(const Vec3f* point, const Vec3f* direction, s32 withRings, s32 ownerTag, s32 list) {
    explosionStart(point, ownerTag, list);
    if (withRings) ringsFacing(point, direction, ownerTag, list);
}

void explosion_atGroundPoint(float x, float y, float z) {
    const Vec3f point = {x, y, z};
    const Vec3f down = {0.0f, -1.0f, 0.0f};  // rings on the ground's plane, facing up
    explosion_inAir(&point, &down, 1, OWNER_NONE, BROADCAST_LIST);
}

// ---- Spark presets ----

void burst_presetSparkFlash(const Vec3f* point, s32 ownerTag, s32 list) {
    // The sparks come first, then the flash, then the light. Each takes random numbers, so
    // swapping two of them changes the values that all later effects draw.
    sparkSystems(sparkPresets[SPARK_FLASH], point, 0, ownerTag, list);
    const s32 life = math_randomRange(6, 6);
    const float size = 106.0f + 196.0f * math_randomUnit();
    flashParticle(point, life, size, ownerTag, list);
    const s32 timer = math_randomRange(6, 6);
    // One random bit picks a light size of 6 or 5.
    const s32 lightSize = (port_traced_random_next() & 1) ? 6 : 5;
    explosion_timedLight(point, timer, lightSize, 255, 255, 255, ownerTag, list);
}

void burst_presetSparkFlashAtJoint(Character* ch, s32 joint, s32 ownerTag, s32 list) {
    // A joint number outside a byte names no joint of any model.
    if (ch == nullptr || ch->joints == nullptr || joint < 0 || joint > 255) return;
    const Vec3f origin = {0.0f, 0.0f, 0.0f};
    Vec3f at;
    // The joints are an array of matrices, and transforming the zero point gives the joint's own
    // place in the world. The caller must pass a joint that the model has.
    mtx_localToWorld(&origin, &at, (const FloatMatrix*)ch->joints + joint);
    burst_presetSparkFlash(&at, ownerTag, list);
}

// The same path as burst_presetSparkFlash with its own preset row and a smaller, shorter flash:
// size 80 to 140 and a life starting at 4 instead of 6.
void burst_presetSparkFlashB(const Vec3f* point, s32 ownerTag, s32 list) {
    sparkSystems(sparkPresets[SPARK_FLASH_B], point, 0, ownerTag, list);
    const s32 life = math_randomRange(4, 4);
    const float size = 80.0f + 60.0f * math_randomUnit();
    flashParticle(point, life, size, ownerTag, list);
    const s32 timer = math_randomRange(4, 4);
    const s32 lightSize = math_randomRange(5, 3);
    explosion_timedLight(point, timer, lightSize, 255, 255, 255, ownerTag, list);
}

// Draws life and size itself, then hands them to flashParticle, which draws the mirror bits. Sizes
// run from 500 to 1000, well above those of the two flash presets.
void burst_sparkParticle(const Vec3f* point, s32 ownerTag, s32 list) {
    const s32 life = math_randomRange(4, 6);
    const float size = 500.0f + 500.0f * math_randomUnit();
    flashParticle(point, life, size, ownerTag, list);
}

void burst_sparkLight(const Vec3f* point, s32 ownerTag, s32 list) {
    const s32 timer = math_randomRange(3, 8);
    const s32 size = math_randomRange(55, 200);
    explosion_timedLight(point, timer, size, 255, 255, 255, ownerTag, list);
}

// Sparks, flash particle, light: the same steps and order as burst_presetSparksAt, so the preset
// row is all that differs.
void burst_sparkPreset69(const Vec3f* point, s32 ownerTag, s32 list) {
    sparkSystems(sparkPresets[SPARK_69], point, 0, ownerTag, list);
    burst_sparkParticle(point, ownerTag, list);
    burst_sparkLight(point, ownerTag, list);
}

void burst_presetSparksAt(const Vec3f* point, s32 ownerTag, s32 list) {
    sparkSystems(sparkPresets[SPARK_AT], point, 0, ownerTag, list);
    burst_sparkParticle(point, ownerTag, list);
    burst_sparkLight(point, ownerTag, list);
}

// The character must not be null. Without joint matrices the character's own position stands in
// for the joint's point.
void weapon_sparkPoint(Character* ch, Vec3f* out) {
    if (ch->joints == nullptr) {
        *out = {ch->posX, ch->posY, ch->posZ};
        return;
    }
    // 205 units along the joint's negative y axis; the matrix turns the offset with the joint, so
    // the point follows the pose.
    const Vec3f local = {0.0f, -205.0f, 0.0f};
    mtx_localToWorld(&local, out, (const FloatMatrix*)ch->joints + SPARK_JOINT);
}

// ---- Tracer impacts ----

void shot_endImpact(FxSprite* s) {
    // The splat's extra bytes must hold a ShotTracer whose hit is filled in, because the mark is
    // placed without any further test.
    const ShotTracer* tr = (const ShotTracer*)s->extra;
    const RayHit& hit = tr->hit;
    const s32 ownerTag = s->head.ownerTag, list = s->head.list;
    // Life and size are drawn before the chance test, so the mark uses the same random numbers
    // whether or not a light follows.
    const s32 life = math_randomRange(25, 45);
    const float size = 8.0f + 30.0f * math_randomUnit();
    blood_spawnQuad(255, hit.triangle, &hit.point, life, size, 1, 1, hit.surface, ownerTag, list);
    // One draw decides the light and the sparks together. At a density of 1 about a quarter of the
    // hits pass; at 4 the product is 1.012 and all pass.
    if (!(math_randomUnit() < IMPACT_LIGHT_CHANCE * level_fxDensity)) return;
    const s32 timer = math_randomRange(4, 6);
    const s32 lightSize = math_randomRange(12, 8);
    explosion_timedLight(&hit.point, timer, lightSize, 255, 255, 255, ownerTag, list);
    // The thinning applies to the spark counts alone; the mark and the light keep their size.
    sparkSystems(sparkPresets[SPARK_SHOT_IMPACT], &hit.point, level_fxThinning, ownerTag, list);
}

namespace {

enum : s32 {
    // Not a row of the materials table; shot_materialImpact replaces it before anything is
    // indexed.
    NO_MATERIAL = -1,
    MATERIAL_TILE = 4,  // the one material with its own combiner and env mode
};

struct Material {
    u8 sparkSprite, markSprite;
    u8 dustA[3], dustB[3];
};

// Indexed by the result of materialOf, which yields rows 1 to 5. Row 0 serves as the valid index
// when there is no material. Row 4 is MATERIAL_TILE, so moving it means changing that constant.
const Material materials[EXPLOSION_MATERIALS] = {
    {109, 111, {183, 119, 52}, {92, 48, 0}},  {109, 111, {183, 119, 52}, {92, 48, 0}},
    {110, 112, {170, 82, 30}, {0, 0, 0}},     {110, 112, {170, 82, 30}, {0, 0, 0}},
    {109, 79, {152, 146, 121}, {0, 0, 0}},    {109, 118, {255, 192, 0}, {141, 141, 0}},
};

// The material of a hit surface kind on the current map; NO_MATERIAL on the
// maps without one.
s32 materialOf(s32 surfaceKind) {
    // Maps 52 and 39 give one material for any surface. Maps 4 and 14 have one just for the listed
    // kinds, and maps 43 and 48 treat every kind but 1 as tile.
    switch (game_currentMap) {
    case 48:
    case 43: return surfaceKind == 1 ? 3 : 4;
    case 4: return surfaceKind == 11 ? 1 : NO_MATERIAL;
    case 14: return surfaceKind == 1 || surfaceKind == 10 ? 2 : NO_MATERIAL;
    case 52: return 3;
    case 39: return 5;
    default: return NO_MATERIAL;
    }
}

// m must be a row of the materials table. The draws run half size, turn, life, alpha, and the same
// half size goes to both axes, so the mark is square.
void impactMark(const RayHit& hit, s32 m, s32 viewMask, s32 ownerTag, s32 list) {
    const float half = 15.0f + 15.0f * math_randomUnit();
    const s32 turn = (s32)(port_traced_random_next() & 0xFF);
    QuadTemplate q;
    memset(&q, 0, sizeof q);
    q.flags = game_multiplayer ? 0x2BF01 : 0xBF01;
    q.life = (s16)math_randomRange(60, 60);
    q.spriteId = materials[m].markSprite;
    q.alpha = (u8)math_randomRange(200, 55);
    q.brightness = 255;
    q.colourAlpha = 255;
    q.envMode = m == MATERIAL_TILE ? 6 : 7;
    // The shift binds before the or: 72 gives 0x480002 and 59 gives 0x3B0002. The tile's preset
    // goes with its own envMode above.
    q.presets = (u32)(m == MATERIAL_TILE ? 72 : 59) << 16 | 2;
    // Cut to a byte, so a mask can tell at most eight views apart.
    q.viewMask = (u8)viewMask;
    q.fadeStart = 32, q.fadeRate = 7;
    quad_spawnAt(&q, 0, 0, hit.triangle, hit.point.x, hit.point.y, hit.point.z, half, half, turn, 0, 0, 0, 0,
                 ownerTag, list);
}

void impactSpark(const RayHit& hit, s32 m, s32 viewMask, s32 ownerTag, s32 list) {
    FxSpriteTemplate t;
    memset(&t, 0, sizeof t);
    t.spriteId = materials[m].sparkSprite;
    t.renderPreset = 3;
    t.combinePreset = 59;
    t.life = (s16)math_randomRange(13, 5);
    memset(t.colour, 255, 4);
    t.halfWidth = 7.0f + 5.0f * math_randomUnit();
    t.halfHeight = 10.0f + 40.0f * math_randomUnit();
    t.position = hit.point;
    // Holds a position, not angles: the point one direction step back along the flight. A hit at
    // (10, 0, 0) flying along (1, 0, 0) gives (9, 0, 0).
    t.rotation = {hit.point.x - hit.direction.x, hit.point.y - hit.direction.y, hit.point.z - hit.direction.z};
    t.scale = {1.27f, 1.0f, 56.82f};
    t.flags = game_multiplayer ? 0x48DC0009u : 0x08DC0009u;
    // At most 180 + 75 = 255, which still fits the byte.
    t.alpha = (u8)math_randomRange(180, 75);
    t.brightness = 255;
    t.envMode = 7;
    t.viewMask[0] = (u8)viewMask;
    t.fadeStart = 8, t.fadeRate = 31;
    fxsprite_create(&t, nullptr, SPARK_UPDATE, 0, 0, SPARK_BUILDER, SPARK_IMAGE_FLAGS, 0, 0, 0, ownerTag, list);
}

// Takes no random draws of its own; it passes minimums and ranges to the burst call. The two dust
// colours come from the material row.
void impactDust(const RayHit& hit, s32 m, s32 viewMask, s32 ownerTag, s32 list) {
    const Material& mat = materials[m];
    BurstTemplateParams b;
    memset(&b, 0, sizeof b);
    b.countMin = 5, b.countRange = 15;
    b.sprite = 108;
    b.renderPreset = 0x5103;
    b.geometrySet = 0x200005;
    b.geometryClear = 0;
    b.lifeMin = 20, b.lifeRange = 15;
    b.animSpeedMin = 0, b.animSpeedRange = 0;
    memcpy(b.colour1, mat.dustA, 3);
    b.colour1[3] = 255;
    memcpy(b.colour2, mat.dustB, 3);
    b.alphaMin = 230;
    b.alphaRange = 20, b.brightness = 255, b.fadeStart = 25;  // the word 0x19FF14
    b.fadeRate = 10, b.growStart = 30;
    b.growFactor = 1.05f;
    b.sizeMin = 60.0f, b.sizeRange = 65.0f;
    b.position = hit.point;
    b.yawMin = 0, b.yawRange = 255;
    // The field is unsigned, so -40 is stored as 65496 with the same 16 bits. With a range of 40
    // the pitch runs from -40 to 0.
    b.pitchMin = (u16)-40, b.pitchRange = 40;
    b.speedMin = 9.0f, b.speedRange = 17.0f;
    b.gravityMin = 0.008f, b.gravityRange = 0.261f;
    b.flags = game_multiplayer ? 0x840E07u : 0x40E07u;
    b.behaviourHook = 16, b.deathHook = -1, b.colourModes = 0x0608;  // the word 0x0608FF10
    b.typeByte = 1;
    const float tail = 0.8702f;
    // Copies the float's bits without converting the value, as with the 1.0 in sparkSystems.
    memcpy(&b.tailWord, &tail, 4);
    burst_particlesFromTemplate(&b, viewMask, ownerTag, list);
}

void impactLight(const RayHit& hit, s32 ownerTag, s32 list) {
    const s32 timer = math_randomRange(3, 5);
    const s32 size = math_randomRange(10, 5);
    // One random bit chooses between white and pink; pink lowers green and blue alike to 167 and
    // leaves red at 255.
    const bool pink = (port_traced_random_next() & 1) != 0;
    explosion_timedLight(&hit.point, timer, size, 255, pink ? 167 : 255, pink ? 167 : 255, ownerTag, list);
}

}  // namespace

// Rolls for each effect separately. Take care with the arguments: the masks come in the order
// mark, dust, spark, but the chances in the order mark, spark, dust, light.
void shot_materialImpact(FxSprite* s, s32 markViewMask, s32 dustViewMask, s32 sparkViewMask, float chanceMark,
                         float chanceSpark, float chanceDust, float chanceLight) {
    const RayHit& hit = ((const ShotTracer*)s->extra)->hit;
    const s32 ownerTag = s->head.ownerTag, list = s->head.list;
    // The low five bits of the surface word are the kind: 0x6B gives 11, which map 4 turns into
    // material 1.
    const s32 m = materialOf((s32)(hit.surface & 0x1F));
    // Zeroes the chances instead of returning, so the four chance draws are still taken and the
    // light can still appear on maps without a material.
    if (m == NO_MATERIAL) chanceMark = chanceSpark = chanceDust = 0.0f;
    const s32 material = m == NO_MATERIAL ? 0 : m;
    // An effect that passes takes its own draws before the next chance is rolled, so the order of
    // these four lines is part of the random sequence.
    if (math_randomUnit() < chanceMark) impactMark(hit, material, markViewMask, ownerTag, list);
    if (math_randomUnit() < chanceSpark) impactSpark(hit, material, sparkViewMask, ownerTag, list);
    if (math_randomUnit() < chanceDust) impactDust(hit, material, dustViewMask, ownerTag, list);
    if (math_randomUnit() < chanceLight) impactLight(hit, ownerTag, list);
}

// Mark, spark and dust at full chance in all eight views, with no light. On a surface without a
// material the three chances drop to zero, so nothing appears.
void shot_endMaterialImpact(FxSprite* s) { shot_materialImpact(s, 255, 255, 255, 1.0f, 1.0f, 1.0f, 0.0f); }

// The explosion at a character: its probe, burst, ring, light, source and
// blood values and its sound are game data the port does not hold.
void worldobj_explodeAtCharacter(Character* ch, s32 ownerTag, s32 list) {
    (void)ch, (void)ownerTag, (void)list;
    port_left_out("worldobj_explodeAtCharacter");
}
