// The ROM message. Until the framebuffer screen is there, its text goes to
// the log, one line each.
#include <cstring>

#include "platform/platform.h"
#include "port.h"

void port_rom_message_show(const char* text, int timeout_seconds) {
    const char* p = text;
    while (*p != 0) {
        const char* end = strchr(p, '\n');
        size_t len = end ? (size_t)(end - p) : strlen(p);
        if (len > 0) port_log("[rom] screen: %.*s\n", (int)len, p);
        p += len;
        if (*p == '\n') p++;
    }
}
