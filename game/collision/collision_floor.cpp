// The floor finder. The best floor carries over from set to set (the lowest
// at or above the reference height, else the highest below it, within a step
// of the point); a set whose only floor was a fallback (any up-facing
// triangle, when not strict) starts the choice afresh at the next set.
#include "game/collision/collision_floor.h"

#include <cstring>

#include "game/characters/character.h"
#include "game/collision/collision_ground.h"
#include "game/collision/collision_nodes.h"
#include "game/collision/collision_props.h"
#include "game/collision/collision_cull.h"
#include "game/collision/collision_visibility.h"
#include "game/collision/collision_world.h"
#include "gfx/gfx_dl.h"
#include "game/core/prop.h"
#include "port_ram.h"
#include "port/port_calltrace.h"

// Settles what lies under a point by taking the enabled collision sets in order and letting each
// one improve on the floor picked so far. Each set is selected, its query refills the shared
// candidates, and what is wanted from them is read before the next query runs. The shorter floor
// entries only fill in arguments for collision_findFloorAllAreas. After the loop the liquid
// height, the floor's corners and the character's contact fields are settled from what it
// gathered. collision_propFloorHeight stands apart and looks at prop list B alone.
GAME_DATA u8 collision_setSwitches[COLLISION_SETS] = {1, 1, 1, 1};
GAME_BSS u16 collision_groundProp;

namespace {

constexpr float DEFAULT_STEP = 50.0f;
constexpr float STANDING_REACH = 10.0f;  // within this above a floor, a character stands on it
constexpr u32 DEAD = 0x200;              // Character flagsB
constexpr u8 PROP_STOOD_ON = 0x04 | 0x80;  // hit flags: a player stands on it, touched this frame
constexpr s32 SURFACE_LIQUID = 8;

// Candidate heights carry 8 fraction bits, so a stored 25728 is 100.5.
float heightOf(const TriCandidate& c) { return (float)c.height / 256.0f; }

// The triangle's index is its distance from the start of the set's array, so c.tri must point into
// that same set. Sets other than the map and the props have surface 0.
u32 setSurface(s32 set, const TriCandidate& c) {
    if (set == (s32)COLLISION_SET_MAP) return collision_mapSurface((s32)(c.tri - collision_setTriangles[set]));
    if (set == (s32)COLLISION_SET_PROPS)
        return collision_propSurface(c.owner, (s32)(c.tri - collision_setTriangles[set]));
    return 0;
}

}  // namespace

// Takes the sign of the y part of (P1 - P0) x (P2 - P0). With (x, z) corners (0, 0), (0, 10), (10,
// 0) it is 10 * 10 - 0 = 100, facing up; swapping the last two gives -100, facing down. A vertical
// triangle gives 0 and counts as facing up.
s32 collision_candidateFacesUp(s32 n) {
    const TriCandidate& c = collision_candidates[n];
    if (c.tri == nullptr) return 0;
    const s16* p0 = collision_vertex(c.base, c.tri->v[0]);
    const s16* p1 = collision_vertex(c.base, c.tri->v[1]);
    const s16* p2 = collision_vertex(c.base, c.tri->v[2]);
    s32 y = (p1[2] - p0[2]) * (p2[0] - p0[0]) - (p1[0] - p0[0]) * (p2[2] - p0[2]);
    return y >= 0;
}

