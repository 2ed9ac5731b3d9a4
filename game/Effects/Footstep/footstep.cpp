// Footstep effects. See footstep.h.
#include "game/Effects/Footstep/footstep.h"

#include <cstring>

#include "game/Effects/CutsceneFx/cutscenefx.h"
#include "game/Effects/FlatEffect/flatfx.h"
#include "game/Effects/LevelTasks/leveltasks.h"
#include "game/Effects/Scatter/scatter.h"
#include "game/Effects/Shard/shard_tumble.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/particles/particle.h"
#include "game/characters/character.h"
#include "game/collision/collision_ground.h"
#include "game/core/object.h"
#include "game/core/timed_task.h"
#include "game/flow/lifecycle.h"
#include "game/levels/placement.h"
#include "game/Effects/CharacterRibbon/charribbon.h"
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
#include "game/Effects/ParticleSystem/psys.h"
#include "game/Effects/LevelHooks/levelhooks.h"
#include "game/Effects/Gunfire/spritefx_callbacks.h"
#include "game/objects/weapons/explosion.h"
#include "game/levels/eye_effects.h"
#include "game/Effects/PuffStream/puffstream.h"
#include "game/core/math_vec.h"
#include "game/objects/burst_family.h"
#include "game/objects/burst_model.h"
#include "game/objects/partmodel.h"
#include "game/Effects/FxUtil/fxutil.h"
#include "game/objects/quad.h"
#include "game/objects/stomp.h"
#include "port.h"
#include "game/particles/lighting.h"
#include "game/particles/particle_presets.h"
#include "game/core/math_vec.h"
#include "game/particles/particle_marks.h"
#include "game/particles/charfire.h"
#include "game/particles/charfx.h"
#include "game/particles/charkind.h"
#include "port_calltrace.h"

