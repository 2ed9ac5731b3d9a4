// The character state watch. See statewatch.h.
#include "game/Effects/StateWatch/statewatch.h"

#include "game/Effects/CharacterFlameThrower/groundfire.h"

#include <cstring>

#include "game/Effects/LevelTasks/leveltasks.h"
#include "game/Effects/Surface/surface.h"
#include "game/characters/character.h"
#include "game/flow/cutscene_state.h"
#include "game/particles/charfire.h"
#include "game/particles/charfx.h"
#include "game/particles/charkind.h"
#include "game/particles/particle_presets.h"
#include "port.h"

namespace {

// Binds a watch object to one character, reduces the character's position, liquid surface and
// animation to five small values on each update, and runs effect hooks by comparing the old and
// new values as bit sets. The watch class chosen at creation selects a hook list; an entry's index
// there is its transition row, and its value is an index into the hook table. The five values stay
// in the watch, so an update must take the old combination before overwriting them, and queries
// from outside see the result of the latest update.
enum : s32 {
    LIST = 0,
    ALIGN_CLASS = 1,
    ALLOC_MODE = 1,
    NO_WATCH = -1,
    FIRST_PLAYER_ID = 1,
    STATE_BYTE_A = 2,
    STATE_BYTE_B = 5,
    KIND_CLASS_2 = 8,
    KIND_CLASS_3 = 10,
    KIND_CLASS_4A = 41,
    KIND_CLASS_4B = 42,
    SPECIAL_ANIMATION_A = 59,
    SPECIAL_ANIMATION_B = 60,
};

constexpr float NO_SURFACE = -10000.0f;
constexpr float DEEP_MARGIN = 35.0f;
constexpr float NEAR_SURFACE_MARGIN = 75.0f;
constexpr u32 SURFACE_FLAG_A = 0x02;
constexpr u32 SURFACE_FLAG_B = 0x08;

// The whole field of each state value, for "any".
constexpr u32 FIELD_MASKS[5] = {0x7u << WATCH_BIT_LIQUID, 0x7u << WATCH_BIT_DEPTH, 0x7u << WATCH_BIT_SURFACE,
                                0xfu << WATCH_BIT_MOVEMENT, 0x1fu << WATCH_BIT_MOTION};
constexpr u32 FIELD_SHIFTS[5] = {WATCH_BIT_LIQUID, WATCH_BIT_DEPTH, WATCH_BIT_SURFACE, WATCH_BIT_MOVEMENT,
                                 WATCH_BIT_MOTION};

// The bit of one value; a value past its field gives no bit.
u32 fieldBit(s32 field, s32 value) {
    // The unsigned cast turns a negative value into a huge one, so the range test rejects it too
    // and the shift stays below 32. The mask then drops a value that would land in the next field:
    // liquid 3 gives bit 3, which belongs to depth, and ends as 0.
    u32 bit = (u32)value < 32 - FIELD_SHIFTS[field] ? 1u << (FIELD_SHIFTS[field] + (u32)value) : 0;
    return bit & FIELD_MASKS[field];
}

s32 watchClassOf(const Character* ch) {
    s32 c = NO_WATCH;
    // Later tests override earlier ones, so the order is the priority: kind beats kindMode, which
    // beats the player test. With two or more players every character gets at least class 0;
    // otherwise a character that passes no test gets no watch.
    if (playerCount >= 2 || ch->id == FIRST_PLAYER_ID) c = 0;
    if (ch->kindMode == STATE_BYTE_A || ch->kindMode == STATE_BYTE_B) c = 1;
    if (ch->kind == KIND_CLASS_2) c = 2;
    if (ch->kind == KIND_CLASS_3) c = 3;
    if (ch->kind == KIND_CLASS_4A || ch->kind == KIND_CLASS_4B) c = 4;
    return c;
}

bool nearSurface(const StateWatch* w, float surfaceY, float y) {
    // Classes 2 and 3 count as near the surface only while cutscene_running is 1, whatever their
    // height.
    if ((w->watchClass == 2 || w->watchClass == 3) && cutscene_running != 1) return false;
    // The limit itself is not near: with the surface at 100, a height of 26 is near and 25 is not.
    return surfaceY - NEAR_SURFACE_MARGIN < y;
}

// Calls a hook by number; a number past the table, or an empty row, does
// nothing (logged once).
void runHook(StateWatch* w, s32 hook) {
    if (hook < 0) return;
    // The range test must come before the lookup. The null test is needed in normal running, since
    // class 0 names hook 8 in row 1 and that table entry is null.
    if (hook >= STATEWATCH_HOOKS || StateWatchHookTable[hook] == nullptr) {
        static bool logged = false;
        if (!logged) port_log("[statewatch] hook %d has no routine\n", (int)hook);
        logged = true;
        return;
    }
    StateWatchHookTable[hook](w);
}

// Ends the watch: the character's links to it go first, and the pieces it
// keeps let go of it, since they outlive it by a frame.
void unlinkFromCharacter(StateWatch* w) {
    if (w->character != nullptr) charfx_removeForEffect(w, w->character);
    surface_releaseWatch(w);
}

}  // namespace

