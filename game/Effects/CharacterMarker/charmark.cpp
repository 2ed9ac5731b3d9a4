// The character marker (object kind 80): a small model that bobs above one character, lit by a white light that
// follows it and drawn through walls.

#include "game/Effects/CharacterMarker/charmark.h"

#include "game/characters/character.h"
#include "game/core/dl_cache.h"
#include "game/core/math_trig.h"
#include "game/core/view.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/lifecycle.h"
#include "game/flow/level_load.h"
#include "game/flow/frame_state.h"
#include "game/frontend/sprite.h"
#include "game/levels/dynmodel.h"
#include "game/particles/light_record.h"
#include "port.h"
#include "game/particles/lighting.h"
#include "game/particles/particle.h"
#include "game/particles/particle_presets.h"
#include "game/player/player_record.h"
#include "game/sound/sound_effects.h"
#include "gfx/gfx_dl.h"

// Runs a small state machine for each marker: idle, showing by itself, waiting, or showing on
// request. charmark_update moves between the states, counts the timer down, advances the bob phase
// and keeps the light, while charmark_draw reads the same state, phase and height to place the
// model. charmark_set, charmark_endRequest and charmark_resumeRequest change the state from
// outside. A marker refers to its character by slot number, which charmark_onMessage corrects when
// records are swapped. Creating a marker takes a use of the dynamic model, and killing it gives
// that use back.
enum : s32 {
    CHARMARK_SHOW_TICKS = 120,
    CHARMARK_SOUND = 491,
    CHARMARK_SOUND_VOLUME = 32767,
    CHARMARK_LIGHT_INTENSITY = 2,
    STATE_CLIMBING = 5,          // the behaviour states the marker tests
    STATE_QUIET = 31,
    STATE_HIDDEN_A = 42,
    STATE_HIDDEN_B = 43,
    STATE_BLOCKED = 44,
    STATE_PROGRESS = 66,
    PROGRESS_BLOCKS_MARKER = 4,  // bit 2 of the level progress flag byte
    LAST_MARKED_SLOT = 24,
};

// Heights add up from the character's position: with no lift or extra height, the model bobs
// between 145 and 175 above it.
static const float CHARMARK_RISE = 160.0f, CHARMARK_BOB = 15.0f, CHARMARK_LIFT = 85.0f, CHARMARK_SCALE = 2.25f;

// Puts the identity matrix back as the modelview, since charmark_draw leaves the marker's own
// matrix loaded.
const DisplayListCommand charmark_trailList[] = {
    {DL_MTX_LOAD_MODELVIEW, (u32)(uintptr_t)&view_identityMatrix},
    {dl_word(DL_OP_ENDDL), 0},
};

// The behaviour record's marker lock byte and the character's marker-block
// byte are kept by no record of this game; they read as clear.
static u8 charmark_lockByte(const CharacterBrain*) { return 0; }
static u8 charmark_blockByte(const Character*) { return 0; }

// Messages may carry pointers to other kinds of record, so the address is checked against the
// character array before it is turned into a slot. Anything outside gives -1.
static s32 charmark_slotOf(const void* p) {
    const Character* ch = (const Character*)p;
    if (ch < characters || ch >= characters + CHARACTER_SLOTS) return -1;
    return character_slotOf(ch);
}

static float charmark_lift(const CharacterBrain* brain) {
    return brain != nullptr && brain->state == STATE_CLIMBING ? CHARMARK_LIFT : 0.0f;
}

// Makes an idle marker without a light. The dynmodel_load here is matched by the dynmodel_release
// in charmark_kill; a failed creation returns before taking the model.
ObjectHeader* charmark_create(Character* ch, s32 ownerTag) {
    CharacterMarker* m = (CharacterMarker*)object_create(CHARMARK_KIND, 0, CHARMARK_RECORD_SIZE, 1, ownerTag, 1);
    if (m == nullptr) return nullptr;
    m->character = (u8)character_slotOf(ch);
    m->state = CHARMARK_IDLE;
    m->light = nullptr;
    m->height = 0.0f;
    dynmodel_load(CHARMARK_MODEL);
    return (ObjectHeader*)m;
}

// A marker may sit in either of the two object lists, so both are searched. The first match is
// returned, or null when the character has none.
ObjectHeader* charmark_findForCharacter(Character* ch) {
    const s32 slot = character_slotOf(ch);
    for (s32 list = 0; list < 2; list++)
        for (ObjectHeader* o = object_lists.heads[list][CHARMARK_KIND]; o != nullptr; o = o->next)
            if (((CharacterMarker*)o)->character == slot) return o;
    return nullptr;
}

