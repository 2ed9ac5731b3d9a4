// The MPEG Layer III decoder with the MP3 command, against the reference
// decoder: streams made by a real encoder, synthetic frames that use every
// code of every Huffman table, the stream's texts, and broken streams.
#include <random>

#include "support/fuzz.h"
#include "tests/game/sound/mpeg_fixture.h"

using namespace mpeg_test;
using mp3_test::FrameGranule;
using mp3_test::write_frame;

namespace {

std::vector<u8> silent_frame(int rateIndex = 0, bool copyright = false) {
    FrameGranule g;
    g.values.assign(576, 0);
    return write_frame(g, 14, rateIndex, copyright);
}

// A global gain that puts a granule of these values at about a fifth of full
// scale (RMS), far above the 16-bit subband format's floor (near -65 dB) and
// with room for the peaks.
int loud_gain(const std::vector<int>& values) {
    double energy = 0;
    for (int v : values) energy += pow(fabs((double)v), 8.0 / 3.0);
    double rms = sqrt(energy / 576.0);
    int g = (int)lround(210.0 + 4.0 * log2(0.007 / rms));
    return g < 0 ? 0 : g > 255 ? 255 : g;
}

void append(std::vector<u8>* to, const std::vector<u8>& bytes) { to->insert(to->end(), bytes.begin(), bytes.end()); }

// Frames that code every value pair of every big-value table (linbits
// extensions included, the largest one last) and every quadruple of both
// count1 tables, after a silent first frame.
std::vector<u8> every_code_stream() {
    std::mt19937 rng(35);
    std::vector<u8> stream = silent_frame();
    for (int t = 1; t < 32; t++) {
        if (t == 4 || t == 14) continue;
        const mp3_test::HuffmanSource* s = mp3_test::huffman_source_for(t);
        int lb = mp3_test::huffman_linbits(t);
        FrameGranule g;
        g.globalGain = 160;
        g.tables[0] = g.tables[1] = g.tables[2] = t;
        g.values.assign(576, 0);
        int i = 0;
        for (int x = 0; x < s->dim; x++)
            for (int y = 0; y < s->dim; y++) {
                int vx = x, vy = y;
                if (lb && vx == 15) vx += (int)(rng() % (lb > 4 ? 17 : 1u << lb));
                if (lb && vy == 15) vy += (int)(rng() % (lb > 4 ? 17 : 1u << lb));
                g.values[i++] = rng() & 1 ? -vx : vx;
                g.values[i++] = rng() & 1 ? -vy : vy;
            }
        g.bigValues = i / 2;
        g.globalGain = loud_gain(g.values);
        std::vector<u8> frame = write_frame(g);
        EXPECT_FALSE(frame.empty()) << "table " << t;
        append(&stream, frame);
    }
    // The largest values the linbits allow (15 + 8191 with 13 bits).
    for (int t : {23, 31}) {
        FrameGranule g;
        g.globalGain = 100;
        g.tables[0] = g.tables[1] = g.tables[2] = t;
        g.values.assign(576, 0);
        g.values[4] = 15 + 8191;
        g.values[9] = -(15 + 8191);
        g.values[30] = 15 + 8000;
        g.bigValues = 16;
        g.globalGain = loud_gain(g.values);
        append(&stream, write_frame(g));
    }
    for (int c1 = 0; c1 < 2; c1++) {
        FrameGranule g;
        g.globalGain = 175;
        g.count1Table = c1;
        g.values.assign(576, 0);
        for (int q = 0; q < 16; q++)
            for (int k = 0; k < 4; k++)
                if (q >> (3 - k) & 1) g.values[4 * q + k] = rng() & 1 ? -1 : 1;
        g.values[63] = 1;  // the last quadruple is not all zero
        g.globalGain = loud_gain(g.values);
        append(&stream, write_frame(g));
    }
    append(&stream, silent_frame());
    return stream;
}

}  // namespace

TEST_F(Mpeg, EveryHuffmanCodeDecodesLikeTheReference) {
    std::vector<u8> stream = every_code_stream();
    Decoded ours = decode(stream);
    std::vector<s16> ref = reference(stream, "every_code");
    ASSERT_TRUE(ours.started);
    EXPECT_EQ(ours.stop, MPEG_STOP_END);
    ASSERT_EQ(ours.pcm.size() + 576, ref.size());
    // Each frame on its own: a code read wrongly garbles its frame.
    double worst = 200;
    int worst_frame = -1;
    for (int k = 0; k < ours.granules; k++) {
        double s = snr(ours.pcm, ref, 576 * k, 576 * (k + 1));
        if (s < worst) worst = s, worst_frame = k + 1;
    }
    printf("every code: worst frame %d at %.1f dB, whole stream %.1f dB\n", worst_frame, worst,
           snr(ours.pcm, ref, 0, ours.pcm.size()));
    EXPECT_GE(worst, 40.0) << "frame " << worst_frame;
}

