// Light-group falling streams: the two switches, the listener task, the
// stream's emission, fall, shading and strip, its end, and the zones' test.
#include "game/Effects/LightStream/lightstream.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "game/Effects/RenderPresets/render_presets.h"
#include "game/characters/character.h"
#include "game/characters/hit.h"
#include "game/core/dl_words.h"
#include "game/core/math_convert.h"
#include "game/core/math_interp.h"
#include "game/core/math_random.h"
#include "port_calltrace.h"
#include "game/core/math_trig.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/frontend/sprite.h"
#include "game/objects/frame_blocks.h"
#include "game/objects/quad.h"
#include "game/objects/trackers.h"

// Runs a falling curtain of points that appears while a light group is off. The off message makes
// the listener create a particle system, the on message turns it to fading, and its kill or delete
// handler broadcasts an ended message that lets the listener forget it. In between, the points
// live in a ring: emission writes at the head slot and pushes, the fall moves them and cuts the
// ring at the floor, shading sets alpha by height, and drawing joins them from newest to oldest
// into a strip. The hazard test reads the same ring to see how far the curtain reaches.
enum : u32 {
    LIGHTSTREAM_GEOMETRY_SET = 0x00200005,
    LIGHTSTREAM_GEOMETRY_CLEAR = 0x001F0600,
    LIGHTSTREAM_COMBINE = 78,
    LIGHTSTREAM_RENDER = 3,
    LIGHTSTREAM_OTHER_HIGH = 0x00082CA0,
    LIGHTSTREAM_LOAD_MODE = 3,
    LIGHTSTREAM_PAIR = 32,
    LIGHTSTREAM_T_FAR = 2048,
};

constexpr float LIGHTSTREAM_GRAVITY = 0.255f;      // per unit of frame time
constexpr float LIGHTSTREAM_FALL_SPEED = 3.772f;   // a new point's downward speed
constexpr float LIGHTSTREAM_RATE = 0.273013f;      // points per unit of frame time
constexpr float LIGHTSTREAM_PHASE_TURN = 16384.0f; // texture s of one repeat

static const u8 lightstream_textureRows[LIGHTSTREAM_TEXTURES] = {25, 26, 192};

// ---- The switches and the listener.

// Message 24 also stops the joint bands, whose handler reads a record and an
// id byte from the data: the group's block carries an id word of 0, which no
// character has, so that it is not read past its end.
static void lightgroup_send(s32 group, s32 number) {
    // A group outside 0 to 3 is dropped without a message.
    if (group < 0 || group >= LIGHTGROUP_COUNT) return;
    struct {
        s32 group;
        u32 idWord;
    } data = {group, 0};
    task_broadcast(&data, number);
}

void lightgroup_switchOff(s32 group) { lightgroup_send(group, LIGHTGROUP_MSG_OFF); }
void lightgroup_switchOn(s32 group) { lightgroup_send(group, LIGHTGROUP_MSG_ON); }

// The listener keeps a pointer to the record and later writes its active flag, so the record must
// outlive the task. No stream exists until the group's off message arrives.
TimedTask* lightstream_createListener(LightStreamRecord* record, s32 ownerTag, s32 list) {
    TimedTask* t = task_create(300, -1, -1, -1, 0, LIGHTSTREAM_TASK_KIND, sizeof(LightStreamListener), ownerTag, list);
    if (t == nullptr) return nullptr;
    LightStreamListener* l = (LightStreamListener*)t->data;
    l->record = record;
    l->group = record->group;
    l->stream = nullptr;
    l->textureChoice = record->textureChoice;
    return t;
}

