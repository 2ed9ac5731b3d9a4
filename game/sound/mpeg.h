// The game's MPEG audio Layer III decoder: streamed sound from the ROM,
// frame by frame, up to the hybrid filterbank. Each frame gives one granule
// of 18 time slots x 32 subbands per channel in 16-bit fixed point (2048 =
// 1.0); the audio interpreter's MP3 command does the polyphase synthesis.
//
// Only MPEG-2 low-sampling-frequency Layer III frames without CRC get past
// the frame search (they start 0xFF 0xF3), one granule of 576 samples a
// frame. Channels are decoded independently (no middle/side or intensity
// processing). A frame with the copyright bit set is followed by a short
// text, which goes to the text callback.
#pragma once

#include "port.h"

enum : u32 {
    MPEG_GRANULE_BYTES = 1160,     // 4 gain halfwords, then 18 x 32 subband samples
    MPEG_GRANULE_BUFFERS = 6,
    MPEG_RESERVOIR_BYTES = 8192,
    MPEG_TEXT_BYTES = 260,         // a carried text with its zero byte
    MPEG_HUFF_TABLES = 34,         // 0..31 big values, 32 and 33 the count1 tables A and B
    MPEG_HUFF_DIRECTORY_WORDS = 36,
    MPEG_HUFF_LOOKUP_BYTES = 2 * MPEG_HUFF_TABLES * 256,
    // |value| can reach 15 + 8191 with 13 linbits.
    MPEG_POWER_ENTRIES = 8207,
    MPEG_POWER_BYTES = MPEG_POWER_ENTRIES * 4,
};

// The byte source: copies up to count bytes from offset (or, with -1, from
// where the last read ended); the bytes copied, 0 at the end.
typedef s32 (*MpegReadFn)(void* dst, s32 count, s32 offset);
// Receives a text carried by the stream, n counting its zero byte; the
// first argument is unused.
typedef s32 (*MpegTextFn)(void* unused, const void* data, s32 n);

// Why a stream stopped (the decoder's own record of the refusal).
enum MpegStop : u8 {
    MPEG_STOP_NONE,
    MPEG_STOP_END,            // no more bytes where a frame must begin
    MPEG_STOP_NO_SYNC,        // a byte that cannot start a frame
    MPEG_STOP_LAYER,          // a Layer I or II header
    MPEG_STOP_FRAME_SIZE,     // free format, or main data that cannot fit
    MPEG_STOP_BIG_VALUES,     // more than 288 pairs
    MPEG_STOP_TABLE,          // a Huffman table the standard does not define
    MPEG_STOP_CODE,           // a code that does not end inside the tree
    MPEG_STOP_OVERRUN,        // a channel's bits run past the frame's data
};

// Side information of one channel's granule.
struct MpegGranuleInfo {
    u16 part23Length;
    u16 bigValues;
    u16 globalGain;
    u16 scalefacCompress;
    u8 windowSwitching;
    u8 blockType;
    u8 mixed;
    u8 tableSelect[3];
    u8 subblockGain[3];
    u8 region0Count;
    u8 region1Count;
    u8 preflag;
    u8 scalefacScale;
    u8 count1Table;
};
static_assert(sizeof(MpegGranuleInfo) == 22);

// The header fields of one frame.
struct MpegHeader {
    u8 id;          // 1 MPEG-1, 0 low sampling frequencies
    u8 layer;       // 1 Layer III, 2 Layer II, 3 Layer I
    u8 protection;  // 0: a CRC follows the header
    u8 bitrateIndex;
    u8 rateIndex;
    u8 padding;
    u8 privateBit;
    u8 mode;        // 3 mono
    u8 modeExtension;
    u8 copyright;
    u8 original;
    u8 emphasis;
};

struct MpegChannel {
    u8 scalefacLong[22];
    u8 scalefacShort[13][3];
    u8 pad61[3];
    s32 nonZero;                  // values up to the last non-zero one
    s32 quantised[576];
    float xr[576];
    float overlap[32][18];        // the IMDCT's second halves, per subband
};

struct MpegDecoder {
    MpegReadFn read;
    u32 context;
    MpegTextFn text;
    u32 length;
    u32 position;                 // bytes consumed
    s32 searchFrom;               // where the next frame search starts: an offset, or -1 (where the last read ended)
    u8 headerBytes[44];           // header, CRC, side information, 4 spare bytes for the bit reads
    u32 headerBit;
    u8 firstSet;
    MpegHeader first;
    MpegHeader header;
    u8 channels;
    u8 stop;                      // MpegStop: why the stream ended
    u8 granuleIndex;              // 0..5, the buffer last used
    u8 pad71;
    s32 mainDataBegin;
    s32 frameBytes;
    s32 sampleRate;
    s32 mainDataSize;
    MpegGranuleInfo granule[2];
    s32 fill;                     // reservoir bytes held
    s32 bitPos;
    u8 reservoir[MPEG_RESERVOIR_BYTES + 16];  // spare bytes: a pair's last bits and the 32-bit reads may pass the data
    MpegChannel channel[2];
    // Each buffer holds a granule of both channels, the second 1160 bytes on
    // (a stereo granule in single-channel buffers would spill into the next
    // one and, from the last, out of the record). 8-byte aligned: the
    // interpreter's buffer loads take 8-byte addresses.
    alignas(8) u8 granules[MPEG_GRANULE_BUFFERS][2 * MPEG_GRANULE_BYTES];
    u8 textBuffer[MPEG_TEXT_BYTES];
};

// Builds the IMDCT windows, relocates the Huffman directory onto the tree
// data and computes the power table. 0 when the power table is missing.
s32 mpeg_initTables(u32* directory, const u8* lookup, const u8* trees, u32 treeBytes, float* power);
// Opens a stream: the decoder, or null when no first frame is found.
MpegDecoder* mpeg_start(u32 context, MpegReadFn read, u32 length);
// The next frame's granule: 1 with the buffer and the channel count, 0 when
// the frame gave none or the stream ended (then `stop` says why).
s32 mpeg_nextGranule(MpegDecoder* decoder, u8** out, s32* channels);
// Finds the next frame from a position (or from the current one with -1) and
// reads its header and side information: 1 when ready.
s32 mpeg_findSync(MpegDecoder* decoder, s32 position);
// Big-endian bit reads, most significant bit first, n up to 25.
u32 mpeg_readBits(const u8* bytes, u32* bitPos, s32 n);
u32 mpeg_getBits(const u8* bytes, u32 bitOffset, s32 n);

extern MpegDecoder mpeg_decoder;