// Granules whose scale-factor compress value is 500 or more carry the
// preflag: bands 11 to 20 are lowered by the fixed table on top of their own
// scale factors. Values in every band, with and without scale factors of
// their own, and both scale-factor steps.
TEST_F(Mpeg, PreflagLowersTheUpperBandsLikeTheReference) {
    std::mt19937 rng(41);
    std::vector<u8> stream = silent_frame();
    struct Case {
        int compress, scale;
    } cases[] = {
        {499, 0},  // the largest value without it
        {500, 0},  // no scale-factor bits: the table alone
        {507, 0},  // 2 bits for bands 0-10, 1 bit for bands 11-20
        {507, 1},
    };
    for (const Case& k : cases) {
        FrameGranule g;
        g.scalefacCompress = k.compress;
        g.scalefacScale = k.scale;
        g.tables[0] = g.tables[1] = g.tables[2] = 13;
        g.values.assign(576, 0);
        for (int i = 0; i < 520; i++) g.values[i] = (int)(rng() % 7) - 3;
        g.bigValues = 260;
        for (int b = 0; b < 21; b++) g.scalefactors.push_back(k.compress == 500 ? 0 : (int)(rng() % (b < 11 ? 4 : 2)));
        // The lowered bands leave the granule quieter than the level the
        // gain aims at: 6 dB more keeps it as far above the noise floor.
        g.globalGain = loud_gain(g.values) + 4;
        std::vector<u8> frame = write_frame(g);
        ASSERT_FALSE(frame.empty()) << k.compress;
        append(&stream, frame);
    }
    append(&stream, silent_frame());
    Decoded ours = decode(stream);
    std::vector<s16> ref = reference(stream, "preflag");
    ASSERT_TRUE(ours.started);
    EXPECT_EQ(ours.stop, MPEG_STOP_END);
    ASSERT_EQ(ours.pcm.size() + 576, ref.size());
    for (int f = 0; f < ours.granules; f++) {
        double s = snr(ours.pcm, ref, 576 * f, 576 * (f + 1));
        printf("preflag: frame %d at %.1f dB\n", f + 1, s);
        // The first granule and the closing overlap lie nearest the noise
        // floor (38 dB); bands read without the preflag fall below 15 dB.
        EXPECT_GE(s, 35.0) << "frame " << f + 1;
    }
}

TEST_F(Mpeg, EncodedStreamsMatchTheReference) {
    // Tone sweep at 22.05 kHz, speech at 16 kHz, noise bursts (short blocks)
    // at 24 kHz: lame's MPEG-2 mono streams with the bit reservoir; and a
    // stereo one (two unrelated channels, which share the synthesis indices).
    for (const char* name : {"sweep.mp3", "speech.mp3", "clicks.mp3", "stereo.mp3"}) {
        std::vector<u8> stream = fixture(name);
        ASSERT_FALSE(stream.empty()) << name;
        Decoded ours = decode(stream);
        std::vector<s16> ref = reference(stream, name);
        ASSERT_TRUE(ours.started) << name;
        EXPECT_EQ(ours.stop, MPEG_STOP_END) << name;
        std::vector<std::vector<s16>> channels = {ours.pcm}, refs = {ref};
        if (!ours.right.empty()) {
            channels.push_back(ours.right);
            refs.assign(2, {});
            for (size_t i = 0; i < ref.size(); i++) refs[i & 1].push_back(ref[i]);
        }
        for (size_t c = 0; c < channels.size(); c++) {
            EXPECT_EQ(channels[c].size() + 576, refs[c].size()) << name;
            double s = snr(channels[c], refs[c], 0, channels[c].size());
            printf("%s channel %zu: %d granules, signal-to-noise ratio against the reference %.1f dB\n", name, c,
                   ours.granules, s);
            EXPECT_GE(s, 40.0) << name << " channel " << c;
        }
    }
}

TEST_F(Mpeg, FirstFrameGivesNoGranuleAndZerosGiveTheOverlap) {
    // A loud frame, then an all-zero one: the zero frame still hands out the
    // loud frame's overlap (its second halves) through the synthesis.
    FrameGranule loud;
    loud.globalGain = 190;
    loud.tables[0] = loud.tables[1] = loud.tables[2] = 13;
    loud.values.assign(576, 0);
    for (int i = 0; i < 400; i += 7) loud.values[i] = (i % 3) - 1 + 3;
    loud.bigValues = 200;
    loud.globalGain = loud_gain(loud.values);
    std::vector<u8> stream = silent_frame();
    append(&stream, write_frame(loud));
    append(&stream, silent_frame());
    append(&stream, silent_frame());
    Decoded ours = decode(stream);
    ASSERT_EQ(ours.granules, 3);  // four frames, the first gives none
    std::vector<s16> ref = reference(stream, "overlap");
    EXPECT_GE(snr(ours.pcm, ref, 0, ours.pcm.size()), 40.0);
    double tail = 0;
    for (int i = 576; i < 1152; i++) tail += std::abs(ours.pcm[i]);
    EXPECT_GT(tail, 1000.0);  // the zero frame is not silent
}

