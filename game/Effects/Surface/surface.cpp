// The liquid surface effects and the character action effects. See surface.h.
#include "game/Effects/Surface/surface.h"

#include <cstring>

#include "game/Effects/Bubbles/bubbles.h"
#include "game/Effects/Footstep/footstep.h"
#include "game/Effects/ParticleSystem/psys.h"
#include "game/Effects/PresetBurst/burst.h"
#include "game/Effects/StateWatch/statewatch.h"
#include "game/Effects/CharacterRibbon/charribbon.h"
#include "game/Effects/FxUtil/fxutil.h"
#include "game/core/math_random.h"
#include "game/objects/spritefx.h"
#include "game/objects/weapons/projectile_launch.h"
#include "game/objects/weapons/weapon_fire.h"
#include "game/objects/fxcallbacks.h"
#include "game/Effects/GroundSlam/groundslam.h"
#include "game/Effects/TwinBarrel/twinbarrel.h"
#include "game/Effects/JointBand/jointband.h"
#include "game/Effects/ClassHooks/classhooks.h"
#include "game/Effects/Scatter/scatter.h"
#include "game/Effects/LevelHooks/levelhooks.h"
#include "game/levels/eye_effects.h"
#include "game/Effects/PuffStream/puffstream.h"
#include "game/core/math_vec.h"
#include "game/Effects/Fountain/fountain.h"
#include "game/Effects/TextureScroll/texscroll.h"
#include "game/objects/rope.h"
#include "game/objects/viewfx.h"
#include "game/objects/tremor.h"
#include "game/objects/trackers.h"
#include "game/characters/character.h"
#include "game/collision/collision_ground.h"
#include "game/core/geometry.h"
#include "game/core/math_trig.h"
#include "game/core/timed_task.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/flow/message.h"
#include "game/core/math_vec.h"
#include "game/objects/burst_family.h"
#include "game/objects/burst_model.h"
#include "game/objects/partmodel.h"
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
#include "game/objects/weapons/explosion.h"
#include "game/objects/quad.h"
#include "port.h"
#include "game/particles/lighting.h"
#include "game/particles/particle.h"
#include "game/particles/particle_presets.h"
#include "game/core/math_vec.h"
#include "game/particles/particle_marks.h"
#include "game/player/player_record.h"
#include "game/sound/sound_character.h"
#include "game/sound/sound_effects.h"
#include "port_calltrace.h"