// Rows 0..27; each mask as the fields it names (see statewatch.h for the bits).
const StateWatchTransition StateWatchTransitions[STATEWATCH_TRANSITIONS] = {
    {0x21ffa, 0x3ffc9}, {0x3ffff, 0x3ffc9}, {0x21ffa, 0x3ffd1}, {0x3ffff, 0x3ffd1}, {0x5ffa, 0x3ffc9},
    {0x5ffa, 0x3ffd1},  {0x11ffa, 0x3ffc9}, {0x11ffa, 0x3ffd1}, {0x3ffc9, 0x3fffa}, {0x3ffd1, 0x3fffa},
    {0x3ff7f, 0x3feb9}, {0x3feb9, 0x3ff7f}, {0x3ffff, 0x20dc9}, {0x3ffff, 0x20289}, {0x3ffff, 0x3e291},
    {0x3ffff, 0x8c91},  {0x3ffff, 0x3e5c9}, {0x3ffff, 0x3e491}, {0x3ffff, 0x3e451}, {0x3ffff, 0x3fe51},
    {0x3ffff, 0x3e851}, {0x3ffff, 0x3e251}, {0x3ecb9, 0x3e2b9}, {0x3e2b9, 0x3ecb9}, {0x3ffff, 0x3e2b9},
    {0x2beb9, 0x3fe51}, {0x3fff9, 0x3fffa}, {0x3ffd1, 0x3ffef},
};

