// The files that the output settings must never write.
//
// An output setting (PORT_LOG, PORT_RECORD, PORT_AUDIO_OUT, PORT_PROF,
// PORT_DUMP_RAM, PORT_FB) that names, by any name or link, the ROM being
// played, the save, the controller script, the key events file or another
// output setting's file would destroy what the run reads or another output:
// it is refused with a line and the run goes on without that output.
#pragma once

#include <cstddef>

// Writes all of `data` to a descriptor. Those of FIFOs that port_open_file
// (with `fifo_ok`) and port_open_out give stay non-blocking: on a FIFO whose
// reader takes nothing for 2 s the write gives up, so no write of the port
// waits for ever. False with the reason in `why` (may be null). Safe in a
// signal handler (the fatal report's RAM dump).
bool port_write_fd(int fd, const void* data, size_t len, const char** why);

// The ROM being played: the path given on the command line (before the
// ROM is found, for the log) and then the file mapped. A null path is
// ignored.
void port_outputs_note_rom(const char* path);

// Whether two paths name one file, by whatever names and links; two names
// of a file that does not exist yet are the same file when their folders'
// real paths and their last names are.
bool port_same_file(const char* a, const char* b);

// What the output `setting` naming `path` would destroy ("the ROM", "the
// save file", ...), or null when nothing.
const char* port_output_conflict(const char* setting, const char* path);

// True when `setting` may write `path`; else logs "[port] <setting> <path>
// is <what>: <outcome>" and returns false.
bool port_output_allowed(const char* setting, const char* path, const char* outcome);

// The save (PORT_SAVE) is written too: false, with the same kind of line,
// when it names the ROM, the controller script or the key events file.
bool port_save_path_allowed(const char* path, const char* outcome);