namespace {

// Provides hooks that a state watch runs for a character in liquid, and separate effects started
// on characters. The splash hooks search for ground below the character's surface point and put a
// burst there. The bubble hooks create a stream and an emitter, then renew them by setting a byte
// that the behaviour row reads and clears, so an effect that is no longer renewed reports 0. Watch
// and effect point at each other, and whichever goes first must clear the other's pointer. The
// sparkle and drop tasks add up fractions of a particle over frame time and stop when their
// character is gone.
enum : s32 {
    SOUND_SPLASH_SMALL = 17,
    SOUND_SPLASH_BIG = 8,
    VOLUME_SMALL = 21000,
    VOLUME_BIG = 27000,
    PRESET_FALL = 1,
    PRESET_SPECIAL = 2,
    PRESET_WALK = 3,
    PRESET_DRIP = 4,
    HEAD_JOINT = 15,
    MOUTH_JOINT = 1,
    STREAM_PERIOD = 60,
    STREAM_PAUSE = 60,
    STREAM_LIFETIME = 300,
    STREAM_RESTART_ROW = 1,
    STREAM_SPAWN_ROW = 0,
    STREAM_RATE_ROW = 1,
    STREAM_CLASS = 1,
    STREAM_BEHAVIOUR_ROW = 0,
    STREAM_SOUND_A = 10,
    STREAM_SOUND_B = 11,
    STREAM_SOUND_VOLUME = 22000,
    STREAM_SOUND_NEAR = 500,
    STREAM_SOUND_FAR = 2500,
    BUBBLES_LIFETIME = 300,
    BUBBLES_SPAWN_KIND = 3,
    BUBBLES_BEHAVIOUR = 0,
    BUBBLES_CLASS = 1,
    PUFF_LIFETIME = 30,
    PUFF_SPAWN_KIND = 2,
    WET_FOOTPRINTS = 4,
    DRIP_KIND_LAST = 4,
    DRIP_KIND_ALT = 150,
    DRIP_LIFE = 300,
    DRIP_TYPE_ALT = 3,
    NO_PLAYER = 255,
    ANGLE_SHIFT = 16,
    QUARTER_TURN = 64,
    PUFF_QUAD_SIZE = 40,
    PUFF_PRESET = 16,
    SPARKLE_TIMER = 60,
    SPARKLE_PICKER = 26,
    ZONE_RULE_ZONE = 0x402C,
    ZONE_RULE_ASK = 6,
    ZONE_RULE_ABOUT = 0x2000,
    ZONE_RULE_FLAG = 0x10,
};

// Liquid heights at or below this value mean that there is no surface to use, and surface_point
// falls back on the character's own position.
constexpr float NO_SURFACE_ABOVE = -9500.0f;
constexpr float SURFACE_RISE = 100.0f;
constexpr float BODY_RISE = 150.0f;
constexpr float SPLASH_DEPTH = 300.0f;
constexpr float PUFF_RISE = 50.0f;
constexpr float PUFF_DEPTH = 100.0f;

Character* characterOf(StateWatch* w) { return w->character; }

// Searches the props and the map below the surface point and keeps the
// height found in the watch's hook data.
bool splashGround(StateWatch* w, GroundHit* ground, Vec3f* at) {
    // The search starts above the liquid and reaches 300 down. With the surface at 200 it runs
    // from 300 to 0.
    Vec3f from = surface_point(w->character);
    memset(ground, 0, sizeof *ground);
    // On failure the stored ground height keeps its old value and the output point is not written,
    // so callers must test the result.
    if (!collision_findPropGround(&from, 0, ground, from.y - SPLASH_DEPTH)) return false;
    w->hooks.groundHeight = ground->height;
    *at = {from.x, ground->height, from.z};
    return true;
}

// The splash of `preset` and, when `sound` is not 0, the sound on the
// character; both only where ground was found.
void splash(StateWatch* w, s32 preset, s32 sound, s32 volume) {
    GroundHit ground;
    Vec3f at;
    if (!splashGround(w, &ground, &at)) return;
    // The burst takes the watch's owner tag and list, so it is grouped with the watch rather than
    // left unowned.
    fx_spawnPresetBurst(&at, &ground, preset, w->head.ownerTag, w->head.list);
    if (sound != 0) sound_playSizedOnCharacter(0, sound, volume, 0, 0, characterOf(w));
}

void tellJointEffects(StateWatch* w) {
    object_sendAboutToKind(SURFACE_JOINT_EFFECTS_KIND, characterOf(w), SURFACE_MSG_SPLASH);
}

// The bubble puff of the dives: a short timed emitter at joint 1.
void bubblePuff(StateWatch* w) {
    // The puff is optional for each watch; without this flag the dive hooks make just their
    // splash.
    if (!(w->hooks.flags & WATCH_HOOK_BUBBLE_PUFF)) return;
    surface_registerRows();
    Character* ch = characterOf(w);
    EmitterParams p;
    memset(&p, 0, sizeof p);
    p.followedId = ch->id;
    p.followed = ch;
    p.joint = MOUTH_JOINT;
    p.size = 25.0f;
    p.rate = 1.2124f;
    p.lifetime = PUFF_LIFETIME;
    // The timed flag with a lifetime of 30 ends the puff, so nothing has to renew it and the watch
    // keeps no pointer to it.
    p.flags = EMITTER_AT_JOINT | EMITTER_TIMED | EMITTER_NO_PREVIOUS;
    p.spawnKind = PUFF_SPAWN_KIND;
    p.behaviour = -1;
    // Class 0 and not BUBBLES_CLASS: that class's kill and delete handlers read owner bytes, and
    // this emitter is created with no extra bytes.
    p.emitterClass = 0;
    emitter_create(&p, 0, w->head.ownerTag, w->head.list);
}

template <typename T>
T* ownerBytes(ObjectHeader* e, u32 extraOffset) {
    return (T*)((u8*)e + extraOffset);
}

// Reads and clears in one step. A renewal is good for one check: if no hook sets the byte again
// before the next one, that check returns 0.
s32 takeKeepAlive(u8* keep) {
    s32 kept = *keep;
    *keep = 0;
    return kept;
}

}  // namespace

