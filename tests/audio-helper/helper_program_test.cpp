// tamsel-audio run as a program: its command line and statuses, tone mode
// into a stand-in file, FIFO mode with a stream written by the test, a tone
// chained into a second helper paced by its page, and probe mode.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support/child.h"
#include "support/fuzz.h"
#include "helper_reference.h"

namespace {

// A file that is missing or cannot be opened gives an empty string, the same as an empty file.
// heard_sound relies on this: an output without a gaps list counts as having no silent chunks.
std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The search goes on one character after the start of each match, so overlapping matches count
// too: "aa" is found twice in "aaa".
int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

ChildResult run_helper(const std::vector<std::string>& args) { return run_child(tamsel_audio_path(), args); }

// The sound in a stand-in file: its frames less the silent chunks that its
// gaps list names.
std::vector<int16_t> heard_sound(const std::string& out) {
    std::string raw = read_file(out);
    std::vector<int16_t> all(raw.size() / 2);
    if (!all.empty()) memcpy(all.data(), raw.data(), all.size() * 2);
    // One flag per frame, while `all` holds two samples per frame, so frame i is at all[2 * i] and
    // all[2 * i + 1]. Flags let gap ranges overlap or come in any order.
    std::vector<bool> silent(all.size() / 2, false);
    std::istringstream gaps(read_file(out + ".gaps"));
    unsigned long long at;
    unsigned count;
    // The list is text, pairs of a first frame and a frame count: "2 3" marks frames 2, 3 and 4. A
    // range that runs past the end of the file is cut at the last frame, and reading stops at the
    // first thing that is not a number.
    while (gaps >> at >> count)
        for (unsigned long long i = at; i < at + count && i < silent.size(); i++) silent[i] = true;
    std::vector<int16_t> sound;
    for (size_t i = 0; i < silent.size(); i++)
        if (!silent[i]) {
            sound.push_back(all[2 * i]);
            sound.push_back(all[2 * i + 1]);
        }
    return sound;
}

// The test sine: both sides, then left only, then right only, 2 s each.
std::vector<int16_t> reference_tone(uint64_t frames, double hz, int rate) {
    // The result is compared sample for sample with the helper's output, so the order of the
    // arithmetic and the rounding matter: a change that moves one sample by 1 fails the tests.
    std::vector<int16_t> v;
    for (uint64_t p = 0; p < frames; p++) {
        // The frame number is taken modulo the rate, so the phase starts again at 0 each second
        // and the argument of sin stays small. For a whole number of hertz the wave joins up there
        // without a step.
        double x = (double)(p % (uint64_t)rate) * (hz * 2 * M_PI) / rate;
        int16_t s = (int16_t)std::nearbyint(std::sin(x) * 6000);
        // A segment is 2 * rate frames long. At 4000 Hz, frames 0 to 7999 are segment 0, 8000 to
        // 15999 segment 1 with a silent right side, and from 16000 segment 2 with a silent left
        // side; frame 24000 is segment 0 again.
        int segment = (int)(p / (2 * (uint64_t)rate) % 3);
        v.push_back(segment == 2 ? 0 : s);
        v.push_back(segment == 1 ? 0 : s);
    }
    return v;
}

// Builds the 16-byte stream header: four characters, then rate, channels and bits as 32-bit words
// in the machine's own byte order. The defaults are the format the helper plays, so tests pass
// other values only to provoke a message.
std::string header(uint32_t rate, uint32_t channels = 2, uint32_t bits = 16) {
    uint32_t w[4] = {0, rate, channels, bits};
    memcpy(w, "TSAU", 4);
    // The length is given because the words contain zero bytes, at which a string built from a
    // plain char pointer would end.
    return std::string((const char*)w, 16);
}

// Whole frames are not required: an odd number of samples gives a stream that ends in half a
// frame, which the header test uses.
std::string frames_bytes(const std::vector<int16_t>& v) { return std::string((const char*)v.data(), v.size() * 2); }

// The two sides differ on purpose: a sine of rising pitch on the left and a sawtooth on the right.
// Swapped sides, or a stream read from the wrong byte, therefore cannot pass for the right sound.
std::vector<int16_t> sweep(size_t frames) {
    std::vector<int16_t> v;
    for (size_t i = 0; i < frames; i++) {
        v.push_back((int16_t)(9000 * std::sin((double)i * i * 1e-5)));
        // The subtraction is done in size_t and wraps for values below 10000; the cast keeps the
        // low 16 bits, which brings the negative number back. So i = 0 gives -10000 and i = 300,
        // with 11100, gives 1100.
        v.push_back((int16_t)((i * 37) % 20000 - 10000));
    }
    return v;
}

// Feeds `bytes` into the FIFO in pieces of `piece` bytes, so that frames
// arrive split across reads, then closes it.
bool feed_fifo(const std::string& fifo, const std::string& bytes, size_t piece) {
    int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);  // waits for the helper
    if (fd < 0) return false;
    // Only the bytes that write accepted are counted, so a short write goes on from where it
    // stopped. Any error but EINTR ends the loop, yet the function still returns true: its result
    // tells only that the FIFO was opened. With empty `bytes` the FIFO is just opened and closed.
    for (size_t at = 0; at < bytes.size();) {
        size_t n = std::min(piece, bytes.size() - at);
        ssize_t w = write(fd, bytes.data() + at, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        at += (size_t)w;
        // The pause gives the reader time to take this piece before the next one joins it in the
        // pipe.
        usleep(200);
    }
    // Closing the only writing end is what the helper sees as the end of the stream; without it
    // finish_child would wait for a helper that still expects sound.
    close(fd);
    return true;
}

// What one FIFO run leaves behind. `out` is the path of the output file, so that a test can also
// ask whether it exists, while `page` holds the bytes of the state file.
struct StreamRun {
    ChildResult result;
    std::string out;
    std::string page;
};

// The order matters: the FIFO must exist before the helper starts, and the helper must run before
// feed_fifo, whose open waits for a reader. The page is read after the helper has ended, so it
// shows the final counts.
StreamRun run_stream(const std::string& name, const std::string& bytes, std::vector<std::string> options) {
    std::string dir = test_tmp_dir(name);
    StreamRun r;
    std::string fifo = dir + "/sound";
    r.out = dir + "/out.raw";
    mkfifo(fifo.c_str(), 0644);
    std::vector<std::string> args = {fifo, "--dsp", r.out};
    args.insert(args.end(), options.begin(), options.end());
    ChildProcess child = start_child(tamsel_audio_path(), args);
    // 4097 is one more than a multiple of 4, so each full piece ends one byte further into a frame
    // than the one before, and the cuts fall inside samples as well as between them.
    EXPECT_TRUE(feed_fifo(fifo, bytes, 4097));
    r.result = finish_child(child);
    r.page = read_file(fifo + ".state");
    return r;
}

// `index` counts 32-bit words from the start of the page, so word 2 is bytes 8 to 11. A page too
// short for the word gives 0, which the checks for nonzero values then report.
uint32_t page_word(const std::string& page, int index) {
    uint32_t w = 0;
    if (page.size() >= (size_t)index * 4 + 4) memcpy(&w, page.data() + index * 4, 4);
    return w;
}

}  // namespace

