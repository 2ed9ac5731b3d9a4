// Blood kinds and the sprays of hit, shot and dying characters.
#include <cstring>

#include "game/Effects/Blood/blood.h"
#include "game/Effects/Impact/blast.h"
#include "game/collision/collision_ground.h"
#include "game/core/math_random.h"
#include "game/core/math_vec.h"
#include "game/Effects/Fountain/fountain.h"
#include "game/Effects/TextureScroll/texscroll.h"
#include "game/objects/rope.h"
#include "game/objects/viewfx.h"
#include "game/objects/tremor.h"
#include "game/objects/trackers.h"
#include "game/characters/character.h"
#include "game/collision/collision_ray.h"
#include "game/core/geometry.h"
#include "game/core/math_trig.h"
#include "game/flow/lifecycle.h"
#include "game/levels/area_spawner.h"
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
#include "game/levels/eye_effects.h"
#include "game/Effects/PuffStream/puffstream.h"
#include "game/collision/collision_ground.h"
#include "game/core/math_vec.h"
#include "game/objects/burst_family.h"
#include "game/objects/burst_model.h"
#include "game/objects/partmodel.h"
#include "game/objects/weapons/explosion.h"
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
#include "port.h"
#include "game/particles/lighting.h"
#include "game/particles/particle.h"
#include "game/particles/particle_presets.h"
#include "game/particles/particle_marks.h"
#include "port_calltrace.h"
#include "port_fpu.h"

// Chooses and launches the blood of hit, shot and dying characters. A character's kind is mapped
// to a blood kind, which then indexes the parallel tables of chunk models, counts, landing values
// and ground styles; BLOOD_NONE is no valid index and has to be turned away first. Dying
// characters go through blood_sprayFromCharacter or blood_bleedFromCharacter, which both throw
// their chunks with blood_modelSpray. Shots enter at blood_spawnBurst, which picks an effect by
// character kind and mostly ends in blood_sprayFromShot. The two burst-around routines share one
// worker and differ only in their ring of numbers.
#define N BLOOD_NONE
// Indexed by character kind, with BLOOD_NONE for a kind that sheds no blood. Character kind 16
// gives blood kind 13, for example, and 180, the last entry, gives 16.
const s8 CharacterBloodKindTable[BLOOD_CHARACTER_KINDS] = {
    0, 0, 0, 0, 0, N, N, N, N, N, N, N, N, N, N, N, 13, 1, N, N,         // 0..19
    1, N, 4, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N,          // 20..39
    N, N, N, N, N, N, N, N, N, N, N, N, 11, N, N, N, 13, N, N, 1,        // 40..59
    N, N, N, N, N, N, N, N, N, N, N, 10, N, N, N, N, N, N, N, N,         // 60..79
    N, N, N, N, N, N, N, N, 3, N, 2, 3, N, N, N, 2, N, N, N, N,          // 80..99
    N, N, N, N, N, N, N, N, N, N, N, N, 17, N, N, N, 2, 2, N, N,         // 100..119
    N, N, 2, N, N, N, N, N, 3, N, N, N, N, N, N, 14, 4, N, N, N,         // 120..139
    N, N, N, N, 4, 13, N, N, N, N, 7, N, 12, N, 19, N, 5, 6, N, 9,       // 140..159
    8, N, N, N, N, N, N, N, N, N, N, 18, N, N, N, N, 14, 15, 17, N,      // 160..179
    16,                                                                  // 180
};
#undef N

// Indexed by blood kind, not by character kind, so a lookup goes through blood_kindForCharacter
// first.
const BloodKindInfo BloodKindInfoTable[BLOOD_KINDS] = {
    {{0, 30, 8}, 58, 0, 0},   {{0, 20, 30}, 48, 0, 0},  {{0, 30, 8}, 68, 1, 0},   {{0, 30, 8}, 75, 0, 0},
    {{0, 30, 8}, 129, 0, 0},  {{0, 30, 8}, 178, 0, 0},  {{0, 30, 8}, 178, 0, 0},  {{0, 30, 8}, 58, 0, 0},
    {{0, 30, 8}, 187, 0, 0},  {{0, 30, 8}, 188, 0, 0},  {{0, 30, 8}, 188, 1, 0},  {{0, 30, 8}, 152, 0, 0},
    {{0, 20, 30}, 48, 0, 0},  {{0, 20, 30}, 48, 0, 0},  {{0, 20, 30}, 218, 0, 0}, {{0, 20, 30}, 68, 1, 0},
    {{0, 20, 30}, 227, 2, 0}, {{0, 20, 30}, 211, 2, 0}, {{0, 20, 30}, 211, 1, 0}, {{0, 30, 8}, 58, 0, 0},
};

