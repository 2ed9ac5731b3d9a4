// Hanging ropes (object kinds 47 and 78) that the player character can grab, swing on and let go of: a chain of 20
// simulated points whose top hangs fixed while the others follow a damped, length-constrained simulation pulled by
// gravity, by the character hanging on it and by the push it gets when the character lets go.

#include "game/objects/rope.h"

#include <cmath>
#include <cstring>

#include "game/characters/character.h"
#include "game/characters/character_find.h"
#include "game/core/math_random.h"
#include "game/core/timed_task.h"
#include "game/core/dl_cache.h"
#include "game/core/dl_words.h"
#include "game/core/geometry.h"
#include "game/core/heap.h"
#include "game/core/math_trig.h"
#include "game/core/objsprite.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/frontend/sprite.h"
#include "game/Effects/RenderPresets/render_presets.h"
#include "game/levels/effect_objects.h"
#include "game/objects/frame_blocks.h"
#include "gfx/gfx_geometry.h"
#include "game/objects/quad.h"
#include "game/sound/sound_effects.h"
#include "port_calltrace.h"
#include "port_ram.h"

// Simulates ropes as chains of points in which point 0 is the free end and the last point is the
// fixed top. A grab fills the character's slot in rope_holds and makes the character the rope's
// holder; rope_placeCharacter then moves the character to the held point and stores its index, and
// rope_update turns heading, speed and swing into pushes on that point. Letting go leaves a fading
// push and empties the slot. The second part runs a task that watches two characters and shows a
// beam quad on a joint of the first while it does not own the second.
GAME_BSS2 RopeHold rope_holds[26];

namespace {

enum : s32 {
    ROPE_IMAGE = 54,
    ROPE_IMAGE_MAP11 = 55,
    ROPE_POINT_BYTES = ROPE_POINTS * (s32)sizeof(RopePoint),  // 480
    ROPE_HALF_BYTES = ROPE_POINTS * 4 * 16,                   // 1280
    ROPE_HEAP_MODE = 1,
    // Compared with a squared distance, so the reach is 100 units.
    ROPE_GRAB_REACH_SQUARED = 10000,
    ROPE_CREAK_SUM = 250,
    ROPE_CREAK_FIRST = 1287,
    ROPE_CREAK_COUNT = 9,
    ROPE_CREAK_VOLUME = 30000,
    ROPE_PLAYER_ID = 1,
    MAP_LATE_ROPES = 44,
    MAP_SECOND_IMAGE = 11,
    MAP_BROWN_ROPE = 57,
    GEOMETRY_CULL_BACK = 0x400,
    GEOMETRY_CULL_FRONT = 0x200,
    G_MWO_POINT_ST = 0x14,
    DL_OP_MODIFYVTX = 0x02,
};

constexpr float ROPE_GRAVITY = 9.0f;
constexpr float ROPE_DAMPING = 0.96f;
constexpr float ROPE_SMOOTHING = 1.24f;
constexpr float ROPE_SWING_GAIN = 1.9f;
constexpr float ROPE_RUN_GAIN = 19.0f;
constexpr float ROPE_HOLDER_PULL = 1000.0f;
constexpr float ROPE_RELEASE_GAIN = 0.89f;
constexpr float ROPE_IMPULSE_DECAY = 0.9f;
constexpr float ROPE_MAP57_MAX_X = 1150.0f;

const SpriteInfo* imageInfo(const Rope* r) {
    return spriteImageTable != nullptr ? &spriteImageTable[r->image] : nullptr;
}

// Shift 4 halves the step in t per image row: row 288 gives 4608 instead of 9216. The template and
// the seam patch in rope_draw must use the same shift.
s32 tShift(const Rope* r) { return r->image == ROPE_IMAGE_MAP11 ? 4 : 5; }

// Texture coordinates and colours of both halves.
void fillVertexTemplate(Rope* r) {
    const SpriteInfo* info = imageInfo(r);
    s32 w = info != nullptr ? info->width : 0, h = info != nullptr ? info->height : 0;
    // The s values lie a quarter of the image width apart: with w = 32 they are 8192, 8448, 8704
    // and 8960. The value for the full width is patched in by rope_draw where the last side meets
    // the first.
    const s16 s[4] = {0x2000, (s16)((w / 4 + 256) * 32), (s16)((w / 4 + 128) * 64), (s16)((3 * w / 4 + 256) * 32)};
    u8 red = 255, green = 255, blue = 255;
    if (game_currentMap == MAP_BROWN_ROPE) red = 88, green = 75, blue = 44;
    for (s32 half = 0; half < 2; half++) {
        // Both halves are filled once here because rope_draw rewrites just x, y and z.
        EffectVertex* v = (EffectVertex*)(r->vertices + half * ROPE_HALF_BYTES);
        for (s32 i = 0; i < ROPE_POINTS; i++) {
            // Each point up the rope adds h - 1 image rows: with h = 32 and shift 5, point 0 gets
            // 8192 and point 1 gets 9184.
            s16 t = (s16)((256 + i * (h - 1)) << tShift(r));
            for (s32 k = 0; k < 4; k++) {
                EffectVertex& e = v[i * 4 + k];
                memset(&e, 0, sizeof e);
                e.s = s[k];
                e.t = t;
                e.r = red, e.g = green, e.b = blue, e.a = 255;
            }
        }
    }
}

Rope* findIn(s32 kind, s32 list, s32 id) {
    // The id is compared as a byte, so 257 finds rope 1, and the first match in the list wins.
    for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next)
        if (((Rope*)o)->p.id == (u8)id) return (Rope*)o;
    return nullptr;
}

