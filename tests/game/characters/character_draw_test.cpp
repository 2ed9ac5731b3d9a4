// The characters' draw preparation and drawing on the builder level: its
// character (a box on two joints whose animation keys joint 1's x angle) is
// posed into the joint-matrix pool of the frame's parity, with its keys
// fetched from the cartridge, and drawn; the emitted list is read back with
// dl_read and compared with the commands and values worked out here: the
// joint matrices, the vertex buffer, the render-mode table of each pass, the
// colours, the fog alpha and the level of detail. The view's sphere test,
// the light selection and the attachments are fakes (the sphere test answers
// 500, the others write one marker each): the lists worked out here hold
// those markers. The per-view alpha is the real one.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/characters/animation.h"
#include "game/characters/character.h"
#include "game/characters/character_draw.h"
#include "game/characters/character_fade.h"
#include "game/characters/character_kinds.h"
#include "game/characters/character_prepare.h"
#include "gfx/gfx_dl.h"
#include "game/characters/character_face.h"
#include "game/characters/character_death.h"
#include "game/characters/character_chain.h"
#include "game/characters/character_head.h"
#include "game/characters/shadow.h"
#include "game/characters/character_reflections.h"
#include "game/characters/character_status.h"
#include "game/characters/character_extras.h"
#include "game/core/math_vec.h"
#include "game/core/objsprite.h"
#include "game/frontend/sprite.h"
#include "game/core/view.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/flow/level_load.h"
#include "game/flow/lifecycle.h"
#include "game/flow/tasklist.h"
#include "game/levels/level_env.h"
#include "game/levels/level_state.h"
#include "game/player/player_record.h"
#include "game/player/player_state.h"
#include "support/cartridge.h"
#include "support/dl_read.h"
#include "support/game_run.h"

namespace {

using Lines = std::vector<std::string>;
using Cmd = DisplayListCommand;

enum : u32 { kLightMarker = 0x01111111, kAttachMarker = 0x01AA0000, kOwnAttachMarker = 0x01CC0000 };

const s32 kNoFog[4] = {0, 0, 0, 255};  // the colour values: no fog, fog alpha 255

Cmd* marker(Cmd* gfx, u32 w0, u32 w1 = 0) {
    *gfx = {w0, w1};
    return gfx + 1;
}

}  // namespace

// ---- Fakes of the services around the drawing ----
// They stay: the lists compared here are worked out with their markers, and
// the real light selection and attachments would need a level's lights and
// attachment models that the builder level does not have.

s32 cull_sphereInView(s32, const FloatMatrix*, float, float, float, float, float, float) { return 500; }
DisplayListCommand* lighting_shadeObject(DisplayListCommand* gfx, s32 view, s32, s32, s32, s32, void*, s32, void*,
                                         u8*, u32, u8*, u32 flags, void**) {
    return marker(gfx, kLightMarker, flags);
}
DisplayListCommand* attach_drawAll(DisplayListCommand* gfx, s32, s32 mode) { return marker(gfx, kAttachMarker | mode); }
DisplayListCommand* attach_drawForCharacter(DisplayListCommand* gfx, Character*, s32, s32) {
    return marker(gfx, kOwnAttachMarker);
}