// The rows of the emitter tables that the bubbles of this file use; set
// before the first emitter of theirs is made.
void surface_registerRows() {
    // Repeated calls store the same pointers, so creators call this without a first-time test. The
    // row numbers must agree with the class and hook fields that surface_keepBubbling fills in.
    EmitterKillTable[BUBBLES_CLASS] = surface_bubbleEmitterKill;
    EmitterDeleteTable[BUBBLES_CLASS] = surface_bubbleEmitterDelete;
    JointPairRestartTable[STREAM_RESTART_ROW] = surface_bubbleStreamRestart;
    JointPairRateTable[STREAM_RATE_ROW] = surface_bubbleStreamRate;
    JointPairBehaviourTable[STREAM_BEHAVIOUR_ROW] = surface_bubbleStreamKeep;
    JointPairKillTable[STREAM_CLASS] = surface_bubbleStreamKill;
    JointPairDeleteTable[STREAM_CLASS] = surface_bubbleStreamDelete;
}

Vec3f surface_point(const Character* ch) {
    // A surface at 40 gives 140; with no surface, a character at height 10 gives 160.
    float y = ch->liquidSurfaceY > NO_SURFACE_ABOVE ? ch->liquidSurfaceY + SURFACE_RISE : ch->posY + BODY_RISE;
    return {ch->posX, y, ch->posZ};
}

// ---- Watch hooks ----

void surface_splashWalkShallow(StateWatch* w) { splash(w, PRESET_WALK, 0, 0); }

// Unlike the shallow walk, this one also notifies the character's joint effects and plays the
// small splash sound.
void surface_splashWalkDeep(StateWatch* w) {
    tellJointEffects(w);
    splash(w, PRESET_WALK, SOUND_SPLASH_SMALL, VOLUME_SMALL);
}

void surface_splashFallShallow(StateWatch* w) { splash(w, PRESET_FALL, SOUND_SPLASH_SMALL, VOLUME_SMALL); }

void surface_splashFallDeep(StateWatch* w) {
    // The behaviour record's no-splash byte is kept in no field of the
    // record; it reads as clear.
    tellJointEffects(w);
    splash(w, PRESET_FALL, SOUND_SPLASH_BIG, VOLUME_BIG);
    // The puff does not depend on the ground search, so it can appear even where the splash found
    // nothing to land on.
    bubblePuff(w);
}

void surface_splashSpecialShallow(StateWatch* w) { splash(w, PRESET_SPECIAL, SOUND_SPLASH_SMALL, VOLUME_SMALL); }

void surface_splashSpecialDeep(StateWatch* w) {
    tellJointEffects(w);
    splash(w, PRESET_SPECIAL, SOUND_SPLASH_BIG, VOLUME_BIG);
    bubblePuff(w);
}

// Sound 0 makes this a silent burst.
void surface_drip(StateWatch* w) { splash(w, PRESET_DRIP, 0, 0); }

void surface_onMoveAtSurface(StateWatch* w) {
    Character* ch = characterOf(w);
    // Pairs the pointer with the id so receivers can check that they hold the same character. The
    // record is on the stack and must not be kept past the call.
    ObjectAboutData about = {ch, ch->id};
    psys_sendMessage(&about, SURFACE_MSG_SURFACED);
    task_broadcast(&about, SURFACE_MSG_SURFACED);
    surface_startEffect(w);
}

void surface_onStopAtSurface(StateWatch* w) { statewatch_releaseHookObjects(w); }

