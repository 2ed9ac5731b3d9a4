/*
 * Resets the game's global state between tests and stands in for services that effects call.
 * fx_resetWorld comes first: it renews the heap, clears list heads that pointed into the old one,
 * and restarts the sound player, the random script and the call log. Characters, models and
 * textures that a test adds afterwards last until the next reset. While the effect runs, the fakes
 * feed it scripted draws and floor or wall hits. The readers then turn what it left behind
 * (objects, sound queues, display-list commands) into lines of text to compare.
 */
#include "support/effect_harness.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "game/core/dl_words.h"
#include "game/core/heap.h"
#include "game/core/object.h"
#include "game/flow/frame_state.h"
#include "game/core/texture.h"
#include "game/frontend/fade.h"
#include "game/player/player_record.h"
#include "game/levels/attachment.h"
#include "game/objects/partmodel.h"
#include "game/particles/lighting.h"
#include "game/particles/pad.h"
#include "game/particles/pad_state.h"
#include "game/sound/audio_heap.h"
#include "game/sound/audio_setup.h"
#include "game/sound/sndplayer.h"
#include "game/sound/sound_effects.h"
#include "game/sound/synth.h"
#include "game/sound/synth_bank.h"
#include "port_heap_hooks.h"
#include "port_ram.h"
#include "support/game_run.h"
#include "support/dl_read.h"

namespace {
// Integers and floats queue separately, so a draw of one kind never uses up a value of the other;
// g_order alone records how the two kinds were interleaved.
std::deque<u32> g_ints;
std::deque<float> g_floats;
std::string g_order;
// A texture's three table entries as they were before fx_textureLoaded overwrote them, kept for
// fx_resetWorld to put back.
struct SavedTexture {
    s32 id;
    u32 address;
    u16 size;
    u16 unpacked;
};
std::vector<SavedTexture> g_loadedTextures;

std::string hex(const char* format, uint32_t a, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0, uint32_t e = 0,
                uint32_t f = 0) {
    char buf[128];
    snprintf(buf, sizeof buf, format, a, b, c, d, e, f);
    return buf;
}
}  // namespace

std::vector<std::string> fx_calls;

void fx_resetWorld() {
    game_test_fresh_heap();
    // The characters, lights, attachments and particle models of an earlier
    // test point into the old heap.
    memset(characters, 0, sizeof characters);
    lighting_state.lightList = nullptr;
    attach_listHead = nullptr;
    partmodel_listHead = partmodel_listTail = nullptr;
    memset(partmodel_modelUseCount, 0, sizeof partmodel_modelUseCount);
    memset(partmodel_modelTextures, 0, sizeof partmodel_modelTextures);
    partmodel_liveCount = 0;
    object_resetLists(0);
    object_resetWalkStack();
    game_frameTicks = 2;
    fx_calls.clear();
    fx_random_reset();
    fx_resetSound();
    memset(pad_rumblePresent, 0, sizeof pad_rumblePresent);
    // Back to front: an id marked twice gets its first saved values last.
    for (auto t = g_loadedTextures.rbegin(); t != g_loadedTextures.rend(); ++t) {
        texture_address[t->id] = t->address;
        texture_compressedSize[t->id] = t->size;
        texture_uncompressedSize[t->id] = t->unpacked;
    }
    // Emptied once restored, or the next reset would write these old values over the tables again.
    g_loadedTextures.clear();
}

// ---- Textures ----

void fx_textureLoaded(s32 id, u32 address, u16 size) {
    // The entries must be saved before the writes below replace them.
    g_loadedTextures.push_back({id, texture_address[id], texture_compressedSize[id], texture_uncompressedSize[id]});
    texture_compressedSize[id] = 1;
    texture_uncompressedSize[id] = size;
    texture_address[id] = address;
}

// ---- Players ----

void fx_playerRecords() {
    // The storage is static, so a second call clears and reuses the same records, and pointers
    // from an earlier call see the zeroes.
    alignas(8) static u8 records[4 * PLAYER_RECORD_SIZE];
    memset(records, 0, sizeof records);
    playerRecords = records;
}

// ---- Rumble ----

void fx_rumblePaks() {
    for (s32 n = 0; n < PAD_PORTS; n++) {
        pad_playerPort[n] = (u8)n;
        pad_rumblePresent[n] = 1;
        fade_views[n].irisValue = 0.0f;
    }
}

