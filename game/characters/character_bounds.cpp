// The collision bounds of the characters. A case table by class and kind
// gives the height and the two radii (the side radius is the one across the
// body); a character carrying a kind-19 character grows by it before any
// scaling, and the humanoid kinds take their size from the brain's stance.
#include "game/characters/character_bounds.h"

#include "game/characters/character.h"
#include "game/core/math_convert.h"
#include "game/flow/lifecycle.h"
#include "game/player/player_setup.h"
#include "game/player/action_entries.h"

// Works out a character's height, radius and side radius, and copies them into the brains of the
// player slots. character_getBounds settles a few classes and one kindMode at once, without carry
// growth or scaling. Other characters take a row by kind, then the growth for a carried character,
// then the scale if the row asks for it. Humanoid rows get their size from the brain's state
// instead of the table. The brain copies are only as fresh as the last call of
// character_refreshPlayerBounds.
enum : s32 {
    BOUNDS_CLASS_MISSILE = 4,
    BOUNDS_CLASS_44 = 44,
    BOUNDS_CLASS_PLAYER_SIZED = 45,  // sized by the Player record
    BOUNDS_KIND_MODE_TALL = 5,
    BOUNDS_CARRIED_KIND = 19,        // a carried character of this kind adds to the size
    BOUNDS_CARRY_LINK = 100,         // carrying holds slot + 100
    BOUNDS_MOVE_STATE_MASK = 0xF,
    BOUNDS_MOVE_STATE_CROUCH = 1,
};

// How a kind's row sizes the character.
enum BoundsRule : u8 {
    BOUNDS_FIXED,      // the row's height and radius
    BOUNDS_HUMANOID,   // from the brain's stance
    BOUNDS_BIG_83,     // the row's values, larger in multiplayer
};

// The humanoid rows hold 0 for height and radius because bounds_humanoid overwrites both. Rows
// with scaled false (137, 186, 172, 154) skip the final multiplication by scaleX and scaleY.
struct BoundsKindRow {
    u8 kind;
    BoundsRule rule;
    s16 height, radius;
    bool scaled;
};

static const BoundsKindRow bounds_kindRows[] = {
    {137, BOUNDS_FIXED, 60, 30, false},   {186, BOUNDS_FIXED, 60, 30, false},
    {172, BOUNDS_FIXED, 90, 30, false},   {154, BOUNDS_FIXED, 60, 45, false},
    {37, BOUNDS_FIXED, 70, 90, true},     {46, BOUNDS_FIXED, 70, 90, true},
    {54, BOUNDS_FIXED, 257, 90, true},    {83, BOUNDS_BIG_83, 250, 90, true},
    {0, BOUNDS_HUMANOID, 0, 0, true},     {1, BOUNDS_HUMANOID, 0, 0, true},
    {2, BOUNDS_HUMANOID, 0, 0, true},     {3, BOUNDS_HUMANOID, 0, 0, true},
    {4, BOUNDS_HUMANOID, 0, 0, true},     {59, BOUNDS_HUMANOID, 0, 0, true},
    {117, BOUNDS_HUMANOID, 0, 0, true},   {128, BOUNDS_HUMANOID, 0, 0, true},
    {130, BOUNDS_HUMANOID, 0, 0, true},   {136, BOUNDS_HUMANOID, 0, 0, true},
    {144, BOUNDS_HUMANOID, 0, 0, true},   {150, BOUNDS_HUMANOID, 0, 0, true},
    {152, BOUNDS_HUMANOID, 0, 0, true},   {156, BOUNDS_HUMANOID, 0, 0, true},
    {157, BOUNDS_HUMANOID, 0, 0, true},   {159, BOUNDS_HUMANOID, 0, 0, true},
    {160, BOUNDS_HUMANOID, 0, 0, true},   {176, BOUNDS_HUMANOID, 0, 0, true},
    {177, BOUNDS_HUMANOID, 0, 0, true},   {178, BOUNDS_HUMANOID, 0, 0, true},
    {180, BOUNDS_HUMANOID, 0, 0, true},
};

// Null is a normal answer: character_getBounds then doubles the character's own height and applies
// no scale. The first match wins, so a second row for the same kind would have no effect.
static const BoundsKindRow* bounds_rowOfKind(s32 kind) {
    for (const BoundsKindRow& row : bounds_kindRows)
        if (row.kind == kind) return &row;
    return nullptr;
}