void lightstream_listenerOnMessage(TimedTask* task, void* data, s32 number) {
    LightStreamListener* l = (LightStreamListener*)task->data;
    // The number is checked before the data is read, because only these three messages are known
    // here to start with a group word.
    if (number != LIGHTGROUP_MSG_OFF && number != LIGHTGROUP_MSG_ON && number != LIGHTSTREAM_MSG_ENDED) return;
    if (*(const s32*)data != l->group) return;
    switch (number) {
    case LIGHTGROUP_MSG_OFF:
        // A repeated off message doesn't start a second stream. This also holds while the old one
        // is still fading, since the pointer stays set until the ended message.
        if (l->stream != nullptr) return;
        l->stream = lightstream_create(l->record, l->textureChoice, l->group, task->ownerTag, task->list);
        l->record->active = 0;
        return;
    case LIGHTGROUP_MSG_ON:
        // Only begins the fade; the pointer is cleared later, by the ended message below.
        if (l->stream != nullptr) lightstream_end(l->stream);
        return;
    default:
        l->stream = nullptr;
        l->record->active = 1;
        return;
    }
}

// ---- The stream.

ParticleSystem* lightstream_create(LightStreamRecord* record, s32 textureChoice, s32 group, s32 ownerTag, s32 list) {
    ParticleSystemTemplate t;
    memset(&t, 0, sizeof t);
    // The origin is the top of the curtain: a record with y 100 and height 400 pours from 500 down
    // to a floor at 100.
    t.origin = {(float)record->x, (float)(record->y + record->height), (float)record->z};
    t.psClass = LIGHTSTREAM_CLASS;
    t.capacity = LIGHTSTREAM_CAPACITY;
    t.extraIndex = LIGHTSTREAM_EXTRA;
    t.timer = 300;
    t.flags = LIGHTSTREAM_START_FLAGS;
    ParticleSystem* s = psys_create(&t, LIGHTSTREAM_EXTRA_SIZE, LIGHTSTREAM_POINT_SIZE, LIGHTSTREAM_HANDLERS,
                                    LIGHTSTREAM_HANDLERS, LIGHTSTREAM_HANDLERS, 0, 0, nullptr, ownerTag, list);
    if (s == nullptr) return nullptr;  // the next switch-off tries again
    LightStreamExtra* e = lightstream_extra(s);
    // The sway phases and the accumulator start from this zero; nothing below sets them.
    memset(e, 0, sizeof *e);
    // The widths are half widths, as drawing goes this far to both sides. A size of 64 gives a
    // sway of 8 and a half width of 56 plus or minus 4, so the strip is 104 to 120 units across.
    const float size = record->size;
    e->wanderX = e->wanderZ = size / 8.0f;
    e->phaseSpeedX = 0.03f;
    e->phaseSpeedZ = 0.04f;
    // The first points come from the stream's own column, not the origin.
    e->lastX = t.origin.x;
    e->lastZ = t.origin.z;
    e->baseWidth = size * 0.875f;
    e->widthSwing = size / 16.0f;
    e->widthPhaseSpeed = 0.055f;
    e->lastWidth = size * 0.875f;
    e->lastPhase = -LIGHTSTREAM_PHASE_TURN;
    e->phase = -LIGHTSTREAM_PHASE_TURN;
    e->floorY = record->y;
    e->group = group;
    e->textureChoice = (u8)textureChoice;
    return s;
}

// Doesn't remove the system: the points already in the ring go on falling, and the fall handler
// returns 0 once fewer than two are left.
void lightstream_end(ParticleSystem* s) {
    s->behaviour = 0;
    s->t.flags = (u16)((s->t.flags & ~LIGHTSTREAM_POURING) | LIGHTSTREAM_FADING);
}

// Reads the group from the system's extra data, so it has to run before the default kill or delete
// in the two handlers below.
static void lightstream_tellListener(ParticleSystem* s) {
    s32 group = lightstream_extra(s)->group;
    task_broadcast(&group, LIGHTSTREAM_MSG_ENDED);
}

void lightstream_kill(ParticleSystem* s) {
    lightstream_tellListener(s);
    psys_killDefault(s);
}

void lightstream_delete(ParticleSystem* s) {
    lightstream_tellListener(s);
    psys_deleteDefault(s);
}

