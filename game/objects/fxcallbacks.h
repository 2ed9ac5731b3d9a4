// Small routines that one effect file puts into many shared handler tables:
// model-particle motions, sprite-particle hooks, effect-sprite updates and
// builders, the joint-pair sprites and their show hooks, the landing hooks
// of kind-5 sprites, screen sprites, display-list models and world sprites,
// the spark task, and two scatter rows.
#pragma once

#include <cstddef>

#include "game/Effects/fxsprite.h"
#include "game/core/math_vec.h"
#include "game/core/object.h"
#include "game/core/timed_task.h"
#include "game/objects/partmodel.h"
#include "game/objects/spritefx.h"
#include "game/particles/particle.h"
#include "port.h"

struct Character;
struct GroundHit;

enum : s32 {
    JOINTPAIR_DATA_AT = 96,       // where the block sits in the sprite's class data
    JOINTPAIR_DATA_BYTES = 128,
    JOINTPAIR_MESSAGE_ROW = 11,
    JOINTPAIR_SHOW_HOOKS = 3,
    SPARK_TASK_KIND = 68,
    SPARK_TASK_UPDATE = 92,
    SPARK_SPRITES = 3,
    SPARK_JOINT = 15,
};

// The block that rides in a joint-pair sprite's class data behind its first
// 96 bytes.
struct JointPairSprite {
    Vec3f pointA;          // 0: joint space
    Vec3f pointB;          // 12
    Character* character;  // 24
    u8 joint;              // 28
    u8 characterId;        // 29
    s8 showHook;           // 30: -1 none
    u8 pad31;
};
static_assert(sizeof(void*) == 4);
static_assert(offsetof(JointPairSprite, character) == 24);
static_assert(sizeof(JointPairSprite) == 32);

// The spark task's data.
struct SparkTaskData {
    Character* character;  // 0
    u8 characterId;        // 4
    u8 lastTarget;         // 5
    u8 pad6[2];
    float credit;          // 8
    s8 remaining;          // 12
    u8 pad13[3];
};
static_assert(sizeof(SparkTaskData) == 16);

// The extra bytes of a spark sprite.
struct JointGrowSprite {
    Character* character;  // 0
    u8 characterId;        // 4
    u8 pad5[3];
    float elapsed;         // 8
    float duration;        // 12
    float growth;          // 16
    float startAlpha;      // 20
    float fadeFactor;      // 24
    Vec3f basisA;          // 28
    Vec3f basisB;          // 40
};
static_assert(offsetof(JointGrowSprite, basisA) == 28);
static_assert(offsetof(JointGrowSprite, basisB) == 40);
static_assert(sizeof(JointGrowSprite) == 52);

// Model-particle motions 3 and 14.
s32 partmodel_motionBallistic(ModelParticle* p);
s32 partmodel_motionBob(ModelParticle* p);
// Sprite-particle behaviour hooks 23 and 8.
s32 particle_behaviourBob(Particle* p, const Vec3f* oldPosition, s32 view);
s32 particle_behaviourDrag(Particle* p, const Vec3f* oldPosition, s32 view);
// Effect-sprite rows.
s32 fxsprite_updateJointPair(FxSprite* s);   // update 2
s32 fxsprite_updateBob(FxSprite* s);         // update 35
s32 fxsprite_updateJointGrow(FxSprite* s);   // update 38
s32 fxsprite_fadeAndGrow(FxSprite* s);       // second 24
void* fxsprite_buildSpanned(FxSprite* s, s32 view);  // builder 37
void fxsprite_refMessage10(ObjectHeader* inst, void* data, s32 message);
// The joint-pair sprites: message row 11 of the class-3 sprites and the show
// hooks (each gets the sprite and a show flag to clear; 0 ends the sprite).
void jointpair_onMessage(ObjectHeader* inst, void* data, s32 message);
typedef s32 (*JointPairShowHook)(FxSprite* s, s32* show);
extern const JointPairShowHook jointpair_showHooks[JOINTPAIR_SHOW_HOOKS];
s32 jointpair_hookEyes(FxSprite* s, s32* show);
s32 jointpair_hookFaceA(FxSprite* s, s32* show);
s32 jointpair_hookExpression(FxSprite* s, s32* show);
JointPairSprite* jointpair_of(FxSprite* s);
// A class-3 sprite hanging between two points of a joint, with the block
// copied in; null when none was made.
FxSprite* fxobj_createClass3Kind11(FxSpriteTemplate* t, void* data, const JointPairSprite* block, s32 updateHandler,
                                   s32 secondHandler, s32 expiryHandler, s32 imageFlags);
