// Small services that effect modules all over the game call: flash lights,
// the attacks effects deal, view shakes and rumbles for every player, model
// particles ejected from a joint, the preset ring burst and the aim line's
// meeting with a plane. None owns an object kind.
#pragma once

#include "game/core/math_vec.h"
#include "port.h"

struct Character;

void fxutil_jointPoint(Character* ch, Vec3f* out, const Vec3f* offset, s32 joint, float height);
void fxutil_flashLightA(const Vec3f* position, s32 ownerTag, s32 list);
void fxutil_flashLightB(const Vec3f* position, s32 ownerTag, s32 list);
void fxutil_attackAtMidpoint(Character* ch, const Vec3f* a, const Vec3f* b, s32 attack);
// direction: null for none; sizeCharacter raises the source point without one.
void fxutil_attackAtPoint(const Vec3f* position, const Vec3f* direction, Character* ch, Character* sizeCharacter,
                          s32 attackA, s32 attackB, s32 mode);
void fxutil_attackToward(const Vec3f* position, const Vec3f* direction, Character* ch, s32 ignored, s32 attack);
// The 16-bit heading of a direction: atan2(x, z) in 65536ths of a turn, less a
// quarter turn, bit 0 set.
s32 fxutil_headingOf(const Vec3f* direction);
void fxutil_ejectModelParticle(const Vec3f* position, const Vec3f* direction, const void* jointMatrix,
                               Character* lightOwner, float size, s32 ownerTag, s32 list);
void fxutil_modelParticlesAlongBone(Character* ch, const Vec3f* offsetA, const Vec3f* offsetB, s32 joint, float size,
                                    s32 ownerTag, s32 list);
void fxutil_stopTasksOfObject(Character* record);
// a, b: the shake's owner tag and list; c, d, e: its near distance, width and
// 1 / width.
void fxutil_shakeAllViews(const Vec3f* position, s32 preset, s32 ownerTag, s32 list, float nearDistance, float width,
                          float inverseWidth);
// One random timer for every player; the request's hook weakens it with the
// player's distance from the position.
void fxutil_rumbleAllPlayers(const Vec3f* position, s32 minimum, s32 range, s32 ownerTag, s32 list,
                             float nearDistance, float width, float inverseWidth);
void fxutil_presetRingBurst(const Vec3f* position, s32 ownerTag, s32 list);
void fxutil_flashRingBurst(const Vec3f* position, s32 ownerTag, s32 list);
// Where the character's aim line meets the plane through point (overridePoint
// when given) with normal (a x b) x c. Both references null when the character
// does not aim; a line parallel to the plane gives the line's origin.
void fxutil_aimLinePoint(Character* ch, const Vec3f* point, const Vec3f* a, const Vec3f* b, const Vec3f* c, Vec3f* out,
                         Vec3f* outDirection, Vec3f** outPointRef, Vec3f** outDirectionRef,
                         const Vec3f* overridePoint);
// The behaviour record's shots left (when positive) lowered by one and its
// shots fired raised by one.
void fxutil_countShot(Character* ch);
// The muzzle: the offset through joint matrix joint; without joint matrices
// a point beside the character's aim. aimOut (may be null) gets the
// 1000-unit aim direction. a and b are not read.
void fxutil_muzzlePoint(Character* ch, Vec3f* out, Vec3f* aimOut, s32 a, float b, const Vec3f* offset, s32 joint);
// The weapon's muzzle: an offset on a joint.
struct FxWeaponMuzzle {
    Vec3f offset;
    s32 joint;
};
// Points the behaviour record's target 9999 units along the aim line, casts
// the segment from the muzzle toward it into the record's shot hit and alerts
// the character hit. Nothing without a behaviour record or an aim line.
void fxutil_aimAtTarget(Character* ch, const FxWeaponMuzzle* weapon);
// Sends the message to the objects of three kinds (which kinds is game data
// the port does not hold: nothing is sent).
void fx_broadcastToKinds(void* block, s32 message);
// The ground ring under joint 13 (side 0) or 17 (side 1): game data the
// port does not hold, nothing is made.
void fxutil_jointGroundRing(Character* ch, s32 side);
