// The builder's character in the headless game with an event list on its
// animation: the list reaches the character through the kind loader.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/cartridge.h"
#include "support/child.h"
#include "support/elf_symbols.h"

namespace {

const uint32_t kStreamOffset = 0x100000;
const int kRetraces = 12;
const int kDumpFirst = 2, kDumpLast = 2;
const uint32_t kCharacterSize = 812, kKindOffset = 4, kEventsOffset = 416, kEventIndexOffset = 289,
               kScriptVarAOffset = 788;
const uint8_t kCodeSetScriptVarA = 103;  // entry 274
const uint8_t kCodeSoundA = 53;          // entry 224
const uint32_t kMark = 0x5A;

std::string events_cart(const std::string& dir, const std::string& name, const std::vector<CartAnimEvent>& events) {
    std::string path = dir + "/" + name + ".z64";
    Cartridge cart;
    if (!cart_create(&cart, path, CART_Z64)) return "";
    cart_put_initial_data(&cart, kStreamOffset);
    cart_put_level_assets(&cart, events);
    cart_close(&cart);
    return path;
}

struct EventsRun {
    int status = -1;
    std::string err;
};

EventsRun run_events(const std::string& cart, const std::string& out) {
    std::vector<EnvChange> env = {{"PORT_ROM_NOCHECK", "1"},
                                  {"PORT_SOFT_STUBS", "1"},
                                  {"PORT_MAX_SECONDS", "120"},
                                  {"PORT_SAVE", out + "/save.eep"},
                                  {"PORT_LOG", "", true},
                                  {"PORT_SHOT", "", true},
                                  {"PORT_GFX", "", true},
                                  {"PORT_RAMDUMP", std::to_string(kDumpFirst) + "-" + std::to_string(kDumpLast)},
                                  {"PORT_OUT", out}};
    ChildResult c = run_child(tamsel_port_path(), {cart, std::to_string(kRetraces)}, env);
    EventsRun r;
    r.status = c.status;
    r.err = c.err;
    return r;
}

}  // namespace

TEST(HeadlessEvents, TheCharactersEventListIsLoadedAndPassedByTheFilteredStart) {
    std::string dir = test_tmp_dir("headless_events_" + std::to_string(getpid()));
    uint32_t characters = 0;
    ASSERT_TRUE(elf_symbol_address(tamsel_port_path(), "characters", &characters));
    const std::vector<CartAnimEvent> events = {{6.0f, kCodeSetScriptVarA, kMark}, {6.0f, kCodeSoundA, 2}};
    std::string path = events_cart(dir, "with", events);
    ASSERT_FALSE(path.empty());
    std::string out = dir + "/with";
    ASSERT_EQ(system(("mkdir -p " + out).c_str()), 0);
    EventsRun r = run_events(path, out);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("FATAL"), std::string::npos) << r.err;

    char name[32];
    snprintf(name, sizeof name, "/ram_%05d.bin", kDumpFirst);
    FILE* f = fopen((out + name).c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> ram;
    uint8_t buf[65536];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) ram.insert(ram.end(), buf, buf + n);
    fclose(f);
    auto word = [&](uint32_t address) {
        uint32_t v = 0;
        if (address >= 0x80000000u && address - 0x80000000u + 4 <= ram.size()) memcpy(&v, &ram[address - 0x80000000u], 4);
        return v;
    };
    const uint8_t* ch = nullptr;
    for (uint32_t i = 0; i < 26; i++) {
        const uint8_t* c = &ram[characters - 0x80000000u + kCharacterSize * i];
        if (word(characters + kCharacterSize * i) != 0 && c[kKindOffset] == CART_CHARACTER_KIND) ch = c;
    }
    ASSERT_NE(ch, nullptr);
    uint32_t list;
    memcpy(&list, ch + kEventsOffset, 4);
    std::vector<CartAnimEvent> loaded;
    for (uint32_t at = list;; at += 12) {
        uint32_t frameBits = word(at);
        float frame;
        memcpy(&frame, &frameBits, 4);
        if (frame >= 900.0f || loaded.size() > 4) break;
        loaded.push_back({frame, (uint8_t)(word(at + 4) >> 24), word(at + 8)});
    }
    ASSERT_EQ(loaded.size(), events.size());
    for (size_t i = 0; i < events.size(); i++) {
        EXPECT_EQ(loaded[i].frame, events[i].frame);
        EXPECT_EQ(loaded[i].code, events[i].code);
        EXPECT_EQ(loaded[i].argument, events[i].argument);
    }
    EXPECT_EQ(ch[kEventIndexOffset], events.size());
    uint32_t var;
    memcpy(&var, ch + kScriptVarAOffset, 4);
    EXPECT_EQ(var, 0u);
    for (int frame = kDumpFirst; frame <= kDumpLast; frame++) {
        snprintf(name, sizeof name, "/ram_%05d.bin", frame);
        unlink((out + name).c_str());
    }
    unlink(path.c_str());
}
