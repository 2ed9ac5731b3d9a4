// Swinging lamps. See lamp.h.
#include "game/Effects/Lamp/lamp.h"

#include <cmath>
#include <cstring>

#include "game/Effects/Light/light.h"
#include "game/Effects/VertexModel/vmodel.h"
#include "game/core/math_trig.h"
#include "game/core/math_vec.h"
#include "game/core/view.h"
#include "game/flow/cutscene.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/objects/partmodel.h"
#include "game/particles/light_record.h"
#include "game/player/player_camera.h"
#include "port_calltrace.h"

namespace {

// Hangs two swaying lamps, keeps a light on the floor under the first, and maps the second's
// texture by where the viewer stands. An update hook advances the sway phases and picks the height
// in LampData; the matrix hooks and the light behaviour then rebuild the same float matrix from
// that record, so model and light agree without sharing a matrix. Messages write the cutscene
// point, timer and lit flag into the record, and the next update or light step reads them. The
// generic and particle functions run a like sway with speeds and amplitudes taken from their own
// data.
enum : s32 {
    LAMP_ASSET_KIND = 9,
    LAMP_ONE_ASSET = 427,
    LAMP_TWO_ASSET = 428,
    LAMP_TIMER = 300,
    LAMP_OWNER = 255,
    LAMP_LIST = 1,
    LAMP_LIGHT_FLAGS = 2,       // owns its light, untimed
    LAMP_LIGHT_CLASS = 19,
    TEXTURE_FRACTION = 32,      // 10.5 fixed point
    CUTSCENE_HEIGHT_VALUE = 1,  // the second value of a point's record
};

// The rates differ so that the two axes drift out of step: a full swing takes about 73 units of
// frame time on x and about 80 on z.
const float SWAY_RATE_X = 0.0857f, SWAY_RATE_Z = 0.0783f;  // radians a unit of frame time
const float SWAY_DEGREES = 7.105f;
const float DEFAULT_HEIGHT = 226.0f;
const float ROPE_SCALE = 0.157f;        // the rotation terms of the lamp's matrix
// In model units, before ROPE_SCALE: an upright lamp at height 226 ends this line at 226 - 1108 *
// 0.157, about y = 52.
const float LIGHT_DROP = -1108.0f;      // the rope's line down to the floor
const float PARTICLE_LIGHT_DROP = -495.0f;
const float PARTICLE_LIGHT_TURN = 3.0f;
const float GLASS_T_SCALE = 0.358f, GLASS_T_BASE = 81.0f;
const float GLASS_S_SCALE = 0.213f, GLASS_S_BASE = 26.0f;
const float TINY = 0.0001f;

struct LampVertex {
    s16 x, y, z;
    u16 flag;
    s16 s, t;
    u8 colour[4];
};
// The glass hook casts the vertex copies to LampVertex and steps by index, so a different size
// would write texture coordinates into the wrong bytes.
static_assert(sizeof(LampVertex) == VMODEL_VERTEX_SIZE);

// lampOf and genericOf read the same extra bytes as different types; the hooks given to a model
// must match the data it was created with.
LampData* lampOf(VModel* m) { return (LampData*)vmodel_extra(m); }
GenericSwayData* genericOf(VModel* m) { return (GenericSwayData*)vmodel_extra(m); }

// The lamp's float matrix: its sway, the rotation terms scaled down, hung at
// its height.
void lampFloatMatrix(const LampData* d, FloatMatrix* m) {
    mtx_rotationDegrees(m, d->swayX, 0.0f, d->swayZ);
    // Only the 3x3 part is scaled, so the height set below stays in world units.
    for (s32 r = 0; r < 3; r++)
        for (s32 c = 0; c < 3; c++) m->m[r][c] *= ROPE_SCALE;
    m->m[3][0] = 0.0f;
    m->m[3][1] = d->height;
    m->m[3][2] = 0.0f;
}

// The height of a cutscene point of the running cutscene, or the default.
float cutscenePointHeight(s32 point) {
    const CutsceneSlot& s = cutscene_slots[0];
    if (cutscene_running != 1 || s.states == nullptr || point < 0 || point >= s.actorCount) return DEFAULT_HEIGHT;
    return s.states[point].f[CUTSCENE_HEIGHT_VALUE];
}

// Both lamps start with zero phases and share the same rates, so they sway in step while both are
// updated. The hook numbers choose how a lamp is updated and drawn.
VModel* createLamp(s32 asset, s32 update, s32 matrix) {
    VModelTemplate t;
    memset(&t, 0, sizeof t);
    t.updateHook = (s8)update;
    t.preDrawHook = (s8)matrix;
    t.timer = LAMP_TIMER;
    t.assetKind = LAMP_ASSET_KIND;
    t.assetId = (u32)asset;
    t.classId = LAMP_CLASS;
    VModel* m = vmodel_create(&t, 0, sizeof(LampData), LAMP_OWNER, LAMP_LIST);
    if (m == nullptr) return nullptr;
    LampData* d = lampOf(m);
    memset(d, 0, sizeof *d);
    d->height = DEFAULT_HEIGHT;
    d->cutscenePoint = LAMP_NO_POINT;
    d->lit = 1;
    return m;
}

void sendToLamps(void* data, s32 message) {
    static const u8 kinds[2] = {VMODEL_KIND, VMODEL_KIND_LATE};
    object_sendToKinds(kinds, 2, data, message);
}

// T must match the pointer stored at the start of the effect's data: a VModel for lamp_light, a
// ModelParticle for lamp_particleLight.
template <typename T>
T* followed(LightEffect* e) {
    T* p;
    memcpy(&p, lightEffect_data(e), sizeof p);
    return p;
}

}  // namespace

