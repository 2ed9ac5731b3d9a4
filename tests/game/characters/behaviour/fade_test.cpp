// Fades and per-view alphas (the precedence of the fade modes, the hold
// counters, the end of a fade-out), the visibility decision and its partner
// pass, the sizes from the kind's base sizes, and health.
#include <gtest/gtest.h>

#include "behaviour_fakes.h"
#include "game/characters/character_fade.h"
#include "game/flow/cutscene_state.h"
#include "game/player/player_setup.h"

using namespace behaviour_test;

namespace {

struct FadeFixture : ::testing::Test, Fixture {
    void SetUp() override { setUp(); }
    void TearDown() override {
        memset(holdCounters, 0, sizeof holdCounters);
        tearDown();
    }
    Character* live(s32 slot) {
        Character* ch = &characters[slot];
        ch->classId = 2;
        ch->renderMode = 0;  // a fresh slot changes its view alphas at once for two frames
        return ch;
    }
};

TEST_F(FadeFixture, AFadeOutIsNotOverriddenByAFadeInAndFreesTheCharacterAtItsEnd) {
    Character* ch = live(5);
    character_setFade(ch, CHARACTER_FADE_OUT_RESPAWN, 0, 0, 0);
    character_setFade(ch, CHARACTER_FADE_IN, 0, 0, 0);  // ignored: 4 is below the running 5
    EXPECT_EQ(ch->alpha, 255);
    EXPECT_EQ(ch->fadeMode, CHARACTER_FADE_OUT_RESPAWN);
    const u8 steps[] = {223, 191, 159, 127, 95, 63, 31};
    for (u8 a : steps) {
        character_updateFade(ch);
        EXPECT_EQ(ch->alpha, a);
        EXPECT_EQ(ch->classId, 2u);
    }
    character_updateFade(ch);  // 31 - 32 stops at 0: the fade ends and frees the slot
    EXPECT_EQ(ch->classId, 0u);

    // A killed character's fade-out takes 8 a frame; a later one of mode 6
    // replaces a running mode 5.
    ch = live(6);
    character_setFade(ch, CHARACTER_FADE_OUT_RESPAWN, 0, 0, 0);
    character_setFade(ch, CHARACTER_FADE_OUT_KILLED, 0, 0, 0);
    character_updateFade(ch);
    EXPECT_EQ(ch->alpha, 247);
    EXPECT_EQ(ch->fadeMode, CHARACTER_FADE_OUT_KILLED);
}

TEST_F(FadeFixture, FadeModesSetTheTargetAndEndWhenItIsReached) {
    Character* ch = live(5);
    character_setFade(ch, CHARACTER_FADE_SET, 100, 0, 0);
    EXPECT_EQ(ch->alpha, 100);
    EXPECT_EQ(ch->fadeTarget, 100);
    EXPECT_EQ(ch->fadeMode, CHARACTER_FADE_NONE);

    character_setFade(ch, CHARACTER_FADE_TO, 130, 20, 0);
    character_updateFade(ch);
    EXPECT_EQ(ch->alpha, 120);
    character_updateFade(ch);  // 140 would pass the target
    EXPECT_EQ(ch->alpha, 130);
    EXPECT_EQ(ch->fadeMode, CHARACTER_FADE_NONE);
    EXPECT_EQ(ch->classId, 2u);

    character_setFade(ch, CHARACTER_FADE_IN, 0, 0, 0);
    EXPECT_EQ(ch->alpha, 0);
    character_updateFade(ch);
    EXPECT_EQ(ch->alpha, 32);

    character_setFade(ch, CHARACTER_FADE_SET, 90, 0, 0);  // ignored while the fade-in runs
    EXPECT_EQ(ch->alpha, 32);

    // While a player's hold counter runs, a master fade jumps to its target.
    ch = live(6);
    holdCounters[2] = 3;
    character_setFade(ch, CHARACTER_FADE_TO, 200, 1, 0);
    EXPECT_EQ(ch->alpha, 200);
}

TEST_F(FadeFixture, HidingInOneViewFadesThatViewOnly) {
    Character* ch = live(5);
    character_setFade(ch, CHARACTER_FADE_HIDE_IN_VIEW, 0, 0, 1);
    EXPECT_EQ(ch->channelMask, 0x02);
    character_updateFade(ch);
    EXPECT_EQ(ch->channelAlpha[0], 255);
    EXPECT_EQ(ch->channelAlpha[1], 205);
    for (s32 i = 0; i < 5; i++) character_updateFade(ch);
    EXPECT_EQ(ch->channelAlpha[1], 0);
    character_setFade(ch, CHARACTER_FADE_SHOW_IN_VIEW, 0, 0, 1);
    character_updateFade(ch);
    EXPECT_EQ(ch->channelAlpha[1], 50);

    // Mode 10 makes the next change of that view immediate, once.
    character_setFade(ch, CHARACTER_FADE_VIEW_IMMEDIATE, 0, 0, 2);
    EXPECT_EQ(ch->channelMask & 0x40, 0x40);
    character_setFade(ch, CHARACTER_FADE_HIDE_IN_VIEW, 0, 0, 2);
    EXPECT_EQ(ch->channelAlpha[2], 0);
    EXPECT_EQ(ch->channelMask & 0x40, 0);

    // With view 3's player held, the change is immediate too, and the
    // per-frame step jumps.
    holdCounters[3] = 1;
    character_setFade(ch, CHARACTER_FADE_HIDE_IN_VIEW, 0, 0, 3);
    EXPECT_EQ(ch->channelAlpha[3], 0);
    character_setFade(ch, CHARACTER_FADE_SHOW_IN_VIEW, 0, 0, 3);
    EXPECT_EQ(ch->channelAlpha[3], 255);

    // A view past the four is refused.
    u8 mask = ch->channelMask;
    character_setFade(ch, CHARACTER_FADE_HIDE_IN_VIEW, 0, 0, 4);
    EXPECT_EQ(ch->channelMask, mask);
}

TEST_F(FadeFixture, TheChannelAlphaScalesTheMasterAlpha) {
    Character* ch = live(5);
    EXPECT_EQ(character_getChannelAlpha(ch, 0), 255);
    ch->alpha = 128;
    EXPECT_EQ(character_getChannelAlpha(ch, 0), 127);
    ch->channelAlpha[1] = 0;
    EXPECT_EQ(character_getChannelAlpha(ch, 1), 0);
}

TEST_F(FadeFixture, VisibilityFollowsRecordViewsRouteAndPartners) {
    CharacterSpawnRecord& rec = records[1];
    rec.viewRadius = 300;
    kind.centreHeight = 40;
    Character* ch = live(5);
    ch->kind = kKind;
    ch->scaleY = 2.0f;
    ch->posY = 10.0f;
    EXPECT_EQ(character_isVisible(ch), 1) << "no spawn record";
    ch->spawnRecord = &rec;
    ch->spawnIndex = 1;
    ch->hiddenInViews = 0x0E;
    EXPECT_EQ(character_isVisible(ch), 1) << "view 0 drew it";
    ch->hiddenInViews = 0x0F;
    // View 0 looks along -z through 90 degrees: its top plane passes 1414 above
    // the axis at depth 1000. The sphere's centre is 40 x 2 above the feet,
    // its radius 300: a centre up to 1424 above the axis still shows.
    ch->posZ = -1000.0f;
    ch->posY = 1340.0f;
    EXPECT_EQ(character_isVisible(ch), 1) << "the sphere reaches into the view";
    ch->posY = 1350.0f;
    EXPECT_EQ(character_isVisible(ch), 0) << "the sphere is above the view";
    ch->posY = 10.0f;
    ch->posZ = 400.0f;
    EXPECT_EQ(character_isVisible(ch), 0) << "behind the camera";
    ch->posZ = -1000.0f;
    EXPECT_EQ(character_isVisible(ch), 1);
    memset(ch->channelAlpha, 0, 4);
    EXPECT_EQ(character_isVisible(ch), 0) << "every view's alpha is 0";
    ch->channelAlpha[2] = 1;
    ch->posZ = 400.0f;

    // A player within the route's territory of its first point.
    setRoute(1, 1000, 0, 10, {});
    characters[0].classId = 1;
    characters[0].posX = 1079.0f;
    EXPECT_EQ(character_isVisible(ch), 1);
    characters[0].posX = 1080.0f;
    EXPECT_EQ(character_isVisible(ch), 0);

    rec.viewRadius = 0;
    EXPECT_EQ(character_isVisible(ch), 1) << "a view radius of 0";
    rec.viewRadius = 300;
    ch->playerNumber = 1;
    EXPECT_EQ(character_isVisible(ch), 1) << "a player";
    ch->playerNumber = 255;

    // The per-frame pass: an invisible character shows with a visible partner.
    Character* partner = live(8);
    partner->id = 44;
    ch->visibleWith[1] = 44;
    character_updateVisibility();
    EXPECT_EQ(partner->visibility & 1, 1);
    EXPECT_EQ(ch->visibility & 1, 1);
    partner->visibility = 0;
    ch->visibleWith[1] = 0;
    ch->renderMode = 2;
    character_updateVisibility();
    EXPECT_EQ(ch->visibility & 1, 0);
    EXPECT_EQ(ch->renderMode, 1);
}

TEST_F(FadeFixture, SizesComeFromTheBaseSizesTimesTheScale) {
    kind.baseSizes[0] = 30;   // body radius
    kind.baseSizes[1] = 120;  // body height
    kind.baseSizes[2] = 60;   // body centre
    kind.baseSizes[3] = 25;   // radius
    kind.baseSizes[4] = 100;  // height
    kind.baseSizes[5] = 50;   // centre
    Character* ch = live(5);
    ch->kind = kKind;
    character_setScale(ch, 1.5f, 0.5f);
    EXPECT_EQ(ch->bodyRadius, 45);
    EXPECT_EQ(ch->bodyHeight, 60);
    EXPECT_EQ(ch->bodyCentreY, 30);
    EXPECT_EQ(ch->radius, 37);  // 37.5 truncated
    EXPECT_EQ(ch->height, 50);
    EXPECT_EQ(ch->centreY, 25);
    EXPECT_FLOAT_EQ(ch->bodySquash, 0.75f);
    EXPECT_FLOAT_EQ(ch->bodyStretch, 60.0f / 45.0f);
    EXPECT_FLOAT_EQ(ch->radiusPerHeight, 0.74f);
    EXPECT_FLOAT_EQ(ch->heightPerRadius, 50.0f / 37.0f);

    character_setCollisionRadius(ch, 40.0f);
    EXPECT_EQ(ch->radius, 60);
    EXPECT_FLOAT_EQ(ch->radiusPerHeight, 1.2f);
    character_setCollisionHeight(ch, 300.0f);
    EXPECT_EQ(ch->height, 150);
    EXPECT_FLOAT_EQ(ch->heightPerRadius, 2.5f);

    character_setScale(ch, 0.0f, 0.0f);
    EXPECT_EQ(ch->radius, 0);
    EXPECT_EQ(ch->bodyHeight, 0);
    EXPECT_EQ(ch->radiusPerHeight, 0.0f);
    EXPECT_EQ(ch->heightPerRadius, 0.0f);
    EXPECT_EQ(ch->bodySquash, 0.0f);

    // Without a kind only the scales are stored.
    ch->kind = 255;
    ch->radius = 9;
    character_setScale(ch, 2.0f, 3.0f);
    EXPECT_EQ(ch->scaleY, 3.0f);
    EXPECT_EQ(ch->radius, 9);
}

TEST_F(FadeFixture, HealthRisesToSixAtMost) {
    Character* ch = live(5);
    ch->health = 4;
    EXPECT_EQ(character_addHealth(ch, 1), 1);
    EXPECT_EQ(ch->health, 5);
    EXPECT_EQ(character_addHealth(ch, 3), 1);
    EXPECT_EQ(ch->health, 6);
    EXPECT_EQ(character_addHealth(ch, 1), 0);
    EXPECT_EQ(ch->health, 6);
}

}  // namespace