// Sway, width and texture phases advance on each call, even when no new point is due, so the
// curtain's motion doesn't depend on the emission rate.
s32 lightstream_emit(ParticleSystem* s, s32) {
    LightStreamExtra* e = lightstream_extra(s);
    const float dt = game_frameTime;
    e->phaseX = math_wrapRadians(e->phaseX + e->phaseSpeedX * dt);
    e->phaseZ = math_wrapRadians(e->phaseZ + e->phaseSpeedZ * dt);
    e->widthPhase = math_wrapRadians(e->widthPhase + e->widthPhaseSpeed * dt);
    // At this rate a point falls due about every 3.7 units of frame time.
    e->accumulator += LIGHTSTREAM_RATE * dt;
    // The texture speed is redrawn on each call; a draw of 0.5 gives 149.37 per unit of frame
    // time.
    e->phase += (10220.0f + 9434.0f * math_randomUnit()) / 100.0f * dt;
    while (e->phase >= LIGHTSTREAM_PHASE_TURN) e->phase -= LIGHTSTREAM_PHASE_TURN;
    if (e->accumulator <= 1.0f) return 1;

    // The number of points due, fraction included, spreads the new points between the last one and
    // the current target. With 2.5 due, two points are made at 40 and 80 percent of the way and
    // 0.5 stays in the accumulator.
    const float n = e->accumulator;
    const float targetX = s->t.origin.x + sinf(e->phaseX) * e->wanderX;
    const float targetZ = s->t.origin.z + sinf(e->phaseZ) * e->wanderZ;
    const float targetWidth = e->baseWidth + sinf(e->widthPhase) * e->widthSwing;
    const float stepX = (targetX - e->lastX) / n, stepZ = (targetZ - e->lastZ) / n;
    const float stepWidth = (targetWidth - e->lastWidth) / n, stepPhase = (e->phase - e->lastPhase) / n;
    float x = e->lastX, z = e->lastZ, width = e->lastWidth, phase = e->lastPhase;
    while (e->accumulator > 1.0f) {
        x += stepX, z += stepZ, width += stepWidth, phase += stepPhase;
        LightStreamPoint* p = lightstream_point(s, s->headSlot);
        p->x = x;
        // A new point starts one frame into its fall: with a frame time of 1 it lies 3.8995 below
        // the origin and its speed is -4.027.
        p->y = s->t.origin.y - LIGHTSTREAM_FALL_SPEED * dt - 0.5f * LIGHTSTREAM_GRAVITY * dt * dt;
        p->z = z;
        p->speed = -LIGHTSTREAM_GRAVITY * dt - LIGHTSTREAM_FALL_SPEED;
        p->width = width;
        p->alpha = 255;
        p->pad22[0] = p->pad22[1] = 0;
        p->phase = phase;
        // The head slot is the next one to fill, so the point is written first and pushed after;
        // the newest point is therefore the slot before the head.
        psys_ringPush(s);
        e->accumulator -= 1.0f;
    }
    // Stores where the last point was put, not the target, so the next call continues from there
    // without a gap.
    e->lastX = x, e->lastZ = z, e->lastWidth = width, e->lastPhase = phase;
    return 1;
}

// Walks from the newest point to the oldest, that is from the top of the curtain down, so the
// first point found under the floor has only lower ones behind it.
s32 lightstream_fall(ParticleSystem* s, s32) {
    // Only a fading stream ends for lack of points; one that has just started may hold none yet.
    if (s->count < 2 && (s->t.flags & LIGHTSTREAM_FADING)) return 0;
    const float dt = game_frameTime;
    const float floorY = lightstream_extra(s)->floorY;
    s32 slot = psys_ringPrevious(s, s->headSlot);
    for (s32 i = 0; i < s->count; i++) {
        LightStreamPoint* p = lightstream_point(s, slot);
        // Uses the speed from before this frame's gravity, which together with the half-square
        // term gives the exact fall for a constant frame time step; the speed is updated after it.
        p->y += p->speed * dt - 0.5f * LIGHTSTREAM_GRAVITY * dt * dt;
        p->speed -= LIGHTSTREAM_GRAVITY * dt;
        if (p->y < floorY) {
            // The curtain stops at the floor: this point rests there and the
            // older ones, already below it, go.
            p->y = floorY;
            // The resting point becomes the tail. If it is the third from the newest, i is 2 and
            // the count becomes 3, which drops the older points.
            s->tail = (s8)slot;
            s->count = (s8)(i + 1);
            break;
        }
        slot = psys_ringPrevious(s, slot);
    }
    return 1;
}

