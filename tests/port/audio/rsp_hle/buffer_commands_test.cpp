// The buffer commands and the list registers, each on a task built by hand,
// against the commands' formulas written here.
#include "alist_fixture.h"

using namespace alist_test;

TEST_F(Alist, ClearbuffZeroesItsBytesAndWrapsAtTheEndOfTheWorkBuffer) {
    struct Case {
        u32 field, count;
        std::vector<std::pair<u32, u32>> cleared;  // [start, end) of the work buffer
    };
    const Case cases[] = {
        {0x000, 0x170, {{0x4F0, 0x660}}},
        {0xFF8 - MAIN, 16, {{0xFF8, 0x1000}, {0x000, 0x008}}},  // the edge case of the format
        {0x10000 - MAIN + 0x10, 4, {{0x010, 0x014}}},             // the low 16 bits of word 0, then AND 0xFFF
    };
    for (const Case& c : cases) {
        memset(work(0), 0x5A, 0x1000);
        run_list({cmd(OP_CLEARBUFF, c.field & 0xFFFF, c.count)});
        for (u32 i = 0; i < 0x1000; i++) {
            bool cleared = false;
            for (auto r : c.cleared) cleared |= i >= r.first && i < r.second;
            ASSERT_EQ(*work(i), cleared ? 0 : 0x5A) << "field " << c.field << " byte " << i;
        }
    }
}

TEST_F(Alist, LoadbuffAndSavebuffRoundAddressesAndCountsAndCopyWholeRanges) {
    for (u32 i = 0; i < 0x2000; i++) *ram(DATA + i) = (u8)(i * 7 + 1);
    memset(work(0), 0, 0x1000);
    // A count of 3 moves 8 bytes; RAM 0x123 reads from 0x120; the buffer field
    // 0x002 lands at 0x4F0 (a word).
    run_list({cmd(OP_LOADBUFF, (3 << 12) | 0x002, DATA + 0x123)});
    for (u32 i = 0; i < 8; i++) EXPECT_EQ(*work(0x4F0 + i), *ram(DATA + 0x120 + i)) << i;
    EXPECT_EQ(*work(0x4F8), 0);

    // A count up to the end of the work buffer.
    run_list({cmd(OP_LOADBUFF, (0xB0B << 12), DATA + 0x10)});
    EXPECT_EQ(0, memcmp(work(0x4F0), ram(DATA + 0x10), 0xB10));

    memset(ram(DATA + 0x3000), 0xEE, 0x200);
    for (u32 i = 0; i < 0x170; i++) *work(0x660 + i) = (u8)(i ^ 0x3C);
    run_list({cmd(OP_SAVEBUFF, (0x170 << 12) | 0x170, DATA + 0x3008)});
    EXPECT_EQ(0, memcmp(ram(DATA + 0x3008), work(0x660), 0x170));
    EXPECT_EQ(*ram(DATA + 0x3007), 0xEE);
    EXPECT_EQ(*ram(DATA + 0x3008 + 0x170), 0xEE);
}

TEST_F(Alist, DmemmoveCopiesAscendingBytesSoAnOverlapAboveTheSourceRepeatsIt) {
    struct Case {
        u32 src, dst, count_field;
    };
    const Case cases[] = {
        {0x600, 0x800, 0x100},  // apart
        {0x600, 0x5F0, 0x100},  // below the source: a plain move
        {0x600, 0x602, 0x100},  // two bytes above: the first two bytes repeat
        {0x600, 0x610, 0x0FE},  // count rounded up to 0x100
        {0x600, 0x800, 0x0FD},  // and up from three below
        {0xF80, 0x100, 0x100},  // the source wraps
    };
    for (const Case& c : cases) {
        std::mt19937 rng(c.src ^ c.dst);
        fill_random(work(0), 0x1000, rng);
        std::vector<u8> expect(work(0), work(0) + 0x1000);
        u32 count = (c.count_field + 3) & ~3u;
        for (u32 i = 0; i < count; i++) expect[(c.dst + i) & 0xFFF] = expect[(c.src + i) & 0xFFF];
        run_list({cmd(OP_DMEMMOVE, c.src - MAIN, ((c.dst - MAIN) << 16) | c.count_field)});
        EXPECT_EQ(0, memcmp(expect.data(), work(0), 0x1000)) << std::hex << c.src << " " << c.dst;
    }
    // The edge case of the format: two bytes above the source repeat its first two bytes.
    for (u32 i = 0; i < 0x20; i++) *work(0x600 + i) = (u8)(0x40 + i);
    run_list({cmd(OP_DMEMMOVE, 0x600 - MAIN, ((0x602 - MAIN) << 16) | 0x1C)});
    for (u32 i = 0; i < 0x1E; i += 2) EXPECT_EQ(get16(work(0x600 + i)), get16(work(0x600))) << i;
}

