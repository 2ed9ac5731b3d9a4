// Converters of the record-shaped assets: audio banks and sequences,
// behaviour blocks with their animations, cutscenes, and the level and
// character records.
#include <climits>
#include <cstddef>
#include <cstring>

#include "game/characters/animation.h"
#include "game/characters/character_kind.h"
#include "game/characters/hit.h"
#include "game/characters/reaction.h"
#include "game/characters/spawn.h"
#include "game/collision/cylinder.h"
#include "game/levels/level_descriptor.h"
#include "game/levels/placement.h"
#include "game/levels/start_points.h"
#include "game/levels/waypoint.h"
#include "game/player/action.h"
#include "game/player/camera_points.h"
#include "game/player/script.h"
#include "port_convert.h"
#include "port_unpack.h"

// Copies the bytes out with memcpy, so the address needs no alignment. The bytes are taken in
// native order: the result is the asset's number only once the word has been swapped.
static u32 port_record_read32(const u8* p) {
    u32 w;
    memcpy(&w, p, 4);
    return w;
}

// The halfword counterpart of port_record_read32, with the same condition: swap first, then read.
static u16 port_record_read16(const u8* p) {
    u16 h;
    memcpy(&h, p, 2);
    return h;
}

// ---- Fixed record layouts ----

enum : u8 { PORT_FIELDS_END = 0xFF };

// Which halfwords and words of a record get swapped (offsets, each list
// ended by PORT_FIELDS_END); every other byte stays.
struct PortRecordLayout {
    // Bytes from one record to the next. It is the stride of port_convert_record_range, so it must
    // cover every listed offset.
    u32 size;
    // Byte offsets from the record's start, at most 19 of them because the end mark needs a slot
    // too. The loops in port_convert_fields stop only at that mark.
    u8 halves[20];
    u8 words[20];
};

// The cast keeps the low 8 bits of the offset, so a listed field must start below 255: 255 itself
// would read as PORT_FIELDS_END, and 256 would wrap to 0.
#define PORT_AT(type, field) ((u8)offsetof(type, field))

// A field's width is chosen by the list it stands in: position as halfwords, view as words. A
// field put in the wrong list would have its bytes reversed across its neighbours.
static const PortRecordLayout port_layout_start_point = {
    sizeof(StartPoint),
    {PORT_AT(StartPoint, x), PORT_AT(StartPoint, y), PORT_AT(StartPoint, z), PORT_FIELDS_END},
    {PORT_AT(StartPoint, viewX), PORT_AT(StartPoint, viewY), PORT_AT(StartPoint, viewZ), PORT_FIELDS_END},
};

static const PortRecordLayout port_layout_camera_start_point = {
    sizeof(CameraStartPoint),
    {PORT_AT(CameraStartPoint, x), PORT_AT(CameraStartPoint, y), PORT_AT(CameraStartPoint, z), PORT_FIELDS_END},
    {PORT_AT(CameraStartPoint, words[0]), PORT_AT(CameraStartPoint, words[1]), PORT_AT(CameraStartPoint, words[2]),
     PORT_FIELDS_END},
};

// The target slots are all listed, whatever targetCount says, so unused slots are swapped as well.
static const PortRecordLayout port_layout_level_link = {
    sizeof(LevelLink),
    {PORT_AT(LevelLink, first), PORT_AT(LevelLink, targetCount), PORT_AT(LevelLink, targets[0]),
     PORT_AT(LevelLink, targets[1]), PORT_AT(LevelLink, targets[2]), PORT_AT(LevelLink, targets[3]),
     PORT_AT(LevelLink, targets[4]), PORT_AT(LevelLink, targets[5]), PORT_AT(LevelLink, targets[6]),
     PORT_AT(LevelLink, targets[7]), PORT_FIELDS_END},
    {PORT_AT(LevelLink, value), PORT_FIELDS_END},
};

static const PortRecordLayout port_layout_placement = {
    sizeof(Placement),
    {PORT_AT(Placement, x), PORT_AT(Placement, y), PORT_AT(Placement, z), PORT_AT(Placement, sizeA),
     PORT_AT(Placement, sizeB), PORT_AT(Placement, sizeC), PORT_FIELDS_END},
    {PORT_AT(Placement, pitch), PORT_AT(Placement, yaw), PORT_AT(Placement, valueA), PORT_AT(Placement, valueB),
     PORT_AT(Placement, valueC), PORT_AT(Placement, sinPitch), PORT_AT(Placement, cosPitch), PORT_AT(Placement, sinYaw),
     PORT_AT(Placement, cosYaw), PORT_FIELDS_END},
};

static const PortRecordLayout port_layout_spawn_record = {
    sizeof(CharacterSpawnRecord),
    {PORT_AT(CharacterSpawnRecord, flags), PORT_AT(CharacterSpawnRecord, x), PORT_AT(CharacterSpawnRecord, y),
     PORT_AT(CharacterSpawnRecord, z), PORT_AT(CharacterSpawnRecord, linkedPropLift),
     PORT_AT(CharacterSpawnRecord, viewRadius), PORT_AT(CharacterSpawnRecord, drawDistance), PORT_FIELDS_END},
    {PORT_AT(CharacterSpawnRecord, spawnFlags), PORT_AT(CharacterSpawnRecord, scaleX),
     PORT_AT(CharacterSpawnRecord, scaleY), PORT_FIELDS_END},
};

