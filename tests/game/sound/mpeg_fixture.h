// Streams for the MPEG decoder tests: the decoder's tables built from the
// standard's Huffman tables, a byte source over a buffer with guard pages on
// both sides, decoding with the interpreter's MP3 command, and the reference
// decoder run on the same bytes.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/rsp_hle/alist.h"
#include "audio/rsp_hle/audio_hle.h"
#include "game/sound/mpeg.h"
#include "port_ram.h"
#include "support/child.h"
#include "support/mp3_huffman.h"

namespace mpeg_test {

// Bytes between two inaccessible pages: the data ends right at the second.
struct Fenced {
    u8* base = nullptr;
    size_t mapped = 0;
    u8* data = nullptr;
    size_t size = 0;
    void place(const void* bytes, size_t n) {
        release();
        size_t page = (size_t)sysconf(_SC_PAGESIZE);
        size_t inner = (n + page - 1) / page * page;
        mapped = inner + 2 * page;
        base = (u8*)mmap(nullptr, mapped, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        mprotect(base + page, inner, PROT_READ | PROT_WRITE);
        data = base + page + inner - n;
        size = n;
        if (n) memcpy(data, bytes, n);
    }
    void release() {
        if (base) munmap(base, mapped);
        base = nullptr;
    }
};

// The decoder's tables, fenced, built once per test program. Other tests
// point the decoder at tables of their own (loaded into the game's RAM and
// freed again), so every call points it back at these, placed afresh (the
// decoder relocates the directory it is given).
inline void init_tables() {
    static bool built = false;
    static mp3_test::HuffmanAssets a;
    static std::vector<u32> words(MPEG_HUFF_DIRECTORY_WORDS);
    static Fenced directory, lookup, trees, power;
    if (!built) {
        a = mp3_test::huffman_build_assets();
        for (u32 i = 0; i < MPEG_HUFF_DIRECTORY_WORDS; i++)
            words[i] = (u32)a.directory[4 * i] << 24 | a.directory[4 * i + 1] << 16 | a.directory[4 * i + 2] << 8 |
                       a.directory[4 * i + 3];
        built = true;
    }
    directory.place(words.data(), 4 * words.size());
    lookup.place(a.lookup.data(), a.lookup.size());
    trees.place(a.trees.data(), a.trees.size());
    std::vector<u8> zeros(MPEG_POWER_BYTES);
    power.place(zeros.data(), zeros.size());
    ASSERT_EQ(mpeg_initTables((u32*)directory.data, lookup.data, trees.data, (u32)trees.size, (float*)power.data), 1);
}

// The byte source: the stream in a fenced buffer.
inline Fenced& source() {
    static Fenced f;
    return f;
}
inline u32& source_offset() {
    static u32 offset;
    return offset;
}
inline s32 read_source(void* dst, s32 count, s32 offset) {
    Fenced& f = source();
    if (offset >= 0) source_offset() = (u32)offset;
    u32 at = source_offset();
    if (at >= f.size || count <= 0) return 0;
    u32 n = (u32)count < f.size - at ? (u32)count : (u32)(f.size - at);
    memcpy(dst, f.data + at, n);
    source_offset() = at + n;
    return (s32)n;
}

struct Decoded {
    std::vector<s16> pcm;   // channel 0, 576 samples a granule
    std::vector<s16> right; // channel 1 of a stereo stream
    int granules = 0;
    int frames = 0;         // calls that did not end the stream
    u8 stop = MPEG_STOP_NONE;
    bool started = false;
};

// Each channel's synthesis history, in the game's RAM.
GAME_BSS2 inline u8 channel_history[2][MP3_HISTORY_BYTES];

// Decodes a whole stream as the player does: per channel and granule, an
// MP3ADDY naming the channel's history and an MP3 command run on the granule
// buffer in place, the index falling by 36.
inline Decoded decode(const std::vector<u8>& bytes, MpegTextFn text = nullptr) {
    init_tables();
    source().place(bytes.data(), bytes.size());
    source_offset() = 0;
    Decoded out;
    mpeg_decoder.text = text;
    MpegDecoder* d = mpeg_start(0, read_source, (u32)bytes.size());
    if (!d) {
        out.stop = mpeg_decoder.stop;
        return out;
    }
    out.started = true;
    memset(channel_history, 0, sizeof(channel_history));
    u32 index = 0;
    for (int guard = 0; guard < 100000; guard++) {
        u8* buffer = nullptr;
        s32 channels = 0;
        if (!mpeg_nextGranule(d, &buffer, &channels)) {
            if (d->stop != MPEG_STOP_NONE) break;
            out.frames++;
            continue;
        }
        out.frames++;
        u32 address = (u32)(uintptr_t)buffer - PORT_RAM_BASE;
        for (s32 c = 0; c < channels; c++) {
            u32 history = (u32)(uintptr_t)channel_history[c] - PORT_RAM_BASE;
            naudio_table[8](audio_hle_state(), 0x08000000, history);  // MP3ADDY
            naudio_table[7](audio_hle_state(), 0x07000000 | index, address + MPEG_GRANULE_BYTES * c);  // MP3
        }
        const s16* pcm = (const s16*)buffer;
        out.pcm.insert(out.pcm.end(), pcm, pcm + 576);
        if (channels == 2) out.right.insert(out.right.end(), pcm + MPEG_GRANULE_BYTES / 2, pcm + MPEG_GRANULE_BYTES / 2 + 576);
        out.granules++;
        index = (index - 36) & 0x1E;
    }
    out.stop = d->stop;
    return out;
}

// The reference decoder's samples of the same bytes.
inline std::vector<s16> reference(const std::vector<u8>& bytes, const std::string& name) {
    std::string in = std::string(TAMSEL_TEST_TMP) + "/" + name + ".mp3";
    std::string out = std::string(TAMSEL_TEST_TMP) + "/" + name + ".raw";
    FILE* f = fopen(in.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    ChildResult r = run_child(TAMSEL_MP3_REFERENCE, {in, out});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<u8> raw = mp3_test::read_file(out);
    std::vector<s16> pcm(raw.size() / 2);
    memcpy(pcm.data(), raw.data(), pcm.size() * 2);
    return pcm;
}

// The level of the MP3 command's output: a synthesis result of 1.0 comes out
// at 16 x 2048 x (32767 / 1.144989014) / 32768, the reference's at 32768.
constexpr double LEVEL = 16.0 * 2048.0 * (32767.0 / 1.144989014) / 32768.0 / 32768.0;

// Signal-to-noise ratio in dB of ours against the reference scaled to our
// level, ours[i] against ref[i + 576] (the decoder gives no samples for the
// first frame), over [from, to) of ours.
inline double snr(const std::vector<s16>& ours, const std::vector<s16>& ref, size_t from, size_t to) {
    double signal = 0, noise = 0;
    for (size_t i = from; i < to && i < ours.size() && i + 576 < ref.size(); i++) {
        double r = ref[i + 576] * LEVEL;
        signal += r * r;
        noise += (ours[i] - r) * (ours[i] - r);
    }
    if (noise == 0) return 200.0;
    return 10.0 * log10(signal / noise);
}

inline std::vector<u8> fixture(const char* name) {
    return mp3_test::read_file(std::string(TAMSEL_TEST_SOURCE_DIR) + "/game/sound/fixtures/" + name);
}

class Mpeg : public ::testing::Test {
protected:
    void SetUp() override {
        port_map_game_ram();
        audio_hle_reset();
        // The MP3 command runs here outside a task: the RAM it addresses.
        audio_hle_state()->dram = port_ram_ptr(PORT_RAM_BASE);
        memset(audio_hle_state()->mp3_buffer, 0, HLE_MP3_WORK_SIZE);
        init_tables();
    }
};

}  // namespace mpeg_test