void lamp_createPair(Light* light) {
    VModel* one = createLamp(LAMP_ONE_ASSET, LAMP_UPDATE_SWAY, LAMP_MATRIX_SWAY);
    // The light effect needs a lamp to follow, so it is made only with lamp one. Lamp two is
    // attempted either way.
    if (one != nullptr) {
        LightEffectParams p = {LAMP_LIGHT_FLAGS, LAMP_LIGHT_BEHAVIOUR, LAMP_TIMER, LAMP_LIGHT_CLASS, 0};
        LightEffect* e = light_createEffect((const u8*)&p, light, sizeof(VModel*), LAMP_OWNER, LAMP_LIST);
        if (e != nullptr) memcpy(lightEffect_data(e), &one, sizeof one);
    }
    createLamp(LAMP_TWO_ASSET, LAMP_UPDATE_SWAY_LIT, LAMP_MATRIX_GLASS);
}

s32 lamp_sway(VModel* m) {
    LampData* d = lampOf(m);
    const float dt = game_frameTime;
    // Wrapping keeps the phase small; a float that grew without end would lose the precision of
    // these small steps.
    d->phaseX = math_wrapRadians(d->phaseX + SWAY_RATE_X * dt);
    d->phaseZ = math_wrapRadians(d->phaseZ + SWAY_RATE_Z * dt);
    d->swayX = SWAY_DEGREES * math_sinf(d->phaseX);
    d->swayZ = SWAY_DEGREES * math_sinf(d->phaseZ);
    if (d->cutscenePoint == LAMP_NO_POINT) {
        d->height = DEFAULT_HEIGHT;
        return 1;
    }
    // The point is held while the timer is zero or more. A timer of 10 at 2 ticks a frame reaches
    // 0 on the fifth update and lets go on the sixth, which already uses the default height.
    d->cutsceneTimer -= (s32)game_frameTicks;
    if (d->cutsceneTimer < 0) d->cutscenePoint = LAMP_NO_POINT;
    d->height = d->cutscenePoint == LAMP_NO_POINT ? DEFAULT_HEIGHT : cutscenePointHeight(d->cutscenePoint);
    return 1;
}

