// Character kinds loaded from a synthetic cartridge through the real asset
// directory, loaders and converters: the model's tables, its relocated
// display list and hit mesh (bad vertex slots skipped), the behaviour block
// shared by a behaviour group and released with its last user, form buffers
// by vertex mode, idle unloading, and damaged assets refused as load failures.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/characters/character_chain.h"
#include "game/characters/character_kinds.h"
#include "game/characters/character_slots.h"
#include "game/core/heap.h"
#include "game/player/script.h"
#include "support/cartridge.h"
#include "support/child.h"
#include "support/game_run.h"

namespace {

// Kinds of behaviour group {5, 173, 174, 175}, loaded under kind 5.
const s32 kKindA = 173, kKindB = 174, kLeader = 5;
// Kinds with damaged assets, one per way of breaking them.
const s32 kEntryPastEnd = 20, kShortModel = 21, kNoAnimationEnd = 22, kOpenScriptList = 23, kShortDefinition = 24;
// Kind data whose expression table claims 100 bytes but holds 25, and one of three whole rows.
const s32 kExpressionsPastEnd = 25, kThreeExpressions = 26;

// The display list of kinds A and B (slots are vertex indices loaded there).
std::vector<uint32_t> mesh_list() {
    // A 4-triangle command (opcode 0x11): its triangles are slots (4, 5, 6),
    // (0, 4, 6), (1, 5, 3) and (2, 6, 5); the opcode's low bits give the
    // fourth's first slot, bit 15 and the top bits of word 1 its third.
    const uint32_t packedW0 = 0x11u << 24 | 6u << 18 | 1u << 15 | 1u << 10 | 5u << 5 | 3u;
    const uint32_t packedW1 = 1u << 30 | 4u << 25 | 5u << 20 | 6u << 15 | 0u << 10 | 4u << 5 | 6u;
    return {
        0xDA380003, cart_dl_mtx_address(0),
        cart_dl_vtx(4, 0), cart_dl_vtx_address(0),                              // slots 0-3: vertices 0-3
        0x05000000 | cart_dl_tri(0, 1, 2), 0,
        0x06000000 | cart_dl_tri(0, 2, 3), cart_dl_tri(1, 2, 3),
        0xDC08000E, 0x30,                                                      // a matrix at block + 0x30
        0xDC08000E, 0x06000010,                                                // a segment address stays
        0xDA380003, cart_dl_mtx_address(1),
        cart_dl_vtx(3, 4), cart_dl_vtx_address(4),                              // slots 4-6: vertices 4-6
        packedW0, packedW1,
        cart_dl_vtx(3, 10), cart_dl_vtx_address(2),                             // slots 10-12: vertices 2-4
        0x01000000u | 4u << 12 | 80u, cart_dl_vtx_address(0),                  // 4 vertices ending at slot 40
        0x05000000 | cart_dl_tri(40, 1, 2), 0,                                 // slot 40
        0x05000000 | cart_dl_tri(10, 11, 12), 0,
        0xDF000000, 0,
    };
}

CartKindModel mesh_model() {
    CartKindModel m;
    m.vertices = 10;
    m.joints = 2;
    m.textureIds = {3, 5};
    m.modelBytes = {9, 8, 7};
    m.list = mesh_list();
    return m;
}

std::vector<uint8_t> definition(uint16_t radius, uint8_t kindMode) {
    std::vector<uint8_t> d(64, 0);
    d[14] = (uint8_t)(radius >> 8);
    d[15] = (uint8_t)radius;
    d[18] = kindMode;
    return d;
}

CartBehaviourLayout g_behaviourLayout;

u8* kinds_rom() {
    static u8* image = nullptr;
    if (image != nullptr) return image;
    std::string path = test_tmp_dir("kinds_" + std::to_string(getpid())) + "/kinds.z64";
    Cartridge cart;
    EXPECT_TRUE(cart_create(&cart, path, CART_Z64));
    CartKindBehaviour behaviour;
    behaviour.animations = {4, 17, 30};
    behaviour.hits = 2;
    behaviour.scripts = 2;
    std::map<int, std::map<int, std::vector<uint8_t>>> tree;
    tree[1][kKindA] = cart_kind_model(mesh_model());
    tree[1][kKindB] = cart_kind_model(mesh_model());
    tree[15][kLeader] = cart_kind_behaviour(behaviour, &g_behaviourLayout);
    tree[17][kKindA] = cart_kind_data(definition(40, 0), {1, 2});
    tree[17][kKindB] = cart_kind_data(definition(40, 0), {1, 2});
    // Damaged assets.
    std::vector<uint8_t> pastEnd = cart_kind_model(mesh_model());
    pastEnd[8 * 2 + 6] = 0x10;  // the joint table's size runs 4 KB past the asset
    tree[1][kEntryPastEnd] = pastEnd;
    tree[1][kShortModel] = std::vector<uint8_t>(40, 0);
    std::vector<uint8_t> noEnd = cart_kind_behaviour(behaviour);
    for (size_t at = 16; at + 8 <= noEnd.size(); at += 8)
        if (noEnd[at] == 0x03 && noEnd[at + 1] == 0xE7) noEnd[at + 1] = 0xE6;  // 999 becomes 998
    tree[15][kNoAnimationEnd] = noEnd;
    CartBehaviourLayout open;
    std::vector<uint8_t> openList = cart_kind_behaviour(behaviour, &open);
    openList.resize(open.scriptList + 8);  // one entry, no zero word
    tree[15][kOpenScriptList] = openList;
    tree[17][kShortDefinition] = cart_kind_data(std::vector<uint8_t>(32, 0), {});
    std::vector<uint8_t> rows(25, 0);
    rows[10] = 11;  // row 1 starts with 11
    std::vector<uint8_t> pastEnd17 = cart_kind_data(definition(40, 0), rows);
    pastEnd17[15] = 100;  // the table's size runs past the asset
    tree[17][kExpressionsPastEnd] = pastEnd17;
    tree[17][kThreeExpressions] = cart_kind_data(definition(40, 0), std::vector<uint8_t>(30, 0));

    uint32_t at = CART_ASSET_ROOT + 0x100;
    std::vector<CartDirEntry> root(18, CartDirEntry{0, 0});
    for (const auto& [dirIndex, assets] : tree) {
        uint32_t count = 176;
        uint32_t dir = at;
        at = (at + 8 * count + 15) & ~15u;
        std::vector<CartDirEntry> entries(count, CartDirEntry{0, 0});
        for (const auto& [kind, data] : assets) {
            entries[kind] = cart_put_asset(&cart, dir, at, data, kind == kKindB);  // one packed asset
            at = (at + (uint32_t)data.size() + 64) & ~15u;
        }
        cart_put_dir(&cart, dir, entries);
        root[dirIndex] = {dir - CART_ASSET_ROOT, 8 * count};
    }
    cart_put_dir(&cart, CART_ASSET_ROOT, root);
    cart_close(&cart);
    image = cart_map_image(path);
    return image;
}

void run(std::function<void()> body) {
    static std::function<void()> g_body;
    g_body = std::move(body);
    game_test_run_on_cart(kinds_rom(), [] {
        memset(characters, 0, sizeof(Character) * CHARACTER_SLOTS);
        for (Character& c : characters) character_reset(&c);
        character_clearKindTables();
        g_body();
        character_clearKindTables();  // the kinds lay in this run's heap
    });
}

Character* character_of(s32 slot, s32 kind, CharacterSpawnRecord* rec) {
    Character* c = &characters[slot];
    c->classId = 5;
    c->kind = (u8)kind;
    c->spawnRecord = rec;
    return c;
}

u32 address(const void* p) { return (u32)(uintptr_t)p; }

TEST(CharacterKinds, AModelLoadsWithItsTablesListAndMesh) {
    run([] {
        CharacterSpawnRecord rec = {};
        rec.spawnFlags = 1u << 14;  // the mesh is wanted
        Character* c = character_of(0, kKindA, &rec);
        ASSERT_EQ(character_requireKind(c, kKindA, 0, 0), 0);
        const s32 k = kKindA;
        ASSERT_NE(kindModels[k], nullptr);
        u8* block = kindModels[k] - CART_KIND_MODEL_HEADER;
        EXPECT_EQ(kindVertexCounts[k], 10);
        EXPECT_EQ(kindDisplayListCounts[k], 1);
        EXPECT_EQ(kindJointCounts[k], 2);
        EXPECT_EQ(kindTextureCounts[k], 2);
        EXPECT_EQ(kindTextures[k][1].id, 5u);
        EXPECT_EQ(kindModelWord1[k], 1);  // a 4-byte block
        EXPECT_EQ(character_kindModelByte(k, 2), 7);
        EXPECT_EQ(character_kindModelByte(k, 3), 255);  // past the byte table
        // The byte table is the kind's special-joint list: the jaw is entry 0,
        // the second swinging joint entry 1; a kind without a model has none.
        s32 jaw = 0, swing = 0;
        character_specialJoints(k, &jaw, &swing);
        EXPECT_EQ(jaw, 9);
        EXPECT_EQ(swing, 8);
        character_specialJoints(100, &jaw, &swing);
        EXPECT_EQ(jaw, 255);
        EXPECT_EQ(swing, 255);
        // Vertex 1 converted: x = 50, colour (30, 225, 128, 255).
        s16 x;
        memcpy(&x, kindModels[k] + 16, 2);
        EXPECT_EQ(x, 50);
        EXPECT_EQ(kindModels[k][16 + 13], 225);
        // The list: its pointer made an address, the matrix move-memory
        // relocated, segment addresses left alone.
        const u32 list = address(block) + cart_kind_model_list_offset(mesh_model());
        ASSERT_EQ(kindDisplayLists[k][0], list);
        const DisplayListCommand* dl = (const DisplayListCommand*)(uintptr_t)list;
        EXPECT_EQ(dl[1].w1, cart_dl_vtx_address(0));
        EXPECT_EQ(dl[4].w1, address(block) + 0x30);
        EXPECT_EQ(dl[5].w1, 0x06000010u);
        // Triangles: 1 + 2 + 4 + 1 + 1, the one with slot 40 counted too.
        EXPECT_EQ(kindTriangleCounts[k], 9);
        // Runs: {0, 4, joint 0}, {4, 3, joint 1} (it follows the first run but
        // on another joint), {2, 3, joint 1}; the load ending at slot 40 is
        // skipped. Sorted by address.
        const u32 v = address(kindModels[k]);
        ASSERT_EQ(kindVertexRunCounts[k], 3);
        const KindVertexRun runs[3] = {{v, 4, 0}, {v + 32, 3, 1}, {v + 64, 3, 1}};
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(kindVertexRuns[k][i].first, runs[i].first) << i;
            EXPECT_EQ(kindVertexRuns[k][i].count, runs[i].count) << i;
            EXPECT_EQ(kindVertexRuns[k][i].joint, runs[i].joint) << i;
        }
        // Byte offsets of the triangles' vertices (16 bytes a vertex).
        const u32 tris[8][3] = {{0, 16, 32},  {0, 32, 48},  {16, 32, 48}, {64, 80, 96},
                                {0, 64, 96},  {16, 80, 48}, {32, 96, 80}, {32, 48, 64}};
        for (int i = 0; i < 8; i++)
            for (int j = 0; j < 3; j++) EXPECT_EQ(kindTriangles[k][i].offset[j], tris[i][j]) << i << "," << j;
        // The kind data and the group's behaviour block came with it.
        ASSERT_NE(kindData[k], nullptr);
        EXPECT_EQ(kindData[k]->radius, 40);
    });
}

