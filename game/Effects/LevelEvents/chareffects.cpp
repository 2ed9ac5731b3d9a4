// One-shot effects of characters and cutscenes, and the hooks of the
// cutscene's splat row. See levelevents.h.
#include <cstring>

#include "game/Effects/FxUtil/fxutil.h"
#include "game/Effects/Fountain/fountain.h"
#include "game/Effects/LevelEvents/levelevents.h"
#include "game/Effects/ModelEffect/modelfx.h"
#include "game/Effects/Splat/splat.h"
#include "game/characters/character.h"
#include "game/collision/collision_ground.h"
#include "game/core/math_interp.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/core/math_vec.h"
#include "game/flow/frame_state.h"
#include "game/frontend/fade.h"
#include "game/objects/burst_family.h"
#include "game/objects/burst_model.h"
#include "game/objects/moneyfx.h"
#include "game/objects/trackers.h"
#include "game/objects/weapons/explosion.h"
#include "game/sound/sound_effects.h"
#include "port_calltrace.h"

namespace {

enum : s32 {
    BLAST_SOUND = 694,
    BLAST_SOUND_ALT = 8,      // 694 + (random & 8): 694 or 702
    BLAST_SOUND_VOLUME = 0x7FFF,
    BLAST_SOUND_NEAR = 4000,
    BLAST_SOUND_FAR = 6000,
    SHAKE_PRESET = 5,
    DEBRIS_KIND = 25,
    SPARK_JOINT = 19,
    HIT_FLASH_VIEW = 0,
    VIEW_NIBBLE = 0x0F,       // hidden in all four views
    SPLAT_ROW_MODEL = 165,
    FOUNTAIN_FLAGS = 6,       // both ramps
};

// The factor 0.000987 is 1 / 1013 rounded, the reciprocal of BLAST_FAR, so the two have to change
// together. The rumble and the view shake of charfx_deathBlast share all three values.
constexpr float BLAST_NEAR = 506.0f, BLAST_FAR = 1013.0f, BLAST_FACTOR = 0.000987f;
constexpr float FADE_MODEL_SCALE = 0.3f;

// Scales of 1.0 and 2.0 give 1.5. The chunk bursts take the result as their piece size, so the
// debris grows with the character.
float meanScale(const Character* ch) { return 0.5f * (ch->scaleX + ch->scaleY); }

void setOrigin(float* origin, const Vec3f& p) { origin[0] = p.x, origin[1] = p.y, origin[2] = p.z; }

// Packs the settings of one burst of model pieces. Most values come as a minimum and a range:
// pitchMin -64 with pitchRange 44 spans -64 to -20 in byte angles (256 to the turn), which is -90
// to about -28 degrees. Yaw is fixed at the whole turn. The arguments are a long run of plain
// numbers that convert silently, so a swapped pair still compiles; check the order when changing a
// call.
BurstModelParams modelBurst(s32 countMin, s32 countRange, const Vec3f& origin, s16 pitchMin, s16 pitchRange,
                            float speedMin, float speedRange, float gravityMin, float gravityRange, s16 lifeMin,
                            s16 lifeRange, float sizeMin, float sizeRange, float spin) {
    BurstModelParams b;
    // Clearing first gives the fields not assigned below a known zero instead of stack contents.
    memset(&b, 0, sizeof b);
    b.countMin = countMin, b.countRange = countRange;
    setOrigin(b.origin, origin);
    b.yawMin = 0, b.yawRange = 255, b.pitchMin = pitchMin, b.pitchRange = pitchRange;
    b.speedMin = speedMin, b.speedRange = speedRange;
    b.gravityMin = gravityMin, b.gravityRange = gravityRange;
    b.lifeMin = lifeMin, b.lifeRange = lifeRange;
    b.sizeMin = sizeMin, b.sizeRange = sizeRange;
    b.spin = spin;
    return b;
}

// Each model list pairs by index with the scale list under it, and the burst calls pass the length
// as a literal (3 here). Adding a model means adding its scale and raising that count too.
const s32 blastChunks[3] = {189, 190, 191};
const float blastChunkScales[3] = {1.0f, 1.0f, 1.0f};
const s32 blastShards[2] = {45, 46};
const float blastShardScales[2] = {1.0f, 1.0f};
const s32 burstPieces[5] = {6, 6, 6, 82, 82};
const float burstPieceScales[5] = {0.2f, 0.2f, 0.2f, 0.2f, 0.2f};
const s32 debrisChunks[10] = {198, 199, 200, 199, 200, 201, 202, 203, 204, 205};
const float debrisChunkScales[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
const s32 debrisGrit[1] = {57};
const float debrisGritScales[1] = {1.0f};
const u8 debrisPresets[3] = {0, 2, 10};

// The splat row's images: the first two pieces differ.
u8 splatRowImage(s32 i) { return i == 0 ? 206 : i == 1 ? 197 : 196; }

// The values that differ from fountain to fountain besides place and direction; cutscene_fountain
// sets the others alike for all of them.
struct FountainRow {
    float gravity, growth, startSize;
    s16 blobLife;
    s32 capacity;
};
// Indexed by the fountain number once cutscene_fountain has checked its range. Rows 1 and 2 are
// equal, so those two fountains differ just in position and direction.
const FountainRow fountainRows[CUTSCENE_FOUNTAINS] = {
    {-3.71f, 1.84f, 47.0f, 30, 20},
    {-1.302f, 1.543f, 130.0f, 70, 50},
    {-1.302f, 1.543f, 130.0f, 70, 50},
};

// The start value of a fade-in rides in the object's first two extra bytes.
s32 startValue(const u8* extra) {
    // Copied bytewise because a byte array need not be aligned for an s16. cutscene_splatRow
    // stores the value with the same two-byte copy, so both ends must keep the same type.
    s16 v;
    memcpy(&v, extra, 2);
    return v;
}

}  // namespace

// ---- Death effects ----

void charfx_deathBlast(Character* ch, s32 ownerTag, s32 list) {
    if (ch == nullptr) return;
    // One point, 20 above the character's position, centres the rumble, the shake, the sound, the
    // light and the bursts, so they stay together if it is moved.
    const Vec3f p = {ch->posX, ch->posY + 20.0f, ch->posZ};
    fxutil_rumbleAllPlayers(&p, 15, 20, ownerTag, list, BLAST_NEAR, BLAST_FAR, BLAST_FACTOR);
    fxutil_shakeAllViews(&p, SHAKE_PRESET, ownerTag, list, BLAST_NEAR, BLAST_FAR, BLAST_FACTOR);
    fxutil_presetRingBurst(&p, ownerTag, list);
    const s32 sound = BLAST_SOUND + (s32)(port_traced_random_next() & BLAST_SOUND_ALT);
    sound_playAt(sound, BLAST_SOUND_VOLUME, 0, 0, 0, (s32)p.x, (s32)p.y, (s32)p.z, BLAST_SOUND_NEAR, BLAST_SOUND_FAR);
    fxutil_flashLightB(&p, ownerTag, list);
    // Both values are drawn into locals because C++ leaves the evaluation order of arguments open;
    // drawn inside the call, they could take each other's random number. For a unit of 0 to 1 the
    // scale runs from 12 to 16.
    const float scale = 12.0f + 4.0f * math_randomUnit();
    const float size = (float)(math_randomRange(200, 55));
    burst_modelParticlesScaled(&p, ownerTag, list, scale, 1.641f, size, 0.0f);

    BurstModelCountedParams chunks;
    memset(&chunks, 0, sizeof chunks);
    // The count range of 0 fixes the burst at three chunks, and the size range of 0 makes them
    // exactly the character's mean scale. The shards below use 0.503 to 0.759 whatever the
    // character's size.
    chunks.base = modelBurst(3, 0, p, -64, 44, 30.0f, 20.0f, -1.855f, 0.698f, 60, 20, meanScale(ch), 0.0f, 8.99f);
    // The chance of 0 goes with the null ground argument in the call below. charfx_deathDebris
    // uses the other pairing, a chance of 1 and a loaded ground hit.
    chunks.groundChance = 0.0f;
    chunks.groundParam = 12;
    burst_modelParticlesCounted(&chunks, blastChunks, blastChunkScales, 3, 0.0f, nullptr, 0, 0, 1, -1, nullptr,
                                DEBRIS_KIND, 0, ownerTag, list);
    const BurstModelParams shards =
        modelBurst(5, 3, p, -64, 30, 25.0f, 15.0f, -1.239f, 0.376f, 70, 20, 0.503f, 0.256f, 13.933f);
    burst_modelParticlesFromList(&shards, blastShards, blastShardScales, 2, 0.0f, 0, ownerTag, list);
}

void charfx_deathBurst(Character* ch, s32 ownerTag, s32 list) {
    if (ch == nullptr) return;
    const Vec3f p = {ch->posX, ch->posY + 30.0f, ch->posZ};
    BurstTemplateParams b;
    memset(&b, 0, sizeof b);
    b.countMin = 10, b.countRange = 7;
    b.sprite = 108;
    b.renderPreset = 0x5103;
    b.geometrySet = 0x00200005;
    b.geometryClear = 0;
    b.lifeMin = 30, b.lifeRange = 15;
    b.animSpeedMin = 0, b.animSpeedRange = 0;
    const u8 colour1[4] = {127, 75, 6, 255};
    const u8 colour2[3] = {128, 83, 0};
    memcpy(b.colour1, colour1, 4);
    // Three bytes, not four as for colour1: the local array has no alpha, so a longer copy would
    // read past its end.
    memcpy(b.colour2, colour2, 3);
    b.alphaMin = 100, b.alphaRange = 100, b.brightness = 255;
    b.fadeStart = 32;
    b.fadeRate = 7, b.growStart = 32;
    b.growFactor = 1.0257289f;
    b.sizeMin = 351.0f, b.sizeRange = 200.0f;
    b.position = p;
    // The cast stores -25 as 65511, whose low byte 231 is the same byte angle (231 - 256 = -25).
    // With the range of 21 the pitch spans -25 to -4.
    b.yawMin = 0, b.pitchMin = (u16)-25, b.yawRange = 255, b.pitchRange = 21;
    b.speedMin = 5.0f, b.speedRange = 25.0f;
    b.gravityMin = 0.008f, b.gravityRange = 0.266f;
    b.flags = 0x00040E07;
    b.behaviourHook = 16, b.deathHook = -1, b.colourModes = 0x0608;
    b.typeByte = 1;
    b.tailWord = 0x3F70489D;
    burst_particlesFromTemplate(&b, 255, ownerTag, list);

    // A second burst from the same point adds 36 to 46 model pieces to the sprites. Their life of
    // 34 to 49 is close to the sprites' 30 to 45, so neither part long outlasts the other.
    const BurstModelParams pieces =
        modelBurst(36, 10, p, -40, 20, 11.0f, 8.0f, -1.09f, 0.371f, 34, 15, 0.302f, 0.318f, 9.687f);
    burst_modelParticlesFromList(&pieces, burstPieces, burstPieceScales, 5, 65.0f, 0, ownerTag, list);
}

void charfx_deathDebris(Character* ch, s32 ownerTag, s32 list) {
    if (ch == nullptr) return;
    Vec3f q;
    float width, height;
    // The centre is taken from the character's effect box, where the other two death effects add a
    // fixed height to the position.
    fxutil_characterFxBoxB(ch, &q, &width, &height);
    GroundHit ground;
    // Loaded before the bursts because the chunks and the three preset bursts below are all handed
    // this one record.
    collision_loadCharacterGround(&ground, ch);

    BurstModelCountedParams chunks;
    memset(&chunks, 0, sizeof chunks);
    chunks.base = modelBurst(10, 0, q, -64, 50, 13.0f, 9.0f, -1.326f, 0.441f, 75, 40, meanScale(ch), 0.0f, 14.098f);
    chunks.groundChance = 1.0f;
    chunks.groundParam = 11;
    burst_modelParticlesCounted(&chunks, debrisChunks, debrisChunkScales, 10, 55.0f, nullptr, 0, 0, 1, -1, &ground,
                                DEBRIS_KIND, 0, ownerTag, list);
    const BurstModelParams grit =
        modelBurst(17, 9, q, -63, 75, 14.0f, 11.0f, -0.8f, 0.303f, 40, 20, 0.151f, 0.159f, 29.787f);
    burst_modelParticlesFromList(&grit, debrisGrit, debrisGritScales, 1, 10.0f, 0, ownerTag, list);

    const BurstCone cone = {0, 255, -43, 26};
    BurstPresetParams s;
    memset(&s, 0, sizeof s);
    s.position = q;
    s.scaleBMin = 6.9f, s.scaleBRange = 14.9f;
    s.scaleAMin = 1.281f, s.scaleARange = 0.543f;
    s.speedMin = 15.7f, s.speedRange = 18.9f;
    s.countMin = 4, s.countRange = 3;
    s.valueEMin = 3, s.valueERange = 3;
    s.lifeMin = 30, s.lifeRange = 20;
    s.shadeMin = 155, s.shadeRange = 100;
    s.chance = 0.5f;
    s.styleA = 16, s.styleB = 15, s.styleC = 0;
    // The presets share one parameter block and just s.preset changes between the calls, so a
    // field altered inside the loop would carry over into the next preset.
    for (u8 preset : debrisPresets) {
        s.preset = preset;
        burst_systemPresetsInCone(&cone, &s, &ground, ownerTag, list);
    }
}

// ---- Flashes ----

void charfx_sparkFlashAtJoint19(Character* ch, s32 ownerTag, s32 list) {
    // A character hidden in three views still flashes (0x07 is not 0x0F); it takes all four bits
    // to skip it. The joints are checked because the matrix below is read from them.
    if (ch == nullptr || ch->joints == nullptr || (ch->hiddenInViews & VIEW_NIBBLE) == VIEW_NIBBLE) return;
    Vec3f local, at;
    // The flash sits 100 units from the joint in a random yaw at pitch 0. The offset is in the
    // joint's own space, so the joint matrix turns it along with the limb.
    math_directionFromByteAngles((s32)(port_traced_random_next() & 0xFF), 0, &local, 100.0f);
    // Joint numbers count from 0, so this reads the twentieth matrix, and the joint array must be
    // at least that long.
    mtx_localToWorld(&local, &at, (const FloatMatrix*)ch->joints + SPARK_JOINT);
    burst_presetSparkFlash(&at, ownerTag, list);
}

void fx_hitFlash(s32 ownerTag, s32 list) {
    // Alpha starts at 200 and duration at 15, each with a random addition. Separate statements
    // keep the order of the two draws fixed.
    const s32 alpha = math_randomRange(200, 55);
    const s32 duration = math_randomRange(15, 10);
    fade_startFlash(204, 204, 255, alpha, duration, HIT_FLASH_VIEW, ownerTag, list);
}

// ---- Cutscene events ----

void cutscene_splatRow(s32 value, s32 ownerTag, s32 list) {
    // Narrowed because the start value travels as an s16 in the timers and in the extra bytes. A
    // value above 32767 would wrap: 40000 becomes -25536.
    const s16 start = (s16)value;
    ModelEffectParams m;
    memset(&m, 0, sizeof m);
    m.flags = MODELFX_TIMED | MODELFX_FADE | MODELFX_ALT_MATERIALS;  // 0x61
    m.updateHook = 3;   // modelfx_hookFadeIn
    m.checkHook = 4;    // modelfx_hookOffsets
    m.preDrawHook = 2;  // modelfx_hookMoneySegments
    m.postDrawHook = -1;
    m.timer = start;
    m.model = SPLAT_ROW_MODEL;
    m.modelVariant = 23;
    m.renderModeA = 0;
    m.geometryClear = 0x200405;
    m.geometrySet = 0x60200;
    m.renderModeRow = 1;
    m.combinePreset = 56;
    m.renderModeB = 128;
    m.renderModeC = 32;
    m.primColourMode = 0, m.envColourMode = 8;
    memset(m.colourA, 255, 4);
    memset(m.colourB, 255, 4);
    m.owner = nullptr;
    m.ownerTag = 0;
    m.lightMode = 1;
    m.fadeStart = 10;
    m.fadeRate = 25;
    ModelEffect* e = modelfx_create(&m, 0, 0, 0, 1.0f, 2, ownerTag, list);
    // The timer runs down, so the fade hook needs the start value kept apart from it. It can be
    // stored only once the object exists, and a failed creation leaves nothing to write to.
    if (e != nullptr) memcpy(e->extra, &start, 2);

    for (s32 i = 0; i < SPLAT_ROW_PIECES; i++) {
        SplatTemplate t;
        memset(&t, 0, sizeof t);
        // The row runs from x = -65 to 108.25 (i = 7). The step of 24.75 is less than the full
        // width of 32, so neighbours overlap by 7.25.
        t.x = -65.0f + 24.75f * (float)i;
        t.y = 62.0f;
        t.halfWidth = t.halfHeight = 16.0f;
        t.image = splatRowImage(i);
        // Same start, window and rate as the model above, so the model and the splats brighten in
        // step.
        t.timer = start;
        t.flags = 0x29;
        t.fadeStart = 10, t.fadeRate = 25;
        t.type = 0;
        memset(t.colour, 255, 4);
        memset(t.colour2, 255, 4);
        t.intensity = 255;
        t.renderBits = 0;
        t.geometryClear = 0x200405;
        t.geometrySet = 0x60200;
        t.renderPreset = 25;
        t.combinePreset = 34;
        t.renderBits2 = 0x80;
        t.renderBits3 = 0x20;
        t.primMode = 0, t.envMode = 7;
        t.view = 0;
        t.sScale = t.tScale = 1.0f;
        Splat* s = splat_spawnUnlessNear(&t, SPLAT_FADE_IN_HANDLER, nullptr, 0, 2, ownerTag, list);
        // A null result skips just this copy; the loop still goes on to the remaining pieces.
        if (s != nullptr) memcpy(s->extra, &start, 2);
    }
}

void cutscene_fountain(s32 n) {
    // Besides guarding the table, this makes the final else below mean fountain 2 and nothing
    // else.
    if (n < 0 || n >= CUTSCENE_FOUNTAINS) return;
    const FountainRow& row = fountainRows[n];
    FountainParams f;
    memset(&f, 0, sizeof f);
    Vec3f at;
    if (n == 0) {
        // The angles 0xAA and 0xEA are 64 apart, a quarter turn, so the two cosines serve as the x
        // and z parts of one unit direction, about (-0.51, 0.86). The source is set back 150 units
        // along it from (1005, -1706), to about (1082, -1835), and the jet points back over that
        // spot.
        const float ca = math_cosByteWrapped(0xAA), cb = math_cosByteWrapped(0xEA);
        f.direction = {10.0f * ca, 3.0f, 10.0f * cb};
        at = {1005.0f - 150.0f * ca, 351.0f, -1706.0f - 150.0f * cb};
    } else if (n == 1) {
        math_directionFromByteAngles(-69, 28, &f.direction, 9.35f);
        at = {2325.0f, 2915.0f, 904.0f};
    } else {
        math_directionFromByteAngles(24, 15, &f.direction, 9.35f);
        at = {-1815.0f, 1412.0f, -3192.0f};
    }
    f.gravity = row.gravity;
    f.waverStepRange = 4;
    f.baseSpeed = 3.3f;
    f.speedWaver = 0.7f;
    f.flags = FOUNTAIN_FLAGS;
    f.emissionRate = 0.4f;
    f.brightness = 128;
    f.alphaFactor = 255;
    f.growth = row.growth;
    f.startSize = row.startSize;
    f.frameBase = 2, f.frameRange = 5;
    // Both ramps multiply out to a full byte: 5 x 51 = 255 and 3 x 85 = 255. Change a count and
    // its step together.
    f.tailRampCount = 5, f.tailRampStep = 51;
    f.headRampCount = 3, f.headRampStep = 85;
    f.blobLife = row.blobLife;
    f.splashPreset = 0;
    f.splashRate = 0.3f;
    fountain_create(&f, &at, row.capacity);
}

// ---- Hooks of the splat row ----

s32 levelfx_fadeInAlpha(s32 start, s32 timer, s32 window, s32 rate) {
    // With start 100, window 10 and rate 25, timer 96 gives 25 x 4 = 100 and timer 91 gives 225;
    // at 90 the test fails and the result is 255. The clamp matters when the rate outruns the
    // window: rate 40 after 9 ticks would be 360.
    if (start - window < timer) {
        const s32 alpha = rate * (start - timer);
        return math_clampByte(alpha);
    }
    return 255;
}

s32 modelfx_hookFadeIn(ModelEffect* e) {
    ModelEffectParams& p = e->p;
    // Just the alpha byte is rewritten, so the colour set at creation stays. The object must carry
    // its start value in the extra bytes.
    p.colourA[3] = (u8)levelfx_fadeInAlpha(startValue(e->extra), p.timer, p.fadeStart, p.fadeRate);
    return 1;
}

s32 modelfx_hookOffsets(ModelEffect* e) {
    // cutscene_splatRow leaves the position zeroed; this hook supplies it, and rewrites it at each
    // run, so a position set elsewhere does not last.
    e->p.position = {-95.0f, -80.0f, 0.0f};
    const Vec3f none = {0.0f, 0.0f, 0.0f};
    modelfx_scaleFrameMatrix(e, &none, FADE_MODEL_SCALE, FADE_MODEL_SCALE);
    return 1;
}

DisplayListCommand* modelfx_hookMoneySegments(DisplayListCommand* gfx, ModelEffect* e, s32 view, u8* syncPending,
                                              s32* draw) {
    // Passes its arguments and the result straight through, so the splat row's model shares its
    // segment binding with the money effects.
    return moneyfx_bindSegments(gfx, e, view, syncPending, draw);
}

s32 splat_hookFadeIn(Splat* s) {
    SplatTemplate& t = s->t;
    // Uses the same formula as modelfx_hookFadeIn, which keeps the splats level with the model
    // behind the same start value.
    t.colour[3] = (u8)levelfx_fadeInAlpha(startValue(s->extra), t.timer, t.fadeStart, t.fadeRate);
    return 1;
}
