/*
 * Stores the screen size, allocates the depth buffer, prepares the view layouts and the video
 * mode, then shows the frame buffer that the current parity does not draw into. The size is stored
 * first because the clear and the layouts read it.
 */
#include "game/core/video.h"

#include "game/core/boot.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "port_heap_hooks.h"
#include "port_ram.h"
#include "port_vi.h"

GAME_BSS s32 video_screenWidth;
GAME_BSS s32 video_screenHeight;
GAME_BSS float video_scaleX;
GAME_BSS float video_scaleY;
GAME_BSS u16* video_frameBuffers[2];
GAME_BSS u16* video_depthBuffer;
GAME_DATA VideoMode video_modeNtsc = {0, {0, 0, 0}, 0, VIDEO_WIDTH, {}, {}};
GAME_DATA VideoMode video_modeMpal = {0, {0, 0, 0}, 0, VIDEO_WIDTH, {}, {}};

void video_init() {
    video_screenWidth = VIDEO_WIDTH;
    video_screenHeight = VIDEO_HEIGHT;
    video_scaleX = 1.0f;
    video_scaleY = 1.0f;
    video_depthBuffer = (u16*)port_heap_alloc(VIDEO_BUFFER_BYTES, VIDEO_BUFFER_TAG, VIDEO_BUFFER_ALIGN_CLASS, 0);
    video_clearFrameBuffers(0, 0, 0);
    view_initLayouts(video_screenWidth, video_screenHeight);
    u32 tvType = *(u32*)port_ram_ptr(BOOT_TV_TYPE);
    port_os_vi_set_mode(tvType == BOOT_TV_MPAL ? &video_modeMpal : &video_modeNtsc);
    port_os_vi_swap_buffer(video_frameBuffers[game_frameParity ^ 1]);
}

void video_clearFrameBuffers(s32 r, s32 g, s32 b) {
    if (video_frameBuffers[0] == nullptr) return;
    // Keeps the top five bits of each channel and sets the alpha bit: r 255, g 128, b 0 gives
    // 0xF800 | 0x0400 | 1 = 0xFC01.
    u16 colour = (u16)((r << 8 & 0xF800) | (b >> 2 & 0x3E) | (g << 3 & 0x7C0) | 1);
    s32 pixels = video_screenWidth * video_screenHeight;
    for (s32 f = 0; f < 2; f++) {
        u16* p = video_frameBuffers[f];
        for (s32 i = 0; i < pixels; i++) p[i] = colour;
    }
}
