// Flickering sprites, fluttering glow sprites and the ambient effect tasks.

#include "game/Effects/Ambient/ambient.h"

#include <cmath>
#include <cstring>

#include "game/Effects/Blood/blood.h"
#include "game/objects/burst_family.h"
#include "game/Effects/FxUtil/fxutil.h"
#include "game/core/math_vec.h"
#include "gfx/gfx_dl.h"
#include "game/objects/spritefx.h"
#include "port.h"
#include "game/Effects/VertexModel/vmodel.h"
#include "game/Effects/PipeExplode/pipeexplode.h"
#include "game/Effects/Shatter/shatter.h"
#include "game/collision/collision_nodes.h"
#include "game/collision/collision_world.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/core/object.h"
#include "game/flow/frame_draw.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/frontend/fade.h"
#include "game/objects/frame_blocks.h"
#include "game/objects/quad.h"
#include "game/objects/spritespray.h"
#include "game/particles/particle.h"
#include "game/player/player_camera.h"
#include "game/player/player_record.h"
#include "game/player/player_state.h"
#include "port_calltrace.h"
#include "port_ram.h"

// Creates flat four-corner sprites, animates them through handlers and spawns them from timed
// tasks. A creator fills a template and an extra record and copies the record into the sprite's
// extra bytes; handlers then change size, position and spin, and a builder turns that state into
// vertices for a view. A flicker sprite grows, then flickers, and moves to its end handler once
// its life is down to 4. The shower and ring tasks save up fractional credit from frame time and
// pay 1 per spawn attempt, while the disc task re-arms its own timer. The task pointer here may be
// null, so fxutil_setWeatherLevel checks it before writing the rate.
GAME_BSS2 TimedTask* fxutil_glowShowerTask;

namespace {

// Unlike math_randomRange and math_randomBelow, a negative range or a size of 0
// or less draws nothing (and adds nothing).
s32 rangeInt(s32 min, s32 range) { return range >= 0 ? math_randomRange(min, range) : min; }
s32 modOr0(s32 m) { return m > 0 ? (s32)math_randomBelow((u32)m) : 0; }

// Both accessors reinterpret the same raw extra bytes, so a handler must run on sprites whose
// creator wrote the matching record.
FlickerExtra* flickerOf(FxSprite* s) { return (FlickerExtra*)s->extra; }
GlowExtra* glowOf(FxSprite* s) { return (GlowExtra*)s->extra; }

// The two STATE bits record separately that width and height have finished growing, so one axis
// can hold still while the other catches up.
enum : u32 {
    STATE_WIDTH_REACHED = 0x2,
    STATE_HEIGHT_REACHED = 0x8,
    FLICKER_FLAGS = 0x40000000,
    FLICKER_FLAGS_GROUND = 0x41000000,
    GLOW_FLAGS = 0xC03E1,
};

// Near the end of its life a flickering sprite hands over to its end handler.
void flicker_handOver(FxSprite* s, s16 life) {
    // Called at the end of flicker_grow and flicker_update. The update, expiry and builder
    // handlers pass through unchanged; the end handler replaces the second one, and the sprite
    // gets a fresh life with the timed flag cleared.
    if (s->t.life > 4) return;
    fxsprite_setHandlers(s, s->updateHandler, flickerOf(s)->endHandler, s->expiryHandler, s->vertexBuilder);
    s->t.life = life;
    s->t.flags &= ~FXSPRITE_TIMED;
}

// Takes a fixed fraction off per call, not per unit of time: with shrink 0.045 a half width of 100
// becomes 95.5, then about 91.2.
void flicker_shrinkStep(FxSprite* s) {
    float k = flickerOf(s)->shrink;
    s->t.halfWidth -= s->t.halfWidth * k;
    s->t.halfHeight -= s->t.halfHeight * k;
}

// Each view has one block made of two halves of FXSPRITE_BLOCK bytes, and the call returns one of
// them. A new block has both halves seeded from the sprite's own vertices, because the builders
// rewrite little more than positions and the remaining vertex fields must be valid in either half.
// Null means no block, and the builders pass that on.
EffectVertex* viewBlock(FxSprite* s, s32 view) {
    s32 created = 0;
    void* half = fxutil_getFrameBlock(s->frameBlocks, view, FXSPRITE_BLOCK, &created);
    if (half == nullptr) return nullptr;
    if (created) {
        u8* block = (u8*)s->frameBlocks[view];
        memcpy(block, s->vertices, FXSPRITE_BLOCK);
        memcpy(block + FXSPRITE_BLOCK, s->vertices, FXSPRITE_BLOCK);
    }
    return (EffectVertex*)half;
}

// Writes the position and leaves the other vertex fields alone. The casts truncate toward zero, so
// 12.9 becomes 12 and -12.9 becomes -12; coordinates must fit in 16 bits.
void corner(EffectVertex* v, float x, float y, float z) {
    v->x = (s16)(s32)x;
    v->y = (s16)(s32)y;
    v->z = (s16)(s32)z;
}

// The current player's record; null before a level has made the records.
Player* currentPlayer() { return playerRecords != nullptr ? player_get(game_currentView) : nullptr; }
const float* currentPlayerPosition() { return currentPlayer() != nullptr ? player_getPosition(game_currentView) : nullptr; }

// The base of the disc and ring flickers: sizes from the two factors.
void flickerSizes(FlickerSpriteParams* p, float sA, float sB) {
    // sA scales the widths and sB the heights. Position, life, alpha, rise, maxHeight, the update
    // and end handlers and extraBytes are left for the caller to fill in.
    p->widthA = 22.6f * sA;
    p->heightA = 57.969f * sB;
    p->widthB = 13.786f * sA;
    p->heightB = 42.714f * sB;
    p->heightC = 118.763f * sB;
    p->frameSpeedA = 25137;
    p->frameSpeedB = 6733;
    p->colour[0] = p->colour[1] = p->colour[2] = 0;
    p->colour[3] = 255;
    p->spriteFlags = FXSPRITE_TIMED;
    p->brightness = 255;
    p->expiryHandler = FLICKER_EXPIRY_PUFF;
    p->shrink = 0.045f;
    p->growRate = 0.7f;
}

// The colour rows of the spark shower: A then B.
const u8 showerColourA[3][3] = {{239, 224, 205}, {158, 156, 160}, {158, 156, 160}};
// shower_update uses one row index for both tables, so they must keep the same number of rows,
// matching its draw below 3.
const u8 showerColourB[3][3] = {{48, 48, 48}, {154, 105, 210}, {213, 131, 145}};

}  // namespace

