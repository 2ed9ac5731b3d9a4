// The players' level-load set-up and the per-player hold counters.

#include "game/player/player_setup.h"

#include "game/core/heap.h"
#include "game/core/rom_assets.h"
#include "game/core/video.h"
#include "game/core/view.h"
#include "game/player/player_camera.h"
#include "game/player/player_events.h"
#include "game/player/player_level_settings.h"
#include "game/player/player_occlusion.h"
#include "game/player/player_state.h"
#include "game/player/player_view.h"
#include "port_convert.h"
#include "port_ram.h"

// Builds the players' storage at level load and keeps one small countdown per player. The start
// points come from an asset and the per-player blocks from the level heap, and each player is set
// up once its record exists. After that a request can raise a hold counter, and the tick lowers it
// again until it rests at zero.
GAME_BSS u8* playerEventRings;
GAME_BSS u8* playerBackups;
GAME_BSS u16* rowBuffers[PLAYER_MAX];
GAME_BSS u8 holdCounters[PLAYER_MAX];
GAME_BSS CameraStartPoint* startPoints;
GAME_BSS s32 startPointCount;
GAME_BSS u32 playerFrameCounter;

// Every block of the players lives until the next level load frees the heap.
static void* player_alloc(u32 size) { return heap_alloc(size, HEAP_TAG_LEVEL, 2, 0, HEAP_MODE_STOP); }

void player_initAll(s32 level, s32 option) {
    u32 size = 0;
    startPoints = (CameraStartPoint*)rom_loadAsset(&size, 4, 3, 12, level, 8);
    // A missing asset counts as zero bytes, which makes startPointCount 0.
    if (startPoints == nullptr) size = 0;
    port_convert_player_records24(startPoints, size);
    startPointCount = (s32)(size / sizeof(CameraStartPoint));

    u32 players = (u32)playerCountMinusOne + 1;
    playerRecords = (u8*)player_alloc(players * PLAYER_RECORD_SIZE);
    playerEventRings = (u8*)player_alloc(players * PLAYER_EVENT_RING_SIZE);
    playerMatrixA = (FixedMatrix*)player_alloc(players * sizeof(FixedMatrix));
    playerMatrixB = (FixedMatrix*)player_alloc(players * sizeof(FixedMatrix));
    player_resetLevelRules();
    player_resetEventState();
    for (s32 n = 0; n <= playerCountMinusOne; n++) {
        // Two bytes a column: a 320-wide screen takes 640 bytes.
        rowBuffers[n] = (u16*)player_alloc((u32)video_screenWidth * 2);
        player_init(player_record(n), n, level, option);
        holdCounters[n] = 0;
    }
    player_initOcclusionLimits();
    player_loadSequenceTracks();
    playerFrameCounter = 0;
    playerBackups = (u8*)player_alloc(players * PLAYER_RECORD_SIZE);
}

void player_setHoldCounter(s32 player, s32 n) {
    // With 10 frames left, a request for 4 changes nothing and one for 15 makes it 15.
    if (holdCounters[player] < n) holdCounters[player] = (u8)n;
}

void player_tickHoldCounters() {
    for (u32 n = 0; n < PLAYER_MAX; n++) {
        // The counters are unsigned, so counting below zero would wrap to 255.
        if (holdCounters[n] > 0) holdCounters[n]--;
    }
}