// Sets alpha from a point's height between the tail and the newest point. Both ends come out at 0:
// over a height of 400, a point at 39.4 or at 380 gets half of 255, and those from 78.8 to 360 get
// all of it.
s32 lightstream_shade(ParticleSystem* s, s32) {
    if (s->count < 1) return 1;
    const float bottom = lightstream_point(s, s->tail)->y;
    const float H = lightstream_point(s, psys_ringPrevious(s, s->headSlot))->y - bottom;
    // Happens with a single point or a flat curtain; the divisions below need a height, so the
    // alphas stay as they were.
    if (H == 0.0f) return 1;
    s32 slot = s->tail;
    for (s32 i = 0; i < s->count; i++) {
        LightStreamPoint* p = lightstream_point(s, slot);
        const float h = p->y - bottom;
        float a = 255.0f;
        if (h < 0.197f * H)
            a = 255.0f * h * 5.076142f / H;  // fades in from the floor
        else if (h > 0.9f * H)
            a = 255.0f * (H - h) * 10.0f / H;  // and out toward the top
        p->alpha = (u16)math_truncToInt(a);
        slot = math_ringNext(slot, s->t.capacity);
    }
    return 1;
}

DisplayListCommand* lightstream_draw(ParticleSystem* s, DisplayListCommand* gfx, s32 view) {
    if (s->count < 2) return gfx;
    // Each point may be repeated once where its phase wraps, and the head.
    const s32 pairs = 2 * s->t.capacity + 1;
    // For a capacity of 35 this is 71 pairs, or 2272 bytes. Without a block the list is returned
    // before anything has been added to it.
    u8* block = (u8*)fxutil_getFrameBlock(s->frameBlocks, view, pairs * LIGHTSTREAM_PAIR, nullptr);
    if (block == nullptr) return gfx;
    const LightStreamExtra* e = lightstream_extra(s);
    // A texture choice out of range falls back to the first row.
    const s32 row = lightstream_textureRows[e->textureChoice < LIGHTSTREAM_TEXTURES ? e->textureChoice : 0];
    u8 sync = 0;
    const SpriteInfo* info = quad_spriteInfo(row);
    if (info != nullptr) gfx = dl_setTexture(gfx, info, 0, 0, 0, 0, row, 6, nullptr, &sync, LIGHTSTREAM_LOAD_MODE);
    gfx = dl_setCombinePreset(gfx, LIGHTSTREAM_COMBINE, &sync);
    gfx = dl_setGeometryMode(gfx, LIGHTSTREAM_GEOMETRY_SET, LIGHTSTREAM_GEOMETRY_CLEAR);
    gfx = dl_setOtherMode(gfx, LIGHTSTREAM_OTHER_HIGH | (info != nullptr ? sprite_paletteMode : 0u),
                          renderPreset_mode(LIGHTSTREAM_RENDER), &sync);
    // A pair is spread sideways in the horizontal plane by the view's cosine and sine, so the
    // strip turns with the view about the vertical axis.
    const float c = object_viewCosine[view], sn = object_viewSine[view];
    s32 written = 0;
    // Writes the left and right vertex of one strip point and returns false when the block is
    // full, which makes the loop below stop.
    auto put = [&](float x, float y, float z, float w, float phase, s32 alpha) {
        if (written >= pairs) return false;
        EffectVertex* v = (EffectVertex*)(block + written * LIGHTSTREAM_PAIR);
        for (s32 k = 0; k < 2; k++) {
            const float side = k == 0 ? w : -w;
            v[k].x = (s16)math_truncToInt(x + side * c);
            v[k].y = (s16)math_truncToInt(y);
            v[k].z = (s16)math_truncToInt(z - side * sn);
            v[k].flag = 0;
            v[k].s = (s16)math_truncToInt(phase);
            v[k].t = (s16)(k == 0 ? (s32)LIGHTSTREAM_T_FAR : 0);
            v[k].r = v[k].g = v[k].b = 255;
            // Only the top is held: math_clampByte would also raise a negative value.
            v[k].a = (u8)(alpha > 255 ? 255 : alpha);
        }
        written++;
        return true;
    };
    // Joins the last two pairs written, so at least two must exist; the pair put before the loop
    // sees to that.
    auto segment = [&]() {
        gfx = dl_emitStripQuad(gfx, block + (written - 2) * LIGHTSTREAM_PAIR);
    };
    s32 slot = psys_ringPrevious(s, s->headSlot);
    s32 first = 0;
    float lastPhase;
    // While pouring, the strip starts at the origin itself with alpha 0, and the loop then draws
    // all the points. Otherwise the newest point is the top, and the loop starts with the one
    // after it.
    if (s->t.flags & LIGHTSTREAM_POURING) {
        lastPhase = e->phase;
        put(s->t.origin.x, s->t.origin.y, s->t.origin.z, e->lastWidth, lastPhase, 0);
    } else {
        const LightStreamPoint* h = lightstream_point(s, slot);
        lastPhase = h->phase;
        put(h->x, h->y, h->z, h->width, h->phase, h->alpha);
        slot = psys_ringPrevious(s, slot);
        first = 1;
    }
    for (s32 i = first; i < s->count; i++) {
        const LightStreamPoint* p = lightstream_point(s, slot);
        // The phase falls from the newest point to the oldest; an older
        // phase above the newer one has wrapped, and the pair is repeated a
        // whole repeat lower so that no quad spans the texture.
        const bool wrapped = p->phase - lastPhase > LIGHTSTREAM_PHASE_TURN / 2;
        if (wrapped) {
            if (!put(p->x, p->y, p->z, p->width, p->phase - LIGHTSTREAM_PHASE_TURN, p->alpha)) break;
            segment();
        }
        if (!put(p->x, p->y, p->z, p->width, p->phase, p->alpha)) break;
        // After a wrap the second pair only opens the next quad; joining the two copies would run
        // the whole texture across a single point.
        if (!wrapped) segment();
        lastPhase = p->phase;
        slot = psys_ringPrevious(s, slot);
    }
    return gfx;
}