// The order inside these lists matters. blood_bleedFromCharacter skips the first two entries, and
// blood_sprayFromCharacter shortens a list from its end when fewer chunks are wanted.
static const s32 chunks0[] = {2, 3, 58, 59, 59, 61, 61, 62, 60, 60};
static const s32 chunks1[] = {2, 3, 48, 146, 146, 145, 49, 49};
static const s32 chunks2[] = {2, 3, 68, 70, 70, 71, 69, 69};
static const s32 chunks3[] = {2, 3, 73, 73, 75, 76, 74, 74};
static const s32 chunks4[] = {2, 3, 129, 128, 127, 127, 126, 126};
static const s32 chunks5[] = {2, 3, 178, 160, 160, 161, 159, 159};
static const s32 chunks6[] = {2, 3, 178, 157, 157, 158, 156, 156};
static const s32 chunks7[] = {2, 3, 58, 142, 142, 61, 61, 143, 144, 144};
static const s32 chunks8[] = {2, 3, 187, 172, 172, 174, 173, 173};
static const s32 chunks9[] = {2, 3, 188, 175, 175, 177, 176, 176};
// The longest list, with 12 entries. It does not open with models 2 and 3 as most others do, yet
// the bleeding path skips its first two entries all the same.
static const s32 chunks10[] = {149, 149, 150, 151, 149, 149, 45, 46, 45, 46, 149, 149};
static const s32 chunks11[] = {2, 3, 152, 153, 153, 155, 154, 154};
static const s32 chunks12[] = {2, 3, 192, 192, 194, 195, 193, 193};
static const s32 chunks13[] = {231, 231, 216, 216, 231, 215, 215};
static const s32 chunks14[] = {2, 3, 220, 220, 219, 219, 219, 218, 217, 217};
static const s32 chunks15[] = {2, 3, 222, 222, 232, 68, 221, 221};
static const s32 chunks16[] = {226, 226, 225, 225, 223, 227, 229, 224, 224};
static const s32 chunks17[] = {226, 226, 213, 213, 211, 214, 212, 212};
// The same model seven times, so the reduced counts change nothing about which model is used.
static const s32 chunks18[] = {14, 14, 14, 14, 14, 14, 14};
static const s32 chunks19[] = {2, 3, 50, 23, 23, 51, 51, 26, 26};

// Entry k belongs to blood kind k. A new kind needs a row here and in the count, landing and info
// tables as well.
const s32* const BloodChunkLists[BLOOD_KINDS] = {
    chunks0,  chunks1,  chunks2,  chunks3,  chunks4,  chunks5,  chunks6,  chunks7,  chunks8,  chunks9,
    chunks10, chunks11, chunks12, chunks13, chunks14, chunks15, chunks16, chunks17, chunks18, chunks19,
};
// Must match the lengths of the lists above, because the lists carry no end mark: chunks0 has 10
// entries, chunks13 has 7.
const u8 bloodChunkCounts[BLOOD_KINDS] = {10, 8, 8, 8, 8, 8, 8, 10, 8, 8, 12, 8, 8, 7, 10, 8, 9, 8, 7, 9};
// Passed to the burst as its ground parameter. It is 11 except for blood kinds 10, 13 and 18,
// which have 12, 13 and 10.
const u8 bloodChunkLanding[BLOOD_KINDS] = {11, 11, 11, 11, 11, 11, 11, 11, 11, 11,
                                           12, 11, 11, 13, 11, 11, 11, 11, 10, 11};
// Runs parallel to a model list. With every written scale at 1, the size of a chunk comes from the
// character's own scale.
const float BloodChunkScales[BLOOD_CHUNK_SCALES] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

enum : s32 {
    BLOOD_KIND_WITH_FEWER_CHUNKS = 4,  // fewer chunks unless the character is of kind 22
    CHARACTER_KIND_FULL_CHUNKS = 22,
    BLOOD_KIND_VARIANT_MODEL = 1,
    BLOOD_KIND_STEEP = 13,
    BLOOD_KIND_SLIDING = 19,
    MAP_SLIDING_CHUNKS = 60,
    // Starting value of the counter placed in the first four bytes of a chunk's extra block.
    CHUNK_AGE = 4,
    VIEW_NIBBLE = 0x0F,
    // Ray hits at this distance or farther leave no mark.
    SHOT_HIT_RANGE = 1999,
    // Ground from this source ends the ring routine, whereas blood_spawnPoolDisc merely skips the
    // spot.
    POOL_SOURCE_STOP = GROUND_SOURCE_PROPS_B,
};

