// Area spawners: a timed task that keeps an accumulator of fractional spawns,
// grown each frame by the rate times the area, and spawns one item at a
// random point of the area for every whole unit; the presets, the placement
// handler, the ground scatter and the spark flash at a character.
#include "game/levels/area_spawner.h"

#include <cstring>

#include "game/characters/character.h"
#include "game/collision/collision_nodes.h"
#include "game/collision/collision_world.h"
#include "game/core/geometry.h"
#include "game/core/math_trig.h"
#include "game/core/placement_geometry.h"
#include "game/Effects/Bubbles/bubble_particles.h"
#include "game/Effects/Impact/blast.h"
#include "game/collision/collision_ground.h"
#include "game/core/math_vec.h"
#include "game/Effects/Fountain/fountain.h"
#include "game/Effects/TextureScroll/texscroll.h"
#include "game/objects/rope.h"
#include "game/objects/viewfx.h"
#include "game/objects/tremor.h"
#include "game/Effects/Light/light_creators.h"
#include "game/objects/quad.h"
#include "game/objects/impact_handlers.h"
#include "game/objects/trackers.h"
#include "game/flow/lifecycle.h"
#include "game/levels/placement.h"
#include "game/core/math_vec.h"
#include "game/objects/weapons/explosion.h"
#include "game/Effects/ColourFrameBuffer/colourfb.h"
#include "game/objects/burst_model.h"
#include "game/objects/fxpresets.h"
#include "game/objects/jointfx.h"
#include "game/objects/spritespray.h"
#include "game/objects/screenimg.h"
#include "game/objects/viewfx.h"
#include "game/objects/curvefx.h"
#include "game/Effects/CutsceneFx/cutscenefx.h"
#include "game/objects/chartasks.h"
#include "game/Effects/Gunfire/spritefx_callbacks.h"
#include "port_calltrace.h"

namespace {


// The sprite sizes and frame ranges of the presets (their level data).
const AreaSpawnParams preset_sparks = {0, 0, 3, 0, {8, 8}, 6.0f, 4.0f, {}};
const AreaSpawnParams preset_embers = {0, 0, 7, 0, {12, 12}, 10.0f, 8.0f, {}};
const AreaSpawnParams preset_glints = {0, 2, 5, 0, {6, 6}, 4.0f, 3.0f, {}};

enum : u8 {
    PRESET_LIGHT_SETTING = 3,
    PRESET_LIGHT_KIND = 0,
};

}  // namespace

// The rates are spawns per unit of area and unit of frame time, so they mean little without the
// area. Row 1 over a circle of radius 100 (area about 31416) gives 0.31 to 0.65 spawns per unit of
// frame time; row 0 gives the same for an area of 1.
const AreaSpawnerPreset areaSpawnerPresets[AREA_SPAWNER_PRESETS] = {
    {0.31f, 0.339f, {255, 200, 100}, PRESET_LIGHT_SETTING, PRESET_LIGHT_KIND, {}, &preset_sparks},
    {9.86761e-06f, 1.07907e-05f, {255, 200, 100}, PRESET_LIGHT_SETTING, PRESET_LIGHT_KIND, {}, &preset_embers},
    {9.86761e-06f, 1.07907e-05f, {255, 200, 100}, PRESET_LIGHT_SETTING, PRESET_LIGHT_KIND, {}, &preset_embers},
    {3.573e-05f, 2.592e-05f, {255, 200, 100}, PRESET_LIGHT_SETTING, PRESET_LIGHT_KIND, {}, &preset_glints},
    {2.492e-05f, 2e-05f, {255, 194, 94}, PRESET_LIGHT_SETTING, PRESET_LIGHT_KIND, {}, &preset_glints},
    {1.456e-05f, 1.044e-05f, {255, 194, 94}, PRESET_LIGHT_SETTING, PRESET_LIGHT_KIND, {}, &preset_embers},
    {3.7e-07f, 7.4e-07f, {255, 194, 94}, PRESET_LIGHT_SETTING, PRESET_LIGHT_KIND, {}, &preset_embers},
    {1.27e-06f, 9.1e-07f, {255, 194, 94}, PRESET_LIGHT_SETTING, PRESET_LIGHT_KIND, {}, &preset_sparks},
    {7.143e-05f, 5.639e-05f, {255, 194, 94}, PRESET_LIGHT_SETTING, PRESET_LIGHT_KIND, {}, &preset_glints},
};

