// Fakes of the mode stack and the camera routines around the events, the
// commands and the level rules: the stack keeps the seven mode values per
// slot as the record lays them out; the others count their calls.
#include "camera_fakes.h"

#include "game/player/player_aim.h"
#include "game/player/player_camera.h"
#include "game/player/player_events.h"
#include "game/player/player_follow.h"
#include "game/player/player_modes.h"
#include "game/player/player_record.h"

CameraFakeCalls g_cameraCalls;

s32 player_pushState(Player* p, u32 mask, u32 param, u32 option, s32 slot) {
    if (p->slotInUse[slot]) return 0;
    s32 s = 1 + slot;
    p->modeNumber[s] = p->modeNumber[0];
    p->modeMask[s] = p->modeMask[0];
    p->cameraFlags[s] = p->cameraFlags[0];
    p->modeParam[s] = p->modeParam[0];
    p->modeOption[s] = p->modeOption[0];
    p->profile[s] = p->profile[0];
    p->allowedProfiles[s] = p->allowedProfiles[0];
    p->modeMask[0] = mask;
    p->modeParam[0] = param;
    p->modeOption[0] = option;
    p->slotInUse[slot] = 1;
    return 1;
}

s32 player_popState(Player* p, s32 slot) {
    if (!p->slotInUse[slot]) return 0;
    s32 s = 1 + slot;
    p->modeNumber[0] = p->modeNumber[s];
    p->modeMask[0] = p->modeMask[s];
    p->cameraFlags[0] = p->cameraFlags[s];
    p->modeParam[0] = p->modeParam[s];
    p->modeOption[0] = p->modeOption[s];
    p->profile[0] = p->profile[s];
    p->allowedProfiles[0] = p->allowedProfiles[s];
    p->slotInUse[slot] = 0;
    return 1;
}

void player_applyCameraProfile(Player*) { g_cameraCalls.applied++; }
void player_refreshModeNumber(Player*) {}
void player_setCharacter(Player* p, s32 slot) { p->characterSlot = (s16)slot; }
void player_syncFromCharacter(u8*, Character*) { g_cameraCalls.synced++; }
void player_resetModes(Player*) { g_cameraCalls.resets++; }