// The level's prop placement records (68 bytes, read by the scene-block code).
static const PortRecordLayout port_layout_scene_record = {
    68,
    {0, 2, 4, 6, 8, 10, 46, 48, 62, 64, PORT_FIELDS_END},
    {12, 16, 20, 24, 32, 36, 40, 56, PORT_FIELDS_END},
};

// Effect assets: byte 0 and the reserved bytes stay, the last three words swap.
static const PortRecordLayout port_layout_records16 = {
    16,
    {PORT_FIELDS_END},
    {4, 8, 12, PORT_FIELDS_END},
};

// The whole record is words, so no byte of it stays in place.
static const PortRecordLayout port_layout_words24 = {
    24,
    {PORT_FIELDS_END},
    {0, 4, 8, 12, 16, 20, PORT_FIELDS_END},
};

// One record of this layout is converted at a time, by port_convert_model_definition. Fields left
// out of both lists keep their bytes.
static const PortRecordLayout port_layout_kind_data = {
    sizeof(CharacterKindData),
    {PORT_AT(CharacterKindData, headAxisLength), PORT_AT(CharacterKindData, kindWord),
     PORT_AT(CharacterKindData, baseValue), PORT_AT(CharacterKindData, radius),
     PORT_AT(CharacterKindData, centreHeight), PORT_AT(CharacterKindData, topOffset),
     PORT_AT(CharacterKindData, baseSizes[0]), PORT_AT(CharacterKindData, baseSizes[1]),
     PORT_AT(CharacterKindData, baseSizes[2]), PORT_AT(CharacterKindData, baseSizes[3]),
     PORT_AT(CharacterKindData, baseSizes[4]), PORT_AT(CharacterKindData, baseSizes[5]),
     PORT_AT(CharacterKindData, drawDistance), PORT_AT(CharacterKindData, drawValue62), PORT_FIELDS_END},
    {PORT_AT(CharacterKindData, landingSound), PORT_FIELDS_END},
};

// Only halfwords are swapped here. secondCount is not listed, and port_convert_character_type_data
// relies on that when it reads the field before the conversion.
static const PortRecordLayout port_layout_level_descriptor = {
    sizeof(LevelDescriptor),
    {PORT_AT(LevelDescriptor, nearDistance), PORT_AT(LevelDescriptor, farDistance),
     PORT_AT(LevelDescriptor, heightLimit), PORT_AT(LevelDescriptor, soundEmitterCount),
     PORT_AT(LevelDescriptor, jointCount), PORT_AT(LevelDescriptor, displayListSize), PORT_AT(LevelDescriptor, word1E),
     PORT_AT(LevelDescriptor, musicFirstSong), PORT_AT(LevelDescriptor, musicSetting2),
     PORT_AT(LevelDescriptor, musicSetting3), PORT_AT(LevelDescriptor, musicSecondSong),
     PORT_AT(LevelDescriptor, musicSetting5), PORT_AT(LevelDescriptor, musicSetting6),
     PORT_AT(LevelDescriptor, envValueA), PORT_AT(LevelDescriptor, envValueB), PORT_AT(LevelDescriptor, envValueC),
     PORT_AT(LevelDescriptor, envValueD), PORT_FIELDS_END},
    {PORT_FIELDS_END},
};

// Of each of the three stages only the animation halfword is swapped.
static const PortRecordLayout port_layout_reaction = {
    sizeof(ReactionRecord),
    {PORT_AT(ReactionRecord, stages[0].animation), PORT_AT(ReactionRecord, stages[1].animation),
     PORT_AT(ReactionRecord, stages[2].animation), PORT_FIELDS_END},
    {PORT_AT(ReactionRecord, soundWord), PORT_FIELDS_END},
};

static const PortRecordLayout port_layout_hit = {
    sizeof(HitRecord),
    {PORT_AT(HitRecord, strikeHeight), PORT_AT(HitRecord, flags), PORT_FIELDS_END},
    {PORT_AT(HitRecord, soundWord), PORT_AT(HitRecord, pushSpeed), PORT_AT(HitRecord, verticalSpeed),
     PORT_AT(HitRecord, gravity), PORT_FIELDS_END},
};

// Swaps are their own inverse: running this twice on one record brings back the big-endian bytes.
// Nothing here remembers what was done, so the caller must pass each record once.
static void port_convert_fields(u8* record, const PortRecordLayout* layout) {
    for (const u8* at = layout->halves; *at != PORT_FIELDS_END; at++) port_swap16(record + *at, 2);
    for (const u8* at = layout->words; *at != PORT_FIELDS_END; at++) port_swap32(record + *at, 4);
}

// Every whole record in [from, end).
static void port_convert_record_range(u8* base, u64 from, u64 end, const PortRecordLayout* layout) {
    // A tail shorter than a record is left as it is. With 68-byte records and an end of 140, the
    // records at 0 and 68 are converted; the next would end at 204, so the last 4 bytes stay. The
    // sum is 64-bit and cannot wrap for 32-bit sizes.
    for (u64 at = from; at + layout->size <= end; at += layout->size) port_convert_fields(base + at, layout);
}