// ---- Flickering sprites ----

FxSprite* burst_fxSpritesRandom(const FlickerSpriteParams* p, s32 vertexBuilder, s32 atGroundNode, s32 style,
                                s32 ownerTag, s32 list) {
    // The zeroed template leaves both half sizes at 0, which is why the sprite starts with the
    // grow handler.
    FxSpriteTemplate t;
    memset(&t, 0, sizeof t);
    // Styles 1 and 2 fix the sprite; other values pick 19 or 20 at random, and that is the one
    // case here that uses up a random draw.
    t.spriteId = style == 1 ? 19 : style == 2 ? 113 : (port_traced_random_next() & 1) ? 19 : 20;
    t.renderPreset = 1;
    t.combinePreset = 3;
    t.life = p->life;
    t.framePos = 0;
    // Starts halfway between the two speeds: 25137 and 6733 give 15935.
    t.frameSpeed = ((s32)p->frameSpeedA + (s32)p->frameSpeedB) >> 1;
    memcpy(t.colour, p->colour, 4);
    t.position = p->position;
    // Scale does not hold a size here. The rise handlers read x as upward acceleration and y as
    // the current upward speed, which starts at 0.
    t.scale = {p->rise, 0.0f, 1.0f};
    t.flags = p->spriteFlags | (atGroundNode ? FLICKER_FLAGS_GROUND : FLICKER_FLAGS);
    t.alpha = p->alpha;
    t.brightness = p->brightness;
    if (atGroundNode) {
        collision_selectAreaTraced(0);
        t.viewSource = collision_findNode((s32)p->position.x, (s32)p->position.z);
    }
    s32 imageFlags = 2 + (s32)(port_traced_random_next() & 1);
    // The caller's extraBytes follow directly after the FlickerExtra record, so a caller can store
    // its own data at offset FLICKER_EXTRA once the sprite exists.
    FxSprite* s = fxsprite_createWhite(&t, p->updateHandler, FLICKER_SECOND_GROW, p->expiryHandler, vertexBuilder,
                                       imageFlags, FLICKER_EXTRA + p->extraBytes, ownerTag, list);
    if (s == nullptr) return nullptr;
    // The timers stay 0, so the first flicker_update that sees at least one tick takes them below
    // zero and draws new targets. Until then flicker_grow aims at the midpoints set here, such as
    // 18.193 for widths 22.6 and 13.786.
    FlickerExtra x;
    memset(&x, 0, sizeof x);
    x.widthA = p->widthA, x.widthB = p->widthB, x.widthTarget = (p->widthA + p->widthB) * 0.5f;
    x.widthPeriod = 6, x.widthRate = 0.186f;
    x.heightA = p->heightA, x.heightB = p->heightB, x.heightC = p->heightC;
    x.heightTarget = (p->heightA + p->heightB) * 0.5f;
    x.heightPeriod = 17, x.heightRate = 0.359f;
    x.frameSpeedA = p->frameSpeedA, x.frameSpeedB = p->frameSpeedB;
    x.framePeriod = 15, x.frameRate = 0.231f;
    x.shrink = p->shrink, x.growRate = p->growRate;
    x.endHandler = p->endHandler;
    x.maxHeight = p->maxHeight;
    memcpy(s->extra, &x, sizeof x);
    return s;
}

