// The whole game program, headless, on the builder level with the call trace
// on for every frame: the collision and animation functions the level's
// characters drive write their lines with their result fields, and two runs
// write the same trace.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/cartridge.h"
#include "support/child.h"

namespace {

// Builds one cartridge, runs the game on it twice as a child process and compares the two call
// traces as whole strings. The lines of the first trace are then parsed one by one, checked for
// the fields their function has to report, and counted by function name. The counts at the end
// matter as much as the comparison, since two empty traces would also be equal.
const uint32_t kStreamOffset = 0x100000;  // the packed game data

// A file that cannot be opened gives an empty string and no error, so a missing trace shows up
// only in the counts at the end of the test.
std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Returns the trace text and hands back the child's status and error output through the pointers.
// The save file and the trace both go under the run's own directory, so the second run does not
// start from the first one's save.
std::string traced_run(const std::string& cart, const std::string& out, int* status, std::string* err) {
    std::vector<EnvChange> env = {{"PORT_ROM_NOCHECK", "1"},
                                  {"PORT_SOFT_STUBS", "", true},
                                  {"PORT_MAX_SECONDS", "120"},
                                  {"PORT_SAVE", out + "/save.eep"},
                                  {"PORT_LOG", "", true},
                                  {"PORT_SHOT", "", true},
                                  {"PORT_GFX", "", true},
                                  {"PORT_CALLTRACE", "0,100000"},
                                  {"PORT_OUT", out}};
    ChildResult r = run_child(tamsel_port_path(), {cart, "40"}, env);
    *status = r.status;
    *err = r.err;
    return read_file(out + "/calltrace.txt");
}

}  // namespace

TEST(HeadlessCallTrace, CollisionLinesCarryTheirResultsTheSameInTwoRuns) {
    // The process id in the name keeps test processes that run at the same time out of each
    // other's files.
    std::string dir = test_tmp_dir("calltrace_run_" + std::to_string(getpid()));
    std::string path = dir + "/level.z64";
    Cartridge cart;
    ASSERT_TRUE(cart_create(&cart, path, CART_Z64));
    cart_put_initial_data(&cart, kStreamOffset);
    cart_put_level_assets(&cart);
    cart_close(&cart);

    std::string traces[2], err;
    for (int run = 0; run < 2; run++) {
        int status = -1;
        std::string out = dir + "/run" + std::to_string(run);
        // The directory is made before the child starts, as both its save path and its output path
        // point there.
        ASSERT_EQ(system(("mkdir -p " + out).c_str()), 0);
        traces[run] = traced_run(path, out, &status, &err);
        ASSERT_EQ(status, 0) << err;
    }
    EXPECT_EQ(traces[0], traces[1]);

    // Each traced collision or animation function seen, with the first and
    // last of its result fields.
    struct Fields {
        // The field names are searched with their leading space and equals sign, so that " r="
        // cannot match the tail of a longer name. A function with a single result field has the
        // same text in both places.
        const char* name;
        const char* first;
        const char* last;
    } const kinds[] = {
        {"collision_gatherGroundTris", " r=", " cand="},
        {"collision_gatherPropGroundTris", " r=", " cand="},
        {"collision_gatherActorGroundTris", " r=", " cand="},
        {"collision_transformPropTris", " delay=", " bounds="},
        {"collision_updateActorHitMesh", " hit_vtx=", " groups="},
        {"collision_findPropsInBox", " r=", " cand="},
        {"collision_findPropsAt", " r=", " cand="},
        {"collision_findPropsBelow", " r=", " cand="},
        {"func_150A6760", " zones=", " zones="},
        {"collision_castRayWorld", " tri=", " curMapTris="},
        {"collision_resolveMapWalls", " pos=", " curMapTris="},
        {"collision_findLedge", " pos=", " curMapTris="},
        {"anim_buildBoneMatrices", " mtx=", " D_80088558="},
        {"gfx_copyLevelDlCulled", " dl=", " views="},
        {"func_150183D0", " bitmap=", " codes="},
    };
    std::map<std::string, int> seen;
    std::istringstream lines(traces[0]);
    std::string line;
    // A line starts with two numbers, the function's name and its arguments; from "12 3
    // collision_findLedge a=" the group takes collision_findLedge.
    std::regex head("^[0-9]+ [0-9]+ ([A-Za-z_0-9]+) a=");
    while (std::getline(lines, line)) {
        std::smatch m;
        // Every line must have this form, also those of functions that are not in the table, which
        // are otherwise passed over.
        ASSERT_TRUE(std::regex_search(line, m, head)) << line;
        for (const Fields& k : kinds)
            if (m[1] == k.name) {
                seen[k.name]++;
                // Only the presence of the two fields is checked, not their order or values.
                EXPECT_NE(line.find(k.first), std::string::npos) << line;
                EXPECT_NE(line.find(k.last), std::string::npos) << line;
            }
    }
    // The list for the failure message is built before the lookups below, because looking up an
    // absent name adds it to the map with a count of 0.
    std::string names;
    for (const auto& s : seen) names += s.first + " " + std::to_string(s.second) + "\n";
    // The level's ground, its characters' sweeps and poses, and its culled geometry.
    for (const char* must : {"collision_gatherGroundTris", "collision_resolveMapWalls", "anim_buildBoneMatrices",
                             "gfx_copyLevelDlCulled"})
        EXPECT_GT(seen[must], 0) << must << "\n" << names;
}
