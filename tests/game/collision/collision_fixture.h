// A game RAM with a fresh heap, and a level's set 0 built from a triangle
// soup put into RAM as vertices and a display list of vertex loads and
// single triangles.
#pragma once

#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "game/collision/collision_props.h"
#include "game/collision/collision_visibility.h"
#include "game/collision/collision_world.h"
#include "game/core/dl_check.h"
#include "game/levels/prop_passes.h"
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
    prop_count = 0;  // the props an earlier test made lie in the old heap
    collision_visStream = nullptr;  // and so does a level's visibility stream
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

// A square of side 2 x 100 around the origin at y = 0, two triangles, in a
// prop's own vertices (segment 1 offsets into them).
struct PropModel {
    u8* vertices;
    DisplayListCommand* list;
};

inline PropModel square_model() {
    static const s16 corners[4][3] = {{-100, 0, -100}, {100, 0, -100}, {100, 0, 100}, {-100, 0, 100}};
    PropModel m;
    m.vertices = (u8*)port_heap_alloc(4 * 16, 1, 0, 0);
    memset(m.vertices, 0, 64);
    for (int k = 0; k < 4; k++) memcpy(m.vertices + 16 * k, corners[k], 6);
    m.list = (DisplayListCommand*)port_heap_alloc(3 * 8, 1, 0, 0);
    m.list[0] = {0x01004008u, 0x01000000u};  // four vertices into slots 0-3
    m.list[1] = {0x06000204u, 0x00000406u};  // (0, 1, 2) and (0, 2, 3)
    m.list[2] = {0xDF000000u, 0};
    return m;
}

// Props over a fresh RAM, each a square; set 2 built from their lists and
// set 0 from the soup (may be empty).
struct PropWorld {
    explicit PropWorld(int count, const std::vector<SoupTri>& soup = {}) {
        collision_fresh_ram();
        debug_dlSegments[1] = 0xFFFFFFFFu;
        PropModel m = square_model();
        prop_count = count;
        prop_array = (Prop*)port_heap_alloc((count + 1) * sizeof(Prop), 1, 0, 0);
        memset(prop_array, 0, (count + 1) * sizeof(Prop));
        prop_levelBytes = (u8*)port_heap_alloc(count + 1, 1, 0, 0);
        memset(prop_levelBytes, 0, count + 1);
        prop_resetPasses();
        for (int i = 0; i < count; i++) {
            Prop* p = &prop_array[i];
            p->displayList = m.list;
            p->modelVertices = m.vertices;
            p->vertexCount = 4;
            p->scale[0] = p->scale[1] = p->scale[2] = 1.0f;
            p->sizeA = 150, p->sizeB = 50;
            p->position[0] = (s16)(1000 * i);
        }
        DisplayListCommand* map = collision_soup_list(soup);
        collision_allocTriangles();
        collision_beginSet(0);
        collision_countListTris(map);
        collision_allocSet();
        collision_addTrisFromDisplayList(map);
        collision_commitSet(0);
        collision_beginSet(1);
        collision_allocSet();
        collision_commitSet(1);
        collision_beginSet(2);
        for (int i = 0; i < count; i++) collision_countListTris(prop_array[i].displayList);
        collision_allocSet();
        collision_propRelative = 1;
        for (int i = 0; i < count; i++) {
            prop_array[i].firstHitPoly = (u32)(2 * i);
            prop_array[i].hitPolyCount = 2;
            collision_addTrisFromDisplayList(prop_array[i].displayList);
        }
        collision_commitSet(2);
        collision_propRelative = 0;
        collision_allocNodes();
        collision_buildNodeTree(0, &collision_mapNodeCount, &collision_mapLeafCount);
        collision_buildNodeTree(1, nullptr, nullptr);
        collision_buildFlatTree(2);
        collision_selectArea(0);
        collision_ready = 1;
    }
};
