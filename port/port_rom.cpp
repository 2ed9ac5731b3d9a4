// The ROM finder: the player's 64 MB cartridge image, given on the command
// line or searched for in the program's folder and the handheld's ROM folder,
// recognised by its first bytes, mapped privately, brought to big-endian
// order and checked by its SHA-1 digest.
#include "port_rom.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"
#include "port_outputs.h"
#include "port_sha1.h"

// The supported release's digest, a setting of the build (40 lower-case
// hexadecimal digits, or empty).
#ifndef TAMSEL_ROM_SHA1
#define TAMSEL_ROM_SHA1 ""
#endif

// Only the pointer is kept, so a string set through port_rom_use_digest must stay valid until the
// last check.
static const char* port_rom_expected = TAMSEL_ROM_SHA1;
static const char port_rom_name[] = "TAMSEL QMZ";
static const char port_rom_second_folder[] = "/mnt/SDCARD/Roms/N64";

// Indexed by PortRomOrder, so the rows must stay in the order of its values. The three first bytes
// differ, which lets the probe pick a row by one byte.
static const struct {
    u8 first[4];
    const char* name;
} port_rom_orders[3] = {
    {{0x80, 0x37, 0x12, 0x40}, ".z64 (big-endian)"},
    {{0x37, 0x80, 0x40, 0x12}, ".v64 (16-bit byte-swapped)"},
    {{0x40, 0x12, 0x37, 0x80}, ".n64 (little-endian)"},
};

// What a failed digest check leaves for the screen message.
static char port_rom_detail[PORT_ROM_DETAIL_MAX + 1];

void port_rom_use_digest(const char* hex) { port_rom_expected = hex; }

// The expected digest as the messages show it.
static const char* port_rom_expected_text() {
    return port_rom_expected[0] != 0 ? port_rom_expected : "not set in this build";
}

// Works in place, and leaves the memory alone for big-endian or unknown order.
void port_rom_fix_byte_order(u8* mem, u32 len, int order) {
    len &= ~3u;
    if (order == PORT_ROM_V64) {
        for (u32 i = 0; i < len; i += 4) {
            u32 w;
            memcpy(&w, mem + i, 4);
            // Swaps the two bytes of each halfword: 37 80 40 12 becomes 80 37 12 40. The result in
            // memory is the same on a host of either byte order.
            w = ((w & 0x00FF00FF) << 8) | ((w >> 8) & 0x00FF00FF);
            memcpy(mem + i, &w, 4);
        }
    } else if (order == PORT_ROM_N64) {
        for (u32 i = 0; i < len; i += 4) {
            u32 w;
            memcpy(&w, mem + i, 4);
            // Reverses all four bytes: 40 12 37 80 becomes 80 37 12 40.
            w = __builtin_bswap32(w);
            memcpy(mem + i, &w, 4);
        }
    }
}

// The probe, with the file's size and first four bytes for the log.
static int port_rom_probe_file(const char* path, u8 header[PORT_ROM_HEADER_SIZE], int* order, long long* size,
                               u8 first[4]) {
    *order = PORT_ROM_UNKNOWN;
    *size = -1;
    // The log prints these bytes even when nothing could be read, so they must have a value.
    memset(first, 0, 4);
    // Not blocking: a FIFO or a device given as the ROM must not hang the start.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // A file that can't be opened may still give its size for the log; -1 is left when even
        // that fails.
        struct stat64 st;
        if (stat64(path, &st) == 0) *size = (long long)st.st_size;
        return 0;
    }
    struct stat64 st;
    if (fstat64(fd, &st) != 0) {
        close(fd);
        return 0;
    }
    *size = (long long)st.st_size;
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        return 0;
    }
    ssize_t got = pread(fd, header, PORT_ROM_HEADER_SIZE, 0);
    close(fd);
    // A very short file yields fewer than four bytes; the rest stay 0.
    if (got > 0) memcpy(first, header, got < 4 ? (size_t)got : 4);
    if (st.st_size != (off_t)PORT_ROM_SIZE || got != (ssize_t)PORT_ROM_HEADER_SIZE) return 0;
    for (int o = 0; o < 3; o++)
        if (header[0] == port_rom_orders[o].first[0]) {
            // No other row starts with this byte, so a mismatch in the remaining three settles it.
            if (memcmp(header, port_rom_orders[o].first, 4) != 0) return 0;
            *order = o;
            // With the header in big-endian order, the caller can compare the image name at the
            // same offset for each kind of file.
            port_rom_fix_byte_order(header, PORT_ROM_HEADER_SIZE, o);
            return 1;
        }
    return 0;
}

int port_rom_probe(const char* path, u8 header[PORT_ROM_HEADER_SIZE], int* order) {
    long long size;
    u8 first[4];
    return port_rom_probe_file(path, header, order, &size, first);
}

