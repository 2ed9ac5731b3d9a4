// Values of a character that only the animation-event actions, missiles,
// impact reactions and script settings set and read, kept beside the
// character record (one per slot) and cleared with it.
#pragma once

#include <cstddef>

#include "game/characters/character.h"
#include "port.h"

struct CharacterEventFields {
    float eventValue;     // 0: set by an animation event
    float holdMotion[3];  // 4: vertical speed, gravity and forward speed given to a released character
    float fullScale;      // 16: the full scale a scaling character grows to
    u16 variantKind;      // 20: the missile kind of a missile; event variants
    u16 variantTimer;     // 22
    u8 variantData[8];    // 24: pairs by index
    u8 variantMode;       // 32
    u8 faceIdle;          // 33
    u8 groundMode;        // 34
    s8 eventCounter;      // 35: lowered by the frame ticks while an event holds
    u8 landingState;      // 36
    u8 formOption;        // 37
    u8 mouthMode;         // 38: lip sync
    u8 mouthValue;        // 39
    u8 animFlags;         // 40: bit 0x4 set when an event stops the event run from its start
    u8 poseCounter;       // 41
    u8 childTag;          // 42: matched by event 29
    u8 releaseFlag;       // 43: set when a held character is released
    u8 hitScriptId;       // 44: the script an attacker takes on when it hits this character
    u8 missileMark;       // 45: 11 for a missile
    u8 attackMode;        // 46
    u8 hitFlags2;         // 47
    u8 homingSlot;        // 48: the slot a missile homes on (255 none)
    u8 missileFlags;      // 49
    s16 classParamWord;   // 50
    u16 missileSerial;    // 52: the missile's number in firing order
    u8 classParamByte;    // 54
    u8 leanParam;         // 55
    u32 groundParamWord;  // 56
};
static_assert(sizeof(CharacterEventFields) == 60);
static_assert(offsetof(CharacterEventFields, classParamByte) == 54);
static_assert(offsetof(CharacterEventFields, groundParamWord) == 56);
static_assert(offsetof(CharacterEventFields, variantKind) == 20);
static_assert(offsetof(CharacterEventFields, animFlags) == 40);

extern CharacterEventFields character_eventFields[CHARACTER_SLOTS];

// The event fields of a character (of slot 0 for a record outside the table).
CharacterEventFields* character_events(const Character* ch);
void character_clearEventFields(const Character* ch);
