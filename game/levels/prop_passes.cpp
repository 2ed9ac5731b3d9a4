// The props' per-frame passes: distance fades and the visible lists of each view, the update and contact passes,
// the attached effects, the matrices and drawing of each view, removal, the props' own sounds and the release of
// collision data that a prop no longer needs.

#include "game/levels/prop_passes.h"

#include <cstring>

#include "game/objects/blobshadow.h"
#include "game/characters/character.h"
#include "game/collision/collision_cull.h"
#include "game/collision/collision_props.h"
#include "game/core/dl_cache.h"
#include "game/core/dl_words.h"
#include "game/core/heap.h"
#include "game/core/math_trig.h"
#include "game/core/object.h"
#include "game/core/view.h"
#include "game/flow/cutscene.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_draw.h"
#include "game/flow/frame_state.h"
#include "game/flow/level_links.h"
#include "game/levels/prop_fields.h"
#include "game/sound/sound_effects.h"
#include "port_ram.h"

// Decides each frame which props are seen, updated, touched and drawn, with flags on the props and
// index lists per view linking the passes. The view pass writes fades, view bits and visible
// lists; the update marking reads those bits, and the update pass runs the marked props. Contact
// words feed the touch functions and carrying, and are cleared as they are handled. Matrices are
// then built for seen props and read by the drawing at the same prop index. Removed props keep
// their place in the array until they are at its end, so indices stay valid.
GAME_BSS2 s32 prop_trailingRemoved;
GAME_BSS2 PropVisible prop_visible[PROP_VIEWS][PROP_MAX];
GAME_BSS2 s32 prop_visibleCount[PROP_VIEWS];
GAME_BSS2 ObjectHeader* prop_effects[PROP_MAX];
GAME_BSS2 void* prop_collisionData[PROP_MAX];

// The bytes of this word hold one fade for each view, 0 for unseen and 255 for full.
static u8* prop_fades(Prop* p) { return (u8*)&p->word72; }
bool prop_isRemoved(const Prop* p) { return p->byte143 != 0 || (p->modelFlags & PROP_STATE_REMOVED); }
static PropTouchRoutine prop_touch(const Prop* p) { return (PropTouchRoutine)p->second; }
// The bits above the shift count the props that follow in the group, so a value of 3 there means a
// group of 4.
static s32 prop_groupSize(const Prop* p) { return 1 + (p->modelFlags >> PROP_STATE_GROUP_SHIFT); }

static s32 prop_views() {
    s32 n = playerCountMinusOne + 1;
    return n < 1 ? 1 : n > PROP_VIEWS ? PROP_VIEWS : n;
}

// The lists here have PROP_MAX entries and are indexed by prop number, so a larger count has to
// stop the program before anything is written past them.
static void prop_checkCount() {
    if (prop_count > PROP_MAX) port_fatal("props: %d props, the passes hold %d", prop_count, (s32)PROP_MAX);
}

// Pointers to effects and collision data are forgotten, not killed or freed, so whatever they
// point to must be dealt with elsewhere. The visible entries may stay, since their counts are
// zero.
void prop_resetPasses() {
    prop_trailingRemoved = 0;
    memset(prop_visibleCount, 0, sizeof prop_visibleCount);
    memset(prop_effects, 0, sizeof prop_effects);
    memset(prop_collisionData, 0, sizeof prop_collisionData);
}

// Inside the outer band the result follows distance alone: halfway through it gives about 127.
// Nearer than that, fadeSpeed acts as a distance: from there outward the fade climbs by a step,
// and closer in it falls, so a prop near the camera fades away. Zero turns this off.
u8 prop_fadeAt(s32 distance, s32 d, u8 current, u16 fadeSpeed, u32 ticks) {
    if (distance >= d) return 0;
    if (distance > d - PROP_FADE_BAND) {
        s32 product = 255 * (d - distance);
        return (u8)(product >= 256 * PROP_FADE_BAND ? 255 : product / PROP_FADE_BAND);
    }
    if (fadeSpeed == 0) return 255;
    s32 step = PROP_FADE_STEP * (s32)ticks;
    s32 value = current;
    if (distance >= fadeSpeed) value = value + step > 255 ? 255 : value + step;
    else value = value - step < 0 ? 0 : value - step;
    return (u8)value;
}