TEST(AudioHelperProgram, CommandLineAndStatuses) {
    std::string dir = test_tmp_dir("helper_cli");
    std::string file = dir + "/out.raw";
    // Each row is one run. `says` need only occur somewhere in the error output, so rows leave out
    // what can vary, such as the number of frames. Status 2 stands for a wrong command line and 1
    // for a path that cannot be opened. An output rate of 7999 falls back to 48000, but 0 is a
    // value of its own: play at the stream's rate.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;
    } cases[] = {
        {{}, 2, "tamsel-audio: no FIFO given (or --tone HZ)\n"},
        {{"-x"}, 2, "usage: tamsel-audio [options] FIFO\n"},
        {{"a", "b"}, 2, "usage: tamsel-audio"},
        {{"a", "--dsp"}, 2, "usage: tamsel-audio"},
        // No sound (the writer may have written a chunk of silence meanwhile).
        {{"--tone", "440", "--seconds", "0", "--dsp", file}, 0, "frames written (0 underruns)"},
        {{"--tone", "440", "--seconds", "-3", "--dsp", file}, 0, "frames written (0 underruns)"},
        {{"--tone", "440", "--seconds", "nan", "--dsp", file}, 0, "for 0.0 s made at"},
        // Out of range: the defaults; long digit strings saturate.
        {{"--tone", "440", "--seconds", "0", "--rate", "abc", "--out-rate", "7999", "--dsp", file},
         0,
         "made at 22050 Hz, played at 48000 Hz"},
        {{"--tone", "440", "--seconds", "0", "--rate", "99999999999999999999", "--dsp", file},
         0,
         "made at 22050 Hz"},
        {{"--tone", "440", "--seconds", "0", "--rate", "8000", "--out-rate", "0", "--dsp", file},
         0,
         "made at 8000 Hz, played at 8000 Hz"},
        {{dir + "/missing/sound", "--dsp", file}, 1, "cannot open " + dir + "/missing/sound: No such file or directory"},
    };
    for (const Case& c : cases) {
        ChildResult r = run_helper(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(contains(r.err, c.says)) << r.err;
    }
    ChildResult usage = run_helper({"-x"});
    // This fixes the length of the whole usage text, where the rows above check only its
    // beginning. Any change to that text has to change this number too.
    EXPECT_EQ(usage.err.size(), 225u);

    // Without --dsp a missing device is not replaced by a file.
    if (access("/dev/dsp", F_OK) != 0) {
        ChildResult r = run_helper({"--tone", "440", "--seconds", "0.1"});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(contains(r.err, "cannot open /dev/dsp: No such file or directory")) << r.err;
        EXPECT_NE(access("/dev/dsp", F_OK), 0);
    }
}

