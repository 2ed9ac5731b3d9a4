// Dynamic point lights and object light sets. The world keeps a list of
// point lights; every lit object gets, per view and frame, a light set: the
// ambient colour of the zone it stands in, one directional light that
// follows its player's view, and its nearest point lights. The set is
// written as 48-byte light entries into the object's light buffer and
// loaded with display-list commands; a stored set can be replayed.
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "game/particles/light_record.h"
#include "game/particles/particle.h"
#include "game/particles/particle_presets.h"
#include "game/particles/lighting_state.h"
#include "game/particles/charfx.h"
#include "game/particles/glow.h"
#include "game/particles/charkind.h"
#include "gfx/gfx_dl.h"
#include "port.h"

struct Placement;

enum : s32 {
    LIGHT_ENTRY_BYTES = 48,
    LIGHT_FOLLOWED = -32768,     // x of a light whose position is read through an address
    LIGHT_REACH_SHIFT = 17,      // a light reaches squared distances up to intensity << 17
    LIGHT_STATE_BYTES = 16,
};

// The 48-byte light entry that G_MOVEMEM index 10 loads.
struct LightEntry {
    u8 colour[3];
    u8 pad3;
    u8 colourCopy[3];
    u8 pad7;
    s8 direction[3];
    u8 pad11;
    u8 intensity;        // 12: point lights
    u8 pad13[19];
    s16 eye[3];          // 32
    u16 pad38;
    s16 eyeCopy[3];      // 40
    u16 pad46;
};
static_assert(offsetof(LightEntry, direction) == 8);
static_assert(offsetof(LightEntry, intensity) == 12);
static_assert(offsetof(LightEntry, eye) == 32);
static_assert(offsetof(LightEntry, eyeCopy) == 40);
static_assert(sizeof(LightEntry) == LIGHT_ENTRY_BYTES);

// The last light set record: the count byte and the lights an object picked.
struct LightSetRecord {
    u8 count;
    u8 pad[3];
    Light* lights[16];
};

extern LightEntry lighting_fillerLight;   // pads light sets to an even count
extern u32 lighting_viewTerms[4];
extern LightSetRecord lighting_lastSet;
extern float lighting_easedPitch[LIGHTING_PLAYERS];
extern float lighting_easedYaw[LIGHTING_PLAYERS];
// The level's light set of each view (taken at the view's player), with its
// count byte, and its ambient record per frame parity and view.
extern u8 lighting_levelCounts[4];
extern u8 lighting_levelAmbient[2][4][16];

// Writes G_MOVEMEM light slot s with the address.
DisplayListCommand* lighting_emitSlot(DisplayListCommand* gfx, s32 slot, const void* address);
DisplayListCommand* lighting_emitLights(DisplayListCommand* gfx, const void* buffer, s32 entriesPerSlot,
                                        u8 countByte, const void* ambientRecord);
void lighting_computeViewTerms(const FixedMatrix* projection, u32 terms[4]);
void lighting_updatePlayerLightDirection(s32 player);
s32 lighting_frameHook(s32 value);

// Zones and colours.
Placement* lighting_findZone(s32 x, s32 y, s32 z, u32 mask, const void* list);
void lighting_zoneColour(s32 x, s32 y, s32 z, u32 mask, u8* out, s32 dim, u32 flags);
void lighting_zoneColours(s32 x, s32 y, s32 z, u32 mask, u8* colourA, u8* colourB, u8* mixA, u8* mixB);
void lighting_fillPointLight(Light* light, s32 view, LightEntry* entry, s32 x, s32 y, s32 z, u32 flags);
void lighting_shadeParticle(s32 view, s32 x, s32 y, s32 z, u32 mask, u8* out, s32 dim, u32 flags);
// A light's world position (read through its address when followed).
void lighting_lightPosition(const Light* light, s32* x, s32* y, s32* z);

// A per-view light buffer of the given number of light sets.
void* lighting_allocLightBuffer(s32 sets);
// A light state for a character's per-view light buffers.
void* lighting_allocLightState();
// The light set of an object at an integer position (ambient of its zone,
// the view light and its nearest point lights), written into its light
// buffer, and the commands that load it.
DisplayListCommand* lighting_shadeObject(DisplayListCommand* gfx, s32 view, s32 x, s32 y, s32 z, s32 dim, void* buffer,
                                         s32 entriesPerSlot, void* ambientRecord, u8* countOut, u32 mask,
                                         u8* smoothing, u32 flags, void** pickedOut);
// Allocates a Light, appends it to the light list and fills it; null when
// the heap refuses.
Light* lighting_addLight(s32 x, s32 y, s32 z, s32 intensity, s32 red, s32 green, s32 blue, s32 mask, s32 off,
                         s32 group);
// Unlinks the Light from the light list and frees it.
void lighting_removeLight(Light* light);
// (x, y, z, intensity, r, g, b, radius, flag, group) -> the light or null.
Light* lighting_createLight(s32 x, s32 y, s32 z, s32 intensity, s32 r, s32 g, s32 b, s32 radius, s32 flag, s32 group);
// Offers an ambient colour with a priority.
void lighting_offerAmbient(s32 r, s32 g, s32 b, s32 priority);
void lighting_setGroupState(s32 group, s32 on);
// Clears the per-frame marks of every light (once a frame).
void lighting_clearFrame();
// The light commands at the start of a view.
DisplayListCommand* lighting_emitViewLights(DisplayListCommand* gfx, s32 v);
// Updates the view-following light of a player unless the game is paused.
void lighting_updatePlayerLight(s32 player);

extern u8 lighting_overrideOn;  // while set the view's lighting record is not written
// The view's lighting record.
DisplayListCommand* lighting_emitViewRecord(DisplayListCommand* gfx, s32 v);
// The view's lights at its player's position.
DisplayListCommand* lighting_emitPlayerLights(DisplayListCommand* gfx, s32 v);
// The lights between scene sets 1 and 2.
DisplayListCommand* lighting_emitSceneLights(DisplayListCommand* gfx, s32 v);
