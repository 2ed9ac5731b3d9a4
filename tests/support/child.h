// Running a program (the game program or this test program itself) as a
// child process with its own arguments and environment.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct ChildResult {
    int status;        // exit status, or 128 + signal number
    std::string out;   // standard output
    std::string err;   // standard error
};

// One environment change: a value to set, or unset when `unset` is true.
struct EnvChange {
    std::string name;
    std::string value;
    bool unset = false;
};

// Runs `program` with `args` (argv[1] on) and the current environment changed
// by `env` (of two changes of one name, the later holds). ARM programs are started through the user-mode emulator when one
// was found at configure time; on the handheld itself they run directly.
ChildResult run_child(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<EnvChange>& env = {});

// A child started without waiting for it: its output is gathered by
// finish_child, which waits for its end. Lets a test talk to the child
// (through a FIFO, say) while it runs.
struct ChildProcess {
    int pid = -1;
    int out_fd = -1;
    int err_fd = -1;
    std::string error;  // why it could not be started
};
ChildProcess start_child(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<EnvChange>& env = {});
ChildResult finish_child(ChildProcess& child);
// As run_child, but a child still running after `seconds` is killed: its
// status is then 128 + SIGKILL, so a hang fails a test instead of stalling it.
ChildResult run_child_within(double seconds, const std::string& program, const std::vector<std::string>& args,
                             const std::vector<EnvChange>& env = {});

// The game program, the audio helper, and this test program (for scenarios that must run in a
// fresh process: pass "--gtest_filter=..." and a scenario setting). tamsel_port_path is the
// game program with the front end's start left out (support/level_start_program.cpp), so that
// the main loop starts the builder cartridge's level at once; tamsel_port_game_path is the
// game program itself, which starts the front end in map 37.
std::string tamsel_port_path();
std::string tamsel_port_game_path();
// The game program whose idle page (map 33) starts that map's cutscene 0 itself
// (support/idle_cutscene_program.cpp): the builder cartridge's cutscene then
// leads on to the main menu.
std::string tamsel_port_idle_path();
std::string tamsel_audio_path();
std::string self_path();

// A fresh, empty folder under the build tree for one test's files.
std::string test_tmp_dir(const std::string& name);

// A fresh, empty folder whose path is at least `length` characters long:
// folders of at most 200 characters nested under test_tmp_dir(name). For
// tests of names that do not fit their buffers.
std::string test_long_dir(const std::string& name, size_t length);

// The names in a folder, "." and ".." left out, sorted.
std::vector<std::string> folder_names(const std::string& folder);

// For the life of the guard, writes that would take a regular file past
// `bytes` fail (EFBIG), as on a full disk; SIGXFSZ is ignored meanwhile.
class FileSizeLimit {
public:
    explicit FileSizeLimit(unsigned long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    unsigned long old_soft_;
    void (*old_handler_)(int);
};

// Scenarios: a test that must end its process (a fatal stop, a signal) runs
// in a child copy of the test program. The child runs only `test` (a gtest
// filter) with TAMSEL_SCENARIO set to `scenario`; the test body calls
// in_scenario(scenario) to tell the two runs apart.
ChildResult run_scenario(const std::string& test, const std::string& scenario,
                         const std::vector<EnvChange>& env = {});
bool in_scenario(const char* scenario);

// A scenario that must stop the program, and a text its standard error must
// hold.
struct FatalScenario {
    const char* scenario;
    const char* message;
};
// Runs `test` once for each case as its scenario: each run must end with
// status 3 (a fatal stop) and print the case's message.
void expect_fatal_scenarios(const std::string& test, const std::vector<FatalScenario>& cases);
