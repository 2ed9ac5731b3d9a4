/*
 * Builds test cartridges, runs the game program on them as a child process and turns what it
 * leaves behind (log, screenshots, memory dumps, sound) into values a test can check. The runs go
 * through headless_run_unstubbed, which sets the environment and collects the shots. A drawn room
 * needs two passes: a first cartridge is run to learn from the log where its scene block lies, and
 * a second is built for that address. Dumps are read at game addresses, and headless_project
 * combines them with the program's symbol table to find where a world point appears in a shot.
 */
#include "support/headless.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "support/cartridge.h"
#include "support/cutscene_file.h"
#include "support/elf_symbols.h"

std::vector<uint32_t> headless_read_shot(const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) return {};
    // The header takes 15 bytes and the pixels 230400. The one byte more lets a longer file show
    // itself, since the read then returns more than the expected 230415.
    std::vector<uint8_t> data(15 + 320 * 240 * 3 + 1);
    size_t n = fread(data.data(), 1, data.size(), f);
    fclose(f);
    if (n != 15 + 320 * 240 * 3 || memcmp(data.data(), "P6\n320 240\n255\n", 15) != 0) return {};
    std::vector<uint32_t> px(320 * 240);
    for (size_t i = 0; i < px.size(); i++)
        px[i] = (uint32_t)data[15 + 3 * i] << 16 | (uint32_t)data[16 + 3 * i] << 8 | data[17 + 3 * i];
    return px;
}

HeadlessShots headless_run_unstubbed(const std::string& program, const std::string& cart, const std::string& out,
                                     const std::vector<int>& frames, int retraces, std::vector<EnvChange> extra) {
    std::string list;
    // Frames 4 and 9 become "4,9". With no frames the list is empty, and the third field of the
    // PORT_SHOT entry is set instead.
    for (int f : frames) list += (list.empty() ? "" : ",") + std::to_string(f);
    std::vector<EnvChange> env = {{"PORT_ROM_NOCHECK", "1"},
                                  {"PORT_SOFT_STUBS", "", true},
                                  {"PORT_MAX_SECONDS", "120"},
                                  {"PORT_SAVE", out + "/save.eep"},
                                  {"PORT_LOG", "", true},
                                  {"PORT_GFX", "", true},
                                  {"PORT_RAMDUMP", "", true},
                                  {"PORT_SHOT", list, list.empty()},
                                  {"PORT_OUT", out}};
    // The caller's entries come after the defaults and may name the same variable, as
    // headless_run_with_dumps does with PORT_RAMDUMP.
    env.insert(env.end(), extra.begin(), extra.end());
    ChildResult c = run_child(program, {cart, std::to_string(retraces)}, env);
    HeadlessShots s;
    s.status = c.status;
    s.err = c.err;
    // Every frame adds one entry, an empty one if its file is missing, so shots[i] belongs to
    // frames[i].
    for (int f : frames) {
        char name[32];
        snprintf(name, sizeof name, "/shot_%05d.ppm", f);
        s.shots.push_back(headless_read_shot(out + name));
        // Removing the file keeps a later run in the same folder from reading an old picture as
        // its own. It also means that a frame listed twice has an empty second entry.
        unlink((out + name).c_str());
    }
    return s;
}

HeadlessShots headless_run_shots(const std::string& cart, const std::string& out, const std::vector<int>& frames,
                                 int retraces, std::vector<EnvChange> extra) {
    return headless_run_unstubbed(tamsel_port_path(), cart, out, frames, retraces, extra);
}

// The name runs from the mark to the next space or newline, or to the end of a log that stops
// there.
std::string headless_not_ported(const std::string& err) {
    const std::string mark = "[port] FATAL: not ported yet: ";
    size_t at = err.find(mark);
    if (at == std::string::npos) return "";
    at += mark.size();
    size_t end = err.find_first_of(" \n", at);
    return err.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

std::vector<EnvChange> headless_drawn_probe_env() { return {{"PORT_GFX_TRACE", "2"}, {"TAMSEL_GFX_LOG", "1"}}; }

uint32_t headless_drawn_block_address(const std::string& err) {
    char mark[32];
    snprintf(mark, sizeof mark, ": 00000000 %08X", CART_DRAWN_MARK);
    size_t at = err.find(mark);
    if (at == std::string::npos) return 0;
    // The list reaches the frame either called where it lies or copied for
    // the view; its first vertex load names the block's vertices either way.
    size_t vertices = err.find(": 0100C018 ", at);
    // The search starts at the block's mark, so vertex loads logged before it are not taken for
    // the block's.
    if (vertices == std::string::npos) return 0;
    // The searched text is 11 characters long, so the number read is the address right after it.
    // Taking off the vertices' offset gives the start of the block.
    return (uint32_t)strtoul(err.c_str() + vertices + 11, nullptr, 16) - CART_DRAWN_VERTICES_OFFSET;
}

bool HeadlessRamDump::load(const std::string& dir, int frame, bool remove) {
    char name[32];
    snprintf(name, sizeof name, "/ram_%05d.bin", frame);
    FILE* f = fopen((dir + name).c_str(), "rb");
    if (f == nullptr) return false;
    // The old contents go only once the file is open; a failed load leaves the earlier dump in
    // place.
    ram.clear();
    uint8_t buf[65536];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) ram.insert(ram.end(), buf, buf + n);
    fclose(f);
    if (remove) unlink((dir + name).c_str());
    return true;
}

