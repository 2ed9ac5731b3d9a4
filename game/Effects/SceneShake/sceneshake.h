// The scene shake: three bursts at the level's scene points, three distant
// rumbling sounds, a view shake in every view and a rumble on every
// controller; the view shake's fade by the distance from the first scene
// point, and the level hook that counts the level objects' view timers.
// The strike: a glowing effect sprite standing on the ground under a
// Character, with its own light and a white glow on the ground, that tints
// and sparks the Character while it grows, hits it again and shakes the
// views as it shrinks. Also the rows of the light class that clears its
// owner's light pointer when the light ends.
#pragma once

#include <cstddef>

#include "game/collision/collision_ground.h"
#include "port.h"

struct Character;
struct FxSprite;
struct LightEffect;
struct ObjectHeader;
struct ViewShake;

enum : s32 {
    SCENE_POINTS = 3,
};

// One scene point: x, y, z, a radius and a height.
struct ScenePoint {
    s16 x, y, z, radius, height;
};
static_assert(sizeof(ScenePoint) == 10);

// The scene points of the level, set by the level set-up of the levels that
// use the scene shake; null entries (and all of them on other levels) have
// no burst.
extern ScenePoint* fx_scenePoints[SCENE_POINTS];

void fx_startSceneShake();
void fx_sceneBurst(s32 n);
// 1 without scene points, else the fade by the player's distance from the
// first scene point.
float fx_sceneShakeStrength(ViewShake* shake);
// Level effect hook 16.
void fx_tickViewTimers(s32 arg);

// ---- The strike ----

enum : s32 {
    STRIKE_SECOND_HANDLER = 43,   // effect-sprite second update
    STRIKE_BUILDER = 36,          // effect-sprite vertex builder
    STRIKE_VARIANT = 9,           // kill, delete and message variant
    STRIKE_MESSAGE_HANDLER = 7,   // the variant's message handler
    STRIKE_LIGHT_CLASS = 37,
};

enum : u8 {
    STRIKE_GROUND_FOUND = 0x1,
};

// The strike sprite's extra bytes.
struct StrikeData {
    Character* character;   // 0: the struck Character, null once it is gone
    u8 characterId;         // 4
    u8 pad5[3];
    float fullSize;         // 8
    float life;             // 12: counted down by the frame time
    float alphaPhase;       // 16: radians
    float texA, texB;       // 20: the s coordinates of the two sides
    float angleA, angleB;   // 28: radians
    LightEffect* light;     // 36: null none
    FxSprite* white;        // 40: the glow on the ground, null none
    float projectileCarry;  // 44
    float groundHeight;     // 48
    GroundHit ground;       // 52: the ground found under the Character
    u8 done;                // 88: the hit at the start of the shrinking is past
    u8 flags;               // 89: STRIKE_GROUND_FOUND
    u16 sounds[2];          // 90: the strike's and the hit's sounds, 0 none
};
static_assert(offsetof(StrikeData, light) == 36);
static_assert(offsetof(StrikeData, ground) == 52);
static_assert(offsetof(StrikeData, done) == 88);
static_assert(sizeof(StrikeData) == 96);

// Nothing unless the Character is fully opaque; a and b are the owner tag and
// the list of everything made.
void fx_startStrike(Character* ch, s32 ownerTag, s32 list);
s32 fx_strikeUpdate(FxSprite* sprite);
void* fx_strikeVertices(FxSprite* sprite, s32 view);
void fx_strikeOnMessage(ObjectHeader* sprite, void* data, s32 message);
void fx_strikeCleanUp(FxSprite* sprite);
void fx_strikeKill(ObjectHeader* sprite);
void fx_strikeDelete(ObjectHeader* sprite);

// ---- Light class 37 ----
// The light's own bytes end with a pointer to its owner (a character-kind
// holder or a strike sprite), whose light pointer names the light while it
// lives. Message 0 kills the light when its owner or owner tag goes away;
// the kill clears the owner's pointer first; detaching clears it and leaves
// the light alive.
void fx_lightOnMessage(LightEffect* light, void* data, s32 message);
void fx_lightKill(LightEffect* light);
void fx_lightDetach(LightEffect* light);
