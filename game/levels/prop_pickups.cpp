// Pickups, fades and lamps: the props that players collect, and those whose
// visibility or transparency is their whole behaviour.
#include <cmath>

#include "game/Effects/ColourSlot/colourslot.h"
#include "game/Effects/Light/light_starts.h"
#include "game/characters/character.h"
#include "game/characters/character_bounds.h"
#include "game/characters/character_fade.h"
#include "game/core/heap.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/flow/level_links.h"
#include "game/flow/lifecycle.h"
#include "game/flow/tasklist.h"
#include "game/levels/attachment.h"
#include "game/levels/prop_behaviours.h"
#include "game/levels/prop_fields.h"
#include "game/levels/vertex_colour.h"
#include "game/objects/wedgeburst.h"
#include "game/objects/fxpresets.h"
#include "game/player/player_record.h"
#include "game/player/player_state.h"
#include "game/sound/sound_character.h"
#include "game/sound/sound_effects.h"

// Each prop_update function moves one prop on by a frame and keeps its progress in the prop's work
// words, so the next call carries on from there. The health pickup and the collectible scan the
// player characters and stop at the first one that settles the matter; the health pickup then
// counts down to a respawn or leaves play, while the collectible shrinks away. The fades work out
// alpha from a timer, a colour slot or the first player's eye. The lamp follows its motion state
// and trades places with the unlit props behind it in the array.
enum : s32 {
    LINK_SYSTEM_PROPS = 2,
    PICKUP_FADE_TICKS = 32,
    PICKUP_REACH = 80,
    PICKUP_SOUND = 463,
    TICKS_PER_SECOND = 60,
    CONTACT_SHOWN = 0x21,       // shown, no collision
    CONTACT_SEE_THROUGH = 0x31, // shown, translucent, no collision
    CONTACT_HIDDEN = 0x20,
};

static const float SIX_PI = 6.0f * MATH_PI;
static float f(u32 w) { return prop_workFloat(w); }
static u32 w(float v) { return prop_floatWord(v); }

static bool pickup_isPlayer(const Character* ch) { return ch->classId != 0 && ch->playerNumber != 255; }

// ---- Health pickup (kind 16) ----

static void health_turn(Prop* p) {
    // Bit 31 marks the resting height as saved, so a height of 0 still differs from an empty word.
    // Without a fixed base the bob below would add to its own last result and the prop would
    // drift.
    if ((prop_work1(p) & 0x80000000u) == 0) prop_work1(p) = (u16)p->position[1] | 0x80000000u;
    s32 base = (s16)(prop_work1(p) & 0xFFFF);
    float phase = f(prop_work0(p));
    p->rotation[0] = 15.0f * math_sinf(phase);
    // The phase runs to 6 pi, in which the yaw makes one whole turn (6 pi * 19.098593 = 360
    // degrees), the tilts three and the bob six. They are all back at their start when the phase
    // wraps, so no jump shows.
    p->rotation[1] = phase * 19.098593f;
    p->rotation[2] = 15.0f * math_cosf(phase);
    p->position[1] = (s16)(base + 10 + (s32)(10.0f * math_cosf(2.0f * phase)));
    // 0.0872665 radians is 5 degrees, so the full cycle of 1080 degrees lasts 216 units of
    // game_frameTime.
    phase += game_frameTime * 0.0872665f;
    if (phase >= SIX_PI) phase -= SIX_PI;
    prop_work0(p) = w(phase);
}

// Bits 16 to 30 of the parameter are the respawn time in seconds: 10 puts 600 ticks in work word
// 2. With 0 the prop leaves play at once and fires the level links keyed to its index.
static void health_take(Prop* p, Character* ch) {
    s32 respawn = (s32)((prop_param(p) >> 16) & 0x7FFF);
    if (respawn != 0) {
        prop_work2(p) = (u32)(respawn * TICKS_PER_SECOND);
        p->modelFlags |= PROP_LOAD_ALWAYS_UPDATE;
    } else {
        prop_removed(p) = 1;
        mode_triggerLinks(LINK_SYSTEM_PROPS, (s32)(p - prop_array));
    }
    // Replaces the see-through flags that health_check set for this same contact, so it has to
    // come after them.
    prop_contactFlags(p) = CONTACT_HIDDEN;
    sound_playOnCharacter2(PICKUP_SOUND, ch, 32000, 200, 2500);
    fx_pickupSparkle(p);
}

