// Vertex-colour animation on a small hand-built scene: one scene block of
// four vertices and two props, colour keys whose blends are worked out by
// hand from the rule o + (f * (q - o) >> 8) per byte.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "game/core/level_scene.h"
#include "game/core/prop.h"
#include "game/flow/frame_state.h"
#include "game/levels/level_state.h"
#include "game/levels/vertex_colour.h"
#include "support/cartridge.h"
#include "support/child.h"
#include "support/game_run.h"

namespace {

u8* builder_rom() {
    static u8* image = cart_builder_level_image("vtxcolour");
    return image;
}

// Five vertices each, the fifth a guard past the count of four.
struct Scene {
    u8 block[5][16];
    u8 propModel[5][16];
    u8 propDraw[2][5][16];
    Prop props[2];
    LevelDescriptor descriptor;
    u8 keyCounts[6];
    ColourKey* rows[6];
    ColourKey keys[3];
    u8 colours[3][6];
    u16 indices[3][2];
};
Scene* g_scene;

void setColour(u8* vertex, u8 r, u8 g, u8 b) {
    vertex[12] = r;
    vertex[13] = g;
    vertex[14] = b;
}

// Vertex 1 of the scene block and of prop 1 is saved as (200, 0, 0); the
// keys all list vertex 1 (key 2 also vertex 3) with their own colours.
void build(u8 flags) {
    Scene* s = g_scene;
    memset(s, 0, sizeof *s);
    for (s32 v = 0; v < 5; v++) {
        setColour(s->block[v], 10, 20, 30);
        setColour(s->propModel[v], 10, 20, 30);
    }
    setColour(s->block[1], 200, 0, 0);
    setColour(s->propModel[1], 200, 0, 0);
    memcpy(s->propDraw[0], s->propModel, sizeof s->propModel);
    memcpy(s->propDraw[1], s->propModel, sizeof s->propModel);

    memset(level_sceneSets, 0, sizeof(SceneSet) * LEVEL_SCENE_SETS);
    level_sceneSets[0].vertices = &s->block[0][0];
    level_sceneSets[0].vertexCount = 4;

    s->props[0].id = 7;  // no vertices
    s->props[1].id = 9;
    s->props[1].vertexCount = 4;
    s->props[1].modelVertices = &s->propModel[0][0];
    s->props[1].drawVertices[0] = &s->propDraw[0][0][0];
    s->props[1].drawVertices[1] = &s->propDraw[1][0][0];
    prop_array = s->props;
    prop_count = 2;

    const u8 colours[3][6] = {{0, 0, 255, 0, 0, 0}, {50, 60, 70, 0, 0, 0}, {255, 255, 255, 1, 2, 3}};
    memcpy(s->colours, colours, sizeof colours);
    for (s32 k = 0; k < 3; k++) {
        s->indices[k][0] = 1;
        s->indices[k][1] = 3;
        s->keys[k] = ColourKey{s->colours[k], s->indices[k], k == 2 ? 2 : 1};
    }
    // Rows: 0 the scene block; 4 prop 0 (no vertices); 5 prop 1.
    for (s32 r : {0, 4, 5}) {
        s->keyCounts[r] = 3;
        s->rows[r] = s->keys;
    }
    vtxColour_rowCount = 6;
    vtxColour_keyCounts = s->keyCounts;
    vtxColour_keys = s->rows;

    s->descriptor.colourAnimFlags = flags;
    level_descriptor = &s->descriptor;
    vtxColour_saveInitial();
}

std::string rgb(const u8* vertex) {
    return std::to_string(vertex[12]) + "," + std::to_string(vertex[13]) + "," + std::to_string(vertex[14]);
}

void run(std::function<void()> body) {
    static std::function<void()> g_body;
    g_body = std::move(body);
    game_test_run_on_cart(builder_rom(), [] {
        static Scene scene;
        g_scene = &scene;
        g_body();
    });
}

TEST(VertexColour, SceneKeysBlendFromTheSavedColours) {
    run([] {
        struct Case {
            s32 factor, key;
            const char* vertex1;
            const char* vertex3;
        } cases[] = {
            {128, 0, "100,0,127", "10,20,30"},    // 200 - 100, 255 / 2 rounded down
            {64, 0, "150,0,63", "10,20,30"},
            {256, 0, "0,0,255", "10,20,30"},
            {0, 0, "200,0,0", "10,20,30"},
            {128, 1, "125,30,35", "10,20,30"},
            {128, 255, "227,127,127", "5,11,16"},  // key 2 is last; -4.5 and -13.5 round down
            {128, 3, "200,0,0", "10,20,30"},     // no key 3: nothing changes
        };
        for (u8 flags : {1, 4}) {
            for (const Case& c : cases) {
                build(flags);
                vtxColour_applyScene(c.factor, c.key);
                SCOPED_TRACE("flags " + std::to_string(flags) + " factor " + std::to_string(c.factor) + " key " +
                             std::to_string(c.key));
                EXPECT_EQ(rgb(g_scene->block[1]), c.vertex1);
                EXPECT_EQ(rgb(g_scene->block[3]), c.vertex3);
                EXPECT_EQ(rgb(g_scene->block[0]), "10,20,30");
            }
        }
    });
}

TEST(VertexColour, PropKeysChangeOnlyTheCurrentParityAndNeedTheirFlag) {
    run([] {
        struct Case {
            u8 flags;
            s32 id;
            const char* vertex1;
        } cases[] = {
            {2, 9, "100,0,127"},
            {4, 9, "100,0,127"},
            {1, 9, "200,0,0"},  // props do not take part
            {2, 8, "200,0,0"},  // no such prop
            {6, 7, "200,0,0"},  // the prop has no vertices: its row is skipped
        };
        for (const Case& c : cases) {
            build(c.flags);
            game_frameParity = 1;
            vtxColour_applyProp(128, 0, c.id);
            SCOPED_TRACE("flags " + std::to_string(c.flags) + " id " + std::to_string(c.id));
            EXPECT_EQ(rgb(g_scene->propDraw[1][1]), c.vertex1);
            EXPECT_EQ(rgb(g_scene->propDraw[0][1]), "200,0,0");
            EXPECT_EQ(rgb(g_scene->propModel[1]), "200,0,0");
        }
    });
}

TEST(VertexColour, AVertexIndexPastTheCountIsSkipped) {
    run([] {
        for (u8 flags : {1, 4}) {
            build(flags);
            g_scene->indices[2][1] = 4;  // the guard vertex
            vtxColour_saveInitial();
            vtxColour_applyScene(256, 2);
            SCOPED_TRACE("flags " + std::to_string(flags));
            EXPECT_EQ(rgb(g_scene->block[4]), "10,20,30");
            // With per-key copies the whole key is left out, else only the vertex.
            EXPECT_EQ(rgb(g_scene->block[1]), flags == 1 ? "255,255,255" : "200,0,0");
        }
    });
}

TEST(VertexColour, NothingIsSavedOrAppliedWithoutFlags) {
    run([] {
        build(0);
        EXPECT_EQ(vtxColour_saved.colours, nullptr);
        vtxColour_applyScene(256, 0);
        vtxColour_applyProp(256, 0, 9);
        EXPECT_EQ(rgb(g_scene->block[1]), "200,0,0");
        EXPECT_EQ(rgb(g_scene->propDraw[0][1]), "200,0,0");
    });
}

}  // namespace