// A request takes over an existing marker whatever its state, restarting the timer and replacing
// the height, so a character doesn't gather several markers through this path.
void charmark_set(s32 slot, s32 duration, float height) {
    // As unsigned, a negative slot becomes a very large number, so one comparison rejects both
    // ends of the range.
    if ((u32)slot >= (u32)CHARACTER_SLOTS) return;
    Character* ch = &characters[slot];
    CharacterMarker* m = (CharacterMarker*)charmark_findForCharacter(ch);
    if (m == nullptr) m = (CharacterMarker*)charmark_create(ch, OBJECT_NO_OWNER);
    if (m == nullptr) return;
    m->height = height;
    if (charmark_blockByte(ch) != 0) {
        m->timer = 0;
        m->state = CHARMARK_IDLE;
    } else {
        m->timer = (s16)duration;
        m->state = CHARMARK_REQUESTED;
    }
}

// Moves one step per call. Two calls in a row take a requested marker through waiting to idle,
// from where it may show by itself at the next update. The idle and self-showing states are left
// as they are.
void charmark_endRequest() {
    if (character_current == nullptr) return;
    CharacterMarker* m = (CharacterMarker*)charmark_findForCharacter(character_current);
    if (m == nullptr) return;
    if (m->state == CHARMARK_WAITING)
        m->state = CHARMARK_IDLE;
    else if (m->state == CHARMARK_REQUESTED)
        m->state = CHARMARK_WAITING;
}

// The remaining ticks and the height carry over. From here on the showing also ends early when the
// behaviour state falls to 0, a test that the requested state doesn't make.
void charmark_resumeRequest() {
    if (character_current == nullptr) return;
    CharacterMarker* m = (CharacterMarker*)charmark_findForCharacter(character_current);
    if (m != nullptr && m->state == CHARMARK_REQUESTED) m->state = CHARMARK_SHOWING;
}

// Clearing the pointer makes a second call harmless and lets charmark_placeLight make a new light
// at the next showing.
static void charmark_dropLight(CharacterMarker* m) {
    if (m->light == nullptr) return;
    lighting_removeLight(m->light);
    m->light = nullptr;
}

// Whether the marker shows by itself this frame.
static bool charmark_showsByItself(const Character* ch) {
    const CharacterBrain* brain = ch->brain;
    if (brain == nullptr) return false;
    const u8 state = brain->state;
    // States with the top bit set are ruled out before the single values are compared. State 5,
    // for example, passes this test and the ones below, so the marker shows.
    if ((state & 0x80) != 0 || state == STATE_HIDDEN_A || state == STATE_HIDDEN_B) return false;
    if (charmark_lockByte(brain) != 0) return false;
    if (state == STATE_PROGRESS) {
        if (level_progressFlag & PROGRESS_BLOCKS_MARKER) return false;
    } else if (state == STATE_BLOCKED || state == 0 || state == STATE_QUIET) {
        return false;
    }
    return charmark_blockByte(ch) == 0;
}

// Makes the light on the first showing frame (it keeps the origin that
// frame), else moves it to the bobbing point.
static void charmark_placeLight(CharacterMarker* m, const Character* ch, float extra) {
    // If no light could be made the pointer stays null, and the next showing update tries again.
    if (m->light == nullptr) {
        m->light = lighting_addLight(0, 0, 0, CHARMARK_LIGHT_INTENSITY, 255, 255, 255, 255, 0, 0);
        return;
    }
    m->light->x = (s16)(s32)ch->posX;
    // For posY 100, an extra of 85 and a sine of 0 the light stands at 345.
    m->light->y = (s16)(s32)(ch->posY + CHARMARK_RISE + extra + CHARMARK_BOB * math_sinByte(m->phase));
    m->light->z = (s16)(s32)ch->posZ;
}

