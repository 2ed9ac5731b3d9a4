// The handheld's devices as the platform layer reaches them: the evdev key
// devices and the framebuffer. Each call is one system call of the device;
// tests put a table of their own in place to play a device that this
// machine does not have. The stand-in files (PORT_EVDEV, PORT_FB) never go
// through here.
#pragma once

#include <linux/fb.h>

#include <cstddef>

#include "port.h"

// One Linux input event of a 32-bit system, as evdev and PORT_EVDEV files
// hold it.
struct PortKeyEvent {
    u32 seconds;  // in a PORT_EVDEV file: the frame from which it applies
    u32 micros;
    u16 type;  // 1: a key
    u16 code;
    s32 value;  // 0 release, 1 press, 2 auto-repeat
};
static_assert(sizeof(PortKeyEvent) == 16);

struct PortDevices {
    // evdev: open read-only, non-blocking (-1 with errno); the device's name;
    // its key bits; its event times on the monotonic clock; one read (0 or
    // less when nothing is waiting).
    int (*evdev_open)(const char* path);
    int (*evdev_name)(int fd, char* name, size_t size);
    int (*evdev_keys)(int fd, u8* bits, size_t size);
    int (*evdev_monotonic)(int fd);
    long (*evdev_read)(int fd, void* buf, size_t size);
    // fbdev: open read-write; the mode; set the mode; the fixed information;
    // pan to var's yoffset; wait for the vsync; map and unmap the pages.
    int (*fb_open)(const char* path);
    int (*fb_get_var)(int fd, fb_var_screeninfo* var);
    int (*fb_put_var)(int fd, fb_var_screeninfo* var);
    int (*fb_get_fix)(int fd, fb_fix_screeninfo* fix);
    int (*fb_pan)(int fd, fb_var_screeninfo* var);
    int (*fb_wait_vsync)(int fd);
    void* (*fb_map)(int fd, size_t size);
    // Tells the firmware's battery and key monitors that the mode changed.
    void (*monitors_reread)();
    // The audio-out device's current volume in dB (0, or -1 when the device
    // cannot be opened or asked). A table without it has no such device.
    int (*mixer_volume)(s32* db);
};

extern const PortDevices* port_devices;
// The handheld's own devices; a test's table; null puts the handheld's back.
void port_devices_use(const PortDevices* devices);
extern const PortDevices port_devices_linux;

// Keys: one event as the key devices deliver it (tests feed it directly).
void port_keys_event(const PortKeyEvent* e);
