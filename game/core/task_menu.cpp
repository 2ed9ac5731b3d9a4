/*
 * Draws and steers a scrolling list of tasks on top of the picture. Each call to taskMenu_run
 * handles the reset buttons and the timers, lets taskMenu_step move the selection, has
 * taskMenu_drawRows append the rows to the caller's display list, and then turns newly pressed
 * buttons into the return value. The selection is a zero-based list position, which becomes a task
 * through taskTable_findByKey(position + 1). Apart from the list, the marker functions write small
 * boxes straight into the frame and depth buffers.
 */
#include "game/core/task_menu.h"

#include "game/core/dl_cache.h"
#include "game/core/dl_words.h"
#include "game/core/video.h"
#include "game/flow/frame_state.h"
#include "game/flow/tasklist.h"
#include "game/frontend/text.h"
#include "game/levels/level_descriptor_load.h"
#include "game/levels/level_env.h"
#include "game/levels/level_link_state.h"
#include "game/levels/level_resets.h"
#include "game/levels/level_setup.h"
#include "game/levels/placement.h"
#include "game/levels/placement_spawn.h"
#include "game/levels/player_stats.h"
#include "game/levels/waypoint.h"
#include "game/characters/character_status.h"
#include "game/levels/glare.h"
#include "game/levels/level_state.h"
#include "game/particles/pad_state.h"
#include "port_ram.h"

GAME_BSS s32 taskMenu_selection;
GAME_BSS s32 taskMenu_scroll;
GAME_BSS float taskMenu_slide;
GAME_BSS s32 taskMenu_resetCountdown;
GAME_BSS s32 taskMenu_blinkTimer;
GAME_BSS u8 taskMenu_blinkOn;
GAME_DATA s32 taskMenu_padRepeat = TASK_MENU_PAD_REPEAT;

// The menu's fixed render state: 1-cycle text drawing over the picture.
GAME_DATA DisplayListCommand taskMenu_displayList[] = {
    {dl_word(DL_OP_PIPE_SYNC), 0},
    {dl_word(DL_OP_OTHER_MODE, 0x002C3F), 0x00504844u},  // other modes of the text path
    {dl_word(DL_OP_ENDDL), 0},
};

