// The level's characters: 26 records of 812 bytes in one static array, one
// per slot, read and written directly by every module of the game, and the
// behaviour record that hangs off the player characters and a few kinds.
#pragma once

#include <cstddef>

#include "game/characters/spawn.h"
#include "port.h"

// The Character bytes of the characters' messages (msgBytes).
enum : s32 {
    CHARACTER_MSG_OP24 = 0,
    CHARACTER_MSG_OP26 = 1,
    CHARACTER_MSG_OP66 = 2,     // two bytes: high, low
    CHARACTER_MSG_OP70 = 4,     // three bytes
    CHARACTER_MSG_OP80 = 7,
    CHARACTER_MSG_OP88 = 8,
    CHARACTER_MSG_OP124 = 9,
    CHARACTER_MSG_OP125 = 10,
    CHARACTER_MSG_EXPRESSION_HOLD = 11,
    CHARACTER_MSG_ROUTE_NEXT = 12,  // the next waypoint of the route
    CHARACTER_MSG_BYTES = 16,
};
// The behaviour-record bytes of the characters' messages (CharacterBrain::msgBytes).
enum : s32 {
    BRAIN_MSG_OP40 = 0,
    BRAIN_MSG_OP69 = 1,
    BRAIN_MSG_OP71 = 2,
    BRAIN_MSG_OP81 = 3,
    BRAIN_MSG_OP116 = 4,
    BRAIN_MSG_OP118 = 5,
    BRAIN_MSG_OP121 = 6,
    BRAIN_MSG_OP123 = 7,
    BRAIN_MSG_OP126 = 8,
    BRAIN_MSG_OP132 = 9,
    BRAIN_MSG_OP140 = 10,
    BRAIN_MSG_OP60 = 11,
    BRAIN_MSG_BYTES = 12,
};

enum : s32 {
    CHARACTER_SLOTS = 26,
    CHARACTER_SEARCH_SLOTS = 25,  // slots the finders search; 25 is the overflow slot
    CHARACTER_OVERFLOW_SLOT = 25,
    CHARACTER_SIZE = 812,
    CHARACTER_BRAIN_SIZE = 448,
    CHARACTER_FORMS = 7,  // forms with a pair of vertex buffers
};

