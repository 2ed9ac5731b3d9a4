// The audio task runner: the microcode check, the command loop and its
// warnings, the log budget, the trace, the state hash, the report lines, the
// settings; and the refusal of every range that leaves the game's RAM, the
// work buffer or the codebook.
#include <cstdlib>
#include <regex>

#include "alist_fixture.h"
#include "support/child.h"

using namespace alist_test;

namespace {

// The search resumes one character past each match's start, so overlapping matches would count
// too. A text that isn't found gives 0.
int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

// Returns what the run wrote to stderr. Google Test allows one stderr capture at a time, so a
// caller must not hold its own capture around this call.
std::string run_captured(const std::vector<Cmd>& list) {
    testing::internal::CaptureStderr();
    run_list(list);
    return testing::internal::GetCapturedStderr();
}

// Settings the runner reads at its first task; each test sets its own.
class Settings {
public:
    // The variables are set before the reset, so that the next task, the first one after it, reads
    // them. The vector copies the pairs but not the strings they point to, which therefore have to
    // outlive the object; string literals do.
    explicit Settings(std::initializer_list<std::pair<const char*, const char*>> vars) : vars_(std::move(vars)) {
        for (auto& v : vars_) setenv(v.first, v.second, 1);
        audio_hle_reset();
    }
    // Runs when the test body is left, also by a failed ASSERT, and before the fixture's TearDown.
    // The reset makes the next first task read the settings again without these variables.
    ~Settings() {
        for (auto& v : vars_) unsetenv(v.first);
        audio_hle_reset();
    }

private:
    std::vector<std::pair<const char*, const char*>> vars_;
};

// Field 0 lands at MAIN, so this clears 0x4F0 up to 0x660: 0x170 bytes, or 184 samples of 2 bytes.
// It is the visible effect by which the tests below tell a task that ran from one that was
// skipped.
const Cmd CLEAR_A = cmd(OP_CLEARBUFF, 0, 0x170);

}  // namespace

// The two accepted words hold the same four bytes in opposite order. Each round needs its own
// reset, because the word is judged at the first task and the verdict is then kept.
TEST_F(Alist, TheMicrocodeIsRecognisedPlainOrSwappedAndAnyOtherSkipsEveryTask) {
    for (u32 word : {0x1AB0140Cu, 0x0C14B01Au}) {
        audio_hle_reset();
        set_ucode_word(word);
        memset(work(0x4F0), 0x11, 0x170);
        std::string log = run_captured({CLEAR_A});
        EXPECT_EQ(log, "[audio] audio microcode: naudio, Tamsel's variant (data at 80200100)\n");
        EXPECT_EQ(*work(0x4F0), 0);
        EXPECT_EQ(audio_task_count(), 1u);
        EXPECT_EQ(*hle()->regs[HLE_SP_STATUS], 0x203u);
    }

    audio_hle_reset();
    // Differs from the accepted word in its lowest bit alone, so the whole word has to match.
    set_ucode_word(0x1AB0140D);
    memset(work(0x4F0), 0x11, 0x170);
    std::string log = run_captured({CLEAR_A});
    EXPECT_EQ(log, "[audio] audio microcode not recognised (data at 80200100, word 0x10 1AB0140D): audio tasks "
                   "skipped\n");
    // The right word no longer helps: without a reset the earlier verdict stands, and the refusal
    // isn't logged a second time either.
    set_ucode_word(0x1AB0140C);
    EXPECT_EQ(run_captured({CLEAR_A}), "");  // refused for the rest of the run
    EXPECT_EQ(*work(0x4F0), 0x11);
    EXPECT_EQ(audio_task_count(), 0u);
}

