// Synthetic cartridges for tests: a 64 MB sparse image file in any of the
// three byte orders, with the header's first word and image name, and room for
// whatever content a test places at ROM offsets (the game-data stream that the
// word at 0x42450 points to, the asset directory, textures, sound). Offsets
// and data are given in the ROM's own big-endian order; the builder stores
// them in the file's byte order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

enum CartOrder { CART_Z64 = 0, CART_V64 = 1, CART_N64 = 2 };

enum : uint32_t {
    CART_SIZE = 0x4000000,
    CART_NAME_OFFSET = 0x20,
    CART_GAME_DATA_WORD = 0x42450,  // holds the game-data stream's offset from here
};

struct Cartridge {
    std::string path;
    CartOrder order;
    int fd;
};

// Creates (or replaces) the image: 64 MB of zeros but for the first word
// 0x80371240 and the 10-byte image name at 0x20 (shorter names are padded
// with spaces). False when the file cannot be made.
bool cart_create(Cartridge* cart, const std::string& path, CartOrder order,
                 const char* name = "TAMSEL QMZ");
// Writes big-endian ROM bytes at a ROM offset; the range must lie inside the image.
void cart_write(Cartridge* cart, uint32_t offset, const void* data, size_t len);
void cart_write_word(Cartridge* cart, uint32_t offset, uint32_t value);
void cart_close(Cartridge* cart);

// The game's packed form of data: a big-endian word holding the unpacked size
// (4-byte header) and a raw DEFLATE stream made by zlib at the given level and
// window bits (8..15); with short_header the 2-byte header 0x11 0x72 instead.
// strategy is zlib's (Z_DEFAULT_STRATEGY, Z_FIXED, ...), level 0 gives stored blocks.
std::vector<uint8_t> cart_pack(const void* data, size_t len, int level = 6, int window_bits = 15,
                               int strategy = 0, bool short_header = false);

// Places a packed game-data stream at a ROM offset and points the word at
// 0x42450 to it. The stream's first word is its size, or size_word when given
// (bit 31 set, or a size that the stream does not have).
void cart_put_game_data(Cartridge* cart, uint32_t offset, const void* data, size_t len);
void cart_put_game_data(Cartridge* cart, uint32_t offset, const void* data, size_t len, uint32_t size_word);

// The game's initial data as the boot's unpacking reads it: the ROM ranges
// that it copies straight (0x29000-0x2E000, around the game's first
// variables, and 0x1A2700-0x1A3400, around the port's debug font), with
// ROM byte o = cart_rom_pattern(o), and a game-data stream of stream_size
// bytes at stream_offset whose unpacked byte i is cart_stream_pattern(i).
// Neighbouring bytes of both patterns nearly always differ, so a swap shows.
uint8_t cart_rom_pattern(uint32_t offset);
uint8_t cart_stream_pattern(uint32_t index);
std::vector<uint8_t> cart_stream_bytes(size_t size);
enum : uint32_t {
    CART_INITIAL_STREAM_SIZE = 0x26000,  // enough for every row that the game copies from it
};
void cart_put_initial_data(Cartridge* cart, uint32_t stream_offset, size_t stream_size = CART_INITIAL_STREAM_SIZE);
void cart_put_initial_data(Cartridge* cart, uint32_t stream_offset, size_t stream_size, uint32_t size_word);

// ---- The asset directory and the textures ----
//
// A directory is an array of 8-byte big-endian entries {offset of the data
// from the directory, size and flags}: bit 31 marks the last entry of a table
// loaded as a whole, packing 1 (bits 28-30) a packed asset, bits 0-27 the
// size (0: no asset). A packed asset is cart_pack's form: its unpacked size
// as a big-endian word, then the DEFLATE stream.
enum : uint32_t {
    CART_ASSET_ROOT = 0xAB1950,
    CART_TEXTURE_BASE = 0x1A37E0,
    CART_ENTRY_LAST = 0x80000000,
    CART_ENTRY_PACKED = 0x10000000,
};
struct CartDirEntry {
    uint32_t offset;
    uint32_t sizeFlags;
};
void cart_put_dir(Cartridge* cart, uint32_t dir, const std::vector<CartDirEntry>& entries);
// Writes an asset's bytes at a ROM address, in the game's packed form when
// `packed`, and returns the entry that names it from the directory at `dir`.
CartDirEntry cart_put_asset(Cartridge* cart, uint32_t dir, uint32_t at, const std::vector<uint8_t>& data,
                            bool packed = false);
// Maps a closed image file privately and writably (a test may change its
// bytes without touching the file) and removes the file; null on failure.
uint8_t* cart_map_image(const std::string& path);
// The builder's level cartridge (cart_put_level_assets), written under a
// folder named for `tag` and this process, then mapped as cart_map_image does.
uint8_t* cart_builder_level_image(const std::string& tag);
// The same with another scene block in place of the builder's own.
uint8_t* cart_builder_level_image(const std::string& tag, const std::vector<uint8_t>& scene_block);

// The sample asset tree that cart_put_sample_assets writes, by index path
// from the root (0xAB1950):
//   0       a plain asset of 37 bytes (plain) at an odd ROM offset
//   1       a packed asset of 4096 bytes (packed) whose stream ends in a copy
//           that reaches its last byte
//   2       a directory that does not start on a 16-byte boundary:
//   2 0       no asset (size 0)
//   2 1       a table of 4 entries, the third marked last: entry 0 the
//             8 bytes "TAMSELWO" at table offset 32, entry 1 offset -1 and
//             size 4, entry 2 offset 40 and size 0, entry 3 the 2 bytes "XY"
//   2 2       a directory: 2 2 0 a packed asset of 300 bytes (nestedPacked),
//             2 2 1 a plain asset of 16 bytes (nestedPlain)
//   2 3       a packed table of 2 entries (the second marked last): "ABCDEFGH"
//             at offset 16 and "IJKL" at offset 24
//   2 4       a packed asset of two 24-byte start-point records (startPoints,
//             big-endian: halfwords at 0, 2, 4, words at 8, 12, 16)
//   3       no asset
//   4       a packed asset whose header says 1,000,000 bytes
//   5       a packed asset of 2048 bytes whose stream is corrupt
//   6       a plain asset of 0x0FFFFFFF bytes (more than the ROM)
//   7       a plain asset of 0x1000 bytes that starts 0x100 bytes before the
//           end of the ROM
//   8, 9    zero bytes after the root's entries (no asset)
struct CartSampleAssets {
    std::vector<uint8_t> plain, packed, nestedPacked, nestedPlain, startPoints;
    uint32_t plainAddress, packedAddress, dir2, dir22, nearEndAddress;
};
const CartSampleAssets& cart_sample_assets();
void cart_put_sample_assets(Cartridge* cart);