// Hook 2 starts the bubble spawners' columns; hook 3 belongs to an effect
// module not built: its row stays empty and a spawner that names it spawns
// nothing.
const AreaSpawnHookFn areaSpawnHooks[AREA_SPAWN_HOOKS] = {dbobj_spawnAreaQuad, dbobj_spawnAreaSprite,
                                                          bubblespawner_onSpawnPoint, nullptr};

TimedTask* dbobj_createAreaSpawner(const AreaSpawnerDesc* desc, u32 extraBytes, s32 ownerTag, s32 list) {
    // Stored again on every creation, which is harmless as the values are the same; it guarantees
    // the handlers are in place before the task exists.
    task_updateHandlers[AREA_SPAWNER_UPDATE] = dbobj_updateAreaSpawner;
    task_messageHandlers[AREA_SPAWNER_TASK_KIND] = dbobj_onAreaSpawnerMessage;
    TimedTask* task = task_create(AREA_SPAWNER_LIFE, -1, AREA_SPAWNER_UPDATE, -1, 0, AREA_SPAWNER_TASK_KIND,
                                  sizeof(AreaSpawner) + extraBytes, ownerTag, list);
    if (task == nullptr) return nullptr;
    AreaSpawner* s = areaSpawner_of(task);
    // Clears the caller's extra bytes as well, so callers must fill them after this function
    // returns, and before the first update if the spawn hook reads them.
    memset(s, 0, sizeof(AreaSpawner) + extraBytes);
    s->d = *desc;
    s->ground.height = CEILING_NONE;
    // The placement counts only when its flag is set. Otherwise the centre and radius describe the
    // area, even if the pointer is filled in.
    const Placement* p = (s->d.flags & AREA_ON_PLACEMENT) ? s->d.placement : nullptr;
    if (s->d.flags & AREA_VIEW_MASKED) {
        collision_selectArea(0);
        s32 x = p != nullptr ? p->x : (s32)s->d.centre[0];
        s32 z = p != nullptr ? p->z : (s32)s->d.centre[2];
        // The node is looked up once, from the centre at creation. If none is found it stays null,
        // and the update then treats the spawner as visible.
        s->node = collision_findNode(x, z);
    }
    // Worked out once and kept; a later change to the radius would move the points but not the
    // spawn rate.
    s->area = p != nullptr ? placement_area(p) : MATH_PI * s->d.radius * s->d.radius;
    return task;
}

// The distance is uniform along the radius, not over the disc, so points crowd the centre: half of
// them fall within half the radius, a quarter of the area. The returned 0, against 1 for a
// placement, tells the spawn hook where the point came from.
s32 dbobj_areaPointFromCircle(AreaSpawner* s, Vec3f* out) {
    s32 angle = (s32)(port_traced_random_next() & 0xFF);
    float r = s->d.radius * port_traced_random_float();
    float dx, dz;
    math_polarXZByte(angle, &dx, &dz, r);
    out->x = s->d.centre[0] + dx;
    out->y = s->d.centre[1];
    out->z = s->d.centre[2] + dz;
    return 0;
}

s32 dbobj_areaPointFromPlacement(AreaSpawner* s, Vec3f* out) {
    float top, bottom;
    placement_randomPointXZ(s->d.placement, &out->x, &out->z, &top, &bottom);
    // The bottom of the placement is only a provisional height; unless AREA_NO_GROUND is set, the
    // update replaces it with the ground.
    out->y = bottom;
    return 1;
}

