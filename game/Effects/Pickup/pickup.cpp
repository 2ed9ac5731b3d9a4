// Ground pickups and the count display.

#include "game/Effects/Pickup/pickup.h"

#include <cstring>

#include "game/Effects/Splat/splat.h"
#include "game/characters/character.h"
#include "game/collision/collision_nodes.h"
#include "game/core/math_trig.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/lifecycle.h"
#include "game/flow/tasklist.h"
#include "game/frontend/fade.h"
#include "game/levels/level_callbacks.h"
#include "game/levels/player_stats.h"
#include "game/objects/burst_family.h"
#include "game/Effects/Shard/shard_tumble.h"
#include "game/objects/partmodel.h"
#include "game/objects/trackers.h"
#include "game/sound/sound_effects.h"

// Places pickups on the ground, lets player characters collect them and shows the lives count
// afterwards. modelfx_spawnOnGround makes either a live model effect, with a PickupBlock in its
// extra data, or just the static remains when pickups are not live yet. pickup_collectCheck
// measures the distance to the characters and hands the first one in reach to pickup_collect,
// which adds the lives, starts the display and the sparkles, and leaves remains at the point and
// heading saved in the block. The display is a timed task that waits for a calm screen, then
// slides its digits in, holds them and slides them out.
enum : s32 {
    PICKUP_MODEL = 162,
    PICKUP_MODEL_VARIANT = 8,
    PICKUP_TIMER = 300,
    PICKUP_MAP_SPECIAL = 7,          // map whose pickups take check hook 6 and motion 24
    PICKUP_PROGRESS_BIT = 25 * 8 + 2,  // bit 2 of progress byte 25: pickups are live
    PICKUP_LIVE_KIND = 2,            // a kind live without the progress bit
    PICKUP_SOUND = 1297,
    PICKUP_SOUND_VOLUME = 32000,
    PICKUP_REMAINS_MODEL = 38,
    PICKUP_REMAINS_LIFE = 300,
    PICKUP_REMAINS_MOTION_MAP7 = 24,
    PICKUP_REMAINS_MATRIX = 2,
    PICKUP_STATIC_HANDLER_SET = 3,
    PICKUP_LIST = 1,
    COUNTDISPLAY_TIMER = 300,
};

// The two words differ only in bit 0x4000.
enum : u32 {
    PICKUP_REMAINS_FLAGS = 0x000C1D00,
    PICKUP_REMAINS_FLAGS_QUICK = 0x000C5D00,  // the later model-particle kind
};

// Measured from the pickup's point to the edge of the character's box, not to its centre.
static const float PICKUP_REACH = 43.0f;
static const float PICKUP_AHEAD = 39.0f;   // from the given point along the heading
static const float PICKUP_BELOW = 40.0f;
// Used for both the live model and its remains, so the size does not jump when a pickup is
// collected.
static const float PICKUP_SCALE = 0.923f;

// By pickup kind: the model effect's variant byte and the remains' handler set.
static const u8 pickup_variants[PICKUP_KINDS] = {3, 1, 2};
// Same order as pickup_variants: kind 0 has variant 3 and set 4, kind 1 has 1 and 2, kind 2 has 2
// and 3. The variants must stay distinct, because pickup_collect finds the kind again from the
// variant byte.
static const u8 pickup_handlerSets[PICKUP_KINDS] = {4, 2, 3};

// All three tests must pass. The player number has to be real because pickup_collect uses it to
// pick whose lives are raised.
bool character_isPlayerCharacter(const Character* ch) {
    return ch->playerNumber != 255 && ch->classId != 0 && ch->kind != 255;
}

// ---- The remains ----