// Keeps two independent effects going, a stream at joint 15 and an emitter at joint 1. The first
// call creates them and later calls renew them. If a creation fails, its hook pointer stays null
// and the next call tries again.
void surface_keepBubbling(StateWatch* w) {
    Character* ch = characterOf(w);
    surface_registerRows();
    if (w->hooks.bubbleStream == nullptr) {
        JointPairParams p;
        memset(&p, 0, sizeof p);
        p.followedId = ch->id;
        p.character = ch;
        p.joint = HEAD_JOINT;
        p.pointA = {-11.0f, -2.0f, 8.0f};
        p.pointB = {-11.0f, -2.0f, 20.0f};
        p.flags = 0;
        p.period = STREAM_PERIOD;
        p.pause = STREAM_PAUSE;
        p.lifetime = STREAM_LIFETIME;
        p.restartHook = STREAM_RESTART_ROW;
        p.spawnHook = STREAM_SPAWN_ROW;
        p.rateHook = STREAM_RATE_ROW;
        p.rate = 0.5f;
        p.jointPairClass = STREAM_CLASS;
        p.behaviourHook = STREAM_BEHAVIOUR_ROW;
        p.sound = 0;
        JointPairEmitter* e = emitter_createJointPair(&p, SURFACE_STREAM_EXTRA);
        if (e != nullptr) {
            SurfaceStreamBytes* b = (SurfaceStreamBytes*)e->extra;
            memset(b, 0, sizeof *b);
            // The back pointer lets the stream clear the watch's hook when it is killed or
            // deleted.
            b->watch = w;
            // Starts set, so the first check after creation passes before any renewal.
            b->keepAlive = 1;
            b->phase = 0;
            // The top byte of the 24-bit phase is the angle, so each tick adds about 1.07 of 256
            // steps and a full cycle takes about 240 ticks.
            b->phaseStep = 0x11111;
            b->base = 0.2f;
            b->amplitude = 0.3f;
            w->hooks.bubbleStream = e;
        }
    } else {
        ((SurfaceStreamBytes*)((JointPairEmitter*)w->hooks.bubbleStream)->extra)->keepAlive = 1;
    }
    // An emitter that already exists needs no more than its renewal; the rest of the function
    // creates one.
    if (w->hooks.bubbleEmitter != nullptr) {
        ((EmitterOwnerBytes*)((Emitter*)w->hooks.bubbleEmitter)->extra)->keepAlive = 1;
        return;
    }
    EmitterParams p;
    memset(&p, 0, sizeof p);
    p.followedId = ch->id;
    p.followed = ch;
    p.joint = MOUTH_JOINT;
    p.size = 25.0f;
    p.rate = 0.265f;
    p.lifetime = BUBBLES_LIFETIME;
    p.flags = EMITTER_AT_JOINT | EMITTER_NO_PREVIOUS;
    p.spawnKind = BUBBLES_SPAWN_KIND;
    p.behaviour = BUBBLES_BEHAVIOUR;
    p.emitterClass = BUBBLES_CLASS;
    Emitter* e = emitter_create(&p, SURFACE_EMITTER_EXTRA, OBJECT_NO_OWNER, 0);
    if (e == nullptr) return;
    EmitterOwnerBytes* b = (EmitterOwnerBytes*)e->extra;
    b->owner = w;
    b->keepAlive = 1;
    b->spare = 0;
    // Sound 0 stands for none, and the cleanup stops a sound only when this is not 0.
    b->sound = 0;
    // The liquid height is taken once, at creation; bubbles spawned later use this value even if
    // the surface has moved since.
    b->floorHeight = ch->liquidSurfaceY;
    w->hooks.bubbleEmitter = e;
}

void surface_keepRipple(StateWatch* w) {
    // An existing ripple is renewed without a new ground search, so the watch's stored ground
    // height is not refreshed on this path.
    if (w->hooks.ripple != nullptr) {
        ((SurfaceRippleBytes*)((Quad*)w->hooks.ripple)->extra)->keep = 1;
        return;
    }
    GroundHit ground;
    Vec3f at;
    if (!splashGround(w, &ground, &at)) return;
    // A new ripple (quad update 7, expiry 1) needs the ripple quad's template,
    // its colour table and its wander values, which are not known.
    port_left_out("surface_rippleQuad");
}

void surface_startEffect(StateWatch*) { port_left_out("surface_startEffect"); }
void statewatch_releaseHookObjects(StateWatch*) { port_left_out("statewatch_releaseHookObjects"); }

s32 surface_rippleEnd(Quad* q) {
    SurfaceRippleBytes* b = (SurfaceRippleBytes*)q->extra;
    StateWatch* w = b->watch;
    // The watch may already hold a different ripple, so the hook is cleared only if it still
    // points at this quad.
    if (w != nullptr && w->hooks.ripple == q) w->hooks.ripple = nullptr;
    // The quad can outlast this call; dropping the link keeps it from reaching a watch that may no
    // longer exist.
    b->watch = nullptr;
    q->t.flags |= QUAD_END_AT_LAST;
    quad_setHandlers(q, 0, 0);
    return 0;
}