// The first player within 80 units on the ground plane settles the call, and later slots are not
// looked at. Collision is dropped for anyone that near, even at another height. Bit 31 of the
// parameter makes the pickup impossible to take.
static void health_check(Prop* p) {
    bool collectable = (prop_param(p) & 0x80000000u) == 0;
    for (s32 i = 0; i < playerCount && i < CHARACTER_SLOTS; i++) {
        Character* ch = &characters[i];
        if (!pickup_isPlayer(ch)) continue;
        float dx = ch->posX - p->position[0], dz = ch->posZ - p->position[2];
        float d2 = dx * dx + dz * dz;
        if (d2 >= (float)(PICKUP_REACH * PICKUP_REACH)) continue;
        prop_contactFlags(p) = CONTACT_SEE_THROUGH;
        s16 height = 0;
        character_getBounds(ch, &height, nullptr, nullptr);
        bool level = ch->posY < p->position[1] + PICKUP_REACH && ch->posY + height > p->position[1] - PICKUP_REACH;
        if (level && ch->health != 0 && collectable) {
            // If character_addHealth refuses, the pickup stays and fades with nearness. The factor
            // is 0.75 / 6400, so alpha runs from 63 at distance 0 to nearly 255 at the edge of the
            // reach, where it meets the opaque value set after the loop.
            if (character_addHealth(ch, 1)) health_take(p, ch);
            else prop_alpha(p) = (u8)(s32)((d2 * 0.0001171875f + 0.25f) * 255.0f);
        }
        return;
    }
    prop_alpha(p) = 255;
    prop_contactFlags(p) = CONTACT_SHOWN;
}

void prop_updateHealthPickup(Prop* p) {
    s32 timer = (s32)prop_work2(p);
    // The turn stands still for most of the respawn wait and resumes for the last 31 ticks, when
    // the prop fades in.
    if (timer < PICKUP_FADE_TICKS) health_turn(p);
    if (timer == 0) {
        health_check(p);
        return;
    }
    timer -= prop_ticks();
    if (timer < 0) timer = 0;
    prop_work2(p) = (u32)timer;
    if (timer == 0) {
        prop_alpha(p) = 255;
        prop_contactFlags(p) = CONTACT_SHOWN;
    } else if (timer < PICKUP_FADE_TICKS) {
        // 31 ticks left gives alpha 8, 16 gives 128 and 1 gives 248. Zero is handled apart,
        // because 256 would wrap to 0 in a byte.
        prop_alpha(p) = (u8)(256 - 8 * timer);
        prop_contactFlags(p) = CONTACT_SEE_THROUGH;
    }
}

// ---- Collectible (kind 40) ----

struct CollectibleBlock {
    // The phases count 1/65536 turns, so the overflow of a u16 is the wrap to the next turn and
    // needs no check.
    u16 phaseA;
    u16 phaseB;
    u16 wobblePhase;
    u16 stage;
    float amplitude;
    // The scale the prop had before it was set to 0; growing and shrinking step by fractions of
    // it.
    float fullSize;
};
static_assert(sizeof(CollectibleBlock) == 16);

enum : s32 {
    STAGE_GROWING = 0,
    STAGE_WOBBLING = 1,
    STAGE_WAITING = 2,
    STAGE_SHRINKING = 3,
    COLLECT_STILL_MODEL_A = 89,
    COLLECT_STILL_MODEL_B = 90,
    COLLECT_GUARDED_MODEL = 84,
    COLLECT_GUARD_SET = 23,
    COLLECT_COUNTED_MAP = 45,
    COLLECT_COUNTER_TASK = 186,
};