bool HeadlessRamDump::has(uint32_t address, size_t size) const {
    // The dump's first byte is address 0x80000000. The lower bound is tested first because the
    // unsigned subtraction would wrap below it. In a dump of 0x400000 bytes, a word at 0x803FFFFC
    // just fits.
    return address >= 0x80000000u && address - 0x80000000u + size <= ram.size();
}

std::vector<uint8_t> HeadlessRamDump::bytes(uint32_t address, size_t size) const {
    std::vector<uint8_t> b(size, 0);
    EXPECT_TRUE(has(address, size)) << std::hex << address;
    // A failed EXPECT does not leave the function, so the range is tested again before the copy.
    if (has(address, size)) memcpy(b.data(), &ram[address - 0x80000000u], size);
    return b;
}

uint32_t HeadlessRamDump::word(uint32_t address) const {
    uint32_t v = 0;
    EXPECT_TRUE(has(address, 4)) << std::hex << address;
    // The bytes are copied as they lie, so the dump must hold its words in the host's byte order.
    if (has(address, 4)) memcpy(&v, &ram[address - 0x80000000u], 4);
    return v;
}

float HeadlessRamDump::f32(uint32_t address) const {
    uint32_t w = word(address);
    float v;
    // Copies the bits and converts nothing; the zero word of a failed read becomes 0.0.
    memcpy(&v, &w, 4);
    return v;
}

uint8_t HeadlessRamDump::byte(uint32_t address) const {
    EXPECT_TRUE(has(address, 1)) << std::hex << address;
    return has(address, 1) ? ram[address - 0x80000000u] : 0;
}

// A cutscene zone (kind 13, a cylinder, sub-kind 0: once) around the
// player's start point, naming cutscene 0.
std::vector<uint8_t> headless_cutscene_zone() {
    CartZonePlacement z;
    z.x = CART_START_X;
    z.y = -400;
    z.z = CART_START_Z;
    z.sizeA = 300;
    z.sizeB = 1000;
    z.kind = 13;
    z.shape = 0;
    z.subKind = 0;
    z.valueA = 0;
    return cart_zone_placement(z);
}

std::vector<uint8_t> headless_player_cutscene(const std::vector<CutKey>& events, int16_t end) {
    CutColumn c;
    c.kind = 2;  // a character
    c.refA = 1;  // the player's, the cast's first
    c.path = {{0, 0, 0, 0}};
    c.events = events;
    // The column and the whole cutscene get the same end, so neither outlasts the other.
    c.end = end;
    c.cutsceneEnd = end;
    CutFile f;
    f.columns.push_back(c);
    return cut_build(f);
}

bool headless_cutscene_cart(const std::string& path, const std::vector<uint8_t>& cutscene,
                            const CartLevelOptions& options) {
    Cartridge cart;
    if (!cart_create(&cart, path, CART_Z64)) return false;
    cart_put_initial_data(&cart, 0x100000);  // the packed game data
    // Works on a copy: the caller's options stay unchanged, and their own placements come before
    // the zone.
    CartLevelOptions o = options;
    o.playerCharacter = true;
    std::vector<uint8_t> zone = headless_cutscene_zone();
    o.extraPlacements.insert(o.extraPlacements.end(), zone.begin(), zone.end());
    // Replaces any cutscenes in the options, so that number 0, the one the zone names, is the one
    // passed in.
    o.cutscenes = {cutscene};
    cart_put_level_assets(&cart, cart_drawn_scene_block(0), o);
    cart_close(&cart);
    return true;
}

