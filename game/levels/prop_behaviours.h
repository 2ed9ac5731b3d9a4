// The per-frame behaviours of the prop kinds, by family. Each update is
// called with its prop by the update pass; each keeps its state in the prop
// (see prop_fields.h for the fields).
#pragma once

#include "game/core/prop.h"
#include "port.h"

struct Character;

// Hinged doors, flaps and spring swings (prop_doors.cpp).
enum : s32 {
    DOOR_SOUND_ROWS = 16,
    DOOR_GROUP_MAX = 4,
    DOOR_TYPE_SWING = 0,
    DOOR_TYPE_SLIDING = 1,   // also the trapdoor
    DOOR_TYPE_HELD = 3,
};
// Per row: open start, close start, rest open, rest closed, second sound and
// its parameter; 0 none (-1 also none for the rest sounds).
enum : s32 {
    DOOR_SOUND_OPEN = 0,
    DOOR_SOUND_CLOSE = 1,
    DOOR_SOUND_REST_OPEN = 2,
    DOOR_SOUND_REST_CLOSED = 3,
    DOOR_SOUND_SECOND = 4,
    DOOR_SOUND_SECOND_PARAM = 5,
};
extern const s16 DoorSoundTable[DOOR_SOUND_ROWS][6];
struct DoorGroupEntry {
    Prop* prop;
    s32 group;
};
struct DoorGroupList {
    DoorGroupEntry entries[DOOR_GROUP_MAX];
    s32 count;
};
extern DoorGroupList prop_doorGroups;

// A row of the door sound table, or null for a row past it.
const s16* prop_doorSounds(s32 row);
void prop_resetDoorGroups();
void prop_syncDoorGroup(Prop* prop, s32 type);
void prop_swingDoorStep(Prop* prop, s32 type);
void prop_updateSwingDoor(Prop* prop);
void prop_updateHeldSwingDoor(Prop* prop);
void prop_updateTrapdoor(Prop* prop);
void prop_swingLid(Prop* prop);
float prop_springToAngle(Prop* prop, float angle);
float prop_bounceToAngle(Prop* prop, float angle);
void prop_updateBounceX(Prop* prop);   // kind 23
void prop_updateSpringX(Prop* prop);   // kind 42
void prop_updateSpringZ(Prop* prop);   // kind 77
void prop_updateSpringY(Prop* prop);   // kind 79
void prop_updateLeaningPost(Prop* prop);
void prop_updateTriggerPair(Prop* prop);
void prop_updateFlap(Prop* prop);
void prop_updateOpener(Prop* prop);

// Sliding doors, plates and split doors (prop_plates.cpp).
void prop_updateSlidingDoor(Prop* prop);
void prop_updatePressurePlate(Prop* prop);
void prop_updateAxisSlider(Prop* prop);
void prop_updateSplitDoor(Prop* prop);
void prop_updateSinkingPlate(Prop* prop);

// Platforms, lifts and movers (prop_movers.cpp).
void prop_updateSinkPad(Prop* prop);
void prop_updateCrumblePlatform(Prop* prop);
void prop_updateVertexLift(Prop* prop);
void prop_updateStepPlatform(Prop* prop);
void prop_updateLevelLift(Prop* prop);
void prop_moveToTarget(Prop* prop);
void prop_updateStompMover(Prop* prop);
void prop_updateFloater(Prop* prop);
void prop_updateGlide(Prop* prop);
void prop_updateRiser(Prop* prop);
void prop_updateVerticalMover(Prop* prop);
void prop_updateHorizontalMover(Prop* prop);

// Spinners, swings, bobbers and the clock (prop_spinners.cpp).
void prop_updateSpinY(Prop* prop);
void prop_updateSpinX(Prop* prop);
void prop_updateSpinZ(Prop* prop);
void prop_updateGearA(Prop* prop);
void prop_updateGearB(Prop* prop);
void prop_updateGearScroll(Prop* prop);  // kind 32: a texture scroll geared to the fourth prop
void prop_updateSpinRamp(Prop* prop);
void prop_updateSweep(Prop* prop);
void prop_updatePendulum(Prop* prop);
void prop_updateClock(Prop* prop);
void prop_updateBuoy(Prop* prop);
void prop_updateBobTilt(Prop* prop);
void prop_bobLift(Prop* prop);
void prop_updateBobAnimated(Prop* prop);  // kind 41: kind 33 with texture frames
void prop_updateSway(Prop* prop);
void prop_updateGauge(Prop* prop);
void prop_updateSeesaw(Prop* prop);
void prop_touchSeesaw(Prop* prop, Character* ch);

// Pickups, fades and lamps (prop_pickups.cpp).
void prop_updateHealthPickup(Prop* prop);
void prop_updateCollectible(Prop* prop);
void prop_updateTimedFade(Prop* prop);
void prop_updateSlotAlpha(Prop* prop);
void prop_updateDistanceFade(Prop* prop);
void prop_updatePlayerDepthToggle(Prop* prop);
void prop_updateLamp(Prop* prop);
void prop_pickupSound(Prop* prop, Character* ch);

// Sound-making props (prop_sounders.cpp).
void prop_updateSoundWheel(Prop* prop, s32 forwardOnly, s32 sound, s32 pitchBase);
s32 prop_listenerPush(s32 x, s32 z, s32 work, Character* ch);
void prop_updateAmbientWheel(Prop* prop);
void prop_updateCrank(Prop* prop);
void prop_updateSlidingSounder(Prop* prop);