static s32 prop_drawDistance(const Prop* p) {
    // 0 and 1 are codes for the two standard distances; other values are the distance itself.
    if (p->word108 == 0) return (s32)view_defaultFar;
    if (p->word108 == 1) return PROP_FAR_DISTANCE;
    return p->word108;
}

static bool prop_canFade(const Prop* p, s32 index, s32 v, bool cutscene) {
    if (prop_isRemoved(p) || !(p->collision & PROP_HIT_DISTANCE_FADE) || p->byte142 == 0) return false;
    return !cutscene || cutscene_isPropInCutscene(index, v);
}

// The visibility test of a group's first prop, which the props that follow
// it in the group share: its fade in view v (0 unseen) and its distance.
static u8 prop_testInView(Prop* p, s32 v, s32* distance) {
    float r = (float)p->sizeA;
    // A view without a record is tested with a null view and its camera matrix alone.
    const View* view = view_views != nullptr && v < view_recordCount ? &view_views[v] : nullptr;
    s32 d = cull_sphereInView(view, &view_cameraMatrices[v], p->position[0], p->position[1], p->position[2], r,
                              r, (float)PROP_FAR_DISTANCE);
    if (d < 0) d = -d;
    *distance = d;
    if (d == 0) return 0;
    // The fade of the last frame is passed in, so this must run before prop_updateForViews
    // overwrites it.
    return prop_fadeAt(d, prop_drawDistance(p), prop_fades(p)[v], p->half84, game_frameTicks);
}

void prop_updateForViews(s32) {
    prop_checkCount();
    s32 views = prop_views();
    s32 saved = game_currentView;
    bool cutscene = cutscene_running != 0;
    for (s32 v = 0; v < views; v++) {
        game_currentView = v;
        u8 bit = (u8)(1 << v);
        prop_visibleCount[v] = 0;
        // Only the first prop of a group is tested for distance. If it cannot fade or is unseen,
        // the whole group is hidden; otherwise each member must still pass prop_canFade itself.
        for (s32 i = 0; i < prop_count;) {
            s32 n = prop_groupSize(&prop_array[i]);
            if (i + n > prop_count) n = prop_count - i;
            s32 distance = 0;
            u8 fade = prop_canFade(&prop_array[i], i, v, cutscene) ? prop_testInView(&prop_array[i], v, &distance) : 0;
            for (s32 k = i; k < i + n; k++) {
                Prop* p = &prop_array[k];
                u8 own = fade != 0 && prop_canFade(p, k, v, cutscene) ? fade : 0;
                prop_fades(p)[v] = own;
                if (own == 0) {
                    p->flags &= (u8)~bit;
                    continue;
                }
                p->flags |= bit;
                // The distance is held at 65535 because the list entry has 16 bits for it.
                prop_visible[v][prop_visibleCount[v]++] = {(u16)k, (u16)(distance > 0xFFFF ? 0xFFFF : distance)};
            }
            i += n;
        }
    }
    game_currentView = saved;
}

// Needs the view bits of this frame, so it must come after prop_updateForViews. Props with the
// always-update bit are marked even when no view sees them.
void prop_updateAll() {
    for (s32 i = 0; i < prop_count; i++) {
        Prop* p = &prop_array[i];
        p->flags &= (u8)~PROP_VIEW_UPDATE;
        if (p->update == nullptr) continue;
        if ((p->flags & PROP_VIEW_BITS) || (p->modelFlags & PROP_STATE_ALWAYS_UPDATE)) p->flags |= PROP_VIEW_UPDATE;
    }
}

static bool prop_due(const Prop* p) { return (p->flags & PROP_VIEW_UPDATE) && !prop_isRemoved(p) && p->update; }