// Must run before the watch's memory goes. It cuts the links in both directions but kills nothing:
// with no watch to renew them, the bubble effects' next checks return 0.
void surface_releaseWatch(StateWatch* w) {
    if (w->hooks.bubbleStream != nullptr)
        ((SurfaceStreamBytes*)((JointPairEmitter*)w->hooks.bubbleStream)->extra)->watch = nullptr;
    if (w->hooks.bubbleEmitter != nullptr) ((EmitterOwnerBytes*)((Emitter*)w->hooks.bubbleEmitter)->extra)->owner = nullptr;
    if (w->hooks.ripple != nullptr) ((SurfaceRippleBytes*)((Quad*)w->hooks.ripple)->extra)->watch = nullptr;
    // The hooks are cleared last because the lines above reach the effects through them.
    w->hooks.bubbleStream = nullptr;
    w->hooks.bubbleEmitter = nullptr;
    w->hooks.ripple = nullptr;
}

// Uses the walk burst and the small sound, and does not notify the joint effects as the deep
// splashes do.
void surface_splashDive(StateWatch* w) {
    splash(w, PRESET_WALK, SOUND_SPLASH_SMALL, VOLUME_SMALL);
    bubblePuff(w);
}

void surface_startWetFootprints(StateWatch* w) { footstep_startLingeringFor(characterOf(w), 0, WET_FOOTPRINTS); }

void surface_dripJoints(StateWatch* w) {
    Character* ch = characterOf(w);
    // Kinds up to 4 and kind 150 drip; kind 5, for example, returns here.
    if (ch->kind > DRIP_KIND_LAST && ch->kind != DRIP_KIND_ALT) return;
    // The fields are filled by position, so their order must follow the struct. Kind 150 gets type
    // 3, the others type 0.
    JointFxParams p = {ch, ch->id, 0, (s16)DRIP_LIFE, 1, (u8)(ch->kind == DRIP_KIND_ALT ? DRIP_TYPE_ALT : 0), {0, 0}};
    jointfx_create(&p, 0, OBJECT_NO_OWNER, 1);
    // The behaviour record's drip timer (set to 500 for a player) is kept in
    // no field of the record.
}

// ---- The bubble stream (joint-pair emitter) ----

s32 surface_bubbleStreamRestart(JointPairEmitter* e) {
    SurfaceStreamBytes* b = (SurfaceStreamBytes*)e->extra;
    // Each restart begins the rate curve again from its base value.
    b->phase = 0;
    s32 id = (port_traced_random_next() & 1) ? STREAM_SOUND_B : STREAM_SOUND_A;
    // The pitch varies from -600 to 599 so that repeated streams do not sound alike.
    s32 pitch = (s32)math_randomBelow(1200) - 600;
    sound_playAt(id, STREAM_SOUND_VOLUME, pitch, 0, 0, (s32)e->currentA.x, (s32)e->currentA.y, (s32)e->currentA.z,
                 STREAM_SOUND_NEAR, STREAM_SOUND_FAR);
    return 1;
}

float surface_bubbleStreamRate(JointPairEmitter* e) {
    SurfaceStreamBytes* b = (SurfaceStreamBytes*)e->extra;
    // Subtracting a quarter turn makes the cosine a sine. With base 0.2 and amplitude 0.3 the rate
    // starts at 0.2, peaks at 0.5 after about 60 ticks and drops to -0.1 after about 180.
    float value = b->base + b->amplitude * math_cosByteWrapped((s32)(b->phase >> ANGLE_SHIFT) - QUARTER_TURN);
    // The phase advances after the value is computed, and by elapsed ticks, so the curve keeps its
    // pace when the frame rate drops.
    b->phase += game_frameTicks * b->phaseStep;
    return value;
}

s32 surface_bubbleStreamKeep(ObjectHeader* e) {
    return takeKeepAlive(&((SurfaceStreamBytes*)((JointPairEmitter*)e)->extra)->keepAlive);
}

static void surface_forgetStream(ObjectHeader* e) {
    StateWatch* w = ((SurfaceStreamBytes*)((JointPairEmitter*)e)->extra)->watch;
    // Compares before clearing, so a stream that the watch has already replaced does not wipe the
    // pointer to its successor.
    if (w != nullptr && w->hooks.bubbleStream == e) w->hooks.bubbleStream = nullptr;
}

// Unlinks first, because the default handler may end the object whose extra bytes hold the watch
// pointer.
void surface_bubbleStreamKill(ObjectHeader* e) {
    surface_forgetStream(e);
    emitter_killJointPairDefault(e);
}

