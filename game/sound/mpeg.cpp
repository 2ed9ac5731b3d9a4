// MPEG audio Layer III decoding, ISO/IEC 11172-3 with the low-sampling-
// frequency extension of ISO/IEC 13818-3, up to the hybrid filterbank.
//
// Number formats: everything between the bit stream and the subband samples
// is single-precision float; the granule buffers hold the subband samples as
// signed 16-bit with 11 fraction bits.
//
// Safety: every bit read goes through mpeg_getBits on the reservoir (4 spare
// bytes behind it) or on the header bytes; a channel's bits are checked to lie
// inside the frame's data before they are decoded, a tree walk has a depth
// bound and stays inside the tree data, and big values above 288 pairs stop
// the stream. A broken frame ends the stream (the player's stop state); it
// never reads or writes outside the decoder's record and its tables.
#include "game/sound/mpeg.h"

#include <cmath>
#include <cstring>

#include "port_fpu.h"
#include "port_ram.h"

GAME_BSS2 MpegDecoder mpeg_decoder;

// ---- The standard's tables ----

// Bits per second / 1000 by ID and bitrate index (Layer III).
static const u16 mpeg_bitrates[2][15] = {
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
};
// Hz by ID and sampling-frequency index; the reserved index 3 stands as the
// first rate (it never passes the header check).
static const u16 mpeg_rates[2][4] = {{22050, 24000, 16000, 22050}, {44100, 48000, 32000, 44100}};

// Scale-factor band boundaries: 23 long-block then 14 short-block values for
// 22.05, 24 and 16 kHz, then 44.1, 48 and 32 kHz.
static const u16 mpeg_bands[6][37] = {
    {0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576,
     0, 4, 8, 12, 18, 24, 32, 42, 56, 74, 100, 132, 174, 192},
    {0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 114, 136, 162, 194, 232, 278, 332, 394, 464, 540, 576,
     0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 136, 180, 192},
    {0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576,
     0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192},
    {0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 52, 62, 74, 90, 110, 134, 162, 196, 238, 288, 342, 418, 576,
     0, 4, 8, 12, 16, 22, 30, 40, 52, 66, 84, 106, 136, 192},
    {0, 4, 8, 12, 16, 20, 24, 30, 36, 42, 50, 60, 72, 88, 106, 128, 156, 190, 230, 276, 330, 384, 576,
     0, 4, 8, 12, 16, 22, 28, 38, 50, 64, 80, 100, 126, 192},
    {0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 54, 66, 82, 102, 126, 156, 194, 240, 296, 364, 448, 550, 576,
     0, 4, 8, 12, 16, 22, 30, 42, 58, 78, 104, 138, 180, 192},
};
enum { MPEG_LONG_BANDS = 22, MPEG_SHORT_START = 23, MPEG_SHORT_BANDS = 13 };

// Linbits per big-value table.
static const u8 mpeg_linbits[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                    1, 2, 3, 4, 6, 8, 10, 13, 4, 5, 6, 7, 8, 9, 11, 13};

// The long-block amplification of the upper bands when the preflag is set.
static const u8 mpeg_pretab[22] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 3, 2, 0};

// MPEG-1 scale-factor lengths by scalefac_compress.
static const u8 mpeg_slen[2][16] = {{0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4},
                                    {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3}};

// Low sampling frequencies: scale factors per partition, by the partition
// scheme (0..2 plain, 3..5 the intensity-stereo right channel) and block
// kind (long, short, mixed).
static const u8 mpeg_nrOfSfb[6][3][4] = {
    {{6, 5, 5, 5}, {9, 9, 9, 9}, {6, 9, 9, 9}},
    {{6, 5, 7, 3}, {9, 9, 12, 6}, {6, 9, 12, 6}},
    {{11, 10, 0, 0}, {18, 18, 0, 0}, {15, 18, 0, 0}},
    {{7, 7, 7, 0}, {12, 12, 12, 0}, {6, 15, 12, 0}},
    {{6, 6, 6, 3}, {12, 9, 9, 6}, {6, 12, 9, 6}},
    {{8, 8, 5, 0}, {15, 12, 9, 0}, {6, 18, 9, 0}},
};

// Alias-reduction coefficients c[i]; cs and ca are derived from them.
static const float mpeg_aliasC[8] = {-0.6f, -0.535f, -0.33f, -0.185f, -0.095f, -0.041f, -0.0142f, -0.0037f};

// ---- Built tables ----

struct MpegTables {
    u32* directory;      // per table, the address of its tree's root
    const u8* lookup;    // value bytes, then code lengths
    const u8* trees;
    u32 treeBytes;
    float* power;        // i^(4/3)
    float scaleHalf[256];     // 2^(-k/2)
    float scaleQuarter[256];  // 4^(-k)
    float window[4][36];
    float windowShort[12];
    float aliasCs[8];
    float aliasCa[8];
    float cosLong[18][36];    // the 36-point IMDCT, by input and output
    float cosShort[6][12];
};
static MpegTables mpeg_tables;

