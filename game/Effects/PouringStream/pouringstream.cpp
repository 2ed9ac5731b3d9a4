// Pouring streams: the six configurations, the emission from the wandering
// spout, the fall with its splashes and sound, and the ribbon.
#include "game/Effects/PouringStream/pouringstream.h"

#include <cstdint>
#include <cstring>

#include "game/Effects/RenderPresets/render_presets.h"
#include "game/characters/character.h"
#include "game/characters/character_find.h"
#include "game/core/dl_words.h"
#include "game/core/math_convert.h"
#include "game/core/math_interp.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/core/object.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/frontend/sprite.h"
#include "game/objects/frame_blocks.h"
#include "game/core/objsprite.h"
#include "game/objects/quad.h"
#include "game/objects/spritespray.h"
#include "port.h"
#include "game/particles/lighting.h"
#include "game/particles/particle.h"
#include "game/particles/particle_presets.h"
#include "game/sound/sound_effects.h"
#include "port_calltrace.h"
#include "port_ram.h"

// Simulates a liquid stream as a ring of falling drops and draws it as one ribbon.
// psys_createByType picks a configuration and place and stores a StreamParams behind the particle
// system, and the handlers share that block and the ring. stream_emit adds drops at the head along
// the path of a swaying spout until the pouring time is over. stream_move lets them fall, cuts the
// ring where a drop meets the floor and starts splashes and sound there. stream_draw joins the
// drops from newest to oldest into a strip turned towards the view.
enum : s32 {
    STREAM_OWNER_NONE = 255,
    STREAM_LIST = 1,
    STREAM_STATE_HIGH_FLOOR = 6,  // character 6's state half-word that raises the floor
    STREAM_SOUND_VOLUME = 0x7FFF,
    STREAM_SOUND_PAN = 0x40,
    STREAM_GEOMETRY_SET = 0x1,
    STREAM_GEOMETRY_CLEAR = 0x160600,
    STREAM_OTHER_HIGH = 0x82ca0,
    STREAM_FADE_DROPS = 4,
};

// Unlike math_randomRange, a range of 0 or less draws nothing.
static s32 rndUpTo(s32 n) { return n <= 0 ? 0 : math_randomRange(0, n); }

// The two configurations: A for types 0 and 5, B for types 1 to 4.
static StreamParams stream_configuration(bool b) {
    StreamParams p;
    // Zeroing matters beyond the padding: the accumulators, sway phases, frame counter and sound
    // countdown all start from 0.
    memset(&p, 0, sizeof p);
    p.swayRadiusX = b ? 22.0f : 6.0f;
    p.stepX = b ? 6 : 10;
    p.swayRadiusZ = b ? 22.0f : 3.6f;
    p.stepZ = b ? 6 : 5;
    p.gravity = b ? -2.0f : -1.6f;
    p.emissionRate = b ? 1.26f : 1.67f;
    p.grey = 255;
    p.dropAlpha = 255;
    p.halfWidthBase = b ? 132.0f : 14.0f;
    p.halfWidthSwing = b ? 17.6f : 4.0f;
    p.widthStep = 12;
    p.initialVy = b ? -9.1f : 0.0f;
    p.frameStepBase = b ? 1 : 2;
    p.frameStepRange = b ? 3 : 2;
    p.sprite = b ? 25 : 24;
    p.renderByte = 0x51;
    const u32 wordsA[7] = {8, 0, 0, 0, 0, 5, 0}, wordsB[7] = {8, 0, 6, 0, 0, 0, 0};
    memcpy(p.words, b ? wordsB : wordsA, sizeof p.words);
    p.orientation = b ? 2 : 1;
    // A rate is the number of sprites owed per drop. At 0 the accumulator never passes 1, so
    // configuration A has no spout spray and, with splashC also at 0, no floor quads.
    p.spray.rate = b ? 0.32f : 0.0f;
    p.splashA.rate = b ? 0.31f : 0.225f;
    p.splashB.rate = b ? 0.72f : 1.48f;
    p.splashC.rate = b ? 0.078f : 0.0f;
    p.soundBase = 440;
    // Shorter than the timers in kTypes (133 for A, 160 for B), which leaves the last drops time
    // to land. A type 5 drop falls 115.64 units at gravity -1.6, which takes about 12 units of
    // frame time, and the margin is 13.
    p.pourTime = b ? 110 : 120;
    return p;
}