namespace {

u8* builder_rom() {
    static u8* image = cart_builder_level_image("draw_builder");
    return image;
}

enum : s32 { kPoolCapacity = 16, kListCapacity = 4000 };

alignas(16) FloatMatrix g_pools[2][kPoolCapacity];
Cmd g_list[kListCapacity];
// The box's joints: joint 0 at (0, 10, 0) from the root, joint 1 at (0, 50, 0) from joint 0.
JointRecord g_joints[2];
u8 g_forms[7] = {CART_CHARACTER_KIND, CART_CHARACTER_KIND, CART_CHARACTER_KIND, CART_CHARACTER_KIND,
                 CART_CHARACTER_KIND, CART_CHARACTER_KIND, CART_CHARACTER_KIND};

void put_offset(JointRecord* j, float x, float y, float z) {
    const float v[3] = {x, y, z};
    for (int k = 0; k < 3; k++) {
        u32 w;
        memcpy(&w, &v[k], 4);
        for (int b = 0; b < 4; b++) j->offset[k][b] = (u8)(w >> (24 - 8 * b));
    }
}

std::string hex(u32 v) {
    char b[16];
    snprintf(b, sizeof b, "%08X", v);
    return b;
}
u32 addr(const void* p) { return (u32)(uintptr_t)p; }

// Runs body after the level load with the character of slot 0 set up to be
// posed: placed unturned at scale 1, visible, the pools given, one view.
void run(std::function<void()> body) {
    static std::function<void()> g_body;
    g_body = std::move(body);
    game_test_run_on_cart(builder_rom(), [] {
        memset(characters, 0, sizeof(Character) * CHARACTER_SLOTS);
        character_clearKindTables();  // an earlier run's kinds lay in its heap
        static u8 progress[32];
        progress_block = progress;
        playerCount = 0;  // the level's cast, not a player, takes slot 0
        game_nextMap = 0;
        level_load();
        game_paused = 0;
        cutscene_running = 0;
        playerCount = 1;
        playerCountMinusOne = 0;
        game_frameParity = 0;
        g_joints[0] = {0, 0, 0, 0, {}};
        g_joints[1] = {0, 1, 1, 0, {}};
        put_offset(&g_joints[0], 0, 10, 0);
        put_offset(&g_joints[1], 0, 50, 0);
        kindJointTables[CART_CHARACTER_KIND] = (u8*)g_joints;
        character_jointPools[0] = g_pools[0];
        character_jointPools[1] = g_pools[1];
        character_jointPoolCapacity = kPoolCapacity;
        Character* c = &characters[0];
        c->alpha = 255;
        memset(c->channelAlpha, 255, sizeof c->channelAlpha);  // seen whole in every view
        c->headingDeg = c->pitch = c->rollDeg = 0.0f;
        c->scaleX = c->scaleY = 1.0f;
        c->drawFlags = 0;
        for (int v = 0; v < 4; v++)
            for (int k = 0; k < 3; k++) {
                character_viewLightColours[v][0][k] = (u8)(0x11 * (k + 1));
                character_viewLightColours[v][1][k] = (u8)(0x44 + 0x11 * k);
            }
        game_frameDisplayLists[0] = game_frameDisplayLists[1] = g_list;
        game_displayListBudget = kListCapacity - 400;
        g_body();
        // The kind tables point into this run's heap and at the test's joints:
        // neither may outlive the run.
        character_clearKindTables();
    });
}

// The animation's angle of joint 1 at a frame, in radians: the keys hold
// CART_ANIM_KEY0 and CART_ANIM_KEY1 (x 32 in 16-bit units) at frames 0 and
// CART_ANIM_KEY_INTERVAL.
double joint1_angle(float frame) {
    int t = (int)lround(frame / (double)CART_ANIM_KEY_INTERVAL * 1024.0);
    int v = CART_ANIM_KEY0 + ((int)(CART_ANIM_KEY1 - CART_ANIM_KEY0) * t >> 10);
    return (double)(s16)(v << 5) / 65536.0 * 2.0 * M_PI;
}

void expect_matrix(const FloatMatrix& m, const double want[4][4], const char* what) {
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 3; c++) EXPECT_NEAR(m.m[r][c], want[r][c], 2e-3) << what << " [" << r << "][" << c << "]";
}

Cmd* pose_and_draw(s32 pass) {
    character_beginDrawFrame();
    character_prepareAll();
    return character_drawAll(g_list, pass, 0);
}

}  // namespace