namespace {

// A footstep event picks a handler row in three lookups: character kind to class, surface kind and
// map to material, then the class's selector to a row. A row with a positive linger time starts or
// refreshes a countdown task tied to the character; other rows run at once with 0 ticks remaining.
// The event then replays the character's live tasks, handing each handler the ticks left so prints
// shrink and puffs stop as time runs out. The handlers share helpers that read a joint position,
// probe for ground beneath it and spawn the mark or puff. The task's data holds the character
// pointer, so its kill, delete and message handlers keep that link in step with the character.
enum : s32 {
    LIST = 0,
    LINGER_LONG = 130,
    LINGER_SHORT = 85,
    PUFF_LIMIT_LONG = 114,  // puffs in the first 16 ticks of a 130-tick linger
    MAP_SPECIAL_A = 47,
    MAP_SPECIAL_B = 66,
    MAP_SPECIAL_C = 39,
    MAP_SPECIAL_D = 25,
    MAP_SNOW = 2,
    MAP_MUD = 20,
    MAP_ZONED = 4,
    SURFACE_KIND_MASK = 0x1F,
    JOINT_FOOT_A = 19,
    JOINT_FOOT_B = 23,
    JOINT_FOOT_C_A = 33,
    JOINT_FOOT_C_B = 29,
    JOINT_OTHER = 16,
    JOINT_SPLASH_A = 24,
    JOINT_SPLASH_B = 21,
    SCATTER_PIECE_ROW = 22,
    SPLASH_RING_ROW = 0,
};

// The ground search starts this far above the joint, so a foot that has sunk slightly into the
// floor can still find it. With the joint at height 100 the search runs from 110 down to 50.
constexpr float GROUND_RISE = 10.0f;
constexpr float GROUND_DEPTH = 50.0f;
constexpr s32 ZONES_A[6] = {0x402E, 0x402F, 0x4030, 0x4031, 0x4032, 0x4033};
constexpr s32 ZONES_B[5] = {0x401D, 0x401E, 0x401F, 0x4020, 0x4021};

// A result of 0 or more counts as inside; a negative one means that no zone in the list matched.
bool insideAny(Character* ch, const s32* zones, s32 count) {
    return zone_anyOfListHolds(character_slotOf(ch), count, zones) >= 0;
}

// Material 1 on map 4: handler 6 inside the six zones, else 3.
s32 zonedMud(Character* ch) { return insideAny(ch, ZONES_A, 6) ? 6 : 3; }

// The material is ignored, so each step of this class lands on row 7, which has no linger time and
// runs on the spot.
s32 selectLandingSplash(s32, Character*) { return 7; }
// Material 1 is the one material that gives this class an effect. Off map 4 it takes row 3 without
// a zone test, the same row as outside the zones.
s32 selectZonedMud(s32 m, Character* ch) {
    if (m == 1) return game_currentMap == MAP_ZONED ? zonedMud(ch) : 3;
    return FOOTSTEP_NONE;
}
// The row number matters beyond the table lookup: footstep_footPointB uses 17 or 18 again to
// choose the set of joints.
s32 selectSidePrint(s32 m, Character*) { return m == 0 || m == 1 ? 17 : FOOTSTEP_NONE; }
s32 selectSidePrintB(s32 m, Character*) { return m == 0 || m == 1 ? 18 : FOOTSTEP_NONE; }

// Callers check ch->joints first, since it is read here unconditionally. Without a ground record
// the joint position alone is enough and the result is true. With one, the point has already been
// written when the search fails, so a false result means no ground, not an untouched point.
bool jointPoint(Vec3f* point, Character* ch, GroundHit* ground, s32 joint) {
    mtx_getTranslation(ch->joints, joint, point);
    if (ground == nullptr) return true;
    collision_loadCharacterGround(ground, ch);
    Vec3f from = {point->x, point->y + GROUND_RISE, point->z};
    return collision_findGround(&from, 0, ground, point->y - GROUND_DEPTH) != 0;
}

// The mask brings negative and oversized headings into 0 to 255. With 256 units to a turn, 100
// degrees becomes 71, and -100 degrees becomes -71, which wraps to 185.
s32 headingByte(const Character* ch) { return (s32)(ch->headingDeg * MATH_DEG_TO_BYTE_ANGLE) & 0xFF; }

// A footprint at the foot point: rows 0, 1, 3, 6, 13, 15, 16.
void markAt(Character* ch, s32 foot, s32 sprite, float factor, s32 point) {
    Vec3f p;
    GroundHit g;
    memset(&g, 0, sizeof g);
    // A point value of 1 chooses joints 33 and 29; any other value chooses 19 and 23.
    bool found = point == 1 ? footstep_footPointC(&p, ch, &g, foot) : footstep_footPoint(&p, ch, &g, foot);
    // footstep_spawnMark reads the triangle and height from the ground record, so a foot with no
    // ground under it must stop here.
    if (!found) return;
    footstep_spawnMark(sprite, &g, headingByte(ch), &p, foot, factor);
}

// The factor scales the size of the print, not its alpha: 130 ticks left gives full size, 65 gives
// half. Each divisor must match the linger time of the rows that use it, or new prints would not
// start at full size.
float longFactor(s32 remaining) { return (float)remaining * (1.0f / 130.0f); }
float shortFactor(s32 remaining) { return (float)remaining * (1.0f / 85.0f); }

// Shared body of rows 0 and 1, which differ just in the sprite. The record is cleared before the
// search, and the print shrinks through the whole linger while the puff belongs to its opening
// ticks.
void handlerPrint(Character* ch, s32 foot, s32 remaining, s32 sprite) {
    if (ch->joints == nullptr) return;
    Vec3f p;
    GroundHit g;
    memset(&g, 0, sizeof g);
    if (!footstep_footPoint(&p, ch, &g, foot)) return;
    footstep_spawnMark(sprite, &g, headingByte(ch), &p, foot, longFactor(remaining));
    if (remaining > PUFF_LIMIT_LONG) footstep_spawnPuff(2, &p, &g, 1.0f, 1.0f);
}

void printWithPuff(Character* ch, s32 foot, s32 remaining) { handlerPrint(ch, foot, remaining, 11); }
void printWithPuffB(Character* ch, s32 foot, s32 remaining) { handlerPrint(ch, foot, remaining, 12); }

// No ground record is passed, so the burst starts at the joint even when nothing lies beneath it.
// The remaining ticks are ignored too, so steps late in the 85-tick linger burst as strongly as
// the first.
void lineBurst(Character* ch, s32 foot, s32) {
    Vec3f p;
    if (ch->joints == nullptr || !footstep_footPoint(&p, ch, nullptr, foot)) return;
    BurstLineParams r;
    memset(&r, 0, sizeof r);
    r.countMin = 5, r.countRange = 22;
    r.origin = p;
    r.scaleMin = 0.025f, r.scaleRange = 0.0199f;
    r.yawMin = 0, r.yawRange = 255;
    r.pitchMin = -20, r.pitchRange = 14;
    r.speedMin = 6.0f, r.speedRange = 3.0f;
    r.spin = 7.976f;
    r.gravityMin = -0.403f, r.gravityRange = 0.284f;
    r.drag = 0.95355f;
    r.pieceFlags = SHARD_TIMED | SHARD_LIT;
    r.lifeMin = 25, r.lifeRange = 25;
    burst_linesInCone(&r, 0, OBJECT_NO_OWNER, 1);
}

// Row 3 leaves a print without a puff, sized by the share of its 85 ticks that is left.
void shortPrint(Character* ch, s32 foot, s32 remaining) {
    if (ch->joints == nullptr) return;
    markAt(ch, foot, 10, shortFactor(remaining), 0);
}

void levelPuffAndSprite(Character* ch, s32 foot, s32 remaining) {
    if (ch->joints == nullptr) return;
    Vec3f p;
    GroundHit g;
    memset(&g, 0, sizeof g);
    if (!footstep_footPoint(&p, ch, &g, foot)) return;
    // One level setting picks both the puff preset and the sprite below, so the two stay matched.
    s32 k = particle_levelSetting();
    // This row lingers 80 ticks, so puffs come with steps taken while 80 down to 71 ticks remain.
    if (remaining > 70) footstep_spawnPuff(k, &p, &g, 1.0f, 1.0f);
    // The sprite sits at the height found on the ground, while the puff uses the joint's own
    // height.
    Vec3f at = {p.x, g.height, p.z};
    // The low random bit splits steps evenly between a quad laid with the ground triangle and a
    // plain effect sprite. The quad is larger, from 10 up to 20 against 5 up to 13, and is given a
    // lifetime of its own.
    if (port_traced_random_next() & 1) {
        s32 alpha = 100 + (s32)math_randomBelow(101);
        float size = 10.0f + 10.0f * math_randomUnit();
        s32 life = 80 + (s32)math_randomBelow(41);
        particle_spawnQuadSprite(k, alpha, g.tri, &at, size, life, 0, 0, 0, OBJECT_NO_OWNER, 1);
    } else {
        s32 alpha = 100 + (s32)math_randomBelow(101);
        float size = 5.0f + 8.0f * math_randomUnit();
        particle_spawnFxSprite(k, alpha, &at, 0, size, OBJECT_NO_OWNER, 1);
    }
}

// Row 5's pieces are thrown by scatter spawner 22.
void scatterPieces(Character* ch, s32 foot, s32) {
    // This row runs once per step, so nothing fades here. A null ground record means the pieces
    // are thrown from the joint without a ground test.
    Vec3f p;
    if (ch->joints == nullptr || !footstep_footPoint(&p, ch, nullptr, foot)) return;
    s32 count = 5 + (s32)math_randomBelow(11);
    float radius = 11.0f * math_randomUnit();
    scatter_fan(0, 255, count, SCATTER_PIECE_ROW, &p, radius, 0.0f, nullptr, 0, OBJECT_NO_OWNER);
}

// The puff is spawned before the print, the reverse of handlerPickedPrint. The print draws random
// numbers, so swapping the two could change the sequence that later effects see.
void puffThenPickedPrint(Character* ch, s32 foot, s32 remaining) {
    if (ch->joints == nullptr) return;
    Vec3f p;
    GroundHit g;
    memset(&g, 0, sizeof g);
    if (!footstep_footPoint(&p, ch, &g, foot)) return;
    if (remaining > PUFF_LIMIT_LONG) footstep_spawnPuff(0, &p, &g, 1.0f, 1.0f);
    footstep_spawnMark(SpritePickerTable[13](), &g, headingByte(ch), &p, foot, longFactor(remaining));
}

// A landing splash on the character's floor height at joint 24 or 21. The
// model particles that also fly up need the model-particle records.
void landingSplash(Character* ch, s32 foot, s32) {
    if (ch->joints == nullptr) return;
    Vec3f p;
    // Foot 2 uses joint 21 and any other foot value uses joint 24, so an unexpected foot still
    // splashes.
    mtx_getTranslation(ch->joints, foot == 2 ? JOINT_SPLASH_B : JOINT_SPLASH_A, &p);
    // The joint supplies x and z, but the height comes from the character's floor, so the splash
    // stays on the floor however high the joint is.
    p.y = ch->floorY;
    // The ring grows with the mean of the two scales: scales of 1 and 2 give 1.5 and a radius of
    // 105 instead of 70.
    float scale = (ch->scaleX + ch->scaleY) * 0.5f;
    scatter_ring(0, 0, 8, SPLASH_RING_ROW, &p, 70.0f * scale, 0.0f, nullptr, 0, OBJECT_NO_OWNER);
    flatfx_create(FLATFX_FLAT, (s32)p.x, (s32)p.y, (s32)p.z, 0, 0, 0, OBJECT_NO_OWNER, 1);
}

// Same print and timing as shortPrint, but the final 1 makes markAt read the other pair of joints.
void shortPrintAtOtherJoints(Character* ch, s32 foot, s32 remaining) {
    if (ch->joints == nullptr) return;
    markAt(ch, foot, 10, shortFactor(remaining), 1);
}

// Here picker is an index into SpritePickerTable and preset is the puff kind. The picker is called
// afresh for each print, so the sprite can change from step to step within one linger.
void handlerPickedPrint(Character* ch, s32 foot, s32 remaining, s32 picker, s32 preset) {
    if (ch->joints == nullptr) return;
    Vec3f p;
    GroundHit g;
    memset(&g, 0, sizeof g);
    if (!footstep_footPoint(&p, ch, &g, foot)) return;
    footstep_spawnMark(SpritePickerTable[picker](), &g, headingByte(ch), &p, foot, longFactor(remaining));
    if (remaining > PUFF_LIMIT_LONG) footstep_spawnPuff(preset, &p, &g, 1.0f, 1.0f);
}

void snowPrintWithPuff(Character* ch, s32 foot, s32 remaining) { handlerPickedPrint(ch, foot, remaining, 19, 6); }
void pickedPrintWithPuff(Character* ch, s32 foot, s32 remaining) { handlerPickedPrint(ch, foot, remaining, 24, 11); }

void handlerSide(Character* ch, s32 foot, s32 remaining, s32 row) {
    if (ch->joints == nullptr) return;
    Vec3f p;
    GroundHit g;
    memset(&g, 0, sizeof g);
    if (!footstep_footPointB(&p, ch, &g, foot, row)) return;
    footstep_spawnMark(11, &g, headingByte(ch), &p, foot, shortFactor(remaining));
    if (remaining > 75) footstep_spawnPuff(2, &p, &g, 3.232f, 2.436f);
}

void sidePrint(Character* ch, s32 foot, s32 remaining) { handlerSide(ch, foot, remaining, 17); }
void sidePrintB(Character* ch, s32 foot, s32 remaining) { handlerSide(ch, foot, remaining, 18); }

// This is a plain cast, valid just for tasks of the footstep kind, so the kind has to be tested
// before the data is read.
FootstepLingerData* lingerOf(TimedTask* task) { return (FootstepLingerData*)task->data; }

// Runs a handler row; a row past the table or an empty one does nothing
// (logged once).
void runHandler(s32 row, Character* ch, s32 foot, s32 remaining) {
    if (row < 0 || row >= FOOTSTEP_HANDLERS || FootstepHandlerTable[row].handler == nullptr) {
        // The flag is shared by all rows, so once one bad row has been logged a different bad row
        // stays silent.
        static bool logged = false;
        if (!logged) port_log("[footstep] handler %d has no routine\n", (int)row);
        logged = true;
        return;
    }
    FootstepHandlerTable[row].handler(ch, foot, remaining);
}

// The character's lingering tasks are the live kind-50 tasks whose data name
// it (the character's record has no field for its effect-link list).
template <typename Fn>
void forEachLingering(Character* ch, Fn fn) {
    // Tasks may sit in any of the object lists, so each list's chain of task objects is walked.
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++) {
        ObjectHeader* o = object_lists.heads[list][TASK_OBJECT_KIND];
        while (o != nullptr) {
            // The next link is read before the callback runs, so the walk can go on even if the
            // callback frees the current task.
            ObjectHeader* next = o->next;
            TimedTask* t = (TimedTask*)o;
            // The kind test must stay on the left: other task kinds share this chain and their
            // data has a different layout.
            if (t->taskKind == FOOTSTEP_TASK_KIND && lingerOf(t)->character == ch) fn(t);
            o = next;
        }
    }
}

