// Bleeding: the cone spray from a character's head, the wide ring of marks
// and the bleeding task that keeps up to eleven drips hanging on fixed points
// of a character's body, lets each fall after a while and marks the ground
// where some of them land.
#include <cmath>
#include <cstring>

#include "game/Effects/Blood/blood.h"
#include "game/Effects/fxsprite.h"
#include "game/characters/character.h"
#include "game/core/math_interp.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/core/object.h"
#include "game/core/timed_task.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/objects/quad.h"
#include "game/Effects/CharacterRibbon/charribbon.h"
#include "game/Effects/FxUtil/fxutil.h"
#include "game/particles/particle_presets.h"
#include "game/objects/fxpresets.h"
#include "game/objects/spritefx.h"
#include "game/objects/spritespray.h"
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
#include "game/Effects/Gunfire/spritefx_callbacks.h"
#include "game/objects/weapons/explosion.h"
#include "game/levels/eye_effects.h"
#include "game/Effects/PuffStream/puffstream.h"
#include "game/collision/collision_ground.h"
#include "game/core/math_vec.h"
#include "game/objects/burst_family.h"
#include "game/objects/burst_model.h"
#include "game/objects/partmodel.h"
#include "port.h"
#include "game/particles/particle.h"
#include "game/particles/particle_marks.h"
#include "port_calltrace.h"
#include "port_fpu.h"

// Both effects here first ask bleed_style for a style of 0 or 1, or a refusal. blood_spray
// finishes in one call, while blood_startBleeding creates a task whose slot numbers index a row of
// this table. On each update bleed_update pins the hanging drips to their joints, releases those
// whose slot timer has run out, then fills free slots from an accumulator of drips owed. A
// released drip belongs to no slot, so clearing the task kills only drips still hanging. The
// sprite's position is the drip's upper end, and its rotation field holds a second point, the
// tail.
const BleedPoint BleedPointTables[2][BLEED_SLOTS] = {
    {
        {5, {0, -10, 159}},  {5, {34, -8, 145}},  {5, {-34, -8, 145}}, {5, {-52, 10, 104}},
        {5, {52, 10, 104}},  {5, {52, 34, 38}},   {5, {-52, 34, 38}},  {6, {20, -46, 131}},
        {6, {-20, -46, 131}}, {6, {-46, -26, 84}}, {6, {46, -26, 84}},
    },
    {
        {4, {0, -32, 195}},  {4, {40, -25, 154}}, {4, {69, 8, 86}},    {4, {79, 29, 62}},
        {4, {-79, 29, 62}},  {4, {-69, 8, 86}},   {4, {-40, -25, 154}}, {5, {0, -47, 101}},
        {5, {-40, -42, 69}}, {5, {40, -42, 69}},  {5, {-72, 10, 3}},
    },
};


enum : s32 {
    VIEW_NIBBLE = 0x0F,
    BLEED_DEFAULT_KIND = 4,   // a bleeding with no source, or a source of kind 83 or 165
    BLEED_SECOND_TABLE_KIND = 54,
    BLEED_UNTIMED = -1,
    BLEED_UNTIMED_TIMER = 300,
    SPRAY_JOINT = 6,
    DRIP_UPDATE_HANGING = 17,
    DRIP_UPDATE_FALLING = 16,
    DRIP_SECOND_FADE = 27,
    DRIP_DRAW = 16,
    DRIP_IMAGE_FLAGS = 2,
    DRIP_SPRITE_PLAIN = 176,
    DRIP_SPRITE_SECOND = 164,
    DRIP_TIMED = 1,           // bit 0 of the sprite's flag word: its life counts down
    OBJECT_MSG_GONE = 0,
    OBJECT_MSG_SWAP = 45,
};


static BleedTaskData* bleed_data(TimedTask* task) { return (BleedTaskData*)task->data; }
static BleedDripData* drip_data(FxSprite* s) { return (BleedDripData*)s->extra; }

// The blood kind of a bleeding comes from its source; -1 when nothing bleeds,
// else the style flag (1 for ground style 1).
static s32 bleed_style(const Character* source) {
    s32 k = source == nullptr || source->kind == 83 || source->kind == 165 ? BLEED_DEFAULT_KIND
                                                                           : blood_kindForCharacter(source);
    // This test has to come before the table lookup: BLOOD_NONE is 99 and the table has 20
    // entries.
    if (k == BLOOD_NONE) return -1;
    u8 style = BloodKindInfoTable[k].groundStyle;
    if (style == BLOOD_STYLE_NO_MARKS) return -1;
    return style == BLOOD_STYLE_SECOND ? 1 : 0;
}

