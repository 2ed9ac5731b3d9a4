// The cutscene file: loading it, checking that its counts fit the slot's
// arrays, pointing the slot at its lists, and walking an event list in time.
//
// The file is a table of 8-byte entries {pointer, size}: entry 0 the header
// (A actors, B parameter lists, C event lists, D texts), entries 1 .. A the
// actors' paths, A + 1 the actor table, then from 2A + 1 the B parameter
// lists, the C event lists and the D texts. Entries A + 2 .. 2A are never read.
// Time inside an event list starts at the head's start time and moves on by
// each key's delay; a key with type and delay 0 is a time mark that sets it.
#include <cstring>

#include "game/core/heap.h"
#include "game/core/rom_assets.h"
#include "game/flow/cutscene.h"
#include "port_convert.h"
#include "port_heap_hooks.h"

enum : s32 {
    CUTSCENE_ASSET_DIR = 6,        // the cutscenes' directory: 6, map, number
    CUTSCENE_HEAD_START = 0,       // head key 0: the list's start time
    CUTSCENE_HEAD_END = 1,         // head key 1: the list's end time
    CUTSCENE_HEAD_CUTSCENE_END = 2,// head key 2 of list 0: the cutscene's end time
    CUTSCENE_NO_END = -9999,
    CUTSCENE_HEAP_TAG = 1,         // freed by the next level load whatever happens
};

static inline CutsceneHeader* cutscene_header(const CutsceneEntry* file) { return (CutsceneHeader*)file[0].data; }

static void* cutscene_alloc(u32 size) {
    // A zero-sized request still gets a block: every array is freed alike.
    return port_heap_alloc(size != 0 ? size : 4, CUTSCENE_HEAP_TAG, 0, 0);
}

static void cutscene_free(void* block) {
    if (block != nullptr) heap_free(block);
}

static u16 cutscene_be16(const u8* p) { return (u16)(p[0] << 8 | p[1]); }

CutsceneEntry* cutscene_load(s32 map, s32 number, s32 slot) {
    u32 size = 0;
    s32 count = 0;
    AssetDirEntry* table = rom_loadAssetTable(&size, 0, &count, 3, CUTSCENE_ASSET_DIR, map, number);
    CutsceneEntry* file = (CutsceneEntry*)table;
    // The counts are checked before the conversion walks the lists they name.
    if (file != nullptr && !cutscene_fileFits(file, size, count, number)) {
        heap_free(file);
        file = nullptr;
    }
    if (file != nullptr) port_convert_cutscene(file, size);
    cutscene_slots[slot].file = file;
    return file;
}

// Whether entry i names at least `bytes` bytes of data that lie inside the
// loaded file of `size` bytes. The entries are relocated but nothing has
// checked them yet: a modified ROM can point one anywhere.
static bool cutscene_entryHolds(const CutsceneEntry* file, u32 size, s32 i, u32 bytes) {
    const CutsceneEntry* e = &file[i];
    u32 at = (u32)(uintptr_t)e->data - (u32)(uintptr_t)file;  // wraps to a huge value below the file
    return e->data != nullptr && e->size >= bytes && at <= size && bytes <= size - at;
}