TEST(CharacterKinds, TheBehaviourBlockIsSharedByItsGroupAndReleasedWithItsLastUser) {
    run([] {
        CharacterSpawnRecord rec = {};
        Character* a = character_of(0, kKindA, &rec);
        Character* b = character_of(1, kKindB, &rec);
        ASSERT_EQ(character_requireKind(a, kKindA, 0, 0), 0);
        ASSERT_EQ(character_requireKind(b, kKindB, 0, 0), 0);
        AnimationEntry* table = kindBehaviours[kLeader];
        ASSERT_NE(table, nullptr);
        for (s32 k : {5, 173, 174, 175}) {
            EXPECT_EQ(kindBehaviours[k], table) << k;
            EXPECT_EQ(kindAnimCounts[k], 3) << k;
        }
        EXPECT_EQ(table[1].animation, 17);
        // The header's words are addresses; a script entry's address is its
        // offset from the animation table.
        u8* block = (u8*)table - CART_BEHAVIOUR_HEADER;
        const CharacterBehaviourHeader* h = (const CharacterBehaviourHeader*)block;
        EXPECT_EQ(h->hitTable, address(block) + g_behaviourLayout.hitTable);
        const ScriptListEntry* scripts = (const ScriptListEntry*)(uintptr_t)h->scriptList;
        ASSERT_EQ(h->scriptList, address(block) + g_behaviourLayout.scriptList);
        EXPECT_EQ(scripts[1].script, address(block) + g_behaviourLayout.scriptsAt + 4);
        EXPECT_EQ(scripts[1].id, 2);
        EXPECT_EQ(*(u8*)(uintptr_t)scripts[1].script, 0xA1);
        EXPECT_EQ(scripts[2].script, 0u);

        character_free(a, 0);
        EXPECT_EQ(kindBehaviours[kKindB], table);  // b still uses it
        EXPECT_EQ(kindData[kKindA], nullptr);      // no other user of A's kind data
        character_free(b, 0);
        for (s32 k : {5, 173, 174, 175}) EXPECT_EQ(kindBehaviours[k], nullptr) << k;
        // Handed to the deferred release: tag 3, freed two frames later.
        EXPECT_EQ(heap_blockTag(address(block) - HEAP_HEADER_SIZE), 3u);
    });
}