// A marker shows by itself once per departure from behaviour state 0. When its time is up it
// waits, and only a return to state 0, or a charmark_endRequest call, makes it idle and ready
// again. Without the waiting state it would restart as soon as its 120 ticks ran out. A missing
// brain counts as state 0.
void charmark_update(ObjectHeader* inst, ObjectHeader*) {
    CharacterMarker* m = (CharacterMarker*)inst;
    const Character* ch = &characters[m->character];
    const CharacterBrain* brain = ch->brain;
    const s32 ticks = (s32)game_frameTicks;
    const bool idleState = brain == nullptr || brain->state == 0;
    switch (m->state) {
    case CHARMARK_IDLE:
        if (charmark_showsByItself(ch)) {
            m->state = CHARMARK_SHOWING;
            m->timer = CHARMARK_SHOW_TICKS;
            sound_play(CHARMARK_SOUND, CHARMARK_SOUND_VOLUME, 64, 0, 0);
            return;
        }
        // Needed here as well as in the waiting state, because charmark_endRequest can take a
        // marker to idle before an update has seen it waiting with its light still on.
        charmark_dropLight(m);
        return;
    case CHARMARK_SHOWING:
        m->timer = (s16)(m->timer - ticks);
        // The light is still placed on this last update; the next one, in the waiting state,
        // removes it.
        if (m->timer < 1 || idleState) {
            m->timer = 0;
            m->state = CHARMARK_WAITING;
        }
        // The byte wraps by itself at 256, so at two steps a tick one full bob takes 128 ticks.
        m->phase = (u8)(m->phase + 2 * ticks);
        charmark_placeLight(m, ch, m->height + charmark_lift(brain));
        return;
    case CHARMARK_WAITING:
        if (idleState) m->state = CHARMARK_IDLE;
        charmark_dropLight(m);
        return;
    case CHARMARK_REQUESTED:
        m->timer = (s16)(m->timer - ticks);
        if (m->timer < 1) {
            m->state = CHARMARK_WAITING;
            m->timer = 0;
            return;
        }
        m->phase = (u8)(m->phase + 2 * ticks);
        charmark_placeLight(m, ch, 0.0f);
        return;
    default: return;
    }
}

// Adds nothing to the list in the idle and waiting states.
DisplayListCommand* charmark_draw(DisplayListCommand* gfx, ObjectHeader* inst, s32 view) {
    CharacterMarker* m = (CharacterMarker*)inst;
    if (m->state != CHARMARK_SHOWING && m->state != CHARMARK_REQUESTED) return gfx;
    const Character* ch = &characters[m->character];
    const float lift = charmark_lift(ch->brain);
    gfx = sprite_emitRenderState(gfx);
    // The two matrices alternate with the frame parity, so this frame's write doesn't touch the
    // one that the previous frame's list refers to.
    FixedMatrix* mtx = &m->matrices[game_frameParity & 1];
    const Player* p = player_get(view);
    mtx_fixedFromRotScaleTrans(mtx, 0.0f, p->yawOffset, 0.0f, CHARMARK_SCALE, CHARMARK_SCALE, CHARMARK_SCALE, ch->posX,
                               ch->posY + CHARMARK_RISE + lift + m->height + CHARMARK_BOB * math_sinByte(m->phase),
                               ch->posZ);
    gfx = dl_emit(gfx, DL_MTX_LOAD_MODELVIEW, (u32)(uintptr_t)mtx);
    // Masks out the depth test alone, which lets the model show through walls. It is switched on
    // again at the end, also when the model isn't loaded, so that later drawing isn't affected.
    gfx = dl_emit(gfx, dl_word(DL_OP_GEOMETRY_MODE, 0xFFFFFF & ~G_ZBUFFER), 0);
    if (dynmodel_useCounts[CHARMARK_MODEL] != 0 && dynmodel_models[CHARMARK_MODEL] != nullptr)
        gfx = dl_emit(gfx, dl_word(DL_OP_DL), dynmodel_models[CHARMARK_MODEL][0]);
    return dl_emit(gfx, DL_GEOMETRY_SET, G_ZBUFFER);
}

void charmark_onMessage(ObjectHeader* inst, void* data, s32 message) {
    CharacterMarker* m = (CharacterMarker*)inst;
    if (data == nullptr) return;
    if (message == OBJECT_MSG_RECORD_GONE) {
        // The record leads with the pointer of the record going away.
        const s32 slot = charmark_slotOf(*(void* const*)data);
        if (slot >= 0 && slot <= LAST_MARKED_SLOT && slot == m->character) object_kill(inst);
    } else if (message == OBJECT_MSG_SWAP_REFERENCES) {
        // The marker stays with its character when two records trade places. With a = 3 and b = 7
        // a marker on 3 moves to 7; the else keeps the second test from moving it straight back.
        const ObjectSwapData* swap = (const ObjectSwapData*)data;
        const s32 a = charmark_slotOf(swap->recordA), b = charmark_slotOf(swap->recordB);
        if (a < 0 || b < 0 || a > LAST_MARKED_SLOT || b > LAST_MARKED_SLOT) return;
        if (m->character == a)
            m->character = (u8)b;
        else if (m->character == b)
            m->character = (u8)a;
    }
}

// The light goes first, while the record that holds its pointer is still valid.
void charmark_kill(ObjectHeader* inst) {
    charmark_dropLight((CharacterMarker*)inst);
    object_killDefault(inst);
    dynmodel_release(CHARMARK_MODEL);
}
