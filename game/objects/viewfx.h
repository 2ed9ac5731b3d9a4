// Effects that act on a whole view: a scrolling textured flash (object kind
// 60), a colour filter that re-draws a view's finished picture multiplied by
// a pulsing colour (kind 90), lightning made of timed tasks, and the
// colour-frame-buffer effect that pixelates a character's head.
#pragma once

#include <cstddef>

#include "game/Effects/ColourFrameBuffer/colourfb.h"
#include "game/core/object.h"
#include "game/core/timed_task.h"
#include "gfx/gfx_dl.h"
#include "port.h"

struct Character;

enum : s32 {
    VIEWFLASH_KIND = 60,
    VIEWFLASH_SIZE = 24,
    VIEWFLASH_LIST = 1,
    VIEWFLASH_TEXTURE = 2632,
    VIEWFLASH_END_SPEED = -2,
    VIEWFX_KIND = 90,
    VIEWFX_SIZE = 32,
    LIGHTNING_FLASH_TASK_KIND = 38,
    LIGHTNING_FLASH_UPDATE = 47,
    LIGHTNING_SOURCE_UPDATE = 48,
    LIGHTNING_FLASH_DRAW = 2,
    COLOURFB_HEAD_BLOCK = 2288,
    COLOURFB_HEAD_JOINT = 52,
};

struct ViewFlash {
    ObjectHeader head;  // its first data byte holds the speed
    s16 counter;        // 16
    s16 view;           // 18
    s16 scroll;         // 20: 0..255
    s16 alpha;          // 22
};
static_assert(offsetof(ViewFlash, counter) == 16);
static_assert(sizeof(ViewFlash) == VIEWFLASH_SIZE);
static inline s8& viewflash_speed(ViewFlash* f) { return *(s8*)&f->head.data[0]; }

struct ViewFilter {
    ObjectHeader head;
    s32 timer;          // 16: frame ticks, 0 endless
    u8 drawKind;        // 20: 0 colour filter, 2 the per-player screen effect's
    u8 red, green, blue;  // 21
    u8 rising;          // 24
    u8 messageKind;     // 25: 0 none (muffled sound), 1 the per-player screen effect's
    u8 view;            // 26
    u8 pad[5];
};
static_assert(offsetof(ViewFilter, timer) == 16);
static_assert(offsetof(ViewFilter, messageKind) == 25);
static_assert(sizeof(ViewFilter) == VIEWFX_SIZE);

struct LightningFlashTask {
    u32 on;
    float phase, onTime, offTime, period;
    u8 onAlpha, offAlpha;
    u8 pad[2];
};
static_assert(sizeof(LightningFlashTask) == 24);

struct LightningSource {
    s32 nextMin, nextRange, wait;
    u16 lifeMin;
    s16 lifeRange;
    float onTime, offTime;
    u8 onAlpha, offAlpha, ownerTag, list;
};
static_assert(sizeof(LightningSource) == 28);

// The head block of the colour-frame-buffer effect that follows a
// character's head: the character and its id, the tuned sizes and step, the
// mosaic flag, the rectangle (frame-buffer pixels, end exclusive) and the
// two maps of the pixelation.
struct ColourFbHead {
    Character* character;  // 0
    u8 id;                 // 4
    u8 pad5[3];
    float sizeX, sizeY;    // 8: 30000.0
    s32 step;              // 16: 10000
    u8 flags;              // 20: bit 0 the mosaic is on
    u8 pad21;
    s16 x0, y0, x1, y1;    // 22
    u8 pad30[2];
    s32 columns[292];      // 32
    s32 rows[216];
    u8 rest[COLOURFB_HEAD_BLOCK - 32 - 4 * (292 + 216)];
};
static_assert(offsetof(ColourFbHead, step) == 16);
static_assert(offsetof(ColourFbHead, columns) == 32);
static_assert(sizeof(ColourFbHead) == COLOURFB_HEAD_BLOCK);

extern s32 lightning_liveCount;
// The model particles' record of the player's object: the character with id 1
// in its first and last words, the three between cleared at level set-up.
extern void* fxutil_playerObjectCache[5];

ViewFlash* viewflash_create(s32 view);
void viewflash_endForView(s32 view);
void viewflash_update(ObjectHeader* inst, ObjectHeader* next);
DisplayListCommand* viewflash_draw(DisplayListCommand* gfx, ObjectHeader* inst, s32 view);

ViewFilter* viewfx_create(s32 drawKind, s32 timer, s32 red, s32 green, s32 blue, s32 view, s32 messageKind,
                          s32 extraBytes);
void viewfx_broadcast(s32 message, void* data);
void viewfx_onMessage(ObjectHeader* inst, void* data, s32 message);
void viewfx_update(ObjectHeader* inst, ObjectHeader* next);
DisplayListCommand* viewfx_draw(DisplayListCommand* gfx, ObjectHeader* inst, s32 view);
DisplayListCommand* viewfx_drawTint(DisplayListCommand* gfx, ViewFilter* filter, s32 view);

TimedTask* lightning_startFlash(s32 life, s32 onAlpha, s32 offAlpha, s32 ownerTag, float onTime, float offTime,
                                s32 list);
void lightning_updateFlash(TimedTask* task);
void lightning_updateSource(TimedTask* task);
DisplayListCommand* lightning_drawFlash(DisplayListCommand* gfx, TimedTask* task, s32 view);
void lightning_killFlash(TimedTask* task);
void lightning_deleteFlash(TimedTask* task);

void fxutil_cachePlayerObject();

void colourfb_createForCharacter(Character* ch, s32 value, s32 ownerTag, s32 list);
s32 colourfb_trackHead(ColourFrameBufferEffect* effect);
s32 colourfb_stopMosaic(ColourFrameBufferEffect* effect);
void colourfb_mosaic(ColourFrameBufferEffect* effect, u16* frameBuffer);