// A null array is accepted and nothing happens, which is why the one-line converters below do no
// test of their own.
static void port_convert_record_array(void* records, u32 size, const PortRecordLayout* layout) {
    if (records == nullptr) return;
    port_convert_record_range((u8*)records, 0, size, layout);
}

void port_convert_start_points(void* records, u32 size) {
    port_convert_record_array(records, size, &port_layout_start_point);
}
// These records share the camera start point layout: three halfwords and three words.
void port_convert_player_records24(void* records, u32 size) {
    port_convert_record_array(records, size, &port_layout_camera_start_point);
}
void port_convert_level_list(void* records, u32 size) {
    port_convert_record_array(records, size, &port_layout_level_link);
}
void port_convert_placements(void* records, u32 size) {
    port_convert_record_array(records, size, &port_layout_placement);
}
// The records here are character spawn records, converted by that layout.
void port_convert_level_setup_records48(void* records, u32 size) {
    port_convert_record_array(records, size, &port_layout_spawn_record);
}
void port_convert_scene_records68(void* records, u32 size) {
    port_convert_record_array(records, size, &port_layout_scene_record);
}
void port_convert_records16(void* records, u32 size) {
    port_convert_record_array(records, size, &port_layout_records16);
}
void port_convert_words24(void* records, u32 size) { port_convert_record_array(records, size, &port_layout_words24); }

// 24 is a byte count, so twelve halfwords are swapped. No size comes in: the caller must own 24
// bytes at the address.
void port_convert_message_record(void* record) {
    if (record != nullptr) port_swap16(record, 24);
}

// The pair is read as native numbers, so the loader must have turned the table's offset into an
// address before this runs. The pair itself is not changed.
void port_convert_model_definition(void* entries) {
    if (entries == nullptr) return;
    PortAssetPair definition;
    memcpy(&definition, entries, sizeof definition);
    if (definition.address == 0) return;
    // A definition larger than the record passes, but only its first sizeof(CharacterKindData)
    // bytes are looked at.
    if (definition.size < sizeof(CharacterKindData))
        port_fatal("model definition %p: %X bytes, not 0x40", (void*)(uintptr_t)definition.address, definition.size);
    port_convert_fields((u8*)(uintptr_t)definition.address, &port_layout_kind_data);
}

void port_convert_level_descriptor(void* descriptor, u32 size, void* second, u32 count) {
    if (descriptor == nullptr) return;
    u8* d = (u8*)descriptor;
    // The limit is the end of envValueD and not the full struct size, so a descriptor that stops
    // right after that field is accepted.
    if (size < offsetof(LevelDescriptor, envValueD) + 2)
        port_fatal("level descriptor %p: %X bytes, short of its fields", (void*)d, size);
    port_convert_fields(d, &port_layout_level_descriptor);
    // The count is in halfwords and the swap takes bytes: 5 halfwords give 10 bytes.
    if (second != nullptr) port_swap16(second, count * 2);
}

// Takes the first two pairs of the loaded table: the descriptor with its size, then the second
// block. That block's length comes from the descriptor's secondCount, not from the pair's own
// size.
void port_convert_character_type_data(void* record, int flag) {
    if (flag == 0 || record == nullptr) return;
    PortAssetPair entries[2];
    memcpy(entries, record, sizeof entries);
    if (entries[0].address == 0) return;
    const LevelDescriptor* d = (const LevelDescriptor*)(uintptr_t)entries[0].address;
    // secondCount is read while the arguments are evaluated, before the descriptor is converted.
    // The value is the same before and after because the layout does not swap that field.
    port_convert_level_descriptor((void*)d, entries[0].size, (void*)(uintptr_t)entries[1].address, d->secondCount);
}

void port_convert_waypoints(void* table, u32 size) {
    if (table == nullptr) return;
    u8* t = (u8*)table;
    if (size < sizeof(WaypointAssetHeader))
        port_fatal("waypoint table %p: %X bytes, short of its header", (void*)t, size);
    // The header is swapped before it is copied out, since header.count is needed as a native
    // number for the range test and the loop.
    port_swap16(t, sizeof(WaypointAssetHeader));
    WaypointAssetHeader header;
    memcpy(&header, t, sizeof header);
    // A count of 0 or less skips this test and the loop below alike, so such a table has only its
    // header converted.
    if (header.count > 0 && sizeof header + (u32)header.count * sizeof(Waypoint) > size)
        port_fatal("waypoint table %p: %d waypoints outside its %X bytes", (void*)t, (int)header.count, size);
    // In each waypoint only the three halfwords from x onwards are swapped; its other bytes stay.
    for (s32 i = 0; i < header.count; i++)
        port_swap16(t + sizeof header + i * sizeof(Waypoint) + offsetof(Waypoint, x), 6);
}

// The length is in bytes, not in elements.
void port_convert_halfwords(void* array, u32 length) {
    if (array != nullptr) port_swap16(array, length);
}

void port_convert_sound_emitters(void* array, u32 length) {
    if (array != nullptr) port_swap16(array, length);
}

