// Animation playback: starting a kind's animations on a character's
// animation state, the cross-fade from the previous one, and the movement
// animation that follows the character's speed.
#include <cstring>

#include "game/characters/animation.h"
#include "game/characters/character.h"
#include "game/characters/character_kinds.h"
#include "gfx/gfx_dl.h"
#include "game/characters/character_draw.h"
#include "game/characters/character_prepare.h"
#include "game/characters/character_face.h"
#include "game/characters/character_death.h"
#include "game/characters/character_chain.h"
#include "game/characters/character_head.h"
#include "game/characters/shadow.h"
#include "game/characters/character_reflections.h"
#include "game/characters/character_status.h"
#include "game/characters/character_extras.h"
#include "game/core/pi.h"
#include "game/core/rom_assets.h"
#include "game/flow/cutscene.h"
#include "game/flow/cutscene_state.h"
#include "game/player/action.h"

// Starts, replaces and clears animations, on a character or on a model's own state when there is
// no character. A request by number goes through character_playAnimation, which finds the entry in
// the kind's table, to character_startAnimationEntry, which loads the header and the key address.
// The state has two channels: 0 holds the current animation and 1 the one it fades from, so 0 must
// be copied to 1 before it is overwritten. character_startMoveAnimation sits above both and turns
// movement values into a playback speed. A failed load leaves the state cleared.
enum : u32 {
    FLAGS_A_STARTS_CLEAR = 1u << 0 | 1u << 1 | 1u << 8 | 1u << 9,
    FLAGS_A_REACTION_HOLD = 1u << 3,
    FLAGS_A_HOLD_NEXT = 1u << 5,
    FLAGS_A_HOLD = 1u << 1,
    ANIM_STATUS_HELD = 1 << 0,
    ANIM_STATUS_ENABLED = 1 << 1,
    BLEND_FULL = 1023,
    BLEND_KEEP_FROM = 600,
    MOVE_RATE_FIXED = 0x80,
    MOVE_RATE_NO_BOOST = 0x20,
    MOVE_RATE_MUSIC = 255,
    MOVE_FLAG_GROUND_DEFAULT = 0x10,
    MOVE_MODE_TURN = 13,
    KIND_LONG_TAKES = 146,
};

// Frame counts of the kinds whose headers leave them to the kind.
static const u16 anim_kind146Frames[5] = {533, 270, 264, 585, 233};  // animations 20 to 24

static AnimationState* anim_stateOf(const Character* ch) { return (AnimationState*)ch->anim; }

// Channel 0 stays as it was. keyCopy is copied as a pointer, so afterwards both channels refer to
// the same key copy.
void character_snapshotAnimation(AnimationState* state) {
    state->animNumber[1] = state->animNumber[0];
    state->frame[1] = state->frame[0];
    state->speed[1] = state->speed[0];
    state->frameCount[1] = state->frameCount[0];
    state->loopFrame[1] = state->loopFrame[0];
    state->keyStream[1] = state->keyStream[0];
    state->keyCopy[1] = state->keyCopy[0];
    state->keyStride[1] = state->keyStride[0];
    memcpy(state->channel[1], state->channel[0], ANIM_CHANNEL_SIZE);
}

// animNumber[0] keeps its old value here; it is the animId of -1 that makes the next request for
// the same number load again instead of counting as already playing.
void character_clearAnimation(Character* ch) {
    ch->animId = -1;
    AnimationState* state = anim_stateOf(ch);
    if (state == nullptr) return;
    state->keyStream[0] = 0;
    memset(state->channel, 0, sizeof state->channel);
    // The memset wiped both headers, so each gets a joint count back: the kind's count plus one
    // (15 gives 16), or 1 for an unknown kind.
    u8 joints = character_isKind(ch->kind) ? (u8)(kindJointCounts[ch->kind] + 1) : 1;
    state->channel[0][ANIM_H_JOINTS] = joints;
    state->channel[1][ANIM_H_JOINTS] = joints;
    state->keyCopy[0] = state->keyCopy[1] = nullptr;
}

float character_animationLength(Character* ch) {
    const AnimationState* state = anim_stateOf(ch);
    return state != nullptr ? state->frameCount[0] : 0.0f;
}

void character_playAnimation(Character* ch, s32 animation, s32 hold, float speed, float blendFrames, float startFrame,
                             float loopFrame) {
    if (cutscene_running != 0 && cutscene_isActorInCutscene(ch) != 0) return;
    if (!character_isKind(ch->kind) || kindAnimCounts[ch->kind] == 0 || ch->anim == nullptr) return;
    if (animation < 0 || animation >= kindAnimCounts[ch->kind]) return;
    const AnimationEntry* table = kindBehaviours[ch->kind];
    if (table == nullptr) {
        character_clearAnimation(ch);
        return;
    }
    const AnimationEntry* entry = &table[animation];
    // The end marker is tested before the stop range because the results differ: an end marker
    // leaves the current animation running, a stop entry clears it.
    if (table[0].animation == ANIMATION_TABLE_END || entry->animation == ANIMATION_TABLE_END) return;
    if (entry->animation > ANIMATION_STOP_ABOVE) {
        character_clearAnimation(ch);
        return;
    }
    // A character that was not updated this frame gets no blend and switches at once.
    character_startAnimationEntry(ch, entry, anim_stateOf(ch), speed, ch->updatedThisFrame != 0 ? blendFrames : 0.0f,
                                  startFrame, loopFrame, 0, animation, 0, hold);
}

