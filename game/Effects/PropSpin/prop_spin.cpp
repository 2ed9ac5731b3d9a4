// Props that an explosion sets spinning: on the level that installs the explosion hook, an impact inside one of
// four areas starts the debris prop of that area (prop kind 24), which then spins, falls and fades; an impact
// inside one of four other areas switches that area off.

#include "game/Effects/PropSpin/prop_spin.h"

#include "game/core/prop.h"
#include "game/core/texture.h"
#include "game/levels/placement.h"
#include "game/levels/prop_fields.h"
#include "game/levels/prop_find.h"

namespace {

enum : s32 {
    SPINNING = 0x03,            // both low bits of the state byte: the explosion started it
    SEGMENT_FIRST = 4,          // the first texture goes to segments 4 and 5, the second to 6 and 7
    TEXTURE_PRIORITY = 3,
    TEXTURE_TAIL_BYTES = 512,   // the second segment of a texture: its last 512 bytes
};

// The texture pair of each variant.
const s16 spinTexturePairs[PROP_SPIN_VARIANTS][2] = {{1682, 1683}, {1684, 1685}, {4195, 4197}, {4196, 4198}};

// Each area of the explosion hook in its order of testing: the prop it starts
// (id byte), or none (0) when the impact switches the area off.
struct SpinArea {
    s16 placement;
    u8 propId;
};
const SpinArea spinAreas[PROP_SPIN_AREAS] = {
    {24, 246}, {25, 243}, {26, 240}, {27, 237}, {13, 0}, {48, 0}, {49, 0}, {50, 0},
};

float wrapOneTurn(float a) {
    if (a >= 360.0f) return a - 360.0f;
    if (a < 0.0f) return a + 360.0f;
    return a;
}

void spinStep(Prop* prop, s32 ticks) {
    float* spin = prop_spin(prop);
    for (s32 i = 0; i < 3; i++) prop_rot(prop, i) = wrapOneTurn(prop_rot(prop, i) + (float)ticks * spin[i]);
    s16* motion = prop_motion(prop);
    const s16 gravity = (s16)(prop_param(prop) & 0xFFFF);
    motion[1] = (s16)(motion[1] - gravity * ticks);
    for (s32 i = 0; i < 3; i++) prop->position[i] = (s16)(prop->position[i] + motion[i] * ticks);
    // The alpha counts the life down; at its end it stays and the prop is done.
    const s32 left = (s32)prop_alpha(prop) - ticks;
    if (left > 0)
        prop_alpha(prop) = (u8)left;
    else
        prop_removed(prop) = 1;
}

void showTexture(Prop* prop, s32 texture, s32 segment) {
    u32 size = 0;
    const u32 address = texture_getAddress(texture, &size, TEXTURE_PRIORITY, 0);
    if (address == TEXTURE_NONE) return;
    texture_addSegmentSwap((u32)(uintptr_t)prop->displayList, address, address + size - TEXTURE_TAIL_BYTES, segment,
                           segment + 1);
}

}  // namespace

void prop_spinAndSwap(Prop* prop) {
    if ((prop_state(prop) & SPINNING) == SPINNING) spinStep(prop, prop_ticks());
    if ((prop_model(prop) & ~PROP_MODEL_OWN_SET) != PROP_SPIN_MODEL) return;
    // The variant is the high half of the parameter word (its low half is the gravity).
    const s32 variant = prop_paramHigh(prop);
    if (variant < 0 || variant >= PROP_SPIN_VARIANTS) return;
    showTexture(prop, spinTexturePairs[variant][0], SEGMENT_FIRST);
    showTexture(prop, spinTexturePairs[variant][1], SEGMENT_FIRST + 2);
}

void placement_triggerList(s16 x, s16 y, s16 z) {
    for (const SpinArea& a : spinAreas) {
        s32 subKind, valueA, valueB, valueC;
        const Placement* p = placement_getFields(a.placement, &subKind, &valueA, &valueB, &valueC);
        if (!placement_containsPoint(p, (float)x, (float)y, (float)z)) continue;
        if (a.propId == 0) {
            placement_setState(a.placement, PLACEMENT_DISABLED);
            continue;
        }
        if (Prop* prop = prop_findById(a.propId)) prop_state(prop) |= SPINNING;
    }
}