// Works in two passes: first the sets, up to the one whose first word is 0 or the end of the
// table, then the cylinder records each set points to. The record offsets count from the start of
// the table.
void port_convert_cylinders(void* table, u32 size) {
    if (table == nullptr) return;
    u8* t = (u8*)table;
    u32 sets = 0;
    for (u32 at = 0; (u64)at + sizeof(CylinderSet) <= size; at += sizeof(CylinderSet)) {
        port_swap32(t + at + offsetof(CylinderSet, records), 4);
        // Four bytes from count on, so count and the halfword after it are both swapped.
        port_swap16(t + at + offsetof(CylinderSet, count), 4);
        // The closing set is swapped but not counted, so the second pass never follows it.
        if (port_record_read32(t + at) == 0) break;
        sets++;
    }
    for (u32 i = 0; i < sets; i++) {
        CylinderSet set;
        memcpy(&set, t + i * sizeof set, sizeof set);
        // Both sides are widened to 64 bits, so a huge offset or count is caught instead of
        // wrapping round to a small sum.
        if ((u64)set.records + (u64)set.count * sizeof(Cylinder) > size)
            port_fatal("cylinder set %u outside its table", i);
        port_swap16(t + set.records, set.count * (u32)sizeof(Cylinder));
    }
}

// The table starts with {offset, point count} pairs, followed by points of four halfwords each.
// Offsets count from the table's start.
void port_convert_spawn_path(void* table, u32 size, u32 count) {
    if (table == nullptr) return;
    u8* t = (u8*)table;
    // The smaller of the caller's count and what fits: with a size of 40 and a count of 10, only 5
    // entries are read.
    u32 entries = count < size / 8 ? count : size / 8;
    port_swap32(t, entries * 8);
    for (u32 i = 0; i < entries; i++) {
        u32 at = port_record_read32(t + 8 * i);
        u32 points = port_record_read32(t + 8 * i + 4);
        if (at == 0) continue;
        bool used = false;
        // Entries may share a path. Swapping its points a second time would undo the first, so an
        // offset that an earlier entry named is skipped; the first entry's point count decides how
        // much is converted.
        for (u32 j = 0; j < i && !used; j++) used = port_record_read32(t + 8 * j) == at;
        if (used) continue;
        if ((u64)at + (u64)points * 8 > size) port_fatal("spawn path %u outside its table %p", i, (void*)t);
        // A point takes 8 bytes: an entry with offset 0x40 and 3 points has 24 bytes swapped from
        // 0x40.
        port_swap16(t + at, points * 8);
    }
}

void port_convert_resource_block(void* pairs, u32 count) {
    if (pairs == nullptr) return;
    // Starts at 1 because the first pair is skipped, so a count of 0 or 1 converts nothing.
    for (u32 i = 1; i < count; i++) {
        PortAssetPair pair;
        memcpy(&pair, (u8*)pairs + 8 * i, sizeof pair);
        if (pair.address == 0) continue;
        u8* block = (u8*)(uintptr_t)pair.address;
        // The list has no stored length: its last entry carries the top bit. Each 8-byte entry
        // must be swapped before it can be read, and running past the block without meeting that
        // bit is fatal.
        for (u32 at = 0;; at += 8) {
            if ((u64)at + 8 > pair.size)
                port_fatal("resource block %p: fixup list past its %X bytes", (void*)block, pair.size);
            port_swap32(block + at, 8);
            u32 offset = port_record_read32(block + at);
            u32 word = port_record_read32(block + at + 4);
            // The low 28 bits are the range's length in bytes and bit 31 marks the last entry;
            // bits 28 to 30 are ignored. The word 0x80000010 means 16 bytes, and the list ends
            // there.
            u32 length = word & 0x0FFFFFFF;
            // Offset and length must both be even, since the range is swapped as halfwords, and
            // the range is measured from the block's own start.
            if ((offset & 1) || (word & 1) || (u64)offset + length > pair.size)
                port_fatal("resource block %p: list %X+%X outside its %X bytes", (void*)block, offset, length,
                           pair.size);
            port_swap16(block + offset, length);
            if (word & 0x80000000) break;
        }
    }
}

// ---- Audio banks and sequences ----

// Records met since the start of the bank file or audio block: each is
// converted the first time only, however many owners name it.
enum { PORT_AUDIO_SEEN_MAX = 1024 };
// Holds the records' addresses as 32-bit numbers.
static u32 port_audio_seen[PORT_AUDIO_SEEN_MAX];
// Set back to 0 by port_convert_sound_bank and port_convert_audio_block only.
// port_convert_instrument and port_convert_sound add to the records already listed, and skip those
// that are in the list.
static int port_audio_seen_count;

// Asking also records: the address counts as visited as soon as this returns true, so the caller
// must convert the record right then. 1024 records fit; a new one after that is fatal, while known
// ones still answer false.
static bool port_audio_first_visit_address(u32 address) {
    for (int i = 0; i < port_audio_seen_count; i++)
        if (port_audio_seen[i] == address) return false;
    if (port_audio_seen_count == PORT_AUDIO_SEEN_MAX)
        port_fatal("audio conversion: more than %d records in one bank", PORT_AUDIO_SEEN_MAX);
    port_audio_seen[port_audio_seen_count++] = address;
    return true;
}

// Uses the same key as port_audio_first_visit_at, so a record reached by pointer and again by
// offset is recognised as one.
static bool port_audio_first_visit(const u8* record) { return port_audio_first_visit_address((u32)(uintptr_t)record); }

static bool port_audio_trace() { return port_getenv("PORT_TRACE_AUDIO") != nullptr; }