enum : u32 {
    MPEG_HEADER_LIMIT = 38,   // header, CRC and the largest side information
    MPEG_TREE_DEPTH = 24,     // the standard's codes are at most 19 bits
    MPEG_TREE_LEAF = 0xFF,    // value x of an inner node (-1)
    MPEG_LOOKUP_LENGTHS = MPEG_HUFF_TABLES * 256,
    MPEG_MAX_BIG_VALUES = 288,
};

s32 mpeg_initTables(u32* directory, const u8* lookup, const u8* trees, u32 treeBytes, float* power) {
    MpegTables* t = &mpeg_tables;
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < 36; i++) {
        float longWin = (float)sin((i + 0.5) * pi / 36);
        t->window[0][i] = longWin;
        t->window[1][i] = i < 18 ? longWin : i < 24 ? 1.0f : i < 30 ? (float)sin((i - 18 + 0.5) * pi / 12) : 0.0f;
        t->window[2][i] = longWin;
        t->window[3][i] = i < 6 ? 0.0f : i < 12 ? (float)sin((i - 6 + 0.5) * pi / 12) : i < 18 ? 1.0f : longWin;
    }
    for (int i = 0; i < 12; i++) t->windowShort[i] = (float)sin((i + 0.5) * pi / 12);
    for (int i = 0; i < 8; i++) {
        float c = mpeg_aliasC[i];
        float root = sqrtf(1.0f + c * c);
        t->aliasCs[i] = 1.0f / root;
        t->aliasCa[i] = c / root;
    }
    for (int k = 0; k < 18; k++)
        for (int i = 0; i < 36; i++) t->cosLong[k][i] = (float)cos(pi / 72 * (2 * i + 1 + 18) * (2 * k + 1));
    for (int k = 0; k < 6; k++)
        for (int i = 0; i < 12; i++) t->cosShort[k][i] = (float)cos(pi / 24 * (2 * i + 1 + 6) * (2 * k + 1));

    for (u32 i = 1; i < MPEG_HUFF_TABLES; i++) directory[i] += (u32)(uintptr_t)trees;
    t->directory = directory;
    t->lookup = lookup;
    t->trees = trees;
    t->treeBytes = treeBytes;

    t->scaleHalf[0] = 1.0f;
    t->scaleQuarter[0] = 1.0f;
    for (int k = 1; k < 256; k++) {
        t->scaleHalf[k] = t->scaleHalf[k - 1] * 0.70710677f;
        t->scaleQuarter[k] = t->scaleQuarter[k - 1] * 0.25f;
    }

    t->power = power;
    if (power == nullptr) return 0;
    // Newton-like steps on b^3 = i^4 from the previous root; the tolerance
    // grows with i^2 so that single precision always meets it. The step
    // count is bounded for safety: it converges in a few steps.
    power[0] = 0.0f;
    float b = 1.0f;
    for (int i = 1; i < (int)MPEG_POWER_ENTRIES; i++) {
        float i2 = (float)i * (float)i;
        float tolerance = i2 * 1e-6f;
        for (int step = 0; step < 200; step++) {
            float d = (b * b * b - i2 * i2) / (b * b * 2.0f);
            b -= d;
            if (-tolerance <= d && d <= tolerance) break;
        }
        power[i] = b;
    }
    return 1;
}

// ---- Bit access ----

u32 mpeg_getBits(const u8* bytes, u32 bitOffset, s32 n) {
    const u8* p = bytes + (bitOffset >> 3);
    u32 word = (u32)p[0] << 24 | (u32)p[1] << 16 | (u32)p[2] << 8 | p[3];
    return (word << (bitOffset & 7)) >> (32 - n);
}

u32 mpeg_readBits(const u8* bytes, u32* bitPos, s32 n) {
    if (n == 0) return 0;
    u32 v = mpeg_getBits(bytes, *bitPos, n);
    *bitPos += n;
    return v;
}

static s32 mpeg_readByte(MpegDecoder* d, u8* out, s32 offset) {
    s32 n = d->read(out, 1, offset);
    if (n > 0) d->position++;
    return n;
}

static s32 mpeg_fail(MpegDecoder* d, u8 reason) {
    d->stop = reason;
    return 0;
}

// ---- Frame search, header and side information ----

static void mpeg_parseHeader(MpegHeader* h, const u8* bytes) {
    u32 bit = 12;
    h->id = (u8)mpeg_readBits(bytes, &bit, 1);
    h->layer = (u8)mpeg_readBits(bytes, &bit, 2);
    h->protection = (u8)mpeg_readBits(bytes, &bit, 1);
    h->bitrateIndex = (u8)mpeg_readBits(bytes, &bit, 4);
    h->rateIndex = (u8)mpeg_readBits(bytes, &bit, 2);
    h->padding = (u8)mpeg_readBits(bytes, &bit, 1);
    h->privateBit = (u8)mpeg_readBits(bytes, &bit, 1);
    h->mode = (u8)mpeg_readBits(bytes, &bit, 2);
    h->modeExtension = (u8)mpeg_readBits(bytes, &bit, 2);
    h->copyright = (u8)mpeg_readBits(bytes, &bit, 1);
    h->original = (u8)mpeg_readBits(bytes, &bit, 1);
    h->emphasis = (u8)mpeg_readBits(bytes, &bit, 2);
}

