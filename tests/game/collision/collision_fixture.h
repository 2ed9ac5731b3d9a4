// A game RAM with a fresh heap, and a level's set 0 built from a triangle
// soup put into RAM as vertices and a display list of vertex loads and
// single triangles.
#pragma once

#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "game/collision/collision_world.h"
#include "game/core/heap.h"
#include "game/core/level_scene.h"
#include "game/core/view.h"
#include "game/flow/lifecycle.h"
#include "port_heap_hooks.h"
#include "port_ram.h"
#include "game/core/prop.h"
#include "support/cartridge.h"
#include "support/child.h"
#include "support/game_run.h"
#include "port_cart.h"
#include <sys/mman.h>
#include <unistd.h>
#include <string>

struct SoupTri {
    s16 v[3][3];  // three vertices, x y z each
};

inline void collision_fresh_ram() {
    port_map_game_ram();
    heap_use8MB = 0;
    heap_setBounds();
    heap_largestSize = HEAP_INITIAL_LARGEST;
    heap_init();
    playerCountMinusOne = 0;
    game_currentMap = 0;
    memset(level_sceneSets, 0, sizeof level_sceneSets);
}

// The display list of a soup, in the game's heap: per triangle a vertex load
// of its three vertices into slots 0 to 2 and a G_TRI1.
inline DisplayListCommand* collision_soup_list(const std::vector<SoupTri>& soup) {
    u8* vertices = (u8*)port_heap_alloc((u32)(soup.size() * 48 + 16), 1, 0, 0);
    auto* list = (DisplayListCommand*)port_heap_alloc((u32)(soup.size() * 16 + 8), 1, 0, 0);
    for (size_t i = 0; i < soup.size(); i++) {
        u8* v = vertices + 48 * i;
        memset(v, 0, 48);
        for (int k = 0; k < 3; k++) memcpy(v + 16 * k, soup[i].v[k], 6);
        list[2 * i] = {0x01003006u, (u32)(uintptr_t)v};
        list[2 * i + 1] = {0x05000204u, 0};
    }
    list[2 * soup.size()] = {0xDF000000u, 0};
    return list;
}

// Set 0 from a soup, with its tree; sets 1 and 2 empty.
inline void collision_build_soup(const std::vector<SoupTri>& soup) {
    DisplayListCommand* list = collision_soup_list(soup);
    collision_allocTriangles();
    collision_beginSet(0);
    collision_countListTris(list);
    collision_allocSet();
    collision_addTrisFromDisplayList(list);
    collision_commitSet(0);
    for (s32 n = 1; n <= 2; n++) {
        collision_beginSet(n);
        collision_allocSet();
        collision_commitSet(n);
    }
    collision_allocNodes();
    collision_buildNodeTree(0, &collision_mapNodeCount, &collision_mapLeafCount);
    collision_buildNodeTree(1, nullptr, nullptr);
    collision_buildFlatTree(2);
    collision_selectArea(0);
    collision_ready = 1;
}

// Triangles up to 1400 units across, scattered over 12000 x 12000 around the origin.
inline std::vector<SoupTri> random_soup(std::mt19937& rng, int count) {
    std::uniform_int_distribution<int> centre(-6000, 6000), off(-700, 700), y(-200, 400);
    std::vector<SoupTri> soup(count);
    for (SoupTri& t : soup) {
        int cx = centre(rng), cz = centre(rng);
        for (auto& v : t.v) v[0] = (s16)(cx + off(rng)), v[1] = (s16)y(rng), v[2] = (s16)(cz + off(rng));
    }
    return soup;
}
