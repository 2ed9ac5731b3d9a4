// The audio heap and the players' event queue.
#include "game/sound/audio_heap.h"

#include "port_os_fixed.h"

// Hands out memory by moving one pointer forward through a fixed region, and keeps timed events in
// a linked list where each item stores its time relative to the item before it. Event items travel
// between a free list and a pending list: posting takes one from the free list, and fetching or
// flushing puts it back. evtq_new has to link the items first, and the caller keeps the storage.
void synth_heapInit(AudioHeap* heap, u8* base, s32 size) {
    heap->base = base;
    heap->current = base;
    heap->size = size;
    heap->count = 0;
}

void* synth_heapAlloc(AudioHeap* heap, s32 count, s32 size) {
    u32 block = ((u32)count * (u32)size + AUDIO_HEAP_ALIGN - 1) & ~(AUDIO_HEAP_ALIGN - 1);
    u32 used = (u32)(heap->current - heap->base);
    // Summed in 64 bits so that a huge block cannot wrap round and seem to fit.
    if ((u64)used + block > (u32)heap->size) return nullptr;
    u8* at = heap->current;
    heap->current += block;
    return at;
}

// ---- Event queue ----

static void evtq_unlink(EventItem** head, EventItem* item) {
    if (item->prev != nullptr)
        item->prev->next = item->next;
    else
        *head = item->next;
    if (item->next != nullptr) item->next->prev = item->prev;
    item->next = item->prev = nullptr;
}

static void evtq_pushFree(EventQueue* queue, EventItem* item) {
    item->prev = nullptr;
    item->next = queue->freeList;
    if (queue->freeList != nullptr) queue->freeList->prev = item;
    queue->freeList = item;
}

void evtq_new(EventQueue* queue, EventItem* items, s32 count) {
    queue->freeList = nullptr;
    queue->unused4 = 0;
    queue->pending = nullptr;
    queue->unused12 = 0;
    queue->unused16 = 0;
    // Each push goes to the head, so with three items the first post takes items[2].
    for (s32 i = 0; i < count; i++) evtq_pushFree(queue, &items[i]);
}

void evtq_postEvent(EventQueue* queue, const AudioEvent* event, s32 delay, u32 flags) {
    u32 mask = 0;
    if (flags & EVTQ_MASK_INTERRUPTS) mask = port_os_set_int_mask(1);
    EventItem* item = queue->freeList;
    // The last free item is the reserve of the players' ticks.
    bool usable = item != nullptr && (item->next != nullptr || (flags & EVTQ_MAY_USE_LAST));
    // Without a usable item the event is dropped and the caller is not told.
    if (usable) {
        evtq_unlink(&queue->freeList, item);
        item->event = *event;
        s32 remaining = delay;
        EventItem* last = nullptr;
        EventItem* at = queue->pending;
        // Equal times keep posting order: the new item goes behind them.
        while (at != nullptr && remaining >= at->delta) {
            // With pending deltas 10 and 5, a delay of 12 leaves 2 here; the new item gets delta 2
            // and the one behind it drops from 5 to 3.
            remaining -= at->delta;
            last = at;
            at = at->next;
        }
        if (at != nullptr) {
            item->delta = remaining;
            at->delta -= remaining;
            item->next = at;
            item->prev = at->prev;
            if (at->prev != nullptr)
                at->prev->next = item;
            else
                queue->pending = item;
            at->prev = item;
        } else {
            // EVTQ_AFTER_ALL would leave a huge remainder, so the item gets delta 0 and falls due
            // together with the last event.
            item->delta = delay == EVTQ_AFTER_ALL ? 0 : remaining;
            item->next = nullptr;
            item->prev = last;
            if (last != nullptr)
                last->next = item;
            else
                queue->pending = item;
        }
    }
    if (flags & EVTQ_MASK_INTERRUPTS) port_os_set_int_mask(mask);
}

s32 evtq_nextEvent(EventQueue* queue, AudioEvent* event) {
    EventItem* item = queue->pending;
    if (item == nullptr) {
        event->type = EVTQ_NONE;
        return 0;
    }
    evtq_unlink(&queue->pending, item);
    *event = item->event;
    evtq_pushFree(queue, item);
    // Freeing changes just the links, so the delta is still valid. Later events count from this
    // one, so the caller must let this time pass first.
    return item->delta;
}

s32 evtq_flushMatching(EventQueue* queue, bool (*match)(const AudioEvent* event, u32 arg), u32 arg) {
    s32 time = 0, first = 0;
    bool found = false;
    EventItem* item = queue->pending;
    while (item != nullptr) {
        EventItem* next = item->next;
        time += item->delta;
        if (match(&item->event, arg)) {
            if (!found) first = time;
            found = true;
            // The next event keeps its time: it takes over the delta.
            if (next != nullptr) next->delta += item->delta;
            // Taken back because the next item now includes it: with deltas 10 and 5, removing the
            // first gives 15, not 25.
            time -= item->delta;
            evtq_unlink(&queue->pending, item);
            evtq_pushFree(queue, item);
        }
        item = next;
    }
    return first;
}

static bool evtq_isType(const AudioEvent* event, u32 type) { return event->type == (s16)type; }

// Passing through u16 and back to s16 keeps negative types intact: -1 travels as 0xFFFF.
s32 evtq_flushType(EventQueue* queue, s16 type) { return evtq_flushMatching(queue, evtq_isType, (u32)(u16)type); }
