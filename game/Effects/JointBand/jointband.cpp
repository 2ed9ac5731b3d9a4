// Joint bands: start, stop, the animation watch, the bowed band drawn toward
// the view, the task's messages; and the body shatter.
#include "game/Effects/JointBand/jointband.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "game/Effects/RenderPresets/render_presets.h"
#include "game/Effects/Ribbon/ribbon.h"
#include "game/characters/character.h"
#include "game/characters/character_status.h"
#include "game/collision/collision_ground.h"
#include "game/core/dl_words.h"
#include "game/core/math_convert.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/core/math_vec.h"
#include "game/frontend/sprite.h"
#include "game/levels/area_spawner.h"
#include "game/objects/burst_family.h"
#include "game/objects/frame_blocks.h"
#include "game/objects/partmodel.h"
#include "game/objects/quad.h"
#include "game/player/player_camera.h"
#include "port_calltrace.h"

// Draws a textured band between two joints of a character, and separately breaks a body into
// flying pieces, dust and ground debris. A band is a timed task whose data holds the character,
// its id and the animation it started in. The update ends it when that animation changes, messages
// can release its character reference, and the draw rebuilds the strip for the given view from the
// current joint matrices. The shatter keeps no state here: one call reads the joints once and
// hands everything to the particle spawners.
enum : u32 {
    JOINTBAND_GEOMETRY_SET = 0x00200005,
    JOINTBAND_GEOMETRY_CLEAR = 0x00060600,
    JOINTBAND_SPRITE_ROW = 127,
    JOINTBAND_LOAD_MODE = 3,
    JOINTBAND_COMBINE = 59,
    JOINTBAND_RENDER = 3,
    JOINTBAND_OTHER_HIGH = 0x00082CA0,
    JOINTBAND_T_FAR = 1984,
    JOINTBAND_PAIR = 32,
};

constexpr float JOINTBAND_WIDTH = 35.0f;        // half width per unit of size
constexpr float JOINTBAND_S_STEP = 341.33f;     // texture s per point
constexpr float JOINTBAND_STRAIGHT = 20.0f;     // shorter bands do not bow
constexpr float JOINTBAND_FULL_BOW = 70.0f;
constexpr float JOINTBAND_MAX_BOW = 0.6f;

// The joint indexes the character's matrix array, and the offset is in that joint's own space, so
// the end follows the pose.
struct BandEnd {
    u8 joint;
    Vec3f offset;
};
// Per side: the chest point on joint 2 and the hand point.
static const BandEnd jointband_ends[JOINTBAND_SIDES][2] = {
    {{2, {-109.0f, -87.0f, 31.0f}}, {23, {-1.0f, -27.0f, 1.0f}}},
    {{2, {109.0f, -87.0f, 31.0f}}, {34, {-1.0f, -27.0f, 1.0f}}},
};

// Returns null for a bad side or when no task could be made, so callers must allow for that. The
// character is read at once and must not be null.
TimedTask* fxtask_startSideEffect(Character* ch, s32 side, s32 ownerTag, s32 list) {
    // The side comes from a script command's letter: anything but the two
    // sides would index past the side table.
    if (side < 0 || side >= JOINTBAND_SIDES) return nullptr;
    TimedTask* t = task_create(300, -1, JOINTBAND_UPDATE, JOINTBAND_DRAW, 0, JOINTBAND_TASK_KIND,
                               sizeof(JointBandTask), ownerTag, list);
    if (t == nullptr) return nullptr;
    JointBandTask* b = (JointBandTask*)t->data;
    memset(b, 0, sizeof *b);
    b->character = ch;
    b->characterId = ch->id;
    // The animation is captured at this moment. Start the band after switching the character's
    // animation, or the first update will see a difference and end it.
    b->animation = ch->animId;
    // The mean of the two scales: 1.0 and 1.2 give 1.1, hence a half width of 38.5 at the ends.
    b->size = (ch->scaleX + ch->scaleY) * 0.5f;
    // Picked once, from 200 to 255, so a band keeps its opacity for its whole life.
    b->alpha = (u8)(200 + math_randomBelow(56));
    b->side = (u8)side;
    return t;
}

// The message carries the character and its id but no side, so it does not tell a left band from a
// right one.
void jointband_stop(Character* ch) {
    ObjectAboutData data = {ch, (u32)ch->id};
    task_broadcast(&data, JOINTBAND_MSG_STOP);
}