// The sample textures from 0x1A37E0 on, back to back, each a 4-byte header
// (its unpacked size in bytes 2 and 3) and a DEFLATE stream: id 0 2048 bytes
// (its stream ends in a copy that reaches its last byte; one byte of padding
// after it, so that id 1 starts at an odd offset), id 1 512 bytes, id 2 none
// (packed size 0), id 3 1024 bytes, id 4 a corrupt stream whose header says
// 256 bytes, id 5 4096 bytes. contents[id] is empty for ids 2 and 4.
struct CartSampleTextures {
    std::vector<uint16_t> packedSizes;
    std::vector<std::vector<uint8_t>> contents;
};
const CartSampleTextures& cart_sample_textures();
void cart_put_sample_textures(Cartridge* cart);

// Every texture of the game from 0x1A37E0 on, back to back as the game packs
// them (a 4-byte header with the unpacked size in bytes 2 and 3, then the
// DEFLATE stream, nothing between them): texture 0 is 128 bytes in one stored
// block, the 137 packed bytes the game's table gives it; texture
// CART_ALL_TEXTURE_DRAWN is a 16 x 16 RGBA16 image, red in its left half and
// blue in its right; every other one is about `typical` bytes (a few more or
// less by id) of 16-bit texels, a gradient with noise in their two lowest
// bits (about 63% of its size once packed), packed at zlib's level 6.
enum : uint32_t {
    CART_ALL_TEXTURES = 7762,
    CART_ALL_TEXTURE_DRAWN = 5000,
    CART_ALL_TEXTURE_RED = 0xF801,   // RGBA16 texels of the drawn texture
    CART_ALL_TEXTURE_BLUE = 0x003F,
};
std::vector<uint8_t> cart_all_texture_bytes(uint32_t id, uint32_t typical = 96);
// The packed images, texture by texture.
std::vector<std::vector<uint8_t>> cart_all_textures(uint32_t typical = 96);
// Writes the images one after the other from 0x1A37E0; returns the offset
// after the last.
uint32_t cart_put_all_textures(Cartridge* cart, const std::vector<std::vector<uint8_t>>& images);

// ---- The sound bank ----
//
// The sound assets 2/23: 0 a "B1" bank file of one bank whose instrument 1
// is a record reference (instrument 0 the effect sounds, below); 1 the instrument record: one
// sound over all keys (base key 60) with a held envelope and an ADPCM wave
// table whose loop plays a 32-sample square wave for ever; 2 its samples;
// 3 the sequence table: songs 1 .. CART_SONGS - 1 all name one sequence
// (after the table in the same asset) that holds program 1 and, in a loop
// for ever, one note after another. cart_put_sound writes them from *at on
// (advancing it) with their directory at `dir` and returns the entry that
// names that directory from the directory at dir2.
// The bank's instrument 0 (in the bank file) holds the effect sounds:
// CART_EFFECT_SOUND (sound id 2) is a sound record appended to asset 1 that
// plays the square wave an octave above the song's note, rising in
// CART_EFFECT_ATTACK_US and fading to nothing over CART_EFFECT_DECAY_US.
enum : uint32_t {
    CART_EFFECT_SOUNDS = 1,
    CART_EFFECT_SOUND = 2,
    CART_EFFECT_ATTACK_US = 10000,
    CART_EFFECT_DECAY_US = 400000,
};
enum : uint32_t {
    CART_SONGS = 72,
    CART_LEVEL_SONG = 8,             // the song that map 0's descriptor names
    CART_LEVEL_SONG_VOLUME = 24000,  // its base volume there
    CART_LEVEL_EMITTERS = 16,        // the sound emitters it makes room for
    CART_LEVEL_JOINTS = 64,          // the joint matrices a frame's pool holds
};
CartDirEntry cart_put_sound(Cartridge* cart, uint32_t dir2, uint32_t dir, uint32_t* at);