// The behaviour record (448 bytes; the fields in record order, the rest of
// the record is not used by name).
struct CharacterBrain {
    float tiltWeight;  // 0
    u32 boundsCompact;  // 4
    s16 altMoveTime;  // 8
    u8 restEffectDone;  // 10
    u8 pad11;  // 11
    u16 altMoveAnim;  // 12
    s16 moveHeadingOffset;  // 14
    s16 aimAngle;  // 16
    u8 restBlock;  // 18
    u8 idleMode;  // 19
    s16 pickUpWord;  // 20
    u8 hopJump;  // 22
    u8 itemUseCount;  // 23
    u8 swimFlat;  // 24
    u8 strokeBoost;  // 25
    s8 aimStance;  // 26
    u8 pad27;  // 27
    s16 holdTimer;  // 28
    u8 reactionByte;  // 30
    u8 animLock;  // 31
    float moveTargetX;  // 32
    float moveTargetZ;  // 36
    u8 moveTargetMode;  // 40
    u8 jumpStage;  // 41
    u8 moveOptions;  // 42
    u8 pad43;  // 43
    s16 axisHeading;  // 44
    u8 lifeLostTicks;  // 46
    u8 walkVariantMark;  // 47
    s16 moveHeadingTime;  // 48
    u8 chasedWarning;  // 50
    u8 approachWarning;  // 51
    s16 jumpHeading;  // 52
    u8 moveState;  // 54
    u8 noGroundTilt;  // 55
    u8 landingKind;  // 56
    u8 hangLock;  // 57
    u8 climbTimer;  // 58
    u8 jumpGrace;  // 59
    u8 respawnState;  // 60
    u8 seqMode;  // 61
    u8 seqFlag;  // 62
    u8 pad63;  // 63
    s16 seqTime;  // 64
    u16 jumpHeadingOffset;  // 66
    u8 jumpLock;  // 68
    u8 pad69;  // 69
    s16 ridePoint[3];  // 70
    u16 actionTimer;  // 76
    u8 actionBase;  // 78
    u8 state;  // 79
    u8 facingPlacement;  // 80
    u8 specialAction;  // 81
    u8 fallbackAction;  // 82
    u8 reactionMark;  // 83
    u16 crankCounter;  // 84
    s16 carryAimYaw;  // 86
    s16 carryAimPitch;  // 88
    u8 aimMode;  // 90
    u8 pad91;  // 91
    u16 brainButtons;  // 92
    u8 brainByte148;  // 94
    u8 animRequestBlock;  // 95
    u8 edgeStep;  // 96
    u8 edgeFlip;  // 97
    u8 noShadow;  // 98
    u8 eventSoundPending;  // 99
    u8 shotHit[100];  // 100
    float aimPoint[3];  // 200
    u8 aimValid;  // 212
    u8 pad213;  // 213
    s16 bounds[3];  // 214
    u8 animRequest;  // 220
    u8 startIndex;  // 221
    u8 pad222;  // 222
    u8 pad223;  // 223
    void* chainState;  // 224
    u8 deathState;  // 228
    u8 deathKind;  // 229
    u8 deathReady;  // 230
    u8 pad231;  // 231
    s16 deathTimer;  // 232
    s16 deathTime;  // 234
    u8 vehicleFlags;  // 236
    s8 turretTarget;  // 237
    s8 turretBias;  // 238
    u8 pad239;  // 239
    s16 speedBoostTime;  // 240
    u8 pad242;  // 242
    u8 pad243;  // 243
    float shotEnd[3];  // 244
    float shotStart[3];  // 256
    float aimYaw;  // 268
    float aimPitch;  // 272
    u8 alertedTime;  // 276
    u8 alertedBy;  // 277
    u8 aimFromView;  // 278
    u8 jumpBlock;  // 279
    u8 shotCount;  // 280
    u8 heldCount;  // 281
    u8 pickUpBlock;  // 282
    u8 pad283;  // 283
    u16 holdTime;  // 284
    u16 attackCooldown;  // 286
    u16 chargeLevel;  // 288
    s16 chargeRate;  // 290
    u16 boundsExtraHeight;  // 292
    s16 actionCounter;  // 294
    u8 fadeDeath;  // 296
    u8 keptValueA;  // 297
    s8 lastSpreadStart;  // 298
    u8 mountFlag;  // 299
    u8 boundsWide;  // 300
    u8 pendingEvents;  // 301
    u8 pad302;  // 302
    u8 pad303;  // 303
    float turretPitch;  // 304
    float turretYaw;  // 308
    // Values that only the characters' messages set and read, by operation.
    u8 msgBytes[12];        // 312: BRAIN_MSG_*
    u8 behaviourFlags;      // 324: ops 54 and 112
    u8 target;              // 325: op 114
    u8 targetFlag;          // 326: bit 7 of the target's answer (re-target)
    u8 pad327;              // 327
    u16 msgFlags;           // 328: op 59
    u16 msgValue;           // 330: op 59 with a second extra
    u16 value97[2];         // 332: op 97
    // The computer players' steering (the held buttons are brainButtons, the
    // view yaw and pitch aimYaw and aimPitch).
    s8 stick[2];            // 336: stick x and y when no controller is used
    u16 buttonsPressed;     // 338
    float viewAngles2[2];   // 340: the second pair of view angles
    float forwardSpeed;     // 348
    s16 eyeHeight;          // 352: the height the pitch is measured from
    u8 steered;             // 354: set by each steering
    u8 pad355;              // 355
    // The game modes' held kinds and the take-over.
    u8 modeCounter;         // 356: 1-4 and 5 or more show kinds 38 and 58
    u8 modeCurrentKind;     // 357: the kind held in the carrying mode (bit 5 ignored)
    u8 modeShownKind;       // 358: the kind shown (low 7 bits)
    u8 modeAttached;        // 359: cleared when the shown kind's attachment goes
    s16 modeKindTimer;      // 360: 600, 1800 or 3 ticks by the kind taken
    u8 playerFlag;          // 362: the character plays as a player
    u8 takeOverMark;        // 363: 64 once another slot took the character over
    u8 raceFinished;        // 364: the character has finished the race
    // The update pass's bytes of a player slot.
    u8 tickCountdown;       // 365: lowered by the frame ticks each pass, down to 0
    u8 passByte;            // 366: cleared at each pass
    u8 propContactHold;     // 367: 5 while the character touches a prop, then counts down
    u8 skippedTicks;        // 368: frame ticks of the passes skipped in multiplayer
    u8 headless;            // 369: the character has lost its head to a shot
    // A computer player's virtual buttons (brainButtons held, buttonsPressed
    // pressed) last while their timers run: frame ticks left.
    s8 heldButtonsTimer;    // 370
    s8 pressedButtonsTimer; // 371
    // The player camera's values in the player's own behaviour record.
    u8 lookFlag;            // 372: 0 off, 2 the look or zoom view runs
    u8 pad373[3];           // 373
    float cameraYawOverride;  // 376: the yaw the follow camera jumps to on a first frame, 999 none
    // The player class's steering values.
    s16 headingHoldTimer;   // 380: while above 0 the controls keep the current headingTarget
    s16 dizzyTimer;         // 382: while above 0 the character reels
    s16 swayHeading;        // 384: the reeling sway
    s16 headTurn;           // 386: eases toward player_headTurnTarget
    u8 turnRate;            // 388: non-zero replaces the turn limit (1/256 turn per frame)
    u8 swayPhase;           // 389
    u8 fallCounter;         // 390: ticks of a fall with no floor below
    u8 ledgeState;          // 391: 1 while hanging from a grabbed ledge
    s8 hangTimer;           // 392: ticks before the wall collision runs again after a grab
    u8 escapeBits;          // 393: bit 0 A ends a reaction, bit 1 a stick of 15 or more ends it
    u8 respawnGuard;        // 394: multiplayer respawn guard ticks
    u8 diveState;           // 395: the dive to a point runs while non-zero
    u8 ropeState;           // 396: non-zero while the character hangs on a rope
    u8 pullTimer;           // 397: ticks the character is pulled toward the pull point
    u8 recoilTimer;         // 398: ticks of the stagger after a recoil
    u8 pauseFlag;           // 399: no braking
    u8 holdFlag;            // 400: the slow acceleration of movement kind 1
    u8 carryPoseA;          // 401: the carrying walk 43
    u8 carryPoseB;          // 402: the carrying walk 223
    u8 platformMove;        // 403: the platform walk 770/771
    float pullX;            // 404
    float pullZ;            // 408
    u8 turnLock;            // 412: non-zero limits the turn to 5/256 turn per frame
    u8 hardLanding;         // 413: set by the big-jump landing of a player slot
    u8 spare[2];            // 414
    // The behaviour scripts' and actions' values.
    u32 brainFlags;         // 416: bit 0x2000 keeps animation 193 from going on to 191
    float moveSpeed;        // 420: the movement speed the footstep sound scales with
    s16 moveHeading;        // 424: the movement heading
    u16 idleAnimation;      // 426: the idle animation chosen by the idle pick
    u16 brainTimerA;        // 428
    u16 brainTimerB;        // 430: bit 0x4000 is a flag
    s8 brainTimerAValue;    // 432
    s8 brainTimerBValue;    // 433
    u8 sideNumber;          // 434: the side the character belongs to
    u8 markByte;            // 435
    u8 altStance;           // 436: selects the second idle table
    u8 boostFlags;          // 437: bit 0 the multiplayer speed boost of the timed moves
    u8 runFlag;             // 438
    u8 idleRepeats;         // 439: repeats left of idle animation 167
    u8 armed;               // 440: non-zero when the character uses weapon effects
    u8 sequenceCounter;     // 441
    u8 sequenceFlag;        // 442
    u8 fidgetCount;         // 443
    u8 slideState;          // 444
    u8 landTimer;           // 445
    u8 spare2[2];           // 446
};
static_assert(sizeof(CharacterBrain) == CHARACTER_BRAIN_SIZE);
static_assert(offsetof(CharacterBrain, actionBase) == 78);
static_assert(offsetof(CharacterBrain, state) == 79);
static_assert(offsetof(CharacterBrain, shotHit) == 100);
static_assert(offsetof(CharacterBrain, deathState) == 228);
static_assert(offsetof(CharacterBrain, keptValueA) == 297);
static_assert(offsetof(CharacterBrain, modeCounter) == 356);
static_assert(offsetof(CharacterBrain, skippedTicks) == 368);
static_assert(offsetof(CharacterBrain, brainFlags) == 416);
static_assert(offsetof(CharacterBrain, pullX) == 404);
static_assert(offsetof(CharacterBrain, turnLock) == 412);

