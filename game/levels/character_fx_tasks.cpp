// Small world effects bound to a character: the aiming ray that marks where a character aims, the band stretched
// between two characters, the arcs that crackle from a character's joint, blood drops from a joint, the marker
// image, and the kind-43 joint burst.

#include "game/core/math_random.h"
#include "game/levels/character_fx_tasks.h"

#include <cstring>

#include "game/characters/character.h"
#include "game/characters/character_fade.h"
#include "game/characters/character_queries.h"
#include "game/collision/collision_ground.h"
#include "game/Effects/ColourFrameBuffer/colourfb.h"
#include "game/objects/fxpresets.h"
#include "game/objects/jointfx.h"
#include "game/objects/spritespray.h"
#include "game/objects/screenimg.h"
#include "game/objects/viewfx.h"
#include "game/objects/curvefx.h"
#include "game/Effects/CutsceneFx/cutscenefx.h"
#include "game/objects/chartasks.h"
#include "game/Effects/Gunfire/spritefx_callbacks.h"
#include "game/characters/character_find.h"
#include "game/characters/character_tint.h"
#include "game/core/dl_cache.h"
#include "game/core/dl_words.h"
#include "game/core/math_trig.h"
#include "game/Effects/Blood/blood.h"
#include "game/Effects/Blood/emitter.h"
#include "game/Effects/Blood/head_wound.h"
#include "game/Effects/Needle/needle.h"
#include "game/Effects/CharacterRibbon/charribbon.h"
#include "game/Effects/FxUtil/fxutil.h"
#include "game/objects/spritefx.h"
#include "game/objects/weapons/projectile_launch.h"
#include "game/objects/weapons/weapon_fire.h"
#include "game/objects/fxcallbacks.h"
#include "game/Effects/GroundSlam/groundslam.h"
#include "game/Effects/TwinBarrel/twinbarrel.h"
#include "game/Effects/JointBand/jointband.h"
#include "game/Effects/ClassHooks/classhooks.h"
#include "game/Effects/Scatter/scatter.h"
#include "game/Effects/ParticleSystem/psys.h"
#include "game/Effects/LevelHooks/levelhooks.h"
#include "game/objects/burst_family.h"
#include "game/levels/eye_effects.h"
#include "game/Effects/PuffStream/puffstream.h"
#include "game/Effects/FlatEffect/flatfx.h"
#include "game/Effects/Light/light.h"
#include "game/Effects/light_effect.h"
#include "game/Effects/fxsprite.h"
#include "game/core/math_convert.h"
#include "game/particles/light_record.h"
#include "game/Effects/RenderPresets/render_presets.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/frontend/sprite.h"
#include "game/levels/arc_chain.h"
#include "game/objects/burst_model.h"
#include "game/objects/weapons/explosion.h"
#include "game/objects/weapons/shot.h"
#include "game/particles/particle.h"
#include "game/core/math_vec.h"
#include "port.h"
#include "game/particles/particle_marks.h"
#include "game/particles/charfire.h"
#include "game/particles/charfx.h"
#include "game/particles/charkind.h"
#include "game/particles/particle_presets.h"
#include "game/sound/sound_effects.h"
#include "port_calltrace.h"
#include "port_fpu.h"
#include "port_ram.h"

namespace {

enum : s32 {
    // The dots get this same number as their life, so they match the timer the ray's task starts
    // with. That task is created with flags 0, while the joint stream and the band pass
    // TASK_FLAG_COUNTDOWN.
    AIM_RAY_TIMER = 300,
    AIM_RAY_OWNER = 255,
    AIM_RAY_LIST = 1,
    AIM_TINT_ALPHA = 127,
    AIM_TINT_MODE = 16,
    AIM_DOT_SPRITE = 100,
    AIM_DOT_HIDDEN = 3,  // the pre-draw hook that draws nothing
    CHARFX49_SOUND_VOLUME = 6350,
    CHARFX49_SOUND_NEAR = 31000,
    CHARFX49_SOUND_FAR = 32000,
    KIND43_EFFECT_LIFE = 50,
    JOINT_STREAM_JOINT = 5,
    JOINT_STREAM_SPRITE = 108,
    JOINT_STREAM_HOOK = 16,
    // Applied to a hit's surface value before the comparison with DEBRIS_SOFT_SURFACE, so the
    // higher bits of that value play no part in the choice.
    DEBRIS_SURFACE_MASK = 0x1F,
    DEBRIS_SOFT_SURFACE = 9,  // a surface of this kind only sparks
    DEBRIS_MODEL = 133,
};

enum : u32 {
    BAND_IMAGE = 42 + 86,  // image 86 counted from entry 42 of the effect images
    BAND_GEOMETRY_SET = 0x200005,
    BAND_GEOMETRY_CLEAR = 0x060600,
    BAND_COMBINE_PRESET = 46,
    BAND_OTHER_HIGH = 0x82CA0,
    BAND_OTHER_LOW = 0x005049F8,
    BAND_VTX = dl_word(DL_OP_VTX, 0x004008),
    BAND_TRI_A = dl_word(DL_OP_TRI1, 0x000204),
    BAND_TRI_B = dl_word(DL_OP_TRI1, 0x000406),
    // Texture s on the band's negative side; the positive side uses 0, so the image spans the
    // band's width once per segment.
    BAND_S_FAR = 0x7C0,
};

}  // namespace

