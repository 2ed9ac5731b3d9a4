// The table-9 conversion checker on a builder cartridge whose table 9 holds
// small effect models, HUD keys and character models, with reference dumps
// written by the test: a clean set passes, a reference that differs in one
// field, one that names another file and a broken display list fail with
// their findings. The game's own loaders (the flocks' effect-model slots, the
// particle models and the menu's code-entry keys) load the same files.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/Effects/EffectAsset/fxasset.h"
#include "game/core/heap.h"
#include "game/frontend/menu_overlay.h"
#include "game/objects/partmodel.h"
#include "port_heap_hooks.h"
#include "port_ram.h"
#include "port_t9.h"
#include "support/cartridge.h"
#include "support/child.h"
#include "support/game_run.h"

namespace {

typedef std::vector<uint8_t> Bytes;

void put32(Bytes& b, uint32_t at, uint32_t v) {
    if (b.size() < at + 4) b.resize(at + 4);
    for (int i = 0; i < 4; i++) b[at + i] = (uint8_t)(v >> (24 - 8 * i));
}

// `count` 16-byte vertices: six halfwords and four colour bytes each.
void put_vertices(Bytes& b, uint32_t at, int count) {
    for (int v = 0; v < count; v++)
        for (int i = 0; i < 16; i++) {
            if (b.size() < at + 16 * v + i + 1) b.resize(at + 16 * v + i + 1);
            b[at + 16 * v + i] = (uint8_t)(0x11 * (v + 1) + i);
        }
}

// A list loading two vertices from `from` (a segment-0 offset or a
// segment-1 address), a triangle, a call into segment 8, a pipe sync (or,
// broken, an unknown command; for a key, a colour combiner) and its end: 40
// bytes.
void put_list(Bytes& b, uint32_t at, uint32_t from, bool broken = false, bool key = false) {
    const uint32_t words[] = {0x01002004, from, 0x05000204, 0, 0xDE000000, 0x08000000,
                              broken ? 0x00000000u : key ? 0xFC121824u : 0xE7000000u, key ? 0xFF33FFFFu : 0u,
                              0xDF000000, 0};
    for (int i = 0; i < 10; i++) put32(b, at + 4 * i, words[i]);
}

// Regions of a file by how the converter leaves them: an entry table of n
// entries, vertices, plain words.
struct Region {
    char kind;  // 'e', 'v', 'w'
    uint32_t at, bytes;
};
struct T9File {
    Bytes rom;
    std::vector<Region> regions;
};

// An effect model as the flocks' slots load it: two vertex sets (the second
// holds the 20 wing vertices that the slots' flapping moves), a set-up list
// drawing from segment 1 and a draw list.
T9File effect_model() {
    T9File f;
    put32(f.rom, 0, 32), put32(f.rom, 4, 32);  // vertex set 0: two vertices
    put32(f.rom, 8, 64), put32(f.rom, 12, 320);  // vertex set 1: twenty
    put32(f.rom, 16, 384), put32(f.rom, 20, 40);  // the set-up list
    put32(f.rom, 24, 424), put32(f.rom, 28, 0x80000010);  // the draw list, the last entry
    put_vertices(f.rom, 32, 22);
    put_list(f.rom, 384, 0x01000000);
    put32(f.rom, 424, 0xE7000000), put32(f.rom, 428, 0);
    put32(f.rom, 432, 0xDF000000), put32(f.rom, 436, 0);
    f.regions = {{'e', 0, 32}, {'v', 32, 352}, {'w', 384, 56}};
    return f;
}

// HUD keys and character models: a list and an empty last entry, the
// vertices between them; a HUD key's table ends at a size with bit 7 set.
T9File attachments(bool key, bool broken) {
    T9File f;
    put32(f.rom, 0, 48), put32(f.rom, 4, 40);
    put32(f.rom, 8, 0xFFFFFFFF), put32(f.rom, 12, key ? 0x80000080 : 0x80000000);
    put_vertices(f.rom, 16, 2);
    put_list(f.rom, 48, 0x10, broken, key);
    f.regions = {{'e', 0, 16}, {'v', 16, 32}, {'w', 48, 40}};
    return f;
}

// A character model whose list loads its vertices and then calls itself
// twenty times: 20^7 paths down to the deepest level.
T9File self_calling_model() {
    T9File f;
    const uint32_t calls = 20, bytes = 8 + 8 * calls + 8;
    put32(f.rom, 0, 48), put32(f.rom, 4, bytes);
    put32(f.rom, 8, 0xFFFFFFFF), put32(f.rom, 12, 0x80000000);
    put_vertices(f.rom, 16, 2);
    put32(f.rom, 48, 0x01002004), put32(f.rom, 52, 0x10);
    for (uint32_t i = 0; i < calls; i++) put32(f.rom, 56 + 8 * i, 0xDE000000), put32(f.rom, 60 + 8 * i, 48);
    put32(f.rom, 56 + 8 * calls, 0xDF000000), put32(f.rom, 60 + 8 * calls, 0);
    f.regions = {{'e', 0, 16}, {'v', 16, 32}, {'w', 48, bytes}};
    return f;
}

// An anchor set: two 16-byte records {bone, three zero bytes, three
// big-endian floats}. T9_BAD_ANCHOR: set 434's first bone is 64 and its
// second record's x is 6000.
T9File anchor_set(int index) {
    T9File f;
    const bool bad = index == 434 && getenv("T9_BAD_ANCHOR") != nullptr;
    const float xyz[2][3] = {{1.5f, -20.0f, 4999.0f}, {bad ? 6000.0f : -5000.0f, 0.25f, (float)index}};
    for (uint32_t r = 0; r < 2; r++) {
        put32(f.rom, 16 * r, (uint32_t)(bad && r == 0 ? 64 : 3 + r + index % 50) << 24);
        for (int k = 0; k < 3; k++) {
            uint32_t bits;
            memcpy(&bits, &xyz[r][k], 4);
            put32(f.rom, 16 * r + 4 + 4 * k, bits);
        }
        f.regions.push_back({'r', 16 * r, 4});
        f.regions.push_back({'w', 16 * r + 4, 12});
    }
    return f;
}

std::vector<int> particle_indices() {
    std::set<int> s(partmodel_assetIndex, partmodel_assetIndex + PARTMODEL_MODELS);
    return std::vector<int>(s.begin(), s.end());
}

bool is_anchor_set(int index) { return index >= 432 && index <= 452 && index != 447; }

T9File file_of(int index, bool broken) {
    if (index <= 183) return effect_model();
    if (index == 431 && getenv("T9_SELF_CALLS") != nullptr) return self_calling_model();
    if (is_anchor_set(index)) return anchor_set(index);
    if (index <= 431) return attachments(false, broken && index == 431);
    return attachments(true, false);
}

std::vector<int> all_indices() {
    std::vector<int> v;
    for (int i = 173; i <= 183; i++) v.push_back(i);
    for (int i : particle_indices()) v.push_back(i);
    for (int i = 453; i <= 482; i++) v.push_back(i);
    for (int i = 427; i <= 431; i++) v.push_back(i);
    for (int i = 432; i <= 452; i++)
        if (is_anchor_set(i)) v.push_back(i);
    return v;
}

// The file converted as a run that had it at `address` left it: "T9RF",
// index, address, size, then the bytes.
Bytes reference_of(const T9File& f, int index, uint32_t address) {
    Bytes native(f.rom.size(), 0);
    auto be = [&](uint32_t at) { return (uint32_t)f.rom[at] << 24 | f.rom[at + 1] << 16 | f.rom[at + 2] << 8 | f.rom[at + 3]; };
    auto le = [&](uint32_t at, uint32_t v) { memcpy(&native[at], &v, 4); };
    for (const Region& r : f.regions)
        for (uint32_t at = r.at; at < r.at + r.bytes; at += (r.kind == 'v' ? 16 : r.kind == 'e' ? 8 : 4)) {
            if (r.kind == 'w') {
                le(at, be(at));
            } else if (r.kind == 'r') {
                memcpy(&native[at], &f.rom[at], 4);
            } else if (r.kind == 'e') {
                uint32_t offset = be(at), size = be(at + 4) & 0x0FFFFFFF;
                le(at, offset == 0xFFFFFFFF || size == 0 ? 0 : address + offset);
                le(at + 4, size);
            } else {
                for (int h = 0; h < 6; h++) native[at + 2 * h] = f.rom[at + 2 * h + 1], native[at + 2 * h + 1] = f.rom[at + 2 * h];
                memcpy(&native[at + 12], &f.rom[at + 12], 4);
            }
        }
    Bytes out(16);
    memcpy(&out[0], "T9RF", 4);
    uint32_t head[3] = {(uint32_t)index, address, (uint32_t)native.size()};
    memcpy(&out[4], head, 12);
    out.insert(out.end(), native.begin(), native.end());
    return out;
}

void write_references(const std::string& dir, bool broken) {
    for (int i : all_indices()) {
        char name[16];
        snprintf(name, sizeof name, "/%03X.bin", i);
        Bytes b = reference_of(file_of(i, broken), i, 0x80200000);
        std::ofstream(dir + name, std::ios::binary).write((const char*)b.data(), (std::streamsize)b.size());
    }
}

// Table 9 of the asset directory 2: 483 entries, the checked ones each
// naming a file of its kind.
void put_table9(Cartridge* cart, bool broken) {
    const uint32_t root = CART_ASSET_ROOT, dir2 = root + 0x100, dir9 = dir2 + 0x100, data = dir9 + 0x1000;
    std::vector<CartDirEntry> root_entries(10, CartDirEntry{0, 0});
    root_entries[2] = {dir2 - root, 10 * 8};
    cart_put_dir(cart, root, root_entries);
    std::vector<CartDirEntry> dir2_entries(10, CartDirEntry{0, 0});
    dir2_entries[9] = {dir9 - dir2, 483 * 8};
    cart_put_dir(cart, dir2, dir2_entries);
    std::vector<CartDirEntry> entries(483, CartDirEntry{0, 0});
    uint32_t at = data;
    for (int i : all_indices()) {
        if (broken && i == 183) continue;  // a file missing from the table
        const Bytes rom = file_of(i, broken).rom;
        entries[i] = cart_put_asset(cart, dir9, at, rom);
        at += ((uint32_t)rom.size() + 0xFF) & ~0xFFu;
    }
    cart_put_dir(cart, dir9, entries);
}

std::string run_check(const std::string& refs, bool broken, int* status, bool bad_anchors = false,
                      bool bad_key = false) {
    std::vector<EnvChange> env = {{"T9_CART", refs + "/t9.z64"}, {"PORT_CHECK_T9REF", refs}};
    if (broken) env.push_back({"T9_BROKEN", "1"});
    if (bad_anchors) env.push_back({"T9_BAD_ANCHOR", "1"});
    if (bad_key) env.push_back({"T9_BAD_KEY", "1"});
    ChildResult r = run_scenario("Table9.ChecksEveryFileAgainstTheRomAndTheReference", "check", env);
    *status = r.status;
    return r.err;
}

// The summary line of a run over the whole cartridge.
std::string summary(int with_errors, int compared_less) {
    const int particles = (int)particle_indices().size(), files = 11 + particles + 30 + 5 + 20;
    char line[160];
    snprintf(line, sizeof line, "[t9] %d files (%d particle models), %d with errors; %d compared with the reference\n",
             files, particles, with_errors, files - compared_less);
    return line;
}

}  // namespace

