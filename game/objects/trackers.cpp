// Character trackers, hooked quads, the control swap and character effect
// points.
#include "game/objects/trackers.h"

#include <cstring>

#include "game/Effects/RenderPresets/render_presets.h"
#include "game/characters/character.h"
#include "game/core/dl_cache.h"
#include "game/core/dl_words.h"
#include "game/core/fbcopy.h"
#include "game/core/geometry.h"
#include "game/core/heap.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/frontend/fade.h"
#include "game/frontend/sprite.h"
#include "game/objects/quad.h"
#include "game/particles/charfx.h"
#include "game/particles/charfire.h"
#include "game/particles/charkind.h"
#include "game/particles/particle_presets.h"
#include "port.h"
#include "game/player/player_camera.h"
#include "game/player/player_record.h"
#include "game/sound/music.h"
#include "game/sound/sound_effects.h"
#include "port_diag.h"

// Runs three object kinds and tells effects where to sit on a character. A tracker copies its
// character's position each update and derives a velocity, which fxutil_attachedFxPosition hands
// out through the character's effect links. A hooked quad is a textured quad that ends by timer,
// hook or animation. The control swap gives a player another character for a while and then
// returns the first, stepping through four phases in fxk100_update while fxk100_draw darkens the
// screen.
enum : s32 {
    SWAP_SOUND = 1458,
    SWAP_VOLUME = 32767,
    SWAP_FRAME_COPY = 210,
    SWAP_HOLD = 180,
    SWAP_DIM_STEP = 10,
    SWAP_READY_STEP = 19,
    FX_BOX_PLAIN_KIND = 186,
};

enum : u32 {
    HOOKED_QUAD_OTHER_MODE = 0x82CA0,
    HOOKED_QUAD_TWO_CYCLE_BIT = 0x100000,
    HOOKED_QUAD_VTX = dl_word(DL_OP_VTX, 0x004008),
    HOOKED_QUAD_TRI_A = dl_word(DL_OP_TRI1, 0x000204),
    HOOKED_QUAD_TRI_B = dl_word(DL_OP_TRI1, 0x000406),
};

// ---- Character trackers ----

CharacterTracker* fxk50_create(const void* reference, s32 extraBytes, s32 ownerTag, s32 list) {
    // The pointer is read on its own first, so a null character returns before the rest of the
    // reference is touched.
    Character* ch;
    memcpy(&ch, reference, 4);
    if (ch == nullptr) return nullptr;
    CharacterTracker* t = (CharacterTracker*)object_create(TRACKER_KIND, list, (u32)(TRACKER_SIZE + extraBytes), 1,
                                                           ownerTag, HEAP_MODE_REFUSE);
    if (t == nullptr) return nullptr;
    TrackerReference ref;
    memcpy(&ref, reference, sizeof ref);
    // Copies all 8 bytes over character, characterId and the padding after it, ending just before
    // timer at offset 28.
    memcpy(&t->character, reference, sizeof ref);
    // Both positions start equal, so there is no movement left over from before the tracker
    // existed.
    t->position = t->previous = {ch->posX, ch->posY, ch->posZ};
    t->velocity = {0.0f, 0.0f, 0.0f};
    t->frameA = 0;
    t->frameB = -1;
    // The reference says whether the tracker is timed and for how long: one
    // marked timed with no time left would die on its first frame, and the
    // tracker every character carries ({character, id, 0, 300}) follows it
    // for as long as it lives.
    t->flags = ref.timed & CHAR_TRACKER_TIMED;
    t->timer = (u16)ref.time;
    return t;
}

void fxk50_update(ObjectHeader* inst, ObjectHeader*) {
    CharacterTracker* t = (CharacterTracker*)inst;
    if (t->flags & CHAR_TRACKER_TIMED) {
        // The timer is read as signed, and a count of exactly 0 still lives: 300 at one tick per
        // update lasts 300 updates and ends on the next.
        s32 left = (s32)(s16)t->timer - (s32)game_frameTicks;
        t->timer = (u16)left;
        if (left < 0) return object_kill(inst);
    }
    // Must come before the position is read, because the character may have gone since the last
    // update.
    if (character_isGone(t->character, t->characterId)) return object_kill(inst);
    t->previous = t->position;
    const Character* ch = t->character;
    t->position = {ch->posX, ch->posY, ch->posZ};
    float k = game_frameTimeInverse;
    // Previous minus current, so the vector points back along the path: going from x 10 to x 12
    // gives -2 times the inverse frame time.
    t->velocity = {(t->previous.x - t->position.x) * k, (t->previous.y - t->position.y) * k,
                   (t->previous.z - t->position.z) * k};
}

