// A builder cartridge with the game's initial data, its packed data section
// at 0x100000 (inside the ROM range that boot reloads), mapped as the ROM;
// and the devices of the emulation back at their fresh state.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "port_ai.h"
#include "port_cart.h"
#include "port_os.h"
#include "port_ram.h"
#include "port_task.h"
#include "port_vi.h"
#include "support/cartridge.h"
#include "support/child.h"

enum : u32 { kBootStreamOffset = 0x100000 };

// The cartridge file, made once a process (in a folder of its own: tests run
// side by side) and removed when the process ends.
inline const std::string& boot_cart_path() {
    static std::string dir, path;
    if (path.empty()) {
        dir = test_tmp_dir("boot_" + std::to_string(getpid()));
        path = dir + "/boot.z64";
        Cartridge cart;
        EXPECT_TRUE(cart_create(&cart, path, CART_Z64));
        cart_put_initial_data(&cart, kBootStreamOffset);
        cart_put_level(&cart, 0, CART_ASSET_ROOT + 0x1000);  // the level that the main loop's first turn loads
        cart_close(&cart);
        atexit([] {
            unlink(path.c_str());
            rmdir(dir.c_str());
        });
    }
    return path;
}

// The image (ROM byte order), set as the cartridge; the game's RAM mapped.
inline const u8* boot_cart_image() {
    static const u8* image = nullptr;
    if (image == nullptr) {
        int fd = open(boot_cart_path().c_str(), O_RDONLY);
        EXPECT_GE(fd, 0);
        void* m = mmap(nullptr, CART_SIZE, PROT_READ, MAP_PRIVATE, fd, 0);
        close(fd);
        EXPECT_NE(m, MAP_FAILED);
        image = (const u8*)m;
    }
    port_map_game_ram();
    port_cart_set_image(image, CART_SIZE);
    return image;
}

inline void boot_reset_devices() {
    port_os_reset();
    port_vi_reset();
    port_ai_reset();
    port_task_reset();
}

inline bool boot_contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// The slot of the thread with an id, or null.
inline PortThreadSlot* boot_slot_of(s32 id) {
    for (auto& s : port_os.slots)
        if (s.state != PORT_THREAD_FREE && s.thread != nullptr && s.thread->id == id) return &s;
    return nullptr;
}