// A frame whose main data would begin before the bytes the reservoir holds
// (a broken stream: only the first decoded frame can reach back that far)
// gives a silent granule. Its buffer still holds what the synthesis wrote
// there for an earlier stream: played again, that is noise.
TEST_F(Mpeg, ABackPointerBeforeTheHeldBytesGivesSilence) {
    ASSERT_GT(decode(fixture("sweep.mp3")).granules, 6);  // every granule buffer holds sound
    FrameGranule small;
    small.values.assign(576, 0);
    std::vector<u8> stream = write_frame(small, 4);  // 32 kbit/s: 91 bytes of main data
    FrameGranule loud;
    loud.tables[0] = loud.tables[1] = loud.tables[2] = 13;
    loud.values.assign(576, 0);
    for (int i = 0; i < 300; i += 5) loud.values[i] = 3 - i % 7;
    loud.bigValues = 150;
    loud.globalGain = loud_gain(loud.values);
    size_t at = stream.size();
    append(&stream, write_frame(loud));
    stream[at + 4] = 255;  // main_data_begin, the side information's first byte
    append(&stream, silent_frame());
    Decoded ours = decode(stream);
    ASSERT_EQ(ours.granules, 2);
    EXPECT_EQ(ours.stop, MPEG_STOP_END);
    EXPECT_EQ(std::count(ours.pcm.begin(), ours.pcm.end(), 0), (long)ours.pcm.size());
}

TEST_F(Mpeg, FrameSearchRefusesWhatIsNotAnLsfLayer3Frame) {
    std::vector<u8> lsf = silent_frame();
    struct Case {
        const char* what;
        std::vector<u8> bytes;
        u8 stop;
    };
    std::vector<u8> mpeg1 = lsf;
    mpeg1[1] = 0xFB;  // MPEG-1 Layer III
    std::vector<u8> layer1 = lsf;
    layer1[1] = 0xFF;  // MPEG-1 Layer I
    std::vector<u8> junk = {0x00};
    append(&junk, lsf);
    std::vector<u8> badRate = lsf;
    badRate[2] |= 0x0C;  // sampling-frequency index 3
    std::vector<u8> freeFormat = lsf;
    freeFormat[2] &= 0x0F;  // bitrate index 0
    std::vector<Case> cases = {
        {"MPEG-1 Layer III", mpeg1, MPEG_STOP_NO_SYNC},
        {"Layer I", layer1, MPEG_STOP_LAYER},
        {"a byte before the frame", junk, MPEG_STOP_NO_SYNC},
        {"a reserved sampling frequency", badRate, MPEG_STOP_NO_SYNC},
        {"free format", freeFormat, MPEG_STOP_FRAME_SIZE},
        {"nothing", {}, MPEG_STOP_END},
    };
    for (const Case& c : cases) {
        Decoded d = decode(c.bytes);
        EXPECT_FALSE(d.started) << c.what;
        EXPECT_EQ(d.stop, c.stop) << c.what;
    }
    // 0xF3 before the sync pair restarts it; a header that disagrees with
    // the first (another sampling frequency) is passed over.
    std::vector<u8> lead = {0xF3};
    append(&lead, lsf);
    append(&lead, lsf);
    Decoded d = decode(lead);
    EXPECT_TRUE(d.started);
    EXPECT_EQ(d.granules, 1);
    std::vector<u8> other = lsf;
    append(&other, silent_frame(1));
    d = decode(other);
    EXPECT_TRUE(d.started);
    EXPECT_EQ(d.granules, 0);
    EXPECT_EQ(d.stop, MPEG_STOP_NO_SYNC);  // the disagreeing frame's data
}

namespace {
std::vector<std::string> texts;
s32 keep_text(void*, const void* data, s32 n) {
    texts.push_back(std::string((const char*)data, (size_t)n));
    return 0;
}
}  // namespace

