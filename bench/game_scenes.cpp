// The game-frame scenes of the benchmark: cartridges made by the tests'
// cartridge builder, whose level the game program of the headless tests
// (tamsel-port-level) draws frame after frame. Each is the builder's drawn
// room seen through the player's camera, with the player's character, the
// cast's character and the level's walker, under the level's gradient sky:
//   populated  that level;
//   shadow     the same with the cast's character casting its projected
//              shadow onto the ground;
//   spray      the same with the level's opening cutscene spraying lit
//              particles (event 33) in front of the eye again and again.
// Usage: game_scenes DIR [populated|shadow|spray|all]; writes DIR/NAME.z64
// and prints its path. bench/game_frame.sh counts a frame of each.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/cartridge.h"
#include "support/cutscene_file.h"
#include "support/headless.h"

namespace {

const uint16_t kNear = 10, kFar = 5000;
// The spray's column: on the ground's side of the eye, in its view.
const int16_t kSprayX = 50, kSprayY = -50, kSprayZ = -250;
// The spray's event every kSprayEvery cutscene frames for the whole cutscene.
enum : int16_t { kSprayCode = 33, kSprayFirst = 4, kSprayEvery = 8, kSprayEnd = 400 };

std::vector<uint8_t> spray_cutscene() {
    CutColumn c;
    c.kind = 4;  // a free column
    c.refA = 0;
    c.path = {{kSprayX, kSprayY, kSprayZ, 0}};
    // A time key (type 0: the following events' frame in a1), then the
    // event (type 5).
    for (int at = kSprayFirst; at < kSprayEnd; at += kSprayEvery) {
        c.events.push_back({0, 0, (int16_t)at, 0, 0, 0});
        c.events.push_back({5, 0, kSprayCode, 0, 0, 0});
    }
    c.end = kSprayEnd;
    c.cutsceneEnd = kSprayEnd;
    CutFile f;
    f.columns.push_back(c);
    return cut_build(f);
}

CartLevelOptions scene_options(const std::string& name) {
    CartLevelOptions o;
    o.playerCharacter = true;
    o.walker = true;
    o.viewNear = kNear;
    o.viewFar = kFar;
    if (name == "shadow") o.silhouette = true;
    if (name == "spray") {
        o.particleModels = true;
        o.extraPlacements = headless_cutscene_zone();
        o.cutscenes = {spray_cutscene()};
    }
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s DIR [populated|shadow|spray|all]\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1], which = argc > 2 ? argv[2] : "all";
    int made = 0;
    for (const char* name : {"populated", "shadow", "spray"}) {
        if (which != "all" && which != name) continue;
        const std::string path = headless_level_cart(dir, name, scene_options(name));
        if (path.empty()) {
            fprintf(stderr, "[bench] %s: the cartridge could not be made\n", name);
            return 1;
        }
        printf("%s\n", path.c_str());
        made++;
    }
    if (made == 0) {
        fprintf(stderr, "[bench] no scene named %s\n", which.c_str());
        return 2;
    }
    return 0;
}