// The pool of the frame's parity takes the joints; a full pool leaves the
// character without them (not posed, status 2), and the conversion at the
// end of the frame turns the used matrices into fixed point.
TEST(CharacterDraw, JointPoolsByParityCapacityAndFixedPoint) {
    run([] {
        Character* c = &characters[0];
        struct Case {
            const char* what;
            u8 parity;
            u16 capacity;
            bool posed;
        } cases[] = {
            {"parity 0, room for both joints", 0, 2, true},
            {"parity 1 takes the other pool", 1, 2, true},
            {"one matrix short", 0, 1, false},
            {"no pool", 1, 0, false},
        };
        for (const Case& k : cases) {
            game_frameParity = k.parity;
            character_jointPoolCapacity = k.capacity;
            character_beginDrawFrame();
            EXPECT_EQ(character_jointCursor, g_pools[k.parity]) << k.what;
            character_prepareAll();
            if (k.posed) {
                EXPECT_EQ(c->joints, g_pools[k.parity]) << k.what;
                EXPECT_EQ(character_jointsUsed, 2) << k.what;
                EXPECT_EQ(character_jointCursor, g_pools[k.parity] + 2) << k.what;
            } else {
                EXPECT_EQ(c->joints, nullptr) << k.what;
                EXPECT_EQ(c->animStatus, 2) << k.what;
                EXPECT_EQ(character_jointsUsed, 0) << k.what;
            }
        }
        // A second character of the same kind finds the pool full at 3.
        game_frameParity = 0;
        character_jointPoolCapacity = 3;
        characters[1] = characters[0];
        characters[1].anim = nullptr;
        characters[1].posX = 40.0f;
        character_beginDrawFrame();
        character_prepareAll();
        EXPECT_EQ(characters[0].joints, g_pools[0]);
        EXPECT_EQ(characters[1].joints, nullptr);
        memset(&characters[1], 0, sizeof(Character));

        // The end of the frame: joint 0's y (the position's y + 10) in 16.16.
        character_jointPoolCapacity = 2;
        character_beginDrawFrame();
        character_prepareAll();
        EXPECT_EQ(mtx_jointMatricesFixed, 0);
        Vec3f before;
        mtx_getTranslation(c->joints, 0, &before);
        character_endDrawFrame();
        EXPECT_EQ(mtx_jointMatricesFixed, 1);
        const FixedMatrix* f = (const FixedMatrix*)c->joints;
        // Element 13 is the second half of word 6.
        EXPECT_EQ((s32)((f->integer[6] & 0xFFFF) << 16 | (f->fraction[6] & 0xFFFF)), (s32)lround(before.y * 65536.0));
        // Nothing used: the flag is set all the same and the pool is left alone.
        character_beginDrawFrame();
        mtx_jointMatricesFixed = 0;
        character_endDrawFrame();
        EXPECT_EQ(mtx_jointMatricesFixed, 1);
        // Kinds with four unposed joints.
        u16 kept = kindJointCounts[59];
        kindJointCounts[59] = 30;
        EXPECT_EQ(character_getBoneCount(59), 26);
        kindJointCounts[59] = kept;
        EXPECT_EQ(character_getBoneCount(CART_CHARACTER_KIND), 2);
    });
}

// The keys come from the cartridge (written by the cartridge builder's key
// encoder): the current key and the next one, and at the last frame the
// stream's first key as the next; the posed joints follow the keyed angle.
TEST(CharacterDraw, KeysAreFetchedFromTheCartridgeAndPoseTheJoints) {
    run([] {
        Character* c = &characters[0];
        AnimationState* s = (AnimationState*)c->anim;
        ASSERT_NE(s, nullptr);
        ASSERT_GT(s->keyStream[0], 1u);
        struct Case {
            float frame;
            u8 key, next;
        } cases[] = {
            {0.0f, CART_ANIM_KEY0, CART_ANIM_KEY1},
            {4.5f, CART_ANIM_KEY0, CART_ANIM_KEY1},
            {8.0f, CART_ANIM_KEY0, CART_ANIM_KEY1},
            {9.0f, CART_ANIM_KEY1, CART_ANIM_KEY0},  // the last frame: the next key is the first
        };
        for (const Case& k : cases) {
            s->frame[0] = k.frame;
            alignas(16) static u8 buffer[256];
            memset(buffer, 0xEE, sizeof buffer);
            u8* end = character_fetchKeys(s, nullptr, buffer);
            ASSERT_NE(s->keyCopy[0], nullptr);
            EXPECT_EQ(s->keyCopy[0][0], k.key) << k.frame;
            EXPECT_EQ(s->keyCopy[0][s->keyStride[0]], k.next) << k.frame;
            EXPECT_LE(end, buffer + sizeof buffer);
            EXPECT_GE(end, s->keyCopy[0] + CART_ANIM_KEY_SIZE);

            character_jointPoolCapacity = kPoolCapacity;
            character_beginDrawFrame();
            character_prepareAll();
            ASSERT_NE(c->joints, nullptr);
            const FloatMatrix* j = (const FloatMatrix*)c->joints;
            double a = joint1_angle(k.frame);
            const double root[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {c->posX, c->posY + 10, c->posZ, 1}};
            const double j1[4][4] = {{1, 0, 0, 0},
                                     {0, cos(a), sin(a), 0},
                                     {0, -sin(a), cos(a), 0},
                                     {c->posX, c->posY + 60, c->posZ, 1}};
            expect_matrix(j[0], root, "joint 0");
            expect_matrix(j[1], j1, "joint 1");
        }
        // A blend fetches channel 1 too, at the next 16-byte boundary.
        memcpy(s->channel[1], s->channel[0], ANIM_CHANNEL_SIZE);
        s->keyStream[1] = s->keyStream[0];
        s->frameCount[1] = s->frameCount[0];
        s->frame[0] = 0.0f;
        s->frame[1] = 9.0f;
        s->blendWeight = 512;
        alignas(16) static u8 buffer[256];
        character_fetchKeys(nullptr, c, buffer);
        EXPECT_EQ(s->keyCopy[1][0], CART_ANIM_KEY1);
        EXPECT_EQ(s->keyCopy[1][s->keyStride[1]], CART_ANIM_KEY0);
        EXPECT_GT(s->keyCopy[1], s->keyCopy[0] + CART_ANIM_KEY_SIZE);
        s->blendWeight = 0;
    });
}

