// The write watch and the RAM dumps, both driven by the frame hook that the
// start-up calls with 0 and the task start with every new frame number.
//
// The watch makes the page of one word of game RAM (and the same page of the
// uncached view) read-only. A write to either page faults; the fault handler
// makes the pages writable, plants an undefined instruction right after the
// writing one and lets the write happen; the trap then reports the write when
// it touched the watched word, takes its instruction back out and protects
// the pages again.
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "port_outputs.h"
#include "port_diag.h"
#include "port_ram.h"

enum : u32 {
    PORT_WATCH_LOGGED_MAX = 200,
    PORT_WATCH_CALLERS = 16,
    PORT_TRAP_THUMB = 0xDE00,      // a 16-bit undefined instruction
    PORT_TRAP_ARM = 0xE7F000F0u,   // the ARM one
    PORT_CPSR_THUMB = 1u << 5,
};

struct PortWatch {
    u32 address;  // the watched word, a multiple of 4
    u32 page_size;
    u32 pages[2];  // the page of the word and the same page of the uncached view
    u32 page_count;
    u32 active;
    uintptr_t trap;  // the planted trap's address, 0 when none
    u32 trap_saved;  // the instruction it replaced
    u32 trap_width;  // 2 or 4
    u32 before;      // the watched word before the write
    u32 pc, lr, fault;
    u32 writes, logged;
    long frame;
    long first, last;
    struct sigaction previous_segv, previous_ill;
};
static_assert(sizeof(PortWatch) <= 4096);

static PortWatch* port_watch;

static void port_watch_protect(int protect) {
    PortWatch* w = port_watch;
    for (u32 i = 0; i < w->page_count; i++)
        mprotect((void*)(uintptr_t)w->pages[i], w->page_size, protect ? PROT_READ : PROT_READ | PROT_WRITE);
}

static void* port_code_page(uintptr_t address) {
    return (void*)(address & ~(uintptr_t)(port_watch->page_size - 1));
}

static void port_watch_remove_trap() {
    PortWatch* w = port_watch;
    if (w->trap == 0) return;
    void* page = port_code_page(w->trap);
    mprotect(page, w->page_size, PROT_READ | PROT_WRITE | PROT_EXEC);
    if (w->trap_width == 2)
        *(volatile u16*)w->trap = (u16)w->trap_saved;
    else
        *(volatile u32*)w->trap = w->trap_saved;
    __builtin___clear_cache((char*)w->trap, (char*)w->trap + w->trap_width);
    mprotect(page, w->page_size, PROT_READ | PROT_EXEC);
    w->trap = 0;
}

// Whether a condition of an instruction holds for the flags of a program
// status word.
static bool port_condition_holds(u32 cond, u32 cpsr) {
    bool n = (cpsr >> 31) & 1, z = (cpsr >> 30) & 1, c = (cpsr >> 29) & 1, v = (cpsr >> 28) & 1;
    bool holds;
    switch (cond >> 1) {
        case 0: holds = z; break;
        case 1: holds = c; break;
        case 2: holds = n; break;
        case 3: holds = v; break;
        case 4: holds = c && !z; break;
        case 5: holds = n == v; break;
        case 6: holds = n == v && !z; break;
        default: return true;  // always
    }
    return (cond & 1) != 0 ? !holds : holds;
}

static uintptr_t port_thumb_width(uintptr_t at) { return *(const u16*)at < 0xE800 ? 2 : 4; }

// The first Thumb instruction after the one at `pc` that will run. Inside a
// conditional (IT) block the following instructions of the block whose
// condition fails are skipped, and a trap planted on one would never fire;
// those skipped change no flags, so the flags of the write decide.
static uintptr_t port_thumb_next_run(uintptr_t pc, u32 cpsr) {
    u32 it = ((cpsr >> 8) & 0xFC) | ((cpsr >> 25) & 3);
    uintptr_t next = pc + port_thumb_width(pc);
    for (;;) {
        it = (it & 7) == 0 ? 0 : (it & 0xE0) | ((it << 1) & 0x1F);
        if (it == 0 || port_condition_holds(it >> 4, cpsr)) return next;
        next += port_thumb_width(next);
    }
}