void surface_bubbleStreamDelete(ObjectHeader* e) {
    surface_forgetStream(e);
    emitter_deleteJointPairDefault(e);
}

// ---- The bubble emitter (kind 40) ----

static void surface_forgetEmitter(ObjectHeader* e) {
    EmitterOwnerBytes* b = (EmitterOwnerBytes*)((Emitter*)e)->extra;
    if (b->sound != 0) {
        sound_stop(b->sound);
        // Zeroed so that a kill followed by a delete does not stop the same sound handle twice.
        b->sound = 0;
    }
    StateWatch* w = (StateWatch*)b->owner;
    // The owner is null once surface_releaseWatch has run; then there is no hook left to clear.
    if (w != nullptr && w->hooks.bubbleEmitter == e) w->hooks.bubbleEmitter = nullptr;
}

void surface_bubbleEmitterKill(ObjectHeader* e) {
    surface_forgetEmitter(e);
    emitter_killDefault(e);
}

void surface_bubbleEmitterDelete(ObjectHeader* e) {
    surface_forgetEmitter(e);
    emitter_deleteDefault(e);
}

// The vertical direction is ignored. The emitter must have been created with owner bytes, since
// the liquid height is read from them.
void surface_spawnRisingBubble(ObjectHeader* emitter, float x, float y, float z, float dx, float, float dz) {
    const EmitterOwnerBytes* b = (const EmitterOwnerBytes*)((Emitter*)emitter)->extra;
    const Vec3f at = {x, y, z};
    bubbles_spawnTrailBelow(&at, dx, dz, b->floorHeight);
}

// ---- Character action effects ----

namespace {

enum : s32 {
    IMPACT_KIND_A = 62,
    IMPACT_KIND_B = 166,
    SPARKLE_SIZE_MIN = 34,
    SPARKLE_SIZE_SPAN = 53,  // 34..86
    COLOURED_QUAD_ALPHA = 255,
};

// Indexed by the slot argument, which is checked against 0 to 3 before use; slot 2 means joint 19.
constexpr s32 PUFF_JOINTS[4] = {5, 10, 19, 23};

// The id test catches a record that has been given to a new character while the task still held
// the pointer.
bool characterGone(const Character* ch, u8 id) { return ch->classId == 0 || ch->id != id; }

template <typename T>
void characterTaskMessage(TimedTask* task, void* data, s32 message) {
    T* d = (T*)task->data;
    // The helper takes the address of a void pointer, so the reference goes through a local and is
    // written back, which also carries over any change the helper made.
    void* ref = d->character;
    task_handleRefMessage(data, message, &ref, &d->id, task);
    d->character = (Character*)ref;
}

// Both bursts' model-particle record; the pitch and the two size values vary.
BurstModelParams impactRecord(const Character* victim, s32 h, s16 pitchMin, s16 pitchRange, float sizeMin,
                              float sizeRange) {
    BurstModelParams r;
    memset(&r, 0, sizeof r);
    r.countMin = 10, r.countRange = 10;
    r.origin[0] = victim->posX, r.origin[1] = victim->posY, r.origin[2] = victim->posZ;
    // With h = 10 the yaw starts at 34 and spans 80, so its middle is 74, a quarter turn (64 of
    // 256) from h.
    r.yawMin = (s16)(h + 24), r.yawRange = 80;
    r.pitchMin = pitchMin, r.pitchRange = pitchRange;
    r.speedMin = 7.0f, r.speedRange = 17.0f;
    r.gravityMin = -0.8f, r.gravityRange = 0.344f;
    r.lifeMin = 25, r.lifeRange = 25;
    r.sizeMin = sizeMin, r.sizeRange = sizeRange;
    r.spin = 26.411f;
    return r;
}

}  // namespace

void fx_spawnGroundPuffAtJoint(Character* ch, s32 slot) {
    if (ch->joints == nullptr || slot < 0 || slot > 3) return;
    Vec3f joint;
    mtx_getTranslation(ch->joints, PUFF_JOINTS[slot], &joint);
    // Starting 50 above the joint still finds ground that the joint has sunk into. A joint at 120
    // searches from 170 down to 70.
    Vec3f from = {joint.x, joint.y + PUFF_RISE, joint.z};
    GroundHit ground;
    memset(&ground, 0, sizeof ground);
    if (!collision_findGroundNoCache(&from, 0, &ground, from.y - PUFF_DEPTH)) return;
    Vec3f at = {joint.x, ground.height, joint.z};
    particle_spawnColouredQuad(particle_levelSetting(), COLOURED_QUAD_ALPHA, ground.tri, &at, PUFF_QUAD_SIZE,
                               OBJECT_NO_OWNER, 1);
    // Only the preset row and the point of this burst are given.
    BurstCone cone = {0, 0, 0, 0};
    BurstPresetParams b;
    memset(&b, 0, sizeof b);
    b.position = at;
    b.preset = PUFF_PRESET;
    burst_systemPresetsInCone(&cone, &b, &ground, OBJECT_NO_OWNER, 1);
}

