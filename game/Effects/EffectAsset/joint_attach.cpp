// Joint followers (kind 61) and character holders (kind 62). See
// joint_attach.h.
#include "game/Effects/EffectAsset/joint_attach.h"

#include <cstring>

#include "game/characters/character.h"
#include "game/core/math_vec.h"
#include "game/flow/frame_state.h"
#include "game/Effects/SmallHooks/relay_hooks.h"
#include "game/particles/charkind.h"
#include "game/particles/charfire.h"
#include "game/particles/charfx.h"
#include "game/particles/particle_presets.h"
#include "port.h"

namespace {

// Ties effects to a character's joints through two object kinds. Each frame a holder checks its
// character, counts its lifetime and runs its show, hide and behaviour hooks, while a follower
// recomputes its world point from a joint matrix. Hooks are signed row numbers into the tables
// below. A follower with an owner sits in that holder's doubly linked list, and its kill and
// delete handlers unlink it before its memory goes. A holder empties its list before it is killed
// or freed, so no follower is left with a pointer to a dead owner.
enum : s32 {
    ALLOC_ALIGN_CLASS = 1,
    ALLOC_MODE = 1,
    CULLED_EVERYWHERE = 15,       // low four bits of the character's hidden-in-views byte
    DEAD_KIND = 255,
    HIDE_KILL_FOLLOWERS = 0,
};

}  // namespace

FollowerUpdateFn FollowerUpdateTable[FOLLOWER_UPDATE_ROWS] = {charkind_repositionA, charkind_repositionB};
FollowerEndFn FollowerEndTable[FOLLOWER_END_ROWS] = {charkind_spriteDrift};
HolderBehaviourFn HolderBehaviourTable[HOLDER_BEHAVIOUR_ROWS] = {charkind_steadyUpdate};
HolderHookFn HolderShowTable[HOLDER_SHOW_ROWS] = {charkind_burstUpdate};
HolderHookFn HolderHideTable[HOLDER_HIDE_ROWS] = {attach_killFollowers};
HolderHookFn HolderEndTable[HOLDER_END_ROWS] = {charkind_secondHook};
// Row 0 is empty, so a holder of class 0 gets no clean-up hook here and no message hook in the
// next table.
HolderHookFn HolderKillTable[HOLDER_CLASS_ROWS] = {nullptr, charkind_holderDelete};
HolderMessageFn HolderMessageTable[HOLDER_CLASS_ROWS] = {nullptr, attach_onMessageEffectHolder};
HolderMessageFn CharacterKindMessageTable[HOLDER_KIND_MESSAGE_ROWS] = {nullptr, nullptr, charkind_swapReference};

namespace {

// The pointer alone is not enough: a record that now carries another id counts as gone, even if a
// live character is in it.
bool alive(const Character* ch, u8 followedId) {
    return ch != nullptr && ch->classId != 0 && ch->kind != DEAD_KIND && ch->id == followedId;
}

// Being hidden in some views is not enough: low bits of 7 still count as visible, and only 15 or
// missing joints count as hidden.
bool jointsVisible(const Character* ch) {
    return ch->joints != nullptr && (ch->hiddenInViews & CULLED_EVERYWHERE) != CULLED_EVERYWHERE;
}

// A table row by a signed index; -1 or a row past the table is none.
template <typename Fn, s32 N>
Fn row(Fn (&table)[N], s32 index) {
    return index >= 0 && index < N ? table[index] : nullptr;
}

// Either the record pointer or the id in the first byte of the tag is enough for a match.
bool aboutCharacter(const void* data, const Character* ch, u8 followedId) {
    const ObjectAboutData* about = (const ObjectAboutData*)data;
    u8 id;
    memcpy(&id, &about->tag, 1);
    return about->record == ch || id == followedId;
}

// Clearing the owner at the end makes a second call do nothing, so the count drops once per
// follower even when both a kill handler and a caller's loop come here. Removing the sole follower
// sets both first and last to null.
void unlinkFollower(JointFollower* f) {
    CharacterHolder* h = f->p.owner;
    if (h == nullptr) return;
    if (f->prev != nullptr) f->prev->next = f->next;
    else h->first = f->next;
    if (f->next != nullptr) f->next->prev = f->prev;
    else h->last = f->prev;
    f->next = f->prev = nullptr;
    f->p.owner = nullptr;
    h->followerCount--;
}

// The end hook takes the carried effect over: the kill leaves it alone.
void endFollower(JointFollower* f, const Vec3f* point) {
    if (FollowerEndFn end = row(FollowerEndTable, f->p.endHook)) end(f, point);
    // The hook above may still read the effect; it must be cleared before the kill, because
    // attach_killFollower kills an effect that is not null.
    f->p.effect = nullptr;
    object_kill((ObjectHeader*)f);
}

// Shared by kill and delete. The class hook runs first, while the follower list is still whole.
// Each follower then ends through its end hook, unlike in attach_killFollowers, where the carried
// effects die too.
void cleanUpHolder(CharacterHolder* h) {
    if (h->p.holderClass < HOLDER_CLASS_ROWS && HolderKillTable[h->p.holderClass] != nullptr)
        HolderKillTable[h->p.holderClass](h);
    while (h->first != nullptr) {
        JointFollower* f = h->first;
        // The last stored world point is used because the character's joints may already be gone.
        Vec3f at = f->position;
        endFollower(f, &at);
        if (h->first == f) unlinkFollower(f);   // its kill did not unlink it
    }
    charfx_removeForEffect(h, h->p.character);
}

}  // namespace

