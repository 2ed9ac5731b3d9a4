// The level's props built from the builder's placements: the record's fields,
// models shared between props that name the same one (only the first loads
// it and relocates its list), own vertex copies, sizes from the bounding
// radius, ids for both sets, and a failed allocation giving no props; at
// initialisation, the colliding props' hit polygons brought into world space
// once, in the collision code's temporary mode.
#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>

#include "game/flow/frame_state.h"
#include "game/levels/prop_fields.h"
#include "level_scene_fixture.h"
#include "port/port_calltrace.h"

namespace {

TEST(Props, BuildsPropsFromPlacements) {
    level_scene_run([] {
        level_loadSceneBlocks(0);
        prop_radiusShortfalls = 0;
        level_loadProps(0, 1);
        ASSERT_EQ(prop_count, 5);
        ASSERT_EQ(prop_firstSetCount, 3);
        ASSERT_NE(prop_array, nullptr);
        ASSERT_NE(prop_matrices[0], nullptr);
        ASSERT_NE(prop_matrices[1], nullptr);
        EXPECT_NE(prop_matrices[0], prop_matrices[1]);

        // Ids: 255 - 3 counting down in the level set; the lowest free from 1
        // in the shared set (1 is taken by the last prop).
        const u8 ids[5] = {252, 251, 250, 2, 1};
        for (s32 i = 0; i < 5; i++) {
            const Prop& p = prop_array[i];
            SCOPED_TRACE(i);
            EXPECT_EQ(p.id, ids[i]);
            EXPECT_EQ(p.index, i);
            EXPECT_EQ(p.position[0], 100 * i);
            EXPECT_EQ(p.position[1], 200);
            EXPECT_EQ(p.position[2], -300);
            EXPECT_EQ(p.scale[1], 1.0f);
            EXPECT_EQ(p.byte115, 4);
            EXPECT_EQ(p.half138, 0xFFFF);
            EXPECT_EQ(p.half140, 0xFFFF);
            EXPECT_EQ(p.byte142, 0xFF);
            // The behaviours' motion of this frame and state start at zero, so
            // a character standing on a prop that never moves is not carried.
            Prop* q = &prop_array[i];
            EXPECT_EQ(prop_motion(q)[0] | prop_motion(q)[1] | prop_motion(q)[2], 0);
            EXPECT_EQ(prop_state(q), 0);
            EXPECT_EQ(p.kindByte, 9);
            EXPECT_EQ(p.update, nullptr);
            EXPECT_EQ(p.flags, PROP_FLAG_COLLISION | PROP_FLAG_STATIC);
            EXPECT_EQ(p.vertexCount, CART_SCENE_VERTICES);
            EXPECT_EQ((u8*)p.displayList, p.modelVertices + CART_SCENE_LIST - 40);
        }

        // Scene-block props draw scene block 0 and keep no table block.
        u8* block = (u8*)(uintptr_t)level_sceneTable[0].offset;
        for (s32 i : {0, 4}) {
            EXPECT_EQ(prop_array[i].displayList, level_sceneSets[0].displayList) << i;
            EXPECT_EQ(prop_array[i].tableBlock, nullptr) << i;
            EXPECT_EQ(prop_array[i].sizeA, 112) << i;  // |(30, -60, 90)| = 112.2
            EXPECT_EQ(prop_array[i].sizeB, 112) << i;
            EXPECT_EQ((u8*)prop_array[i].modelSecond, block + CART_SCENE_SECOND) << i;
        }
        // Prop 1 loads model 0 (a table block); prop 2 borrows it, prop 3 is
        // in the other set and loads its own.
        const Prop& p1 = prop_array[1];
        ASSERT_NE(p1.tableBlock, nullptr);
        EXPECT_EQ((u8*)p1.displayList, p1.tableBlock + CART_SCENE_LIST);
        EXPECT_EQ(p1.displayList[0].w1, 0x01000000u);  // a model's vertex loads stay segmented
        EXPECT_EQ(p1.displayList[1].w1, level_scene_addr(p1.tableBlock + CART_SCENE_SECOND));
        EXPECT_EQ((u8*)p1.modelThird, p1.tableBlock + CART_SCENE_THIRD);
        EXPECT_EQ(prop_array[2].displayList, p1.displayList);
        EXPECT_EQ(prop_array[2].tableBlock, nullptr);
        EXPECT_NE(prop_array[3].tableBlock, nullptr);
        EXPECT_NE(prop_array[3].tableBlock, p1.tableBlock);
        // Model defaults for indexed models, with the stored radius short.
        for (s32 i : {1, 2, 3}) {
            EXPECT_EQ(prop_array[i].sizeA, 50) << i;
            EXPECT_EQ(prop_array[i].sizeB, 60) << i;
            EXPECT_EQ(prop_array[i].collision, 0x41) << i;
            EXPECT_EQ(prop_array[i].word108, 0x77) << i;
            EXPECT_EQ(prop_array[i].word144, 0x88) << i;
        }
        EXPECT_EQ(prop_radiusShortfalls, 3);

        // Own vertex copies for prop 1, the model's vertices for the rest.
        EXPECT_EQ(p1.modelFlags & PROP_MODEL_OWN_VERTICES, PROP_MODEL_OWN_VERTICES);
        ASSERT_NE(p1.drawVertices[0], p1.modelVertices);
        ASSERT_NE(p1.drawVertices[1], p1.modelVertices);
        EXPECT_NE(p1.drawVertices[0], p1.drawVertices[1]);
        EXPECT_EQ(memcmp(p1.drawVertices[0], p1.modelVertices, 4 * 16), 0);
        EXPECT_EQ(memcmp(p1.drawVertices[1], p1.modelVertices, 4 * 16), 0);
        for (s32 i : {0, 2, 3, 4}) {
            EXPECT_EQ(prop_array[i].drawVertices[0], prop_array[i].modelVertices) << i;
            EXPECT_EQ(prop_array[i].drawVertices[1], prop_array[i].modelVertices) << i;
        }
        EXPECT_EQ(prop_specialIndex, PROP_ID_NONE);
    });
}

TEST(Props, RadiusOfScaledVertices) {
    // Vertices (3, 4, 0) and (0, 0, -2): scales stretch each axis.
    u8 v[32] = {};
    const s16 a[3] = {3, 4, 0}, b[3] = {0, 0, -2};
    memcpy(v, a, 6);
    memcpy(v + 16, b, 6);
    struct Case {
        float scale[3];
        s32 radius;
    } cases[] = {{{1, 1, 1}, 5}, {{2, 2, 2}, 10}, {{1, 1, 10}, 20}, {{0, 0, 0}, 0}, {{-1, 1, 1}, 5}};
    for (const Case& c : cases) EXPECT_EQ(prop_boundingRadius(v, 2, c.scale), c.radius) << c.scale[2];
    EXPECT_EQ(prop_boundingRadius(v, 0, cases[0].scale), 0);
}

// With room for the placements but not for the prop array: no props at all.
TEST(Props, FailedAllocationGivesNoProps) {
    level_scene_run([] {
        level_loadSceneBlocks(0);
        heap_findLargestFree();
        void* hog = heap_alloc(heap_largestSize - 600, HEAP_TAG_LEVEL, 0, 0, HEAP_MODE_NULL);
        ASSERT_NE(hog, nullptr);
        level_loadProps(0, 1);
        EXPECT_EQ(prop_count, 0);
        EXPECT_EQ(prop_firstSetCount, 0);
        heap_free(hog);
    });
}

// The initialisation writes each prop's matrix into both frame parities
// (unrotated, unscaled props: a translation to the position), gives
// props without a routine the passive mode, drops the do-nothing routine and
// copies transformed own vertices into both copies.
TEST(Props, InitialisationReachesBothParities) {
    for (u8 parity : {0, 1}) {
        level_scene_run([parity] {
            level_loadSceneBlocks(0);
            level_loadProps(0, 1);
            ASSERT_EQ(prop_count, 5);
            game_frameParity = parity;
            memset(prop_matrices[0], 0x5A, 5 * sizeof(FixedMatrix));
            memset(prop_matrices[1], 0xA5, 5 * sizeof(FixedMatrix));
            memset(prop_array[1].drawVertices[1], 0, 4 * 16);
            prop_array[2].update = prop_noop;
            prop_array[3].update = prop_scrollTexture;
            memset(prop_identity, 0x3C, sizeof prop_identity);
            level_initProps();
            FixedMatrix identity;
            mtx_identityFixed(&identity);
            for (const FixedMatrix& each : prop_identity) EXPECT_EQ(memcmp(&each, &identity, sizeof identity), 0);
            for (s32 i = 0; i < 5; i++) {
                if (i == 1) continue;  // own vertices: no matrix
                FixedMatrix placed;
                mtx_translationFixed(&placed, 100.0f * i, 200.0f, -300.0f);
                EXPECT_EQ(memcmp(&prop_matrices[0][i], &placed, sizeof placed), 0) << i;
                EXPECT_EQ(memcmp(&prop_matrices[1][i], &placed, sizeof placed), 0) << i;
            }
            EXPECT_EQ(memcmp(prop_array[1].drawVertices[0], prop_array[1].drawVertices[1], 4 * 16), 0);
            s16 v3[3];
            memcpy(v3, prop_array[1].drawVertices[1] + 48, 6);
            EXPECT_EQ(v3[0], 30 + 100);  // vertex 3 moved to prop 1's position
            EXPECT_EQ(v3[1], -60 + 200);
            EXPECT_EQ(v3[2], 90 - 300);
            EXPECT_EQ(prop_array[0].mode, PROP_MODE_PASSIVE);
            EXPECT_EQ(prop_array[2].update, nullptr);
            EXPECT_EQ(prop_array[2].mode, 0);  // dropped after the mode was chosen
            EXPECT_EQ(prop_array[3].mode, PROP_MODE_PASSIVE);
        });
    }
}

// The level load brings each colliding prop's hit polygons into world space
// with that one prop and the temporary flag: the collision code then only
// computes its triangle bounds and keeps no transformed buffer. The calls are
// read from the call trace, which logs every argument.
TEST(Props, CollidingPropsAreTransformedOnceInTheTemporaryMode) {
    std::string dir = test_tmp_dir("prop_transform");
    level_scene_run([&] {
        level_loadSceneBlocks(0);
        level_loadProps(0, 1);
        ASSERT_EQ(prop_count, 5);
        setenv("PORT_OUT", dir.c_str(), 1);
        setenv("PORT_CALLTRACE", "0,2000000000", 1);
        port_calltrace_reset();
        level_initProps();
        port_calltrace_end_frame();
        unsetenv("PORT_CALLTRACE");
        port_calltrace_reset();
    });
    std::ifstream file(dir + "/calltrace.txt");
    std::stringstream text;
    text << file.rdbuf();
    std::string calls = text.str();
    // (The floor search of the props that have no behaviour, which follows,
    // brings them in for the frame: mode 0, not counted here.)
    const std::regex call("collision_transformPropTris a=([^ ]*,1) i\\.props=([^ ]*)");
    std::vector<std::string> args, props;
    for (std::sregex_iterator m(calls.begin(), calls.end(), call), end; m != end; ++m) {
        args.push_back((*m)[1]);
        props.push_back((*m)[2]);
    }
    // Every prop of the builder's level collides, each once.
    ASSERT_EQ(args.size(), 5u) << calls;
    for (const std::string& a : args) EXPECT_EQ(a, "1,stk,1");
    for (const std::string& p : props) EXPECT_EQ(p.substr(0, 2), "1#");
}

}  // namespace
