#include "port_rom.h"

const u8* port_rom_find(const char* path, u32* size) {
    port_not_ported("port_rom_find");
    *size = 0;
    return nullptr;
}

void port_cart_set_image(const u8* image, u32 size) { port_not_ported("port_cart_set_image"); }