TEST(AudioHelperProgram, ToneIntoAStandInFileHasExactSamples) {
    std::string dir = test_tmp_dir("helper_tone");
    std::string out = dir + "/tone.raw";
    // An output rate of 0 avoids resampling and --no-declick leaves the edges alone, so the file
    // must hold the tone itself. 4.2 s at 4000 Hz is 16800 frames: 8000 on both sides, 8000 on the
    // left and 800 on the right, so each segment is covered.
    ChildResult r = run_helper({"--tone", "1000", "--seconds", "4.2", "--rate", "4000", "--out-rate", "0",
                                "--no-declick", "--block", "1024", "--dsp", out});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "tone: 1000 Hz for 4.2 s made at 4000 Hz, played at 4000 Hz")) << r.err;
    EXPECT_TRUE(contains(r.err, "tone: ")) << r.err;
    std::vector<int16_t> expect = reference_tone(16800, 1000, 4000);
    EXPECT_EQ(heard_sound(out), expect);

    // Checks reference_tone itself against fixed numbers. At 22050 Hz one frame is 0.28495
    // radians; its sine times 6000 is 1686.7, rounded to 1687, and the next frame gives 3237.
    std::vector<int16_t> start = reference_tone(3, 1000, 22050);
    EXPECT_EQ(start, (std::vector<int16_t>{0, 0, 1687, 1687, 3237, 3237}));
}