JointFollower* attach_createJointFollower(const JointFollowerParams* params, const Vec3f* position, u32 extraBytes,
                                          s32 ownerTag, s32 list) {
    JointFollower* f = (JointFollower*)object_create(JOINT_FOLLOWER_KIND, list, sizeof(JointFollower) + extraBytes,
                                                     ALLOC_ALIGN_CLASS, ownerTag, ALLOC_MODE);
    if (f == nullptr) return nullptr;
    f->p = *params;
    f->position = *position;
    f->prev = nullptr;
    f->next = nullptr;
    CharacterHolder* h = params->owner;
    // New followers join at the head, so first is the newest; in an empty list the follower
    // becomes last as well.
    if (h != nullptr) {
        f->next = h->first;
        if (h->first != nullptr) h->first->prev = f;
        else h->last = f;
        h->first = f;
        h->followerCount++;
    }
    return f;
}

CharacterHolder* attach_createCharacterHolder(const CharacterHolderParams* params, u32 extraBytes, s32 ownerTag,
                                              s32 list) {
    CharacterHolder* h = (CharacterHolder*)object_create(
        CHARACTER_HOLDER_KIND, list, sizeof(CharacterHolder) + extraBytes, ALLOC_ALIGN_CLASS, ownerTag, ALLOC_MODE);
    if (h == nullptr) return nullptr;
    h->p = *params;
    // Starting as not visible makes the first update with a visible character run the show hook. A
    // character hidden from the start triggers no hide hook.
    h->p.flags &= (u8)~HOLDER_WAS_VISIBLE;
    h->followerCount = 0;
    h->first = nullptr;
    h->last = nullptr;
    return h;
}

void attach_sendToHolders(void* data, s32 message) {
    static const u8 kinds[1] = {CHARACTER_HOLDER_KIND};
    object_sendToKinds(kinds, 1, data, message);
}

// Kills followers without their end hooks, so the effects they carry are killed with them.
void attach_killFollowers(CharacterHolder* holder) {
    while (holder->followerCount > 0 && holder->first != nullptr) {
        JointFollower* f = holder->first;
        object_kill((ObjectHeader*)f);
        if (holder->first == f) unlinkFollower(f);   // never loop on one that stayed
    }
}

// ---- Kind 61 ----

void attach_updateFollower(ObjectHeader* inst, ObjectHeader*) {
    JointFollower* f = (JointFollower*)inst;
    Character* ch = f->p.character;
    // A follower does not wait for its character to reappear: being hidden in every view ends it,
    // without the end hook. The check also guarantees that the joints used below are not null.
    if (!alive(ch, f->p.followedId) || !jointsVisible(ch)) {
        object_kill(inst);
        return;
    }
    Vec3f p;
    mtx_localToWorld(&f->p.offset, &p, (const FloatMatrix*)ch->joints + f->p.joint);
    if (f->p.flags & ATTACH_TIMED) {
        f->p.lifetime = (s16)(f->p.lifetime - (s32)game_frameTicks);
        // Zero is still alive: at 2 ticks a frame a lifetime of 5 goes 3, 1, -1 and ends on the
        // third update. The point is computed before this so that the end hook gets the current
        // one.
        if (f->p.lifetime < 0) {
            endFollower(f, &p);
            return;
        }
    }
    FollowerUpdateFn update = row(FollowerUpdateTable, f->p.updateHook);
    // The position is stored after the hook, which can therefore compare the previous point in the
    // follower with the new one in p. Without a hook the follower simply moves along.
    if (update == nullptr || update(f, &p) != 0) f->position = p;
    else object_kill(inst);
}

