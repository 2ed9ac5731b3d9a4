// The stream header and the state page shared with tamsel-port.
#include "helper.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

StatePage* helper_page = nullptr;

static const char* const delay_source_names[] = {
    "-", "SNDCTL_DSP_GETODELAY", "SNDCTL_DSP_GETOSPACE", "a clock model", "its blocking writes",
};

const char* helper_delay_source_name(uint32_t index) {
    return index < sizeof delay_source_names / sizeof delay_source_names[0] ? delay_source_names[index] : "-";
}

uint32_t helper_frames_ahead(int rate, int cushion_ms, int block, int device_rate) {
    if (device_rate <= 0) device_rate = rate;
    uint64_t cushion = (uint64_t)rate * (uint64_t)cushion_ms / 1000;
    uint64_t chunk = (uint64_t)rate * (uint64_t)block / (uint64_t)device_rate;
    return (uint32_t)(cushion + chunk + 257);
}

bool helper_path_with_suffix(char* out, size_t size, const char* path, const char* suffix) {
    int n = snprintf(out, size, "%s%s", path, suffix);
    return n >= 0 && (size_t)n < size;
}

void helper_page_store(uint32_t* word, uint32_t value) {
    __sync_synchronize();
    __atomic_store_n(word, value, __ATOMIC_RELAXED);
}

void helper_page_store_consumed(uint32_t value) {
    if (helper_page == nullptr) return;
    helper_page_store(&helper_page->frames_consumed, value);
    // Shared between two processes: no FUTEX_PRIVATE_FLAG.
    syscall(SYS_futex, &helper_page->frames_consumed, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

bool helper_page_create(const char* fifo_path) {
    char path[HELPER_PATH_MAX];
    const char* why = nullptr;
    int fd = -1;
    void* map = MAP_FAILED;
    struct stat st;
    if (!helper_path_with_suffix(path, sizeof path, fifo_path, ".state")) {
        helper_log("no %s.state (the path is too long): the game will use its clock model", fifo_path);
        return false;
    }
    // O_NOFOLLOW: the page is never written through a link; O_NONBLOCK: a
    // FIFO of that name is refused below instead of blocking the open.
    fd = open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        why = strerror(errno);
    } else if (fstat(fd, &st) != 0) {
        why = strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        why = "not a regular file";
    } else if (ftruncate(fd, 0) != 0 || ftruncate(fd, sizeof(StatePage)) != 0) {
        why = strerror(errno);
    } else if (int error = helper_sys.reserve(fd, sizeof(StatePage))) {
        // A page without its block on the disk would fault at the first store.
        why = strerror(error);
    } else {
        map = mmap(nullptr, sizeof(StatePage), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (map == MAP_FAILED) why = strerror(errno);
    }
    if (fd >= 0) close(fd);
    if (why != nullptr) {
        helper_log("no %s (%s): the game will use its clock model", path, why);
        return false;
    }
    helper_page = (StatePage*)map;
    const HelperSettings& s = helper_settings;
    // frames_ahead first, the magic last: a writer that sees the magic sees
    // a complete page.
    helper_page_store(&helper_page->frames_ahead, helper_frames_ahead(s.rate, s.cushion_ms, s.block, s.out_rate));
    helper_page_store(&helper_page->magic, HELPER_PAGE_MAGIC);
    return true;
}

const StatePage* helper_page_map_readonly(const char* page_path) {
    int fd = open(page_path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    // A shorter file would fault on the first read past its end.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < (off_t)sizeof(StatePage)) {
        close(fd);
        return nullptr;
    }
    void* map = mmap(nullptr, sizeof(StatePage), PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    if (map == MAP_FAILED) return nullptr;
    const StatePage* page = (const StatePage*)map;
    if (__atomic_load_n(&page->magic, __ATOMIC_ACQUIRE) != HELPER_PAGE_MAGIC) {
        munmap(map, sizeof(StatePage));
        return nullptr;
    }
    return page;
}