// Joint matrices are needed to place anything on the body, so their absence counts as hidden. All
// four low view bits must be set: 0x0F is culled, 0x07 still bleeds.
static bool bleed_culled(const Character* ch) {
    return ch->joints == nullptr || (ch->hiddenInViews & VIEW_NIBBLE) == VIEW_NIBBLE;
}

void blood_spray(Character* ch, Character* source) {
    if (ch == nullptr || bleed_culled(ch)) return;
    s32 style = bleed_style(source);
    if (style < 0) return;
    GroundHit ground;
    memset(&ground, 0, sizeof ground);
    collision_loadCharacterGround(&ground, ch);
    static const Vec3f head = {0.0f, -12.0f, 96.0f};
    BurstPresetParams b;
    memset(&b, 0, sizeof b);
    mtx_localToWorld(&head, &b.position, (const FloatMatrix*)ch->joints + SPRAY_JOINT);
    // The heading's high byte is an angle of 256 steps a turn. The cone starts 104 below h + 64
    // and spans 208, so it is centred a quarter turn on from the heading: heading 0x4000 gives h =
    // 64, a start of 24 and a centre of 128.
    s32 h = (u16)ch->heading >> 8;
    BurstCone cone = {(s16)(h + 64 - 104), 208, -27, 54};
    b.scaleBMin = 7.22f, b.scaleBRange = 3.04f;
    b.scaleAMin = 0.81f, b.scaleARange = 0.405f;
    b.speedMin = 6.0f, b.speedRange = 13.9f;
    b.countMin = 10, b.countRange = 20;
    b.valueEMin = 3, b.valueERange = 2;
    b.lifeMin = 30, b.lifeRange = 40;
    b.shadeMin = 155, b.shadeRange = 100;
    b.preset = (u8)style;
    b.chance = 0.5f;
    b.styleA = 16, b.styleB = 15;
    burst_systemPresetsInCone(&cone, &b, &ground, OBJECT_NO_OWNER, 1);
}

// Returns null without touching a bleeding already running when the character is null or the
// source sheds nothing. Past those checks the old bleeding is ended first, so it is gone even if
// the new task can't be created.
TimedTask* blood_startBleeding(Character* ch, Character* source, s32 duration, s32 ownerTag, s32 list) {
    if (ch == nullptr) return nullptr;
    s32 style = bleed_style(source);
    if (style < 0) return nullptr;
    task_updateHandlers[BLEED_UPDATE] = bleed_update;
    task_messageHandlers[BLEED_TASK_KIND] = bleed_onMessage;
    task_killHandlers[BLEED_TASK_KIND] = bleed_kill;
    task_deleteHandlers[BLEED_TASK_KIND] = bleed_delete;
    ObjectAboutData about = {ch, ch->id};
    // Must go out before the new task exists: bleed_onMessage kills every bleeding that matches
    // this character, and would end the new one as well.
    task_broadcast(&about, BLEED_MESSAGE);
    BleedTaskData d;
    memset(&d, 0, sizeof d);
    d.character = ch;
    d.characterId = ch->id;
    d.style = (u8)style;
    // A duration of -1 leaves out the countdown flag, so the 300 stored as timer doesn't limit the
    // bleeding; it goes on until a message or the loss of the character ends it.
    bool timed = duration != BLEED_UNTIMED;
    TimedTask* task = task_createSimple(timed ? duration : BLEED_UNTIMED_TIMER, -1, BLEED_UPDATE,
                                        timed ? TASK_FLAG_COUNTDOWN : 0, BLEED_TASK_KIND, sizeof d, ownerTag, list);
    if (task == nullptr) return nullptr;
    memcpy(task->data, &d, sizeof d);
    return task;
}

// Puts the slots back to empty and drops the fraction of a drip owed. Slots are tested for null,
// which is why the task data has to start zeroed.
void bleed_clearSlots(TimedTask* task) {
    BleedTaskData* d = bleed_data(task);
    d->accumulator = 0.0f;
    d->activeCount = 0;
    for (BleedSlot& s : d->slots) {
        if (s.drip != nullptr) object_kill(&s.drip->head);
        s = {nullptr, 0, nullptr};
    }
}

void bleed_kill(TimedTask* task) {
    // The slots live in the task's own data, so they are cleared while the task is still whole.
    // Skipping this would leave the hanging drips with nobody to move or release them.
    bleed_clearSlots(task);
    task_kill(task);
}

