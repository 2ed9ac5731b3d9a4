#include "behaviour_fakes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "game/characters/character_kinds.h"
#include "game/characters/character_motion.h"
#include "game/collision/collision_cull.h"
#include "game/core/view.h"
#include "game/characters/character_slots.h"
#include "game/flow/frame_state.h"
#include "game/levels/cast.h"
#include "game/player/player_setup.h"
#include "support/game_run.h"

namespace behaviour_test {

std::vector<std::string> calls;
u8 scriptBytes[256];
s32 sphereInView;

u16 headingOf(float x, float z) { return math_angleOfVector(x, -z); }

void Fixture::setUp() {
    setenv("PORT_SOFT_STUBS", "1", 1);  // effects and the player's services are not built yet
    game_test_fresh_heap();
    memset(characters, 0, sizeof(Character) * CHARACTER_SLOTS);
    for (Character& c : characters) character_reset(&c);
    calls.clear();
    sphereInView = 0;
    kind.scriptByte = 64;      // sight width: a quarter turn
    kind.bytes24[1] = 127;     // no turn is too sharp
    kindData[kKind] = &kind;
    for (CharacterSpawnRecord& r : records) r.kind = 255;
    character_spawnRecords = records;
    character_spawnRecordCount = 4;
    cast_spawnPaths = routes;
    cast_spawnPathCounts = routeCounts;
    playerCount = 1;
    game_frameTicks = 1;
    character_frameFactor = 1.0f;
    character_frameFactor100 = 100;
    memset(holdCounters, 0, sizeof holdCounters);
}

void Fixture::tearDown() {
    kindData[kKind] = nullptr;
    cast_spawnPaths = nullptr;
    cast_spawnPathCounts = nullptr;
    character_spawnRecords = nullptr;
    character_spawnRecordCount = 0;
}

void Fixture::setRoute(s32 index, s16 x, s16 z, u16 radius, const std::vector<std::array<s16, 3>>& points) {
    s16* r = routeData[index];
    r[0] = x, r[1] = 0, r[2] = z, r[3] = (s16)radius;
    for (size_t i = 0; i < points.size(); i++) {
        r[4 + 4 * i] = points[i][0];
        r[5 + 4 * i] = points[i][1];
        r[6 + 4 * i] = points[i][2];
    }
    routes[index] = (u8*)r;
    routeCounts[index] = (u8)(points.size() + 1);
}

Character* Fixture::walker(s32 slot, s32 route) {
    Character* ch = &characters[slot];
    ch->classId = 2;
    ch->kind = kKind;
    ch->spawnIndex = (u8)route;
    ch->pathDir = 1;
    ch->moveSpeedFactor = 1.0f;
    ch->turnRates[0] = 255;  // turn at once
    ch->turnRates[1] = 255;
    ch->script = &scriptBytes[0];
    character_current = ch;
    character_currentSlot = slot;
    return ch;
}

}  // namespace behaviour_test

using namespace behaviour_test;

// ---- fakes ----

void script_step(Character*) {}
u8* script_find(s32 id) { return &scriptBytes[id & 0xFF]; }
void character_startMoveAnimation(Character* ch, float defaultSpeed) {
    calls.push_back("move animation " + std::to_string(defaultSpeed));
}
// Heading toward the angle by the rate (a whole turn at 255), no clamp window.
s32 character_turnTowards(Character* ch, s32 turnRate, s32 angle) {
    s16 diff = (s16)(angle - ch->heading);
    s32 step = character_frameFactor100 * (turnRate * 256) / 100;
    s32 size = diff < 0 ? -diff : diff;
    if (turnRate != 0) ch->heading = (s16)(ch->heading + (diff < 0 ? -std::min(size, step) : std::min(size, step)));
    return size >> 8;
}
void character_approachSpeed(Character* ch, float turn, float target, float accel, float brake) {
    ch->speed = target;
}
void math_polarOffset(float* out, s32 heading, float pitch, float length) {
    double a = heading * 2.0 * M_PI / 65536.0, p = pitch * M_PI / 180.0, h = length * 0.5;
    out[0] = (float)(h * cos(p) * cos(a));
    out[1] = (float)(-h * sin(p));
    out[2] = (float)(-h * cos(p) * sin(a));
}
void math_approachPoint2(float* x, float* z, float tx, float tz, float speed) {
    *x = tx;
    *z = tz;
}
s32 cull_sphereInView(const View*, const FloatMatrix*, float x, float y, float z, float radius, float, float) {
    calls.push_back("sphere " + std::to_string((s32)y) + " r " + std::to_string((s32)radius));
    return sphereInView;
}
