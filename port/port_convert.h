// Asset conversion: the game's assets stay big-endian in the ROM, and each
// loader hands the asset it read to the converter of its kind, which rewrites
// it in place so that native code reads every halfword and word as a number.
// Bytes stay as they are.
#pragma once

#include "port.h"

// ---- The file being converted and its conversion bitmap ----
//
// One bit per 32-bit word of the file says whether the word was converted
// already: words reached twice (a sub-list two lists call, a record two
// entries name) are swapped once.

// Starts a file: its base and byte length; clears the bitmap.
void port_convert_begin(void* base, u32 length);
// Reverses the bytes of each unmarked word of the range and marks it; marked
// words stay. The range must lie inside the file (callers check it).
void port_convert_swap_words_once(void* address, u32 bytes);
// Marks the words of the range that lie inside the file, unchanged.
void port_convert_mark_words(const void* address, u32 bytes);
// Whether [address, address + bytes) lies inside the file.
bool port_convert_in_file(const void* address, u64 bytes);
// Whether the word at the address was converted or marked already.
bool port_convert_word_marked(const void* address);
// Converts the display list at the offset of the file (calls into sub-lists
// below depth 8); returns the address after the last command converted (the
// list's start when it was walked before at this depth or less).
u8* port_convert_display_list(u32 offset, int depth);

// The smallest offset above `from` and below `limit` among the four header
// offsets and the offsets of the asset's part table (12-byte entries still
// big-endian, up to the entry whose first word is 0); `limit` when none.
u32 port_asset_next_boundary(const void* asset, const u32 offsets[4], u32 table, u32 from, u32 limit);

// ---- Model converters ----

// One {address, size} pair of a loaded table: the loader already made the
// offsets addresses (null for an empty entry).
struct PortAssetPair {
    u32 address;
    u32 size;
};
static_assert(sizeof(PortAssetPair) == 8);

// A model file: seven pairs (data section, display-list table, -, 12-byte
// records, -, second display-list table, -), then the vertices.
void port_convert_model(void* file, u32 size);
// Level and scene models: a 40-byte header, vertices from offset 40 up to the
// display list, the lists, and a part table of halfword arrays.
void port_convert_model_asset(void* asset, u32 size, u32 list, u32 second, u32 third, u32 table);
void port_convert_level_model(void* asset, u32 size);  // header big-endian offsets
void port_convert_scene_model(void* asset, u32 size);  // header already addresses
// Attachment models: `count` pairs, then vertices; with the table flag the
// first pair is a table of display lists, else it is a display list.
void port_convert_attachments(void* file, u32 size, int count, int withTable);
void port_convert_attachment_list(void* file, u32 size, int count, int withTable);
void port_convert_attachment_table(void* file, u32 size);
// Effect models: vertex sets at pairs 0 and 1, display lists at pairs 2 and 3.
void port_convert_effect_model(void* file, u32 size, int count);

// ---- Record converters (port_convert_records.cpp) ----

// Audio banks and sequences.
void port_convert_sound_bank(void* bankFile, u32 size);
void port_convert_instrument(void* instrument, void* base, u32 size);
void port_convert_sound(void* sound, void* base, u32 size);
void port_convert_audio_block(void* block, int mode, u32 size);
void port_convert_sequence_table(void* table, u32 size);
void port_convert_sequence_header(void* header);

// A kind's behaviour block: header, script list, reactions, hits, the
// animation table and its event lists.
void port_convert_animation(void* animation, u32 size);

// Cutscene files.
void port_convert_cutscene(void* file, u32 size);
void port_convert_cutscene_list(void* list, u32 count, const u8* offsets, int offsetCount, int firstWord);

// Arrays of fixed-layout records: every whole record in `size` bytes.
void port_convert_start_points(void* records, u32 size);
void port_convert_player_records24(void* records, u32 size);
void port_convert_level_list(void* records, u32 size);
void port_convert_placements(void* records, u32 size);
void port_convert_level_setup_records48(void* records, u32 size);
void port_convert_scene_records68(void* records, u32 size);
void port_convert_records16(void* records, u32 size);
void port_convert_words24(void* records, u32 size);
// One 24-byte record of halfwords (a task's header).
void port_convert_message_record(void* record);
// The model definition named by entry 0 of the kind data's {address, size} table.
void port_convert_model_definition(void* entries);

// The level descriptor and its second block of `count` halfwords.
void port_convert_level_descriptor(void* descriptor, u32 size, void* second, u32 count);
// The same from the descriptor's loaded table {data, size, second block, ...};
// nothing when `flag` is 0.
void port_convert_character_type_data(void* record, int flag);

void port_convert_waypoints(void* table, u32 size);
void port_convert_halfwords(void* array, u32 length);
void port_convert_sound_emitters(void* array, u32 length);
void port_convert_cylinders(void* table, u32 size);
void port_convert_spawn_path(void* table, u32 size, u32 count);
// `count` {block, size} pairs, the first skipped; each block starts with its
// fix-up list of halfword ranges.
void port_convert_resource_block(void* pairs, u32 count);
