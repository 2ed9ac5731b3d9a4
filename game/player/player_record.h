// The player record: one per player (2464 bytes), above all the player's
// camera. The leading fields are laid out in the record's own order; the
// working values of the camera modes follow them. The message handlers' own
// values sit in the record's last 64 bytes.
#pragma once

#include <cstddef>

#include "game/player/player_state.h"
#include "port.h"

struct Character;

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
    u8 working[2328 - 788];                     // 788: the camera modes' working values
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
static_assert(offsetof(Player, trackAccumulators) == 2328);
static_assert(offsetof(Player, pendingEventValue) == 2356);
static_assert(offsetof(Player, wobbleSpeed) == 2368);
static_assert(offsetof(Player, stateFlags) == 2372);
static_assert(offsetof(Player, attractor) == 2384);
static_assert(offsetof(Player, lookTarget) == 2400);

static inline Player* player_get(s32 n) { return (Player*)player_record(n); }