// ---- Lookup and the zones' test.

ParticleSystem* lightstream_find(s32 group) {
    static const u8 kinds[2] = {PSYS_KIND, PSYS_KIND_LATE};
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (u8 kind : kinds)
            for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next) {
                ParticleSystem* s = (ParticleSystem*)o;
                // The class is checked first, because the extra data has this layout only for this
                // class.
                if (s->t.psClass == LIGHTSTREAM_CLASS && lightstream_extra(s)->group == group) return s;
            }
    return nullptr;
}

// Compares heights only; where the character stands sideways is not looked at here, so the caller
// must already know that it is in the zone.
void lightstream_hazardTest(Character* ch, s32 group) {
    ParticleSystem* s = lightstream_find(group);
    if (s == nullptr || s->count < 1) return;
    Vec3f at;
    float width, height;
    fxutil_characterFxBoxA(ch, &at, &width, &height);
    bool hit;
    // A fading stream has its end at the top, so it hits a character whose lower edge is at or
    // below the newest point. Otherwise the falling front counts: with y 150 and height 40 the
    // upper edge is 190, which a tail at 200 misses and one at 180 hits.
    if (s->t.flags & LIGHTSTREAM_FADING)
        hit = at.y - height <= lightstream_point(s, psys_ringPrevious(s, s->headSlot))->y;
    else
        hit = at.y + height >= lightstream_point(s, s->tail)->y;
    if (hit) character_hit(ch, LIGHTSTREAM_HIT_CODE, 0, -1);
}
