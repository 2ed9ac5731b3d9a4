// Attachments on owners in the character slots, with a static model put in a
// model slot by hand: creation rules and the finders, removal by id and by
// match, lifetimes and animation lists, placing on the owner's joint and on
// a parent of the same frame, and the handlers driven by the owner's
// animation.
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/characters/animation.h"
#include "game/characters/character.h"
#include "game/characters/character_kinds.h"
#include "game/characters/character_spawn.h"
#include "gfx/gfx_dl.h"
#include "game/characters/character_draw.h"
#include "game/characters/character_prepare.h"
#include "game/characters/character_face.h"
#include "game/characters/character_death.h"
#include "game/characters/character_chain.h"
#include "game/characters/character_head.h"
#include "game/characters/shadow.h"
#include "game/characters/character_reflections.h"
#include "game/characters/character_status.h"
#include "game/characters/character_extras.h"
#include "game/core/heap.h"
#include "game/core/math_vec.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/levels/attachment.h"
#include "game/levels/attachment_handlers.h"
#include "game/levels/dynmodel.h"
#include "port_heap_hooks.h"
#include "support/cartridge.h"
#include "support/dl_read.h"
#include "support/game_run.h"

namespace {

enum : s32 { MODEL = 12, OTHER_MODEL = 13 };

u8* builder_rom() {
    static u8* image = cart_builder_level_image("attachment");
    return image;
}

// The model in slots MODEL and OTHER_MODEL: one part whose display list
// holds four tile sizes.
u32 g_list[12];
u32 g_table[1];
u32 g_model[8];
alignas(16) FloatMatrix g_joints[4];
AnimationState g_anim;

Character* owner(s32 slot, u8 id) {
    Character* c = &characters[slot];
    memset(c, 0, sizeof *c);
    c->classId = 15;
    c->id = id;
    c->joints = g_joints;
    c->anim = &g_anim;
    c->animId = 1;
    return c;
}

void run(std::function<void()> body) {
    static std::function<void()> g_body;
    g_body = std::move(body);
    game_test_run_on_cart(builder_rom(), [] {
        memset(characters, 0, sizeof(Character) * CHARACTER_SLOTS);
        memset(&g_anim, 0, sizeof g_anim);
        for (s32 i = 0; i < 4; i++) g_list[i * 2] = 0xF2000000u | (u32)i;
        g_list[8] = 0xDF000000u;
        g_table[0] = (u32)(uintptr_t)g_list;
        g_model[0] = (u32)(uintptr_t)g_table;
        g_model[1] = 1u << 2;
        for (s32 slot : {MODEL, OTHER_MODEL}) {
            dynmodel_models[slot] = g_model;
            dynmodel_useCounts[slot] = 1;
        }
        for (FloatMatrix& m : g_joints) mtx_identity(&m);
        mtx_jointMatricesFixed = 0;
        game_frameParity = 0;
        game_frameTicks = 1;
        cutscene_running = 0;
        attach_listHead = nullptr;
        g_body();
    });
}

Attachment* make(Character* o, s32 id, s32 flags = 0, s32 lifetime = 0, const u16* anims = nullptr,
                 s32 handler = 0, s32 model = MODEL, s32 parentId = 0) {
    return attach_create(o, model, 1, flags, 0, 0, lifetime, id, handler, (const u8*)anims, -1, parentId, 0);
}

s32 count(Character* o) {
    Attachment* list[8];
    return attach_listOf(o, list, 8);
}

TEST(Attachment, CreationFindersAndRemoval) {
    run([] {
        Character* a = owner(0, 5);
        Character* b = owner(1, 6);
        Character* nobody = owner(2, 0);
        EXPECT_EQ(make(nobody, 3), nullptr);

        Attachment* first = make(a, 3);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->visibility, ATTACH_SHOWN);
        EXPECT_EQ(first->scale, 1.0f);
        EXPECT_EQ(first->lifetime, ATTACH_FOREVER);
        EXPECT_EQ(first->partCount, 1);
        EXPECT_EQ(first->displayLists, g_table);
        EXPECT_EQ(dynmodel_useCounts[MODEL], 2);
        // The same id and model again: refused unless duplicates are allowed.
        EXPECT_EQ(make(a, 3), nullptr);
        Attachment* second = make(a, 3, ATTACH_FLAG_DUPLICATES);
        ASSERT_NE(second, nullptr);
        Attachment* third = make(a, 3, 0, 0, nullptr, 0, OTHER_MODEL);
        ASSERT_NE(third, nullptr);
        Attachment* others = make(b, 3);
        ASSERT_NE(others, nullptr);

        // Newest first, per owner.
        EXPECT_EQ(attach_find(a, 3, 0), third);
        EXPECT_EQ(attach_find(a, 3, 1), second);
        EXPECT_EQ(attach_find(a, 3, 2), first);
        EXPECT_EQ(attach_find(a, 3, 3), nullptr);
        EXPECT_EQ(attach_first(b), others);
        EXPECT_EQ(attach_findById(3, b), others);
        EXPECT_EQ(attach_findById(3, nullptr), others);
        Attachment* two[2];
        EXPECT_EQ(attach_listOf(a, two, 2), 2);  // stops at the capacity
        EXPECT_EQ(two[1], second);

        attach_setVisible(a, 3, 0, 1);
        EXPECT_EQ(second->visibility, 0);

        // n = 1 removes only the second match; 255 all of them.
        attach_remove(a, 3, 1);
        EXPECT_EQ(count(a), 2);
        EXPECT_EQ(attach_find(a, 3, 1), first);
        attach_swapOwners(5, 6);
        EXPECT_EQ(count(a), 1);
        EXPECT_EQ(count(b), 2);
        attach_remove(b, 3, 255);
        EXPECT_EQ(count(b), 0);
        EXPECT_EQ(attach_freeAllOf(a), 1);
        EXPECT_EQ(attach_freeAllOf(a), 0);
        EXPECT_EQ(attach_listHead, nullptr);
        EXPECT_EQ(dynmodel_useCounts[MODEL], 1);
    });
}