// Gives BLOOD_NONE for a null character, for a kind past the table and for kinds that do not
// bleed, so callers need only one test.
s32 blood_kindForCharacter(const Character* ch) {
    if (ch == nullptr || ch->kind >= BLOOD_CHARACTER_KINDS) return BLOOD_NONE;
    return CharacterBloodKindTable[ch->kind];
}

float blood_getPower() {
    // The tweak value is in thousandths: 1000 becomes 1.0.
    return (float)debug_tweakValue(0, "power", 0, 2000, 1000) * 0.001f;
}

// Picks the second look for splashes and ground scatter. Kind 18 counts here, but not in the test
// for the final drops, which names only 2 and 15.
static bool blood_secondStyle(s32 k) { return k == 2 || k == 15 || k == 18; }

// The character's effect centre, the chunk scale and its cached ground.
static void blood_characterBox(Character* ch, Vec3f* centre, float* chunkScale, GroundHit* ground) {
    // The box call wants places for two lengths; only the centre is used here.
    float length = 0.0f, second = 0.0f;
    fxutil_characterFxBoxB(ch, centre, &length, &second);
    *chunkScale = 0.5f * (ch->scaleX + ch->scaleY);
    // Cleared first, so that the record holds zeros wherever the load does not write.
    memset(ground, 0, sizeof *ground);
    collision_loadCharacterGround(ground, ch);
}

// Each flag switches on one part of the effect. Chunks come first and do not depend on the ground
// style; the splashes, scatter and final drops follow only for blood that leaves marks.
void blood_sprayFromCharacter(Character* ch, s32 quadSplashes, s32 groundScatter, s32 chunks, s32 finalDrops,
                              s32 fewerChunks, s32 ownerTag, s32 list) {
    s32 k = blood_kindForCharacter(ch);
    if (k == BLOOD_NONE) return;
    Vec3f at;
    float scale;
    GroundHit ground;
    // The scale comes back as the mean of the character's X and Y scale: 1.0 and 1.4 give 1.2.
    blood_characterBox(ch, &at, &scale, &ground);
    if (chunks) {
        s32 n = bloodChunkCounts[k];
        // Both cuts can apply together. Blood kind 4 has 8 chunks, which become 6 with fewerChunks
        // and 4 if the character is also not of kind 22. With the present tables the count does
        // not fall below 4.
        if (fewerChunks) n -= 2;
        if (k == BLOOD_KIND_WITH_FEWER_CHUNKS && ch->kind != CHARACTER_KIND_FULL_CHUNKS) n -= 2;
        blood_modelSpray(&at, BloodChunkLists[k], BloodChunkScales, n, scale, k, bloodChunkLanding[k], ch, &ground,
                         ownerTag, list);
    }
    if (BloodKindInfoTable[k].groundStyle == BLOOD_STYLE_NO_MARKS) return;
    if (quadSplashes) {
        BurstQuadParams q = {12, 3, at, 0, 255, -64, 69, 998.0f, 25.0f, 10.0f, 150, 100, (u8)blood_secondStyle(k), {}};
        burst_quadSpritesOnSurfaces(&q, ownerTag, list);
    }
    if (groundScatter) {
        // At least 18 and at most 23 marks.
        s32 count = math_randomRange(18, 5);
        dbobj_scatterOnGround(&at, &ground, count, 0, at.y - 300.0f, 300.0f, blood_secondStyle(k), ownerTag);
    }
    if (finalDrops) {
        // The kinds that get drops from altblood here are also those of the characters that
        // blood_spawnBurst sends to altblood_spawnBurst, apart from character kind 141, which has
        // no blood kind.
        if (k == 2 || k == 15)
            altblood_spawnDrops(&at, &ground, ownerTag, list);
        else
            blood_chunkBurstSmall(&at, ownerTag, list);
    }
}