// Fills the handler tables at the indices that the start functions pass to task_create and, for
// the drops, as the spawn hook. The entries must be in place before such a task runs. Storing the
// same pointers again changes nothing, so the start functions can call this each time.
void dbobj_registerCharacterFxTasks() {
    task_updateHandlers[AIM_RAY_UPDATE] = dbobj_updateAimRay;
    task_messageHandlers[AIM_RAY_TASK_KIND] = dbobj_onAimRayMessage;
    task_killHandlers[AIM_RAY_TASK_KIND] = dbobj_killAimRay;
    task_deleteHandlers[AIM_RAY_TASK_KIND] = dbobj_deleteAimRay;
    task_drawHandlers[STRETCH_BAND_DRAW] = dbobj_drawStretchBand;
    task_messageHandlers[STRETCH_BAND_TASK_KIND] = dbobj_onStretchBandMessage;
    task_updateHandlers[CHARFX49_ARCS_UPDATE] = charfx49_updateArcs;
    task_updateHandlers[CHARFX49_SPRITE_UPDATE] = charfx49_updateSprite;
    task_killHandlers[CHARFX49_SPRITE_TASK_KIND] = charfx49_killSpriteTask;
    task_deleteHandlers[CHARFX49_SPRITE_TASK_KIND] = charfx49_deleteSpriteTask;
    task_messageHandlers[CHARFX49_ARCS_TASK_KIND] = charfx49_onArcsMessage;
    task_updateHandlers[JOINT_STREAM_UPDATE] = dbobj_updateJointStream;
    task_messageHandlers[JOINT_STREAM_TASK_KIND] = dbobj_onJointStreamMessage;
    JointPairSpawnTable[JOINT_DROP_SPAWN] = dbobj_spawnBloodDrop;
}

namespace {

void registerTasks() { dbobj_registerCharacterFxTasks(); }


// The joints are one array of matrices. Neither the array pointer nor the index is checked here,
// so a caller tests ch->joints for null first.
const FloatMatrix* jointOf(const Character* ch, s32 joint) { return (const FloatMatrix*)ch->joints + joint; }

// Takes a point given in the joint's own space to world space, so an offset follows the joint as
// the character moves and turns.
Vec3f jointPoint(const Character* ch, s32 joint, const Vec3f& local) {
    Vec3f out;
    mtx_localToWorld(&local, &out, jointOf(ch, joint));
    return out;
}

}  // namespace

// ---- Aim ray ----

namespace {

constexpr float AIM_DOT_SIZE = 1504.0f;

// One of the aim ray's two dots: a still sprite particle that lives as long
// as the ray and is shown or hidden through its pre-draw hook.
Particle* aimDot(u8 r, u8 g, u8 b, const TimedTask* task) {
    ParticleTemplate t;
    memset(&t, 0, sizeof t);
    // As long as the ray's task timer; the dots are killed earlier by dbobj_releaseAimRay if the
    // ray stops first.
    t.life = AIM_RAY_TIMER;
    t.colour1[0] = r, t.colour1[1] = g, t.colour1[2] = b, t.colour1[3] = 255;
    memset(t.colour2, 255, 3);
    t.alpha = 255;
    t.brightness = 255;
    t.sprite = AIM_DOT_SPRITE;
    t.sizeX = t.sizeY = AIM_DOT_SIZE;
    t.flags = PARTICLE_PREDRAW;
    t.behaviourHook = t.deathHook = -1;
    // Starts hidden because the position is still the zero left by the memset; the first update
    // that hits something moves the dot and shows it.
    t.preDrawHook = AIM_DOT_HIDDEN;
    t.viewMask = 255;
    return particle_spawn(&t, 1, 0, task->ownerTag, task->list);
}

// Swaps the pre-draw hook instead of killing and respawning the particle. A null position leaves
// the dot where it was; the dot itself must not be null.
void showDot(void* dot, bool shown, const Vec3f* at) {
    Particle* p = (Particle*)dot;
    p->t.preDrawHook = shown ? (s8)-1 : (s8)AIM_DOT_HIDDEN;
    if (at != nullptr) p->t.position = *at;
}

}  // namespace

// Returns null if no task could be created. The dots are not checked here: either may be null, and
// the update and release code tests for that.
TimedTask* dbobj_startAimRay(Character* ch) {
    registerTasks();
    TimedTask* t = task_create(AIM_RAY_TIMER, -1, AIM_RAY_UPDATE, -1, 0, AIM_RAY_TASK_KIND, sizeof(AimRayTask),
                               AIM_RAY_OWNER, AIM_RAY_LIST);
    if (t == nullptr) return nullptr;
    AimRayTask* a = (AimRayTask*)t->data;
    memset(a, 0, sizeof *a);
    dbobj_bind(&a->ref, ch);
    a->blueGlow = aimDot(0, 0, 255, t);
    a->redGlow = aimDot(255, 0, 0, t);
    return t;
}

// Finds the ray by broadcast, so the caller needs no task pointer: dbobj_onAimRayMessage compares
// the record and id sent here with its own. A null character is not read and sends id 0.
void dbobj_stopAimRay(Character* ch) {
    DbobjGoneData data = {ch, ch != nullptr ? ch->id : (u8)0};
    task_broadcast(&data, AIM_RAY_MSG_STOP);
}