void fxk50_onMessage(ObjectHeader* inst, void* data, s32 message) {
    CharacterTracker* t = (CharacterTracker*)inst;
    object_handleRefMessage(data, message, (void**)&t->character, &t->characterId, inst);
}

void fxk50_kill(ObjectHeader* inst) {
    // The link is removed while the tracker still exists; fxutil_attachedFxPosition would
    // otherwise follow it to a dead object.
    charfx_removeForEffect(inst, ((CharacterTracker*)inst)->character);
    object_killDefault(inst);
}

void fxk50_delete(ObjectHeader* inst) {
    charfx_removeForEffect(inst, ((CharacterTracker*)inst)->character);
    object_free(inst);
}

// Puts the two frame words of the trackers in every object list back to the values fxk50_create
// gives them.
void fxk50_resetFrameWords() {
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (ObjectHeader* o = object_lists.heads[list][TRACKER_KIND]; o != nullptr; o = o->next) {
            ((CharacterTracker*)o)->frameA = 0;
            ((CharacterTracker*)o)->frameB = -1;
        }
}

void fxutil_frameHookNone() {}

// ---- Hooked quads ----

// The hooks of the hooked quads are those of the effect files that make
// them, which no description gives: a quad whose hook is one of them ends as
// one without hooks would.
s32 fxk97_unknownHook(HookedQuad*) {
    port_left_out("fxk97_unknownHook");
    return 1;
}

const HookedQuadHook fxk97_hooks[HOOKED_QUAD_HOOKS] = {fxk97_unknownHook, fxk97_unknownHook, fxk97_unknownHook,
                                                       fxk97_unknownHook};

// Callers filter out negative indices. An index past the table is reported and answered with 1, so
// the quad carries on as if it had no hook.
static s32 fxk97_callHook(s32 index, HookedQuad* q) {
    if (index >= HOOKED_QUAD_HOOKS) {
        port_suspicious("hooked-quad hook past its table", index);
        return 1;
    }
    return fxk97_hooks[index](q);
}

// An end hook that returns 0 keeps the quad alive. If the timer brought it here, the timer stays
// negative, so the next update skips the frame hook and animation and asks the end hook again.
static void fxk97_end(HookedQuad* q) {
    if (q->endHook >= 0 && fxk97_callHook(q->endHook, q) == 0) return;
    object_kill(&q->head);
}

void fxk97_update(ObjectHeader* inst, ObjectHeader*) {
    HookedQuad* q = (HookedQuad*)inst;
    if (q->flags & HOOKED_QUAD_TIMED) {
        s32 left = (s32)(s16)q->timer - (s32)game_frameTicks;
        q->timer = (u16)left;
        if (left < 0) return fxk97_end(q);
    }
    // A frame hook returning 0 ends the quad only when no animation is running. framePosition is
    // tested after the call, so a value set by the hook counts.
    if (q->frameHook >= 0 && fxk97_callHook(q->frameHook, q) == 0 && q->framePosition == 0) return fxk97_end(q);
    if (q->framePosition != 0) {
        // The step takes a 32-bit speed by address while animation is 16 bits wide; whatever it
        // writes to this copy is dropped.
        s32 speed = q->animation;
        if (objsprite_stepAnimation(q->image, &speed, &q->framePosition, q->animFlags)) return fxk97_end(q);
    }
}

const DisplayListCommand fxk97_leadList[] = {
    {dl_word(DL_OP_PIPE_SYNC), 0},
    {dl_word(DL_OP_ENDDL), 0},
};
const DisplayListCommand fxk97_trailList[] = {
    {dl_word(DL_OP_PIPE_SYNC), 0},
    {dl_word(DL_OP_ENDDL), 0},
};