void fx_impactBurst(Character* victim, Character* attacker) {
    // The angle comes from the attacker, so the debris direction follows the attacker's heading
    // and not the victim's.
    s32 h = character_headingByteRelative(attacker);
    GroundHit ground;
    memset(&ground, 0, sizeof ground);
    collision_loadCharacterGround(&ground, victim);
    // Kinds 62 and 166 each have their own burst; a victim of any other kind gets none.
    if (victim->kind == IMPACT_KIND_A) {
        BurstModelParams r = impactRecord(victim, h, -21, 13, 0.049f, 0.102f);
        burst_modelParticlesFromList(&r, nullptr, nullptr, 0, 0.0f, 0, OBJECT_NO_OWNER, 1);
        // Fires the same burst twice, with preset 0 and then preset 1. The record is built anew
        // each time, so nothing carries over.
        for (s32 row = 0; row < 2; row++) {
            BurstCone cone = {(s16)(h + 4), 120, -30, 16};
            BurstPresetParams b;
            memset(&b, 0, sizeof b);
            b.position = {victim->posX, victim->posY, victim->posZ};
            b.scaleBMin = 3.05f, b.scaleBRange = 5.01f;
            b.scaleAMin = 0.7f, b.scaleARange = 0.501f;
            b.speedMin = 15.1f, b.speedRange = 20.8f;
            b.countMin = 7, b.countRange = 3;
            b.valueEMin = 3, b.valueERange = 2;
            b.lifeMin = 20, b.lifeRange = 20;
            b.shadeMin = 155, b.shadeRange = 100;
            b.preset = (u8)row;
            b.chance = 0.5f;
            b.styleA = 16, b.styleB = 15;
            b.styleC = 0;
            burst_systemPresetsInCone(&cone, &b, &ground, OBJECT_NO_OWNER, 1);
        }
    } else if (victim->kind == IMPACT_KIND_B) {
        Vec3f flash = {victim->posX, victim->posY + 50.0f, victim->posZ};
        burst_presetSparkFlash(&flash, OBJECT_NO_OWNER, 1);
        BurstModelParams r = impactRecord(victim, h, -45, 26, 0.707f, 0.507f);
        burst_modelParticlesFromList(&r, nullptr, nullptr, 0, 0.0f, 0, OBJECT_NO_OWNER, 1);
    }
}

void fx_startSparkleSpray(Character* ch) {
    TimedTask* task = task_createSimple(SPARKLE_TIMER, -1, SURFACE_SPARKLE_UPDATE, TASK_FLAG_COUNTDOWN,
                                        SURFACE_SPARKLE_TASK_KIND, sizeof(SparkleSprayData), OBJECT_NO_OWNER, 0);
    if (task == nullptr) return;
    SparkleSprayData* d = (SparkleSprayData*)task->data;
    memset(d, 0, sizeof *d);
    d->character = ch;
    // The id and the current animation are remembered; the update ends the spray as soon as either
    // no longer matches.
    d->id = ch->id;
    d->animation = ch->animId;
    d->counter = 0.0f;
    d->rate = 0.4f;
    d->value = 3.0f;
    d->setting = (u8)particle_levelSetting();
}

s32 fx_passThrough(s32 value) { return value; }

