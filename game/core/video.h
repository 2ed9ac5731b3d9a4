// The video globals: the screen size, the two frame buffers and the depth
// buffer (292 x 216 16-bit pixels each), and the video set-up that the
// scheduler runs.
#pragma once

#include <cstddef>

#include "port.h"

enum : s32 {
    VIDEO_WIDTH = 292,
    VIDEO_HEIGHT = 216,
};

enum : u32 {
    VIDEO_BUFFER_BYTES = VIDEO_WIDTH * VIDEO_HEIGHT * 2,  // 126,144
    VIDEO_BUFFER_TAG = 255,
    VIDEO_BUFFER_ALIGN_CLASS = 3,  // 64 bytes
};

// The N64 video-mode record (its registers are not used by this machine).
struct VideoMode {
    u8 type;
    u8 spare[3];
    u32 control;
    u32 width;
    u32 registers[7];
    u32 fieldRegisters[2][5];
};
static_assert(sizeof(VideoMode) == 80);
static_assert(offsetof(VideoMode, width) == 8);

extern s32 video_screenWidth;
extern s32 video_screenHeight;
extern float video_scaleX;
extern float video_scaleY;
extern u16* video_frameBuffers[2];
extern u16* video_depthBuffer;
// NTSC and PAL share one record; MPAL has its own.
extern VideoMode video_modeNtsc;
extern VideoMode video_modeMpal;

// The screen size, the depth buffer, both frame buffers cleared to black, the
// view layouts, the video mode; then the first frame buffer to show (the
// other one than the frame parity's).
void video_init();
// Fills both frame buffers with one RGBA5551 colour; nothing before the
// frame buffers exist.
void video_clearFrameBuffers(s32 r, s32 g, s32 b);
