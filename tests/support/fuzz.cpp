/*
 * Feeds mutated inputs to a body in forked children, so that a crash, a hang or an exit ends a
 * child and not the test program. fuzz_run first builds the whole input list, from the seeds
 * through fuzz_mutate or from one named file, then hands it to fuzz_batch in slices. Parent and
 * child share one counter: the child stores the index it is about to run, and the parent reads it
 * after the child has ended. A refused status is confirmed by running that input alone, and the
 * loop then goes on with the input after it.
 */
#include "support/fuzz.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/ucontext.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// The highest byte goes first: 0x1234 with n = 2 stores 0x12, then 0x34. Bytes that would fall
// past the end are dropped, so the size never changes.
static void fuzz_put_be(std::vector<uint8_t>& d, size_t at, uint32_t v, int n) {
    for (int i = 0; i < n && at + i < d.size(); i++) d[at + i] = (uint8_t)(v >> (8 * (n - 1 - i)));
}

// An edge value, or a value that points into the input.
static uint32_t fuzz_value(FuzzRng& r, size_t size) {
    static const uint32_t edges[] = {0,          1,          2,          4,          0x7F,       0x80,
                                     0xFF,       0x100,      0x7FFF,     0x8000,     0xFFFF,     0x10000,
                                     0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFC, 0x01000000};
    uint32_t s = (uint32_t)size;
    switch (r.below(4)) {
        case 0: return edges[r.below(sizeof edges / sizeof edges[0])];
        // Clearing the low two bits gives a word-aligned offset: a size of 10 yields 0, 4 or 8.
        case 1: return r.below(s + 1) & ~3u;
        case 2: {
            // Unsigned wrapping is wanted here: for an empty input s - 1 is 0xFFFFFFFF, one more
            // extreme length to try.
            const uint32_t near[] = {s, s + 1, s - 1, s + 4, s - 4, s + 8, s - 8, s * 2, 0u - s};
            return near[r.below(9)];
        }
        default: return r.next();
    }
}

void fuzz_mutate(std::vector<uint8_t>& d, FuzzRng& r, size_t max_size, const std::vector<std::string>& tokens) {
    // Each change takes the size anew, since the change before it may have grown, cut or emptied
    // the data.
    int changes = 1 + (int)r.below(4);
    for (int c = 0; c < changes; c++) {
        size_t n = d.size();
        // Without tokens only cases 0 to 8 can be drawn, so tokens[] is never indexed while empty.
        // With them, 9 and 10 insert and 11, the default, writes over.
        switch (r.below(tokens.empty() ? 9 : 12)) {
            case 0:
                if (n) d[r.below((uint32_t)n)] ^= (uint8_t)(1u << r.below(8));
                break;
            case 1:
                if (n) d[r.below((uint32_t)n)] = (uint8_t)fuzz_value(r, n);
                break;
            case 2:
            case 3:
                // The position is word-aligned and the word fits: with n = 10 the draw is 0 to 6,
                // which aligns to 0 or 4. Having two case labels makes this change twice as likely
                // as a single one.
                if (n >= 4) fuzz_put_be(d, r.below((uint32_t)n - 3) & ~3u, fuzz_value(r, n), 4);
                break;
            case 4:
                if (n >= 2) fuzz_put_be(d, r.below((uint32_t)n - 1) & ~1u, fuzz_value(r, n), 2);
                break;
            case 5: {  // a copy of a piece of the input over another place
                if (n < 2) break;
                size_t len = 1 + r.below((uint32_t)(n < 64 ? n : 64));
                size_t from = r.below((uint32_t)(n - len + 1)), to = r.below((uint32_t)(n - len + 1));
                // The two ranges may overlap, which memcpy does not allow.
                memmove(d.data() + to, d.data() + from, len);
                break;
            }
            case 6: {  // random bytes inserted
                size_t len = 1 + r.below(16);
                // An insertion that would pass max_size is dropped whole, and the change counts as
                // made.
                if (n + len > max_size) break;
                size_t at = r.below((uint32_t)n + 1);
                std::vector<uint8_t> bytes(len);
                for (auto& b : bytes) b = (uint8_t)r.next();
                d.insert(d.begin() + (long)at, bytes.begin(), bytes.end());
                break;
            }
            case 7: {  // a piece deleted
                if (n == 0) break;
                size_t len = 1 + r.below((uint32_t)(n < 32 ? n : 32));
                size_t at = r.below((uint32_t)(n - len + 1));
                d.erase(d.begin() + (long)at, d.begin() + (long)(at + len));
                break;
            }
            case 8:  // cut
                // The new size runs from 0 to n, so the input may end up empty or stay as it was.
                if (n) d.resize(r.below((uint32_t)n + 1));
                break;
            case 9:
            case 10: {  // a token inserted
                const std::string& t = tokens[r.below((uint32_t)tokens.size())];
                if (n + t.size() > max_size) break;
                size_t at = r.below((uint32_t)n + 1);
                d.insert(d.begin() + (long)at, t.begin(), t.end());
                break;
            }
            default: {  // a token written over
                const std::string& t = tokens[r.below((uint32_t)tokens.size())];
                if (t.size() > n) break;
                memcpy(d.data() + r.below((uint32_t)(n - t.size() + 1)), t.data(), t.size());
                break;
            }
        }
    }
    // The insertions keep the limit themselves; this cut is for data that was already larger when
    // it came in.
    if (d.size() > max_size) d.resize(max_size);
}

