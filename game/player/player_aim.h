// Holding R: the aim camera (over the shoulder, its own yaw and pitch), the
// first-person look and the zoom view; and the input filter that decides,
// per behaviour state, which buttons the player's controller passes on.
#pragma once

#include "game/player/player_record.h"
#include "port.h"

struct Character;

enum : s32 {
    AIM_PRESET_COUNT = 9,
};

// The aim presets by behaviour state (map 0: any map).
struct AimPreset {
    s16 state;       // -1: the default row
    s16 mapA, mapB;  // 0: any map; else the row holds only on these maps
    u8 keepOffset;   // the side offset is kept
    u8 pitchPreset;  // cameraFlags gains CAMF_PITCH_PRESET
    float distance;
    float pitch;
    float offset;
};
extern const AimPreset aimPresets[AIM_PRESET_COUNT];

// The pitch limits of the aim camera's active phase.
struct AimPitchLimit {
    s16 state;  // -1: the default row
    float low, high;
};
extern const AimPitchLimit aimPitchLimits[4];
// The look pitch limits of the look and zoom views.
struct LookPitchLimit {
    s16 state;
    float low, high;
};
extern const LookPitchLimit lookPitchLimits[3];
extern const LookPitchLimit zoomPitchLimits[4];

// Set while the game takes no input from the players.
extern u8 player_inputLock;

// The row of aimPresets for a state on a map (never null).
const AimPreset* player_aimPreset(s32 state, s32 map);
const AimPitchLimit* player_aimPitchLimit(s32 state);
const LookPitchLimit* player_pitchLimit(const LookPitchLimit* rows, s32 count, s32 state);

void player_filterInput(Player* player);
void player_updateAimEntry(Player* player);
void player_updateAimCamera(Player* player);
void player_releaseAim(Player* player);
void player_updateAim(Character* character, u16* input);
void player_updateLookMode(Character* character, u16* input);
void player_leaveLookMode(Player* player);
s32 player_updateZoom(Player* player);
void player_aimOrigin(Character* character, void* behaviour, s32 state, float* outX, float* outY, float* outZ,
                      s32 fromHead);