// Width, height and frame speed follow one pattern: a timer counts down in ticks, a new random
// target is drawn when it passes zero, and the value closes a fixed share of the gap on each call.
// The uneven periods of 6, 17 and 15 keep the three from changing in step.
s32 flicker_update(FxSprite* s) {
    FlickerExtra* x = flickerOf(s);
    const s32 t = (s32)game_frameTicks;
    x->widthTimer = (s16)(x->widthTimer - t);
    if (x->widthTimer < 0) {
        x->widthTimer = (s16)modOr0(x->widthPeriod);
        x->widthTarget = x->widthB + (x->widthA - x->widthB) * math_randomUnit();
    }
    s->t.halfWidth += (x->widthTarget - s->t.halfWidth) * x->widthRate;
    x->heightTimer = (s16)(x->heightTimer - t);
    if (x->heightTimer < 0) {
        x->heightTimer = (s16)modOr0(x->heightPeriod);
        // One draw in four gives a tall flame between heightA and heightC, the others stay between
        // heightB and heightA. With a height factor of 1 that is 57.969 to 118.763 against 42.714
        // to 57.969.
        if ((port_traced_random_next() & 3) == 0)
            x->heightTarget = x->heightA + (x->heightC - x->heightA) * math_randomUnit();
        else
            x->heightTarget = x->heightB + (x->heightA - x->heightB) * math_randomUnit();
    }
    s->t.halfHeight += (x->heightTarget - s->t.halfHeight) * x->heightRate;
    x->frameTimer = (s16)(x->frameTimer - t);
    if (x->frameTimer < 0) {
        x->frameTimer = (s16)modOr0(x->framePeriod);
        // The + 1 makes the upper speed reachable: 25137 + 1 - 6733 gives 18405 possible values,
        // 6733 to 25137. If speed A lies below speed B, the target is just B.
        x->frameTarget = x->frameSpeedB + modOr0(x->frameSpeedA + 1 - x->frameSpeedB);
    }
    // The step is truncated to an integer, so the speed stops short of the target: at a rate of
    // 0.231 a gap of 4 gives 0.924, which becomes 0.
    s->t.frameSpeed += (s32)((float)(x->frameTarget - s->t.frameSpeed) * x->frameRate);
    flicker_handOver(s, 300);
    return 1;
}

// Each axis closes the share growRate of its gap per call until it passes 95 percent of the
// target. From 0 at 0.7 it reaches 70, 91, then 97.3 percent, so the third call sets the bit. Once
// both bits are set, the flicker handler takes over.
s32 flicker_grow(FxSprite* s) {
    FlickerExtra* x = flickerOf(s);
    if (!(s->state & STATE_WIDTH_REACHED)) {
        s->t.halfWidth += (x->widthTarget - s->t.halfWidth) * x->growRate;
        if (s->t.halfWidth > 0.95f * x->widthTarget) s->state |= STATE_WIDTH_REACHED;
    }
    if (!(s->state & STATE_HEIGHT_REACHED)) {
        s->t.halfHeight += (x->heightTarget - s->t.halfHeight) * x->growRate;
        if (s->t.halfHeight > 0.95f * x->heightTarget) s->state |= STATE_HEIGHT_REACHED;
    }
    if ((s->state & (STATE_WIDTH_REACHED | STATE_HEIGHT_REACHED)) == (STATE_WIDTH_REACHED | STATE_HEIGHT_REACHED))
        s->secondHandler = FLICKER_SECOND_FLICKER;
    // Comes last so that a sprite whose life is already down to 4 goes to its end handler even if
    // it finished growing in this same call.
    flicker_handOver(s, 100);
    return 1;
}

// Returns 0 as soon as either half size drops below 2. A half width of 22.6 with shrink 0.045 gets
// there on the 53rd call.
s32 flicker_shrink(FxSprite* s) {
    flicker_shrinkStep(s);
    return s->t.halfWidth >= 2.0f && s->t.halfHeight >= 2.0f;
}

// Speed is updated before position, so the new speed already moves the sprite this frame.
// maxHeight is compared with the world y, not with the distance risen.
s32 flicker_rise(FxSprite* s) {
    const float dt = game_frameTime;
    s->t.scale.y += dt * s->t.scale.x;
    s->t.position.y += dt * s->t.scale.y;
    flicker_shrinkStep(s);
    return s->t.position.y <= flickerOf(s)->maxHeight && s->t.halfWidth >= 4.0f && s->t.halfHeight >= 4.0f;
}

// Unlike flicker_rise this moves with the old speed plus the half a t squared term, so position
// must be updated before speed. It ignores maxHeight and ends at a half size of 10, not 4.
s32 flicker_riseFar(FxSprite* s) {
    const float dt = game_frameTime;
    s->t.position.y += s->t.scale.y * dt + 0.5f * s->t.scale.x * dt * dt;
    s->t.scale.y += dt * s->t.scale.x;
    flicker_shrinkStep(s);
    return s->t.halfWidth >= 10.0f && s->t.halfHeight >= 10.0f;
}