void dbobj_updateAreaSpawner(TimedTask* task) {
    AreaSpawner* s = areaSpawner_of(task);
    // No condition hooks exist: any index other than -1 names an empty row.
    if (s->d.conditionHook != AREA_HOOK_NONE) {
        task->timer = -1;
        return;
    }
    // This test and the active test come before the accumulator grows, so a hidden or switched-off
    // spawner saves nothing up and does not burst when it resumes.
    if ((s->d.flags & AREA_VIEW_MASKED) && s->node != nullptr && view_isMaskedOut(s->node)) return;
    if (!(s->d.flags & AREA_ACTIVE)) return;
    s->accumulator += (s->d.rateBase + port_traced_random_float() * s->d.rateRandom) * game_frameTime * s->area;
    // The loop pays out while more than 1 is left: 2.4 gives two spawns and carries 0.4 into the
    // next frame. An accumulator of exactly 1 waits.
    while (s->accumulator > 1.0f) {
        Vec3f point;
        s32 value = (s->d.flags & AREA_ON_PLACEMENT) && s->d.placement != nullptr
                        ? dbobj_areaPointFromPlacement(s, &point)
                        : dbobj_areaPointFromCircle(s, &point);
        if (!(s->d.flags & AREA_NO_GROUND)) {
            // The search starts at the spawner's height, not the point's own y. The same height is
            // the fallback when no ground is found.
            Vec3f from = {point.x, s->d.height, point.z};
            point.y = collision_findGround(&from, 0, &s->ground, s->d.height) ? s->ground.height : s->d.height;
        }
        s32 hook = s->d.spawnHook;
        if (hook >= 0 && hook < AREA_SPAWN_HOOKS && areaSpawnHooks[hook] != nullptr)
            areaSpawnHooks[hook](value, s, &point, 1);
        // Paid even when the hook is out of range or empty; without this the loop would never end
        // for such a spawner.
        s->accumulator -= 1.0f;
    }
}

void dbobj_onAreaSpawnerMessage(TimedTask* task, void* data, s32 message) {
    AreaSpawner* s = areaSpawner_of(task);
    // Must come before the data is read: only switched spawners treat it as an id byte. For those
    // the data is read ahead of the message number, so it has to point to at least one byte.
    if (s->d.type != AREA_SPAWNER_TYPE_SWITCHED) return;
    u8 id = *(const u8*)data;
    // For a switched spawner the first extra byte is its id; in the sprite spawners the same byte
    // holds the image and mode flags.
    if (id != s->extra[0]) return;
    if (message == AREA_SPAWNER_MSG_ENABLE) s->d.flags |= AREA_ACTIVE;
    if (message == AREA_SPAWNER_MSG_DISABLE) s->d.flags &= (u8)~AREA_ACTIVE;
}

// ---- Spawn hooks ----

enum : s32 {
    QUAD_IMAGE_FIRST = 15,  // images 15, 16 and 17
    QUAD_IMAGES = 3,
    SPRITE_IMAGE_A = 19,    // 19 or 20
    SPRITE_IMAGE_B = 113,
    SPRITE_UPDATE = 0x21,   // the sprite's update, second and expiry handlers
    SPRITE_SECOND = 0x23,
    SPRITE_EXPIRY = 2,
    SPRITE_MODE = 2,        // a late sprite
};
// The sprite's own bytes behind the preset's: its size and first frame.
struct AreaSpriteData {
    float size;
    s32 frame;
};
// The struct is copied as raw bytes into the sprite, so its size must stay what the sprite's
// reader expects.
static_assert(sizeof(AreaSpriteData) == 8);
constexpr float QUAD_SIZE_BASE = 10.0f, QUAD_SIZE_RANGE = 12.0f;

// The area's ground quads (their look is level data no table gives): a
// timed, unlit picture laid on the ground polygon that fades out at its end.
enum : s32 {
    AREA_QUAD_LIFE = 300,
    AREA_QUAD_FADE_TICKS = 30,
    AREA_QUAD_PRIM_MODE = 3,
    AREA_QUAD_ENV_MODE = 4,
    AREA_QUAD_COMBINE_PRESET = 0x22,
    AREA_QUAD_RENDER_PRESET = 3,
};

