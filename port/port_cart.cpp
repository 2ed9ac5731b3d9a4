// Cartridge access: the whole ROM stays mapped in big-endian order, so a DMA
// is an immediate copy followed by its reply message and a word read is a
// byte-reversed load.
#include "port_cart.h"

#include <cstring>

static const u8* port_cart_image;
static u32 port_cart_size;

PortPiManager port_pi_manager;

void port_cart_set_image(const u8* image, u32 size) {
    // Only the pointer is kept, so the image must stay mapped for as long as reads, or pointers
    // from port_cart_bytes, are in use. Until this call the size is 0 and any read of one byte or
    // more is fatal.
    port_cart_image = image;
    port_cart_size = size;
}

void port_cart_read(void* dest, u32 cartAddress, u32 len) {
    // The mask drops the top four bits: 0x10001000 and 0xB0001000 both give offset 0x1000.
    u32 offset = cartAddress & PORT_CART_ADDRESS_MASK;
    // Testing len first keeps the subtraction from wrapping, and offset + len, which could wrap,
    // is never computed. With size 0x1000 and len 0x10, offset 0xFF0 passes and 0xFF8 is fatal.
    if (len > port_cart_size || offset > port_cart_size - len)
        port_fatal("cartridge read past the end of the ROM: %08X + %X", offset, len);
    memcpy(dest, port_cart_image + offset, len);
}

u32 port_cart_read_word(u32 cartAddress) {
    u32 offset = cartAddress & PORT_CART_ADDRESS_MASK;
    // Without the first test, a size of 2 would make size - 4 wrap to 0xFFFFFFFE and let nearly
    // every offset through.
    if (port_cart_size < 4 || offset > port_cart_size - 4)
        port_fatal("cartridge word read past the end of the ROM: %08X", offset);
    const u8* p = port_cart_image + offset;
    return (u32)p[0] << 24 | (u32)p[1] << 16 | (u32)p[2] << 8 | (u32)p[3];
}

const u8* port_cart_bytes(u32 cartAddress, u32* available) {
    u32 offset = cartAddress & PORT_CART_ADDRESS_MASK;
    // An offset equal to the size is refused, so *available is at least 1.
    if (offset >= port_cart_size) port_fatal("cartridge read past the end of the ROM: %08X + %X", offset, 1u);
    *available = port_cart_size - offset;
    return port_cart_image + offset;
}

s32 port_os_pi_start_dma(CartRequest* request, s32 priority, s32 direction, u32 cartAddress, void* ram, u32 size,
                         MessageQueue* replyQueue) {
    if (direction == 0) port_cart_read(ram, cartAddress, size);
    request->type = direction == 0 ? PORT_CART_READ_DONE : PORT_CART_WRITE_DONE;
    request->priority = (u8)priority;
    request->replyQueue = replyQueue;
    request->ramAddress = (u32)(uintptr_t)ram;
    request->cartAddress = cartAddress;
    request->size = size;
    // The message is the record's own address, so the copy and every field must be finished before
    // it is posted.
    port_os_queue_post(replyQueue, (u32)(uintptr_t)request);
    port_os_reschedule();
    return 0;
}

s32 port_os_pi_read_word(u32 cartAddress, u32* result) {
    *result = port_cart_read_word(cartAddress);
    return 0;
}

s32 port_os_epi_read_word(u32 cartAddress, u32* result) { return port_os_pi_read_word(cartAddress, result); }

void port_os_pi_read_now(u32 cartAddress, void* ram, u32 len) {
    // Rounded up to an even length; a length of 0xFFFFFFFF stays odd and so
    // is refused by the bounds check.
    if (len != 0xFFFFFFFFu) len = (len + 1) & ~1u;
    // An odd length copies one byte more than asked, 5 becoming 6, so ram needs room for it.
    port_cart_read(ram, cartAddress, len);
}

void port_os_pi_manager_create(s32 priority, MessageQueue* commandQueue, u32* messages, s32 count) {
    port_os_queue_create(commandQueue, messages, count);
    port_pi_manager.commandQueue = commandQueue;
    port_pi_manager.created = true;
}

void port_os_pi_acquire() {}
void port_os_pi_release() {}

u32 port_os_to_physical(u32 address) {
    // Both direct-mapped windows lose their top three bits: 0x80000400 and 0xA0000400 give 0x400.
    if (address >= 0x80000000u && address <= 0xBFFFFFFFu) return address & 0x1FFFFFFF;
    return address;
}

s32 port_os_pi_get_status() { return 0; }

s32 port_os_pi_raw_start_dma(s32 direction, u32 cartAddress, void* ram, u32 size) {
    if (direction == 0) port_cart_read(ram, cartAddress, size);
    return 0;
}

s32 port_os_epi_raw_start_dma(s32 direction, u32 cartAddress, void* ram, u32 size) {
    return port_os_pi_raw_start_dma(direction, cartAddress, ram, size);
}
