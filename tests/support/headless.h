// Running the whole game program headless on a builder cartridge and reading
// back its screenshots.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/child.h"

struct CartLevelOptions;

// A screenshot's pixels as 0xRRGGBB, empty when it is not a 320 x 240 PPM.
std::vector<uint32_t> headless_read_shot(const std::string& path);

struct HeadlessShots {
    int status = -1;
    std::string err;
    std::vector<std::vector<uint32_t>> shots;  // one a frame asked for, empty when missing
};

// Runs the cartridge for `retraces` retraces (ROM check off, save and log
// kept out of the way, no routine skipped: one not built stops the run) with
// screenshots of `frames` written under `out`; they are read back and
// removed.
HeadlessShots headless_run_shots(const std::string& cart, const std::string& out, const std::vector<int>& frames,
                                 int retraces, std::vector<EnvChange> extra = {});

// The same run of `program` (tamsel_port_path(), or the game program
// itself) without PORT_SOFT_STUBS: a routine not built yet stops the run.
HeadlessShots headless_run_unstubbed(const std::string& program, const std::string& cart, const std::string& out,
                                     const std::vector<int>& frames, int retraces, std::vector<EnvChange> extra = {});
// The routine whose "not ported yet" stop a run's log reports, "" when none.
std::string headless_not_ported(const std::string& err);

// The game RAM address of the builder's drawn scene block
// (cart_drawn_scene_block), read from the log of a run made with
// headless_drawn_probe_env(): the block's own projection and textures are
// addressed there, so a cartridge built for that address draws the room.
// 0 when the log does not show it.
std::vector<EnvChange> headless_drawn_probe_env();
uint32_t headless_drawn_block_address(const std::string& err);

// The interleaved 16-bit samples of a WAV that PORT_AUDIO_OUT wrote, with
// its rate; empty when the header is not the capture's.
std::vector<int16_t> headless_read_wav(const std::string& path, uint32_t* rate);

// A cutscene zone placement (kind 13, a cylinder, sub-kind 0: once) around
// the player's start point, naming cutscene 0.
std::vector<uint8_t> headless_cutscene_zone();

struct CutKey;
struct CartLevelOptions;

// Cutscene 0 on the player's character (the cast's first spawn record,
// standing still): one column with `events`, the cutscene ending at `end`.
std::vector<uint8_t> headless_player_cutscene(const std::vector<CutKey>& events, int16_t end);

// Writes a builder cartridge at `path` whose level has the player's
// character, the cutscene zone around its start and `cutscene`, drawn as the
// builder's room; `options` may add more. False when it cannot be written.
bool headless_cutscene_cart(const std::string& path, const std::vector<uint8_t>& cutscene,
                            const CartLevelOptions& options);

// A memory dump of a run (PORT_RAMDUMP: ram_NNNNN.bin under the run's
// output folder), read at game addresses. A read outside the dump fails the
// test and gives zeros.
struct HeadlessRamDump {
    std::vector<uint8_t> ram;
    // Reads frame `frame`'s dump from `dir`, removing the file afterwards
    // when `remove` is set; false when there is none.
    bool load(const std::string& dir, int frame, bool remove = false);
    bool has(uint32_t address, size_t size) const;
    std::vector<uint8_t> bytes(uint32_t address, size_t size) const;
    uint32_t word(uint32_t address) const;
    float f32(uint32_t address) const;
    uint8_t byte(uint32_t address) const;
};

// Writes a cartridge with `build(0)`, finds the drawn scene block's address
// with a probe run of it (headless_drawn_block_address) and writes it again
// with `build(address)`; "" when either fails.
std::string headless_located_cart(const std::string& path, const std::string& dir,
                                   const std::function<std::string(uint32_t block)>& build);

// A cartridge at dir/name.z64 of the packed game data and one level made
// with `options` around the drawn room, whose block address a probe run
// finds first; "" when it cannot be made.
std::string headless_level_cart(const std::string& dir, const std::string& name, const CartLevelOptions& options);

// A run with screenshots and memory dumps of `frames` (2 x the last frame
// + 6 retraces); each shot and dump is checked to be there.
struct HeadlessLevelRun {
    HeadlessShots shots;
    std::vector<HeadlessRamDump> dumps;
};
HeadlessLevelRun headless_run_with_dumps(const std::string& cart, const std::string& dir, const std::vector<int>& frames);

// A world point through the dumped camera times projection (row vectors) of
// view 0, as a pixel of the 320 x 240 picture; false when it lies behind the
// near distance or within 3 pixels of the picture's edge.
struct HeadlessPixel {
    int x, y;
};
bool headless_project(const HeadlessRamDump& d, const float* p, double nearDistance, HeadlessPixel* out);
