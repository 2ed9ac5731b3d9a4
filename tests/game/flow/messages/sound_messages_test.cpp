// The sound effects' system (7) starts its sounds through the sound player:
// a fake of `sound_play` records what each start asks for.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/flow/message.h"
#include "port_ram.h"

static std::vector<std::string> g_sounds;

s32 sound_play(s32 id, s32 volume, s32 pan, s32 cents, s32 effect) {
    char line[96];
    snprintf(line, sizeof line, "sound %d volume %d pan %d pitch %d effect %d", (int)id, (int)volume, (int)pan,
             (int)cents, (int)effect);
    g_sounds.push_back(line);
    return 3;
}

namespace {

// Start 1 with extras (1, volume, pitch, pan): the pitch and the pan are optional.
TEST(SoundMessages, StartOnePlaysWithTheVolumePanAndPitchOfItsExtras) {
    port_map_game_ram();
    struct Case {
        std::vector<s32> extras;
        const char* sound;
    } cases[] = {
        {{1, 20000}, "sound 12 volume 20000 pan 64 pitch 0 effect 0"},
        {{1, 20000, 1200}, "sound 12 volume 20000 pan 64 pitch 1200 effect 0"},
        {{1, 20000, 0xFF38, 30}, "sound 12 volume 20000 pan 30 pitch -200 effect 0"},
    };
    for (const Case& c : cases) {
        g_sounds.clear();
        s32 words[8] = {0x7000 | 12};
        for (size_t i = 0; i < c.extras.size(); i++) words[i + 1] = c.extras[i];
        msg_wordCount = (s32)c.extras.size() + 1;
        EXPECT_EQ(msg_dispatch(MSG_ROW_START, words[0], 0, (MessageBlock*)words), (3 << 16) | 0x7000);
        msg_wordCount = 0;
        EXPECT_EQ(g_sounds, (std::vector<std::string>{c.sound}));
    }
}

}  // namespace