static bool mpeg_agrees(const MpegHeader* a, const MpegHeader* b) {
    return a->id == b->id && a->layer == b->layer && a->protection == b->protection &&
           a->rateIndex == b->rateIndex && a->mode == b->mode && a->original == b->original;
}

static void mpeg_readGranuleInfo(MpegDecoder* d, MpegGranuleInfo* g, bool mpeg1) {
    const u8* b = d->headerBytes;
    u32* bit = &d->headerBit;
    g->part23Length = (u16)mpeg_readBits(b, bit, 12);
    g->bigValues = (u16)mpeg_readBits(b, bit, 9);
    g->globalGain = (u16)mpeg_readBits(b, bit, 8);
    g->scalefacCompress = (u16)mpeg_readBits(b, bit, mpeg1 ? 4 : 9);
    g->windowSwitching = (u8)mpeg_readBits(b, bit, 1);
    if (g->windowSwitching) {
        g->blockType = (u8)mpeg_readBits(b, bit, 2);
        g->mixed = (u8)mpeg_readBits(b, bit, 1);
        g->tableSelect[0] = (u8)mpeg_readBits(b, bit, 5);
        g->tableSelect[1] = (u8)mpeg_readBits(b, bit, 5);
        g->tableSelect[2] = 0;
        for (int w = 0; w < 3; w++) g->subblockGain[w] = (u8)mpeg_readBits(b, bit, 3);
        // Fixed regions: the first boundary is the standard's, no third region.
        g->region0Count = g->blockType == 2 && !g->mixed ? 8 : 7;
        g->region1Count = 20 - g->region0Count;
    } else {
        g->blockType = 0;
        g->mixed = 0;
        for (int r = 0; r < 3; r++) g->tableSelect[r] = (u8)mpeg_readBits(b, bit, 5);
        g->subblockGain[0] = g->subblockGain[1] = g->subblockGain[2] = 0;
        g->region0Count = (u8)mpeg_readBits(b, bit, 4);
        g->region1Count = (u8)mpeg_readBits(b, bit, 3);
    }
    g->preflag = mpeg1 ? (u8)mpeg_readBits(b, bit, 1) : 0;
    g->scalefacScale = (u8)mpeg_readBits(b, bit, 1);
    g->count1Table = (u8)mpeg_readBits(b, bit, 1);
}

// Reads the side information after the header (and CRC) bytes at `at`.
static s32 mpeg_readSideInfo(MpegDecoder* d, u32 at) {
    MpegHeader* h = &d->header;
    bool mpeg1 = h->id == 1;
    u32 sideBytes = mpeg1 ? (d->channels == 1 ? 17 : 32) : (d->channels == 1 ? 9 : 17);
    for (u32 i = 0; i < sideBytes; i++)
        if (mpeg_readByte(d, &d->headerBytes[at + i], -1) <= 0) return mpeg_fail(d, MPEG_STOP_END);
    d->headerBit = at * 8;
    const u8* b = d->headerBytes;
    if (mpeg1) {
        d->mainDataBegin = (s32)mpeg_readBits(b, &d->headerBit, 9);
        mpeg_readBits(b, &d->headerBit, d->channels == 1 ? 5 : 3);
        mpeg_readBits(b, &d->headerBit, 4 * d->channels);  // scfsi: one granule is decoded a frame
        for (int gr = 0; gr < 2; gr++)
            for (int ch = 0; ch < d->channels; ch++) {
                MpegGranuleInfo scratch;
                mpeg_readGranuleInfo(d, gr == 0 ? &d->granule[ch] : &scratch, true);
            }
    } else {
        d->mainDataBegin = (s32)mpeg_readBits(b, &d->headerBit, 8);
        mpeg_readBits(b, &d->headerBit, d->channels == 1 ? 1 : 2);
        for (int ch = 0; ch < d->channels; ch++) mpeg_readGranuleInfo(d, &d->granule[ch], false);
    }
    d->sampleRate = mpeg_rates[h->id][h->rateIndex];
    s32 bitrate = mpeg_bitrates[h->id][h->bitrateIndex] * 1000;
    d->frameBytes = bitrate * (mpeg1 ? 144 : 72) / d->sampleRate;
    d->mainDataSize = d->frameBytes + h->padding - (h->protection ? 4 : 6) - (s32)sideBytes;
    // Free format (bitrate index 0) has no size to read by; main data larger
    // than half the reservoir would not fit beside the back-pointer's reach.
    if (d->mainDataSize < 0 || d->mainDataSize > (s32)MPEG_RESERVOIR_BYTES / 2 - 5)
        return mpeg_fail(d, MPEG_STOP_FRAME_SIZE);
    return 1;
}