TEST_F(Alist, TheLoopMasksTheTopBitWarnsOfOpcodesPastTheTableAndEmptyListsStillEndTheTask) {
    // This first task also takes the microcode line. The next capture overwrites the log, so the
    // exact comparison further down sees the warnings alone.
    std::string log = run_captured({});
    EXPECT_EQ(*hle()->regs[HLE_SP_STATUS], 0x203u);
    EXPECT_EQ(audio_task_count(), 1u);

    for (u32 k = 0; k < SAMPLES; k++) put16(work(BUF_A + 2 * k), 1000);
    // The opcode is the top byte without its highest bit: 0x80 becomes 0, while 0x10 and 0x7F stay
    // 16 and 127, past the 16 handlers. With gains 2 and 0x8000, handler 0 takes 1000 to 2000 and
    // then to 2000 * 32768 >> 16 = 1000.
    log = run_captured({{0x80000000, (0x8000u << 16) | 2}, {0x10000000, 0}, {0x7F000000, 0}});
    EXPECT_EQ(get16(work(BUF_A)), 1000);  // handler 0: doubled, then halved
    EXPECT_EQ(log, "[audio] warning: Invalid ABI command 16\n[audio] warning: Invalid ABI command 127\n");

    // A list size that is not a multiple of 8 runs its whole commands only.
    memset(work(0x4F0), 0x22, 0x10);
    // Run in full to write the list and the task record; this clears all 16 bytes, hence the
    // second fill. The record is then edited directly, since another run_list would rewrite its
    // size. 12 bytes are one command and a half, so the clear at 0x4F8 must not happen.
    run_list({cmd(OP_CLEARBUFF, 0, 8), cmd(OP_CLEARBUFF, 8, 8)});
    OSTask* task = (OSTask*)ram(TASK);
    memset(work(0x4F0), 0x22, 0x10);
    task->data_size = 12;
    audio_run_task(task);
    EXPECT_EQ(*work(0x4F0), 0);
    EXPECT_EQ(*work(0x4F8), 0x22);
}

TEST_F(Alist, TheLogHas21LinesARunAndAddressesPastTheN64RangeAreReportedTenTimes) {
    // One command more than the budget, so exactly one warning is dropped.
    std::vector<Cmd> invalid(22, Cmd{0x20000000, 0});
    std::string log = run_captured(invalid);
    EXPECT_EQ(count_of(log, "[audio] warning: Invalid ABI command 32\n"), 21);
    // The budget spans tasks: a new task doesn't renew it, only a reset does.
    EXPECT_EQ(run_captured({{0x10000000, 0}}), "");

    audio_hle_reset();
    // LOADBUFF, SAVEBUFF, LOADADPCM and SETLOOP with a word 1 of 0x01000000 or
    // more; the commands still run with the address masked.
    std::vector<Cmd> list;
    // Three rounds of four commands make 12 reportable addresses, two more than the limit of ten.
    for (int i = 0; i < 3; i++) {
        list.push_back(cmd(OP_SETLOOP, 0, 0x01000000 | (DATA + i)));
        list.push_back(cmd(OP_LOADBUFF, (8 << 12) | 0, 0xFF000000 | DATA));
        list.push_back(cmd(OP_SAVEBUFF, (8 << 12) | 0, 0x80000000 | (DATA + 0x100)));
        list.push_back(cmd(OP_LOADADPCM, 2, 0x02000000 | DATA));
    }
    list.push_back(cmd(OP_CLEARBUFF, 0, 0xFF000000));  // no address: not counted
    // A marker that shows the masked addresses were used: LOADBUFF brings it from DATA to the work
    // buffer and SAVEBUFF writes it to DATA + 0x100.
    put32(ram(DATA), 0x12345678);
    log = run_captured(list);
    EXPECT_EQ(count_of(log, ": not an N64 address\n"), 10) << log;
    // Tasks are numbered from 0 in the log, so the first one after a reset is task 0.
    EXPECT_NE(log.find("[audio] task 0: command 0F000000 01210000: not an N64 address\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[audio] task 0: command 0B000002 02210000: not an N64 address\n"), std::string::npos) << log;
    EXPECT_EQ(hle()->naudio.loop, DATA + 2);
    EXPECT_EQ(get32(ram(DATA + 0x100)), 0x12345678);
}

TEST_F(Alist, TheTraceGivesTheMeanListAndCommandsEvery30Tasks) {
    Settings s({{"PORT_AUDIO_TRACE", "1"}});
    std::string log;
    for (int i = 0; i < 30; i++) log += run_captured({});
    EXPECT_EQ(log, "[audio] audio microcode: naudio, Tamsel's variant (data at 80200100)\n"
                   "[audio] task 30: 0 bytes a list; commands:\n");
    log.clear();
    // Four commands of 8 bytes make 32 bytes a list, and 0x8A is counted under its masked opcode
    // 0A. The means cover the last 30 tasks only; with the 30 empty lists included, the size would
    // be 16.
    for (int i = 0; i < 30; i++) log += run_captured({CLEAR_A, CLEAR_A, cmd(OP_SETLOOP, 0, 0), {0x8A000000, 0}});
    EXPECT_EQ(log, "[audio] task 60: 32 bytes a list; commands: 02:2 0A:1 0F:1\n");
}