static void pickup_spawnRemains(const Vec3f& point, float heading, s32 quick, s32 handlerSet,
                                CollisionNode* node) {
    ModelParticleTemplate t;
    // Fields not set below rely on being zero.
    memset(&t, 0, sizeof t);
    t.width = PICKUP_SCALE;
    t.height = PICKUP_SCALE;
    // The heading stays in degrees here; only the sine and cosine in modelfx_spawnOnGround need
    // radians.
    t.rotation[1] = heading;
    t.scale[0] = t.scale[1] = t.scale[2] = 1.0f;
    t.position[0] = point.x, t.position[1] = point.y, t.position[2] = point.z;
    t.flags = quick ? PICKUP_REMAINS_FLAGS_QUICK : PICKUP_REMAINS_FLAGS;
    t.life = PICKUP_REMAINS_LIFE;
    t.modelId = PICKUP_REMAINS_MODEL;
    t.handlerSet = (u8)handlerSet;
    t.viewSource = node;
    t.alpha = 255;
    t.motionHandler = game_currentMap == PICKUP_MAP_SPECIAL ? PICKUP_REMAINS_MOTION_MAP7 : 0;
    t.matrixHandler = PICKUP_REMAINS_MATRIX;
    t.drawHook = -1;
    ModelParticle* p = partmodel_spawn(&t, 3, 255, 0, OBJECT_NO_OWNER, PICKUP_LIST);
    // Without remains the pickup is simply gone; the lives and the sparkles have already been
    // given by then.
    if (p == nullptr) return;
    // Frozen from the start: both frames' matrices are built now.
    partmodel_drawHelper(&p->matrices[0], p);
    partmodel_drawHelper(&p->matrices[1], p);
}

// ---- Placing ----

static void pickup_fillParams(ModelEffectParams* p, s32 quick, s32 kind, const Vec3f& point,
                              CollisionNode* node) {
    // kind indexes pickup_variants below, so the caller must have checked its range.
    memset(p, 0, sizeof *p);
    // The quick choice lives on as MODELFX_AS_KIND_B, from which pickup_collect picks the matching
    // flags for the remains.
    p->flags = MODELFX_LIGHTS | MODELFX_LIGHT_OPTION | MODELFX_VIEW_MASK | (quick ? MODELFX_AS_KIND_B : 0);
    p->updateHook = PICKUP_UPDATE_HOOK;
    p->checkHook = game_currentMap == PICKUP_MAP_SPECIAL ? PICKUP_CHECK_HOOK_MAP7 : PICKUP_CHECK_HOOK;
    p->preDrawHook = 0;
    p->postDrawHook = -1;
    p->timer = PICKUP_TIMER;
    p->model = PICKUP_MODEL;
    p->modelVariant = PICKUP_MODEL_VARIANT;
    p->geometryClear = 0x00620405;
    p->geometrySet = 0x00040200;
    p->renderModeRow = 20;
    p->combinePreset = 55;
    p->renderModeB = 128;
    p->renderModeC = 32;
    p->envColourMode = 8;  // the word 2048, read as the cash model reads it
    memset(p->colourA, 255, 4);
    memset(p->colourB, 255, 4);
    // This byte is the only record of the kind that the effect keeps.
    p->spare56[0] = pickup_variants[kind];
    p->position = point;
    // The node travels as a byte pointer; pickup_collect casts it back so that the remains use the
    // same ground node.
    p->viewMask = (const u8*)node;  // drawn in the views that see its ground
}

// Null does not always mean failure: it also comes back when only the static remains were placed,
// as well as for a bad kind or an effect that could not be made.
ModelEffect* modelfx_spawnOnGround(const float* at, s32 valueByte, s32 quick, s32 kind, float heading) {
    // The unsigned comparison also turns away negative kinds, since -1 becomes a huge number.
    if ((u32)kind >= (u32)PICKUP_KINDS) return nullptr;
    collision_selectAreaTraced(0);
    // The ground is looked up under the given point, cut to whole units, not under the shifted
    // point computed below.
    CollisionNode* node = collision_findNode((s32)at[0], (s32)at[2]);
    const float radians = heading * MATH_DEG_TO_RAD;
    // Heading 0 moves the point along +z and heading 90 along +x: from (100, 50, 200) at 90
    // degrees it becomes (139, 10, 200).
    const Vec3f point = {at[0] + PICKUP_AHEAD * math_sinf(radians), at[1] - PICKUP_BELOW,
                         at[2] + PICKUP_AHEAD * math_cosf(radians)};
    // Kind 2 is live from the start; kinds 0 and 1 wait for progress bit 202.
    const bool live = kind == PICKUP_LIVE_KIND || progress_isSet(PICKUP_PROGRESS_BIT);
    if (!live) {
        pickup_spawnRemains(point, heading, quick, PICKUP_STATIC_HANDLER_SET, node);
        return nullptr;
    }
    ModelEffectParams p;
    pickup_fillParams(&p, quick, kind, point, node);
    ModelEffect* e = modelfx_create(&p, 0, 0, 0, 1.0f, sizeof(PickupBlock), OBJECT_NO_OWNER, PICKUP_LIST);
    if (e == nullptr) return nullptr;
    PickupBlock* b = (PickupBlock*)e->extra;
    memset(b, 0, sizeof *b);
    b->heading = heading;
    b->point = point;
    // Kept in one byte, so the lives a pickup gives must lie within 0 to 255.
    b->value = (u8)valueByte;
    return e;
}