struct StreamType {
    float origin[3];
    float floor;
    s16 timer;
};
static const StreamType kTypes[STREAM_TYPES] = {
    {{5.0f, 115.0f, -1938.0f}, 40.4f, 133},
    {{650.0f, 736.0f, -650.0f}, -37.0f, 160},
    {{-650.0f, 736.0f, -650.0f}, -37.0f, 160},
    {{-650.0f, 736.0f, 650.0f}, -37.0f, 160},
    {{650.0f, 736.0f, 650.0f}, -37.0f, 160},
    {{-693.793f, 205.64f, -1944.81f}, 90.0f, 133},
};

// Creates the stream for a type, or returns null when the type is out of range, when types 1 to 4
// find no character with STREAM_OWNER_ID, or when no particle system can be had.
ParticleSystem* psys_createByType(s32 type) {
    if (type < 0 || type >= STREAM_TYPES) return nullptr;
    const bool b = type >= 1 && type <= 4;
    const StreamType& k = kTypes[type];
    StreamParams p = stream_configuration(b);
    p.floorHeight = k.floor;
    if (b) {
        Character* ch = character_findById(STREAM_OWNER_ID);
        if (ch == nullptr) return nullptr;
        // In this state the floor is at 498 instead of -37, so drops from 736 land after 238 units
        // rather than 773.
        if (ch->playerWord == STREAM_STATE_HIGH_FLOOR) p.floorHeight = 498.0f;
    }
    // The spout path starts at the origin. Left at 0, the first frame's drops would be strung out
    // from the middle of the level.
    p.lastSpoutX = k.origin[0];
    p.lastSpoutZ = k.origin[2];
    ParticleSystemTemplate t;
    memset(&t, 0, sizeof t);
    t.origin = {k.origin[0], k.origin[1], k.origin[2]};
    t.timer = k.timer;
    t.flags = STREAM_TIMED;
    t.psClass = STREAM_CLASS;
    t.extraIndex = -1;
    // The ring's slots and count are stored in signed bytes by stream_move, so a capacity must not
    // go above 127.
    t.capacity = (u8)(b ? STREAM_RING_LARGE : STREAM_RING_SMALL);
    ParticleSystem* s = psys_create(&t, sizeof(StreamParams), sizeof(StreamDrop), STREAM_HANDLERS, STREAM_HANDLERS,
                                    STREAM_HANDLERS, 0, 0, nullptr, STREAM_OWNER_NONE, STREAM_LIST);
    if (s == nullptr) return nullptr;
    // The handlers read their parameters from here, so the copy has to be in place before the
    // first of them runs.
    memcpy(s->extra, &p, sizeof p);
    return s;
}

// Finds a drop by its ring slot; the element size must be the one given to psys_create.
static StreamDrop* stream_drop(ParticleSystem* s, s32 slot) {
    return (StreamDrop*)psys_element(s, slot, sizeof(StreamDrop));
}
// Recovers the configuration from the stored parameters, as the type itself is not kept. A has
// sprite 24 with orientation 1, B sprite 25 with orientation 2.
static bool stream_isB(const StreamParams* p) { return p->sprite != 24 || p->orientation == 2; }

// The look of the spray and splash-B sprites: the image and the colour.
// Configuration A pours a thin light stream, B a broad murky one.
struct StreamSpriteLook {
    s32 image;  // of the two small smoke images
    u8 colour[4];
};
static const StreamSpriteLook kStreamSpriteLooks[2] = {
    {0, {200, 220, 255, 200}},
    {1, {150, 160, 140, 230}},
};

// Splits a coordinate into whole units and the fraction byte of a sprite.
static void stream_fixedPoint(float v, s16* whole, u8* frac) {
    *whole = (s16)math_truncToInt(v);
    *frac = (u8)math_truncToInt(v * 256.0f);
}

