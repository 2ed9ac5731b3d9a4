// Audio records shared by many owners, and the conversion trace lines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "convert_fixture.h"
#include "port_convert.h"

namespace {

// An instrument whose 300 sounds are 280 distinct ones followed by one sound
// named 20 times, with an envelope: the shared sound is first met after
// hundreds of other records and must still be swapped once.
TEST(ConvertAudio, ARecordSharedAfterManyOthersIsSwappedOnce) {
    const u32 offsets = 16, distinct = offsets + 300 * 4, shared = distinct + 280 * 16, envelope = shared + 16;
    const u32 size = envelope + 16;
    GuardedAsset asset(size);
    AssetImage m(size, asset.address(0));
    m.w16(12, 1);
    m.w16(14, 300);
    for (u32 i = 0; i < 300; i++) {
        u32 sound = i < 280 ? distinct + 16 * i : shared;
        m.w32(offsets + 4 * i, sound);
        if (i > 280) continue;
        m.w32(sound, sound == shared ? envelope : 0);
        m.w32(sound + 4, 0);
        m.w32(sound + 8, 0);
    }
    m.fields(envelope, "www");
    memcpy(asset.base, m.rom.data(), size);

    port_convert_audio_block(asset.base, 1, size);

    long at = first_difference(asset.base, m.want);
    EXPECT_EQ(at, -1) << "got  " << hex_around(asset.base, size, at) << "\nwant "
                      << hex_around(m.want.data(), size, at);
}

// The trace line's pattern: "%p" any address, the rest literally.
bool matches(const std::string& text, const std::string& line) {
    std::string pattern;
    for (size_t i = 0; i < line.size(); i++) {
        if (line.compare(i, 2, "%p") == 0) {
            pattern += "(0x[0-9a-f]+|\\(nil\\))";
            i++;
        } else if (std::string("\\^$.|?*+()[]{}").find(line[i]) != std::string::npos) {
            pattern += '\\';
            pattern += line[i];
        } else {
            pattern += line[i];
        }
    }
    return std::regex_search(text, std::regex(pattern));
}

TEST(ConvertTrace, ModelsAttachmentsAndBanksAreLoggedWhenAsked) {
    GuardedAsset model(64);
    AssetImage mi(64, model.address(0));
    for (int i = 0; i < 7; i++) mi.pair(i, 0, 0);
    mi.pair(1, 56, 8);  // an empty display-list table
    mi.w32(56, 0);
    mi.w32(60, 0);
    memcpy(model.base, mi.rom.data(), 64);

    GuardedAsset attach(32);
    AssetImage ai(32, attach.address(0));
    ai.pair(0, 16, 16);
    ai.command(16, 0xDF000000, 0);
    memcpy(attach.base, ai.rom.data(), 32);

    GuardedAsset bank(48);
    AssetImage bi(48, bank.address(0));
    bi.w16(0, 0x4231);
    bi.w16(2, 1);
    bi.w32(4, 8);
    bi.w16(8, 0);  // no instruments, no percussion
    bi.w32(12, 22050);
    bi.w32(16, 0);
    memcpy(bank.base, bi.rom.data(), 48);

    setenv("PORT_TRACE_MODEL", "1", 1);
    setenv("PORT_TRACE_AUDIO", "1", 1);
    testing::internal::CaptureStderr();
    port_convert_model(model.base, 64);
    port_convert_attachment_list(attach.base, 32, 1, 0);
    port_convert_sound_bank(bank.base, 48);
    std::string err = testing::internal::GetCapturedStderr();
    unsetenv("PORT_TRACE_MODEL");
    unsetenv("PORT_TRACE_AUDIO");

    EXPECT_TRUE(matches(err, "[model] %p size 40 sections: 0/0 38/8 0/0 0/0 0/0 0/0 0/0\n")) << err;
    EXPECT_TRUE(matches(err, "[attach] %p size 20 list entries: 10/10\n")) << err;
    EXPECT_TRUE(matches(err, "[audio] bank file %p: 01003142 08000000 ")) << err;
    EXPECT_TRUE(matches(err, "[audio] bank %p: 0 instruments, rate 22050, percussion %p, first %p\n")) << err;
}

}  // namespace
