// The MP3 command: the 32-band polyphase synthesis of MPEG audio (matrixing
// and windowing) over one granule of 18 time slots x 32 subband samples that
// the game's decoder left in its RAM; the 576 PCM samples go back over the
// same buffer from its start.
//
// Number formats: subband samples in 16 bits with 2048 = 1.0; the matrixing
// cosines in Q15 (32768 = 1.0) with a 64-bit sum, its results rounded to 16
// bits in the samples' scale; the window in 16 bits scaled so that its peak
// (1.144989014) is 32767; each window product is rounded as (x * w) >> 15
// plus bit 14 of x * w; the 16 products of an output are summed in 32 bits
// (16 x 32767 x 32767 >> 15 cannot overflow) and multiplied in 64 bits by the gain
// word's high half, then clamped. With the game's gain 16 a synthesis result
// of 1.0 comes out at 28618.
//
// The history: 16 rows of the 32 matrixing values that determine the
// standard's 64-value V vector, one row per time slot, at 0x8A0 of the MP3
// work buffer. The command's index picks the row of the granule's first slot
// (row = index / 2); each later slot goes one row down (index - 2 modulo 32),
// so the rows read back as the last 16 slots.
#include <cmath>
#include <cstring>

#include "audio/rsp_hle/alist.h"
#include "audio/rsp_hle/memory.h"

enum : u32 {
    MP3_HISTORY = 0x8A0,
    MP3_GAINS = 0xCE8,
    MP3_INPUT = 0xCF0,
    MP3_OUTPUT = 0xE70,
    MP3_BLOCK_BYTES = 384,  // 6 time slots of 32 samples
    MP3_BLOCKS = 3,
    MP3_SLOTS_PER_BLOCK = 6,
    MP3_ROWS = 16,
    MP3_ROW_BYTES = 64,
};
static_assert(MP3_HISTORY + MP3_ROWS * MP3_ROW_BYTES <= MP3_GAINS);
static_assert(MP3_ROWS * MP3_ROW_BYTES == MP3_HISTORY_BYTES);
static_assert(MP3_OUTPUT + MP3_BLOCK_BYTES <= HLE_MP3_WORK_SIZE);

// The standard's synthesis window D[0..256] in units of 2^-16 (D[256] is its
// peak, 1.144989014); the rest follows from the prototype's symmetry:
// D[512 - i] = D[i] where i is a multiple of 64, -D[i] elsewhere.
static const s32 mp3_windowD[257] = {
    0,      -1,     -1,     -1,     -1,     -1,     -1,     -2,     -2,     -2,     -2,     -3,     -3,
    -4,     -4,     -5,     -5,     -6,     -7,     -7,     -8,     -9,     -10,    -11,    -13,    -14,
    -16,    -17,    -19,    -21,    -24,    -26,    -29,    -31,    -35,    -38,    -41,    -45,    -49,
    -53,    -58,    -63,    -68,    -73,    -79,    -85,    -91,    -97,    -104,   -111,   -117,   -125,
    -132,   -139,   -147,   -154,   -161,   -169,   -176,   -183,   -190,   -196,   -202,   -208,   213,
    218,    222,    225,    227,    228,    228,    227,    224,    221,    215,    208,    200,    189,
    177,    163,    146,    127,    106,    83,     57,     29,     -2,     -36,    -72,    -111,   -153,
    -197,   -244,   -294,   -347,   -401,   -459,   -519,   -581,   -645,   -711,   -779,   -848,   -919,
    -991,   -1064,  -1137,  -1210,  -1283,  -1356,  -1428,  -1498,  -1567,  -1634,  -1698,  -1759,  -1817,
    -1870,  -1919,  -1962,  -2001,  -2032,  -2057,  -2075,  -2085,  -2087,  -2080,  -2063,  2037,   2000,
    1952,   1893,   1822,   1739,   1644,   1535,   1414,   1280,   1131,   970,    794,    605,    402,
    185,    -45,    -288,   -545,   -814,   -1095,  -1388,  -1692,  -2006,  -2330,  -2663,  -3004,  -3351,
    -3705,  -4063,  -4425,  -4788,  -5153,  -5517,  -5879,  -6237,  -6589,  -6935,  -7271,  -7597,  -7910,
    -8209,  -8491,  -8755,  -8998,  -9219,  -9416,  -9585,  -9727,  -9838,  -9916,  -9959,  -9966,  -9935,
    -9863,  -9750,  -9592,  -9389,  -9139,  -8840,  -8492,  -8092,  -7640,  -7134,  6574,   5959,   5288,
    4561,   3776,   2935,   2037,   1082,   70,     -998,   -2122,  -3300,  -4533,  -5818,  -7154,  -8540,
    -9975,  -11455, -12980, -14548, -16155, -17799, -19478, -21189, -22929, -24694, -26482, -28289, -30112,
    -31947, -33791, -35640, -37489, -39336, -41176, -43006, -44821, -46617, -48390, -50137, -51853, -53534,
    -55178, -56778, -58333, -59838, -61289, -62684, -64019, -65290, -66494, -67629, -68692, -69679, -70590,
    -71420, -72169, -72835, -73415, -73908, -74313, -74630, -74856, -74992, 75038,
};

