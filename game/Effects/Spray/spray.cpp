#include "game/Effects/Spray/spray.h"

#include "game/characters/character.h"
#include "port_calltrace.h"

void spray_footPoint(const Character* character, const Character* record, const Vec3f* direction,
                     const Vec3f* side, Vec3f* point, s32* angle) {
    *angle = (s32)(character->headingDeg * 0.7111111f - 128.0f);
    float e = 248.0f * port_traced_random_float();
    float u = port_traced_random_float() - 0.5f;
    Vec3f offset;
    if (e < 122.0f) {
        offset = {-31.5f * direction->x + 122.0f * u * side->x, 0.0f,
                  -31.5f * direction->z + 122.0f * u * side->z};
    } else if (e - 122.0f < 63.0f) {
        offset = {-61.0f * side->x + 63.0f * u * direction->x, 0.0f, -61.0f * side->z + 63.0f * u * direction->z};
        *angle += 64;
    } else {
        offset = {61.0f * side->x + 63.0f * u * direction->x, 0.0f, 61.0f * side->z + 63.0f * u * direction->z};
        *angle -= 64;
    }
    *point = {character->posX + offset.x, record->floorY, character->posZ + offset.z};
}