// One kind-5 sprite of the spout spray (splash false) or of splash B
// (splash true): from a point `radius` x `spread` along a random heading off
// the centre, thrown along that heading at the group's pitch and speed.
// Returns false when the sprite is refused.
static bool stream_spawnSprayOrSplashSprite(ParticleSystem* s, const StreamParams* p, float cx, float cy, float cz,
                                            bool splash) {
    const bool b = stream_isB(p);
    const u32 heading = port_traced_random_next() & 0xFF;
    float r;
    s32 pitch;
    float speed;
    if (splash) {
        // Splash sprites start anywhere from the centre out to this distance, while spout spray
        // starts on a ring of fixed radius.
        r = math_randomUnit() * (b ? 131.0f : 17.19f);
        // Pitches around 200 lie in the last quarter of the circle, where the sine is near -1.
        // With the minus sign on speedY the sprite flies almost straight up, with a small outward
        // part from the cosine.
        pitch = b ? 200 + rndUpTo(10) : 194 + rndUpTo(7);
        speed = b ? 2366.0f + math_randomUnit() * 1231.0f : 270.0f + math_randomUnit() * 154.0f;
    } else {
        r = b ? 114.9f : 45.19f;
        // Here the pitch is below 64, so the sine is positive and the spray goes down. For A it is
        // fixed at 63, nearly vertical, since a range of 0 draws nothing.
        pitch = b ? 36 + rndUpTo(26) : 63 + rndUpTo(0);
        speed = b ? 1039.0f + math_randomUnit() * 769.0f : 40.0f + math_randomUnit() * 25.0f;
    }
    const float sh = math_sinByte(heading), ch = math_cosByte(heading);
    const float sp = math_sinByte((u32)pitch), cp = math_cosByte((u32)pitch);
    SpriteRecord rec;
    memset(&rec, 0, sizeof rec);
    const StreamSpriteLook& look = kStreamSpriteLooks[b ? 1 : 0];
    rec.image = scatter_smokeImage(look.image);
    memcpy(rec.colour, look.colour, sizeof rec.colour);
    stream_fixedPoint(cx + r * sh, &rec.pos[0], &rec.fracX);
    stream_fixedPoint(cy, &rec.pos[1], &rec.fracY);
    stream_fixedPoint(cz + r * ch, &rec.pos[2], &rec.fracZ);
    // The greatest speed, 2366 + 1231 = 3597, fits the signed half-words.
    rec.speedX = (s16)math_truncToInt(speed * cp * sh);
    rec.speedZ = (s16)math_truncToInt(speed * cp * ch);
    rec.speedY = (s16)math_truncToInt(-speed * sp);
    rec.life = (s16)(b ? 600 : 56);
    if (splash) {
        // Gravity, fade and scale are drawn in this order in both branches; reordering them would
        // hand each one different random numbers.
        rec.gravity = (s16)(b ? -223 + rndUpTo(64) : -57 + rndUpTo(21));
        rec.fade = (s8)(b ? 6 + rndUpTo(4) : 7 + rndUpTo(3));
        rec.scaleX = rec.scaleY =
            (s16)math_truncToInt(b ? 1300.0f + math_randomUnit() * 500.0f : 309.0f + math_randomUnit() * 173.0f);
    } else {
        rec.gravity =
            (s16)math_truncToInt(b ? -72.0f + math_randomUnit() * -51.0f : -128.0f + math_randomUnit() * -185.0f);
        rec.fade = (s8)(b ? 6 + rndUpTo(3) : 8 + rndUpTo(10));
        rec.scaleX = rec.scaleY =
            (s16)math_truncToInt(b ? 1300.0f + math_randomUnit() * 500.0f : 385.0f + math_randomUnit() * 385.0f);
    }
    // Only B's sprites animate; A's keep a zero speed and no frame hook.
    rec.animSpeed = (s16)(b ? 171 : 0);
    rec.frameHook = (s8)(b ? 12 : -1);
    return objsprite_createExtended(&rec, 0, 0, -1, s->head.ownerTag, s->head.list) != nullptr;
}

// Splash A: one particle-system burst at a random point within the scatter
// radius of the landing point, thrown outward.
static void stream_splashBurst(ParticleSystem* s, const StreamParams* p, const StreamDrop* d) {
    const bool b = stream_isB(p);
    const float radius = b ? 139.53f : 25.0f;
    u32 heading = port_traced_random_next() & 0xFF;
    // The distance is uniform along the radius, not over the area, so bursts gather towards the
    // landing point.
    float r = math_randomUnit() * radius;
    Vec3f at = {d->x + r * math_sinByte(heading), p->floorHeight, d->z + r * math_cosByte(heading)};
    s32 pitch = b ? 198 + rndUpTo(11) : 193 + rndUpTo(43);
    float speed = b ? 18.8f + math_randomUnit() * 25.0f : 5.95f + math_randomUnit() * 5.63f;
    float cp = math_cosByte((u32)pitch);
    // The throw uses the same heading as the offset, so a burst always moves away from the landing
    // point. The pitch starts above 192, which makes the negated sine positive and sends it
    // upwards.
    Vec3f v = {speed * cp * math_sinByte(heading), -speed * math_sinByte((u32)pitch), speed * cp * math_cosByte(heading)};
    float a = b ? 2.75f + math_randomUnit() * 1.19f : 1.1f + math_randomUnit() * 0.42f;
    float vb = b ? 15.0f + math_randomUnit() * 12.0f : 5.0f + math_randomUnit() * 6.0f;
    s32 count = b ? 4 + rndUpTo(2) : 3 + rndUpTo(3);
    const bool small = p->sprite == 24;
    particle_spawnSystemPreset(&at, &v, b ? 70 : 86, small ? 125 : 255, a, vb, 1.7f, 1.7f, count, 1, 1, small ? 7 : 2,
                               nullptr, 16, 15, 0, s->head.ownerTag, s->head.list);
}

