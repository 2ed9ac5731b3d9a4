// Character fire (object kind 33): flames or smoke covering one character.
// A fire holds up to 100 flame pieces, each an effect sprite kept at a point
// of the character's skeleton or around an anchor; every frame it moves the
// held pieces with the character, lets pieces whose hold time ran out fly
// off, and spawns new ones at a rate. Its stage picks a stage descriptor
// whose piece sets say where pieces sit, how many, how fast and how long;
// each set names a flame template for its sprites (flame or smoke), whose
// sprites flicker, keep their size or lean with their sideways speed.
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "game/core/object.h"
#include "port.h"

struct Character;
struct FxSprite;

enum : s32 {
    CHARFIRE_KIND = 33,
    CHARFIRE_LIST = 1,
    CHARFIRE_SIZE = 2540,
    CHARFIRE_PIECES = 100,
    CHARFIRE_STAGES = 16,
    CHARFIRE_FORMS = 6,            // rows per stage, by the character's form byte
    CHARFIRE_FIRE_KINDS = 18,      // fire kinds 1..18
    CHARFIRE_ENDLESS = 999,        // the duration of kinds 13, 15 and 16 that never ends
    CHARFIRE_NO_FIRE_KIND = 150,   // characters of this kind never burn
    CHARFIRE_PARAM_BYTES = 88,     // a flame sprite's extra bytes
    CHARFIRE_MSG_REMOVE = 73,      // removes the fires of a character
    // Mode bits.
    CHARFIRE_MODE_HIDDEN = 0x01,   // pieces cleared: not drawn in the current view
    CHARFIRE_MODE_ANCHORED = 0x02,
    CHARFIRE_MODE_JOINTS = 0x04,
    CHARFIRE_MODE_NEW = 0x08,      // before the first update
    CHARFIRE_MODE_OFF = 0x01,      // after a switch-off
    // Piece-set placements and offset shapes.
    CHARFIRE_PLACE_ANCHOR = 2,
    CHARFIRE_SHAPE_BALL = 1,
    CHARFIRE_SHAPE_RING = 2,
    // Flame sprite handlers (rows of the effect-sprite tables).
    CHARFIRE_SECOND_FLICKER = 9,   // 1-based second-update row
    CHARFIRE_SECOND_FIXED = 12,
    CHARFIRE_BUILDER_LEAN = 5,     // vertex builder row
    CHARFIRE_HELD_FLAG = 0x40000000,  // sprite flag: held by a fire
};

struct CharfireFlameTemplate {
    float widthA, widthB;              // 0
    float heightA, heightB, heightC;   // 8
    float thirdHigh, thirdLow;         // 20
    float furtherA[3];                 // 28
    s16 furtherB[2];                   // 40
    float furtherC;                    // 44
    float lean;                        // 48: lean factor
    s16 lifeMin, lifeRange;            // 52: sprite life after release
    u8 create[3];                      // 56: update, second update, vertex builder at creation
    u8 release[4];                     // 59: update, second update, expiry, vertex builder at release
    u8 pickHook;                       // 63: CharfirePickHookTable row
};
static_assert(offsetof(CharfireFlameTemplate, lean) == 48);
static_assert(offsetof(CharfireFlameTemplate, create) == 56);
static_assert(sizeof(CharfireFlameTemplate) == 64);

// A flame sprite's extra bytes.
struct CharfireFlameParams {
    float widthA, widthB, widthTarget;                // 0
    float heightA, heightB, heightC, heightTarget;    // 12
    s16 widthCounter, heightCounter;                  // 28
    float thirdHigh, thirdLow, thirdTarget;           // 32
    s16 thirdCounter;                                 // 44
    u8 spare46[14];
    float furtherA[3];                                // 60
    s16 furtherB[2];                                  // 72
    float furtherC;                                   // 76
    float lean;                                       // 80
    const CharfireFlameTemplate* flame;               // 84
};
static_assert(offsetof(CharfireFlameParams, widthCounter) == 28);
static_assert(offsetof(CharfireFlameParams, thirdCounter) == 44);
static_assert(offsetof(CharfireFlameParams, lean) == 80);
static_assert(sizeof(CharfireFlameParams) == CHARFIRE_PARAM_BYTES);

struct CharfireJointPoint {
    float x, y, z;   // in the joint's space
    s16 joint;
    s16 spare;
};
static_assert(sizeof(CharfireJointPoint) == 16);

struct CharfirePieceSet {
    const CharfireFlameTemplate* flame;  // 0
    s32 count;                           // 4: piece slots used
    const CharfireJointPoint* points;    // 8: null for anchored sets
    float rate;                          // 12: pieces owed per update
    s32 max;                             // 16: most live pieces
    s16 holdMin, holdRange;              // 20
    u8 shape;                            // 24: CHARFIRE_SHAPE_*
    u8 placement;                        // 25
    u8 spare26[2];
    float radius;                        // 28
    float height;                        // 32: ring height
    float lift;                          // 36: anchor height of the no-joint set
    Vec3f anchorPoint;                   // 40
    u8 anchorJoint;                      // 52
    u8 spare53[3];
};
static_assert(offsetof(CharfirePieceSet, radius) == 28);
static_assert(offsetof(CharfirePieceSet, anchorJoint) == 52);
static_assert(sizeof(CharfirePieceSet) == 56);

