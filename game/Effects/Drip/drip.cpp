// Character drips: the drip source (kind 31), the attached growth of its
// ribbons, their landing hooks, scatter row 2 and the ribbon burst at a
// character.
#include "game/Effects/Drip/drip.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "game/Effects/Ribbon/ribbon.h"
#include "game/Effects/Scatter/scatter.h"
#include "game/characters/character.h"
#include "game/core/math_interp.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/core/objsprite.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/objects/quad.h"
#include "port.h"
#include "game/particles/lighting.h"
#include "game/particles/particle.h"
#include "game/particles/particle_presets.h"
#include "game/collision/collision_ground.h"
#include "game/core/math_vec.h"
#include "game/particles/particle_marks.h"
#include "port_calltrace.h"

// Makes a character shed short ribbons from two points beside its head, and flings free ribbons
// for the scatter and burst effects. drip_update counts down a timer per point and calls
// drip_release, which creates a ribbon that remembers its source. While attached, the ribbon is
// moved and lengthened by drip_growAttached; once its ring is full it takes on the character's
// motion and goes over to a free motion step, and the landing hooks later set step 4. Hanging
// ribbons read the source's character and last positions, so a source must be detached from them
// before it goes.
enum : s32 {
    DRIP_TIMER_RANGE = 31,
    DRIP_INTERVAL_MIN = 5,
    DRIP_INTERVAL_RANGE = 22,
    DRIP_LIFE_MIN = 80,
    DRIP_LIFE_RANGE = 20,
    DRIP_CAPACITY_MIN = 3,
    DRIP_FADE_STEP = 1,
    DRIP_GROUND_HOOK = 2,
    DRIP_ALT_GROUND_HOOK = 1,
    DRIP_MARK_LIFE = 100,
    DRIP_MARK_UPDATE = 5,
    RING_ANGLE_STEP = 3,
    RING_PIECES = 25,
    SCATTER_RIBBON_ROW = 2,
    BURST_RIBBONS = 30,
};

constexpr float DRIP_GRAVITY = 0.654f;
constexpr float RING_RADIUS = 80.0f;

// Source settings by character kind.
struct DripSetting {
    // Each pair is a base and a spread: a release uses base plus spread times a random unit. For
    // kind 7 the speed starts at 2.76 and can gain up to 5.96.
    float speed, speedRange, halfWidth, halfWidthRange;
    // directionRange is in byte angles, 256 to a full turn, so 55 covers roughly 77 degrees.
    s16 capacityRange, directionRange;
};
static const DripSetting drip_smallKinds = {10.0f, 10.0f, 10.0f, 10.0f, 5, 0};   // kinds below 5
static const DripSetting drip_kind7 = {2.76f, 5.96f, 3.21f, 5.0f, 4, 55};
enum : u8 {
    DRIP_TEXTURE = 5,
    DRIP_RIBBON_FLAGS = 0x13,  // ground test
};

// The ribbon's parameter block comes first in the extra bytes and the drip's own data follows it.
// Use this only on ribbons made by drip_release: those from drip_flingRibbon reserve no bytes
// there.
static DripRibbonExtra* drip_extra(ParticleSystem* s) { return (DripRibbonExtra*)(s->extra + RIBBON_PARAMS_SIZE); }

// Must pass before the character is read. Comparing the stored id refuses a character record that
// now carries another id, even though the pointer itself has not changed.
static bool drip_characterValid(const DripSource* d) {
    const Character* ch = d->character;
    return ch != nullptr && ch->classId != 0 && ch->joints != nullptr && ch->id == d->characterId;
}

// The table's first two entries: the two side points of the head.
Vec3f drip_characterPoint(const Character* ch, s32 n) {
    const s16* p = n == 0 ? ch->headSideA : ch->headSideB;
    return {(float)p[0], (float)p[1], (float)p[2]};
}

// ---- The source.

static DripSource* drip_find(const Character* ch) {
    // Searches every object list, because a source may have been started in a list other than the
    // one now asked for. Either the pointer or the id is enough for a match.
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (ObjectHeader* o = object_lists.heads[list][DRIPSOURCE_KIND]; o != nullptr; o = o->next) {
            DripSource* d = (DripSource*)o;
            if (d->character == ch || d->characterId == ch->id) return d;
        }
    return nullptr;
}