// Linked props are left out of the plain loop so that followers do not run before their leader has
// moved.
static bool prop_isLinked(s32 index) {
    for (s32 g = 0; levelLinks != nullptr && g < levelLinkCount; g++) {
        const LevelLink* l = &levelLinks[g];
        if (l->first != PROP_LINK_KIND) continue;
        for (s32 k = 0; k < l->targetCount && k < LEVEL_LINK_CODES; k++)
            if ((l->targets[k] & 0xFFF) == index) return true;
    }
    return false;
}

// The update pass: every due prop, then the linked groups in link order, the
// leader's value (work1) and offsets (its motion of this frame) handed down
// before each follower's update.
void prop_updateContacts(s32) {
    // Removed props at the end of the array are skipped, and link targets beyond this bound are
    // ignored.
    s32 live = prop_count - prop_trailingRemoved;
    for (s32 i = 0; i < live; i++) {
        Prop* p = &prop_array[i];
        if (prop_due(p) && !prop_isLinked(i)) p->update(p);
    }
    for (s32 g = 0; levelLinks != nullptr && g < levelLinkCount; g++) {
        const LevelLink* l = &levelLinks[g];
        if (l->first != PROP_LINK_KIND) continue;
        Prop* leader = nullptr;
        for (s32 k = 0; k < l->targetCount && k < LEVEL_LINK_CODES; k++) {
            s32 index = l->targets[k] & 0xFFF;
            if (index >= live) continue;
            Prop* p = &prop_array[index];
            // The first usable target leads. With targets 5, 9 and 12, prop 5 updates first, then
            // 9 and 12 get its value and motion, even when they are not due themselves. A prop
            // named by two links is handled once for each.
            if (leader == nullptr) leader = p;
            else {
                prop_work1(p) = prop_work1(leader);
                memcpy(prop_motion(p), prop_motion(leader), 3 * sizeof(s16));
            }
            if (prop_due(p)) p->update(p);
        }
    }
}

// The prop's motion of this frame applied to a point: its turn (spin) about
// the prop's position, then its displacement (motion).
void prop_transformPoint(s32 index, float* x, float* y, float* z) {
    Prop* p = &prop_array[index];
    const float* spin = prop_spin(p);
    if (spin[0] != 0.0f || spin[1] != 0.0f || spin[2] != 0.0f) {
        FloatMatrix m;
        mtx_rotationDegrees(&m, spin[0], spin[1], spin[2]);
        float px = p->position[0], py = p->position[1], pz = p->position[2];
        float ox, oy, oz;
        // The results go to separate variables because the inputs are read from the same point
        // that is written afterwards.
        mtx_transformPoint(&m, &ox, &oy, &oz, *x - px, *y - py, *z - pz);
        *x = ox + px;
        *y = oy + py;
        *z = oz + pz;
    }
    const s16* motion = prop_motion(p);
    *x += motion[0];
    *y += motion[1];
    *z += motion[2];
}

void prop_carryCharacter(Character* ch, s32 index) {
    prop_transformPoint(index, &ch->posX, &ch->posY, &ch->posZ);
    float yaw = prop_spin(&prop_array[index])[1];
    // The turn wraps in 16 bits, so a negative yaw works: -90 degrees becomes 49152, and adding
    // that to a heading equals subtracting 16384.
    u16 turn = (u16)(s32)(yaw * MATH_DEG_TO_HEADING);
    ch->heading = (s16)(ch->heading + turn);
    if (ch->playerNumber != 255) prop_array[index].half118 = turn;
}