// Adds the drops due in this frame, spread evenly along the spout's way since the last one, and
// ends the pouring once its time is up.
s32 stream_emit(ParticleSystem* s, s32) {
    StreamParams* p = stream_params(s);
    // One random step per frame is scaled by the ticks passed. The phases are byte angles, so
    // wrapping at 256 just continues the sway.
    p->phaseX = (u8)(p->phaseX + game_frameTicks * rndUpTo(p->stepX));
    p->phaseZ = (u8)(p->phaseZ + game_frameTicks * rndUpTo(p->stepZ));
    p->emissionAccumulator += game_frameTime * p->emissionRate;
    // Also keeps the divisions by the accumulator below well away from zero.
    if (p->emissionAccumulator > 0.99999f) {
        const float nx = s->t.origin.x + math_sinByte(p->phaseX) * p->swayRadiusX;
        const float nz = s->t.origin.z + math_sinByte(p->phaseZ) * p->swayRadiusZ;
        const float a = p->emissionAccumulator;
        // Shares the spout's movement and the frame's time among the drops owed. At rate 1.67 and
        // a frame time of 2 the accumulator is 3.34: three drops come out, aged 2, 1.40 and 0.80,
        // and 0.34 is carried over.
        const float stepX = (nx - p->lastSpoutX) / a, stepZ = (nz - p->lastSpoutZ) / a, ageStep = game_frameTime / a;
        float x = p->lastSpoutX, z = p->lastSpoutZ, fraction = game_frameTime;
        while (p->emissionAccumulator > 1.0f) {
            // Counted per drop, not per frame: at B's rate of 0.32 the first sprite comes with the
            // fourth drop, when the sum reaches 1.28.
            p->spray.accumulator += p->spray.rate;
            while (p->spray.accumulator > 1.0f) {
                if (!stream_spawnSprayOrSplashSprite(s, p, x, s->t.origin.y, z, false)) break;
                p->spray.accumulator -= 1.0f;
            }
            // The head slot is the free one. It is filled completely before psys_ringPush makes it
            // part of the ring.
            StreamDrop* d = stream_drop(s, s->headSlot);
            d->x = x, d->y = s->t.origin.y, d->z = z;
            d->vy = p->initialVy;
            // The width follows a sine whose phase moves by random steps, so neighbouring drops
            // differ little. The half width stays within 10 to 18 for A and 114.4 to 149.6 for B.
            p->widthPhase = (u8)(p->widthPhase + rndUpTo(p->widthStep));
            d->halfWidth = p->halfWidthBase + math_sinByte(p->widthPhase) * p->halfWidthSwing;
            d->alpha = p->dropAlpha;
            // The running frame number becomes the texture coordinate along the ribbon, so the
            // image moves down with the drops.
            d->frame = p->frameCounter;
            p->frameCounter = (u8)(p->frameCounter + p->frameStepBase + rndUpTo(p->frameStepRange));
            // Lets the drop fall for the part of the frame since it left the spout; otherwise all
            // the drops of a frame would start at the same height.
            d->vy += fraction * p->gravity;
            d->y += fraction * d->vy;
            psys_ringPush(s);
            p->emissionAccumulator -= 1.0f;
            x += stepX, z += stepZ;
            fraction -= ageStep;
        }
        // Keeps the point reached by the last step, not the spout's new position, so the next
        // frame continues without a gap.
        p->lastSpoutX = x;
        p->lastSpoutZ = z;
    }
    p->pourTime = (s16)(p->pourTime - (s32)game_frameTicks);
    if (p->pourTime < 0) {
        // Applied from the newest drop backwards, so the upper end of the ribbon thins out instead
        // of being cut off square.
        static const u8 fadeIn[STREAM_FADE_DROPS] = {0, 63, 127, 190};
        s32 slot = psys_ringPrevious(s, s->headSlot);
        for (s32 i = 0; i < STREAM_FADE_DROPS && i < s->count; i++, slot = psys_ringPrevious(s, slot))
            stream_drop(s, slot)->alpha = fadeIn[i];
        s->behaviour = 0;
        // Without this flag stream_draw no longer ties the top of the ribbon to the spout, and the
        // end falls with its drops.
        s->t.flags &= (u16)~STREAM_AT_ORIGIN;
    }
    return 1;
}