s32 lamp_swayLit(VModel* m) {
    lamp_sway(m);
    // The hook is chosen anew on each update, so a switch message shows in the glass after the
    // next one.
    m->t.preDrawHook = lampOf(m)->lit ? LAMP_MATRIX_GLASS : LAMP_MATRIX_HIDDEN;
    return 1;
}

s32 lamp_genericSway(VModel* m) {
    GenericSwayData* d = genericOf(m);
    // The outputs come from the phases before they advance, so the first update shows the starting
    // phases; lamp_sway advances first.
    d->outputX = math_sinf(d->phaseX) * d->amplitudeX;
    d->outputZ = math_sinf(d->phaseZ) * d->amplitudeZ;
    d->phaseX = math_wrapRadians(d->phaseX + d->speedX * game_frameTime);
    d->phaseZ = math_wrapRadians(d->phaseZ + d->speedZ * game_frameTime);
    return 1;
}

s32 lamp_matrix(VModel* m, s32) {
    FloatMatrix f;
    lampFloatMatrix(lampOf(m), &f);
    // There is a matrix for each frame parity, so the one written last frame is left alone.
    mtx_toFixed(&f, &m->matrix[game_frameParity & 1]);
    return 1;
}

// The glass takes its texture from where the viewer stands: t from the
// height, s from the side of the lamp the viewer sees.
s32 lamp_matrixGlass(VModel* m, s32 view) {
    FloatMatrix f;
    lampFloatMatrix(lampOf(m), &f);
    const s32 parity = game_frameParity & 1;
    mtx_toFixed(&f, &m->matrix[parity]);
    const float* eye = player_getPosition(view);
    // The lamp hangs at x = z = 0, so the viewer's own x and z give the direction from the lamp to
    // the viewer.
    float dx = eye[0], dz = eye[2];
    // A viewer on the lamp's axis has no direction to normalise; dx and dz stay near zero and s
    // stays near its base.
    if (std::fabs(dx) >= TINY || std::fabs(dz) >= TINY) {
        const float length = std::sqrt(dx * dx + dz * dz);
        dx /= length;
        dz /= length;
    }
    LampVertex* v = (LampVertex*)m->copies[parity][view];
    if (v == nullptr) return 1;
    // The glass is the model's first 16 vertices; a shorter copy is mapped as far as it goes.
    const u32 inCopy = m->copyTotal / (u32)(2 * (playerCountMinusOne + 1)) / VMODEL_VERTEX_SIZE;
    // With two players there are four copies, so a copyTotal of 1024 gives 256 bytes, or 16
    // vertices, for each.
    const u32 count = inCopy < LAMP_MODEL_VERTICES ? inCopy : LAMP_MODEL_VERTICES;
    for (u32 i = 0; i < count; i++) {
        float x, y, z;
        mtx_transformPoint(&f, &x, &y, &z, (float)v[i].x, (float)v[i].y, (float)v[i].z);
        v[i].t = (s16)(s32)((GLASS_T_SCALE * y + GLASS_T_BASE) * TEXTURE_FRACTION);
        // The dot product is how far the vertex lies toward the viewer: 10 units nearer gives (26
        // + 2.13) * 32 = 900, 10 units farther gives 763. Positions are read and never written, so
        // repeating this does not build up.
        v[i].s = (s16)(s32)((GLASS_S_BASE + GLASS_S_SCALE * (x * dx + z * dz)) * TEXTURE_FRACTION);
    }
    return 1;
}

s32 lamp_genericMatrix(VModel* m, s32) {
    const GenericSwayData* d = genericOf(m);
    FloatMatrix f;
    mtx_rotationDegrees(&f, d->outputX, 0.0f, d->outputZ);
    f.m[3][0] = d->translation[0];
    f.m[3][1] = d->translation[1];
    f.m[3][2] = d->translation[2];
    mtx_toFixed(&f, &m->matrix[game_frameParity & 1]);
    return 1;
}

