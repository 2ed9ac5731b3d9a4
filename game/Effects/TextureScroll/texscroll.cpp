// Texture scrolls: records on the game heap (level lifetime) that patch the
// tile-size commands of display lists in RAM once a frame. See texscroll.h.
#include "game/Effects/TextureScroll/texscroll.h"

#include <cstring>

#include "game/core/dl_words.h"
#include "game/core/heap.h"
#include "game/core/level_scene.h"
#include "game/core/prop.h"
#include "game/core/texture.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/prop_texture_anim.h"
#include "port_heap_hooks.h"
#include "port_ram.h"

// Scrolls textures by rewriting the origin word of tile-size commands inside display lists. A
// search finds the tile-size command that follows a texture's image command, and a record takes
// its span and starting origin from it. Level lists are remembered as command indexes in a
// record's slots, while other lists hang on the record as a chain of uses holding the list
// pointer. texscroll_update then walks all records, builds one set of words for each, steps its
// origin and writes the words to every place noted. The list heads and the automatic id are
// shared, so texscroll_reset must run before the first record is added.
GAME_BSS2 TextureScroll* texscroll_head;
GAME_BSS2 TextureScroll* texscroll_tail;
GAME_BSS2 TextureScrollUse* texscroll_useHead;
GAME_BSS2 TextureScrollUse* texscroll_useTail;
// Stands in as the record id when the caller passes texture id 0, and counts down after each call
// that used it, so such records do not share an id.
GAME_BSS2 s32 texscroll_autoId;

namespace {

enum : u32 {
    TILE_COORD_MASK = 0xFFF,
    TILE_S_SHIFT = 12,
    ORIGIN_SHIFT = 3,            // origins are kept in eighths of the command's unit
    SPAN_EDGE = 2,
    MAX_COUNT = 255,
};

u32 opcodeOf(const DisplayListCommand& c) { return c.w0 >> 24; }

// Whether command i lies inside the walkable part of a list (limit -1: the
// list lies in no heap block and only its end command bounds it).
bool inside(s32 limit, s32 i) { return limit < 0 || i < limit; }

// The tile-size commands at `index`: this one and one more for every
// following pair set-tile, tile-size (the further mip levels).
s32 tileSizeCount(const DisplayListCommand* dl, s32 limit, s32 index) {
    s32 count = 1;
    for (s32 i = index; inside(limit, i + 2); i += 2) {
        // Counts pairs behind the first command: tile sizes at 10, 12 and 14 with set-tiles at 11
        // and 13 give 3. patch relies on this spacing of two.
        if (opcodeOf(dl[i + 1]) != DL_OP_SET_TILE || opcodeOf(dl[i + 2]) != DL_OP_TILE_SIZE) break;
        count++;
    }
    return count;
}

// The address a set-texture-image of the texture holds once resolved; none
// for an id outside the table (automatic ids name no texture).
bool textureAddress(s32 textureId, u32* address) {
    if (textureId <= 0 || textureId >= (s32)TEXTURE_COUNT) return false;
    *address = texture_address[textureId];
    return true;
}

void linkRecord(TextureScroll* r) {
    r->prev = texscroll_tail;
    r->next = nullptr;
    if (texscroll_tail != nullptr) texscroll_tail->next = r;
    else texscroll_head = r;
    texscroll_tail = r;
}

void linkUse(TextureScrollUse* u) {
    u->prev = texscroll_useTail;
    u->next = nullptr;
    if (texscroll_useTail != nullptr) texscroll_useTail->next = u;
    else texscroll_useHead = u;
    texscroll_useTail = u;
}

// levels must reach the largest count among the record's uses, up to the 8 words. texscroll_update
// fills only that many words, and patch would write the remaining zeros over real commands.
void raiseLevels(TextureScroll* r, s32 count) {
    if (count > r->levels) r->levels = (u8)(count > (s32)MAX_COUNT ? MAX_COUNT : count);
}

u8 storedCount(s32 count) { return (u8)(count > (s32)MAX_COUNT ? MAX_COUNT : count); }

TextureScroll* findById(s32 id) {
    for (TextureScroll* r = texscroll_head; r != nullptr; r = r->next)
        if (r->id == id) return r;
    return nullptr;
}

TextureScroll* newRecordAt(const DisplayListCommand* dl, s32 index, s32 id, s32 is32Bit, s32 rateS, s32 rateT) {
    TextureScroll* r = texscroll_newRecord(id, dl[index].w1, dl[index].w0, is32Bit);
    if (r != nullptr) texscroll_setRates(r, rateS, rateT);
    return r;
}

// One step of an origin in signed 32-bit arithmetic, brought back once into
// 0 .. 8 x span, so that a negative rate wraps into the range.
u16 stepOrigin(u16 origin, s32 rate, s32 span) {
    s32 range = span << ORIGIN_SHIFT;
    s32 v = (s32)origin + (s32)game_frameTicks * rate;
    // With a span of 128 the range is 1024: origin 1020 at rate 3 over 2 ticks gives 1026 and
    // becomes 2, and origin 2 at rate -3 gives -4 and becomes 1020. One correction is enough only
    // while a step is no longer than the range.
    if (v < 0) v += range;
    else if (v >= range) v -= range;
    return (u16)v;
}

void patch(DisplayListCommand* dl, s32 index, s32 count, const u32* words) {
    if (dl == nullptr) return;
    if (count > TEXSCROLL_MAX_LEVELS) count = TEXSCROLL_MAX_LEVELS;  // only 8 words exist
    // Only w0, the origin, is replaced; w1 with the far corner stays as the list had it.
    for (s32 i = 0; i < count; i++) dl[index + 2 * i].w0 = words[i];
}

void patchSlots(DisplayListCommand* dl, const s16* slots, const u8* counts, const u32* words) {
    // Stopping at the first empty slot works because storeLevelSlot fills them from the front and
    // none is emptied again.
    for (s32 k = 0; k < TEXSCROLL_LEVEL_SLOTS && slots[k] != TEXSCROLL_SLOT_EMPTY; k++)
        patch(dl, slots[k], counts[k], words);
}

void storeLevelSlot(TextureScroll* r, s32 slotGroup, s32 index, s32 count) {
    s16* slots = slotGroup == 0 ? r->slotsA : r->slotsB;
    u8* counts = slotGroup == 0 ? r->countsA : r->countsB;
    for (s32 k = 0; k < TEXSCROLL_LEVEL_SLOTS; k++) {
        if (slots[k] != TEXSCROLL_SLOT_EMPTY) continue;
        slots[k] = (s16)index;
        counts[k] = storedCount(count);
        return;
    }
    // A sixth use of one record in one level list is dropped.
}

}  // namespace