// The order must be one of the three known ones, since it indexes the name table. On success the
// mapping is left in place for the caller; on failure after mapping it is removed here.
const u8* port_rom_map_and_check(const char* path, int order) {
    double started = port_cpu_seconds();
    const char* map_failure =
        order == PORT_ROM_Z64 ? "read error" : "not enough memory for a .v64/.n64; a .z64 needs none";
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        port_log("[rom] %s: cannot map it (%s)\n", path, map_failure);
        return nullptr;
    }
    // A big-endian image is only read, so its pages can come straight from the file. The other two
    // orders are rewritten in place, which gives the process its own copy of up to 64 MB.
    // MAP_PRIVATE keeps those writes out of the player's file.
    int prot = order == PORT_ROM_Z64 ? PROT_READ : PROT_READ | PROT_WRITE;
    void* map = mmap(nullptr, PORT_ROM_SIZE, prot, MAP_PRIVATE, fd, 0);
    // The file mapped must still be the 64 MB that the probe saw: a file that
    // shrank since would fault at the first read of a page past its end.
    struct stat64 st;
    bool whole = fstat64(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == (off_t)PORT_ROM_SIZE;
    close(fd);
    if (map == MAP_FAILED) {
        port_log("[rom] %s: cannot map it (%s)\n", path, map_failure);
        return nullptr;
    }
    if (!whole) {
        munmap(map, PORT_ROM_SIZE);
        port_log("[rom] %s: cannot map it (%s)\n", path, "read error");
        return nullptr;
    }
    u8* image = (u8*)map;
    // The fix-up must precede the digest, which is taken over the big-endian image. All three file
    // kinds of one ROM therefore give the same SHA-1.
    port_rom_fix_byte_order(image, PORT_ROM_SIZE, order);

    if (port_env_int("PORT_ROM_NOCHECK", 0) > 0) {
        port_log("[rom] %s: %s, SHA-1 not checked (PORT_ROM_NOCHECK)\n", path, port_rom_orders[order].name);
        port_outputs_note_rom(path);
        return image;
    }
    PortSha1 sha;
    port_sha1_init(&sha);
    port_sha1_update(&sha, image, PORT_ROM_SIZE);
    u8 digest[20];
    port_sha1_final(&sha, digest);
    char found[41];
    port_sha1_hex(digest, found);
    // The comparison is case-sensitive, and port_sha1_hex writes lower case, so an expected digest
    // in capitals would never match.
    if (strcmp(found, port_rom_expected) != 0) {
        port_log("[rom] %s: SHA-1 %s is not the US ROM's (%s). This port runs only the US release of Tamsel's "
                 "Wollimar (NTSC, KZQV), unmodified; a European, a modified or a damaged ROM does not work.\n",
                 path, found, port_rom_expected_text());
        // The text outlives this call so that port_rom_not_found can show it. When several files
        // fail, the last one's text remains.
        port_format(port_rom_detail, sizeof port_rom_detail, "%s: SHA-1 %s is not the US ROM's.", path, found);
        munmap(map, PORT_ROM_SIZE);
        return nullptr;
    }
    port_log("[rom] %s: %s, the US ROM (SHA-1 checked in %.2f s CPU)\n", path, port_rom_orders[order].name,
             port_cpu_seconds() - started);
    port_outputs_note_rom(path);
    return image;
}

// The result lies in the caller's buffer and lasts only as long as that does.
char* port_program_folder(char* buf, size_t size) {
    if (size < 2) return nullptr;
    ssize_t n = readlink("/proc/self/exe", buf, size - 1);
    // readlink cuts a long path without saying so, so a completely filled buffer counts as a
    // failure. With size 4096, a result of 4095 bytes is refused. It adds no terminating 0 either.
    if (n <= 0 || (size_t)n >= size - 1) return nullptr;  // failed, or perhaps cut short
    buf[n] = 0;
    char* slash = strrchr(buf, '/');
    if (slash == nullptr) return nullptr;
    // For "/tamsel-port" the only slash is also the root folder and must stay, giving "/" and not
    // an empty string.
    if (slash == buf)
        buf[1] = 0;
    else
        *slash = 0;
    return buf;
}

void port_rom_not_found(const char* message) {
    char folder[PATH_MAX];
    const char* where = port_program_folder(folder, sizeof folder);
    if (where == nullptr) where = "the program's folder";
    char help[PORT_ROM_DETAIL_MAX + 1];
    port_format(help, sizeof help,
                "Put the US ROM of Tamsel's Wollimar (64 MB, .z64, .v64 or .n64, SHA-1 %s) in %s or in %s/",
                port_rom_expected_text(), where, port_rom_second_folder);
    port_log("[rom] %s\n[rom] %s, or give its path: tamsel-port <rom> [VIs].\n", message, help);
    char text[1401];
    // The blank line after the detail is added only when a digest check has left one.
    port_format(text, sizeof text, "%s\n\n%s%s%s.", message, port_rom_detail, port_rom_detail[0] ? "\n\n" : "",
                help);
    port_rom_message_show(text, 10);
    port_exit(1);
}

// ---- The search ----

// The candidate paths of one folder, sorted; freed by the caller.
struct PortRomCandidates {
    // The array and each path in it are separate heap blocks, released together by
    // port_rom_list_free.
    char** paths;
    size_t count;
    size_t capacity;
};

