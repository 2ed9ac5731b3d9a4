// The light of a shadow moves 0.3 of the way toward the new light each frame,
// and jumps there while a hold counter runs or with several shadows per
// character. The light's distance shows in the volume's far depth.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/characters/character_draw.h"
#include "game/characters/shadow.h"
#include "game/flow/frame_state.h"
#include "game/player/player_setup.h"
#include "support/game_run.h"

namespace {

constexpr float kPast = 100.0f;  // shadowDistance: the volume reaches this far past the character

// The light distance of shadow 0 after one frame with the default light at
// (d, d, 0) from the character.
float frame(float d) {
    shadowDefaultLight[0] = d, shadowDefaultLight[1] = d, shadowDefaultLight[2] = 0.0f;
    shadowVolume.farDepth = 0.0f;
    shadow_project(2, 0, 30.0f, 40.0f, 30.0f, 0.0f);
    return -shadowVolume.farDepth - kPast;
}

TEST(ShadowLight, TheLightMovesThreeTenthsOfTheWayEachFrame) {
    struct Case {
        const char* what;
        u8 perCharacter, hold;
        float first, second, third;  // the light's distance over three frames
    } cases[] = {
        // From (1000, 1000) toward (2000, 2000): 1300 then 1510 along the diagonal.
        {"smoothed", 1, 0, 1000, 1300, 1510},
        {"several shadows per character: direct", 2, 0, 1000, 2000, 2000},
        {"a hold counter running: direct", 1, 5, 1000, 2000, 2000},
    };
    for (const Case& c : cases) {
        game_test_fresh_heap();
        memset(characters, 0, sizeof(Character) * CHARACTER_SLOTS);
        memset(holdCounters, 0, sizeof holdCounters);
        memset(shadow_zoneMasks, 0, sizeof shadow_zoneMasks);
        memset(character_viewLightColours, 0, sizeof character_viewLightColours);
        game_frameParity = 0;
        Character* ch = &characters[2];
        ch->classId = 2;
        ch->posX = 300.0f, ch->posY = 50.0f, ch->posZ = -200.0f;
        shadowSettings = {};
        shadowSettings.lightScale = 1.0f;
        shadowDistance = kPast;
        // The first frame places the light directly.
        shadowSettings.perCharacter = 2;
        const float root2 = sqrtf(2.0f);
        EXPECT_NEAR(frame(1000.0f), c.first * root2, 0.5f) << c.what;
        shadowSettings.perCharacter = c.perCharacter;
        holdCounters[3] = c.hold;
        EXPECT_NEAR(frame(2000.0f), c.second * root2, 0.5f) << c.what;
        EXPECT_NEAR(frame(2000.0f), c.third * root2, 0.5f) << c.what;
        holdCounters[3] = 0;
    }
}

}  // namespace