struct CharfireAnimList {
    s16 count;
    const u8* animations;
};

// A row holds animCount + 2 sets: the animation-specific ones, the default
// joint set, and the set used without joints (or hidden in every view).
struct CharfireStage {
    const CharfirePieceSet* const* const* rows;  // CHARFIRE_FORMS rows
    s16 animCount;
    const CharfireAnimList* lists;
};

struct CharfirePiece {
    FxSprite* sprite;        // null when free
    s32 hold;                // frame ticks
    Vec3f offset;            // from the anchor
    CharfirePiece* next;     // the free ring of an update
};
static_assert(sizeof(CharfirePiece) == 24);

struct CharfireParams {
    Character* character;    // 0
    u8 id;                   // 4
    u8 spare5;
    s16 time;                // 6
    u8 flags;                // 8: bit 0 timed
    s8 endHook;              // 9: -1 none
    u8 stage;                // 10
    u8 spare11;
};
static_assert(sizeof(CharfireParams) == 12);

struct CharacterFire {
    ObjectHeader head;
    u32 state;                      // 16: bit 0 on
    u32 spare20;
    Character* character;           // 24: the creation record from here
    u8 id;                          // 28
    u8 spare29;
    s16 time;                       // 30
    u8 flags;                       // 32
    s8 endHook;                     // 33
    u8 stage;                       // 34
    u8 spare35;
    float accumulator;              // 36
    s32 live;                       // 40
    u8 mode;                        // 44
    u8 setPlacement;                // 45
    u8 spare46[2];
    const float* scaleSource;       // 48: scale = *source x 0.01 when set
    float scale;                    // 52
    Vec3f anchor;                   // 56
    u8 spare68[4];
    CharfirePiece pieces[CHARFIRE_PIECES];  // 72
    u8 spare2472[68];
};
static_assert(offsetof(CharacterFire, character) == 24);
static_assert(offsetof(CharacterFire, stage) == 34);
static_assert(offsetof(CharacterFire, accumulator) == 36);
static_assert(offsetof(CharacterFire, scaleSource) == 48);
static_assert(offsetof(CharacterFire, pieces) == 72);
static_assert(sizeof(CharacterFire) == CHARFIRE_SIZE);

typedef void (*CharfirePickFn)(u8* image, u8* flags, u8* r, u8* g, u8* b, u8* a, u16* mode);
typedef s32 (*CharfireEndFn)(CharacterFire* fire);

// The flame and the smoke template (the other templates of the data are
// not known).
extern const CharfireFlameTemplate CharfireFlameTemplates[2];
extern const CharfirePickFn CharfirePickHookTable[2];
extern const CharfireEndFn CharfireEndHookTable[2];
extern const CharfireStage* CharfireStageTable[CHARFIRE_STAGES];

CharacterFire* charfire_start(Character* ch, s32 kind, s16 duration, s32 killOthers, u8 ownerTag, u8 list,
                              const char* label);
CharacterFire* charfire_create(const CharfireParams* params, s32 ownerTag);
void charfire_update(ObjectHeader* inst, ObjectHeader* next);
void charfire_clearPieces(CharacterFire* fire);
void charfire_setStage(CharacterFire* fire, s32 stage);
void charfire_kill(ObjectHeader* inst);
void charfire_delete(ObjectHeader* inst);
void charfire_onMessage(ObjectHeader* inst, void* data, s32 message);
void charfire_sendMessage(void* data, s32 message);
s32 charfire_startWholeBodySmokeDeath(CharacterFire* fire);
s32 charfire_startTailSmokeDeath(CharacterFire* fire);

// The joint-point lists with the number of points each holds; the walk over
// a set's joint points is bounded by the points that exist, whatever its
// count says. The data's nine lists are not known here: a set whose list is
// not registered holds no joint-placed pieces.
enum : s32 { CHARFIRE_POINT_LISTS = 9 };
struct CharfirePointList {
    const CharfireJointPoint* points;
    s32 count;
};
extern CharfirePointList CharfirePointLists[CHARFIRE_POINT_LISTS];
// The number of joint points that exist behind a set's point list.
s32 charfire_jointPointCount(const CharfirePieceSet* set);

// Flame sprites.
void charfire_pickFlame(u8* image, u8* flags, u8* r, u8* g, u8* b, u8* a, u16* mode);
void charfire_pickSmoke(u8* image, u8* flags, u8* r, u8* g, u8* b, u8* a, u16* mode);
void charfire_fillFlameParams(CharfireFlameParams* p, const CharfireFlameTemplate* flame, float scale, s32 refill);
s32 charfire_spriteFlicker(FxSprite* s);
s32 charfire_spriteFixedSize(FxSprite* s);
void* charfire_spriteLean(FxSprite* s, s32 view);
// The byte angle by which a flame leans in the view.
s32 charfire_leanAngle(const FxSprite* s, s32 view);
// Where a flame sprite keeps its velocity (released flames fly on with it).
Vec3f* charfire_spriteVelocity(FxSprite* s);