TEST(Attachment, LifetimesAnimationListsAndLostOwners) {
    run([] {
        Character* a = owner(0, 5);
        game_frameTicks = 2;
        Attachment* timed = make(a, 1, 0, 10);
        const u16 listed[3] = {5, 0, 0};
        g_anim.frame[0] = 0.0f;
        a->animId = 5;
        Attachment* whileFive = make(a, 2, 0, 0, listed);
        ASSERT_NE(timed, nullptr);
        ASSERT_NE(whileFive, nullptr);
        for (s32 frame = 0; frame < 5; frame++) {
            attach_updateAll();
            ASSERT_EQ(attach_find(a, 1, 0), timed) << frame;
        }
        EXPECT_EQ(timed->lifetime, 0);
        EXPECT_EQ(attach_find(a, 2, 0), whileFive);
        a->animId = 6;
        attach_updateAll();
        EXPECT_EQ(attach_find(a, 1, 0), nullptr);  // five frames and one more update
        EXPECT_EQ(attach_find(a, 2, 0), nullptr);  // the owner plays another animation

        Attachment* orphan = make(a, 4);
        ASSERT_NE(orphan, nullptr);
        a->id = 9;  // the owner is gone as far as its id goes
        attach_updateAll();
        EXPECT_EQ(attach_listHead, nullptr);
    });
}

