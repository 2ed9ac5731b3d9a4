#include "game/core/video.h"

#include "port_ram.h"

GAME_BSS s32 video_screenWidth;
GAME_BSS s32 video_screenHeight;
GAME_BSS u16* video_frameBuffers[2];
GAME_BSS u16* video_depthBuffer;