DisplayListCommand* fxk97_draw(DisplayListCommand* gfx, ObjectHeader* inst, s32) {
    HookedQuad* q = (HookedQuad*)inst;
    // Passed by address through the colour, texture, combine and other-mode helpers, so a later
    // one sees what an earlier one left in it.
    u8 sync = 1;
    s16 pr, pg, pb, pa, er, eg, eb, ea;
    // The primitive and environment colours are mixed from the same two colours and intensity,
    // each by its own mode.
    dl_primColourForMode(&pr, &pg, &pb, &pa, q->colour[0], q->colour[1], q->colour[2], q->colour[3], q->colour2[0],
                         q->colour2[1], q->colour2[2], q->colour2[3], q->intensity, q->primMode);
    dl_envColourForMode(&er, &eg, &eb, &ea, q->colour[0], q->colour[1], q->colour[2], q->colour[3], q->colour2[0],
                        q->colour2[1], q->colour2[2], q->colour2[3], q->intensity, q->envMode);
    gfx = dl_setGeometryMode(gfx, q->geometrySet, q->geometryClear);
    gfx = dl_setEnvColour(gfx, er, eg, eb, ea, &sync);
    gfx = dl_setPrimColour(gfx, 0, 0, pr, pg, pb, pa, &sync);
    const SpriteInfo* info = quad_spriteInfo(q->image);
    // Without sprite information the texture step is skipped, but the quad is still drawn. A
    // loadParam of 0 stands for 3.
    if (info != nullptr)
        gfx = dl_setTexture(gfx, info, q->framePosition, 0, SPRITE_ORIGIN, SPRITE_ORIGIN, q->image, 6, nullptr, &sync,
                            q->loadParam != 0 ? q->loadParam : 3);
    gfx = dl_setCombinePreset(gfx, q->combinePreset, &sync);
    u32 high = sprite_paletteMode | HOOKED_QUAD_OTHER_MODE |
               ((q->flags & HOOKED_QUAD_TWO_CYCLE) ? HOOKED_QUAD_TWO_CYCLE_BIT : 0u);
    gfx = dl_setOtherMode(gfx, high, renderPreset_mode(q->renderPreset), &sync);
    // The list holds the address of the quad's own vertices, not a copy, so the quad must outlive
    // the list's use.
    gfx = dl_emit(gfx, HOOKED_QUAD_VTX, (u32)(uintptr_t)q->vertices);
    gfx = dl_emit(gfx, HOOKED_QUAD_TRI_A, 0);
    return dl_emit(gfx, HOOKED_QUAD_TRI_B, 0);
}

// ---- The control swap ----

ControlSwap* fxk100_create(s32 mode, Character* from, Character* to) {
    ControlSwap* s = (ControlSwap*)object_create(CONTROL_SWAP_KIND, 0, CONTROL_SWAP_SIZE, 1, 255, HEAP_MODE_REFUSE);
    if (s == nullptr) return nullptr;
    s->from = from;
    s->to = to;
    // Counts only in mode 1, where the swap waits 15 ticks; mode 0 waits for the animation of the
    // from character instead.
    s->timer = 15;
    s->phase = 0;
    s->dim = 0;
    s->mode = (u8)mode;
    return s;
}

// The player record that plays the character; null when none does.
static Player* fxk100_playerOf(const Character* ch) {
    if (playerRecords == nullptr) return nullptr;
    // The count is stored less one, hence the inclusive bound.
    for (s32 n = 0; n <= playerCountMinusOne; n++) {
        Player* p = player_get(n);
        if (p != nullptr && p->character == ch) return p;
    }
    return nullptr;
}

// The pointer must point into the characters array, as the slot is its distance from the start.
static s32 fxk100_slotOf(const Character* ch) { return (s32)(ch - characters); }