// A file with more lists of a kind, more characters to spawn or more props
// to hide than the slot has room for is refused: the slot stays idle. The
// file is as loaded: its entries relocated, its records still big-endian.
// The header and the actor table are read here, before the conversion checks
// the lists' ranges, so they are checked against the file's size first; so
// are the texts, which the conversion leaves alone.
s32 cutscene_fileFits(const CutsceneEntry* file, u32 size, s32 entries, s32 number) {
    if (entries <= 0 || !cutscene_entryHolds(file, size, 0, 8)) {
        port_log("cutscene %d refused: no header\n", number);
        return 0;
    }
    const u8* h = file[0].data;
    s32 a = cutscene_be16(h), b = cutscene_be16(h + 2), c = cutscene_be16(h + 4), d = cutscene_be16(h + 6);
    if (a > CUTSCENE_MAX_LISTS || b > CUTSCENE_MAX_LISTS || c > CUTSCENE_MAX_LISTS) {
        port_log("cutscene %d refused: %d actors, %d parameter lists, %d event lists (at most %d of each)\n", number,
                 a, b, c, (int)CUTSCENE_MAX_LISTS);
        return 0;
    }
    s32 needed = 1 + 2 * a + b + c + d;
    if (a > 0 && a + 2 > needed) needed = a + 2;
    if (needed > entries) {
        port_log("cutscene %d refused: %d entries, its header needs %d\n", number, entries, needed);
        return 0;
    }
    // The conversion swaps the header and the lists in place: one lying over
    // the table of entries would turn the entries' pointers into other values.
    const u32 tableBytes = 8u * (u32)needed;
    for (s32 i = 0; i <= 2 * a + b + c; i++) {
        if (i > a + 1 && i <= 2 * a) continue;  // never read
        u32 at = (u32)(uintptr_t)file[i].data - (u32)(uintptr_t)file;
        if (file[i].data != nullptr && file[i].size != 0 && at < tableBytes) {
            port_log("cutscene %d refused: its entry %d lies over the table of entries\n", number, (int)i);
            return 0;
        }
    }
    // The records are read in place through their own types: the header,
    // paths, actors and event keys by halfwords, so they start on an even
    // byte; a parameter key's value is a float, which the processor loads
    // only from a multiple of 4 (anywhere else it stops the program).
    for (s32 i = 0; i <= 2 * a + b + c; i++) {
        if (i > a + 1 && i <= 2 * a) continue;  // never read
        const u32 align = i > 2 * a && i <= 2 * a + b ? 4 : 2;
        if (file[i].data != nullptr && file[i].size != 0 && ((uintptr_t)file[i].data & (align - 1)) != 0) {
            port_log("cutscene %d refused: its entry %d does not start on a multiple of %u bytes\n", number, (int)i,
                     align);
            return 0;
        }
    }
    if (a > 0 && !cutscene_entryHolds(file, size, a + 1, 8u * a)) {
        port_log("cutscene %d refused: its actor table does not hold %d actors inside the file\n", number, a);
        return 0;
    }
    // The conversion checks the lists, but nothing else looks at the texts
    // before a subtitle reads one. A text without data shows nothing.
    for (s32 i = 0, at = 2 * a + b + c + 1; i < d; i++, at++) {
        if (file[at].data != nullptr && !cutscene_entryHolds(file, size, at, file[at].size)) {
            port_log("cutscene %d refused: text %d lies outside the file\n", number, i);
            return 0;
        }
    }
    // Distinct characters and props named by the actors.
    const u8* actors = file[a + 1].data;
    u8 characters[CUTSCENE_MAX_LISTS], props[CUTSCENE_MAX_LISTS];
    s32 characterCount = 0, propCount = 0;
    for (s32 i = 0; i < a; i++) {
        s32 kind = (s16)cutscene_be16(actors + 8 * i);
        u8 ref = actors[8 * i + 2];
        if (kind != CUTSCENE_ACTOR_CHARACTER && kind != CUTSCENE_ACTOR_PROP) continue;
        u8* list = kind == CUTSCENE_ACTOR_CHARACTER ? characters : props;
        s32* n = kind == CUTSCENE_ACTOR_CHARACTER ? &characterCount : &propCount;
        bool seen = false;
        for (s32 k = 0; k < *n; k++) seen |= list[k] == ref;
        if (!seen) list[(*n)++] = ref;
    }
    if (characterCount > CUTSCENE_MAX_SPAWNED || propCount > CUTSCENE_MAX_HIDDEN) {
        port_log("cutscene %d refused: %d characters, %d props (at most %d and %d)\n", number, characterCount,
                 propCount, (int)CUTSCENE_MAX_SPAWNED, (int)CUTSCENE_MAX_HIDDEN);
        return 0;
    }
    return 1;
}

// ---- Event lists in time ----

static inline bool cutscene_isTimeMark(const CutsceneEventKey* k) { return k->type == 0 && k->delay == 0; }

s32 cutscene_findEvent(CutsceneEventKey* after, s32 type, s32 column, CutsceneEventKey** out, s32 match1,
                       s32 value1, s32 match2, s32 value2, s32 match3, s32 value3, s32 slot) {
    CutsceneSlot* s = &cutscene_slots[slot];
    *out = nullptr;
    if (column < 0 || column >= CUTSCENE_MAX_LISTS) return s->endTime;
    CutsceneEventKey* list = s->events[column];
    s32 count = s->eventCounts != nullptr ? s->eventCounts[column] : 0;
    if (list == nullptr || count <= CUTSCENE_HEAD_KEYS) return s->endTime;
    s32 t = list[CUTSCENE_HEAD_START].a1;
    bool behind = after == nullptr;
    for (s32 i = CUTSCENE_HEAD_KEYS; i < count; i++) {
        CutsceneEventKey* k = &list[i];
        if (cutscene_isTimeMark(k)) {
            t = k->a1;
            continue;
        }
        if (behind && k->type == type && (!match1 || (s16)k->a1 == (s16)value1) &&
            (!match2 || k->a2 == (u8)value2) && (!match3 || k->a3 == (u8)value3)) {
            *out = k;
            return t;
        }
        if (k == after) behind = true;
        t += k->delay;
    }
    return s->endTime;
}

s32 cutscene_keyTime(s32 column, const CutsceneEventKey* key, s32 slot) {
    CutsceneSlot* s = &cutscene_slots[slot];
    CutsceneEventKey* list = s->events[column];
    s32 count = s->eventCounts[column];
    s32 t = list[CUTSCENE_HEAD_START].a1;
    for (s32 i = CUTSCENE_HEAD_KEYS; i < count; i++) {
        const CutsceneEventKey* k = &list[i];
        if (cutscene_isTimeMark(k)) {
            t = k->a1;
            continue;
        }
        if (k == key) return t;
        t += k->delay;
    }
    return t;
}

