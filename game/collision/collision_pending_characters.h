// Collision services that spawning calls.
#pragma once

#include "port.h"

// Non-zero when a view sees the sphere within the distance.
s32 cull_sphereInView(float x, float y, float z, float radius, float distance);

struct Character;
struct FloatMatrix;
// 0 when the sphere lies outside view v (given by its matrix), else its depth.
s32 cull_sphereInView(s32 view, const FloatMatrix* matrix, float x, float y, float z, float radius, float vRadius,
                      float far);
// The per-frame rebuild of a character's hit mesh.
void collision_updateActorHitMesh(Character* ch);
enum : s32 { COLLISION_LEDGE_SLOTS = 26 };
// Per character slot: the ledge flag that the character's move against the
// walls leaves (0 none); the characters' update pass reads it.
extern u16 collision_ledgeFlags[COLLISION_LEDGE_SLOTS];