void prop_processContacts() {
    if (prop_levelWords == nullptr) return;
    for (s32 i = 0; i < prop_count; i++) {
        Prop* p = &prop_array[i];
        u32& contacts = prop_levelWords[i];
        for (s32 n = 0; n < PROP_CONTACT_SLOTS && contacts != 0; n++) {
            if (!(contacts & (1u << n))) continue;
            // The bit is cleared before the touch function runs, so prop_isTouchedBy no longer
            // reports this character from inside it. Code that asks who touches a prop has to do
            // so before this pass.
            contacts &= ~(1u << n);
            Character* ch = &characters[n];
            // A player number of 255 marks a character that is no player; such a character
            // triggers the touch only on props whose kindByte is set.
            if (prop_touch(p) != nullptr && (p->kindByte != 0 || ch->playerNumber != 255)) prop_touch(p)(p, ch);
            if ((p->collision & PROP_HIT_CARRY_MASK) == PROP_HIT_CARRY) prop_carryCharacter(ch, i);
        }
        p->collision &= (u8)~PROP_HIT_FRAME_BITS;
    }
}

static void prop_freeEffect(s32 i) {
    if (prop_effects[i] == nullptr) return;
    object_kill(prop_effects[i]);
    prop_effects[i] = nullptr;
}

// The props' attached effects: made for distance-faded props, freed for
// removed ones and, unless kept, for those no view sees.
void prop_updateViewVisibility() {
    prop_checkCount();
    bool cutscene = cutscene_running != 0;
    for (s32 i = 0; i < prop_count; i++) {
        Prop* p = &prop_array[i];
        bool wants = !prop_isRemoved(p) && (p->collision & PROP_HIT_DISTANCE_FADE);
        if (wants && cutscene && !cutscene_isPropInCutscene(i, 0)) wants = false;
        // An effect dropped for being out of sight is made anew once a view sees the prop again.
        if (wants && !(p->flags & PROP_VIEW_BITS) && !(p->collision & PROP_HIT_KEEP_EFFECT)) wants = false;
        if (!wants) prop_freeEffect(i);
        else if (prop_effects[i] == nullptr) prop_effects[i] = object_createKind75(BLOBSHADOW_MODE_PROP, p, 0, 0, 0);
    }
}

// The lift is added to the drawn height only, so a bobbing prop moves on screen while its stored
// position stays the same.
void prop_buildMatrix(FloatMatrix* matrix, Prop* p) {
    float lift;
    memcpy(&lift, &p->lift, sizeof lift);
    mtx_fromRotScaleDegreesTrans(matrix, p->rotation[0], p->rotation[1], p->rotation[2], p->scale[0], p->scale[1],
                                 p->scale[2], p->position[0], p->position[1] + lift, p->position[2]);
}

// This frame's matrices of the props that some view sees. A prop with its
// own vertex buffers holds them in world space (placed at load and rewritten
// by its behaviour), so it is drawn with the identity.
void prop_prepareDraw() {
    if (prop_matrices[0] == nullptr) return;
    // Two sets alternate by frame parity, so the set used for the previous frame is not
    // overwritten. Unseen props keep old entries, which is harmless because drawing goes through
    // the visible lists.
    FixedMatrix* out = prop_matrices[game_frameParity & 1];
    for (s32 i = 0; i < prop_count; i++) {
        Prop* p = &prop_array[i];
        if (!(p->flags & PROP_VIEW_BITS)) continue;
        if (p->modelFlags & PROP_MODEL_OWN_VERTICES) {
            mtx_identityFixed(&out[i]);
            continue;
        }
        FloatMatrix m;
        prop_buildMatrix(&m, p);
        mtx_toFixed(&m, &out[i]);
    }
}

