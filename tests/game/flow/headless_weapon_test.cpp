// A character firing a weapon in the headless game's pictures. The builder's
// character kind carries a head and its weapon hand raised to the box's
// middle height, and an animation event of code 90 whose argument 82 runs
// character action 82: the hand-barrel shot (weapon_fireFromJoints) of each
// character that plays the animation (the player's character at its start
// point and the cast's, both in the eye's view), once every loop of the
// animation. From a memory dump of the frame the tracers are found among
// the effect sprites, the muzzles by their flash lights and the muzzle
// flashes' puffs (the smoke jet's drop particle, drawn untextured) among
// the sprite particles; the picture differs from the same level without the
// event along each tracer's streak and where each puff lies. (The flash
// light itself changes no pixel here: the builder's boxes draw unlit.)
// Before the first shot the pictures are the same; two runs give the same
// pictures.
#include <unistd.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/cartridge.h"
#include "support/child.h"
#include "support/elf_symbols.h"
#include "support/headless.h"

namespace {

const int kWidth = 320;
const uint16_t kNear = 10, kFar = 5000;
const float kShotFrame = 3.0f;
enum : uint8_t { kCodeRunAction = 90 };  // runs the action its argument names
enum : uint32_t { kActionHandBarrelShot = 82 };
// Object lists: one row of 104 kinds a list; the action's effects live in
// list 1: effect sprites as kind 28, light effects as kind 53, sprite
// particles as kind 82.
enum : uint32_t { kKindsPerList = 104, kEffectList = 1, kSpriteKind = 28, kLightKind = 53, kParticleKind = 82 };
// Where an effect sprite keeps its position and vertex builder, a tracer
// (the sprite's extra data) its streak, a light effect its light, a light
// its position (s16) and a particle its position.
enum : uint32_t {
    kSpritePosition = 24 + 28,
    kSpriteBuilder = 115,
    kTracerBuilder = 20,
    kTracer = 272,
    kTracerTrail = kTracer + 16,
    kEffectLight = 24,
    kLightPosition = 14,
    kParticlePosition = 16 + 48,
    kCharacterBytes = 812,
    kCharacterPosition = 20,
};
// The hand barrel's muzzle in the weapon hand's frame: 10 to the side, 102
// below the hand and 75 ahead.
const float kMuzzleSide = 10.0f, kMuzzleBelow = 102.0f, kMuzzleAhead = 75.0f;

CartLevelOptions weapon_options(bool fire) {
    CartLevelOptions o;
    o.playerCharacter = true;
    o.headTurner = true;
    o.armedHand = true;
    o.viewNear = kNear;
    o.viewFar = kFar;
    if (fire) o.events = {{kShotFrame, kCodeRunAction, kActionHandBarrelShot}};
    return o;
}

std::string located_cart(const std::string& dir, const std::string& name, bool fire) {
    return headless_level_cart(dir, name, weapon_options(fire));
}

using Pixel = HeadlessPixel;

bool project(const HeadlessRamDump& d, const float* p, Pixel* out) { return headless_project(d, p, kNear, out); }

uint32_t list_head(const HeadlessRamDump& d, uint32_t kind) {
    uint32_t lists = 0;
    EXPECT_TRUE(elf_symbol_address(tamsel_port_path(), "object_lists", &lists));
    return d.word(lists + 4 * (kKindsPerList * kEffectList + kind));
}

struct Streak {
    float head[3], tail[3];
};

std::vector<Streak> find_tracers(const HeadlessRamDump& d) {
    std::vector<Streak> tracers;
    int guard = 0;
    for (uint32_t o = list_head(d, kSpriteKind); o != 0 && guard < 200; o = d.word(o + 8), guard++) {
        if (d.byte(o + kSpriteBuilder) != kTracerBuilder) continue;
        Streak s;
        for (int a = 0; a < 3; a++) {
            s.head[a] = d.f32(o + kSpritePosition + 4 * a);
            s.tail[a] = s.head[a] - d.f32(o + kTracerTrail + 4 * a);
        }
        tracers.push_back(s);
    }
    return tracers;
}

using Point = std::array<float, 3>;

// The muzzles: where the shots' flash lights stand.
std::vector<Point> find_muzzles(const HeadlessRamDump& d) {
    std::vector<Point> muzzles;
    int guard = 0;
    for (uint32_t o = list_head(d, kLightKind); o != 0 && guard < 200; o = d.word(o + 8), guard++) {
        const uint32_t light = d.word(o + kEffectLight);
        if (light == 0) continue;
        // x in the upper half of the word before, y and z in the word after.
        const uint32_t x = d.word(light + kLightPosition - 2), yz = d.word(light + kLightPosition + 2);
        muzzles.push_back({(float)(int16_t)(x >> 16), (float)(int16_t)(yz & 0xFFFF), (float)(int16_t)(yz >> 16)});
    }
    return muzzles;
}

std::vector<Point> find_puffs(const HeadlessRamDump& d) {
    std::vector<Point> puffs;
    int guard = 0;
    for (uint32_t o = list_head(d, kParticleKind); o != 0 && guard < 200; o = d.word(o + 8), guard++)
        puffs.push_back({d.f32(o + kParticlePosition), d.f32(o + kParticlePosition + 4), d.f32(o + kParticlePosition + 8)});
    return puffs;
}

// Whether a muzzle lies where the raised hand's barrel of the character in
// slot 0 or 1 (the player's and the cast's) puts it, whichever way it faces.
bool by_a_character(const HeadlessRamDump& d, const Point& m) {
    uint32_t characters = 0;
    EXPECT_TRUE(elf_symbol_address(tamsel_port_path(), "characters", &characters));
    const float reach = std::hypot(kMuzzleSide, kMuzzleAhead);
    for (uint32_t slot = 0; slot < 2; slot++) {
        const uint32_t at = characters + slot * kCharacterBytes + kCharacterPosition;
        const float x = d.f32(at), y = d.f32(at + 4), z = d.f32(at + 8);
        if (std::fabs(m[1] - (y + CART_HAND_HEIGHT - kMuzzleBelow)) <= 1.0f &&
            std::fabs(std::hypot(m[0] - x, m[2] - z) - reach) <= 1.5f)
            return true;
    }
    return false;
}

int brightness(uint32_t c) { return (int)(c >> 16 & 0xFF) + (int)(c >> 8 & 0xFF) + (int)(c & 0xFF); }

// Whether a pixel within one of p is brighter than the level's without the shots.
bool brightened(const std::vector<uint32_t>& shot, const std::vector<uint32_t>& base, const Pixel& p) {
    bool any = false;
    for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++) {
            const int k = (p.y + dy) * kWidth + p.x + dx;
            any = any || brightness(shot[k]) > brightness(base[k]);
        }
    return any;
}


}  // namespace