// Called just before a task is created, so its kill, delete and message routines are in place from
// the start. Repeating it stores the same three pointers again.
void registerLinger() {
    task_killHandlers[FOOTSTEP_TASK_KIND] = footstep_lingerKill;
    task_deleteHandlers[FOOTSTEP_TASK_KIND] = footstep_lingerDelete;
    task_messageHandlers[FOOTSTEP_TASK_KIND] = footstep_lingerOnMessage;
}

}  // namespace

// Rows 2, 4 and 8 belong to other effect modules whose selectors are not
// named; a class without a selector makes no footsteps.
const FootstepSelector FootstepSelectorTable[FOOTSTEP_CLASSES] = {
    /*  0 */ footstep_selectDefault,
    /*  1 */ selectLandingSplash,
    /*  2 */ nullptr,
    /*  3 */ charfx_selectGroundSlam,
    /*  4 */ nullptr,
    /*  5 */ stomp_selectHeavy,
    /*  6 */ stomp_selectLight,
    /*  7 */ selectZonedMud,
    /*  8 */ contactfx_pickLegSpark,
    /*  9 */ selectSidePrint,
    /* 10 */ selectSidePrintB,
    /* 11 */ nullptr,
};

// Rows 8 and 10 belong to other effect modules (not named); they stay
// empty.
const FootstepHandlerRow FootstepHandlerTable[FOOTSTEP_HANDLERS] = {
    /*  0 */ {printWithPuff, LINGER_LONG},
    /*  1 */ {printWithPuffB, LINGER_LONG},
    /*  2 */ {lineBurst, LINGER_SHORT},
    /*  3 */ {shortPrint, LINGER_SHORT},
    /*  4 */ {levelPuffAndSprite, 80},
    /*  5 */ {scatterPieces, -1},
    /*  6 */ {puffThenPickedPrint, LINGER_LONG},
    /*  7 */ {landingSplash, -1},
    /*  8 */ {nullptr, -1},
    /*  9 */ {charfx_groundSlam, -1},
    /* 10 */ {nullptr, -1},
    /* 11 */ {stomp_footstep, -1},
    /* 12 */ {stomp_footstepLight, -1},
    /* 13 */ {shortPrintAtOtherJoints, LINGER_SHORT},
    /* 14 */ {contactfx_legSpark, -1},
    /* 15 */ {snowPrintWithPuff, LINGER_LONG},
    /* 16 */ {pickedPrintWithPuff, LINGER_LONG},
    /* 17 */ {sidePrint, LINGER_SHORT},
    /* 18 */ {sidePrintB, LINGER_SHORT},
};