float lengthOf(const Vec3f& d) { return sqrtf(d.x * d.x + d.y * d.y + d.z * d.z); }

}  // namespace

// The slot is the character's index in the characters array; a pointer outside that array gets
// null, which callers must test.
RopeHold* rope_holdOf(const Character* ch) {
    s32 slot = (s32)(ch - characters);
    if (slot < 0 || slot >= CHARACTER_SLOTS) return nullptr;
    return &rope_holds[slot];
}

// Builds the rope at rest, hanging straight. The record is copied, so the caller may reuse its
// own, and null comes back if one of the three allocations fails.
Rope* rope_create(const RopeParams* params, s32 extraBytes) {
    s32 kind = game_currentMap == MAP_LATE_ROPES ? ROPE_KIND_LATE : ROPE_KIND;
    if (extraBytes < 0) extraBytes = 0;
    Rope* r = (Rope*)object_create(kind, 0, sizeof(Rope) + (u32)extraBytes, 0, OBJECT_NO_OWNER, ROPE_HEAP_MODE);
    if (r == nullptr) return nullptr;
    r->points = (RopePoint*)heap_alloc(ROPE_POINT_BYTES, HEAP_TAG_LEVEL, 0, 0, HEAP_MODE_REFUSE);
    r->vertices = (u8*)heap_alloc(2 * ROPE_HALF_BYTES, HEAP_TAG_LEVEL, 1, 0, HEAP_MODE_REFUSE);
    // One buffer may exist without the other, so each is freed on its own before the object that
    // holds the pointers goes.
    if (r->points == nullptr || r->vertices == nullptr) {
        if (r->points != nullptr) heap_free(r->points);
        if (r->vertices != nullptr) heap_free(r->vertices);
        object_free(&r->head);
        return nullptr;
    }
    r->state = 0;
    r->p = *params;
    r->inverseLength = params->length != 0.0f ? 1.0f / params->length : 0.0f;
    // 20 points make 19 segments: a rope from 500 down to 120 gets segments of 20. rope_update
    // holds neighbouring points at this distance.
    r->segment = (params->yTop - params->yEnd) / (float)(ROPE_POINTS - 1);
    r->image = game_currentMap == MAP_SECOND_IMAGE ? ROPE_IMAGE_MAP11 : ROPE_IMAGE;
    r->count = ROPE_POINTS;
    r->holder = nullptr;
    r->impulse = 0.0f;
    r->impulseAngle = 0;
    r->impulsePoint = 0;
    r->regrabTimer = 0;
    r->creak = 0;
    // The start positions are worked out in whole units, dropping fractions. With top 500 and end
    // 120, point 0 lies at 120, point 1 at 140 and point 19 at 500.
    s32 x = (s32)params->x, z = (s32)params->z, top = (s32)params->yTop, end = (s32)params->yEnd;
    for (s32 i = 0; i < ROPE_POINTS; i++) {
        RopePoint& pt = r->points[i];
        pt.position = {(float)x, (float)(end + (i * (top - end)) / (ROPE_POINTS - 1)), (float)z};
        pt.velocity = {0.0f, 0.0f, 0.0f};
    }
    fillVertexTemplate(r);
    return r;
}

// Searches both lists of kind 47 before those of kind 78, so with duplicate ids the earlier list
// decides.
Rope* rope_findById(s32 id) {
    Rope* r = findIn(ROPE_KIND, 0, id);
    if (r == nullptr) r = findIn(ROPE_KIND, 1, id);
    if (r == nullptr) r = findIn(ROPE_KIND_LATE, 0, id);
    if (r == nullptr) r = findIn(ROPE_KIND_LATE, 1, id);
    return r;
}

// The hands hang ROPE_HOLD_REACH below the held point, so the highest point
// that can be held lies that far under the top. The index stays inside the
// points with its successor, however short the segments are.
s32 rope_heldPoint(const Rope* r, float fraction, float* remainder) {
    s32 count = r->count;
    // With segments of 20 the reach of 140 skips 7 points, so fraction 1 gives point 12 of 0..19.
    // A segment of zero or less skips the whole rope and leaves point 0.
    s32 skip = r->segment > 0.0f ? (s32)((float)ROPE_HOLD_REACH / r->segment) : count;
    s32 top = count - 1 - skip;
    if (top < 0) top = 0;
    float along = (float)top * fraction;
    s32 index = (s32)along;
    if (index < 0) index = 0;
    if (index > count - 2) index = count - 2;
    if (remainder != nullptr) {
        // Measured from the index after clamping, then limited to 0..1, so a caller blending
        // between index and index + 1 stays on that segment.
        float rest = along - (float)index;
        *remainder = rest < 0.0f ? 0.0f : rest > 1.0f ? 1.0f : rest;
    }
    return index;
}