// ---- A level's scene block and props ----
//
// cart_put_level_assets writes its own root (not combinable with the sample
// tree) at 0xAB1950:
//   2 3 0     a model table: the sample scene block (header pairs with sizes)
//   2 4 0     map 0's scene table: entry 0 the sample scene block, entries
//             1 and 2 empty, entry 3 the ledge block (cart_ledge_block)
//   2 21 0    map 0's descriptor table (as cart_put_level writes it, and
//             naming CART_LEVEL_SONG at CART_LEVEL_SONG_VOLUME, mode 1,
//             with room for CART_LEVEL_EMITTERS sound emitters and
//             joint-matrix pools of CART_LEVEL_JOINTS matrices)
//   2 23      the sound bank (cart_put_sound)
//   2 13 0    the environment texture set CART_ENV_SET (cart_environment_set)
//   2 25 0    map 0's waypoints (cart_level_waypoints)
//   3 12 0 5  map 0's placements (cart_level_placements)
//   3 12 0 4  map 0's level links (cart_level_links)
//   3 12 0 6  map 0's start points (cart_start_points)
//   3 12 0 8  map 0's camera start points (cart_camera_start_points)
//   11 0      map 0's placements: three 68-byte records
//   12 0 2    map 0's shared placements: two records
// The scene block (CART_SCENE_BLOCK_SIZE bytes, offsets from the block):
// header {list 104, second 144, third 160, records 168}; four vertices at
// 40 (x = 10 i, y = -20 i, z = 30 i); the list: vertex load of 4 from
// segment 1 offset 0, a matrix move-memory (index 14) of 16 bytes at offset
// 144, two triangles, the end command; the record table {192, 196, 2} then
// a 0 word.
// The placements: level set {scene block 0, model 0 with own vertices,
// model 0}, none with an id; shared set {model 0 without id, scene block 0
// with id 1}. Every prop kind is 3, positions (100 i, 200, -300), scales 1.
enum : uint32_t {
    CART_SCENE_BLOCK_SIZE = 200,
    CART_SCENE_LIST = 104,
    CART_SCENE_SECOND = 144,
    CART_SCENE_THIRD = 160,
    CART_SCENE_RECORDS = 168,
    CART_SCENE_VERTICES = 4,
    CART_PLACEMENT_SIZE = 68,
};
std::vector<uint8_t> cart_scene_block();
// CART_CAMERA_POINTS 24-byte records, big-endian: record i has x = 10 + i,
// y = -20 - i, z = 30 + i, bytes 6..11 = 0xB0 + 16 i + offset, and the words
// at 12, 16, 20 = 0x01020304 x (k + 1) + i for k = 0, 1, 2.
enum : uint32_t { CART_CAMERA_POINTS = 2 };
std::vector<uint8_t> cart_camera_start_points();
// Map 0's start points (3/12/0/6): CART_START_POINTS 24-byte records,
// big-endian. Point 0 stands at (CART_START_X, Y, Z) with heading byte
// CART_START_HEADING and look angle 0, its view point 100 units off in x and
// y, value byte 7, and redirects to point 1; point 1 stands 500 units
// further in x (value byte 8, behaviour value -2, no redirect).
enum : uint32_t { CART_START_POINTS = 2, CART_START_HEADING = 64 };
enum : int16_t { CART_START_X = 150, CART_START_Y = 0, CART_START_Z = -250 };
std::vector<uint8_t> cart_start_points();
// The ledge block, map 0's scene block 3: the level's collision set 1, which
// is never drawn. Two floors that face up: the ledge, a rectangle at
// y = CART_LEDGE_Y around the player's start point (CART_START_X, CART_START_Z)
// whose near edge lies CART_LEDGE_NEAR_EDGE units from it in +z and whose
// other edges lie CART_LEDGE_FAR_EDGE units from it, and the low floor, a
// square of half-size CART_LEDGE_FLOOR_HALF around the origin at
// y = CART_LEDGE_FLOOR_Y, so that walking off the ledge falls
// CART_LEDGE_Y - CART_LEDGE_FLOOR_Y (more than 1800.1) units. Eight
// vertices at 40, then the list: a vertex load of 8, four triangles, the end.
enum : int16_t {
    CART_LEDGE_Y = 0,
    CART_LEDGE_NEAR_EDGE = 500,
    CART_LEDGE_FAR_EDGE = 3000,
    CART_LEDGE_MIN_X = CART_START_X - CART_LEDGE_FAR_EDGE,
    CART_LEDGE_MAX_X = CART_START_X + CART_LEDGE_FAR_EDGE,
    CART_LEDGE_MIN_Z = CART_START_Z - CART_LEDGE_FAR_EDGE,
    CART_LEDGE_MAX_Z = CART_START_Z + CART_LEDGE_NEAR_EDGE,
    CART_LEDGE_FLOOR_Y = -2000,
    CART_LEDGE_FLOOR_HALF = 8000,
};
enum : uint32_t { CART_LEDGE_VERTICES = 8, CART_LEDGE_LIST = 40 + 16 * CART_LEDGE_VERTICES };
std::vector<uint8_t> cart_ledge_block();
// Map 0's level links (3/12/0/4): one 24-byte record, big-endian: first
// word 1, two codes CART_LINK_CODE_A and CART_LINK_CODE_B, value CART_LINK_VALUE.
enum : uint32_t { CART_LINK_CODE_A = 0x2001, CART_LINK_CODE_B = 0x3004, CART_LINK_VALUE = 0x12345678 };
std::vector<uint8_t> cart_level_links();
std::vector<uint8_t> cart_placement(int16_t x, int16_t y, int16_t z, uint32_t model_word, uint32_t model,
                                    uint32_t kind, uint8_t id, uint8_t flags);
void cart_put_level_assets(Cartridge* cart);
// The proportional font's glyph records in the ROM range the game reads them
// from (both level builders write them): CART_FONT_GLYPHS records, each glyph
// CART_GLYPH_WIDTH x CART_GLYPH_HEIGHT with offsets CART_GLYPH_X and
// CART_GLYPH_Y, solid intensity 15 behind its blank left column; the rest of
// the range stays zero.
enum : uint32_t {
    CART_FONT_START = 0x40F10,
    CART_FONT_END = 0x42450,
    CART_FONT_GLYPHS = 95,
    CART_GLYPH_WIDTH = 6,
    CART_GLYPH_HEIGHT = 8,
    CART_GLYPH_X = 1,
    CART_GLYPH_Y = 2,
};
std::vector<uint8_t> cart_font_glyphs();
void cart_put_font(Cartridge* cart);
// Directory 2 lies at CART_LEVEL_DIR2 from the root, with room for entry 25.
enum : uint32_t { CART_LEVEL_DIR2 = 0x400, CART_LEVEL_DIR2_ENTRIES = 26 };

