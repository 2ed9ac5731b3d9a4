// The handheld's devices through their ioctls. Nothing here keeps state.
#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>

#include "platform/platform_devices.h"

static int port_evdev_open(const char* path) { return open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC); }

static int port_evdev_name(int fd, char* name, size_t size) {
    int n = ioctl(fd, EVIOCGNAME(size - 1), name);
    if (n < 0) return -1;
    name[n < (int)size ? n : (int)size - 1] = 0;
    return 0;
}

static int port_evdev_keys(int fd, u8* bits, size_t size) { return ioctl(fd, EVIOCGKEY(size), bits); }

static int port_evdev_monotonic(int fd) {
    int clock = CLOCK_MONOTONIC;
    return ioctl(fd, EVIOCSCLOCKID, &clock);
}

static long port_evdev_read(int fd, void* buf, size_t size) { return (long)read(fd, buf, size); }

static int port_fb_open(const char* path) { return open(path, O_RDWR | O_CLOEXEC); }
static int port_fb_get_var(int fd, fb_var_screeninfo* var) { return ioctl(fd, FBIOGET_VSCREENINFO, var); }
static int port_fb_put_var(int fd, fb_var_screeninfo* var) { return ioctl(fd, FBIOPUT_VSCREENINFO, var); }
static int port_fb_get_fix(int fd, fb_fix_screeninfo* fix) { return ioctl(fd, FBIOGET_FSCREENINFO, fix); }
static int port_fb_pan(int fd, fb_var_screeninfo* var) { return ioctl(fd, FBIOPAN_DISPLAY, var); }

// A signal (the sampling profiler's among them) cuts the wait short: it is
// made again.
static int port_fb_wait_vsync(int fd) {
    u32 crtc = 0;
    int r;
    do r = ioctl(fd, FBIO_WAITFORVSYNC, &crtc);
    while (r < 0 && errno == EINTR);
    return r;
}

static void* port_fb_map(int fd, size_t size) {
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return p == MAP_FAILED ? nullptr : p;
}

// A fixed command line: nothing from outside reaches the shell.
static void port_monitors_reread() {
    int r = system("killall -SIGUSR1 batmon keymon 2>/dev/null");
    (void)r;
}

// The audio-out device's volume query: a 64-bit length and a 64-bit
// address of two s32, the second of which comes back as the volume in dB.
struct PortMixerQuery {
    u64 length;
    u64 address;
};
static_assert(sizeof(PortMixerQuery) == 16);
static const unsigned long PORT_MIXER_GET_VOLUME = 0xC008690C;

static int port_mixer_volume(s32* db) {
    int fd = open("/dev/mi_ao", O_RDWR | O_CLOEXEC);
    if (fd < 0) return -1;
    s32 reply[2] = {0, 0};
    PortMixerQuery q = {sizeof reply, (u64)(uintptr_t)reply};
    int r = ioctl(fd, PORT_MIXER_GET_VOLUME, &q);
    close(fd);
    if (r < 0) return -1;
    *db = reply[1];
    return 0;
}

const PortDevices port_devices_linux = {
    port_evdev_open, port_evdev_name, port_evdev_keys,   port_evdev_monotonic, port_evdev_read,
    port_fb_open,    port_fb_get_var, port_fb_put_var,   port_fb_get_fix,      port_fb_pan,
    port_fb_wait_vsync, port_fb_map,  port_monitors_reread, port_mixer_volume,
};

const PortDevices* port_devices = &port_devices_linux;

void port_devices_use(const PortDevices* devices) { port_devices = devices ? devices : &port_devices_linux; }