TEST(CharacterKinds, FormBuffersFollowTheVertexMode) {
    run([] {
        CharacterSpawnRecord twoBuffers = {}, oneBuffer = {};
        twoBuffers.drawFlags = 2;
        oneBuffer.drawFlags = 1;
        Character* first = character_of(0, kKindA, &twoBuffers);
        Character* second = character_of(1, kKindA, &twoBuffers);
        Character* third = character_of(2, kKindA, &oneBuffer);
        ASSERT_EQ(character_requireKind(first, kKindA, 0, 0), 0);
        ASSERT_EQ(character_requireKind(second, kKindA, 0, 0), 0);
        ASSERT_EQ(character_requireKind(third, kKindA, 0, 0), 0);
        void* shared = kindModels[kKindA];
        EXPECT_EQ(first->formVertexBuffers[0], shared);
        EXPECT_EQ(first->formVertexBuffers[1], shared);
        EXPECT_EQ(kindModelUses[kKindA], 2);
        EXPECT_NE(second->formVertexBuffers[0], shared);
        EXPECT_NE(second->formVertexBuffers[1], shared);
        EXPECT_NE(second->formVertexBuffers[0], second->formVertexBuffers[1]);
        EXPECT_EQ(memcmp(second->formVertexBuffers[1], shared, 10 * 16), 0);
        EXPECT_NE(third->formVertexBuffers[0], shared);
        EXPECT_EQ(third->formVertexBuffers[0], third->formVertexBuffers[1]);
        // A form whose kind has no table entry gets nothing.
        u8 forms[2] = {kKindA, 200};
        first->formKinds = forms;
        first->formListLength = 2;
        EXPECT_EQ(character_bindFormModel(first, 1), 0);
        EXPECT_EQ(first->formVertexBuffers[2], nullptr);
        EXPECT_EQ(character_requireKind(first, 200, 1, 0), 0);
        first->formKinds = &first->kind;
        first->formListLength = 1;
        character_releaseFormModels(first);
        EXPECT_EQ(kindModelUses[kKindA], 0);
    });
}