// Landing hooks.
void spritehook_landingMark(ObjectHeader* inst);  // kind-5 sprite hook 7
void dlmodel_hookFall(ObjectHeader* inst);        // shared hook row 2 (kind 16)
void objsprite_hookDecal(ObjectHeader* inst);     // shared hook row 3 (kind 3)
s32 spritefx_stepLanding(SpriteFx* s);            // world-sprite step hook 7
// The spark task.
void task_refMessage68(TimedTask* task, void* data, s32 message);
void sparkTask_update(TimedTask* task);
TimedTask* charfx_startSparkTask(Character* ch);
// Scatter rows 17 and 18.
s32 scatter_rowSparkParticle(s32 mode, s32 index, s32 angle, const Vec3f* point, const Vec3f* centre, float radius,
                             float extra, s32 baseAngle, void* word0, s32 word1, s32 byte);
s32 scatter_rowModelChip(s32 mode, s32 index, s32 angle, const Vec3f* point, const Vec3f* centre, float radius,
                         float extra, s32 baseAngle, void* word0, s32 word1, s32 byte);
// Bends a sprite's second point (rotation) toward 100 units above it by the
// factor at extra byte 76, keeping it 100 units away.
void fxsprite_bendTailUp(FxSprite* s);
// The level's shared zone word: bit n for player n on the lower floor.
extern u16 levelfx_zoneWord;
void levelfx_playerZoneBit(s32 player);

// Level effect hook 22: the player dies when prop 249 or 250 springs its
// trap; the level's first four texture scrolls run at a rate that character
// 14 sets.
void levelfx_hookTrapAndScroll(s32 arg);
// The 32-bit value of character 14's record that drives those scrolls (0
// without the character).
s32 levelfx_trapScrollValue();

// One row of a character action's ground burst (44 bytes).
struct GroundBurstRow {
    u8 spriteId;     // 0
    u8 joint;        // 1
    u8 pad2[2];
    Vec3f point;     // 4: in the joint's space
    u8 alphaMin;     // 16
    u8 alphaRange;   // 17
    s16 lifeBias;    // 18
    s16 lifeRange;   // 20
    u8 pad22[2];
    float sizeMin;   // 24
    float sizeRange; // 28
    float scaleMin;  // 32
    float scaleRange;  // 36
    s16 angleBias;   // 40: added to the character's heading byte
    u8 pad42[2];
};
static_assert(offsetof(GroundBurstRow, point) == 4);
static_assert(offsetof(GroundBurstRow, lifeBias) == 18);
static_assert(offsetof(GroundBurstRow, sizeMin) == 24);
static_assert(offsetof(GroundBurstRow, angleBias) == 40);
static_assert(sizeof(GroundBurstRow) == 44);

// A ground burst under a point of a character: a surface sprite, a fan of
// sparks and chips, a ring and a rumble; nothing without the character's
// joint matrices or a ground below the point.
void impact_characterGroundBurst(Character* ch, const GroundBurstRow* row, s32 ownerTag, s32 list);
// The burst's surface sprite on the found ground, tinted by the depth colour.
void impact_groundBurstSprite(Character* ch, const GroundBurstRow* row, const GroundHit* ground, const Vec3f* point,
                              const u8* tint, s32 ownerTag, s32 list);
