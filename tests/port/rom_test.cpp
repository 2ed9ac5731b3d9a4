// The ROM finder: SHA-1, byte orders, the probe, the check, and tamsel-port's
// messages and exit status for every kind of missing or wrong ROM. The images
// are synthetic 64 MB sparse files; hashing 64 MB is slow under emulation, so
// only a few tests hash.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "game/core/inflate.h"
#include "port_rom.h"
#include "port_sha1.h"
#include "support/cartridge.h"
#include "support/child.h"

namespace {

std::string sha1_hex(const void* data, size_t len, size_t chunk = 0) {
    PortSha1 s;
    port_sha1_init(&s);
    const u8* p = (const u8*)data;
    if (chunk == 0) chunk = len ? len : 1;
    for (size_t done = 0; done < len; done += chunk) port_sha1_update(&s, p + done, std::min(chunk, len - done));
    u8 digest[20];
    port_sha1_final(&s, digest);
    char hex[41];
    port_sha1_hex(digest, hex);
    return hex;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Recognisable content at a few offsets, the end of the image included.
void put_pattern(Cartridge* c) {
    const u8 start[] = {1, 2, 3, 4, 5, 6, 7};
    cart_write(c, 0x1001, start, sizeof start);
    cart_write_word(c, 0x2000, 0xDEADBEEF);
    cart_write_word(c, CART_SIZE - 4, 0x01234567);
}

std::string make_rom(const std::string& dir, const std::string& name, CartOrder order,
                     const char* image_name = "TAMSEL QMZ") {
    Cartridge c;
    std::string path = dir + "/" + name;
    EXPECT_TRUE(cart_create(&c, path, order, image_name));
    put_pattern(&c);
    cart_close(&c);
    return path;
}

void write_file(const std::string& path, const std::vector<u8>& bytes, off_t size) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), (ssize_t)bytes.size());
    ASSERT_EQ(ftruncate(fd, size), 0);
    close(fd);
}

TEST(Sha1, KnownDigests) {
    struct Case {
        std::string message;
        const char* digest;
    };
    const Case cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sha1_hex(c.message.data(), c.message.size()), c.digest);
        EXPECT_EQ(sha1_hex(c.message.data(), c.message.size(), 7), c.digest);  // fed in uneven pieces
    }
    // Lengths around the padding's block boundaries: bytes (7i + 3) mod 256.
    const struct {
        size_t n;
        const char* digest;
    } lengths[] = {
        {55, "ddf57317ef34bfee3b6df83d359098930eb278bc"},  {56, "a0d492bb0fc889d0eca3bc137066ab6f4f74f369"},
        {63, "c55856749bef509bdfe6bfebfc7bf4e793e82132"},  {64, "bede92be29c3874e1b54ddc77988d606fc857a8e"},
        {65, "b05a80522b053d6dc7e0a517d0e70212c7dad11f"},  {119, "504e27376a6e0f0dba8295b85cb25dc4dfa17d23"},
        {120, "82134b02fb3f702491be9bed581eeab59334acb2"}, {127, "34d5e582029e9b9b85b2febe31da3db7cdabaaea"},
        {128, "a09133e6730ffe899efb70204cb5646cd5dc24ee"},
    };
    for (const auto& l : lengths) {
        std::vector<u8> bytes(l.n);
        for (size_t i = 0; i < l.n; i++) bytes[i] = (u8)(i * 7 + 3);
        EXPECT_EQ(sha1_hex(bytes.data(), bytes.size()), l.digest) << l.n;
        EXPECT_EQ(sha1_hex(bytes.data(), bytes.size(), 13), l.digest) << l.n;
    }
}

TEST(Rom, ByteOrderFixUp) {
    struct Case {
        int order;
        std::vector<u8> in, out;
    };
    const Case cases[] = {
        {PORT_ROM_Z64, {0x80, 0x37, 0x12, 0x40, 1, 2}, {0x80, 0x37, 0x12, 0x40, 1, 2}},
        {PORT_ROM_V64, {0x37, 0x80, 0x40, 0x12, 1, 2}, {0x80, 0x37, 0x12, 0x40, 1, 2}},
        {PORT_ROM_N64, {0x40, 0x12, 0x37, 0x80, 1, 2}, {0x80, 0x37, 0x12, 0x40, 1, 2}},  // the last 2 bytes stay
    };
    for (const Case& c : cases) {
        std::vector<u8> m = c.in;
        port_rom_fix_byte_order(m.data(), (u32)m.size(), c.order);
        EXPECT_EQ(m, c.out) << c.order;
    }
}