// The opaque pass of view 0 with the character at full alpha: the pass
// brackets, the segments (joints, vertices, render modes), culling and the
// unlit mode, the colours and one part; then the string after slot 0 and the
// attachments of the pass.
TEST(CharacterDraw, TheOpaquePassEmitsTheModelAsWorkedOut) {
    run([] {
        Character* c = &characters[0];
        Cmd* end = pose_and_draw(DRAW_PASS_OPAQUE);
        ASSERT_NE(c->joints, nullptr);
        const u8* vertices = (const u8*)c->formVertexBuffers[0];
        ASSERT_NE(vertices, nullptr);
        Lines want = {
            "DL " + hex(addr(characterPassBegin)),
            "PIPESYNC",
            "SEGMENT 3 = " + hex(addr(c->joints)),
            "SEGMENT 1 = " + hex(addr(vertices) - 56),
            "SEGMENT 8 = " + hex(addr(characterRenderModes[RENDER_TABLE_OPAQUE])),
            "GEOMETRY clear 000600 set 000000",
            "GEOMETRY clear 000000 set 000400",
            "GEOMETRY clear 420000 set 000000",
            "PIPESYNC",
            "FOG 000000FF",   // no tint: black with the fog alpha, 255 without fog
            "PRIM 11223300, lod F200",  // the view's colour A
            "ENV 445566FF",   // colour B with the alpha
        };
        Lines got = dl_read(g_list, end);
        ASSERT_GE(got.size(), want.size() + 4) << ::testing::PrintToString(got);
        for (size_t i = 0; i < want.size(); i++) EXPECT_EQ(got[i], want[i]) << i;
        size_t i = want.size();
        EXPECT_EQ(got[i].substr(0, 4), "MTX ");
        EXPECT_EQ(got[i].substr(12), " 3");  // modelview, loaded
        EXPECT_EQ(got[i + 1], "DL " + hex(kindDisplayLists[CART_CHARACTER_KIND][0]));
        // (The string after slot 0 is left out: it writes nothing.)
        EXPECT_EQ(got[i + 2], "OP 01 " + hex(kAttachMarker) + " 00000000");
        EXPECT_EQ(got[i + 3], "DL " + hex(addr(characterPassEnd)));
        EXPECT_EQ(got.size(), i + 4);
        EXPECT_EQ(c->drawnThisFrame, 1);
        // The part matrix is the fixed-point identity.
        const FixedMatrix* part = (const FixedMatrix*)(uintptr_t)(strtoul(got[i].c_str() + 4, nullptr, 16) | 0x80000000u);
        FixedMatrix identity;
        mtx_identityFixed(&identity);
        EXPECT_EQ(memcmp(part, &identity, sizeof identity), 0);
        // Segment 1 + 56 is the vertex buffer: the box's corners, 50 from the
        // centre, the top ones 100 up.
        const s16* v0 = (const s16*)vertices;
        const s16* v5 = (const s16*)(vertices + 16 * 5);
        EXPECT_EQ(abs(v0[0]), 50);
        EXPECT_EQ(v0[1], 0);
        EXPECT_EQ(v5[1], 100);
        // The render-mode table: an other-mode command per entry and an end.
        const Cmd* opaque = characterRenderModes[RENDER_TABLE_OPAQUE][4 * 2 + 3];
        EXPECT_EQ(dl_describe(opaque[0]), "OTHERMODE 18EC3F 04D12278");
        EXPECT_EQ(dl_describe(opaque[1]), "END");
        EXPECT_EQ(dl_describe(characterRenderModes[RENDER_TABLE_TRANSLUCENT][4 * 5 + 2][0]), "OTHERMODE 19EC3F 04D04DD8");
        EXPECT_EQ(dl_describe(characterRenderModes[RENDER_TABLE_SILHOUETTE][1][0]), "OTHERMODE 182C3F 07C27008");
        EXPECT_EQ(dl_read_list(characterPassBegin),
                  (Lines{"PIPESYNC", "MTX " + hex(addr(part) & 0x1FFFFFFF) + " 3", "GEOMETRY clear 000000 set 620004",
                         "GEOMETRY clear 110000 set 000000", "CONVERT 000000FF"}));
        EXPECT_EQ(dl_read_list(characterPassEnd),
                  (Lines{"PIPESYNC", "GEOMETRY clear 570000 set 000000", "ENV 00000000", "PRIM 000000FF"}));
    });
}