// A 52-byte placement record (a zone), big-endian.
struct CartZonePlacement {
    int16_t x = 0, y = 0, z = 0, sizeA = 0, sizeB = 0, sizeC = 0;
    float pitch = 0.0f, yaw = 0.0f;
    uint8_t state = 0, kind = 0, shape = 0, flags = 0, subKind = 0;
    uint32_t valueA = 0, valueB = 0, valueC = 0;
};
enum : uint32_t { CART_ZONE_RECORD_SIZE = 52 };
std::vector<uint8_t> cart_zone_placement(const CartZonePlacement& z);
// Map 0's placements: 0 a player zone (kind 0), a cylinder around the
// level's character; 1 a liquid box (kind 6, sub-kind 1) turned by
// CART_LIQUID_YAW degrees, away from it; far from both, the placements that
// the level load spawns and hands to their kind handlers: 2 a kind-15 point,
// 3 a kind-24 point, 4 a tremor zone (kind 3 sub-kind 9, a cylinder of
// CART_MADE_RADIUS) and 5 an area spawner of type 0 (kind 3 sub-kind 4).
enum : int16_t {
    CART_START_ZONE_X = 0,
    CART_START_ZONE_Y = -100,
    CART_START_ZONE_Z = -400,
    CART_START_ZONE_RADIUS = 400,
    CART_START_ZONE_HEIGHT = 600,
    CART_LIQUID_X = 1200,
    CART_LIQUID_Y = -150,
    CART_LIQUID_Z = -400,
    CART_LIQUID_HALF_WIDTH = 200,
    CART_LIQUID_HEIGHT = 100,
    CART_LIQUID_HALF_DEPTH = 150,
};
enum : uint32_t { CART_LEVEL_PLACEMENTS = 6 };
enum : int16_t {
    CART_MADE_X = -5000,
    CART_MADE_Z = 5000,
    CART_MADE_RADIUS = 100,
    CART_MADE_HEIGHT = 100,
};
constexpr float CART_LIQUID_YAW = 30.0f;
std::vector<uint8_t> cart_level_placements();
// A waypoint node and a waypoint asset: a count field (any value, to make a
// damaged asset), a second count (the node count), then the nodes.
struct CartWaypoint {
    int16_t x = 0, y = 0, z = 0;
    uint8_t band = 0, id = 0, tag = 0;
    uint8_t links[5] = {255, 255, 255, 255, 255};
};
std::vector<uint8_t> cart_waypoint_asset(const std::vector<CartWaypoint>& nodes, int16_t count_field);
// Map 0's waypoints: a square of CART_LEVEL_WAYPOINTS nodes at y 0 around
// the level's character (corners (-300, -700), (300, -700), (300, -100),
// (-300, -100)), ids 10 + i, each linked to its two neighbours.
enum : uint32_t { CART_LEVEL_WAYPOINTS = 4 };
std::vector<CartWaypoint> cart_level_waypoint_nodes();
std::vector<uint8_t> cart_level_waypoints();
// The same with another scene block in map 0's scene table (the model table
// keeps the sample block); the table then holds that block alone, without
// the ledge block.
void cart_put_level_assets(Cartridge* cart, const std::vector<uint8_t>& scene_block);
// One 12-byte animation event as the ROM holds it (big-endian): its frame,
// the event code (it runs character action 171 + code) and the argument word.
struct CartAnimEvent {
    float frame;
    uint8_t code;
    uint32_t argument;
};
// The same with the builder's character's animation running these events.
void cart_put_level_assets(Cartridge* cart, const std::vector<CartAnimEvent>& character_events);
// A hit record's bytes that a strike reads (the rest stay 0): its reaction
// code, how far ahead of the attacker (x 4 units) the strike lands, the
// strike's radius (x 4 units) and the damage (bits 0..3).
struct CartHitRecord {
    uint8_t reactionCode = 1, reach = 0, strikeRadius = 0, damage = 0;
};

