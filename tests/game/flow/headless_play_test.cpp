// Characters at play in the whole game program, headless, on builder
// cartridges: a walker that must turn round to reach its route's point, and
// the player's character swimming, swinging at another character and
// standing on one. Read from memory dumps; two runs do the same work. No
// routine is skipped: one that is not built stops the run.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/cartridge.h"
#include "support/child.h"
#include "support/elf_symbols.h"
#include "support/headless.h"

namespace {

const uint32_t kStreamOffset = 0x100000;  // the packed game data
const size_t kRecord = 812, kSlots = 25;  // the character table

struct PlayRun {
    int status = -1;
    std::string err;
};

// Runs the cartridge for `retraces` retraces with memory dumps of frames 1
// to `frames` under `dir` (no routine skipped).
PlayRun run_dumped(const std::string& cart, const std::string& dir, int frames, int retraces,
               std::vector<EnvChange> extra = {}) {
    std::vector<EnvChange> env = {{"PORT_ROM_NOCHECK", "1"},
                                  {"PORT_SOFT_STUBS", "", true},
                                  {"PORT_MAX_SECONDS", "120"},
                                  {"PORT_SAVE", dir + "/save.eep"},
                                  {"PORT_LOG", "", true},
                                  {"PORT_SHOT", "", true},
                                  {"PORT_GFX", "", true},
                                  {"PORT_OUT", dir},
                                  {"PORT_RAMDUMP", "1-" + std::to_string(frames)}};
    env.insert(env.end(), extra.begin(), extra.end());
    ChildResult r = run_child(tamsel_port_path(), {cart, std::to_string(retraces)}, env);
    return {r.status, r.err};
}

// The 16-bit heading along which a character moves toward (dx, dz): its
// step along heading h is (cos h, -sin h).
uint16_t heading_toward(double dx, double dz) {
    double a = atan2(-dz, dx);
    if (a < 0) a += 2 * M_PI;
    return (uint16_t)lround(a * 65536.0 / (2 * M_PI));
}

int heading_gap(uint16_t a, uint16_t b) { return std::abs((int16_t)(uint16_t)(a - b)); }

// ---- A walker that starts facing away from its goal

struct WalkerSeen {
    bool present = false;
    int16_t updates = 0, heading = 0;
    uint8_t pathPoint = 0;
    float x = 0, z = 0, aboveGround = 0;
};

// The builder's walker starts at path point 0 facing -x (heading byte 0x80),
// while point 1 lies ahead along +x and off to +z: it must turn round before
// it walks. It turns toward the point by its turn step each update (it does
// not walk off the other way), walks to within its arrival radius (4 x 8
// units) of the point on the ground, and the route moves on; by then it faces
// the point (the heading along which its step leads there).
TEST(HeadlessPlay, AWalkerFacingAwayFromItsPointTurnsRoundAndWalksThere) {
    std::string dir = test_tmp_dir("headless_play_walker_" + std::to_string(getpid()));
    std::string path = dir + "/walker.z64";
    const int16_t kDeltaZ = 120;
    const uint8_t kTurnRate = 8;  // 0x800 an update at the frame factor 1
    {
        Cartridge cart;
        ASSERT_TRUE(cart_create(&cart, path, CART_Z64));
        cart_put_initial_data(&cart, kStreamOffset);
        CartLevelOptions options;
        options.walker = true;
        options.walkerHeading = 0x80;
        options.walkerTurnRate = kTurnRate;
        options.walkerPoint1DeltaZ = kDeltaZ;
        cart_put_level_assets(&cart, cart_drawn_scene_block(0), options);
        cart_close(&cart);
    }
    uint32_t characters = 0;
    ASSERT_TRUE(elf_symbol_address(tamsel_port_path(), "characters", &characters));
    const int kFrames = 110;
    const double x0 = CART_WALKER_X0, z0 = CART_WALKER_Z, x1 = CART_WALKER_X1, z1 = CART_WALKER_Z + kDeltaZ;
    std::vector<std::vector<WalkerSeen>> runs;
    for (int run = 0; run < 2; run++) {
        PlayRun r = run_dumped(path, dir, kFrames, 2 * kFrames + 20);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("FATAL"), std::string::npos) << r.err;
        EXPECT_EQ(headless_not_ported(r.err), "") << r.err;
        std::vector<WalkerSeen> seen(kFrames + 1);
        for (int f = 1; f <= kFrames; f++) {
            HeadlessRamDump dump;
            ASSERT_TRUE(dump.load(dir, f, true)) << f;
            std::vector<uint8_t> cast = dump.bytes(characters, kRecord * kSlots);
            for (size_t s = 1; s < kSlots; s++) {
                const uint8_t* c = &cast[s * kRecord];
                uint32_t classId;
                memcpy(&classId, c, 4);
                if (classId != CART_WALKER_CLASS) continue;
                WalkerSeen& w = seen[f];
                w.present = true;
                memcpy(&w.updates, c + 18, 2);
                memcpy(&w.x, c + 20, 4);
                memcpy(&w.z, c + 28, 4);
                memcpy(&w.aboveGround, c + 40, 4);
                memcpy(&w.heading, c + 116, 2);
                w.pathPoint = c[490];
            }
        }
        runs.push_back(seen);
    }
    const std::vector<WalkerSeen>& seen = runs[0];
    int first = 0;
    for (int f = 1; f <= kFrames && first == 0; f++)
        if (seen[f].present && seen[f].updates > 0) first = f;
    ASSERT_GT(first, 0) << "the walker never took an update";
    const uint16_t goal = heading_toward(x1 - x0, z1 - z0);
    // Facing away at the start: more than a quarter turn from the goal.
    EXPECT_GT(heading_gap((uint16_t)seen[first].heading, goal), 0x4000) << seen[first].heading;
    int arrival = 0;  // the first frame whose route has moved past point 1
    for (int f = first; f <= kFrames && arrival == 0; f++) {
        const WalkerSeen& w = seen[f];
        ASSERT_TRUE(w.present) << f;
        EXPECT_EQ(w.aboveGround, 0.0f) << f;
        if (w.pathPoint != 1) arrival = f;
    }
    ASSERT_GT(arrival, first) << "the walker never reached point 1";
    // The turn: the gap to the goal never grows while it is more than the
    // last step's worth, and the walker never heads away from the point by
    // more than it starts.
    double startDistance = std::hypot(x1 - x0, z1 - z0);
    for (int f = first + 1; f < arrival; f++) {
        int before = heading_gap((uint16_t)seen[f - 1].heading, goal);
        int now = heading_gap((uint16_t)seen[f].heading, goal);
        if (before > 0x800) EXPECT_LE(now, before) << "frame " << f;
        EXPECT_LE(std::hypot(x1 - seen[f].x, z1 - seen[f].z), startDistance + 40.0) << "frame " << f;
    }
    // Arrived within the radius, facing the point.
    const WalkerSeen& a = seen[arrival - 1];
    EXPECT_LT(std::hypot(x1 - a.x, z1 - a.z), 4 * 8.0 + 20.0) << a.x << " " << a.z;
    EXPECT_LT(heading_gap((uint16_t)a.heading, heading_toward(x1 - x0, z1 - z0)), 0x1000) << a.heading;
    // It walked toward +z as much as toward +x (not mirrored).
    EXPECT_GT(a.z - z0, kDeltaZ / 2.0);
    for (int f = 1; f <= kFrames; f++) {
        EXPECT_EQ(runs[1][f].x, seen[f].x) << f;
        EXPECT_EQ(runs[1][f].z, seen[f].z) << f;
        EXPECT_EQ(runs[1][f].heading, seen[f].heading) << f;
    }
    unlink(path.c_str());
}

