/*
 * Logs effect creations and kills as lines of text in level_calls, and ties them together by
 * giving each prop the static object at its own index.
 */
#include "level_fakes.h"

#include "game/objects/blobshadow.h"
#include "game/collision/collision_cull.h"
#include "game/collision/collision_props.h"
#include "game/core/prop.h"

std::vector<std::string> level_calls;
ObjectHeader level_effects[4];

// The culling fake: the distance of a prop is its x position, 0 = outside.
s32 cull_sphereInView(const View*, const FloatMatrix*, float x, float, float, float, float, float) { return (s32)x; }

// The owner must be among the first four entries of prop_array.
ObjectHeader* object_createKind75(s32, void* ownerRecord, s32, s32, s32) {
    Prop* owner = (Prop*)ownerRecord;
    level_calls.push_back("create " + std::to_string(owner - prop_array));
    return &level_effects[owner - prop_array];
}

void object_kill(ObjectHeader* inst) {
    if (inst >= level_effects && inst < level_effects + 4)
        level_calls.push_back("kill " + std::to_string(inst - level_effects));
    else
        level_calls.push_back("kill object");
}
