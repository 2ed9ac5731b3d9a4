/*
 * Builds cutscene files as bytes, puts them on a temporary cartridge and steps the game's cutscene
 * code through frames. A test describes a cutscene in a CutFile, cut_build encodes it, and
 * cut_cartridge places such encoded files under one map number and returns the mapped image.
 * cut_onePlayerAndView points the game's globals at the caller's player and view, and cut_frame
 * makes one frame's calls in a fixed order.
 */
#include "support/cutscene_file.h"

#include <unistd.h>

#include <cstring>

#include "game/core/view.h"
#include "game/flow/cutscene.h"
#include "game/flow/cutscene_state.h"
#include "game/player/player_record.h"
#include "game/player/player_state.h"
#include "support/cartridge.h"
#include "support/child.h"

static void cut_be16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back((uint8_t)(v >> 8));
    b.push_back((uint8_t)v);
}
static void cut_be32(std::vector<uint8_t>& b, uint32_t v) {
    cut_be16(b, (uint16_t)(v >> 16));
    cut_be16(b, (uint16_t)v);
}

// Entry order is header, a paths, a slots of which the first holds the actor records, then b
// parameter lists, c event lists and d texts. With a = 2, b = 1, c = 2 and d = 1 there are 9
// entries: header 0, paths 1 and 2, actors 3 (4 stays empty), parameters 5, events 6 and 7, text
// 8.
std::vector<uint8_t> cut_build(const CutFile& file) {
    const uint32_t a = (uint32_t)file.columns.size();
    // Parameter and event lists belong to the columns by index: lists run
    // up to the last column that has one.
    uint32_t b = 0, c = 0;
    for (uint32_t i = 0; i < a; i++) {
        if (!file.columns[i].params.empty()) b = i + 1;
        if (file.columns[i].hasEvents) c = i + 1;
    }
    const uint32_t d = (uint32_t)file.texts.size();
    std::vector<std::vector<uint8_t>> data(1 + 2 * a + b + c + d);
    std::vector<uint8_t>& head = data[0];
    // A count of zero or more in the file replaces the real one in the header only; the entries
    // below are still laid out by a, b and c.
    cut_be16(head, (uint16_t)(file.actorCount >= 0 ? file.actorCount : a));
    cut_be16(head, (uint16_t)(file.paramLists >= 0 ? file.paramLists : b));
    cut_be16(head, (uint16_t)(file.eventLists >= 0 ? file.eventLists : c));
    cut_be16(head, (uint16_t)d);
    for (uint32_t i = 0; i < a; i++) {
        const CutColumn& col = file.columns[i];
        for (const CutPoint& p : col.path) {
            cut_be16(data[1 + i], (uint16_t)p.x);
            cut_be16(data[1 + i], (uint16_t)p.y);
            cut_be16(data[1 + i], (uint16_t)p.z);
            cut_be16(data[1 + i], (uint16_t)p.straight);
        }
        std::vector<uint8_t>& actors = data[a + 1];
        cut_be16(actors, (uint16_t)col.kind);
        actors.push_back(col.refA);
        actors.push_back(col.refB);
        cut_be16(actors, (uint16_t)col.offset);
        cut_be16(actors, 0);
    }
    for (uint32_t i = 0; i < b; i++) {
        for (const CutParam& p : file.columns[i].params) {
            uint32_t bits;
            memcpy(&bits, &p.value, 4);
            cut_be32(data[2 * a + 1 + i], bits);
            data[2 * a + 1 + i].push_back(p.linear);
            data[2 * a + 1 + i].push_back(p.channel);
            cut_be16(data[2 * a + 1 + i], (uint16_t)p.time);
        }
    }
    for (uint32_t i = 0; i < c; i++) {
        const CutColumn& col = file.columns[i];
        // The entry stays in the table with size 0, so later columns keep their index.
        if (!col.hasEvents) continue;
        // Four keys precede the column's own events, so even an empty event list takes 4 * 8 = 32
        // bytes.
        std::vector<CutKey> keys = {{0, 0, col.start, 0, 0, 0}, {0, 0, col.end, 0, 0, 0},
                                    {0, 0, col.cutsceneEnd, 0, 0, 0}, {0, 0, 0, 0, 0, 0}};
        keys.insert(keys.end(), col.events.begin(), col.events.end());
        std::vector<uint8_t>& e = data[2 * a + b + 1 + i];
        for (const CutKey& k : keys) {
            e.push_back(k.type);
            e.push_back(k.delay);
            cut_be16(e, (uint16_t)k.a1);
            e.push_back(k.a2);
            e.push_back(k.a3);
            cut_be16(e, (uint16_t)k.a4);
        }
    }
    for (uint32_t i = 0; i < d; i++) {
        std::vector<uint8_t>& t = data[2 * a + b + c + 1 + i];
        t.assign(file.texts[i].begin(), file.texts[i].end());
        t.push_back(0);
    }
    // The table, then each entry's data on a 4-byte boundary.
    const uint32_t entries = (uint32_t)data.size();
    std::vector<uint8_t> out(8 * entries, 0);
    // Offsets count from the start of the file. Nine entries make a 72-byte table, so the 8-byte
    // header lies at 72 and entry 1 at 80. Padding is not part of an entry's size, and the top bit
    // of the last size marks the table's end.
    for (uint32_t i = 0; i < entries; i++) {
        while (out.size() % 4) out.push_back(0);
        uint32_t offset = (uint32_t)out.size();
        uint32_t size = (uint32_t)data[i].size();
        out.insert(out.end(), data[i].begin(), data[i].end());
        if (i + 1 == entries) size |= 0x80000000u;
        for (int k = 0; k < 4; k++) out[8 * i + k] = (uint8_t)(offset >> (24 - 8 * k));
        for (int k = 0; k < 4; k++) out[8 * i + 4 + k] = (uint8_t)(size >> (24 - 8 * k));
    }
    while (out.size() % 8) out.push_back(0);
    return out;
}