TEST(Attachment, ItsOwnMatrixFollowsTheJointAndAChildItsParentOfTheSameFrame) {
    run([] {
        Character* a = owner(0, 5);
        mtx_translation(&g_joints[1], 10.0f, 20.0f, 30.0f);
        for (s32 i = 0; i < 3; i++) g_joints[1].m[0][i] *= 2.0f;  // a scaled axis is normalised
        // The child comes first in the list (newest first), the parent is placed first all the same.
        Attachment* parent = attach_create(a, MODEL, 1, ATTACH_FLAG_OWN_MATRIX, 0, ATTACH_KIND_FREE_MATRIX, 0, 7,
                                           0, nullptr, -1, 0, 0);
        Attachment* child = attach_create(a, OTHER_MODEL, 1, ATTACH_FLAG_OWN_MATRIX, 0, 0, 0, 8, 0, nullptr, -1,
                                          7, 0);
        ASSERT_NE(parent, nullptr);
        ASSERT_NE(child, nullptr);
        parent->scale = 0.5f;
        parent->spin = 0x4000;  // a quarter turn about the vertical
        attach_updateAll();
        FloatMatrix p, c;
        mtx_fixedToFloat(&p, &parent->matrices[0]);
        mtx_fixedToFloat(&c, &child->matrices[0]);
        EXPECT_NEAR(p.m[3][0], 10.0f, 1e-3);
        EXPECT_NEAR(p.m[3][1], 20.0f, 1e-3);
        EXPECT_NEAR(p.m[3][2], 30.0f, 1e-3);
        // Scaled to half, and turned: the x axis lies along z (either sign), length 0.5.
        EXPECT_NEAR(p.m[0][0], 0.0f, 1e-3);
        EXPECT_NEAR(std::fabs(p.m[0][2]), 0.5f, 1e-3);
        EXPECT_NEAR(p.m[1][1], 0.5f, 1e-3);
        // The child stands on the parent's matrix, normalised again.
        EXPECT_NEAR(c.m[3][0], 10.0f, 1e-3);
        EXPECT_NEAR(std::fabs(c.m[0][2]), 1.0f, 1e-3);
        EXPECT_NEAR(c.m[1][1], 1.0f, 1e-3);

        const void* m = nullptr;
        const void* root = nullptr;
        ASSERT_EQ(attach_getMatrices(parent, a, &m, &root), 1);
        EXPECT_EQ(m, &parent->matrices[0]);
        EXPECT_EQ(root, &g_joints[1]);
        Attachment* plain = make(a, 9);
        ASSERT_EQ(attach_getMatrices(plain, a, &m, &root), 1);
        EXPECT_EQ(m, &g_joints[1]);
        a->joints = nullptr;
        EXPECT_EQ(attach_getMatrices(plain, a, &m, &root), 0);
    });
}

TEST(Attachment, FramePictureIndexes) {
    const struct {
        float frame;
        s32 index;
    } cases[] = {{35.9f, 6}, {36.0f, 6}, {43.0f, 3}, {51.0f, 0}, {53.0f, 0}, {57.5f, 3}, {63.0f, 8},
                 {65.0f, 8}, {66.0f, 8}, {68.0f, 5}, {72.5f, 5}, {100.0f, 8}, {119.0f, 8}, {119.01f, 6}};
    for (const auto& c : cases) EXPECT_EQ(dbobj_framePictureIndex(c.frame), c.index) << c.frame;
}