// Clears the state (the character's, or a model's own) after a failed load.
static void anim_clearState(Character* ch, AnimationState* state) {
    if (ch != nullptr) {
        character_clearAnimation(ch);
        return;
    }
    state->keyStream[0] = 0;
    memset(state->channel, 0, sizeof state->channel);
    state->keyCopy[0] = state->keyCopy[1] = nullptr;
}

// Sets the fade weight and step and decides whether channel 0 becomes the fade source. Must run
// while channel 0 still holds the outgoing animation; with nothing loaded there it changes
// nothing.
static void anim_setUpBlend(AnimationState* state, float blendFrames, s32 animNumber) {
    if (state->keyStream[0] == 0) return;
    s16 old = state->blendWeight;
    if (blendFrames < 1.0f) {
        state->blendWeight = 0;
        // From 600 up the old fade had barely begun, so channel 1 keeps its earlier animation.
        if (old < BLEND_KEEP_FROM) character_snapshotAnimation(state);
        return;
    }
    // Integer division: 8 blend frames give a step of 62. The test above keeps the divisor at 1 or
    // more.
    state->blendStep = (s16)(500 / (s32)blendFrames);
    if (old <= 0) {
        state->blendWeight = BLEND_FULL;
    } else if ((state->animNumber[1] & ANIM_NUMBER_MASK) == animNumber) {
        // Going back to the animation that is still fading out turns the fade round instead of
        // restarting it: a weight of 700 becomes 323 as the channels swap roles.
        state->blendWeight = (s16)(BLEND_FULL - old);
    } else if (old < BLEND_KEEP_FROM) {
        state->blendWeight = BLEND_FULL;
    } else {
        // Another animation arrives early in a fade (weight 600 or more): weight and channel 1
        // stay, so the fade goes on from the same source toward the new animation.
        return;
    }
    character_snapshotAnimation(state);
}

// The two directory entries of an animation: its header and its keys.
static AssetDirEntry* anim_findAssets(Character* ch, s32 asset, s32 modelIndex, u8* buffer) {
    if (ch == nullptr) return rom_readDirEntriesByPath(0, 2, buffer, 3, 10, modelIndex, asset);
    // A character with its own animation address is searched from there by asset number alone;
    // otherwise animKind, not kind, picks the directory. The entry table comes from kind, so its
    // asset numbers must suit that directory.
    if (ch->animRomAddress != 0) return rom_readDirEntriesByPath(ch->animRomAddress, 2, buffer, 1, asset);
    return rom_readDirEntriesByPath(0, 2, buffer, 3, 2, (s32)ch->animKind, asset);
}