DripSource* drip_start(Character* ch, s32 ownerTag, s32 list) {
    if (ch == nullptr) return nullptr;
    DripSource* existing = drip_find(ch);
    // One source per character: a repeated start returns the running source untouched, and its
    // owner tag and list stay as they were.
    if (existing != nullptr) return existing;
    // Kinds without a setting, such as 5 and 6, get no source and the caller receives null.
    const DripSetting* setting = ch->kind < 5 ? &drip_smallKinds : ch->kind == 7 ? &drip_kind7 : nullptr;
    if (setting == nullptr) return nullptr;
    DripSource* d = (DripSource*)object_create(DRIPSOURCE_KIND, list, DRIPSOURCE_SIZE, 1, ownerTag, 1);
    if (d == nullptr) return nullptr;
    d->speed = setting->speed, d->speedRange = setting->speedRange;
    d->halfWidth = setting->halfWidth, d->halfWidthRange = setting->halfWidthRange;
    d->capacityRange = setting->capacityRange;
    d->directionRange = setting->directionRange;
    d->character = ch;
    d->characterId = ch->id;
    d->texture = DRIP_TEXTURE;
    d->ribbonFlags = DRIP_RIBBON_FLAGS;
    d->pad43 = 0;
    for (s32 i = 0; i < DRIP_POINTS; i++) {
        // Each point draws its own first delay, so the two sides need not start dripping together.
        d->timer[i] = math_randomRange(0, DRIP_TIMER_RANGE);
        d->lastX[i] = d->lastZ[i] = 0.0f;
    }
    return d;
}

void drip_stopAll() {
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++) {
        ObjectHeader* o = object_lists.heads[list][DRIPSOURCE_KIND];
        while (o != nullptr) {
            // The successor is read before the kill, so the walk does not depend on the killed
            // object's link.
            ObjectHeader* next = o->next;
            object_kill(o);
            o = next;
        }
    }
}

// The character is read without a test here, so the caller must have checked drip_characterValid
// first, as drip_update does.
static void drip_release(DripSource* d, s32 point) {
    Character* ch = d->character;
    ParticleSystemTemplate t;
    memset(&t, 0, sizeof t);
    t.origin = drip_characterPoint(ch, point);
    t.timer = (s16)math_randomRange(DRIP_LIFE_MIN, DRIP_LIFE_RANGE);
    t.flags = PSYS_TIMED;
    t.extraIndex = -1;
    const s32 capacity = math_randomRange(DRIP_CAPACITY_MIN, d->capacityRange);
    t.capacity = (u8)capacity;
    const s32 a = math_randomRange(0, d->directionRange);
    const float speed = d->speed + d->speedRange * math_randomUnit();
    RibbonParams p;
    memset(&p, 0, sizeof p);
    p.halfWidth = d->halfWidth + d->halfWidthRange * math_randomUnit();
    // Angle 0 points along local +z. These speeds are relative to the head's heading;
    // drip_growAttached turns them into world directions while the ribbon hangs and rewrites them
    // when it lets go.
    p.xSpeed = math_sinByte((u32)a & 0xFF) * speed;
    p.zSpeed = math_cosByte((u32)a & 0xFF) * speed;
    p.startSpeed = 0.0f;
    p.gravity = DRIP_GRAVITY;
    p.flags = (u8)(d->ribbonFlags | 0x08);
    p.texture = d->texture;
    // Bits 5 and 6 of groundSurface choose one of four brightness levels: 0x20 doubled is 0x40,
    // giving 191, and 0x60 gives 63.
    p.brightness = (u8)(255 - ((ch->groundSurface * 2) & 0xC0));
    p.alpha = 255;
    // The extra size is 8 bytes for the source pointer, point number and padding, plus 12 for each
    // ring slot's offset. A capacity of 5 therefore needs 68 bytes. It must stay in step with
    // DripRibbonExtra and with the memset below.
    ParticleSystem* s = psys_createWithParams(&t, &p, 8 + 12 * capacity, DRIP_MOTION_STEP, DRIP_FADE_STEP, 0,
                                              DRIP_GROUND_HOOK, DRIP_ALT_GROUND_HOOK, 0, 0, 0,
                                              &ribbon_sparkRenderBlock, nullptr, d->head.ownerTag, d->head.list);
    if (s == nullptr) return;
    DripRibbonExtra* e = drip_extra(s);
    memset(e, 0, 8 + 12 * capacity);
    e->source = d;
    e->point = (u8)point;
}

void drip_update(ObjectHeader* inst, ObjectHeader*) {
    DripSource* d = (DripSource*)inst;
    for (s32 i = 0; i < DRIP_POINTS; i++) {
        // The countdown runs even while the character is invalid, so an overdue point releases as
        // soon as the character is valid again. At most one ribbon per point is released in an
        // update, and time overshot is not carried into the next interval.
        d->timer[i] -= (s32)game_frameTicks;
        if (!drip_characterValid(d)) continue;
        if (d->timer[i] < 0) {
            d->timer[i] = math_randomRange(DRIP_INTERVAL_MIN, DRIP_INTERVAL_RANGE);
            drip_release(d, i);
        }
        Vec3f at = drip_characterPoint(d->character, i);
        // Stored after the release check, so these hold the point's position as of this update.
        // drip_growAttached subtracts them from the current position to find how far the point has
        // travelled.
        d->lastX[i] = at.x;
        d->lastZ[i] = at.z;
    }
}