std::vector<std::string> fx_rumbles() {
    std::vector<std::string> out;
    for (ObjectHeader* o : fx_objects(PAD_RUMBLE_KIND)) {
        const RumbleRequest* r = (const RumbleRequest*)o;
        char text[96];
        snprintf(text, sizeof text, "rumble flags %d timer %d level %d players %d hook %d", r->params.flags,
                 r->params.timer, r->params.level, r->params.playerMask, r->params.hook);
        out.push_back(text);
    }
    return out;
}

// ---- Objects ----

std::vector<ObjectHeader*> fx_objects(s32 kind) {
    // The result holds plain pointers into the live lists, in list order; they are good only as
    // long as the objects themselves.
    std::vector<ObjectHeader*> out;
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (ObjectHeader* o = object_lists.heads[list][kind]; o != nullptr; o = o->next) out.push_back(o);
    return out;
}

// ---- Sounds ----

namespace {
enum : s32 {
    SOUND_STATES = 64,
    SOUND_EVENTS = 512,
    SOUND_HEAP_SIZE = 0x8000,
};

// The bank must sit in the game's RAM (the sound player checks its
// instrument's address); its sound entries are never read, because the
// player's events never run.
struct FxSoundBank {
    Bank bank;
    u32 pad;
    Instrument instrument;
    u32 sounds[SOUND_IDS];
};
GAME_BSS alignas(16) FxSoundBank g_soundBank;
alignas(16) u8 g_soundHeap[SOUND_HEAP_SIZE];
Synthesizer g_synth;

// The player's events never run, so a stop request stays in the pending queue, and finding it
// there is what marks a sound as stopped. Events name their sound by its synth_address, hence the
// comparison with that instead of the pointer.
bool stopAsked(const SoundState* s) {
    for (const EventItem* e = sndplayer_player.queue.pending; e != nullptr; e = e->next)
        if ((u16)e->event.type == SOUND_EVENT_STOP_REQUEST && e->event.a == synth_address(s)) return true;
    return false;
}

// Walks from the tail of the active list through prev, which yields the sounds in the order they
// were started. Both public listings come from here and differ only in whether stopped sounds are
// left out.
std::vector<std::string> describeStates(bool withStopped) {
    std::vector<std::string> out;
    for (const SoundState* s = sndplayer_activeTail; s != nullptr; s = s->prev) {
        bool stopped = stopAsked(s);
        if (stopped && !withStopped) continue;
        char text[160];
        // Turns the pitch ratio into cents, 1200 to the octave: 2.0 gives 1200, 1.0 gives 0 and
        // 0.5 gives -1200. Rounding hides the small float error of ratios that were themselves
        // worked out from cents.
        s32 cents = (s32)std::lround(1200.0 * std::log2((double)s->pitch));
        snprintf(text, sizeof text, "sound %d vol %d pan %d cents %d fx %d%s", s->soundIndex + 1, s->volume, s->pan,
                 cents, s->fxMix, stopped ? " stopped" : "");
        out.push_back(text);
    }
    return out;
}
}  // namespace

// Builds the sound system from the bottom up: the synthesizer and a heap over g_soundHeap, the
// player that allocates from that heap, the bank, and last the game's own sound state. Pending
// events of an earlier test go with the old player, so the listings start out empty.
void fx_resetSound() {
    memset(&g_synth, 0, sizeof g_synth);
    synth_global = &g_synth;
    AudioHeap heap;
    synth_heapInit(&heap, g_soundHeap, SOUND_HEAP_SIZE);
    SndPlayerConfig config = {SOUND_STATES, SOUND_EVENTS, SOUND_SLOTS, &heap, 0, 3, 0};
    sndplayer_new(&config);
    memset(&g_soundBank, 0, sizeof g_soundBank);
    // One instrument that claims SOUND_IDS sounds is enough for the bank to cover every id.
    g_soundBank.bank.instrumentCount = 1;
    g_soundBank.bank.instruments[0] = synth_address(&g_soundBank.instrument);
    g_soundBank.instrument.soundCount = SOUND_IDS;
    audio_bank = &g_soundBank.bank;
    sound_variants = nullptr;
    sound_reset();
    fx_setListener(0, 0, 0, 0.0f);
}

void fx_setListener(s32 x, s32 y, s32 z, float heading) {
    // Both coordinate triples of the listener get the same position.
    for (SoundListener& l : sound_listeners) l = {x, y, z, x, y, z, heading};
}

std::vector<std::string> fx_soundsStarted() { return describeStates(true); }
std::vector<std::string> fx_soundsPlaying() { return describeStates(false); }

