// Projectile streaks (object kind 11): a flat textured ribbon that flies in a
// straight line toward a target, always turned to the viewer. In gunfire mode
// the instance sits on a joint of its source character, fires every period,
// shows its own muzzle streak for a while after each shot, sends a flying
// tracer on every third shot and, for a player's shots, may make ricochets.
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "game/core/object.h"
#include "port.h"
#include "gfx/gfx_geometry.h"

struct Character;

enum : s32 {
    PROJECTILE_KIND = 11,
    PROJECTILE_SIZE = 256,
    PROJECTILE_REFRESH_FRAMES = 3,  // a player's joint points are recomputed every 3 frames
    PROJECTILE_GUNFIRE_IMAGE = 39,
    PROJECTILE_TRACER_IMAGE = 67,   // a tracer of a character that no player controls
    PROJECTILE_PLAYER_IMAGE = 35,   // a player's tracer and ricochet
    PROJECTILE_TRACER_LIFE = 75,
    PROJECTILE_RICOCHET_LIFE = 30,
    PROJECTILE_ANY_ANIMATION = -1,
};

struct Projectile {
    ObjectHeader head;
    GfxInputVertex vertices[2][4];  // 16: one set per frame parity
    s16 life;                       // 144
    u8 pad146[2];
    Vec3f position;                 // 148
    float pitch;                    // 160: radians
    float heading;                  // 164: radians
    float speed;                    // 168: units per tick; 0 in gunfire mode: random per shot
    float stopDistance;             // 172: 0 never arrives
    Vec3f target;                   // 176
    float width;                    // 188: half width of the ribbon
    float length;                   // 192
    Vec3f direction;                // 196
    u8 gunfire;                     // 208
    u8 pad209;
    s16 period;                     // 210: ticks the muzzle streak shows after a shot
    s16 pause;                      // 212: ticks hidden before the next shot
    s16 fireTimer;                  // 214: moves and draws only while above 0
    s16 image;                      // 216
    u8 sourceId;                    // 218
    u8 drawnOnce;                   // 219: until set, steps and ribbons use half the direction
    Character* source;              // 220
    s16 animation;                  // 224: required animation of the source, -1 any
    u8 joint;                       // 226
    u8 refreshCountdown;            // 227
    Vec3f localMuzzle;              // 228
    Vec3f localAim;                 // 240
    u8 impactList;                  // 252: 0 none
    u8 shotCounter;                 // 253: 2, 1, 0 cycling
    u8 hitsCharacters;              // 254
    u8 pad255;
};
static_assert(sizeof(void*) == 4);
static_assert(offsetof(Projectile, vertices) == 16);
static_assert(offsetof(Projectile, life) == 144);
static_assert(offsetof(Projectile, position) == 148);
static_assert(offsetof(Projectile, target) == 176);
static_assert(offsetof(Projectile, direction) == 196);
static_assert(offsetof(Projectile, fireTimer) == 214);
static_assert(offsetof(Projectile, source) == 220);
static_assert(offsetof(Projectile, localAim) == 240);
static_assert(offsetof(Projectile, hitsCharacters) == 254);
static_assert(sizeof(Projectile) == PROJECTILE_SIZE);

// The kind's leading display list: clears lighting and face culling, sets the
// streak combiner.
extern const DisplayListCommand projectile_leadList[];

Projectile* dbobj_createProjectile(s32 unused, s32 life, s32 image, s32 gunfire, float startX, float startY,
                                   float startZ, float targetX, float targetY, float targetZ, float speed,
                                   float stopDistance, float width, float length, float muzzleX, float muzzleY,
                                   float muzzleZ, float aimX, float aimY, float aimZ, s32 period, s32 pause,
                                   Character* source, s32 sourceId, s32 joint, s32 animation, s32 impactList,
                                   s32 hitsCharacters);
Projectile* dbobj_launchProjectileA(Character* source, s32 sourceId, s32 joint, s32 animation, float muzzleX,
                                    float muzzleY, float muzzleZ, float aimX, float aimY, float aimZ, s32 period,
                                    s32 pause, s32 life, s32 hitsCharacters);
Projectile* dbobj_launchProjectileB(Character* source, s32 sourceId, s32 joint, s32 animation, float muzzleX,
                                    float muzzleY, float muzzleZ, float aimX, float aimY, float aimZ, float width,
                                    float length, float speed, s32 period, s32 pause, s32 life, s32 hitsCharacters);

// Heading and pitch (radians) of the line from the start to the target.
void dbobj_aimProjectile(Projectile* p);
// The ricochet streak of a shot from position to target off a surface with
// the given normal at the aim point: r = d - 2 (d . n) n.
void dbobj_reflect(const Vec3f* shot, const Vec3f* normal, Vec3f* out);

void dbobj_updateProjectile(ObjectHeader* inst, ObjectHeader* next);
DisplayListCommand* dbobj_drawProjectile(DisplayListCommand* gfx, ObjectHeader* inst, s32 view);
void dbobj_onProjectileMessage(ObjectHeader* inst, void* data, s32 message);
DisplayListCommand* dbobj_projectileDrawEnd(DisplayListCommand* gfx, s32 kind, s32 view);

// The cutscene's short form of the gunfire launch (two fixed values and the
// id); which gunfire arguments the two values stand for is not given (left out).
void dbobj_launchCutsceneGunfire(Character* ch, float a, float b, s32 id);