// Several kinds can share a class. A kind not listed falls to class 11, whose selector is null, so
// it chooses no row itself, though tasks already lingering on it are still replayed.
s32 footstep_characterClass(s32 kind) {
    switch (kind) {
    case 0: case 1: case 2: case 3: case 4: case 150: return 0;
    case 16: case 145: return 1;
    case 43: return 2;
    case 69: return 3;
    case 75: return 4;
    case 84: return 5;
    case 54: case 83: case 165: return 6;
    case 88: return 7;
    case 123: return 8;
    case 33: return 9;
    case 121: return 10;
    default: return 11;
    }
}

s32 footstep_material(s32 surfaceKind) {
    // These four maps fix the material before the surface is looked at, so every surface on them
    // counts as the same one.
    switch (game_currentMap) {
    case MAP_SPECIAL_A: return 6;
    case MAP_SPECIAL_B: return 7;
    case MAP_SPECIAL_C: return 8;
    case MAP_SPECIAL_D: return 5;
    default: break;
    }
    // Two surface groups depend on the map. Surface 8 gives material 7 on map 2 and 4 elsewhere;
    // surface 5 gives material 5 on map 20 and otherwise 9, for which the selectors defined here
    // choose no row.
    switch (surfaceKind) {
    case 2: case 8: case 12: return game_currentMap == MAP_SNOW ? 7 : 4;
    case 5: return game_currentMap == MAP_MUD ? 5 : 9;
    case 7: return 2;
    case 10: return 0;
    case 11: return 1;
    case 15: return 3;
    default: return 9;
    }
}