// Keeps a sprite while the player is at least about 1581 units from the world origin (the square
// root of 2.5e6) and within 0.4 radians of the sprite's stored bearing. Otherwise, or with no
// player position, life is cut to 5, which leaves it just above the handover limit of 4. The early
// return stops a life that is already running out from being reset to 5.
s32 flicker_keepFacingPlayer(FxSprite* s) {
    if (s->t.life < 6) return 1;
    const float* p = currentPlayerPosition();
    if (p != nullptr) {
        float bearing;
        // The bearing sits behind the FlickerExtra record, so the sprite must have been created
        // with at least 4 extraBytes. The copy avoids reading a float through a byte pointer.
        memcpy(&bearing, s->extra + FLICKER_EXTRA, sizeof bearing);
        if (p[0] * p[0] + p[2] * p[2] >= 2.5e6f &&
            std::fabs(math_angleDiffRadians(math_atan2(p[0], p[2]), bearing)) <= 0.4f)
            return 1;
    }
    s->t.life = 5;
    return 1;
}

// Leaves one rising glow sprite at the flame's last position, of size 8 to 13 and with upward
// speed 100 to 300. The result is always 0, in contrast to the handlers that return 1 to carry on.
s32 flicker_puff(FxSprite* s) {
    GlowRecord g;
    memset(&g, 0, sizeof g);
    g.position[0] = s->t.position.x, g.position[1] = s->t.position.y, g.position[2] = s->t.position.z;
    s16 size = (s16)(8 + math_randomBelow(6));
    g.scaleX = g.scaleY = size;
    g.speedY = (s16)(100 + math_randomBelow(201));
    g.gravity = (s16)(3 + math_randomBelow(5));
    g.life = 600;
    math_randomColour(3, &g.colour[0], &g.colour[1], &g.colour[2]);
    math_randomColour(4, &g.colour2[0], &g.colour2[1], &g.colour2[2]);
    g.intensity = 255;
    g.alpha = (u8)(92 + math_randomBelow(65));
    g.fade = (u8)(1 + math_randomBelow(3));
    g.phase = 0;
    fxutil_spawnGlowSprite(&g, 1);
    return 0;
}

// Turns the quad about the vertical axis using the view's sine and cosine. The base rests at
// position.y and the top is at y + h, so halfHeight acts as the full height while the width is
// twice halfWidth. With sine 0 and cosine 1 the corners lie at x + w and x - w with z unchanged.
void* flicker_buildUpright(FxSprite* s, s32 view) {
    EffectVertex* v = viewBlock(s, view);
    if (v == nullptr) return nullptr;
    const float cA = object_viewSine[view], cB = object_viewCosine[view];
    const float w = s->t.halfWidth, h = s->t.halfHeight;
    const Vec3f& p = s->t.position;
    corner(&v[0], p.x + w * cB, p.y, p.z - w * cA);
    corner(&v[1], p.x - w * cB, p.y, p.z + w * cA);
    corner(&v[2], p.x - w * cB, p.y + h, p.z + w * cA);
    corner(&v[3], p.x + w * cB, p.y + h, p.z - w * cA);
    return v;
}

// ---- Glow sprites ----

void burst_pickDustColour(u8* colour) {
    static const u8 colours[5][3] = {
        {222, 162, 42}, {56, 136, 204}, {151, 193, 42}, {189, 36, 9}, {176, 170, 142}};
    const u8* c = colours[math_randomBelow(5)];
    colour[0] = c[0], colour[1] = c[1], colour[2] = c[2];
    // Alpha ranges from 155 to 255 and is drawn separately from the colour row.
    colour[3] = (u8)(155 + math_randomBelow(101));
}

// Look and starting pose go into the template, while motion goes into a GlowExtra that is copied
// only if a sprite was created. The result may be null.
FxSprite* burst_glowSpriteAt(const GlowSpriteParams* p, s32 ownerTag, s32 list) {
    FxSpriteTemplate t;
    memset(&t, 0, sizeof t);
    t.spriteId = 87;
    t.renderPreset = 3;
    t.combinePreset = 45;
    t.life = p->life;
    t.colour[0] = p->colourRG[0], t.colour[1] = p->colourRG[1], t.colour[2] = p->blue, t.colour[3] = 255;
    t.halfWidth = p->halfWidth, t.halfHeight = p->halfHeight;
    t.position = p->position;
    t.rotation.x = math_randomUnit() * 360.0f;
    t.rotation.y = math_randomUnit() * 360.0f;
    t.rotation.z = math_randomUnit() * 360.0f;
    t.flags = GLOW_FLAGS;
    t.alpha = p->alpha;
    t.brightness = 255;
    t.primMode = 0;
    t.envMode = 6;
    GlowExtra g;
    memset(&g, 0, sizeof g);
    g.velocity = p->velocity;
    g.gravity = p->gravity;
    g.drag = p->drag;
    // Gives each axis a spin between -10 and 10 degrees, which glow_move adds once per call
    // without scaling by time.
    for (float& spin : g.spin) spin = (20000.0f * math_randomUnit() - 10000.0f) * 0.001f;
    // Swing starts at 0 and grows while the sprite falls, so the flutter sets in gradually instead
    // of jumping sideways.
    g.swing = 0.0f;
    g.swingGrowth = (206.0f * math_randomUnit() + 58.0f) * 0.001f;
    g.swingAngle = 360.0f * math_randomUnit();
    g.phase = 0.0f;
    g.phaseSpeed = 1210.0f * math_randomUnit() * 0.0001f;
    g.swingWidth = (12960.0f * math_randomUnit() + 15241.0f) * 0.0001f;
    g.minFallSpeed = p->minFallSpeed;
    FxSprite* s = fxsprite_createWhite(&t, GLOW_UPDATE_MOVE, GLOW_SECOND_MOVE, 0, GLOW_BUILDER_ROTATED, 0, GLOW_EXTRA,
                                       ownerTag, list);
    if (s != nullptr) memcpy(s->extra, &g, sizeof g);
    return s;
}