// ---- The player's character at play

// One character record's fields read from a dump.
struct CharacterSeen {
    uint32_t classId = 0;
    float x = 0, y = 0, z = 0, velY = 0, aboveGround = 0, liquidSurface = 0;
    int16_t animId = 0;
    uint8_t liquidState = 0, standingOn = 0, reactionTimer = 0, health = 0;
};

CharacterSeen character_seen(const HeadlessRamDump& d, uint32_t characters, size_t slot) {
    std::vector<uint8_t> c = d.bytes(characters + (uint32_t)(slot * kRecord), kRecord);
    CharacterSeen s;
    memcpy(&s.classId, &c[0], 4);
    memcpy(&s.x, &c[20], 4);
    memcpy(&s.y, &c[24], 4);
    memcpy(&s.z, &c[28], 4);
    memcpy(&s.velY, &c[32], 4);
    memcpy(&s.aboveGround, &c[40], 4);
    memcpy(&s.animId, &c[124], 2);
    s.liquidState = c[165];
    s.reactionTimer = c[252];
    memcpy(&s.liquidSurface, &c[272], 4);
    s.health = c[422];
    s.standingOn = c[572];
    return s;
}

// The player's character starts on the room's ground at the bottom of the
// pool, CART_POOL_DEPTH (more than 60) below its surface: it is in deep
// water and swims (liquid state 1) with the pool's surface as its liquid
// surface, rising from the ground toward the surface and staying below it,
// off the ground, while no stick is pushed.
TEST(HeadlessPlay, ThePlayersCharacterSwimsInThePool) {
    std::string dir = test_tmp_dir("headless_play_swim_" + std::to_string(getpid()));
    CartLevelOptions options;
    options.playerCharacter = true;
    options.viewNear = 10;
    options.viewFar = 5000;
    options.pool = true;
    const std::string path = headless_level_cart(dir, "swim", options);
    ASSERT_FALSE(path.empty());
    uint32_t characters = 0;
    ASSERT_TRUE(elf_symbol_address(tamsel_port_path(), "characters", &characters));
    const int kFrames = 90;
    const float floorY = -(float)CART_DRAWN_FLOOR, surface = floorY + CART_POOL_DEPTH;
    std::vector<std::vector<CharacterSeen>> runs;
    for (int run = 0; run < 2; run++) {
        PlayRun r = run_dumped(path, dir, kFrames, 2 * kFrames + 20);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("FATAL"), std::string::npos) << r.err;
        EXPECT_EQ(headless_not_ported(r.err), "") << r.err;
        std::vector<CharacterSeen> seen(kFrames + 1);
        for (int f = 1; f <= kFrames; f++) {
            HeadlessRamDump dump;
            ASSERT_TRUE(dump.load(dir, f, true)) << f;
            seen[f] = character_seen(dump, characters, 0);
        }
        runs.push_back(seen);
    }
    const std::vector<CharacterSeen>& seen = runs[0];
    int swimming = 0;  // the first frame in liquid state 1
    for (int f = 1; f <= kFrames && swimming == 0; f++)
        if (seen[f].classId == CART_PLAYER_CLASS && seen[f].liquidState == 1) swimming = f;
    ASSERT_GT(swimming, 0) << "the player's character never swam";
    EXPECT_FLOAT_EQ(seen[swimming].liquidSurface, surface);
    EXPECT_LT(seen[swimming].y, surface - 60.0f);
    for (int f = swimming; f <= kFrames; f++) {
        EXPECT_EQ(seen[f].liquidState, 1) << f;
        EXPECT_LT(seen[f].y, surface) << f;
    }
    EXPECT_GT(seen[kFrames].y, seen[swimming].y + 20.0f) << "it rose toward the surface";
    for (int f = 1; f <= kFrames; f++) {
        EXPECT_EQ(runs[1][f].y, seen[f].y) << f;
        EXPECT_EQ(runs[1][f].liquidState, seen[f].liquidState) << f;
    }
}

