// Running the whole game program headless on a builder cartridge and reading
// back its screenshots.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/child.h"

// A screenshot's pixels as 0xRRGGBB, empty when it is not a 320 x 240 PPM.
std::vector<uint32_t> headless_read_shot(const std::string& path);

struct HeadlessShots {
    int status = -1;
    std::string err;
    std::vector<std::vector<uint32_t>> shots;  // one a frame asked for, empty when missing
};

// Runs the cartridge for `retraces` retraces (ROM check off, unported
// routines skipped, save and log kept out of the way) with screenshots of
// `frames` written under `out`; they are read back and removed.
HeadlessShots headless_run_shots(const std::string& cart, const std::string& out, const std::vector<int>& frames,
                                 int retraces, std::vector<EnvChange> extra = {});

// The game RAM address of the builder's drawn scene block
// (cart_drawn_scene_block), read from the log of a run made with
// headless_drawn_probe_env(): the block's own projection and textures are
// addressed there, so a cartridge built for that address draws the room.
// 0 when the log does not show it.
std::vector<EnvChange> headless_drawn_probe_env();
uint32_t headless_drawn_block_address(const std::string& err);