std::vector<int16_t> headless_read_wav(const std::string& path, uint32_t* rate) {
    std::vector<int16_t> samples;
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) return samples;
    uint8_t h[44];
    // Only a header with "data" at byte 36 is accepted, which puts the samples at byte 44.
    // Otherwise the result is empty and *rate is left alone.
    if (fread(h, 1, 44, f) == 44 && memcmp(h, "RIFF", 4) == 0 && memcmp(h + 36, "data", 4) == 0) {
        *rate = h[24] | h[25] << 8 | h[26] << 16 | (uint32_t)h[27] << 24;
        uint32_t bytes = h[40] | h[41] << 8 | h[42] << 16 | (uint32_t)h[43] << 24;
        samples.resize(bytes / 2);
        // The header's size is only a claim: if it says 1000 bytes but 600 follow, the 500 samples
        // shrink to the 300 read.
        samples.resize(fread(samples.data(), 2, samples.size(), f));
    }
    fclose(f);
    return samples;
}

std::string headless_located_cart(const std::string& path, const std::string& dir,
                                  const std::function<std::string(uint32_t block)>& build) {
    // `build` is called once with 0 and again with the address found, and must write to `path`
    // both times, since the probe runs that file.
    if (build(0).empty()) return "";
    // Only the log of this run is used; its status and shots are not looked at.
    HeadlessShots probe = headless_run_shots(path, dir, {99}, 6, headless_drawn_probe_env());
    const uint32_t block = headless_drawn_block_address(probe.err);
    EXPECT_NE(block, 0u) << "the room's triangles never reached the frame";
    return block == 0 ? "" : build(block);
}

std::string headless_level_cart(const std::string& dir, const std::string& name, const CartLevelOptions& options) {
    const std::string path = dir + "/" + name + ".z64";
    return headless_located_cart(path, dir, [&](uint32_t block) -> std::string {
        Cartridge cart;
        if (!cart_create(&cart, path, CART_Z64)) return "";
        cart_put_initial_data(&cart, 0x100000);  // the packed game data
        // The block is 0 in the first pass and the probed address in the second; all else must
        // stay the same, or the block could move.
        cart_put_level_assets(&cart, cart_drawn_scene_block(block, true), options);
        cart_close(&cart);
        return path;
    });
}

HeadlessLevelRun headless_run_with_dumps(const std::string& cart, const std::string& dir, const std::vector<int>& frames) {
    std::string list;
    for (int f : frames) list += (list.empty() ? "" : ",") + std::to_string(f);
    HeadlessLevelRun r;
    // The last entry sets the length of the run, so `frames` must not be empty and should ascend:
    // {10, 30} gives 66 retraces.
    r.shots = headless_run_shots(cart, dir, frames, 2 * frames.back() + 6, {{"PORT_RAMDUMP", list}});
    EXPECT_EQ(r.shots.status, 0) << r.shots.err;
    EXPECT_EQ(r.shots.err.find("FATAL"), std::string::npos) << r.shots.err;
    for (size_t i = 0; i < frames.size(); i++) {
        EXPECT_EQ(r.shots.shots[i].size(), (size_t)(320 * 240)) << frames[i];
        // The dump is added before it is loaded, so dumps[i] matches frames[i] even if a load
        // fails.
        r.dumps.emplace_back();
        EXPECT_TRUE(r.dumps.back().load(dir, frames[i], true)) << frames[i];
    }
    return r;
}

bool headless_project(const HeadlessRamDump& d, const float* p, double nearDistance, HeadlessPixel* out) {
    const int width = 320, height = 240;
    uint32_t m = 0;
    // Without the symbol m stays 0, which lies outside the dump; the matrix then reads as zeros
    // and the test has already failed.
    EXPECT_TRUE(elf_symbol_address(tamsel_port_path(), "view_cameraProjection", &m));
    double c[4];
    for (int j = 0; j < 4; j++)
        c[j] = p[0] * d.f32(m + 4 * j) + p[1] * d.f32(m + 16 + 4 * j) + p[2] * d.f32(m + 32 + 4 * j) + d.f32(m + 48 + 4 * j);
    // Rejects points behind the near distance and, as long as that is not negative, keeps the
    // divisions below from dividing by zero.
    if (c[3] <= nearDistance) return false;
    // The viewport reaches 5 pixels past each edge of the game's 292 x 216
    // screen, which the picture shows at 320 x 240.
    const double sx = 146.0 + 151.0 * c[0] / c[3], sy = 108.0 - 113.0 * c[1] / c[3];
    out->x = (int)(sx * width / 292.0), out->y = (int)(sy * height / 216.0);
    // The pixel is stored even when the result is false for being too near the edge; accepted x
    // runs from 3 to 316 and y from 3 to 236.
    return out->x >= 3 && out->x < width - 3 && out->y >= 3 && out->y < height - 3;
}