void attach_onMessageFollower(ObjectHeader* inst, void* data, s32 message) {
    JointFollower* f = (JointFollower*)inst;
    if (message == OBJECT_MSG_RECORD_GONE) {
        if (aboutCharacter(data, f->p.character, f->p.followedId)) object_kill(inst);
    } else if (message == OBJECT_MSG_SWAP_REFERENCES) {
        // The handler takes the address of a plain void pointer, so the reference goes through a
        // local and is written back; the id is passed in place.
        void* ref = f->p.character;
        object_handleRefMessage(data, message, &ref, &f->p.followedId, inst);
        f->p.character = (Character*)ref;
    }
}

void attach_killFollower(ObjectHeader* inst) {
    JointFollower* f = (JointFollower*)inst;
    // Unlinking comes first so that a loop over the holder's list finds a new head after this
    // kill.
    unlinkFollower(f);
    if (f->p.effect != nullptr) object_kill(f->p.effect);
    f->p.effect = nullptr;
    object_killDefault(inst);
}

void attach_deleteFollower(ObjectHeader* inst) {
    JointFollower* f = (JointFollower*)inst;
    unlinkFollower(f);
    // Deletes the carried effect instead of killing it, matching the way the follower itself is
    // freed at once.
    if (f->p.effect != nullptr) object_delete(f->p.effect);
    f->p.effect = nullptr;
    object_free(inst);
}

// ---- Kind 62 ----

void attach_updateHolder(ObjectHeader* inst, ObjectHeader*) {
    CharacterHolder* h = (CharacterHolder*)inst;
    Character* ch = h->p.character;
    if (!alive(ch, h->p.followedId)) {
        object_kill(inst);
        return;
    }
    // Read before the flag is overwritten below; the difference between the two is what selects
    // the show or hide hook.
    bool was = (h->p.flags & HOLDER_WAS_VISIBLE) != 0;
    bool visible = jointsVisible(ch);
    if (visible) h->p.flags |= HOLDER_WAS_VISIBLE;
    else h->p.flags &= (u8)~HOLDER_WAS_VISIBLE;
    if (h->p.flags & ATTACH_TIMED) {
        h->p.lifetime = (s16)(h->p.lifetime - (s32)game_frameTicks);
        if (h->p.lifetime < 0) {
            // An expired holder runs only its end hook here; the show, hide and behaviour hooks
            // are skipped for this frame.
            if (HolderHookFn end = row(HolderEndTable, h->p.endHook)) end(h);
            object_kill(inst);
            return;
        }
    }
    if (visible != was) {
        HolderHookFn hook = visible ? row(HolderShowTable, h->p.showHook) : row(HolderHideTable, h->p.hideHook);
        if (hook != nullptr) hook(h);
    }
    if (h->p.behaviourHook != -1) {
        HolderBehaviourFn behaviour = row(HolderBehaviourTable, h->p.behaviourHook);
        // A missing row keeps the holder alive; only a hook that returns 0 ends it.
        if (behaviour != nullptr && behaviour(h) == 0) object_kill(inst);
    }
}

void attach_onMessageHolder(ObjectHeader* inst, void* data, s32 message) {
    CharacterHolder* h = (CharacterHolder*)inst;
    if (message == OBJECT_MSG_RECORD_GONE) {
        if (aboutCharacter(data, h->p.character, h->p.followedId)) object_kill(inst);
    } else if (message == OBJECT_MSG_SWAP_REFERENCES) {
        void* ref = h->p.character;
        object_handleRefMessage(data, message, &ref, &h->p.followedId, inst);
        h->p.character = (Character*)ref;
    }
    // Runs for every message, after the swap above, so the class hook already sees the updated
    // character and id.
    if (h->p.holderClass < HOLDER_CLASS_ROWS && HolderMessageTable[h->p.holderClass] != nullptr)
        HolderMessageTable[h->p.holderClass](h, data, message);
}

void attach_onMessageEffectHolder(CharacterHolder* holder, void* data, s32 message) {
    // A stop for another character leaves this holder alone, but the effect's own hook below still
    // receives the message.
    if (message == HOLDER_MSG_STOP && aboutCharacter(data, holder->p.character, holder->p.followedId))
        object_kill((ObjectHeader*)holder);
    // The effect's message-hook byte (255: none) picks its own hook; a killed
    // holder keeps its memory until the frame's end, so the hook still runs.
    const u8 hook = charkind_holderData(holder)->thirdHook;
    if (hook < HOLDER_KIND_MESSAGE_ROWS && CharacterKindMessageTable[hook] != nullptr)
        CharacterKindMessageTable[hook](holder, data, message);
}

void attach_killHolder(ObjectHeader* inst) {
    // The clean-up must come before the kill, while the holder's list and its extra bytes can
    // still be read.
    cleanUpHolder((CharacterHolder*)inst);
    object_killDefault(inst);
}

void attach_deleteHolder(ObjectHeader* inst) {
    cleanUpHolder((CharacterHolder*)inst);
    object_free(inst);
}
