// Assets whose ranges leave them: each converter stops with its kind's
// message before it reads or writes a byte outside the asset (the asset ends
// at an inaccessible page, so a stray access would end the child with a
// signal instead).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <regex>

#include "convert_fixture.h"
#include "port_convert.h"
#include "support/child.h"

namespace {

// Feeds the asset converters images whose offsets, sizes or counts are wrong and checks that each
// stops with the expected message. A row of the table holds the asset's size, a function that
// writes the broken fields, the converter call and the message. The test walks the table twice
// over: the parent starts one child for each row, and the child, told its scenario through the
// environment, builds that row's image, copies it into a guarded asset and converts it. The parent
// then judges the child by its exit status and its error output.
struct FatalCase {
    const char* scenario;
    u32 size;
    void (*build)(AssetImage& m);
    void (*convert)(u8* asset, u32 size);
    const char* message;  // "%p" stands for any address
    const char* setting;  // set in the child, or null
};

// For rows where the size alone must be refused, such as a 48-byte model whose seven pairs need 56
// bytes.
void no_build(AssetImage&) {}

// Ten header words, 40 bytes, zeroed before the three offsets go in. A zero second list or part
// table counts as absent, so a row reaches the check it is after without tripping an earlier one.
void level_header(AssetImage& m, u32 list, u32 second, u32 table) {
    for (u32 i = 0; i < 10; i++) m.w32(4 * i, 0);
    m.w32(0, list);
    m.w32(8, second);
    m.w32(32, table);
}

// Seven offset and size pairs of 8 bytes make a 56-byte header. Six stay 0/0, which the converter
// accepts as empty sections, so just the pair numbered by converted can cause the stop.
void model_pairs(AssetImage& m, int converted, u32 offset, u32 size) {
    for (int i = 0; i < 7; i++) m.pair(i, 0, 0);
    m.pair(converted, offset, size);
}

// Four words, 16 bytes; the frame list follows right behind them. A zero offset leaves that part
// out, which lets a row aim at a single check.
void animation_header(AssetImage& m, u32 scripts, u32 hits, u32 reactions, u32 reactionSize) {
    m.w32(0, scripts);
    m.w32(4, hits);
    m.w32(8, reactions);
    m.w32(12, reactionSize);
}

// The first pair is empty and the second gives a 16-byte block at 16, which begins with one fixup
// entry: an offset and a word. Bit 0x80000000 of the word marks the last entry and the rest is the
// length, so 0x80000010 ends the list with 16 bytes.
void resource_block(AssetImage& m, u32 offset, u32 word) {
    m.pair(0, 0, 0);
    m.pair(1, 16, 16);
    m.w32(16, offset);
    m.w32(20, word);
}

// The size goes unused because this converter takes the number of pairs instead; the bounds it
// checks come from the pairs themselves.
void convert_resource(u8* a, u32) { port_convert_resource_block(a, 2); }

// Offsets and sizes in the messages are hexadecimal, so a 48-byte asset reads as 30, while some
// counts, such as 4097 sounds, are decimal. The lambdas capture nothing, which is what lets them
// be stored as plain function pointers.
const FatalCase kFatalCases[] = {
    {"model-header", 48, no_build, [](u8* a, u32 n) { port_convert_model(a, n); },
     "model %p: 30 bytes, no room for its header"},
    {"model-data-section", 64, [](AssetImage& m) { model_pairs(m, 0, 60, 8); },
     [](u8* a, u32 n) { port_convert_model(a, n); }, "model %p: section 0 at 3C+8 outside its 40 bytes"},
    {"model-records", 64, [](AssetImage& m) { model_pairs(m, 3, 56, 12); },
     [](u8* a, u32 n) { port_convert_model(a, n); }, "model %p: section 3 at 38+C outside its 40 bytes"},
    {"model-second-table", 64, [](AssetImage& m) { model_pairs(m, 5, 56, 16); },
     [](u8* a, u32 n) { port_convert_model(a, n); }, "model %p: section 5 at 38+10 outside its 40 bytes"},
    {"level-model-list", 48, [](AssetImage& m) { level_header(m, 0x80, 0, 0); },
     [](u8* a, u32 n) { port_convert_level_model(a, n); }, "model asset %p: display list at 80 of 30"},
    {"level-model-second", 48, [](AssetImage& m) { level_header(m, 40, 0x40, 0); },
     [](u8* a, u32 n) { port_convert_level_model(a, n); }, "model asset %p: second list at 40 of 30"},
    {"level-model-part-table", 64, [](AssetImage& m) { level_header(m, 40, 0, 56); },
     [](u8* a, u32 n) { port_convert_level_model(a, n); }, "model asset %p: part table at 38 of 40"},
    {"level-model-part", 72,
     [](AssetImage& m) {
         // The part table at 48 lies inside the 72 bytes, so the stop has to come from the part it
         // names.
         level_header(m, 40, 0, 48);
         m.w32(48, 1);
         m.w32(52, 60);  // 8 halfwords at 60 reach 76
         m.w32(56, 8);
         m.w32(60, 0);
     },
     [](u8* a, u32 n) { port_convert_level_model(a, n); }, "model asset %p: part 0 has 8 halfwords at 3C of 48"},
    // A part table among the vertices: its entries are checked while still
    // big-endian, then the vertex pass swaps their halfwords, and read back
    // they would name 0x400 halfwords at 0x5000.
    {"level-model-part-table-in-vertices", 96,
     [](AssetImage& m) {
         level_header(m, 72, 0, 40);
         m.w32(40, 1);
         // 80 + 4 x 2 = 88 fits in 96, so the first check passes. Swapping halfwords turns 00 00
         // 00 50 into 00 00 50 00 and 00 00 00 04 into 00 00 04 00, and only a second check after
         // the vertex pass can notice it.
         m.w32(44, 80);
         m.w32(48, 4);
         m.w32(52, 0);
     },
     [](u8* a, u32 n) { port_convert_level_model(a, n); },
     "model asset %p: part table at 28 changed by the conversion of the vertices or lists (part 0: 400 halfwords at "
     "5000)"},
    {"scene-model-header", 32, no_build, [](u8* a, u32 n) { port_convert_scene_model(a, n); },
     "model asset %p: header outside its 20 bytes"},
    {"attachment-header", 16, no_build, [](u8* a, u32 n) { port_convert_attachment_list(a, n, 3, 0); },
     "attachment model %p: header outside the file"},
    {"attachment-table", 32,
     [](AssetImage& m) {
         // 24 + 16 = 40 passes the end of the 32-byte file.
         m.pair(0, 24, 16);
         m.pair(1, 0, 0);
     },
     [](u8* a, u32 n) { port_convert_attachment_list(a, n, 2, 1); }, "attachment model %p: table outside the file"},
    {"attachment-vertices", 32, [](AssetImage& m) { m.pair(0, 48, 8); },
     [](u8* a, u32 n) { port_convert_attachment_list(a, n, 1, 0); }, "attachment model %p: vertices outside the file"},
    {"effect-header", 16, no_build, [](u8* a, u32 n) { port_convert_effect_model(a, n, 3); },
     "effect model %p: header outside the file"},
    {"effect-vertices", 48,
     [](AssetImage& m) {
         // The first pair fits, 16 + 16 = 32 of 48; the second, 32 + 32 = 64, does not.
         m.pair(0, 16, 16);
         m.pair(1, 32, 32);
     },
     [](u8* a, u32 n) { port_convert_effect_model(a, n, 2); }, "effect model %p: vertices outside the file"},
    {"animation-header", 8, no_build, [](u8* a, u32 n) { port_convert_animation(a, n); },
     "animation header outside the table %p"},
    {"animation-scripts", 32,
     [](AssetImage& m) {
         // From 24 there is room for two words before the asset ends at 32, so the converter has
         // to stop before reading a third.
         animation_header(m, 24, 0, 0, 0);
         m.w32(24, 100);  // no end word before the asset ends
         m.w32(28, 0);
     },
     [](u8* a, u32 n) { port_convert_animation(a, n); }, "animation script list outside the table %p"},
    {"animation-reactions", 32, [](AssetImage& m) { animation_header(m, 0, 0, 16, 24); },
     [](u8* a, u32 n) { port_convert_animation(a, n); }, "animation reactions outside the table %p"},
    {"animation-hits", 32, [](AssetImage& m) { animation_header(m, 0, 32, 0, 0); },
     [](u8* a, u32 n) { port_convert_animation(a, n); }, "animation hits outside the table %p"},
    {"animation-frames", 32,
     [](AssetImage& m) {
         animation_header(m, 0, 0, 0, 0);
         // Frame entries are 8 bytes apart, at 16 and 24. With no 999 to end the list, the next
         // one would start at 32, the first byte outside.
         m.w16(16, 1);
         m.w16(24, 2);  // no entry 999
     },
     [](u8* a, u32 n) { port_convert_animation(a, n); }, "animation frames outside the table %p"},
    {"animation-events", 48,
     [](AssetImage& m) {
         animation_header(m, 0, 0, 0, 0);
         // The event offset counts from the end of the header, so 16 means byte 32. The 999 at 24
         // ends the frame list properly, which leaves the event list as the part that overruns.
         m.w16(16, 1);
         m.w32(20, 16);  // events at 32: one, then the list runs out
         m.w16(24, 999);
         m.f32(32, 1.0f);
     },
     [](u8* a, u32 n) { port_convert_animation(a, n); }, "animation events %p outside the table %p"},
    {"cutscene-header", 16, [](AssetImage& m) { m.pair(0, 48, 8); }, [](u8* a, u32 n) { port_convert_cutscene(a, n); },
     "cutscene header %p outside its file"},
    {"cutscene-element", 64,
     [](AssetImage& m) {
         m.pair(0, 24, 8);
         // Elements are 8 bytes, so four of them fill 32 to 63 and the fifth would start at 64,
         // exactly the file's end.
         m.pair(1, 32, 40);  // five elements from 32 reach 72
         m.pair(2, 32, 8);
         m.w16(24, 1);
         m.w16(26, 0);
         m.w16(28, 0);
     },
     [](u8* a, u32 n) { port_convert_cutscene(a, n); }, "cutscene list element %p outside its file"},
    {"cutscene-entry", 16,
     [](AssetImage& m) {
         // The header sits where entry 1's pair would be. Entry 2's pair would start at 16, the
         // end of the file, so the entry itself cannot be read.
         m.pair(0, 8, 8);  // the header: one list of kind 1, so entry 2 holds kind 2
         m.w16(8, 1);
         m.w16(10, 0);
         m.w16(12, 0);
         m.w16(14, 0);
     },
     [](u8* a, u32 n) { port_convert_cutscene(a, n); }, "cutscene entry 2 outside its file %p"},
    {"cylinders", 24,
     [](AssetImage& m) {
         // Set 0 starts at 16 and has 8 bytes left before the table ends, too few for its 2
         // cylinders.
         m.w32(0, 16);
         m.w16(4, 2);
         m.w32(8, 0);
     },
     [](u8* a, u32 n) { port_convert_cylinders(a, n); }, "cylinder set 0 outside its table"},
    {"spawn-path", 16,
     [](AssetImage& m) {
         m.w32(0, 8);
         m.w32(4, 2);
         m.w32(8, 0);
     },
     [](u8* a, u32 n) { port_convert_spawn_path(a, n, 2); }, "spawn path 0 outside its table %p"},
    {"resource-fixup-list", 32,
     [](AssetImage& m) {
         // Two entries of 8 bytes fill the block's 16 bytes. Neither word has bit 0x80000000, so
         // looking for a third entry would leave the block.
         resource_block(m, 0, 4);
         m.w32(24, 0);
         m.w32(28, 4);  // neither entry is the last
     },
     convert_resource, "resource block %p: fixup list past its 10 bytes"},
    {"resource-range", 32, [](AssetImage& m) { resource_block(m, 8, 0x80000010); }, convert_resource,
     "resource block %p: list 8+10 outside its 10 bytes"},
    {"resource-odd", 32, [](AssetImage& m) { resource_block(m, 3, 0x80000002); }, convert_resource,
     "resource block %p: list 3+2 outside its 10 bytes"},
    {"model-definition", 72, [](AssetImage& m) { m.pair(0, 8, 0x3C); },
     [](u8* a, u32) { port_convert_model_definition(a); }, "model definition %p: 3C bytes, not 0x40"},
    {"level-descriptor", 64, no_build, [](u8* a, u32 n) { port_convert_level_descriptor(a, n, nullptr, 0); },
     "level descriptor %p: 40 bytes, short of its fields"},
    {"instrument", 16, [](AssetImage& m) { m.w16(14, 4097); }, [](u8* a, u32 n) { port_convert_audio_block(a, 1, n); },
     "instrument at %p: 4097 sounds"},
    {"adpcm-book", 48,
     [](AssetImage& m) {
         // A sound at 0 without envelope or key map leads to the wave table at 16, whose word at
         // 32 leads to the book at 40. Each record on the way fits, so the chain reaches the
         // book's size check.
         m.w32(0, 0);
         m.w32(4, 0);
         m.w32(8, 16);
         m.byte(24, 0);
         m.w32(28, 0);
         m.w32(32, 40);
         // A book holds 8 entries for each order and predictor: 8 x 64 x 9 = 4608. The count is
         // refused before any entry is looked for, as the file ends right behind these two words.
         m.w32(40, 64);  // order 64, 9 predictors: 4608 entries
         m.w32(44, 9);
     },
     [](u8* a, u32 n) { port_convert_audio_block(a, 0, n); }, "ADPCM book at %p: 4608 entries"},
    {"audio-records", 16 + 1100 * 4 + 1100 * 16,
     [](AssetImage& m) {
         m.w16(14, 1100);  // 1100 distinct sounds, no envelopes or wave tables
         for (u32 i = 0; i < 1100; i++) {
             // The sounds follow the 16-byte instrument head and its 1100 offsets, so the first is
             // at 16 + 4400 = 4416. Each has its own address; a shared sound would be recorded
             // once and never reach the limit.
             u32 sound = 16 + 1100 * 4 + 16 * i;
             m.w32(16 + 4 * i, sound);
             m.w32(sound, 0);
             m.w32(sound + 4, 0);  // the key map at the block's start
             m.w32(sound + 8, 0);
         }
     },
     [](u8* a, u32 n) { port_convert_audio_block(a, 1, n); }, "audio conversion: more than 1024 records in one bank"},
    // Offsets and counts that leave the bank file, the audio block, the
    // sequence table or the waypoint table.
    {"bank-list", 8, [](AssetImage& m) { m.w16(2, 3); }, [](u8* a, u32 n) { port_convert_sound_bank(a, n); },
     "audio bank list at %p + 4 (C bytes) outside its file of 8 bytes"},
    {"bank-offset", 16,
     [](AssetImage& m) {
         // The list of one offset fits, ending at 8 of 16 bytes, so it is the offset read from it
         // that must be refused.
         m.w16(2, 1);
         m.w32(4, 0x100);
     },
     [](u8* a, u32 n) { port_convert_sound_bank(a, n); }, "audio bank at %p + 100 (8 bytes) outside its file of 10 bytes"},
    {"bank-instruments", 24,
     [](AssetImage& m) {
         // The message counts from the bank at 8: its first 8 bytes plus the 40 bytes of offsets
         // make 48, printed as 30.
         m.w16(2, 1);
         m.w32(4, 8);
         m.w16(8, 9);  // 9 instruments: 40 bytes of offsets from 16
     },
     [](u8* a, u32 n) { port_convert_sound_bank(a, n); },
     "audio bank's instrument list at %p + 8 (30 bytes) outside its file of 18 bytes"},
    {"instrument-sounds", 24, [](AssetImage& m) { m.w16(14, 4); },
     [](u8* a, u32 n) { port_convert_audio_block(a, 1, n); },
     "audio instrument's sound list at %p + 0 (20 bytes) outside its file of 18 bytes"},
    {"sound-offset", 24,
     [](AssetImage& m) {
         // The one-entry list ends at 20 of 24 bytes and passes. The offset stays below 2 GiB even
         // with the sound's 12 bytes added, 0x7FFFFFFC, so this row tests the plain range check;
         // the far rows further down go beyond it.
         m.w16(14, 1);
         m.w32(16, 0x7FFFFFF0);
     },
     [](u8* a, u32 n) { port_convert_audio_block(a, 1, n); },
     "audio sound at %p + 7FFFFFF0 (C bytes) outside its file of 18 bytes"},
    {"wave-table", 24,
     [](AssetImage& m) {
         // A zero envelope offset means none, so the converter goes on to the wave table: 8 + 24 =
         // 32 of 24 bytes.
         m.w32(0, 0);
         m.w32(8, 8);
     }, [](u8* a, u32 n) { port_convert_audio_block(a, 0, n); },
     "audio wave table at %p + 8 (18 bytes) outside its file of 18 bytes"},
    {"envelope", 16,
     [](AssetImage& m) {
         // 12 + 12 = 24 passes the 16-byte end, although the record's start is inside.
         m.w32(0, 12);
         m.w32(8, 0);
     }, [](u8* a, u32 n) { port_convert_audio_block(a, 0, n); },
     "audio envelope at %p + C (C bytes) outside its file of 10 bytes"},
    {"key-map", 16,
     [](AssetImage& m) {
         // A key map takes 6 bytes, so 12 + 6 = 18 is two past the end.
         m.w32(0, 0);
         m.w32(4, 12);
         m.w32(8, 0);
     }, [](u8* a, u32 n) { port_convert_audio_block(a, 0, n); },
     "audio key map at %p + C (6 bytes) outside its file of 10 bytes"},
    // Records off a multiple of 4.
    {"odd-sound", 40,
     [](AssetImage& m) {
         // 22 + 12 = 34 fits in 40 bytes, so the alignment alone causes the stop; 22 is printed as
         // 16.
         m.w16(14, 1);
         m.w32(16, 22);
     },
     [](u8* a, u32 n) { port_convert_audio_block(a, 1, n); },
     "audio sound at %p + 16 does not start on a multiple of 4 bytes"},
    {"odd-envelope", 32,
     [](AssetImage& m) {
         // 13 + 12 = 25 fits in 32 bytes, which again leaves the alignment as the reason.
         m.w32(0, 13);
         m.w32(8, 0);
     }, [](u8* a, u32 n) { port_convert_audio_block(a, 0, n); },
     "audio envelope at %p + D does not start on a multiple of 4 bytes"},
    {"odd-wave-table", 48,
     [](AssetImage& m) {
         // 18 + 24 = 42 of 48 bytes: in range, but two bytes off a multiple of 4.
         m.w32(0, 0);
         m.w32(8, 18);
     }, [](u8* a, u32 n) { port_convert_audio_block(a, 0, n); },
     "audio wave table at %p + 12 does not start on a multiple of 4 bytes"},
    // Offsets of 2 GiB or more: refused before they make a pointer.
    {"far-bank", 16,
     [](AssetImage& m) {
         // 0x90000000 is a multiple of 4, so the range and not the alignment must refuse it. As a
         // signed 32-bit number it would be negative and slip under a signed upper bound.
         m.w16(2, 1);
         m.w32(4, 0x90000000);
     },
     [](u8* a, u32 n) { port_convert_sound_bank(a, n); }, "audio bank at %p + 90000000 (8 bytes) outside its file of 10 bytes"},
    {"far-sound", 24,
     [](AssetImage& m) {
         m.w16(14, 1);
         m.w32(16, 0x90000000);
     },
     [](u8* a, u32 n) { port_convert_audio_block(a, 1, n); },
     "audio sound at %p + 90000000 (C bytes) outside its file of 18 bytes"},
    {"far-envelope", 16,
     [](AssetImage& m) {
         m.w32(0, 0x90000000);
         m.w32(8, 0);
     }, [](u8* a, u32 n) { port_convert_audio_block(a, 0, n); },
     "audio envelope at %p + 90000000 (C bytes) outside its file of 10 bytes"},
    {"far-key-map", 16,
     [](AssetImage& m) {
         m.w32(0, 0);
         // Added to a 32-bit address this can wrap to a lower one: 0x04000000 + 0xFC000040 gives
         // 0x40. Comparing the offset with the size avoids that.
         m.w32(4, 0xFC000040);
         m.w32(8, 0);
     }, [](u8* a, u32 n) { port_convert_audio_block(a, 0, n); },
     "audio key map at %p + FC000040 (6 bytes) outside its file of 10 bytes"},
    {"far-wave-table", 24,
     [](AssetImage& m) {
         m.w32(0, 0);
         m.w32(8, 0x90000000);
     }, [](u8* a, u32 n) { port_convert_audio_block(a, 0, n); },
     "audio wave table at %p + 90000000 (18 bytes) outside its file of 18 bytes"},
    {"sequence-table", 20, [](AssetImage& m) { m.w16(2, 3); },
     [](u8* a, u32 n) { port_convert_sequence_table(a, n); }, "sequence table %p: 3 entries outside its 14 bytes"},
    {"waypoints", 36, [](AssetImage& m) { m.w16(0, 3); }, [](u8* a, u32 n) { port_convert_waypoints(a, n); },
     "waypoint table %p: 3 waypoints outside its 24 bytes"},
    {"table9-checker", 64, [](AssetImage& m) { model_pairs(m, 0, 0, 0); },
     // The first model conversion hands over to the checker, whose first
     // load finds no asset table in a run without a cartridge.
     [](u8* a, u32 n) { port_convert_model(a, n); }, "cartridge read past the end of the ROM: 00AB1960 + 10",
     "PORT_CHECK_TABLE9"},
};

// The message as a pattern: "%p" matches an address, the rest literally.
std::string message_pattern(const char* message) {
    std::string out;
    // The loop ends before the zero byte, which strchr below would otherwise find as the end of
    // its own list.
    for (const char* c = message; *c; c++) {
        if (c[0] == '%' && c[1] == 'p') {
            // The second form is how the C library may print a null pointer.
            out += "(0x[0-9a-f]+|\\(nil\\))";
            // Steps over the "p"; the loop's own step takes the percent sign's place.
            c++;
        } else if (strchr("\\^$.|?*+()[]{}", *c)) {
            // Without the backslash the plus in "3C+8" would mean a repeated C and the message
            // would not match.
            out += '\\';
            out += *c;
        } else {
            out += *c;
        }
    }
    return out;
}

TEST(ConvertFatal, RangesOutsideTheAssetStopWithTheirKindsMessage) {
    // Set only in a child; the parent goes on to the second loop.
    if (const char* scenario = getenv("TAMSEL_SCENARIO")) {
        for (const FatalCase& c : kFatalCases) {
            if (!in_scenario(c.scenario)) continue;
            GuardedAsset asset(c.size);
            AssetImage image(c.size, asset.address(0));
            c.build(image);
            memcpy(asset.base, image.rom.data(), c.size);
            c.convert(asset.base, c.size);
            // Reached only if the converter returned. The child then ends without status 3, and
            // this line shows up in the parent's failure text.
            fprintf(stderr, "converted without a stop: %s\n", scenario);
        }
        // Keeps the child out of the parent's loop, where it would start children of its own.
        return;
    }
    for (const FatalCase& c : kFatalCases) {
        SCOPED_TRACE(c.scenario);
        // Both variables are taken out first so that the caller's environment cannot change a
        // child's result; a row's own setting is added after that.
        std::vector<EnvChange> env = {{"PORT_SOFT_STUBS", "", true}, {"PORT_CHECK_TABLE9", "", true}};
        if (c.setting != nullptr) env.push_back({c.setting, "1"});
        // The name must stay equal to this test's own, since it selects what the child runs.
        ChildResult r = run_scenario("ConvertFatal.RangesOutsideTheAssetStopWithTheirKindsMessage", c.scenario, env);
        // A stray access at the guard page would end the child by a signal, so status 3 tells an
        // orderly stop from that.
        EXPECT_EQ(r.status, 3) << r.err;
        // A space or newline must follow the message, so that a number at its end cannot match the
        // start of a longer one.
        std::regex line("\\[port\\] FATAL: " + message_pattern(c.message) + "[ \n]");
        EXPECT_TRUE(std::regex_search(r.err, line)) << r.err;
    }
}

}  // namespace