// The behaviour record keeps the game's 448 bytes; values of the sub-behaviours
// that find no room in it live beside it, one record per character slot,
// cleared when the slot's behaviour record is made.
struct CharacterBrainMore {
    // The player's swimming, stagger and dive.
    u8 holdByte;            // bit 0 holds the swimmer at the surface
    u8 pushByte;            // above 100 makes a swimming stroke
    u8 dazed;               // the stagger is a daze
    u8 swayByte;            // above 0 sways the tilt
    float swimBuoyancy;     // grows by 0.05 per swim update up to 2.5
    s16 staggerLook;        // the head turn the stagger drew last
    s16 staggerHeading;     // the target heading of a fast stagger in animation 170
    s16 divePoint[3];
    u8 wobblePeriod;        // 0 means 166
    u8 wobblePhase;         // advances by 2 per frame, a sine over 256 steps
    u8 guardTimerB;         // the second guard timer, 150 at a multiplayer respawn
    // The pull of a call onto another character (pullX, pullZ and pullTimer
    // in the behaviour record).
    u8 pullFlag;
    // The event actions' values.
    u8 attachState;         // 1 becomes 2 when an event adds an attachment set, 0 when one is removed
    u8 soundMode;           // 1 while an event keeps the alternative sound environment
    float aimValue;         // the aim values of event 138: a float and two bytes
    u8 aimBytes[2];
    u16 counterWord;        // added to by event 160
    u8 eventByte;
    u8 staggerTimer;
    u8 alertTimer;          // set to 20 by a nearby alert
    u8 pad;
    // The effect actions' counters.
    u16 shotsLeft;          // lowered by each mounted shot counted in multiplayer
    u16 lineAttackCount;    // lowered by each line attack
    // The spray jet's and attachment jet's values.
    u8 sprayUses;           // grows by one per 61 ticks of spraying
    u8 jetSpeedOff;         // non-zero: the spray jet keeps its speed
    u8 scripted;            // a script, not the controller, steers the character
    u8 padJet;
    // The liquid current's angle with bit 0 set, kept while the current is strong.
    u16 currentAngle;
    u16 padCurrent;
};
static_assert(sizeof(CharacterBrainMore) == 48);
extern CharacterBrainMore character_brainMoreTable[CHARACTER_SLOTS];
// The side record of a behaviour record; one shared scratch record for a
// behaviour record that belongs to no character slot.
CharacterBrainMore* character_brainMore(const CharacterBrain* brain);