// Collision data of props that do not keep it: freed at once, or after a
// countdown for passive props and those marked for one.
void prop_ageBuffers() {
    for (s32 i = 0; i < prop_count && i < PROP_MAX; i++) {
        Prop* p = &prop_array[i];
        if (prop_collisionData[i] == nullptr) continue;
        // A prop's own per-parity lists are not freed; the next frame takes
        // its other list, unless the prop is level geometry and keeps one.
        if (p->modelFlags & PROP_STATE_KEEP_COLLISION) {
            if (!(p->flags & PROP_FLAG_COLLISION)) prop_collisionData[i] = nullptr;
            continue;
        }
        if (p->mode == PROP_MODE_PASSIVE || (p->flags & PROP_VIEW_COUNTDOWN)) {
            u8* countdown = prop_levelBytes ? &prop_levelBytes[i] : nullptr;
            // A countdown of 0 means not started. It is loaded with PROP_COLLISION_HOLD and
            // lowered in the same pass, and the data is freed when it returns to 0. Without the
            // byte array the data is freed at once.
            if (countdown != nullptr && *countdown == 0) *countdown = PROP_COLLISION_HOLD;
            if (countdown != nullptr && --*countdown != 0) continue;
        }
        heap_free(prop_collisionData[i]);
        prop_collisionData[i] = nullptr;
    }
}

DisplayListCommand* prop_drawOne(DisplayListCommand* gfx, Prop* p, const FixedMatrix* matrix, s32 v, s32) {
    // The prop's own opacity and its fade multiply: 128 and 128 give 64. At 0 nothing is emitted,
    // so the list stays unchanged.
    s32 opacity = p->byte110 * prop_fades(p)[v] / 255;
    if (opacity == 0 || p->displayList == nullptr) return gfx;
    // The list addresses its vertices through segment 1: this frame's buffer
    // (a prop without buffers of its own has the model's vertices in both).
    const u8* vertices = p->drawVertices[game_frameParity & 1];
    if (vertices == nullptr) vertices = p->modelVertices;
    gfx = dl_emit(gfx, dl_word(DL_OP_MOVEWORD, DL_MW_SEGMENT << 16 | PROP_VERTEX_SEGMENT * 4), (u32)(uintptr_t)vertices);
    gfx = dl_emit(gfx, dl_word(DL_OP_MTX, 0x380000 | G_MTX_LOAD), (u32)(uintptr_t)matrix);
    gfx = dl_emit(gfx, dl_word(DL_OP_PRIM_COLOUR), 0xFFFFFF00u | (u32)opacity);
    gfx = dl_emit(gfx, dl_word(DL_OP_DL), (u32)(uintptr_t)p->displayList);
    return dl_emit(gfx, dl_word(G_POPMTX, 0x380002), sizeof(FixedMatrix));
}

// Flag 1: the opaque props; 0: the see-through ones.
DisplayListCommand* prop_drawView(DisplayListCommand* gfx, s32 flag, s32 v) {
    if (v < 0 || v >= PROP_VIEWS || prop_visibleCount[v] == 0 || prop_matrices[0] == nullptr) return gfx;
    const FixedMatrix* matrices = prop_matrices[game_frameParity & 1];
    bool any = false;
    for (s32 k = 0; k < prop_visibleCount[v]; k++) {
        Prop* p = &prop_array[prop_visible[v][k].index];
        // A normally solid prop in the middle of a fade counts as see-through, so a full picture
        // needs both calls. Each visible prop is drawn by just one of them.
        bool opaque = p->byte110 == 255 && prop_fades(p)[v] == 255;
        if (opaque != (flag != 0)) continue;
        if (!any) gfx = dl_emit(gfx, DL_GEOMETRY_SET, G_ZBUFFER | G_CULL_BACK);
        any = true;
        gfx = prop_drawOne(gfx, p, &matrices[prop_visible[v][k].index], v, flag);
    }
    // Only back-face culling is switched off again, and only if this call switched it on; the
    // depth buffer stays enabled.
    if (any) gfx = dl_emit(gfx, dl_word(DL_OP_GEOMETRY_MODE, 0xFFFFFF & ~(G_CULL_BACK)), 0);
    return gfx;
}

s32 prop_isTouchedBy(Prop* p, s32 n) {
    if (prop_levelWords == nullptr || p == nullptr) return 0;
    u32 contacts = prop_levelWords[p - prop_array];
    if (n == -1) return contacts != 0;
    if (n < 0 || n >= 32) return 0;
    return (contacts >> n) & 1;
}

