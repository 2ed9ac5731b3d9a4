// The prop-kind table, the touch triggers, the empty behaviours and hooks,
// and the helpers the behaviours share.
#include "game/levels/prop_kinds.h"

#include "game/Effects/Bubbles/bubbles.h"
#include "game/Effects/PropSpin/prop_spin.h"
#include "game/characters/character_find.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/deform.h"
#include "game/levels/level_descriptor_load.h"
#include "game/levels/level_env.h"
#include "game/levels/level_link_state.h"
#include "game/levels/level_resets.h"
#include "game/levels/level_setup.h"
#include "game/levels/placement.h"
#include "game/levels/placement_spawn.h"
#include "game/levels/player_stats.h"
#include "game/levels/waypoint.h"
#include "game/characters/character_status.h"
#include "game/levels/glare.h"
#include "game/levels/level_state.h"
#include "game/core/math_vec.h"
#include "game/core/prop.h"
#include "gfx/gfx_dl.h"
#include "game/levels/level_callbacks.h"
#include "game/levels/prop_hooks.h"
#include "game/levels/prop_behaviours.h"
#include "game/levels/prop_fields.h"
#include "game/levels/prop_gadgets.h"
#include "game/levels/prop_texture_anim.h"
#include "game/levels/prop_vertex_anim.h"
#include "game/levels/prop_passes.h"
#include "game/sound/sound_effects.h"
#include "port/port_calltrace.h"

// Maps a prop's kind number to the routines that drive it and holds small services those routines
// share. A row's first routine is the update; the second, where present, is a touch function
// stored under another pointer type, which must be cast back to its (Prop*, Character*) form
// before it is called. Touch functions move nothing themselves: they set a motion state or a work
// word and leave the movement to the update. The helpers find props by array position, detect hard
// landings, wrap angles and track one sound per prop.
static PropRoutine prop_touchRoutine(void (*touch)(Prop*, Character*)) {
    // The row keeps the touch function in its second routine word.
    return reinterpret_cast<PropRoutine>(reinterpret_cast<void (*)()>(touch));
}

// The initialisers are positional: update routine, touch routine, a flag that only PROP_ANYONE
// sets to 1, and an empty remainder. A change to the order of the fields in PropKindEntry has to
// be matched in all four macros.
#define PROP_NONE {nullptr, nullptr, 0, {}}
#define PROP_UPDATE(f) {f, nullptr, 0, {}}
#define PROP_TOUCH(f, t) {f, prop_touchRoutine(t), 0, {}}
#define PROP_ANYONE(f) {f, nullptr, 1, {}}