TEST_F(Alist, MixerAddsTheScaledSourceWithSaturationWhateverTheRanges) {
    struct Case {
        u32 src, dst;
        s16 gain;
    };
    const Case cases[] = {
        {BUF_B, BUF_A, 0x7FFF}, {BUF_A, DRY_L, -0x8000}, {BUF_A, BUF_A, 0x4000},
        {0x600, 0x602, 0x5555},  // overlapping: sample by sample
        {0x601, 0x801, 0x1234},  // odd fields
        {0xE00, 0xE90, -1},
    };
    for (bool vector : {true, false}) {
        alist_use_vector(vector);
        for (const Case& c : cases) {
            std::mt19937 rng(c.src + c.dst);
            fill_random(work(0), 0x1000, rng);
            std::vector<u8> expect(work(0), work(0) + 0x1000);
            for (u32 k = 0; k < SAMPLES; k++) {
                s32 d = get16(&expect[c.dst + 2 * k]), s = get16(&expect[c.src + 2 * k]);
                put16(&expect[c.dst + 2 * k], sat(d + ((s * c.gain) >> 15)));
            }
            run_list({cmd(OP_MIXER, (u16)c.gain, ((c.src - MAIN) << 16) | (c.dst - MAIN))});
            EXPECT_EQ(0, memcmp(expect.data(), work(0), 0x1000)) << vector << " " << std::hex << c.src << " " << c.dst;
        }
    }
    // Full scale into full scale stays at full scale.
    for (u32 k = 0; k < SAMPLES; k++) put16(work(BUF_A + 2 * k), 32767), put16(work(BUF_B + 2 * k), 32767);
    run_list({cmd(OP_MIXER, 0x7FFF, ((BUF_B - MAIN) << 16) | (BUF_A - MAIN))});
    EXPECT_EQ(samples_at(work(BUF_A), SAMPLES), std::vector<s16>(SAMPLES, 32767));
}

TEST_F(Alist, InterleaveAndOverloadFollowTheirFormulas) {
    std::mt19937 rng(13);
    fill_random(work(0), 0x1000, rng);
    std::vector<s16> left = samples_at(work(DRY_L), SAMPLES), right = samples_at(work(DRY_R), SAMPLES);
    run_list({cmd(OP_INTERLEAVE, 0, 0)});
    for (u32 k = 0; k < SAMPLES; k++) {
        ASSERT_EQ(get16(work(BUF_A + 4 * k)), left[k]) << k;
        ASSERT_EQ(get16(work(BUF_A + 4 * k + 2)), right[k]) << k;
    }

    struct Case {
        s16 gain1;
        u16 gain2;
    };
    for (Case c : {Case{2, 0x8000}, Case{4, 0x4000}, Case{-3, 0xFFFF}, Case{0x7FFF, 1}}) {
        fill_random(work(0), 0x1000, rng);
        std::vector<s16> in = samples_at(work(0x600), SAMPLES);
        run_list({cmd(OP_OVERLOAD, 0x600 - MAIN, ((u32)c.gain2 << 16) | (u16)c.gain1)});
        for (u32 k = 0; k < SAMPLES; k++) {
            s32 v = sat((s32)in[k] * c.gain1);
            ASSERT_EQ(get16(work(0x600 + 2 * k)), (s16)((v * (s32)c.gain2) >> 16)) << k;
        }
    }
    // Doubled with saturation, then halved: 20000 ends at 16383.
    put16(work(BUF_A), 20000);
    run_list({cmd(OP_OVERLOAD, 0, (0x8000u << 16) | 2)});
    EXPECT_EQ(get16(work(BUF_A)), 16383);
}

TEST_F(Alist, SetvolSetloopAndLoadadpcmSetTheRegistersAndMp3addyOnlyNamesTheChannelsHistory) {
    NaudioState* n = &hle()->naudio;
    run_list({
        cmd(OP_SETVOL, (6 << 16) | 0x1234, 0x7000F000),        // volume, dry, wet
        cmd(OP_SETVOL, (4 << 16) | 0x8001, 0xFFFFFFF9),        // right target and rate
        cmd(OP_SETVOL, (0 << 16) | 0x2000, 0x00012345),        // left target and rate
        cmd(OP_SETLOOP, 0, 0xAB123456),
    });
    EXPECT_EQ(n->vol_left, 0x1234);
    EXPECT_EQ(n->dry, 0x7000);
    EXPECT_EQ(n->wet, (s16)0xF000);
    EXPECT_EQ(n->target_right, (s16)0x8001);
    EXPECT_EQ(n->rate_right, -7);
    EXPECT_EQ(n->target_left, 0x2000);
    EXPECT_EQ(n->rate_left, 0x12345);
    EXPECT_EQ(n->loop, 0x123456u);

    for (u32 i = 0; i < 128; i++) put16(ram(DATA + 2 * i), (s16)(i * 301 - 9000));
    run_list({cmd(OP_LOADADPCM, 0x100, DATA)});
    EXPECT_EQ(0, memcmp(n->table, ram(DATA), 256));
    put16(ram(DATA), 77);
    run_list({cmd(OP_LOADADPCM, 2, DATA)});  // one value
    EXPECT_EQ(n->table[0], 77);
    EXPECT_EQ(n->table[1], get16(ram(DATA + 2)));

    std::mt19937 rng(5);
    fill_random(work(0), 0x1000, rng);
    std::vector<u8> before(work(0), work(0) + 0x1000);
    NaudioState regs = *n;
    std::vector<u8> ram_before(ram(DATA), ram(DATA) + 0x10000);
    // MP3ADDY names where the next MP3 command's history lies, the last one
    // counting; it moves no bytes and sets no register.
    run_list({cmd(OP_MP3ADDY, 0xFFFFFF, 0xFFFFFFFF), cmd(OP_MP3ADDY, 0, DATA)});
    EXPECT_TRUE(hle()->mp3_history_named);
    EXPECT_EQ(hle()->mp3_history, DATA);
    EXPECT_EQ(0, memcmp(before.data(), work(0), 0x1000));
    EXPECT_EQ(0, memcmp(&regs, n, sizeof(regs)));
    EXPECT_EQ(0, memcmp(ram_before.data(), ram(DATA), 0x10000));
}
