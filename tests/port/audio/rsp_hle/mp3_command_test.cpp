// The MP3 command's synthesis: silence, the buffer it overwrites, and the
// history that the index carries from granule to granule. Its output level
// and accuracy are checked end to end against the reference decoder with the
// game's decoder (tests/game/sound/mpeg_test.cpp).
#include "tests/port/audio/rsp_hle/alist_fixture.h"

using namespace alist_test;

namespace {

enum : u32 { GRANULE = DATA, GRANULE_BYTES = 1160 };

// A granule of subband samples: the game's gain words, then 18 x 32 values.
void put_granule(u32 at, std::mt19937& rng, int amplitude) {
    const s16 gains[4] = {16, 0, -16, 0};
    memcpy(ram(at), gains, 8);
    for (int i = 0; i < 576; i++) {
        int sb = i % 32;
        // Most energy low, as in music and speech.
        int a = amplitude >> (sb / 4);
        put16(ram(at + 8 + 2 * (u32)i), (s16)(a ? (int)(rng() % (2 * a + 1)) - a : 0));
    }
}

std::vector<s16> run_granule(u32 index, u32 at) {
    mp3_decode_task(hle(), index, at);
    return samples_at(ram(at), 576);
}

}  // namespace

class Mp3Command : public Alist {
protected:
    void SetUp() override {
        Alist::SetUp();
        hle()->dram = ram(0);
        memset(hle()->mp3_buffer, 0, HLE_MP3_WORK_SIZE);
    }
};

TEST_F(Mp3Command, SilenceAfterSilenceIsSilent) {
    std::mt19937 rng(1);
    put_granule(GRANULE, rng, 0);
    std::vector<s16> out = run_granule(0, GRANULE);
    EXPECT_EQ(out, std::vector<s16>(576, 0));
    // The bytes behind the 576 samples keep their input.
    put_granule(GRANULE, rng, 0);
    put16(ram(GRANULE + 1158), 77);
    run_granule(28, GRANULE);
    EXPECT_EQ(get16(ram(GRANULE + 1158)), 77);
}

TEST_F(Mp3Command, OutputOverwritesTheGranule) {
    std::mt19937 rng(2);
    put_granule(GRANULE, rng, 2000);
    std::vector<u8> input(ram(GRANULE), ram(GRANULE) + GRANULE_BYTES);
    std::vector<s16> first = run_granule(0, GRANULE);
    double energy = 0;
    for (s16 v : first) energy += (double)v * v;
    EXPECT_GT(energy, 576.0 * 100 * 100);
    // A second run reads the first one's output as its input.
    memset(hle()->mp3_buffer, 0, HLE_MP3_WORK_SIZE);
    std::vector<s16> again = run_granule(0, GRANULE);
    EXPECT_NE(again, first);
    memcpy(ram(GRANULE), input.data(), input.size());
    memset(hle()->mp3_buffer, 0, HLE_MP3_WORK_SIZE);
    EXPECT_EQ(run_granule(0, GRANULE), first);
    // The command with no history address named decodes in the same way.
    memcpy(ram(GRANULE), input.data(), input.size());
    memset(hle()->mp3_buffer, 0, HLE_MP3_WORK_SIZE);
    run_list({cmd(OP_MP3, 0, GRANULE)});
    EXPECT_EQ(samples_at(ram(GRANULE), 576), first);
}

TEST_F(Mp3Command, TheIndexCarriesTheHistory) {
    // Index 0 then 28 continues the history exactly as 4 then 0 does (the
    // index only says where the rows lie); 0 then 0 does not continue it.
    std::mt19937 rng(3);
    const u32 A = GRANULE, B = GRANULE + 0x1000;
    put_granule(A, rng, 3000);
    put_granule(B, rng, 3000);
    std::vector<u8> a(ram(A), ram(A) + GRANULE_BYTES), b(ram(B), ram(B) + GRANULE_BYTES);
    auto pair = [&](u32 first, u32 second) {
        memset(hle()->mp3_buffer, 0, HLE_MP3_WORK_SIZE);
        memcpy(ram(A), a.data(), a.size());
        memcpy(ram(B), b.data(), b.size());
        run_granule(first, A);
        return run_granule(second, B);
    };
    std::vector<s16> seamless = pair(0, 28);
    EXPECT_EQ(pair(4, 0), seamless);
    EXPECT_EQ(pair(30, 26), seamless);
    EXPECT_NE(pair(0, 0), seamless);
}

TEST_F(Mp3Command, EachChannelContinuesTheHistoryItsAddressNames) {
    // Two channels' granules with the same indices, in turn, each behind an
    // MP3ADDY naming its channel's history: each channel comes out as it
    // would alone.
    std::mt19937 rng(4);
    const u32 HISTORY = DATA + 0x8000, HISTORY_BYTES = 1024;
    std::vector<std::vector<u8>> input(4);
    for (u32 g = 0; g < 4; g++) {
        put_granule(GRANULE, rng, 3000);
        input[g].assign(ram(GRANULE), ram(GRANULE) + GRANULE_BYTES);
    }
    auto granule = [&](u32 g, u32 index, u32 history) {
        memcpy(ram(GRANULE + 0x800 * g), input[g].data(), GRANULE_BYTES);
        run_list({cmd(OP_MP3ADDY, 0, history), cmd(OP_MP3, index, GRANULE + 0x800 * g)});
        return samples_at(ram(GRANULE + 0x800 * g), 576);
    };
    // Alone: channel 0 is granules 0 and 2, channel 1 granules 1 and 3.
    std::vector<std::vector<s16>> alone(4);
    for (u32 ch = 0; ch < 2; ch++) {
        memset(ram(HISTORY + HISTORY_BYTES * ch), 0, HISTORY_BYTES);
        alone[ch] = granule(ch, 0, HISTORY + HISTORY_BYTES * ch);
        alone[ch + 2] = granule(ch + 2, 28, HISTORY + HISTORY_BYTES * ch);
    }
    // Each channel's second granule continues its first: from a fresh history
    // it comes out otherwise; and each granule was decoded.
    for (u32 ch = 0; ch < 2; ch++) {
        memset(ram(HISTORY + HISTORY_BYTES * ch), 0, HISTORY_BYTES);
        EXPECT_NE(granule(ch + 2, 28, HISTORY + HISTORY_BYTES * ch), alone[ch + 2]) << "channel " << ch;
    }
    for (u32 g = 0; g < 4; g++) {
        EXPECT_NE(alone[g], samples_at(input[g].data(), 576)) << "granule " << g;
    }
    memset(ram(HISTORY), 0, 2 * HISTORY_BYTES);
    memset(hle()->mp3_buffer, 0x55, HLE_MP3_WORK_SIZE);  // whatever an earlier stream left
    for (u32 g = 0; g < 4; g++)
        EXPECT_EQ(granule(g, g < 2 ? 0 : 28, HISTORY + HISTORY_BYTES * (g & 1)), alone[g]) << "granule " << g;
    // A history that does not fit in the game's RAM refuses the command.
    std::vector<u8> before(ram(GRANULE), ram(GRANULE) + GRANULE_BYTES);
    run_list({cmd(OP_MP3ADDY, 0, 0x400000 - HISTORY_BYTES + 2), cmd(OP_MP3, 0, GRANULE)});
    EXPECT_EQ(std::vector<u8>(ram(GRANULE), ram(GRANULE) + GRANULE_BYTES), before);
}