static bool collect_allowed(Prop* p, Character* ch, s32 i) {
    if (!pickup_isPlayer(ch) || ch->health == 0 || ch->movedThisFrame == 0) return false;
    s32 setup = ch->playerNumber;
    // Work word 2 limits who may collect: 1 admits player 0 alone, 2 all but player 0, and 3 the
    // even player numbers. Other values set no limit.
    switch (prop_work2(p)) {
    case 1: if (setup != 0) return false; break;
    case 2: if (setup == 0) return false; break;
    case 3: if (setup & 1) return false; break;
    }
    (void)i;
    if ((prop_model(p) & 0x7FFF) != COLLECT_GUARDED_MODEL) return true;
    if (attach_find(ch, COLLECT_GUARD_SET, 0) != nullptr) return false;
    if (game_currentMap == COLLECT_COUNTED_MAP) {
        const s32* counter = (const s32*)task_getData(COLLECT_COUNTER_TASK);
        // A counter at 0 or below refuses the pickup, but a task without data does not.
        if (counter != nullptr && *counter <= 0) return false;
    }
    return true;
}

static bool collect_inside(Prop* p, Character* ch) {
    // A kept value of 64 gives a radius of 100 and 32 gives 50; a character without a brain counts
    // as 64. A nonzero aim mode widens 100 to 140.
    float radius = 100.0f * (float)(ch->brain != nullptr ? ch->brain->keptValueA : 64) / 64.0f;
    if (ch->brain != nullptr && ch->brain->aimMode != 0) radius *= 1.4f;
    float dx = ch->posX - p->position[0], dz = ch->posZ - p->position[2];
    if (dx * dx + dz * dz >= radius * radius) return false;
    if (ch->ceilingY <= (float)p->position[1] || ch->posY >= (float)p->position[1] + radius) return false;
    s16 height = 0;
    character_getBounds(ch, &height, nullptr, nullptr);
    return ch->posY + (float)height > (float)p->position[1] - radius;
}

static void collect_check(Prop* p, CollectibleBlock* b) {
    for (s32 i = 0; i < playerCount && i < CHARACTER_SLOTS; i++) {
        Character* ch = &characters[i];
        if (!collect_allowed(p, ch, i) || !collect_inside(p, ch)) continue;
        prop_work1(p) = ch->id;
        // Leaving the other stages here keeps a second player from collecting the same prop, since
        // prop_updateCollectible skips this check while it shrinks.
        b->stage = STAGE_SHRINKING;
        prop_pickupSound(p, ch);
        fx_collect(ch, p);
        return;
    }
}

static void collect_setScale(Prop* p, float s) { p->scale[0] = p->scale[1] = p->scale[2] = s; }

void prop_updateCollectible(Prop* p) {
    // Work word 0 holds the pointer to the block, so 0 means not set up yet. If the allocation
    // fails the prop keeps its size and the next call tries again. The full size must be copied
    // before the scale is set to 0.
    if (prop_work0(p) == 0) {
        auto* made = (CollectibleBlock*)heap_alloc(sizeof(CollectibleBlock), HEAP_TAG_LEVEL, 0, 0, HEAP_MODE_NULL);
        if (made == nullptr) return;
        *made = {0, 0, 0, STAGE_GROWING, 0.0f, p->scale[0]};
        prop_work0(p) = (u32)(uintptr_t)made;
        collect_setScale(p, 0.0f);
    }
    CollectibleBlock* b = (CollectibleBlock*)(uintptr_t)prop_work0(p);
    s32 ticks = prop_ticks();
    u16 model = prop_model(p) & 0x7FFF;
    if (model != COLLECT_STILL_MODEL_A && model != COLLECT_STILL_MODEL_B) {
        p->rotation[1] += 1.52f * (float)ticks;
        p->rotation[0] = 8.0f * math_cosf((float)b->phaseA * 2.0f * MATH_PI / 65536.0f);
        prop_setLift(p, 12.0f * math_cosf((float)b->phaseB * 2.0f * MATH_PI / 65536.0f));
        b->phaseA = (u16)(b->phaseA + 507 * ticks);
        b->phaseB = (u16)(b->phaseB + 419 * ticks);
    }
    // Runs ahead of the switch, so a prop can be collected while still growing and starts to
    // shrink in the same call, from whatever scale it had reached.
    if (b->stage != STAGE_SHRINKING) collect_check(p, b);
    float full = b->fullSize, s = p->scale[0];
    switch (b->stage) {
    case STAGE_GROWING:
        // The step is per call, not per tick: the scale passes 0.26, 0.52 and 0.78 of full size,
        // and the fourth call overshoots to 1.04 and is cut back to full.
        s += 0.26f * full;
        if (s >= full) {
            s = full;
            b->stage = STAGE_WOBBLING;
            b->wobblePhase = 0;
            b->amplitude = 0.3f;
        }
        collect_setScale(p, s);
        break;
    case STAGE_WOBBLING:
        // With a full size of 1 the amplitude of 0.3 dies away in about 15 calls. Once it is 0 the
        // cosine term vanishes, so the last scale written is exactly the full size, and the
        // waiting stage can leave it alone.
        b->amplitude -= 0.02f * full;
        if (b->amplitude <= 0.0f) {
            b->amplitude = 0.0f;
            b->stage = STAGE_WAITING;
        }
        collect_setScale(p, full + math_cosf((float)b->wobblePhase * 2.0f * MATH_PI / 65536.0f) * b->amplitude);
        b->wobblePhase = (u16)(b->wobblePhase + 5651 * ticks);
        break;
    case STAGE_SHRINKING:
        s -= 0.26f * full;
        if (s <= 0.0f) {
            s = 0.0f;
            // The block stays allocated and its stage is set back, so the prop would grow from 0
            // again if its removed byte were cleared.
            b->stage = STAGE_GROWING;
            prop_removed(p) = 1;
        }
        collect_setScale(p, s);
        break;
    }
}

