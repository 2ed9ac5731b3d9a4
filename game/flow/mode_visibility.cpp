// The game modes' sight test between two slots: a world ray from one
// character's sight point to the other's. A clear ray sets the pair's
// "clear" bits (16 + slot); when no barrier edge of the waypoint graph lies
// between them either, their "in view" bits (slot) as well.
#include <cmath>

#include "game/characters/character.h"
#include "game/characters/character_find.h"
#include "game/collision/collision_ray.h"
#include "game/flow/mode.h"
#include "game/flow/waypoint_routes.h"
#include "port_ram.h"
#include "port/port_calltrace.h"

namespace {

enum : s32 {
    SIGHT_RAISED_CLASS = 31,
    SIGHT_SHORT_KIND = 9,  // a held kind whose eye sits lower
};

constexpr float SIGHT_EYE_SCALE = 0.75f;
constexpr float SIGHT_SHORT_DROP = 50.0f;
constexpr float SIGHT_RAISED = 80.0f;
constexpr float SIGHT_DEFAULT = 40.0f;

bool playsAsPlayer(const Character* ch) { return ch->brain != nullptr && ch->brain->playerFlag != 0; }

void sightPoint(const Character* ch, const Character* other, float p[3]) {
    p[0] = ch->posX, p[2] = ch->posZ;
    if (playsAsPlayer(ch)) {
        p[1] = ch->posY + SIGHT_EYE_SCALE * ch->brain->eyeHeight;
        if ((ch->brain->modeShownKind & 0x7F) == SIGHT_SHORT_KIND) p[1] -= SIGHT_SHORT_DROP;
    } else if (ch->classId == SIGHT_RAISED_CLASS) {
        p[1] = ch->posY + SIGHT_RAISED;
    } else if (playsAsPlayer(other) && mode_levelActionThreshold() != -1) {
        for (s32 k = 0; k < 3; k++) p[k] = ch->headPoint[k];
    } else {
        p[1] = ch->posY + SIGHT_DEFAULT;
    }
}

}  // namespace

void mode_testVisibility(s32 a, s32 b) {
    if (mode_record == nullptr || (u32)a >= MODE_MAX_SLOTS || (u32)b >= MODE_MAX_SLOTS) return;
    Character* ca = character_findBySpawnIndex(a);
    Character* cb = character_findBySpawnIndex(b);
    if (ca == nullptr || cb == nullptr) return;
    float pa[3], pb[3];
    sightPoint(ca, cb, pa);
    sightPoint(cb, ca, pb);
    float d[3] = {pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};
    float between = sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    float distance = 0.0f;
    if (port_traced_cast_ray(pa[0], pa[1], pa[2], d[0], d[1], d[2], nullptr, nullptr, nullptr, nullptr, nullptr,
                               &distance, nullptr, nullptr, 0.0f) &&
        distance <= between)
        return;
    mode_record->slots[a].visibility |= 1u << (16 + b);
    mode_record->slots[b].visibility |= 1u << (16 + a);
    if (waypoint_edgeCrossingDistance(pa[0], pa[1], pa[2], d[0], d[2]) > 0.0f) return;
    mode_record->slots[a].visibility |= 1u << b;
    mode_record->slots[b].visibility |= 1u << a;
}