unsigned fuzz_runs(unsigned fallback) {
    const char* v = getenv("TAMSEL_FUZZ_RUNS");
    // atoi gives 0 for text that is no number, so that, like 0 or a negative count, selects the
    // fallback.
    return v != nullptr && atoi(v) > 0 ? (unsigned)atoi(v) : fallback;
}

bool fuzz_ends_normally(int status) { return status == 0; }
bool fuzz_ends_normally_or_fatal(int status) { return status == 0 || status == 3; }

static uint64_t fuzz_seed() {
    // Base 0 lets the seed be written in decimal or, with 0x in front, in hexadecimal.
    const char* v = getenv("TAMSEL_FUZZ_SEED");
    return v != nullptr ? strtoull(v, nullptr, 0) : 1;
}

// With one input run alone: where a fault stopped it (pc, lr and address,
// for addr2line), then the fault's own status.
static void fuzz_report_fault(int sig, siginfo_t* info, void* context) {
#if defined(__arm__)
    const mcontext_t& m = ((ucontext_t*)context)->uc_mcontext;
    fprintf(stderr, "[fuzz] signal %d at address %p: pc %08lx lr %08lx\n", sig, info->si_addr, m.arm_pc, m.arm_lr);
#endif
    // With the default action back in place, the raised signal ends the child once the handler
    // returns, so the parent sees the same status as without the handler.
    signal(sig, SIG_DFL);
    raise(sig);
}

// The most inputs one child runs. Some bodies boot the game's threads again for
// each input, and a thread's stack is kept until the process ends: a child of
// the save fuzzer ran out of memory for a thread after about 4000 inputs.
static const size_t kFuzzBatchMax = 1000;