// For messages that print with %d: a 64-bit count too large for an int is shown as INT_MAX.
static int port_audio_clamp_count(u64 n) { return n > INT_MAX ? INT_MAX : (int)n; }

// The bank file or audio block being converted: every record that an offset
// names must lie inside it, or a corrupt asset would have memory beyond it
// swapped.
struct PortAudioFile {
    // Offsets in the audio records count from here.
    u8* base;
    u32 size;
};

// Fatal when the `bytes` bytes at `offset` from the file's base leave the file.
static void port_audio_range(const PortAudioFile* f, u64 offset, u64 bytes, const char* what) {
    // The size is subtracted instead of adding offset and bytes, because that sum could wrap. With
    // a size of 100, offset 96 and 8 bytes fail as 8 > 4. Zero bytes at offset 100 pass.
    if (offset > f->size || bytes > f->size - offset)
        port_fatal("audio %s at %p + %llX (%llX bytes) outside its file of %X bytes", what, (void*)f->base,
                   (unsigned long long)offset, (unsigned long long)bytes, f->size);
}

// The record of `bytes` bytes at `offset` from the file's base; fatal when it
// leaves the file, or when it does not start on a multiple of 4 bytes (every
// record holds words, some read two at a time with loads that stop the
// program at any other address).
static u8* port_audio_record(const PortAudioFile* f, u64 offset, u64 bytes, const char* what) {
    port_audio_range(f, offset, bytes, what);
    // Only the offset is tested, so the record's address is a multiple of 4 only when the file's
    // base is one.
    if ((offset & 3) != 0)
        port_fatal("audio %s at %p + %llX does not start on a multiple of 4 bytes", what, (void*)f->base,
                   (unsigned long long)offset);
    return f->base + offset;
}

// For a record known by address. One that lies below the base gives a negative difference, which
// becomes a huge unsigned offset and fails the range test.
static void port_audio_check(const PortAudioFile* f, const u8* record, u64 bytes, const char* what) {
    port_audio_record(f, (u64)(record - f->base), bytes, what);
}

// Whether the record at `offset` from the file's base is met for the first
// time. The address is worked out as a number: an offset from the file may
// lie past it, and is checked only once the record is taken.
static bool port_audio_first_visit_at(const PortAudioFile* f, u32 offset) {
    return port_audio_first_visit_address((u32)(uintptr_t)f->base + offset);
}

// Converts the instrument's own fields and its list of sounds, but does not follow the list. The
// entries stay offsets, now in native order, for port_convert_instrument_sounds to read.
static void port_convert_instrument_in(u8* inst, const PortAudioFile* f) {
    if (inst == nullptr || !port_audio_first_visit(inst)) return;
    if (port_audio_trace()) port_log("[audio] instrument %p\n", (void*)inst);
    port_audio_check(f, inst, 16, "instrument");
    // Only the two halfwords at 12 and 14 are swapped; the 12 bytes before them stay.
    port_swap16(inst + 12, 4);
    u16 sounds = port_record_read16(inst + 14);
    if (sounds > 4096) port_fatal("instrument at %p: %d sounds", (void*)inst, sounds);
    // The first check covered the fixed 16 bytes, enough to read the count. Now that the count is
    // known the full length is checked: 3 sounds make 28 bytes.
    port_audio_check(f, inst, 16 + sounds * 4u, "instrument's sound list");
    port_swap32(inst + 16, sounds * 4u);
}

// Converts the 24-byte record, then what its type calls for: type 0 has a book and a long loop,
// type 1 a short loop. For any other type nothing further is followed.
static void port_convert_wave_table_in(u32 wave, const PortAudioFile* f) {
    if (wave == 0 || !port_audio_first_visit_at(f, wave)) return;
    u8* w = port_audio_record(f, wave, 24, "wave table");
    port_swap32(w, 8);
    // The four bytes from 8 to 11 are skipped: they hold the type, which is read as a byte.
    port_swap32(w + 12, 12);
    u8 type = w[8];
    u32 loop = port_record_read32(w + 12);
    if (type == 0) {
        u32 book = port_record_read32(w + 16);
        if (book != 0 && port_audio_first_visit_at(f, book)) {
            u8* k = port_audio_record(f, book, 8, "ADPCM book");
            port_swap32(k, 8);
            // The two header words multiplied give the number of entries, each of 8 halfwords. 2
            // and 4 give 8 entries, so 64 halfwords: 128 bytes after the 8-byte header. The
            // product of two 32-bit words always fits in 64 bits.
            u64 entries = (u64)port_record_read32(k) * port_record_read32(k + 4);
            // The second test is the tighter one and allows 512 entries at most. The first must
            // come before it, so that the multiplication by 8 cannot wrap.
            if (entries > 4096 || entries * 8 > 4096)
                port_fatal("ADPCM book at %p: %d entries", (void*)k, port_audio_clamp_count(entries * 8));
            port_audio_record(f, book, 8 + entries * 16, "ADPCM book");
            port_swap16(k + 8, (u32)entries * 8 * 2);
        }
        if (loop != 0 && port_audio_first_visit_at(f, loop)) {
            // Three words followed by sixteen halfwords, 12 + 32 bytes. The two parts need
            // different swaps.
            u8* l = port_audio_record(f, loop, 44, "ADPCM loop");
            port_swap32(l, 12);
            port_swap16(l + 12, 32);
        }
    } else if (type == 1) {
        // This loop is the three words alone, without the halfwords that follow them in type 0.
        if (loop != 0 && port_audio_first_visit_at(f, loop)) port_swap32(port_audio_record(f, loop, 12, "loop"), 12);
    }
}