// With playerCharacter, player 0's own fixed record (CART_PLAYER_RECORD) is
// enabled: the player's Character of class CART_PLAYER_CLASS and kind
// CART_CHARACTER_KIND (health 3, the kind's mesh), put at the start point by
// the player's set-up; the cast's character then takes slot 1.
enum : uint32_t { CART_PLAYER_RECORD = 0, CART_PLAYER_CLASS = 1 };
// A point light of the level: its place, its intensity (its reach grows with
// it), its 0xRRGGBB colour and whether it starts switched on.
struct CartPointLight {
    int16_t x = 0, y = 0, z = 0;
    uint8_t intensity = 0;
    uint32_t colour = 0;
    bool on = true;
};
enum : uint8_t { CART_LIGHT_GROUP = 0x02 };
struct CartLevelOptions {
    bool playerCharacter = false;
    bool ledge = false;  // map 0's ledge block after the scene block
    bool walker = false;  // the walker of cart_put_level_assets_with_walker
    std::vector<CartAnimEvent> events;  // run by the builder's character's animation
    // Placement records (cart_zone_placement) after map 0's own.
    std::vector<uint8_t> extraPlacements;
    // Map 0's cutscenes in the cutscene directory (root entry 6: one entry a
    // map, then the map's files by number); none when empty.
    std::vector<std::vector<uint8_t>> cutscenes;
    // Map 0's sky kind in place of CART_LEVEL_SKY_KIND (0 the plain fill of
    // the level's clear colour, 1 stars, 3 the clear fill); -1 keeps it.
    int skyKind = -1;
    // Map 0's visibility stream all one bits: every node hidden from every
    // leaf, so no view draws any of scene set 0.
    bool sceneHidden = false;
    // With the ledge: a swing door and a pressure plate on it in the player's
    // way (cart_door_block, cart_plate_block as scene blocks 4 and 5, their
    // placements after map 0's three props).
    bool doorAndPlate = false;
    // The builder's kind gets a head (cart_head_joint_table: CART_HEAD_JOINTS
    // joints, the neck CART_NECK_JOINT and the head CART_HEAD_JOINT above the
    // root, kind data byte 38 the head joint and byte 41 hook set 1, the neck
    // and head turn), the cast's character sight range CART_HEAD_SIGHT and
    // its joints built even when unseen; map 0 gets one look-at point
    // (3/12/0/3) at (CART_LOOKAT_X, Y, Z) with radius CART_LOOKAT_RADIUS.
    bool headTurner = false;
    // With headTurner: the weapon hand, joint CART_HAND_JOINT, sits
    // CART_HAND_HEIGHT above the root (in place of at it), so that a muzzle
    // placed below the hand in its frame lies at the box's middle height.
    bool armedHand = false;
    // The builder's kind gets silhouette lists (its model's entry 5: one list,
    // the box's own) and the cast's character casts a projected shadow
    // (spawn draw flag 0x10). Without headTurner the kind's joints are
    // cart_shadow_joint_table's.
    bool silhouette = false;
    // With walker: the walker's script (id CART_WALKER_SCRIPT) in place of
    // cart_walker_script when not empty.
    std::vector<uint8_t> walkerScript;
    // With walker: the walker record's heading byte (the high byte of its
    // 16-bit heading; 0 faces along +x), its turn rate byte (0: it never
    // turns) and path point 1 moved by this much along z from CART_WALKER_Z.
    uint8_t walkerHeading = 0, walkerTurnRate = 0;
    int16_t walkerPoint1DeltaZ = 0;
    // The builder character's animation tips joint 1 about its z axis in
    // place of its x axis.
    bool tipSideways = false;
    // Without the ledge: a square prop with vertex buffers of its own facing
    // the drawn room's camera (cart_wobble_prop_block as scene block 4, its
    // placement after map 0's three props), whose texture coordinates wobble
    // (kind CART_WOBBLE_KIND, parameter CART_WOBBLE_PARAM). Its list loads
    // the 16 x 16 RGBA16 texture at wobblePropTexels in the game's RAM (the
    // drawn room's, at its block address + cart_drawn_texels_offset()).
    bool wobbleProp = false;
    uint32_t wobblePropTexels = 0;
    // Map 0's level effect hook (descriptor byte 0x0B); 0 none.
    uint8_t effectHook = 0;
    // Nonzero: map 0's first prop (the one drawn from scene block 0) is a
    // texture scroll (prop kind 53, always updated) with this parameter
    // word: S rate in bits 24..31, T rate in bits 16..23, the texture in
    // bits 0..14 (0: the first texture of the list).
    uint32_t scrollParam = 0;
    // Map 0's descriptor's near (0x00) and far (0x02) distances of the view
    // projection; both 0 (a projection without depth range) when not set.
    uint16_t viewNear = 0, viewFar = 0;
    // Table 9 of directory 2 holds particle model 4's file (2/9/194,
    // cart_particle_model): a magenta cube.
    bool particleModels = false;
    // Table 9 of directory 2 holds the HUD's health-piece model (2/9/184,
    // cart_hud_piece_model): a yellow cube.
    bool hudPieceModel = false;
    // The cast's character record is disabled: the level has no character
    // of its own (the kind's assets stay as they are).
    bool noCastCharacter = false;
    // Nonzero: an ambient placement (kind 10) at the start point that offers
    // the level this 0xRRGGBB ambient colour in place of its default white.
    uint32_t ambientColour = 0;
    // Point lights (kind-9 placements of light group CART_LIGHT_GROUP, no
    // preset), after the ambient placement.
    std::vector<CartPointLight> pointLights;
    // Map 0's per-level set-up row (descriptor byte 0x0A); 0 none.
    uint8_t setupRow = 0;
    // Map CART_SECOND_MAP is a second level made of map 0's assets (scene,
    // props, start points, waypoints, visibility), with a descriptor of its
    // own that names no set-up row and map 0's own placements without
    // extraPlacements: a level-exit zone (cart_level_exit_zone) leads there.
    bool secondMap = false;
    // Without the ledge and the wobbling prop: a pool (cart_pool_block as
    // scene block 4, its placement after map 0's three props): a water
    // surface, a square of half-size CART_POOL_HALF facing up, CART_POOL_DEPTH
    // above the room's ground around the player's start point (prop kind 3,
    // shown, collision mode 2: a liquid, id CART_POOL_ID).
    bool pool = false;
    // With castPlaced the cast's character stands at (castX, castY, castZ) in
    // place of (CART_CHARACTER_X, Y, Z).
    bool castPlaced = false;
    int16_t castX = 0, castY = 0, castZ = 0;
    // The builder's kind can raise and swing the hand weapon (action codes 12
    // and 22): its animation table runs to entry CART_SWING_ANIMATION, every
    // entry playing the kind's one animation; entry CART_SWING_RAISE ends by
    // playing the next entry (end hook CART_END_HOOK_NEXT), entry
    // CART_SWING_ANIMATION runs swingEvents, and hit record 0 is swingHit.
    // The kind's body, which strikes meet, is then CART_SWING_BODY_RADIUS
    // wide and CART_SWING_BODY_HEIGHT high.
    bool swingAnimations = false;
    std::vector<CartAnimEvent> swingEvents;
    CartHitRecord swingHit;
    // Nonzero: the cast's character is of this class in place of
    // CART_CHARACTER_CLASS (whose handler keeps it guarded from hits).
    uint8_t castClass = 0;
};
enum : uint16_t { CART_SWING_RAISE = 118, CART_SWING_ANIMATION = 519, CART_END_HOOK_NEXT = 8 };
enum : int16_t { CART_SWING_BODY_RADIUS = 40, CART_SWING_BODY_HEIGHT = 100 };
enum : int16_t { CART_POOL_HALF = 900, CART_POOL_DEPTH = 300 };
enum : uint8_t { CART_POOL_ID = 202 };
std::vector<uint8_t> cart_pool_block();
enum : uint8_t { CART_SECOND_MAP = 1 };
// A level-exit zone (kind 8, a cylinder) around the player's start point that
// sends a player to start point `start` of `map`.
std::vector<uint8_t> cart_level_exit_zone(uint8_t map, uint32_t start);
// With either, the level's descriptor gives a joint-matrix budget of
// CART_LEVEL_JOINT_BUDGET matrices a frame.
enum : uint32_t { CART_LEVEL_JOINT_BUDGET = 128 };
enum : uint32_t {
    CART_HEAD_JOINTS = 13,
    CART_NECK_JOINT = 7,
    CART_HEAD_JOINT = 12,
    CART_HEAD_SIGHT = 100,
    CART_HAND_JOINT = 9,
};
constexpr float CART_NECK_HEIGHT = 70.0f, CART_HEAD_HEIGHT = 80.0f, CART_HAND_HEIGHT = 160.0f;
enum : int16_t { CART_LOOKAT_X = -200, CART_LOOKAT_Y = 80, CART_LOOKAT_Z = -100, CART_LOOKAT_RADIUS = 1000 };
// The head kind's joint records: joint 0 the root (pose entry 0), joint 1 the
// box's top (entry 1), joints 2 to 12 on the root without pose entries, the
// neck and the head raised by their heights (and the hand by `handHeight`).
std::vector<uint8_t> cart_head_joint_table(float handHeight = 0.0f);
// A particle model file: one entry (its display list, marked last), eight
// vertices of a cube of half-size CART_PARTICLE_HALF in CART_PARTICLE_COLOUR,
// and a list that takes the render mode from segment 8's first entry, clears
// lighting, shades with the vertex colours and draws the twelve triangles.
enum : uint32_t { CART_PARTICLE_HALF = 40, CART_PARTICLE_COLOUR = 0xFF00FF, CART_PARTICLE_FILE = 194 };
std::vector<uint8_t> cart_particle_model();
// The HUD's health-piece model file: the particle model's cube with half-size
// CART_HUD_PIECE_HALF in CART_HUD_PIECE_COLOUR.
enum : uint32_t { CART_HUD_PIECE_HALF = 50, CART_HUD_PIECE_COLOUR = 0xFFFF00, CART_HUD_PIECE_FILE = 184 };
std::vector<uint8_t> cart_hud_piece_model();
// The shadow kind's joint records: joint 0 the root (pose entry 0), joint 1
// the box's top (entry 1), both at the root's origin; joints 2 and 3 on the
// root without pose entries at (CART_SHADOW_HALF, 0, CART_SHADOW_HALF) and
// (-CART_SHADOW_HALF, CART_SHADOW_HEIGHT, -CART_SHADOW_HALF), so that the
// posed skeleton spans the box.
enum : int16_t { CART_SHADOW_HALF = 50, CART_SHADOW_HEIGHT = 100 };
std::vector<uint8_t> cart_shadow_joint_table();
// Map 0's look-at points asset: one 24-byte record of six big-endian floats.
std::vector<uint8_t> cart_lookat_points();
void cart_put_level_assets(Cartridge* cart, const std::vector<uint8_t>& scene_block, const CartLevelOptions& options);