s32 footstep_selectDefault(s32 m, Character* ch) {
    // This must come before the range test below, which would otherwise send material 1 on map 4
    // to row 1.
    if (m == 1 && game_currentMap == MAP_ZONED) return zonedMud(ch);
    // Materials 0 to 5 double as row numbers, so renumbering either the materials or the first six
    // rows breaks this shortcut.
    if (m >= 0 && m <= 5) return m;
    if (m == 6) return insideAny(ch, ZONES_B, 5) ? 6 : FOOTSTEP_NONE;
    if (m == 7) return 15;
    if (m == 8) return 16;
    return FOOTSTEP_NONE;
}

void footstep_onEvent(Character* ch, s32 foot) {
    // Leaving here also skips the replay at the end, so existing tasks make no prints in
    // multiplayer.
    if (game_multiplayer) return;
    s32 c = footstep_characterClass(ch->kind);
    if (FootstepSelectorTable[c] != nullptr) {
        // The low five bits hold the surface kind, 0 to 31; the bits above are dropped, or the
        // switch on the kind would miss.
        s32 material = footstep_material((s32)(ch->groundSurface & SURFACE_KIND_MASK));
        s32 row = FootstepSelectorTable[c](material, ch);
        if (row != FOOTSTEP_NONE) {
            // The row is checked before its linger time is read, because a number outside the
            // table would index past its end. Bad rows still go to runHandler, which logs them.
            if (row < 0 || row >= FOOTSTEP_HANDLERS || FootstepHandlerTable[row].handler == nullptr)
                runHandler(row, ch, foot, 0);
            else if (FootstepHandlerTable[row].linger <= 0)
                runHandler(row, ch, foot, 0);
            else
                footstep_startLingering(ch, row);
        }
    }
    // A lingering row gets its run here, not in the branch that starts it, so it works once per
    // step. The character may carry several rows at once, and each leaves its own effect on the
    // same step.
    forEachLingering(ch, [&](TimedTask* t) { runHandler(lingerOf(t)->handler, ch, foot, t->timer); });
}