// ---- Collecting ----

static void pickup_sparkleLines(const Vec3f& point) {
    // The lines and the particles below are two separate bursts from the same point.
    BurstLineParams r;
    memset(&r, 0, sizeof r);
    r.countMin = 24, r.countRange = 10;
    r.origin = point;
    r.scaleMin = 0.0626f, r.scaleRange = 0.0581f;
    r.yawMin = 0, r.yawRange = 255;
    r.pitchMin = -50, r.pitchRange = 60;
    r.speedMin = 13.0f, r.speedRange = 13.0f;
    r.spin = 10.376f;
    r.gravityMin = -1.048f, r.gravityRange = 0.995f;
    r.drag = 0.942411f;
    r.pieceFlags = 3;
    r.lifeMin = 65, r.lifeRange = 30;
    burst_linesInCone(&r, 1, OBJECT_NO_OWNER, PICKUP_LIST);
}

static void pickup_sparkleParticles(const Vec3f& point) {
    BurstTemplateParams b;
    memset(&b, 0, sizeof b);
    b.countMin = 20, b.countRange = 8;
    b.sprite = 108;
    b.renderPreset = 0x5103;
    b.geometrySet = 0x00200005;
    b.geometryClear = 0;
    b.lifeMin = 40, b.lifeRange = 40;
    // The second colour has no alpha byte, hence the shorter copy.
    const u8 colour1[4] = {255, 145, 6, 255}, colour2[3] = {255, 255, 0};
    memcpy(b.colour1, colour1, 4);
    memcpy(b.colour2, colour2, 3);
    b.alphaMin = 20, b.alphaRange = 200;
    b.brightness = 255;
    b.fadeStart = 50, b.fadeRate = 5, b.growStart = 50;
    b.growFactor = 1.017731f;
    b.sizeMin = 175.0f, b.sizeRange = 160.0f;
    b.position = point;
    b.yawMin = 0, b.yawRange = 255;
    // The cast keeps -51 as its 16-bit pattern, 65485.
    b.pitchMin = (u16)-51, b.pitchRange = 80;
    b.speedMin = 4.0f, b.speedRange = 13.0f;
    b.gravityMin = -0.007f, b.gravityRange = -0.006f;
    b.flags = 0x00840E07;
    b.behaviourHook = 16, b.deathHook = -1;
    b.colourModes = 0x0806;  // primitive 8, environment 6
    b.typeByte = 1;
    // The float's bits are copied as they are; a conversion to an integer would cut 0.941177 to 0.
    const float tail = 0.941177f;
    memcpy(&b.tailWord, &tail, 4);
    burst_particlesFromTemplate(&b, 255, OBJECT_NO_OWNER, PICKUP_LIST);
}