// ---- The collection sound by model ----

enum : s32 {
    KIND_A = 59,
    KIND_B = 128,
    PICK_VOLUME = 26000,
    PICK_NEAR = 100,
    PICK_FAR = 1000,
};

static void pick_play(s32 sound, Character* ch, s32 volume) {
    sound_playAtCharacter(sound, ch, volume, PICK_NEAR, PICK_FAR);
}

// The mask drops bit 15 of the model number, so models that differ only there share a case; a
// model without a case makes no sound. For some models KIND_A or KIND_B adds a second sound or
// replaces the first.
void prop_pickupSound(Prop* p, Character* ch) {
    s32 c = ch->kind;
    switch (prop_model(p) & 0x7FFF) {
    case 57: case 92: case 93: case 94:
        pick_play(688, ch, PICK_VOLUME);
        if (c == KIND_A) pick_play(1346, ch, PICK_VOLUME);
        else if (c == KIND_B) pick_play(1383, ch, PICK_VOLUME);
        break;
    case 58:
        // The random number is drawn for KIND_A alone, so the character's kind decides whether the
        // random sequence moves on.
        if (c == KIND_A) pick_play((port_traced_random_next() & 1) ? 1343 : 1342, ch, PICK_VOLUME);
        else pick_play(c == KIND_B ? 1383 : 1546, ch, PICK_VOLUME);
        break;
    case 59: case 81: pick_play(385, ch, PICK_VOLUME); break;
    case 60: case 106: pick_play(177, ch, PICK_VOLUME); break;
    case 61: case 107: pick_play(1090, ch, PICK_VOLUME); break;
    case 62: pick_play(1092, ch, PICK_VOLUME); break;
    case 70: pick_play(752, ch, PICK_VOLUME); break;
    case 71: pick_play(1187, ch, PICK_VOLUME); break;
    case 80: case 85: pick_play((port_traced_random_next() & 1) ? 12 : 11, ch, PICK_VOLUME); break;
    case 82: case 88: pick_play(1296, ch, PICK_VOLUME); break;
    case 83:
        pick_play(687, ch, PICK_VOLUME);
        if (c == KIND_B) sound_playOnCharacterDelayed(1383, ch, 32000, PICK_NEAR, PICK_FAR, 30);
        break;
    case 86:
        pick_play(1454, ch, PICK_VOLUME);
        if (c == KIND_B) pick_play(1383, ch, PICK_VOLUME);
        break;
    case 87: case 109: case 110: pick_play(81, ch, 9000); break;
    case 100: case 101: pick_play(1577, ch, 32767); break;
    }
}