// The cast's character (the builder's box, 100 high, which stays where it is
// put) stands just below the player's start point with its top 30 below it:
// the player's character falls onto the box's top, stands on that character
// (its standing-on byte names the box's slot + 1) on the box's height, and
// stays up there, never reaching the room's ground below.
TEST(HeadlessPlay, ThePlayersCharacterStandsOnAnotherCharacter) {
    std::string dir = test_tmp_dir("headless_play_standon_" + std::to_string(getpid()));
    const int16_t kCastY = CART_START_Y - 130, kBoxHeight = 100;
    CartLevelOptions options;
    options.playerCharacter = true;
    options.viewNear = 10;
    options.viewFar = 5000;
    options.castPlaced = true;
    options.castX = CART_START_X;
    options.castY = kCastY;
    options.castZ = CART_START_Z;
    const std::string path = headless_level_cart(dir, "standon", options);
    ASSERT_FALSE(path.empty());
    uint32_t characters = 0;
    ASSERT_TRUE(elf_symbol_address(tamsel_port_path(), "characters", &characters));
    const int kFrames = 60;
    const float top = (float)(kCastY + kBoxHeight), floorY = -(float)CART_DRAWN_FLOOR;
    ASSERT_GT(top, floorY + 50.0f);
    struct Seen {
        CharacterSeen player;
        int castSlot = -1;
        CharacterSeen cast;
    };
    std::vector<std::vector<Seen>> runs;
    for (int run = 0; run < 2; run++) {
        PlayRun r = run_dumped(path, dir, kFrames, 2 * kFrames + 20);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("FATAL"), std::string::npos) << r.err;
        EXPECT_EQ(headless_not_ported(r.err), "") << r.err;
        std::vector<Seen> seen(kFrames + 1);
        for (int f = 1; f <= kFrames; f++) {
            HeadlessRamDump dump;
            ASSERT_TRUE(dump.load(dir, f, true)) << f;
            seen[f].player = character_seen(dump, characters, 0);
            for (size_t slot = 1; slot < kSlots && seen[f].castSlot < 0; slot++) {
                CharacterSeen c = character_seen(dump, characters, slot);
                if (c.classId == CART_CHARACTER_CLASS) seen[f].castSlot = (int)slot, seen[f].cast = c;
            }
        }
        runs.push_back(seen);
    }
    const std::vector<Seen>& seen = runs[0];
    int standing = 0;  // the first frame standing on the box
    for (int f = 1; f <= kFrames && standing == 0; f++)
        if (seen[f].castSlot > 0 && seen[f].player.standingOn == seen[f].castSlot + 1) standing = f;
    ASSERT_GT(standing, 0) << "the player's character never stood on the box";
    EXPECT_LE(standing, 10);
    for (int f = standing; f <= kFrames; f++) {
        const Seen& w = seen[f];
        ASSERT_EQ(w.player.classId, (uint32_t)CART_PLAYER_CLASS) << f;
        EXPECT_EQ(w.cast.y, (float)kCastY) << f;
        EXPECT_EQ(w.player.standingOn, w.castSlot + 1) << f;
        EXPECT_NEAR(w.player.y, top, 4.0f) << f;
        if (f > standing) EXPECT_EQ(w.player.aboveGround, 0.0f) << f;  // landed
        // On the box's top, not beside it.
        EXPECT_LT(std::fabs(w.player.x - w.cast.x), 50.0f) << f;
        EXPECT_LT(std::fabs(w.player.z - w.cast.z), 50.0f) << f;
    }
    for (int f = 1; f <= kFrames; f++) {
        EXPECT_GT(seen[f].player.y, floorY + 50.0f) << f;
        EXPECT_EQ(runs[1][f].player.x, seen[f].player.x) << f;
        EXPECT_EQ(runs[1][f].player.y, seen[f].player.y) << f;
        EXPECT_EQ(runs[1][f].player.standingOn, seen[f].player.standingOn) << f;
    }
}