s32 mpeg_findSync(MpegDecoder* d, s32 position) {
    s32 offset = position;
    for (;;) {
        // A sync pair: 0xFF then 0xFF or 0xF3; any other byte ends the search.
        bool haveFF = false;
        for (;;) {
            u8 c;
            if (mpeg_readByte(d, &c, offset) <= 0) return mpeg_fail(d, MPEG_STOP_END);
            offset = -1;
            if (c != 0xFF && c != 0xF3) return mpeg_fail(d, MPEG_STOP_NO_SYNC);
            if (haveFF) {
                d->headerBytes[1] = c;
                break;
            }
            if (c == 0xFF) {
                haveFF = true;
                d->headerBytes[0] = c;
            }
        }
        if (mpeg_readByte(d, &d->headerBytes[2], -1) <= 0 || mpeg_readByte(d, &d->headerBytes[3], -1) <= 0)
            return mpeg_fail(d, MPEG_STOP_END);
        MpegHeader h;
        mpeg_parseHeader(&h, d->headerBytes);
        if (h.bitrateIndex == 15 || h.rateIndex == 3) continue;
        if (!d->firstSet) {
            d->first = h;
            d->firstSet = 1;
        } else if (!mpeg_agrees(&h, &d->first)) {
            continue;
        }
        d->header = h;
        d->channels = h.mode == 3 ? 1 : 2;
        u32 at = 4;
        if (h.protection == 0) {
            if (mpeg_readByte(d, &d->headerBytes[4], -1) <= 0 || mpeg_readByte(d, &d->headerBytes[5], -1) <= 0)
                return mpeg_fail(d, MPEG_STOP_END);
            at = 6;
        }
        if (h.layer != 1) return mpeg_fail(d, MPEG_STOP_LAYER);
        return mpeg_readSideInfo(d, at);
    }
}

// ---- Main data ----

// Appends the frame's main data to the reservoir; the fill level before.
static s32 mpeg_fillMainData(MpegDecoder* d) {
    s32 size = d->mainDataSize;
    if (d->fill + size > (s32)MPEG_RESERVOIR_BYTES - 5) {
        memmove(d->reservoir, d->reservoir + MPEG_RESERVOIR_BYTES / 2, MPEG_RESERVOIR_BYTES / 2);
        d->fill -= MPEG_RESERVOIR_BYTES / 2;
        d->bitPos -= MPEG_RESERVOIR_BYTES / 2 * 8;
    }
    s32 before = d->fill;
    s32 got = size > 0 ? d->read(d->reservoir + before, size, -1) : 0;
    if (got < 0) got = 0;
    if (got > size) got = size;
    memset(d->reservoir + before + got, 0, (size_t)(size - got));
    d->position += (u32)size;
    d->fill = before + size;
    return before;
}

// ---- Scale factors ----

static void mpeg_scalefactorsLsf(MpegDecoder* d, s32 ch, u32* bit) {
    const MpegGranuleInfo* g = &d->granule[ch];
    MpegChannel* c = &d->channel[ch];
    u32 sfc = g->scalefacCompress;
    u32 slen[4];
    s32 scheme;
    bool intensityRight = ch == 1 && d->header.mode == 1 && (d->header.modeExtension & 1);
    if (!intensityRight) {
        if (sfc < 400) {
            slen[0] = (sfc >> 4) / 5, slen[1] = (sfc >> 4) % 5, slen[2] = (sfc & 15) >> 2, slen[3] = sfc & 3;
            scheme = 0;
        } else if (sfc < 500) {
            sfc -= 400;
            slen[0] = (sfc >> 2) / 5, slen[1] = (sfc >> 2) % 5, slen[2] = sfc & 3, slen[3] = 0;
            scheme = 1;
        } else {
            sfc -= 500;
            slen[0] = sfc / 3, slen[1] = sfc % 3, slen[2] = 0, slen[3] = 0;
            scheme = 2;
        }
    } else {
        u32 isc = sfc >> 1;
        if (isc < 180) {
            slen[0] = isc / 36, slen[1] = isc % 36 / 6, slen[2] = isc % 36 % 6, slen[3] = 0;
            scheme = 3;
        } else if (isc < 244) {
            isc -= 180;
            slen[0] = (isc & 63) >> 4, slen[1] = (isc & 15) >> 2, slen[2] = isc & 3, slen[3] = 0;
            scheme = 4;
        } else {
            isc -= 244;
            slen[0] = isc / 3, slen[1] = isc % 3, slen[2] = 0, slen[3] = 0;
            scheme = 5;
        }
    }
    d->granule[ch].preflag = scheme == 2 ? 1 : 0;
    s32 kind = g->blockType == 2 ? (g->mixed ? 2 : 1) : 0;
    u8 values[54];
    s32 n = 0;
    for (int p = 0; p < 4; p++)
        for (int i = 0; i < mpeg_nrOfSfb[scheme][kind][p]; i++) values[n++] = (u8)mpeg_readBits(d->reservoir, bit, (s32)slen[p]);
    memset(c->scalefacLong, 0, sizeof(c->scalefacLong));
    memset(c->scalefacShort, 0, sizeof(c->scalefacShort));
    s32 k = 0;
    if (kind == 0) {
        for (int sfb = 0; sfb < 21 && k < n; sfb++) c->scalefacLong[sfb] = values[k++];
    } else {
        s32 firstShort = 0;
        if (kind == 2) {
            for (int sfb = 0; sfb < 6; sfb++) c->scalefacLong[sfb] = values[k++];
            firstShort = 3;
        }
        for (int sfb = firstShort; sfb < 12 && k < n; sfb++)
            for (int w = 0; w < 3 && k < n; w++) c->scalefacShort[sfb][w] = values[k++];
    }
}