// Fills the burst record with the usual values, changes them for two special blood kinds, prepares
// the extra bytes given to the chunks and launches the burst. The count is the number of usable
// entries in modelList, so a caller that moves the list pointer on must lower the count by the
// same amount.
void blood_modelSpray(const Vec3f* position, const s32* modelList, const float* scales, s32 count, float scale,
                      s32 bloodKind, s32 landing, Character* ch, const GroundHit* ground, s32 ownerTag, s32 list) {
    BurstModelCountedParams p;
    memset(&p, 0, sizeof p);
    BurstModelParams* b = &p.base;
    // Fixed at 40 with no spread, independent of the count argument, which describes the model
    // list.
    b->countMin = 40;
    b->countRange = 0;
    b->origin[0] = position->x, b->origin[1] = position->y, b->origin[2] = position->z;
    b->yawMin = 0, b->yawRange = 255;
    // Byte angles, 256 to a turn: from -64, a quarter turn, to -52, so the chunks stay within
    // about 17 degrees of it.
    b->pitchMin = -64, b->pitchRange = 12;
    b->speedMin = 13.0f, b->speedRange = 5.0f;
    b->gravityMin = -1.007f, b->gravityRange = 0.252f;
    b->lifeMin = 480, b->lifeRange = 240;
    // No range, so the chunks of one burst share the character's scale.
    b->sizeMin = scale, b->sizeRange = 0.0f;
    b->spin = 16.102f;
    p.groundChance = 1.0f;
    p.groundParam = (u8)landing;
    if (bloodKind == BLOOD_KIND_STEEP) {
        // Pitch -46 to -26, farther from the quarter turn and over a wider band of about 28
        // degrees, with speeds of 15 to 23 in place of 13 to 18.
        b->pitchMin = -46, b->pitchRange = 20;
        b->speedMin = 15.0f, b->speedRange = 8.0f;
        b->gravityMin = -1.262f, b->gravityRange = 0.49f;
        b->spin = 12.911f;
    }
    // Needs both the blood kind and the map; the same kind elsewhere keeps the chance of 1.
    if (bloodKind == BLOOD_KIND_SLIDING && game_currentMap == MAP_SLIDING_CHUNKS) p.groundChance = 0.0f;
    // The age counter, then for kind 1 the model of the character's variant
    // (the variant byte is kept nowhere in the character: variant 0), a byte
    // 6 and a word 3.
    u8 block[12];
    // Kinds other than 1 fill only the first four bytes, so the rest must be zero beforehand.
    memset(block, 0, sizeof block);
    s32 age = CHUNK_AGE;
    // The block is raw bytes with a fixed layout: counter at 0, model at 4, byte at 6, word at 8.
    // Moving a field here would break whatever reads it by offset.
    memcpy(&block[0], &age, 4);
    // Stays -1 except for blood kind 1, whose extra model goes together with draw hook 1.
    s32 drawHook = -1;
    if (bloodKind == BLOOD_KIND_VARIANT_MODEL) {
        u16 model = 131;
        memcpy(&block[4], &model, 2);
        block[6] = 6;
        s32 three = 3;
        memcpy(&block[8], &three, 4);
        drawHook = 1;
    }
    // Caps the list length at BLOOD_MAX_CHUNKS before it reaches the burst.
    if (count > BLOOD_MAX_CHUNKS) count = BLOOD_MAX_CHUNKS;
    burst_modelParticlesCounted(&p, modelList, scales, count, 5.0f, block, sizeof block, BLOOD_CHUNK_HOOK, 1, drawHook,
                                ground, 1, game_multiplayer, ownerTag, list);
    // Sent after the burst, when the new chunks have already been made.
    partmodel_broadcast(nullptr, BLOOD_CHUNK_MESSAGE);
    (void)ch;
}

static const s32 chunkBurstModels[] = {57, 101};
static const float chunkBurstScales[] = {1.0f, 4.0f};

// Throws 8 to 12 small pieces. The list length passed is 1, so only the first model, 57, is in
// play and the larger second scale is not reached.
void blood_chunkBurstSmall(const Vec3f* position, s32 ownerTag, s32 list) {
    BurstModelParams b = {8, 4, {position->x, position->y, position->z}, 0, 255, -55, 32, 10.0f, 9.0f, -1.004f, 0.254f,
                          40, 20, 0.07f, 0.07f, 23.446f};
    burst_modelParticlesFromList(&b, chunkBurstModels, chunkBurstScales, 1, 0.0f, 1, ownerTag, list);
}

