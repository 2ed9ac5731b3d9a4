// The prop behaviours' view of the 160-byte Prop record: the fields every
// kind update and touch function reads and writes, under the names the
// behaviours use, and the few helpers they share (ticks, the first player's
// character, the neighbouring prop, angle wrapping, positional sounds).
//
// Where each behaviour field lives in the record:
//   rotX/Y/Z     rotation[0..2] (0)     posX/Y/Z  position[0..2] (16)
//   lift         float in lift (24)     param     kindData0 (60)
//   contactFlags collision (79)         alpha     byte110
//   removed      byte143                soundHandle sound (116)
//   facing       half118                touch     second (120)
//   touchAnyone  kindByte (146)         loadFlags modelFlags (112)
//   work0/1/2    word124, floor[0], floor[1] (124, 128, 132: the loader
//                keeps a floor there only for props without behaviour)
//   spinX/Y/Z    floats in bytes92[0..11]
//   state        bytes92[13]            model     u16 in bytes92[14..15]
//   motionX/Y/Z  three s16 in word148 and word152 (148, 150, 152): zero at
//                load, so a prop that never moves carries no rider (138 and
//                140 hold 0xFFFF from the loader)
#pragma once

#include <cstring>

#include "game/characters/character.h"
#include "game/core/prop.h"
#include "port.h"

struct Character;

enum : u8 {
    // Motion state (bits 0-1 of state) shared by every mover.
    PROP_MOTION_MASK = 0x03,
    PROP_MOTION_REST = 0,     // closed, down, home
    PROP_MOTION_RETURN = 1,   // closing, going home
    PROP_MOTION_OUT = 2,      // opening, moving out
    PROP_MOTION_FAR = 3,      // open, at the far end
    PROP_STATE_OUT_BIT = 0x02,
    PROP_STATE_HOLD = 0x04,   // keeps a mover at its far end, or marks a variant
    PROP_STATE_VARIANT = 0x08,
    PROP_STATE_BUSY = 0x07,   // motion bits and hold: a touch starts a prop only with all clear
    // contactFlags bits.
    PROP_CONTACT_SHOWN = 0x01,
    PROP_CONTACT_STANDING = 0x04,   // a player character stands on it this frame
    PROP_CONTACT_TRANSLUCENT = 0x10,
    PROP_CONTACT_MODE_MASK = 0x60,
    PROP_CONTACT_NO_COLLISION = 0x20,
    PROP_CONTACT_TOUCHED = 0x80,
    PROP_LOAD_ALWAYS_UPDATE = 0x04,
};

enum : s32 {
    PROP_CLASS_PLAYER = 1,   // the player-controlled character class
    PROP_LANDED_HARD = 2,    // the brain's landing kind after a hard landing
    PROP_MODEL_OWN_SET = 0x8000,
};

static inline float& prop_rot(Prop* p, s32 axis) { return p->rotation[axis]; }
static inline u32& prop_param(Prop* p) { return p->kindData0; }
static inline s16 prop_paramHigh(const Prop* p) { return (s16)(p->kindData0 >> 16); }
static inline u8& prop_contactFlags(Prop* p) { return p->collision; }
static inline u8& prop_alpha(Prop* p) { return p->byte110; }
static inline u8& prop_removed(Prop* p) { return p->byte143; }
static inline u8& prop_state(Prop* p) { return p->bytes92[13]; }
static inline u32& prop_work0(Prop* p) { return p->word124; }
static inline u32& prop_work1(Prop* p) { return p->floor[0]; }
static inline u32& prop_work2(Prop* p) { return p->floor[1]; }
static inline s16* prop_motion(Prop* p) { return (s16*)&p->word148; }
static inline void prop_setMotion(Prop* p, s32 x, s32 y, s32 z) {
    s16* m = prop_motion(p);
    m[0] = (s16)x;
    m[1] = (s16)y;
    m[2] = (s16)z;
}
static inline float* prop_spin(Prop* p) { return (float*)&p->bytes92[0]; }

static inline float prop_lift(const Prop* p) {
    float v;
    memcpy(&v, &p->lift, sizeof v);
    return v;
}
static inline void prop_setLift(Prop* p, float v) { memcpy(&p->lift, &v, sizeof v); }
static inline float prop_workFloat(u32 word) {
    float v;
    memcpy(&v, &word, sizeof v);
    return v;
}
static inline u32 prop_floatWord(float v) {
    u32 w;
    memcpy(&w, &v, sizeof w);
    return w;
}
static inline u16 prop_model(const Prop* p) {
    u16 m;
    memcpy(&m, &p->bytes92[14], sizeof m);
    return m;
}
static inline void prop_setModel(Prop* p, u16 m) { memcpy(&p->bytes92[14], &m, sizeof m); }

static inline s32 prop_motionState(const Prop* p) { return p->bytes92[13] & PROP_MOTION_MASK; }
static inline void prop_setMotionState(Prop* p, s32 s) {
    p->bytes92[13] = (u8)((p->bytes92[13] & ~PROP_MOTION_MASK) | (s & PROP_MOTION_MASK));
}
static inline bool prop_held(const Prop* p) { return (p->bytes92[13] & PROP_STATE_HOLD) != 0; }
static inline bool prop_playerStands(const Prop* p) { return (p->collision & PROP_CONTACT_STANDING) != 0; }

// The prop `offset` places after p in the level's array, or null when that
// falls outside the array: behaviours that reach a neighbour do nothing then.
Prop* prop_neighbour(Prop* p, s32 offset);
// The prop at index n of the array, or null.
Prop* prop_atIndex(s32 n);
// The frame's tick count (video retraces since the previous frame).
s32 prop_ticks();
// Non-zero during the first frame after the level started.
bool prop_levelFirstFrame();
// The first player's character, or null.
Character* prop_firstPlayer();
// The character landed hard on its last landing.
bool prop_landedHard(const Character* ch);
// An angle wrapped into [0, 360).
float prop_wrap360(float a);
// A positional sound at the prop: flag 1 keeps a playing instance of the same
// sound, flag 4 plays once without keeping the handle; other sounds keep
// their handle in the prop; sound -1 stops the held one.
void prop_sound(Prop* p, s32 sound, s32 volume, s32 nearDistance, s32 farDistance, s32 flags);
// Stops the prop's held sound and clears the handle.
void prop_stopSound(Prop* p);
// A random number of the game's generator.
