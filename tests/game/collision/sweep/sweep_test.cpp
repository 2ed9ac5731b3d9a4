// The character's move against the world: one wall, floor and ceiling
// triangle at a time, random moves inside a room of walls, ledges on a step
// of the level and of a prop, and a character driven along a wall of the
// builder level's room. The character's collision cylinder, the box search
// of the props and their transform are this program's fakes.
#include <array>
#include <cmath>
#include <random>

#include "game/characters/character_motion.h"
#include "game/collision/collision_fixture.h"
#include "game/collision/collision_floor.h"
#include "game/collision/collision_ground.h"
#include "game/collision/collision_props.h"
#include "game/collision/collision_sweep.h"
#include "game/levels/prop_passes.h"
#include "support/scoped_env.h"

// ---- Fakes ----

// The collision cylinder: the record's own height and radius.
void character_getBounds(Character* ch, s16* height, s16* radius, s16* sideRadius) {
    if (height != nullptr) *height = ch->height;
    if (radius != nullptr) *radius = ch->radius;
    if (sideRadius != nullptr) *sideRadius = ch->radius;
}

static s32 fake_propIndex = -1;  // the prop that the box search finds, -1 none
static u32 fake_propSurface = 0;

s32 collision_findPropsInBox(s32, s32, s32* countBOut, s32, s32, s32, s32, s32) {
    *countBOut = 0;
    if (fake_propIndex < 0) return 0;
    collision_propListA[0] = (u16)fake_propIndex;
    return 1;
}
void collision_transformPropTris(s32, u8*, s32) {}
u32 collision_propSurface(s32, s32) { return fake_propSurface; }