// A kind is the position of its row, so inserting or removing a row in the middle would give every
// later kind the wrong behaviour. Empty rows such as 15 and 35 hold their places for that reason,
// and row 0 must stay empty because prop_kindRow falls back on it. Kind 18 sets the flag but has a
// null update, so a caller has to test the routine itself and cannot infer it from the flag.
const PropKindEntry PropKindTable[PROP_KIND_COUNT] = {
    PROP_NONE,                                                  // 0
    PROP_TOUCH(prop_updateSinkingPlate, prop_touchPlate),       // 1
    PROP_UPDATE(prop_updateSinkingPlate),                       // 2
    PROP_TOUCH(prop_updateSlidingDoor, prop_touchDoor),         // 3
    PROP_UPDATE(prop_updateSpinY),                              // 4
    PROP_TOUCH(prop_updateSeesaw, prop_touchSeesaw),            // 5
    PROP_UPDATE(prop_updateSinkPad),                            // 6
    PROP_UPDATE(prop_updateCrumblePlatform),                    // 7
    PROP_UPDATE(prop_updateGate),                               // 8
    PROP_UPDATE(prop_updateVertexLift),                         // 9
    PROP_UPDATE(prop_updateSlotAlpha),                          // 10
    PROP_UPDATE(prop_updateCharacterTexShift),                  // 11
    PROP_UPDATE(prop_updateFacingLift),                         // 12
    PROP_UPDATE(prop_updateChainLink),                          // 13
    PROP_UPDATE(prop_updateSway),                               // 14
    PROP_NONE,                                                  // 15
    PROP_UPDATE(prop_updateHealthPickup),                       // 16
    PROP_UPDATE(prop_updateLamp),                               // 17
    PROP_ANYONE(nullptr),                                       // 18
    PROP_UPDATE(prop_updateWaterSurface),                       // 19
    PROP_UPDATE(prop_updateLinkedTexSway),                      // 20
    PROP_UPDATE(prop_updateTexWobble),                          // 21
    PROP_UPDATE(prop_emptyUpdate),                              // 22
    PROP_UPDATE(prop_updateBounceX),                            // 23
    PROP_UPDATE(prop_spinAndSwap),                              // 24
    PROP_UPDATE(prop_updateScrollAnimated),                     // 25
    PROP_UPDATE(prop_updateTileFromHeight),                     // 26
    PROP_UPDATE(prop_updateAmbientWheel),                       // 27
    PROP_UPDATE(prop_updateStepPlatform),                       // 28
    PROP_UPDATE(prop_updateSlidingSounder),                     // 29
    PROP_UPDATE(prop_updateGearA),                              // 30
    PROP_UPDATE(prop_updateGearB),                              // 31
    PROP_UPDATE(prop_updateGearScroll),                         // 32
    PROP_UPDATE(prop_bobLift),                                  // 33
    PROP_UPDATE(prop_updateShakingBush),                        // 34
    PROP_NONE,                                                  // 35
    PROP_UPDATE(prop_updateBuoy),                               // 36
    PROP_UPDATE(prop_updateShutter),                            // 37
    PROP_UPDATE(prop_updateLevelLift),                          // 38
    PROP_UPDATE(prop_updateFlap),                               // 39
    PROP_UPDATE(prop_updateCollectible),                        // 40
    PROP_UPDATE(prop_updateBobAnimated),                        // 41
    PROP_UPDATE(prop_updateSpringX),                            // 42
    PROP_TOUCH(prop_updateStompMover, prop_touchHardLanding),   // 43
    PROP_UPDATE(prop_updateLeaningPost),                        // 44
    PROP_UPDATE(prop_updateSweep),                              // 45
    PROP_UPDATE(prop_updateClock),                              // 46
    PROP_UPDATE(prop_updatePendulum),                           // 47
    PROP_UPDATE(prop_floatUpdate),                              // 48
    PROP_UPDATE(prop_updateTriggerPair),                        // 49
    PROP_UPDATE(prop_updateCrank),                              // 50
    PROP_UPDATE(prop_updateFloater),                            // 51
    PROP_UPDATE(prop_updateGauge),                              // 52
    PROP_UPDATE(prop_startTexScroll),                           // 53
    PROP_TOUCH(prop_updateHeldSwingDoor, prop_touchDoor),       // 54
    PROP_UPDATE(prop_emptyUpdate),                              // 55
    PROP_UPDATE(prop_updateGlide),                              // 56
    PROP_UPDATE(prop_updateSpinX),                              // 57
    PROP_ANYONE(deformCurve_applyToProp),                       // 58
    PROP_UPDATE(prop_updateBobTilt),                            // 59
    PROP_UPDATE(prop_updateKind60),                             // 60
    PROP_UPDATE(prop_updateAttachToProp),                       // 61
    PROP_UPDATE(prop_updateTexRotate),                          // 62
    PROP_UPDATE(prop_updateTimedFade),                          // 63
    PROP_UPDATE(prop_updateSplitDoor),                          // 64
    PROP_TOUCH(prop_updateRiser, prop_touchRiser),              // 65
    PROP_UPDATE(prop_updateLauncher),                           // 66
    PROP_UPDATE(prop_updateVerticalMover),                      // 67
    PROP_UPDATE(prop_updateHorizontalMover),                    // 68
    PROP_UPDATE(prop_updateOpener),                             // 69
    PROP_UPDATE(prop_updateAxisSlider),                         // 70
    PROP_UPDATE(prop_emptyUpdate),                              // 71
    PROP_TOUCH(prop_updatePressurePlate, prop_touchPlate),      // 72
    PROP_UPDATE(prop_updateSpinZ),                              // 73
    PROP_UPDATE(prop_moveToTarget),                             // 74
    PROP_UPDATE(prop_updateSpinRamp),                           // 75
    PROP_UPDATE(prop_updateMorph),                              // 76
    PROP_UPDATE(prop_updateSpringZ),                            // 77
    PROP_UPDATE(prop_updateTippingPlatform),                    // 78
    PROP_UPDATE(prop_updateSpringY),                            // 79
    PROP_TOUCH(prop_updateSwingDoor, prop_touchDoor),           // 80
    PROP_TOUCH(prop_updateTrapdoor, prop_touchDoor),            // 81
    PROP_ANYONE(prop_updateJelly),                              // 82
    PROP_UPDATE(prop_updateFollowProp),                         // 83
    PROP_UPDATE(prop_updatePlayerDepthToggle),                  // 84
    PROP_UPDATE(prop_updateDistanceFade),                       // 85
    PROP_UPDATE(prop_updateFollowCharacter),                    // 86
};

