// Beams: effect sprites of class 6, a ray between two points of the level that hurts whoever crosses it.

#include "game/core/math_random.h"
#include "game/levels/beam.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "game/Effects/fxsprite.h"
#include "game/Effects/Light/light_creators.h"
#include "game/collision/collision_nodes.h"
#include "game/collision/collision_world.h"
#include "game/flow/lifecycle.h"
#include "game/levels/placement_spawn.h"
#include "port_calltrace.h"
#include "game/objects/frame_blocks.h"
#include "game/characters/character.h"
#include "game/characters/character_bounds.h"
#include "game/core/geometry.h"
#include "game/core/math_trig.h"
#include "game/core/placement_geometry.h"
#include "game/flow/frame_state.h"
#include "game/levels/glare.h"
#include "game/levels/placement.h"
#include "game/objects/homingfx.h"
#include "game/objects/weapons/explosion.h"
#include "game/objects/impact_character.h"
#include "game/objects/tremor.h"
#include "game/objects/viewfx.h"
#include "game/Effects/LevelEvents/levelevents.h"
#include "game/objects/fxpresets.h"
#include "game/sound/sound_effects.h"

BeamData* beam_data(FxSprite* s) { return (BeamData*)s->extra; }

s32 objClass6_isOn(FxSprite* s) {
    if (s->t.variant == GLARE_CLASS) s = *(FxSprite**)&glare_data(s)->params[0];
    if (s == nullptr) return 0;
    return (beam_data(s)->state & BEAM_ON) != 0;
}

