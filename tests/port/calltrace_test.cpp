// The call trace: the lines of a fixed sequence of traced calls over a few
// frames (only the traced ones written, inner calls first, heap pointers as
// block handles, list fields as count and hash or written out in full mode),
// and the buffer written out before a text that would not fit in it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "game/core/heap.h"
#include "game/core/math_random.h"
#include "game/core/script.h"
#include "game/flow/task.h"
#include "port_calltrace.h"
#include "port_task.h"
#include "support/child.h"
#include "support/game_run.h"
#include "support/os_harness.h"
#include "support/script_asm.h"

using namespace sasm;

namespace {

std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// A task whose script draws a random number below 10.
std::vector<uint8_t> random_task() {
    ScriptAsm a;
    a.ins(PUSH, L(10));
    a.ins(CALL, P(7));
    a.ins(RET);
    return a.finish();
}

// The list field's hash: FNV-1a over each token and a comma.
std::string field_of(const std::vector<std::string>& tokens) {
    unsigned long long h = 0xCBF29CE484222325ull;
    for (const std::string& t : tokens)
        for (char c : t + ",") h = (h ^ (unsigned char)c) * 0x100000001B3ull;
    char out[48];
    snprintf(out, sizeof out, "=%u#%016llx", (unsigned)tokens.size(), h);
    return out;
}

}  // namespace

TEST(CallTrace, OnlyTracedFramesAreWrittenInnerCallsFirst) {
    if (in_scenario("frames")) {
        game_test_fresh_heap();
        os_harness_run([] {
            // Frames base + 2 and base + 3 are traced.
            char range[64];
            snprintf(range, sizeof range, "%ld,%ld%s", (long)port_gfx_task_count() + 2,
                     (long)port_gfx_task_count() + 3, getenv("TRACE_FULL") ? ",f" : "");
            setenv("PORT_CALLTRACE", range, 1);
            port_calltrace_reset();
            std::vector<uint8_t> image = random_task();
            Task* t = (Task*)heap_alloc((u32)image.size(), HEAP_TAG_PERMANENT, 2, 0, HEAP_MODE_STOP);
            memcpy(t, image.data(), image.size());
            math_randomSeed(77);
            for (int f = 0; f < 4; f++) {
                os_harness_next_frame();
                port_traced_random_next();
                port_traced_random_float();
                port_traced_evaluate_protected(t, 0);
            }
            // The next frame writes out the last traced one.
            os_harness_next_frame();
            port_calltrace_active();
        });
        return;
    }
    // What the same sequence of draws gives.
    math_randomSeed(77);
    std::vector<u32> draws;
    for (int i = 0; i < 12; i++) draws.push_back(math_random());
    std::vector<uint8_t> image = random_task();
    const Task* shape = (const Task*)image.data();
    std::vector<std::string> bss(shape->dataSize / 4u, "0");

    for (bool full : {false, true}) {
        SCOPED_TRACE(full ? "full" : "count and hash");
        std::string dir = test_tmp_dir("calltrace_" + std::to_string(getpid()));
        std::vector<EnvChange> env = {{"PORT_OUT", dir}};
        if (full) env.push_back({"TRACE_FULL", "1"});
        ChildResult r = run_scenario("CallTrace.OnlyTracedFramesAreWrittenInnerCallsFirst", "frames", env);
        ASSERT_EQ(r.status, 0) << r.err;
        // Code addresses depend on the build: compared as "@X".
        std::string got = std::regex_replace(read_file(dir + "/calltrace.txt"), std::regex("@[0-9a-f]+"), "@X");
        std::string want;
        for (int f = 1; f <= 2; f++) {  // the second and third frames of the four
            long frame = 0;
            sscanf(got.c_str(), "%ld", &frame);
            frame += f - 1;
            u32 next = draws[3 * f], script = draws[3 * f + 2];
            char line[512];
            std::string bssField = " bss" + std::string(full ? ":" : "");
            for (size_t i = 0; full && i < bss.size(); i++) bssField += (i ? "," : "") + bss[i];
            bssField += field_of(bss);
            snprintf(line, sizeof line,
                     "%ld 0 math_random a=@X r=%d\n"
                     "%ld 0 math_randomFloat a=@X\n"
                     "%ld 1 math_random a=@X r=%d\n"
                     "%ld 0 script_runTask a=h0.0,0 i.task=%u%s result=%d\n",
                     frame, (int)next, frame, frame, (int)script, frame, (unsigned)shape->keyFlags, bssField.c_str(),
                     (int)(script % 10));
            want += line;
        }
        EXPECT_EQ(got, want);
    }
}

