// What the synthesizer and its players share: the audio heap every audio
// structure comes from, and the time-ordered event queue of the players.
#pragma once

#include <cstddef>

#include "port.h"

// A bump allocator over a fixed region of the game's RAM. Nothing is ever
// given back; the game sizes the region so that start-up fits.
struct AudioHeap {
    u8* base;
    u8* current;
    s32 size;
    s32 count;  // kept 0
};
static_assert(sizeof(AudioHeap) == 16);

enum : u32 { AUDIO_HEAP_ALIGN = 16 };

void synth_heapInit(AudioHeap* heap, u8* base, s32 size);
// count x size bytes rounded up to 16, or null (nothing changes) when the
// block would end past the region. The memory is not cleared.
void* synth_heapAlloc(AudioHeap* heap, s32 count, s32 size);

// One event of a player: a type and three payload words whose meaning the
// player gives.
struct AudioEvent {
    s16 type;
    s16 unused2;
    u32 a;  // 4
    u32 b;  // 8
    u32 c;  // 12
};
static_assert(sizeof(AudioEvent) == 16);

enum : s16 { EVTQ_NONE = -1 };

struct EventItem {
    EventItem* next;
    EventItem* prev;
    s32 delta;  // microseconds after the item before it
    AudioEvent event;
};
static_assert(sizeof(EventItem) == 28);
static_assert(offsetof(EventItem, delta) == 8);
static_assert(offsetof(EventItem, event) == 12);

struct EventQueue {
    EventItem* freeList;
    u32 unused4;        // kept 0
    EventItem* pending; // in time order
    u32 unused12;       // kept 0
    u32 unused16;       // kept 0
};
static_assert(sizeof(EventQueue) == 20);
static_assert(offsetof(EventQueue, pending) == 8);

enum : u32 {
    EVTQ_MAY_USE_LAST = 1,    // the players' tick may take the last free item
    EVTQ_MASK_INTERRUPTS = 2, // bracket the change with the interrupt mask
};
enum : s32 { EVTQ_AFTER_ALL = 0x7FFFFFFF };  // a delay that queues behind every pending event

void evtq_new(EventQueue* queue, EventItem* items, s32 count);
void evtq_postEvent(EventQueue* queue, const AudioEvent* event, s32 delay, u32 flags);
// The first pending event and its delta; type EVTQ_NONE and 0 when none.
s32 evtq_nextEvent(EventQueue* queue, AudioEvent* event);
// Removes every pending event of the type; the time from now of the first
// one removed, 0 when none.
s32 evtq_flushType(EventQueue* queue, s16 type);
// The same for the events that `match` picks.
s32 evtq_flushMatching(EventQueue* queue, bool (*match)(const AudioEvent* event, u32 arg), u32 arg);