static void bounds_humanoid(const Character* ch, float* h, float* r) {
    const CharacterBrain* brain = ch->brain;
    bool liquid = ch->liquidState != 0;
    if (brain == nullptr) {
        *h = 180.0f;
        *r = liquid ? 90.0f : 60.0f;
        return;
    }
    // The order decides: boundsCompact beats idleMode, and idleMode beats liquid. The wide tests
    // and boundsExtraHeight count only in the last branch, so a wide character in liquid still
    // gets a radius of 90.
    if (brain->boundsCompact != 0) {
        *h = 80.0f, *r = 60.0f;
    } else if (brain->idleMode != 0) {
        *h = 300.0f, *r = 70.0f;
    } else if (liquid) {
        *h = 180.0f, *r = 90.0f;
    } else {
        bool wide = (ch->player != nullptr && player_wideBounds(ch->player) != 0) || brain->aimFromView != 0 ||
                    brain->boundsWide != 0;
        *r = wide ? 120.0f : 60.0f;
        *h = 180.0f + brain->boundsExtraHeight;
    }
    // Tested after the chain, so it replaces whichever size was chosen above. Only the low four
    // bits of moveState count: 0x21 matches, 0x12 does not. From speed 40 up the chain's size
    // stands.
    if ((brain->moveState & BOUNDS_MOVE_STATE_MASK) == BOUNDS_MOVE_STATE_CROUCH && brain->noGroundTilt == 0 &&
        ch->speed < 40.0f) {
        *h = 500.0f, *r = 110.0f;
    }
}

static const Character* bounds_carried(const Character* ch) {
    s32 slot = ch->carrying - BOUNDS_CARRY_LINK;
    // A carrying value of 103 means slot 3. Values up to 100 count as carrying nothing, which also
    // keeps a negative slot from reaching the array.
    if (ch->carrying <= BOUNDS_CARRY_LINK || slot >= CHARACTER_SLOTS) return nullptr;
    return &characters[slot];
}

static void bounds_store(float h, float r, float side, s16* height, s16* radius, s16* sideRadius) {
    if (height != nullptr) *height = (s16)math_truncToInt(h);
    if (radius != nullptr) *radius = (s16)math_truncToInt(r);
    if (sideRadius != nullptr) *sideRadius = (s16)math_truncToInt(side);
}

void character_getBounds(Character* ch, s16* height, s16* radius, s16* sideRadius) {
    float h = ch->height, r = ch->radius;
    if (ch->classId == 0) return bounds_store(180.0f, 60.0f, 60.0f, height, radius, sideRadius);
    if (ch->classId == BOUNDS_CLASS_PLAYER_SIZED) {
        // h and r go in holding the character's own height and radius. The one radius that comes
        // back serves for the side as well.
        player_bounds(ch->player, &h, &r);
        return bounds_store(h, r, r, height, radius, sideRadius);
    }
    if (ch->classId == BOUNDS_CLASS_MISSILE) return bounds_store(6.0f * h, 3.0f * r, 3.0f * r, height, radius, sideRadius);
    if (ch->classId == BOUNDS_CLASS_44) return bounds_store(160.0f, 80.0f, 80.0f, height, radius, sideRadius);
    if (ch->kindMode == BOUNDS_KIND_MODE_TALL) return bounds_store(2.0f * h, r, r, height, radius, sideRadius);

    const BoundsKindRow* row = bounds_rowOfKind(ch->kind);
    bool scaled = false;
    if (row == nullptr) {
        h = 2.0f * h;
    } else {
        scaled = row->scaled;
        h = row->height, r = row->radius;
        if (row->rule == BOUNDS_HUMANOID) bounds_humanoid(ch, &h, &r);
        else if (row->rule == BOUNDS_BIG_83 && game_multiplayer) h = 300.0f, r = 150.0f;
    }
    float side = r;
    const Character* carried = bounds_carried(ch);
    if (carried != nullptr && carried->kind == BOUNDS_CARRIED_KIND) {
        // Only the side radius and the height grow. At scale 1 a humanoid of 180 by 60 carrying
        // kind 19 becomes 280 high with a side radius of 180, while its radius stays 60.
        side = r + 120.0f * ch->scaleX;
        h = h + 100.0f * ch->scaleY;
    }
    if (scaled) {
        h *= ch->scaleY;
        r *= ch->scaleX;
        side *= ch->scaleX;
    }
    bounds_store(h, r, side, height, radius, sideRadius);
}

void character_refreshPlayerBounds() {
    // Players fill the slots from 0 up to playerCount. In the brain, bounds[0] is the height,
    // bounds[1] the radius and bounds[2] the side radius.
    for (s32 slot = 0; slot < playerCount; slot++) {
        Character* ch = &characters[slot];
        if (ch->brain == nullptr) continue;
        character_getBounds(ch, &ch->brain->bounds[0], &ch->brain->bounds[1], &ch->brain->bounds[2]);
    }
}