static void mpeg_scalefactorsMpeg1(MpegDecoder* d, s32 ch, u32* bit) {
    const MpegGranuleInfo* g = &d->granule[ch];
    MpegChannel* c = &d->channel[ch];
    s32 len0 = mpeg_slen[0][g->scalefacCompress], len1 = mpeg_slen[1][g->scalefacCompress];
    memset(c->scalefacLong, 0, sizeof(c->scalefacLong));
    memset(c->scalefacShort, 0, sizeof(c->scalefacShort));
    if (g->blockType == 2) {
        s32 sfb = 0;
        if (g->mixed) {
            for (; sfb < 8; sfb++) c->scalefacLong[sfb] = (u8)mpeg_readBits(d->reservoir, bit, len0);
            sfb = 3;
        }
        for (; sfb < 12; sfb++)
            for (int w = 0; w < 3; w++) c->scalefacShort[sfb][w] = (u8)mpeg_readBits(d->reservoir, bit, sfb < 6 ? len0 : len1);
    } else {
        for (int sfb = 0; sfb < 21; sfb++) c->scalefacLong[sfb] = (u8)mpeg_readBits(d->reservoir, bit, sfb < 11 ? len0 : len1);
    }
}

// ---- Huffman decoding ----

// One code of table t at *bit: its value byte, or -1 for a code that does not
// end inside the tree.
static s32 mpeg_huffmanCode(u32 t, const u8* data, u32* bit) {
    const MpegTables* tb = &mpeg_tables;
    u32 v = mpeg_getBits(data, *bit, 8);
    u32 len = tb->lookup[MPEG_LOOKUP_LENGTHS + t * 256 + v];
    if (len != 0) {
        *bit += len;
        return tb->lookup[t * 256 + v];
    }
    u32 node = tb->directory[t] - (u32)(uintptr_t)tb->trees;
    u32 pos = *bit;
    for (u32 depth = 0; depth <= MPEG_TREE_DEPTH; depth++) {
        if (node > tb->treeBytes - 4) return -1;
        const u8* n = tb->trees + node;
        if (n[2] != MPEG_TREE_LEAF) {
            *bit = pos;
            return n[2] | n[3] << 4;
        }
        u32 b = mpeg_getBits(data, pos, 1);
        pos++;
        node += 4u * n[b];
    }
    return -1;
}