// The result 0 means either character 0 or nobody. Callers that must tell them apart can ask
// prop_isTouchedBy with -1 first.
s32 prop_firstToucher(Prop* p) {
    if (prop_levelWords == nullptr || p == nullptr) return 0;
    u32 contacts = prop_levelWords[p - prop_array];
    for (s32 n = 0; n < 32; n++)
        if (contacts & (1u << n)) return n;
    return 0;
}

s32 prop_remove(s32 index) {
    if (index < 0 || index >= prop_count) return 0;
    Prop* p = &prop_array[index];
    if (index < PROP_MAX) prop_freeEffect(index);
    p->byte143 = 1;
    p->modelFlags |= PROP_STATE_REMOVED;
    // Only removed props at the end shorten the array. With 10 props and number 8 already removed,
    // removing 9 brings the count to 8, while removing 3 leaves the count alone.
    while (prop_count > 0 && prop_isRemoved(&prop_array[prop_count - 1])) {
        prop_count--;
        if (prop_trailingRemoved > 0) prop_trailingRemoved--;
    }
    return index;
}

// A managed sound follows its prop until the prop is removed.
static s32 prop_soundFollow(SoundRequest* r, s32*, s32*, s32*, s32*, s32*, s32*) {
    Prop* p = (Prop*)(uintptr_t)r->owner;
    // The owner pointer is checked against the live array first, because the prop may have dropped
    // off its end while the sound still played.
    if (p < prop_array || p >= prop_array + prop_count || prop_isRemoved(p)) return 1;
    r->x = p->position[0];
    r->y = p->position[1];
    r->z = p->position[2];
    return 0;
}

// Flag 1 keeps a sound that is already playing from restarting. Flag 8 plays at a fixed spot
// without following the prop, and its handle is kept only with flag 2. Otherwise the old sound is
// stopped and the new one follows the prop; sound -1 just stops.
void prop_playSound(Prop* p, s32 sound, s32 parameter, s32 flags, s32 volume, s32 pitch, s32) {
    if (p == nullptr) return;
    if ((flags & 1) && p->sound != 0 && sound_isPlaying(p->sound) && sound_getId(p->sound) == sound) return;
    if (sound == -1) {
        if (p->sound != 0) sound_stop(p->sound);
        p->sound = 0;
        return;
    }
    if (flags & 8) {
        s32 h = sound_playAt(sound, volume, pitch, 0, 0, p->position[0], p->position[1], p->position[2], 0, parameter);
        if (flags & 2) p->sound = (u16)h;
        return;
    }
    if (p->sound != 0) sound_stop(p->sound);
    p->sound = (u16)sound_queue(sound, p->position[0], p->position[1], p->position[2], volume, parameter, 0,
                                prop_soundFollow, (u32)(uintptr_t)p, 0, 0, pitch);
}

void prop_setSoundPitchVolume(Prop* p, s32 volume, s32 cents) {
    // The request is identified by the follow routine and owner given to sound_queue, so sounds
    // played with flag 8 are not addressed this way.
    sound_setRequestPitchVolume(prop_soundFollow, (u32)(uintptr_t)p, 0, volume, cents);
}

void prop_floatUpdate(Prop* p) {
    u32& c1 = prop_work0(p);
    u32& c2 = prop_work1(p);
    u32& c3 = prop_work2(p);
    // The height is absolute, around 1130, so the prop's placed height is ignored. A full wave
    // takes 2048 counter units: about 171 ticks for the height, 128 and 85 for the two tilts,
    // which keeps them from moving in step.
    p->position[1] = (s16)(s32)(1130.0f + 10.2f * math_sinByte((c1 >> 3) & 0xFF));
    p->rotation[0] = 1.1f * math_sinByte((c2 >> 3) & 0xFF);
    p->rotation[2] = 1.1f * math_sinByte((c3 >> 3) & 0xFF);
    c1 += 12 * game_frameTicks;
    c2 += 16 * game_frameTicks;
    c3 += 24 * game_frameTicks;
}