// Runs the three splash kinds for one landing. Each adds its rate and spends whole units: splash B
// at A's rate of 1.48 makes one sprite, then one, then two.
static void stream_splash(ParticleSystem* s, StreamParams* p, const StreamDrop* d) {
    p->splashA.accumulator += p->splashA.rate;
    while (p->splashA.accumulator > 1.0f) {
        stream_splashBurst(s, p, d);
        p->splashA.accumulator -= 1.0f;
    }
    p->splashB.accumulator += p->splashB.rate;
    while (p->splashB.accumulator > 1.0f) {
        if (!stream_spawnSprayOrSplashSprite(s, p, d->x, p->floorHeight, d->z, true)) {
            while (p->splashB.accumulator > 1.0f) p->splashB.accumulator -= 1.0f;
            break;
        }
        p->splashB.accumulator -= 1.0f;
    }
    p->splashC.accumulator += p->splashC.rate;
    while (p->splashC.accumulator > 1.0f) {
        QuadTemplate t;
        memset(&t, 0, sizeof t);
        t.spriteId = (u8)(29 + (port_traced_random_next() & 1));
        t.alpha = 255;
        s32 angle = (s32)(port_traced_random_next() & 0xFF);
        // Two independent draws are added, which makes the middle value the likeliest.
        s32 flags = rndUpTo(1) + rndUpTo(1);
        float size = 100.0f + math_randomUnit() * 100.0f;
        const bool b = stream_isB(p);
        if (quad_spawnRotated(&t, nullptr, 0, 0, d->x, b ? 3.0f : 60.0f, d->z, size, size, angle, flags, 0,
                              s->head.ownerTag, s->head.list) == nullptr) {
            while (p->splashC.accumulator > 1.0f) p->splashC.accumulator -= 1.0f;
            break;
        }
        p->splashC.accumulator -= 1.0f;
    }
}

// Moves the drops from newest to oldest, then sets the fade at the lower end, the sound and the
// light position.
s32 stream_move(ParticleSystem* s, s32) {
    StreamParams* p = stream_params(s);
    s32 slot = psys_ringPrevious(s, s->headSlot);
    for (s32 i = 0; i < s->count; i++, slot = psys_ringPrevious(s, slot)) {
        StreamDrop* d = stream_drop(s, slot);
        d->vy += game_frameTime * p->gravity;
        d->y += game_frameTime * d->vy;
        // The first drop found below the floor is the newest one to land. Older ones beyond it are
        // given up without a splash, so there is at most one stream_splash call per frame.
        if (d->y < p->floorHeight) {
            stream_splash(s, p, d);
            s->tail = (s8)slot;
            // With i counted from the newest drop, a landing at i = 2 leaves three drops, and this
            // one becomes the tail.
            s->count = (s8)(i + 1);
            // The landed drop stays as the ribbon's foot, exactly on the floor, until a newer one
            // replaces it.
            d->y = p->floorHeight;
            break;
        }
    }
    // Rewritten every frame from the tail upwards. As drops near the tail they step through 190,
    // 127 and 63 down to 0, which softens the lower end.
    static const u8 fadeOut[STREAM_FADE_DROPS] = {0, 63, 127, 190};
    slot = s->tail;
    for (s32 i = 0; i < STREAM_FADE_DROPS && i < s->count; i++) {
        stream_drop(s, slot)->alpha = fadeOut[i];
        slot = math_ringNext(slot, s->t.capacity);
    }
    if (p->soundBase != 0) {
        p->soundCountdown = (u8)(p->soundCountdown - game_frameTicks);
        // The countdown is an unsigned byte read as signed: 0 less 2 ticks is 254, read as -2, and
        // the sound plays. As it starts at 0, the first sound comes at once.
        if ((s8)p->soundCountdown <= 0) {
            sound_play(p->soundBase + rndUpTo(9), STREAM_SOUND_VOLUME, STREAM_SOUND_PAN, 0, 0);
            // Gives a pause of 0, 4, 8 or 12 ticks.
            p->soundCountdown = (u8)(port_traced_random_bits() & 12);
        }
    }
    if (s->count > 0) {
        const StreamDrop* d = stream_drop(s, s->tail);
        // Lights the stream by its oldest drop, the one at or nearest the floor.
        s->lightPosition = {d->x, d->y, d->z};
    } else {
        s->lightPosition = {0.0f, 0.0f, 0.0f};
    }
    return 1;
}

