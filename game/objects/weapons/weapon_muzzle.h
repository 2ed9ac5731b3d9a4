// The muzzle sets of the weapon-fire family (local offsets on a joint) and the
// small pieces every member shares: the shot record, the side muzzle, smoke
// jets, casings, lights and rumbles.
#pragma once

#include "game/core/math_vec.h"
#include "game/objects/weapons/weapon_fire.h"
#include "port.h"

struct Character;
struct FxSprite;
struct ParticleTemplate;

// The arguments of shot_fire that a member chooses (pre-advance, preset hit
// and extra bytes are always 0, none and 0).
struct WeaponShot {
    Vec3f muzzle;
    const Vec3f* direction;
    const Vec3f* aimOrigin;
    const Vec3f* aimDirection;
    float speed, inverseSpeed, halfWidth, length, maxTime;
    Character* shooter;
    u8 aimDirectionIsUnit, alpha, traceNow, hitsCharacters, preciseTest, flybyChance, notifyProp, runEndHandler;
    s8 endHandler, characterFilter;
    u8 viewMask;
    s32 attackCode;
};
// The values of weapon_fireFromJoints' shot, no random draw made.
void weapon_shotDefaults(WeaponShot* s, Character* shooter);
FxSprite* weapon_shoot(const WeaponShot* s, s32 ownerTag, s32 list);

// A muzzle in world space with its casing.
struct WeaponMuzzle {
    Vec3f muzzle, barrelEnd, casingOrigin, casingDirection;
};
// A smoke jet along two local points of a joint.
struct WeaponSmoke {
    s32 count;
    float speed, sizeA, sizeB;
    s32 alpha;
    s32 viewMask = 255;
};

struct WeaponHandSet {
    Vec3f muzzle, barrelEnd, casingOrigin, casingAim, rear;
};
struct WeaponLauncherSet {
    Vec3f muzzle, smokeEnd;
};
// hand barrel: muzzle, barrel end, casing origin, casing aim.
extern const Vec3f WeaponHandBarrel[4];
extern const Vec3f WeaponLongBarrel[2];
// rifle: muzzle, barrel end, rear point.
extern const Vec3f WeaponRifle[3];
extern const WeaponHandSet WeaponTwoHands[2];
extern const Vec3f WeaponLauncherAim[2];
extern const WeaponLauncherSet WeaponLauncher[2];
extern const Vec3f WeaponBlast[3];
// attachment 130: muzzle, light point, casing origin, casing aim.
extern const Vec3f WeaponAttachment130[4];

const void* weapon_jointMatrix(const Character* ch, s32 joint);
void weapon_jointPoint(const Character* ch, s32 joint, const Vec3f* local, Vec3f* out);
s32 weapon_handJoint(s32 hand);
s32 weapon_launcherJoint(s32 hand);
void weapon_handBarrel(const Character* ch, WeaponMuzzle* m);
// The two-hands set of a hand (through the joints the attachment names when
// attachment is not -1); false when the points cannot be computed.
bool weapon_twoHands(Character* ch, s32 hand, s32 attachment, WeaponMuzzle* m, Vec3f* rear);
void weapon_riflePoints(const Character* ch, Vec3f* muzzle, Vec3f* barrelEnd);

void weapon_ejectCasing(Character* ch, const WeaponMuzzle* m, s32 joint, s32 ownerTag, s32 list);
void weapon_smokeJet(Character* ch, s32 joint, const Vec3f* from, const Vec3f* to, const WeaponSmoke* smoke,
                     s32 ownerTag, s32 list);
// The family's barrel smoke: 6..9 particles at speed 359 + 270r.
void weapon_barrelSmoke(Character* ch, s32 joint, const Vec3f* from, const Vec3f* to, s32 ownerTag, s32 list);
void weapon_light(const Vec3f* point, s32 timer, s32 size, s32 red, s32 green, s32 blue, s32 ownerTag, s32 list);
// A timed rumble on the pad of a player's character; nothing for others.
void weapon_rumble(Character* ch, s32 timer, s32 level);
// The sprite particles' shared look: white, full brightness, no hooks.
void weapon_particleBlock(ParticleTemplate* t);
// Every view but the character's own player's.
s32 weapon_viewsBut(const Character* ch);