// Draws every property anew for each sprite. A negative integer range yields the minimum without a
// random draw, while the float ranges always draw.
void burst_glowSpritesFromRecord(const BurstGlowParams* p, s32 ownerTag, s32 list) {
    s32 count = rangeInt(p->countMin, p->countRange);
    for (s32 i = 0; i < count; i++) {
        GlowSpriteParams g;
        memset(&g, 0, sizeof g);
        g.position = p->position;
        s32 yaw = rangeInt(p->yawMin, p->yawRange), pitch = rangeInt(p->pitchMin, p->pitchRange);
        float speed = p->speedMin + math_randomUnit() * p->speedRange;
        math_directionFromByteAngles(yaw, pitch, &g.velocity, speed);
        g.drag = p->drag;
        g.gravity = p->gravityMin + math_randomUnit() * p->gravityRange;
        g.life = (s16)rangeInt(p->lifeMin, p->lifeRange);
        g.halfWidth = p->halfWidthMin + math_randomUnit() * p->halfWidthRange;
        g.halfHeight = p->halfHeightMin + math_randomUnit() * p->halfHeightRange;
        g.minFallSpeed = p->minFallSpeed;
        u8 colour[4] = {255, 255, 255, 255};
        // -1 keeps opaque white; any other value, 0 included, takes a random dust colour and its
        // alpha.
        if (p->colourPicker != -1) burst_pickDustColour(colour);
        g.colourRG[0] = colour[0], g.colourRG[1] = colour[1], g.blue = colour[2], g.alpha = colour[3];
        burst_glowSpriteAt(&g, ownerTag, list);
    }
}

// Order matters: position uses the speed from before this frame's gravity, then drag and the fall
// limit shape the speed for the next frame. The sign of the resulting vertical speed decides
// whether the flutter runs.
s32 glow_move(FxSprite* s) {
    GlowExtra* g = glowOf(s);
    const float dt = game_frameTime;
    Vec3f& p = s->t.position;
    p.x += g->velocity.x * dt;
    p.y += g->velocity.y * dt + 0.5f * g->gravity * dt * dt;
    g->velocity.y += g->gravity * dt;
    p.z += g->velocity.z * dt;
    // Drag is applied once per tick so that a longer frame slows the sprite accordingly: 0.992233
    // over two ticks leaves about 0.9845. Vertical drag acts on rising sprites alone; falling is
    // bounded by minFallSpeed.
    for (u32 i = 0; i < game_frameTicks; i++) {
        g->velocity.x *= g->drag;
        g->velocity.z *= g->drag;
        if (g->velocity.y > 0.0f) g->velocity.y *= g->drag;
    }
    // minFallSpeed is a negative floor: with -10.1176, a speed of -12 is raised to -10.1176.
    if (g->velocity.y < g->minFallSpeed) g->velocity.y = g->minFallSpeed;
    if (g->velocity.y < 0.0f) {
        // Scale holds the flutter offset here, not a size. It is kept apart from position, so the
        // path itself does not drift, and glow_buildRotated adds it when drawing.
        math_directionFromAngles(&s->t.scale, g->swingAngle, math_sinf(g->phase) * g->swingWidth + MATH_HALF_PI,
                                 g->swing);
        g->phase += dt * g->phaseSpeed;
        g->swing += dt * g->swingGrowth;
        g->phase = math_wrapRadians(g->phase);
    }
    s->t.rotation.x += g->spin[0];
    s->t.rotation.y += g->spin[1];
    s->t.rotation.z += g->spin[2];
    return 1;
}

