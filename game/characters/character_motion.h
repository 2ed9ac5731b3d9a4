// Moving characters: the frame-rate aware motion helpers (speed ramps,
// gravity, landing, keeping characters out of each other, distances and
// angles) and the pose update that moves a character once per update pass
// (horizontal motion, gravity, zones, the ground and the walls).
#pragma once

#include "game/characters/character.h"
#include "port.h"

// Written by the push-apart pass: the slots touched (bit = slot; also the
// pose update's "bumped" mask, cleared at the start of each pose update),
// the slot of the last touched character that pushes hard, and slot + 100 of
// a touched character that one may stand on (0 none).
extern u32 character_bumpedThisPass;
extern u8 character_hardPusher;
extern u8 character_standOnSlot;
// Per slot: update passes in a row that the character stood still (up to 250).
extern u8 character_idleCounters[CHARACTER_SLOTS];

// ---- Motion helpers ----

void character_approachSpeed(Character* ch, float turnAngle, float target, float accel, float brake);
void character_applyGravity(Character* ch);
void character_setGroundHeight(Character* ch, float groundY);
// The level's step height: 150 on maps 50 and 51, 85 in multiplayer, else 50.
void character_setStepHeight(s32 map);
void character_pushApart(Character* ch, s32 slot);
void character_pushOut(Character* ch, Character* other, s32 slot, float dx, float dy, float dz, float distanceSq,
                       float radiusSum);
struct PadInput;
// The stick's deflection: sqrt(x^2 + y^2) x 0.6 of its signed bytes, at most 35.
float character_stickMagnitude(const PadInput* pad);
// The 16-bit angle of the ground-plane vector (x, z). A character's step
// along heading h is (cos h, -sin h) (math_polarOffset), so the heading that
// leads from a point toward another (dx, dz) away is the angle of (dx, -dz);
// a stick's (x, y) reads the same way, y pointing away from the viewer.
u16 math_angleOfVector(float x, float z);
float math_distanceXZ(const Character* a, const Character* b);
float math_distance3(const Character* a, const Character* b);
// Turns (u, v) (scaled unless scale is 1) by headingDeg - 90: returns x, stores z.
float math_offsetByHeading(float* zOut, float headingDeg, float u, float v, float scale);
// The liquid current along the path of spawn record `route`: from the path
// point nearest the character toward the next one (nothing on a path of fewer
// than two points, or near its first or last point).
void character_driftAlongRoute(Character* ch, s32 route);

// ---- Pose update ----

void character_updatePose(Character* ch);
void character_integrateMotion(Character* ch);
void character_updateGround(Character* ch, float previousY);
void character_keepInZones(Character* ch, s32 zoneSetId);
// Buoyancy b (a fraction; above 0.5 the character rises) against the liquid
// surface; factor is not used by the float rules.
void character_floatOnLiquid(Character* ch, float buoyancy, float factor);
// The liquid currents of the maps that have them.
void character_applyLiquidCurrent(Character* ch);
// Moves the drift offset by `rate` toward half a vector of `length` along angle.
void character_pushByCurrent(Character* ch, s32 angle, float length, float rate);
// Puts a character farther than leashRadius x 8 from the first point of its
// path back on that sphere.
void character_leashToHome(Character* ch);
// The liquid surface height of the character in the pose update before the
// update probed it again (set by character_updatePose).
extern float character_surfaceBeforePose;
// Moves a character with the liquid surface it floats in, by the surface's
// move since character_surfaceBeforePose (moves above 30 are not followed).
void character_rideSurface(Character* ch);
// The offset (x, y, z in out[0..2]) of half a vector of the given length
// along a 16-bit heading, tilted by a pitch in degrees.
void math_polarOffset(float* out, s32 heading, float pitch, float length);
// Turns heading toward a 16-bit angle at the rate byte (and the fine rate);
// returns the difference left before the turn >> 8 (0 to 127).
s32 character_turnTowards(Character* ch, s32 turnRate, s32 angle);
// Moves (x, z) toward the target by speed x the frame factor on each axis,
// never past it.
void math_approachPoint2(float* x, float* z, float targetX, float targetZ, float speed);
// Script command 120, case 3: landing on another character (left out: its
// steps are not known).
void character_landOn(Character* ch, Character* other);
