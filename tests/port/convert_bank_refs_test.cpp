// The sound bank's in-file instruments (the percussion and instrument 0)
// may name their sounds by reference to records elsewhere in the ROM: the
// converter swaps such an entry and leaves the file's other bytes alone,
// while an in-file offset still has its sound converted.
#include <gtest/gtest.h>

#include "convert_fixture.h"
#include "port_convert.h"

TEST(ConvertBankRefs, ReferenceEntriesOfTheFilesInstrumentsAreNoOffsets) {
    GuardedAsset bank(96);
    AssetImage m(96, bank.address(0));
    m.w16(0, 0x4231);
    m.w16(2, 1);
    m.w32(4, 8);
    m.w16(8, 1);  // one instrument
    m.w32(12, 22020);
    m.w32(16, 24);  // percussion: one reference
    m.w32(20, 44);  // instrument 0: a reference and an in-file sound
    m.w16(24 + 12, 0);
    m.w16(24 + 14, 1);
    m.w32(24 + 16, 0x0012409F);  // offset 0x1240 x 8 of the records, 160 bytes
    m.w16(44 + 12, 200);
    m.w16(44 + 14, 2);
    m.w32(44 + 16, 0x0000209F);
    m.w32(44 + 20, 72);
    m.w32(72, 0);  // the in-file sound: no envelope, key map or wave table
    m.w32(76, 0);
    m.w32(80, 0);
    memcpy(bank.base, m.rom.data(), 96);
    port_convert_sound_bank(bank.base, 96);
    EXPECT_EQ(memcmp(bank.base, m.want.data(), 96), 0);
}