// Casts a ray from the character on each update and shows at most one dot: blue on the world or on
// a character that does not count as a target, red on one that does, and neither if nothing is
// hit. A lost reference sets the timer to -1 before the character is touched.
void dbobj_updateAimRay(TimedTask* task) {
    AimRayTask* a = (AimRayTask*)task->data;
    if (!dbobj_refValid(&a->ref)) {
        task->timer = -1;
        return;
    }
    if (cutscene_running == 1) {  // the dots are hidden and nothing is cast
        // The pointers are tested one by one, since the check that both dots exist comes further
        // down, after the cast.
        if (a->blueGlow != nullptr) showDot(a->blueGlow, false, nullptr);
        if (a->redGlow != nullptr) showDot(a->redGlow, false, nullptr);
        return;
    }
    Character* ch = a->ref.ch;
    Vec3f point, dir;
    character_aimDirection(ch, &point, &dir);
    dir = {dir.x * 0.001f, dir.y * 0.001f, dir.z * 0.001f};
    // The ray starts at the character's position raised by AIM_RAY_LIFT and runs along the
    // direction scaled to a thousandth. The result stays in the task's hit record, which the rest
    // of this method reads.
    character_raycast(ch, &a->hit, 0, 0, ch->posX, ch->posY + AIM_RAY_LIFT, ch->posZ, dir.x, dir.y, dir.z,
                      AIM_RAY_LENGTH, 1, RAY_NO_FILTER, 0, 0);
    // Set once a cast has filled the hit record, and before the test for missing dots, so the flag
    // does not depend on the dots having spawned.
    a->castFlags |= 1;
    // The cases below use both dots without testing them again. With one missing, the hit is still
    // recorded but no dot or tint is changed.
    if (a->blueGlow == nullptr || a->redGlow == nullptr) return;
    if (a->hit.kind == RAYHIT_NONE) {
        showDot(a->blueGlow, false, nullptr);
        showDot(a->redGlow, false, nullptr);
        return;
    }
    const Vec3f* at = &a->hit.point;
    Character* hit = a->hit.character;
    // A character counts as a target only at full alpha in channel 0: at 255 it gets the red dot
    // and the tint, at 254 it is treated like the world and gets the blue dot.
    if (a->hit.kind == RAYHIT_WORLD || hit == nullptr || character_getChannelAlpha(hit, 0) < 255) {
        showDot(a->blueGlow, true, at);
        showDot(a->redGlow, false, at);
        return;
    }
    // Applied again on each update in which the ray rests on the character; there is no step here
    // that takes the tint back when the aim moves away.
    character_setTint(hit, 255, 0, 0, AIM_TINT_ALPHA, 0, AIM_TINT_MODE);
    showDot(a->redGlow, true, at);
    showDot(a->blueGlow, false, at);
}

void dbobj_onAimRayMessage(TimedTask* task, void* data, s32 message) {
    AimRayTask* a = (AimRayTask*)task->data;
    if (message == AIM_RAY_MSG_STOP) {
        const DbobjGoneData* d = (const DbobjGoneData*)data;
        // Either match is enough, the record or the id, so a stop still finds the ray if just one
        // of the two agrees.
        if ((void*)a->ref.ch == d->record || a->ref.id == d->id) object_kill((ObjectHeader*)task);
        return;
    }
    // The reference's fields go in by address so that the shared handler can change them in place.
    task_handleRefMessage(data, message, (void**)&a->ref.ch, &a->ref.id, task);
}

// Gives up what the ray holds outside its task. It reads task->data, so it must run before the
// task goes. Clearing the dot pointers keeps a second call from killing the same particles again.
void dbobj_releaseAimRay(TimedTask* task) {
    AimRayTask* a = (AimRayTask*)task->data;
    if (a->blueGlow != nullptr) object_kill((ObjectHeader*)a->blueGlow);
    if (a->redGlow != nullptr) object_kill((ObjectHeader*)a->redGlow);
    a->blueGlow = a->redGlow = nullptr;
    if (a->ref.ch != nullptr) charfx_removeForEffect(task, a->ref.ch);
}

// The release comes first because the dots can be reached only through the task's data.
// dbobj_deleteAimRay keeps the same order but ends in task_free.
void dbobj_killAimRay(TimedTask* task) {
    dbobj_releaseAimRay(task);
    task_kill(task);
}

void dbobj_deleteAimRay(TimedTask* task) {
    dbobj_releaseAimRay(task);
    task_free(task);
}

// ---- Joint stream ----

TimedTask* dbobj_startJointStream(Character* ch, s32 timer, s32 ownerTag, s32 list) {
    registerTasks();
    TimedTask* t = task_create(timer, -1, JOINT_STREAM_UPDATE, -1, TASK_FLAG_COUNTDOWN, JOINT_STREAM_TASK_KIND,
                               sizeof(JointStreamTask), ownerTag, list);
    if (t == nullptr) return nullptr;
    JointStreamTask* j = (JointStreamTask*)t->data;
    // Leaves the accumulator at 0, so the first particle waits until the updates have added up to
    // more than 1.
    memset(j, 0, sizeof *j);
    dbobj_bind(&j->ref, ch);
    return t;
}