// Runs inputs[from..to) in one child until one ends it; returns its status and
// the index of the input that was running (or `to`).
static int fuzz_batch(const std::vector<std::vector<uint8_t>>& inputs, size_t from, size_t to, FuzzBody body,
                      unsigned seconds, volatile uint32_t* at, size_t* culprit) {
    *at = (uint32_t)from;
    // Output still buffered at the fork would exist in both processes and could be printed twice.
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0 && getenv("TAMSEL_FUZZ_VERBOSE") == nullptr) {
            dup2(null, 1);
            dup2(null, 2);
        }
        // The default action of SIGALRM ends the process, which is how a hang becomes a status; an
        // inherited handler or ignored signal would defeat the time limit.
        signal(SIGALRM, SIG_DFL);
        if (getenv("TAMSEL_FUZZ_INPUT") != nullptr) {
            struct sigaction sa = {};
            sa.sa_sigaction = fuzz_report_fault;
            sa.sa_flags = SA_SIGINFO;
            sigaction(SIGSEGV, &sa, nullptr);
            sigaction(SIGBUS, &sa, nullptr);
        }
        for (size_t i = from; i < to; i++) {
            *at = (uint32_t)i;
            // A new alarm replaces the one before, so every input gets the full time and not a
            // share of the batch's.
            alarm(seconds);
            body(inputs[i]);
        }
        alarm(0);
        *at = (uint32_t)to;
        // _exit skips the exit handlers and stream flushing that the child inherited from the test
        // program.
        _exit(0);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    *culprit = *at;
    // A hang ended by SIGALRM (14) gives 142 and a segmentation fault (11) gives 139, apart from
    // small exit statuses such as 3.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::vector<FuzzFinding> fuzz_run(const char* name, const std::vector<std::vector<uint8_t>>& seeds, FuzzBody body,
                                  bool (*allowed)(int status), size_t max_size, const std::vector<std::string>& tokens,
                                  unsigned seconds) {
    FuzzRng rng(fuzz_seed());
    const unsigned runs = fuzz_runs(200);
    std::vector<std::vector<uint8_t>> inputs;
    // TAMSEL_FUZZ_INPUT names a file to run alone, with the output shown.
    const char* only = getenv("TAMSEL_FUZZ_INPUT");
    if (only != nullptr) {
        FILE* in = fopen(only, "rb");
        std::vector<uint8_t> bytes;
        for (int c; in != nullptr && (c = fgetc(in)) != EOF;) bytes.push_back((uint8_t)c);
        if (in != nullptr) fclose(in);
        // Set in the parent, so that the children inherit it and leave their output open.
        setenv("TAMSEL_FUZZ_VERBOSE", "1", 1);
        inputs.push_back(bytes);
    }
    // A seed gives itself and then its mutants: 3 seeds with 200 runs make 603 inputs.
    for (size_t s = 0; s < seeds.size() && only == nullptr; s++) {
        const std::vector<uint8_t>& seed = seeds[s];
        inputs.push_back(seed);
        std::vector<uint8_t> last = seed;
        for (unsigned i = 0; i < runs; i++) {
            // Half of the mutants change the last one again, to reach further.
            std::vector<uint8_t> m = rng.below(2) ? last : seed;
            fuzz_mutate(m, rng, max_size, tokens);
            inputs.push_back(m);
            last = m;
        }
    }
    // A shared mapping stays common to both processes after fork, so the child's last index
    // outlives its crash. Ordinary memory would be copied, and the parent would never see the
    // writes.
    auto* at = (volatile uint32_t*)mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    std::vector<FuzzFinding> findings;
    std::string dir = std::string(TAMSEL_TEST_TMP) + "/fuzz";
    mkdir(dir.c_str(), 0755);
    size_t from = 0;
    while (from < inputs.size()) {
        size_t culprit;
        size_t to = inputs.size() - from > kFuzzBatchMax ? from + kFuzzBatchMax : inputs.size();
        int status = fuzz_batch(inputs, from, to, body, seconds, at, &culprit);
        // Only a child that got through its whole slice stores `to`. A lower index means that this
        // input ended the child, even with status 0.
        if (culprit >= to) {
            from = to;
            continue;
        }
        if (!allowed(status)) {
            size_t again;
            // Inputs of one batch share a process, so an earlier one may have left the state that
            // caused the failure. The lone run decides whether it is a finding, and its status is
            // the one reported.
            int alone = fuzz_batch(inputs, culprit, culprit + 1, body, seconds, at, &again);
            if (!allowed(alone)) {
                FuzzFinding f{alone, inputs[culprit], dir + "/" + name + "-" + std::to_string(findings.size()) + ".bin"};
                FILE* out = fopen(f.file.c_str(), "wb");
                if (out != nullptr) {
                    if (!f.input.empty()) fwrite(f.input.data(), 1, f.input.size(), out);
                    fclose(out);
                }
                printf("[fuzz] %s: input %zu (%zu bytes) ends with status %d: %s\n", name, culprit, f.input.size(),
                       alone, f.file.c_str());
                findings.push_back(f);
            } else {
                printf("[fuzz] %s: input %zu ended its batch with status %d, but not alone (%d)\n", name, culprit,
                       status, alone);
            }
        }
        // The inputs after the culprit have not run yet, so the next slice starts right behind it:
        // after a stop at 340 it covers 341 up to 1341, if there are that many.
        from = culprit + 1;
    }
    printf("[fuzz] %s: %zu inputs, %zu findings\n", name, inputs.size(), findings.size());
    munmap((void*)at, 4096);
    return findings;
}