void rope_fractionAtHeight(float, float y, float, float* out, const Rope* r) {
    s32 count = r->count;
    // At or below the free end the fraction is 0; a chain of fewer than three points gives 1 here,
    // which also keeps count - 3 from being a divisor of zero below.
    if (count < 2 || y <= r->points[0].position.y) {
        *out = count < 3 ? 1.0f : 0.0f;
        return;
    }
    // Climbs from the free end and takes the first segment whose upper point reaches y. A swinging
    // rope can pass the same height twice, and then the lower-numbered segment wins.
    for (s32 i = 0; i + 1 < count; i++) {
        float yi = r->points[i].position.y, yn = r->points[i + 1].position.y;
        if (y <= yn) {
            if (i + 1 >= count - 2) {
                *out = 1.0f;
            } else {
                // Segment 6 met halfway gives 6 / 17 + 0.5 / 19, about 0.379. The index is at most
                // 16 here, so the sum stays below the 1 returned near the top.
                float f = yn != yi ? (y - yi) / (yn - yi) : 0.0f;
                *out = (float)i / (float)(count - 3) + f / (float)(count - 1);
            }
            return;
        }
    }
    *out = 1.0f;
}

// Attaches the character if the held point for its height is near enough. A refused grab changes
// nothing, because the tests come before the first write.
void rope_tryGrab(Character* ch, s32 ropeId) {
    Rope* r = rope_findById(ropeId);
    RopeHold* hold = rope_holdOf(ch);
    if (r == nullptr || hold == nullptr || ch->brain == nullptr) return;
    if (r->regrabTimer != 0 || ch->health == 0 || ch->reactionTimer != 0) return;
    float fraction;
    rope_fractionAtHeight(ch->posX, ch->posY, ch->posZ, &fraction, r);
    s32 index = rope_heldPoint(r, fraction, nullptr);
    const Vec3f& p = r->points[index].position;
    float dx = p.x - ch->posX, dy = p.y - ch->posY, dz = p.z - ch->posZ;
    // The distance runs to the held point, not to the nearest part of the rope. On a straight rope
    // from 500 to 120, a character at height 200 gets point 2 at height 160, leaving about 91
    // units sideways.
    if (dx * dx + dy * dy + dz * dz > (float)ROPE_GRAB_REACH_SQUARED) return;
    // Clears the swing left from an earlier hold before the new one is filled in.
    memset(hold, 0, sizeof *hold);
    hold->rope = r;
    hold->ropeId = (u8)ropeId;
    hold->fraction = fraction;
    hold->heldPoint = index;
    // fxk48_update places the character while ropeState is nonzero, so this must be set together
    // with the hold's rope.
    ch->brain->ropeState = 1;
    ch->brain->moveState = ROPE_HANGING_STATE;
    r->holder = ch;
}

// May be called repeatedly while the character stays in the zone: holding the same rope already
// ends it early. Moving to another rope releases the first, which gives that rope its push and its
// regrab delay.
void rope_grabInZone(Character* ch, s32 ropeId) {
    if (ch == nullptr || ch->id != ROPE_PLAYER_ID) return;
    RopeHold* hold = rope_holdOf(ch);
    if (hold == nullptr) return;
    bool holding = ch->brain != nullptr && ch->brain->ropeState != 0 && hold->rope != nullptr;
    if (holding && hold->ropeId == (u8)ropeId) return;
    if (holding) rope_releaseCharacter(ch);
    rope_tryGrab(ch, ropeId);
}

// Lets go of the rope, if one is held. The push data is read from the hold, so the hold may be
// cleared only after that.
void rope_releaseCharacter(Character* ch) {
    RopeHold* hold = ch != nullptr ? rope_holdOf(ch) : nullptr;
    if (hold == nullptr || hold->rope == nullptr) return;
    Rope* r = hold->rope;
    r->impulse = ch->speed * ROPE_RELEASE_GAIN;
    // Keeps the high byte of the 16-bit heading: 0x4000 becomes 64, a quarter turn.
    r->impulseAngle = (u8)((u16)ch->headingTarget >> 8);
    r->impulsePoint = (u8)hold->heldPoint;
    // rope_tryGrab refuses this rope until the timer has run down, so a character still in the
    // zone does not catch it again at once.
    r->regrabTimer = ROPE_REGRAB_TICKS;
    if (r->holder == ch) r->holder = nullptr;
    memset(hold, 0, sizeof *hold);
    if (ch->brain != nullptr) ch->brain->ropeState = 0;
}

