// Classes 19 and 20: a spinning bomb that bursts on landing. Class 20 trails
// smoke (or a pose trail) every update; both start with a spray, a ring of
// scatter pieces and a whistle, spin as they fly and burst on the ground,
// when hit or when out of health.
#include <cmath>

#include "game/Effects/CharacterRibbon/charribbon.h"
#include "game/Effects/FxUtil/fxutil.h"
#include "game/particles/particle_presets.h"
#include "game/objects/burst_model.h"
#include "game/objects/fxpresets.h"
#include "game/objects/spritefx.h"
#include "game/objects/spritespray.h"
#include "game/objects/weapons/projectile_launch.h"
#include "game/objects/weapons/weapon_fire.h"
#include "game/objects/fxcallbacks.h"
#include "game/Effects/GroundSlam/groundslam.h"
#include "game/Effects/TwinBarrel/twinbarrel.h"
#include "game/Effects/JointBand/jointband.h"
#include "game/Effects/Scatter/scatter.h"
#include "game/Effects/ParticleSystem/psys.h"
#include "game/Effects/LevelHooks/levelhooks.h"
#include "game/Effects/Gunfire/spritefx_callbacks.h"
#include "game/objects/burst_family.h"
#include "game/objects/weapons/explosion.h"
#include "game/levels/eye_effects.h"
#include "game/Effects/PuffStream/puffstream.h"
#include "game/characters/character_classes.h"
#include "game/characters/character_effect_presets.h"
#include "game/characters/character_motion.h"
#include "game/characters/character_slots.h"
#include "game/Effects/ClassHooks/classhooks.h"
#include "game/characters/character_death.h"
#include "game/core/object.h"
#include "game/levels/pose_trail.h"
#include "game/particles/charfx.h"
#include "port.h"
#include "game/particles/lighting.h"
#include "game/sound/sound_character.h"

// Drives one character as a spinning bomb from its first update until it bursts. A per-class
// counter held in the character separates the first update, which arms the attack and sets the
// spin, from later ones, which only move, turn and count. Every update ends with the burst test,
// and a burst frees the character, so nothing may use it afterwards. bombSmoke emits the puffs for
// both the start and the flight.
enum : s32 {
    BOMB_TRAIL_COUNTER = 100,
    BOMB_TRAIL_SPACING = 0,  // the trail's spacing is not part of the bomb's data
    BOMB_SPRAY_IMAGE = 47,
    BOMB_SOUND_FALL = 146,
    BOMB_SOUND_BURST = 147,
    BOMB_SOUND_WHISTLE = 425,
    BOMB_PRESET = 6,
    BOMB_ARMED_UPDATES = 10,
    BOMB_LANDING_UPDATES = 21,
    BOMB_UPDATES_MAX = 255,
};
enum : u32 { BOMB_FLAGS = 0x1008000, BOMB_FLAG_FRESH = 0x8000 };

// kindValue picks the look: 0 makes sprites from 30 above the position, any other value adds a
// pose trail and leaves the speed and count arguments unused.
static void bombSmoke(Character* ch, s32 riseSpeed, s32 riseSpread, s32 outSpeed, s32 outSpread, s32 perFrame) {
    if (character_kindValue(ch) == 0)
        spritespray_create(BOMB_SPRAY_IMAGE, 1, (s32)ch->posX, (s32)ch->posY + 30, (s32)ch->posZ, riseSpeed,
                           riseSpread, outSpeed, outSpread, 0xC00, 0xC00, perFrame, 1, 0, 255, 0);
    else
        poseTrail_add(ch, BOMB_TRAIL_COUNTER, BOMB_TRAIL_SPACING);
}

void character_updateClass19(Character* ch) {
    if (ch->classId == 20) bombSmoke(ch, 2000, 1000, 400, 200, 1);
    // A reference into the character, so setting it to 1 below lasts and the fall sound plays
    // once.
    u8& fallSoundDone = character_fallSoundDone(ch);
    // The height window grows with the fall speed: at velY -30 the sound starts between 20 and 600
    // above the ground, at -1 or slower the window is empty.
    if (ch->velY < 0.0f && ch->heightAboveGround > 20.0f && ch->heightAboveGround < 20.0f * -ch->velY &&
        !fallSoundDone) {
        fallSoundDone = 1;
        sound_playAtCharacter(BOMB_SOUND_FALL, ch, 32000, 200, 2500);
    }
    u8& updates = character_classCounter2(ch);
    if (updates == 0) {
        ch->rollRate = 70.0f;
        if (character_kindValue(ch) == 0) {
            bombSmoke(ch, 2200, 1280, 800, 700, 20);
            fx_scatterBurst(ch->posX, ch->posY + 30.0f, ch->posZ, 255);
            character_spawnEffectPreset(ch, BOMB_PRESET, nullptr);
        } else {
            poseTrail_add(ch, BOMB_TRAIL_COUNTER, BOMB_TRAIL_SPACING);
        }
        sound_playOnCharacter2(BOMB_SOUND_WHISTLE, ch, 0x7FFF, 1000, 2000);
        ch->attack = 1;
        ch->flagsB |= BOMB_FLAGS;
        ch->attackTimer = 500.0f;
    }
    ch->guardTimer = 255;
    // The count stops at its top: wrapping to 0 would start the bomb again.
    if (updates < BOMB_UPDATES_MAX) updates++;
    // The counter was raised just above, so the fresh bit goes from the 11th update on; the other
    // bit of BOMB_FLAGS stays.
    if (updates > BOMB_ARMED_UPDATES) ch->flagsB &= ~BOMB_FLAG_FRESH;
    character_setHeadingDegrees(ch);
    character_updatePose(ch);
    ch->pitch += ch->rollRate;
    // Each update keeps 96 percent of the spin: 70, 67.2, 64.5 and so on.
    ch->rollRate *= 0.96f;
    const bool landed = ch->heightAboveGround == 0.0f;
    // Ground contact counts only from the 21st update, but a hit or zero health bursts the bomb
    // even on the first.
    if ((landed && updates >= BOMB_LANDING_UPDATES && ch->drawOffsetY == 0) || ch->hitCooldown != 0 ||
        ch->health == 0) {
        fx_spawnBlastEffect(ch);
        sound_playAtCharacter(BOMB_SOUND_BURST, ch, 32000, 200, 2500);
        charfx_stopAll(ch);
        object_sendAboutToAll(ch, 0);
        // Freed last, because the effect, the sound and the calls above still need the character.
        character_free(ch, 1);
    }
}
