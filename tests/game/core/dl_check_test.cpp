// The display-list checker on good and bad lists: the reason it gives, the
// command it stops on, and the stop itself.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "game/core/dl_check.h"
#include "port_ram.h"
#include "support/child.h"

namespace {

// Lists live in the game's RAM, where branch targets must lie.
const u32 kLists = 0x80380000u;

DisplayListCommand* at(u32 address) { return (DisplayListCommand*)port_ram_ptr(address); }

void put(u32 address, std::vector<DisplayListCommand> cmds) {
    memcpy(at(address), cmds.data(), cmds.size() * sizeof(DisplayListCommand));
}

const DisplayListCommand END = {0xDF000000u, 0};
const DisplayListCommand SYNC = {0xE7000000u, 0};
const DisplayListCommand TRI = {0x05000204u, 0};
const DisplayListCommand COLOUR = {0xFB000000u, 0xFFFFFFFF};  // environment colour

class DlCheck : public ::testing::Test {
protected:
    void SetUp() override {
        port_map_game_ram();
        memset(debug_dlSegments, 0xFF, sizeof(debug_dlSegments));
        debug_dlSegments[0] = 0;
        debug_dlDrawn = 0;
        debug_dlDepth = 0;
    }
};

TEST_F(DlCheck, FaultsAndTheCommandsTheyLieOn) {
    struct Case {
        const char* what;
        std::vector<DisplayListCommand> list;
        DlCheckFault fault;
        s32 index;  // of the faulty command
    };
    const Case cases[] = {
        {"4 vertices ending at index 3", {{0x01004006u, kLists}, END}, DL_CHECK_VERTEX_LOAD, 0},
        {"4 vertices ending at index 4", {{0x01004008u, kLists}, END}, DL_CHECK_OK, -1},
        {"a vertex source not 8-aligned", {{0x01004008u, kLists + 4}, END}, DL_CHECK_VERTEX_LOAD, 0},
        {"a triangle index not doubled", {SYNC, {0x05000203u, 0}, END}, DL_CHECK_TRIANGLE_INDEX, 1},
        {"an opcode outside the set", {SYNC, {0x0B000000u, 0}, END}, DL_CHECK_OPCODE, 1},
        {"another", {{0xC0000000u, 0}, END}, DL_CHECK_OPCODE, 0},
        {"colour after a triangle", {TRI, COLOUR, END}, DL_CHECK_NO_SYNC, 1},
        {"colour after a rectangle", {{0xE4000000u, 0}, {0xFC000000u, 0}, END}, DL_CHECK_NO_SYNC, 1},
        {"colour after a triangle and a sync", {TRI, SYNC, COLOUR, END}, DL_CHECK_OK, -1},
        {"a branch outside the address range", {{0xDB06000Cu, 0x20000000u}, {0xDE000000u, 0x03000000u}, END},
         DL_CHECK_BRANCH_TARGET, 1},
        {"a branch not 8-aligned", {{0xDE000000u, kLists + 0x1004}, END}, DL_CHECK_BRANCH_TARGET, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        put(kLists, c.list);
        const DisplayListCommand* where = nullptr;
        EXPECT_EQ(debug_scanDisplayList(at(kLists), nullptr, &where), c.fault) << c.what;
        EXPECT_EQ(where, c.index < 0 ? nullptr : at(kLists) + c.index) << c.what;
    }

    // A segment word past the 16-entry table (the offset reaches 16383) is
    // not the table's: it is left alone.
    for (u32 offset : {0x40u, 0xFFFCu}) {
        SetUp();
        put(kLists, {{0xDB060000u | offset, 0x1234u}, END});
        const DisplayListCommand* at_fault = nullptr;
        EXPECT_EQ(debug_scanDisplayList(at(kLists), nullptr, &at_fault), DL_CHECK_OK) << offset;
        EXPECT_EQ(debug_dlSegments[15], 0xFFFFFFFFu);
    }

    // With an end pointer the walk stops there, not at the end command.
    SetUp();
    put(kLists, {SYNC, END, {0x0B000000u, 0}});
    const DisplayListCommand* where = nullptr;
    EXPECT_EQ(debug_scanDisplayList(at(kLists), at(kLists) + 2, &where), DL_CHECK_OK);
    EXPECT_EQ(debug_scanDisplayList(at(kLists), at(kLists) + 3, &where), DL_CHECK_OPCODE);
    EXPECT_EQ(where, at(kLists) + 2);
}

TEST_F(DlCheck, BranchesNestNineteenDeepAndFollowSegments) {
    // List k (k = 0 .. n - 1) at kLists + 0x100 k branches to list k + 1 through
    // segment 5; the last one draws, ends, and a colour follows without a sync.
    for (int n : {19, 20}) {
        SetUp();
        put(kLists, {{0xDB060014u, kLists & 0x00FFFFFF}, {0xDE000000u, 0x05000100u}, END});
        for (int k = 1; k < n; k++) put(kLists + 0x100 * k, {{0xDE000000u, 0x05000000u + 0x100 * (k + 1)}, END});
        put(kLists + 0x100 * n, {TRI, SYNC, END});
        const DisplayListCommand* where = nullptr;
        EXPECT_EQ(debug_scanDisplayList(at(kLists), nullptr, &where), n == 19 ? DL_CHECK_OK : DL_CHECK_BRANCH_DEPTH)
            << n;
        if (n == 20) EXPECT_EQ(where, at(kLists + 0x100 * (n - 1)));
        if (n == 19) EXPECT_EQ(debug_dlDepth, 0);
        EXPECT_EQ(debug_dlSegments[5], kLists & 0x00FFFFFF);
    }
    // A fault inside a branch names the command inside it.
    SetUp();
    put(kLists, {{0xDE000000u, kLists + 0x100}, END});
    put(kLists + 0x100, {TRI, COLOUR, END});
    const DisplayListCommand* where = nullptr;
    EXPECT_EQ(debug_scanDisplayList(at(kLists), nullptr, &where), DL_CHECK_NO_SYNC);
    EXPECT_EQ(where, at(kLists + 0x108));
    EXPECT_EQ(debug_dlDrawn, 0);
}

TEST(DlCheckStop, ABadListStopsTheGameWithItsStatus) {
    if (in_scenario("bad")) {
        port_map_game_ram();
        put(kLists, {{0xFD100000u, 0x80123000u}, TRI, COLOUR, END});
        debug_checkDisplayList(at(kLists), nullptr);
        return;
    }
    if (in_scenario("good")) {
        port_map_game_ram();
        put(kLists, {TRI, SYNC, COLOUR, END});
        debug_checkDisplayList(at(kLists), nullptr);
        printf("passed\n");
        return;
    }
    ChildResult r = run_scenario("DlCheckStop.*", "bad");
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("debug_fatalTrap, status code 0C00005B"), std::string::npos) << r.err;
    r = run_scenario("DlCheckStop.*", "good");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("passed"), std::string::npos);
}

}  // namespace
