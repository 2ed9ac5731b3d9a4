// The per-player screen layers: which layers a behaviour state starts, their
// creators, and the splat behaviours that move the gauges with the zoom.
// Gauges read a value between gaugeMin and 0 (the player's mean field of
// view, or a cutscene actor's percentage); frac runs from 0 at the minimum
// to 1 at 0.
#include "game/Effects/ScreenFx/screenfx_layers.h"

#include <cmath>
#include <cstring>

#include "game/Effects/ScreenFx/screenfx.h"
#include "game/Effects/Splat/splat.h"
#include "game/characters/character.h"
#include "game/core/math_trig.h"
#include "game/core/view.h"
#include "game/flow/cutscene.h"
#include "game/flow/lifecycle.h"
#include "game/levels/beam.h"
#include "game/levels/level_setup.h"
#include "game/objects/viewfx.h"
#include "game/player/player_record.h"

enum : s32 {
    OWNER_NONE = 255,
    NO_IMAGE = 255,
    MAP_BLUE_SET = 39,
    STATE_SCOPE_SET = 27,
    OWNER_KIND_A = 138,
    OWNER_KIND_B = 35,
    SUB_NEEDLE_A = 1,
    SUB_NEEDLE_B = 2,
    SUB_BAR = 3,
    SUB_TICKS_UPPER = 4,
    SUB_TICKS_LOWER = 5,
    RING_DOTS = 12,
    CUTSCENE_GAUGE_FLOAT = 9,  // the actor's first free value
    INPUT_Z = 0x2000,
    TINT_VIEW_KIND = 0,
    TINT_MESSAGE_KIND = 1,
    HIDE_IN_CUTSCENE = 0x40,
};

enum : s32 {
    BEHAVIOUR_NONE = 0,
    BEHAVIOUR_GLOW = 4,
    BEHAVIOUR_NEEDLE = 5,
    BEHAVIOUR_RING_DOT = 7,
    BEHAVIOUR_BAR = 8,
    BEHAVIOUR_SCROLL_BAR = 9,
    BEHAVIOUR_TICK = 11,
};

static const float NO_VALUE = 99999.0f, BAR_FLASH_TIME = 35.0f, RING_RADIUS = 55.0f;
static const float RING_STEP = 0.5235988f;  // a twelfth of a turn
// The gauge ring's turn is one step above MATH_TWO_PI, as the game writes it.
static const float RING_TURN = 6.283186f;

const ScreenFxBarTable screenFxBars = {
    {255, 0, 0, 255},
    {
        {{0, 255, 0, 130}, {0, 255, 0, 65}, 2.0f, 60.0f, -90.0f, {-50.0f, -62.0f}, {0.02f, 0.01613f}},
        {{0, 255, 0, 130}, {0, 255, 0, 65}, 2.0f, 60.0f, -90.0f, {-38.0f, -46.5f}, {0.02632f, 0.02151f}},
        {{0, 255, 0, 130}, {0, 255, 0, 65}, 2.0f, 60.0f, -90.0f, {-38.0f, -46.0f}, {0.02632f, 0.02174f}},
        {{255, 255, 0, 90}, {255, 0, 0, 65}, 1.0f, 30.0f, 37.0f, {-25.0f, -31.0f}, {0.04f, 0.03226f}},
        {{0, 0, 180, 90}, {0, 0, 180, 65}, 1.0f, 30.0f, 37.0f, {-25.0f, -31.0f}, {0.04f, 0.03226f}},
    },
};

static ScreenFxSplatData* dataOf(Splat* s) { return (ScreenFxSplatData*)s->extra; }
static const ScreenFxSplatData* dataOf(const Splat* s) { return (const ScreenFxSplatData*)s->extra; }

// Only exactly two players take the second column.
static s32 columnOfPlayerCount() { return playerCountMinusOne == 1 ? 1 : 0; }