// Uses both models of the list, the second at scale 4, with 7 to 14 slower pieces that are much
// smaller than those of the small burst: sizes start at 0.0201 instead of 0.07.
void blood_chunkBurst(const Vec3f* position, s32 ownerTag, s32 list) {
    BurstModelParams b = {7, 7, {position->x, position->y, position->z}, 0, 255, -50, 27, 4.0f, 4.0f, -0.43f, 0.272f,
                          25, 40, 0.0201f, 0.0201f, 20.187f};
    burst_modelParticlesFromList(&b, chunkBurstModels, chunkBurstScales, 2, 0.0f, 1, ownerTag, list);
}

// Bleeds a character out and then turns it into a corpse: chunks first, then for marking blood a
// small burst, and on suitable ground a splat and one model piece.
void blood_bleedFromCharacter(Character* ch, s32 ownerTag, s32 list) {
    s32 k = blood_kindForCharacter(ch);
    if (k == BLOOD_NONE) return;
    Vec3f at;
    float scale;
    GroundHit ground;
    blood_characterBox(ch, &at, &scale, &ground);
    Vec3f above = {at.x, at.y + 100.0f, at.z};
    // Returns before the corpse is made, as does a character without blood, so neither case
    // changes the character.
    if (!math_insideWorldBounds(&above)) return;
    GroundHit found;
    memset(&found, 0, sizeof found);
    // Starts at the effect centre; only the height is replaced, and only when ground is found.
    Vec3f pool = at;
    s32 mapGround = 0;
    // Searches from 100 above the centre to 400 below it.
    if (collision_findGround(&above, 0, &found, above.y - 500.0f)) {
        pool.y = found.height;
        // Bit 0 of the ground flags decides whether the splat and the piece are laid. Without
        // ground it stays 0 and both are left out.
        mapGround = found.flags & 1;
    }
    // Skips the first two models and takes two off the count to match. The shortest lists have 7
    // entries, so at least 5 remain.
    blood_modelSpray(&at, BloodChunkLists[k] + 2, BloodChunkScales, bloodChunkCounts[k] - 2, scale, k,
                     bloodChunkLanding[k], ch, &ground, ownerTag, list);
    if (BloodKindInfoTable[k].groundStyle != BLOOD_STYLE_NO_MARKS) {
        blood_chunkBurstSmall(&at, ownerTag, list);
        if (mapGround) {
            s32 alpha = math_randomRange(155, 100);
            s32 blend = math_randomRange(100, 100);
            s32 life = math_randomRange(203, 55);
            // Size 0.075 to 0.1, and growth 0.00075 to 0.00181.
            float size = (75.0f + math_randomUnit() * 25.0f) * 0.001f;
            float growth = (75.0f + math_randomUnit() * 106.0f) * 0.00001f;
            // The side flag is 1 here, which selects combine preset 2; the ring's splat passes 0.
            blood_spawnSplat(alpha, blend, life, &found, size, growth, &pool, 1, 1, ownerTag, list);
            // An even choice between the two piece presets, which get identical arguments.
            bool presetA = (port_traced_random_next() & 1) == 0;
            Vec3f piece = {pool.x, pool.y + 10.0f, pool.z};
            Vec3f zero = {0.0f, 0.0f, 0.0f};
            float rx = math_randomUnit() * 360.0f;
            float ry = math_randomUnit() * 360.0f;
            float rz = math_randomUnit() * 360.0f;
            float pieceScale = (600.0f + math_randomUnit() * 101.0f) * 0.001f;
            if (presetA)
                partmodel_spawnPresetA(&piece, &zero, rx, ry, rz, &zero, pieceScale, 0.0f, 1.0f, 1000, 255, 255, 3, 0,
                                       ownerTag, list);
            else
                partmodel_spawnPresetB(&piece, &zero, rx, ry, rz, &zero, pieceScale, 0.0f, 1.0f, 1000, 255, 255, 3, 0,
                                       ownerTag, list);
        }
    }
    // Comes last because the steps above still use the living character's centre, scale and
    // ground. It also runs when no ground was found.
    character_makeCorpse(ch);
}