// Which pass draws the character, by its kind mode and its alpha in the
// view; slot 25 is never drawn.
TEST(CharacterDraw, EachPassDrawsItsCharacters) {
    run([] {
        struct Case {
            const char* what;
            u8 kindMode;
            s32 alpha;
            s32 pass;
            u32 groundSurface;
            bool drawn;
        } cases[] = {
            {"mode 0 at 255, opaque pass", 0, 255, DRAW_PASS_OPAQUE, 0, true},
            {"mode 0 at 255, translucent pass", 0, 255, DRAW_PASS_TRANSLUCENT, 0, false},
            {"mode 0 at 200, opaque pass", 0, 200, DRAW_PASS_OPAQUE, 0, false},
            {"mode 0 at 200, translucent pass", 0, 200, DRAW_PASS_TRANSLUCENT, 0, true},
            {"mode 0 at 0, translucent pass", 0, 0, DRAW_PASS_TRANSLUCENT, 0, false},
            {"mode 1, opaque pass", 1, 255, DRAW_PASS_OPAQUE, 0, false},
            {"mode 1, translucent pass", 1, 255, DRAW_PASS_TRANSLUCENT, 0, true},
            {"mode 4, opaque pass", 4, 200, DRAW_PASS_OPAQUE, 0, true},
            {"mode 7, opaque pass", 7, 255, DRAW_PASS_OPAQUE, 0, false},
            {"mode 7, overlay pass", 7, 255, DRAW_PASS_OVERLAY, 0, true},
            {"mode 0, overlay pass", 0, 255, DRAW_PASS_OVERLAY, 0, false},
            {"surface pass without the surface bit", 0, 255, DRAW_PASS_SURFACE, 0, false},
            {"surface pass with it", 0, 255, DRAW_PASS_SURFACE, 0x200, true},
        };
        for (const Case& k : cases) {
            Character* c = &characters[0];
            character_beginDrawFrame();
            character_prepareAll();
            c->kindMode = k.kindMode;
            c->groundSurface = k.groundSurface;
            c->channelAlpha[0] = (u8)k.alpha;  // 200 shows as 255 x 200 / 256
            Cmd* end = character_drawAll(g_list, k.pass, 0);
            Lines got = dl_read(g_list, end);
            EXPECT_EQ(dl_segment(got, 3) != 0, k.drawn) << k.what;
            if (k.drawn && k.alpha < 255) {  // the translucent modes go by the alpha alone
                EXPECT_EQ(dl_segment(got, 8), addr(characterRenderModes[RENDER_TABLE_TRANSLUCENT])) << k.what;
            }
            c->kindMode = 0;
            c->groundSurface = 0;
            c->channelAlpha[0] = 255;
        }
        // The same character in slot 25.
        character_beginDrawFrame();
        character_prepareAll();
        characters[25] = characters[0];
        characters[0].classId = 0;
        Cmd* end = character_drawAll(g_list, DRAW_PASS_OPAQUE, 0);
        EXPECT_EQ(dl_segment(dl_read(g_list, end), 3), 0u);
        characters[0].classId = characters[25].classId;
        memset(&characters[25], 0, sizeof(Character));
    });
}