// The values every layer's template shares; `flags` is the layer's own,
// to which the view bit is added unless `viewBit` is false.
static SplatTemplate layerTemplate(const Player* player, s32 image, float x, float y, float halfWidth,
                                   float halfHeight, const u8* colour, u32 flags, bool viewBit = true) {
    SplatTemplate t;
    memset(&t, 0, sizeof t);
    t.x = x, t.y = y;
    t.halfWidth = halfWidth, t.halfHeight = halfHeight;
    t.image = (u8)image;
    t.timer = 300;
    t.flags = (u16)(flags | (viewBit ? (u32)SPLAT_ZOOM_GATE << player->playerNumber : 0u));
    t.fadeStart = 1;
    t.fadeRate = 255;
    t.type = SCREENFX_SPLAT_TYPE;
    memcpy(t.colour, colour, 4);
    memset(t.colour2, 255, 4);
    t.intensity = 255;
    t.renderBits = 0;
    t.geometryClear = 0x200004;
    t.geometrySet = 0x1f0601;
    t.renderPreset = 8;
    t.combinePreset = 68;
    t.renderBits2 = 128;
    t.renderBits3 = 32;
    t.primMode = 0;
    t.envMode = 10;
    t.view = player->playerNumber;
    return t;
}

static ScreenFxSplatData layerData(Player* player) {
    ScreenFxSplatData d;
    memset(&d, 0, sizeof d);
    d.player = player;
    d.glowLevel = 0.0f;
    d.glowTarget = 130.0f;
    d.lastValue = NO_VALUE;
    return d;
}

static Splat* layerSpawn(const SplatTemplate* t, s32 behaviour, const ScreenFxSplatData* d, s32 owner, s32 list) {
    Splat* s = splat_spawnUnlessNear(t, behaviour, nullptr, 0, SCREENFX_SPLAT_EXTRA, owner, list);
    if (s != nullptr) memcpy(s->extra, d, sizeof *d);
    return s;
}

static void gaugeRange(ScreenFxSplatData* d, s32 row) {
    const s32 column = columnOfPlayerCount();
    d->gaugeMin = screenFxBars.rows[row].gaugeMin[column];
    d->gaugeMax = 0.0f;
    d->gaugeScale = screenFxBars.rows[row].gaugeScale[column];
}

static void followCutscene(ScreenFxSplatData* d, s32 cutsceneIndex) {
    d->cutsceneIndex = (s8)cutsceneIndex;
    if (cutsceneIndex != -1) d->flags |= SCREENFX_FOLLOWS_CUTSCENE;
}

// ---- Creators ----

void screenfx_spawnDot(Player* player, s32 glow) {
    static const u8 colour[4] = {255, 200, 0, 130};
    const float half = playerCountMinusOne == 0 ? 12.0f : 24.0f;
    SplatTemplate t = layerTemplate(player, 100, 0.0f, 0.0f, half, half, colour, 0x50);
    ScreenFxSplatData d = layerData(player);
    layerSpawn(&t, glow ? BEHAVIOUR_GLOW : BEHAVIOUR_NONE, &d, OWNER_NONE, 1);
}

// Four corners at (±25, ±25), mirrored so that each turns outward.
static void spawnCorners(Player* player, s32 glow, s32 image) {
    static const u8 colour[4] = {0, 255, 0, 130};
    static const struct {
        float x, y;
        u32 mirror;
    } corners[4] = {{25.0f, 25.0f, SPLAT_MIRROR_S | SPLAT_MIRROR_T},
                    {-25.0f, 25.0f, SPLAT_MIRROR_T},
                    {-25.0f, -25.0f, 0},
                    {25.0f, -25.0f, SPLAT_MIRROR_S}};
    for (const auto& c : corners) {
        SplatTemplate t = layerTemplate(player, image, c.x, c.y, 25.0f, 25.0f, colour, 0x50 | c.mirror);
        ScreenFxSplatData d = layerData(player);
        layerSpawn(&t, glow ? BEHAVIOUR_GLOW : BEHAVIOUR_NONE, &d, OWNER_NONE, 1);
    }
}

void screenfx_spawnScopeCorners(Player* player, s32 glow) {
    spawnCorners(player, glow, playerCountMinusOne == 0 ? 101 : 114);
    if (!game_multiplayer) screenfx_createLens(player);
}

void screenfx_spawnRingCorners(Player* player, s32 glow) {
    static const u8 colour[4] = {0, 255, 0, 130};
    spawnCorners(player, glow, playerCountMinusOne == 0 ? 93 : 115);
    for (s32 i = 0; i < RING_DOTS; i++) {
        SplatTemplate t = layerTemplate(player, 153, 0.0f, 0.0f, 3.0f, 3.0f, colour, 0x50);
        ScreenFxSplatData d = layerData(player);
        d.angleOffset = RING_STEP * (float)i;
        // Row 0's range, built into the dots.
        d.gaugeMin = playerCountMinusOne == 1 ? -62.0f : -50.0f;
        d.gaugeMax = 0.0f;
        d.gaugeScale = playerCountMinusOne == 1 ? 0.016129f : 0.02f;
        layerSpawn(&t, BEHAVIOUR_RING_DOT, &d, OWNER_NONE, 1);
    }
}