// Places the character between the held point and the next one up, then shifts it sideways by
// hangOffset according to its heading. The index is worked out anew and stored, and rope_update
// applies the character's pull there.
void rope_placeCharacter(Rope* r, Character* ch, float hangOffset) {
    RopeHold* hold = rope_holdOf(ch);
    if (hold == nullptr) return;
    float rest;
    s32 index = rope_heldPoint(r, hold->fraction, &rest);
    hold->heldPoint = index;
    const Vec3f& a = r->points[index].position;
    const Vec3f& b = r->points[index + 1].position;
    s32 h = character_headingByteAngle(ch);
    // Byte angles have 256 steps to a turn. At heading 0 the x term is cos(64) = 0 and the z term
    // is cos(-128) = -1, so the whole offset goes towards -z.
    ch->posX = a.x + (b.x - a.x) * rest + hangOffset * math_cosByteWrapped(h + 64);
    ch->posY = a.y + (b.y - a.y) * rest;
    ch->posZ = a.z + (b.z - a.z) * rest + hangOffset * math_cosByteWrapped(h - 128);
}

// Advances the chain by one step per call; game_frameTicks affects only the regrab timer. Pushes
// go into the velocities first, then the points are moved from the top down.
void rope_update(ObjectHeader* inst, ObjectHeader*) {
    Rope* r = (Rope*)inst;
    s32 count = r->count;
    if (r->regrabTimer > 0) {
        s32 t = r->regrabTimer - (s32)game_frameTicks;
        r->regrabTimer = (s16)(t < 0 ? 0 : t);
    }
    if (r->holder != nullptr) {
        Character* ch = r->holder;
        RopeHold* hold = rope_holdOf(ch);
        // The hold must name this rope too, or a holder that has since moved to another rope would
        // still pull on this one.
        if (hold != nullptr && hold->rope == r) {
            // Limits the index to 0..count - 2, so the fixed top gets no push.
            s32 index = hold->heldPoint < 0 ? 0 : hold->heldPoint > count - 2 ? count - 2 : hold->heldPoint;
            Vec3f& v = r->points[index].velocity;
            u32 headingByte = (u16)ch->headingTarget >> 8;
            // The sum wraps within a turn: swing 200 with heading 100 gives 44.
            u32 b = (hold->swing + headingByte) & 0xFF;
            float f = hold->swingForce * ROPE_SWING_GAIN;
            v.x += math_cosByte(b) * f;
            v.z -= math_sinByte(b) * f;
            v.x += math_cosByte(headingByte) * ch->speed * ROPE_RUN_GAIN;
            v.z -= math_sinByte(headingByte) * ch->speed * ROPE_RUN_GAIN;
            // A large downward pull cannot stretch the rope, because the length step below puts
            // the point back at segment distance; it straightens the part above the held point.
            v.y -= ROPE_HOLDER_PULL;
            // Counts updates, not ticks. A counter of 1 still pushes in this update, and the force
            // is cleared afterwards.
            if (hold->swingCounter > 0) hold->swingCounter--;
            if (hold->swingCounter == 0) hold->swingForce = 0.0f;
        }
    }
    // The push goes opposite to the stored heading and fades by a tenth per update: an impulse of
    // 10 gives 10, 9, 8.1 and so on, about 100 in total.
    if (r->impulse != 0.0f) {
        s32 index = r->impulsePoint < count - 1 ? r->impulsePoint : count - 2;
        Vec3f& v = r->points[index].velocity;
        v.x -= r->impulse * math_cosByte(r->impulseAngle);
        v.z += r->impulse * math_sinByte(r->impulseAngle);
        r->impulse *= ROPE_IMPULSE_DECAY;
    }
    // The forces and the new velocities need the positions from before this step, while the loop
    // below overwrites them one by one. The array has room for 20, so count must not exceed
    // ROPE_POINTS.
    Vec3f saved[ROPE_POINTS];
    for (s32 i = 0; i < count; i++) saved[i] = r->points[i].position;
    float motion = 0.0f;
    // Runs downwards from below the top, so each point is tied to an upper neighbour that has
    // already reached its new place. The top itself is not written and stays fixed.
    for (s32 i = count - 2; i >= 0; i--) {
        RopePoint& pt = r->points[i];
        Vec3f d = {saved[i].x - saved[i + 1].x, saved[i].y - saved[i + 1].y, saved[i].z - saved[i + 1].z};
        float len = lengthOf(d);
        if (len == 0.0f) len = 1.0f;
        float horizontal = sqrtf(d.x * d.x + d.z * d.z);
        // Works out the tension, 9 times the cosine of the lean. Hanging straight with length 20,
        // a is 0 and s is 0.45, so the tension of 9 cancels gravity; level with its neighbour, a
        // is 81 and the point feels full gravity.
        float a = horizontal / len * ROPE_GRAVITY;
        a *= a;
        // Rounding may lift a slightly above 81, and the test keeps the root from getting a
        // negative number.
        float s = a > 81.0f ? 0.0f : sqrtf(81.0f - a) / len;
        pt.velocity = {(pt.velocity.x - d.x * s) * ROPE_DAMPING, (pt.velocity.y - ROPE_GRAVITY - d.y * s) * ROPE_DAMPING,
                       (pt.velocity.z - d.z * s) * ROPE_DAMPING};
        // Draws the point towards the middle of its two neighbours, which smooths kinks. Point 0
        // has no lower neighbour and is left out.
        if (i > 0) {
            pt.velocity.x += ((saved[i - 1].x + saved[i + 1].x) * 0.5f - pt.position.x) * ROPE_SMOOTHING;
            pt.velocity.y += ((saved[i - 1].y + saved[i + 1].y) * 0.5f - pt.position.y) * ROPE_SMOOTHING;
            pt.velocity.z += ((saved[i - 1].z + saved[i + 1].z) * 0.5f - pt.position.z) * ROPE_SMOOTHING;
        }
        pt.position.x += pt.velocity.x;
        pt.position.y += pt.velocity.y;
        pt.position.z += pt.velocity.z;
        // The limit comes before the length step, which sets the final x.
        if (game_currentMap == MAP_BROWN_ROPE && pt.position.x > ROPE_MAP57_MAX_X) pt.position.x = ROPE_MAP57_MAX_X;
        const Vec3f& up = r->points[i + 1].position;
        Vec3f e = {pt.position.x - up.x, pt.position.y - up.y, pt.position.z - up.z};
        float el = lengthOf(e);
        // Rescales the offset from the upper point to one segment: with a segment of 20 and a
        // distance of 25, k is 0.8. If both points coincide there is no direction to scale, so the
        // point goes straight below.
        if (el > 0.0f) {
            float k = r->segment / el;
            pt.position = {up.x + e.x * k, up.y + e.y * k, up.z + e.z * k};
        } else {
            pt.position = {up.x, up.y - r->segment, up.z};
        }
        // Takes the velocity from the distance really moved, so force absorbed by the length step,
        // such as the holder's pull, does not build up from step to step.
        pt.velocity = {pt.position.x - saved[i].x, pt.position.y - saved[i].y, pt.position.z - saved[i].z};
        motion += fabsf(pt.velocity.x) + fabsf(pt.velocity.z);
    }
    // The sum covers the sideways movement of 19 points, so 250 means about 13 units a point. A
    // creak still playing blocks the next one.
    if (motion > (float)ROPE_CREAK_SUM && (r->creak == 0 || !sound_isPlaying(r->creak))) {
        s32 id = ROPE_CREAK_FIRST + (s32)math_randomBelow(ROPE_CREAK_COUNT);
        const Vec3f& end = r->points[0].position;
        r->creak = (u16)sound_startAt(0, id, ROPE_CREAK_VOLUME, 0, 0, 0, (s32)end.x, (s32)end.y, (s32)end.z, 0, 0);
    }
}