struct Mp3Tables {
    s16 window[512];
    s32 cosine[32][32];  // [m][k] = cos(m (2k + 1) pi / 64) in Q15
};

static const Mp3Tables* mp3_tables() {
    static Mp3Tables tables;
    static bool built = false;
    if (!built) {
        const s64 peak = mp3_windowD[256];
        for (int i = 0; i < 512; i++) {
            s64 d = i <= 256 ? mp3_windowD[i] : (i % 64 == 0 ? 1 : -1) * (s64)mp3_windowD[512 - i];
            // Round half away from zero.
            s64 scaled = d * 32767 * 2;
            tables.window[i] = (s16)((scaled + (scaled < 0 ? -peak : peak)) / (2 * peak));
        }
        for (int m = 0; m < 32; m++)
            for (int k = 0; k < 32; k++)
                tables.cosine[m][k] = (s32)lround(32768.0 * cos(m * (2 * k + 1) * M_PI / 64));
        built = true;
    }
    return &tables;
}

// The matrixing, in place: the 32 subband samples of a slot become the 32
// values A[m] = sum over k of S[k] cos(m (2k + 1) pi / 64), from which the
// standard's V vector is V[i] = A[16 + i] extended by A[64 - m] = -A[m] and
// A[64 + m] = -A[m].
void mp3_synth_butterflies(s32 v[32]) {
    const Mp3Tables* t = mp3_tables();
    s32 in[32];
    memcpy(in, v, sizeof(in));
    for (int m = 0; m < 32; m++) {
        s64 sum = 0;
        for (int k = 0; k < 32; k++) sum += (s64)in[k] * t->cosine[m][k];
        v[m] = (s32)((sum + (1 << 14)) >> 15);
    }
}

// One slot: matrixing into history row `row`, then 32 PCM samples from the
// last 16 rows.
static void mp3_synth_slot(AudioHleState* hle, u32 row, const s16* in, s16* out, s32 gain) {
    const Mp3Tables* t = mp3_tables();
    s32 a[32];
    for (int k = 0; k < 32; k++) a[k] = in[k];
    mp3_synth_butterflies(a);
    s16* history = (s16*)(hle->mp3_buffer + MP3_HISTORY);
    s16* current = history + 32 * row;
    for (int m = 0; m < 32; m++) current[m] = clamp16(a[m]);

    for (int j = 0; j < 32; j++) {
        s64 sum = 0;
        for (int i = 0; i < 8; i++) {
            // An even slot back gives V[j], an odd one V[32 + j].
            const s16* even = history + 32 * ((row + 2 * i) & (MP3_ROWS - 1));
            const s16* odd = history + 32 * ((row + 2 * i + 1) & (MP3_ROWS - 1));
            s32 vEven = j < 16 ? even[16 + j] : j == 16 ? 0 : -even[48 - j];  // A[32] = 0
            s32 vOdd = j <= 15 ? -odd[16 - j] : -odd[j - 16];
            sum += vEven * t->window[64 * i + j];
            sum += vOdd * t->window[64 * i + 32 + j];
        }
        s64 scaled = (sum * gain + (1 << 14)) >> 15;
        out[j] = (s16)(scaled < -32768 ? -32768 : scaled > 32767 ? 32767 : scaled);
    }
}

void mp3_decode_task(AudioHleState* hle, u32 index, u32 address) {
    u8* work = hle->mp3_buffer;
    // The gain words: the first halfword in memory is the high half.
    for (int g = 0; g < 2; g++) {
        u16 halves[2];
        memcpy(halves, dram_ptr(hle, address + 4 * g), 4);
        u32 word = (u32)halves[0] << 16 | halves[1];
        memcpy(work + MP3_GAINS + 4 * g, &word, 4);
    }
    u32 gainA;
    memcpy(&gainA, work + MP3_GAINS, 4);
    s32 gain = (s16)(gainA >> 16);
    u32 t = index & 0x1E;
    for (u32 block = 0; block < MP3_BLOCKS; block++) {
        memcpy(work + MP3_INPUT, dram_ptr(hle, address + 8 + MP3_BLOCK_BYTES * block), MP3_BLOCK_BYTES);
        const s16* in = (const s16*)(work + MP3_INPUT);
        s16* out = (s16*)(work + MP3_OUTPUT);
        for (u32 slot = 0; slot < MP3_SLOTS_PER_BLOCK; slot++) {
            mp3_synth_slot(hle, t >> 1, in + 32 * slot, out + 32 * slot, gain);
            t = (t - 2) & 0x1E;
        }
        memcpy(dram_ptr(hle, address + MP3_BLOCK_BYTES * block), work + MP3_OUTPUT, MP3_BLOCK_BYTES);
    }
}

void mp3_load_history(AudioHleState* hle, u32 address) {
    memcpy(hle->mp3_buffer + MP3_HISTORY, dram_ptr(hle, address), MP3_HISTORY_BYTES);
}

void mp3_store_history(AudioHleState* hle, u32 address) {
    memcpy(dram_ptr(hle, address), hle->mp3_buffer + MP3_HISTORY, MP3_HISTORY_BYTES);
}