TEST(AudioHelperProgram, GapsListIsNeverWrittenThroughALinkOrIntoAFifo) {
    std::string dir = test_tmp_dir("helper_gaps_name");
    std::string kept = dir + "/kept.txt";
    std::ofstream(kept) << "not a gaps list\n";
    std::string linked = dir + "/linked.raw", fifo = dir + "/fifo.raw";
    ASSERT_EQ(symlink(kept.c_str(), (linked + ".gaps").c_str()), 0);
    ASSERT_EQ(mkfifo((fifo + ".gaps").c_str(), 0644), 0);
    // In both runs the name of the gaps list is already taken, by a link to a kept file or by a
    // FIFO that nobody reads. The helper must do without the list and still finish with status 0;
    // waiting for a reader of that FIFO would hang the test.
    for (const std::string& out : {linked, fifo}) {
        ChildResult r = run_helper({"--tone", "440", "--seconds", "0.05", "--dsp", out});
        EXPECT_EQ(r.status, 0) << out << "\n" << r.err;
        EXPECT_TRUE(contains(r.err, "tone: ")) << r.err;
    }
    EXPECT_EQ(read_file(kept), "not a gaps list\n");
}

TEST(AudioHelperProgram, FifoStreamIsResampledIntoTheOutputAndCounted) {
    std::vector<int16_t> sound = sweep(11025);
    StreamRun run = run_stream("helper_fifo", header(22050) + frames_bytes(sound), {"--no-declick"});
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    // Exact equality with the reference shows that no frame was lost, doubled or shifted, although
    // the pieces arrived cut inside frames.
    EXPECT_EQ(heard_sound(run.out), reference_resample(sound, helper_step(22050, 48000)));
    const std::string& err = run.result.err;
    // The two numbers belong together: 1256 frames at 22050 Hz last 56.96 ms, printed as 57.0. The
    // same 1256 is expected in word 8 of the page below.
    EXPECT_TRUE(contains(err, "the stream at 22050 Hz, the device at 48000 Hz; cushion 40 ms, the game keeps 1256 "
                              "frames (57.0 ms) ahead of the server's reads\n"))
        << err;
    EXPECT_TRUE(contains(err, "end of stream: 11025 frames from the FIFO at 22050 Hz, played at 48000 Hz;")) << err;
    EXPECT_TRUE(contains(err, "the delay from a clock model\n")) << err;
    EXPECT_TRUE(contains(err, "the cushion at the end 40 ms; priority: normal\n")) << err;
    // 64 bytes are 16 words, so the indexes used below lie inside the page and a 0 from page_word
    // is a real value.
    ASSERT_EQ(run.page.size(), 64u);
    EXPECT_EQ(run.page.substr(0, 4), "TSAS");
    EXPECT_EQ(page_word(run.page, 2), 11025u);  // frames_received
    // The consumed count may never pass the received one, but it may end up to 25 frames short of
    // it.
    EXPECT_LE(page_word(run.page, 1), 11025u);  // frames_consumed
    EXPECT_GE(page_word(run.page, 1), 11000u);
    EXPECT_EQ(page_word(run.page, 3), 48000u);
    EXPECT_EQ(page_word(run.page, 4), 3u);
    EXPECT_EQ(page_word(run.page, 8), 1256u);
    EXPECT_GT(page_word(run.page, 7), 0u);  // updates
}

TEST(AudioHelperProgram, HeaderRulesAndShortStreams) {
    // A rate outside 4000..96000 keeps --rate; a bad format is announced.
    std::vector<int16_t> sound = sweep(300);
    // 96001 is the first rate above the range. With an output rate of 0 the device follows the
    // stream, so both rates in the message show that the header's rate was not used.
    StreamRun odd = run_stream("helper_hdr_rate", header(96001, 1, 8) + frames_bytes(sound), {"--out-rate", "0"});
    EXPECT_EQ(odd.result.status, 0);
    EXPECT_TRUE(contains(odd.result.err, "header: 1 channels, 8 bits: taken as stereo 16-bit")) << odd.result.err;
    EXPECT_TRUE(contains(odd.result.err, "the stream at 22050 Hz, the device at 22050 Hz")) << odd.result.err;

    // No header: the first 16 bytes are sound. A stream of 10 bytes plays its
    // two whole frames and drops the half frame.
    std::vector<int16_t> two = {1000, -1000, 2000, -2000, 3};
    // These 10 bytes are fewer than a header has, so the stream ends before the helper could have
    // read a whole one; the bytes it took while looking must still be played. The options keep the
    // samples unchanged, so they can be compared directly.
    StreamRun bare = run_stream("helper_bare", frames_bytes(two), {"--out-rate", "0", "--no-declick"});
    EXPECT_EQ(bare.result.status, 0);
    EXPECT_TRUE(contains(bare.result.err, "no header: the stream is taken as stereo 16-bit at 22050 Hz"));
    EXPECT_EQ(heard_sound(bare.out), (std::vector<int16_t>{1000, -1000, 2000, -2000}));
    EXPECT_TRUE(contains(bare.result.err, "end of stream: 2 frames from the FIFO")) << bare.result.err;

    // An empty stream ends before any output is opened.
    StreamRun empty = run_stream("helper_empty", "", {});
    EXPECT_EQ(empty.result.status, 0);
    // Asked with access because read_file gives an empty string for a missing file and for an
    // empty one.
    EXPECT_NE(access(empty.out.c_str(), F_OK), 0);
}