void footstep_startLingering(Character* ch, s32 row) {
    if (row < 0 || row >= FOOTSTEP_HANDLERS) return;
    // The row's linger time is expected to be positive; both callers here test that before
    // calling.
    s32 linger = FootstepHandlerTable[row].linger;
    bool matched = false;
    forEachLingering(ch, [&](TimedTask* t) {
        // Stepping on the same material again refills the existing timer instead of adding a
        // second task, which would double the prints. A different row gets a task of its own and
        // runs alongside.
        if (lingerOf(t)->handler == row) {
            t->timer = (s16)linger;
            matched = true;
        }
    });
    if (matched) return;
    registerLinger();
    TimedTask* t = task_createSimple(linger, -1, -1, TASK_FLAG_COUNTDOWN, FOOTSTEP_TASK_KIND,
                                     sizeof(FootstepLingerData), OBJECT_NO_OWNER, LIST);
    // If no task can be made, the step simply leaves no trail.
    if (t == nullptr) return;
    FootstepLingerData* d = lingerOf(t);
    memset(d, 0, sizeof *d);
    d->handler = row;
    d->character = ch;
    // The id is stored beside the pointer because the message handler hands both to the reference
    // check.
    d->id = ch->id;
    // The link made here is undone by footstep_lingerKill and footstep_lingerDelete.
    charfx_attach(t, ch, FOOTSTEP_LINK_KIND);
}

// Starts a trail without a step. The class just has to own a selector, which is not called, so
// material and zones play no part. Nothing is spawned now; the handler first runs on the
// character's next footstep event.
void footstep_startLingeringFor(Character* ch, s32 characterClass, s32 row) {
    if (characterClass < 0 || characterClass >= FOOTSTEP_CLASSES || row < 0 || row >= FOOTSTEP_HANDLERS) return;
    if (game_multiplayer || FootstepSelectorTable[characterClass] == nullptr) return;
    if (FootstepHandlerTable[row].handler == nullptr || FootstepHandlerTable[row].linger <= 0) return;
    footstep_startLingering(ch, row);
}

s32 footstep_footPoint(Vec3f* point, Character* ch, GroundHit* ground, s32 foot) {
    // Any other foot returns 0 before the point is written, so callers must test the result before
    // using it.
    if (foot != 1 && foot != 2) return 0;
    return jointPoint(point, ch, ground, foot == 1 ? JOINT_FOOT_A : JOINT_FOOT_B);
}