void lamp_onMessage(VModel* m, void* data, s32 message) {
    LampData* d = lampOf(m);
    if (message == LAMP_MSG_MOVE) {
        const LampMoveMessage* msg = (const LampMoveMessage*)data;
        d->cutscenePoint = msg->point;
        d->cutsceneTimer = msg->timer;
        d->cutsceneByte = msg->byte;
    } else if (message == LAMP_MSG_SWITCH) {
        // A toggle, not a set: two switches before the next update cancel out.
        d->lit = d->lit ? 0 : 1;
    }
}

s32 lamp_light(LightEffect* e) {
    VModel* lamp = followed<VModel>(e);
    if (lamp == nullptr || e->light == nullptr) return 1;
    const LampData* d = lampOf(lamp);
    FloatMatrix f;
    lampFloatMatrix(d, &f);
    Vec3f end;
    mtx_transformPoint(&f, &end.x, &end.y, &end.z, 0.0f, LIGHT_DROP, 0.0f);
    const Vec3f from = {f.m[3][0], f.m[3][1], f.m[3][2]};
    Vec3f dir = {end.x - from.x, end.y - from.y, end.z - from.z};
    const float length = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
    // The end of the line is kept when the ray hits nothing or the line has no length.
    Vec3f at = end;
    if (length > 0.0f) {
        Vec3f hit;
        if (port_traced_cast_ray(from.x, from.y, from.z, dir.x / length, dir.y / length, dir.z / length, nullptr,
                                 nullptr, &hit.x, &hit.y, &hit.z, nullptr, nullptr, nullptr, length))
            at = hit;
    }
    e->light->x = (s16)(s32)at.x;
    e->light->y = (s16)(s32)at.y;
    e->light->z = (s16)(s32)at.z;
    // Lamp one's own hooks do not read lit, so a switch shows in its light alone.
    e->light->off = d->lit == 0 ? 1 : 0;
    return 1;
}

s32 lamp_particleLight(LightEffect* e) {
    const ModelParticle* p = followed<ModelParticle>(e);
    if (p == nullptr || e->light == nullptr) return 1;
    FloatMatrix f;
    // The light swings three times as far as the particle: a rotation of 5 degrees becomes 15,
    // moving it about 495 * sin 15 = 128 units sideways.
    mtx_rotationDegrees(&f, PARTICLE_LIGHT_TURN * p->t.rotation[0], 0.0f, PARTICLE_LIGHT_TURN * p->t.rotation[2]);
    float x, y, z;
    mtx_transformPoint(&f, &x, &y, &z, 0.0f, PARTICLE_LIGHT_DROP, 0.0f);
    e->light->x = (s16)(s32)(x + p->t.position[0]);
    e->light->y = (s16)(s32)(y + p->t.position[1]);
    e->light->z = (s16)(s32)(z + p->t.position[2]);
    return 1;
}

s32 lamp_particleSway(ModelParticle* p) {
    ParticleSwayData d;
    memcpy(&d, p->extra, sizeof d);
    p->t.rotation[0] = math_sinf(d.phaseX) * d.amplitudeX;
    p->t.rotation[2] = math_sinf(d.phaseZ) * d.amplitudeZ;
    d.phaseX = math_wrapRadians(d.phaseX + d.speedX * game_frameTime);
    d.phaseZ = math_wrapRadians(d.phaseZ + d.speedZ * game_frameTime);
    // The phases were advanced in a local copy; without this write the sway would stand still.
    memcpy(p->extra, &d, sizeof d);
    return 1;
}

void fxkinds_sendMessage29(s32 point, s32 timer, s32 byte) {
    LampMoveMessage m;
    memset(&m, 0, sizeof m);
    m.point = point;
    m.timer = timer;
    m.byte = (u8)byte;
    sendToLamps(&m, LAMP_MSG_MOVE);
}

// No data is needed, as lamp_onMessage reads it for a move only.
void fxkinds_sendMessage30() { sendToLamps(nullptr, LAMP_MSG_SWITCH); }