// Chooses the effect of a hit by character kind. A null character means that something else was
// struck, and it gets the plain shot spray.
void blood_spawnBurst(Character* ch, const float* pointA, const float* pointB, const float* direction, s32 ownerTag,
                      s32 list) {
    if (ch == nullptr) {
        blood_sprayFromShot(pointA, pointB, direction, 0, ownerTag, list);
        return;
    }
    // No joints, hidden in all four views or no health left: no effect.
    if (ch->joints == nullptr || (ch->hiddenInViews & VIEW_NIBBLE) == VIEW_NIBBLE || ch->health == 0) return;
    Vec3f a = {0, 0, 0};
    // This copy serves the preset bursts. blood_sprayFromShot is given the raw pointers, because
    // it deals with null itself.
    if (pointA != nullptr) a = {pointA[0], pointA[1], pointA[2]};
    // True when neither the guard nor the reaction timer is running. The default case needs it, so
    // a character still reacting does not spray again.
    bool calm = ch->guardTimer == 0 && ch->reactionTimer == 0;
    switch (ch->kind) {
    // These kinds spray whether calm or not, and with particle kind 1 instead of 0.
    case 5: case 173: case 174: case 175: blood_sprayFromShot(pointA, pointB, direction, 1, ownerTag, list); return;
    case 40: case 119: case 138: case 140:
        // A spark on about half of the hits; the next case does so on a quarter.
        if ((port_traced_random_next() & 1) == 0) burst_presetSparkFlash(&a, ownerTag, list);
        return;
    case 66:
        if ((port_traced_random_next() & 3) == 0) burst_presetSparkFlash(&a, ownerTag, list);
        return;
    case 90: case 95: case 116: case 117: case 122: case 141: case 177: {
        // A guard timer of 255 is a case of its own: about one hit in 32 bleeds. For other values
        // the character must be calm.
        bool go = ch->guardTimer == 255 ? (port_traced_random_next() & 31) == 0 : calm;
        if (go) {
            // A missing second point falls back to the first.
            Vec3f b = pointB != nullptr ? Vec3f{pointB[0], pointB[1], pointB[2]} : a;
            Vec3f d = direction != nullptr ? Vec3f{direction[0], direction[1], direction[2]} : Vec3f{0, 0, 0};
            // A missing direction is passed on as null and not as the zero vector, so the callee
            // can tell the two apart.
            altblood_spawnBurst(&a, &b, direction != nullptr ? &d : nullptr, 1, 1, 1, ownerTag, list);
        }
        return;
    }
    case 91: case 112: case 166: case 178: case 180:
        fx_chunkBurst(&a, ownerTag, list);
        burst_presetSparkFlash(&a, ownerTag, list);
        return;
    default:
        if (calm) blood_sprayFromShot(pointA, pointB, direction, 0, ownerTag, list);
        return;
    }
}

// Works out two points, a direction and two axes across it. Returns 0 when no direction can be
// had, 1 when everything was found and 2 when the axes could not be made. The outputs may be
// partly written even when the result is 0.
s32 blood_shotFrame(const float* pointA, const float* pointB, const float* direction, Vec3f* a, Vec3f* b, Vec3f* d,
                    Vec3f* p, Vec3f* q) {
    if (pointA == nullptr && pointB == nullptr) return 0;
    // Each point stands in for the other. With one point and no direction both ends coincide, the
    // length below is 0 and the result is 0.
    const float* first = pointA != nullptr ? pointA : pointB;
    const float* second = pointB != nullptr ? pointB : pointA;
    *a = {first[0], first[1], first[2]};
    *b = {second[0], second[1], second[2]};
    // A given direction is taken as it is, without scaling it to length 1, so its length affects
    // the speed of the spray.
    if (direction != nullptr) {
        *d = {direction[0], direction[1], direction[2]};
    } else {
        Vec3f v = {b->x - a->x, b->y - a->y, b->z - a->z};
        float len = port_sqrtf(v.x * v.x + v.y * v.y + v.z * v.z);
        // Guards the division that follows.
        if (len == 0.0f) return 0;
        *d = {v.x / len, v.y / len, v.z / len};
    }
    if (d->x == 0.0f && d->y == 0.0f && d->z == 0.0f) return 0;
    return vec_perpendicularBasis(d, p, q) ? 1 : 2;
}