// Lays one quad of random image, angle and size, 10 to 22, at the point. Unlike the sprite hook it
// does not read the spawner's extra bytes, so it works with any contents there.
void dbobj_spawnAreaQuad(s32, AreaSpawner* s, const Vec3f* point, s32) {
    s32 image = QUAD_IMAGE_FIRST + (s32)(port_traced_random_next() % QUAD_IMAGES);
    float size = QUAD_SIZE_BASE + QUAD_SIZE_RANGE * port_traced_random_float();
    s32 angle = (s32)(port_traced_random_next() & 0xFF);
    QuadTemplate t;
    memset(&t, 0, sizeof t);
    t.flags = QUAD_TIMED | QUAD_USE_PRIM_MODE | QUAD_USE_ENV_MODE | QUAD_USE_VIEW_MASK | QUAD_FADE_ALPHA;
    t.life = AREA_QUAD_LIFE;
    t.spriteId = (u8)image;
    t.alpha = 255;
    t.brightness = 255;
    t.red = t.green = t.blue = t.colourAlpha = 255;
    t.primMode = AREA_QUAD_PRIM_MODE;
    t.envMode = AREA_QUAD_ENV_MODE;
    t.presets = (u32)AREA_QUAD_COMBINE_PRESET << 16 | AREA_QUAD_RENDER_PRESET;
    t.viewMask = 0xFF;
    t.fadeStart = AREA_QUAD_FADE_TICKS;
    // Integer division makes this 8, so thirty steps take 240 off the starting alpha of 255.
    t.fadeRate = 255 / AREA_QUAD_FADE_TICKS;
    // On the polygon the ground search found under this point; flat where
    // the point kept the fallback height.
    const s16* triangle = point->y == s->ground.height ? s->ground.tri : nullptr;
    quad_spawnAt(&t, 0, 0, triangle, point->x, point->y, point->z, size, size, angle, 0, 0, 0, 0, EFFECT_OWNER_NONE,
                 0);
}

void dbobj_spawnAreaSprite(s32, AreaSpawner* s, const Vec3f* point, s32) {
    // Reads the extra bytes as sprite parameters, so a spawner using this hook must be created
    // with AREA_SPAWNER_EXTRA bytes and have a preset's block copied in.
    const AreaSpawnParams* params = (const AreaSpawnParams*)s->extra;
    s32 image = (params->flags & AREA_EXTRA_IMAGE_B) ? SPRITE_IMAGE_B
                                                      : SPRITE_IMAGE_A + (s32)(port_traced_random_next() & 1);
    s32 mode = (params->flags & AREA_EXTRA_MODE_0) ? 0 : SPRITE_MODE;
    AreaSpriteData data;
    data.size = params->sizeBase + port_traced_random_float() * params->sizeRange;
    // The + 1 makes the top frame reachable: with random values below 1, a frameMin of 2 and a
    // range of 5 give frames 2 to 7.
    data.frame = params->frameMin + (s32)(port_traced_random_float() * (params->frameRange + 1));
    // The preset's two sizes scale the sprite; its own data follows the preset's bytes.
    const float sizes[2] = {(float)params->spriteSize[0], (float)params->spriteSize[1]};
    // Asks for room for the sprite's own 8 bytes behind the preset's. The copy below skips over
    // the ScaledPresetExtra to reach them.
    FxSprite* sprite = fxsprite_spawnScaledPreset(point, sizes, -1, 255, 0.0f, 0.0f, 0.0f, nullptr, SPRITE_UPDATE,
                                                  SPRITE_SECOND, SPRITE_EXPIRY, image, mode, 0, 0, sizeof data,
                                                  EFFECT_OWNER_NONE, 0);
    if (sprite != nullptr) memcpy(sprite->extra + sizeof(ScaledPresetExtra), &data, sizeof data);
}

// ---- Presets ----

enum : s32 {
    PRESET_LIGHT_MODE_DEFAULT = 0x202,
    PRESET_LIGHT_MODE_TIMED = 0x203,
    PRESET_LIGHT_MASK_ALL = 255,
};