// The player's character swings its hand weapon at the cast's character
// standing in front of it. The builder's kind can raise and swing the weapon
// (the raise ends in its next animation; the swing's event at frame 1 starts
// hit record 0, which strikes 120 ahead with a radius of 120 for 1 damage).
// The cast's character is of a class that stands still and may be hit. The
// controller presses B (the raise: state 22, animation 118) and later Z (the
// swing, animation 519); the first strike takes one of the cast's three
// health points and names the player's slot as its attacker, and each pass
// of the looping swing strikes once more. Both runs do the same, frame by
// frame.
TEST(HeadlessPlay, ThePlayersCharacterSwingsAtAnotherCharacterAndHitsIt) {
    std::string dir = test_tmp_dir("headless_play_swing_" + std::to_string(getpid()));
    const int16_t floorY = -(int16_t)CART_DRAWN_FLOOR, kAhead = 150;
    const uint8_t kCastClass = 6;  // a class whose handler does nothing: it stands and can be hit
    CartLevelOptions options;
    options.playerCharacter = true;
    options.viewNear = 10;
    options.viewFar = 5000;
    options.castPlaced = true;
    // The start point faces heading 0x4000, whose step is (0, -1): straight
    // ahead lies -z.
    options.castX = CART_START_X;
    options.castY = floorY;
    options.castZ = CART_START_Z - kAhead;
    options.swingAnimations = true;
    options.castClass = kCastClass;
    const uint8_t kRecordIndex = 1, kTimer = 100;
    options.swingEvents = {{1.0f, 7, (uint32_t)kTimer << 8 | kRecordIndex}};  // event 7: the attack
    options.swingHit.reach = 30;
    options.swingHit.strikeRadius = 30;
    options.swingHit.damage = 1;
    const std::string path = headless_level_cart(dir, "swing", options);
    ASSERT_FALSE(path.empty());
    uint32_t characters = 0;
    ASSERT_TRUE(elf_symbol_address(tamsel_port_path(), "characters", &characters));
    const uint32_t kBrainPointer = 724, kActionBase = 78, kState = 79, kAttack = 200, kLastAttacker = 258;
    const int kPoke = 20, kPressB = 24, kPressZ = 50, kFrames = 90;

    // Where the player's behaviour record lies (the same in every run).
    PlayRun probe = run_dumped(path, dir, kPoke - 2, 2 * kPoke);
    ASSERT_EQ(probe.status, 0) << probe.err;
    uint32_t brain = 0;
    {
        HeadlessRamDump dump;
        ASSERT_TRUE(dump.load(dir, kPoke - 2, false));
        brain = dump.word(characters + kBrainPointer);
        for (int f = 1; f <= kPoke - 2; f++) {
            HeadlessRamDump d;
            d.load(dir, f, true);
        }
    }
    ASSERT_NE(brain, 0u);
    const std::string script = dir + "/swing.txt";
    FILE* sf = fopen(script.c_str(), "w");
    ASSERT_NE(sf, nullptr);
    fprintf(sf, "0 -\n%d B\n%d -\n%d Z\n%d -\n", kPressB, kPressB + 2, kPressZ, kPressZ + 2);
    fclose(sf);
    // No level data gives a player on foot its action code: the test sets it once (22, the hand weapon).
    const std::string poke = std::to_string(kPoke) + ":" + std::to_string(brain + kActionBase) + ":22";

    struct Seen {
        CharacterSeen player, cast;
        int castSlot = -1;
        uint8_t state = 0, attack = 0, castLastAttacker = 0;
        std::vector<uint8_t> table;  // the whole character table
    };
    std::vector<std::vector<Seen>> runs;
    std::string hashes[2];
    for (int run = 0; run < 2; run++) {
        PlayRun r = run_dumped(path, dir, kFrames, 2 * kFrames + 20, {{"PORT_INPUT", script}, {"PORT_POKE", poke}});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("FATAL"), std::string::npos) << r.err;
        EXPECT_EQ(headless_not_ported(r.err), "") << r.err;
        EXPECT_NE(r.err.find("[poke] frame " + std::to_string(kPoke)), std::string::npos) << r.err;
        const size_t at = r.err.find("[port] heap hash ");
        ASSERT_NE(at, std::string::npos) << r.err;
        hashes[run] = r.err.substr(at, r.err.find('\n', at) - at);
        std::vector<Seen> seen(kFrames + 1);
        for (int f = 1; f <= kFrames; f++) {
            HeadlessRamDump dump;
            ASSERT_TRUE(dump.load(dir, f, true)) << f;
            Seen& w = seen[f];
            w.player = character_seen(dump, characters, 0);
            ASSERT_EQ(dump.word(characters + kBrainPointer), brain) << f;
            w.state = dump.byte(brain + kState);
            w.attack = dump.byte(characters + kAttack);
            w.table = dump.bytes(characters, kRecord * kSlots);
            for (size_t slot = 1; slot < kSlots && w.castSlot < 0; slot++) {
                CharacterSeen c = character_seen(dump, characters, slot);
                if (c.classId != kCastClass) continue;
                w.castSlot = (int)slot, w.cast = c;
                w.castLastAttacker = dump.byte(characters + (uint32_t)(slot * kRecord) + kLastAttacker);
            }
        }
        runs.push_back(seen);
    }
    const std::vector<Seen>& seen = runs[0];
    ASSERT_GT(seen[kPoke].castSlot, 0);
    // Standing on the ground, unhurt, before anything is pressed.
    EXPECT_EQ(seen[kPressB - 1].player.aboveGround, 0.0f);
    EXPECT_EQ(seen[kPressB - 1].cast.health, 3);
    EXPECT_EQ(seen[kPressB - 1].state, 0);
    // B raises the weapon: state 22 and the raise animation.
    int raised = 0;
    for (int f = kPressB; f < kPressZ && raised == 0; f++)
        if (seen[f].state == 22 && seen[f].player.animId == (int16_t)CART_SWING_RAISE) raised = f;
    ASSERT_GT(raised, 0) << "B never raised the weapon";
    EXPECT_EQ(seen[kPressZ - 1].state, 22);
    EXPECT_NE(seen[kPressZ - 1].player.animId, (int16_t)CART_SWING_RAISE) << "the raise has ended";
    // Z swings; the swing's event starts the attack and the strike lands.
    int swung = 0, hit = 0;
    for (int f = kPressZ; f <= kFrames; f++) {
        if (swung == 0 && seen[f].player.animId == (int16_t)CART_SWING_ANIMATION) swung = f;
        if (hit == 0 && seen[f].cast.health < 3) hit = f;
    }
    ASSERT_GT(swung, 0) << "Z never swung";
    ASSERT_GT(hit, 0) << "the swing never hit the cast's character";
    EXPECT_GE(hit, swung);
    for (int f = kPressB; f < swung; f++) EXPECT_EQ(seen[f].cast.health, 3) << f;
    const Seen& h = seen[hit];
    EXPECT_EQ(h.cast.health, 2);
    EXPECT_EQ(h.castLastAttacker, 0x80) << "the player's slot 0 struck";
    // The swing's event armed the attack; the strike used it up.
    EXPECT_EQ(seen[hit - 1].attack, kRecordIndex);
    EXPECT_EQ(h.attack, 0);
    // The swing loops, each pass striking once more: a point at a time.
    for (int f = hit + 1; f <= kFrames; f++) {
        EXPECT_LE(seen[f].cast.health, seen[f - 1].cast.health) << f;
        EXPECT_GE(seen[f].cast.health + 1, seen[f - 1].cast.health) << f;
    }
    // The second run: the same characters, byte for byte, every frame, and the same heap.
    for (int f = 1; f <= kFrames; f++) {
        EXPECT_EQ(runs[1][f].state, seen[f].state) << f;
        EXPECT_TRUE(runs[1][f].table == seen[f].table) << "frame " << f;
    }
    EXPECT_EQ(hashes[1], hashes[0]);
    unlink(script.c_str());
}

}  // namespace