TEST(AudioHelperProgram, OutputFifoIsRefusedInFifoModeWithoutTouchingIt) {
    std::string dir = test_tmp_dir("helper_out_fifo");
    std::string out = dir + "/other";
    ASSERT_EQ(mkfifo(out.c_str(), 0644), 0);
    std::string fifo = dir + "/sound";
    mkfifo(fifo.c_str(), 0644);
    ChildProcess child = start_child(tamsel_audio_path(), {fifo, "--dsp", out});
    // feed_fifo returns only once the helper has opened its input, so this test needs the output
    // to be refused after that point. The header and 100 silent frames, 416 bytes, fit in a single
    // piece.
    EXPECT_TRUE(feed_fifo(fifo, header(22050) + std::string(400, '\0'), 4096));
    ChildResult r = finish_child(child);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(contains(r.err, out + ": copying into a FIFO is not supported")) << r.err;
}

TEST(AudioHelperProgram, ToneIntoAFifoWhoseReaderLeavesEndsWithStatusZero) {
    std::string dir = test_tmp_dir("helper_reader_gone");
    std::string out = dir + "/other";
    ASSERT_EQ(mkfifo(out.c_str(), 0644), 0);
    // 30 s of sound is about 2.6 MB at 22050 Hz, far more than a pipe holds by default, so the
    // helper still has much to write when the reader goes.
    ChildProcess child = start_child(tamsel_audio_path(), {"--tone", "440", "--seconds", "30", "--dsp", out});
    // The reader takes the header and goes: the next write breaks the pipe,
    // which must end the helper normally, not by the signal.
    int fd = open(out.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    char head[16];
    EXPECT_EQ(read(fd, head, sizeof head), 16);
    close(fd);
    ChildResult r = finish_child(child);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(std::string(head, 4), "TSAU");
}

TEST(AudioHelperProgram, ToneChainedIntoASecondHelperPacedByItsPage) {
    std::string dir = test_tmp_dir("helper_chain");
    std::string fifo = dir + "/sound", out = dir + "/out.raw";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    ChildProcess reader = start_child(tamsel_audio_path(), {fifo, "--dsp", out, "--no-declick"});
    // The reader makes its page, then opens the FIFO; the tone helper does
    // not wait for a reader at its open, so it is started again until the
    // reader has the FIFO.
    ChildResult tone;
    // Only the one failure that means "not ready yet" is tried again; success or any other error
    // leaves the loop at once, so the checks below see the real result. The pauses add up to 5 s
    // at most.
    for (int tries = 0; tries < 100; tries++) {
        tone = run_helper({"--tone", "1000", "--seconds", "0.4", "--dsp", fifo});
        if (!(tone.status == 1 && contains(tone.err, "no process reads the FIFO"))) break;
        usleep(50000);
    }
    // The reader ends when the tone helper has closed the FIFO. It is collected before the first
    // ASSERT, since a failed ASSERT leaves the test and the process would remain.
    ChildResult r = finish_child(reader);
    ASSERT_EQ(tone.status, 0) << tone.err;
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(tone.err, fifo + ": a FIFO, the stream with its header at 22050 Hz")) << tone.err;
    EXPECT_TRUE(contains(tone.err, fifo + ": paced by the reader's count, as the game")) << tone.err;
    EXPECT_TRUE(contains(tone.err, "tone: 8820 frames written")) << tone.err;
    EXPECT_TRUE(contains(r.err, "end of stream: 8820 frames from the FIFO at 22050 Hz, played at 48000 Hz")) << r.err;
    // 0.4 s at 22050 Hz is 8820 frames. Comparing with the resampled tone shows that the sound
    // crossed both helpers whole, with the header taken off on the way.
    EXPECT_EQ(heard_sound(out), reference_resample(reference_tone(8820, 1000, 22050), helper_step(22050, 48000)));
}