TEST(HeadlessWeapon, ACharactersShotShowsItsTracerAndMuzzleFlashTheSameInTwoRuns) {
    const std::string dir = test_tmp_dir("headless_weapon_" + std::to_string(getpid()));
    const std::string path = located_cart(dir, "fire", true), plainPath = located_cart(dir, "plain", false);
    ASSERT_FALSE(path.empty());
    ASSERT_FALSE(plainPath.empty());
    // Frames 3 and 4 hold the first shot's tracer; frame 12 the next loop's
    // two, one of whose muzzles puffs. (Later frames see stretches of the
    // tracers behind the cast's box or past the room's far wall.)
    const std::vector<int> frames = {2, 3, 4, 12};
    HeadlessLevelRun runs[2] = {headless_run_with_dumps(path, dir, frames), headless_run_with_dumps(path, dir, frames)};
    HeadlessLevelRun without = headless_run_with_dumps(plainPath, dir, frames);
    int streakPoints = 0, puffsShown = 0;
    for (size_t i = 0; i < frames.size(); i++) {
        SCOPED_TRACE("frame " + std::to_string(frames[i]));
        const HeadlessRamDump& d = runs[0].dumps[i];
        const std::vector<uint32_t>& shot = runs[0].shots.shots[i];
        const std::vector<uint32_t>& base = without.shots.shots[i];
        EXPECT_TRUE(shot == runs[1].shots.shots[i]);
        const std::vector<Streak> tracers = find_tracers(d);
        const std::vector<Point> muzzles = find_muzzles(d), puffs = find_puffs(d);
        EXPECT_TRUE(find_tracers(without.dumps[i]).empty());
        EXPECT_TRUE(find_puffs(without.dumps[i]).empty());
        if (i == 0) {
            EXPECT_TRUE(tracers.empty());
            EXPECT_TRUE(muzzles.empty());
            EXPECT_TRUE(shot == base);
            continue;
        }
        EXPECT_GE(tracers.size(), 1u);
        EXPECT_GE(muzzles.size(), tracers.size());
        for (const Point& m : muzzles) EXPECT_TRUE(by_a_character(d, m)) << m[0] << ", " << m[1] << ", " << m[2];
        // The streak is drawn white from its head, fading toward its tail:
        // its front half shows wherever it lies in the picture.
        for (const Streak& s : tracers)
            for (float t : {0.05f, 0.2f, 0.35f, 0.5f}) {
                const float p[3] = {s.head[0] + (s.tail[0] - s.head[0]) * t, s.head[1] + (s.tail[1] - s.head[1]) * t,
                                    s.head[2] + (s.tail[2] - s.head[2]) * t};
                Pixel px;
                if (!project(d, p, &px)) continue;
                streakPoints++;
                EXPECT_TRUE(brightened(shot, base, px)) << "streak at pixel (" << px.x << ", " << px.y << ")";
            }
        // Each puff stands at a muzzle and shows there.
        for (const Point& puff : puffs) {
            bool atMuzzle = false;
            for (const Point& m : muzzles)
                atMuzzle = atMuzzle || (std::fabs(puff[0] - m[0]) < 1.0f && std::fabs(puff[1] - m[1]) < 1.0f &&
                                        std::fabs(puff[2] - m[2]) < 1.0f);
            EXPECT_TRUE(atMuzzle) << puff[0] << ", " << puff[1] << ", " << puff[2];
            Pixel px;
            if (!project(d, puff.data(), &px)) continue;
            puffsShown++;
            EXPECT_TRUE(brightened(shot, base, px)) << "puff at pixel (" << px.x << ", " << px.y << ")";
        }
    }
    EXPECT_GE(streakPoints, 12);
    EXPECT_GE(puffsShown, 1);
    // None of the shot's, the muzzle's or the light's routines is named as not ported.
    const std::string skipped = "[port] not ported yet, skipped: ";
    for (const char* name : {"weapon_", "shot_", "fxutil_", "light_", "blood_", "particle_"})
        EXPECT_EQ(runs[0].shots.err.find(skipped + name), std::string::npos) << name << "\n" << runs[0].shots.err;
    unlink(path.c_str());
    unlink(plainPath.c_str());
}
