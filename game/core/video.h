// The video globals: the screen size, the two frame buffers and the depth
// buffer (292 x 216 16-bit pixels each).
#pragma once

#include "port.h"

enum : s32 {
    VIDEO_WIDTH = 292,
    VIDEO_HEIGHT = 216,
};

extern s32 video_screenWidth;
extern s32 video_screenHeight;
extern u16* video_frameBuffers[2];
extern u16* video_depthBuffer;