// Two crossed ribbons along the rope, four vertices a point.
DisplayListCommand* rope_draw(DisplayListCommand* gfx, ObjectHeader* inst, s32) {
    Rope* r = (Rope*)inst;
    s32 count = r->count;
    // The halves alternate with the frame parity, so the vertices written for the previous frame
    // stay unchanged while this frame's are built.
    EffectVertex* v = (EffectVertex*)(r->vertices + (game_frameParity & 1) * ROPE_HALF_BYTES);
    for (s32 i = 0; i < count; i++) {
        const Vec3f& p = r->points[i].position;
        Vec3f d = i + 1 < count ? Vec3f{r->points[i + 1].position.x - p.x, r->points[i + 1].position.y - p.y,
                                        r->points[i + 1].position.z - p.z}
                                : Vec3f{0.0f, 1.0f, 0.0f};
        Vec3f a, b;
        if (d.y == 0.0f && d.z == 0.0f) {
            a = {400.0f, 0.0f, 0.0f};
        } else {
            // Both a and b are perpendicular to the rope and 4 units long. For a straight rope d
            // is (0, 20, 0), which gives a = (0, 0, -4) and b = (-4, 0, 0), so the corners form a
            // square around the point.
            float k = 4.0f / sqrtf(d.y * d.y + d.z * d.z);
            a = {0.0f, d.z * k, -d.y * k};
        }
        if (d.x == 0.0f && d.y == 0.0f) {
            b = {4.0f, 0.0f, 4.0f};
        } else {
            float k = 4.0f / sqrtf(d.x * d.x + d.y * d.y);
            b = {-d.y * k, d.x * k, 0.0f};
        }
        const Vec3f corner[4] = {{p.x + a.x, p.y + a.y, p.z + a.z},
                                 {p.x + b.x, p.y + b.y, p.z + b.z},
                                 {p.x - a.x, p.y - a.y, p.z - a.z},
                                 {p.x - b.x, p.y - b.y, p.z - b.z}};
        for (s32 k = 0; k < 4; k++) {
            v[i * 4 + k].x = (s16)(s32)corner[k].x;
            v[i * 4 + k].y = (s16)(s32)corner[k].y;
            v[i * 4 + k].z = (s16)(s32)corner[k].z;
        }
    }
    const SpriteInfo* info = imageInfo(r);
    s32 w = info != nullptr ? info->width : 0, h = info != nullptr ? info->height : 0;
    u8 sync = 1;
    gfx = dl_setGeometryMode(gfx, GEOMETRY_CULL_BACK, GEOMETRY_CULL_FRONT);
    gfx = dl_emit(gfx, dl_word(DL_OP_TEXTURE, 2), 0xFFFFFFFF);
    gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
    SpriteParams params;
    memset(&params, 0, sizeof params);
    gfx = sprite_drawScaled(gfx, info, 0, &params, 0, 0, 0, 0, 256, 256, 62);
    gfx = dl_emit(gfx, dl_word(DL_OP_COMBINE, 0x121824), 0xFF33FFFF);
    gfx = dl_emit(gfx, dl_word(DL_OP_OTHER_MODE, 0x082C0F) | (sprite_paletteMode & 0xFFFFFF), 0x00552078);
    (void)sync;
    s32 shift = tShift(r);
    // Loads the corners of two neighbouring points as vertices 0-3 and 4-7 and joins them into
    // four sides of two triangles each. The indices in the commands are doubled, so 14 means
    // vertex 7.
    for (s32 i = 0; i + 1 < count; i++) {
        gfx = dl_emit(gfx, dl_word(DL_OP_VTX, 8 << 12 | 8 << 1), (u32)(uintptr_t)&v[i * 4]);
        gfx = dl_emit(gfx, dl_word(DL_OP_TRI2, 0 << 16 | 2 << 8 | 8), 2 << 16 | 10 << 8 | 8);
        gfx = dl_emit(gfx, dl_word(DL_OP_TRI2, 2 << 16 | 4 << 8 | 10), 4 << 16 | 12 << 8 | 10);
        gfx = dl_emit(gfx, dl_word(DL_OP_TRI2, 4 << 16 | 6 << 8 | 14), 4 << 16 | 14 << 8 | 12);
        u32 s = (u32)((w + 256) * 32) & 0xFFFF;
        u32 t0 = (u32)((256 + i * (h - 1)) << shift) & 0xFFFF;
        u32 t1 = (u32)((256 + (i + 1) * (h - 1)) << shift) & 0xFFFF;
        // The last side ends on vertices 0 and 4, which the first side used with the image's left
        // edge. Their s is changed to the full width, 9216 for w = 32, and this must stay after
        // the first side's triangles. The next load brings back the stored values.
        gfx = dl_emit(gfx, dl_word(DL_OP_MODIFYVTX, G_MWO_POINT_ST << 16 | 0 * 2), s << 16 | t0);
        gfx = dl_emit(gfx, dl_word(DL_OP_MODIFYVTX, G_MWO_POINT_ST << 16 | 4 * 2), s << 16 | t1);
        gfx = dl_emit(gfx, dl_word(DL_OP_TRI2, 6 << 16 | 0 << 8 | 14), 0 << 16 | 8 << 8 | 14);
        // Two more triangles close the square at the free end.
        if (i == 0) gfx = dl_emit(gfx, dl_word(DL_OP_TRI2, 4 << 16 | 2 << 8 | 0), 6 << 16 | 4 << 8 | 0);
    }
    return gfx;
}