// The door and the plate of CartLevelOptions::doorAndPlate. Walking -z from
// the start point (CART_START_X, CART_LEDGE_Y, CART_START_Z), the player's
// character first steps onto the plate, a square of half-size
// CART_PLATE_HALF whose top lies CART_PLATE_TOP above the ledge, centred at
// (CART_START_X, CART_PLATE_Z) (kind 72, parameter 0: any step presses it;
// the ledge under it is the nearer floor, so the character jumps onto it),
// then walks into the door: a panel CART_DOOR_WIDTH wide and
// CART_DOOR_HEIGHT high facing +z, hinged at (CART_DOOR_X, CART_LEDGE_Y,
// CART_DOOR_Z) and reaching +x across the path (kind 80, open angle
// CART_DOOR_ANGLE, sound row 0, no door group, no colour slot). Both are
// shown and solid (collision byte 1), always updated (flags byte 4) and
// carry the ids CART_DOOR_ID and CART_PLATE_ID. The builder's character kind
// then has a collision radius CART_DOOR_WALKER_RADIUS and height
// CART_DOOR_WALKER_HEIGHT, so that its walls sweep meets the door.
enum : int16_t {
    CART_PLATE_Z = -500,
    CART_PLATE_HALF = 100,
    CART_PLATE_TOP = 10,
    CART_DOOR_X = 50,
    CART_DOOR_Z = -900,
    CART_DOOR_WIDTH = 200,
    CART_DOOR_HEIGHT = 200,
    CART_DOOR_ANGLE = 90,
    CART_DOOR_WALKER_RADIUS = 30,
    CART_DOOR_WALKER_HEIGHT = 60,
};
enum : uint8_t { CART_DOOR_ID = 200, CART_PLATE_ID = 201, CART_DOOR_KIND = 80, CART_PLATE_KIND = 72 };
enum : uint32_t { CART_SCROLL_PROP_KIND = 53 };  // CartLevelOptions::scrollParam
std::vector<uint8_t> cart_door_block();
std::vector<uint8_t> cart_plate_block();

// The wobbling prop of CartLevelOptions::wobbleProp: a square of side
// 2 x CART_WOBBLE_HALF at (CART_WOBBLE_X, CART_WOBBLE_Y, CART_WOBBLE_Z),
// CART_WOBBLE_DISTANCE from the room's camera straight ahead of it and facing
// it; its corners (bottom left, bottom right, top right, top left as the
// camera sees them) carry s, t (0, 1024), (1024, 1024), (1024, 0), (0, 0):
// the texture twice across each way. Parameter: s amplitude 256 (8 texels),
// t amplitude 0, speed 128. Shown, no collision, always updated, its own
// vertex buffers, id CART_WOBBLE_ID. The list: the texture load, one vertex
// load through segment 1, two triangles.
enum : int16_t {
    CART_WOBBLE_HALF = 120,
    CART_WOBBLE_DISTANCE = 400,
    CART_WOBBLE_X = -283,   // -400 / sqrt 2
    CART_WOBBLE_Y = 40,
    CART_WOBBLE_Z = -283,
    CART_WOBBLE_ST = 1024,
};
enum : uint32_t { CART_WOBBLE_KIND = 21, CART_WOBBLE_PARAM = 0x80000100u, CART_WOBBLE_ID = 202 };
std::vector<uint8_t> cart_wobble_prop_block(uint32_t texels);
// The offset of the drawn room's RGBA16 texels in cart_drawn_scene_block.
uint32_t cart_drawn_texels_offset();

// The builder level with a walker, in the drawn room (cart_drawn_scene_block
// at address 0, whose ground the collision world holds): one level spawn
// record (2/14/0) of class CART_WALKER_CLASS and kind CART_CHARACTER_KIND,
// standing on the ground at path point 0 of its route (2/16/0: a territory
// without radius whose y 0 is the path's ceiling, and two points on the
// ground: (CART_WALKER_X0, CART_WALKER_Y, CART_WALKER_Z) and (CART_WALKER_X1,
// CART_WALKER_Y, CART_WALKER_Z)), facing point 1 (heading 0, along +x),
// asking for the kind's mesh. Its script CART_WALKER_SCRIPT walks to path
// point 1 at speed factor CART_WALKER_SPEED, then waits there with speed
// factor 0 (and waits again whenever it arrives).
enum : int16_t { CART_WALKER_X0 = -50, CART_WALKER_X1 = 100, CART_WALKER_Y = -100, CART_WALKER_Z = -550 };
enum : uint8_t { CART_WALKER_CLASS = 2, CART_WALKER_SCRIPT = 10, CART_WALKER_SPEED = 10 };
std::vector<uint8_t> cart_walker_script();
void cart_put_level_assets_with_walker(Cartridge* cart);

// Map 0's visibility stream in the builder's level (asset 2/5/0) and its code
// table (2/5/1): two one-bit codes, symbol 0 ("0") and symbol 255 ("1"); the
// stream is all zero bits, so every node can be seen from every leaf.
enum : uint32_t { CART_VISIBILITY_STREAM_BYTES = 2048 };
std::vector<uint8_t> cart_visibility_codes();
std::vector<uint8_t> cart_visibility_stream();

