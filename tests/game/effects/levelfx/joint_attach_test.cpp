// Joint followers and character holders: a follower carries its point
// through the character's joint, dies with a culled character together with
// its effect, and hands its effect to its end hook when its lifetime runs
// out; a holder shows and hides with its character, ends its followers with
// their end hooks when it goes, and answers the going-away and stop
// messages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/Effects/EffectAsset/joint_attach.h"
#include "game/characters/character.h"
#include "game/core/object.h"
#include "game/particles/charkind.h"
#include "support/effect_harness.h"

namespace {

enum : s32 { SLOT = 3, JOINT = 2, SPARE_KIND = 2 };
enum : u8 { ID = 77 };

Vec3f g_endPoint;
void recordEnd(JointFollower* f, const Vec3f* p) {
    g_endPoint = *p;
    fx_log("end follower %d", (int)(f->p.offset.x));
}
void recordShow(CharacterHolder*) { fx_log("show"); }
void recordHolderEnd(CharacterHolder*) { fx_log("holder end"); }

class JointAttachments : public ::testing::Test {
protected:
    Character* ch = nullptr;
    void SetUp() override {
        fx_resetWorld();
        ch = fx_fakeCharacter(SLOT, ID, 4);
        fx_setJointTranslation(ch, JOINT, 100.0f, 50.0f, -20.0f);
        FollowerEndTable[0] = recordEnd;
        HolderShowTable[0] = recordShow;
        HolderEndTable[0] = recordHolderEnd;
    }
    void TearDown() override {
        FollowerEndTable[0] = nullptr;
        HolderShowTable[0] = nullptr;
        HolderEndTable[0] = nullptr;
        memset(ch, 0, sizeof *ch);
    }
    ObjectHeader* effect() { return object_create(SPARE_KIND, 0, 32, 0, 255, 0); }
    JointFollower* follower(CharacterHolder* owner, float x, s16 lifetime = 0, u8 flags = 0) {
        JointFollowerParams p = {};
        p.character = ch;
        p.followedId = ID;
        p.offset = {x, 0.0f, 0.0f};
        p.joint = JOINT;
        p.lifetime = lifetime;
        p.flags = flags;
        p.updateHook = -1;
        p.endHook = 0;
        p.effect = effect();
        p.owner = owner;
        Vec3f at = {0.0f, 0.0f, 0.0f};
        return attach_createJointFollower(&p, &at, 0, 255, 0);
    }
    CharacterHolder* holder(s16 lifetime = 0, u8 flags = 0) {
        CharacterHolderParams p = {};
        p.character = ch;
        p.followedId = ID;
        p.lifetime = lifetime;
        p.flags = flags | HOLDER_WAS_VISIBLE;   // cleared at creation
        p.behaviourHook = -1;
        p.showHook = 0;
        p.hideHook = 0;
        p.endHook = 0;
        p.holderClass = HOLDER_CLASS_EFFECT;
        // A character-kind effect's holder carries the effect's bytes; no
        // message hook of its own.
        CharacterHolder* h = attach_createCharacterHolder(&p, CHARKIND_HOLDER_BYTES, 255, 0);
        if (h != nullptr) {
            memset(h->extra, 0, CHARKIND_HOLDER_BYTES);
            charkind_holderData(h)->thirdHook = 255;
        }
        return h;
    }
    static bool killed(const void* o) { return ((const ObjectHeader*)o)->kind == OBJECT_KIND_KILLED; }
};

TEST_F(JointAttachments, AFollowerTracksItsJointAndDiesWithAHiddenCharacter) {
    JointFollower* f = follower(nullptr, 5.0f);
    ASSERT_NE(f, nullptr);
    ObjectHeader* carried = f->p.effect;
    attach_updateFollower((ObjectHeader*)f, nullptr);
    EXPECT_EQ(f->position.x, 105.0f);
    EXPECT_EQ(f->position.y, 50.0f);
    EXPECT_EQ(f->position.z, -20.0f);
    ch->hiddenInViews = 15;   // culled in every view
    attach_updateFollower((ObjectHeader*)f, nullptr);
    EXPECT_TRUE(killed(f));
    EXPECT_TRUE(killed(carried));
    EXPECT_TRUE(fx_calls.empty());
}

TEST_F(JointAttachments, AnEndingLifetimeHandsTheEffectToTheEndHook) {
    JointFollower* f = follower(nullptr, 1.0f, 3, ATTACH_TIMED);
    ObjectHeader* carried = f->p.effect;
    attach_updateFollower((ObjectHeader*)f, nullptr);   // 3 - 2 = 1: alive
    EXPECT_FALSE(killed(f));
    fx_setJointTranslation(ch, JOINT, 0.0f, 7.0f, 0.0f);
    attach_updateFollower((ObjectHeader*)f, nullptr);   // -1: ends
    EXPECT_TRUE(killed(f));
    EXPECT_FALSE(killed(carried));
    EXPECT_EQ(fx_calls, std::vector<std::string>{"end follower 1"});
    EXPECT_EQ(g_endPoint.x, 1.0f);
    EXPECT_EQ(g_endPoint.y, 7.0f);
}

TEST_F(JointAttachments, AHolderShowsHidesAndEndsItsFollowers) {
    CharacterHolder* h = holder();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->p.flags & HOLDER_WAS_VISIBLE, 0);
    JointFollower* a = follower(h, 1.0f);
    JointFollower* b = follower(h, 2.0f);
    EXPECT_EQ(h->followerCount, 2);
    EXPECT_EQ(h->first, b);   // pushed at the head
    EXPECT_EQ(h->last, a);
    attach_updateHolder((ObjectHeader*)h, nullptr);   // visible on its first frame: shown
    attach_updateHolder((ObjectHeader*)h, nullptr);
    EXPECT_EQ(fx_calls, std::vector<std::string>{"show"});
    ch->hiddenInViews = 15;   // hidden: row 0 kills the followers and their effects
    ObjectHeader* carriedA = a->p.effect;
    attach_updateHolder((ObjectHeader*)h, nullptr);
    EXPECT_TRUE(killed(a));
    EXPECT_TRUE(killed(b));
    EXPECT_TRUE(killed(carriedA));
    EXPECT_EQ(h->followerCount, 0);
    EXPECT_EQ(h->first, nullptr);
    EXPECT_FALSE(killed(h));