// Describes an area from either a placement or a circle, creates the spawner, then copies in the
// preset's sprite bytes and optionally adds a light. With shortPos the area is the placement's and
// radius is unused; with floatPos alone it is the circle; with neither, the circle sits at the
// origin.
TimedTask* dbobj_spawnPreset(float height, float radius, s32 flags, s32 n, const s16* shortPos, const float* floatPos,
                             s32 life) {
    if (n < 0 || n >= AREA_SPAWNER_PRESETS) {
        port_log("[dbobj] effect preset %d is not one of the %d\n", (int)n, (int)AREA_SPAWNER_PRESETS);
        return nullptr;
    }
    const AreaSpawnerPreset* preset = &areaSpawnerPresets[n];
    AreaSpawnerDesc d;
    memset(&d, 0, sizeof d);
    d.flags = AREA_ACTIVE;
    if (shortPos != nullptr) {
        d.flags |= AREA_ON_PLACEMENT;
        // shortPos is taken as the address of a whole Placement that begins with its three 16-bit
        // coordinates. A bare array of three shorts must not be passed. The spawner keeps the
        // pointer, so the placement must outlive it.
        d.placement = (Placement*)shortPos;
    }
    // The caller's two bits are moved up two places to become descriptor flags, which ties the two
    // sets of flag values together: renumbering either one breaks this line.
    d.flags |= (u8)((flags & (PRESET_NODE_MASK | PRESET_NO_GROUND)) << 2);
    if (floatPos != nullptr) memcpy(d.centre, floatPos, sizeof d.centre);
    d.rateBase = preset->rateBase;
    d.rateRandom = preset->rateRandom;
    d.height = height;
    d.radius = radius;
    d.type = AREA_SPAWNER_TYPE_PRESET;
    d.conditionHook = AREA_HOOK_NONE;
    d.spawnHook = AREA_HOOK_SPRITE;
    TimedTask* task = dbobj_createAreaSpawner(&d, AREA_SPAWNER_EXTRA, EFFECT_OWNER_NONE, 1);
    if (task == nullptr) return nullptr;
    if (life != PRESET_LIFE_DEFAULT) {
        // Only an explicit life is counted down here; the default leaves the timer as the creator
        // set it. The value is narrowed to 16 bits.
        task->timer = (s16)life;
        task->flags |= TASK_FLAG_COUNTDOWN;
    }
    AreaSpawner* s = areaSpawner_of(task);
    // Copies the shared preset into this spawner's own bytes, so the flags added next affect only
    // this spawner. The copy must come first, or it would wipe them.
    memcpy(s->extra, preset->params, AREA_SPAWNER_EXTRA);
    if (flags & PRESET_IMAGE_B) s->extra[0] |= AREA_EXTRA_IMAGE_B;
    if (flags & PRESET_MODE_0) s->extra[0] |= AREA_EXTRA_MODE_0;
    if (flags & PRESET_LIGHT) {
        s16 at[3];
        if (shortPos != nullptr) {
            memcpy(at, shortPos, sizeof at);
        } else {
            const float* f = floatPos != nullptr ? floatPos : d.centre;
            // Rounds to the nearest whole number with halves away from zero, as the cast only cuts
            // off: 2.4 becomes 2.9 and then 2, and -2.5 becomes -3.
            for (s32 i = 0; i < 3; i++) at[i] = (s16)(f[i] < 0.0f ? f[i] - 0.5f : f[i] + 0.5f);
        }
        bool timed = life != PRESET_LIFE_DEFAULT;
        // The light's record: the mode's two bytes (flags, behaviour), its
        // life, and the preset's light setting as its class.
        const s32 mode = timed ? PRESET_LIGHT_MODE_TIMED : PRESET_LIGHT_MODE_DEFAULT;
        const s16 lightLife = (s16)(timed ? life : AREA_SPAWNER_LIFE);
        // Splits the mode into two bytes, so 0x203 is stored as 2 and 3. Bytes 2 and 3 are left
        // zero here for the 16-bit life copied in next.
        u8 params[6] = {(u8)(mode >> 8), (u8)mode, 0, 0, preset->lightSetting, 0};
        memcpy(params + 2, &lightLife, sizeof lightLife);
        const s32 position[3] = {at[0], at[1], at[2]};
        // The light is a separate object and no handle to it is kept. It gets the same life as the
        // spawner, but ending the task early does not end the light.
        light_createPresetAt(params, position, preset->colour[0], preset->colour[1], preset->colour[2],
                             PRESET_LIGHT_MASK_ALL, 0, 0, preset->lightKind, EFFECT_OWNER_NONE, 1);
    }
    return task;
}