s32 collision_findFloorAllAreas(CollisionTri* triangleOut, s16* verticesOut, s16* liquidVerticesOut, float* heightOut,
                                float x, float y, float z, float reference, float low, float high, float* liquidOut,
                                u32* surfaceOut, s32* setOut, s32 skipProp, Character* character, s32 strict) {
    if (triangleOut != nullptr) memset(triangleOut, 0, sizeof *triangleOut);
    *heightOut = GROUND_NONE;
    if (liquidOut != nullptr) *liquidOut = GROUND_NONE;
    collision_groundProp = 0;
    u8 standingOn = 0;
    float ceiling = FLOOR_NO_CEILING;
    u32 ceilingSurface = 0;
    if (character != nullptr) character->groundTriIndex = 0;
    // The step is how far above the point (or above the reference, when the point is below it) a
    // floor may lie and still be chosen.
    const float step = character != nullptr ? character_stepHeight : DEFAULT_STEP;
    const s32 xi = (s32)x, zi = (s32)z;

    bool written = false, anyCandidates = false, fresh = true;
    float best = GROUND_NONE;
    TriCandidate floor = {};
    for (s32 s = 0; s < (s32)COLLISION_SETS; s++) {
        if (collision_setSwitches[s] != 1) continue;
        // A character with this flag gets no floor, ceiling or standingOn from the hit meshes.
        if (s == (s32)COLLISION_SET_ACTORS && character != nullptr && (character->flagsB & DEAD)) break;
        collision_selectArea(s);
        s32 count;
        if (s == (s32)COLLISION_SET_ACTORS) {
            count = port_traced_character_query(xi, zi);
        } else if (s == (s32)COLLISION_SET_PROPS) {
            s32 countB = 0;
            s32 countA = port_traced_find_in_box(xi, zi, &countB, skipProp, xi, zi, (s32)low, (s32)high);
            // List B gives only the liquid height, never the floor. It is queried before list A
            // because both queries answer in collision_candidates.
            if (liquidOut != nullptr) {
                port_traced_node_list_apply(countB, collision_propListB, 0);
                s32 n = port_traced_node_list_query(xi, zi, countB, collision_propListB);
                s32 taken = -1;
                for (s32 i = 0; i < n; i++) {
                    float h = heightOf(collision_candidates[i]);
                    // Keeps the highest list B triangle below the lowest ceiling that the earlier
                    // sets found; the point's own y is not compared.
                    if (h < ceiling && (taken < 0 || h > heightOf(collision_candidates[taken]))) taken = i;
                }
                *liquidOut = taken >= 0 ? heightOf(collision_candidates[taken]) : GROUND_NONE;
                if (taken >= 0 && liquidVerticesOut != nullptr)
                    for (s32 k = 0; k < 9; k++)
                        liquidVerticesOut[k] = collision_vertex(collision_candidates[taken].base,
                                                                collision_candidates[taken].tri->v[k / 3])[k % 3];
            }
            port_traced_node_list_apply(countA, collision_propListA, 0);
            count = port_traced_node_list_query(xi, zi, countA, collision_propListA);
        } else {
            count = port_traced_point_query(xi, zi);
        }
        if (count > 0) anyCandidates = true;
        if (fresh) best = GROUND_NONE;

        // This set's floor: a candidate that replaced the best, else its fallback.
        s32 chosen = -1, fallback = -1;
        for (s32 i = 0; i < count; i++) {
            float h = heightOf(collision_candidates[i]);
            bool up = collision_candidateFacesUp(i) != 0;
            // The fallback is the last up-facing candidate at whatever height, and is looked for
            // only until some set has written a floor. It leaves best alone, so a later set's
            // proper choice can still replace it.
            if (strict == 0 && !written && up) fallback = i;
            bool replaces;
            // With reference 100, y 120 and step 50, heights 90, 150, 110 make best 90, then 150
            // (the first at or above 100), then 110 (lower but still at or above 100). With y 80
            // the other rule takes the highest under 150, so 90, 140, 160 give 140.
            if (y >= reference)
                replaces = h < y + step && ((h >= reference && (best < reference || h < best)) ||
                                            (h < reference && h > best));
            else
                replaces = h < reference + step && h > best;
            if (replaces && up) best = h, chosen = i;
        }
        s32 pick = chosen >= 0 ? chosen : fallback;
        fresh = chosen < 0 && fallback >= 0;
        if (pick >= 0) {
            const TriCandidate& c = collision_candidates[pick];
            float h = heightOf(c);
            if (setOut != nullptr) *setOut = s;
            *heightOut = h < GROUND_NONE ? GROUND_NONE : h;
            // Copied by value, since the next set's query reuses the candidate array and the
            // corners are read after the loop.
            floor = c;
            written = true;
            s32 index = (s32)(c.tri - collision_setTriangles[s]);
            if (s == (s32)COLLISION_SET_MAP || s == (s32)COLLISION_SET_SCENE3) {
                if (character != nullptr) character->groundTriIndex = (u16)index;
                if (triangleOut != nullptr) *triangleOut = *c.tri;
                if (surfaceOut != nullptr) *surfaceOut = setSurface(s, c);
            } else if (s == (s32)COLLISION_SET_PROPS) {
                if (surfaceOut != nullptr) *surfaceOut = setSurface(s, c);
                // Stored as index + 1 so that 0 can mean no prop; standingOn below follows the
                // same scheme.
                collision_groundProp = (u16)(c.owner + 1);
            } else {
                if (surfaceOut != nullptr) *surfaceOut = 0;
                standingOn = (u8)(c.owner + 1);
            }
        }
        // A ceiling must face down and lie above both the point and the floor. With y 100, floor
        // 90 and down-facing triangles at 300 and 250, the ceiling becomes 250. A set that
        // returned a single triangle is not searched for one.
        if (count >= 2) {
            float m = *heightOut > y ? *heightOut : y;
            for (s32 i = 0; i < count; i++) {
                float h = heightOf(collision_candidates[i]);
                if (h > m && h < ceiling && !collision_candidateFacesUp(i))
                    ceiling = h, ceilingSurface = setSurface(s, collision_candidates[i]);
            }
        }
    }
    if (liquidOut != nullptr) {
        // A liquid surface overhead means the point is submerged, so the liquid height is set far
        // up at 10000. Otherwise a liquid floor serves as the liquid level when list B gave none.
        if ((s32)(ceilingSurface & 0x1F) == SURFACE_LIQUID)
            *liquidOut = 10000.0f;
        else if (*liquidOut == GROUND_NONE && surfaceOut != nullptr && (s32)(*surfaceOut & 0x1F) == SURFACE_LIQUID)
            *liquidOut = *heightOut;
    }
    // A caller that asks for the corners gets triangleOut zeroed, so the floor comes back in one
    // form only.
    if (written && verticesOut != nullptr) {
        for (s32 k = 0; k < 9; k++) verticesOut[k] = collision_vertex(floor.base, floor.tri->v[k / 3])[k % 3];
        if (triangleOut != nullptr) memset(triangleOut, 0, sizeof *triangleOut);
    }
    if (character != nullptr) {
        character->groundProp = collision_groundProp;
        // Contact needs the point less than 10 above the floor: y 105 over a floor at 98 counts, y
        // 110 does not. A point below the floor counts too.
        if (collision_groundProp != 0 && y - *heightOut < STANDING_REACH) {
            Prop* p = &prop_array[collision_groundProp - 1];
            p->collision |= PROP_STOOD_ON;
            // The stander's slot bit in the prop's contact word: the contact
            // pass calls the prop's touch for it and carries it with the prop.
            const s32 slot = character_slotOf(character);
            // The word has 32 bits, so a slot outside 0 to 31 must not reach the shift.
            if (prop_levelWords != nullptr && slot >= 0 && slot < 32) prop_levelWords[collision_groundProp - 1] |= 1u << slot;
        }
        character->standingOn = y - *heightOut < STANDING_REACH ? standingOn : 0;
    }
    // Only floor candidates count here; a liquid height taken from list B stays in liquidOut.
    if (!anyCandidates) {
        *heightOut = GROUND_NONE;
        if (surfaceOut != nullptr) *surfaceOut = 0;
    }
    // Holds FLOOR_NO_CEILING when no set offered a ceiling.
    if (character != nullptr) character->ceilingY = ceiling;
    // A fallback floor also returns 1, even when it lies far above the point.
    return written;
}