void screenfx_spawnBar(Player* player, s32 row, s32 fadeFlag, s32 cutsceneIndex, s32 owner) {
    if ((u32)row >= (u32)SCREENFX_BAR_ROWS) return;
    const ScreenFxBarRow& r = screenFxBars.rows[row];
    const u32 flags = SPLAT_ONE_VIEW | (fadeFlag ? HIDE_IN_CUTSCENE : 0);
    SplatTemplate t = layerTemplate(player, NO_IMAGE, r.x, 0.0f, r.halfWidth, r.halfHeight, r.restColour, flags);
    t.combinePreset = 84;
    ScreenFxSplatData d = layerData(player);
    d.sub = SUB_BAR;
    gaugeRange(&d, row);
    for (s32 i = 0; i < 4; i++) {
        d.flashColour[i] = screenFxBars.flashColour[i];
        d.restColour[i] = r.restColour[i];
    }
    d.barHeight = r.halfHeight - 1.0f;
    followCutscene(&d, cutsceneIndex);
    layerSpawn(&t, BEHAVIOUR_BAR, &d, owner, 1);

    SplatTemplate o =
        layerTemplate(player, NO_IMAGE, r.x, 0.0f, r.halfWidth + 2.0f, r.halfHeight + 2.0f, r.outlineColour, flags);
    ScreenFxSplatData od = layerData(player);
    od.sub = 0;
    layerSpawn(&o, BEHAVIOUR_NONE, &od, owner, 0);
}

void screenfx_spawnNeedles(Player* player, s32 sub, s32 fadeFlag, s32 cutsceneIndex, s32 owner) {
    for (s32 pair = 0; pair < 2; pair++) {
        for (s32 k = 0; k < 2; k++) {
            const u8 colour[4] = {255, 255, 255, (u8)(k == 0 ? 255 : 0)};
            u32 flags = SPLAT_LATE_KIND | SPLAT_ONE_VIEW | (fadeFlag ? HIDE_IN_CUTSCENE : 0);
            if (pair == 0) flags |= SPLAT_MIRROR_S;
            SplatTemplate t =
                layerTemplate(player, 123 + k, pair == 0 ? 88.0f : -88.0f, 91.0f, 49.0f, 18.0f, colour, flags);
            t.renderPreset = 7;
            t.combinePreset = 34;
            t.primMode = 0;
            t.envMode = 7;
            ScreenFxSplatData d = layerData(player);
            d.glowLevel = d.glowTarget = 255.0f;
            d.sub = (u8)sub;
            d.id = (u8)pair;
            d.needleLevel = 255.0f;
            gaugeRange(&d, 3);
            followCutscene(&d, cutsceneIndex);
            layerSpawn(&t, BEHAVIOUR_NEEDLE, &d, owner, 0);
        }
    }
}

void screenfx_spawnScrollBars(Player* player, s32 r, s32 g, s32 b, s32 fadeFlag, s32 owner) {
    const u8 colour[4] = {(u8)r, (u8)g, (u8)b, 130};
    const u32 flags = 0x390 | (fadeFlag ? HIDE_IN_CUTSCENE : 0);
    SplatTemplate across = layerTemplate(player, 154, 0.0f, -37.0f, 28.0f, 4.2f, colour, flags);
    across.sScale = 0.2f, across.tScale = 1.0f;
    SplatTemplate down = layerTemplate(player, 155, -37.0f, 0.0f, 4.2f, 28.0f, colour, flags);
    down.sScale = 1.0f, down.tScale = 0.2f;
    ScreenFxSplatData d = layerData(player);
    layerSpawn(&across, BEHAVIOUR_SCROLL_BAR, &d, owner, 1);
    layerSpawn(&down, BEHAVIOUR_SCROLL_BAR, &d, owner, 1);
}