TEST(Attachment, HandlersFollowTheOwnersAnimation) {
    run([] {
        Character* a = owner(0, 5);
        // Handler 4: animation 174 picks by frame, any other the picture 3256.
        Attachment* picture = make(a, 1, 0, 0, nullptr, 4);
        a->animId = 174;
        g_anim.frame[0] = 51.0f;
        attach_updateAll();
        EXPECT_EQ(picture->textures[0], 3250);
        a->animId = 2;
        attach_updateAll();
        EXPECT_EQ(picture->textures[0], 3256);
        attach_freeAllOf(a);

        // Handler 21: never animation 5 keeps the resting word; through it the
        // window closes between frames 69 and 84 and stays closed.
        Attachment* scroll = make(a, 2, 0, 0, nullptr, 21);
        for (s32 i = 0; i < 3; i++) attach_updateAll();
        EXPECT_EQ(g_list[0], 0xF2002002u);
        a->animId = 5;
        const struct {
            float frame;
            u32 word;
        } steps[] = {{10.0f, 0xF2002066u}, {76.5f, 0xF2002049u}, {90.0f, 0xF200202Cu}, {10.0f, 0xF200202Cu}};
        for (const auto& s : steps) {
            g_anim.frame[0] = s.frame;
            attach_updateAll();
            EXPECT_EQ(g_list[0], s.word) << s.frame;
        }
        EXPECT_EQ(scroll->state[0], 2);
        attach_freeAllOf(a);

        // Handler 3: the fourth tile size by animations 85 and 86 and the frame.
        make(a, 3, 0, 0, nullptr, 3);
        const struct {
            s16 anim;
            float frame;
            u32 word;
        } glow[] = {{85, 50.0f, 0xF200201Bu}, {86, 50.0f, 0xF2002002u}, {7, 121.0f, 0xF2002002u},
                    {7, 60.0f, 0xF200200Eu}, {7, 0.0f, 0xF200201Bu}};
        for (const auto& g : glow) {
            a->animId = g.anim;
            g_anim.frame[0] = g.frame;
            attach_updateAll();
            EXPECT_EQ(g_list[6], g.word) << g.anim << " " << g.frame;
        }
        attach_freeAllOf(a);

        // Handlers 14 and 20 remove at once; model 17 stays through its animations.
        make(a, 4, 0, 0, nullptr, 14);
        a->moveMode = 3;
        make(a, 5, 0, 0, nullptr, 20);
        attach_updateAll();
        EXPECT_EQ(attach_listHead, nullptr);

        // Handler 7: 30 ticks after leaving the liquid.
        a->moveMode = 0;
        a->liquidState = 1;
        Attachment* wet = make(a, 6, 0, 0, nullptr, 7);
        attach_updateAll();
        EXPECT_EQ(wet->state[0], 30);
        a->liquidState = 0;
        a->floorY = 10.0f;
        a->liquidSurfaceY = 0.0f;
        game_frameTicks = 10;
        attach_updateAll();
        attach_updateAll();
        EXPECT_EQ(attach_find(a, 6, 0), wet);
        attach_updateAll();
        EXPECT_EQ(attach_find(a, 6, 0), nullptr);
    });
}

std::string hex8(const void* p) {
    char b[16];
    snprintf(b, sizeof b, "%08X", (u32)(uintptr_t)p);
    return b;
}

TEST(Attachment, DrawnWithItsOwnersAlphaInItsOwnersPassWithThisParitysMatrixAndVertices) {
    run([] {
        static DisplayListCommand list[256];
        game_frameDisplayLists[0] = game_frameDisplayLists[1] = list;
        game_displayListBudget = 200;
        Character* a = owner(0, 5);
        a->kind = 1;
        a->alpha = 255;
        for (u8& c : a->channelAlpha) c = 255;
        character_viewLightColours[1][0][0] = 0x11;
        character_viewLightColours[1][1][2] = 0x22;
        Attachment* shown = make(a, 3);
        Attachment* hidden = make(a, 4);
        ASSERT_NE(shown, nullptr);
        ASSERT_NE(hidden, nullptr);
        hidden->visibility = 0;
        game_frameParity = 1;

        // Opaque owner: drawn in mode 0 only.
        DisplayListCommand* end = attach_drawAll(list, 1, 0);
        std::vector<std::string> got = dl_read(list, end);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.front(), "PIPESYNC");
        EXPECT_EQ(dl_segment(got, 3), (u32)(uintptr_t)&g_joints[1]);  // the owner's joint 1
        EXPECT_EQ(dl_segment(got, 1), (u32)(uintptr_t)g_model);      // the model block of this parity
        EXPECT_EQ(got[got.size() - 3], "PRIM 11000000");
        EXPECT_EQ(got[got.size() - 2], "ENV 000022FF");
        EXPECT_EQ(got.back(), "DL " + hex8(g_list));  // its one part; the hidden one is not drawn
        EXPECT_EQ(attach_drawAll(list, 1, 1), list);
        EXPECT_EQ(attach_drawAll(list, 1, 3), list);
        EXPECT_EQ(attach_drawForCharacter(list, a, 1, 1), end);

        // Half faded in view 1: the translucent pass, with the owner's alpha.
        a->channelAlpha[1] = 128;
        EXPECT_EQ(attach_drawAll(list, 1, 0), list);
        end = attach_drawAll(list, 1, 1);
        got = dl_read(list, end);
        ASSERT_GE(got.size(), 2u);
        EXPECT_EQ(got[got.size() - 2], "ENV 0000227F");

        // Hidden in the view, gone from its list, or out of room: nothing.
        a->hiddenInViews = 2;
        EXPECT_EQ(attach_drawAll(list, 1, 1), list);
        EXPECT_EQ(attach_drawForCharacter(list, a, 1, 1), list);
        a->hiddenInViews = 0;
        game_displayListBudget = 20;
        EXPECT_EQ(attach_drawAll(list, 1, 1), list);
        game_displayListBudget = 200;
        a->joints = nullptr;
        EXPECT_EQ(attach_drawAll(list, 1, 1), list);
    });
}