namespace {

constexpr s32 SLOT = 1;
constexpr s16 HEIGHT = 100, RADIUS = 20;

struct SweepWorld {
    SweepWorld() {
        collision_fresh_ram();
        memset(characters, 0, sizeof characters);
        playerCount = 1;
        character_frameFactor = 1.0f;
        collision_wallsIncludeFloors = collision_preferFaceResponse = collision_noStepClamp = 0;
        collision_setSwitches[1] = collision_setSwitches[2] = collision_setSwitches[3] = 0;
        fake_propIndex = -1;
    }
    ~SweepWorld() { collision_setSwitches[1] = collision_setSwitches[2] = collision_setSwitches[3] = 1; }
};

Character* mover(float x, float y, float z) {
    Character* ch = &characters[SLOT];
    memset(ch, 0, sizeof *ch);
    ch->classId = 2;
    ch->kind = 5;
    ch->height = HEIGHT;
    ch->radius = RADIUS;
    ch->posX = x, ch->posY = y, ch->posZ = z;
    return ch;
}

// A vertical quad x = at facing -x (into the room), z from z0 to z1.
void wallX(std::vector<SoupTri>& soup, s16 at, s16 z0, s16 z1, bool facingMinus) {
    SoupTri a = {{{at, -500, z0}, {at, -500, z1}, {at, 1000, z1}}};
    SoupTri b = {{{at, -500, z0}, {at, 1000, z1}, {at, 1000, z0}}};
    if (!facingMinus) std::swap(a.v[1], a.v[2]), std::swap(b.v[1], b.v[2]);
    soup.push_back(a), soup.push_back(b);
}

// A triangle through three points, its normal turned toward `toward`.
SoupTri facing(const double p[3][3], const double toward[3]) {
    SoupTri t;
    for (int k = 0; k < 3; k++)
        for (int i = 0; i < 3; i++) t.v[k][i] = (s16)std::lround(p[k][i]);
    auto n = [&](const SoupTri& s) {
        double a[3], b[3];
        for (int i = 0; i < 3; i++) a[i] = s.v[0][i] - s.v[1][i], b[i] = s.v[0][i] - s.v[2][i];
        return std::array<double, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    };
    auto v = n(t);
    if (v[0] * toward[0] + v[1] * toward[1] + v[2] * toward[2] < 0) std::swap(t.v[1], t.v[2]);
    return t;
}

// ---- One triangle at a time ----

TEST(CollisionSweep, OneWallFloorOrCeiling) {
    struct Case {
        const char* what;
        std::vector<SoupTri> soup;
        float start[3], end[3], velY;
        u8 floorsBlock, noClamp;
        float expect[3], expectVelY;
        s32 moved;
    };
    std::vector<SoupTri> wall80, wall60, wallBack;
    wallX(wall80, 100, -1000, 1000, true);
    wallX(wall60, 60, -1000, 1000, true);
    wallX(wallBack, 100, -1000, 1000, false);
    const double up[3] = {0, 1, 0}, down[3] = {0, -1, 0};
    const double floorAt0[3][3] = {{-300, 0, -300}, {300, 0, -300}, {0, 0, 400}};
    const double ceiling110[3][3] = {{-300, 110, -300}, {300, 110, -300}, {0, 110, 400}};
    // Slopes rising toward +x: n.y / L = 0.5 (60 degrees) and just below.
    auto slope = [&](double ny) {
        double t = std::sqrt(1 - ny * ny) / ny;  // rise per unit of x
        const double p[3][3] = {{0, 50 - 40 * t, -300}, {0, 50 - 40 * t, 300}, {200, 50 + 160 * t, 0}};
        const double n[3] = {-std::sqrt(1 - ny * ny), ny, 0};
        return std::vector<SoupTri>{facing(p, n)};
    };
    const Case cases[] = {
        {"into a wall at a slant: out along its normal, sliding on in z", wall80, {50, 0, 0}, {90, 0, 30}, 0, 0, 0,
         {80, 0, 30}, 0, 1},
        {"a wall facing away: no response", wallBack, {50, 0, 0}, {90, 0, 30}, 0, 0, 0, {90, 0, 30}, 0, 0},
        {"moving 100 units: pulled back to 60, then out of the wall", wall60, {0, 0, 0}, {80, 0, 60}, 0, 0, 0,
         {40, 0, 36}, 0, 1},
        {"no step clamp: only out of the wall", wall60, {0, 0, 0}, {80, 0, 60}, 0, 0, 1, {40, 0, 60}, 0, 1},
        // The sphere's centre is the box offset (half of 100 + the drop of 10) above the end.
        {"a floor does not block", {facing(floorAt0, up)}, {0, -30, 0}, {10, -40, 0}, -5, 0, 0, {10, -40, 0}, -5, 0},
        {"walls-include-floors: the floor pushes up", {facing(floorAt0, up)}, {0, -30, 0}, {10, -40, 0}, -5, 1, 0,
         {10, -35, 0}, -5, 1},
        // Centre 65 above the end: 15 below the ceiling, 5 too close.
        {"a ceiling met while rising stops the rise", {facing(ceiling110, down)}, {0, 0, 0}, {0, 30, 0}, 30, 0, 0,
         {0, 25, 0}, 0, 1},
        {"a ceiling met while falling leaves the speed", {facing(ceiling110, down)}, {0, 0, 0}, {0, 30, 0}, -5, 0, 0,
         {0, 25, 0}, -5, 1},
    };
    for (const Case& c : cases) {
        SweepWorld world;
        collision_build_soup(c.soup);
        collision_wallsIncludeFloors = c.floorsBlock;
        collision_noStepClamp = c.noClamp;
        Character* ch = mover(c.end[0], c.end[1], c.end[2]);
        ch->velY = c.velY;
        s32 r = collision_collideCharacterWalls(ch, 0, 0, c.start[0], c.start[1], c.start[2]);
        EXPECT_EQ(r, c.moved) << c.what;
        EXPECT_NEAR(ch->posX, c.expect[0], 0.01) << c.what;
        EXPECT_NEAR(ch->posY, c.expect[1], 0.01) << c.what;
        EXPECT_NEAR(ch->posZ, c.expect[2], 0.01) << c.what;
        EXPECT_EQ(ch->velY, c.expectVelY) << c.what;
        EXPECT_EQ(collision_currentSet, 0) << c.what;
    }
    // Slopes: n.y / L = 0.5 lets the character walk up it, a little steeper blocks.
    for (double ny : {0.5001, 0.49}) {
        SweepWorld world;
        collision_build_soup(slope(ny));
        Character* ch = mover(30, 0, 0);
        s32 r = collision_collideCharacterWalls(ch, 0, 0, 0, 0, 0);
        EXPECT_EQ(r, ny < 0.5 ? 1 : 0) << ny;
        if (ny < 0.5) {
            EXPECT_LT(ch->posX, 30.0f) << ny;
        }
    }
    // A floor-like triangle with the wall bit blocks.
    {
        SweepWorld world;
        std::vector<SoupTri> soup = {facing(floorAt0, up)};
        collision_build_soup(soup);
        static u32 surfaces[1];
        surfaces[0] = SWEEP_WALL_BIT;
        level_sceneSets[0].data = surfaces;
        Character* ch = mover(10, -40, 0);
        EXPECT_EQ(collision_collideCharacterWalls(ch, 0, 0, 0, -30, 0), 1);
        EXPECT_NEAR(ch->posY, -35, 0.01);
        level_sceneSets[0].data = nullptr;
    }
}

// ---- Random moves inside an octagonal room ----

TEST(CollisionSweep, RandomMovesNeverEndInsideAWall) {
    SweepWorld world;
    // Eight walls around the origin at distance 400, facing in, each a quad of two triangles.
    const int sides = 8;
    const double apothem = 400, half = apothem * std::tan(M_PI / sides) + 2;
    std::vector<SoupTri> soup;
    double normals[sides][2];
    for (int i = 0; i < sides; i++) {
        double a = 2 * M_PI * i / sides, nx = std::cos(a), nz = std::sin(a);
        normals[i][0] = -nx, normals[i][1] = -nz;  // inward
        double cx = nx * apothem, cz = nz * apothem, tx = -nz, tz = nx;
        double p[4][3] = {{cx - tx * half, -500, cz - tz * half},
                          {cx + tx * half, -500, cz + tz * half},
                          {cx + tx * half, 1000, cz + tz * half},
                          {cx - tx * half, 1000, cz - tz * half}};
        double in[3] = {-nx, 0, -nz};
        const double t1[3][3] = {{p[0][0], p[0][1], p[0][2]}, {p[1][0], p[1][1], p[1][2]}, {p[2][0], p[2][1], p[2][2]}};
        const double t2[3][3] = {{p[0][0], p[0][1], p[0][2]}, {p[2][0], p[2][1], p[2][2]}, {p[3][0], p[3][1], p[3][2]}};
        soup.push_back(facing(t1, in));
        soup.push_back(facing(t2, in));
    }
    collision_build_soup(soup);
    std::mt19937 rng(60);
    std::uniform_real_distribution<float> angle(0, 6.2831853f), length(0, 90);
    Character* ch = mover(0, 0, 0);
    double worst = 1e9;
    for (int move = 0; move < 3000; move++) {
        const float sx = ch->posX, sz = ch->posZ, a = angle(rng), l = length(rng);
        ch->posX = sx + l * std::cos(a);
        ch->posZ = sz + l * std::sin(a);
        collision_collideCharacterWalls(ch, 0, 0, sx, 0, sz);
        for (int i = 0; i < sides; i++) {
            // Distance in front of wall i (its plane: n . p + apothem = 0 with n inward).
            double d = normals[i][0] * ch->posX + normals[i][1] * ch->posZ + apothem;
            worst = std::min(worst, d);
            ASSERT_GE(d, RADIUS - 0.05) << "move " << move << " wall " << i;
        }
    }
    EXPECT_LT(worst, RADIUS + 1.0);  // the moves did reach the walls
}

// ---- Ledges ----

// The top of a step at height 70 whose front edge runs along z = 15, with the
// ledge bits on every triangle of the level, and a character falling from 10
// to 0 just in front of it, facing it.
std::vector<SoupTri> stepTop(s16 y) {
    const double up[3] = {0, 1, 0};
    const double a[3][3] = {{-200, (double)y, 15}, {200, (double)y, 15}, {200, (double)y, 300}};
    const double b[3][3] = {{-200, (double)y, 15}, {200, (double)y, 300}, {-200, (double)y, 300}};
    return {facing(a, up), facing(b, up)};
}

TEST(CollisionSweep, LedgeOnAStepOfTheLevelAndOfAProp) {
    {
        SweepWorld world;
        collision_build_soup(stepTop(70));
        static u32 surfaces[2] = {SWEEP_LEDGE_SURFACE, SWEEP_LEDGE_SURFACE};
        level_sceneSets[0].data = surfaces;
        collision_ledgeEntry[SLOT] = 77;
        Character* ch = mover(0, 0, 0);
        ch->velY = -10;
        collision_collideCharacterWalls(ch, 0, 1, 0, 10, 0);
        EXPECT_EQ(collision_ledgeEntry[SLOT], 0);  // found on the level: no prop named
        EXPECT_FLOAT_EQ(collision_ledgeHeight[0], 70 - 54.0f);
        EXPECT_EQ(collision_ledgeHeight[1], LEDGE_NONE);
        EXPECT_NEAR(collision_ledgeAngle[0], -90.0f, 0.01);
        EXPECT_NEAR(collision_ledgeGrabZ, 15.0f, 0.01);
        EXPECT_NEAR(std::fabs(collision_ledgeGrabX), std::sqrt(21.0 * 21 - 15 * 15), 0.01);
        // Rising: no ledge search.
        ch->posY = 0;
        ch->velY = 5;
        collision_collideCharacterWalls(ch, 0, 1, 0, 10, 0);
        EXPECT_EQ(collision_ledgeHeight[0], LEDGE_NONE);
        // A step too high for the hands: none.
        SweepWorld again;
        collision_build_soup(stepTop(120));
        level_sceneSets[0].data = surfaces;
        ch = mover(0, 0, 0);
        ch->velY = -10;
        collision_collideCharacterWalls(ch, 0, 1, 0, 10, 0);
        EXPECT_EQ(collision_ledgeHeight[0], LEDGE_NONE);
        level_sceneSets[0].data = nullptr;
    }
    // The same step as prop 3's hit triangles: the entry names prop 3 (+ 1).
    SweepWorld world;
    collision_build_soup({});
    static Prop props[4];
    memset(props, 0, sizeof props);
    props[3].firstHitPoly = 0;
    props[3].hitPolyCount = 2;
    std::vector<SoupTri> top = stepTop(70);
    static s16 vertices[6][8];
    static CollisionTri tris[2];
    static CollisionBounds bounds[2];
    static CollisionHeight heights[2];
    for (int t = 0; t < 2; t++) {
        bounds[t] = {32767, 32767, -32768, -32768};
        heights[t] = {32767, -32768};
        for (int k = 0; k < 3; k++) {
            const s16* v = top[t].v[k];
            memcpy(vertices[3 * t + k], v, 6);
            tris[t].v[k] = (u32)(16 * (3 * t + k));
            bounds[t].minX = std::min(bounds[t].minX, v[0]), bounds[t].maxX = std::max(bounds[t].maxX, v[0]);
            bounds[t].minZ = std::min(bounds[t].minZ, v[2]), bounds[t].maxZ = std::max(bounds[t].maxZ, v[2]);
            heights[t].minY = std::min(heights[t].minY, v[1]), heights[t].maxY = std::max(heights[t].maxY, v[1]);
        }
    }
    Prop* savedArray = prop_array;
    s32 savedCount = prop_count;
    prop_array = props;
    prop_count = 4;
    prop_collisionData[3] = vertices;
    collision_setTriangles[2] = tris;
    collision_setBounds[2] = bounds;
    collision_setHeights[2] = heights;
    collision_setCount[2] = 2;
    collision_setSwitches[2] = 1;
    fake_propIndex = 3;
    fake_propSurface = SWEEP_LEDGE_SURFACE;
    Character* ch = mover(0, 0, 0);
    ch->velY = -10;
    collision_collideCharacterWalls(ch, 0, 1, 0, 10, 0);
    EXPECT_EQ(collision_ledgeEntry[SLOT], 4);
    EXPECT_FLOAT_EQ(collision_ledgeHeight[0], 70 - 54.0f);
    prop_collisionData[3] = nullptr;
    prop_array = savedArray;
    prop_count = savedCount;
}

// ---- The builder level's room ----

u8* drawn_rom() {
    static u8* image = cart_builder_level_image("sweep_room", cart_drawn_scene_block(0));
    port_cart_set_image(image, CART_SIZE);
    return image;
}

TEST(CollisionSweep, ACharacterDrivenIntoTheRoomsWallSlidesAlongIt) {
    ScopedEnv soft("PORT_SOFT_STUBS", "1");
    game_test_run_on_cart(drawn_rom(), [] {
        level_loadSceneBlocks(0);
        prop_count = 0;
        level_buildCollision();
        level_finishCollision();
        ASSERT_EQ(collision_ready, 1);
        memset(characters, 0, sizeof characters);
        playerCount = 1;
        game_levelEntryPhase = 0;
        character_frameFactor = 1.0f;
        character_setStepHeight(0);
        fake_propIndex = -1;
        const float room = CART_DRAWN_ROOM, floor = -(float)CART_DRAWN_FLOOR;
        Character* ch = mover(800, floor, 0);
        ch->flagsB = 1u << 2;  // meets the walls
        ch->gravity = 6.0f;
        ch->lastGroundY = floor;
        ch->floorY = floor;
        ch->visibility = 1;
        ch->heading = ch->headingTarget = -0x1000;  // toward the east wall (+x), a little toward +z
        float lastZ = ch->posZ;
        int sliding = 0;
        for (int frame = 0; frame < 40; frame++) {
            ch->prevX = ch->posX, ch->prevY = ch->posY, ch->prevZ = ch->posZ;
            ch->speed = 40.0f;
            character_updatePose(ch);
            ASSERT_LE(ch->posX, room - RADIUS + 0.05f) << "frame " << frame;
            Vec3f at = {ch->posX, ch->posY + 50, ch->posZ};
            GroundHit hit = {};
            ASSERT_EQ(collision_findMapGroundNoCache(&at, &hit, -10000.0f), 1);
            EXPECT_EQ(ch->posY, hit.height) << "frame " << frame;
            EXPECT_EQ(ch->floorY, hit.height) << "frame " << frame;
            EXPECT_EQ(ch->heightAboveGround, 0.0f) << "frame " << frame;
            EXPECT_GT(ch->posZ, lastZ) << "frame " << frame;
            if (ch->posX >= room - RADIUS - 0.05f) {
                sliding++;
                EXPECT_TRUE(ch->flagsA & (1u << 16)) << "frame " << frame;
            }
            lastZ = ch->posZ;
        }
        EXPECT_GT(sliding, 20);  // most of the run along the wall
    });
}

}  // namespace