// A scene block that draws a room around the origin: a ground of side
// 2 x CART_DRAWN_ROOM at y = -CART_DRAWN_FLOOR, textured with a 16 x 16 RGBA16
// pattern of 4 x 4 red and white squares and shaded CART_DRAWN_GROUND_SHADE;
// north and south walls (z = -/+ROOM) up to y = CART_DRAWN_TOP with the same
// pattern, east and west walls (x = +/-ROOM) with it in IA8 (dark grey and
// white), unshaded. The list starts with a G_NOOP of tag CART_DRAWN_MARK. Its
// texture images are segment-1 addresses into the block as it lies at
// block_address in the game's RAM (0: not known yet, every image at 0).
enum : uint32_t {
    CART_DRAWN_ROOM = 1000,
    CART_DRAWN_FLOOR = 100,
    CART_DRAWN_TOP = 600,
    CART_DRAWN_GROUND_SHADE = 0x40C040FF,
    CART_DRAWN_MARK = 0x54534C31,
    CART_DRAWN_LIST_OFFSET = 40 + 16 * 20,
    CART_DRAWN_VERTICES_OFFSET = 40,  // the first vertex load's address once the level relocated it
};
// With through_view the list loads no matrices of its own: the room is drawn
// through the view's projection and camera that the frame set up.
// ground_texture, when given, is a texture id that the ground's and the north
// and south walls' image names instead of the block's own texels (the level
// load resolves it to the texture's address).
enum : uint32_t { CART_DRAWN_OWN_TEXELS = 0xFFFFFFFF };
std::vector<uint8_t> cart_drawn_scene_block(uint32_t block_address, bool through_view = false,
                                            uint32_t ground_texture = CART_DRAWN_OWN_TEXELS);

// ---- The level's sky ----
//
// Map 0's descriptor asks for the colour-gradient sky (kind 2), names
// environment texture set CART_ENV_SET (asset 2/13/CART_ENV_SET, its 360
// tile formats: 8-bit on even tiles, 4-bit on odd ones), and gives the fill
// colour and colour set 0's colour below. The set's directory lies at
// CART_ENV_DIR from the root.
enum : uint32_t {
    CART_LEVEL_SKY_KIND = 2,
    CART_ENV_SET = 0,
    CART_ENV_SET_BYTES = 360,
    CART_ENV_DIR = 0x3C0,
    CART_LEVEL_FILL_RED = 40,
    CART_LEVEL_FILL_GREEN = 60,
    CART_LEVEL_FILL_BLUE = 80,
    CART_ENV_RED = 200,
    CART_ENV_GREEN = 150,
    CART_ENV_BLUE = 100,
};
// The descriptor table with the sky's bytes set.
std::vector<uint8_t> cart_level_sky(std::vector<uint8_t> table);
std::vector<uint8_t> cart_environment_set();
CartDirEntry cart_put_environment_set(Cartridge* cart, uint32_t dir2, uint32_t* at);

// ---- A level ----
//
// The least a headless run needs to load a level: the root directory at
// 0xAB1950 with entry 2 a directory whose entry 21 is the directory of level
// descriptors, and map's entry there a table of two entries: the 0x4C-byte
// descriptor (big-endian; all zero but for display_list_size at 0x1C) and an
// empty second block. The data goes from `at` on (below the root is fine).
// The same level is also the front end's maps: the game starts in the splash
// map (37), the idle page runs in map 33 and the main menu in map 29.
enum : uint32_t { CART_FRONTEND_MENU_MAP = 29, CART_FRONTEND_IDLE_MAP = 33, CART_FRONTEND_SPLASH_MAP = 37 };
void cart_put_level(Cartridge* cart, uint32_t map, uint32_t at, uint16_t display_list_size = 0);
// The front end's own assets on those maps (cart_put_frontend_level).
// Text bank 1, the menu texts (asset 3/28/0/0, language 0): text n is
// menuTexts[n]. Runs of NUL bytes only separate texts, so an empty entry is
// stored as CART_TEXT_FILLER to keep the numbering. extraTexts is the bank's
// extra table (3/28/0/2). idleCutscenes are map 33's cutscene files by
// number (root entry 6, the cutscene directory: one entry a map).
struct CartFrontendAssets {
    std::vector<std::string> menuTexts;
    std::vector<std::string> extraTexts;
    std::vector<std::vector<uint8_t>> idleCutscenes;
};
extern const char CART_TEXT_FILLER[];
// A text bank asset: the texts, each ended by one NUL byte.
std::vector<uint8_t> cart_text_bank(const std::vector<std::string>& texts);
// cart_put_level's level (map 0 and the front end's maps) with `assets`.
void cart_put_frontend_level(Cartridge* cart, uint32_t at, const CartFrontendAssets& assets);
// The save code's table of seen-mask bit counts (root asset 7: an 8-byte
// header, then four bits for each of the 69 maps), which both level
// builders place: the level load asks for a save, and the save reads it.
std::vector<uint8_t> cart_save_bit_counts();