// Rotates a flat quad about its centre by the sprite's own angles. The view selects the vertex
// block and does not turn the quad.
void* glow_buildRotated(FxSprite* s, s32 view) {
    EffectVertex* v = viewBlock(s, view);
    if (v == nullptr) return nullptr;
    FloatMatrix m;
    mtx_rotationDegrees(&m, s->t.rotation.x, s->t.rotation.y, s->t.rotation.z);
    const float w = s->t.halfWidth, h = s->t.halfHeight;
    const float corners[4][2] = {{w, h}, {-w, h}, {-w, -h}, {w, -h}};
    Vec3f at = s->t.position;
    // Uses the same falling test as glow_move, because the offset in scale is set only while
    // vertical speed is negative. Change both together.
    if (glowOf(s)->velocity.y < 0.0f) at = {at.x + s->t.scale.x, at.y + s->t.scale.y, at.z + s->t.scale.z};
    for (s32 i = 0; i < 4; i++) {
        float x, y, z;
        mtx_transformPoint(&m, &x, &y, &z, corners[i][0], corners[i][1], 0.0f);
        corner(&v[i], at.x + x, at.y + y, at.z + z);
        v[i].flag = 0;
    }
    return v;
}

// ---- Services ----

void fxutil_colourByDepth(float* red, float* green, float* blue, float height) {
    // Three bands that meet without a step: white above 0, a fade down to (172, 142, 82) at
    // -1463.2023, then a slower fade below that.
    if (height > 0.0f) {
        *red = *green = *blue = 255.0f;
    } else if (height <= -1463.2023f) {
        // t is 0 at the band's top and 1 about 1970 units deeper, giving (122, 100, 83). It is not
        // clamped, so red and green keep dropping with further depth.
        float t = -(height + 1463.2023f) * 0.00050753274f;
        *red = 172.0f - 50.0f * t;
        *green = 142.0f - 42.0f * t;
        *blue = 82.0f + t;
    } else {
        // t runs from 0 at height 0 to 1 at the band's end. Halfway, near -731.6, the colour is
        // (213.5, 198.5, 168.5).
        float t = -height * 0.0006834325f;
        *red = 255.0f - 83.0f * t;
        *green = 255.0f - 113.0f * t;
        *blue = 255.0f - 173.0f * t;
    }
}

void fxutil_setWeatherLevel(s32 level) {
    // The unsigned cast turns negative levels into huge values, so one comparison rejects both
    // ends. A level of 128 gives a rate of about 0.502, and 0 stops credit from growing in
    // glowShower_update.
    if ((u32)level > 255 || fxutil_glowShowerTask == nullptr) return;
    ((GlowShowerTaskData*)fxutil_glowShowerTask->data)->rate = (float)level / 255.0f;
}

void fxutil_spawnBlast(const float* position, s32 ownerTag, s32 list) {
    s32 count = 12 + (s32)math_randomBelow(5);
    // The draw gives -56 to -1, which the cast to u8 wraps to 200 to 255.
    s32 shade = (s32)(u8)((s32)math_randomBelow(56) - 56);
    float size = 1700.0f + 600.0f * math_randomUnit();
    blood_spawnDrop(count, shade, position, 255, size, ownerTag, list);
    const BurstCone cone = {0, 255, -64, 60};
    BurstSpriteParams b;
    memset(&b, 0, sizeof b);
    b.position = {position[0], position[1], position[2]};
    b.countMin = 12, b.countRange = 7;
    b.speedMin = 8.0f, b.speedRange = 10.0f;
    b.lifeMin = 36, b.lifeRange = 60;
    b.sizeAMin = -1.097f, b.sizeARange = 0.37f;
    b.shadeMin = 200, b.shadeRange = 55;
    b.sizeBMin = 280.0f, b.sizeBRange = 390.0f;
    b.picker = 12;
    b.chanceA = 0.6f;
    b.styleByte = 1;
    b.chanceB = 1.0f;
    burst_spriteParticlesInCone(&cone, &b, nullptr, ownerTag, list);
    const Vec3f at = {position[0], position[1], position[2]};
    fxutil_flashLightA(&at, ownerTag, list);
    // Flash alpha is 150 to 200 and its length 8 to 12.
    s32 alpha = 150 + (s32)math_randomBelow(51);
    s32 length = 8 + (s32)math_randomBelow(5);
    fade_startFlash(255, 255, 255, alpha, length, 0, ownerTag, list);
}

void fxutil_startSparkShower(const float* position, s32 duration, s32 withBlast, s32 variant, s32 ownerTag,
                             s32 list) {
    // The blast is independent of the task: it has already been spawned if task creation then
    // fails.
    if (withBlast) fxutil_spawnBlast(position, ownerTag, list);
    TimedTask* task = task_create(duration, -1, SHOWER_TASK_UPDATE, -1, TASK_FLAG_COUNTDOWN, 0, SHOWER_TASK_EXTRA,
                                  ownerTag, list);
    if (task == nullptr) return;
    ShowerTaskData* d = (ShowerTaskData*)task->data;
    d->point = {position[0], position[1], position[2]};
    d->credit = 0.0f;
    d->variant = (u8)variant;
}

// ---- Tasks ----