// Swaps the sound's first three words, which are the offsets of envelope, key map and wave table,
// then follows each. Sounds may share an envelope or wave table, so those have first-visit checks
// of their own.
static void port_convert_sound_in(u8* s, const PortAudioFile* f) {
    if (s == nullptr || !port_audio_first_visit(s)) return;
    port_audio_check(f, s, 12, "sound");
    port_swap32(s, 12);
    u32 envelope = port_record_read32(s);
    if (envelope != 0 && port_audio_first_visit_at(f, envelope))
        port_swap32(port_audio_record(f, envelope, 12, "envelope"), 12);
    port_convert_wave_table_in(port_record_read32(s + 8), f);
    // The key map holds bytes only, so nothing in it is swapped; its offset
    // is made an address all the same, and the notes read it from there.
    port_audio_range(f, port_record_read32(s + 4), 6, "key map");
}

// An instrument and the sounds it names, their offsets taken from the file.
// An odd entry is no offset but a reference to a record elsewhere in the
// ROM (its low byte the record's size code; records are 4-aligned): the
// record loader converts that record when it reads it.
static void port_convert_instrument_sounds(u8* instrument, const PortAudioFile* f) {
    // If the instrument was met before, this returns at once and its list is already native. The
    // loop below still runs, and the sounds it reaches are stopped by their own first-visit check.
    port_convert_instrument_in(instrument, f);
    u16 sounds = port_record_read16(instrument + 14);
    for (u32 i = 0; i < sounds; i++) {
        u32 at = port_record_read32(instrument + 16 + 4 * i);
        if (at != 0 && (at & 1) == 0) port_convert_sound_in(port_audio_record(f, at, 12, "sound"), f);
    }
}

// Converts one instrument and its list without going on to its sounds; base and size only bound
// the checks.
void port_convert_instrument(void* instrument, void* base, u32 size) {
    PortAudioFile f = {(u8*)base, size};
    port_convert_instrument_in((u8*)instrument, &f);
}

// Goes on to the sound's envelope and wave table, whose offsets are taken from base, so base must
// be the start of the file that holds them.
void port_convert_sound(void* sound, void* base, u32 size) {
    PortAudioFile f = {(u8*)base, size};
    port_convert_sound_in((u8*)sound, &f);
}

// Walks down from the file header to the bank list, each bank, its instruments, their sounds and
// the wave tables. At each level the count or offset is swapped before it is read, and the range
// is checked before it is swapped.
void port_convert_sound_bank(void* bankFile, u32 size) {
    u8* b = (u8*)bankFile;
    if (b == nullptr) return;
    const PortAudioFile file = {b, size};
    const PortAudioFile* f = &file;
    // Another file may be loaded at the same addresses, and leftover entries would make its
    // records look converted already.
    port_audio_seen_count = 0;
    bool trace = port_audio_trace();
    if (trace) {
        u32 w[8] = {};
        // Copies no more than the file holds, and runs before any swap, so the log shows the words
        // as they came from the ROM.
        memcpy(w, b, size < sizeof w ? size : sizeof w);
        port_log("[audio] bank file %p: %08X %08X %08X %08X %08X %08X %08X %08X\n", (void*)b, w[0], w[1], w[2], w[3],
                 w[4], w[5], w[6], w[7]);
    }
    port_swap16(port_audio_record(f, 0, 4, "bank file header"), 4);
    u16 banks = port_record_read16(b + 2);
    port_audio_record(f, 4, banks * 4u, "bank list");
    for (u32 i = 0; i < banks; i++) {
        port_swap32(b + 4 + 4 * i, 4);
        u32 at = port_record_read32(b + 4 + 4 * i);
        // The list entry itself was swapped just above in any case. Only the bank behind it is
        // skipped when another entry named it first.
        if (at == 0 || !port_audio_first_visit_at(f, at)) continue;
        u8* bank = port_audio_record(f, at, 8, "bank");
        // Bytes 2 and 3 lie between the two swapped fields and stay.
        port_swap16(bank, 2);
        port_swap32(bank + 4, 4);
        u16 instruments = port_record_read16(bank);
        // The list has one slot more than the count, since the percussion offset comes first at 8
        // and the instruments follow from 12. 3 instruments give 8 + 16 = 24 bytes.
        port_audio_record(f, at, 8 + (instruments + 1u) * 4, "bank's instrument list");
        port_swap32(bank + 8, (instruments + 1u) * 4);
        u32 percussion = port_record_read32(bank + 8);
        // With no instruments the list ends after the percussion slot, so the word at 12 is not
        // part of the bank and must not be read.
        u32 first = instruments >= 1 ? port_record_read32(bank + 12) : 0;
        if (trace)
            port_log("[audio] bank %p: %d instruments, rate %d, percussion %p, first %p\n", (void*)bank, instruments,
                     (int)port_record_read32(bank + 4), percussion ? (void*)(b + percussion) : nullptr,
                     first ? (void*)(b + first) : nullptr);
        if (percussion != 0) port_convert_instrument_sounds(port_audio_record(f, percussion, 16, "instrument"), f);
        // Only the percussion and the first instrument are followed from here. Entries for later
        // instruments have been swapped as offsets, but their records are not visited.
        if (first != 0) port_convert_instrument_sounds(port_audio_record(f, first, 16, "instrument"), f);
    }
}