void fx_sparkleSprayUpdate(TimedTask* task) {
    SparkleSprayData* d = (SparkleSprayData*)task->data;
    const Character* ch = d->character;
    if (characterGone(ch, d->id) || ch->animId != d->animation) {
        // A timer of -1 ends the task; returning at once avoids reading a position from a record
        // that is no longer this character's.
        task->timer = -1;
        return;
    }
    // Adds 0.4 to 3.4 per unit of frame time and carries the remainder. A counter of 0.5 plus 1.9
    // makes 2.4: two sparkles now, with 0.4 kept for the next frame.
    d->counter += (d->rate + d->value * math_randomUnit()) * game_frameTime;
    while (d->counter > 1.0f) {
        d->counter -= 1.0f;
        s32 a = (s32)(port_traced_random_next() & 0xFF);
        // Byte angle from -63 to -18, which keeps sparkles above the character's position: -63 is
        // almost straight up at a height of 75, -18 is about 32 up and 27 out.
        s32 p = (s32)math_randomBelow(46) - 63;
        float cp = math_cosByteWrapped(p);
        Vec3f at = {ch->posX + 30.0f * cp * math_cosByteWrapped(a - QUARTER_TURN),
                    ch->posY - 75.0f * math_cosByteWrapped(p - QUARTER_TURN),
                    ch->posZ + 30.0f * cp * math_cosByteWrapped(a)};
        // Outwards from the character; the speed is given nowhere, so the
        // offset itself, a unit across, is the velocity.
        Vec3f out = {(at.x - ch->posX) / 30.0f, (at.y - ch->posY) / 30.0f, (at.z - ch->posZ) / 30.0f};
        float size = (float)(SPARKLE_SIZE_MIN + (s32)math_randomBelow(SPARKLE_SIZE_SPAN));
        particle_spawnSprite(&at, &out, SPARKLE_PICKER, 0, 0.0f, size, 0.0f, 0.0f, 255, 0, 0, 0, 0, 0,
                             OBJECT_NO_OWNER, 1);
    }
}

void fx_sparkleSprayOnMessage(TimedTask* task, void* data, s32 message) {
    characterTaskMessage<SparkleSprayData>(task, data, message);
}

void fx_dropsUpdate(TimedTask* task) {
    DropsData* d = (DropsData*)task->data;
    Character* ch = d->character;
    if (characterGone(ch, d->id)) {
        task->timer = -1;
        return;
    }
    // Without joints there is no box to measure. The task stays alive and the accumulator waits
    // unchanged.
    if (ch->joints == nullptr) return;
    // Adds 0.06 to about 0.13 per unit of frame time, or roughly one drop every 10 units.
    d->accumulator += (0.06f + 0.0704f * math_randomUnit()) * game_frameTime;
    while (d->accumulator > 1.0f) {
        Vec3f centre;
        float first, second;
        fxutil_characterFxBoxB(ch, &centre, &first, &second);
        s32 yaw = (s32)(port_traced_random_next() & 0xFF);
        s32 pitch = (s32)math_randomBelow(76) - 64;
        Vec3f offset;
        // The mean of the two box sizes is the radius, so the drop starts on a sphere around the
        // box centre.
        math_directionFromByteAngles(yaw, pitch, &offset, (first + second) / 2.0f);
        s32 fall = (s32)math_randomBelow(54) - 56;
        float speed = 2.268f + 1.443f * math_randomUnit();
        Vec3f velocity;
        // Shares the yaw of the offset, so a drop moves away from the side it appeared on; its
        // pitch is drawn separately, from -56 to -3.
        math_directionFromByteAngles(yaw, fall, &velocity, speed);
        Vec3f at = {centre.x + offset.x, centre.y + offset.y, centre.z + offset.z};
        particle_spawnSprite(&at, &velocity, 0, 0, 0.0f, 0.0f, 0.0f, 0.0f, 255, 0, 0, 0, 0, 0, OBJECT_NO_OWNER, 1);
        // Taking off one whole drop per pass is what ends the loop, and the fraction left carries
        // into the next frame.
        d->accumulator -= 1.0f;
    }
}

void fx_dropsOnMessage(TimedTask* task, void* data, s32 message) {
    characterTaskMessage<DropsData>(task, data, message);
}

void levelRule_zoneFlag(Player* player, s32, u32*) {
    // Bound by reference so that the change reaches the player's record; the bits other than 0x10
    // are left as they were.
    u32& flags = player->cameraFlags[0];
    // The question is asked again on each call, so the flag follows the current answer and is
    // cleared as soon as that answer is 0.
    if (msg_ask(1, ZONE_RULE_ZONE, ZONE_RULE_ASK, ZONE_RULE_ABOUT) != 0)
        flags |= ZONE_RULE_FLAG;
    else
        flags &= ~(u32)ZONE_RULE_FLAG;
}