TEST(CharacterKinds, AnIdleModelIsUnloadedUnlessItHasAMesh) {
    run([] {
        CharacterSpawnRecord plain = {}, meshed = {};
        meshed.spawnFlags = 1u << 14;
        Character* a = character_of(0, kKindA, &plain);
        Character* b = character_of(1, kKindB, &meshed);
        ASSERT_EQ(character_requireKind(a, kKindA, 0, 0), 0);
        ASSERT_EQ(character_requireKind(b, kKindB, 0, 0), 0);
        kindIdleFrames[kKindA] = 2;
        kindIdleFrames[kKindB] = 2;
        character_releaseUnusedKinds();
        EXPECT_NE(kindModels[kKindA], nullptr);
        character_releaseUnusedKinds();
        EXPECT_EQ(kindModels[kKindA], nullptr);
        EXPECT_EQ(a->formVertexBuffers[0], nullptr);
        EXPECT_EQ(kindModelUses[kKindA], 0);
        EXPECT_NE(kindModels[kKindB], nullptr);  // its mesh keeps it
        EXPECT_EQ(kindIdleFrames[kKindB], 0);
        // Unloaded, it loads again when required.
        EXPECT_EQ(character_requireKind(a, kKindA, 0, 0), 0);
        EXPECT_NE(kindModels[kKindA], nullptr);
    });
}

