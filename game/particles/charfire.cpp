// Character fire: the fire object, its stage and piece-set data, and its
// per-frame update that holds, releases and spawns the flame pieces.
#include "game/particles/charfire.h"

#include <cstring>

#include "game/Effects/fxsprite.h"
#include "game/characters/character.h"
#include "game/characters/character_kinds.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/flow/frame_draw.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/particles/charfx.h"
#include "port_calltrace.h"
#include "port_ram.h"

// Keeps a character covered in flame or smoke sprites. Starting a fire turns a fire kind into a
// timer, an end hook and a stage. On each update the stage, the character's form and its animation
// select a piece set, which decides where sprites sit and how fast they appear. The update moves
// held sprites, releases those whose hold ran out, and links the empty slots into a ring from
// which new sprites are spawned. Slots, live count, accumulator and mode must stay in step, so
// clearing goes through one function. The mode has to be stored before positions are computed,
// because it decides between anchor and joints.
enum : s32 {
    CHARFIRE_END_EXTRA_TICKS = 128,  // a fire burns on beside its smoke
    CHARFIRE_RELEASE_SPEED = 10,     // most sideways speed of a released flame
    CHARFIRE_TIMED = 0x01,
};

// ---- Data ----

// The stage rows. Only the sets below are known; a row entry without a set
// holds no pieces.
static const CharfirePieceSet kStage0Set = {
    &CharfireFlameTemplates[0], 72, nullptr, 4.0f, 72, 10, 0, 1, 1, {0, 0}, 0.0f, 0.0f, 0.0f, {0, 0, 0}, 0, {0, 0, 0}};
// At most 13 of the 51 slots are live at once, each with a starting hold of 15 to 25 ticks (15
// plus a draw of 0 to 10). Offsets reach 22.1 sideways and 47.1 upwards from a point carried by
// joint 1.
static const CharfirePieceSet kStage1AnchoredSet = {&CharfireFlameTemplates[0],
                                                    51,
                                                    nullptr,
                                                    5.0f,
                                                    13,
                                                    15,
                                                    10,
                                                    CHARFIRE_SHAPE_RING,
                                                    CHARFIRE_PLACE_ANCHOR,
                                                    {0, 0},
                                                    22.1f,
                                                    47.1f,
                                                    0.0f,
                                                    {0.0f, -24.3f, -17.6f},
                                                    1,
                                                    {0, 0, 0}};
static const CharfirePieceSet kStage1JointSet = {
    &CharfireFlameTemplates[0], 51, nullptr, 5.0f, 23, 17, 33, 1, 1, {0, 0}, 0.0f, 0.0f, 0.0f, {0, 0, 0}, 0, {0, 0, 0}};
static const CharfirePieceSet kStage8Set = {
    &CharfireFlameTemplates[1], 51, nullptr, 1.5f, 51, 18, 10, 1, 1, {0, 0}, 0.0f, 0.0f, 0.0f, {0, 0, 0}, 0, {0, 0, 0}};
static const CharfirePieceSet kStage4Set = {&CharfireFlameTemplates[0],
                                            20,
                                            nullptr,
                                            5.5f,
                                            7,
                                            8,
                                            8,
                                            CHARFIRE_SHAPE_BALL,
                                            CHARFIRE_PLACE_ANCHOR,
                                            {0, 0},
                                            110.3f,
                                            0.0f,
                                            0.0f,
                                            {0, 0, 0},
                                            0,
                                            {0, 0, 0}};

static const u8 kAnimsA[] = {15, 0, 1, 11, 233, 33, 54};
static const u8 kAnimsB[] = {2};
static const u8 kAnimsC[] = {50, 56, 57, 55, 105, 207};
static const u8 kAnimsStage2[] = {0, 4, 7, 9, 12, 13, 14, 15, 16, 17};
static const u8 kAnimsStage3[] = {2, 6};
static const u8 kAnimsStage6[] = {2};
// The counts are written by hand and must equal the array lengths, since the search in
// charfire_listHolds trusts them.
static const CharfireAnimList kListsBurning[3] = {{7, kAnimsA}, {1, kAnimsB}, {6, kAnimsC}};
static const CharfireAnimList kListsStage2[1] = {{10, kAnimsStage2}};
static const CharfireAnimList kListsStage3[1] = {{2, kAnimsStage3}};
static const CharfireAnimList kListsStage6[1] = {{1, kAnimsStage6}};