void rope_onMessage(ObjectHeader* inst, void* data, s32 message) {
    Rope* r = (Rope*)inst;
    void* const* words = (void* const*)data;
    if (message == OBJECT_MSG_RECORD_GONE) {
        if (words[0] == (void*)r->holder) r->holder = nullptr;
    } else if (message == OBJECT_MSG_SWAP_REFERENCES) {
        // The else matters: with two separate tests, a holder just changed to words[1] would be
        // changed straight back.
        if ((void*)r->holder == words[0]) r->holder = (Character*)words[1];
        else if ((void*)r->holder == words[1]) r->holder = (Character*)words[0];
    }
}

// Makes the object that keeps the player on a rope. The id is tested after creation, so for
// another character the new object is deleted again and null returned.
RopeHolder* fxk48_create(Character* ch, float hangOffset, s32 extraBytes) {
    if (ch == nullptr) return nullptr;
    if (extraBytes < 0) extraBytes = 0;
    RopeHolder* h = (RopeHolder*)object_create(ROPE_HOLDER_KIND, 0, sizeof(RopeHolder) + (u32)extraBytes, 0,
                                               OBJECT_NO_OWNER, ROPE_HEAP_MODE);
    if (h == nullptr) return nullptr;
    if (ch->id != ROPE_PLAYER_ID) {
        object_delete(&h->head);
        return nullptr;
    }
    // Clears the fields after the header, which object_create has set up; extra bytes behind the
    // record are not cleared.
    memset((u8*)h + sizeof(ObjectHeader), 0, sizeof(RopeHolder) - sizeof(ObjectHeader));
    h->state = 1;
    h->characterId = ch->id;
    h->character = ch;
    h->characterIdAgain = ch->id;
    h->characterIndex = (u8)(ch - characters);
    h->hangOffset = hangOffset;
    return h;
}

void fxk48_update(ObjectHeader* inst, ObjectHeader*) {
    RopeHolder* h = (RopeHolder*)inst;
    Character* ch = h->character;
    // Off the rope the holder stays alive and idle, ready for the next grab.
    if (ch == nullptr || ch->brain == nullptr || ch->brain->ropeState == 0) return;
    RopeHold* hold = rope_holdOf(ch);
    if (hold != nullptr && hold->rope != nullptr) rope_placeCharacter(hold->rope, ch, h->hangOffset);
}