static s32 mpeg_huffmanGranule(MpegDecoder* d, s32 ch, u32 bit, u32 end) {
    const MpegGranuleInfo* g = &d->granule[ch];
    MpegChannel* c = &d->channel[ch];
    const u16* bands = mpeg_bands[(d->header.id ? 3 : 0) + d->header.rateIndex];
    const u8* data = d->reservoir;
    s32 big = g->bigValues * 2;
    s32 r1, r2;
    if (g->windowSwitching) {
        // The standard's fixed first boundary: three short bands for a pure
        // short block, else eight long bands; no third region.
        r1 = g->blockType == 2 && !g->mixed ? 3 * bands[MPEG_SHORT_START + 3] : bands[8];
        r2 = 576;
    } else {
        s32 i1 = g->region0Count + 1, i2 = g->region0Count + g->region1Count + 2;
        r1 = bands[i1 < MPEG_LONG_BANDS ? i1 : MPEG_LONG_BANDS];
        r2 = bands[i2 < MPEG_LONG_BANDS ? i2 : MPEG_LONG_BANDS];
    }
    s32* q = c->quantised;
    s32 i = 0, last = 0;
    for (int region = 0; region < 3; region++) {
        s32 stop = region == 0 ? r1 : region == 1 ? r2 : 576;
        if (stop > big) stop = big;
        u32 t = g->tableSelect[region];
        if (t == 4 || t == 14) return mpeg_fail(d, MPEG_STOP_TABLE);
        u32 linbits = mpeg_linbits[t];
        for (; i < stop; i += 2) {
            s32 x = 0, y = 0;
            if (t != 0) {
                s32 v = mpeg_huffmanCode(t, data, &bit);
                if (v < 0) return mpeg_fail(d, MPEG_STOP_CODE);
                x = v & 15;
                y = v >> 4;
                if (x == 15 && linbits) x += (s32)mpeg_readBits(data, &bit, (s32)linbits);
                if (x && mpeg_readBits(data, &bit, 1)) x = -x;
                if (y == 15 && linbits) y += (s32)mpeg_readBits(data, &bit, (s32)linbits);
                if (y && mpeg_readBits(data, &bit, 1)) y = -y;
                if (bit > end) return mpeg_fail(d, MPEG_STOP_OVERRUN);
            }
            q[i] = x;
            q[i + 1] = y;
            if (x) last = i + 1;
            if (y) last = i + 2;
        }
    }
    // Count1 quadruples until the channel's bits are used up. A quadruple
    // that runs past the end is not kept; one that ends exactly there is.
    u32 t = 32 + g->count1Table;
    while (bit < end && i + 4 <= 576) {
        s32 v = mpeg_huffmanCode(t, data, &bit);
        if (v < 0) return mpeg_fail(d, MPEG_STOP_CODE);
        s32 quad[4];
        for (int k = 0; k < 4; k++) {
            quad[k] = v >> (3 - k) & 1;
            if (quad[k] && mpeg_readBits(data, &bit, 1)) quad[k] = -1;
        }
        if (bit > end) break;
        for (int k = 0; k < 4; k++) {
            q[i + k] = quad[k];
            if (quad[k]) last = i + k + 1;
        }
        i += 4;
    }
    for (; i < 576; i++) q[i] = 0;
    c->nonZero = last;
    return 1;
}

// ---- Requantisation, reordering, alias reduction, IMDCT ----

static void mpeg_requantize(MpegDecoder* d, s32 ch) {
    const MpegTables* tb = &mpeg_tables;
    const MpegGranuleInfo* g = &d->granule[ch];
    MpegChannel* c = &d->channel[ch];
    const u16* bands = mpeg_bands[(d->header.id ? 3 : 0) + d->header.rateIndex];
    const u16* shortBands = bands + MPEG_SHORT_START;
    static const float quarterSteps[4] = {1.0f, 1.18920712f, 1.41421356f, 1.68179283f};
    s32 e = (s32)g->globalGain - 210;
    float gain = ldexpf(quarterSteps[e & 3], e >> 2);
    s32 shift = 1 + g->scalefacScale;
    s32 n = c->nonZero;
    for (int i = 0; i < 576; i++) c->xr[i] = 0.0f;
    s32 longEnd = g->blockType != 2 ? 576 : g->mixed ? 36 : 0;
    // Long bands.
    for (int sfb = 0; sfb < MPEG_LONG_BANDS && bands[sfb] < longEnd && bands[sfb] < n; sfb++) {
        s32 k = shift * (c->scalefacLong[sfb] + g->preflag * mpeg_pretab[sfb]);
        float f = gain * tb->scaleHalf[k & 255];
        s32 stop = bands[sfb + 1] < longEnd ? bands[sfb + 1] : longEnd;
        for (int i = bands[sfb]; i < stop && i < n; i++) {
            s32 v = c->quantised[i];
            float m = tb->power[v < 0 ? -v : v] * f;
            c->xr[i] = v < 0 ? -m : m;
        }
    }
    if (longEnd == 576) return;
    // Short bands, in the stream's order: band, window, frequency.
    for (int sfb = g->mixed ? 3 : 0; sfb < MPEG_SHORT_BANDS; sfb++) {
        s32 width = shortBands[sfb + 1] - shortBands[sfb];
        s32 base = shortBands[sfb] * 3;
        if (base >= n) break;
        for (int w = 0; w < 3; w++) {
            s32 k = shift * c->scalefacShort[sfb][w];
            float f = gain * tb->scaleQuarter[g->subblockGain[w]] * tb->scaleHalf[k & 255];
            for (int j = 0; j < width; j++) {
                s32 i = base + w * width + j;
                if (i >= n) break;
                s32 v = c->quantised[i];
                float m = tb->power[v < 0 ? -v : v] * f;
                c->xr[i] = v < 0 ? -m : m;
            }
        }
    }
}