// prop_kindRow reads through this pointer but checks the kind against PROP_KIND_COUNT, so any
// other table put here needs at least that many rows, with an empty row 0.
const PropKindEntry* level_propKindTable = PropKindTable;

// Kind words past the table (87 up to 65534) would read past it: they get
// the empty row, a prop without behaviour.
const PropKindEntry* prop_kindRow(u32 kind) { return &level_propKindTable[kind < PROP_KIND_COUNT ? kind : 0]; }

// ---- Touch triggers: each only starts its prop's motion ----

static bool prop_atRest(Prop* p) { return (prop_state(p) & PROP_STATE_BUSY) == 0; }

void prop_touchDoor(Prop* p, Character* ch) {
    // The rest test makes repeated contact harmless: while a busy bit is set, further touches do
    // not restart the motion. Kinds 3, 54, 80 and 81 share this trigger, so a change here reaches
    // all four.
    if (ch->classId == PROP_CLASS_PLAYER && ch->ownerSlotPlus1 == 0 && prop_atRest(p))
        prop_setMotionState(p, PROP_MOTION_OUT);
}

void prop_touchPlate(Prop* p, Character* ch) {
    // Contact alone is not enough, since touching the side of a plate must not press it;
    // prop_playerStands has to confirm that the plate is stood on.
    if (ch->classId != PROP_CLASS_PLAYER || !prop_playerStands(p) || !prop_atRest(p)) return;
    // The low half of the parameter selects how the plate is pressed. With 0x10000 the low half is
    // 0 and standing is enough; with 0x10001 the player must also have landed hard. The high half
    // plays no part in this choice.
    if ((prop_param(p) & 0xFFFF) == 0 || prop_landedHard(ch)) prop_setMotionState(p, PROP_MOTION_OUT);
}

void prop_touchHardLanding(Prop* p, Character* ch) {
    // Unlike the plate trigger, this one demands a hard landing whatever the parameter holds. It
    // does not test the class of the character: the standing test looks at the prop, and the
    // landing test looks at the character passed in.
    if (prop_playerStands(p) && prop_atRest(p) && prop_landedHard(ch)) prop_setMotionState(p, PROP_MOTION_OUT);
}

void prop_touchRiser(Prop* p, Character*) {
    // Only the step from 0 to 1 is made here, so a touch during a later stage cannot set the riser
    // back. The character is ignored, so whoever is passed in can start it.
    if (prop_work1(p) == 0) prop_work1(p) = 1;
}

// ---- Empty behaviours and hooks ----

void prop_emptyUpdate(Prop*) {}
void prop_noop(Prop*) {}
s32 prop_frameHook(s32 value) { return value; }
// Returning the same pointer means no command is added, and the caller goes on writing at the same
// place in the display list.
DisplayListCommand* prop_drawHookA(DisplayListCommand* gfx) { return gfx; }
DisplayListCommand* prop_drawHookB(DisplayListCommand* gfx) { return gfx; }
void propBehaviour_parityHook() {}
// The behaviours' level word is the door group list.
void propBehaviour_resetWord() { prop_resetDoorGroups(); }