// Layers the effect of a shot: one table sprite at the first point, a cone of particles from the
// second, a ring of presets across the shot and, in multiplayer, marks on surfaces that rays
// reach.
void blood_sprayFromShot(const float* pointA, const float* pointB, const float* direction, s32 particleKind,
                         s32 ownerTag, s32 list) {
    Vec3f a, b, d, p, q;
    s32 frame = blood_shotFrame(pointA, pointB, direction, &a, &b, &d, &p, &q);
    if (frame == 0) return;
    {
        s32 byteA = math_randomRange(155, 100);
        s32 byteB = math_randomRange(15, 7);
        float size = 192.0f + math_randomUnit() * 192.0f;
        particle_spawnFromSpriteTable(&a, byteA, byteB, particleKind, size, ownerTag, list);
    }
    for (s32 n = math_randomRange(4, 3); n > 0; n--) {
        float s = 0.0643f + math_randomUnit() * 0.0929f;
        s32 angle = (s32)(port_traced_random_next() & 0xFF);
        float dist = math_randomUnit() * 50.0f;
        float u, w;
        math_polarXZByte(angle, &u, &w, dist);
        // For a direction and axes of length 1 this is 100 forward and up to 50 sideways, a cone
        // of about 27 degrees to each side. The factor s then brings the forward speed to between
        // 6.4 and 15.7.
        Vec3f v = {(d.x * 100.0f + p.x * u + q.x * w) * s, (d.y * 100.0f + p.y * u + q.y * w) * s,
                   (d.z * 100.0f + p.z * u + q.z * w) * s};
        s32 life = math_randomRange(30, 30);
        float size = 120.0f + math_randomUnit() * 80.0f;
        s32 alpha = math_randomRange(100, 155);
        particle_spawnKind(particleKind, &b, &v, life, size, 1.0336180f, 0.959544f, 0.0f, alpha, 46, 5, 0, ownerTag,
                           list);
    }
    // Without axes there is no plane across the shot, so the ring and the rays are left out.
    if (frame == 2) return;
    for (s32 n = math_randomRange(3, 3); n > 0; n--) {
        s32 angle = (s32)(port_traced_random_next() & 0xFF);
        float dist = 6.0f + math_randomUnit() * 2.0f;
        float u, w;
        math_polarXZByte(angle, &u, &w, dist);
        // No share of d is added, so these presets fly out at right angles to the shot, at 6 to 8
        // for axes of length 1.
        Vec3f v = {p.x * u + q.x * w, p.y * u + q.y * w, p.z * u + q.z * w};
        s32 life = math_randomRange(8, 5);
        float valueB = 1.9f + math_randomUnit() * 1.3f;
        s32 particles = math_randomRange(4, 2);
        particle_spawnSystemPreset(&a, &v, life, 255, 0.0f, valueB, 1.0f, 1.0f, particles, 0, 1, particleKind, nullptr,
                                   16, 15, 0, ownerTag, list);
    }
    // The rays are cast in multiplayer only.
    if (!game_multiplayer) return;
    for (s32 n = math_randomRange(3, 3); n > 0; n--) {
        s32 angle = (s32)(port_traced_random_next() & 0xFF);
        float dist = math_randomUnit() * 140.0f;
        float u, w;
        math_polarXZByte(angle, &u, &w, dist);
        // The same cone as above but wider, with up to 140 sideways for 100 forward, or about 54
        // degrees.
        Vec3f ray = {d.x * 100.0f + p.x * u + q.x * w, d.y * 100.0f + p.y * u + q.y * w,
                     d.z * 100.0f + p.z * u + q.z * w};
        s16 tri[9];
        Vec3f hit;
        float distance = 0.0f;
        s32 prop = -1;
        if (!port_traced_cast_ray(b.x, b.y, b.z, ray.x, ray.y, ray.z, nullptr, tri, &hit.x, &hit.y, &hit.z, &distance,
                                    &prop, nullptr, 0.0f))
            continue;
        // A ray that misses, strikes an unsuitable prop or goes too far uses up its turn, so fewer
        // than three marks are possible.
        if (!prop_hitFlag(prop) || distance >= (float)SHOT_HIT_RANGE) continue;
        s32 alpha = math_randomRange(100, 155);
        float size = 25.0f + math_randomUnit() * 16.0f;
        s32 life = math_randomRange(100, 100);
        particle_spawnQuadSprite(particleKind, alpha, tri, &hit, size, life, 1, 1, 1, ownerTag, list);
    }
}

// The cone burst, the ring of pools and the splat under the character of
// both burst-around routines.
struct BloodRing {
    // Both ends of the count of pools; the loop passes their difference as the range.
    s32 poolsMin, poolsMax;
    // Distance from the character, as a lowest value and a range.
    float distanceMin, distanceRange;
    // In thousandths: 90 and 30 give sizes from 0.09 to 0.12.
    float splatSizeMin, splatSizeRange;
    // In hundred-thousandths: 103 and 103 give 0.00103 to 0.00206.
    float splatGrowthMin, splatGrowthRange;
};

