#include "support/game_run.h"

#include <cstring>
#include <utility>

#include "game/flow/tasklist.h"
#include "game/core/heap.h"
#include "game/core/object.h"
#include "game/levels/attachment.h"
#include "game/particles/charfx.h"
#include "game/core/pi.h"
#include "game/core/rom_assets.h"
#include "game/sound/synth.h"
#include "port_cart.h"
#include "port_page_pool.h"
#include "port_ram.h"
#include "support/cartridge.h"
#include "support/os_harness.h"

void game_test_fresh_heap() {
    port_map_game_ram();
    heap_use8MB = 0;
    heap_setBounds();
    heap_largestSize = HEAP_INITIAL_LARGEST;
    heap_init();
    // The page pool of an earlier run lay in the heap just laid anew: a level
    // load would free its blocks again as if they were still there.
    port_page_pool_address = 0;
    port_page_bitmap_first = port_page_bitmap_last = 0;
    port_page_count = 0;
    // So did the object instances, the characters' effect links and the
    // attachments of an earlier test.
    object_resetLists(0);
    object_resetWalkStack();
    charfx_clearLists();
    attach_listHead = nullptr;
    // And the task progress block, which its next move would free.
    progress_block = nullptr;
}

static std::function<void()> game_test_body;

void game_test_run_on_cart(const u8* image, std::function<void()> body) {
    port_cart_set_image(image, CART_SIZE);
    // As at a boot, no synthesizer is set up: one a previous run in this
    // process left would be kept by the audio set-up, with that run's
    // players still linked as its clients.
    synth_close();
    game_test_fresh_heap();
    memset(&rom_dirCache, 0, sizeof rom_dirCache);
    game_test_body = std::move(body);
    os_harness_run([] {
        pi_init();
        game_test_body();
    });
    game_test_body = nullptr;
}
