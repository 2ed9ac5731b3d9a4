// The follow camera: the target on the followed character, the yaw of the
// follow modes, the eye at the profile's distance and height behind the yaw,
// kept out of walls and off the floor.
//
// Yaw convention (the one of the view angles): the yaw is the direction from
// the eye to the target, 0 along +z and 90 along +x; the eye lies `distance`
// back from the target against it (x -= sin yaw, z -= cos yaw).
#pragma once

#include "game/player/player_record.h"
#include "port.h"

enum : s32 {
    CAMERA_PROFILE_ROWS = 5,  // four profiles and the zero row that profile 0 reads
    TILT_ROWS = 2,
    TILT_COLUMNS = 5,
};

struct CameraProfile {
    float distance;
    float height;
};
extern const CameraProfile cameraProfiles[CAMERA_PROFILE_ROWS];
// Per modeOption: pitch per 90 degrees of relative yaw, yaw offset per 90
// degrees, the speed pitch factor, the speed yaw-offset factor, a fixed pitch.
extern const float tiltRows[TILT_ROWS][TILT_COLUMNS];

void player_applyCameraProfile(Player* player);
void player_cycleProfile(Player* player);
void player_updateSubject(Player* player);
void player_followFree(Player* player);
void player_followBehind(Player* player, float yawOffset);
void player_followWatch(Player* player);
void player_followPoint(Player* player);
void player_placeEye(Player* player);
void player_updateEyeHeight(Player* player);
void player_updateReference(Player* player);
void player_collideEye(Player* player);

// The C-button turn of the eye about the subject.
void player_readTurnButtons(Player* player);
void player_turnByButtons(Player* player);
// An eye too close to the target turns the yaw away by an override that
// blends back to the yaw.
void player_turnAwayWhenClose(Player* player);
void player_blendYawOverride(Player* player);
// The sway of the eye and target (menu view and the record's sway bit).
void player_updateSway(Player* player);
// The countdown that makes the camera follow the Character's heading in the
// states that steer by it.
void player_updateHeadingTrigger(Player* player);
// The second subject Character (slot; 0 clears it).
void player_setSecondSubject(Player* player, s32 slot);
// The Character's heading relative to the direction the camera looks (0..360).
void player_updateRelativeYaw(Player* player);
// The tilt of the view with the Character's turn and speed; with output
// pointers (pitch, yaw offset) it only computes.
void player_updateTilt(Player* player, float* pitchOut, float* yawOffsetOut);
// floorUnderEye from the floor found under the eye (kept when none is found).
void player_findFloorUnderEye(Player* player);
// Whether the followed Character rides (the look block's riding byte).
s32 player_characterRides(const Player* player);
// The field-of-view step of a cutscene camera command.
void player_stepFov(Player* player);

// A round obstacle the eye keeps out of, set by the level for one frame.
struct CameraPillar {
    float x, z;
    float radius;
    u8 active;
    u8 pad[3];
};
extern CameraPillar player_pillar;
// How far the last pillar step moved the eye.
extern float player_pillarMoved;
// The eye is put back onto the pillar's circle; the record is used once.
void player_avoidPillar(Player* player);

// The horizontal unit offset of the eye from the target for a yaw (degrees).
void player_yawDirection(float yaw, float* dx, float* dz);
// The yaw (0..360) of the eye's place seen from the target.
float player_yawOfEye(const float* eye, const float* target);
// A spring of the camera with the record's frame time; on a first frame the
// value jumps to its goal and its speed is cleared.
void player_spring(const Player* player, float* value, float* speed, float goal, float k, float c);
void player_springAngle(const Player* player, float* value, float* speed, float goal, float k, float c);