TEST(CharacterKinds, OnlyExpressionRowsInsideTheKindDataAreCounted) {
    run([] {
        EXPECT_EQ(character_loadKindData(kExpressionsPastEnd), 0);
        EXPECT_EQ(kindExpressionCounts[kExpressionsPastEnd], 2);
        ASSERT_NE(kindExpressions[kExpressionsPastEnd], nullptr);
        EXPECT_EQ(kindExpressions[kExpressionsPastEnd][10], 11);
        EXPECT_EQ(character_loadKindData(kThreeExpressions), 0);
        EXPECT_EQ(kindExpressionCounts[kThreeExpressions], 3);
        EXPECT_EQ(character_loadKindData(kKindA), 0);  // two bytes: no row
        EXPECT_EQ(kindExpressionCounts[kKindA], 0);
        EXPECT_EQ(kindExpressions[kKindA], nullptr);
    });
}

TEST(CharacterKinds, DamagedAssetsAreLoadFailuresNotReadsPastThem) {
    run([] {
        struct Case {
            const char* what;
            s32 kind;
            s32 (*load)(s32);
            s32 expected;
        };
        auto model = [](s32 kind) { return character_loadKindModel(kind, nullptr, 0, 0); };
        const Case cases[] = {
            {"a table entry past the asset", kEntryPastEnd, model, 1},
            {"a model shorter than its table", kShortModel, model, 1},
            {"a missing model", 99, model, 1},
            {"an animation table without its 999", kNoAnimationEnd, character_loadKindBehaviour, 4},
            {"a script list without its zero word", kOpenScriptList, character_loadKindBehaviour, 4},
            {"a definition of 32 bytes", kShortDefinition, character_loadKindData, 2},
            {"a kind past the tables", 187, character_loadKindData, 2},
            {"textures the cartridge does not hold", kKindA,
             [](s32 kind) { return character_loadKindModel(kind, nullptr, 1, 0); }, 16},
        };
        for (const Case& t : cases) {
            EXPECT_EQ(t.load(t.kind), t.expected) << t.what;
            if (t.kind < 187) {
                EXPECT_EQ(kindModels[t.kind], nullptr) << t.what;
                EXPECT_EQ(kindBehaviours[t.kind], nullptr) << t.what;
                EXPECT_EQ(kindData[t.kind], nullptr) << t.what;
            }
        }
    });
}

}  // namespace

namespace {

TEST(CharacterKindGroups, BehaviourAndAnimationLeadersComeFromTheirOwnTables) {
    struct Case {
        s32 kind, behaviourLeader, animLeader;
    };
    const Case cases[] = {
        {0, 0, 0},     {59, 0, 0},     {180, 0, 0},  // group 1 of both tables
        {128, 128, 0},                               // animates with group 1, behaves on its own
        {122, 122, 90},                              // not in behaviour group 4, in animation group 2
        {116, 90, 90}, {141, 90, 90},  {61, 58, 58},
        {175, 5, 5},   {165, 165, 83}, {155, 155, 80},
        {30, 21, 30},  {200, 200, 200},
    };
    for (const Case& t : cases) {
        EXPECT_EQ(character_kindBehaviourLeader(t.kind), t.behaviourLeader) << t.kind;
        EXPECT_EQ(character_animGroupLeader(t.kind), t.animLeader) << t.kind;
    }
}

}  // namespace