// Row length must be the stage's animCount plus 2, because charfire_chooseSet indexes up to
// animCount + 1. Three entries fit one animation list, two fit none and five fit three.
static const CharfirePieceSet* const kRowNone1[3] = {nullptr, nullptr, nullptr};
static const CharfirePieceSet* const kRowNone0[2] = {nullptr, nullptr};
static const CharfirePieceSet* const kRowNone3[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
static const CharfirePieceSet* const kRowStage0[2] = {&kStage0Set, &kStage0Set};
// Entries 0 and 1 are null, so animations in kAnimsA and kAnimsB show no pieces. Animations in
// kAnimsC get the anchored set, and the last two entries serve the default and the no-joints case.
static const CharfirePieceSet* const kRowStage1[5] = {nullptr, nullptr, &kStage1AnchoredSet, &kStage1JointSet,
                                                      &kStage1JointSet};
static const CharfirePieceSet* const kRowStage4[2] = {&kStage4Set, &kStage4Set};
static const CharfirePieceSet* const kRowStage8[5] = {&kStage8Set, &kStage8Set, &kStage8Set, &kStage8Set,
                                                      &kStage8Set};

// Points all six forms at the same row, so in these stages the character's form makes no
// difference.
#define CHARFIRE_ROWS(row) {row, row, row, row, row, row}
static const CharfirePieceSet* const* const kRowsStage0[CHARFIRE_FORMS] = CHARFIRE_ROWS(kRowStage0);
static const CharfirePieceSet* const* const kRowsStage1[CHARFIRE_FORMS] = CHARFIRE_ROWS(kRowStage1);
static const CharfirePieceSet* const* const kRowsStage4[CHARFIRE_FORMS] = CHARFIRE_ROWS(kRowStage4);
static const CharfirePieceSet* const* const kRowsStage8[CHARFIRE_FORMS] = CHARFIRE_ROWS(kRowStage8);
static const CharfirePieceSet* const* const kRowsNone0[CHARFIRE_FORMS] = CHARFIRE_ROWS(kRowNone0);
static const CharfirePieceSet* const* const kRowsNone1[CHARFIRE_FORMS] = CHARFIRE_ROWS(kRowNone1);
static const CharfirePieceSet* const* const kRowsNone3[CHARFIRE_FORMS] = CHARFIRE_ROWS(kRowNone3);

static const CharfireStage kStages[CHARFIRE_STAGES] = {
    /*  0 */ {kRowsStage0, 0, nullptr},
    /*  1 */ {kRowsStage1, 3, kListsBurning},
    /*  2 */ {kRowsNone1, 1, kListsStage2},
    /*  3 */ {kRowsNone1, 1, kListsStage3},
    /*  4 */ {kRowsStage4, 0, nullptr},
    /*  5 */ {kRowsNone0, 0, nullptr},
    /*  6 */ {kRowsNone1, 1, kListsStage6},
    /*  7 */ {kRowsNone3, 3, kListsBurning},
    /*  8 */ {kRowsStage8, 3, kListsBurning},
    /*  9 */ {kRowsNone3, 3, kListsBurning},
    /* 10 */ {kRowsNone0, 0, nullptr},
    /* 11 */ {kRowsNone0, 0, nullptr},
    /* 12 */ {kRowsNone0, 0, nullptr},
    /* 13 */ {kRowsNone0, 0, nullptr},
    /* 14 */ {kRowsNone0, 0, nullptr},
    /* 15 */ {kRowsNone0, 0, nullptr},
};

// Writable so that a stage's descriptor can be replaced (a test's fixture).
GAME_DATA2 const CharfireStage* CharfireStageTable[CHARFIRE_STAGES] = {
    &kStages[0], &kStages[1], &kStages[2],  &kStages[3],  &kStages[4],  &kStages[5],  &kStages[6],  &kStages[7],
    &kStages[8], &kStages[9], &kStages[10], &kStages[11], &kStages[12], &kStages[13], &kStages[14], &kStages[15],
};

// Indexed by a fire's endHook. A nonzero return ends the fire in that update; zero lets it go on.
const CharfireEndFn CharfireEndHookTable[2] = {charfire_startWholeBodySmokeDeath, charfire_startTailSmokeDeath};

// The registered joint-point lists.
GAME_DATA2 CharfirePointList CharfirePointLists[CHARFIRE_POINT_LISTS];

// Matches the list by address, not by content. A null or unregistered list counts as 0, which
// leaves a joint-placed set without slots and keeps the update from indexing its points.
s32 charfire_jointPointCount(const CharfirePieceSet* set) {
    if (set == nullptr || set->points == nullptr) return 0;
    for (const CharfirePointList& l : CharfirePointLists)
        if (l.points == set->points) return l.count;
    return 0;
}

// Fire kinds 1..18: time, timed rule, end hook, stage.
enum : u8 { TIMED_NO, TIMED_YES, TIMED_HEALTH, TIMED_UNLESS_ENDLESS, TIMED_DURATION };
struct CharfireKindRow {
    s16 time;  // -1: the caller's duration
    u8 timed;
    // Row of CharfireEndHookTable, or -1 to end the fire as soon as its time runs out.
    s8 endHook;
    u8 stage;
};
static const CharfireKindRow kFireKinds[CHARFIRE_FIRE_KINDS] = {
    /*  1 */ {500, TIMED_YES, 0, 1},
    /*  2 */ {3000, TIMED_YES, 1, 7},
    /*  3 */ {200, TIMED_YES, -1, 8},
    /*  4 */ {200, TIMED_YES, -1, 9},
    /*  5 */ {3000, TIMED_NO, -1, 2},
    /*  6 */ {3000, TIMED_NO, -1, 3},
    /*  7 */ {3000, TIMED_NO, -1, 4},
    /*  8 */ {3000, TIMED_NO, -1, 5},
    /*  9 */ {3000, TIMED_NO, -1, 6},
    /* 10 */ {75, TIMED_HEALTH, 1, 7},
    /* 11 */ {75, TIMED_HEALTH, 0, 1},
    /* 12 */ {75, TIMED_HEALTH, 1, 7},
    /* 13 */ {-1, TIMED_UNLESS_ENDLESS, -1, 10},
    /* 14 */ {-1, TIMED_YES, -1, 11},
    /* 15 */ {-1, TIMED_UNLESS_ENDLESS, -1, 12},
    /* 16 */ {-1, TIMED_UNLESS_ENDLESS, -1, 13},
    /* 17 */ {300, TIMED_YES, -1, 14},
    /* 18 */ {-1, TIMED_YES, -1, 15},
};

// ---- Starting and stopping ----

static bool charfire_names(const CharacterFire* f, const Character* ch) {
    return f->character == ch || f->id == ch->id;
}

// Any fires to be replaced are killed before the new one is created. Returns null for a null
// character, a kind outside 1..18, or when charfire_create makes no fire.
CharacterFire* charfire_start(Character* ch, s32 kind, s16 duration, s32 killOthers, u8 ownerTag, u8, const char*) {
    if (ch == nullptr || kind < 1 || kind > CHARFIRE_FIRE_KINDS) return nullptr;
    if (killOthers) {
        for (s32 list = 0; list < OBJECT_LIST_COUNT; list++) {
            ObjectHeader* o = object_lists.heads[list][CHARFIRE_KIND];
            while (o != nullptr) {
                // Read before the kill, since killing the object may change its links.
                ObjectHeader* next = o->next;
                if (charfire_names((CharacterFire*)o, ch)) object_kill(o);
                o = next;
            }
        }
    }
    const CharfireKindRow& row = kFireKinds[kind - 1];
    CharfireParams p;
    memset(&p, 0, sizeof p);
    p.character = ch;
    p.id = ch->id;
    p.time = row.time >= 0 ? row.time : duration;
    // Decided once, at the start. Kind 13 with a duration of 999 gets no timer but with 300 it
    // does, while kind 14 is timed even with 999. Kinds 10 to 12 run untimed if health is already
    // 0 here.
    bool timed = row.timed == TIMED_YES || (row.timed == TIMED_HEALTH && ch->health != 0) ||
                 (row.timed == TIMED_UNLESS_ENDLESS && duration != CHARFIRE_ENDLESS);
    p.flags = timed ? CHARFIRE_TIMED : 0;
    p.endHook = row.endHook;
    p.stage = row.stage;
    return charfire_create(&p, ownerTag);
}

// The params pointer itself must not be null, although its character may be; the first switched-on
// update then kills the fire.
CharacterFire* charfire_create(const CharfireParams* params, s32 ownerTag) {
    if (params->character != nullptr && params->character->kind == CHARFIRE_NO_FIRE_KIND) return nullptr;
    CharacterFire* f = (CharacterFire*)object_create(CHARFIRE_KIND, CHARFIRE_LIST, CHARFIRE_SIZE, 1, ownerTag, 1);
    if (f == nullptr) return nullptr;
    // Copies the 12 bytes in one go over character, id, time, flags, endHook and stage.
    // CharfireParams must therefore keep the same layout as that stretch of CharacterFire, which
    // ends just before accumulator.
    memcpy(&f->character, params, sizeof *params);
    f->state = 1;
    f->spare20 = 0;
    f->accumulator = 0.0f;
    f->live = 0;
    f->mode = CHARFIRE_MODE_NEW;
    // No set in the tables here has placement 4. If the first updates find no set, the mismatch
    // makes the first set that does appear start with a full burst.
    f->setPlacement = 4;
    f->scaleSource = nullptr;
    f->scale = 1.0f;
    f->anchor = {0.0f, 0.0f, 0.0f};
    memset(f->pieces, 0, sizeof f->pieces);
    return f;
}

// Kills the held sprites and empties the slots, stored offsets included. Released sprites are no
// longer in a slot, so they live on. The accumulator is zeroed too, so a caller wanting a burst
// must set it afterwards.
void charfire_clearPieces(CharacterFire* fire) {
    fire->accumulator = 0.0f;
    fire->live = 0;
    for (CharfirePiece& p : fire->pieces)
        if (p.sprite != nullptr) object_kill(&p.sprite->head);
    memset(fire->pieces, 0, sizeof fire->pieces);
}

// Asking for the current stage keeps the pieces. A stage of 16 or more is stored as given, but
// charfire_chooseSet then reads stage 0.
void charfire_setStage(CharacterFire* fire, s32 stage) {
    if (fire->stage == stage) return;
    charfire_clearPieces(fire);
    fire->stage = (u8)stage;
}

void charfire_kill(ObjectHeader* inst) {
    CharacterFire* f = (CharacterFire*)inst;
    // The pieces are separate objects, so they must go before the fire that moves them does.
    charfire_clearPieces(f);
    charfx_removeForEffect(f, f->character);
    object_killDefault(inst);
}

void charfire_delete(ObjectHeader* inst) {
    CharacterFire* f = (CharacterFire*)inst;
    charfire_clearPieces(f);
    charfx_removeForEffect(f, f->character);
    object_free(inst);
}

void charfire_onMessage(ObjectHeader* inst, void* data, s32 message) {
    CharacterFire* f = (CharacterFire*)inst;
    object_handleRefMessage(data, message, (void**)&f->character, &f->id, inst);
    if (message == CHARFIRE_MSG_REMOVE && inst->kind == CHARFIRE_KIND) {
        const ObjectAboutData* about = (const ObjectAboutData*)data;
        // The tag is cut to a byte because the fire's id is one. Either match is enough, so a fire
        // can be found by id even when its character pointer differs.
        if (about->record == f->character || (u8)about->tag == f->id) object_kill(inst);
    }
}

void charfire_sendMessage(void* data, s32 message) {
    static const u8 kinds[1] = {CHARFIRE_KIND};
    object_sendToKinds(kinds, 1, data, message);
}

// Starts the smoke fire without killing others, so this fire keeps burning beside it. A time of -1
// becomes 127, and with the hook cleared the next expiry really ends the fire. The 0 returned
// keeps the update from killing it now.
static s32 charfire_endWith(CharacterFire* fire, s32 kind) {
    charfire_start(fire->character, kind, 0, 0, fire->head.ownerTag, CHARFIRE_LIST, nullptr);
    fire->time = (s16)(fire->time + CHARFIRE_END_EXTRA_TICKS);
    fire->endHook = -1;
    return 0;
}
s32 charfire_startWholeBodySmokeDeath(CharacterFire* fire) { return charfire_endWith(fire, 3); }
s32 charfire_startTailSmokeDeath(CharacterFire* fire) { return charfire_endWith(fire, 4); }

// ---- Update ----

// Unlike math_randomBelow, a size of 0 or less draws nothing.
static s32 rndMod(s32 n) { return n > 0 ? (s32)math_randomBelow((u32)n) : 0; }

// Returns null when there are no joints or the index is outside the kind's joint count; callers
// then fall back to another position.
static const float* charfire_jointMatrix(const Character* ch, s32 joint) {
    if (ch->joints == nullptr || joint < 0) return nullptr;
    if (ch->kind < CHARACTER_KINDS && joint >= kindJointCounts[ch->kind]) return nullptr;
    // Each joint takes 16 floats, so joint 2 starts at float 32.
    return (const float*)ch->joints + joint * 16;
}

static bool charfire_listHolds(const CharfireAnimList& l, s32 anim) {
    for (s32 i = 0; i < l.count; i++)
        if (l.animations[i] == anim) return true;
    return false;
}

// The set for this frame and the mode it gives.
static const CharfirePieceSet* charfire_chooseSet(const CharacterFire* f, const Character* ch, u8* mode) {
    // A stage or form out of range falls back to entry 0 instead of reading past the table.
    const CharfireStage* stage = CharfireStageTable[f->stage < CHARFIRE_STAGES ? f->stage : 0];
    const CharfirePieceSet* const* row = stage->rows[ch->formIndex < CHARFIRE_FORMS ? ch->formIndex : 0];
    s32 n = stage->animCount;
    if (ch->joints == nullptr || (ch->hiddenInViews & 0x0F) == 0x0F) {
        *mode = CHARFIRE_MODE_ANCHORED;
        return row[n + 1];
    }
    *mode = CHARFIRE_MODE_JOINTS;
    // The first list holding the animation wins. In stage 1, animation 105 is in list 2 and gives
    // the ring set, animation 2 is in list 1 and gives null, and animation 8 is in none and gives
    // row[3].
    for (s32 i = 0; i < n; i++)
        if (charfire_listHolds(stage->lists[i], ch->animId)) return row[i];
    return row[n];
}

static bool charfire_anchored(const CharacterFire* f, const CharfirePieceSet* set) {
    return f->mode == CHARFIRE_MODE_ANCHORED || set->placement == CHARFIRE_PLACE_ANCHOR;
}

// Where slot i sits this frame; false when its joint point does not exist.
static bool charfire_slotPosition(const CharacterFire* f, const CharfirePieceSet* set, s32 i, Vec3f* out) {
    if (charfire_anchored(f, set)) {
        const Vec3f& o = f->pieces[i].offset;
        *out = {f->anchor.x + o.x, f->anchor.y + o.y, f->anchor.z + o.z};
        return true;
    }
    // The index is in bounds because the update has already cut the slot count to
    // charfire_jointPointCount.
    const CharfireJointPoint& jp = set->points[i];
    const float* m = charfire_jointMatrix(f->character, jp.joint);
    if (m == nullptr) return false;
    Vec3f local = {jp.x, jp.y, jp.z};
    mtx_localToWorld(&local, out, m);
    return true;
}

// A float held to -limit..limit (the shared clamps are for whole numbers).
static float charfire_clamp(float v, float limit) { return v > limit ? limit : v < -limit ? -limit : v; }

// Lets a sprite fly off with the sideways speed it had while held. While a piece is held, its
// rotation stores the previous position, so the difference times the inverse frame time is the
// velocity. A move of 0.5 with an inverse of 30 gives 15, which is clamped to 10.
static void charfire_release(CharacterFire* f, CharfirePiece* p) {
    FxSprite* s = p->sprite;
    const CharfireFlameParams* fp = (const CharfireFlameParams*)s->extra;
    const CharfireFlameTemplate* flame = fp->flame;
    Vec3f* v = charfire_spriteVelocity(s);
    v->x = charfire_clamp((s->t.position.x - s->t.rotation.x) * game_frameTimeInverse, CHARFIRE_RELEASE_SPEED);
    v->z = charfire_clamp((s->t.position.z - s->t.rotation.z) * game_frameTimeInverse, CHARFIRE_RELEASE_SPEED);
    v->y = 0.0f;
    fxsprite_setHandlers(s, flame->release[0], flame->release[1], flame->release[2], flame->release[3]);
    s->t.life = (s16)(flame->lifeMin + rndMod(flame->lifeRange + 1));
    s->t.flags |= FXSPRITE_TIMED;
    // Emptying the slot hands the sprite over to its own timer; clearing or killing the fire no
    // longer touches it.
    p->sprite = nullptr;
    f->live--;
}

static Vec3f charfire_shapeOffset(const CharfirePieceSet* set, const Vec3f& stored) {
    if (set->shape == CHARFIRE_SHAPE_BALL) {
        // Angles are bytes with 256 to a turn, so cosine of the angle less 64 is its sine. With
        // radius 110.3 and a unit draw of 0.5, q is 55.15; a = 0 and b = 0 put the piece at z =
        // 55.15, and b = 64 puts it at y = -55.15.
        s32 a = (s32)(port_traced_random_next() & 0xFF), b = (s32)(port_traced_random_next() & 0xFF);
        float q = math_randomUnit() * set->radius;
        float cb = math_cosByteWrapped(b), sb = math_cosByteWrapped(b - 64);
        float ca = math_cosByteWrapped(a), sa = math_cosByteWrapped(a - 64);
        return {q * cb * sa, -q * sb, q * cb * ca};
    }
    if (set->shape == CHARFIRE_SHAPE_RING) {
        s32 a = (s32)(port_traced_random_next() & 0xFF);
        // The distance is drawn from the axis outwards, so pieces fill a cylinder and not just its
        // rim.
        float q = math_randomUnit() * set->radius;
        float ca = math_cosByteWrapped(a), sa = math_cosByteWrapped(a - 64);
        return {q * ca, math_randomUnit() * set->height, -q * sa};
    }
    return stored;
}

static void charfire_spawn(CharacterFire* f, const CharfirePieceSet* set, CharfirePiece* ring, s32 freeCount,
                           s32 slots, s32 refill) {
    // With a rate of 5.5 and a maximum of 7, the first update spawns 5 and keeps 0.5. The next
    // reaches 6.0 and spawns 2, leaving 4.0, which the closing loop cuts to 1.0 so that unmet
    // demand does not pile up.
    f->accumulator += set->rate;
    if (f->accumulator > 1.0f) {
        const CharfireFlameTemplate* flame = set->flame;
        CharfireFlameParams fp;
        // Filled once, so the pieces spawned in the same update start with identical parameters.
        charfire_fillFlameParams(&fp, flame, f->scale, refill);
        CharfirePiece* head = ring;
        while (head != nullptr && f->accumulator >= 1.0f && f->live < set->max) {
            s32 r = rndMod(freeCount + 1);
            // The draw runs from 0 to freeCount and the top value wraps to the head. With 3 free
            // slots the head has two chances in four and the others one each.
            if (r == freeCount) r = 0;
            // prev is the piece before the chosen one on the ring.
            CharfirePiece* prev = head;
            while (prev->next != head) prev = prev->next;
            CharfirePiece* p = head;
            for (s32 k = 0; k < r; k++) {
                prev = p;
                p = p->next;
            }
            FxSpriteTemplate t;
            memset(&t, 0, sizeof t);
            u8 image = 0, flags = 0, cr = 0, cg = 0, cb = 0, ca = 0;
            u16 modeWord = 0;
            CharfirePickHookTable[flame->pickHook & 1](&image, &flags, &cr, &cg, &cb, &ca, &modeWord);
            t.spriteId = image;
            t.renderPreset = (u8)(modeWord >> 8);
            t.combinePreset = (u8)modeWord;
            t.colour[0] = cr, t.colour[1] = cg, t.colour[2] = cb, t.colour[3] = ca;
            t.frameSpeed = (s32)((flame->thirdHigh + flame->thirdLow) * 0.5f);
            t.halfWidth = fp.widthTarget;
            t.halfHeight = fp.heightTarget;
            t.framePos = 0;
            t.scale = {1.0f, 0.0f, 1.0f};
            t.alpha = 255;
            t.brightness = 255;
            t.fadeRate = -1;
            FxSprite* s = fxsprite_createWhite(&t, flame->create[0], flame->create[1], 0, flame->create[2], flags,
                                               CHARFIRE_PARAM_BYTES, OBJECT_NO_OWNER, 0);
            if (s == nullptr) {
                // A failed creation still uses up one owed piece, and the rest of this update's
                // spawning is dropped.
                f->accumulator -= 1.0f;
                break;
            }
            memcpy(s->extra, &fp, sizeof fp);
            s->t.flags |= CHARFIRE_HELD_FLAG;
            s32 slot = (s32)(p - f->pieces);
            Vec3f at;
            if (charfire_anchored(f, set)) {
                // A new offset is drawn per spawn and stored in the slot; later updates add it to
                // the moving anchor.
                p->offset = charfire_shapeOffset(set, p->offset);
                at = {f->anchor.x + p->offset.x, f->anchor.y + p->offset.y, f->anchor.z + p->offset.z};
            } else if (!charfire_slotPosition(f, set, slot, &at)) {
                at = {f->character->posX, f->character->posY, f->character->posZ};
            }
            s->t.position = at;
            s->t.rotation = at;
            *charfire_spriteVelocity(s) = {0.0f, 0.0f, 0.0f};
            p->sprite = s;
            p->hold = set->holdMin + rndMod(set->holdRange + 1);
            f->accumulator -= 1.0f;
            f->live++;
            freeCount--;
            // Stops before unlinking the last free slot, since a ring of one has nothing left to
            // point to.
            if (freeCount == 0 || p->next == p) break;
            prev->next = p->next;
            if (p == head) head = p->next;
        }
        (void)slots;
    }
    while (f->accumulator > 1.0f) f->accumulator -= 1.0f;
}

void charfire_update(ObjectHeader* inst, ObjectHeader*) {
    CharacterFire* f = (CharacterFire*)inst;
    if (!(f->state & 1)) {
        // Clears once; with live at 0 later updates skip this. The mode left behind matches
        // neither placement mode, so switching on again triggers a refill.
        if (f->live > 0) {
            charfire_clearPieces(f);
            f->mode = CHARFIRE_MODE_OFF;
        }
        return;
    }
    Character* ch = f->character;
    // The id taken at creation must still match, so a character record that now carries another id
    // does not inherit the fire.
    if (ch == nullptr || ch->classId == 0 || ch->id != f->id) {
        object_kill(inst);
        return;
    }
    if (f->scaleSource != nullptr) f->scale = *f->scaleSource * 0.01f;
    bool ended = false;
    if (f->flags & CHARFIRE_TIMED) {
        f->time = (s16)(f->time - (s32)game_frameTicks);
        // Expiry comes below zero, not at zero. The kill waits until the last line, so nothing
        // here touches the fire after it.
        if (f->time < 0) {
            if (f->endHook < 0 || f->endHook > 1) ended = true;
            else ended = CharfireEndHookTable[f->endHook](f) != 0;
        }
    }
    // The range test comes first so that the shift count is never negative or past the eight view
    // bits.
    if (game_currentView >= 0 && game_currentView < 8 && (ch->hiddenInViews >> game_currentView & 1)) {
        if (!(f->mode & CHARFIRE_MODE_HIDDEN)) {
            charfire_clearPieces(f);
            // The added bit makes the stored mode differ from the chosen one, so the fire refills
            // when it is visible again.
            f->mode |= CHARFIRE_MODE_HIDDEN;
        }
    } else {
        u8 mode;
        const CharfirePieceSet* set = charfire_chooseSet(f, ch, &mode);
        s32 refill = 0;
        if (set == nullptr) {
            if (f->live > 0) charfire_clearPieces(f);
            f->mode = mode;
        } else {
            // A change of mode or placement would leave pieces at positions of the wrong sort, so
            // they are replaced at once. Presetting the accumulator to the maximum lets the spawn
            // step fill up in one update, as far as free slots allow. A new fire skips this and
            // builds up at its normal rate.
            if (!(f->mode & CHARFIRE_MODE_NEW) && (f->mode != mode || f->setPlacement != set->placement)) {
                charfire_clearPieces(f);
                f->accumulator = (float)set->max;
                refill = 1;
            }
            // Must be stored before charfire_anchored and charfire_slotPosition are called below,
            // as both read it.
            f->mode = mode;
            if (mode == CHARFIRE_MODE_ANCHORED) {
                f->anchor = {ch->posX, ch->posY + set->lift, ch->posZ};
            } else if (set->placement == CHARFIRE_PLACE_ANCHOR) {
                const float* m = charfire_jointMatrix(ch, set->anchorJoint);
                if (m != nullptr) mtx_localToWorld(&set->anchorPoint, &f->anchor, m);
                else f->anchor = {ch->posX, ch->posY, ch->posZ};
            }
            // Joint-placed sets walk only the joint points that exist.
            s32 slots = set->count;
            if (slots > CHARFIRE_PIECES) slots = CHARFIRE_PIECES;
            if (!charfire_anchored(f, set)) {
                s32 points = charfire_jointPointCount(set);
                if (slots > points) slots = points;
            }
            // Free slots are pushed at the front, so slots 2, 5 and 7 link as 7, 5, 2, and first
            // stays on 2, the tail that closes the ring.
            CharfirePiece* ring = nullptr;
            CharfirePiece* first = nullptr;
            s32 freeCount = 0;
            for (s32 i = 0; i < slots; i++) {
                CharfirePiece* p = &f->pieces[i];
                if (p->sprite == nullptr) {
                    if (first == nullptr) first = p;
                    p->next = ring;
                    ring = p;
                    freeCount++;
                    continue;
                }
                FxSprite* s = p->sprite;
                // Must precede the move, or the release speed would come out as zero.
                s->t.rotation = s->t.position;
                Vec3f at;
                // If the joint is missing the piece stays where it was.
                if (charfire_slotPosition(f, set, i, &at)) s->t.position = at;
                p->hold -= (s32)game_frameTicks;
                if (p->hold < 0) {
                    charfire_release(f, p);
                    // A slot released now joins the ring at once and can be filled again in the
                    // same update.
                    p->next = ring;
                    ring = p;
                    if (first == nullptr) first = p;
                    freeCount++;
                }
            }
            // With no free slot the spawn step is skipped altogether, so nothing accrues in the
            // accumulator.
            if (ring != nullptr) {
                first->next = ring;  // close the ring: the first pushed follows the head
                charfire_spawn(f, set, ring, freeCount, slots, refill);
            }
        }
        if (set != nullptr) f->setPlacement = set->placement;
    }
    if (ended) object_kill(inst);
}