void screenfx_spawnReticle(Player* player, s32 r, s32 g, s32 b, s32 fadeFlag, s32 owner) {
    const u8 colour[4] = {(u8)r, (u8)g, (u8)b, 180};
    static const struct {
        u8 image;
        float x, y, half;
        u32 mirror;
    } parts[9] = {
        {100, 0.0f, 0.0f, 12.0f, 0},
        {157, 55.0f, 0.0f, 7.0f, SPLAT_MIRROR_S},
        {157, -55.0f, 0.0f, 7.0f, 0},
        {156, 0.0f, 55.0f, 7.0f, SPLAT_MIRROR_T},
        {156, 0.0f, -55.0f, 7.0f, 0},
        {158, 44.0f, 44.0f, 6.0f, SPLAT_MIRROR_S | SPLAT_MIRROR_T},
        {158, -44.0f, 44.0f, 6.0f, SPLAT_MIRROR_T},
        {158, -44.0f, -44.0f, 6.0f, 0},
        {158, 44.0f, -44.0f, 6.0f, SPLAT_MIRROR_S},
    };
    for (const auto& p : parts) {
        const u32 flags = SPLAT_ONE_VIEW | (fadeFlag ? HIDE_IN_CUTSCENE : 0) | p.mirror;
        SplatTemplate t = layerTemplate(player, p.image, p.x, p.y, p.half, p.half, colour, flags);
        ScreenFxSplatData d = layerData(player);
        layerSpawn(&t, BEHAVIOUR_NONE, &d, owner, 1);
    }
}

void screenfx_spawnWideReticle(Player* player, s32 r, s32 g, s32 b) {
    const u8 colour[4] = {(u8)r, (u8)g, (u8)b, 180};
    SplatTemplate t = layerTemplate(player, 180, 0.0f, 0.0f, 65.0f, 65.0f, colour, 0x50);
    ScreenFxSplatData d = layerData(player);
    layerSpawn(&t, BEHAVIOUR_NONE, &d, OWNER_NONE, 1);
}

void screenfx_spawnTicks(Player* player, s32 fadeFlag, s32 cutsceneIndex, s32 owner) {
    static const u8 colour[4] = {255, 255, 255, 255};
    static const float xs[4] = {-107.25f, -35.75f, 35.75f, 107.25f};
    for (s32 lower = 0; lower < 2; lower++) {
        for (s32 i = 0; i < 4; i++) {
            u32 flags = SPLAT_LATE_KIND | SPLAT_ONE_VIEW | (fadeFlag ? HIDE_IN_CUTSCENE : 0);
            if (lower) flags |= SPLAT_MIRROR_T;
            SplatTemplate t =
                layerTemplate(player, 181 + i, xs[i], lower ? 92.0f : -90.0f, 35.75f, 16.0f, colour, flags, false);
            t.combinePreset = 19;
            t.envMode = 0;
            t.sScale = t.tScale = 1.0f;
            ScreenFxSplatData d = layerData(player);
            d.sub = (u8)(lower ? SUB_TICKS_LOWER : SUB_TICKS_UPPER);
            gaugeRange(&d, 4);
            followCutscene(&d, cutsceneIndex);
            layerSpawn(&t, BEHAVIOUR_TICK, &d, owner, 1);
        }
    }
}

void screenfx_startTint(Player* player) {
    ViewFilter* f = viewfx_create(TINT_VIEW_KIND, 0, 0, 255, 0, player->playerNumber, TINT_MESSAGE_KIND,
                                  sizeof(Player*));
    if (f != nullptr) memcpy((u8*)f + VIEWFX_SIZE, &player, sizeof player);
}

// ---- Which layers ----

void screenfx_startAll(Player* player, s32 fadeFlag, s32 cutsceneIndex, s32 owner, s32 taskList) {
    screenfx_spawnBar(player, 4, fadeFlag, cutsceneIndex, owner);
    screenfx_spawnScrollBars(player, 0, 50, 255, fadeFlag, owner);
    screenfx_spawnReticle(player, 0, 50, 255, fadeFlag, owner);
    screenfx_spawnTicks(player, fadeFlag, cutsceneIndex, owner);
    screenStreaks_start(player, owner, taskList);
    screenfx_spawnNeedles(player, SUB_NEEDLE_B, fadeFlag, cutsceneIndex, owner);
    if (game_currentMap == MAP_BLUE_SET) screenfxHudFlag = 1;
}

// The character rides an owner of kind 138 or 35.
static bool screenfx_ridesScopeOwner(const Player* player) {
    const Character* ch = player->character;
    if (ch == nullptr || ch->ownerSlotPlus1 == 0 || ch->ownerSlotPlus1 > CHARACTER_SLOTS) return false;
    const u8 kind = characters[ch->ownerSlotPlus1 - 1].kind;
    return kind == OWNER_KIND_A || kind == OWNER_KIND_B;
}

