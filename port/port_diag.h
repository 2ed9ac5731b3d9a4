// Diagnostics: the state dump of a fatal stop, RAM dumps, the write watch and
// the end-of-run statistics.
#pragma once

#include "port.h"

void port_os_dump();
void port_watch_frame(long frame);
void port_heap_walk(int n);
void port_print_end_statistics();
// The rate-limited report of a suspicious value that the game's code found.
void port_suspicious(const char* text, s32 value);
