// Effects thrown by the level's opening cutscene, seen in the headless
// game's pictures. The builder level draws its room through the view (at
// the block address a first run finds) with real view distances; a free
// cutscene column stands on the ground in front of the eye and runs one
// event there as the level comes in. The cutscene keeps the eye where the
// level put it, so the view looks at the column while it plays. Where each
// live piece of the effect lies, projected through the frame's camera and
// projection from a memory dump of that frame, the picture must show it;
// two runs give the same pictures.
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/cartridge.h"
#include "support/child.h"
#include "support/cutscene_file.h"
#include "support/elf_symbols.h"
#include "support/headless.h"

namespace {

const int kWidth = 320, kHeight = 240;
const uint16_t kNear = 10, kFar = 5000;
// The column's point: on the ground's side of the eye, in its view.
const int16_t kAtX = 50, kAtY = -50, kAtZ = -250;
enum : int16_t { kEventAt = 4, kCutsceneEnd = 200 };
// Object lists: one row of 104 kinds a list; the cutscene's effects live in list 1.
// The spray throws its particles as type 1, which live as kind 82.
enum : uint32_t { kKindsPerList = 104, kEffectList = 1, kPieceKind = 25, kParticleKind = 82 };
// Where a piece (ModelParticle) and a particle hold their positions.
enum : uint32_t { kPiecePosition = 16 + 40, kPieceModel = 100, kParticlePosition = 16 + 48 };
const uint32_t kMagenta = CART_PARTICLE_COLOUR;

// Cutscene 0: one free column at the point (or the player's character
// standing at its start point), the event `code` (5/code) at kEventAt when
// not 0.
std::vector<uint8_t> column_cutscene(int16_t code, bool player) {
    CutColumn c;
    c.kind = player ? 2 : 4;
    c.refA = player ? 1 : 0;
    c.path = {{kAtX, kAtY, kAtZ, 0}};
    if (player) c.path = {{CART_START_X, -(int16_t)CART_DRAWN_FLOOR, CART_START_Z, 0}};
    c.events = {{0, 0, kEventAt, 0, 0, 0}};
    if (code != 0) c.events.push_back({5, 0, code, 0, 0, 0});
    c.end = kCutsceneEnd;
    c.cutsceneEnd = kCutsceneEnd;
    CutFile f;
    f.columns.push_back(c);
    return cut_build(f);
}

struct Level {
    int16_t code = 0;       // the cutscene's event
    bool player = false;    // run by the player's character's column
    bool lights = false;    // a dark ambient and a point light above the column
    bool lightOn = true;
};

CartLevelOptions level_options(const Level& l) {
    CartLevelOptions o;
    o.playerCharacter = true;
    o.particleModels = true;
    o.viewNear = kNear;
    o.viewFar = kFar;
    o.extraPlacements = headless_cutscene_zone();
    o.cutscenes = {column_cutscene(l.code, l.player)};
    if (l.lights) {
        o.ambientColour = 0x404040;
        CartPointLight light;
        light.x = kAtX, light.y = kAtY + 50, light.z = kAtZ;
        light.intensity = 255;
        light.colour = 0xFFFFFF;
        light.on = l.lightOn;
        o.pointLights = {light};
    }
    return o;
}

std::string located_cart(const std::string& dir, const std::string& name, const Level& l) {
    return headless_level_cart(dir, name, level_options(l));
}

using Pixel = HeadlessPixel;

bool project(const HeadlessRamDump& d, const float* p, Pixel* out) { return headless_project(d, p, kNear, out); }

// The pixels where the live objects of `kind` in the effect list lie.
std::vector<Pixel> object_pixels(const HeadlessRamDump& d, uint32_t kind, uint32_t position, int* live) {
    uint32_t lists = 0;
    EXPECT_TRUE(elf_symbol_address(tamsel_port_path(), "object_lists", &lists));
    std::vector<Pixel> pixels;
    *live = 0;
    for (uint32_t o = d.word(lists + 4 * (kKindsPerList * kEffectList + kind)); o != 0 && *live < 100;
         o = d.word(o + 8)) {
        if (kind == kPieceKind) EXPECT_EQ(d.word(o + kPieceModel) >> 16, 4u);
        const float p[3] = {d.f32(o + position), d.f32(o + position + 4), d.f32(o + position + 8)};
        Pixel px;
        if (project(d, p, &px)) pixels.push_back(px);
        (*live)++;
    }
    return pixels;
}

uint32_t at(const std::vector<uint32_t>& shot, const Pixel& p) { return shot[p.y * kWidth + p.x]; }
int brightness(uint32_t c) { return (int)(c >> 16 & 0xFF) + (int)(c >> 8 & 0xFF) + (int)(c & 0xFF); }

}  // namespace