s32 objClass6_hitsCharacter(Character* ch, FxSprite* beam) {
    BeamData* b = beam_data(beam);
    s16 height = 0, bounds = 0;
    character_getBounds(ch, &height, &bounds, nullptr);
    float radius = ch->kind >= BEAM_BIG_KIND ? BEAM_BIG_RADIUS : bounds;
    Vec3f centre = {ch->posX, ch->posY + height * 0.5f, ch->posZ};
    Vec3f dir = {b->b.x - b->a.x, b->b.y - b->a.y, b->b.z - b->a.z};
    float length = sqrtf(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
    if (length == 0.0f) return 0;
    dir = {dir.x / length, dir.y / length, dir.z / length};
    Vec3f enter, exit;
    float tEnter, tExit;
    return math_segmentHitsSphere(&b->a, &dir, &centre, &enter, radius, length, &exit, &tEnter, &tExit) != 0;
}

void objClass6_onMessage(ObjectHeader* sprite, void* data, s32 message) {
    FxSprite* s = (FxSprite*)sprite;
    BeamData* b = beam_data(s);
    if (data == nullptr) return;
    if (message == BEAM_MSG_TEST) {
        const BeamTest* test = (const BeamTest*)data;
        if ((b->state & (BEAM_ARMED | BEAM_DISABLED)) != BEAM_ARMED || test->id != b->id) return;
        if (test->character != nullptr && objClass6_hitsCharacter(test->character, s))
            objClass6_fire(s, test->character);
        return;
    }
    if (message != BEAM_MSG_SWITCH) return;
    const BeamSwitch* sw = (const BeamSwitch*)data;
    if (sw->id != b->id) return;
    switch (sw->state) {
    case BEAM_SWITCH_OFF: b->state |= BEAM_DISABLED; break;
    case BEAM_SWITCH_ON: b->state &= (u8)~BEAM_DISABLED; break;
    case BEAM_SWITCH_FIRE: objClass6_fire(s, nullptr); break;
    }
}

// The beam's sound follows no callback of its own: its request is keyed by
// the sprite.
static void beam_end(ObjectHeader* sprite) {
    BeamData* b = beam_data((FxSprite*)sprite);
    sound_stopOwner(nullptr, (u32)(uintptr_t)sprite, 0);
    for (ObjectHeader*& o : b->owned) {
        if (o != nullptr) object_kill(o);
        o = nullptr;
    }
}

void objClass6_destroy(ObjectHeader* sprite) {
    beam_end(sprite);
    fxsprite_kill(sprite);
}

void objClass6_delete(ObjectHeader* sprite) {
    beam_end(sprite);
    fxsprite_delete(sprite);
}

void object_sendMessage58(Placement* placement, s32 state) {
    BeamSwitch data = {(u32)(uintptr_t)placement, state};
    fxsprite_broadcast(&data, BEAM_MSG_SWITCH);
}

void levelfx_sendMessage58(s32 state, s32 placement) {
    if (placement_records == nullptr || placement < 0 || placement >= placement_count) return;
    object_sendMessage58(&placement_records[placement], state);
}

void objClass6_testInZone(Character* ch, s32 id) {
    BeamTest data = {ch, (u32)id};
    fxsprite_broadcast(&data, BEAM_MSG_TEST);
}

float mode_angleToPoint(s32 a, s32 b) { return math_atan2((float)(a + 1), (float)(b - 44)) * MATH_RAD_TO_DEG_ROUNDED; }

s32 objClass6_animate(FxSprite* s) {
    BeamData* b = beam_data(s);
    if (!(b->state & BEAM_ANIMATING)) return 1;
    for (u16& t : b->timers) t = (u16)(t + game_frameTicks);
    return 1;
}


// ---- Creation ----
//
// The templates of the beam's sprite, its end caps and its light are level
// data no piece gives: the values below give a thin lit band between the two
// ends, a soft glare at each end and a pale blue light at the middle.

enum : s32 {
    BEAM_OWNER_NONE = 255,
    BEAM_LIST = 1,
    BEAM_NO_HANDLER = -1,
    BEAM_VERTEX_BUILDER = 4,    // a band from the position to the point kept in the rotation
    BEAM_END_SPRITE = 32,       // the glare's picture
    BEAM_END_PRESETS = 0x3403,  // render and combine presets of a level glare
    BEAM_LIGHT_PRESET = 0,
    BEAM_LIGHT_CLASS = 6,
    BEAM_LIGHT_TIMER = 300,
    BEAM_END_CAP_FIRST = 0,     // owned[0], owned[1]: the caps; owned[2]: the light
    BEAM_LIGHT_SLOT = 2,
    BEAM_RAY_MARGIN = 50,       // how far past the other end the anchoring rays reach
    BEAM_MAP_SLOW = 54,
};
constexpr float BEAM_SPEED = 59.0f, BEAM_SPEED_SLOW = 3.6875f;
constexpr float BEAM_HALF_WIDTH = 6.0f;
constexpr float BEAM_END_SIZE = 40.0f;

// The beam's random shape, kept after its BeamData for the animation.
struct BeamShape {
    s16 wobble;         // [-512, 512)
    s16 length;         // [3584, 4608)
    s16 widths[2];      // [768, 1536)
    float angles[2];    // [0, 2 pi)
    float rates[2];     // [0.05, 0.13)
    float speed;
};
static_assert(sizeof(BeamShape) == 28);

// No shared helper draws a float in a range.
static float beam_randomFloatIn(float low, float high) { return low + math_randomUnit() * (high - low); }

FxSprite* objClass6_makeEnd(const Vec3f* at, const Vec3f* toward, s32 byte1, s32 byte0) {
    FxSpriteTemplate t;
    memset(&t, 0, sizeof t);
    t.spriteId = BEAM_END_SPRITE;
    t.renderPreset = (u8)(BEAM_END_PRESETS >> 8);
    t.combinePreset = (u8)BEAM_END_PRESETS;
    t.colour[0] = t.colour[1] = t.colour[2] = t.colour[3] = 255;
    t.halfWidth = t.halfHeight = BEAM_END_SIZE;
    t.position = *at;
    t.rotation = *toward;  // the glare's axis point
    t.scale = {1.0f, 1.0f, 1.0f};
    t.alpha = 255;
    t.brightness = 255;
    // The fractions of value C's two bytes: how bright the glare is seen
    // along its axis and from the side.
    GlareData g;
    memset(&g, 0, sizeof g);
    g.heightFacing = g.widthFacing = BEAM_END_SIZE;
    g.heightEdge = g.widthEdge = BEAM_END_SIZE * 0.5f;
    g.alphaFacing = (float)(byte1 & 0xFF) / 255.0f;
    g.alphaEdge = (float)(byte0 & 0xFF) / 255.0f;
    return objClass3_create(&g, offsetof(GlareData, projX), &t, 0, 0, 0, 0, BEAM_OWNER_NONE, BEAM_LIST,
                            GLARE_QUERY_BEAM);
}

FxSprite* objClass6_create(const Vec3f* a, const Vec3f* b, const BeamOptions* options, Placement* placement,
                           s32 byte1, s32 byte0) {
    collision_selectAreaTraced(0);
    if (collision_findNode((s32)a->x, (s32)a->z) == nullptr || collision_findNode((s32)b->x, (s32)b->z) == nullptr)
        return nullptr;
    u8 state = (u8)(options->stateBits & 0x0F);
    if (options->armed)
        state |= BEAM_ARMED;
    else
        placement->state = PLACEMENT_DISABLED;
    BeamShape shape;
    shape.wobble = (s16)math_randomRange(-512, 1023);
    shape.length = (s16)math_randomRange(3584, 1023);
    shape.widths[0] = (s16)math_randomRange(768, 767);
    shape.widths[1] = (s16)math_randomRange(768, 767);
    shape.angles[0] = beam_randomFloatIn(0.0f, MATH_TWO_PI);
    shape.angles[1] = beam_randomFloatIn(0.0f, MATH_TWO_PI);
    shape.rates[0] = beam_randomFloatIn(0.05f, 0.13f);
    shape.rates[1] = beam_randomFloatIn(0.05f, 0.13f);
    shape.speed = game_currentMap == BEAM_MAP_SLOW ? BEAM_SPEED_SLOW : BEAM_SPEED;

    FxSprite* caps[2] = {objClass6_makeEnd(a, b, byte1, byte0), objClass6_makeEnd(b, a, byte1, byte0)};
    LightEffect* light = nullptr;
    if (options->light) {
        const s16 life = BEAM_LIGHT_TIMER;
        u8 params[6] = {2, 2, 0, 0, BEAM_LIGHT_CLASS, 0};
        memcpy(params + 2, &life, sizeof life);
        const s32 middle[3] = {(s32)((a->x + b->x) * 0.5f), (s32)((a->y + b->y) * 0.5f), (s32)((a->z + b->z) * 0.5f)};
        light = light_createPresetAt(params, middle, 150, 200, 255, 255, 0, 0, BEAM_LIGHT_PRESET, BEAM_OWNER_NONE,
                                     BEAM_LIST);
    }

    FxSpriteTemplate t;
    memset(&t, 0, sizeof t);
    t.spriteId = FXSPRITE_NO_SPRITE;
    t.variant = BEAM_CLASS;
    t.colour[0] = 150, t.colour[1] = 200, t.colour[2] = 255, t.colour[3] = 255;
    t.halfWidth = t.halfHeight = BEAM_HALF_WIDTH;
    t.position = *a;
    t.rotation = *b;
    Vec3f d = {b->x - a->x, b->y - a->y, b->z - a->z};
    t.scale = {sqrtf(d.x * d.x + d.y * d.y + d.z * d.z), 1.0f, 1.0f};
    t.alpha = 255;
    t.brightness = 255;
    FxSprite* s = fxsprite_createWhite(&t, BEAM_NO_HANDLER, BEAM_NO_HANDLER, BEAM_NO_HANDLER, BEAM_VERTEX_BUILDER, 0,
                                       (s32)(sizeof(BeamData) + sizeof(BeamShape)), BEAM_OWNER_NONE, BEAM_LIST);
    if (s == nullptr) {
        for (FxSprite* c : caps)
            if (c != nullptr) object_kill(&c->head);
        if (light != nullptr) object_kill((ObjectHeader*)light);
        return nullptr;
    }
    BeamData* data = beam_data(s);
    memset(data, 0, sizeof *data);
    data->a = *a;
    data->b = *b;
    data->id = (u32)(uintptr_t)placement;
    data->state = state;
    for (s32 i = 0; i < 2; i++) {
        if (caps[i] == nullptr) continue;
        // The cap asks this beam whether it is on.
        *(FxSprite**)&glare_data(caps[i])->params[0] = s;
        data->owned[BEAM_END_CAP_FIRST + i] = &caps[i]->head;
    }
    data->owned[BEAM_LIGHT_SLOT] = (ObjectHeader*)light;
    memcpy(s->extra + sizeof(BeamData), &shape, sizeof shape);
    return s;
}

// Does a ray from `from` toward `to` meet the level within the beam's length
// and a margin? The beam hangs between two surfaces.
static bool beam_anchored(const Vec3f* from, const Vec3f* to) {
    Vec3f d = {to->x - from->x, to->y - from->y, to->z - from->z};
    float length = sqrtf(d.x * d.x + d.y * d.y + d.z * d.z);
    if (length == 0.0f) return false;
    CollisionTri tri;
    s16 vertices[9];
    float hx, hy, hz, distance;
    s32 prop;
    u32 surface;
    return port_traced_cast_ray(from->x, from->y, from->z, d.x / length, d.y / length, d.z / length, &tri, vertices,
                                &hx, &hy, &hz, &distance, &prop, &surface, length + BEAM_RAY_MARGIN) != 0;
}

void objClass6_fromPlacement(Placement* p) {
    if (p->state == PLACEMENT_DISABLED) return;
    Vec3f a = {(float)p->x, (float)p->y, (float)p->z}, b;
    placement_pointUp(p, (float)p->sizeB, &b);
    if (!beam_anchored(&a, &b) || !beam_anchored(&b, &a)) return;
    const u32 v = p->valueA;
    BeamOptions o;
    // Value A's bits 25, 26, 27 (inverted) and 29 (inverted) start state bits
    // 3, 2, 1 and 0; bit 30 arms the beam; bit 28 gives the light.
    o.stateBits = (u8)(((v >> 25) & 1) << 3 | ((v >> 26) & 1) << 2 | (((v >> 27) & 1) ^ 1) << 1 | (((v >> 29) & 1) ^ 1));
    o.armed = (v >> 30 & 1) != 0;
    o.light = (v >> 28 & 1) != 0;
    objClass6_create(&a, &b, &o, p, (s32)(p->valueC >> 8 & 0xFF), (s32)(p->valueC & 0xFF));
}
