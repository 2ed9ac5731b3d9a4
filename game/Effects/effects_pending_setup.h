// Effect services that the level set-up, the placements and the area
// spawners call.
#pragma once

#include "game/collision/collision_ground.h"
#include "game/core/math_vec.h"
#include "game/Effects/Fountain/fountain.h"
#include "game/Effects/effects_pending_cutscene.h"
#include "game/Effects/TextureScroll/texscroll.h"
#include "game/objects/rope.h"
#include "port.h"

struct Character;
struct Prop;
struct FxSprite;

void quad_spawnAt(const Vec3f* point, s32 image, float size, s32 rotation);
void* quad_spawnRotated(s32 templateWord, const Vec3f* point, s32 angle, float halfSize);
void light_createPresetAt(s32 mode, s32 life, const s16* position, const u8* colour, s32 setting, s32 kind);
void light_attachPulse(Character* ch, s32 a, s32 b, s32 c, s32 d, s32 e, s32 f, s32 g, s32 h, s32 i);
// fxutil_cachePlayerObject is in game/objects/viewfx.h.
#include "game/objects/viewfx.h"
// fxtask_startTremor is in game/objects/tremor.h.
#include "game/objects/tremor.h"
void burst_fxSpritesRandom(const Vec3f* point, float radius, float height);
void* partmodel_spawn(s32 templateIndex, const Vec3f* point);
void* fxsprite_create(s32 subKind, s32 variant, const void* params);