TEST(Rom, Probe) {
    std::string dir = test_tmp_dir("rom_probe");
    struct Case {
        const char* what;
        std::string path;
        int ok, order;
    };
    std::vector<Case> cases = {
        {".z64", make_rom(dir, "a.z64", CART_Z64), 1, PORT_ROM_Z64},
        {".v64", make_rom(dir, "a.v64", CART_V64), 1, PORT_ROM_V64},
        {".n64", make_rom(dir, "a.n64", CART_N64), 1, PORT_ROM_N64},
        {"missing", dir + "/none.z64", 0, PORT_ROM_UNKNOWN},
        {"a folder", dir, 0, PORT_ROM_UNKNOWN},
    };
    write_file(dir + "/big.z64", {0x80, 0x37, 0x12, 0x40}, (off_t)CART_SIZE + 1);
    cases.push_back({"64 MB + 1", dir + "/big.z64", 0, PORT_ROM_UNKNOWN});
    write_file(dir + "/small.z64", {0x80, 0x37, 0x12, 0x40}, 1024);
    cases.push_back({"small", dir + "/small.z64", 0, PORT_ROM_UNKNOWN});
    write_file(dir + "/odd.z64", {0x12, 0x34, 0x56, 0x78}, (off_t)CART_SIZE);
    cases.push_back({"unknown first bytes", dir + "/odd.z64", 0, PORT_ROM_UNKNOWN});
    write_file(dir + "/half.z64", {0x80, 0x37, 0x12, 0x41}, (off_t)CART_SIZE);
    cases.push_back({"first byte right, the rest not", dir + "/half.z64", 0, PORT_ROM_UNKNOWN});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        u8 header[64];
        int order = -1;
        EXPECT_EQ(port_rom_probe(c.path.c_str(), header, &order), c.ok);
        if (!c.ok && c.order == PORT_ROM_UNKNOWN && strcmp(c.what, "unknown first bytes") == 0)
            EXPECT_EQ(order, PORT_ROM_UNKNOWN);
        if (c.ok) {
            EXPECT_EQ(order, c.order);
            EXPECT_EQ(memcmp(header, "\x80\x37\x12\x40", 4), 0);
            EXPECT_EQ(memcmp(header + 0x20, "TAMSEL QMZ", 10), 0);
        }
    }
}

// Each byte order maps to the same big-endian image (no digest check here).
TEST(Rom, EveryOrderReadsLikeTheZ64) {
    std::string dir = test_tmp_dir("rom_orders");
    setenv("PORT_ROM_NOCHECK", "1", 1);
    const u8* images[3];
    for (int o = 0; o < 3; o++) {
        const char* names[] = {"r.z64", "r.v64", "r.n64"};
        std::string path = make_rom(dir, names[o], (CartOrder)o);
        u32 size = 0;
        images[o] = port_rom_find(path.c_str(), &size);
        ASSERT_NE(images[o], nullptr);
        EXPECT_EQ(size, (u32)PORT_ROM_SIZE);
        EXPECT_EQ(memcmp(images[o] + 0x1001, "\x01\x02\x03\x04\x05\x06\x07", 7), 0);
        EXPECT_EQ(memcmp(images[o] + 0x2000, "\xDE\xAD\xBE\xEF", 4), 0);
        EXPECT_EQ(memcmp(images[o] + CART_SIZE - 4, "\x01\x23\x45\x67", 4), 0);
    }
    EXPECT_EQ(memcmp(images[0], images[1], PORT_ROM_SIZE), 0);
    EXPECT_EQ(memcmp(images[0], images[2], PORT_ROM_SIZE), 0);
    for (const u8* image : images) munmap((void*)image, PORT_ROM_SIZE);
    unsetenv("PORT_ROM_NOCHECK");
}

