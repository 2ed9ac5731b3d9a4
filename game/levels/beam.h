// Beams: effect sprites of class 6, a ray between two points of the level
// that hurts whoever crosses it. Scripts, cutscenes and zones switch beams on
// and off and fire them by id with message 58; characters moving through a
// beam's zone ask armed beams to test them with message 32.
#pragma once

#include <cstddef>

#include "game/Effects/fxsprite.h"
#include "port.h"

struct Character;
struct Placement;

enum : s32 {
    BEAM_CLASS = 6,
    BEAM_OWNED = 9,
    BEAM_MSG_TEST = 32,
    BEAM_MSG_SWITCH = 58,
    BEAM_SWITCH_OFF = 0,
    BEAM_SWITCH_ON = 1,
    BEAM_SWITCH_FIRE = 2,
    BEAM_BIG_KIND = 187,       // kinds from here on count with a fixed radius
};

enum : u8 {
    BEAM_ANIMATING = 0x01,
    BEAM_ON = 0x02,
    BEAM_DISABLED = 0x04,
    BEAM_ARMED = 0x10,
};

#define BEAM_BIG_RADIUS 50.0f

// The class's data in the sprite's extra bytes.
struct BeamData {
    Vec3f a, b;                     // 0: the two ends
    u32 id;                         // 24: compared with the messages' id
    u8 state;                       // 28: BEAM_*
    u8 pad29;
    u16 sound;                      // 30
    u16 timers[2];                  // 32: the animation's timers
    ObjectHeader* owned[BEAM_OWNED];  // 36: end caps, light, sprites killed with it
};
static_assert(sizeof(void*) == 4);
static_assert(offsetof(BeamData, id) == 24);
static_assert(offsetof(BeamData, state) == 28);
static_assert(offsetof(BeamData, owned) == 36);
static_assert(sizeof(BeamData) == 72);

// The data of message 58 and of message 32.
struct BeamSwitch {
    u32 id;
    s32 state;
};
struct BeamTest {
    Character* character;
    u32 id;
};

BeamData* beam_data(FxSprite* s);
// Bit 1 of the beam's state; a glare at a beam's end asks its beam (kept in
// its first handler parameter).
s32 objClass6_isOn(FxSprite* s);
void objClass6_onMessage(ObjectHeader* sprite, void* data, s32 message);
s32 objClass6_hitsCharacter(Character* ch, FxSprite* beam);
void objClass6_fire(FxSprite* beam, Character* target);
void objClass6_destroy(ObjectHeader* sprite);
void objClass6_delete(ObjectHeader* sprite);
void object_sendMessage58(Placement* placement, s32 state);
void levelfx_sendMessage58(s32 state, s32 placement);
void objClass6_testInZone(Character* ch, s32 id);
float mode_angleToPoint(s32 a, s32 b);
// The beam's animation: while it animates its two timers run on by the
// frame ticks. Keeps the sprite.
s32 objClass6_animate(FxSprite* s);

// A kind-12 sub-kind-8 placement's beam.
void objClass6_fromPlacement(Placement* p);

// The options a placement gives a beam (value A's bits).
struct BeamOptions {
    u8 stateBits;  // BEAM_ANIMATING, BEAM_ON, BEAM_DISABLED and bit 3 as they start
    bool armed;    // tests the characters its zone sends (else the placement is disabled)
    bool light;    // a light at the middle
};
// The beam from a to b for the placement (its id), with the two bytes of the
// placement's value C; null when either end has no collision node below it
// or the sprite cannot be made.
FxSprite* objClass6_create(const Vec3f* a, const Vec3f* b, const BeamOptions* options, Placement* placement,
                           s32 byte1, s32 byte0);
// One end cap: a class-3 glare at the end, laid along the beam's direction,
// that asks the beam whether it is on.
FxSprite* objClass6_makeEnd(const Vec3f* at, const Vec3f* toward, s32 byte1, s32 byte0);
