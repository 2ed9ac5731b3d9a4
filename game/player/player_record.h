// The player record: one per player (2464 bytes), above all the player's
// camera. The mode state with its 21-slot stack comes first, then the
// positions, angles and field of view, then the working values of the camera
// modes (aim, follow, camera commands, occlusion), the view's sequence-track
// and wobble values, and last the values the message handlers set. The spare
// ranges are free room for fields still to come.
#pragma once

#include <cstddef>

#include "game/player/player_state.h"
#include "port.h"

struct Character;
struct Placement;

enum : u32 {
    CAMERA_HELD = 0x40000,  // modeMask: the held view
    CAMERA_MENU = 0x80000,  // modeMask: the front end's menu view
};

enum : s32 {
    PLAYER_MODE_STACK = 21,  // saved copies of each mode value
    PLAYER_STACK_MESSAGE_SLOT = 17,  // the slot the players' message system pushes into
};

struct Player {
    s16 modeNumber[1 + PLAYER_MODE_STACK];      // 0
    u32 modeMask[1 + PLAYER_MODE_STACK];        // 44: the movement state mask
    u32 cameraFlags[1 + PLAYER_MODE_STACK];     // 132: the second state word
    u32 modeParam[1 + PLAYER_MODE_STACK];       // 220
    u32 modeOption[1 + PLAYER_MODE_STACK];      // 308
    s16 profile[1 + PLAYER_MODE_STACK];         // 396
    s16 allowedProfiles[1 + PLAYER_MODE_STACK]; // 440
    s16 slotInUse[PLAYER_MODE_STACK];           // 484
    u16 pad526;                                 // 526
    s32 gainOverride;                           // 528
    u8 firstFrames;                             // 532
    u8 playerNumber;                            // 533
    u8 behaviourState;                          // 534
    u8 pad535;                                  // 535
    u32 turnFlags;                              // 536
    float scaleFactors[2];                      // 540
    float collisionEase;                        // 548
    s16 startPointIndex;                        // 552
    u16 pad554;                                 // 554
    float subjectPosition[3];                   // 556
    float subjectPrevious[3];                   // 568
    float target[3];                            // 580: the player's position
    float targetPrevious[3];                    // 592
    float targetSaved[3];                       // 604
    float eyeSaved[3];                          // 616
    float eye[3];                               // 628: the listener position
    float eyePrevious[3];                       // 640
    float eyeSweepStart[3];                     // 652
    float height;                               // 664
    float heightLimit;                          // 668
    float referenceHeight;                      // 672: the ground height
    float referencePrevious;                    // 676
    float floorUnderEye;                        // 680
    float waterLevel;                           // 684
    float distance;                             // 688
    float currentDistance;                      // 692
    u16 newButtons;                             // 696
    u16 pad698;                                 // 698
    u16* input;                                 // 700
    float yaw;                                  // 704
    float yawOffset;                            // 708
    float yawOverride;                          // 712
    float pitch;                                // 716
    float viewAngles[3];                        // 720: roll, pitch and yaw in radians
    float viewDirection[3];                     // 732
    s16 characterSlot;                          // 744
    u16 pad746;                                 // 746
    Character* character;                       // 748
    void* behaviour;                            // 752
    u8 collided;                                // 756
    u8 pad757[3];                               // 757
    float savedDistance;                        // 760
    float savedHeight;                          // 764
    float fovH;                                 // 768
    float fovV;                                 // 772
    float fovTargetH;                           // 776
    float fovTargetV;                           // 780
    float frameTime;                            // 784
    // Set-up values, angles and the counters of the camera modes.
    float screenRowHigh;                        // 788: screen height x 60 / 216
    float screenRowLow;                         // 792: screen height x 40 / 216
    float yawOverrideBlend;                     // 796: 0..1: how far the yaw override has blended back; 1.0 at set-up
    float viewRange;                            // 800: the level descriptor's view range
    float followFactor;                         // 804: how much of the subject's motion the target follows
    float relativeYaw;                          // 808: the Character's heading relative to the camera, 0..360
    float roll;                                 // 812: the view roll in degrees
    float rollTarget;                           // 816
    float rollSpeed;                            // 820
    s16 swimWait;                               // 824: 1 at set-up
    s16 occlusionCountdown;                     // 826: frames the depth-row test is skipped
    s16 occlusionWait;                          // 828: frames the target may stay hidden, 60 when clear
    s16 headingTriggerCountdown;                // 830
    s16 aimPhase;                               // 832: 0 none, 1 entering, 2 active, 3 leaving
    s16 aimTimer;                               // 834: ticks
    s16 aimWait;                                // 836
    s16 modeWait;                               // 838
    s16 profileWait;                            // 840: ticks
    s16 turnWait;                               // 842
    s16 pushInTimer;                            // 844
    s16 startCameraIndex;                       // 846: the start-point camera block
    float startCameraValue;                     // 848: -1.0 at set-up
    float startCameraRate;                      // 852: 1/90 at set-up
    float pitchOverride;                        // 856: 999.0 = none
    float restoreYaw;                           // 860: the yaw taken when the camera is restored
    float springGoal;                           // 864: 50.0 at set-up
    float turnSpeed;                            // 868: the C-button turn, degrees per frame-factor unit
    s32 turnDirection;                          // 872: -1 CL, +1 CR
    float tiltPitch;                            // 876
    float tiltPitchSpeed;                       // 880
    float tiltYawOffset;                        // 884
    float tiltYawOffsetSpeed;                   // 888
    float swayPhase;                            // 892
    float viewYaw;                              // 896: the view yaw in degrees (the yaw less the tilt yaw offset), 0..360
    float swayValue;                            // 900
    float viewPitch;                            // 904: the view pitch in degrees
    float followRate;                           // 908
    float followRateSpeed;                      // 912
    float yawSpeed;                             // 916
    // The offsets the view matrix adds to the final eye and target.
    float aimPitchValue;                        // 920: raises the final eye and target
    float aimPitchValueTarget;                  // 924
    float viewYawRadians;                       // 928: the view yaw in radians: the sprites turn by it
    float aimPitchValueSpeed;                   // 932
    float aimOffset;                            // 936: moves the final eye and target sideways
    float aimOffsetTarget;                      // 940
    float aimOffsetSpeed;                       // 944
    float sideOffsets[2];                       // 948: two more sideways offsets
    float sideOffsetSpeeds[2];                  // 956
    float viewPitchOffset;                      // 964: the bob of a swimming or riding Character
    float viewPitchOffsetSpeed;                 // 968
    float rollOffset;                           // 972
    float startPitchOffset;                     // 976
    // The aim camera.
    float aimYaw;                               // 980
    float aimYawTarget;                         // 984
    float aimYawSpeed;                          // 988
    float aimPitch;                             // 992
    float aimPitchTarget;                       // 996
    float aimPitchSpeed;                        // 1000
    float aimRollTarget;                        // 1004
    float aimDistance;                          // 1008
    float aimHeight;                            // 1012
    float aimSavedYaw;                          // 1016
    float aimSavedDistance;                     // 1020
    float aimSavedHeight;                       // 1024
    u32 aimSavedOption;                         // 1028
    float aimSavedReference;                    // 1032
    float aimPitchLimits[2];                    // 1036
    float aimFov[2];                            // 1044
    float aimEntryFactor;                       // 1052
    float aimEntryDirection;                    // 1056
    u8 screenEffectsStarted;                    // 1060
    u8 subjectMoved;                            // 1061
    u8 settled;                                 // 1062
    u8 hidden;                                  // 1063: the depth-row test lost the target
    // The depth-row occlusion test.
    u16 depthRow;                               // 1064
    u8 depthRowValid;                           // 1066
    u8 blendActive;                             // 1067
    u16* rowBuffer;                             // 1068: one screen row of depth values
    float scanWidths[2];                        // 1072: the eased left and right scan widths
    float turnAmount;                           // 1080
    // The follow camera.
    s16 secondSubject;                          // 1084: slot + 1 of the second subject Character, 0 none
    s16 centreTicks;                            // 1086: ticks CD has been held
    s16 centreWindow;                           // 1088
    s16 spinDirection;                          // 1090
    float targetYSpeed;                         // 1092
    float eyeSpeed[3];                          // 1096
    float eyeLimits[2];                         // 1108
    float eyeLimitSpeeds[2];                    // 1116
    float profileSpring[2];                     // 1124: the profile-change spring constants
    float heightSpeed;                          // 1132
    // The camera command: the copy of its zone and its working values.
    u8 commandKind;                             // 1136
    u8 newCommand;                              // 1137
    u8 commandActive;                           // 1138
    u8 commandTaken;                            // 1139
    s16 commandId;                              // 1140: 12-bit zone id
    s16 lastCommandId;                          // 1142
    u32 commandSetup;                           // 1144
    u32 commandParamA;                          // 1148
    u32 commandParamB;                          // 1152
    s16 commandPoints[6];                       // 1156
    u32 commandWords[4];                        // 1168
    const Placement* commandPlacement;          // 1184: the camera zone of the command
    Character* commandCharacter;                // 1188: the Character of kinds 10 and 14
    float commandPoint[3];                      // 1192
    float commandPivot[3];                      // 1204
    float commandOffset;                        // 1216
    float commandHeightMin;                     // 1220
    float commandHeightMax;                     // 1224
    float commandHeightThird;                   // 1228
    float commandDistanceCap;                   // 1232
    float commandRate;                          // 1236
    float commandEased[3];                      // 1240
    float subjectBlend;                         // 1252
    float subjectBlendFrom[3];                  // 1256
    float railSprings[11];                      // 1268
    s32 repostZone;                             // 1312
    u8 repostFlag;                              // 1316
    u8 state42Posted;                           // 1317
    u8 pad1318[2];                              // 1318
    float orbitOffset[3];                       // 1320
    s32 orbitQuadrant;                          // 1332
    float orbitHeight;                          // 1336
    float orbitRates[2];                        // 1340
    float orbitRateSpeeds[2];                   // 1348
    float pointRoll;                            // 1356
    float fovSprings[4];                        // 1360
    // The saved look state of a held camera and the blend back after a restore.
    u32 zoneCameraWords[2];                     // 1376
    s16 blendBackTime;                          // 1384
    s16 blendLength;                            // 1386
    float blendBackYaw;                         // 1388: 999.0 = the Character's heading - 180
    float blendLeft;                            // 1392
    float blendDistance;                        // 1396
    float blendHeight;                          // 1400
    float blendYaw;                             // 1404
    float blendEye[3];                          // 1408
    float blendTarget[3];                       // 1420
    float fovScale;                             // 1432: the field-of-view scale a cutscene camera gives
    u8 spare1436[84];                           // 1436: free: later fields are carved from here
    u32 colourFlags;                            // 1520: bit 0 pulses the view colours
    u8 spare1524[684];                          // 1524: free: later fields are carved from here
    float lookRates[2];                         // 2208: the yaw spring of a multiplayer look (stiffness, damping)
    float lookRateSpeeds[2];                    // 2216
    u8 drawOrder;                               // 2224: bit 0: the world's object pass A is drawn before the second prop pass
    u8 aimRHeld;                                // 2225: R as held before the aim entry took it from the button words
    u8 pad2226[2];                              // 2226
    float clipSign;                             // 2228: the clip sign value
    u8 extraDrawing;                            // 2232: with cameraFlags bit 3: the player-specific extra drawing runs
    u8 pad2233[3];                              // 2233
    u8 spare2236[92];                           // 2236: free
    // The view's sequence-track accumulators (rotation roll, pitch, yaw, then
    // translation) and the timed pending event that plays a track.
    float trackAccumulators[6];                 // 2328
    u8 pendingEventState;                       // 2352: 0 idle, 1 just started, 2 playing
    u8 pendingEventTicks;                       // 2353: retraces played
    u16 pad2354;                                // 2354
    u32 pendingEventValue;                      // 2356: the track played
    // The view wobble: phase (radians), amplitude and the amplitude's spring speed.
    float wobblePhase;                          // 2360
    float wobbleAmplitude;                      // 2364
    float wobbleSpeed;                          // 2368
    u32 stateFlags;                             // 2372: bit 0x40000 the eye is in a view zone of sub-kind 0
    s16 lastZone;                               // 2376: the last player zone that held the Character
    u16 pad2378;                                // 2378
    // A point the player is drawn toward, published by the attractor zones.
    float attractorRadius;                      // 2380
    float attractor[3];                         // 2384
    u8 attractorActive;                         // 2396
    u8 attractorValue;                          // 2397
    u16 pad2398;                                // 2398
    // The values the players' message system sets.
    float lookTarget[3];                        // 2400
    float viewLimits[3];                        // 2412
    float speedPairs[2][2];                     // 2424
    s16 values16[2];                            // 2440
    u32 word32;                                 // 2444
    float value23;                              // 2448
    float clipDistance;                         // 2452
    float scaleDefaults[2];                     // 2456
};
static_assert(sizeof(Player) == PLAYER_RECORD_SIZE);
static_assert(offsetof(Player, cameraFlags) == 132);
static_assert(offsetof(Player, slotInUse) == 484);
static_assert(offsetof(Player, scaleFactors) == 540);
static_assert(offsetof(Player, target) == 580);
static_assert(offsetof(Player, eye) == 628);
static_assert(offsetof(Player, input) == 700);
static_assert(offsetof(Player, character) == 748);
static_assert(offsetof(Player, frameTime) == 784);
static_assert(offsetof(Player, viewYaw) == 896);
static_assert(offsetof(Player, viewPitch) == 904);
static_assert(offsetof(Player, viewYawRadians) == PLAYER_VIEW_ANGLE);
static_assert(offsetof(Player, rowBuffer) == 1068);
static_assert(offsetof(Player, commandKind) == 1136);
static_assert(offsetof(Player, blendTarget) == 1420);
static_assert(offsetof(Player, colourFlags) == PLAYER_COLOUR_FLAGS);
static_assert(offsetof(Player, drawOrder) == 2224);
static_assert(offsetof(Player, aimRHeld) == 2225);
static_assert(offsetof(Player, extraDrawing) == 2232);
static_assert(offsetof(Player, trackAccumulators) == 2328);
static_assert(offsetof(Player, pendingEventValue) == 2356);
static_assert(offsetof(Player, wobbleSpeed) == 2368);
static_assert(offsetof(Player, stateFlags) == 2372);
static_assert(offsetof(Player, attractor) == 2384);
static_assert(offsetof(Player, lookTarget) == 2400);

static inline Player* player_get(s32 n) { return (Player*)player_record(n); }
