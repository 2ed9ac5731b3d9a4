/*
 * Gives the game's variables and pointers the N64 addresses they were built for. The linked
 * variables are first copied aside, one shared memory object is then mapped over their addresses,
 * and the copies are put back. Mapping the same object a second time makes the uncached addresses
 * show the same bytes, while the register pages get private memory of their own. The layout check
 * has to run before the mapping, which replaces whatever lies in the RAM range. Each failure ends
 * in port_fatal.
 */
#include "port_ram.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

extern "C" char __port_rodata_start[], __port_code_end[];
extern "C" char __port_n64_data1_start[], __port_n64_data1_end[];
extern "C" char __port_n64_bss1_start[], __port_n64_bss1_end[];
extern "C" char __port_n64_data2_start[], __port_n64_data2_end[];
extern "C" char __port_n64_bss2_start[], __port_n64_bss2_end[];

static bool port_ram_mapped;

bool port_ram_is_mapped() { return port_ram_mapped; }

// The RAM mapping covers 0x80000000 up to, but not including, 0x80400000. Code must end below it
// and read-only data start right after it, or the fixed mapping would wipe them out.
void port_check_layout() {
    uintptr_t rodata = (uintptr_t)__port_rodata_start;
    if (rodata != PORT_RODATA_START)
        port_fatal("the program's data starts at %08lx, not 0x80400000", (unsigned long)rodata);
    if ((uintptr_t)__port_code_end >= PORT_RAM_BASE)
        port_fatal("the program's code reaches the N64's RAM (%p)", (void*)__port_code_end);
}

static int port_ram_object() {
    int fd = memfd_create("tamsel-ram", 0);
    if (fd < 0) {
        char name[] = "/tmp/tamsel_ram_XXXXXX";
        fd = mkstemp(name);
        // The unlinked file has no name left but lives on while a descriptor or mapping refers to
        // it.
        if (fd >= 0) unlink(name);
    }
    if (fd < 0 || ftruncate(fd, PORT_RAM_SIZE) != 0)
        port_fatal("no shared memory for the game's RAM");
    return fd;
}

void port_map_game_ram() {
    if (port_ram_mapped) return;
    int fd = port_ram_object();

    struct {
        char* start;
        char* end;
    } ranges[] = {
        {__port_n64_data1_start, __port_n64_data1_end},
        {__port_n64_bss1_start, __port_n64_bss1_end},
        {__port_n64_data2_start, __port_n64_data2_end},
        {__port_n64_bss2_start, __port_n64_bss2_end},
    };
    size_t total = 0;
    for (const auto& r : ranges) {
        if ((uintptr_t)r.start < PORT_RAM_BASE || (uintptr_t)r.end > PORT_RAM_BASE + PORT_RAM_SIZE ||
            r.start > r.end)
            port_fatal("the game's variables are outside its RAM (%p..%p)", (void*)r.start, (void*)r.end);
        total += (size_t)(r.end - r.start);
    }
    // malloc(0) may return null, which would look like a failure, so at least one byte is asked
    // for.
    char* saved = (char*)malloc(total ? total : 1);
    if (saved == nullptr) port_fatal("no memory for the game's initial variables");
    size_t at = 0;
    // The ranges are packed one behind the other; the restoring loop must go through them in the
    // same order.
    for (const auto& r : ranges) {
        memcpy(saved + at, r.start, (size_t)(r.end - r.start));
        at += (size_t)(r.end - r.start);
    }

    // MAP_FIXED discards the program's own pages here, and with them the initial values, hence the
    // saved copy.
    void* ram = mmap((void*)(uintptr_t)PORT_RAM_BASE, PORT_RAM_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED,
                     fd, 0);
    if (ram != (void*)(uintptr_t)PORT_RAM_BASE) port_fatal("cannot map the game's RAM at %08x", PORT_RAM_BASE);
    at = 0;
    for (const auto& r : ranges) {
        memcpy(r.start, saved + at, (size_t)(r.end - r.start));
        at += (size_t)(r.end - r.start);
    }
    free(saved);

    // Same object and offset 0, so a write at 0x80001000 is also seen at 0xA0001000. The
    // no-replace flag refuses a range already in use; a kernel that doesn't know the flag may
    // choose another address, which the comparison catches.
    void* uncached = mmap((void*)(uintptr_t)PORT_RAM_UNCACHED, PORT_RAM_SIZE, PROT_READ | PROT_WRITE,
                          MAP_SHARED | MAP_FIXED_NOREPLACE, fd, 0);
    if (uncached != (void*)(uintptr_t)PORT_RAM_UNCACHED)
        port_fatal("cannot map the uncached view at %08x", PORT_RAM_UNCACHED);
    void* regs = mmap((void*)(uintptr_t)PORT_REGS_BASE, PORT_REGS_SIZE, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (regs != (void*)(uintptr_t)PORT_REGS_BASE) port_fatal("cannot map the hardware-register pages");
    // The mappings keep the memory object alive without the descriptor.
    close(fd);
    port_ram_mapped = true;
}