// The helper's two paths given something that is not what they name: each
// run must end, under a time limit, with status 1 and one line, and leave no
// page of its own beside a FIFO it could not open.
TEST(AudioHelperProgram, BadPathsEndWithOneLineAndStatusOne) {
    std::string dir = test_tmp_dir("helper_bad_paths");
    std::string fifo = dir + "/fifo", folder = dir + "/folder", file = dir + "/file", out = dir + "/target.raw";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    std::ofstream(file) << "not a FIFO\n";
    // The link points to a name that does not exist yet, so writing through it has to create
    // target.raw.
    ASSERT_EQ(symlink(out.c_str(), (dir + "/link.raw").c_str()), 0);
    const std::vector<std::string> tone = {"--tone", "440", "--seconds", "0.2", "--dsp"};
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
        std::string says;
    } cases[] = {
        {"FIFO: a folder", {folder, "--dsp", out}, 1, "cannot open " + folder + ": not a FIFO\n"},
        {"FIFO: a file", {file, "--dsp", out}, 1, "cannot open " + file + ": not a FIFO\n"},
        {"FIFO: /dev/full", {"/dev/full", "--dsp", out}, 1, "cannot open /dev/full: not a FIFO\n"},
        {"FIFO: in a missing folder", {dir + "/missing/fifo", "--dsp", out}, 1,
         "cannot open " + dir + "/missing/fifo: No such file or directory\n"},
        {"output: a FIFO without a reader", {}, 1, "cannot open " + fifo + ": no process reads the FIFO\n"},
        {"output: a folder", {}, 1, "cannot open " + folder + ": Is a directory\n"},
        {"output: in a missing folder", {}, 1, "cannot open " + dir + "/missing/out: No such file or directory\n"},
        {"output: /dev/full", {}, 1, "write to /dev/full failed: No space left on device\n"},
        {"output: a link", {}, 0, "tone: "},
    };
    const std::string outputs[] = {fifo, folder, dir + "/missing/out", "/dev/full", dir + "/link.raw"};
    // Rows 4 to 8 of the table share the tone options and differ only in the output path.
    // outputs[i] belongs to row 4 + i, so a row added, removed or moved above must be matched
    // here.
    for (int i = 0; i < 5; i++) {
        cases[4 + i].args = tone;
        cases[4 + i].args.push_back(outputs[i]);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChildResult r = run_child_within(20, tamsel_audio_path(), c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(contains(r.err, c.says)) << r.err;
        // A write fails after the run has begun, when other lines may have been printed, so only
        // the failure lines are counted. A path that cannot be opened must give one line and
        // nothing else.
        if (contains(c.says, "write to"))
            EXPECT_EQ(count_of(r.err, "write to"), 1) << r.err;
        else if (c.status == 1)
            EXPECT_EQ(count_of(r.err, "\n"), 1) << r.err;
    }
    EXPECT_EQ(read_file(out).size() % 4, 0u);
    EXPECT_GT(read_file(out).size(), 0u);
    // The exact list shows what is absent: no fifo.state, file.state or folder.state. The gaps
    // list is named after the path given, link.raw, and not after the link's target.
    EXPECT_EQ(folder_names(dir), (std::vector<std::string>{"fifo", "file", "folder", "link.raw", "link.raw.gaps",
                                                           "target.raw"}));

    // A full disk under the output file: the first refused write ends the run.
    {
        // The limit stands in for the full disk, hence the text "File too large". 2 s at 48000 Hz
        // need 384000 bytes, so 8192 is reached early. The block keeps the limit object alive for
        // this run only.
        FileSizeLimit full(8192);
        ChildResult r = run_child_within(20, tamsel_audio_path(), {"--tone", "440", "--seconds", "2", "--dsp", out});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_TRUE(contains(r.err, "write to " + out + " failed: File too large\n")) << r.err;
        EXPECT_EQ(count_of(r.err, "write to"), 1) << r.err;
    }
}