void drip_onMessage(ObjectHeader* inst, void* data, s32 number) {
    DripSource* d = (DripSource*)inst;
    // Passes the pointer and the id by address, the two halves of the reference that
    // drip_characterValid compares.
    object_handleRefMessage(data, number, (void**)&d->character, &d->characterId, inst);
}

// The hanging ribbons point at their source: a source that goes lets them
// fall away instead of reading freed memory.
static void drip_forgetSource(DripSource* d) {
    static const u8 kinds[2] = {PSYS_KIND, PSYS_KIND_LATE};
    for (u8 kind : kinds)
        for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
            for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next) {
                ParticleSystem* s = (ParticleSystem*)o;
                // The class test must come first, since only ribbon systems hold ribbon parameters
                // in their extra bytes. Ribbons that have let go no longer have step 5 and are
                // skipped, as growth no longer runs for them.
                if (s->t.psClass != RIBBON_CLASS || ribbon_params(s)->motionStep != DRIP_MOTION_STEP) continue;
                if (drip_extra(s)->source == d) drip_extra(s)->source = nullptr;
            }
}

void drip_kill(ObjectHeader* inst) {
    drip_forgetSource((DripSource*)inst);
    object_killDefault(inst);
}

void drip_delete(ObjectHeader* inst) {
    // Repeats the detaching done in drip_kill, so that a source freed without passing through
    // there leaves no ribbon pointing at it either.
    drip_forgetSource((DripSource*)inst);
    object_free(inst);
}

// ---- Motion step 5: growth while hanging from the character.

s32 drip_growAttached(ParticleSystem* s) {
    DripRibbonExtra* e = drip_extra(s);
    DripSource* d = e->source;
    if (d == nullptr || !drip_characterValid(d)) return 0;
    RibbonParams* p = ribbon_params(s);
    const Character* ch = d->character;
    const Vec3f P = drip_characterPoint(ch, e->point);
    // Only the horizontal part of the heading counts. It is scaled to unit length so that turning
    // the offsets does not stretch them; a zero heading gives c = sn = 0, which leaves only the
    // vertical offset.
    float c = ch->headDir[2] / 256.0f, sn = ch->headDir[0] / 256.0f;
    float len = sqrtf(c * c + sn * sn);
    if (len > 0.0f)
        c /= len, sn /= len;
    else
        c = sn = 0.0f;
    const float dt = game_frameTime;
    s32 slot = s->tail;
    for (s32 i = 0; i < s->count; i++) {
        RibbonElement* el = ribbon_element(s, slot);
        Vec3f* l = &e->local[slot];
        el->speed -= dt * p->gravity;
        l->x += dt * p->xSpeed;
        l->y += el->speed;
        l->z += dt * p->zSpeed;
        // Turns local +z onto the heading. With headDir {256, 0, 0}, c is 0 and sn is 1, so a
        // local offset of 5 along z becomes 5 along world x.
        el->x = P.x + l->x * c + l->z * sn;
        el->y = P.y + l->y;
        el->z = P.z + c * l->z - sn * l->x;
        slot = math_ringNext(slot, s->t.capacity);
    }
    // One ring slot stays unused, so a capacity of 5 holds 4 elements. The call after the fourth
    // was added takes this branch and adds nothing.
    if (s->count >= s->t.capacity - 1) {
        // Full: it falls free with the character's own motion added. The
        // inverse frame time is 0 in a frozen frame, so a freeze adds none.
        p->motionStep = (p->flags & RIBBON_GROUND_TEST) ? 3 : 2;
        const float inv = game_frameTimeInverse;
        // Both old speeds are copied first, because xSpeed is overwritten before zSpeed is worked
        // out from it. The results are world speeds: the local ones turned by the heading, plus
        // the point's travel since the stored position divided by the frame time.
        const float xs = p->xSpeed, zs = p->zSpeed;
        p->xSpeed = zs * sn + xs * c + (P.x - d->lastX[e->point]) * inv;
        p->zSpeed = zs * c - xs * sn + (P.z - d->lastZ[e->point]) * inv;
        return 1;
    }
    const s32 before = s->count;
    RibbonElement* el = ribbon_element(s, s->headSlot);
    el->x = P.x, el->y = P.y, el->z = P.z;
    el->speed = 0.0f;
    // headSlot is the free slot that becomes the newest element. Its position, speed and offset
    // must be set before the push moves headSlot on; clearing the offset also removes what an
    // earlier use of the slot left.
    e->local[s->headSlot] = {0.0f, 0.0f, 0.0f};
    psys_ringPush(s);
    // The push made count equal to before + 1, so dividing by before spreads t from 0 at the
    // oldest element to about RIBBON_T_SPAN at the newest. Four elements sit at 0, 1, 2 and 3
    // thirds of the span, and the first element alone gets 0.
    const s32 step = before == 0 ? 0 : RIBBON_T_SPAN / before;
    slot = s->tail;
    for (s32 i = 0; i < s->count; i++) {
        ribbon_element(s, slot)->t = (s16)(i * step);
        slot = math_ringNext(slot, s->t.capacity);
    }
    return 1;
}