namespace {

constexpr float JOINT_STREAM_DRAG = 0.973034f;

// Spawns one particle near point a that moves along d. Its speed is a fraction of d, 0.078 to
// 0.119 per unit of frame time, so a longer d means a faster stream as well as a different
// direction.
void streamParticle(const Vec3f& a, const Vec3f& d, const TimedTask* task) {
    ParticleTemplate t;
    memset(&t, 0, sizeof t);
    t.geometrySet = 0x00200005;
    t.geometryClear = 0x009F0600;
    t.renderPreset = 0x5103;
    // Gives a life of 20 to 40. The fade and the growth get this same number as their start, so
    // the three must change together.
    const s32 life = 20 + (s32)math_randomBelow(21);
    t.life = (s16)life;
    memset(t.colour1, 255, 4);
    memset(t.colour2, 180, 3);
    t.alpha = (u8)(8 + (s32)math_randomBelow(26));
    t.brightness = 255;
    t.sprite = JOINT_STREAM_SPRITE;
    t.fadeStart = (s16)life;
    // Whole-number division: a life of 20 gives 12 and a life of 40 gives 6, which over the life
    // makes 240 in both cases. The life is at least 20, so there is no division by zero.
    t.fadeRate = (s16)(255 / life);
    t.growStart = (s16)life;
    t.growFactor = 1.022472f;
    t.sizeX = t.sizeY = 148.0f + 70.0f * port_traced_random_float();
    const float speed = 0.078f + 0.041f * port_traced_random_float();
    t.velocity = {d.x * speed, d.y * speed, d.z * speed};
    // Moves the start forward by a random part of one frame's travel, so particles spawned in the
    // same update do not all begin at one point. With a frame time of 2 and a random 0.5 the shift
    // is one whole velocity.
    const float ahead = port_traced_random_float() * game_frameTime;
    t.position = {a.x + t.velocity.x * ahead, a.y + t.velocity.y * ahead, a.z + t.velocity.z * ahead};
    t.gravity = 0.086f + 0.219f * port_traced_random_float();
    // Both mirror bits are cleared first, then each is set by its own random bit, which gives four
    // possible orientations of the same image.
    t.flags = 0x0084CE07 & ~(PARTICLE_MIRROR_X | PARTICLE_MIRROR_Y);
    if (port_traced_random_next() & 1) t.flags |= PARTICLE_MIRROR_Y;
    if (port_traced_random_next() & 1) t.flags |= PARTICLE_MIRROR_X;
    t.primMode = 8, t.envMode = 6;
    t.behaviourHook = JOINT_STREAM_HOOK;
    t.deathHook = t.preDrawHook = -1;
    t.viewMask = 255;
    t.minScreenSize = 1000;
    t.maxScreenSize = 1000.0f;
    particle_spawnWithDrag(&t, JOINT_STREAM_DRAG, task->ownerTag, task->list);
}

}  // namespace

// Turns elapsed frame time into a whole number of particles and keeps the remainder in the
// accumulator, so the rate does not depend on how long a frame takes.
void dbobj_updateJointStream(TimedTask* task) {
    JointStreamTask* j = (JointStreamTask*)task->data;
    if (!dbobj_refValid(&j->ref)) {
        task->timer = -1;
        return;
    }
    Character* ch = j->ref.ch;
    if (ch->joints == nullptr) return;
    // Adds 0.26 to 0.455 per unit of frame time, which makes one particle about every 2.2 to 3.8
    // units.
    j->accumulator += (0.26f + 0.195f * port_traced_random_float()) * game_frameTime;
    // Leaves before the two joint transforms when no particle is due. A sum of exactly 1 is not
    // enough, which agrees with the loop's own test.
    if (!(j->accumulator > 1.0f)) return;
    // Both points lie on the joint's z axis, 64 units apart in its own space, so their difference
    // gives the stream a direction that turns with the joint.
    const Vec3f a = jointPoint(ch, JOINT_STREAM_JOINT, {0.0f, 0.0f, 14.0f});
    const Vec3f b = jointPoint(ch, JOINT_STREAM_JOINT, {0.0f, 0.0f, 78.0f});
    const Vec3f d = {b.x - a.x, b.y - a.y, b.z - a.z};
    // Catches up after a long frame: a sum of 2.3 spawns two particles and carries 0.3 over to the
    // next update.
    while (j->accumulator > 1.0f) {
        streamParticle(a, d, task);
        j->accumulator -= 1.0f;
    }
}

void dbobj_onJointStreamMessage(TimedTask* task, void* data, s32 message) {
    JointStreamTask* j = (JointStreamTask*)task->data;
    task_handleRefMessage(data, message, (void**)&j->ref.ch, &j->ref.id, task);
}

// ---- Stretch band ----

TimedTask* dbobj_startStretchBand(s32 timer, s32 ownerTag, s32 list) {
    registerTasks();
    // The band has a draw handler and no update handler, so dbobj_drawStretchBand also has to
    // check that both characters are still there.
    TimedTask* t = task_create(timer, -1, -1, STRETCH_BAND_DRAW, TASK_FLAG_COUNTDOWN, STRETCH_BAND_TASK_KIND,
                               sizeof(StretchBandTask), ownerTag, list);
    if (t == nullptr) return nullptr;
    StretchBandTask* b = (StretchBandTask*)t->data;
    memset(b, 0, sizeof *b);
    dbobj_bind(&b->a, character_findById(STRETCH_BAND_ID_A));
    dbobj_bind(&b->b, character_findById(STRETCH_BAND_ID_B));
    // Written after the binding, so the task holds the two fixed ids whatever the searches
    // returned; the message handler compares against them.
    b->a.id = STRETCH_BAND_ID_A;
    b->b.id = STRETCH_BAND_ID_B;
    b->halfWidth = 18.0f;
    b->pinchStart = 0.0f;
    b->pinchEnd = 250.0f;
    // This is 1 divided by pinchEnd - pinchStart, so the ramp meets pinchMax exactly at its end:
    // 0.9 * 250 * 0.004 = 0.9. Changing either limit without the slope makes the width jump at
    // that length.
    b->pinchSlope = 0.004f;
    b->pinchMax = 0.9f;
    return t;
}

// Returns how much of its width the band loses in the middle: 0 below pinchStart, then a straight
// ramp, then pinchMax. With the start values a length of 125 gives 0.9 * 125 * 0.004 = 0.45.
float dbobj_stretchBandPinch(const StretchBandTask* b, float length) {
    if (length < b->pinchStart) return 0.0f;
    if (length < b->pinchEnd) return b->pinchMax * (length - b->pinchStart) * b->pinchSlope;
    return b->pinchMax;
}