// Forgets the records without freeing them; their memory is level-tagged heap. No pointer to an
// old record may be used afterwards.
void texscroll_reset() {
    texscroll_head = nullptr;
    texscroll_tail = nullptr;
    texscroll_useHead = nullptr;
    texscroll_useTail = nullptr;
    texscroll_autoId = TEXSCROLL_FIRST_AUTO_ID;
}

void texscroll_levelHook() {}

// Returns the command index, or -1 when the list ends first. Occurrence counts from 0, so 2 skips
// two matching image commands, and texture id 0 matches any image. The number of levels is added
// to *count, so the caller must set it to 0 beforehand.
s32 dl_findTileSizeForTexture(const DisplayListCommand* dl, s32 textureId, s32 occurrence, s32* count) {
    if (dl == nullptr) return -1;
    u32 address = 0;
    bool any = textureId == 0;
    bool known = textureAddress(textureId, &address);
    s32 limit = dl_commandsInBlock(dl);
    s32 passed = 0;
    s32 i = 0;
    for (; inside(limit, i); i++) {
        u32 op = opcodeOf(dl[i]);
        if (op == DL_OP_ENDDL) return -1;
        if (op != DL_OP_SET_TEXTURE_IMAGE) continue;
        // The match is on the resolved address, so image commands must already hold it when the
        // search runs.
        if (!any && !(known && dl[i].w1 == address)) continue;
        if (passed++ == occurrence) break;
    }
    if (!inside(limit, i)) return -1;
    for (i++; inside(limit, i); i++) {
        u32 op = opcodeOf(dl[i]);
        if (op == DL_OP_ENDDL) return -1;
        if (op != DL_OP_TILE_SIZE) continue;
        *count += tileSizeCount(dl, limit, i);
        return i;
    }
    return -1;
}