// ---- Fades ----

enum : u32 {
    FADE_WAITING = 1,
    FADE_FADING = 2,
};

// The high half of the parameter is the wait in seconds and the low half the fade time. Work word
// 0 goes from 0 to waiting to fading, word 1 counts the wait and word 2 the fade. The call that
// ends the wait falls through and takes the first fade step too.
void prop_updateTimedFade(Prop* p) {
    s32 ticks = prop_ticks();
    s32 fadeTotal = (s32)(prop_param(p) & 0xFFFF) * TICKS_PER_SECOND;
    if (prop_work0(p) == 0) {
        prop_work0(p) = FADE_WAITING;
        prop_work1(p) = (u32)((prop_param(p) >> 16) * TICKS_PER_SECOND);
    }
    if (prop_work0(p) == FADE_WAITING) {
        if ((s32)prop_work1(p) > ticks) {
            prop_work1(p) -= (u32)ticks;
            return;
        }
        prop_work1(p) = 0;
        prop_work0(p) = FADE_FADING;
        prop_work2(p) = (u32)fadeTotal;
    }
    s32 left = (s32)prop_work2(p);
    // A fade time of 0 goes straight to removal, so the division never meets a total of 0. Halfway
    // through a 2 second fade 60 of 120 ticks are left and alpha is 127. Even 65535 seconds keeps
    // 255 * left within an s32.
    if (left > ticks) {
        left -= ticks;
        prop_work2(p) = (u32)left;
        prop_alpha(p) = (u8)(255 * left / fadeTotal);
    } else {
        prop_removed(p) = 1;
    }
}

void prop_updateSlotAlpha(Prop* p) {
    s32 a = (s32)(colourslot_getLevel((s32)prop_param(p)) * 255.0f);
    // The floor is 1, so a slot level of 0 still leaves an alpha of 1, not 0.
    prop_alpha(p) = (u8)(a < 1 ? 1 : a > 255 ? 255 : a);
}

static const float* prop_firstView() {
    // Null until there are player records; the callers then leave the prop as it was.
    return playerRecords != nullptr ? player_get(0)->eye : nullptr;
}

void prop_updateDistanceFade(Prop* p) {
    const float* eye = prop_firstView();
    if (eye == nullptr) return;
    float dx = eye[0] - p->position[0], dy = eye[1] - p->position[1], dz = eye[2] - p->position[2];
    float d = sqrtf(dx * dx + dy * dy + dz * dz);
    // The ramp is 1280 units wide: at 3210, halfway, alpha is 127.
    if (d <= 2570.0f) prop_alpha(p) = 255;
    else if (d >= 3850.0f) prop_alpha(p) = 0;
    else prop_alpha(p) = (u8)(s32)(255.0f - (d - 2570.0f) / 1280.0f * 255.0f);
}

void prop_updatePlayerDepthToggle(Prop* p) {
    const float* eye = prop_firstView();
    if (eye == nullptr) return;
    if (eye[2] >= -2000.0f) prop_contactFlags(p) |= PROP_CONTACT_SHOWN;
    else prop_contactFlags(p) &= (u8)~PROP_CONTACT_SHOWN;
}

// ---- Lamp (kind 17): lit look here, unlit look(s) next in the array ----

enum : s32 {
    LAMP_MAP_TWO_UNLIT = 4,
    LAMP_NO_GROUP = 255,
    LAMP_BURST = 1,
    LAMP_LIGHT_EFFECT = 3,
    LAMP_FLICKER = 0,
    LAMP_BURST_SOUND = 702,
    LAMP_BUZZ = 695,
    LAMP_CRACKLE_FIRST = 689,
};

static const s16 LAMP_SOUNDS[3] = {694, 701, 702};

// Unlit looks past the end of the array are left out.
static void lamp_set(Prop* p, bool on) {
    // The lit look is hidden by alpha and stays in play, so its update can go on running, while
    // the unlit looks are taken out of play and put back.
    prop_alpha(p) = on ? 255 : 0;
    s32 unlit = game_currentMap == LAMP_MAP_TWO_UNLIT ? 2 : 1;
    for (s32 k = 1; k <= unlit; k++)
        if (Prop* q = prop_neighbour(p, k)) prop_removed(q) = on ? 1 : 0;
}