std::vector<std::string> fx_soundRequests() {
    std::vector<std::string> out;
    for (s32 i = 0; i < sound_requestCount; i++) {
        const SoundRequest& r = sound_requests[i];
        // Dropped requests still sit in the array, so they are skipped here and not counted on to
        // be gone.
        if (r.flags & SOUND_REQ_DROPPED) continue;
        char text[160];
        snprintf(text, sizeof text, "request %d at %d,%d,%d vol %d near %d far %d%s%s", r.id, r.x, r.y, r.z,
                 (int)r.volume, r.near, r.far & 0x7FFF, (r.far & SOUND_FAR_HORIZONTAL) ? " flat" : "",
                 (r.flags & SOUND_REQ_STARTED) ? " playing" : "");
        out.push_back(text);
    }
    return out;
}

// The low four bits of a handle pick the slot and the whole handle must then match: 0x35 looks in
// slot 5 and is refused if that slot has since been given another handle. Cents and ratio share
// the pitch event, so either type finds a pitch set through the other.
s32 fx_soundParam(s32 handle, s32 type) {
    const SoundSlot* slot = &sound_slots[handle & 15];
    if (handle == 0 || slot->handle != (u16)handle || slot->voice == nullptr) return -1;
    const u16 event = type == SOUND_PARAM_CENTS || type == SOUND_PARAM_RATIO ? SOUND_EVENT_PITCH : (u16)type;
    s32 value = -1;
    // No early exit: a later match in the queue replaces an earlier one.
    for (const EventItem* e = sndplayer_player.queue.pending; e != nullptr; e = e->next)
        if ((u16)e->event.type == event && e->event.a == synth_address(slot->voice)) value = (s32)e->event.b;
    return value;
}

s32 fx_soundHandle(s32 id) {
    // The top bit of the slot's id is masked off before comparing, and the first matching slot
    // that still plays wins when a sound runs in several.
    for (const SoundSlot& slot : sound_slots)
        if (slot.handle != 0 && (slot.id & 0x7FFF) == id && sound_isPlaying(slot.handle)) return slot.handle;
    return 0;
}

void fx_random_reset() {
    g_ints.clear();
    g_floats.clear();
    g_order.clear();
}
// Appends to the queue, so several calls before a run add up to one script.
void fx_random_ints(const std::vector<u32>& values) { g_ints.insert(g_ints.end(), values.begin(), values.end()); }
void fx_random_floats(const std::vector<float>& values) {
    g_floats.insert(g_floats.end(), values.begin(), values.end());
}
u32 fx_random_nextInt() {
    // Logged before the queue is checked, so a draw beyond the end of the script still shows in
    // the order.
    g_order += 'r';
    if (g_ints.empty()) return 0;
    u32 v = g_ints.front();
    g_ints.pop_front();
    return v;
}
float fx_random_nextFloat() {
    g_order += 'f';
    if (g_floats.empty()) return 0.0f;
    float v = g_floats.front();
    g_floats.pop_front();
    return v;
}
std::string fx_random_order() { return g_order; }

void fx_log(const char* format, ...) {
    // Longer entries are cut to 511 characters.
    char buf[512];
    va_list ap;
    va_start(ap, format);
    vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    fx_calls.push_back(buf);
}

// Wipes the whole slot before filling it. The joint matrices come from the game heap as one
// consecutive array, so the character is only good until the next fx_resetWorld renews that heap.
Character* fx_fakeCharacter(s32 slot, u8 id, s32 joints) {
    Character* ch = &characters[slot];
    memset(ch, 0, sizeof(*ch));
    ch->classId = 1;
    ch->id = id;
    FloatMatrix* m = (FloatMatrix*)heap_alloc(sizeof(FloatMatrix) * joints, 1, 2, 0, 0);
    for (s32 j = 0; j < joints; j++) mtx_identity(&m[j]);
    ch->joints = m;
    return ch;
}

// Row 3 holds the translation, as row vectors need; the rest of the matrix is left alone. `joint`
// must be below the count given to fx_fakeCharacter, since it is not checked.
void fx_setJointTranslation(Character* ch, s32 joint, float x, float y, float z) {
    FloatMatrix* m = (FloatMatrix*)ch->joints + joint;
    m->m[3][0] = x;
    m->m[3][1] = y;
    m->m[3][2] = z;
}

// With the floor at 10, a point at 15 and a limit of 0 hit; a point at 9 or a limit of 11 miss.
// Equal heights count as a hit, and a miss leaves *hit untouched.
s32 fx_floorSearch(float height, const Vec3f* point, GroundHit* hit, float limit) {
    if (point->y < height || limit > height) return 0;
    memset(hit, 0, sizeof(*hit));
    hit->height = height;
    hit->flags = GROUND_FLAG_LEVEL | GROUND_FLAG_VALID;
    return 1;
}