s32 footstep_footPointB(Vec3f* point, Character* ch, GroundHit* ground, s32 foot, s32 row) {
    static const s32 JOINTS[2][3] = {{23, 20, 12}, {25, 22, 12}};
    // Feet 4, 5 and 6 index the columns, and row 18 selects the second set: foot 5 gives joint 22
    // on row 18 and 20 on row 17. The range test keeps other feet from indexing outside the table.
    s32 joint = foot >= 4 && foot <= 6 ? JOINTS[row == 18 ? 1 : 0][foot - 4] : JOINT_OTHER;
    return jointPoint(point, ch, ground, joint);
}

s32 footstep_footPointC(Vec3f* point, Character* ch, GroundHit* ground, s32 foot) {
    if (foot != 1 && foot != 2) return 0;
    return jointPoint(point, ch, ground, foot == 1 ? JOINT_FOOT_C_A : JOINT_FOOT_C_B);
}

// Needs a ground record filled by a successful search, since both the triangle and the height are
// taken from it.
void footstep_spawnMark(s32 sprite, const GroundHit* ground, s32 heading, const Vec3f* point, s32 foot, float factor) {
    QuadTemplate t;
    memset(&t, 0, sizeof t);
    t.flags = QUAD_TIMED;
    t.life = (s16)(100 + (s32)math_randomBelow(61));
    t.spriteId = (u8)sprite;
    // The base size runs from 10 up to 15 before scaling, so halfway through a linger, with factor
    // 0.5, prints measure 5 to 7.5.
    float size = (10.0f + 5.0f * math_randomUnit()) * factor;
    t.brightness = (u8)(128 + (s32)math_randomBelow(128));
    t.alpha = 255;
    // The print takes x and z from the joint but its height from the ground, so it lies on the
    // surface even when the foot is above it.
    quad_spawnAt(&t, 0, 0, ground->tri, point->x, ground->height, point->z, size, size, heading, foot == 2 ? 1 : 0, 0,
                 0, 0, OBJECT_NO_OWNER, 1);
}

// The factor a scales the second size range and b the speed range; callers pass 1 for the plain
// puff. The burst is placed at the point itself, not at the ground height.
void footstep_spawnPuff(s32 presetKind, const Vec3f* point, const GroundHit*, float a, float b) {
    BurstCone cone = {0, 255, -25, 10};
    BurstPresetParams r;
    memset(&r, 0, sizeof r);
    r.position = *point;
    r.scaleBMin = 2.5f * a, r.scaleBRange = 2.0f * a;
    r.scaleAMin = 0.108f, r.scaleARange = 0.205f;
    r.speedMin = 3.0f * b, r.speedRange = 3.5f * b;
    r.countMin = 3, r.countRange = 3;
    r.valueEMin = 3, r.valueERange = 1;
    r.lifeMin = 9, r.lifeRange = 15;
    r.shadeMin = 180, r.shadeRange = 75;
    r.preset = (u8)presetKind;
    r.styleA = 12, r.styleB = 21;
    burst_systemPresetsInCone(&cone, &r, nullptr, OBJECT_NO_OWNER, 1);
}

void footstep_lingerKill(TimedTask* task) {
    FootstepLingerData* d = lingerOf(task);
    // The link is removed while the task still exists, because the removal looks it up by task. A
    // null character means there is nothing to unlink.
    if (d->character != nullptr) charfx_removeForEffect(task, d->character);
    task_kill(task);
}

void footstep_lingerDelete(TimedTask* task) {
    FootstepLingerData* d = lingerOf(task);
    // Must precede task_free, since both the data and the link lookup need the task's memory.
    if (d->character != nullptr) charfx_removeForEffect(task, d->character);
    task_free(task);
}

void footstep_lingerOnMessage(TimedTask* task, void* data, s32 message) {
    FootstepLingerData* d = lingerOf(task);
    // The reference check works on an untyped pointer, so a local copy is passed and the outcome
    // stored back. Without the write-back, the kill and delete routines could follow a character
    // the check had replaced or cleared.
    void* ref = d->character;
    task_handleRefMessage(data, message, &ref, &d->id, task);
    d->character = (Character*)ref;
}