static void pickup_collect(ModelEffect* e, const PickupBlock* b, const Character* ch) {
    // Must come before countdisplay_start, which reads player 0's lives once as it starts; a life
    // added later would not show in the digits.
    player_setStat(ch->playerNumber, STAT_ADD_LIVES, b->value);
    sound_play(PICKUP_SOUND, PICKUP_SOUND_VOLUME, 64, 0, 0);
    countdisplay_start(OBJECT_NO_OWNER, PICKUP_LIST);
    pickup_sparkleLines(b->point);
    pickup_sparkleParticles(b->point);
    // Turns the variant back into a kind: variant 1 gives kind 1 and so handler set 2. An unknown
    // variant falls back to kind 0's set.
    s32 kind = -1;
    for (s32 k = 0; k < PICKUP_KINDS; k++)
        if (e->p.spare56[0] == pickup_variants[k]) kind = k;
    pickup_spawnRemains(b->point, b->heading, e->p.flags & MODELFX_AS_KIND_B,
                        pickup_handlerSets[kind < 0 ? 0 : kind], (CollisionNode*)e->p.viewMask);
}

// Returns 0 as soon as one character has collected, so a pickup pays out once even when two are in
// reach; the lower slot wins.
s32 pickup_collectCheck(ModelEffect* e) {
    const PickupBlock* b = (const PickupBlock*)e->extra;
    for (s32 i = 0; i < CHARACTER_SLOTS; i++) {
        Character* ch = &characters[i];
        if (!character_isPlayerCharacter(ch)) continue;
        Vec3f centre;
        float width = 0.0f, height = 0.0f;
        fxutil_characterFxBoxA(ch, &centre, &width, &height);
        const Vec3f d = {centre.x - b->point.x, centre.y - b->point.y, centre.z - b->point.z};
        // With a box width of 20, a centre 60 away gives 40 and collects, while one 70 away gives
        // 50 and does not. The height plays no part.
        if (vec_length(&d) - width < PICKUP_REACH) {
            pickup_collect(e, b, ch);
            return 0;
        }
    }
    return 1;
}

// Only the heading and the two scales are set; the other motion values stay zero.
s32 pickup_placeMatrix(ModelEffect* e) {
    const PickupBlock* b = (const PickupBlock*)e->extra;
    ModelEffectMotionBlock m;
    memset(&m, 0, sizeof m);
    m.angles.y = b->heading;
    m.scale = m.verticalScale = PICKUP_SCALE;
    modelfx_placeStretched(e, &m);
    return 1;
}

// ---- The count display ----

static const float COUNTDISPLAY_TIME = 110.0f;
// The two limits lie 20.57 from either end of the 110 units, since 110 - 20.57 = 89.43, so a
// change to one needs the other to follow.
static const float COUNTDISPLAY_SLIDE_IN_END = 20.57f;   // time left below this: sliding out
static const float COUNTDISPLAY_SLIDE_OUT_START = 89.43f;  // above this: sliding in
static const float COUNTDISPLAY_SWING = 1.905f;
// This is 1 / 20.57, which turns the time spent in a slide into a fraction from 0 to 1.
static const float COUNTDISPLAY_STEP = 0.048614483f;
static const float COUNTDISPLAY_TOP = 150.0f;
static const float COUNTDISPLAY_TRAVEL = 85.0f;
// Horizontal places with the HUD layout flag set; the flag is not known to
// the port yet, so the set layout is used.
static const float COUNTDISPLAY_ICON_X = 32.0f;
static const float COUNTDISPLAY_DIGIT_X = -15.0f;
// Both digits share one x and stand 24 apart in y, tens first.
static const float COUNTDISPLAY_TENS_BELOW = 36.0f;
static const float COUNTDISPLAY_UNITS_BELOW = 60.0f;

// Shows one less than the count and stops at 99, so two digits are enough: 1 gives 0, 57 gives 56,
// 100 and 250 give 99, and 0 or less gives 0.
s32 countdisplay_shownNumber(s32 count) {
    if (count <= 0) return 0;
    return (count < 100 ? count : 100) - 1;
}

static Splat* countdisplay_digit(s32 digit, s32 ownerTag, s32 list) {
    SplatTemplate t;
    memset(&t, 0, sizeof t);
    // The digit sprites must follow one another from 0 to 9, and digit must lie in that range.
    t.image = (u8)(COUNTDISPLAY_DIGIT_SPRITE + digit);
    memset(t.colour, 255, 4);
    memset(t.colour2, 255, 4);
    t.intensity = 255;
    return splat_spawnUnlessNear(&t, 0, nullptr, 0, 0, ownerTag, list);
}