TEST(Attachment, FixedToAJointWhereTheObjectNowIs) {
    run([] {
        enum : s32 { SET = 42 };
        static AttachmentItem item;
        memset(&item, 0, sizeof item);
        item.kind = MODEL;
        item.param = 1;  // the set's own joint, replaced by the one asked for
        item.type = ATTACHMENT_ITEM_ATTACHMENT;
        character_attachmentSets[SET] = {&item, 1, {0, 0, 0}};
        Character* holder = owner(0, 5);
        holder->kind = 1;
        kindJointCounts[1] = 4;
        // Joint 2: a quarter turn about the vertical, at (10, 0, 0), its axes scaled by 2.
        mtx_rotationDegrees(&g_joints[2], 0.0f, 90.0f, 0.0f);
        for (s32 r = 0; r < 3; r++)
            for (s32 c = 0; c < 3; c++) g_joints[2].m[r][c] *= 2.0f;
        g_joints[2].m[3][0] = 10.0f;
        Character* object = owner(1, 6);
        object->posX = 13.0f;
        object->posY = 5.0f;
        object->posZ = 2.0f;
        object->pitch = 20.0f;
        object->headingDeg = 30.0f;
        object->scaleX = 1.0f;

        attach_toJoint(object, holder, SET, 7, 1, 0);  // past the holder's bones: nothing
        EXPECT_EQ(attach_listHead, nullptr);
        attach_toJoint(object, holder, SET, 2, 1, 0);
        Attachment* a = attach_find(holder, SET, 0);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->joint, 2);
        ASSERT_NE(a->jointOffset, nullptr);
        ASSERT_NE(a->matrices, nullptr);
        // Once placed from the joint it stands where the object stood, turned as it was.
        attach_updateAll();
        FloatMatrix want, got;
        mtx_fromRotScaleTrans(&want, 1.0f, 1.0f, 20.0f, 30.0f, 0.0f, 13.0f, 5.0f, 2.0f);
        mtx_fixedToFloat(&got, &a->matrices[0]);
        for (s32 r = 0; r < 4; r++)
            for (s32 c = 0; c < 3; c++) EXPECT_NEAR(got.m[r][c], want.m[r][c], 2e-3) << r << " " << c;
        // The same set again makes nothing new (same id and model): nothing is re-placed.
        float* offset = a->jointOffset;
        attach_toJoint(object, holder, SET, 1, 1, 0);
        EXPECT_EQ(a->joint, 2);
        EXPECT_EQ(a->jointOffset, offset);
        character_attachmentSets[SET] = {nullptr, 0, {0, 0, 0}};
    });
}

}  // namespace