void shower_update(TimedTask* task) {
    ShowerTaskData* d = (ShowerTaskData*)task->data;
    // Adds 0.136 to 0.257 per unit of frame time, about one particle every five units on average.
    // The fraction left after the loop carries over, so the rate does not depend on frame length.
    d->credit += (math_randomUnit() * 0.121f + 0.136f) * game_frameTime;
    while (d->credit > 1.0f) {
        d->credit -= 1.0f;
        u8 bytes[2];
        for (u8& b : bytes) b = (u8)(4 + math_randomBelow(5));
        float spread[2];
        for (float& f : spread) f = 50.0f * math_randomUnit();
        float gravity = 0.191f + 0.151f * math_randomUnit();
        u32 flags = 0x80DE07;
        // The base value has both 0x80 and 0x40 clear, so two separate coin flips give four
        // equally likely combinations.
        if (port_traced_random_next() & 1) flags |= 0x80;
        else flags &= ~0x80u;
        if (port_traced_random_next() & 1) flags |= 0x40;
        else flags &= ~0x40u;
        u8 alpha = (u8)(200 + math_randomBelow(56));
        s16 life = (s16)(110 + math_randomBelow(36));
        float size = 403.0f + 370.0f * math_randomUnit();
        // Variant 0 keeps to the first colour pair; other variants choose among all three.
        s32 row = d->variant ? (s32)math_randomBelow(3) : 0;
        ParticleTemplate t;
        memset(&t, 0, sizeof t);
        t.geometrySet = 5u | 32u << 16;
        t.geometryClear = 0;
        t.renderPreset = 0x5103;
        t.life = life;
        memcpy(t.colour1, showerColourA[row], 3);
        t.colour1[3] = 255;
        memcpy(t.colour2, showerColourB[row], 3);
        t.alpha = alpha;
        t.brightness = 255;  // the word 0x286cff: brightness 255, sprite 108, fade start 40
        t.sprite = 0x6C;
        t.fadeStart = 0x28;
        t.fadeRate = 6;
        t.growStart = 120;
        t.growFactor = 1.00658f;
        t.sizeX = t.sizeY = size;
        t.position = d->point;
        t.gravity = gravity;
        t.flags = flags;
        t.primMode = 8;  // the word 0xff160608
        t.envMode = 6;
        t.behaviourHook = 0x16;
        t.deathHook = -1;
        t.preDrawHook = -1;  // the half 255
        t.handlerClass = 0;
        Particle* pt = particle_spawnFromTemplate(&t, 0, nullptr, 16, task->ownerTag, task->list);
        // The credit was already paid at the top of the loop, so failed spawns cannot keep it
        // running.
        if (pt == nullptr) continue;
        // Fills exactly the 16 data bytes requested at spawn: a 16-bit zero at 0, two random bytes
        // at 2 and 3, two floats at 4 and the damping at 12.
        u8* x = pt->data;
        s16 zero = 0;
        const float damping = 0.97047f;
        memcpy(x, &zero, 2);
        x[2] = bytes[0], x[3] = bytes[1];
        memcpy(x + 4, spread, 8);
        memcpy(x + 12, &damping, 4);
    }
}

void flickerDisc_expire(TimedTask* task) {
    const FlickerDiscTaskData* d = (const FlickerDiscTaskData*)task->data;
    s32 a = (s32)(port_traced_random_next() & 255);
    // Scaling the radius by a plain random number makes sprites denser towards the centre than an
    // even spread over the disc would.
    float dist = math_randomUnit() * d->radius;
    FlickerSpriteParams p;
    memset(&p, 0, sizeof p);
    // The angle has 256 steps per turn, so subtracting 64, a quarter turn, makes the first cosine
    // act as a sine.
    p.position = {d->centreX + math_cosByteWrapped(a - 64) * dist, d->y, d->centreZ + math_cosByteWrapped(a) * dist};
    p.life = (s16)(100 + math_randomBelow(201));
    float sA = 1.0f + 0.5f * math_randomUnit(), sB = 1.0f + 0.5f * math_randomUnit();
    flickerSizes(&p, sA, sB);
    p.alpha = 255;
    p.updateHandler = 0;
    p.extraBytes = 0;
    p.endHandler = FLICKER_SECOND_SHRINK;
    p.rise = 0.0f;
    p.maxHeight = 10000.0f;
    burst_fxSpritesRandom(&p, FLICKER_BUILDER_UPRIGHT, 1, 0, task->ownerTag, task->list);
    // Re-arms the task for another 25 to 75, so each expiry yields one sprite and schedules the
    // next.
    task->timer = (s16)(25 + math_randomBelow(51));
}