void fxk48_onMessage(ObjectHeader* inst, void* data, s32 message) {
    RopeHolder* h = (RopeHolder*)inst;
    object_handleRefMessage(data, message, (void**)&h->character, &h->characterIdAgain, inst);
}

// ---- The companion link ----

TimedTask* companionlink_start(Character* a) {
    if (a == nullptr) return nullptr;
    TimedTask* task = task_createSimple(300, -1, COMPANIONLINK_UPDATE, 0, COMPANIONLINK_TASK_KIND,
                                        sizeof(CompanionLink), 255, 1);
    if (task == nullptr) return nullptr;
    CompanionLink* link = (CompanionLink*)task->data;
    memset(link, 0, sizeof(CompanionLink));
    link->a = a;
    link->aId = a->id;
    // This may find nobody; the next update then sees a null B and ends the link.
    link->b = character_findById(1);
    link->bId = 1;
    return task;
}

// The id test catches a character slot that has been taken over by somebody else since the pointer
// was stored.
static bool companionlink_gone(const Character* ch, u8 id) {
    return ch == nullptr || ch->classId == 0 || ch->kind == 255 || ch->id != id;
}

// Kills the arcs and the joint beam of the current state (each clears its
// own slot as it dies).
static void companionlink_clearSet(CompanionLink* link) {
    for (s32 i = 0; i < 3; i++) {
        ObjectHeader* arc = link->arcs[i];
        link->arcs[i] = nullptr;
        if (arc != nullptr) object_kill(arc);
    }
    // The slot is emptied before the kill, so jointbeam_unlink, which compares link->beam with the
    // dying task, finds nothing left to clear.
    TimedTask* beam = link->beam;
    link->beam = nullptr;
    if (beam != nullptr) object_kill((ObjectHeader*)beam);
}

static void companionlink_startBeam(TimedTask* task, CompanionLink* link) {
    TimedTask* beam = task_create(300, -1, -1, JOINTBEAM_DRAW, 0, JOINTBEAM_TASK_KIND, sizeof(JointBeam), 255, 1);
    if (beam == nullptr) return;
    JointBeam* d = (JointBeam*)beam->data;
    memset(d, 0, sizeof(JointBeam));
    d->character = link->a;
    d->id = link->aId;
    d->joint = 2;
    // The ends lie 27 units to either side of the joint, in the joint's own space, so the beam is
    // 54 long and turns with the joint.
    d->offsetA = {27.0f, 42.0f, 0.0f};
    d->offsetB = {-27.0f, 42.0f, 0.0f};
    d->width = 5.0f;
    // The way back to the link, through which a beam that ends by itself clears link->beam.
    d->link = task;
    link->beam = beam;
}

void companionlink_update(TimedTask* task) {
    CompanionLink* link = (CompanionLink*)task->data;
    if (companionlink_gone(link->a, link->aId) || companionlink_gone(link->b, link->bId)) {
        task->timer = -1;
        return;
    }
    // B follows A while its owner slot names A. (Whether B is in its
    // companion mode is kept in no field this record places yet.)
    u8 state = link->b->ownerSlotPlus1 == (u8)(link->a - characters) + 1 ? 1 : 2;
    // Effects are replaced only on a change. The state starts at 0 and the computed value is 1 or
    // 2, so the first update with both characters present counts as one.
    if (state == link->state) return;
    link->state = state;
    companionlink_clearSet(link);
    if (state == 2) companionlink_startBeam(task, link);
}

// The effects go first, because their pointers live in the task's data.
void companionlink_kill(TimedTask* task) {
    companionlink_clearSet((CompanionLink*)task->data);
    task_kill(task);
}

void companionlink_delete(TimedTask* task) {
    companionlink_clearSet((CompanionLink*)task->data);
    task_free(task);
}

void companionlink_onMessage(TimedTask* task, void* data, s32 number) {
    if (number != OBJECT_MSG_SWAP_REFERENCES) return;
    CompanionLink* link = (CompanionLink*)task->data;
    const ObjectSwapData* swap = (const ObjectSwapData*)data;
    // Pointer and id are swapped together, or companionlink_gone would take the moved character
    // for another one.
    object_swapReference((void**)&link->a, &link->aId, swap);
    object_swapReference((void**)&link->b, &link->bId, swap);
}

static void jointbeam_unlink(TimedTask* task) {
    JointBeam* d = (JointBeam*)task->data;
    if (d->link != nullptr) {
        CompanionLink* link = (CompanionLink*)d->link->data;
        // The link may already hold a newer beam, which must keep its slot.
        if (link->beam == task) link->beam = nullptr;
    }
}

void jointbeam_kill(TimedTask* task) {
    jointbeam_unlink(task);
    task_kill(task);
}

// Unlinking reads the task's data, so it has to come before the task is freed.
void jointbeam_delete(TimedTask* task) {
    jointbeam_unlink(task);
    task_free(task);
}

void jointbeam_onMessage(TimedTask* task, void* data, s32 number) {
    JointBeam* d = (JointBeam*)task->data;
    task_handleRefMessage(data, number, (void**)&d->character, &d->id, task);
}

// ---- The joint beam ----