// Hidden, dark and lit parts; the silhouette pass; the surface pass's culling.
TEST(CharacterDraw, PartsColoursLightsAndSilhouettes) {
    run([] {
        Character* c = &characters[0];
        u32* lists = kindDisplayLists[CART_CHARACTER_KIND];
        u16 count = kindDisplayListCounts[CART_CHARACTER_KIND];
        u32* extra = kindExtraDisplayLists[CART_CHARACTER_KIND];
        static u32 parts[4] = {0x80301000, 0x80302000, 0x80303000, 0x80304000};
        static u32 shadows[4] = {0x80401000, 0x80402000, 0x80403000, 0x80404000};
        kindDisplayLists[CART_CHARACTER_KIND] = parts;
        kindDisplayListCounts[CART_CHARACTER_KIND] = 4;
        character_beginDrawFrame();
        character_prepareAll();
        ASSERT_NE(c->joints, nullptr);

        // Part 0 hidden, 1 and 2 dark, 3 normal: one black set, then the
        // normal colours once.
        c->hiddenParts = 1;
        c->darkParts = 6;
        Cmd* end = character_emitModel(g_list, 0, 0, c->joints, 255, kNoFog, DRAW_PASS_OPAQUE, 0);
        Lines got = dl_read(g_list, end);
        ASSERT_GE(got.size(), 14u);
        Lines tail(got.end() - 14, got.end());
        EXPECT_EQ(tail[0], "PIPESYNC");
        EXPECT_EQ(tail[1], "FOG 000000FF");
        EXPECT_EQ(tail[2], "PRIM 00000000, lod F200");
        EXPECT_EQ(tail[3], "ENV 000000FF");
        EXPECT_EQ(tail[5], "DL 80302000");
        EXPECT_EQ(tail[7], "DL 80303000");
        EXPECT_EQ(tail[8], "PIPESYNC");
        EXPECT_EQ(tail[9], "FOG 000000FF");
        EXPECT_EQ(tail[10], "PRIM 11223300, lod F200");
        EXPECT_EQ(tail[11], "ENV 445566FF");
        EXPECT_EQ(tail[12].substr(0, 4), "MTX ");
        EXPECT_EQ(tail[13], "DL 80304000");
        for (const std::string& l : got) EXPECT_NE(l, "DL 80301000");
        // Every part hidden: the opening commands are written all the same.
        c->hiddenParts = 0xF;
        end = character_emitModel(g_list, 0, 0, c->joints, 255, kNoFog, DRAW_PASS_OPAQUE, 0);
        got = dl_read(g_list, end);
        EXPECT_EQ(got.size(), 7u);
        EXPECT_EQ(got[0], "PIPESYNC");
        c->hiddenParts = c->darkParts = 0;

        // Lit: lighting on, the light selection with mode 10 the first time
        // in a frame (2 once drawn), then the parts.
        c->drawFlags = 12;
        c->drawnThisFrame = 0;
        end = character_emitModel(g_list, 0, 0, c->joints, 255, kNoFog, DRAW_PASS_OPAQUE, 0);
        got = dl_read(g_list, end);
        EXPECT_EQ(got[6], "GEOMETRY clear 000000 set 020000");
        EXPECT_EQ(got[7], "GEOMETRY clear 400000 set 000000");
        EXPECT_EQ(got[8], "OP 01 " + hex(kLightMarker) + " 0000000A");
        end = character_emitModel(g_list, 0, 0, c->joints, 255, kNoFog, DRAW_PASS_OPAQUE, 0);
        EXPECT_EQ(dl_read(g_list, end)[8], "OP 01 " + hex(kLightMarker) + " 00000002");

        // The silhouette pass: its table, never lit, the silhouette lists only.
        kindExtraDisplayLists[CART_CHARACTER_KIND] = shadows;
        end = character_emitModel(g_list, 0, 0, c->joints, 255, kNoFog, DRAW_PASS_SILHOUETTE, 1);
        got = dl_read(g_list, end);
        EXPECT_EQ(got[0], "DL " + hex(addr(characterPassBegin)));
        EXPECT_EQ(dl_segment(got, 8), addr(characterRenderModes[RENDER_TABLE_SILHOUETTE]));
        EXPECT_EQ(got[7], "GEOMETRY clear 400000 set 000000");
        EXPECT_EQ(got[8], "GEOMETRY clear 420000 set 000000");
        for (const std::string& l : got) EXPECT_EQ(l.find("MTX"), std::string::npos) << l;
        EXPECT_EQ(got[got.size() - 2], "DL 80404000");
        EXPECT_EQ(got.back(), "DL " + hex(addr(characterPassEnd)));
        c->drawFlags = 0;

        // The surface pass culls front faces, draws the attachments with the
        // model and culls back faces again.
        end = character_emitModel(g_list, 0, 0, c->joints, 255, kNoFog, DRAW_PASS_SURFACE, 0);
        got = dl_read(g_list, end);
        EXPECT_EQ(got[5], "GEOMETRY clear 000000 set 000200");
        EXPECT_EQ(got[got.size() - 2], "OP 01 " + hex(kOwnAttachMarker) + " 00000000");
        EXPECT_EQ(got.back(), "GEOMETRY clear 000200 set 000400");

        kindDisplayLists[CART_CHARACTER_KIND] = lists;
        kindDisplayListCounts[CART_CHARACTER_KIND] = count;
        kindExtraDisplayLists[CART_CHARACTER_KIND] = extra;
    });
}