TEST_F(Alist, NoAudioSkipsEveryTaskAndTheReportHasNoTaskLine) {
    Settings s({{"PORT_NO_AUDIO", "1"}, {"PORT_AUDIO_HASH", "1"}});
    memset(work(0x4F0), 0x11, 0x170);
    // Not even the microcode line appears.
    EXPECT_EQ(run_captured({CLEAR_A}), "");
    EXPECT_EQ(*work(0x4F0), 0x11);
    EXPECT_EQ(audio_task_count(), 0u);
    testing::internal::CaptureStderr();
    audio_hle_report(0, 0, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("audio tasks"), std::string::npos);
}

TEST_F(Alist, TheStateHashFoldsTheBuffersAndRegistersAfterEveryTaskAndTheReportGivesIt) {
    Settings s({{"PORT_AUDIO_HASH", "1"}, {"PORT_AUDIO_PROF", "1"}});
    // The start value, the multiplier and the order of the folds below must equal the runner's,
    // since each step depends on the result before it. Words of 4 bytes are folded, so every size
    // passed in has to be a multiple of 4.
    u64 hash = 0x14650FB0739D0383ull;
    auto fold = [&](const void* p, size_t n) {
        for (size_t i = 0; i < n; i += 4) hash = (hash ^ (u32)get32((const u8*)p + i)) * 0x100000001B3ull;
    };
    // The hash runs on across both tasks, and the state is folded after each one, before the next
    // list changes it. The volume is 5 and then 6, so the registers differ between the two.
    for (int task = 0; task < 2; task++) {
        run_list({CLEAR_A, cmd(OP_SETVOL, (6 << 16) | (u32)(task + 5), 0x12345678), cmd(OP_INTERLEAVE, 0, 0)});
        fold(hle()->alist_buffer, 4096);
        fold(hle()->mp3_buffer, 4096);
        fold(&hle()->naudio, sizeof(NaudioState));
    }
    testing::internal::CaptureStderr();
    // The buffer count, the PCM hash and its byte count are the caller's and only printed; the
    // task count, the times and the state hash are the runner's own.
    audio_hle_report(7, 0xABCDEF, 5888);
    std::string log = testing::internal::GetCapturedStderr();
    char hash_line[128];
    snprintf(hash_line, sizeof(hash_line), "[audio] hash: PCM 0000000000abcdef (5888 bytes), HLE state %016llx (2 tasks)\n",
             (unsigned long long)hash);
    EXPECT_NE(log.find(hash_line), std::string::npos) << log;
    // Times vary from run to run, so only their format is checked.
    EXPECT_TRUE(std::regex_search(log, std::regex(R"(^\[audio\] 2 audio tasks, \d+\.\d\d s CPU, \d+\.\d{3} ms a task; 7 buffers; the HLE's own thread CPU \d+\.\d{3} ms a task\n)")))
        << log;
    // Two CLEARBUFF calls in two tasks give 1.00 calls a task. The lines must follow one another
    // directly up to the end of the report, so commands that were not used get no line.
    EXPECT_TRUE(std::regex_search(log, std::regex(R"(\[audio\] prof: +\d+\.\d{3} ms a task in the commands\n\[audio\] prof: CLEARBUFF +\d+\.\d{3} ms a task \( *\d+\.\d%\),   1\.00 calls a task, +\d+\.\d\d us a call\n\[audio\] prof: SETVOL .*\n\[audio\] prof: INTERLEAVE .*\n$)")))
        << log;
}

// ---- Ranges outside the game's RAM, the work buffer or the codebook ----