void bleed_delete(TimedTask* task) {
    bleed_clearSlots(task);
    task_free(task);
}

void bleed_onMessage(TimedTask* task, void* data, s32 message) {
    BleedTaskData* d = bleed_data(task);
    if (message == OBJECT_MSG_GONE || message == BLEED_MESSAGE) {
        const ObjectAboutData* about = (const ObjectAboutData*)data;
        // Either match is enough, the record's address or the id, with the tag cut to a byte
        // because characterId is one. Killing the task through its header leads to the clean-up of
        // its hanging drips.
        if (about->record == d->character || (u8)about->tag == d->characterId) object_kill((ObjectHeader*)task);
        return;
    }
    if (message == OBJECT_MSG_SWAP) {
        // The swap helper works on a plain void pointer, so the character goes through a local and
        // is written back; the id is updated in place. bleed_update compares the two, so they must
        // change together.
        void* character = d->character;
        object_swapReference(&character, &d->characterId, (const ObjectSwapData*)data);
        d->character = (Character*)character;
    }
}

static const BleedPoint* bleed_points(const Character* ch) {
    return BleedPointTables[ch->kind == BLEED_SECOND_TABLE_KIND ? 1 : 0];
}

// The slot must be 0 to 10 and the joints non-null; bleed_update makes sure of the second by
// testing bleed_culled before it places any drip.
static void bleed_pointOf(const Character* ch, s32 slot, Vec3f* out) {
    const BleedPoint* p = &bleed_points(ch)[slot];
    mtx_localToWorld(&p->point, out, (const FloatMatrix*)ch->joints + (p->joint & 0xFF));
}

// A drip at the slot's point; the values shared by the frame's drips are
// given.
static FxSprite* bleed_makeDrip(BleedTaskData* d, s32 slot, s32 life, u8 marksGround, s32 ownerTag, s32 list) {
    FxSpriteTemplate t;
    memset(&t, 0, sizeof t);
    t.spriteId = d->style ? DRIP_SPRITE_SECOND : DRIP_SPRITE_PLAIN;
    // The half-word after the sprite (0x1001): render preset 16, combine preset 1.
    t.renderPreset = 0x10;
    t.combinePreset = 0x01;
    t.life = (s16)life;
    t.colour[0] = 0xFF;  // the colour word 0xFF000000
    bleed_pointOf(d->character, slot, &t.position);
    // With both points equal, the new drip has no sideways motion and so hangs straight down.
    t.rotation = t.position;  // the second point: the drip's tail
    t.scale = {1.0f, 1.0f, 1.0f};
    t.flags = 0;  // not timed while it hangs
    // At most 155 + 100 = 255, the largest value the byte holds.
    t.alpha = (u8)(155 + math_randomBelow(101));
    t.brightness = (u8)(100 + math_randomBelow(101));
    BleedDripData x;
    memset(&x, 0, sizeof x);
    x.wobbleRateA = (u8)(4 + math_randomBelow(5));
    x.wobbleRateB = (u8)(4 + math_randomBelow(5));
    // Negative is downward: the value runs from -0.703 up to about -0.197, so drips released
    // together still fall apart.
    x.gravity = -0.703f + math_randomUnit() * 0.506f;
    x.widthBase = 5.0f, x.heightBase = 25.0f, x.widthSwing = 2.0f, x.heightSwing = 8.0f;
    x.marksGround = marksGround;
    x.style = d->style;
    FxSprite* s = fxsprite_createWhite(&t, DRIP_UPDATE_HANGING, 0, 0, DRIP_DRAW, DRIP_IMAGE_FLAGS, sizeof x, ownerTag,
                                       list);
    if (s != nullptr) memcpy(s->extra, &x, sizeof x);
    return s;
}