// Fog alpha against the depth: 1/w of the position through the view's
// matrix between the fog's start and end (thousandths of the way from the
// far limit's reciprocal to the near one's).
TEST(CharacterDraw, FogAlphaFollowsTheDepthBetweenTheFogLimits) {
    run([] {
        Character* c = &characters[0];
        FloatMatrix& m = view_cameraProjection[0];
        memset(&m, 0, sizeof m);
        m.m[0][0] = m.m[1][1] = m.m[2][2] = 1.0f;
        m.m[2][3] = -1.0f;  // w = -z
        levelEnv_distances[0] = 100;
        levelEnv_distances[1] = 1000;
        levelEnv_current.valueA = 1000;  // the fog starts at the near limit...
        levelEnv_current.valueB = 0;     // ... and is whole at the far one
        // n' = 1/100, f' = 1/1000: d0 = n', d1 = f'; between them
        // alpha = (1 - (1/w - d0) / (d1 - d0)) x 255, truncated.
        struct Case {
            float z;
            s32 alpha;
        } cases[] = {
            {-50.0f, 255},   // nearer than the start
            {-99.0f, 255},   // just inside the start
            {-200.0f, 113},  // (1 - 0.5556) x 255 = 113.3
            {-550.0f, 23},   // (1 - 0.9091) x 255 = 23.2
            {-1000.0f, 0},   // at the end
            {-4000.0f, 0},
            {50.0f, 255},    // behind the viewer
        };
        for (const Case& k : cases) {
            c->posZ = k.z;
            s32 colour[4] = {1, 2, 3, -1};
            character_getFogAlpha(c, colour, 0);
            EXPECT_EQ(colour[3], k.alpha) << k.z;
            EXPECT_EQ(colour[0], 1);
        }
    });
}

// The level of detail by the squared distance to the viewing player and the
// speed, capped by the form count.
TEST(CharacterDraw, LevelOfDetailByDistanceAndSpeed) {
    run([] {
        Character* c = &characters[0];
        static u8 records[4 * PLAYER_RECORD_SIZE];
        u8* keptRecords = playerRecords;
        playerRecords = records;
        Player* viewer = player_get(0);
        c->formKinds = g_forms;
        struct Case {
            float distance, speed;
            u8 forms, level;
        } cases[] = {
            {0, 0, 3, 0},
            {600, 0, 3, 1},     // 360000: below 532900
            {1000, 0, 3, 1},    // slow below 2250000
            {1000, 5, 3, 2},    // fast
            {1600, 5, 3, 2},    // 2560000 fast: 3, capped to formCount - 1
            {1600, 5, 5, 3},
            {1600, 0, 5, 2},
            {2500, 0, 5, 3},    // from 4000000
            {2500, 5, 5, 4},
        };
        for (const Case& k : cases) {
            c->formCount = k.forms;
            c->formIndex = 0;
            c->lodIndex = 0;
            c->speed = k.speed;
            viewer->target[0] = c->posX + k.distance;
            viewer->target[1] = c->posY;
            viewer->target[2] = c->posZ;
            character_selectLod(0, 0);
            EXPECT_EQ(c->lodIndex, k.level) << k.distance << " at speed " << k.speed;
        }
        // A pending form request leaves it alone.
        c->formIndex = 2;
        c->lodIndex = 0;
        viewer->target[0] = c->posX + 2500;
        character_selectLod(0, 0);
        EXPECT_EQ(c->lodIndex, 0);
        c->formIndex = 0;
        c->lodIndex = 0;
        c->formCount = 0;
        playerRecords = keptRecords;
    });
}

// The display-list budget is checked before a character is written: for
// every budget the list either holds the whole character within the budget
// or nothing of it (the commands past the list's end stay as they were).
TEST(CharacterDraw, ACharacterThatWouldOverrunTheBudgetIsDroppedWhole) {
    run([] {
        character_beginDrawFrame();
        character_prepareAll();
        Cmd* start = g_list + 100;
        Cmd* full = character_drawOne(start, 0, 0, DRAW_PASS_OPAQUE, 0);
        ASSERT_GT(full, start);
        const s32 used = (s32)(full - g_list);
        bool sawDrop = false, sawDraw = false;
        for (s32 budget = 90; budget <= used + 80; budget++) {
            for (Cmd& c : g_list) c = {0xEEEEEEEE, 0xEEEEEEEE};
            game_displayListBudget = budget;
            Cmd* end = character_drawOne(start, 0, 0, DRAW_PASS_OPAQUE, 0);
            if (end == start) {
                sawDrop = true;
                for (Cmd* c = start; c < g_list + kListCapacity; c++)
                    ASSERT_EQ(c->w0, 0xEEEEEEEEu) << "budget " << budget << " command " << (c - g_list);
            } else {
                sawDraw = true;
                EXPECT_EQ(end, full) << budget;
                EXPECT_LE(end - g_list, budget) << budget;
            }
        }
        EXPECT_TRUE(sawDrop);
        EXPECT_TRUE(sawDraw);
    });
}