// The builder's game-data stream, in the 32-bit-swapped order and at an odd
// offset, comes back through the finder, the cartridge reads and the decoder.
TEST(Rom, BuilderGameDataStreamInflates) {
    std::string dir = test_tmp_dir("rom_game_data");
    std::vector<u8> data(50000);
    for (size_t i = 0; i < data.size(); i++) data[i] = (u8)(i % 251 < 120 ? i / 97 : i * 31);
    Cartridge c;
    ASSERT_TRUE(cart_create(&c, dir + "/g.n64", CART_N64));
    cart_put_game_data(&c, 0x100003, data.data(), data.size());
    cart_close(&c);
    setenv("PORT_ROM_NOCHECK", "1", 1);
    u32 size = 0;
    const u8* image = port_rom_find((dir + "/g.n64").c_str(), &size);
    unsetenv("PORT_ROM_NOCHECK");
    ASSERT_NE(image, nullptr);
    port_cart_set_image(image, size);
    u32 offset = port_cart_read_word(CART_GAME_DATA_WORD) + CART_GAME_DATA_WORD;
    EXPECT_EQ(offset, 0x100003u);
    EXPECT_EQ(port_cart_read_word(offset) & 0x7FFFFFFF, data.size());
    std::vector<u8> packed(40000), out(data.size() + 16), work(INFLATE_WORK_SIZE);
    port_cart_read(packed.data(), offset, (u32)packed.size());
    EXPECT_EQ(inflate_decompressUnbounded(packed.data(), out.data(), work.data(), (u32)packed.size()), data.size());
    EXPECT_EQ(memcmp(out.data(), data.data(), data.size()), 0);
    munmap((void*)image, PORT_ROM_SIZE);
}