void jointband_update(TimedTask* task) {
    const JointBandTask* b = (const JointBandTask*)task->data;
    if (b->character->animId != b->animation) task->timer = -1;
}

void jointband_onMessage(TimedTask* task, void* data, s32 number) {
    JointBandTask* b = (JointBandTask*)task->data;
    // The stop message names the character as the reference messages do.
    if (number == JOINTBAND_MSG_STOP) number = OBJECT_MSG_RECORD_GONE;
    task_handleRefMessage(data, number, (void**)&b->character, &b->characterId, task);
}

// Rises in a straight line from 0 at length 20 to 0.6 at length 70, with no jump at either limit,
// since 0.02 is one over the 50 units between them. A length of 45 gives 25 * 0.02 * 0.6 = 0.3.
float jointband_bowFactor(float length) {
    if (length < JOINTBAND_STRAIGHT) return 0.0f;
    if (length >= JOINTBAND_FULL_BOW) return JOINTBAND_MAX_BOW;
    return (length - JOINTBAND_STRAIGHT) * 0.02f * JOINTBAND_MAX_BOW;
}

DisplayListCommand* jointband_draw(DisplayListCommand* gfx, TimedTask* task, s32 view) {
    const JointBandTask* b = (const JointBandTask*)task->data;
    const Character* ch = b->character;
    // An empty class or a different id means the record no longer holds the band's character. The
    // task is then given timer -1, as in the update, and nothing is drawn from the stranger's
    // joints.
    if (ch->classId == 0 || ch->id != b->characterId) {
        task->timer = -1;
        return gfx;
    }
    // Missing joints or a missing vertex block skip only this draw; the task lives on. Both tests
    // come before the first display command, so the list is returned unchanged.
    if (ch->joints == nullptr) return gfx;
    const s32 pairs = JOINTBAND_SEGMENTS + 1;
    // A strip of N segments has N + 1 cross lines, each a pair of vertices taking 32 bytes.
    u8* block = (u8*)fxutil_getFrameBlock(task->attached, view, pairs * JOINTBAND_PAIR, nullptr);
    if (block == nullptr) return gfx;
    const BandEnd* ends = jointband_ends[b->side < JOINTBAND_SIDES ? b->side : 0];
    Vec3f a, e;
    mtx_localToWorld(&ends[0].offset, &a, (const FloatMatrix*)ch->joints + ends[0].joint);
    mtx_localToWorld(&ends[1].offset, &e, (const FloatMatrix*)ch->joints + ends[1].joint);
    const Vec3f ab = {e.x - a.x, e.y - a.y, e.z - a.z};
    const float length = sqrtf(ab.x * ab.x + ab.y * ab.y + ab.z * ab.z);

    u8 sync = 1;
    gfx = dl_setGeometryMode(gfx, JOINTBAND_GEOMETRY_SET, JOINTBAND_GEOMETRY_CLEAR);
    const SpriteInfo* info = quad_spriteInfo(JOINTBAND_SPRITE_ROW);
    // Without sprite data the strip is still drawn, but no texture is set and the palette bits
    // stay out of the mode word.
    if (info != nullptr)
        gfx = dl_setTexture(gfx, info, 0, 0, 0, 0, JOINTBAND_SPRITE_ROW, 6, nullptr, &sync, JOINTBAND_LOAD_MODE);
    gfx = dl_setCombinePreset(gfx, JOINTBAND_COMBINE, &sync);
    gfx = dl_setEnvColour(gfx, 255, 255, 255, b->alpha, &sync);
    gfx = dl_setOtherMode(gfx, JOINTBAND_OTHER_HIGH | (info != nullptr ? sprite_paletteMode : 0u),
                          renderPreset_mode(JOINTBAND_RENDER), &sync);

    // The band's breadth lies across both the band and the line of sight.
    const float* eye = player_getPosition(view);
    const Vec3f toMid = {(a.x + e.x) * 0.5f - eye[0], (a.y + e.y) * 0.5f - eye[1], (a.z + e.z) * 0.5f - eye[2]};
    // The cross product of the band and the line from the eye to its middle is at right angles to
    // both, which turns the flat strip toward the viewer.
    Vec3f side = {ab.y * toMid.z - ab.z * toMid.y, ab.z * toMid.x - ab.x * toMid.z, ab.x * toMid.y - ab.y * toMid.x};
    const float crossLength = sqrtf(side.x * side.x + side.y * side.y + side.z * side.z);
    // Brings the cross product to the wanted half width. It is zero when the band has no length or
    // points straight at the eye; the strip then collapses to a line instead of dividing by zero.
    const float k = crossLength != 0.0f ? b->size * JOINTBAND_WIDTH / crossLength : 0.0f;
    side = {side.x * k, side.y * k, side.z * k};
    const float bow = jointband_bowFactor(length);

    const float segments = (float)JOINTBAND_SEGMENTS;
    for (s32 i = 0; i <= JOINTBAND_SEGMENTS; i++) {
        const float f = (float)i / segments;
        const Vec3f p = {a.x + ab.x * f, a.y + ab.y * f, a.z + ab.z * f};
        // Full width at both ends, narrowest halfway along. With a bow of 0.6 and size 1, the half
        // width there is 0.4 * 35 = 14.
        const float w = 1.0f - bow * sinf((float)i * MATH_PI / segments);
        EffectVertex* v = (EffectVertex*)(block + i * JOINTBAND_PAIR);
        for (s32 j = 0; j < 2; j++) {
            const float sign = j == 0 ? w : -w;
            v[j].x = (s16)math_truncToInt(p.x + side.x * sign);
            v[j].y = (s16)math_truncToInt(p.y + side.y * sign);
            v[j].z = (s16)math_truncToInt(p.z + side.z * sign);
            v[j].flag = 0;
            // Truncated for each point from the exact product, so rounding does not build up:
            // points 1, 2 and 3 get 341, 682 and 1023.
            v[j].s = (s16)math_truncToInt(i * JOINTBAND_S_STEP);
            v[j].t = (s16)(j == 0 ? 0 : (s32)JOINTBAND_T_FAR);
            v[j].r = v[j].g = v[j].b = v[j].a = 255;
        }
        // A quad needs the previous pair and this one. They lie next to each other in the block,
        // so the address of the earlier pair is enough.
        if (i > 0) {
            gfx = dl_emitStripQuad(gfx, block + (i - 1) * JOINTBAND_PAIR);
        }
    }
    return gfx;
}

