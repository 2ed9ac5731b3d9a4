// The built-in sprite and model kinds: lives and fades by their rules, the
// model's commands, and the display-list relocation.
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "game/core/dl_cache.h"
#include "game/core/heap.h"
#include "game/core/objsprite.h"
#include "game/Effects/RenderPresets/render_presets.h"
#include "game/flow/frame_state.h"
#include "game/frontend/sprite.h"
#include "support/game_run.h"

namespace {

class ObjSprite : public ::testing::Test {
protected:
    SpriteInfo anim4 = {0, 4, 0, 32, 32, 0, 2};
    SpriteInfo anim2 = {0, 2, 0, 32, 32, 0, 2};
    void SetUp() override {
        game_test_fresh_heap();
        object_resetLists(0);
        object_resetWalkStack();
        game_frameTicks = 1;
    }
    ObjSpriteScreen* screen(const SpriteInfo* anim, s16 speed, s8 fade) {
        ObjSpriteScreen p;
        memset(&p, 0, sizeof(p));
        p.anim = anim;
        p.speed = speed;
        p.fade = fade;
        ObjSpriteScreen* s = (ObjSpriteScreen*)objsprite_create((u8*)&p + 16, 7, 0);
        EXPECT_NE(s, nullptr);
        EXPECT_EQ(s->alpha, 255);
        EXPECT_EQ(s->header.kind, OBJSPRITE_KIND_SCREEN);
        return s;
    }
    // Updates until the instance is killed; the number of updates it took.
    template <typename F>
    static int lifetime(ObjectHeader* inst, F update, std::vector<int>* alphas = nullptr, u8* alpha = nullptr) {
        for (int n = 1; n < 100; n++) {
            update(inst, nullptr);
            if (alphas) alphas->push_back(*alpha);
            if (inst->kind == OBJECT_KIND_KILLED) return n;
        }
        return -1;
    }
};

TEST_F(ObjSprite, ScreenSpritesLiveAndFadeByTheirStep) {
    EXPECT_EQ(lifetime(&screen(&anim4, 256, 0)->header, objsprite_updateScreen), 4);

    // m < 0: the last frame is held while the alpha drops by -m.
    ObjSpriteScreen* s = screen(&anim2, 256, -100);
    std::vector<int> alphas;
    EXPECT_EQ(lifetime(&s->header, objsprite_updateScreen, &alphas, &s->alpha), 4);
    EXPECT_EQ(alphas, (std::vector<int>{255, 155, 55, 55}));

    // m > 0: fades from the start; ends when the alpha would reach 0 ...
    s = screen(&anim4, 16, 100);
    alphas.clear();
    EXPECT_EQ(lifetime(&s->header, objsprite_updateScreen, &alphas, &s->alpha), 3);
    EXPECT_EQ(alphas, (std::vector<int>{155, 55, 55}));
    // ... or when the animation ends.
    s = screen(&anim2, 256, 10);
    EXPECT_EQ(lifetime(&s->header, objsprite_updateScreen), 2);
}

int g_endCalls;
void countEnd(ObjectHeader*) { g_endCalls++; }

TEST_F(ObjSprite, ExtendedSpritesAgeMoveAndEnd) {
    objsprite_stepCallbacks[3] = countEnd;
    objsprite_updateCallbacks[2] = objsprite_fadeOutCallback;
    auto make = [&](s16 life, u16 flags, s16 speed) {
        ObjSpriteExtended p;
        memset(&p, 0, sizeof(p));
        p.anim = &anim4;
        p.life = life;
        p.flags = flags;
        p.speed = speed;
        p.update = -1;
        p.prim[3] = 200;
        ObjSpriteExtended* s = (ObjSpriteExtended*)objsprite_createExtended((u8*)&p + 16, 0, 8, 3, 1, 0);
        EXPECT_NE(s, nullptr);
        EXPECT_EQ(s->end, 3);
        return s;
    };
    g_endCalls = 0;
    ObjSpriteExtended* forever = make(OBJSPRITE_FOREVER, 0, 0);
    forever->velX = 384;  // 1.5 units a tick
    forever->velY = 0;
    forever->accY = -128;
    game_frameTicks = 2;
    for (int i = 0; i < 50; i++) objsprite_updateExtended(&forever->header, nullptr);
    EXPECT_NE(forever->header.kind, OBJECT_KIND_KILLED);
    EXPECT_EQ(forever->life, OBJSPRITE_FOREVER);
    EXPECT_EQ(forever->pos[0], 150);  // 50 updates of 2 ticks at 1.5
    // vy after update n is -128 n; y falls by 2 · 128 · (1 + ... + 50) / 256.
    EXPECT_EQ(forever->pos[1], -(2 * 128 * 1275) / 256);

    game_frameTicks = 1;
    ObjSpriteExtended* once = make(100, OBJSPRITE_EXT_DIE_AT_END, 512);  // two frames an update
    EXPECT_EQ(lifetime(&once->header, objsprite_updateExtended), 2);  // past 1023 at 1024
    EXPECT_EQ(g_endCalls, 1);

    ObjSpriteExtended* wraps = make(3, 0, 512);
    EXPECT_EQ(lifetime(&wraps->header, objsprite_updateExtended), 3);  // life 3, 2, 1, then 0 ends it
    EXPECT_TRUE(wraps->flags & OBJSPRITE_EXT_WRAPPED);

    ObjSpriteExtended* bounce = make(OBJSPRITE_FOREVER, OBJSPRITE_EXT_PINGPONG, 700);
    objsprite_updateExtended(&bounce->header, nullptr);
    objsprite_updateExtended(&bounce->header, nullptr);
    EXPECT_EQ(bounce->speed, -700);
    EXPECT_EQ(bounce->position, 1023 - 1400 % 1023);

    // Callback 2: holds for the hold count, then fades by its step.
    ObjSpriteExtended* fading = make(OBJSPRITE_FOREVER, 0, 0);
    fading->update = 2;
    fading->textureWord = 90u << 16 | 2;
    std::vector<int> alphas;
    EXPECT_EQ(lifetime(&fading->header, objsprite_updateExtended, &alphas, &fading->prim[3]), 5);
    EXPECT_EQ(alphas, (std::vector<int>{200, 200, 110, 20, 20}));
    objsprite_stepCallbacks[3] = nullptr;
    objsprite_updateCallbacks[2] = nullptr;
}

int g_hookCalls;
void countHook(ObjectHeader*) { g_hookCalls++; }

// Kind 14 at the end of its animation: with flag 4 it ends (one last call of
// its hook first, when it has one); otherwise it wraps or bounces and lives
// on. A hook index past the 22-entry table is no hook.
TEST_F(ObjSprite, RotatingSpritesEndOrGoOnAtTheirAnimationsEnd) {
    const SpriteInfo infos[2] = {anim2, anim4};
    objsprite_rotatingInfos = infos;
    objsprite_updateCallbacks[5] = countHook;
    const struct {
        u16 flags;
        s8 update;
        int lifetime;
        int hookCalls;
    } cases[] = {
        {OBJSPRITE_ROT_DIE_AT_END, -1, 4, 0},
        {OBJSPRITE_ROT_DIE_AT_END, 5, 4, 4},
        {OBJSPRITE_ROT_DIE_AT_END, OBJSPRITE_UPDATE_CALLBACKS, 4, 0},
        {OBJSPRITE_ROT_DIE_AT_END, 127, 4, 0},
        {0, 5, -1, 99},
        {OBJSPRITE_ROT_PINGPONG, -1, -1, 0},
    };
    for (const auto& c : cases) {
        ObjSpriteRotating p;
        memset(&p, 0, sizeof(p));
        p.speed = 256;
        p.animInfo = 1;  // four frames
        p.flags = c.flags;
        p.update = c.update;
        ObjSpriteRotating* s = (ObjSpriteRotating*)objsprite_createRotating((u8*)&p + 16, 7, 0);
        ASSERT_NE(s, nullptr);
        g_hookCalls = 0;
        EXPECT_EQ(lifetime(&s->header, objsprite_updateRotating), c.lifetime) << c.flags << " " << (int)c.update;
        EXPECT_EQ(g_hookCalls, c.hookCalls) << c.flags << " " << (int)c.update;
    }
    objsprite_updateCallbacks[5] = nullptr;
    objsprite_rotatingInfos = nullptr;
}

// An extended sprite draws with combine preset 13, or 15 for a picture of
// format 5 unless its variant flag (0x10) is set; with flag 0x100 the picture
// is the one the texture word names.
TEST_F(ObjSprite, ExtendedSpritesChooseTheirCombinePreset) {
    SpriteInfo plain = {0, 2, 0, 32, 32, 0, 2};
    SpriteInfo paired = {0, 2, 0, 32, 32, 5, 2};
    struct Row {
        const char* what;
        const SpriteInfo* anim;
        const SpriteInfo* word;  // the texture word's picture, with flag 0x100
        u16 flags;
        s32 preset;
    } rows[] = {
        {"plain picture", &plain, nullptr, 0, 13},
        {"format 5", &paired, nullptr, 0, 15},
        {"format 5, variant flag", &paired, nullptr, OBJSPRITE_EXT_VARIANT, 13},
        {"texture word of format 5", &plain, &paired, OBJSPRITE_EXT_TEXTURE_WORD, 15},
        {"texture word of a plain picture", &paired, &plain, OBJSPRITE_EXT_TEXTURE_WORD, 13},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ObjSpriteExtended p;
        memset(&p, 0, sizeof(p));
        p.anim = r.anim;
        p.textureWord = (u32)(uintptr_t)r.word;
        p.flags = r.flags;
        p.life = 0x7FFF;
        p.update = -1;
        p.width = p.height = 4096;
        ObjSpriteExtended* s = (ObjSpriteExtended*)objsprite_createExtended((u8*)&p + 16, 0, 0, -1, 1, 0);
        ASSERT_NE(s, nullptr);
        dl_resetCache();
        static DisplayListCommand list[256];
        DisplayListCommand* end = objsprite_drawExtended(list, &s->header, 0);
        int combines = 0, wanted = 0;
        for (DisplayListCommand* c = list; c < end; c++) {
            if (c->w0 >> 24 != 0xFC) continue;
            combines++;
            if (c->w0 == combinePreset_word0(r.preset) && c->w1 == combinePreset_word1(r.preset)) wanted++;
        }
        EXPECT_EQ(combines, 1);
        EXPECT_EQ(wanted, 1);
        object_kill(&s->header);
    }
}

TEST_F(ObjSprite, ModelsDrawTheirMatrixAndList) {
    u8 params[96] = {};
    EXPECT_EQ(object_createDlModel(params, 1, 0), nullptr);  // no display list
    ObjDlModel want;
    memset(&want, 0, sizeof(want));
    want.scale[0] = want.scale[1] = want.scale[2] = 1.0f;
    want.translate[0] = 10;
    want.displayList = 0x80123450u;
    want.alpha = 0x80;
    want.scrollT = 33;
    want.mode = 2;
    want.fixedCombine = 1;
    ObjDlModel* m = (ObjDlModel*)object_createDlModel((u8*)&want + 144, 1, 0);
    ASSERT_NE(m, nullptr);
    game_frameParity = 1;
    dl_resetCache();
    DisplayListCommand list[16];
    DisplayListCommand* end = objsprite_drawModel(list, &m->header, 0);
    ASSERT_EQ(end - list, 8);
    const u32 words[8][2] = {{0xE7000000u, 0},
                             {0xFA000000u, 0x80},
                             {0xFB000000u, 0},
                             {0xF2000000u | 2 << 12 | 33, 126 << 12 | 254},
                             {0xEF002C3Fu, 0x00504958u},
                             {0xFC121824u, 0xFF33FFFFu},
                             {0xDA380003u, (u32)(uintptr_t)&m->matrix[1]},
                             {0xDE000000u, 0x80123450u}};
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(list[i].w0, words[i][0]) << i;
        EXPECT_EQ(list[i].w1, words[i][1]) << i;
    }
    EXPECT_EQ(m->matrix[1].integer[6] >> 16, 10u);  // the translation x's integer half
    EXPECT_EQ(dl_cache.primColour[3], 0x80);
}