// The check accepts an image whose digest it was given, in any byte order,
// since the digest is taken over the big-endian image.
TEST(Rom, DigestAcceptsTheConfiguredImage) {
    std::string dir = test_tmp_dir("rom_digest");
    std::string z64 = make_rom(dir, "d.z64", CART_Z64);
    std::string v64 = make_rom(dir, "d.v64", CART_V64);
    int fd = open(z64.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    void* m = mmap(nullptr, CART_SIZE, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    ASSERT_NE(m, MAP_FAILED);
    static std::string digest = sha1_hex(m, CART_SIZE);
    munmap(m, CART_SIZE);

    unsetenv("PORT_ROM_NOCHECK");
    port_rom_use_digest(digest.c_str());
    for (const std::string& path : {z64, v64}) {
        testing::internal::CaptureStderr();
        const u8* image = port_rom_map_and_check(path.c_str(), path == z64 ? PORT_ROM_Z64 : PORT_ROM_V64);
        std::string log = testing::internal::GetCapturedStderr();
        ASSERT_NE(image, nullptr) << log;
        EXPECT_TRUE(contains(log, "the US ROM (SHA-1 checked in")) << log;
        munmap((void*)image, PORT_ROM_SIZE);
    }
    port_rom_use_digest("");
}

// A file that is not the 64 MB that the probe saw is refused after mapping,
// before any page past its end is touched.
TEST(Rom, MappedFileMustStillBe64MB) {
    std::string dir = test_tmp_dir("rom_shrunk");
    write_file(dir + "/short.v64", {0x37, 0x80, 0x40, 0x12}, 4096);
    setenv("PORT_ROM_NOCHECK", "1", 1);
    testing::internal::CaptureStderr();
    const u8* image = port_rom_map_and_check((dir + "/short.v64").c_str(), PORT_ROM_V64);
    std::string log = testing::internal::GetCapturedStderr();
    unsetenv("PORT_ROM_NOCHECK");
    EXPECT_EQ(image, nullptr);
    EXPECT_TRUE(contains(log, "short.v64: cannot map it (read error)")) << log;
}

TEST(Rom, ProgramFolder) {
    char buf[4096];
    ASSERT_NE(port_program_folder(buf, sizeof buf), nullptr);
    std::string self = self_path();
    EXPECT_EQ(std::string(buf), self.substr(0, self.rfind('/')));
    EXPECT_EQ(port_program_folder(buf, 4), nullptr);  // too small for the path
}

// ---- tamsel-port itself ----

// Runs tamsel-port, bounded in time should it get past the ROM. Hashing a
// 64 MB ROM takes over a minute under the emulator on a loaded machine: the
// bound stays below the test's own limit of 300 s.
ChildResult run_port(const std::string& program, const std::vector<std::string>& args,
                     std::vector<EnvChange> env = {}) {
    env.push_back({"PORT_MAX_SECONDS", "240"});
    env.push_back({"PORT_LOG", "", true});
    return run_child(program, args, env);
}

void expect_not_found(const ChildResult& r, const std::string& message) {
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(contains(r.err, "[rom] " + message + "\n")) << r.err;
    EXPECT_TRUE(contains(r.err, "[rom] Put the US ROM of Tamsel's Wollimar (64 MB, .z64, .v64 or .n64, SHA-1 "))
        << r.err;
    EXPECT_TRUE(contains(r.err, " or in /mnt/SDCARD/Roms/N64/, or give its path: tamsel-port <rom> [VIs].\n"))
        << r.err;
    EXPECT_TRUE(contains(r.err, "[rom] screen: " + message + "\n")) << r.err;
}

TEST(RomFinder, FindsEveryByteOrderWithoutTheCheck) {
    std::string dir = test_tmp_dir("finder_orders");
    const struct {
        const char* name;
        CartOrder order;
        const char* order_name;
    } cases[] = {
        {"rom.z64", CART_Z64, ".z64 (big-endian)"},
        {"rom.v64", CART_V64, ".v64 (16-bit byte-swapped)"},
        {"rom.n64", CART_N64, ".n64 (little-endian)"},
    };
    for (const auto& c : cases) {
        std::string path = make_rom(dir, c.name, c.order);
        ChildResult r = run_port(tamsel_port_path(), {path, "1"}, {{"PORT_ROM_NOCHECK", "1"}});
        EXPECT_NE(r.status, 1) << r.err;
        EXPECT_TRUE(contains(r.err, "[rom] " + path + ": " + c.order_name + ", SHA-1 not checked (PORT_ROM_NOCHECK)\n"))
            << r.err;
        EXPECT_FALSE(contains(r.err, "[rom] screen:")) << r.err;
    }
}

TEST(RomFinder, BadRomOnTheCommandLine) {
    std::string dir = test_tmp_dir("finder_bad");
    write_file(dir + "/small.z64", {0x80, 0x37, 0x12, 0x40}, 1000);
    write_file(dir + "/big.z64", {0x80, 0x37, 0x12, 0x40}, (off_t)CART_SIZE + 1);
    write_file(dir + "/odd.z64", {0x12, 0x34, 0x56, 0x78}, (off_t)CART_SIZE);
    ASSERT_EQ(mkfifo((dir + "/pipe.z64").c_str(), 0644), 0);  // opening it must not wait for a writer
    struct Case {
        std::string path;
        std::string message;
        std::string log;  // the line before the message, when there is one
    };
    const Case cases[] = {
        {dir + "/none.z64", "The ROM given on the command line is not there.", ""},
        {"", "The ROM given on the command line is not there.", ""},
        {dir, "The file given is not a ROM.", ": not a 64 MB N64 ROM in a known byte order (size "},
        {dir + "/small.z64", "The file given is not a ROM.",
         "small.z64: not a 64 MB N64 ROM in a known byte order (size 1000, first bytes 80 37 12 40)"},
        {dir + "/big.z64", "The file given is not a ROM.",
         "big.z64: not a 64 MB N64 ROM in a known byte order (size 67108865, first bytes 80 37 12 40)"},
        {dir + "/odd.z64", "The file given is not a ROM.",
         "odd.z64: not a 64 MB N64 ROM in a known byte order (size 67108864, first bytes 12 34 56 78)"},
        {dir + "/pipe.z64", "The file given is not a ROM.", "pipe.z64: not a 64 MB N64 ROM in a known byte order"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ChildResult r = run_port(tamsel_port_path(), {c.path});
        expect_not_found(r, c.message);
        if (!c.log.empty()) EXPECT_TRUE(contains(r.err, c.log)) << r.err;
    }
}

// The build's digest is empty in tests: a ROM given on the command line is
// hashed and refused, whatever its header says; the log names both digests.
TEST(RomFinder, WrongDigestOnTheCommandLine) {
    std::string dir = test_tmp_dir("finder_digest");
    std::string path = make_rom(dir, "other.z64", CART_Z64, "OTHER GAME");
    ChildResult r = run_port(tamsel_port_path(), {path});
    expect_not_found(r, "The file given is not the US ROM.");
    EXPECT_TRUE(contains(r.err, "[rom] " + path + ": SHA-1 ")) << r.err;
    EXPECT_TRUE(contains(r.err, " is not the US ROM's (")) << r.err;
    EXPECT_TRUE(contains(r.err, "). This port runs only the US release of Tamsel's Wollimar (NTSC, KZQV)"))
        << r.err;
    EXPECT_TRUE(contains(r.err, "[rom] screen: " + path + ": SHA-1 ")) << r.err;  // the message detail
}

// A folder of its own for a copy of tamsel-port: the search looks in the
// program's folder.
std::string port_in(const std::string& dir) {
    std::string program = dir + "/tamsel-port";
    if (link(tamsel_port_path().c_str(), program.c_str()) != 0) {
        std::string cmd = "cp '" + tamsel_port_path() + "' '" + program + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
    }
    return program;
}

TEST(RomFinder, SearchSkipsWhatIsNotACandidate) {
    std::string dir = test_tmp_dir("finder_search_none");
    std::string program = port_in(dir);
    make_rom(dir, "capital.Z64", CART_Z64);      // extension in capitals
    make_rom(dir, ".hidden.z64", CART_Z64);      // a name beginning with '.'
    make_rom(dir, "rom.z64.bak", CART_Z64);      // other extension
    make_rom(dir, "other.z64", CART_Z64, "OTHER GAME");  // another game: skipped, not hashed
    write_file(dir + "/big.v64", {0x37, 0x80, 0x40, 0x12}, (off_t)CART_SIZE + 1);
    mkdir((dir + "/folder.n64").c_str(), 0755);
    ChildResult r = run_port(program, {});
    expect_not_found(r, "No Tamsel ROM found.");
    EXPECT_TRUE(contains(r.err, ") in " + dir + " or in /mnt/SDCARD/Roms/N64/")) << r.err;  // the program's folder
    EXPECT_FALSE(contains(r.err, "is not the US ROM's")) << r.err;
}

// The first ROM candidate in the folder's own order, other than `skip`.
std::string first_in_folder(const std::string& dir, const std::string& skip) {
    std::string first;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return first;
    while (struct dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        const size_t dot = name.rfind('.');
        if (name == skip || name[0] == '.' || dot == std::string::npos) continue;
        const std::string ext = name.substr(dot);
        if (ext == ".z64" || ext == ".v64" || ext == ".n64") {
            first = name;
            break;
        }
    }
    closedir(d);
    return first;
}

TEST(RomFinder, SearchTakesTheFirstCandidateByName) {
    std::string dir = test_tmp_dir("finder_search_order");
    std::string program = port_in(dir);
    make_rom(dir, "b.z64", CART_Z64);
    make_rom(dir, "a.v64", CART_V64);
    make_rom(dir, "0.n64", CART_N64, "OTHER GAME");  // first by name, but another game
    // More candidates after the first by name, until the folder itself lists
    // one of them before it: the folder's order alone would take that one.
    make_rom(dir, "c.z64", CART_Z64);
    for (int i = 0; first_in_folder(dir, "0.n64") == "a.v64"; i++) {
        ASSERT_LT(i, 60) << "the folder keeps the first name first";
        make_rom(dir, "c" + std::to_string(i) + ".z64", CART_Z64);
    }
    ChildResult r = run_port(program, {"1"}, {{"PORT_ROM_NOCHECK", "1"}});
    EXPECT_NE(r.status, 1) << r.err;
    EXPECT_TRUE(contains(r.err, "[rom] " + dir + "/a.v64: .v64 (16-bit byte-swapped), SHA-1 not checked")) << r.err;
    EXPECT_FALSE(contains(r.err, "b.z64")) << r.err;
}

TEST(RomFinder, SearchFindsOnlyWrongDigests) {
    std::string dir = test_tmp_dir("finder_search_digest");
    std::string program = port_in(dir);
    make_rom(dir, "rom.n64", CART_N64);
    ChildResult r = run_port(program, {});
    expect_not_found(r, "No Tamsel ROM found here is the US ROM.");
    EXPECT_TRUE(contains(r.err, "[rom] screen: " + dir + "/rom.n64: SHA-1 ")) << r.err;
}

// A candidate whose "%s/%s" path would not fit is skipped, not cut short.
TEST(RomFinder, SearchSkipsPathsTooLong) {
    std::string base = test_tmp_dir("finder_long");
    // A folder path of exactly 3,900 characters, whatever the build folder's
    // own length, then a 250-character name: 4,151 in all.
    std::string dir = base;
    while (dir.size() < 3900) {
        size_t left = 3900 - dir.size();
        size_t n = std::min<size_t>(240, left - 1);
        if (left - (n + 1) == 1) n--;  // never leave room for only a slash
        dir += "/" + std::string(n, 'd');
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0) << dir.size();
    }
    ASSERT_EQ(dir.size(), 3900u);
    std::string program = port_in(dir);
    std::string name = std::string(246, 'r') + ".z64";
    std::string rom = make_rom(base, "long.z64", CART_Z64);
    int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dfd, 0);
    ASSERT_EQ(renameat(AT_FDCWD, rom.c_str(), dfd, name.c_str()), 0);
    close(dfd);
    ChildResult r = run_port(program, {}, {{"PORT_ROM_NOCHECK", "1"}});
    // (The help text, which names this long folder, is cut at 640 characters.)
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "[rom] No Tamsel ROM found.\n")) << r.err;
    EXPECT_TRUE(contains(r.err, name + ": the path is too long, skipped\n")) << r.err;
}

}  // namespace
