#include "behaviour_fakes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "game/characters/character_kinds.h"
#include "game/characters/character_motion.h"
#include "game/characters/character_update.h"
#include "game/collision/collision_cull.h"
#include "game/core/view.h"
#include "game/characters/character_slots.h"
#include "game/flow/frame_state.h"
#include "game/levels/cast.h"
#include "game/player/player_setup.h"
#include "game/player/script.h"
#include "support/cartridge.h"
#include "support/game_run.h"

namespace behaviour_test {

u8 scriptBytes[256];
View views[1];

u16 headingOf(float x, float z) { return math_angleOfVector(x, -z); }

void Fixture::setUp() {
    game_test_fresh_heap();
    memset(characters, 0, sizeof(Character) * CHARACTER_SLOTS);
    for (Character& c : characters) character_reset(&c);
    // The kind's behaviour block: a header whose script list names script
    // `id` as &scriptBytes[id] (ids 1 to 31), and an empty animation table.
    memset(&behaviour, 0, sizeof behaviour);
    for (s32 id = 1; id < 32; id++) behaviour.scripts[id - 1] = {(u32)(uintptr_t)&scriptBytes[id], (u8)id, {0, 0, 0}};
    behaviour.header.scriptList = (u32)(uintptr_t)behaviour.scripts;
    for (s32 i = 0; i < 3; i++) behaviour.animTable[i].animation = 1;
    behaviour.animTable[3].animation = ANIMATION_TABLE_END;
    kindBehaviours[kKind] = behaviour.animTable;
    // One view at the origin looking along -z (the camera matrix is the
    // identity) with a field of 90 degrees each way.
    memset(views, 0, sizeof views);
    const float h = sqrtf(0.5f);  // the side planes as the view's matrices set them for 90 degrees
    views[0].fovH = views[0].fovV = 90.0f;
    views[0].cullPlanes[0] = {h, 0.0f, -h};
    views[0].cullPlanes[1] = {-h, 0.0f, -h};
    views[0].cullPlanes[2] = {0.0f, -h, -h};
    views[0].cullPlanes[3] = {0.0f, h, -h};
    view_views = views;
    view_recordCount = 1;
    playerCountMinusOne = 0;
    memset(&view_cameraMatrices[0], 0, sizeof view_cameraMatrices[0]);
    for (s32 k = 0; k < 4; k++) view_cameraMatrices[0].m[k][k] = 1.0f;
    view_defaultNear = 10.0f;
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
    character_floorSound = 0;
}

void Fixture::tearDown() {
    kindData[kKind] = nullptr;
    kindBehaviours[kKind] = nullptr;
    kindAnimCounts[kKind] = 0;
    view_views = nullptr;
    view_recordCount = 0;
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
    ch->walkSpeed = 10;  // speeds up by 1 a frame: the factor 1 in one update
    ch->turnRates[0] = 255;  // turn at once
    ch->turnRates[1] = 255;
    ch->script = &scriptBytes[0];
    ch->scriptWait = (s16)SCRIPT_WAIT_PARKED;  // the script stays where the test puts it
    character_current = ch;
    character_currentSlot = slot;
    return ch;
}

void Fixture::onCart(std::function<void()> body) {
    static u8* image = cart_builder_level_image("behaviour");
    game_test_run_on_cart(image, std::move(body));
}

AnimationState* Fixture::animate(Character* ch) {
    AnimationState* state = &animStates[character_slotOf(ch) & 3];
    memset(state, 0, sizeof *state);
    ch->anim = state;
    ch->animKind = CART_CHARACTER_KIND;
    ch->animId = -1;
    kindAnimCounts[kKind] = 3;
    return state;
}

}  // namespace behaviour_test