// One character (812 bytes). A slot is free while classId is 0. Widths as the
// game uses them; pointers are 32-bit game-RAM addresses.
struct Character {
    u32 classId;  // 0
    u8 kind;  // 4
    u8 kindMode;  // 5
    u8 animKind;  // 6
    u8 alpha;  // 7
    u8 fadeTarget;  // 8
    u8 fadeSpeed;  // 9
    u8 fadeMode;  // 10
    u8 channelAlpha[4];  // 11
    u8 channelMask;  // 15
    s16 drawDistance;  // 16
    s16 updateCount;  // 18
    float posX;  // 20
    float posY;  // 24
    float posZ;  // 28
    float velY;  // 32
    float gravity;  // 36
    float heightAboveGround;  // 40
    float prevX;  // 44
    float prevY;  // 48
    float prevZ;  // 52
    s16 lowLimitY;  // 56
    s8 hopSpeed;  // 58
    u8 id;  // 59
    float speed;  // 60
    float headingDeg;  // 64
    float moveSpeedFactor;  // 68
    float timeScale;  // 72
    float animSpeed;  // 76
    float bodyTiltDeg;  // 80
    u32 animRomAddress;  // 84
    u32 carryPose;  // 88
    s16 spriteFrame;  // 92
    s16 spriteStep;  // 94
    u8 ownerSlotPlus1;  // 96
    u8 drawFlags;  // 97
    u8 faceEyeSet;  // 98
    u8 faceMouthSet;  // 99
    u8 lidTarget[2];  // 100
    u8 lidFrame[2];  // 102
    u8 blinkTimer;  // 104
    u8 expression;  // 105
    u8 restingExpression;  // 106
    u8 expressionPriority;  // 107
    u16 expressionTime;  // 108
    u8 hiddenInViews;  // 110
    u8 corpseTimer;  // 111: how long a corpse stays
    s16 headingTarget;  // 112
    s16 scriptHeading;  // 114
    s16 heading;  // 116
    u8 swimTurn;  // 118
    u8 classCounter;  // 119
    u8 turnEnable;  // 120
    u8 speedFlags;  // 121
    u8 homingWindow;  // 122
    u8 soundCodeA;  // 123
    s16 animId;  // 124
    u8 circleAngle;  // 126
    u8 sinkMode;  // 127
    u8 soundCodeB;  // 128
    u8 animRequestCooldown;  // 129
    u16 soundHandleB;  // 130
    u16 soundHandleA;  // 132
    s16 linkedPropLift;  // 134
    u16 linkedProp;  // 136
    u8 busyState;  // 138: non-zero while an action animation runs
    u8 statusTimer;  // 139
    u32 hiddenParts;  // 140
    u32 darkParts;  // 144
    u32 partBits;  // 148
    u32 tintColour;  // 152
    u8 tintMode;  // 156
    u8 tintLevel;  // 157
    u8 tintSpeed;  // 158
    u8 tintTimer;  // 159
    u8 rememberedTarget;  // 160
    u8 jumpByte;  // 161
    u8 speedPercent;  // 162
    u8 childArg;  // 163
    u8 childFlags;  // 164
    u8 liquidState;  // 165
    u8 slowTimer;  // 166
    s8 buoyancy;  // 167
    s16 playerWord;  // 168
    u8 grabSlot;  // 170: slot + 1 of the character being grabbed (0 none)
    s8 headingBias;  // 171: added (x 256) to the heading when turning to the player
    u32 animFrameCopy;  // 172
    float pitch;  // 176
    float pitchRate;  // 180
    float strokeSpeed;  // 184
    float rollDeg;  // 188
    float rootLift;  // 192
    s16 drawOffsetY;  // 196
    s16 drawOffsetTarget;  // 198
    u8 attack;  // 200
    u8 alertValue;  // 201
    s16 bodyRadius;  // 202
    s16 bodyHeight;  // 204
    s16 bodyCentreY;  // 206
    s16 bodyCentreOffset[2];  // 208
    float bodySquash;  // 212
    float bodyStretch;  // 216
    s16 radius;  // 220
    s16 height;  // 222
    s16 centreY;  // 224
    u16 zoneBits;  // 226: the low 3 bits set by the scripts
    float radiusPerHeight;  // 228
    float heightPerRadius;  // 232
    u32 flagsA;  // 236
    u32 flagsB;  // 240
    u32 ruleSound;  // 244
    u8 flyFlags;  // 248
    u8 childKeepsScale;  // 249
    u8 flightMode;  // 250
    u8 animRestartPending;  // 251
    u8 reactionTimer;  // 252
    u8 reactionStage;  // 253
    u8 animKey;  // 254
    u8 hitCooldown;  // 255
    u8 lastVictim;  // 256
    u8 reactionBrake;  // 257
    u8 lastAttacker;  // 258
    u8 hitFlags;  // 259
    s16 reactionTime;  // 260
    u8 deathReaction;  // 262
    u8 hitTimer;  // 263
    u8 slideState;  // 264
    u8 routeTarget2;  // 265: a second destination waypoint (255 none)
    u16 slideHeading;  // 266
    float attackTimer;  // 268
    float liquidSurfaceY;  // 272
    s16 zoneTopY;  // 276
    u8 spriteSize;  // 278
    u8 childMark;  // 279
    u8 relatedSlot;  // 280
    u8 guardTimer;  // 281
    u8 homingTarget;  // 282
    u8 playerNumber;  // 283
    u8 playerSetupSlot;  // 284
    u8 faceShape;  // 285
    u8 faceShapeTime;  // 286
    u8 spriteRow;  // 287
    u8 propContact;  // 288
    u8 animEventIndex;  // 289
    u8 kindDrawByte;  // 290
    u8 carrying;  // 291
    u8 carriedBy;  // 292
    u8 carryHeadingOffset;  // 293
    u8 spawnIndex;  // 294
    u8 spawnArg;  // 295
    CharacterSpawnRecord* spawnRecord;  // 296
    float rollRate;  // 300
    float scaleX;  // 304
    float scaleY;  // 308
    float baseScaleX;  // 312
    float baseScaleY;  // 316
    float scaleRate;  // 320
    s16 kindWord;  // 324
    u8 slideContact;  // 326
    u8 poseFlags;  // 327
    float pushX;  // 328
    float pushZ;  // 332
    float driftX;  // 336
    float driftZ;  // 340
    float momentumX;  // 344
    float momentumZ;  // 348
    float ceilingY;  // 352
    float floorY;  // 356
    u32 groundSurface;  // 360
    s16 groundTri[9];  // 364
    u16 groundTriIndex;  // 382
    u16 groundProp;  // 384
    s16 headPoint[3];  // 386
    s16 headTopY;  // 392
    s16 headSideA[3];  // 394
    s16 headSideB[3];  // 400
    s8 headDir[3];  // 406
    u8 idleStyle;  // 409
    s16 topPoint[3];  // 410
    void* animEvents;  // 416
    u8 lodIndex;  // 420
    u8 formIndex;  // 421
    u8 health;  // 422
    u8 attackParam;  // 423
    float lastGroundY;  // 424
    s8 moveAnimBlend;  // 428
    u8 pitchStep;  // 429
    u8 groundParamA;  // 430
    u8 groundParamB;  // 431
    void* joints;  // 432
    void* previousJoints;  // 436
    u8 lightColourA[3];  // 440
    u8 lightColourB[3];  // 443
    u8 zoneSetId;  // 446
    u8 turnRates[4];  // 447
    u8 heightParamA;  // 451
    s16 turnClampMin;  // 452
    s16 turnClampMax;  // 454
    float slowTurnValue;  // 456
    u8 animStatus;  // 460
    u8 animTurnStep;  // 461
    u8 jawOpen;  // 462
    u8 jawMode;  // 463
    u8 jawTimer;  // 464
    u8 jawAngle;  // 465
    s8 jawSideFactor;  // 466
    s8 jawRate;  // 467
    s16 swingAmount;  // 468
    u8 swingMode;  // 470
    u8 swingTimer;  // 471
    s8 swingAngle;  // 472
    s8 swingRate;  // 473
    u8 swell;  // 474
    u8 visibleWith[4];  // 475
    u8 routeTarget; // 479
    s16 routeLength; // 480
    u8 routeStart; // 482
    u8 routePrevious;  // 483: the waypoint before routeStart (255 none)
    u8* script;  // 484
    s16 scriptWait;  // 488
    u8 pathPoint;  // 490
    u8 pathEnd;  // 491
    u8 pathStart;  // 492
    u8 pathDir;  // 493
    u8 targetSlot;  // 494
    u8 moveMode;  // 495
    s16 homeY;  // 496
    u8 hoverGain;  // 498
    u8 inputLockTimer;  // 499
    u8 sightVertical;  // 500
    u8 chaseVertical;  // 501
    s8 climbRate;  // 502
    u8 heightParamB;  // 503
    u16 moveFlags;  // 504
    s16 sightCooldown;  // 506
    u8 leadDivisor;  // 508
    u8 scriptId;  // 509
    u8 scriptOnSightPlayer;  // 510
    u8 scriptOnAttack;  // 511
    u8 scriptOnSightAlert;  // 512
    u8 chaseRange;  // 513
    u8 viewCone;  // 514
    u8 followScriptId;  // 515
    u8 reactionRuleSet;  // 516
    u8 pendingScriptId;  // 517
    u8 reactionOverride;  // 518
    u8 spawnByte28;  // 519
    u8 sightRange;  // 520
    u8 arriveRadius;  // 521
    u8 watchRadius;  // 522
    u8 watchKind;  // 523
    u8 scriptOnWatch;  // 524
    u8 scriptForWatched;  // 525
    u16 moveAnim;  // 526
    u8 moveAnimRate;  // 528
    u8 walkSpeed;  // 529
    u8 runSpeed;  // 530
    u8 moveAnimRateLow;  // 531
    u8 scriptOnSharpTurn;  // 532
    u8 stompScriptId;  // 533
    u8 wallScriptId;  // 534
    s8 turnPreset;  // 535
    u8 turnAnimSpeed;  // 536
    u8 zoneIndex;  // 537
    u8 playerHitScript;  // 538
    u8 fallScriptId;  // 539
    u8 fallDepth;  // 540
    u8 circleStep;  // 541
    u8 circleRadius;  // 542
    u8 speedOverride;  // 543
    u8 watchSlot;  // 544
    u8 followSpacing;  // 545: the spacing kept by follow mode 16
    u8 extraParamA;  // 546
    u8 extraParamB;  // 547
    u32 flagsC;  // 548
    void* extraBlock;  // 552
    void* hitMesh;  // 556
    void* hitBox;  // 560
    void* hitYLimit;  // 564
    float hitRadius;  // 568
    u8 standingOn;  // 572
    u8 touching;  // 573
    u8 eyeTrackMode;  // 574
    u8 eventMark;  // 575: set to 1 by the marking actions
    u16 eyeJoint;  // 576
    s16 eyeS[2];  // 578
    s16 eyeT[2];  // 582
    u16 eyeTrackTimer;  // 586
    s8 eyeGoal[4];  // 588
    u8 soundRow;  // 592
    u8 actionState;  // 593
    s16 rootTurnValue;  // 594: the root joint's y angle of a turning animation, at the last pose
    void* formVertexBuffers[14];  // 596
    u8* formKinds;  // 652
    u8 formCount;  // 656
    u8 formListLength;  // 657
    s8 sightConeOffset;  // 658
    s8 bouncePercent;  // 659
    u32 landingSound;  // 660
    void* anim;  // 664
    void* attachedObject;  // 668
    s32 specialState;  // 672
    s32 leashRadius;  // 676
    u32 scriptPoint;  // 680
    void* sightOrigin;  // 684
    u16 holdFlags;  // 688
    u8 visibility;  // 690
    u8 renderFlags;  // 691
    u8 forcedHiddenViews;  // 692
    u8 renderMode;  // 693
    u8 drawnThisFrame;  // 694
    u8 updatedThisFrame;  // 695
    u8 movedThisFrame;  // 696
    u8 lightSetCount;  // 697
    u8 lightPicks[2];  // 698
    void* viewBuffers[4];  // 700
    void* lightState;  // 716
    u8* player;  // 720
    CharacterBrain* brain;  // 724
    void* lookState;  // 728
    u8 hudMarker;  // 732
    // Values that only the characters' messages set and read, by operation.
    u8 displayBytes[3];  // 733: set together by op 29, singly by ops 83 and 63
    u8 msgBytes[16];     // 736: CHARACTER_MSG_*
    u16 msgValues[2];    // 752: ops 104 and 137
    float lateralSpeed;  // 756
    float baseScaleZ;    // 760: the third base-scale value of op 28
    // Values that only cutscene events set, for the character code to read.
    u8 cutsceneGroups[2][2];  // 764: the override groups of events 5/22 and 5/23 (mode, value)
    s16 cutsceneWords[3];     // 768: event 5/73
    u8 cutsceneTimerOn;       // 774: event 5/38
    s8 aimPitchByte;          // 775: aim pitch in steps of 200 angle units
    u16 cutsceneTime;         // 776: event 5/38
    // Values the game modes read and set.
    u8 modeActivate;          // 778: non-zero: the game modes set the slot up again
    u8 modeTeamMark;          // 779: set to 1 for a slot with a team in the timed mode
    u8 modeSlotByte;          // 780: taken by the slot at its activation (255: none)
    u8 modeAimSlot;           // 781: the slot the game mode aims the character at
    u8 modeAction;            // 782: 4 and 5 steer the slot's own way; else the mode sends script 4
    u8 modeReset;             // 783: non-zero resets the slot's state
    u32 waitFlags;            // 784: the script wait's end conditions
    u32 scriptVar[3];         // 788: the three script variables (A, B, C)
    u32 hitRuleMask;          // 800: read by the hit rules
    float auxValue;           // 804
    u16 routeStamp;           // 808: the low half of the last route search's result
    u16 turnWindow;           // 810: heading window of a turn
};
static_assert(sizeof(Character) == CHARACTER_SIZE);
static_assert(offsetof(Character, posX) == 20);
static_assert(offsetof(Character, id) == 59);
static_assert(offsetof(Character, heading) == 116);
static_assert(offsetof(Character, flagsA) == 236);
static_assert(offsetof(Character, spawnIndex) == 294);
static_assert(offsetof(Character, spawnRecord) == 296);
static_assert(offsetof(Character, health) == 422);
static_assert(offsetof(Character, routeTarget) == 479);
static_assert(offsetof(Character, script) == 484);
static_assert(offsetof(Character, flagsC) == 548);
static_assert(offsetof(Character, brain) == 724);
static_assert(offsetof(Character, hudMarker) == 732);
static_assert(offsetof(Character, cutsceneWords) == 768);
static_assert(offsetof(Character, modeActivate) == 778);
static_assert(offsetof(Character, zoneBits) == 226);
static_assert(offsetof(Character, scriptVar) == 788);
static_assert(offsetof(Character, turnWindow) == 810);
static_assert(offsetof(Character, rootTurnValue) == 594);