TextureScroll* texscroll_newRecord(s32 id, u32 tileSizeWord1, u32 tileSizeWord0, s32 is32Bit) {
    TextureScroll* r = (TextureScroll*)port_heap_alloc(sizeof(TextureScroll), HEAP_TAG_LEVEL, 0, HEAP_MODE_NULL);
    if (r == nullptr) return nullptr;
    // Must come before linkRecord, or it would wipe the links just made.
    memset(r, 0, sizeof *r);
    linkRecord(r);
    r->id = (s16)id;
    // A far-corner field of 124 gives a span of 126, or 252 for a 32-bit texture.
    s32 spanS = (s32)((tileSizeWord1 >> TILE_S_SHIFT) & TILE_COORD_MASK) + SPAN_EDGE;
    s32 spanT = (s32)(tileSizeWord1 & TILE_COORD_MASK) + SPAN_EDGE;
    if (is32Bit) {
        spanS *= 2;
        spanT *= 2;
    }
    r->spanS = (s16)spanS;
    r->spanT = (s16)spanT;
    // A field of 5 is kept as 40 eighths, which lets slow rates move the origin by less than one
    // unit per tick.
    r->originS = (u16)(((tileSizeWord0 >> TILE_S_SHIFT) & TILE_COORD_MASK) << ORIGIN_SHIFT);
    r->originT = (u16)((tileSizeWord0 & TILE_COORD_MASK) << ORIGIN_SHIFT);
    r->levels = 1;
    r->uses = nullptr;
    // storeLevelSlot claims the first slot with the empty mark and patchSlots stops at it, so all
    // of them must carry it from the start.
    for (s32 k = 0; k < TEXSCROLL_LEVEL_SLOTS; k++) {
        r->slotsA[k] = TEXSCROLL_SLOT_EMPTY;
        r->slotsB[k] = TEXSCROLL_SLOT_EMPTY;
    }
    return r;
}

// Makes a separate record for each use found and returns the last one, or 0. Only the index is
// stored, so slotGroup must match the argument through which texscroll_update later receives this
// same list: 0 for levelDlA, otherwise levelDlB.
s32 texscroll_addForTexture(s32 list, s32 textureId, s32 is32Bit, s32 occurrence, s32 slotGroup, s32 rateS,
                            s32 rateT) {
    if (list < 0 || list >= (s32)LEVEL_SCENE_SETS) return 0;
    const DisplayListCommand* dl = level_sceneSets[list].displayList;
    if (dl == nullptr) return 0;
    TextureScroll* last = nullptr;
    s32 id = textureId;
    s32 n = occurrence == TEXSCROLL_ALL_USES ? 0 : occurrence;
    do {
        s32 count = 0;
        s32 index = dl_findTileSizeForTexture(dl, id, n, &count);
        if (index < 0) break;
        // From here on the id has no texture address, so the next search finds nothing: texture id
        // 0 yields one record even when all uses are asked for.
        if (id == 0) id = texscroll_autoId;
        TextureScroll* r = newRecordAt(dl, index, id, is32Bit, rateS, rateT);
        if (r == nullptr) return 0;
        raiseLevels(r, count);
        storeLevelSlot(r, slotGroup, index, count);
        last = r;
        n++;
    } while (occurrence == TEXSCROLL_ALL_USES);
    if (id == texscroll_autoId) texscroll_autoId--;
    return (s32)(uintptr_t)last;
}