void screenfx_startForState(Player* player, s32 state) {
    screenfx_removeForOwner(player);
    if (screenfx_ridesScopeOwner(player) || state == STATE_SCOPE_SET) {
        if (game_currentMap == MAP_BLUE_SET) {
            screenfx_startAll(player, 1, -1, OWNER_NONE, 1);
            return;
        }
        if (playerCountMinusOne == 0) {
            screenfx_spawnScrollBars(player, 255, 0, 0, 1, OWNER_NONE);
            screenfx_spawnReticle(player, 255, 0, 0, 1, OWNER_NONE);
        } else {
            screenfx_spawnWideReticle(player, 255, 0, 0);
        }
        screenfx_spawnBar(player, 3, 1, -1, OWNER_NONE);
        screenfx_spawnNeedles(player, SUB_NEEDLE_A, 1, -1, OWNER_NONE);
        return;
    }
    switch (state) {
    case 12:
    case 22:
        screenfx_spawnScopeCorners(player, 0);
        if (game_multiplayer) screenfx_startTint(player);
        return;
    case 18:
    case 24:
    case 56:
    case 59: return;
    case 31:
    case 41:
        screenfx_spawnBar(player, 2, 1, -1, OWNER_NONE);
        screenfx_spawnScopeCorners(player, 0);
        return;
    case 35:
        screenfx_spawnBar(player, 1, 1, -1, OWNER_NONE);
        screenfx_spawnRingCorners(player, 0);
        return;
    case 36:
        screenfx_spawnBar(player, 0, 1, -1, OWNER_NONE);
        screenfx_spawnRingCorners(player, 0);
        return;
    default: screenfx_spawnDot(player, 0); return;
    }
}

// ---- Behaviours ----

float screenfx_gaugeValue(const Splat* s) {
    const ScreenFxSplatData* d = dataOf(s);
    float value;
    if (d->flags & SCREENFX_FOLLOWS_CUTSCENE) {
        const CutsceneSlot& row = cutscene_slots[0];
        float p = 0.0f;
        if (row.states != nullptr && d->cutsceneIndex >= 0 && d->cutsceneIndex < row.actorCount)
            p = row.states[d->cutsceneIndex].f[CUTSCENE_GAUGE_FLOAT];
        value = d->gaugeMin + p * 0.01f * (d->gaugeMax - d->gaugeMin);
    } else {
        value = (d->player->fovH + d->player->fovV) * 0.5f;
    }
    if (value < d->gaugeMin) value = d->gaugeMin;
    if (value > d->gaugeMax) value = d->gaugeMax;
    return value;
}

static float gaugeFrac(const Splat* s, float value) {
    const ScreenFxSplatData* d = dataOf(s);
    return (value - d->gaugeMin) * d->gaugeScale;
}

s32 screenfx_glowUpdate(Splat* s) {
    ScreenFxSplatData* d = dataOf(s);
    const Player* p = d->player;
    const Character* ch = p->character;
    const bool zHeld = p->input != nullptr && (*p->input & INPUT_Z) != 0;
    const bool ready = ch == nullptr || ch->brain == nullptr || ch->brain->attackCooldown == 0;
    const float target = zHeld && ready ? d->glowTarget : 0.0f;
    d->glowLevel += (target - d->glowLevel) * 0.4f;
    s->t.colour[3] = (u8)(u32)d->glowLevel;
    return 1;
}

s32 screenfx_needleUpdate(Splat* s) {
    ScreenFxSplatData* d = dataOf(s);
    const float lift = (1.0f - gaugeFrac(s, screenfx_gaugeValue(s))) * 75.0f;
    float y = 91.0f + lift;
    if (d->flags & SCREENFX_NEEDLE_BOUNCE) {
        y = 91.0f + lift + 21.0f * math_sinf(d->phase);
        d->phase += game_frameTime * 0.505f;
        if (d->phase >= MATH_PI) {
            y = 91.0f + lift;
            d->flags &= (u8)~SCREENFX_NEEDLE_BOUNCE;
        }
    }
    if (d->sub == SUB_NEEDLE_B) y -= 20.0f;
    s->t.y = y;
    u8 alpha = (u8)(u32)d->needleLevel;
    if (s->t.image == 124) alpha = (u8)(255 - alpha);
    s->t.colour[3] = alpha;
    d->needleLevel += (255.0f - d->needleLevel) * 0.676f;
    return 1;
}

