// Cartridge access: the ROM image read by the game's DMA requests and single
// word reads, every access checked against the image's size.
#pragma once

#include <cstddef>

#include "port.h"
#include "port_os.h"

// The game's I/O request record (N64 layout, native byte order, in game RAM),
// filled by a DMA and posted as its reply message.
struct CartRequest {
    u16 type;                  // 0: 11 after a read (cartridge to RAM), 12 the other way
    u8 priority;               // 2
    u8 status;                 // 3: not written by the port
    MessageQueue* replyQueue;  // 4
    u32 ramAddress;            // 8
    u32 cartAddress;           // 12
    u32 size;                  // 16
};
static_assert(sizeof(CartRequest) == 20);
static_assert(offsetof(CartRequest, priority) == 2);
static_assert(offsetof(CartRequest, replyQueue) == 4);
static_assert(offsetof(CartRequest, ramAddress) == 8);
static_assert(offsetof(CartRequest, cartAddress) == 12);
static_assert(offsetof(CartRequest, size) == 16);

enum : u16 { PORT_CART_READ_DONE = 11, PORT_CART_WRITE_DONE = 12 };
enum : u32 { PORT_CART_ADDRESS_MASK = 0x0FFFFFFF };

// The cartridge image (the ROM's big-endian mapping and its size).
void port_cart_set_image(const u8* image, u32 size);

// Copies len bytes of the image from the masked cartridge address; fatal
// when the range passes the end of the image.
void port_cart_read(void* dest, u32 cartAddress, u32 len);
// The big-endian word at the masked address, as a native number.
u32 port_cart_read_word(u32 cartAddress);
// The image's bytes from the masked address on, read in place, and how many
// there are up to the end of the image; fatal when the address lies past it.
const u8* port_cart_bytes(u32 cartAddress, u32* available);

// The N64 peripheral interface as the game calls it.
s32 port_os_pi_start_dma(CartRequest* request, s32 priority, s32 direction, u32 cartAddress, void* ram, u32 size,
                         MessageQueue* replyQueue);
s32 port_os_pi_read_word(u32 cartAddress, u32* result);
s32 port_os_epi_read_word(u32 cartAddress, u32* result);
void port_os_pi_read_now(u32 cartAddress, void* ram, u32 len);
void port_os_pi_manager_create(s32 priority, MessageQueue* commandQueue, u32* messages, s32 count);
void port_os_pi_acquire();
void port_os_pi_release();
u32 port_os_to_physical(u32 address);
// Entries that nothing calls: the status query (0) and the two raw DMA starts
// (a read copies at once, without any message).
s32 port_os_pi_get_status();
s32 port_os_pi_raw_start_dma(s32 direction, u32 cartAddress, void* ram, u32 size);
s32 port_os_epi_raw_start_dma(s32 direction, u32 cartAddress, void* ram, u32 size);

// The DMA manager record: the game's command queue and whether it was created.
struct PortPiManager {
    MessageQueue* commandQueue;
    bool created;
};
extern PortPiManager port_pi_manager;