void bleed_update(TimedTask* task) {
    BleedTaskData* d = bleed_data(task);
    Character* ch = d->character;
    // The id is compared as well as the pointer, since a record can be taken over by another
    // character at the same address.
    if (ch == nullptr || ch->id != d->characterId) {
        // The timed flag too, so that an endless bleeding also ends.
        task->timer = -1;
        task->flags |= TASK_FLAG_COUNTDOWN;
        return;
    }
    if (bleed_culled(ch)) {
        if (d->activeCount != 0) bleed_clearSlots(task);
        return;
    }
    for (s32 i = 0; i < BLEED_SLOTS; i++) {
        BleedSlot* s = &d->slots[i];
        if (s->drip == nullptr) continue;
        FxSprite* drip = s->drip;
        // The old position is saved before the new one is worked out. Their difference is this
        // frame's movement, used below for the release velocity and in drip_buildVertices for the
        // lean.
        drip->t.rotation = drip->t.position;
        bleed_pointOf(ch, i, &drip->t.position);
        s->timer -= (s32)game_frameTicks;
        // Zero still hangs: at one tick a frame, a timer of 20 reaches 0 on the 20th update and
        // the drip is released on the 21st.
        if (s->timer >= 0) continue;
        BleedDripData* x = drip_data(drip);
        // The drip inherits the body's sideways speed, distance times inverse frame time, but
        // starts with no vertical speed, so gravity alone pulls it down.
        x->velocity = {(drip->t.position.x - drip->t.rotation.x) * game_frameTimeInverse, 0.0f,
                       (drip->t.position.z - drip->t.rotation.z) * game_frameTimeInverse};
        drip->updateHandler = DRIP_UPDATE_FALLING;
        drip->secondHandler = DRIP_SECOND_FADE;
        drip->expiryHandler = 0;
        drip->vertexBuilder = DRIP_DRAW;
        // The sprite's life only starts to count here, so the time spent hanging doesn't shorten
        // the fall. Emptying the slot then hands the drip over, and the slot can be refilled in
        // this same update.
        drip->t.flags |= DRIP_TIMED;
        *s = {nullptr, 0, nullptr};
        d->activeCount--;
    }
    // The free slots, chained into a ring.
    BleedSlot* free[BLEED_SLOTS];
    s32 freeCount = 0;
    for (BleedSlot& s : d->slots)
        if (s.drip == nullptr) free[freeCount++] = &s;
    if (freeCount == 0) return;
    for (s32 i = 0; i < freeCount; i++) free[i]->next = free[math_ringNext(i, freeCount)];
    // Adds at most 0.307 per unit of frame time. At a frame time of 1, three frames give no more
    // than 0.921, so a drip takes at least four frames to fall due.
    d->accumulator += math_randomUnit() * 307.0f * 0.001f * game_frameTime;
    if (!(d->accumulator > 1.0f)) return;
    s32 life = 52 + (s32)math_randomBelow(51);
    u8 marksGround = (u8)(port_traced_random_next() & 1);
    while (d->accumulator > 1.0f && freeCount > 0) {
        s32 pick = (s32)math_randomBelow((u32)freeCount);
        BleedSlot* s = free[pick];
        s32 slot = (s32)(s - d->slots);
        FxSprite* drip = bleed_makeDrip(d, slot, life, marksGround, task->ownerTag, task->list);
        if (drip != nullptr) {
            s->drip = drip;
            s->timer = 20 + (s32)math_randomBelow(31);
            s->next = nullptr;
            // The last free entry takes the place of the used one, which keeps the list dense and
            // stops a slot being picked twice in one frame.
            free[pick] = free[--freeCount];
            d->activeCount++;
        }
        // Paid even when no sprite could be made; otherwise a failing creation would keep this
        // loop running for ever.
        d->accumulator -= 1.0f;
    }
}

s32 drip_wobble(FxSprite* sprite) {
    BleedDripData* x = drip_data(sprite);
    // The byte angles wrap by themselves: 250 with rate 8 over 2 ticks gives 266, stored as 10.
    // Each size then closes half the gap to its swinging target per call, so a gap of 10 becomes
    // 5, then 2.5.
    x->wobbleA = (u8)(x->wobbleA + x->wobbleRateA * game_frameTicks);
    x->wobbleB = (u8)(x->wobbleB + x->wobbleRateB * game_frameTicks);
    sprite->t.halfWidth += (x->widthBase + math_sinByte(x->wobbleA) * x->widthSwing - sprite->t.halfWidth) * 0.5f;
    sprite->t.halfHeight += (x->heightBase + math_sinByte(x->wobbleB) * x->heightSwing - sprite->t.halfHeight) * 0.5f;
    return 1;
}