TEST_F(Alist, EveryRangeOutsideIsRefusedWithOneLineATaskAndNothingOutsideIsTouched) {
    // One past the last byte of the 4 MB of game RAM.
    const u32 END = 0x400000;
    struct Case {
        const char* name;
        Cmd bad;
        const char* says;  // what the task's one line names
    };
    // Ranges are printed as start+length in hex. The first case starts at 0xFF0 and takes 0x20
    // bytes, so it would end at 0x1010, past the 0x1000 bytes of the work buffer. "RESAMPLE input
    // reach" starts inside at 0xE68 (0x4F0 + 0x980, less 8 bytes for the 4 history samples) and is
    // refused for how far its pitch makes it read.
    const Case cases[] = {
        {"LOADBUFF past the buffer", cmd(OP_LOADBUFF, (0x20 << 12) | (0xFF0 - MAIN), DATA), "buffer range FF0+20"},
        {"LOADBUFF past RAM", cmd(OP_LOADBUFF, (0x10 << 12), END - 8), "RAM range 3FFFF8+10"},
        {"LOADBUFF at 16 MB", cmd(OP_LOADBUFF, (0x10 << 12), 0xFFFFF8), "RAM range FFFFF8+10"},
        {"SAVEBUFF past the buffer", cmd(OP_SAVEBUFF, (8 << 12) | (0x1000 - MAIN), DATA), "buffer range 1000+8"},
        {"SAVEBUFF past RAM", cmd(OP_SAVEBUFF, (0x170 << 12), 0x800000), "RAM range 800000+170"},
        {"OVERLOAD past the buffer", cmd(OP_OVERLOAD, 0xFFF, 0x80000002), "buffer range 14EF+170"},
        {"MIXER destination", cmd(OP_MIXER, 0x7FFF, 0xB00), "buffer range FF0+170"},
        {"MIXER source", cmd(OP_MIXER, 0x7FFF, 0xC0000000), "buffer range C4F0+170"},
        {"RESAMPLE input", cmd(OP_RESAMPLE, DATA, (1u << 30) | (0x8000u << 14) | (0xFFF << 2)), "buffer range 14E6+"},
        {"RESAMPLE input reach", cmd(OP_RESAMPLE, DATA, (1u << 30) | (0xFFFFu << 14) | (0x980 << 2)), "buffer range E68+"},
        {"RESAMPLE state", cmd(OP_RESAMPLE, END - 8, (1u << 30) | (0x8000u << 14)), "RAM range 3FFFF8+A"},
        {"LOADADPCM past the table", cmd(OP_LOADADPCM, 0x102, DATA), "codebook range 0+102"},
        {"LOADADPCM past RAM", cmd(OP_LOADADPCM, 0x20, END - 0x10), "RAM range 3FFFF0+20"},
        {"ADPCM state", cmd(OP_ADPCM, END - 0x10, (1u << 28) | (32 << 16) | 0x170), "RAM range 3FFFF0+20"},
        {"ADPCM loop state", cmd(OP_ADPCM, DATA, (1u << 29) | (32 << 16) | 0x170), "RAM range 3FFFE8+20"},
        {"ENVMIXER state", cmd(OP_ENVMIXER, 1 << 16, END - 0x40), "RAM range 3FFFC0+50"},
        {"POLEF state", cmd(OP_POLEF, 1 << 16, END - 4), "RAM range 3FFFFC+8"},
        {"IIRF state", cmd(OP_POLEF, 0, END - 8), "RAM range 3FFFF8+C"},
        {"MP3 granule", cmd(OP_MP3, 0, END - 0x100), "RAM range 3FFF00+488"},
    };
    std::mt19937 rng(404);
    for (const Case& c : cases) {
        // Renews the log budget and restarts the task numbers, so that the second list of each
        // case is task 1.
        audio_hle_reset();
        fill_random(work(0), 0x1000, rng);
        fill_random(ram(DATA), 0x1000, rng);
        fill_random(ram(END - 0x10000), 0x10000, rng);
        hle()->naudio = NaudioState{};
        // The ADPCM loop case takes its state address from here: 0x3FFFE8 + 0x20 ends 8 bytes past
        // RAM. It has to be set after the reset and before the registers are copied for
        // comparison.
        hle()->naudio.loop = END - 0x18;
        // A nonzero first table entry makes the same opcode run the IIRF filter, whose state is
        // 0xC bytes instead of 8.
        if (strncmp(c.name, "IIRF", 4) == 0) hle()->naudio.table[0] = 0x1000;
        std::vector<u8> wb(work(0), work(0) + 0x1000), data(ram(DATA), ram(DATA) + 0x1000);
        std::vector<u8> top(ram(END - 0x10000), ram(END));
        NaudioState regs = hle()->naudio;

        testing::internal::CaptureStderr();
        run_list({c.bad, c.bad});  // the first task also sets up the microcode
        run_list({c.bad});
        std::string log = testing::internal::GetCapturedStderr();
        // Three bad commands in two tasks give two lines: the repeat within the first task is
        // silent, and the next task reports again.
        EXPECT_EQ(count_of(log, "[audio] error: "), 2) << c.name << "\n" << log;
        char line[128];
        snprintf(line, sizeof(line), "[audio] error: task 1: command %08X %08X: ", c.bad.w0, c.bad.w1);
        EXPECT_NE(log.find(line), std::string::npos) << c.name << "\n" << log;
        EXPECT_NE(log.find(c.says), std::string::npos) << c.name << "\n" << log;
        EXPECT_TRUE(wb == std::vector<u8>(work(0), work(0) + 0x1000)) << c.name;
        EXPECT_TRUE(data == std::vector<u8>(ram(DATA), ram(DATA) + 0x1000)) << c.name;
        EXPECT_TRUE(top == std::vector<u8>(ram(END - 0x10000), ram(END))) << c.name;
        EXPECT_EQ(0, memcmp(&regs, &hle()->naudio, sizeof(regs))) << c.name;
    }

    // A list that runs past the end of RAM is not read at all.
    audio_hle_reset();
    fill_random(work(0), 0x1000, rng);
    std::vector<u8> wb(work(0), work(0) + 0x1000);
    // The first command lies wholly inside RAM and would clear 0x4F0 if it ran. The unchanged work
    // buffer below therefore shows that the list is refused as a whole, not cut at the end of RAM.
    put32(ram(END - 8), (s32)(OP_CLEARBUFF << 24));
    put32(ram(END - 4), 0x170);
    OSTask* task = (OSTask*)ram(TASK);
    // Fills in the task record and, as task 0, logs the microcode line outside the capture. The
    // pointer and size are changed afterwards because run_list writes the whole record anew.
    run_list({});
    task->data_ptr = PORT_RAM_BASE + END - 8;
    task->data_size = 16;
    testing::internal::CaptureStderr();
    audio_run_task(task);
    std::string log = testing::internal::GetCapturedStderr();
    // The command words are zeros because no command had been read yet.
    EXPECT_EQ(log, "[audio] error: task 1: command 00000000 00000000: RAM range 3FFFF8+10 outside the game's 4 MB; "
                   "skipped\n");
    EXPECT_TRUE(wb == std::vector<u8>(work(0), work(0) + 0x1000));
}