// Builds the band as a strip of quads turned towards this view's eye. The early exits come before
// the first command is written, so they hand back the list unchanged.
DisplayListCommand* dbobj_drawStretchBand(DisplayListCommand* gfx, TimedTask* task, s32 view) {
    StretchBandTask* b = (StretchBandTask*)task->data;
    DisplayListCommand* start = gfx;
    if (!dbobj_refValid(&b->a) || !dbobj_refValid(&b->b)) {
        task->timer = -1;
        return gfx;
    }
    Character* A = b->a.ch;
    Character* B = b->b.ch;
    if (A->joints == nullptr || B->joints == nullptr) return gfx;
    Vec3f eye;
    if (!dbobj_eye(view, &eye)) return gfx;
    Vec3f p0 = jointPoint(A, 1, {-3.0f, 11.0f, -4.0f});
    Vec3f p1 = jointPoint(B, 1, {0.0f, -5.0f, -7.0f});
    Vec3f d = {p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
    float length = port_sqrtf(d.x * d.x + d.y * d.y + d.z * d.z);
    u8 sync = 1;
    gfx = dl_setGeometryMode(gfx, BAND_GEOMETRY_SET, BAND_GEOMETRY_CLEAR);
    gfx = dbobj_setEffectImage(gfx, BAND_IMAGE, &sync);
    gfx = dl_setEnvColour(gfx, 255, 255, 255, 255, &sync);
    gfx = dl_setPrimColour(gfx, 0, 0, 255, 255, 255, 255, &sync);
    gfx = dl_setCombinePreset(gfx, BAND_COMBINE_PRESET, &sync);
    gfx = dl_setOtherMode(gfx, sprite_paletteMode | BAND_OTHER_HIGH, BAND_OTHER_LOW, &sync);
    Vec3f mid = {p0.x + 0.5f * d.x, p0.y + 0.5f * d.y, p0.z + 0.5f * d.z};
    Vec3f toMid = {mid.x - eye.x, mid.y - eye.y, mid.z - eye.z};
    Vec3f s;
    // The cross product is at right angles to both the band and the line from the eye to its
    // middle, so widening along it turns the flat side to the viewer.
    vec_cross(&d, &toMid, &s);
    float sl = port_sqrtf(s.x * s.x + s.y * s.y + s.z * s.z);
    // The product is zero if the two ends coincide or the eye looks straight along the band. The
    // band then gets no width instead of a division by zero.
    float k = sl != 0.0f ? b->halfWidth / sl : 0.0f;
    s = {s.x * k, s.y * k, s.z * k};
    float pinch = dbobj_stretchBandPinch(b, length);
    Vec3f c[STRETCH_BAND_SEGMENTS + 1];
    float w[STRETCH_BAND_SEGMENTS + 1];
    s16 t[STRETCH_BAND_SEGMENTS + 1];
    // Prepares the shared cross-sections: centre, width factor and texture t. The 0.1, 10 and
    // 204.8 are fitted to ten segments, where t ends at 2048, so they must change with
    // STRETCH_BAND_SEGMENTS.
    for (s32 i = 0; i <= STRETCH_BAND_SEGMENTS; i++) {
        float f = 0.1f * (float)i;
        c[i] = {p0.x + f * d.x, p0.y + f * d.y, p0.z + f * d.z};
        // The sine is 0 at both ends and 1 in the middle, so the ends keep their full width. At a
        // pinch of 0.9 the factor at i = 5 is 0.1, which cuts the half width of 18 to 1.8.
        w[i] = 1.0f - pinch * math_sinf((float)i * MATH_PI / 10.0f);
        t[i] = (s16)(s32)(204.8f * (float)i);
    }
    // Two vertex sets take turns by frame parity, so writing this frame's vertices leaves those
    // used by the previous frame's list untouched.
    GfxInputVertex* v = b->vertices[game_frameParity & 1];
    for (s32 i = 0; i < STRETCH_BAND_SEGMENTS; i++) {
        GfxInputVertex* q = &v[i * 4];
        const struct {
            s32 at;
            float sign;
            s16 s;
        } corner[4] = {{i, 1.0f, 0}, {i, -1.0f, BAND_S_FAR}, {i + 1, -1.0f, BAND_S_FAR}, {i + 1, 1.0f, 0}};
        for (s32 j = 0; j < 4; j++) {
            s32 at = corner[j].at;
            float f = corner[j].sign * w[at];
            // Vertex coordinates are 16-bit whole numbers: the fraction is cut off, and world
            // positions have to fit that range.
            q[j].x = (s16)(s32)(c[at].x + f * s.x);
            q[j].y = (s16)(s32)(c[at].y + f * s.y);
            q[j].z = (s16)(s32)(c[at].z + f * s.z);
            q[j].flag = 0;
            q[j].s = corner[j].s;
            q[j].t = t[at];
            q[j].c[0] = 255, q[j].c[1] = 0, q[j].c[2] = 0, q[j].c[3] = 255;
        }
        gfx = dl_emit(gfx, BAND_VTX, (u32)(uintptr_t)q);
        gfx = dl_emit(gfx, BAND_TRI_A, 0);
        gfx = dl_emit(gfx, BAND_TRI_B, 0);
        // Returning the start drops the whole band, including the state commands already written,
        // because the next writer continues from there. A half-drawn band is not kept.
        if (dbobj_overBudget(gfx)) return start;
    }
    return gfx;
}

void dbobj_onStretchBandMessage(TimedTask* task, void* data, s32 message) {
    StretchBandTask* b = (StretchBandTask*)task->data;
    if (message == DBOBJ_MSG_SWAPPED) {
        // Each reference follows its own record.
        dbobj_refMessage(&b->a, data, message, DBOBJ_NO_SIDE);
        dbobj_refMessage(&b->b, data, message, DBOBJ_NO_SIDE);
    } else if (message == DBOBJ_MSG_GONE) {
        const DbobjGoneData* d = (const DbobjGoneData*)data;
        // The band needs both ends, so the loss of either character ends it, whether it is
        // recognised by record or by id.
        if ((void*)b->a.ch == d->record || (void*)b->b.ch == d->record || b->a.id == d->id || b->b.id == d->id)
            object_kill((ObjectHeader*)task);
    }
}

// ---- Character effect 49: arcs from joint 0 ----

void charfx49_updateArcs(TimedTask* task) {
    CharacterRef* ref = (CharacterRef*)task->data;
    // The wait until the next burst, stored in the task's own data at bytes 6 and 7 and counted in
    // frame ticks.
    s16* countdown = (s16*)(task->data + 6);
    if (!dbobj_refValid(ref)) {
        task->timer = -1;
        return;
    }
    Character* ch = ref->ch;
    // Returns before the countdown is lowered, so the wait stands still while the part is hidden
    // and goes on from the same value afterwards.
    if (ch->joints == nullptr || (ch->hiddenParts & 1)) return;
    *countdown = (s16)(*countdown - (s32)game_frameTicks);
    // Fires only below zero. A countdown of 90 at 2 ticks a frame reaches 0 after 45 frames and
    // fires on the 46th; the last line of the method then sets a new wait of 90 to 180.
    if (*countdown >= 0) return;
    sound_playAt(CHARFX49_SOUND, CHARFX49_SOUND_VOLUME, 0, 0, 0, (s32)ch->posX, (s32)ch->posY, (s32)ch->posZ,
                 CHARFX49_SOUND_NEAR, CHARFX49_SOUND_FAR);
    // Two or three arcs per burst, with one sound and one light shared between them.
    s32 n = 2 + (s32)(port_traced_random_next() & 1);
    const Vec3f local = {0.0f, 465.0f, -102.0f};
    Vec3f p = jointPoint(ch, 0, local);
    u8 params[6] = {3, 255, 0, 0, 0, 0};
    s16 timer = (s16)(10 + (s32)math_randomBelow(9));
    // The timer, 10 to 18, takes up bytes 2 and 3 of the parameter block; memcpy writes it there
    // without relying on the byte array's alignment.
    memcpy(params + 2, &timer, 2);
    const s32 at[3] = {(s32)p.x, (s32)p.y, (s32)p.z};
    light_create(params, at, 60 + (s32)math_randomBelow(61), 255, 255, 255, 255, 0, 0, task->ownerTag, task->list);
    for (s32 i = 0; i < n; i++) {
        ArcParams look;
        memset(&look, 0, sizeof look);
        s32 yaw = (s32)(port_traced_random_next() & 0xFF);
        // Gives -50 to -8, so the pitch is negative for each arc, while the yaw above covers all
        // 256 values.
        s32 pitch = (s32)math_randomBelow(43) - 50;
        s32 life = 5 + (s32)math_randomBelow(18);
        look.count = 4;
        look.regenMin = 0;
        look.regenRange = 2;
        look.colour[0] = 160;
        look.colour[1] = 160;
        look.colour[2] = 255;
        look.colour[3] = (u8)(155 + (s32)math_randomBelow(101));
        look.jitter = 27.0f;
        look.width = 20.0f + 16.0f * port_traced_random_float();
        // Passes the joint and the local point, not the world point p that the light uses, so the
        // arc's start is given in the joint's space.
        dbobj_arcFromJoint(ch, &local, 0, yaw, pitch, life, &look, task->ownerTag, task->list);
    }
    *countdown = (s16)(90 + (s32)math_randomBelow(91));
}

void charfx49_onArcsMessage(TimedTask* task, void* data, s32 message) {
    CharacterRef* ref = (CharacterRef*)task->data;
    task_handleRefMessage(data, message, (void**)&ref->ch, &ref->id, task);
}

// ---- Joint drops ----

void dbobj_startJointDrops(Character* ch, s32 value) {
    if (ch == nullptr) return;
    // Needed before the emitter is made, because p.spawnHook below is an index into
    // JointPairSpawnTable and this call fills that entry.
    registerTasks();
    JointPairParams p;
    memset(&p, 0, sizeof p);
    p.followedId = ch->id;
    p.character = ch;
    p.joint = 3;
    // The two points span a short line in the space of joint 3, with pointA on the joint's origin.
    p.pointA = {0.0f, 0.0f, 0.0f};
    p.pointB = {0.0f, 4.7f, 8.5f};
    p.flags = JOINT_PAIR_TIMED;
    p.period = 40;
    p.pause = 16;
    p.lifetime = (s16)value;
    p.restartHook = 5;
    p.spawnHook = JOINT_DROP_SPAWN;
    p.rateHook = -1;
    p.rate = 1.0f;
    p.behaviourHook = -1;
    emitter_createJointPair(&p, 0);
}

// The spawn hook named by dbobj_startJointDrops. It lets blood_dropParameters work out the drop,
// enlarges it by a random factor and decides whether it will meet the ground before spawning the
// sprite.
void dbobj_spawnBloodDrop(Vec3f* a, Vec3f* b, Vec3f* velocityA, Vec3f* velocityB, JointPairEmitter* e, float t) {
    Vec3f position, velocity, second;
    float size1 = 0.0f, size2 = 0.0f;
    s16 life = 0;
    u8 colour = 0;
    blood_dropParameters(a, b, velocityA, velocityB, t, e, &position, &velocity, &second, &size1, &life, &colour,
                         &size2);
    // Makes the drop one to three times the size that blood_dropParameters returned.
    size2 *= 1.0f + 2.0f * port_traced_random_float();
    GroundHit ground;
    memset(&ground, 0, sizeof ground);
    s32 onGround = 0, secondFlag = 0;
    // About 60 percent of the drops get the character's ground, provided the emitter has a
    // character. Half of those also set the second flag, so about 30 percent of drops carry both.
    if (port_traced_random_float() < 0.6f && e->p.character != nullptr) {
        collision_loadCharacterGround(&ground, e->p.character);
        onGround = 1;
        secondFlag = port_traced_random_float() < 0.5f ? 1 : 0;
    } else {
        // A height far below stands in for the ground here, and onGround stays 0, so such a drop
        // is not tied to the character's floor.
        ground.height = -10000.0f;
    }
    // The first size is the drop's gravity, the second its size.
    particle_spawnSprite(&position, &second, 1, life, size1, size2, 0.45f, 0.45f, colour, onGround, 1, &ground, 1,
                         secondFlag, e->head.ownerTag, e->head.list);
}

// ---- Marker ----

// The four marker images are game data not loaded here: the block names none.
GAME_BSS2 const void* dbobj_markerImages[4];

// Fills the 60-byte marker block by byte offset. The fields not written stay zero from the memset,
// so the buffer must be at least 60 bytes.
void dbobj_markerBlock(u8* block, s32 a, s32 b, s32 c, s32 type) {
    memset(block, 0, 60);
    // Types 0 to 2 have their own image; a negative type or one above 2 takes the fourth, which
    // keeps the index inside the table.
    const void* image = dbobj_markerImages[type >= 0 && type < 3 ? type : 3];
    u32 imageWord = (u32)(uintptr_t)image;
    memcpy(block + 0, &imageWord, 4);
    // Here a is the fade-in, b the hold and c the fade-out, stored as hold, fade-in, total,
    // fade-out. Times of 10, 60 and 20 give 60, 10, 90, 20.
    const s16 times[4] = {(s16)b, (s16)a, (s16)(a + b + c), (s16)c};
    memcpy(block + 8, times, 8);
    const u32 w16 = 10000;
    memcpy(block + 16, &w16, 4);
    const s16 h20[3] = {(s16)(a + b + c), 0, 0};
    memcpy(block + 20, h20, 6);
    const float f28[2] = {146.0f, 100.0f};
    memcpy(block + 28, f28, 8);
    const s16 scale[2] = {(s16)(type == 0 ? 0x1000 : 0), (s16)(type == 0 ? 0x1000 : 0)};
    memcpy(block + 40, scale, 4);
    // The default position, kept by type 1 and by types outside the table; types 0 and 2 replace
    // it below.
    s16 at[2] = {270, 124};
    if (type == 0) at[0] = 160, at[1] = 192;
    if (type == 2) at[0] = 240, at[1] = 186;
    memcpy(block + 44, at, 4);
    block[48] = type == 0 ? 10 : 9;
    block[49] = 1;
    const s16 h50[2] = {-1, 255};
    memcpy(block + 50, h50, 4);
    block[54] = type == 0 ? 24 : 8;
    block[55] = 17;
    block[56] = 0;
    block[57] = type == 0 ? 32 : 16;
}

void dbobj_showMarker(s32 fadeIn, s32 hold, s32 fadeOut, s32 type) {
    u8 block[60];
    dbobj_markerBlock(block, fadeIn, hold, fadeOut, type);
    fxk94_createSimple(block);
}

// ---- Shot impact debris ----

void dbobj_shotImpactDebris(FxSprite* s) {
    // The sprite's extra bytes are read as a ShotTracer without a check, so this may be called
    // only for a sprite that carries one.
    const ShotTracer* tr = (const ShotTracer*)s->extra;
    const RayHit& hit = tr->hit;
    const s32 ownerTag = s->head.ownerTag, list = s->head.list;
    const s32 alpha = 200 + (s32)math_randomBelow(56);
    const s32 life = 50 + (s32)math_randomBelow(81);
    const float size = 15.0f + 25.0f * port_traced_random_float();
    // The mark is placed on the struck triangle before the surface is looked at, so soft and hard
    // surfaces both get it.
    blood_spawnQuad(alpha, hit.triangle, &hit.point, life, size, 1, 1, hit.surface, ownerTag, list);
    if ((hit.surface & DEBRIS_SURFACE_MASK) == DEBRIS_SOFT_SURFACE) {
        // A soft surface sparks in 40 percent of hits against 10 percent for the others, and the
        // return below keeps model debris away from it.
        if (port_traced_random_float() < 0.4f) burst_presetSparkFlash(&hit.point, ownerTag, list);
        return;
    }
    if (port_traced_random_float() < 0.1f) burst_presetSparkFlash(&hit.point, ownerTag, list);
    if (!(port_traced_random_float() < 0.4f)) return;
    BurstPolygonModelParams p;
    memset(&p, 0, sizeof p);
    p.countMin = 1, p.countRange = 3;
    p.origin[0] = hit.point.x, p.origin[1] = hit.point.y, p.origin[2] = hit.point.z;
    // The shot's direction reversed, so the debris faces back towards where the shot came from.
    p.facing[0] = -hit.direction.x, p.facing[1] = -hit.direction.y, p.facing[2] = -hit.direction.z;
    memcpy(p.triangle, hit.triangle, sizeof p.triangle);
    p.discRadius = 614.0f;
    p.speedMin = 0.009f, p.speedRange = 0.01f;
    p.gravityMin = -0.904f, p.gravityRange = 0.395f;
    p.lifeMin = 15, p.lifeRange = 15;
    p.sizeMin = 0.06f, p.sizeRange = 0.142f;
    p.spin = 25.777f;
    // The two arrays run in parallel, and the count of 1 passed to the burst must equal their
    // length.
    static const s32 models[1] = {DEBRIS_MODEL};
    static const float scales[1] = {0.1f};
    burst_modelParticlesOnPolygon(&p, models, scales, 1, ownerTag, list);
}

// ---- Kind 43 ----

s32 dbobj_kind43EffectChooser() { return KIND43_EFFECT; }

// Gives the world position of an event on the character. Types 3 to 6 pick a row by type - 3: type
// 4 takes joint 21 with the offset -4, 0, 35. The joints must exist, as there is no check here.
s32 dbobj_kind43EventPoint(Vec3f* out, Character* ch, s32 type) {
    struct Row {
        s32 joint;
        float x, z;
    };
    static const Row rows[4] = {{18, -7.0f, 30.0f}, {21, -4.0f, 35.0f}, {15, 5.0f, 20.0f}, {24, 5.0f, 31.0f}};
    // Another type uses joint 0 at its origin.
    Row r = type >= 3 && type <= 6 ? rows[type - 3] : Row{0, 0.0f, 0.0f};
    mtx_transformPoint(jointOf(ch, r.joint), &out->x, &out->y, &out->z, r.x, 0.0f, r.z);
    return 1;
}

void dbobj_kind43JointBurst(Character* ch, s32 type, s32) {
    if (ch == nullptr || ch->joints == nullptr) return;
    Vec3f p;
    dbobj_kind43EventPoint(&p, ch, type);
    fx_createKind6(30, 15, 7, p.x, p.y, p.z, 0.1f, 0.03f);
    // Uses the joint's x and z but the character's floor height plus 4, so this effect lies just
    // above the floor under the joint while the burst stays at the joint.
    flatfx_create(-1, (s32)p.x, (s32)(ch->floorY + 4.0f), (s32)p.z, 4, KIND43_EFFECT_LIFE, 0, 255, 0);
}

// ---- Character effect 49: the sprite along joint 0 and its light ----

enum : s32 {
    CHARFX49_LIGHT_OFF = 1,
    CHARFX49_SPRITE_VISIBLE = 0x1,
};
constexpr float CHARFX49_HALF_WIDTH = 4.0f, CHARFX49_HALF_HEIGHT = 8.0f;

// Keeps the sprite and the light on joint 0 while that part is visible. Either one may be missing,
// so each is tested separately and the other still works.
void charfx49_updateSprite(TimedTask* task) {
    Charfx49SpriteTask* d = (Charfx49SpriteTask*)task->data;
    if (!dbobj_refValid(&d->ref)) {
        task->timer = -1;
        return;
    }
    Character* ch = d->ref.ch;
    // Two steps can fail: the task may have no light effect, and the effect may have no light.
    // Both end as null here.
    Light* light = d->light != nullptr ? d->light->light : nullptr;
    if (ch->joints == nullptr || (ch->hiddenParts & 1)) {
        // Hiding clears the visible bit and switches the light off but keeps both objects, so they
        // come back as soon as the part is shown again.
        if (d->sprite != nullptr) d->sprite->state &= ~(u32)CHARFX49_SPRITE_VISIBLE;
        if (light != nullptr) light->off = CHARFX49_LIGHT_OFF;
    } else {
        const Vec3f head = jointPoint(ch, 0, {0.0f, -55.0f, 0.0f});
        const Vec3f tail = jointPoint(ch, 0, {0.0f, -115.0f, 0.0f});
        if (d->sprite != nullptr) {
            d->sprite->state |= CHARFX49_SPRITE_VISIBLE;
            d->sprite->t.position = head;
            // The rotation field carries a world position here: the sprite's far end, 60 units
            // further down the joint's y axis than its start.
            d->sprite->t.rotation = tail;
        }
        if (light != nullptr) {
            light->off = 0;
            light->x = (s16)math_truncToInt(head.x);
            light->y = (s16)math_truncToInt(head.y);
            light->z = (s16)math_truncToInt(head.z);
        }
    }
    if (d->sprite != nullptr) {
        d->sprite->t.halfWidth = CHARFX49_HALF_WIDTH;
        d->sprite->t.halfHeight = CHARFX49_HALF_HEIGHT;
    }
}

// Kills the sprite and the light while the task's data still exists, then clears the pointers so
// that a repeated release finds nothing to kill.
void charfx49_releaseSprite(TimedTask* task) {
    Charfx49SpriteTask* d = (Charfx49SpriteTask*)task->data;
    if (d->sprite != nullptr) object_kill(&d->sprite->head);
    if (d->light != nullptr) object_kill(&d->light->head);
    d->sprite = nullptr;
    d->light = nullptr;
}

void charfx49_killSpriteTask(TimedTask* task) {
    charfx49_releaseSprite(task);
    task_kill(task);
}

void charfx49_deleteSpriteTask(TimedTask* task) {
    charfx49_releaseSprite(task);
    task_free(task);
}

// The task forgets a sprite that goes by itself.
static void charfx49_forgetSprite(ObjectHeader* sprite) {
    // The sprite's extra bytes begin with a pointer to the task that owns it, which may be null.
    // Clearing the task's pointer keeps its later updates and release from using a sprite that is
    // gone; the light is left alone.
    TimedTask* task = *(TimedTask**)((FxSprite*)sprite)->extra;
    if (task != nullptr) ((Charfx49SpriteTask*)task->data)->sprite = nullptr;
}

// The link to the task is stored in the sprite, so it has to be followed before fxsprite_kill.
// charfx49_onSpriteDelete keeps the same order for fxsprite_delete.
void charfx49_onSpriteKill(ObjectHeader* sprite) {
    charfx49_forgetSprite(sprite);
    fxsprite_kill(sprite);
}

void charfx49_onSpriteDelete(ObjectHeader* sprite) {
    charfx49_forgetSprite(sprite);
    fxsprite_delete(sprite);
}