// Event 43 throws a burst of model 4's magenta cubes from the column's
// point: at frames 4 and 8 the picture is magenta where every piece in view
// lies, and the same level without the burst shows no magenta at all.
TEST(HeadlessPictures, ACutsceneBurstsPiecesShowWhereTheyLie) {
    const std::string dir = test_tmp_dir("headless_pictures_burst_" + std::to_string(getpid()));
    Level burst;
    burst.code = 43;
    const std::string path = located_cart(dir, "burst", burst), plain = located_cart(dir, "plain", Level());
    ASSERT_FALSE(path.empty());
    ASSERT_FALSE(plain.empty());
    const std::vector<int> frames = {4, 8};
    HeadlessLevelRun runs[2] = {headless_run_with_dumps(path, dir, frames), headless_run_with_dumps(path, dir, frames)};
    HeadlessLevelRun without = headless_run_with_dumps(plain, dir, frames);
    for (size_t i = 0; i < frames.size(); i++) {
        SCOPED_TRACE("frame " + std::to_string(frames[i]));
        const std::vector<uint32_t>& shot = runs[0].shots.shots[i];
        EXPECT_TRUE(shot == runs[1].shots.shots[i]);
        int live = 0, magenta = 0;
        std::vector<Pixel> pieces = object_pixels(runs[0].dumps[i], kPieceKind, kPiecePosition, &live);
        EXPECT_GE(live, 3);
        EXPECT_LE(live, 10);
        EXPECT_GE(pieces.size(), 3u);
        for (const Pixel& p : pieces)
            EXPECT_EQ(at(shot, p), kMagenta) << "piece at pixel (" << p.x << ", " << p.y << ")";
        for (uint32_t c : without.shots.shots[i]) magenta += c == kMagenta;
        EXPECT_EQ(magenta, 0);
    }
    unlink(path.c_str());
    unlink(plain.c_str());
}

// Event 33 sprays lit particles from the column's point on a level of dark
// ambient: at frames 8 and 12 the pixels where the particles lie differ from
// the level without the spray, and a point light above the column makes them
// brighter than the same level with that light switched off.
TEST(HeadlessPictures, ACutsceneSpraysParticlesAndAPointLightBrightensThem) {
    const std::string dir = test_tmp_dir("headless_pictures_light_" + std::to_string(getpid()));
    Level lit, dark, plain;
    lit.code = dark.code = 33;
    lit.lights = dark.lights = plain.lights = true;
    dark.lightOn = plain.lightOn = false;
    const std::string litPath = located_cart(dir, "lit", lit), darkPath = located_cart(dir, "dark", dark),
                      plainPath = located_cart(dir, "plain", plain);
    ASSERT_FALSE(litPath.empty());
    ASSERT_FALSE(darkPath.empty());
    ASSERT_FALSE(plainPath.empty());
    const std::vector<int> frames = {8, 12};
    HeadlessLevelRun runs[2] = {headless_run_with_dumps(litPath, dir, frames), headless_run_with_dumps(litPath, dir, frames)};
    HeadlessLevelRun darkRun = headless_run_with_dumps(darkPath, dir, frames), without = headless_run_with_dumps(plainPath, dir, frames);
    for (size_t i = 0; i < frames.size(); i++) {
        SCOPED_TRACE("frame " + std::to_string(frames[i]));
        const std::vector<uint32_t>& shot = runs[0].shots.shots[i];
        EXPECT_TRUE(shot == runs[1].shots.shots[i]);
        int live = 0, darkLive = 0;
        std::vector<Pixel> particles = object_pixels(runs[0].dumps[i], kParticleKind, kParticlePosition, &live);
        std::vector<Pixel> darkParticles =
            object_pixels(darkRun.dumps[i], kParticleKind, kParticlePosition, &darkLive);
        EXPECT_GE(particles.size(), 3u);
        // The light changes no particle's way.
        EXPECT_EQ(darkLive, live);
        ASSERT_EQ(darkParticles.size(), particles.size());
        for (size_t k = 0; k < particles.size(); k++) {
            const Pixel& p = particles[k];
            SCOPED_TRACE("particle at pixel (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")");
            EXPECT_TRUE(p.x == darkParticles[k].x && p.y == darkParticles[k].y);
            EXPECT_NE(at(darkRun.shots.shots[i], p), at(without.shots.shots[i], p));
            EXPECT_GE(brightness(at(shot, p)), brightness(at(darkRun.shots.shots[i], p)) + 90);
        }
    }
    unlink(litPath.c_str());
    unlink(darkPath.c_str());
    unlink(plainPath.c_str());
}

// Event 53 starts the flame thrower on the player's character, standing at
// its start point: before the event the picture is the level's without it;
// from frame 12 on, the untextured (white) flame ribbon changes at least 100
// pixels, each brighter than the level's without the flame.
TEST(HeadlessPictures, ACutscenesFlameThrowerShowsOnThePlayersCharacter) {
    const std::string dir = test_tmp_dir("headless_pictures_flame_" + std::to_string(getpid()));
    Level flame, plain;
    flame.code = 53;
    flame.player = plain.player = true;
    const std::string path = located_cart(dir, "flame", flame), plainPath = located_cart(dir, "plain", plain);
    ASSERT_FALSE(path.empty());
    ASSERT_FALSE(plainPath.empty());
    const std::vector<int> frames = {2, 12, 16};
    HeadlessLevelRun runs[2] = {headless_run_with_dumps(path, dir, frames), headless_run_with_dumps(path, dir, frames)};
    HeadlessLevelRun without = headless_run_with_dumps(plainPath, dir, frames);
    for (size_t i = 0; i < frames.size(); i++) {
        SCOPED_TRACE("frame " + std::to_string(frames[i]));
        const std::vector<uint32_t>& shot = runs[0].shots.shots[i];
        EXPECT_TRUE(shot == runs[1].shots.shots[i]);
        int changed = 0, darker = 0;
        for (size_t k = 0; k < shot.size(); k++) {
            const uint32_t base = without.shots.shots[i][k];
            if (shot[k] == base) continue;
            changed++;
            darker += brightness(shot[k]) < brightness(base);
        }
        if (i == 0) {
            EXPECT_EQ(changed, 0);
        } else {
            EXPECT_GE(changed, 100);
            EXPECT_EQ(darker, 0);
        }
    }
    unlink(path.c_str());
    unlink(plainPath.c_str());
}