void flickerRing_update(TimedTask* task) {
    float& credit = *(float*)task->data;
    // The constants multiply out to at most about 0.729 credit per unit of frame time.
    credit += math_randomUnit() * 20.0f * 1e-9f * game_frameTime * 36447764.0f;
    if (credit <= 1.0f) return;
    const float* pl = currentPlayerPosition();
    if (pl == nullptr) return;
    if (pl[0] * pl[0] + pl[2] * pl[2] <= 2.5e6f) {
        // Near the world origin the whole credits are dropped and the fraction kept, 3.4 becoming
        // 0.4, so moving outwards does not release a saved-up burst.
        credit -= (float)(s32)credit;
        return;
    }
    const float bearing = math_atan2(pl[0], pl[2]);
    while (credit > 1.0f) {
        credit -= 1.0f;
        // Covers 0.957 to 6.823 radians, which wraps past a full turn to about 0.540. The arc
        // between 0.540 and 0.957 gets no sprites.
        float theta = 0.957204f + 5.8659425f * math_randomUnit();
        // The 0.4 limit and the 2.5e6 distance match flicker_keepFacingPlayer; if they differed,
        // new sprites could be retired at once. A rejected bearing still costs its credit.
        if (!(std::fabs(math_angleDiffRadians(bearing, theta)) < 0.4f)) continue;
        FlickerSpriteParams p;
        memset(&p, 0, sizeof p);
        float r = 3900.0f + 1278.0f * math_randomUnit();
        math_polarXZ(&p.position.x, &p.position.z, theta, r);
        p.position.y = -390.0f;
        float sA = (1985.0f + 1991.0f * math_randomUnit()) * 0.001f,
              sB = (3000.0f + 1493.0f * math_randomUnit()) * 0.001f;
        flickerSizes(&p, sA, sB);
        p.life = (s16)(50 + math_randomBelow(151));
        p.rise = 500.0f * math_randomUnit() * 0.001f;
        p.alpha = (u8)(100 + math_randomBelow(156));
        p.updateHandler = FLICKER_UPDATE_FACING;
        // Reserves room for the bearing that is stored after creation and read back by the facing
        // update.
        p.extraBytes = 4;
        p.endHandler = FLICKER_SECOND_RISE_FAR;
        p.maxHeight = 0.0f;
        FxSprite* s = burst_fxSpritesRandom(&p, FLICKER_BUILDER_UPRIGHT, 1, 0, task->ownerTag, task->list);
        if (s != nullptr) memcpy(s->extra + FLICKER_EXTRA, &theta, sizeof theta);
    }
}

void glowShower_update(TimedTask* task) {
    static const float angles[5] = {0.2f, 1.3f, 2.3f, 3.4f, 5.4f};
    GlowShowerTaskData* d = (GlowShowerTaskData*)task->data;
    // At full rate this allows one attempt per 12.5 units of frame time.
    d->credit += game_frameTime * 0.08f * d->rate;
    while (d->credit > 1.0f) {
        d->credit -= 1.0f;
        float theta = angles[math_randomBelow(5)];
        theta += 0.6f * math_randomUnit();
        const Player* pl = currentPlayer();
        float look = pl != nullptr ? pl->viewYaw - 180.0f : 0.0f;
        // fmod keeps the sign of its input, so negative results are shifted up by 360. A viewYaw
        // of 90 gives -90, then 270 degrees, or about 4.712 radians.
        look = std::fmod(look, 360.0f);
        if (look < 0.0f) look += 360.0f;
        look *= MATH_DEG_TO_RAD;
        // Spawns only when the chosen direction is within 22.5 degrees of the look angle; other
        // attempts are paid for and dropped.
        if (!(std::fabs(look - theta) < MATH_PI / 8.0f)) continue;
        BurstGlowParams b;
        memset(&b, 0, sizeof b);
        b.countMin = 15, b.countRange = 20;
        double dist = 8400.0 + 2026.68 * (double)math_randomUnit();
        b.position.x = (float)(dist * std::sin((double)theta));
        b.position.z = (float)(dist * std::cos((double)theta));
        b.position.y = 2411.0085f + 1613.5835f * math_randomUnit() + 500.0f;
        // Adding pi points the sprites back towards the origin. The 0.151 radians are about 6
        // byte-angle steps, half of the yaw range of 12, so the spread is centred on that inward
        // direction.
        b.yawMin = (s16)(s32)((theta + MATH_PI - 0.151f) * MATH_RAD_TO_BYTE_ANGLE);
        b.yawRange = 12;
        b.pitchMin = -23, b.pitchRange = 6;
        b.speedMin = 78.6f, b.speedRange = 25.2f;
        b.drag = 0.992233f;
        b.gravityMin = -1.108f, b.gravityRange = 0.201f;
        b.colourPicker = 0;
        b.lifeMin = 550, b.lifeRange = 0;
        b.halfWidthMin = b.halfHeightMin = 15.0f;
        b.halfWidthRange = b.halfHeightRange = 25.3f;
        b.minFallSpeed = -10.1176f;
        burst_glowSpritesFromRecord(&b, task->ownerTag, task->list);
    }
}

// The resting effect at a character (particles with sound 438 or 439): its
// particle effect is game data the port does not hold.
void fx_restEffect(Character* ch) {
    (void)ch;
    port_left_out("fx_restEffect");
}