TEST(AlistAssert, AMisalignedResamplerOrFilterRecordStopsTheProgram) {
    // This branch runs in the child process that run_scenario starts below. The fixture isn't used
    // here, so RAM must be mapped before the microcode word can be written. The return is reached
    // only if no assertion stopped the program.
    if (in_scenario("resample") || in_scenario("polef") || in_scenario("iirf")) {
        port_map_game_ram();
        set_ucode_word(0x1AB0140C);
        audio_hle_reset();
        // Chooses between the two filters behind OP_POLEF; it follows the reset so that it is what
        // the command sees.
        hle()->naudio.table[0] = in_scenario("iirf") ? 1 : 0;
        if (in_scenario("resample")) run_list({cmd(OP_RESAMPLE, DATA + 1, 1u << 30)});
        // DATA + 2 is even but no multiple of 4, so it fails only the 4-byte check; the other two
        // scenarios use an odd address against the 2-byte check.
        if (in_scenario("polef")) run_list({cmd(OP_LOADADPCM, 0, DATA), cmd(OP_POLEF, 0, DATA + 2)});
        if (in_scenario("iirf")) run_list({cmd(OP_POLEF, 0, DATA + 1)});
        return;
    }
    struct Case {
        const char* scenario;
        const char* says;
    };
    for (Case c : {Case{"resample", "audio: u16 at 210001: assertion \"(address & 1) == 0\" failed"},
                   Case{"polef", "audio: u32 at 210002: assertion \"(address & 3) == 0\" failed"},
                   Case{"iirf", "audio: u16 at 210001: assertion \"(address & 1) == 0\" failed"}}) {
        ChildResult r = run_scenario("AlistAssert.*", c.scenario);
        // The failed assertion ends the child with status 3, which tells it from a normal return
        // and from a crash by a signal.
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}