// One column per transition row, -1 for no hook. For example, class 0 has 16 in column 26; row 26
// goes from in liquid (0x3fff9) to out of liquid (0x3fffa), so leaving liquid runs table entry 16,
// surface_startWetFootprints.
const s8 StateWatchHookLists[STATEWATCH_CLASSES][STATEWATCH_TRANSITIONS] = {
    {0, 8, 1, -1, 2, 3, 4, 5, 6, 7, 9, 10, -1, -1, -1, -1, -1, -1, -1, 13, -1, -1, 11, 12, 14, 15, 16, 21},
    {22, -1, 22, -1, 22, 22, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 18, -1, -1, -1, -1, 17, -1, -1, -1},
    {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
};

// Watch hooks 17 and 18: the ground-dust particle system and the ground
// emitter under the watched character. What the emitter spawns (its spawn
// kind and behaviour) and the dust system's parameter block (given only as
// raw words) are game data the port does not hold, so neither is made.
ParticleSystem* fxhook_groundDust(StateWatch* watch) {
    (void)watch;
    port_left_out("fxhook_groundDust");
    return nullptr;
}

Emitter* fxhook_groundEmitter(StateWatch* watch) {
    (void)watch;
    port_left_out("fxhook_groundEmitter");
    return nullptr;
}

// The ground dust, ground emitter and ground fire hooks keep their piece;
// the table drops what they give.
static void keepGroundDust(StateWatch* w) { fxhook_groundDust(w); }
static void keepGroundEmitter(StateWatch* w) { fxhook_groundEmitter(w); }
static void keepGroundGlow(StateWatch* w) { groundfire_keepGlow(w); }
static void keepGroundSparks(StateWatch* w) { groundfire_keepSparks(w); }
static void landingBurst(StateWatch* w) { statewatch_landingBurst(w); }

// The hook lists refer to these entries by position, so inserting or reordering one changes the
// meaning of every later number in the lists.
const StateWatchHook StateWatchHookTable[STATEWATCH_HOOKS] = {
    surface_splashWalkShallow,    surface_splashWalkDeep,    surface_splashFallShallow, surface_splashFallDeep,
    surface_splashSpecialShallow, surface_splashSpecialDeep, surface_drip,              surface_drip,
    nullptr,                      surface_onMoveAtSurface,   surface_onStopAtSurface,   surface_onStopAtSurface,
    surface_onMoveAtSurface,      surface_keepBubbling,      surface_keepRipple,        surface_splashDive,
    surface_startWetFootprints,   keepGroundDust,            keepGroundEmitter,         keepGroundGlow,
    keepGroundSparks,             surface_dripJoints,        landingBurst,
};

// Sets at most one bit per field. The creation values 2, 2, 2, 3, 0 give 0x4, 0x20, 0x100, 0x1000
// and 0x2000, together 0x3124.
u32 statewatch_stateBits(s32 liquid, s32 depth, s32 surface, s32 movement, s32 motion) {
    return fieldBit(0, liquid) | fieldBit(1, depth) | fieldBit(2, surface) | fieldBit(3, movement) |
           fieldBit(4, motion);
}

StateWatch* statewatch_create(Character* ch, s32 runHooks, s32 extraBytes) {
    if (ch == nullptr) return nullptr;
    StateWatch* w = (StateWatch*)object_create(STATEWATCH_KIND, LIST, STATEWATCH_SIZE + (u32)extraBytes, ALIGN_CLASS,
                                               OBJECT_NO_OWNER, ALLOC_MODE);
    if (w == nullptr) return nullptr;
    // The delete below reads the character and the hook data: both clear first.
    w->character = nullptr;
    memset(&w->hooks, 0, sizeof w->hooks);
    s32 watchClass = watchClassOf(ch);
    if (watchClass == NO_WATCH) {
        object_delete(&w->head);
        return nullptr;
    }
    w->firstWord = 1;
    w->secondWord = 0;
    w->character = ch;
    w->id = ch->id;
    w->watchClass = (u8)watchClass;
    w->lastPosition = {ch->posX, ch->posY, ch->posZ};
    // Liquid 2 is a value that no update stores. Rows that demand a previous "in" or "out of
    // liquid" therefore cannot match on the first update, so a character created in liquid does
    // not make an entry splash.
    w->liquid = 2;
    w->depth = 2;
    w->surface = 2;
    w->movement = 3;
    w->motion = 0;
    w->options = runHooks ? WATCH_RUN_HOOKS : 0;
    return w;
}

void statewatch_update(ObjectHeader* inst, ObjectHeader*) {
    StateWatch* w = (StateWatch*)inst;
    const Character* ch = w->character;
    // Taken before the fields below are overwritten; it is the only record of the previous
    // combination.
    u32 before = statewatch_stateBits(w->liquid, w->depth, w->surface, w->movement, w->motion);
    float s = ch->liquidSurfaceY;
    float y = ch->posY;
    // These classes are treated as in deep liquid whatever the surface height says; only their
    // surface value can vary.
    if (w->watchClass == 2 || w->watchClass == 3) {
        w->liquid = WATCH_IN_LIQUID;
        w->depth = WATCH_DEEP;
        w->surface = nearSurface(w, s, y) ? WATCH_NEAR_SURFACE : WATCH_SUBMERGED;
    } else {
        // The character's out-of-liquid byte is kept in no field of the
        // record; it reads as clear.
        bool noSurface = s == NO_SURFACE && (ch->groundSurface & (SURFACE_FLAG_A | SURFACE_FLAG_B)) == 0;
        // A character exactly at the surface height still counts as in liquid, since the
        // comparison is strict.
        if (noSurface || s < y) {
            w->liquid = WATCH_OUT_OF_LIQUID;
            w->depth = WATCH_NO_DEPTH;
            w->surface = WATCH_SUBMERGED;
        } else {
            w->liquid = WATCH_IN_LIQUID;
            // Depth is measured from floor to surface, not from the character. With the surface at
            // 100, a floor at 60 is deep and one at 70 is shallow. Shallow liquid always counts as
            // near the surface; in deep liquid the character's height decides.
            w->depth = ch->floorY < s - DEEP_MARGIN ? WATCH_DEEP : WATCH_SHALLOW;
            w->surface = w->depth == WATCH_DEEP && !nearSurface(w, s, y) ? WATCH_SUBMERGED : WATCH_NEAR_SURFACE;
        }
    }
    Vec3f p = {ch->posX, ch->posY, ch->posZ};
    // The comparison is exact, so the smallest change is movement. A character that rests and then
    // moves for three updates gives still, started moving, moving, moving.
    if (p.x == w->lastPosition.x && p.y == w->lastPosition.y && p.z == w->lastPosition.z)
        w->movement = WATCH_STILL;
    else
        w->movement = w->movement == WATCH_STARTED_MOVING || w->movement == WATCH_MOVING ? WATCH_MOVING
                                                                                        : WATCH_STARTED_MOVING;
    w->lastPosition = p;
    // The first match wins: a special animation hides swimming, and swimming hides the ground
    // test. Only class 0 looks at the animation.
    if (w->watchClass == 0 && (ch->animId == SPECIAL_ANIMATION_A || ch->animId == SPECIAL_ANIMATION_B))
        w->motion = WATCH_SPECIAL_ANIMATION;
    else if (ch->liquidState != 0)
        w->motion = WATCH_SWIMMING;
    else
        w->motion = ch->heightAboveGround == 0.0f ? WATCH_ON_GROUND : WATCH_IN_AIR;
    // The values are already stored here, so a watch without hooks still answers
    // statewatch_matches.
    if (!(w->options & WATCH_RUN_HOOKS)) return;
    u32 after = statewatch_stateBits(w->liquid, w->depth, w->surface, w->movement, w->motion);
    if (w->watchClass >= STATEWATCH_CLASSES) {
        static bool logged = false;
        if (!logged) port_log("[statewatch] class %d has no hook list\n", (int)w->watchClass);
        logged = true;
        return;
    }
    const s8* list = StateWatchHookLists[w->watchClass];
    for (s32 row = 0; row < STATEWATCH_TRANSITIONS; row++) {
        if (list[row] < 0) continue;
        const StateWatchTransition& t = StateWatchTransitions[row];
        // A row matches when each field's bit is allowed by its mask. Several rows can match in
        // one update, and their hooks run in row order. A row whose from mask is 0x3ffff accepts
        // any previous state, so its hook runs on every update that ends in the wanted state, not
        // just on the change.
        if ((before & ~t.from) == 0 && (after & ~t.to) == 0) runHook(w, list[row]);
    }
}

// The character's record keeps no field for its effect-link list, so its
// watch is found as the first kind-46 object that watches it.
static StateWatch* statewatch_ofCharacter(const Character* ch) {
    // Searches every object list, so the cost grows with the number of watches.
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (ObjectHeader* o = object_lists.heads[list][STATEWATCH_KIND]; o != nullptr; o = o->next)
            if (((StateWatch*)o)->character == ch) return (StateWatch*)o;
    return nullptr;
}

// The pointer given out leads into the watch itself, so it must not be kept beyond the watch's
// life.
s32 statewatch_hookData(Character* ch, StateWatchHookData** out) {
    StateWatch* w = statewatch_ofCharacter(ch);
    if (w == nullptr) return 0;
    *out = &w->hooks;
    return 1;
}

s32 statewatch_matches(Character* ch, s32 liquid, s32 depth, s32 surface, s32 movement, s32 motion) {
    StateWatch* w = statewatch_ofCharacter(ch);
    if (w == nullptr) return 0;
    // Movement and motion are cut to 16 bits, so 0xffff also reads as -1, meaning any.
    s32 values[5] = {liquid, depth, surface, (s16)movement, (s16)motion};
    u32 pattern = 0;
    // For liquid 0, motion 2 and -1 elsewhere the pattern is 0x9ff9, which accepts a swimming
    // character in liquid at any depth. A value outside its field adds no bit, so that field
    // cannot match a stored state.
    for (s32 f = 0; f < 5; f++) pattern |= values[f] == -1 ? FIELD_MASKS[f] : fieldBit(f, values[f]);
    u32 current = statewatch_stateBits(w->liquid, w->depth, w->surface, w->movement, w->motion);
    return (current & ~pattern) == 0;
}

void statewatch_onMessage(ObjectHeader* inst, void* data, s32 message) {
    StateWatch* w = (StateWatch*)inst;
    if (message == STATEWATCH_MSG_RELEASE) {
        const ObjectAboutData* about = (const ObjectAboutData*)data;
        u8 id;
        memcpy(&id, &about->tag, 1);
        // Either the character pointer or the id is enough. Only the hook objects are released;
        // the watch keeps its character and goes on.
        if (about->record == w->character || id == w->id) statewatch_releaseHookObjects(w);
        return;
    }
    // The handler takes the reference through a void pointer, so a local copy is passed and
    // written back to keep any change it makes.
    void* ref = w->character;
    object_handleRefMessage(data, message, &ref, &w->id, inst);
    w->character = (Character*)ref;
}

void statewatch_kill(ObjectHeader* inst) {
    unlinkFromCharacter((StateWatch*)inst);
    object_killDefault(inst);
}

void statewatch_delete(ObjectHeader* inst) {
    // Unlinking reads the watch's fields, so it has to come before the memory is freed.
    unlinkFromCharacter((StateWatch*)inst);
    object_free(inst);
}