// ---- The body shatter.

static const Vec3f bodyshatter_offsets[BODYSHATTER_PIECES] = {
    {12.22f, 63.101f, -34.88f},   {59.459f, 27.048f, 23.373f},   {-30.837f, 62.34f, 27.969f},
    {36.037f, -40.093f, -43.317f}, {-41.902f, -24.304f, -39.914f}, {-51.708f, -18.105f, 40.625f},
    {14.183f, -58.028f, 35.02f},
};
// Piece i takes this model number plus i and the offset in row i, so models and offsets must stay
// in the same order.
enum : s32 { BODYSHATTER_FIRST_MODEL = 111 };

static void bodyshatter_pieces(Character* ch, const FloatMatrix* joint, const float* angles, s32 ownerTag, s32 list) {
    for (s32 i = 0; i < BODYSHATTER_PIECES; i++) {
        ModelParticleTemplate t;
        memset(&t, 0, sizeof t);
        t.groundOffset = 1.0f;
        t.bounce = 0.649f;
        t.width = t.height = (ch->scaleX + ch->scaleY) * 0.5f;
        // Starting angles and positions both come from the same joint matrix, so the pieces first
        // appear in the pose of the body.
        t.rotation[0] = angles[0], t.rotation[1] = angles[1], t.rotation[2] = angles[2];
        t.scale[0] = 1.0f, t.scale[1] = 0.0f, t.scale[2] = 1.0f;
        Vec3f at;
        mtx_localToWorld(&bodyshatter_offsets[i], &at, joint);
        t.position[0] = at.x, t.position[1] = at.y, t.position[2] = at.z;
        // Byte angles, 256 to a turn: yaw covers the full circle, while pitch runs from -64 to
        // -40, or -90 to about -56 degrees, keeping the throw steep.
        const s32 yaw = (s32)(port_traced_random_next() & 0xFF);
        const s32 pitch = -64 + (s32)math_randomBelow(25);
        const float speed = 16.93f + 11.45f * math_randomUnit();
        Vec3f v;
        math_directionFromByteAngles(yaw, pitch, &v, speed);
        t.velocity[0] = v.x, t.velocity[1] = v.y, t.velocity[2] = v.z;
        // Spin is set on the first and third axes only, up to 9.876 either way; the memset leaves
        // the middle one at zero.
        t.spin[0] = 19.752f * math_randomUnit() - 9.876f;
        t.spin[2] = 19.752f * math_randomUnit() - 9.876f;
        // Drawn per piece, from -1.539 to about -1.021, so pieces thrown alike still part in
        // flight.
        t.gravity = 0.518f * math_randomUnit() - 1.539f;
        t.flags = PARTMODEL_GROUND_TEST | PARTMODEL_GRAVITY | PARTMODEL_MOVE | PARTMODEL_SPIN | PARTMODEL_LIFE_TIMER |
                  PARTMODEL_HANDLER_SET | PARTMODEL_LIT | PARTMODEL_GEOMETRY_BIT | PARTMODEL_FADE;
        t.life = (s16)(100 + math_randomBelow(101));
        t.modelId = (u16)(BODYSHATTER_FIRST_MODEL + i);
        t.alpha = 255;
        t.motionHandler = 13;
        t.groundHandler = 7;
        t.matrixHandler = 2;
        t.drawHook = -1;
        t.lightMode = 1;
        t.lightOwner = ch;
        t.lightOwnerId = ch->id;
        t.fadeStart = 12;
        t.fadeRate = 21;
        partmodel_spawn(&t, 3, 255, 0, ownerTag, list);
    }
}