// Preset 7's block as the level set-up fills it: kind 7, a fallback height
// and a radius, the colour word 0xFF00 and the light byte 3 in the spare
// bytes after the flag byte.
enum : s32 {
    PRESET7_KIND = 7,
    PRESET7_LIGHT_BYTE = 3,
};
constexpr u16 PRESET7_COLOUR_WORD = 0xFF00;
constexpr float PRESET7_HEIGHT = -10000.0f;
// A circle of about 31416 units of area; with row 7's rates that is roughly 0.04 to 0.07 spawns
// per unit of frame time.
constexpr float PRESET7_RADIUS = 100.0f;

void dbobj_spawnPreset7(const float* position) {
    const AreaSpawnerPreset* preset = &areaSpawnerPresets[PRESET7_KIND];
    AreaSpawnerDesc d;
    memset(&d, 0, sizeof d);
    d.flags = AREA_ACTIVE;
    // Written byte by byte, high byte first, so the order in the block does not depend on the
    // machine: 255, then 0.
    d.pad1[0] = (u8)(PRESET7_COLOUR_WORD >> 8);
    d.pad1[1] = (u8)PRESET7_COLOUR_WORD;
    d.pad1[2] = PRESET7_LIGHT_BYTE;
    d.rateBase = preset->rateBase;
    d.rateRandom = preset->rateRandom;
    memcpy(d.centre, position, sizeof d.centre);
    d.height = PRESET7_HEIGHT;
    d.radius = PRESET7_RADIUS;
    d.type = PRESET7_KIND;
    d.conditionHook = AREA_HOOK_NONE;
    d.spawnHook = AREA_HOOK_SPRITE;
    TimedTask* task = dbobj_createAreaSpawner(&d, AREA_SPAWNER_EXTRA, EFFECT_OWNER_NONE, 1);
    // Without these bytes the sprite hook would read an all-zero block and give its sprites no
    // size.
    if (task != nullptr) memcpy(areaSpawner_of(task)->extra, preset->params, AREA_SPAWNER_EXTRA);
}

// ---- The placement handler ----

typedef void (*PlacementSpawnerFn)(Placement* p, s32 type);
// Type 6 makes a bubble spawner; type 7 is a creator of an effect module
// that no piece names: left out.
static void placement_effectSpawner(Placement*, s32) { port_left_out("placement_effectSpawner"); }
// Indexed by the placement's valueA, and AREA_SPAWNER_PLACEMENT_TYPES is the bound its handler
// checks. The first six entries share one creator, which tells them apart by the type it is
// passed.
static const PlacementSpawnerFn placementSpawnerTable[AREA_SPAWNER_PLACEMENT_TYPES] = {
    dbobj_placementAreaSpawner, dbobj_placementAreaSpawner, dbobj_placementAreaSpawner,
    dbobj_placementAreaSpawner, dbobj_placementAreaSpawner, dbobj_placementAreaSpawner,
    placement_createBubbleSpawner, placement_effectSpawner,
};

s32 dbobj_placementSpawnerHandler(Placement* p) {
    // Set before the type is checked, so a placement whose type is outside the table is marked
    // too. The handler returns 1 in either case.
    p->flags |= PLACEMENT_FLAG_UNTRACKED;
    if (p->valueA < AREA_SPAWNER_PLACEMENT_TYPES && placementSpawnerTable[p->valueA] != nullptr)
        placementSpawnerTable[p->valueA](p, (s32)p->valueA);
    return 1;
}

constexpr float PLACEMENT_RATE_EVEN = 4e-07f, PLACEMENT_RANDOM_EVEN = 6e-07f;
constexpr float PLACEMENT_RATE_ODD = 1.4e-06f, PLACEMENT_RANDOM_ODD = 8e-07f;