// The block starts with the record itself: an instrument with its sounds in mode 1, a sound in any
// other mode. Offsets inside it count from the block's start.
void port_convert_audio_block(void* block, int mode, u32 size) {
    u8* b = (u8*)block;
    if (b == nullptr) return;
    const PortAudioFile f = {b, size};
    port_audio_seen_count = 0;
    if (port_audio_trace()) {
        u32 w[4] = {};
        memcpy(w, b, size < sizeof w ? size : sizeof w);
        port_log("[audio] block %p mode %d: %08X %08X %08X %08X\n", (void*)b, mode, w[0], w[1], w[2], w[3]);
    }
    if (mode == 1)
        port_convert_instrument_sounds(port_audio_record(&f, 0, 16, "instrument"), &f);
    else
        port_convert_sound_in(b, &f);
}

// Two halfwords, the second being the count, then entries of two words each. The count is 16 bits
// wide, so the size sum cannot overflow: 2 entries need 20 bytes.
void port_convert_sequence_table(void* table, u32 size) {
    u8* t = (u8*)table;
    if (t == nullptr) return;
    if (size < 4) port_fatal("sequence table %p: %X bytes, short of its header", (void*)t, size);
    port_swap16(t, 4);
    u32 count = port_record_read16(t + 2);
    if (4 + count * 8u > size)
        port_fatal("sequence table %p: %u entries outside its %X bytes", (void*)t, count, size);
    port_swap32(t + 4, count * 8u);
}

// Seventeen words, 68 bytes. There is no size to check against, so the caller must have the whole
// header in memory.
void port_convert_sequence_header(void* header) {
    if (header != nullptr) port_swap32(header, 17 * 4);
}

// ---- Behaviour blocks and animations ----

void port_convert_animation(void* animation, u32 size) {
    u8* a = (u8*)animation;
    if (a == nullptr) return;
    // Must hold before the header is swapped, because every later step reads its offsets from the
    // swapped copy.
    if (size < sizeof(CharacterBehaviourHeader)) port_fatal("animation header outside the table %p", (void*)a);
    port_swap32(a, sizeof(CharacterBehaviourHeader));
    CharacterBehaviourHeader h;
    memcpy(&h, a, sizeof h);
    const u32 table = sizeof(CharacterBehaviourHeader);  // the animation table

    // The script list; where the scripts begin bounds the hit table.
    u64 hitLimit = h.scriptList > h.hitTable && h.scriptList < size ? h.scriptList : size;
    if (h.scriptList != 0) {
        // The list ends at an entry whose script word is 0. Besides converting the words, the walk
        // looks for the lowest script start above the hit table, which bounds the hits later on.
        for (u64 at = h.scriptList;; at += sizeof(ScriptListEntry)) {
            if (at + 4 > size) port_fatal("animation script list outside the table %p", (void*)a);
            port_swap32(a + at + offsetof(ScriptListEntry, script), 4);
            u32 script = port_record_read32(a + at);
            if (script == 0) break;
            // Script offsets count from the end of the header, while the header's own offsets
            // count from the start of the block.
            u64 start = (u64)script + table;
            if (start > h.hitTable && start < hitLimit) hitLimit = start;
        }
    }

    // Added in 64 bits, so a large offset with a large size cannot wrap to a sum that seems to
    // fit.
    if ((u64)h.reactionTable + h.reactionTableSize > size)
        port_fatal("animation reactions outside the table %p", (void*)a);
    port_convert_record_range(a, h.reactionTable, (u64)h.reactionTable + h.reactionTableSize, &port_layout_reaction);

    if (h.hitTable != 0) {
        if (h.hitTable >= hitLimit) port_fatal("animation hits outside the table %p", (void*)a);
        // The hit table has no stored length, so it runs to whatever comes next. With hits at
        // 0x200, reactions at 0x2C0 and the first script at 0x300, it ends at 0x2C0. A remainder
        // shorter than a record is left alone.
        u64 end = h.reactionTable > h.hitTable && h.reactionTable < hitLimit ? h.reactionTable : hitLimit;
        port_convert_record_range(a, h.hitTable, end, &port_layout_hit);
    }

    // The animation table, up to and including the entry 999.
    for (u64 at = table;; at += sizeof(AnimationEntry)) {
        if (at + sizeof(AnimationEntry) > size) port_fatal("animation frames outside the table %p", (void*)a);
        // Swaps the entry's first two halfwords. The closing entry is swapped as well, because its
        // number has to be native to be recognised on the next line.
        port_swap16(a + at, 4);
        port_swap32(a + at + offsetof(AnimationEntry, events), 4);
        if (port_record_read16(a + at) == ANIMATION_TABLE_END) break;
    }

    // The event lists; two entries may share one.
    port_convert_begin(a, size);
    // A second pass over the table, whose entries the first pass made native. The bitmap was
    // cleared just before, so it tracks the event words alone.
    for (u64 at = table;; at += sizeof(AnimationEntry)) {
        AnimationEntry entry;
        memcpy(&entry, a + at, sizeof entry);
        if (entry.animation == ANIMATION_TABLE_END) break;
        if (entry.events == 0) continue;
        // Like the scripts, event lists are placed from the end of the header. An entry with
        // offset 0 has none and was skipped above.
        for (u64 e = (u64)entry.events + table;; e += sizeof(AnimationEvent)) {
            if (e + sizeof(AnimationEvent) > size)
                port_fatal("animation events %p outside the table %p", (void*)(uintptr_t)((uintptr_t)a + e), (void*)a);
            port_convert_swap_words_once(a + e + offsetof(AnimationEvent, frame), 4);
            port_convert_swap_words_once(a + e + offsetof(AnimationEvent, argument), 4);
            // Read after the swap, so the number is right on a first walk and also on a list
            // converted earlier. The closing event is therefore converted too, before the loop
            // ends.
            float frame;
            memcpy(&frame, a + e, 4);
            if (frame >= 900.0f) break;  // the list ends at frame 900 or later
        }
    }
}