void character_startAnimationEntry(Character* ch, const AnimationEntry* entry, AnimationState* state, float speed,
                                   float blendFrames, float startFrame, float loopFrame, s32 noBlend, s32 animNumber,
                                   s32 modelIndex, s32 hold) {
    if (noBlend != 0) blendFrames = 0.0f;
    // A request for the animation already playing changes only speed and hold and keeps the frame,
    // so callers may repeat it freely. noBlend or a pending restart forces a full start.
    if (noBlend == 0 && (state->animNumber[0] & ANIM_NUMBER_MASK) == animNumber &&
        (ch == nullptr || (ch->animId == animNumber && ch->animId != -1 && ch->animRestartPending == 0))) {
        if (ch != nullptr) ch->animSpeed = speed;
        state->speed[0] = speed;
        if (hold != 0) {
            state->animNumber[0] |= ANIM_HOLD;
            if (cutscene_running != 0) state->frame[0] = startFrame;
        } else {
            state->animNumber[0] &= ANIM_NUMBER_MASK;
        }
        return;
    }
    if (ch != nullptr) {
        ch->animId = (s16)animNumber;
        ch->animSpeed = speed;
        ch->animEventIndex = 0;
        ch->animEvents = entry != nullptr ? (void*)(uintptr_t)entry->events : nullptr;
        ch->animFrameCopy = 0;
        ch->animRestartPending = 0;
        if (character_slotOf(ch) < playerCount && ch->brain != nullptr) {
            ch->brain->seqMode = 0;
            ch->brain->seqFlag = 0;
            ch->brain->seqTime = 0;
        }
    }
    // Has to come before the writes to channel 0 below, which would otherwise destroy the
    // animation to fade from.
    anim_setUpBlend(state, blendFrames, animNumber);
    state->frame[0] = startFrame;
    state->speed[0] = speed;
    state->loopFrame[0] = loopFrame;
    state->animNumber[0] = (u16)((animNumber & ANIM_NUMBER_MASK) | (hold != 0 ? ANIM_HOLD : 0));
    // A hook index past the action table names no hook.
    s32 hook = entry != nullptr ? ACTION_END_HOOKS + entry->endHook : ACTION_COUNT;
    state->endHook = hook < ACTION_COUNT ? action_table[hook] : nullptr;

    // Without a table entry the number maps straight to a pair of directory entries, header then
    // keys: animation 3 uses assets 6 and 7.
    s32 asset = entry != nullptr ? entry->animation : 2 * animNumber;
    u8 buffer[2 * sizeof(AssetDirEntry) + 32];
    const AssetDirEntry* e = anim_findAssets(ch, asset, modelIndex, buffer);
    if (e == nullptr) {
        anim_clearState(ch, state);
        return;
    }
    state->keyStream[0] = e[1].offset;
    u32 size = e[0].sizeFlags & ROM_ENTRY_SIZE_MASK;
    // The header goes into a 464-byte buffer; a larger one is damaged data.
    if (size == 0 || size > ANIM_CHANNEL_SIZE) {
        anim_clearState(ch, state);
        return;
    }
    // The read length is rounded up to 16 bytes, 450 becoming 464. As 464 is itself a multiple of
    // 16, the rounding cannot pass the end of the buffer.
    pi_readRom(e[0].offset, state->channel[0], (size + 15) & ~15u, 1);
    const u8* header = state->channel[0];
    float frames = (float)header[ANIM_H_FRAMES];
    // The count is a single byte, so 255 means the length comes from the kind: animation 22 of
    // kind 146 takes index 2, 264 frames. Other kinds keep 255.
    if (header[ANIM_H_FRAMES] == 255 && ch != nullptr) {
        if (ch->kind == KIND_LONG_TAKES && animNumber >= 20 && animNumber <= 24)
            frames = (float)anim_kind146Frames[animNumber - 20];
        else if (ch->kind >= 183 && ch->kind <= 185)
            frames = 641.0f;
    }
    state->frameCount[0] = frames;
    if (ch != nullptr) {
        ch->wallScriptId = 0;
        u32 a = ch->flagsA;
        // The reaction hold bit survives the start while a reaction timer is still running.
        u32 clear = FLAGS_A_STARTS_CLEAR | (ch->reactionTimer == 0 ? FLAGS_A_REACTION_HOLD : 0u);
        bool holdNext = (a & FLAGS_A_HOLD_NEXT) != 0;
        a &= ~clear;
        // Bit 5 asks for a hold on the next animation. It becomes bit 1 only after the clearing,
        // which removes bit 1 too: 0x23 goes to 0x20, then to 0x02.
        if (holdNext) a = (a & ~FLAGS_A_HOLD_NEXT) | FLAGS_A_HOLD;
        ch->flagsA = a;
        ch->animStatus = (u8)((ch->animStatus & ~ANIM_STATUS_HELD) | ANIM_STATUS_ENABLED);
        ch->animTurnStep = (header[ANIM_H_FLAGS] & ANIM_F_TURNING) ? header[ANIM_H_TURN] : 0;
    }
    // With no keys the address becomes 1 rather than 0, since anim_setUpBlend takes 0 to mean that
    // nothing is loaded.
    if (header[ANIM_H_KEY_SIZE] == 0) state->keyStream[0] = 1;
    if (ch != nullptr) {
        ch->renderFlags = 0;
        character_setChainAnimFlags(ch);
        character_updateLookBlock(ch);
    }
}

void character_startMoveAnimation(Character* ch, float defaultSpeed) {
    // The low five bits count tenths and the second byte adds 1/256 of a tenth: 0x8A with 0x80
    // gives 2688 * 0.000390625 = 1.05.
    float rate = (float)(((ch->moveAnimRate * 256) & 0x1F00) + ch->moveAnimRateLow) * 0.000390625f;
    float speed;
    if (ch->moveAnimRate & MOVE_RATE_FIXED) {
        speed = rate;
    } else if (ch->speed <= 1.0f || ((ch->moveFlags & MOVE_FLAG_GROUND_DEFAULT) && ch->heightAboveGround == 0.0f)) {
        speed = defaultSpeed;
    } else {
        // Playback follows speed over size: scale 1, speed 20 and rate 1.0 give 1.1, or 1.5 with
        // the boost below. A larger scale plays slower.
        speed = 0.5f / ch->scaleX * ch->speed / (rate * 10.0f) + 0.1f;
        if (!(ch->moveAnimRate & MOVE_RATE_NO_BOOST)) speed += 0.4f;
    }
    // Turning overrides every speed chosen above; the low seven bits are tenths, so 15 gives 1.5.
    if (ch->moveMode == MOVE_MODE_TURN) speed = (float)(ch->turnAnimSpeed & 0x7F) * 0.1f;
    // The whole byte is compared because 255 also contains the fixed and no-boost bits. It passes
    // speed 0 even in turn mode.
    character_playAnimation(ch, ch->moveAnim, 0, ch->moveAnimRate == MOVE_RATE_MUSIC ? 0.0f : speed,
                            (float)ch->moveAnimBlend, 0.0f, 0.0f);
}

// The cutscene player's restart of an actor's idle sequence: its steps are
// given nowhere, so it is left out and the actor keeps its animation.
void animSeq_restart(Character*) { port_left_out("animSeq_restart"); }
