// A small mutation fuzzer for the readers of outside input (files, settings,
// streams): mutated copies of valid inputs are fed to a reader in child
// processes, each input under a time limit, and every crash, hang or
// unexpected exit is reported with the input that caused it. The fuzz tests
// are disabled by default (DISABLED_ names); run one with
//   --gtest_also_run_disabled_tests --gtest_filter=...
// and TAMSEL_FUZZ_RUNS / TAMSEL_FUZZ_SEED to change the number of inputs
// per seed and the seed. Inputs that fail are written to
// <build>/test-tmp/fuzz/<name>-<n>.bin.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FuzzRng {
    uint64_t state;
    explicit FuzzRng(uint64_t seed) : state(seed * 2654435761u + 0x9E3779B97F4A7C15ull) {}
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return (uint32_t)(state >> 16);
    }
    uint32_t below(uint32_t n) { return n == 0 ? 0 : next() % n; }
};

// One to four random changes: bits, bytes, big-endian words and halfwords
// set to edge values or to offsets inside the input, copies, insertions,
// deletions and a cut. `tokens` (may be empty) are inserted or written over
// the input too, for text formats. The size stays within max_size.
void fuzz_mutate(std::vector<uint8_t>& data, FuzzRng& rng, size_t max_size,
                 const std::vector<std::string>& tokens = {});

// How a child's run of one input ended: exit status, or 128 + signal
// number; the hang is reported as 128 + SIGALRM.
struct FuzzFinding {
    int status;
    std::vector<uint8_t> input;
    std::string file;  // where the input was written
};

// Runs `body` on `runs` mutations of each seed (plus the seeds themselves) in
// child processes, a batch of inputs per child; an input that ends its child
// with a status that `allowed` refuses is run again alone and, if it fails
// again, reported. The body ends normally for a refusal it handles itself.
// Every finding is also printed.
using FuzzBody = void (*)(const std::vector<uint8_t>& input);
std::vector<FuzzFinding> fuzz_run(const char* name, const std::vector<std::vector<uint8_t>>& seeds, FuzzBody body,
                                  bool (*allowed)(int status), size_t max_size,
                                  const std::vector<std::string>& tokens = {}, unsigned seconds = 20);

// The number of mutations per seed (TAMSEL_FUZZ_RUNS, else `fallback`).
unsigned fuzz_runs(unsigned fallback);

// Statuses: a normal end only, or a normal end and a fatal stop (3).
bool fuzz_ends_normally(int status);
bool fuzz_ends_normally_or_fatal(int status);