// Only the text after the last dot counts, and its case matters: "game.z64" passes, "game.Z64" and
// "game.z64.bak" do not. Names starting with a dot are skipped.
static bool port_rom_is_candidate(const char* name) {
    if (name[0] == '.') return false;
    const char* ext = strrchr(name, '.');
    return ext != nullptr && (strcmp(ext, ".z64") == 0 || strcmp(ext, ".v64") == 0 || strcmp(ext, ".n64") == 0);
}

// qsort hands over pointers to the array's elements, which are themselves pointers, hence the
// double indirection.
static int port_rom_compare_paths(const void* a, const void* b) {
    return strcmp(*(char* const*)a, *(char* const*)b);
}

// A folder that can't be opened gives an empty list, the same as one without candidates.
static void port_rom_list(const char* folder, PortRomCandidates* list) {
    list->paths = nullptr;
    list->count = list->capacity = 0;
    // The 64-bit forms throughout: a file system with 64-bit inode numbers or
    // directory offsets would make the 32-bit calls fail.
    DIR* dir = opendir(folder);
    if (dir == nullptr) return;
    while (struct dirent64* entry = readdir64(dir)) {
        if (!port_rom_is_candidate(entry->d_name)) continue;
        char path[PATH_MAX];
        int n = snprintf(path, sizeof path, "%s/%s", folder, entry->d_name);
        // snprintf returns the length it needed, so a value of the buffer's size or more means the
        // path was cut.
        if (n < 0 || (size_t)n >= sizeof path) {
            port_log("[rom] %s/%s: the path is too long, skipped\n", folder, entry->d_name);
            continue;
        }
        if (list->count == list->capacity) {
            // The capacity goes 16, 32, 64 and so on. On the first round there is no old array:
            // nothing is copied, and freeing null does nothing.
            size_t capacity = list->capacity ? list->capacity * 2 : 16;
            char** grown = (char**)port_xmalloc(capacity * sizeof(char*));
            if (list->count) memcpy(grown, list->paths, list->count * sizeof(char*));
            free(list->paths);
            list->paths = grown;
            list->capacity = capacity;
        }
        char* copy = (char*)port_xmalloc((size_t)n + 1);
        memcpy(copy, path, (size_t)n + 1);
        list->paths[list->count++] = copy;
    }
    closedir(dir);
    // readdir gives no particular order; sorting makes the choice between several matching ROMs
    // repeatable.
    if (list->count > 1) qsort(list->paths, list->count, sizeof(char*), port_rom_compare_paths);
}

static void port_rom_list_free(PortRomCandidates* list) {
    for (size_t i = 0; i < list->count; i++) free(list->paths[i]);
    free(list->paths);
}

// A path given by the player is final: if it fails, the folders are not searched and the program
// ends with a message.
const u8* port_rom_find(const char* path, u32* size) {
    *size = PORT_ROM_SIZE;
    u8 header[PORT_ROM_HEADER_SIZE];
    int order;
    if (path != nullptr) {
        struct stat64 st;
        // Tested before the probe, so that a missing file and a file of the wrong kind get
        // different messages.
        if (stat64(path, &st) != 0) port_rom_not_found("The ROM given on the command line is not there.");
        long long file_size;
        u8 first[4];
        if (!port_rom_probe_file(path, header, &order, &file_size, first)) {
            port_log("[rom] %s: not a 64 MB N64 ROM in a known byte order (size %lld, first bytes %02x %02x %02x "
                     "%02x)\n",
                     path, file_size, first[0], first[1], first[2], first[3]);
            port_rom_not_found("The file given is not a ROM.");
        }
        const u8* image = port_rom_map_and_check(path, order);
        if (image == nullptr) port_rom_not_found("The file given is not the US ROM.");
        return image;
    }

    char own[PATH_MAX];
    // The program's own folder comes first, so a ROM there wins over one in the second folder. Its
    // entry is null when the folder can't be determined.
    const char* folders[2] = {port_program_folder(own, sizeof own), port_rom_second_folder};
    int checked = 0;
    for (const char* folder : folders) {
        if (folder == nullptr) continue;
        PortRomCandidates list;
        port_rom_list(folder, &list);
        const u8* image = nullptr;
        for (size_t i = 0; i < list.count && image == nullptr; i++) {
            if (!port_rom_probe(list.paths[i], header, &order)) continue;
            // The name test costs only the header already read, and spares other games' images the
            // mapping and the digest over 64 MB. Exactly 10 bytes are compared, without the
            // terminating 0.
            if (memcmp(header + PORT_ROM_NAME_OFFSET, port_rom_name, 10) != 0) continue;
            // Counts images with the right name, whether or not they pass the check, to choose
            // between the two closing messages.
            checked++;
            image = port_rom_map_and_check(list.paths[i], order);
        }
        port_rom_list_free(&list);
        if (image != nullptr) return image;
    }
    // This call does not return, which is why no value follows it.
    port_rom_not_found(checked == 0 ? "No Tamsel ROM found." : "No Tamsel ROM found here is the US ROM.");
}