// ---- Cutscene files ----

static const u8 port_cutscene_kind1[] = {0, 2, 4, 6};
// Bytes 2 and 3 are not covered and stay.
static const u8 port_cutscene_kind2[] = {0, 4, 6};
// Goes with firstWord set: bytes 0 to 3 are swapped as one word, 4 and 5 stay, and the halfword at
// 6 is swapped.
static const u8 port_cutscene_kind3[] = {6};
static const u8 port_cutscene_kind4[] = {2, 6};

// Elements are 8 bytes long. port_convert_begin must have been called for the file, since both the
// range test and the marks refer to it.
void port_convert_cutscene_list(void* list, u32 count, const u8* offsets, int offsetCount, int firstWord) {
    for (u32 i = 0; i < count; i++) {
        u8* element = (u8*)list + 8 * i;
        if (!port_convert_in_file((u8*)list, (u64)8 * i + 8))
            port_fatal("cutscene list element %p outside its file", (void*)element);
        // One marked word is enough to skip the element, so elements that several lists reach are
        // converted once.
        if (port_convert_word_marked(element) || port_convert_word_marked(element + 4)) continue;
        if (firstWord) port_swap32(element, 4);
        for (int k = 0; k < offsetCount; k++) port_swap16(element + offsets[k], 2);
        // The plain swaps above do not touch the bitmap, so the element has to be marked here by
        // hand.
        port_convert_mark_words(element, 8);
    }
}

// Entries are read without a swap: they must already be native {address, size} pairs when the
// conversion starts.
static PortAssetPair port_cutscene_entry(const u8* file, u32 size, u32 index) {
    if ((u64)index * 8 + 8 > size) port_fatal("cutscene entry %u outside its file %p", index, (const void*)file);
    PortAssetPair entry;
    memcpy(&entry, file + 8 * index, sizeof entry);
    return entry;
}

// Lists first..last of the file's entries, each of (its size / 8) elements.
static void port_cutscene_lists(const u8* file, u32 size, u32 first, u32 last, const u8* offsets, int offsetCount,
                                int firstWord) {
    // When last is below first no list is read, which is how a count of 0 in the header works out:
    // first 1, last 0.
    for (u32 i = first; i <= last; i++) {
        PortAssetPair entry = port_cutscene_entry(file, size, i);
        port_convert_cutscene_list((void*)(uintptr_t)entry.address, entry.size / 8, offsets, offsetCount, firstWord);
    }
}

void port_convert_cutscene(void* file, u32 size) {
    u8* f = (u8*)file;
    if (f == nullptr) return;
    // A null first address means there is no header to convert, and the file is left as it is.
    if (size >= 4 && port_record_read32(f) == 0) return;
    port_convert_begin(f, size);
    PortAssetPair head = port_cutscene_entry(f, size, 0);
    u8* header = (u8*)(uintptr_t)head.address;
    if (!port_convert_in_file(header, 8)) port_fatal("cutscene header %p outside its file", (void*)header);
    port_swap16(header, 8);
    // Marked so that a list element overlapping the header would not be swapped again.
    port_convert_mark_words(header, 8);
    // The three counts that give the layout of the entry table. With a = 2, b = 3, c = 1, entries
    // 1 and 2 are the first kind, entry 3 starts the second, 5 to 7 are the third and 8 is the
    // fourth.
    u32 a = port_record_read16(header), b = port_record_read16(header + 2), c = port_record_read16(header + 4);

    port_cutscene_lists(f, size, 1, a, port_cutscene_kind1, sizeof port_cutscene_kind1, 0);
    if (a > 0) {
        PortAssetPair second = port_cutscene_entry(f, size, a + 1);
        // The length here is a itself and not the entry's size: one element for each list of the
        // first kind.
        port_convert_cutscene_list((void*)(uintptr_t)second.address, a, port_cutscene_kind2, sizeof port_cutscene_kind2,
                                   0);
    }
    // Starts at 2a + 1, because the numbering leaves a places after the lists of the first kind.
    port_cutscene_lists(f, size, 2 * a + 1, 2 * a + b, port_cutscene_kind3, sizeof port_cutscene_kind3, 1);
    port_cutscene_lists(f, size, 2 * a + b + 1, 2 * a + b + c, port_cutscene_kind4, sizeof port_cutscene_kind4, 0);
}