// ---- A character kind and its spawn records ----
//
// The big-endian assets of a character kind. The model (path 1/kind): a
// table of seven {offset, size} entries, `vertices` 16-byte vertices at 56
// (vertex i: x = +/-50 by bit 0, y = 100 by bit 2, z = +/-50 by bit 1, colour
// (30 i, 255 - 30 i, 128, 255)), then entry 0 a 4-byte word block (0), entry
// 1 one display-list pointer, entry 2 `joints` 16-byte joints (a chain: joint
// j in matrix slot j, its parent joint j - 1, pose entry j, no offset from
// its parent), entry 3 the texture entries {0, id, 0}, entry 6 the model
// bytes, and the display list (`list`: first and second words of each
// command). Entries 4 and 5 are empty (or 3 and 6 when they have nothing).
struct CartKindModel {
    std::vector<uint32_t> list;
    std::vector<uint32_t> textureIds;
    std::vector<uint8_t> modelBytes;
    uint32_t vertices = 8;
    uint32_t joints = 2;
    // The joint records (16 bytes each); empty: a filler pattern.
    std::vector<uint8_t> jointTable;
    // Entry 5, the silhouette lists: one, the model's own list (placed after it).
    bool silhouette = false;
};
enum : uint32_t {
    CART_KIND_MODEL_HEADER = 56,
    CART_KIND_SEGMENT = 0x01000000,        // vertex loads: segment 1, the model's vertex buffer - 56
    CART_KIND_JOINT_SEGMENT = 0x03000000,  // matrix loads: segment 3, the joint matrices
};
std::vector<uint8_t> cart_kind_model(const CartKindModel& m);
// Offsets inside cart_kind_model's asset, for tests that damage it.
uint32_t cart_kind_model_list_offset(const CartKindModel& m);
// Display-list commands of a kind model.
uint32_t cart_dl_vtx(uint32_t n, uint32_t first_slot);  // first word; the second is cart_dl_vtx_address
uint32_t cart_dl_vtx_address(uint32_t vertex);
uint32_t cart_dl_tri(uint32_t a, uint32_t b, uint32_t c);  // slots as a G_TRI1's first word (opcode 0)
uint32_t cart_dl_mtx_address(uint32_t joint);
// The kind data (path 17/kind): the table {16, 64}, {80, expressions}, the
// 64-byte definition as given (big-endian) and the expression bytes.
std::vector<uint8_t> cart_kind_data(const std::vector<uint8_t>& definition, const std::vector<uint8_t>& expressions);
// A behaviour block (path 15/kind): header {script list, hit table, key
// records, their size}, the animation table (one 8-byte entry per id, events
// 0, then 999), `hits` 40-byte hit records (byte 0 = index + 1), one 24-byte
// key record, `scripts` 4-byte scripts and the script list {script offset
// from the animation table, id = index + 1} ended by a zero word.
struct CartKindBehaviour {
    std::vector<uint16_t> animations;
    // The event list of animation entry 0 (none when empty), placed after
    // the script list and ended by an event at frame 900.
    std::vector<CartAnimEvent> events;
    uint32_t hits = 1;
    uint32_t scripts = 1;
    // Whole scripts placed after the 4-byte ones, listed after them with their ids.
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> extraScripts;
    // End hooks by entry (the entry's animation runs action 111 + hook when
    // it reaches its end); 0 for the others.
    std::vector<std::pair<uint16_t, uint16_t>> endHooks;
    // Event lists of further entries, each placed like `events`.
    std::vector<std::pair<uint16_t, std::vector<CartAnimEvent>>> entryEvents;
    // Hit records in place of the plain ones (whose only byte is h + 1).
    std::vector<std::pair<uint32_t, CartHitRecord>> hitRecords;
};
enum : uint32_t { CART_BEHAVIOUR_HEADER = 16, CART_HIT_SIZE = 40, CART_KEY_SIZE = 24 };
struct CartBehaviourLayout {
    uint32_t scriptList, hitTable, keys, scriptsAt;
};
std::vector<uint8_t> cart_kind_behaviour(const CartKindBehaviour& b, CartBehaviourLayout* layout = nullptr);
// A 48-byte spawn record, big-endian.
struct CartSpawnRecord {
    uint16_t flags = 0;
    uint8_t classId = 0, kind = 255;
    int16_t x = 0, y = 0, z = 0;
    uint8_t heading = 0, scriptId = 0, health = 0, drawFlags = 0;
    uint32_t spawnFlags = 0;
    float scaleX = 1.0f, scaleY = 1.0f;
    uint8_t id = 0, attachmentSet = 0, keep = 0, lightSets = 0;
    uint8_t sightRange = 0;
    uint8_t turnRate = 0;  // byte 15: the turn per update, in units of 256
};
std::vector<uint8_t> cart_spawn_record(const CartSpawnRecord& r);
// A record that never spawns (x = 32767, no kind).
std::vector<uint8_t> cart_disabled_spawn_record();

// The builder level's character: kind CART_CHARACTER_KIND, a coloured box of
// 8 vertices on two joints (bottom four on joint 0, top four on joint 1),
// 12 triangles; one animation; kind data radius 50. Its spawn record is
// fixed record CART_CHARACTER_RECORD (of the five at ROM 0x1A33F0, the
// others disabled): class CART_CHARACTER_CLASS at (CART_CHARACTER_X, Y, Z),
// in front of the level's view, id 0 (the cast gives it one), asking for the
// kind's mesh. The level has no records of its own (2/14/0 missing) but a
// kind asset 2/18/kind of 16 bytes.
enum : uint32_t {
    CART_CHARACTER_KIND = 7,
    CART_CHARACTER_CLASS = 15,
    CART_CHARACTER_RECORD = 1,
    CART_FIXED_RECORDS = 0x1A33F0,
    CART_FIXED_RECORDS_WIDE = 0x1A34E0,
};
enum : int16_t { CART_CHARACTER_X = 0, CART_CHARACTER_Y = 0, CART_CHARACTER_Z = -400 };
// The script the builder's character runs (its spawn record's script id):
// set the forward speed to 12; wait 2 frames at speed factor 3; jump to label
// 250 past a forward speed of 99; label 250; wait 1 frame at speed factor 0.5
// with movement animation 5, staying at the path point; restart the script.
enum : uint8_t { CART_CHARACTER_SCRIPT = 9 };
std::vector<uint8_t> cart_character_script();
CartKindModel cart_character_box();
// The kind's animation (its table's entry 0, asset 1 of directory 2/kind):
// CART_ANIM_FRAMES frames, a key every CART_ANIM_KEY_INTERVAL frames (two
// keys), CART_ANIM_ENTRIES pose entries; only joint 1's x angle is keyed, an
// 8-bit field of base 0 whose keys hold CART_ANIM_KEY0 and CART_ANIM_KEY1
// (angle = value x 32 in 16-bit units).
enum : uint32_t {
    CART_ANIM_FRAMES = 10,
    CART_ANIM_KEY_INTERVAL = 9,
    CART_ANIM_ENTRIES = 3,
    CART_ANIM_KEY_SIZE = 2,
    CART_ANIM_HEADER_SIZE = 10 + 2 * 3 * CART_ANIM_ENTRIES,
    CART_ANIM_KEY0 = 0,
    CART_ANIM_KEY1 = 0x40,
};

// ---- A cartridge of assets placed by path ----
//
// An asset at root/sub/index of the asset tree (every other entry empty).
struct CartAssetAt {
    uint32_t root, sub, index;
    std::vector<uint8_t> data;
};
// A cartridge holding only `assets`, written under a folder named for `tag`
// and this process, then mapped as cart_map_image does.
uint8_t* cart_assets_image(const std::string& tag, const std::vector<CartAssetAt>& assets);
// The smallest model file: one entry (marked last) naming an 8-byte display
// list at file offset 8 that holds only its end.
std::vector<uint8_t> cart_empty_model();
// A cartridge holding a model in folder 2/9 at each of `count` indices (the
// particle-model table's, say), each the smallest model file, and `more`.
uint8_t* cart_models_image(const std::string& tag, const uint16_t* indices, size_t count,
                          const std::vector<CartAssetAt>& more = {});
// An effect model of `bytes` bytes (at least 64): four entries (vertices at
// 32, 16 bytes; a second vertex set at 48 up to 32 from the end; a set-up list
// at 32 from the end and the draw list at 16 from the end, each only its end).
std::vector<uint8_t> cart_effect_model(uint32_t bytes);