// Three steps around the character: a cone of system presets, a ring of pools or sprites on the
// ground, and one splat beneath it. The steps are chained, so ground that fails in the ring also
// costs the splat.
static void blood_burstRing(Character* ch, const BloodRing* r, s32 ownerTag, s32 list) {
    if (ch == nullptr) return;
    GroundHit ground;
    memset(&ground, 0, sizeof ground);
    collision_loadCharacterGround(&ground, ch);
    BurstCone cone = {0, 255, -63, 45};
    BurstPresetParams b;
    memset(&b, 0, sizeof b);
    b.position = {ch->posX, ch->posY, ch->posZ};
    b.scaleBMin = 5.08f, b.scaleBRange = 3.02f;
    b.scaleAMin = 0.807f, b.scaleARange = 0.701f;
    b.speedMin = 18.0f, b.speedRange = 11.8f;
    b.countMin = 10, b.countRange = 0;
    b.valueEMin = 3, b.valueERange = 2;
    b.lifeMin = 40, b.lifeRange = 20;
    b.shadeMin = 155, b.shadeRange = 100;
    b.preset = 0;
    b.chance = 0.5f;
    b.styleA = 16, b.styleB = 15;
    // The cone is launched without an owner and in list 1, not with the caller's owner tag and
    // list as the pools and splat are.
    burst_systemPresetsInCone(&cone, &b, &ground, OBJECT_NO_OWNER, 1);
    for (s32 n = math_randomRange(r->poolsMin, r->poolsMax - r->poolsMin); n > 0; n--) {
        s32 angle = (s32)(port_traced_random_next() & 0xFF);
        float dist = r->distanceMin + math_randomUnit() * r->distanceRange;
        float u, w;
        math_polarXZByte(angle, &u, &w, dist);
        Vec3f from = {ch->posX + u, ch->posY + 100.0f, ch->posZ + w};
        GroundHit g;
        memset(&g, 0, sizeof g);
        // Leaves the whole routine, not just this spot. Pools already laid stay, but the rest and
        // the splat are not made.
        if (!collision_findGround(&from, 0, &g, ch->posY - 500.0f) || g.source == POOL_SOURCE_STOP) return;
        Vec3f at = {from.x, g.height + 10.0f, from.z};
        // About half the spots get a flat sprite on the ground triangle, the others a sprite that
        // takes only a position.
        if ((port_traced_random_next() & 1) == 0) {
            float alpha = 155.0f + math_randomUnit() * 100.0f;
            float size = 15.0f + math_randomUnit() * 4.5f;
            particle_spawnQuadSprite(0, (s32)alpha, g.tri, &at, size, 100, 0, 1, 0, ownerTag, list);
        } else {
            float alpha = 155.0f + math_randomUnit() * 100.0f;
            float size = 6.1f + math_randomUnit() * 5.9f;
            particle_spawnFxSprite(0, (s32)alpha, &at, 1, size, ownerTag, list);
        }
    }
    Vec3f from = {ch->posX, ch->posY + 100.0f, ch->posZ};
    GroundHit g;
    memset(&g, 0, sizeof g);
    // The same test again for the point under the character, which the ring has not checked.
    if (!collision_findGround(&from, 0, &g, ch->posY - 500.0f) || g.source == POOL_SOURCE_STOP) return;
    Vec3f at = {from.x, g.height + 10.0f, from.z};
    s32 alpha = math_randomRange(155, 100);
    s32 blend = math_randomRange(100, 100);
    s32 life = math_randomRange(70, 55);
    float size = (r->splatSizeMin + math_randomUnit() * r->splatSizeRange) * 0.001f;
    float growth = (r->splatGrowthMin + math_randomUnit() * r->splatGrowthRange) * 0.00001f;
    blood_spawnSplat(alpha, blend, life, &g, size, growth, &at, 0, 1, ownerTag, list);
}

void blood_burstAroundCharacter(Character* ch, s32 ownerTag, s32 list) {
    // Seven to 12 pools at distances from 90 to 149.
    static const BloodRing ring = {7, 12, 90.0f, 59.0f, 90.0f, 30.0f, 103.0f, 103.0f};
    blood_burstRing(ch, &ring, ownerTag, list);
}

void blood_burstAroundCharacterB(Character* ch, s32 ownerTag, s32 list) {
    // The larger variant: 12 to 17 pools at distances from 110 to 210, and a splat of 0.12 to 0.16
    // that also grows faster.
    static const BloodRing ring = {12, 17, 110.0f, 100.0f, 120.0f, 40.0f, 123.0f, 123.0f};
    blood_burstRing(ch, &ring, ownerTag, list);
}