// Unlike texscroll_addForTexture, this shares one record between uses with the same id, so they
// scroll in step, and it stores the list pointer itself. The list must therefore stay in memory
// while the record is being updated.
TextureScroll* texscroll_addForTextureUnpaused(DisplayListCommand* dl, s32 textureId, s32 is32Bit, s32 occurrence,
                                               s32 forceNew, s32 rateS, s32 rateT) {
    if (dl == nullptr || game_paused) return nullptr;
    TextureScroll* last = nullptr;
    s32 id = textureId;
    s32 n = occurrence == TEXSCROLL_ALL_USES ? 0 : occurrence;
    do {
        s32 count = 0;
        s32 index = dl_findTileSizeForTexture(dl, id, n, &count);
        if (index < 0) break;
        if (id == 0) id = texscroll_autoId;
        TextureScroll* r = findById(forceNew ? TEXSCROLL_FORCE_NEW_ID : id);
        // The rates apply to a new record only; one found by id keeps its own.
        if (r == nullptr) r = newRecordAt(dl, index, id, is32Bit, rateS, rateT);
        if (r == nullptr) return nullptr;
        raiseLevels(r, count);
        texscroll_addUse(r, dl, index, count);
        last = r;
        // Only the first use skips the lookup by id; later ones join the first record in the list
        // that has this id.
        forceNew = 0;
        n++;
    } while (occurrence == TEXSCROLL_ALL_USES);
    if (id == texscroll_autoId) texscroll_autoId--;
    return last;
}

s32 texscroll_addForObject(Prop* prop, s32 textureId, s32 is32Bit, s32 occurrence, s32 forceNew, s32 rateS,
                           s32 rateT) {
    if (prop == nullptr) return 0;
    return (s32)(uintptr_t)texscroll_addForTextureUnpaused(prop->displayList, textureId, is32Bit, occurrence,
                                                           forceNew, rateS, rateT);
}

void texscroll_addUse(TextureScroll* record, DisplayListCommand* dl, s32 index, s32 count) {
    TextureScrollUse* last = nullptr;
    for (TextureScrollUse* u = record->uses; u != nullptr; u = u->nextUse) {
        // The same command is noted once per record, so adding a texture again does not lengthen
        // the chain.
        if (u->dl == dl && u->index == (u16)index) return;
        last = u;
    }
    TextureScrollUse* u =
        (TextureScrollUse*)port_heap_alloc(sizeof(TextureScrollUse), HEAP_TAG_LEVEL, 0, HEAP_MODE_NULL);
    if (u == nullptr) return;
    memset(u, 0, sizeof *u);
    u->dl = dl;
    u->index = (u16)index;
    u->count = storedCount(count);
    u->nextUse = nullptr;
    // Each use sits in two lists: the record's own chain, which texscroll_update follows, and the
    // global one that linkUse extends.
    if (last == nullptr) record->uses = u;
    else last->nextUse = u;
    linkUse(u);
}

// Rates are eighths of a unit per tick and are kept in signed bytes, so they must lie in -128 ..
// 127.
void texscroll_setRates(TextureScroll* record, s32 rateS, s32 rateT) {
    if (record == nullptr) return;
    record->rateS = (s8)rateS;
    record->rateT = (s8)rateT;
}

void texscroll_update(DisplayListCommand* levelDlA, DisplayListCommand* levelDlB) {
    for (TextureScroll* r = texscroll_head; r != nullptr; r = r->next) {
        // The edge of 2 can push the value past the span, hence the subtraction below: with a span
        // of 126, origin 1000 gives 125 + 2 = 127 and wraps to 1.
        s32 s = r->originS / 8 + SPAN_EDGE;
        s32 t = r->originT / 8 + SPAN_EDGE;
        if (s >= r->spanS) s -= r->spanS;
        if (t >= r->spanT) t -= r->spanT;
        u32 words[TEXSCROLL_MAX_LEVELS] = {};
        for (s32 i = 0; i < r->levels && i < TEXSCROLL_MAX_LEVELS; i++) {
            words[i] = dl_word(DL_OP_TILE_SIZE) | ((u32)s & TILE_COORD_MASK) << TILE_S_SHIFT | ((u32)t & TILE_COORD_MASK);
            // Each further mip level gets half the origin of the one before, such as 100, 50, 25,
            // 12.
            s /= 2;
            t /= 2;
        }
        // The words are built before this step, so they show the current origin. While paused the
        // origin stands still but the same words are still written.
        if (!game_paused) {
            r->originS = stepOrigin(r->originS, r->rateS, r->spanS);
            r->originT = stepOrigin(r->originT, r->rateT, r->spanT);
        }
        patchSlots(levelDlA, r->slotsA, r->countsA, words);
        patchSlots(levelDlB, r->slotsB, r->countsB, words);
        for (TextureScrollUse* u = r->uses; u != nullptr; u = u->nextUse) patch(u->dl, u->index, u->count, words);
    }
}