// ---- Shared helpers ----

Prop* prop_atIndex(s32 n) { return prop_array != nullptr && n >= 0 && n < prop_count ? &prop_array[n] : nullptr; }

Prop* prop_neighbour(Prop* p, s32 offset) {
    // The pointer must lie inside the array before it is turned into an index, because subtracting
    // pointers is only defined within one array. A prop held elsewhere therefore has no neighbours
    // and yields null.
    if (prop_array == nullptr || p < prop_array || p >= prop_array + prop_count) return nullptr;
    // The offset may be negative, and prop_atIndex rejects a result outside the array. For the
    // prop at index 3, offset -1 gives index 2, while offset -4 gives -1 and so null. Callers must
    // be ready for null at either end of the array.
    return prop_atIndex((s32)(p - prop_array) + offset);
}

s32 prop_ticks() { return (s32)game_frameTicks; }
// Any nonzero phase counts, so this holds for as long as the phase stays set.
bool prop_levelFirstFrame() { return game_levelEntryPhase != 0; }
Character* prop_firstPlayer() { return character_findByPlayer(0); }
bool prop_landedHard(const Character* ch) {
    // A missing character or behaviour record counts as no hard landing, so callers may pass the
    // result of a failed lookup without testing it first.
    return ch != nullptr && ch->brain != nullptr && ch->brain->landingKind == PROP_LANDED_HARD;
}

// At most one turn is added and one taken away, so the input must lie from -360 up to but not
// including 720 for the result to fall in 0 to 360, with 360 itself excluded. For example, -30
// becomes 330 and 370 becomes 10.
float prop_wrap360(float a) {
    if (a < 0.0f) a += 360.0f;
    // This is a second test and not an else, because a tiny negative angle plus 360 can round to
    // exactly 360.0 in a float; it then becomes 0 here.
    if (a >= 360.0f) a -= 360.0f;
    return a;
}


void prop_stopSound(Prop* p) {
    if (p->sound != 0) sound_stop(p->sound);
    // Handle 0 means that no sound is tracked. Clearing it keeps a later call from stopping a
    // sound this prop no longer owns.
    p->sound = 0;
}

// Plays straight at the prop's position (not through the passes' managed
// request, which has no near distance) so that each caller's near and far
// distances hold.
void prop_sound(Prop* p, s32 sound, s32 volume, s32 nearDistance, s32 farDistance, s32 flags) {
    // A sound number of -1 is a request for silence, and it is honoured before the flags are
    // looked at.
    if (sound == -1) {
        prop_stopSound(p);
        return;
    }
    const s16* at = p->position;
    // With flag 4 the sound is played and forgotten. Its handle is not stored, so it leaves the
    // tracked sound running and prop_stopSound cannot end it. This test comes first, so flag 4
    // wins when flag 1 is set as well.
    if (flags & 4) {
        sound_playAt(sound, volume, 0, 0, 0, at[0], at[1], at[2], nearDistance, farDistance);
        return;
    }
    // Flag 1 lets an update ask for the same sound every frame without restarting it. The early
    // return also means that a new volume or new distances have no effect while that sound plays.
    // A different sound number, or a sound that has ended, falls through and starts afresh.
    if ((flags & 1) && p->sound != 0 && sound_isPlaying(p->sound) && sound_getId(p->sound) == sound) return;
    // The old sound is stopped before its handle is overwritten; otherwise it could play on with
    // nothing left to stop it by. Without flag 1 this restarts even the same sound.
    prop_stopSound(p);
    p->sound = (u16)sound_playAt(sound, volume, 0, 0, 0, at[0], at[1], at[2], nearDistance, farDistance);
}

// This pointer and the next start out null, so they have to be set before anything reads through
// them.
const PropModelDefaults* level_propModelDefaults = nullptr;
const s16* const* level_texturePreloadLists = nullptr;