namespace {

const char TASK_MENU_RESETTING[] = "RESETTING ALL TASKS";
const char TASK_MENU_RESET_TO_PLAY[] = "RESET TO PLAY !";
const char TASK_MENU_NO_NAME[] = "ERROR";
const char TASK_MENU_NEGATIVE_MARK[] = ".";

// The stick counts beyond this deflection.
const s32 TASK_MENU_DEADZONE = 20;
// The list slides this far (in rows' units) before the selection moves.
const float TASK_MENU_SLIDE_STEP = 1.25f;
// Equal to the row height, so the list has moved one whole row when the selection steps and the
// slide returns to 0. At one tick a frame that takes nine frames, 9 * 1.25 = 11.25.
const float TASK_MENU_SLIDE_END = 11.0f;
const s32 TASK_MENU_FAST_STEP = 3;
const s32 TASK_MENU_ROW_HEIGHT = 11;
const s32 TASK_MENU_MARK_GAP = 8;
const u8 TASK_MENU_EDGE_ALPHAS[3] = {64, 128, 192};

enum : u32 {
    TASK_MENU_MARKER_TOP = 225,
    TASK_MENU_MARKER_SIZE = 8,
    TASK_MENU_MARKER_BORDER = 0xF800,
    TASK_MENU_MARKER_INSIDE = 0x0000,
};

s32 taskMenu_wrap(s32 v, s32 count) {
    // The C++ remainder keeps the sign of v: with a count of 5, -1 stays -1 and becomes 4 below.
    // The count must not be 0, which taskMenu_run sees to.
    v %= count;
    return v < 0 ? v + count : v;
}

s32 taskMenu_axis(s32 deflection) {
    // A deflection of exactly 20 either way still counts as rest.
    if (deflection > TASK_MENU_DEADZONE) return 1;
    if (deflection < -TASK_MENU_DEADZONE) return -1;
    return 0;
}

// Fades on the first and last three rows of the list.
u8 taskMenu_rowAlpha(s32 row, s32 rows) {
    if (row < 3) return TASK_MENU_EDGE_ALPHAS[row];
    // With 19 rows, rows 16, 17 and 18 get 192, 128 and 64. On a short list the test for the top
    // rows wins.
    if (rows - 1 - row < 3) return TASK_MENU_EDGE_ALPHAS[rows - 1 - row];
    return 255;
}

void taskMenu_step(s32 count) {
    s16 dx, dy;
    // Called even while the list slides, which keeps the repeat counter running; the direction
    // read is used only at rest, so a started slide always finishes.
    taskMenu_readPad(0, &dx, &dy);
    if (taskMenu_scroll == 0) {
        if (dy > 0) taskMenu_scroll = -1;
        if (dy < 0) taskMenu_scroll = 1;
    }
    if (taskMenu_scroll == 0) return;
    taskMenu_slide += TASK_MENU_SLIDE_STEP * (float)game_frameTicks * (float)taskMenu_scroll;
    if (taskMenu_slide > -TASK_MENU_SLIDE_END && taskMenu_slide < TASK_MENU_SLIDE_END) return;
    // Z is looked at only when the slide ends. The step is then 3 positions, although the list
    // moved by one row.
    s32 step = (pad_players[0].buttons & PAD_BUTTON_Z) ? TASK_MENU_FAST_STEP : 1;
    taskMenu_selection = taskMenu_wrap(taskMenu_selection + step * taskMenu_scroll, count);
    taskMenu_scroll = 0;
    taskMenu_slide = 0.0f;
}

DisplayListCommand* taskMenu_drawRows(DisplayListCommand* gfx, s32 count) {
    s32 rows = count < TASK_MENU_ROWS ? count : TASK_MENU_ROWS;
    // Puts the selection in the middle row. With 19 rows and selection 0 the first row is -9,
    // which the wrap below turns into a position near the end of the list.
    s32 first = taskMenu_selection - rows / 2;
    // Subtracting the slide moves the rows against the direction of the selection. On a 240-line
    // screen 19 rows at rest start at 120 - 104.5 = 15.5.
    float top = (float)(video_screenHeight / 2) - (float)(rows * TASK_MENU_ROW_HEIGHT) / 2.0f - taskMenu_slide;
    for (s32 row = 0; row < rows; row++) {
        s32 menu = taskMenu_wrap(first + row, count);
        s32 key = taskTable_findByKey(menu + 1);
        bool selected = menu == taskMenu_selection;
        const char* text = taskTable_name(key);
        if (text == nullptr) text = TASK_MENU_NO_NAME;
        if (taskMenu_resetCountdown > 0)
            text = TASK_MENU_RESETTING;
        else if (selected && key < TASK_KEYS && task_states[key] == TASK_STATE_ACHIEVED && taskMenu_blinkOn)
            text = TASK_MENU_RESET_TO_PLAY;
        s32 w, h, rise;
        font_measureString(text, &w, &h, &rise);
        float x = (float)((video_screenWidth - w) / 2);
        float y = top + (float)(row * TASK_MENU_ROW_HEIGHT);
        // Dropping green turns the selected row from white to magenta, but only while the list is
        // at rest.
        u8 green = (selected && taskMenu_scroll == 0) ? 0 : 255;
        u8 alpha = taskMenu_rowAlpha(row, rows);
        s32 length = 0;
        while (text[length] != '\0') length++;
        gfx = font_drawString(gfx, text, 255, green, 255, alpha, length, x, y, 1.0f, 1.0f);
        // Read as a signed byte, so states with the top bit set get the mark, 8 pixels left of the
        // name.
        if (key < TASK_KEYS && (s8)task_states[key] < 0)
            gfx = font_drawString(gfx, TASK_MENU_NEGATIVE_MARK, 255, 255, 255, alpha, 1,
                                  x - (float)TASK_MENU_MARK_GAP, y, 1.0f, 1.0f);
    }
    return gfx;
}

// An 8-pixel box in one image: red border, black inside. Rows past the
// image's height are not drawn (the box's rows lie below a 216-row image).
void taskMenu_box(u16* image, s32 column, u16 border, u16 inside) {
    s32 x0 = column * TASK_MENU_MARKER_SIZE;
    for (s32 dy = 0; dy < (s32)TASK_MENU_MARKER_SIZE; dy++) {
        s32 y = TASK_MENU_MARKER_TOP + dy;
        // Later rows lie lower still, so the whole box is finished here.
        if (y >= video_screenHeight) return;
        for (s32 dx = 0; dx < (s32)TASK_MENU_MARKER_SIZE; dx++) {
            s32 x = x0 + dx;
            // Skipped pixel by pixel, so a box partly off the side still shows its visible part.
            if (x < 0 || x >= video_screenWidth) continue;
            bool edge = dx == 0 || dy == 0 || dx == TASK_MENU_MARKER_SIZE - 1 || dy == TASK_MENU_MARKER_SIZE - 1;
            u16 colour = edge ? border : inside;
            image[y * video_screenWidth + x] = (u16)(colour >> 8 | colour << 8);  // big-endian pixels
        }
    }
}

}  // namespace