void fxk100_update(ObjectHeader* inst, ObjectHeader*) {
    ControlSwap* s = (ControlSwap*)inst;
    // The fades and the hold count raw ticks, while the wait in phase 0 counts game ticks.
    // game_timeDivisor is 1 from the end of phase 0 to the end of phase 2.
    s32 real = (s32)game_rawFrameTicks;
    switch (s->phase) {
    case 0: {
        bool ready = false;
        if (s->mode == 1) {
            s32 left = (s32)s->timer - (s32)game_frameTicks;
            s->timer = (u16)(left < 0 ? 0 : left);
            ready = left <= 0;
        } else if (s->mode == 0) {
            ready = s->from->animEventIndex >= SWAP_READY_STEP;
        }
        // A mode other than 0 or 1 never becomes ready and stays in this phase.
        if (!ready) return;
        game_timeDivisor = 1;
        sound_stopAllClass();
        sound_play(SWAP_SOUND, SWAP_VOLUME, 0, 0, 0);
        sound_play(SWAP_SOUND, SWAP_VOLUME, 0, 0, 0);
        sound_play(SWAP_SOUND, SWAP_VOLUME, 127, -100, 0);
        sound_play(SWAP_SOUND, SWAP_VOLUME, 127, -100, 0);
        fbcopy_setMode(SWAP_FRAME_COPY, 2);
        Player* p = fxk100_playerOf(s->from);
        if (p != nullptr) player_setCharacter(p, fxk100_slotOf(s->to));
        s->phase = 1;
        return;
    }
    case 1: {
        s32 dim = s->dim + SWAP_DIM_STEP * real;
        // Clamped before the cast to a byte, which would wrap. At one raw tick per update, dim
        // reaches 250 after 25 updates and 255 on the 26th.
        if (dim >= 255) {
            s->timer = SWAP_HOLD;
            s->phase = 2;
            dim = 255;
        }
        s->dim = (u8)dim;
        return;
    }
    case 2: {
        s32 left = (s32)s->timer - real;
        s->timer = (u16)(left < 0 ? 0 : left);
        if (left > 0) return;
        game_timeDivisor = 0;
        music_setPaused(0);
        // The player is looked up by the to character, since phase 0 switched the record to it.
        Player* p = fxk100_playerOf(s->to);
        if (p != nullptr) player_setCharacter(p, fxk100_slotOf(s->from));
        s->phase = 3;
        return;
    }
    case 3: {
        s32 dim = s->dim - SWAP_DIM_STEP * real;
        if (dim < 1) {
            s->dim = 0;
            object_kill(inst);
            fbcopy_setMode(0, 0);
            return;
        }
        s->dim = (u8)dim;
        // The frame copy weakens along with the dimming: dim 245 gives 245 * 210 / 256, which is
        // 200.
        fbcopy_setMode(dim * SWAP_FRAME_COPY / 256, 2);
        return;
    }
    }
}

DisplayListCommand* fxk100_draw(DisplayListCommand* gfx, ObjectHeader* inst, s32 view) {
    ControlSwap* s = (ControlSwap*)inst;
    if (view != 0 || s->dim == 0) return gfx;
    // Full dimming of 255 gives 62, and a dim below 5 rounds down to 0.
    return fade_emitRect(gfx, s->dim * 63 / 256, 0, 0, 0, view);
}

// ---- Effect points ----

s32 fxutil_attachedFxPosition(Character* ch, Vec3f** out) {
    if (ch == nullptr) return 0;
    CharacterEffectLink** list = charfx_listOf(ch);
    CharacterEffectLink* link = nullptr;
    // The link is filled in by the search, so its effect can be tested only after a match. out is
    // left alone on failure, and on success it points inside the tracker, so it is good only while
    // the tracker lives.
    if (list == nullptr || !charfx_findKind(*list, ATTACHED_FX_LINK, &link) || link->effect == nullptr) return 0;
    *out = &((CharacterTracker*)link->effect)->velocity;
    return 1;
}

static void fxutil_characterFxBox(Character* ch, Vec3f* outPosition, float* outWidth, float* outHeight, s16 raise,
                                  s16 width, s16 height) {
    *outPosition = {ch->posX, ch->posY, ch->posZ};
    // Kind 186 still uses its measurements; from 187 on the position is not raised and both sizes
    // are 1.
    if (ch->kind > FX_BOX_PLAIN_KIND) {
        *outWidth = *outHeight = 1.0f;
        return;
    }
    outPosition->y += (float)raise;
    *outWidth = (float)width;
    *outHeight = (float)height;
}

void fxutil_characterFxBoxA(Character* ch, Vec3f* outPosition, float* outWidth, float* outHeight) {
    // Passes the body measurements, where the B variant passes the character's general centre,
    // radius and height.
    fxutil_characterFxBox(ch, outPosition, outWidth, outHeight, ch->bodyCentreY, ch->bodyRadius, ch->bodyHeight);
}

void fxutil_characterFxBoxB(Character* ch, Vec3f* outPosition, float* outWidth, float* outHeight) {
    fxutil_characterFxBox(ch, outPosition, outWidth, outHeight, ch->centreY, ch->radius, ch->height);
}