TEST(CallTrace, BufferIsWrittenOutBeforeATextThatWouldNotFit) {
    if (in_scenario("edge")) {
        alarm(60);  // a write that waits for ever is ended here
        // Frame 0 (no graphics task yet) is traced.
        ASSERT_TRUE(port_calltrace_active());
        std::string chunk(4000, 'a');
        const std::string path = std::string(getenv("PORT_OUT")) + "/calltrace.txt";
        struct stat st;
        const bool linked = getenv("TRACE_LINKED") != nullptr;  // something planted: only the refusal matters
        for (int i = 0; i < 262; i++) {  // 1,048,000 bytes: the 1 MB buffer has 576 left
            chunk[0] = (char)('a' + i % 26);
            port_calltrace_append(chunk.c_str());
        }
        ASSERT_TRUE(linked || (stat(path.c_str(), &st) == 0 && st.st_size == 0)) << "written before it was full";
        chunk[0] = '!';
        port_calltrace_append(chunk.c_str());
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_size, 262 * 4000);
        port_calltrace_end_frame();
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_size, 263 * 4000);
        return;
    }
    std::string dir = test_tmp_dir("calltrace_edge_" + std::to_string(getpid()));
    ChildResult r = run_scenario("CallTrace.BufferIsWrittenOutBeforeATextThatWouldNotFit", "edge",
                                 {{"PORT_OUT", dir}, {"PORT_CALLTRACE", "0"}});
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    std::string text = read_file(dir + "/calltrace.txt");
    ASSERT_EQ(text.size(), 263u * 4000u);
    // Every text whole and in order: none lost, none written over.
    for (int i = 0; i < 263; i++) {
        EXPECT_EQ(text[(size_t)i * 4000], i < 262 ? (char)('a' + i % 26) : '!') << i;
        EXPECT_EQ(text[(size_t)i * 4000 + 3999], 'a') << i;
    }
    // Neither a link planted under the file's name nor a FIFO that nobody
    // reads takes the write: the run stops with its report, the link's
    // target untouched.
    std::string victim = dir + "/victim.txt";
    std::ofstream(victim) << "keep";
    const std::string planted = dir + "/calltrace.txt";
    for (const char* kind : {"link", "fifo"}) {
        SCOPED_TRACE(kind);
        unlink(planted.c_str());
        if (strcmp(kind, "link") == 0)
            ASSERT_EQ(symlink(victim.c_str(), planted.c_str()), 0);
        else
            ASSERT_EQ(mkfifo(planted.c_str(), 0644), 0);
        r = run_scenario("CallTrace.BufferIsWrittenOutBeforeATextThatWouldNotFit", "edge",
                         {{"PORT_OUT", dir}, {"PORT_CALLTRACE", "0"}, {"TRACE_LINKED", "1"}});
        EXPECT_EQ(r.status, 3);
        EXPECT_NE(r.err.find("[calltrace] cannot write " + dir + "/calltrace.txt"), std::string::npos) << r.err;
        EXPECT_EQ(read_file(victim), "keep");
    }
}

// The file holds this run's trace and nothing of an earlier run's, also when
// this run's traced frames call no traced function or never come.
TEST(CallTrace, ARunThatTracesNothingLeavesNoEarlierTraceBehind) {
    if (in_scenario("none")) {
        if (getenv("TRACE_CALLS") != nullptr) port_calltrace_active();  // frame 0, before the range
        port_calltrace_end_frame();  // the end of the run
        return;
    }
    std::string dir = test_tmp_dir("calltrace_none_" + std::to_string(getpid()));
    const std::string path = dir + "/calltrace.txt";
    const std::string old = "0 0 math_random a=@1 r=7\n";
    struct Case {
        const char* setting;  // null: unset
        bool calls;           // a traced function is called outside the range
        bool kept;            // the earlier file stays
    } cases[] = {
        {"5", true, false},
        {"5,9", false, false},
        {nullptr, true, true},  // no trace asked for: the file is not this run's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setting ? c.setting : "unset") + (c.calls ? ", calls" : ", no calls"));
        std::ofstream(path, std::ios::trunc) << old;
        std::vector<EnvChange> env = {{"PORT_OUT", dir}};
        env.push_back(c.setting ? EnvChange{"PORT_CALLTRACE", c.setting} : EnvChange{"PORT_CALLTRACE", "", true});
        if (c.calls) env.push_back({"TRACE_CALLS", "1"});
        ChildResult r = run_scenario("CallTrace.ARunThatTracesNothingLeavesNoEarlierTraceBehind", "none", env);
        ASSERT_EQ(r.status, 0) << r.err;
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(read_file(path), c.kept ? old : "");
    }
}