// Short bands from (band, window, frequency) to (band, frequency, window),
// so that each subband holds 6 frequencies of the 3 windows interleaved.
static void mpeg_reorder(MpegDecoder* d, s32 ch) {
    const MpegGranuleInfo* g = &d->granule[ch];
    if (g->blockType != 2) return;
    MpegChannel* c = &d->channel[ch];
    const u16* shortBands = mpeg_bands[(d->header.id ? 3 : 0) + d->header.rateIndex] + MPEG_SHORT_START;
    float tmp[576];
    for (int sfb = g->mixed ? 3 : 0; sfb < MPEG_SHORT_BANDS; sfb++) {
        s32 width = shortBands[sfb + 1] - shortBands[sfb];
        s32 base = shortBands[sfb] * 3;
        for (int w = 0; w < 3; w++)
            for (int j = 0; j < width; j++) tmp[base + 3 * j + w] = c->xr[base + w * width + j];
        memcpy(&c->xr[base], &tmp[base], sizeof(float) * 3 * width);
    }
}

static void mpeg_antialias(MpegChannel* c, s32 boundaries) {
    const MpegTables* tb = &mpeg_tables;
    for (int sb = 1; sb <= boundaries; sb++) {
        float* x = &c->xr[18 * sb];
        for (int i = 0; i < 8; i++) {
            float lo = x[-1 - i], hi = x[i];
            x[-1 - i] = lo * tb->aliasCs[i] - hi * tb->aliasCa[i];
            x[i] = hi * tb->aliasCs[i] + lo * tb->aliasCa[i];
        }
    }
}

static void mpeg_imdctLong(const float* in, float* overlap, float* out, const float* window) {
    const MpegTables* tb = &mpeg_tables;
    float z[36];
    for (int i = 0; i < 36; i++) z[i] = 0.0f;
    for (int k = 0; k < 18; k++) {
        float v = in[k];
        if (v == 0.0f) continue;
        const float* cs = tb->cosLong[k];
        for (int i = 0; i < 36; i++) z[i] += v * cs[i];
    }
    for (int i = 0; i < 18; i++) {
        out[i] = z[i] * window[i] + overlap[i];
        overlap[i] = z[i + 18] * window[i + 18];
    }
}

static void mpeg_imdctShort(const float* in, float* overlap, float* out) {
    const MpegTables* tb = &mpeg_tables;
    float z[36];
    for (int i = 0; i < 36; i++) z[i] = 0.0f;
    for (int w = 0; w < 3; w++) {
        float y[12];
        for (int i = 0; i < 12; i++) y[i] = 0.0f;
        for (int k = 0; k < 6; k++) {
            float v = in[3 * k + w];
            if (v == 0.0f) continue;
            for (int i = 0; i < 12; i++) y[i] += v * tb->cosShort[k][i];
        }
        for (int i = 0; i < 12; i++) z[6 + 6 * w + i] += y[i] * tb->windowShort[i];
    }
    for (int i = 0; i < 18; i++) {
        out[i] = z[i] + overlap[i];
        overlap[i] = z[i + 18];
    }
}

// The hybrid filterbank of one channel into out[subband][slot].
static void mpeg_hybrid(MpegDecoder* d, s32 ch, float out[32][18]) {
    const MpegGranuleInfo* g = &d->granule[ch];
    MpegChannel* c = &d->channel[ch];
    // A short-block granule transforms every subband (reordering moves
    // values across subbands inside a band); a long one those up to the last
    // non-zero value, and one more: alias reduction spreads the last values
    // into the next subband, which the standard's result includes.
    s32 subbands = 32;
    if (g->blockType == 2) {
        if (g->mixed) mpeg_antialias(c, 1);
    } else {
        subbands = (c->nonZero - 1) / 18 + 1;
        mpeg_antialias(c, subbands < 31 ? subbands : 31);
        if (subbands < 32) subbands++;
    }
    for (int sb = 0; sb < 32; sb++) {
        float* o = out[sb];
        if (sb < subbands) {
            s32 type = g->mixed && sb < 2 ? 0 : g->blockType;
            if (type == 2)
                mpeg_imdctShort(&c->xr[18 * sb], c->overlap[sb], o);
            else
                mpeg_imdctLong(&c->xr[18 * sb], c->overlap[sb], o, mpeg_tables.window[type]);
        } else {
            for (int i = 0; i < 18; i++) {
                o[i] = c->overlap[sb][i];
                c->overlap[sb][i] = 0.0f;
            }
        }
        // Frequency inversion of the odd subbands.
        if (sb & 1)
            for (int i = 1; i < 18; i += 2) o[i] = -o[i];
    }
}

static void mpeg_writeGranule(u8* buffer, s32 ch, float in[32][18]) {
    u8* p = buffer + MPEG_GRANULE_BYTES * (u32)ch;
    const s16 gains[4] = {16, 0, -16, 0};
    memcpy(p, gains, sizeof(gains));
    s16* samples = (s16*)(p + 8);
    for (int t = 0; t < 18; t++)
        for (int sb = 0; sb < 32; sb++) {
            // Rounded to the nearest step: truncation toward zero would
            // take half a step off every sample of every subband, a
            // signal-shaped error that all 32 subbands add up (about -55 dB
            // under speech).
            float x = in[sb][t] + (in[sb][t] < 0.0f ? -0.5f / 2048.0f : 0.5f / 2048.0f);
            u32 bits;
            memcpy(&bits, &x, 4);
            s32 fixed = port_fpu_fix_s32_from_f32_q11((s32)(x * 2048.0f), bits);
            samples[32 * t + sb] = (s16)fixed;
        }
}