// Builds the ribbon for one view and returns the advanced display list. With fewer than two drops
// or no frame block it returns the list unchanged.
DisplayListCommand* stream_draw(ParticleSystem* s, DisplayListCommand* gfx, s32 view) {
    if (s->count < 2) return gfx;
    const s32 pairs = s->t.capacity + 5;
    u8* block = (u8*)fxutil_getFrameBlock(s->frameBlocks, view, pairs * STREAM_VERTEX_PAIR, nullptr);
    if (block == nullptr) return gfx;
    StreamParams* p = stream_params(s);
    u8 sync = 0;
    // Without sprite data the strip is still drawn, but with no texture set, no palette mode and a
    // zero coordinate across.
    const SpriteInfo* info = quad_spriteInfo(p->sprite);
    if (info != nullptr)
        gfx = dl_setTexture(gfx, info, 0, 0, 0, 0, p->sprite, 6, nullptr, &sync, 3);
    gfx = dl_setEnvColour(gfx, p->grey, p->grey, p->grey, 255, &sync);
    gfx = dl_setCombinePreset(gfx, p->renderByte >> 4, &sync);
    gfx = dl_setGeometryMode(gfx, STREAM_GEOMETRY_SET, STREAM_GEOMETRY_CLEAR);
    gfx = dl_setOtherMode(gfx, STREAM_OTHER_HIGH | (info != nullptr ? sprite_paletteMode : 0),
                          renderPreset_mode(p->renderByte & 0xF), &sync);
    // The view's sideways direction on the level. Offsetting both edges along it turns the ribbon
    // to face each view about the vertical axis.
    const float rx = object_viewCosine[view], rz = -object_viewSine[view];
    const s16 across = (s16)(info != nullptr ? (info->width - 1) * 64 : 0);
    s32 written = 0;
    auto put = [&](const StreamDrop* d, float y, s16 along) {
        // Refuses a pair once the block is full, so the writes stay inside the memory asked for
        // above.
        if (written >= pairs) return false;
        EffectVertex* v = (EffectVertex*)(block + written * STREAM_VERTEX_PAIR);
        for (s32 k = 0; k < 2; k++) {
            float side = k == 0 ? d->halfWidth : -d->halfWidth;
            v[k].x = (s16)math_truncToInt(d->x + side * rx);
            v[k].y = (s16)math_truncToInt(y);
            v[k].z = (s16)math_truncToInt(d->z + side * rz);
            v[k].flag = 0;
            s16 acrossK = k == 0 ? 0 : across;
            // Orientation 2 runs the image's t along the stream; otherwise s runs along it and t
            // across.
            if (p->orientation == 2)
                v[k].s = acrossK, v[k].t = along;
            else
                v[k].s = along, v[k].t = acrossK;
            v[k].r = v[k].g = v[k].b = 255;
            v[k].a = (u8)d->alpha;
        }
        written++;
        return true;
    };
    auto segment = [&]() {
        // Joins the last two pairs written, so two calls of put must have succeeded before it.
        gfx = dl_emitStripQuad(gfx, block + (written - 2) * STREAM_VERTEX_PAIR);
    };
    s32 slot = psys_ringPrevious(s, s->headSlot);
    const StreamDrop* newer = stream_drop(s, slot);
    // While pouring, the top edge is held at the spout's height, because even the newest drop has
    // already fallen a little and would leave a gap.
    float topY = (s->t.flags & STREAM_AT_ORIGIN) ? s->t.origin.y : newer->y;
    if (!put(newer, topY, (s16)(newer->frame * 64))) return gfx;
    for (s32 i = 1; i < s->count; i++) {
        slot = psys_ringPrevious(s, slot);
        const StreamDrop* d = stream_drop(s, slot);
        if (d->frame < newer->frame) {
            if (!put(d, d->y, (s16)(d->frame * 64 - 0x4000))) break;
            segment();
        }
        if (!put(d, d->y, (s16)(d->frame * 64))) break;
        if (d->frame >= newer->frame) segment();
        newer = d;
    }
    return gfx;
}