void dbobj_placementAreaSpawner(Placement* p, s32 type) {
    AreaSpawnerDesc d;
    memset(&d, 0, sizeof d);
    d.flags = AREA_ACTIVE | AREA_ON_PLACEMENT;
    d.placement = p;
    // Only the lowest bit of the type chooses the rates. Over an area of 1000000, even types give
    // 0.4 to 1.0 spawns per unit of frame time and odd types 1.4 to 2.2.
    bool odd = type & 1;
    d.rateBase = odd ? PLACEMENT_RATE_ODD : PLACEMENT_RATE_EVEN;
    d.rateRandom = odd ? PLACEMENT_RANDOM_ODD : PLACEMENT_RANDOM_EVEN;
    // Ground is searched from the placement's y plus its sizeB; sprites appear at that height
    // where the search finds nothing.
    d.height = (float)(p->y + p->sizeB);
    d.type = AREA_SPAWNER_TYPE_PRESET;
    d.conditionHook = AREA_HOOK_NONE;
    d.spawnHook = AREA_HOOK_SPRITE;
    TimedTask* task = dbobj_createAreaSpawner(&d, AREA_SPAWNER_EXTRA, EFFECT_OWNER_NONE, 1);
    if (task == nullptr) return;
    AreaSpawner* s = areaSpawner_of(task);
    memcpy(s->extra, areaSpawnerPresets[0].params, AREA_SPAWNER_EXTRA);
    // Every type uses preset 0's sprite bytes and differs there only in this one, so it has to be
    // written after the copy.
    s->extra[AREA_EXTRA_TYPE_BYTE] = (u8)type;
}

// ---- Scatter and spark flash ----

typedef void (*ScatterFn)(const Vec3f* point, GroundHit* ground, s32 valueA, s32 valueB);
// Creator 0 is a particle spawner that no piece names: left out.
static void scatter_particleCreator(const Vec3f*, GroundHit*, s32, s32) { port_left_out("scatter_particleCreator"); }
static const ScatterFn scatterHooks[2] = {scatter_particleCreator, fx_taskSpriteBurst};

// Tries count random points around the centre and calls the hook for each one that has ground
// under it. A count of zero or less does nothing. As in dbobj_areaPointFromCircle, the uniform
// distance crowds points toward the centre.
void dbobj_scatterOnGround(const Vec3f* centre, GroundHit* ground, s32 count, s32 hook, float ceiling, float radius,
                           s32 valueA, s32 valueB) {
    GroundHit local;
    // A caller that passes no ground record gets a temporary one. A caller's own record is reused
    // for every search, so the values of earlier points are overwritten.
    if (ground == nullptr) {
        memset(&local, 0, sizeof local);
        local.height = CEILING_NONE;
        ground = &local;
    }
    // Checked before the loop because hook indexes a table of two entries.
    if (hook < 0 || hook > 1) {
        port_log("[dbobj] scatter hook %d is not 0 or 1\n", (int)hook);
        return;
    }
    for (s32 i = 0; i < count; i++) {
        float angle = MATH_TWO_PI * port_traced_random_float();
        float distance = radius * port_traced_random_float();
        float dx, dz;
        math_polarXZ(&dx, &dz, angle, distance);
        Vec3f from = {centre->x + dx, ceiling, centre->z + dz};
        // A point without ground is skipped and not replaced, so fewer than count effects may
        // appear.
        if (!collision_findGround(&from, 0, ground, ceiling)) continue;
        Vec3f point = {from.x, ground->height, from.z};
        // The hook gets the shared ground record, which the next search may overwrite; it should
        // copy out what it wants to keep.
        scatterHooks[hook](&point, ground, valueA, valueB);
    }
}

constexpr float SPARK_DISTANCE = 1.0f;

void dbobj_sparkFlashAtCharacter(Character* ch, s32 yaw, s32 pitch) {
    // Without joints there is no flash this time, and the caller is not told.
    if (ch == nullptr || ch->joints == nullptr) return;
    Vec3f point;
    float length, second;
    fxutil_characterFxBoxB(ch, &point, &length, &second);
    Vec3f dir;
    math_directionFromByteAngles(yaw & 0xFF, pitch & 0xFF, &dir, SPARK_DISTANCE);
    point.x += dir.x;
    // The step is one unit long, but its vertical part is scaled by the character's
    // radiusPerHeight: with a ratio of 0.5, a direction straight along y moves the flash by 0.5.
    // The lengths read from the effect box are not used.
    point.y += dir.y * ch->radiusPerHeight;
    point.z += dir.z;
    burst_presetSparkFlash(&point, EFFECT_OWNER_NONE, 1);
}
