// Diagnostics: the state dump of a fatal stop, RAM dumps, the write watch and
// the end-of-run statistics.
#pragma once

#include "port.h"

void port_os_dump();
// The frame hook of the write watch (PORT_WATCH) and the RAM dumps
// (PORT_RAMDUMP): 0 at start, then each new frame number.
void port_watch_frame(long frame);
// "ram_%05ld.bin" under PORT_OUT: the game's 4 MB, then the program's own
// data above it (gaps as zeros).
void port_ramdump_write(long frame);
void port_heap_walk(int n);
// Called when the scheduler loop starts: the processor time of the run counts from here.
void port_note_loop_start();
// FNV-1a over the 32-bit words of game RAM from the heap up to the program's
// own data: two runs that did the same work end with the same hash.
u32 port_heap_hash();
// Printed once when the scheduler loop ends.
void port_print_end_statistics();
// The rate-limited report of a suspicious value that the game's code found.
void port_suspicious(const char* text, s32 value);