s32 fx_wallRay(float wallX, float x, float dx, float dy, float dz, float maxDistance, float* distance) {
    // Also keeps the division below from meeting a zero dx.
    if (dx <= 0.0f) return 0;
    // Scales the gap along x to the length of the ray: from x = 0 to a wall at 30 along (3, 4, 0),
    // the distance is 30 * 5 / 3 = 50, so a maxDistance of 40 would miss.
    float d = (wallX - x) * std::sqrt(dx * dx + dy * dy + dz * dz) / dx;
    if (d < 0.0f || (maxDistance != 0.0f && d > maxDistance)) return 0;
    *distance = d;
    return 1;
}

// Handles the commands that dl_describe would only show as "OP", and passes the others on to it.
// Triangle commands store each index doubled, so a byte of 04 reads as vertex 2.
std::string dl_describe_effect(const DisplayListCommand& c) {
    const uint32_t op = c.w0 >> 24;
    switch (op) {
    case 0x01: return hex("VTX %u at %08X", c.w0 >> 12 & 0xFF, c.w1);
    case 0x05: return hex("TRI1 %u %u %u", (c.w0 >> 16 & 0xFF) / 2, (c.w0 >> 8 & 0xFF) / 2, (c.w0 & 0xFF) / 2);
    case 0x06:
        return hex("TRI2 %u %u %u / %u %u %u", (c.w0 >> 16 & 0xFF) / 2, (c.w0 >> 8 & 0xFF) / 2, (c.w0 & 0xFF) / 2,
                   (c.w1 >> 16 & 0xFF) / 2, (c.w1 >> 8 & 0xFF) / 2, (c.w1 & 0xFF) / 2);
    case 0xFC: return hex("COMBINE %08X %08X", c.w0, c.w1);
    case 0xF9: return hex("BLEND %08X", c.w1);
    case 0xD7: return hex((c.w0 & 0xFF) ? "TEXTURE on %04X %08X" : "TEXTURE off %04X %08X", c.w0 & 0xFFFF, c.w1);
    case 0xE2: return hex("OTHERMODE_L %06X %08X", c.w0 & 0xFFFFFF, c.w1);
    case 0xE4: return hex("TEXRECT %08X %08X", c.w0, c.w1);
    case 0xDB:
        // Index 6 sets a segment and is left to dl_describe, which words it as a SEGMENT line that
        // dl_segment can find.
        if ((c.w0 >> 16 & 0xFF) != 6) return hex("MOVEWORD %02X %04X = %08X", c.w0 >> 16 & 0xFF, c.w0 & 0xFFFF, c.w1);
        break;
    default: break;
    }
    return dl_describe(c);
}

std::vector<std::string> dl_read_effect(const DisplayListCommand* start, const DisplayListCommand* end) {
    std::vector<std::string> lines;
    for (const DisplayListCommand* c = start; c < end; c++) lines.push_back(dl_describe_effect(*c));
    return lines;
}

// Both allocations are checked before any list or count is touched, so a refusal leaves the model
// list as it was.
bool fx_modelLoaded(s32 id) {
    u32* block = (u32*)port_heap_alloc(16, HEAP_TAG_LEVEL, 2, HEAP_MODE_NULL);
    ParticleModelRef* ref =
        (ParticleModelRef*)port_heap_alloc(sizeof(ParticleModelRef), HEAP_TAG_LEVEL, 2, HEAP_MODE_NULL);
    if (block == nullptr || ref == nullptr) return false;
    memset(block, 0, 16);
    // The block's first word is the address of the display list 8 bytes further on, which consists
    // of the end command alone.
    block[0] = (u32)(uintptr_t)(block + 2);
    block[2] = dl_word(DL_OP_ENDDL);
    memset(ref, 0, sizeof *ref);
    ref->block = block;
    ref->modelId = (u16)id;
    ref->resident = 1;
    // Links in at the head: the old head points back to the new entry, or, if the list was empty,
    // the entry becomes the tail as well. Its own prev is already null from the memset.
    ref->next = partmodel_listHead;
    if (partmodel_listHead != nullptr)
        partmodel_listHead->prev = ref;
    else
        partmodel_listTail = ref;
    partmodel_listHead = ref;
    partmodel_modelUseCount[id]++;
    return true;
}
