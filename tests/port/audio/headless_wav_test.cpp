// The whole game program, headless, with PORT_AUDIO_OUT: the run leaves a
// valid WAV file and the report names it.
#include "support/cartridge.h"
#include "sound_fixture.h"

namespace {

TEST(HeadlessSound, RunWithAudioOutLeavesAValidWav) {
    std::string dir = test_tmp_dir("headless_wav_" + std::to_string(getpid()));
    std::string cart_path = dir + "/level.z64", wav = dir + "/run.wav";
    Cartridge cart;
    ASSERT_TRUE(cart_create(&cart, cart_path, CART_Z64));
    cart_put_initial_data(&cart, 0x100000);
    cart_put_level_assets(&cart);
    cart_close(&cart);

    const int retraces = 300;
    ChildResult r = run_child(tamsel_port_path(), {cart_path, std::to_string(retraces)},
                              {{"PORT_ROM_NOCHECK", "1"},
                               {"PORT_SOFT_STUBS", "", true},
                               {"PORT_MAX_SECONDS", "120"},
                               {"PORT_SAVE", dir + "/save.eep"},
                               {"PORT_AUDIO_OUT", wav},
                               {"PORT_PLAY", "", true},
                               {"PORT_LOG", "", true}});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<u8> f = read_file(wav);
    ASSERT_GE(f.size(), 44u) << r.err;
    EXPECT_EQ(memcmp(f.data(), "RIFF", 4), 0);
    EXPECT_EQ(memcmp(&f[8], "WAVEfmt ", 8), 0);
    EXPECT_EQ(le16(&f[20]), 1u);
    EXPECT_EQ(le16(&f[22]), 2u);
    u32 rate = le32(&f[24]);
    EXPECT_EQ(le32(&f[28]), rate * 4);
    EXPECT_EQ(memcmp(&f[36], "data", 4), 0);
    u32 data = le32(&f[40]);
    EXPECT_EQ(le32(&f[4]), data + 36);
    EXPECT_EQ(f.size(), 44u + data);
    // As long as the run's game time, less the retraces before the audio
    // thread started and the frames still on their way.
    const u32 game = retraces * rate / 60 * 4;
    EXPECT_GE(data, game / 100 * 90) << r.err;
    EXPECT_LE(data, game) << r.err;
    char line[512];
    snprintf(line, sizeof(line), "[audio] %u bytes of sound at %u Hz -> %s\n", data, rate, wav.c_str());
    EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
    unlink(cart_path.c_str());
}

}  // namespace