static void lamp_group(Prop* p, s32 level) {
    if (prop_param(p) != LAMP_NO_GROUP) vtxColour_applyScene(level, (s32)prop_param(p));
}

static void lamp_flicker(Prop* p) {
    s32 a = (s32)math_randomBelow(3);
    // Adding 1 or 2 before the modulo makes the second sound differ from the first: a = 2 with an
    // odd draw gives 4 % 3 = 1.
    s32 b = (a + 1 + (s32)(port_traced_random_next() & 1)) % 3;
    sound_play(LAMP_BUZZ, 32767, 64, 0, 0);
    sound_play(LAMP_SOUNDS[a], 32767, 10, 0, 0);
    sound_play(LAMP_SOUNDS[b], 32767, 54, 0, 0);
    static const u32 owners[4] = {0x1001E, 0x1001E, 60, 60};
    static const u32 flags[4] = {512, 0, 768, 256};
    s32 n = 0;
    for (s32 k = 0; k < 4; k++) {
        // Even k draws a new number, odd k moves on from it by 1 to 4 so that the pair differs: n
        // = 12 plays 691, and its partner 692, 693, 689 or 690.
        n = (k & 1) ? n + 1 + (s32)(port_traced_random_next() & 3) : (s32)(port_traced_random_next() & 0x7FFFFFFF);
        sound_queue(LAMP_CRACKLE_FIRST + n % 5, p->position[0], p->position[1], p->position[2], 16384, 10001, 10000,
                    sound_startAfterDelay, owners[k], 0, flags[k], 0);
    }
}

static void lamp_start(Prop* p) {
    Prop* next = prop_neighbour(p, 1);
    if (next == nullptr) return;
    // The effect is chosen by the parameter of the next prop, not the lamp's own: the low byte
    // picks the case, and bits 8 to 15 are the number handed to lightfx_start.
    u32 np = prop_param(next);
    switch (np & 0xFF) {
    case LAMP_BURST:
        lightpreset_start(next, 255, 0);
        sound_play(LAMP_BURST_SOUND, 32767, 64, 0, 0);
        break;
    case LAMP_LIGHT_EFFECT: lightfx_start((s32)((np >> 8) & 0xFF), 255); break;
    case LAMP_FLICKER: lamp_flicker(p); break;
    }
}

void prop_updateLamp(Prop* p) {
    s32 s = prop_motionState(p);
    // Brings both looks into line with the motion state the level starts with. RETURN is left out
    // because its own branch below switches the lamp off anyway.
    if (prop_levelFirstFrame() && s != PROP_MOTION_RETURN) {
        if (s == PROP_MOTION_FAR) {
            lamp_set(p, true);
            return;
        }
        lamp_set(p, false);
    }
    if (s == PROP_MOTION_RETURN) {
        lamp_set(p, false);
        lamp_group(p, 0);
        prop_setMotionState(p, PROP_MOTION_REST);
        return;
    }
    if (s != PROP_MOTION_OUT) return;
    s32 delay = (s32)prop_work0(p);
    // A negative work word 0 delays the start: -60 holds the lamp off for 60 ticks, and the call
    // that reaches 0 still returns.
    if (delay < 0) {
        prop_work0(p) = (u32)(delay + prop_ticks());
        return;
    }
    // Work word 1 is the brightness, and 0 means not begun, so the start effect belongs to the
    // first step. At one tick a call it climbs 30, 60 and so on to 240; the ninth call passes 254,
    // sets the group to 255 and clears both words for the next run.
    if (prop_work1(p) == 0) lamp_start(p);
    lamp_set(p, true);
    s32 brightness = (s32)prop_work1(p) + 30 * prop_ticks();
    if (brightness <= 254) {
        prop_work1(p) = (u32)brightness;
        lamp_group(p, brightness);
        return;
    }
    lamp_group(p, 255);
    prop_work0(p) = prop_work1(p) = 0;
    prop_setMotionState(p, PROP_MOTION_FAR);
}
