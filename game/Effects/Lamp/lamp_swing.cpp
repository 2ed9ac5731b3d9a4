// Swinging lamps on their cords. See lamp_swing.h.
#include "game/Effects/Lamp/lamp_swing.h"

#include <cstring>

#include "game/Effects/Light/light.h"
#include "game/Effects/fxsprite.h"
#include "game/collision/collision_nodes.h"
#include "game/collision/collision_world.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/core/object.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/glare.h"
#include "game/objects/partmodel.h"
#include "game/particles/light_record.h"
#include "port_calltrace.h"

namespace {

// Hangs a swinging lamp from a preset pivot and drives a light and a beam from its swing.
// fx_spawnPresetGroup makes the particle, then the light effect, then the beam, and keeps pointers
// to lamp and beam in the effect's data. On each update lamp_updateSwing turns the phase into an
// angle; lamp_buildMatrix and light_followLamp both build their matrix from it through lampMatrix,
// one to draw the lamp, the other to place the light and the beam's end points. lamp_kickSwing
// sets rates and a timer that the following updates use up.
enum : s32 {
    LAMP_LIFE = 300,           // not counted: the lamp has no life timer
    LAMP_LIGHT_SETS = 3,
    LAMP_USER_VALUE = 255,
    LAMP_LIGHT_TIMER = 300,    // not counted: the light effect is not timed
    LAMP_LIGHT_CLASS = 18,
    BEAM_LIFE = 300,
    BEAM_DATA_BYTES = 96,      // the leading part of the glare data the beam is given
    BEAM_SUB_KIND = -1,
    BEAM_ROW = 0xFF,           // no glare handler row
};

constexpr u32 LAMP_FLAGS = PARTMODEL_HANDLER_SET | PARTMODEL_LIT;     // 0x900
constexpr u32 LAMP_FLAGS_ON_NODE = LAMP_FLAGS | PARTMODEL_VIEW_SOURCE; // 0xD00, the map node stored
constexpr u32 BEAM_FLAGS = 0x01CD2006;
// The beam is an effect sprite of the sorted kind, as its flags say.
static_assert(BEAM_FLAGS & FXSPRITE_SORTED_KIND);
constexpr s32 BEAM_KIND = FXSPRITE_KIND_SORTED;

constexpr float REST_AMPLITUDE = 17.316f;  // degrees
constexpr float REST_SPEED = 0.088f;
constexpr float SETTLE = 0.0234f;          // of the way back to rest, once a frame
constexpr float PUSH_TIME = 5.0f;
constexpr float PUSH_AMPLITUDE_RATE = 9.2568f;
constexpr float PUSH_SPEED_RATE = 0.0054f;
constexpr float LAMP_LENGTH = 150.0f;      // pivot to the bottom of the lamp, at size 1
constexpr float BEAM_OFFSET = 65.0f;       // the beam starts this far down the axis, at size 1
constexpr float BEAM_LENGTH = 500.0f;

// Valid only for a particle spawned with a LampSwingBlock as its extra bytes.
LampSwingBlock* swingOf(ModelParticle* lamp) { return (LampSwingBlock*)lamp->extra; }
LampLightData* lampLightOf(LightEffect* e) { return (LampLightData*)lightEffect_data(e); }

// The lamp's matrix in floating point: its swing about z, its rotation rows
// scaled by its size, hung at its pivot.
void lampMatrix(ModelParticle* lamp, FloatMatrix* m) {
    mtx_rotationDegrees(m, 0.0f, 0.0f, swingOf(lamp)->swing);
    // Scaling whole rows stretches the lamp along its own axes before it is turned, so the size
    // does not skew the swing.
    const float rowScale[3] = {lamp->t.width, lamp->t.height, lamp->t.width};
    for (s32 r = 0; r < 3; r++)
        for (s32 c = 0; c < 3; c++) m->m[r][c] *= rowScale[r];
    for (s32 c = 0; c < 3; c++) m->m[3][c] = lamp->t.position[c];
}

void fillLampTemplate(ModelParticleTemplate* t, const float* pivot, float size, CollisionNode* node) {
    memset(t, 0, sizeof *t);
    t->groundOffset = 1.0f;
    t->bounce = 1.0f;
    t->width = t->height = size;
    for (s32 k = 0; k < 3; k++) t->scale[k] = 1.0f, t->position[k] = pivot[k];
    // The view-source flag goes with a real node only; when the lookup found none, the flag is
    // left out and viewSource is null.
    t->flags = node != nullptr ? LAMP_FLAGS_ON_NODE : LAMP_FLAGS;
    t->life = LAMP_LIFE;
    t->modelId = LAMP_SWING_MODEL;
    t->viewSource = node;
    t->alpha = 255;
    t->motionHandler = LAMP_SWING_MOTION;
    t->matrixHandler = LAMP_SWING_MATRIX;
    t->drawHook = 2;  // not used: the lamp has no draw hook flag
    t->fadeStart = 1;
    t->fadeRate = 255;
}

FxSprite* createBeam(const float* pivot, float size, CollisionNode* node, s32 ownerTag, s32 list) {
    FxSpriteTemplate t;
    memset(&t, 0, sizeof t);
    t.spriteId = 0x34, t.variant = 0x03, t.renderPreset = 0x03, t.combinePreset = 0x69;
    t.life = BEAM_LIFE;
    memset(t.colour, 0xFF, sizeof t.colour);
    t.halfWidth = t.halfHeight = 100.0f;
    t.position = {pivot[0], pivot[1], pivot[2]};
    // The beam starts out pointing straight down from the pivot; light_followLamp replaces both
    // end points once it runs.
    t.rotation = {pivot[0], pivot[1] - BEAM_LENGTH, pivot[2]};  // the end point
    t.scale = {1.0f, 1.0f, 1.0f};
    t.flags = BEAM_FLAGS;
    t.alpha = 0x06, t.brightness = 0x00, t.primMode = 0xFF, t.envMode = 0xFF;
    t.viewSource = node;
    t.viewMask[0] = 255;

    GlareData g;
    memset(&g, 0, sizeof g);
    g.heightFacing = g.widthFacing = size * 43.3f;
    g.heightEdge = g.widthEdge = size * 30.2f;
    g.offsetFacing = 0.2f, g.offsetEdge = 0.25f;
    g.alphaFacing = 0.8f, g.alphaEdge = 0.6f;
    g.fadeRate = 0.000001f;
    for (s32 v = 0; v < GLARE_VIEWS; v++) g.projX[v] = g.projY[v] = -1;
    g.scale = 1.0f;
    g.row = BEAM_ROW;
    // The beam is handed only the first 96 bytes of g, so a field set above must lie within them
    // to count. The assertion stops the build if a layout change moves query to byte 96 or beyond.
    static_assert(offsetof(GlareData, query) < BEAM_DATA_BYTES);
    return objClass3_create(&g, BEAM_DATA_BYTES, &t, 0, 0, 0, 0, ownerTag, list, BEAM_SUB_KIND);
}

}  // namespace