s32 cutscene_untilNext(const CutsceneEventKey* key, s32 column, s32 now, s32 slot, s32 matchA2, s32 matchA3) {
    CutsceneEventKey* next;
    s32 t = cutscene_findEvent((CutsceneEventKey*)key, key->type, column, &next, 1, key->a1, matchA2, key->a2,
                               matchA3, key->a3, slot);
    return t - now;
}

// ---- The slot's lists ----

static s32 cutscene_endTime(CutsceneSlot* s) {
    const CutsceneHeader* h = cutscene_header(s->file);
    if (h->eventLists > 0 && s->eventCounts[0] > 3 && s->events[0][CUTSCENE_HEAD_CUTSCENE_END].a1 != CUTSCENE_NO_END)
        return s->events[0][CUTSCENE_HEAD_CUTSCENE_END].a1;
    s32 end = 0;
    bool found = false;
    for (s32 c = 0; c < s->actorCount; c++) {
        if (s->pathCounts[c] == 0 || s->eventCounts[c] <= CUTSCENE_HEAD_END) continue;
        s32 t = s->events[c][CUTSCENE_HEAD_END].a1;
        if (!found || t > end) end = t;
        found = true;
    }
    if (found) return end;
    for (s32 c = 0; c < s->actorCount; c++) {
        if (s->pathCounts[c] == 0 || s->paramCounts[c] == 0) continue;
        s32 t = s->params[c][s->paramCounts[c] - 1].time;
        if (!found || t > end) end = t;
        found = true;
    }
    return end;
}

void cutscene_setUpLists(s32 slot) {
    CutsceneSlot* s = &cutscene_slots[slot];
    CutsceneEntry* e = s->file;
    const CutsceneHeader* h = cutscene_header(e);
    s32 a = h->actorCount, b = h->paramLists, c = h->eventLists, d = h->textCount;
    s32 params = a > b ? a : b, events = a > c ? a : c;

    s->pathCounts = (u16*)cutscene_alloc(2 * a);
    s->paramCounts = (u16*)cutscene_alloc(2 * params);
    s->eventCounts = (u16*)cutscene_alloc(2 * events);
    s->texts = (u8**)cutscene_alloc(4 * d);
    s->caches = (CutscenePathCache*)cutscene_alloc(sizeof(CutscenePathCache) * a);
    memset(s->caches, 0, sizeof(CutscenePathCache) * a);
    for (s32 i = 0; i < a; i++) {
        u32 points = e[1 + i].size / 8;
        if (points == 0) continue;
        s->caches[i].lengths = (float*)cutscene_alloc(4 * points);
        s->caches[i].table = (float*)cutscene_alloc(4 * CUTSCENE_TABLE_POINTS);
    }
    s->states = (CutsceneActorState*)cutscene_alloc(sizeof(CutsceneActorState) * a);
    s->links = (u8*)cutscene_alloc(CUTSCENE_LINK_SLOTS * a);

    memset(s->pathCounts, 0, 2 * a);
    memset(s->paramCounts, 0, 2 * params);
    memset(s->eventCounts, 0, 2 * events);
    memset(s->paths, 0, sizeof s->paths);
    memset(s->params, 0, sizeof s->params);
    memset(s->events, 0, sizeof s->events);
    s->actorCount = (u8)a;
    for (s32 i = 0; i < a; i++) {
        s->pathCounts[i] = (u16)(e[1 + i].size / 8);
        s->paths[i] = (CutscenePathKey*)e[1 + i].data;
    }
    s->actors = (CutsceneActor*)e[a + 1].data;
    for (s32 i = 0; i < b; i++) {
        s->paramCounts[i] = (u16)(e[2 * a + 1 + i].size / 8);
        s->params[i] = (CutsceneParamKey*)e[2 * a + 1 + i].data;
    }
    for (s32 i = 0; i < c; i++) {
        s->eventCounts[i] = (u16)(e[2 * a + b + 1 + i].size / 8);
        s->events[i] = (CutsceneEventKey*)e[2 * a + b + 1 + i].data;
    }
    for (s32 i = 0; i < d; i++) s->texts[i] = e[2 * a + b + c + 1 + i].data;
    s->textCount = (u16)d;
}

// The end time once the lists are set up.
s32 cutscene_computeEndTime(s32 slot) { return cutscene_endTime(&cutscene_slots[slot]); }

void cutscene_freeLists(s32 slot) {
    CutsceneSlot* s = &cutscene_slots[slot];
    if (s->caches != nullptr) {
        for (s32 i = 0; i < s->actorCount; i++) {
            cutscene_free(s->caches[i].lengths);
            cutscene_free(s->caches[i].table);
        }
    }
    void** blocks[] = {(void**)&s->pathCounts, (void**)&s->paramCounts, (void**)&s->eventCounts,
                       (void**)&s->texts,      (void**)&s->caches,      (void**)&s->states,
                       (void**)&s->links,      (void**)&cutscene_player.queue, (void**)&s->file};
    for (void** b : blocks) {
        cutscene_free(*b);
        *b = nullptr;
    }
    memset(s->paths, 0, sizeof s->paths);
    memset(s->params, 0, sizeof s->params);
    memset(s->events, 0, sizeof s->events);
    s->actors = nullptr;
}