TimedTask* countdisplay_start(s32 ownerTag, s32 list) {
    u8 none[4] = {0, 0, 0, 0};
    // Sent before the new task is created, so that the kill is meant only for displays already
    // running.
    task_broadcast(none, LEVEL_TASK73_KILL);
    TimedTask* task = task_create(COUNTDISPLAY_TIMER, -1, COUNTDISPLAY_UPDATE, -1, 0, COUNTDISPLAY_TASK_KIND,
                                  sizeof(CountDisplay), ownerTag, list);
    if (task == nullptr) return nullptr;
    CountDisplay* d = (CountDisplay*)task->data;
    // Also clears COUNTDISPLAY_STARTED, so the display begins by waiting.
    memset(d, 0, sizeof *d);
    d->timeLeft = COUNTDISPLAY_TIME;
    // The sine at the full swing, about 0.945, is worked out once for the whole hold.
    d->restingSlide = math_sinf(COUNTDISPLAY_SWING);
    // The icon's model record is not known; the display shows the digits alone.
    d->icon = nullptr;
    s32 n = countdisplay_shownNumber(player_getStat(0, STAT_GET_LIVES));
    // Below ten the tens pointer stays null. With 13 lives the number is 12, so tens shows 1 and
    // units 2.
    if (n < 10) {
        d->units = countdisplay_digit(n, ownerTag, list);
    } else {
        d->tens = countdisplay_digit(n / 10, ownerTag, list);
        d->units = countdisplay_digit(n % 10, ownerTag, list);
    }
    return task;
}

static bool countdisplay_screenCalm() {
    if (cutscene_running) return false;
    if (!viewzoom_isOff(0) || fade_getAlpha(0) != 0) return false;
    return level_introFlag == 0;
}

static float countdisplay_slide(const CountDisplay* d) {
    const float t = d->timeLeft;
    if (t < COUNTDISPLAY_SLIDE_IN_END) return math_sinf(COUNTDISPLAY_SWING * t * COUNTDISPLAY_STEP);
    if (t > COUNTDISPLAY_SLIDE_OUT_START)
        return math_sinf(COUNTDISPLAY_SWING * (COUNTDISPLAY_TIME - t) * COUNTDISPLAY_STEP);
    return d->restingSlide;
}

static void countdisplay_place(Splat* s, float x, float y) {
    // Covers both a missing tens digit and a splat that could not be made.
    if (s == nullptr) return;
    s->t.x = x;
    s->t.y = y;
}

void countdisplay_update(TimedTask* task) {
    CountDisplay* d = (CountDisplay*)task->data;
    // The calm test holds only until the start. While waiting, no time is used up; once started,
    // the display runs on even if a cutscene or fade begins.
    if (!(d->flags & COUNTDISPLAY_STARTED)) {
        if (!countdisplay_screenCalm()) return;
        d->flags |= COUNTDISPLAY_STARTED;
    }
    // From 150 at the start this falls to 65 at the peak of the swing and rests near 69.7.
    const float height = COUNTDISPLAY_TOP - COUNTDISPLAY_TRAVEL * countdisplay_slide(d);
    if (d->icon != nullptr) {
        d->icon->p.position.x = COUNTDISPLAY_ICON_X;
        d->icon->p.position.y = height;
    }
    countdisplay_place(d->tens, COUNTDISPLAY_DIGIT_X, height + COUNTDISPLAY_TENS_BELOW);
    countdisplay_place(d->units, COUNTDISPLAY_DIGIT_X, height + COUNTDISPLAY_UNITS_BELOW);
    // Taken off after placing, so the first frame shows the full 110 units, the very start of the
    // slide.
    d->timeLeft -= game_frameTime;
    // Must stay the last step, since the data belongs to the task being killed.
    if (d->timeLeft < 0.0f) object_kill((ObjectHeader*)task);
}