TEST_F(Mpeg, TextsAfterCopyrightFramesReachTheCallback) {
    std::vector<u8> stream = silent_frame(0, true);
    append(&stream, {'a', 'b', 'c', 0});  // after the first frame too
    append(&stream, silent_frame(0, true));
    append(&stream, {'h', 'e', 'y', 0});
    append(&stream, silent_frame());
    std::vector<u8> longText = silent_frame(0, true);
    std::string body(300, 'x');
    for (int i = 0; i < 300; i++) body[(size_t)i] = (char)('a' + i % 26);
    append(&longText, std::vector<u8>(body.begin(), body.end()));
    longText.push_back(0);
    append(&stream, longText);
    append(&stream, silent_frame());
    texts.clear();
    Decoded d = decode(stream, keep_text);
    EXPECT_EQ(d.stop, MPEG_STOP_END);
    EXPECT_EQ(d.granules, 4);  // the search goes on right behind each text
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], std::string("abc", 4));
    EXPECT_EQ(texts[1], std::string("hey", 4));
    // Cut at 259 bytes and a zero; the rest is skipped up to its zero byte.
    ASSERT_EQ(texts[2].size(), 260u);
    EXPECT_EQ(texts[2].substr(0, 259), body.substr(0, 259));
    EXPECT_EQ(texts[2][259], '\0');
}

TEST_F(Mpeg, BrokenStreamsStopCleanly) {
    // Bit flips, cut streams and garbage: the stream stops, every read stays
    // in the fenced source and tables, and nothing around the decoder's
    // record changes.
    std::vector<u8> good = fixture("speech.mp3");
    ASSERT_FALSE(good.empty());
    u8* record = (u8*)&mpeg_decoder;
    const size_t fence = 64;
    std::vector<u8> before(record - fence, record), after(record + sizeof(MpegDecoder), record + sizeof(MpegDecoder) + fence);
    std::mt19937 rng(1160);
    int stops[16] = {};
    // Big values above 288 in a frame of its own.
    FrameGranule g;
    g.values.assign(576, 0);
    g.bigValues = 289;
    g.tables[0] = g.tables[1] = g.tables[2] = 1;
    std::vector<u8> tooMany = silent_frame();
    append(&tooMany, write_frame(g));
    Decoded d = decode(tooMany);
    EXPECT_EQ(d.stop, MPEG_STOP_BIG_VALUES);
    // A table the standard does not define: region 0's table select (side
    // information bits 48..52, after the 4 header bytes) set to 4.
    g.bigValues = 4;
    std::vector<u8> table4 = silent_frame();
    size_t at = table4.size();
    append(&table4, write_frame(g));
    for (int b = 0; b < 5; b++) {
        u32 pos = 32 + 48 + (u32)b;
        u8 mask = (u8)(0x80 >> (pos % 8));
        if (4 >> (4 - b) & 1)
            table4[at + pos / 8] |= mask;
        else
            table4[at + pos / 8] &= (u8)~mask;
    }
    d = decode(table4);
    EXPECT_EQ(d.stop, MPEG_STOP_TABLE);

    for (int trial = 0; trial < 120; trial++) {
        std::vector<u8> bytes = good;
        int kind = trial % 3;
        if (kind == 0) {
            int flips = 1 + (int)(rng() % 40);
            for (int f = 0; f < flips; f++) bytes[rng() % bytes.size()] ^= (u8)(1u << (rng() % 8));
        } else if (kind == 1) {
            bytes.resize(rng() % bytes.size());
        } else {
            size_t at = rng() % bytes.size();
            for (size_t i = at; i < bytes.size() && i < at + 200 + rng() % 2000; i++) bytes[i] = (u8)rng();
        }
        d = decode(bytes);
        EXPECT_NE(d.stop, MPEG_STOP_NONE) << "trial " << trial;
        stops[d.stop]++;
    }
    EXPECT_EQ(std::vector<u8>(record - fence, record), before);
    EXPECT_EQ(std::vector<u8>(record + sizeof(MpegDecoder), record + sizeof(MpegDecoder) + fence), after);
    printf("broken streams stopped by: end %d, no sync %d, layer %d, size %d, big values %d, table %d, code %d, overrun %d\n",
           stops[MPEG_STOP_END], stops[MPEG_STOP_NO_SYNC], stops[MPEG_STOP_LAYER], stops[MPEG_STOP_FRAME_SIZE],
           stops[MPEG_STOP_BIG_VALUES], stops[MPEG_STOP_TABLE], stops[MPEG_STOP_CODE], stops[MPEG_STOP_OVERRUN]);
}

// Mutated streams (disabled by default, see support/fuzz.h): every stream
// stops, with its reads inside the fenced source.
void fuzz_mpeg(const std::vector<u8>& input) {
    if (decode(input).stop == MPEG_STOP_NONE) abort();
}

TEST_F(Mpeg, DISABLED_FuzzStreams) {
    std::vector<std::vector<u8>> seeds;
    for (const char* name : {"speech.mp3", "stereo.mp3", "clicks.mp3"}) {
        std::vector<u8> f = fixture(name);
        if (f.size() > 3000) f.resize(3000);
        seeds.push_back(f);
    }
    EXPECT_EQ(fuzz_run("mpeg", seeds, fuzz_mpeg, fuzz_ends_normally, 4000).size(), 0u);
}