TEST(DlRelocate, AddsTheBaseToUnsegmentedAddressesFromTheFirstLoadOn) {
    DisplayListCommand list[] = {
        {0xDC000E00u, 0x00000100u},  // not before the first load: it is the first
        {0xDE000000u, 0x00000200u},  // a call: never relocated
        {0x01004008u, 0x00000300u},
        {0x01004008u, 0x06000300u},  // segmented: unchanged
        {0xDC080008u, 0x00000400u},  // another move-memory pattern: unchanged
        {0xDF000000u, 0},
        {0x01004008u, 0x00000500u},  // past the end
    };
    dl_relocate(list, 0x80100000u);
    const u32 want[] = {0x80100100u, 0x200, 0x80100300u, 0x06000300u, 0x400, 0, 0x500};
    for (int i = 0; i < 7; i++) EXPECT_EQ(list[i].w1, want[i]) << i;
    EXPECT_EQ(dl_relocateWord(0x00001000u, 0x80000000u), 0x80001000u);
    EXPECT_EQ(dl_relocateWord(0x04001000u, 0x80000000u), 0x04001000u);
    DisplayListCommand low[] = {{0x01004008u, 0x00123456u}, {0xDF000000u, 0}};
    dl_relocateLow24(low, 0x80200000u);
    EXPECT_EQ(low[0].w1, 0x80323456u);
}

}  // namespace