s32 collision_findFloor(CollisionTri* triangleOut, s16* verticesOut, float* heightOut, float* liquidOut,
                        u32* surfaceOut, s32* setOut, s32 skipProp, Character* character, float x, float y, float z,
                        float reference, float low, float high) {
    return collision_findFloorAllAreas(triangleOut, verticesOut, nullptr, heightOut, x, y, z, reference, low, high,
                                       liquidOut, surfaceOut, setOut, skipProp, character, 0);
}

// The low and high bounds only reach the prop search, so the full range widens which props are
// considered and changes nothing for the other sets.
s32 collision_findFloorFullRangeEx(CollisionTri* triangleOut, s16* verticesOut, float* heightOut, float* liquidOut,
                                   u32* surfaceOut, s32* setOut, s32 skipProp, Character* character, float x, float y,
                                   float z, float reference, s32 strict) {
    return collision_findFloorAllAreas(triangleOut, verticesOut, nullptr, heightOut, x, y, z, reference, GROUND_NONE,
                                       FLOOR_NO_CEILING, liquidOut, surfaceOut, setOut, skipProp, character, strict);
}

s32 collision_findFloorFullRange(CollisionTri* triangleOut, s16* verticesOut, float* heightOut, float* liquidOut,
                                 u32* surfaceOut, s32* setOut, s32 skipProp, Character* character, float x, float y,
                                 float z, float reference) {
    return collision_findFloorFullRangeEx(triangleOut, verticesOut, heightOut, liquidOut, surfaceOut, setOut, skipProp,
                                          character, x, y, z, reference, 0);
}

float collision_propFloorHeight(float x, float y, float z) {
    collision_selectArea(COLLISION_SET_PROPS);
    const s32 xi = (s32)x, zi = (s32)z;
    s32 countB = 0;
    port_traced_find_in_box_low(xi, zi, &countB, (s32)y);
    port_traced_node_list_apply(countB, collision_propListB, 0);
    s32 n = port_traced_node_list_query(xi, zi, countB, collision_propListB);
    // Takes the first candidate gathered rather than the highest, so where props overlap the
    // list's order decides.
    return n > 0 ? heightOf(collision_candidates[0]) : GROUND_NONE;
}
