// Cutscene files for tests: a builder of the ROM form of a cutscene (a
// big-endian table of entries {offset from the table, size}, the last one
// marked, followed by the header, the paths, the actor table, the parameter
// lists, the event lists and the texts), and a cartridge that holds them
// under the cutscene directory (root entry 6, then map, then number).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CutKey {  // an event key
    uint8_t type, delay;
    int16_t a1;
    uint8_t a2, a3;
    int16_t a4;
};
struct CutParam {
    float value;
    uint8_t linear, channel;
    int16_t time;
};
struct CutPoint {
    int16_t x, y, z, straight;
};

struct CutColumn {
    int16_t kind = 4;
    uint8_t refA = 0, refB = 0;
    int16_t offset = 0;
    std::vector<CutPoint> path;
    std::vector<CutParam> params;
    // The list's head (start time, end time, the cutscene's end time for
    // list 0) and its events from the fifth key on; no list when hasEvents
    // is false.
    bool hasEvents = true;
    int16_t start = 0, end = 0, cutsceneEnd = -9999;
    std::vector<CutKey> events;
};

struct CutFile {
    std::vector<CutColumn> columns;
    std::vector<std::string> texts;
    // Counts written into the header in place of the real ones (-1: real).
    int actorCount = -1, paramLists = -1, eventLists = -1;
};

// The file in the ROM's form.
std::vector<uint8_t> cut_build(const CutFile& file);

// A cartridge image (mapped privately, CART_SIZE bytes) holding each file
// as cutscene (map, number); files[i] is number i of `map`.
uint8_t* cut_cartridge(int map, const std::vector<std::vector<uint8_t>>& files);

struct Player;
struct View;

// Makes *player (cleared) player 0 and *view (cleared) view 0, the only ones:
// the cutscene's end restores player 0's camera and view 0's field of view.
void cut_onePlayerAndView(Player* player, View* view);

// One frame of slot 0's cutscene as the game's frame runs it: time, the
// first events, the tracks, the rest of the events, the actors and the end.
void cut_frame();