// Whether an effect's remembered character has gone: no record, a free slot,
// or another character in the slot (its id byte changed).
inline bool character_isGone(const Character* ch, u8 id) {
    return ch == nullptr || ch->classId == 0 || ch->id != id;
}

extern Character characters[CHARACTER_SLOTS];
// The Character being updated (slot 0's outside the update pass) and its slot.
extern Character* character_current;
extern s32 character_currentSlot;
// Slot + 1 of the Character the update pass is moving, 0 outside the pass.
extern u8 character_updatingSlot;
// The number of human players (1 to 4): slots below it are player slots.
extern s8 playerCount;
// The level's spawn records and their count; records below the first level
// record are the fixed ones (the players' first).
extern CharacterSpawnRecord* character_spawnRecords;
extern u8 character_spawnRecordCount;
extern u8 character_firstLevelRecord;
// Per spawn record: the respawn state (SPAWN_STATE_*) and the respawn timer in ticks.
extern u8* character_spawnStates;
extern u16* character_spawnTimers;
// The frame factor of the character being updated, and x 100 truncated.
extern float character_frameFactor;
extern u16 character_frameFactor100;
extern u32 character_frameCounter;
extern u8 character_frameParity;

static inline s32 character_slotOf(const Character* ch) { return (s32)(ch - characters); }

// Makes a character the current one for the length of a scope and puts the
// previous one back when the scope ends, on every way out. The one-argument
// form sets and restores character_current only; the two-argument form also
// the slot; the empty form sets nothing and restores both (for a loop that
// sets them itself).
class CharacterScope {
public:
    CharacterScope() : savedCurrent_(character_current), savedSlot_(character_currentSlot), restoresSlot_(true) {}
    explicit CharacterScope(Character* ch)
        : savedCurrent_(character_current), savedSlot_(character_currentSlot), restoresSlot_(false) {
        character_current = ch;
    }
    CharacterScope(Character* ch, s32 slot)
        : savedCurrent_(character_current), savedSlot_(character_currentSlot), restoresSlot_(true) {
        character_current = ch;
        character_currentSlot = slot;
    }
    ~CharacterScope() {
        character_current = savedCurrent_;
        if (restoresSlot_) character_currentSlot = savedSlot_;
    }
    CharacterScope(const CharacterScope&) = delete;
    CharacterScope& operator=(const CharacterScope&) = delete;

private:
    Character* savedCurrent_;
    s32 savedSlot_;
    bool restoresSlot_;
};