enum : u32 {
    JOINTBEAM_GEOMETRY_SET = 0x200005,  // z-buffer, smooth shading
    JOINTBEAM_GEOMETRY_CLEAR = 0x60600,
    JOINTBEAM_IMAGE = 54,
    JOINTBEAM_COMBINE_PRESET = 43,
    JOINTBEAM_RENDER_PRESET = 5,
    JOINTBEAM_OTHER_MODE_HIGH = 0x82C00,
    JOINTBEAM_VTX_FOUR = dl_word(DL_OP_VTX, 4 << 12 | 4 * 2),
    JOINTBEAM_TRIS = dl_word(DL_OP_TRI2, 0 << 16 | 1 * 2 << 8 | 2 * 2),
    JOINTBEAM_TRIS_SECOND = 0 << 16 | 2 * 2 << 8 | 3 * 2,
};

// A flat quad between two points on one joint of a character, turned to
// face the view's player.
DisplayListCommand* taskdraw_jointBeam(DisplayListCommand* gfx, TimedTask* task, s32 view) {
    JointBeam* d = (JointBeam*)task->data;
    Character* ch = d->character;
    if (ch == nullptr || ch->classId == 0 || ch->id != d->id) {
        task->timer = -1;
        return gfx;
    }
    // Without joint matrices this frame is skipped, but the task lives on.
    if (ch->joints == nullptr) return gfx;
    const FloatMatrix* joint = (const FloatMatrix*)ch->joints + d->joint;
    Vec3f a, b, eye;
    mtx_localToWorld(&d->offsetA, &a, joint);
    mtx_localToWorld(&d->offsetB, &b, joint);
    if (!dbobj_eye(view, &eye)) return gfx;
    Vec3f ab = {b.x - a.x, b.y - a.y, b.z - a.z};
    Vec3f toMid = {(a.x + b.x) * 0.5f - eye.x, (a.y + b.y) * 0.5f - eye.y, (a.z + b.z) * 0.5f - eye.z};
    // The cross product is at right angles to both the beam and the line of sight, which turns the
    // flat side to the eye. For ab = (54, 0, 0) and toMid = (0, 0, -100) it is (0, 5400, 0),
    // scaled to (0, 5, 0) with width 5; the quad is thus 10 wide.
    Vec3f w = {ab.y * toMid.z - ab.z * toMid.y, ab.z * toMid.x - ab.x * toMid.z, ab.x * toMid.y - ab.y * toMid.x};
    float len = std::sqrt(w.x * w.x + w.y * w.y + w.z * w.z);
    // A beam pointing straight at the eye gives length 0; the quad then collapses to a line
    // instead of dividing by zero.
    float k = len != 0.0f ? d->width / len : 0.0f;
    w = {w.x * k, w.y * k, w.z * k};
    // The vertices belong to one view, since each view has its own eye and so its own quad.
    GfxInputVertex* v = (GfxInputVertex*)fxutil_getFrameBlock(task->attached, view, 4 * sizeof(GfxInputVertex), nullptr);
    if (v == nullptr) return gfx;
    // The corners run around the edge of the quad, as the triangles 0-1-2 and 0-2-3 and the image
    // coordinates expect.
    const Vec3f corners[4] = {{a.x + w.x, a.y + w.y, a.z + w.z}, {a.x - w.x, a.y - w.y, a.z - w.z},
                              {b.x - w.x, b.y - w.y, b.z - w.z}, {b.x + w.x, b.y + w.y, b.z + w.z}};
    static const s16 imageS[4] = {0, 0, 1024, 1024}, imageT[4] = {0, 1024, 1024, 0};
    for (s32 i = 0; i < 4; i++) {
        v[i].x = (s16)(s32)corners[i].x;
        v[i].y = (s16)(s32)corners[i].y;
        v[i].z = (s16)(s32)corners[i].z;
        v[i].flag = 0;
        v[i].s = imageS[i];
        v[i].t = imageT[i];
        v[i].c[0] = v[i].c[1] = v[i].c[2] = v[i].c[3] = 255;
    }
    u8 sync = 1;
    gfx = dl_setGeometryMode(gfx, JOINTBEAM_GEOMETRY_SET, JOINTBEAM_GEOMETRY_CLEAR);
    gfx = dbobj_setEffectImage(gfx, JOINTBEAM_IMAGE, &sync);
    gfx = dl_setEnvColour(gfx, 255, 255, 255, 255, &sync);
    gfx = dl_setPrimColour(gfx, 0, 0, 255, 255, 255, 255, &sync);
    gfx = dl_setCombinePreset(gfx, JOINTBEAM_COMBINE_PRESET, &sync);
    gfx = dl_setOtherMode(gfx, JOINTBEAM_OTHER_MODE_HIGH, renderPreset_mode(JOINTBEAM_RENDER_PRESET), &sync);
    gfx = dl_emit(gfx, JOINTBEAM_VTX_FOUR, (u32)(uintptr_t)v);
    gfx = dl_emit(gfx, JOINTBEAM_TRIS, JOINTBEAM_TRIS_SECOND);
    return gfx;
}
