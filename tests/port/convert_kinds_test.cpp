// One hand-made asset per converter: the big-endian ROM bytes go in, the
// native layout must come out, byte for byte. Words that two references
// reach (shared sub-lists, records, vertices) must come out swapped once.
#include <gtest/gtest.h>
#include <unistd.h>

#include "convert_fixture.h"
#include "game/characters/hit.h"
#include "game/characters/reaction.h"
#include "game/characters/spawn.h"
#include "game/levels/level_descriptor.h"
#include "game/levels/placement.h"
#include "port_convert.h"
#include "support/fuzz.h"

namespace {

enum : u32 {
    DL_SYNC = 0xE7000000,
    DL_END = 0xDF000000,
    DL_CALL = 0xDE000000,
    DL_JUMP = 0xDE010000,
    DL_MATRIX = 0xDA380003,
    DL_NORMALS16 = 0xDC08000E,  // move memory, index 14, 16 bytes
    DL_NORMALS8 = 0xDC00000E,   // the same, 8 bytes
};

struct ConvertCase {
    const char* name;
    u32 size;
    void (*build)(AssetImage& m);
    void (*convert)(u8* asset, u32 size);
    void (*check)(const u8* asset);  // optional: fields read through the game's records
};

// ---- Display lists ----

void build_display_list(AssetImage& m) {
    m.command(0, DL_CALL, 64);  // a sub-list, called twice
    m.command(8, DL_CALL, 64);
    m.command(16, DL_MATRIX, 96);      // 64 bytes of matrix
    m.command(24, DL_NORMALS16, 160);  // normals: bytes, only marked
    m.command(32, DL_JUMP, 72);        // a jump ends this list
    m.raw32(40, DL_END);               // never reached
    m.raw32(44, 0);
    m.command(64, DL_END, 0);
    m.command(72, DL_SYNC, 0);
    m.command(80, DL_END, 0);
    m.fields(96, "wwwwwwwwwwwwwwww");
}

void build_nested(AssetImage& m) {
    for (u32 i = 0; i < 10; i++) {
        if (i < 9) {
            m.command(16 * i, DL_CALL, 16 * (i + 1));
            m.command(16 * i + 8, DL_END, 0);
        } else {  // the ninth call is not followed
            m.raw32(16 * i, DL_CALL);
            m.raw32(16 * i + 4, 0);
            m.raw32(16 * i + 8, DL_END);
            m.raw32(16 * i + 12, 0);
        }
    }
}

// A list of 48 calls to itself: walked along every path, eight deep, it
// would take 48^8 walks.
void build_self_calls(AssetImage& m) {
    for (u32 i = 0; i < 48; i++) m.command(8 * i, DL_CALL, 0);
    m.command(8 * 48, DL_END, 0);
}

void convert_display_list(u8* a, u32 size) {
    port_convert_begin(a, size);
    port_convert_display_list(0, 0);
}

// ---- Model files ----

void build_model(AssetImage& m) {
    m.pair(0, 120, 8);   // data section: ends the vertex area
    m.pair(1, 128, 8);   // display-list table
    m.pair(2, 136, 8);   // joint table: not converted here
    m.pair(3, 144, 12);  // 12-byte records
    m.pair(4, 0, 0);
    m.pair(5, 156, 4);  // second display-list table
    m.pair(6, 0, 0);
    m.vertex(56);
    m.vertex(72);
    m.fields(88, "bbbbbbbbbbbbbbbb");  // the list's normals cover this vertex
    m.vertex(104);
    m.fields(120, "ww");
    m.w32(128, 160);
    m.w32(132, 0x06000010);  // a segment address stays as it is
    m.fields(144, "wwhh");
    m.w32(156, 160);  // the same list again
    m.command(160, DL_NORMALS16, 88);
    m.command(168, DL_END, 0);
}

// Normals of 8 bytes over the first half of one vertex, and 16 bytes of
// normals that start inside another vertex and end inside the next: every
// vertex they touch stays bytes.
void build_model_normals(AssetImage& m) {
    m.pair(0, 128, 8);  // data section: ends the vertex area
    m.pair(1, 136, 4);  // display-list table
    for (int i = 2; i < 7; i++) m.pair(i, 0, 0);
    m.fields(56, "bbbbbbbbbbbbbbbb");  // 8 bytes of normals at its start
    m.vertex(72);
    m.fields(88, "bbbbbbbbbbbbbbbb");  // normals from 92 ...
    m.fields(104, "bbbbbbbbbbbbbbbb");  // ... to 108
    m.fields(120, "bbbbbbbb");          // not a whole vertex
    m.fields(128, "ww");
    m.w32(136, 144);
    m.command(144, DL_NORMALS8, 56);
    m.command(152, DL_NORMALS16, 92);
    m.command(160, DL_END, 0);
}

// Level and scene models share the body: vertices, two lists bounded by the
// next header offset, a third region only used as a boundary, a part table.
void build_model_asset_body(AssetImage& m) {
    m.vertex(40);
    m.vertex(56);
    m.fields(72, "wwwwww");  // list: up to the second list at 96
    m.fields(96, "ww");      // second list: up to the third offset at 104
    // 104..111: the third region, not converted
    m.w32(112, 150);  // part 0: first word, halfwords at 152, 2 of them
    m.w32(116, 152);
    m.w32(120, 2);
    m.w32(124, 0);  // the end of the part table, swapped too
    m.fields(128, "ww");
    m.fields(152, "hh");
}

void build_level_model(AssetImage& m) {
    const u32 header[10] = {72, 0x11, 96, 0x22, 104, 0x33, 0x44, 0x55, 112, 0x66};
    for (int i = 0; i < 10; i++) m.w32(4 * i, header[i]);
    build_model_asset_body(m);
}

void build_scene_model(AssetImage& m) {
    const u32 header[10] = {m.addr(72), 0x11, m.addr(96), 0x22, m.addr(104), 0x33, 0x44, 0x55, m.addr(112), 0x66};
    for (int i = 0; i < 10; i++) m.native32(4 * i, header[i]);
    build_model_asset_body(m);
}

// ---- Attachment and effect models ----

void build_attachment_list(AssetImage& m) {
    m.pair(0, 80, 16);  // the display list
    m.pair(1, 96, 8);   // its address ends the vertices only if smaller
    m.vertex(16);
    m.vertex(32);
    m.vertex(48);
    m.vertex(64);
    m.command(80, DL_SYNC, 0);
    m.command(88, DL_END, 0);
}

// Sections out of address order: the vertices end at the lowest one, not at
// the first or the last.
void build_attachment_sections(AssetImage& m) {
    m.pair(0, 96, 16);  // the display list
    m.pair(1, 64, 16);  // the lowest section: the vertices end here
    m.pair(2, 112, 8);
    m.vertex(24);
    m.vertex(40);
    m.fields(56, "bbbbbbbb");  // not a whole vertex
    m.fields(64, "bbbbbbbbbbbbbbbb");
    m.command(96, DL_SYNC, 0);
    m.command(104, DL_END, 0);
    m.fields(112, "bbbbbbbb");
}

void build_attachment_with_table(AssetImage& m) {
    m.pair(0, 72, 12);  // table of lists
    m.pair(1, 84, 4);   // marked only
    m.pair(2, 88, 8);
    m.vertex(24);
    m.fields(40, "bbbbbbbbbbbbbbbb");  // covered by the list's normals
    m.vertex(56);
    m.w32(72, 96);
    m.w32(76, 96);          // the same list twice
    m.w32(80, 0x0A000000);  // a segment address: not followed
    m.command(96, DL_NORMALS16, 40);
    m.command(104, DL_END, 0);
}

// Every entry of the table has its own list.
void build_attachment_with_two_lists(AssetImage& m) {
    m.pair(0, 56, 8);  // table of two lists: the vertices end here
    m.vertex(8);
    m.vertex(24);
    m.vertex(40);
    m.w32(56, 64);
    m.w32(60, 80);
    m.command(64, DL_SYNC, 0);
    m.command(72, DL_END, 0);
    m.command(80, DL_SYNC, 0);
    m.command(88, DL_END, 0);
}

void build_attachment_table(AssetImage& m) {
    m.pair(0, 64, 16);
    m.pair(1, 80, 8);
    m.pair(2, 88, 0x80);  // bit 7 of the size: the last pair
    m.vertex(24);
    m.vertex(40);
    // 56..63: not a whole vertex
    m.command(64, DL_SYNC, 0);
    m.command(72, DL_END, 0);
}

void build_effect_model(AssetImage& m) {
    m.pair(0, 32, 32);  // vertex sets 0 and 1 share the vertex at 48
    m.pair(1, 48, 32);
    m.pair(2, 80, 16);  // list that calls the list of pair 3
    m.pair(3, 96, 8);
    m.vertex(32);
    m.vertex(48);
    m.vertex(64);
    m.command(80, DL_CALL, 96);
    m.command(88, DL_END, 0);
    m.command(96, DL_END, 0);
}

// ---- Fixed-layout records ----

void build_start_points(AssetImage& m) {
    m.fields(m.fields(0, "hhhbbwwwbbbb"), "hhhbbwwwbbbb");
    // 48..55: not a whole record
}

void build_camera_points(AssetImage& m) { m.fields(m.fields(0, "hhhbbbbbbwww"), "hhhbbbbbbwww"); }

void build_level_links(AssetImage& m) { m.fields(m.fields(0, "hhwhhhhhhhh"), "hhwhhhhhhhh"); }

void build_placements(AssetImage& m) {
    m.fields(m.fields(0, "hhhhhhwwbbbbwwwwwww"), "hhhhhhwwbbbbwwwwwww");
    m.w16(52, (u16)-1200);
    m.f32(52 + 16, 90.0f);
    m.byte(52 + 21, 3 << 2 | 2);
    m.w32(52 + 24, 0x12345678);
}

void check_placements(const u8* a) {
    const Placement* p = (const Placement*)a + 1;
    EXPECT_EQ(p->x, -1200);
    EXPECT_EQ(p->yaw, 90.0f);
    EXPECT_EQ(p->kindShape, 3 << 2 | 2);
    EXPECT_EQ(p->valueA, 0x12345678u);
}

void build_spawn_records(AssetImage& m) {
    m.fields(0, "hbbbbhhhbbbbbbbbhbbwbbbbwwbbhhbb");
    m.w16(6, (u16)-300);
    m.byte(13, 42);
    m.w32(24, 0x00204000);
    m.f32(36, 0.7f);
    m.w16(44, 1);
}

void check_spawn_records(const u8* a) {
    const CharacterSpawnRecord* r = (const CharacterSpawnRecord*)a;
    EXPECT_EQ(r->x, -300);
    EXPECT_EQ(r->scriptId, 42);
    EXPECT_EQ(r->spawnFlags, 0x00204000u);
    EXPECT_EQ(r->scaleY, 0.7f);
    EXPECT_EQ(r->drawDistance, 1);
}

void build_scene_records(AssetImage& m) { m.fields(0, "hhhhhhwwwwbbbbwwwbbhhbbbbbbwbbhhbb"); }

void build_records16(AssetImage& m) { m.fields(m.fields(0, "bbbbwww"), "bbbbwww"); }

void build_words24(AssetImage& m) { m.fields(0, "wwwwww"); }

void build_message_record(AssetImage& m) { m.fields(0, "hhhhhhhhhhhh"); }

void build_model_definition(AssetImage& m) {
    m.pair(0, 16, 64);
    m.native32(8, 0);  // the expression table's pair: not this converter's
    m.native32(12, 0);
    m.fields(16, "hhbbhbbbbbbhhbbhbbbbhhhhhhbbbbhbbbbbbbbwbbbbbbh");
}

const char* const kDescriptor = "hhbbbbbbbbbbbbbbbbbbhhhhhbbbbbbbbbbbbhhhhhhbbhhhhbbbbbbbbbb";

void build_level_descriptor(AssetImage& m) {
    m.fields(0, kDescriptor);
    m.fields(76, "hhh");  // the second block
    m.w16(0x3E, (u16)-5);
}

void check_level_descriptor(const u8* a) {
    const LevelDescriptor* d = (const LevelDescriptor*)a;
    EXPECT_EQ(d->envValueC, -5);
}

void build_character_type_data(AssetImage& m) {
    m.pair(0, 16, 76);
    m.pair(1, 96, 6);
    m.fields(16, kDescriptor);
    m.byte(16 + 0x12, 3);  // three halfwords in the second block
    m.fields(96, "hhh");
}

void build_character_type_data_alone(AssetImage& m) {
    m.pair(0, 16, 76);
    m.pair(1, 0, 0);  // no second block
    m.fields(16, kDescriptor);
}

void build_waypoints(AssetImage& m) {
    m.w16(0, 2);
    m.w16(2, 9);
    m.fields(4, "hhhbbbbbbbbbb");
    m.fields(20, "hhhbbbbbbbbbb");
    // 36..51: a third node beyond the count stays
}

void build_halfwords(AssetImage& m) { m.fields(0, "hhhbb"); }  // length 7: the odd byte stays

void build_cylinders(AssetImage& m) {
    m.w32(0, 16);  // set 0: two cylinders at 16, id 5
    m.w16(4, 2);
    m.w16(6, 5);
    m.w32(8, 0);  // the end of the table
    m.fields(12, "hh");
    m.fields(16, "hhhhhhhhhh");
}

void build_spawn_path(AssetImage& m) {
    m.w32(0, 32);  // two entries name one path: swapped once
    m.w32(4, 2);
    m.w32(8, 32);
    m.w32(12, 2);
    m.w32(16, 0);
    m.w32(20, 9);
    // 24..31: a fourth entry beyond the count
    m.fields(32, "hhhhhhhh");
}

void build_resource_block(AssetImage& m) {
    m.native32(0, 0xDEAD0000);  // the first pair is skipped
    m.native32(4, 0x100);
    m.pair(1, 24, 32);
    m.pair(2, 0, 0);
    m.w32(24, 16);  // one range: 4 bytes at 16, and the last (bit 31)
    m.w32(28, 0x80000004);
    m.fields(40, "hh");
}

// ---- Audio ----

void build_sound_bank(AssetImage& m) {
    m.w16(0, 0x4231);  // revision
    m.w16(2, 1);       // one bank
    m.w32(4, 8);
    m.w16(8, 2);  // bank: two instruments, rate, percussion, two instruments
    m.w32(12, 22050);
    m.w32(16, 32);
    m.w32(20, 56);
    m.w32(24, 88);
    // percussion: one sound
    m.w16(44, 200);
    m.w16(46, 1);
    m.w32(48, 120);
    // first instrument: the percussion's sound and a second one
    m.w16(68, 200);
    m.w16(70, 2);
    m.w32(72, 120);
    m.w32(76, 136);
    // the second instrument is not converted by the bank
    m.raw16(100, 200);
    m.raw16(102, 1);
    m.raw32(104, 152);
    // sounds: envelope, key map, wave table; the envelope is shared
    m.w32(120, 168);
    m.w32(124, 184);
    m.w32(128, 192);
    m.w32(136, 168);
    m.w32(140, 0);
    m.w32(144, 216);
    m.fields(168, "www");
    // wave tables: ADPCM with loop and book, raw with loop
    m.fields(192, "ww");
    m.byte(200, 0);
    m.w32(204, 240);
    m.w32(208, 284);
    m.fields(212, "w");
    m.fields(216, "ww");
    m.byte(224, 1);
    m.w32(228, 308);
    m.fields(232, "ww");
    m.fields(240, "wwwhhhhhhhhhhhhhhhh");
    m.w32(284, 1);  // book: order 1, one predictor: 8 halfwords
    m.w32(288, 1);
    m.fields(292, "hhhhhhhh");
    m.fields(308, "www");
}

void build_audio_instrument(AssetImage& m) {
    m.w16(12, 100);
    m.w16(14, 2);
    m.w32(16, 24);  // one sound, named twice
    m.w32(20, 24);
    m.w32(24, 40);
    m.w32(28, 0);
    m.w32(32, 0);
    m.fields(40, "www");
}

void build_audio_sound(AssetImage& m) {
    m.w32(0, 0);
    m.w32(4, 0);
    m.w32(8, 16);
    m.fields(16, "ww");
    m.byte(24, 1);
    m.w32(28, 40);
    m.fields(32, "ww");
    m.fields(40, "www");
}

void build_sequence_table(AssetImage& m) {
    m.w16(0, 1);
    m.w16(2, 2);
    m.fields(4, "wwww");
}

void build_sequence_header(AssetImage& m) { m.fields(0, "wwwwwwwwwwwwwwwww"); }

// ---- Behaviour blocks ----

const char* const kHitRecord = "bbbbwbbbbhbbbbbbwwwbbbbhbb";
const char* const kReactionRecord = "bbbbwbbhbbhbbhbbbb";

void build_animation(AssetImage& m) {
    m.w32(0, 48);   // script list
    m.w32(4, 64);   // hit table: ends at the reaction table
    m.w32(8, 144);  // reaction table, 48 bytes
    m.w32(12, 48);
    // animation table: two entries share one event list; the 999 entry's word is not followed
    m.w16(16, 5);
    m.w16(18, 1);
    m.w32(20, 184);
    m.w16(24, 6);
    m.w16(26, 0);
    m.w32(28, 184);
    m.w16(32, 7);
    m.w16(34, 0);
    m.w32(36, 0);
    m.w16(40, 999);
    m.w16(42, 0);
    m.w32(44, 0x1000);
    // script list: the script starts at 16 + 176 = 192, which ends the hit table's room
    m.w32(48, 176);
    m.w32(56, 0);
    m.fields(64, kHitRecord);
    m.fields(104, kHitRecord);
    m.w16(104 + 36, 0x2080);
    m.fields(144, kReactionRecord);
    m.fields(168, kReactionRecord);
    m.w32(168 + 4, 0xFF0102E2);
    // events at 16 + 184 = 200
    m.f32(200, 2.5f);
    m.w32(208, 0x11223344);
    m.f32(212, 999.0f);
    m.w32(220, 0);
}

void check_animation(const u8* a) {
    EXPECT_EQ(((const HitRecord*)(a + 64))[1].flags, 0x2080);
    EXPECT_EQ(((const ReactionRecord*)(a + 144))[1].soundWord, 0xFF0102E2u);
}

// ---- Cutscenes ----

void build_cutscene(AssetImage& m) {
    m.pair(0, 40, 8);   // header: one list of each kind
    m.pair(1, 48, 16);  // kind 1: two elements
    m.pair(2, 64, 8);   // kind 2: A = 1 element
    m.pair(3, 72, 16);  // kind 3: two elements
    m.pair(4, 48, 8);   // kind 4: the kind-1 list's first element again
    m.w16(40, 1);
    m.w16(42, 1);
    m.w16(44, 1);
    m.w16(46, 0);
    m.fields(48, "hhhhhhhh");
    m.fields(64, "hbbhh");
    m.fields(72, "wbbhwbbh");
}

// Only a list of kind 4, whose element is its own.
void build_cutscene_kind4(AssetImage& m) {
    m.pair(0, 16, 8);
    m.pair(1, 24, 8);
    m.w16(16, 0);
    m.w16(18, 0);
    m.w16(20, 1);
    m.w16(22, 0);
    m.fields(24, "bbhbbh");
}

const ConvertCase kCases[] = {
    {"display list: shared sub-list, matrix, normals, jump", 176, build_display_list, convert_display_list},
    {"display list: nine deep", 160, build_nested, convert_display_list},
    {"display list: 48 calls to itself", 392, build_self_calls, convert_display_list},
    {"model", 176, build_model, [](u8* a, u32 n) { port_convert_model(a, n); }},
    {"model: normals of 8 bytes and normals across two vertices", 168, build_model_normals,
     [](u8* a, u32 n) { port_convert_model(a, n); }},
    {"level model", 160, build_level_model, [](u8* a, u32 n) { port_convert_level_model(a, n); }},
    {"scene model", 160, build_scene_model, [](u8* a, u32 n) { port_convert_scene_model(a, n); }},
    {"attachment list", 104, build_attachment_list, [](u8* a, u32 n) { port_convert_attachment_list(a, n, 2, 0); }},
    {"attachment list: sections out of address order", 120, build_attachment_sections,
     [](u8* a, u32 n) { port_convert_attachment_list(a, n, 3, 0); }},
    {"attachment list with a table", 112, build_attachment_with_table,
     [](u8* a, u32 n) { port_convert_attachment_list(a, n, 3, 1); }},
    {"attachment list with a table of two lists", 96, build_attachment_with_two_lists,
     [](u8* a, u32 n) { port_convert_attachment_list(a, n, 1, 1); }},
    {"attachment table", 96, build_attachment_table, [](u8* a, u32 n) { port_convert_attachment_table(a, n); }},
    {"effect model", 104, build_effect_model, [](u8* a, u32 n) { port_convert_effect_model(a, n, 4); }},
    {"start points", 56, build_start_points, [](u8* a, u32 n) { port_convert_start_points(a, n); }},
    {"camera start points", 48, build_camera_points, [](u8* a, u32 n) { port_convert_player_records24(a, n); }},
    {"level links", 48, build_level_links, [](u8* a, u32 n) { port_convert_level_list(a, n); }},
    {"placements", 112, build_placements, [](u8* a, u32 n) { port_convert_placements(a, n); }, check_placements},
    {"spawn records", 48, build_spawn_records, [](u8* a, u32 n) { port_convert_level_setup_records48(a, n); },
     check_spawn_records},
    {"scene records", 72, build_scene_records, [](u8* a, u32 n) { port_convert_scene_records68(a, n); }},
    {"effect records", 40, build_records16, [](u8* a, u32 n) { port_convert_records16(a, n); }},
    {"look-at points", 32, build_words24, [](u8* a, u32 n) { port_convert_words24(a, n); }},
    {"task header", 32, build_message_record, [](u8* a, u32) { port_convert_message_record(a); }},
    {"model definition", 80, build_model_definition, [](u8* a, u32) { port_convert_model_definition(a); }},
    {"level descriptor", 88, build_level_descriptor,
     [](u8* a, u32) { port_convert_level_descriptor(a, 76, a + 76, 3); }, check_level_descriptor},
    {"level descriptor through its table", 104, build_character_type_data,
     [](u8* a, u32) { port_convert_character_type_data(a, 1); }},
    {"level descriptor through its table, no second block", 96, build_character_type_data_alone,
     [](u8* a, u32) { port_convert_character_type_data(a, 1); }},
    {"waypoints", 56, build_waypoints, [](u8* a, u32 n) { port_convert_waypoints(a, n); }},
    {"halfwords", 8, build_halfwords, [](u8* a, u32) { port_convert_halfwords(a, 7); }},
    {"sound emitters", 8, build_halfwords, [](u8* a, u32) { port_convert_sound_emitters(a, 7); }},
    {"cylinder sets", 40, build_cylinders, [](u8* a, u32 n) { port_convert_cylinders(a, n); }},
    {"spawn paths", 48, build_spawn_path, [](u8* a, u32 n) { port_convert_spawn_path(a, n, 3); }},
    {"resource blocks", 56, build_resource_block, [](u8* a, u32) { port_convert_resource_block(a, 3); }},
    {"sound bank", 320, build_sound_bank, [](u8* a, u32 n) { port_convert_sound_bank(a, n); }},
    {"audio block: instrument", 56, build_audio_instrument, [](u8* a, u32 n) { port_convert_audio_block(a, 1, n); }},
    {"audio block: sound", 56, build_audio_sound, [](u8* a, u32 n) { port_convert_audio_block(a, 0, n); }},
    {"sequence table", 24, build_sequence_table, [](u8* a, u32 n) { port_convert_sequence_table(a, n); }},
    {"sequence header", 72, build_sequence_header, [](u8* a, u32) { port_convert_sequence_header(a); }},
    {"behaviour block", 224, build_animation, [](u8* a, u32 n) { port_convert_animation(a, n); }, check_animation},
    {"cutscene", 88, build_cutscene, [](u8* a, u32 n) { port_convert_cutscene(a, n); }},
    {"cutscene: a list of kind 4", 32, build_cutscene_kind4, [](u8* a, u32 n) { port_convert_cutscene(a, n); }},
};

TEST(ConvertKinds, EachKindTurnsItsBigEndianRecordsNative) {
    alarm(120);  // a conversion that does not end stops the test program here
    for (const ConvertCase& c : kCases) {
        SCOPED_TRACE(c.name);
        GuardedAsset asset(c.size);
        AssetImage image(c.size, asset.address(0));
        c.build(image);
        memcpy(asset.base, image.rom.data(), c.size);
        c.convert(asset.base, c.size);
        long at = first_difference(asset.base, image.want);
        EXPECT_EQ(at, -1) << "got  " << hex_around(asset.base, c.size, at) << "\nwant "
                          << hex_around(image.want.data(), c.size, at);
        if (c.check != nullptr) c.check(asset.base);
    }
    alarm(0);
}

// A list named past the file converts nothing and ends at the file's end,
// whatever its offset (the converter tests check its pointer arithmetic: an
// offset of 2 GiB or more would make a pointer past the address space).
TEST(ConvertKinds, AListThatStartsPastTheFileConvertsNothing) {
    for (u32 offset : {64u, 0x1000u, 0x90000000u, 0xFFFFFFF8u}) {
        SCOPED_TRACE(offset);
        GuardedAsset asset(64);
        memset(asset.base, 0x11, 64);
        port_convert_begin(asset.base, 64);
        EXPECT_EQ(port_convert_display_list(offset, 0), asset.base + 64);
        for (u32 i = 0; i < 64; i++) ASSERT_EQ(asset.base[i], 0x11) << i;
    }
}

// Mutated copies of each kind's asset, converted in fenced buffers: a
// converter may refuse an asset with a fatal stop, never read or write
// outside it or run on without end. Converters given no size keep theirs.
// Those that follow (address, size) pairs take what the loader made of the
// ROM's table, not the ROM's bytes, so they are not fed here.
const ConvertCase* fuzz_case;

void fuzz_convert(const std::vector<u8>& input) {
    GuardedAsset asset((u32)input.size());
    if (!input.empty()) memcpy(asset.base, input.data(), input.size());
    fuzz_case->convert(asset.base, (u32)input.size());
}

void fuzz_convert_fixed(const std::vector<u8>& input) {
    std::vector<u8> fixed = input;
    fixed.resize(fuzz_case->size);
    fuzz_convert(fixed);
}

TEST(ConvertKinds, DISABLED_FuzzMutatedAssets) {
    static const char* const unsized[] = {"task header", "model definition", "level descriptor", "character type",
                                          "halfwords",   "sound emitters",   "resource blocks",  "sequence header"};
    static const char* const pairs[] = {"model definition", "level descriptor through", "resource blocks"};
    size_t findings = 0;
    for (const ConvertCase& c : kCases) {
        bool skip = false;
        for (const char* p : pairs) skip = skip || strncmp(c.name, p, strlen(p)) == 0;
        if (skip) continue;
        fuzz_case = &c;
        GuardedAsset asset(c.size);
        AssetImage image(c.size, asset.address(0));
        c.build(image);
        bool sized = true;
        for (const char* u : unsized)
            if (strncmp(c.name, u, strlen(u)) == 0) sized = false;
        findings += fuzz_run(c.name, {image.rom}, sized ? fuzz_convert : fuzz_convert_fixed,
                             fuzz_ends_normally_or_fatal, 4 * c.size + 64)
                        .size();
    }
    EXPECT_EQ(findings, 0u);
}

}  // namespace