static void bodyshatter_dust(const Vec3f& p, s32 ownerTag, s32 list) {
    BurstRibbonParams r;
    memset(&r, 0, sizeof r);
    r.position = p;
    r.halfWidthMin = 8.0f, r.halfWidthRange = 13.0f;
    r.gravityMin = 0.8f, r.gravityRange = 0.4f;
    r.speedMin = 23.0f, r.speedRange = 7.0f;
    r.countMin = 13, r.countRange = 6;
    r.yawMin = 0, r.yawRange = 255;
    // The field is unsigned, so -64 is stored as 65472. Its low byte is 192, the same angle on a
    // 256-step circle.
    r.pitchMin = (u16)-64, r.pitchRange = 50;
    r.elementMin = 3, r.elementRange = 2;
    r.timerMin = 40, r.timerRange = 25;
    r.texture = 9;
    r.systemFlags = 1;
    r.ribbonFlags = 0x48;
    r.steps = {1, 0, 0, 0, 0, 0};
    r.brightness = 0;
    r.alphaMin = 150, r.alphaRange = 105;
    r.lightSets = 3;
    r.lightWord = 255;
    r.render.bitsA = 0;
    r.render.geometrySet = 0x00220005;
    r.render.geometryClear = 0x001D0600;
    r.render.renderPreset = 3;
    r.render.combinePreset = 59;
    r.render.bitsB = 0x80;
    r.render.bitsC = 0x20;
    r.render.primMode = 0, r.render.envMode = 7;
    // Two numbers share this word: 10 in the upper half and 25 in the lower.
    r.fadeWord = 10 << 16 | 25;
    burst_particleSystemsBySine(&r, ownerTag, list);

    BurstQuadParams q;
    memset(&q, 0, sizeof q);
    q.countMin = 15, q.countRange = 6;
    q.origin = p;
    q.yawMin = 0, q.yawRange = 255;
    q.pitchMin = -29, q.pitchRange = 40;
    q.maxDistance = 375.0f;
    q.sizeMin = 20.0f, q.sizeRange = 40.0f;
    q.lifeMin = 120, q.lifeRange = 120;
    q.picker = 2;
    burst_quadSpritesOnSurfaces(&q, ownerTag, list);
}

// Does nothing at all without joints. Otherwise the pieces are placed by the first joint's matrix,
// while dust and debris start from a point 200 above the character's position.
void fx_shatterBody(Character* ch, s32 ownerTag, s32 list) {
    if (ch->joints == nullptr) return;
    const Vec3f p = {ch->posX, ch->posY + 200.0f, ch->posZ};
    const FloatMatrix* joint = (const FloatMatrix*)ch->joints;
    float px, py, pz, angles[3], sx, sy, sz;
    // Only the angles are used afterwards; position and scale are taken out because the call
    // returns them together.
    mtx_decomposeJoint(joint, &px, &py, &pz, &angles[0], &angles[1], &angles[2], &sx, &sy, &sz);
    bodyshatter_pieces(ch, joint, angles, ownerTag, list);
    bodyshatter_dust(p, ownerTag, list);
    GroundHit ground;
    collision_loadCharacterGround(&ground, ch);
    const s32 debris = 7 + (s32)math_randomBelow(4);
    // The scatter's parameter: its first byte picks the debris style.
    dbobj_scatterOnGround(&p, &ground, debris, 0, p.y - 2000.0f, 200.0f, 2, ownerTag);
}