// The blink phase and the pad repeat counter are left as they are.
void taskMenu_reset() {
    taskMenu_selection = 0;
    taskMenu_scroll = 0;
    taskMenu_slide = 0.0f;
    taskMenu_resetCountdown = 0;
    taskMenu_blinkTimer = TASK_MENU_BLINK_TICKS;
}

void taskMenu_readPad(s32 pad, s16* dx, s16* dy) {
    *dx = *dy = 0;
    // One counter serves whichever pad is asked for. The calls in between report 0 in both
    // directions, as if the stick were at rest.
    if (--taskMenu_padRepeat > 0) return;
    taskMenu_padRepeat = TASK_MENU_PAD_REPEAT;
    *dx = (s16)taskMenu_axis(pad_players[pad].stickX);
    *dy = (s16)taskMenu_axis(pad_players[pad].stickY);
}

s32 taskMenu_run(DisplayListCommand** cursor, s32 cancelButtons, s32 acceptButtons) {
    DisplayListCommand* gfx = *cursor;
    gfx = dl_emit(gfx, dl_word(DL_OP_DL), (u32)(uintptr_t)taskMenu_displayList);
    s32 count = taskTable_count();
    u16 held = pad_players[0].buttons;
    // Both buttons must be down. Holding them repeats the reset on each call and restarts the
    // message's countdown.
    if ((held & (PAD_BUTTON_R | PAD_BUTTON_L)) == (PAD_BUTTON_R | PAD_BUTTON_L)) {
        taskMenu_resetCountdown = TASK_MENU_RESET_TICKS;
        progress_reset();
        level_resetState();
    }
    // May end below 0, which is why the users test for more than 0.
    if (taskMenu_resetCountdown > 0) taskMenu_resetCountdown -= (s32)game_frameTicks;
    taskMenu_blinkTimer -= (s32)game_frameTicks;
    if (taskMenu_blinkTimer <= 0) {
        taskMenu_blinkTimer = TASK_MENU_BLINK_TICKS;
        taskMenu_blinkOn ^= 1;
    }
    // An empty table must skip both calls, since the wrap divides by the count.
    if (count > 0) {
        taskMenu_step(count);
        gfx = taskMenu_drawRows(gfx, count);
    }
    *cursor = gfx;
    u16 pressed = pad_pressed[0];
    // Uses the selection as this call left it. Accept is tested first, so it wins when both kinds
    // of button are pressed together.
    if (count > 0 && (pressed & acceptButtons)) return taskTable_findByKey(taskMenu_selection + 1);
    if (pressed & (cancelButtons | PAD_BUTTON_B)) return TASK_MENU_LEAVE;
    return TASK_MENU_OPEN;
}

void taskMenu_drawMarker(s32 column) {
    // Written to both buffers so that the box stays visible when they are swapped. A buffer not
    // yet set up is passed over.
    for (s32 i = 0; i < 2; i++)
        if (video_frameBuffers[i] != nullptr)
            taskMenu_box(video_frameBuffers[i], column, TASK_MENU_MARKER_BORDER, TASK_MENU_MARKER_INSIDE);
    if (video_depthBuffer != nullptr) taskMenu_box(video_depthBuffer, column, 0, 0);
}

void taskMenu_drawMarkers(s32 firstColumn) {
    s32 columns = video_screenWidth / (s32)TASK_MENU_MARKER_SIZE;
    s32 count = taskTable_count();
    // One box for each task, stopping at the right edge: a 320-pixel screen has columns 0 to 39.
    for (s32 c = firstColumn; c < columns && c - firstColumn < count; c++) taskMenu_drawMarker(c);
}