s32 screenfx_ringDotUpdate(Splat* s) {
    ScreenFxSplatData* d = dataOf(s);
    const float value = screenfx_gaugeValue(s);
    if (value == d->lastValue) return 1;
    d->lastValue = value;
    const float a = d->angleOffset + gaugeFrac(s, value) * RING_TURN;
    math_polarXZ(&s->t.x, &s->t.y, a, RING_RADIUS);
    return 1;
}

s32 screenfx_barUpdate(Splat* s) {
    ScreenFxSplatData* d = dataOf(s);
    const float value = screenfx_gaugeValue(s);
    if (value != d->lastValue) {
        d->lastValue = value;
        s->t.halfHeight = 1.0f + d->barHeight * (1.0f - gaugeFrac(s, value));
    }
    if (d->flags & SCREENFX_BAR_FLASHING) {
        d->flashTimer -= game_frameTime;
        if (d->flashTimer > 0.0f) {
            for (s32 i = 0; i < 4; i++)
                s->t.colour[i] = (u8)(u32)(d->restColour[i] + (d->flashColour[i] - d->restColour[i]) *
                                                                  d->flashTimer * (1.0f / BAR_FLASH_TIME));
        } else {
            d->flags &= (u8)~SCREENFX_BAR_FLASHING;
            for (s32 i = 0; i < 4; i++) s->t.colour[i] = (u8)(u32)d->restColour[i];
        }
    }
    return 1;
}

// The look direction is the player's view: from its eye to its target.
s32 screenfx_scrollBarUpdate(Splat* s) {
    const Player* p = dataOf(s)->player;
    if (p->character == nullptr || p->character->brain == nullptr) return 0;
    const Vec3f look = {p->target[0] - p->eye[0], p->target[1] - p->eye[1], p->target[2] - p->eye[2]};
    float yaw, pitch;
    vec_toYawPitchDegrees(&look, &yaw, &pitch);
    if (s->t.image == 154)
        s->t.sOffset = -(yaw / 360.0f * 2560.0f) * 2.0f;
    else
        s->t.tOffset = (pitch / 360.0f * 2560.0f) * 2.0f;
    return 1;
}

s32 screenfx_tickUpdate(Splat* s) {
    const ScreenFxSplatData* d = dataOf(s);
    const float lift = (1.0f - gaugeFrac(s, screenfx_gaugeValue(s))) * 75.0f;
    if (d->sub == SUB_TICKS_LOWER)
        s->t.y = 92.0f + lift;
    else if (d->sub == SUB_TICKS_UPPER)
        s->t.y = -92.0f - lift;
    return 1;
}

// ---- Messages ----

static void screenfx_needleMessage(Splat* s, void* data, s32 code) {
    ScreenFxSplatData* d = dataOf(s);
    if (code != SCREENFX_MSG_NEEDLE) return;
    const u8* bytes = (const u8*)data;
    Player* player;
    memcpy(&player, bytes + 4, sizeof player);
    if (bytes[0] != d->id || player != d->player) return;
    d->phase = 0.0f;
    d->needleLevel = 0.0f;
    d->flags |= SCREENFX_NEEDLE_BOUNCE;
}

static void screenfx_barFlashMessage(Splat* s, void* data, s32 code) {
    ScreenFxSplatData* d = dataOf(s);
    if (code != SCREENFX_MSG_BAR_FLASH || *(Player* const*)data != d->player) return;
    for (s32 i = 0; i < 4; i++) s->t.colour[i] = (u8)(u32)d->flashColour[i];
    d->flags |= SCREENFX_BAR_FLASHING;
    d->flashTimer = BAR_FLASH_TIME;
}

typedef void (*ScreenFxSubHandler)(Splat* s, void* data, s32 code);
static const ScreenFxSubHandler screenfx_subHandlers[8] = {
    nullptr, screenfx_needleMessage, screenfx_needleMessage, screenfx_barFlashMessage,
    nullptr, nullptr, nullptr, nullptr,
};

void screenfx_splatMessage(Splat* s, void* data, s32 code) {
    if (data == nullptr) return;
    ScreenFxSplatData* d = dataOf(s);
    if (screenfx_messageEnds(d->player, data, code)) object_kill(&s->head);
    if (d->sub < 8 && screenfx_subHandlers[d->sub] != nullptr) screenfx_subHandlers[d->sub](s, data, code);
}