uint8_t* cut_cartridge(int map, const std::vector<std::vector<uint8_t>>& files) {
    Cartridge cart;
    // The pid keeps test processes running side by side from emptying each other's folder.
    std::string dir = test_tmp_dir("cutscene_" + std::to_string(getpid()));
    std::string path = dir + "/cutscenes.z64";
    if (!cart_create(&cart, path, CART_Z64)) return nullptr;
    const uint32_t root = CART_ASSET_ROOT;
    const uint32_t maps = root + 0x100;                  // the cutscene directory: one entry a map
    const uint32_t numbers = maps + 8 * (uint32_t)(map + 1);  // map's directory
    uint32_t at = numbers + 8 * (uint32_t)files.size();
    std::vector<CartDirEntry> rootEntries(7, CartDirEntry{0, 0});
    // Offsets are relative to the directory that holds the entry: 0x100 here, and for map 2 the
    // next one is 3 * 8 = 24.
    rootEntries[6] = {maps - root, 8 * (uint32_t)(map + 1)};
    cart_put_dir(&cart, root, rootEntries);
    std::vector<CartDirEntry> mapEntries((size_t)map + 1, CartDirEntry{0, 0});
    mapEntries[(size_t)map] = {numbers - maps, 8 * (uint32_t)files.size()};
    cart_put_dir(&cart, maps, mapEntries);
    std::vector<CartDirEntry> numberEntries;
    for (const std::vector<uint8_t>& f : files) {
        // Rounds up to 16 bytes: an address ending in 0x28 becomes 0x30, and one already aligned
        // stays.
        at = (at + 15) & ~15u;
        numberEntries.push_back(cart_put_asset(&cart, numbers, at, f));
        at += (uint32_t)f.size();
    }
    cart_put_dir(&cart, numbers, numberEntries);
    cart_close(&cart);
    uint8_t* image = cart_map_image(path);
    // rmdir removes only an empty folder, so it has no effect while the cartridge file is still
    // there.
    rmdir(dir.c_str());
    return image;
}

// The globals keep pointing at the caller's objects, which must outlive their use by the game
// code.
void cut_onePlayerAndView(Player* player, View* view) {
    memset(player, 0, sizeof *player);
    playerRecords = (u8*)player;
    playerCountMinusOne = 0;
    memset(view, 0, sizeof *view);
    view_views = view;
    view_recordCount = 1;
}

void cut_frame() {
    cutscene_advanceTime(0);
    cutscene_fireEvents(1, 0);
    cutscene_updateTracks(0);
    cutscene_fireEvents(0, 0);
    // Tested after the event and track calls, so a change they make to the flag counts in this
    // same frame.
    if (cutscene_running == 1) cutscene_applyActors(0);
    cutscene_checkEnd(0);
}