TEST(Table9, ChecksEveryFileAgainstTheRomAndTheReference) {
    if (in_scenario("check")) {
        bool broken = getenv("T9_BROKEN") != nullptr;
        Cartridge cart;
        ASSERT_TRUE(cart_create(&cart, getenv("T9_CART"), CART_Z64));
        put_table9(&cart, broken);
        cart_close(&cart);
        alarm(60);  // a walk that does not end is ended here
        game_test_run_on_cart(cart_map_image(getenv("T9_CART")), [] {
            if (getenv("T9_BAD_ANCHOR") != nullptr) {
                // The game already holds anchor set 432, and one of its
                // floats no longer has the ROM's value.
                fxasset_acquire(0);
                fxasset_slots.data[0][0].point[1] = 2.0f;
            }
            if (getenv("T9_BAD_KEY") != nullptr) {
                // The menu already holds its letter models, and the first
                // one's combiner is no longer the one its loader sets.
                overlay_loadScreenModels();
                ASSERT_NE(overlay_letterModels, nullptr);
                ASSERT_EQ(overlay_letterModels[0].list[3].w0, 0xFC127E05u);
                overlay_letterModels[0].list[3].w1 = 0xFFFFF3F9u;
            }
            port_t9_check_all();
        });
        return;
    }
    std::string dir = test_tmp_dir("t9_" + std::to_string(getpid()));
    int status = -1;

    // Every file right: no finding, status 0.
    write_references(dir, false);
    std::string err = run_check(dir, false, &status);
    EXPECT_EQ(status, 0) << err;
    EXPECT_NE(err.find("[t9] checking the table-9 conversions\n"), std::string::npos) << err;
    EXPECT_NE(err.find(summary(0, 0)),
              std::string::npos)
        << err;
    // 11 x (8 header, 88 vertex, 14 list) + (35 + particle files) x (4, 8,
    // 10) + 20 anchor sets x 8.
    {
        const unsigned p = (unsigned)particle_indices().size();
        char words[200];
        snprintf(words, sizeof words,
                 "[t9] words: %u header, 160 raw header or anchor set, %u vertex, %u list, 0 normals, 0 matrix, "
                 "0 padding\n",
                 228 + 4 * p, 1248 + 8 * p, 504 + 10 * p);
        EXPECT_NE(err.find(words), std::string::npos) << err;
    }
    EXPECT_NE(err.find("[t9] game loaders: 11 effect model slots, 233 particle models, 30 code-entry keys loaded and "
                       "walked\n"),
              std::string::npos)
        << err;
    // No finding line at all.
    EXPECT_FALSE(std::regex_search(err, std::regex("\\[t9\\] [a-z ]+ [0-9A-F]{3}: (?!against)"))) << err;
    EXPECT_EQ(err.find(": against the reference's copy at 80200000\n[t9]   1 "), std::string::npos) << err;

    // One vertex field changed in the reference of file 0x0AD, and the
    // reference of 0x1C5 naming file 0x1C6: both files fail, the rest pass.
    {
        Bytes b = reference_of(effect_model(), 0xAD, 0x80200000);
        b[16 + 32 + 2] ^= 1;  // the first vertex's y
        std::ofstream(dir + "/0AD.bin", std::ios::binary).write((const char*)b.data(), (std::streamsize)b.size());
        Bytes other = reference_of(attachments(true, false), 0x1C6, 0x80200000);
        std::ofstream(dir + "/1C5.bin", std::ios::binary).write((const char*)other.data(), (std::streamsize)other.size());
    }
    err = run_check(dir, false, &status);
    EXPECT_EQ(status, 1) << err;
    EXPECT_NE(err.find("[t9] swarm 0AD: against the reference's copy at 80200000\n"
                       "[t9]   vertex 20: field 1 differs\n"
                       "[t9]   1 fields differ from the reference\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("[t9] hud key 1C5: reference " + dir + "/1C5.bin does not match (size 58)\n"), std::string::npos)
        << err;
    EXPECT_NE(err.find(summary(2, 1)),
              std::string::npos)
        << err;

    // A display list with an unknown command, and a file that is missing.
    write_references(dir, true);
    err = run_check(dir, true, &status);
    EXPECT_EQ(status, 1) << err;
    // The flocks' slot 10 loads that file too.
    EXPECT_NE(err.find("[t9] dynmodel 1AF: opcode 00 at 48\n"), std::string::npos) << err;
    EXPECT_NE(err.find("[t9] swarm 0B7: did not load\n"), std::string::npos) << err;
    EXPECT_NE(err.find("[t9] game loader 0B7: slot 10 not loaded\n"), std::string::npos) << err;
    EXPECT_NE(err.find("[t9] game loaders: 10 effect model slots, 233 particle models, 30 code-entry keys"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find(summary(3, 1)),
              std::string::npos)
        << err;

    // A list that calls itself many times: each list is walked once per
    // depth, not once per path, so the check ends and reports the nesting.
    setenv("T9_SELF_CALLS", "1", 1);  // the references too
    write_references(dir, false);
    err = run_check(dir, false, &status);
    unsetenv("T9_SELF_CALLS");
    EXPECT_EQ(status, 1) << err;
    EXPECT_NE(err.find("[t9] dynmodel 1AF: lists nested too deep at 38\n"), std::string::npos) << err;
    EXPECT_NE(err.find(summary(1, 0)),
              std::string::npos)
        << err;

    // Anchor sets: a bone past 63, an offset out of range, and a float the
    // game's copy holds that differs from the ROM's.
    setenv("T9_BAD_ANCHOR", "1", 1);  // the references too
    write_references(dir, false);
    unsetenv("T9_BAD_ANCHOR");
    err = run_check(dir, false, &status, true);
    EXPECT_EQ(status, 1) << err;
    for (const char* line : {"[t9] anchors 1B2: anchor 0: bone 64, padding 000000\n",
                             "[t9] anchors 1B2: anchor 10: offset 0 out of range\n",
                             "[t9] anchors 1B0: anchor 0: word 2 not the N64's value\n",
                             "[t9] anchors 1B0: converted fields differ from the N64's values\n"})
        EXPECT_NE(err.find(line), std::string::npos) << line << err;
    EXPECT_NE(err.find(summary(2, 0)), std::string::npos) << err;

    // A code-entry key whose combiner is not the one the menu's loader sets.
    write_references(dir, false);
    err = run_check(dir, false, &status, false, true);
    EXPECT_EQ(status, 1) << err;
    EXPECT_TRUE(std::regex_search(err, std::regex("\\[t9\\] game loader 1C5: key 0x[0-9a-f]+: combiner\n"))) << err;
    EXPECT_NE(err.find("[t9] game loaders: 11 effect model slots, 233 particle models, 29 code-entry keys"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find(summary(1, 0)), std::string::npos) << err;
}

// A list in RAM as a game loader leaves it: a code-entry key's combiner and
// colours, vertices outside their area, and lists that cannot be walked.
TEST(Table9, ListsInRamAndCodeEntryKeys) {
    if (in_scenario("lists")) {
        game_test_fresh_heap();
        const std::string which = getenv("T9_LIST");
        u8* block = (u8*)port_heap_alloc(0x200, 1, 0, 0);
        const u32 base = (u32)(uintptr_t)block;
        // Two key vertices, their colour bytes in the N64's order (the first
        // word FF....00, the second's upper halfword FF00), then the list.
        memset(block, 0, 0x200);
        const u32 colour = which == "colours" ? 0xFF0000FFu : 0xFF123400u;
        for (int i = 0; i < 4; i++) block[12 + i] = (u8)(colour >> (24 - 8 * i));
        block[28] = 0xFF;
        DisplayListCommand* list = (DisplayListCommand*)(block + 32);
        const u32 from = which == "outside" ? base + 0x1F8 : base;
        DisplayListCommand cmds[] = {{0x01002004u, from},
                                     {0xFC127E05u, which == "combiner" ? 0xFFFFF3F9u : 0xFFFFF3F8u},
                                     {0x05000204u, 0},
                                     {0xDF000000u, 0}};
        memcpy(list, cmds, sizeof cmds);
        const void* at = which == "null" ? nullptr : which == "outside ram" ? (const void*)&cmds : (const void*)list;
        port_t9_begin_game_loader(0x1C5);
        int found = port_t9_check_lists(at, base, base + 32, base + 0x200, true);
        fprintf(stderr, "found %d\n", found);
        return;
    }
    struct Case {
        const char* which;
        const char* finding;  // null: none
    } cases[] = {
        {"clean", nullptr},
        {"combiner", "[t9] game loader 1C5: key L: combiner\n"},
        {"colours", "[t9] game loader 1C5: key L: colours\n"},
        {"outside", "[t9] game loader 1C5: list L: vertices V+20 outside V..V\n"},
        {"null", "[t9] game loader 1C5: list (nil): not in game RAM\n"},
        {"outside ram", "[t9] game loader 1C5: list L: not in game RAM\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.which);
        ChildResult r = run_scenario("Table9.ListsInRamAndCodeEntryKeys", "lists", {{"T9_LIST", c.which}});
        ASSERT_EQ(r.status, 0) << r.err;
        std::string err = std::regex_replace(r.err, std::regex("(list|key) 0x[0-9a-f]+"), "$1 L");
        err = std::regex_replace(err, std::regex("[0-9A-F]{8}"), "V");
        EXPECT_NE(err.find(c.finding != nullptr ? "found 1\n" : "found 0\n"), std::string::npos) << err;
        if (c.finding != nullptr) EXPECT_NE(err.find(c.finding), std::string::npos) << err;
    }
}