TEST(AudioHelperProgram, ProbeReportsItsPasses) {
    std::string dir = test_tmp_dir("helper_probe");
    std::string out = dir + "/probe.raw";
    // The probe wins over a tone and a FIFO.
    ChildResult r = run_helper({"--probe", "0.02", "--tone", "440", dir + "/sound", "--dsp", out});
    EXPECT_EQ(r.status, 0) << r.err;
    // The measured values depend on the machine, so only the fixed beginning of each line is
    // looked for.
    for (const char* line : {"probe: nanosleep(1 ms) took ", "probe: SCHED_FIFO 20 for this thread: ",
                             "probe: raw FIONREAD ", "probe blocking writes: ", "probe one block when empty: ",
                             "probe 0 first events (ms:bytes):", "probe 1 first events (ms:bytes):"})
        EXPECT_TRUE(contains(r.err, line)) << line << "\n" << r.err;
    EXPECT_FALSE(contains(r.err, "tone:"));
}

namespace {

// A mutated stream (disabled by default, see support/fuzz.h): the helper
// ends with status 0 and plays the stream's whole frames resampled, at the
// header's rate when the header is there and its rate usable.
void fuzz_stream(const std::vector<uint8_t>& input) {
    std::string bytes(input.begin(), input.end());
    StreamRun run = run_stream("helper_fuzz_" + std::to_string(getpid()), bytes, {"--no-declick"});
    if (run.result.status != 0) abort();
    uint32_t rate = 22050;
    std::string sound = bytes;
    // Both conditions are needed: an input that starts with TSAU but is shorter than 16 bytes is
    // sound from its first byte. A full header is cut off even when its rate is unusable and 22050
    // stays.
    if (bytes.size() >= 16 && bytes.compare(0, 4, "TSAU") == 0) {
        uint32_t r;
        memcpy(&r, bytes.data() + 4, 4);
        if (r >= 4000 && r <= 96000) rate = r;
        sound = bytes.substr(16);
    }
    // Dividing first drops a partial frame: 10 bytes give 10 / 4 * 2 = 4 samples, two whole
    // frames.
    std::vector<int16_t> frames(sound.size() / 4 * 2);
    if (!frames.empty()) memcpy(frames.data(), sound.data(), frames.size() * 2);
    if (heard_sound(run.out) != reference_resample(frames, helper_step((int)rate, 48000))) abort();
}

}  // namespace

// The seeds take the default rate, both ends of the allowed range, a common rate between them and
// a stream without a header, so mutations start near each branch of fuzz_stream. GoogleTest skips
// the test unless disabled tests are asked for.
TEST(AudioHelperProgram, DISABLED_FuzzStreams) {
    std::vector<std::vector<uint8_t>> seeds;
    for (uint32_t rate : {22050u, 4000u, 96000u, 44100u}) {
        std::string s = header(rate) + frames_bytes(sweep(600));
        seeds.emplace_back(s.begin(), s.end());
    }
    std::string bare = frames_bytes(sweep(100));
    seeds.emplace_back(bare.begin(), bare.end());
    EXPECT_EQ(fuzz_run("stream", seeds, fuzz_stream, fuzz_ends_normally, 4096, {"TSAU"}, 60).size(), 0u);
}