// Every channel's values through the filterbank into the granule buffer.
static void mpeg_hybridAll(MpegDecoder* d, u8* buffer) {
    for (int ch = 0; ch < d->channels; ch++) {
        float out[32][18];
        mpeg_reorder(d, ch);
        mpeg_hybrid(d, ch, out);
        mpeg_writeGranule(buffer, ch, out);
    }
}

// The frame's granule into buffer: 1 done, 0 none (the first frame of a
// stream), -1 a broken frame.
static s32 mpeg_decodeFrame(MpegDecoder* d, u8* buffer) {
    s32 before = mpeg_fillMainData(d);
    if (before == 0) return 0;
    s32 start = before - d->mainDataBegin;
    if (start < 0) {
        // The back-pointer reaches before the bytes held (a broken stream):
        // the granule is one of zeros, so the last one's tail still fades
        // out. The buffer cannot be handed on as it is: the synthesis wrote
        // an earlier granule's samples over it, which read as subband
        // samples are noise.
        for (int ch = 0; ch < d->channels; ch++) {
            MpegChannel* c = &d->channel[ch];
            memset(c->xr, 0, sizeof(c->xr));
            c->nonZero = 0;
        }
        mpeg_hybridAll(d, buffer);
        return 1;
    }
    u32 bit = (u32)start * 8;
    u32 dataEnd = (u32)d->fill * 8;
    for (int ch = 0; ch < d->channels; ch++) {
        const MpegGranuleInfo* g = &d->granule[ch];
        u32 end = bit + g->part23Length;
        if (end > dataEnd) return mpeg_fail(d, MPEG_STOP_OVERRUN) - 1;
        if (g->bigValues > MPEG_MAX_BIG_VALUES) return mpeg_fail(d, MPEG_STOP_BIG_VALUES) - 1;
        u32 sfBit = bit;
        if (d->header.id)
            mpeg_scalefactorsMpeg1(d, ch, &sfBit);
        else
            mpeg_scalefactorsLsf(d, ch, &sfBit);
        if (sfBit > end) return mpeg_fail(d, MPEG_STOP_OVERRUN) - 1;
        if (!mpeg_huffmanGranule(d, ch, sfBit, end)) return -1;
        mpeg_requantize(d, ch);
        bit = end;
    }
    d->bitPos = (s32)bit;
    mpeg_hybridAll(d, buffer);
    return 1;
}

MpegDecoder* mpeg_start(u32 context, MpegReadFn read, u32 length) {
    MpegDecoder* d = &mpeg_decoder;
    d->context = context;
    d->read = read;
    d->length = length;
    d->position = 0;
    d->fill = 0;
    d->bitPos = 0;
    d->firstSet = 0;
    d->stop = MPEG_STOP_NONE;
    if (!mpeg_findSync(d, 0)) return nullptr;
    // That search only proved a stream: the first granule's search reads the
    // first frame again, whose data fills the reservoir.
    d->searchFrom = 0;
    d->position = 0;
    d->granuleIndex = 0;
    // Both channels' overlap: a stereo stream after another must not start
    // with the other's tail.
    for (int ch = 0; ch < 2; ch++) memset(d->channel[ch].overlap, 0, sizeof(d->channel[ch].overlap));
    return d;
}

// The text after a copyright frame, up to its zero byte. A longer text is cut
// at 259 bytes plus a zero; the rest is skipped up to its zero byte.
static void mpeg_readText(MpegDecoder* d) {
    s32 n = 0;
    for (;;) {
        u8 c;
        if (mpeg_readByte(d, &c, -1) <= 0) break;
        if (n < (s32)MPEG_TEXT_BYTES - 1) d->textBuffer[n++] = c;
        if (c == 0) break;
    }
    if (n == 0) return;
    if (d->textBuffer[n - 1] != 0) d->textBuffer[n++] = 0;  // cut, or the data ended first
    if (d->text) d->text(nullptr, d->textBuffer, n);
}

s32 mpeg_nextGranule(MpegDecoder* d, u8** out, s32* channels) {
    d->granuleIndex = (u8)((d->granuleIndex + 1) % MPEG_GRANULE_BUFFERS);
    u8* buffer = d->granules[d->granuleIndex];
    s32 from = d->searchFrom;
    d->searchFrom = -1;
    if (!mpeg_findSync(d, from)) return 0;
    s32 r = mpeg_decodeFrame(d, buffer);
    if (r < 0) return 0;
    // The text belongs to the stream whether or not the frame gave samples:
    // the next frame's search starts behind it.
    if (d->header.copyright) mpeg_readText(d);
    if (r == 0) return 0;
    *out = buffer;
    *channels = d->channels;
    return 1;
}