// Children are posed after their owners, whatever their slots: a child on
// its owner's joint 1 in slot 0 (the owner in slot 1) and a grandchild in
// slot 2 on the child. A child takes its owner's alpha unless it keeps its own.
TEST(CharacterDraw, ChildrenArePosedOnTheirOwnersJointsAfterThem) {
    run([] {
        characters[1] = characters[0];  // the owner
        Character* owner = &characters[1];
        owner->posX = 100.0f;
        Character* child = &characters[0];
        child->anim = nullptr;
        child->ownerSlotPlus1 = 2;
        child->carryPose = 1;
        characters[2] = *child;  // the grandchild, on the child's joint 0
        Character* grandchild = &characters[2];
        grandchild->ownerSlotPlus1 = 1;
        grandchild->carryPose = 0;
        owner->alpha = 200;
        child->alpha = 255;
        grandchild->alpha = 90;
        grandchild->childKeepsScale = CHILD_OWN_ALPHA;
        character_beginDrawFrame();
        character_prepareAll();
        ASSERT_NE(owner->joints, nullptr);
        ASSERT_NE(child->joints, nullptr);
        ASSERT_NE(grandchild->joints, nullptr);
        EXPECT_EQ(child->joints, (FloatMatrix*)owner->joints + 2);
        EXPECT_EQ(grandchild->joints, (FloatMatrix*)child->joints + 2);
        // The child stands on the owner's joint 1: (100, y + 60, z); its own
        // joint 0 is 10 further along that joint's y axis.
        const FloatMatrix* j1 = (const FloatMatrix*)owner->joints + 1;
        EXPECT_FLOAT_EQ(child->posX, j1->m[3][0]);
        EXPECT_FLOAT_EQ(child->posY, j1->m[3][1]);
        EXPECT_FLOAT_EQ(child->posZ, j1->m[3][2]);
        const FloatMatrix* c0 = (const FloatMatrix*)child->joints;
        for (int k = 0; k < 3; k++) EXPECT_NEAR(c0->m[3][k], j1->m[3][k] + 10.0f * j1->m[1][k], 1e-3) << k;
        EXPECT_EQ(child->alpha, 200);       // follows the owner
        EXPECT_EQ(grandchild->alpha, 90);   // keeps its own
        memset(&characters[1], 0, 2 * sizeof(Character));
    });
}

// Sprite-mode characters step their frame (x 256) by their step and wrap it
// by the frame count of their image row; rows from 70 on take row 11. A
// character at alpha 0, or without the sprite image table, draws nothing.
TEST(CharacterSprite, TheFrameStepsAndWrapsByTheImageRowsFrameCount) {
    static SpriteInfo rows[12] = {};
    rows[11].frameCount = 4;  // frames 0 to 1023 (x 256)
    rows[3].frameCount = 2;
    const SpriteInfo* saved = spriteImageTable;
    spriteImageTable = rows;
    struct Case {
        const char* what;
        u8 row, alpha;
        s16 frame, step, frameAfter;
    } cases[] = {
        {"a step within the frames", 11, 255, 100, 30, 130},
        {"past the last frame wraps", 11, 255, 1000, 30, 6},
        {"exactly the frame count wraps to 0", 11, 255, 1023, 1, 0},
        {"below 0 wraps to the end", 11, 255, 10, -20, 1014},
        {"row 3 has two frames", 3, 255, 500, 30, 18},
        {"row 70 counts as row 11", 70, 255, 1000, 30, 6},
        {"alpha 0 stands still", 11, 0, 100, 30, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Character* ch = &characters[7];
        memset(ch, 0, sizeof *ch);
        ch->spriteRow = c.row;
        ch->alpha = c.alpha;
        ch->spriteFrame = c.frame;
        ch->spriteStep = c.step;
        character_advanceSprite(7);
        EXPECT_EQ(ch->spriteFrame, c.frameAfter);
    }
    EXPECT_EQ(character_spriteRow(7), 11);
    characters[7].spriteRow = 69;
    EXPECT_EQ(character_spriteRow(7), 69);

    Cmd list[4] = {};
    characters[7].alpha = 0;
    EXPECT_EQ(character_drawSprite(list, 7), list) << "alpha 0 draws nothing";
    characters[7].alpha = 255;
    spriteImageTable = nullptr;
    EXPECT_EQ(character_drawSprite(list, 7), list) << "no image table, nothing drawn";
    spriteImageTable = saved;
    memset(&characters[7], 0, sizeof(Character));
}