// ---- Landing hooks: each lets the ribbon shrink away.

static const RibbonElement* drip_oldest(ParticleSystem* s) { return ribbon_element(s, s->tail); }

// The small splash sprite where a drip lands (white, both sizes 35 to 55,
// sprite hook 12): its image is not known, so it is not made.
static void drip_splashSprite(ParticleSystem*, float) { port_left_out("drip_splashSprite"); }

s32 drip_groundSplash(ParticleSystem* s, const GroundHit*, float, float, float, float height) {
    drip_splashSprite(s, height);
    ribbon_params(s)->motionStep = 4;
    return 1;
}

// The splash's sizes sit in the rotating sprite's record at 144 and 146; the
// frame word -1 ends the sprite.
static_assert(offsetof(ObjSpriteRotating, pad144) == DRIP_SPLASH_SIZES_AT);

void drip_splashSpriteHook(ObjectHeader* inst) {
    ObjSpriteRotating* sprite = (ObjSpriteRotating*)inst;
    s16 size[2];
    // The sizes lie in raw padding bytes, so they are copied out and back rather than read through
    // a cast pointer.
    memcpy(size, sprite->pad144, sizeof size);
    size[0] = (s16)(size[0] - DRIP_SPLASH_SHRINK);
    size[1] = (s16)(size[1] - DRIP_SPLASH_SHRINK);
    memcpy(sprite->pad144, size, sizeof size);
    // The smaller size decides. Starting from 55 and 55, the first call leaves 29 and the second
    // 3, which ends the sprite; a size of 35 reaches 9 and ends it on the first call.
    if (size[0] <= DRIP_SPLASH_LAST || size[1] <= DRIP_SPLASH_LAST) sprite->position = 0xFFFF;
}

s32 drip_propSplash(ParticleSystem* s, const GroundHit* ground, float, float, float, float height) {
    drip_splashSprite(s, height);
    const RibbonElement* o = drip_oldest(s);
    // The quad goes under the oldest element, the leading end of the fall, but at the height given
    // by the hit.
    Vec3f at = {o->x, height, o->z};
    particle_spawnColouredQuad(particle_levelSetting(), 255, ground != nullptr ? ground->tri : nullptr, &at,
                               100.0f + 40.0f * math_randomUnit(), s->head.ownerTag, s->head.list);
    ribbon_params(s)->motionStep = 4;
    return 1;
}

static void drip_mark(ParticleSystem* s, const GroundHit* ground, float height, u8 spriteA) {
    const RibbonElement* o = drip_oldest(s);
    QuadTemplate t;
    memset(&t, 0, sizeof t);
    t.flags = QUAD_TIMED | 0x10;  // front face culled
    t.life = DRIP_MARK_LIFE;
    // Picks one of two neighbouring sprites: 29 or 30 for drip_markA, 27 or 28 for drip_markB.
    t.spriteId = (u8)(spriteA + (port_traced_random_next() & 1));
    t.alpha = 255;
    t.brightness = 255;
    t.colourAlpha = 255;
    t.presets = 3u << 16 | 2u;
    const float half = 10.0f + 70.0f * math_randomUnit();
    const s32 angle = (s32)(port_traced_random_next() & 0xFF);
    // Adding two random bits gives 0, 1 or 2, with 1 twice as likely as either end.
    const s32 image = (s32)(port_traced_random_next() & 1) + (s32)(port_traced_random_next() & 1);
    quad_spawnAttached(&t, DRIP_MARK_UPDATE, 0, ground != nullptr ? ground->tri : nullptr, o->x, height, o->z, half,
                       half, angle, image, 0, s->head.ownerTag, s->head.list);
    ribbon_params(s)->motionStep = 4;
}