// Size scales the drop from the pivot: preset 2 has size 2, so its bottom hangs 150 * 2 = 300
// below y = 737, at 437 when it is still.
const LampPresetTable LampPresets = {
    {
        {1993.0f, 367.0f, 7294.0f},
        {1993.0f, 367.0f, 6183.0f},
        {695.0f, 737.0f, -2.0f},
        {-453.0f, 737.0f, -2.0f},
        {-1860.0f, 737.0f, 1650.0f},
        {-1830.0f, 737.0f, 3017.0f},
    },
    {1.0f, 1.0f, 2.0f, 2.0f, 2.0f, 2.0f},
};

// The steps depend on each other in order: the effect needs the lamp's pointer, and the beam is
// stored in the effect's data. A null result does not mean nothing was made, since objects from
// earlier steps stay.
FxSprite* fx_spawnPresetGroup(Light* light, s32 preset, s32 ownerTag, s32 list) {
    if (preset < 0 || preset >= LAMP_PRESETS) {
        port_log("[load] lamp preset %d is not one of the %d lamps\n", (int)preset, (int)LAMP_PRESETS);
        return nullptr;
    }
    const float* pivot = LampPresets.pivot[preset];
    const float size = LampPresets.size[preset];
    LampSwingBlock swing;
    memset(&swing, 0, sizeof swing);
    // Current and rest values start equal, so an unpushed lamp has nothing to settle.
    swing.amplitude = swing.restAmplitude = REST_AMPLITUDE;
    // A random starting phase keeps the lamps from swinging in unison.
    swing.phase = math_randomUnit() * MATH_TWO_PI;
    swing.speed = swing.restSpeed = REST_SPEED;

    collision_selectAreaTraced(0);
    // The area is selected before this lookup. The node found, or null, is given to both lamp and
    // beam.
    CollisionNode* node = collision_findNode((s32)pivot[0], (s32)pivot[2]);
    ModelParticleTemplate t;
    fillLampTemplate(&t, pivot, size, node);
    ModelParticle* lamp =
        partmodel_spawn(&t, LAMP_LIGHT_SETS, LAMP_USER_VALUE, sizeof(LampSwingBlock), ownerTag, list);
    if (lamp == nullptr) return nullptr;
    memcpy(swingOf(lamp), &swing, sizeof swing);

    const LightEffectParams params = {0, LAMP_FOLLOW_BEHAVIOUR, LAMP_LIGHT_TIMER, LAMP_LIGHT_CLASS, 0};
    LightEffect* e = light_createEffect((const u8*)&params, light, sizeof(LampLightData), ownerTag, list);
    if (e == nullptr) return nullptr;
    LampLightData* d = lampLightOf(e);
    d->lamp = lamp;
    d->beam = nullptr;
    d->inverseSize = 1.0f / size;
    // A null beam may be stored, as light_followLamp tests for it and still moves the light.
    d->beam = createBeam(pivot, size, node, ownerTag, list);
    return d->beam;
}

