// The port runtime's plumbing: log, fatal stop, settings, files and buffers.
#pragma once

#include <cstddef>
#include <cstdint>

typedef int8_t s8;
typedef uint8_t u8;
typedef int16_t s16;
typedef uint16_t u16;
typedef int32_t s32;
typedef uint32_t u32;
typedef int64_t s64;
typedef uint64_t u64;

#define PORT_PRINTF(f, a) __attribute__((format(printf, f, a)))

// Log stream: standard error (or the PORT_LOG file), one whole line at a time.
void port_log(const char* fmt, ...) PORT_PRINTF(1, 2);
int port_format(char* buf, size_t size, const char* fmt, ...) PORT_PRINTF(3, 4);

// Fatal stop: "[port] FATAL: ..." and status 3; a fault while reporting gives 4.
[[noreturn]] void port_fatal(const char* fmt, ...) PORT_PRINTF(1, 2);
[[noreturn]] void port_exit(int status);
void port_install_fault_handlers();
void port_signal_write_hex(const char* text, u32 value);
void port_print_call_chain();

// The coroutine stacks, so a fault report can bound its stack scan.
void port_stack_table_add(uintptr_t start, uintptr_t end);

// Settings: environment variables.
const char* port_getenv(const char* name);
// A set text that cannot be used is reported once per variable ("[port]
// NAME: "text" is not ...; ignored") and taken as unset.
long port_env_int(const char* name, long def);
bool port_env_in_ranges(const char* name, long n);
// True with the value when the variable holds a whole number in the base
// (0: decimal, "0x" hexadecimal, leading "0" octal) no less than min; false
// when it is unset, empty or refused. `expected` names what it should be in
// the report (null: "a number ..."); `outcome` what the program does instead
// (null: "ignored", the setting taken as unset).
bool port_env_number(const char* name, int base, long min, long* value, const char* expected,
                     const char* outcome = nullptr);
void port_env_refuse(const char* name, const char* text, const char* expected, const char* outcome = nullptr);

double port_cpu_seconds();

// Whole-file helpers.
// Opens a file of that name (created 0644 with O_CREAT) without ever
// waiting: a regular file, or with `fifo_ok` a FIFO that a process holds at
// its other end. Anything else is refused; -1 then, with the reason in
// `why` (may be null). The descriptor returned blocks as usual.
int port_open_file(const char* path, int flags, bool fifo_ok, const char** why);
// Whole writes through port_open_file (a FIFO with a reader taken); -1 with
// the reason in `why` (may be null) when the file is refused or a write fails.
int port_file_write(const char* path, const void* data, size_t len, int truncate, const char** why = nullptr);
int port_file_write_whole(const char* path, const void* data, size_t len, const char** why = nullptr);
int port_write_file_atomic(const char* path, const void* data, size_t len);
// Gives a file its first `size` bytes' blocks on the disk, so that a
// mapping of them never faults for want of room: 0, or the error number. A
// hook so that tests can play a full disk.
extern int (*port_file_reserve)(int fd, long long size);
// Up to len bytes of a regular file: the count read, or -1 when it cannot be
// opened, is no regular file or a read fails.
long port_file_read_whole(const char* path, void* buf, size_t len);
// The path of an output file, "<folder>/<name>", the folder being PORT_OUT
// (else /tmp) and the name printf-formatted; false, with nothing usable in
// `buf`, when it does not fit: a cut name would be another file.
bool port_out_path(char* buf, size_t size, const char* name_fmt, ...) PORT_PRINTF(3, 4);
// Opens an output file for writing (emptied when `truncate`, else appended
// to), never through a link planted under its name nor waiting on a FIFO
// that nobody reads; -1 on failure.
int port_open_out(const char* path, int truncate);
// Whether an open descriptor is a regular file. A writer whose file was cut
// short removes it only then, never a device or FIFO named in its place.
bool port_fd_is_regular(int fd);

void* port_xmalloc(size_t size);
void* port_scratch_a(size_t size);
void* port_scratch_b(size_t size);

// Unported functions: fatal, or logged once and skipped with PORT_SOFT_STUBS.
int port_not_ported(const char* name);
[[noreturn]] void port_not_ported_fatal(const char* name);

// A routine whose game data (a table, a template, an image, a field's place)
// is not known: the first call for a name logs one line, later ones nothing.
// It returns 0 and never stops the run; the routine then returns what its
// callers take as "nothing" (0, null, false, a record left as it was).
int port_left_out(const char* name);

// Floating-point mode of the host threads that run game code.
void port_fpu_enable_flush_to_zero();
void port_fpu_check_flush_to_zero(const char* thread_name);