    // Killing the holder ends its remaining followers through their end
    // hooks, first to last, and leaves their effects to the hooks.
    fx_calls.clear();
    ch->hiddenInViews = 0;
    JointFollower* c = follower(h, 3.0f);
    JointFollower* d = follower(h, 4.0f);
    ObjectHeader* carriedC = c->p.effect;
    object_kill((ObjectHeader*)h);
    EXPECT_TRUE(killed(h));
    EXPECT_TRUE(killed(c));
    EXPECT_TRUE(killed(d));
    EXPECT_FALSE(killed(carriedC));
    EXPECT_EQ(fx_calls, (std::vector<std::string>{"end follower 4", "end follower 3"}));
    EXPECT_EQ(h->followerCount, 0);
}

TEST_F(JointAttachments, HoldersEndByTimeOrByMessage) {
    CharacterHolder* timed = holder(3, ATTACH_TIMED);
    attach_updateHolder((ObjectHeader*)timed, nullptr);
    EXPECT_FALSE(killed(timed));
    attach_updateHolder((ObjectHeader*)timed, nullptr);
    EXPECT_TRUE(killed(timed));
    EXPECT_EQ(fx_calls, (std::vector<std::string>{"show", "holder end"}));

    struct {
        const char* what;
        s32 message;
        void* record;
        u8 id;
        bool ends;
    } cases[] = {
        {"going away, by record", OBJECT_MSG_RECORD_GONE, nullptr, 0, true},
        {"going away, by id", OBJECT_MSG_RECORD_GONE, (void*)0x1234, ID, true},
        {"going away, another", OBJECT_MSG_RECORD_GONE, (void*)0x1234, 5, false},
        {"stop its character's effects", HOLDER_MSG_STOP, nullptr, 0, true},
        {"stop another's", HOLDER_MSG_STOP, (void*)0x1234, 5, false},
        {"another message", 7, nullptr, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CharacterHolder* h = holder();
        ObjectAboutData about = {c.record != nullptr ? c.record : ch, 0};
        memcpy(&about.tag, &c.id, 1);
        attach_onMessageHolder((ObjectHeader*)h, &about, c.message);
        EXPECT_EQ(killed(h), c.ends);
    }
    // A character that goes away ends the holder at its next update.
    CharacterHolder* h = holder();
    ch->classId = 0;
    attach_updateHolder((ObjectHeader*)h, nullptr);
    EXPECT_TRUE(killed(h));
}

}  // namespace