s32 drip_fall(FxSprite* sprite) {
    BleedDripData* x = drip_data(sprite);
    const float t = game_frameTime;
    Vec3f old = sprite->t.position, oldTail = sprite->t.rotation;
    Vec3f* p = &sprite->t.position;
    // Sideways speed drops to a quarter at a frame time of 1, and the step uses the mean of old
    // and new speed: 8 becomes 2 and moves the drip 5. The vertical step below must likewise read
    // the speed before gravity changes it.
    float vx = 0.25f * t * x->velocity.x, vz = 0.25f * t * x->velocity.z;
    p->x += (x->velocity.x + vx) * 0.5f * t;
    p->z += (x->velocity.z + vz) * 0.5f * t;
    x->velocity.x = vx, x->velocity.z = vz;
    p->y += x->velocity.y * t + 0.5f * x->gravity * t * t;
    x->velocity.y += x->gravity * t;
    // The tail keeps 0.706 of its former offset from the drip, so an offset of 10 shrinks to 7.06,
    // then 4.98, and the lean dies away.
    sprite->t.rotation = {p->x + 0.706f * (oldTail.x - old.x), p->y + 0.706f * (oldTail.y - old.y),
                          p->z + 0.706f * (oldTail.z - old.z)};
    if (!x->marksGround) return 1;
    float h = sprite->t.halfHeight;
    // The search follows the lower edge, not the position: falling from 100 to 98 with a height of
    // 25, it starts at 75 and is given 73 as its limit.
    Vec3f from = {p->x, old.y - h, p->z};
    GroundHit g;
    memset(&g, 0, sizeof g);
    if (!collision_findGround(&from, 0, &g, p->y - h)) return 1;
    Vec3f at = {p->x, g.height + 5.0f, p->z};
    const float size = 17.5f;
    // An even draw lays a quad of size 29.75 on the ground triangle, an odd one makes a sprite of
    // size 11.9. Either way the function returns 0, the only path that does.
    if ((port_traced_random_next() & 1) == 0)
        particle_spawnQuadSprite(x->style, sprite->t.alpha, g.tri, &at, size * 1.7f, 100, 0, 1, 0,
                                 sprite->head.ownerTag, sprite->head.list);
    else
        particle_spawnFxSprite(x->style, sprite->t.alpha, &at, 1, size * 0.68f, sprite->head.ownerTag,
                               sprite->head.list);
    return 0;
}

s32 drip_fadeOut(FxSprite* sprite) {
    s32 life = sprite->t.life;
    // Only ever lowers alpha: a drip of alpha 155 is untouched at life 20 (limit 160) and drops to
    // 152 at life 19. A life of zero or less gives 0.
    if (life <= 31 && sprite->t.alpha > life * 8) sprite->t.alpha = (u8)(life > 0 ? life * 8 : 0);
    return 1;
}

// A quad hanging down from the drip's position by its height, twice its
// width across the view, leaning sideways by how fast it moves across it.
void* drip_buildVertices(FxSprite* sprite, s32 view) {
    EffectVertex* out = fxsprite_viewBlock(sprite, view);
    if (out == nullptr) return nullptr;
    const float S = object_viewSine[view], C = object_viewCosine[view];
    const Vec3f& p = sprite->t.position;
    const Vec3f& tail = sprite->t.rotation;
    // Divided by the frame time through its guarded inverse (0 for a frame of no time).
    const float side = ((tail.x - p.x) * C - (tail.z - p.z) * S) * game_frameTimeInverse;
    // The lean grows with the square root of the sideways speed, so a speed of 4 gives 0.5
    // radians, and it stops at a quarter turn. The sign swings the lower edge toward the tail,
    // behind the movement.
    float a = port_sqrtf(fabsf(side)) * 0.25f;
    if (a > MATH_HALF_PI) a = MATH_HALF_PI;
    if (!(side < 0.0f)) a = -a;
    const float w = sprite->t.halfWidth, h = sprite->t.halfHeight;
    const float wc = w * math_cosf(a), ws = w * math_sinf(a), hc = h * math_cosf(a), hs = h * math_sinf(a);
    // The corners run round the quad, upper edge first. With no lean, width 5 and height 25 they
    // lie at (-5, 0), (5, 0), (5, -25) and (-5, -25), across the view and up from the position.
    const float corners[4][3] = {
        {p.x - wc * C, p.y + ws, p.z + wc * S},
        {p.x + wc * C, p.y - ws, p.z - wc * S},
        {p.x + (wc - hs) * C, p.y - ws - hc, p.z - (wc - hs) * S},
        {p.x - (wc + hs) * C, p.y + ws - hc, p.z + (wc + hs) * S},
    };
    for (s32 i = 0; i < 4; i++)
        fxsprite_corner(&out[i], roundf(corners[i][0]), roundf(corners[i][1]), roundf(corners[i][2]));
    return out;
}