s32 drip_markA(ParticleSystem* s, const GroundHit* ground, float, float, float, float height) {
    drip_mark(s, ground, height, 29);
    return 1;
}

s32 drip_markB(ParticleSystem* s, const GroundHit* ground, float, float, float, float height) {
    drip_mark(s, ground, height, 27);
    return 1;
}

// ---- Scatter row 2 and the ribbon burst.

static void drip_flingRibbon(const Vec3f& at, s32 heading, s32 elevation, float speed, float halfWidth, float gravity,
                             s32 capacity, s32 life, u8 texture, u8 brightness, s32 fadeStep, s32 ownerTag,
                             ParticleSystem** out) {
    ParticleSystemTemplate t;
    memset(&t, 0, sizeof t);
    t.origin = at;
    t.timer = (s16)life;
    t.flags = PSYS_TIMED;
    t.extraIndex = -1;
    t.capacity = (u8)capacity;
    const float ce = math_cosByte((u32)elevation & 0xFF), se = math_sinByte((u32)elevation & 0xFF);
    RibbonParams p;
    memset(&p, 0, sizeof p);
    // Scaling the horizontal part by the cosine of the elevation keeps the total launch speed
    // equal to speed. An elevation of 51 is about 72 degrees above level.
    p.xSpeed = math_sinByte((u32)heading & 0xFF) * ce * speed;
    p.zSpeed = math_cosByte((u32)heading & 0xFF) * ce * speed;
    p.startSpeed = se * speed;
    p.halfWidth = halfWidth;
    p.gravity = gravity;
    p.flags = 0x28;
    p.texture = texture;
    p.brightness = brightness;
    p.alpha = 255;
    *out = psys_createWithParams(&t, &p, 0, 1, fadeStep, 0, 0, 0, 0, 0, 0, &ribbon_sparkRenderBlock, nullptr,
                                 ownerTag, 0);
}

s32 scatter_ribbonPiece(s32, s32, s32 angle, const Vec3f* point, const Vec3f*, float, float, s32, void*, s32,
                        s32 byte) {
    const s32 elevation = math_randomRange(51, 12);
    const float speed = 25.5f + 17.4f * math_randomUnit();
    const float halfWidth = 24.7f + 20.2f * math_randomUnit();
    const float gravity = 0.4f + 0.2f * math_randomUnit();
    const s32 capacity = math_randomRange(5, 8);
    const s32 life = math_randomRange(90, 63);
    ParticleSystem* s;
    // The ribbon leaves along the angle this piece was given, and the byte argument becomes its
    // owner tag. A failed creation is ignored, so the piece reports 1 regardless.
    drip_flingRibbon(*point, angle, elevation, speed, halfWidth, gravity, capacity, life, 10, 255, 5, byte, &s);
    return 1;
}

s32 scatter_ribbonRing(const Vec3f* centre, float extra, void* word0, s32 word1, s32 ownerTag) {
    return scatter_ring(0, RING_ANGLE_STEP, RING_PIECES, SCATTER_RIBBON_ROW, centre, RING_RADIUS, extra, word0, word1,
                        ownerTag);
}

s32 ribbon_burstAtCharacter(Character* ch, s32 ownerTag) {
    if (ch == nullptr) return 0;
    // Gives the same four levels as drip_release by another route: 0x45 shifted down by 5 is 2, so
    // the brightness is 127.
    const u8 brightness = (u8)(255 - ((ch->groundSurface & 0x7F) >> 5) * 64);
    for (s32 i = 0; i < BURST_RIBBONS; i++) {
        const s32 h = (s32)(port_traced_random_next() & 0xFF);
        const s32 elevation = math_randomRange(40, 20);
        const float speed = 10.0f + 5.0f * math_randomUnit();
        // The start lies on a circle of radius 100 at heading h, and the same h sets the flight
        // direction, so every ribbon flies straight away from the character.
        Vec3f at = {ch->posX + math_sinByte((u32)h) * 100.0f, ch->posY + 15.0f * math_randomUnit(),
                    ch->posZ + math_cosByte((u32)h) * 100.0f};
        const s32 life = math_randomRange(35, 25);
        const s32 capacity = math_randomRange(3, 6);
        const float halfWidth = 2.0f + 6.0f * math_randomUnit();
        const float gravity = 1.0f + math_randomUnit();
        ParticleSystem* s;
        drip_flingRibbon(at, h, elevation, speed, halfWidth, gravity, capacity, life, 8, brightness, 3, ownerTag, &s);
        // The first failed creation ends the burst early; the return value is still 1.
        if (s == nullptr) break;
    }
    return 1;
}
