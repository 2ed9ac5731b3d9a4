// The table-9 conversion checker: a self-test of the asset converters on the
// effect, particle, HUD-key and character model files of the ROM's table 9.
#pragma once

#include "port.h"

// Loads, converts and checks every file of table 9, prints the summary and
// ends the program (status 0 when no file had errors, else 1).
[[noreturn]] void port_t9_check_all();

// The steps of one file (the file under check is the checker's own state).
// Starts a file: false, with a finding, when it cannot be checked.
bool port_t9_check_loaded_file(const char* name, int index, void* converted, u32 size);
// Claims [offset, offset + length) of the file for one kind of field.
void port_t9_report(u32 offset, u32 length, int kind);
void port_t9_check_entry_table(u32 entries, u32 table_size);
// Walks a display list of the ROM's copy, claiming its commands.
void port_t9_walk_display_list(u32 offset, int depth);
int port_t9_compare_words(const u8* there, u32 there_base, bool rom, bool print);
// Ends a file: counts, compares with the ROM and the reference, releases both copies.
void port_t9_compare_reference();
bool port_t9_in_file(u32 address);
// Starts the findings of one item that a game loader loaded (its table-9 index).
void port_t9_begin_game_loader(int index);
// Walks a converted display list in RAM (at most 4096 commands): vertex loads
// inside [area_from, area_to) (segment 1 when area_from is 0), normals inside
// [area_from, normals_to), image addresses in RAM or a segment; with `key`,
// the colour combiner and the vertices' colour words of a code-entry key.
// A list that is null or not in game RAM is reported and not walked.
// Returns the number of findings.
int port_t9_check_lists(const void* list, u32 area_from, u32 area_to, u32 normals_to, bool key);
