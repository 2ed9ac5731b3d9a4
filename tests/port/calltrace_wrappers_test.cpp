// Every call of a traced game function goes through its wrapper: the game's
// sources are read, and a call of a wrapped function anywhere but in the file
// that defines it (whose forms call one another, untraced by design) is a
// call the trace would miss.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// The game functions that the call trace wraps.
const char* const kWrapped[] = {
    "collision_gatherGroundTris", "collision_gatherPropGroundTris", "collision_gatherActorGroundTris",
    "collision_transformPropTris", "collision_updateActorHitMesh",  "collision_findPropsInBox",
    "collision_findPropsAt",       "collision_findPropsBelowAlt",   "func_150A6760",
    "collision_castRayWorld",      "collision_resolveMapWalls",     "collision_findLedge",
    "anim_buildBoneMatrices",      "gfx_copyLevelDlCulled",         "func_150183D0",
    "script_runTask",              "math_random",                   "math_randomAlt",
    "math_randomFloat",
};

std::string read_file(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The text without comments and string literals, so that a name in either
// is not taken for a call; line breaks are kept for the line numbers.
std::string code_only(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            while (i < text.size() && text[i] != '\n') i++;
            if (i < text.size()) out += '\n';
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            for (i += 2; i + 1 < text.size() && !(text[i] == '*' && text[i + 1] == '/'); i++)
                if (text[i] == '\n') out += '\n';
            i++;
        } else if (c == '"' || c == '\'') {
            out += c;
            for (i++; i < text.size() && text[i] != c; i++)
                if (text[i] == '\\') i++;
            out += c;
        } else {
            out += c;
        }
    }
    return out;
}

struct Use {
    std::string file;
    int line;
    std::string name;
};

// The uses of `name` in one file's code: calls and addresses taken
// (`name(` or `&name`), not declarations or definitions (a return type
// before the name at the start of a line). *defines is set when the file
// holds the function's body.
std::vector<Use> uses_in(const std::string& code, const std::string& relative, const std::string& name,
                         bool* defines) {
    std::vector<Use> out;
    *defines = false;
    if (code.find(name) == std::string::npos) return out;
    const std::regex definition("^[A-Za-z_][A-Za-z_0-9 :<>\\*&]*[ \\*&]" + name + "\\s*\\(");
    const std::regex declaration(name + "\\s*\\([^;{]*\\)\\s*;");
    const std::regex use("(^|[^A-Za-z_0-9])&?" + name + "\\s*[\\(\\),;}]");
    std::istringstream lines(code);
    std::string line;
    for (int n = 1; std::getline(lines, line); n++) {
        if (line.find(name) == std::string::npos) continue;
        if (std::regex_search(line, definition)) {
            if (!std::regex_search(line, declaration)) *defines = true;
            continue;
        }
        if (std::regex_search(line, use)) out.push_back({relative, n, name});
    }
    return out;
}

// The direct uses of the wrapped functions under `root`/game.
std::vector<Use> direct_uses(const fs::path& root) {
    struct Source {
        std::string relative, code;
    };
    std::vector<Source> sources;
    for (const auto& entry : fs::recursive_directory_iterator(root / "game")) {
        if (!entry.is_regular_file()) continue;
        std::string ext = entry.path().extension().string();
        if (ext != ".cpp" && ext != ".h") continue;
        sources.push_back({fs::relative(entry.path(), root).string(), code_only(read_file(entry.path()))});
    }
    std::vector<Use> found;
    for (const char* name : kWrapped) {
        std::vector<Use> uses;
        std::vector<std::string> definers;
        for (const Source& src : sources) {
            bool defines = false;
            std::vector<Use> here = uses_in(src.code, src.relative, name, &defines);
            if (defines) definers.push_back(src.relative);
            uses.insert(uses.end(), here.begin(), here.end());
        }
        for (const Use& u : uses)
            if (std::find(definers.begin(), definers.end(), u.file) == definers.end()) found.push_back(u);
    }
    return found;
}

fs::path source_root() { return fs::path(TAMSEL_TEST_SOURCE_DIR).parent_path(); }

}  // namespace

TEST(CallTraceWrappers, GameCodeCallsTheTracedFunctionsOnlyThroughTheirWrappers) {
    std::vector<Use> found = direct_uses(source_root());
    std::string report;
    for (const Use& u : found) report += u.file + ":" + std::to_string(u.line) + ": " + u.name + "\n";
    EXPECT_TRUE(found.empty()) << "direct calls of wrapped functions (use the port_traced_* wrapper):\n" << report;
}

// The check itself finds a direct call, a taken address and a call in a
// header, and leaves alone the defining file, comments and strings.
TEST(CallTraceWrappers, TheCheckFindsADirectCall) {
    fs::path root = fs::temp_directory_path() / ("calltrace_wrappers_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "game" / "a");
    std::ofstream(root / "game" / "a" / "random.cpp") << "u32 math_random() { return 4; }\n"
                                                         "u32 twice() { return math_random() + math_random(); }\n";
    std::ofstream(root / "game" / "a" / "user.cpp") << "// math_random() in a comment\n"
                                                       "const char* s = \"math_random()\";\n"
                                                       "u32 f() { return math_random() % 3; }\n"
                                                       "u32 (*g)() = &math_random;\n";
    std::ofstream(root / "game" / "a" / "inline.h") << "static inline float h() { return math_randomFloat(); }\n";
    std::vector<Use> found = direct_uses(root);
    fs::remove_all(root);
    ASSERT_EQ(found.size(), 3u);
    std::vector<std::string> got;
    for (const Use& u : found) got.push_back(u.file + ":" + std::to_string(u.line) + ":" + u.name);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"game/a/inline.h:1:math_randomFloat", "game/a/user.cpp:3:math_random",
                                             "game/a/user.cpp:4:math_random"}));
}