s32 lamp_updateSwing(ModelParticle* lamp) {
    LampSwingBlock* b = swingOf(lamp);
    const float t = game_frameTime;
    // At the rest speed of 0.088 a full swing takes about 71 units of frame time.
    b->phase = math_wrapRadians(b->phase + b->speed * t);
    b->swing = math_sinf(b->phase) * b->amplitude;
    // A push ends on the first update that finds no time left, and its last step is not cut short:
    // with 2 units a frame, 5 goes to 3, 1 and -1, which is three full steps.
    if (b->pushTime > 0.0f) {
        b->speed += t * b->speedRate;
        b->amplitude += t * b->amplitudeRate;
        b->pushTime -= t;
    } else {
        // Settling closes a fixed share of the gap on each update, whatever the frame time; about
        // half of a gap is left after 30 updates.
        b->speed += (b->restSpeed - b->speed) * SETTLE;
        b->amplitude += (b->restAmplitude - b->amplitude) * SETTLE;
    }
    return 1;
}

s32 lamp_buildMatrix(FixedMatrix* matrix, ModelParticle* lamp) {
    FloatMatrix m;
    lampMatrix(lamp, &m);
    mtx_toFixed(&m, matrix);
    return 1;
}

s32 light_followLamp(LightEffect* effect) {
    LampLightData* d = lampLightOf(effect);
    // A lamp or beam that has ended is forgotten before it could be touched.
    if (d->lamp != nullptr && !object_isListed(&d->lamp->head, PARTMODEL_KIND)) d->lamp = nullptr;
    // BEAM_KIND must be the kind the beam was listed under, or a live beam would be dropped here
    // as ended.
    if (d->beam != nullptr && !object_isListed(&d->beam->head, BEAM_KIND)) d->beam = nullptr;
    ModelParticle* lamp = d->lamp;
    // Without the lamp there is no axis to follow, so light and beam both stay where they were.
    if (lamp == nullptr) return 1;
    FloatMatrix m;
    lampMatrix(lamp, &m);
    Vec3f p;
    // The matrix already holds the size, so the local -150 lands 150 * size from the pivot.
    mtx_transformPoint(&m, &p.x, &p.y, &p.z, 0.0f, -LAMP_LENGTH, 0.0f);
    if (effect->light != nullptr) {
        effect->light->x = (s16)(s32)p.x;
        effect->light->y = (s16)(s32)p.y;
        effect->light->z = (s16)(s32)p.z;
    }
    if (d->beam != nullptr) {
        const float* pivot = lamp->t.position;
        // Turns the pivot-to-bottom vector into a unit axis without a square root. At size 2 the
        // vector is 300 long and k is 0.5 / 150 = 1 / 300. This holds while the lamp keeps the
        // height it was created with.
        const float k = d->inverseSize / LAMP_LENGTH;
        const Vec3f axis = {(p.x - pivot[0]) * k, (p.y - pivot[1]) * k, (p.z - pivot[2]) * k};
        const float down = lamp->t.height * BEAM_OFFSET;
        Vec3f& start = d->beam->t.position;
        Vec3f& end = d->beam->t.rotation;
        start = {pivot[0] + axis.x * down, pivot[1] + axis.y * down, pivot[2] + axis.z * down};
        // The start moves down with the size, 130 units from the pivot at size 2, but the beam's
        // length stays 500.
        end = {start.x + axis.x * BEAM_LENGTH, start.y + axis.y * BEAM_LENGTH, start.z + axis.z * BEAM_LENGTH};
    }
    return 1;
}

// Rates are set, not added, so a second push restarts the time but keeps the swing gained so far.
// From rest, 5 units of push widen the swing by about 46 degrees, to 63.6, and raise the speed
// from 0.088 to 0.115.
void lamp_kickSwing(ModelParticle* lamp) {
    LampSwingBlock* b = swingOf(lamp);
    b->amplitudeRate = PUSH_AMPLITUDE_RATE;
    b->pushTime = PUSH_TIME;
    b->speedRate = PUSH_SPEED_RATE;
}