// Plants the trap on the instruction that runs after the one at `pc`.
static void port_watch_plant_trap(uintptr_t pc, u32 cpsr) {
    PortWatch* w = port_watch;
    const bool thumb = (cpsr & PORT_CPSR_THUMB) != 0;
    uintptr_t next;
    if (thumb) {
        next = port_thumb_next_run(pc, cpsr);
        w->trap_width = 2;
        w->trap_saved = *(const u16*)next;
    } else {
        next = pc + 4;
        w->trap_width = 4;
        w->trap_saved = *(const u32*)next;
    }
    void* page = port_code_page(next);
    mprotect(page, w->page_size, PROT_READ | PROT_WRITE | PROT_EXEC);
    if (thumb)
        *(volatile u16*)next = PORT_TRAP_THUMB;
    else
        *(volatile u32*)next = PORT_TRAP_ARM;
    __builtin___clear_cache((char*)next, (char*)next + w->trap_width);
    mprotect(page, w->page_size, PROT_READ | PROT_EXEC);
    w->trap = next;
}

// Hands a signal that is not the watch's to the handler that was there before.
static void port_watch_chain_handler(int sig, siginfo_t* info, void* uc, const struct sigaction* previous) {
    if (previous->sa_flags & SA_SIGINFO) {
        if (previous->sa_sigaction != nullptr) {
            previous->sa_sigaction(sig, info, uc);
            return;
        }
    } else if (previous->sa_handler == SIG_IGN) {
        return;
    } else if (previous->sa_handler != SIG_DFL) {
        previous->sa_handler(sig);
        return;
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

static bool port_watch_in_pages(u32 address) {
    const PortWatch* w = port_watch;
    for (u32 i = 0; i < w->page_count; i++)
        if (address >= w->pages[i] && address - w->pages[i] < w->page_size) return true;
    return false;
}

static void port_watch_fault(int sig, siginfo_t* info, void* uc_) {
    PortWatch* w = port_watch;
    u32 address = (u32)(uintptr_t)info->si_addr;
    if (!w->active || !port_watch_in_pages(address)) {
        port_watch_chain_handler(sig, info, uc_, &w->previous_segv);
        return;
    }
    ucontext_t* uc = (ucontext_t*)uc_;
    port_watch_remove_trap();
    w->pc = (u32)uc->uc_mcontext.arm_pc;
    w->lr = (u32)uc->uc_mcontext.arm_lr;
    w->fault = address;
    w->before = *(const volatile u32*)(uintptr_t)w->address;
    port_watch_protect(0);
    port_watch_plant_trap(uc->uc_mcontext.arm_pc, (u32)uc->uc_mcontext.arm_cpsr);
}

static void port_watch_write_text(const char* text) {
    size_t len = strlen(text);
    while (len > 0) {
        ssize_t n = write(2, text, len);
        if (n <= 0) return;
        text += n;
        len -= (size_t)n;
    }
}

static void port_watch_step(int sig, siginfo_t* info, void* uc_) {
    PortWatch* w = port_watch;
    ucontext_t* uc = (ucontext_t*)uc_;
    if (w->trap == 0 || (uintptr_t)uc->uc_mcontext.arm_pc != w->trap) {
        port_watch_chain_handler(sig, info, uc_, &w->previous_ill);
        return;
    }
    port_watch_remove_trap();
    w->writes++;
    u32 now = *(const volatile u32*)(uintptr_t)w->address;
    u32 watched = w->address;
    // The write's own address may be the uncached view's.
    u32 at = w->fault >= PORT_RAM_UNCACHED ? w->fault - (PORT_RAM_UNCACHED - PORT_RAM_BASE) : w->fault;
    bool near = at + 4 > watched && at < watched + 4;
    if ((near || now != w->before) && w->logged < PORT_WATCH_LOGGED_MAX) {
        w->logged++;
        port_signal_write_hex("[watch] frame ", (u32)w->frame);
        port_signal_write_hex("write ", watched);
        port_signal_write_hex("", w->before);
        port_signal_write_hex("-> ", now);
        port_signal_write_hex("pc ", w->pc);
        port_signal_write_hex("lr ", w->lr);
        port_signal_write_hex("at ", w->fault);
        port_watch_write_text("\n[watch]   callers ");
        void* frames[PORT_WATCH_CALLERS + 2];
        int n = backtrace(frames, PORT_WATCH_CALLERS + 2);
        // The first two are this handler and the signal's return path.
        for (int i = 2; i < n; i++) port_signal_write_hex("", (u32)(uintptr_t)frames[i]);
        port_watch_write_text("\n");
    }
    if (w->active) port_watch_protect(1);
}

// PORT_WATCH: "address[,first[,last]]", the address hexadecimal, the frames
// in any base; false when the text cannot be used. The watch starts at the
// first frame and stops at the last, so a first frame below 0 (never
// reached) or a last one not after it (never stopping) is refused.
static bool port_watch_parse(const char* text, u32* address, long* first, long* last) {
    char* end;
    unsigned long a = strtoul(text, &end, 16);
    if (end == text) return false;
    *first = 1;
    if (*end == ',') {
        const char* from = end + 1;
        *first = strtol(from, &end, 0);
        if (end == from) return false;
    }
    *last = *first + 1;
    if (*end == ',') {
        const char* from = end + 1;
        *last = strtol(from, &end, 0);
        if (end == from) return false;
    }
    if (*end != 0) return false;
    if (*first < 0 || *last <= *first) return false;
    // The uncached view names the same word.
    if (a >= PORT_RAM_UNCACHED && a < PORT_RAM_UNCACHED + PORT_RAM_SIZE) a -= PORT_RAM_UNCACHED - PORT_RAM_BASE;
    if (a < PORT_RAM_BASE || a >= PORT_RAM_BASE + PORT_RAM_SIZE) return false;
    *address = (u32)a & ~3u;
    return true;
}

static void port_watch_start(const char* text) {
    u32 address;
    long first, last;
    if (!port_watch_parse(text, &address, &first, &last)) {
        port_env_refuse("PORT_WATCH", text, "a game RAM address in hexadecimal, then ,first and ,last frames");
        return;
    }
    void* memory = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) port_fatal("PORT_WATCH: no memory");
    PortWatch* w = (PortWatch*)memory;
    port_watch = w;
    w->address = address;
    w->page_size = (u32)sysconf(_SC_PAGESIZE);
    w->pages[0] = address & ~(w->page_size - 1);
    w->pages[1] = w->pages[0] + (PORT_RAM_UNCACHED - PORT_RAM_BASE);
    w->page_count = 2;
    w->first = first;
    w->last = last;
    // The call-stack reader loads what it needs now, not inside the trap.
    void* warm[1];
    backtrace(warm, 1);

    struct sigaction sa = {};
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    sa.sa_sigaction = port_watch_fault;
    sigaction(SIGSEGV, &sa, &w->previous_segv);
    sa.sa_sigaction = port_watch_step;
    sigaction(SIGILL, &sa, &w->previous_ill);
    port_log("[watch] %08x from frame %ld to %ld (page %08x, %u bytes)\n", address, first, last, w->pages[0],
             w->page_size);
}

// PORT_POKE ("frame:address:byte", several joined by commas; numbers in C
// notation): for tests only, writes one byte of game RAM at the start of that
// frame, after its dump. An address outside game RAM is refused and logged.
static void port_poke_frame(long frame) {
    const char* text = port_getenv("PORT_POKE");
    while (text != nullptr && *text != 0) {
        char* end = nullptr;
        const long at = strtol(text, &end, 0);
        unsigned long address = 0, value = 0;
        bool ok = end != text && *end == ':';
        if (ok) {
            text = end + 1;
            address = strtoul(text, &end, 0);
            ok = end != text && *end == ':';
        }
        if (ok) {
            text = end + 1;
            value = strtoul(text, &end, 0);
            ok = end != text && (*end == ',' || *end == 0) && value <= 0xFF;
        }
        if (!ok) {
            port_log("[poke] PORT_POKE is not frame:address:byte[,...]; ignored\n");
            return;
        }
        if (at == frame) {
            if (address < PORT_RAM_BASE || address >= PORT_RAM_BASE + PORT_RAM_SIZE) {
                port_log("[poke] frame %ld: %08lx is outside game RAM; not written\n", frame, address);
            } else {
                *port_ram_ptr((u32)address) = (u8)value;
                port_log("[poke] frame %ld: %08lx = %02lx\n", frame, address, value);
            }
        }
        text = *end == ',' ? end + 1 : end;
    }
}

void port_watch_frame(long frame) {
    static bool started;
    if (!started) {
        started = true;
        const char* text = port_getenv("PORT_WATCH");
        if (text != nullptr && text[0] != 0) port_watch_start(text);
    }
    PortWatch* w = port_watch;
    if (w != nullptr) {
        w->frame = frame;
        port_watch_remove_trap();
        if (w->active) port_watch_protect(1);
        if (frame == w->first) {
            w->active = 1;
            port_watch_protect(1);
            port_log("[watch] frame %ld: watching %08x = %08x\n", frame, w->address,
                     *(const u32*)(uintptr_t)w->address);
        }
        if (frame == w->last && w->active) {
            w->active = 0;
            port_watch_protect(0);
            port_log("[watch] frame %ld: stopped, %u writes to its page, %u logged; %08x = %08x\n", frame, w->writes,
                     w->logged, w->address, *(const u32*)(uintptr_t)w->address);
        }
    }
    if (port_env_in_ranges("PORT_RAMDUMP", frame)) port_ramdump_write(frame);
    port_poke_frame(frame);
}

// ---- RAM dumps ----

// The end of the program's own data above the game's RAM (its read-only
// data, data and zero-filled data), from its loadable segments.
static uintptr_t port_program_data_end() {
    const Elf32_Phdr* ph = (const Elf32_Phdr*)getauxval(AT_PHDR);
    unsigned long count = getauxval(AT_PHNUM);
    uintptr_t end = PORT_RODATA_START;
    for (unsigned long i = 0; ph != nullptr && i < count; i++)
        if (ph[i].p_type == PT_LOAD && ph[i].p_vaddr >= PORT_RODATA_START && ph[i].p_vaddr + ph[i].p_memsz > end)
            end = ph[i].p_vaddr + ph[i].p_memsz;
    return end;
}

static bool port_write_all(int fd, const void* data, size_t len) { return port_write_fd(fd, data, len, nullptr); }

// Writes [from, to) of the program's data: the loadable segments' bytes as
// they are, the gaps between them as zeros.
static bool port_write_program_data(int fd, uintptr_t from, uintptr_t to) {
    const Elf32_Phdr* ph = (const Elf32_Phdr*)getauxval(AT_PHDR);
    unsigned long count = getauxval(AT_PHNUM);
    static const u8 zeros[4096] = {};
    uintptr_t at = from;
    while (at < to) {
        // The segment holding `at`, else the nearest one above it.
        uintptr_t seg_start = to, seg_end = to;
        for (unsigned long i = 0; ph != nullptr && i < count; i++) {
            if (ph[i].p_type != PT_LOAD || ph[i].p_memsz == 0) continue;
            uintptr_t s = ph[i].p_vaddr, e = s + ph[i].p_memsz;
            if (e <= at) continue;
            if (s < seg_start) {
                seg_start = s;
                seg_end = e;
            }
        }
        if (seg_start > at) {
            size_t gap = seg_start - at;
            while (gap > 0) {
                size_t n = gap < sizeof zeros ? gap : sizeof zeros;
                if (!port_write_all(fd, zeros, n)) return false;
                gap -= n;
            }
            at = seg_start;
            continue;
        }
        uintptr_t stop = seg_end < to ? seg_end : to;
        if (!port_write_all(fd, (const void*)at, stop - at)) return false;
        at = stop;
    }
    return true;
}

void port_ramdump_write(long frame) {
    char path[1024];
    if (!port_out_path(path, sizeof path, "ram_%05ld.bin", frame)) {
        port_log("[port] cannot write the RAM dump of frame %ld: the PORT_OUT folder's name is too long\n", frame);
        return;
    }
    int fd = port_open_out(path, 1);
    if (fd < 0) {
        port_log("[port] cannot write %s\n", path);
        return;
    }
    const bool regular = port_fd_is_regular(fd);
    uintptr_t end = port_program_data_end();
    bool ok = port_write_all(fd, port_ram_ptr(PORT_RAM_BASE), PORT_RAM_SIZE) &&
              port_write_program_data(fd, PORT_RODATA_START, end);
    if (close(fd) != 0) ok = false;
    if (!ok) {
        // A dump cut short (a full disk) is not left behind.
        if (regular) unlink(path);
        port_log("[port] cannot write %s\n", path);
        return;
    }
    port_log("[port] memory at frame %ld -> %s (%lu bytes)\n", frame, path,
             (unsigned long)(PORT_RAM_SIZE + (end - PORT_RODATA_START)));
}
