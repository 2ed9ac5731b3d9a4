// Idle sequences of the player characters: a sequence is a list of steps,
// each an animation with its speed, hold ticks and music signals. The tick
// here counts the idle time, ends a sequence when its countdown runs out and
// follows the current step's music signals.
#pragma once

#include <cstddef>

#include "port.h"

struct Character;

enum : u8 {
    ANIMSEQ_MUSIC_FLAG = 0x01,    // the character's music flag bit 0
    ANIMSEQ_MUSIC_SIGNAL = 0x02,  // music signal 1
    ANIMSEQ_MUSIC_SONG = 0x04,    // the idle song plays
    ANIMSEQ_KEEP_SOUND = 0x08,    // clearing it stops the character's first-channel sound
    ANIMSEQ_MUSIC_LOCK = 0x10,    // the animation's position follows the song
};

enum : s32 {
    ANIMSEQ_HISTORY = 5,
    ANIMSEQ_IDLE_SONG_FIRST = 21,
    ANIMSEQ_IDLE_SONG_LAST = 23,
    ANIMSEQ_END_MESSAGE = 13,  // sent with {character, id byte} when a sequence's countdown runs out
};

// One step record of the game's sequence data.
struct AnimSeqStep {
    u16 animation;  // 0
    u8 byte2;       // 2
    u8 speed;       // 3: frames per tick for the animation start
    u8 holdTicks;   // 4: before the next step
    u8 byte5;       // 5
    u8 flags;       // 6: ANIMSEQ_*
    u8 byte7;       // 7
};
static_assert(sizeof(AnimSeqStep) == 8);
static_assert(offsetof(AnimSeqStep, flags) == 6);

// The game's sequence data: per sequence id a list of step-record indexes
// ended by 0, and the step records. Null while no sequence data is present.
struct AnimSeqData {
    const u8* const* lists;
    u32 listCount;
    const AnimSeqStep* steps;
    u32 stepCount;
};
extern AnimSeqData animSeq_data;

// The idle-sequence values of a player character's slot that its behaviour
// record has no room for (the step itself is the service bytes' idle step).
struct AnimSeqState {
    u8 sequence;        // 0: the current sequence id, 0 none
    u8 previousFlags;   // 1: the flags of the step the music last followed
    u8 holdTicks;       // 2: before the next step
    u8 counter;         // 3: a countdown byte lowered once a tick
    u8 history[ANIMSEQ_HISTORY];  // 4: the last sequence ids, newest first
    u8 started;         // 9: sequences started
    u8 musicFlags;      // 10: bit 0 set while a step asks for it
    u8 pad;
    u16 endCountdown;   // 12: ends the sequence when it runs out
    u16 pad14;
};
static_assert(sizeof(AnimSeqState) == 16);
static_assert(offsetof(AnimSeqState, endCountdown) == 12);

extern AnimSeqState animSeq_states[25];
// The idle song last started (0 before the first).
extern u8 animSeq_idleSong;

// The state of a character's slot, null outside slots 0..24.
AnimSeqState* animSeq_stateOf(const Character* ch);
// The record of the character's current step, null when no step is current.
const AnimSeqStep* animSeq_currentStep(const Character* ch);
// Level load: every slot's sequence state (the hold ticks among it) is cleared:
// the start data's clearing of the animation-sequence hold.
void animSeq_resetAll();

// Per frame, player characters only.
void animSeq_tick(Character* ch);
void animSeq_updateMusicSync(Character* ch);
void animSeq_broadcastEnd(Character* ch);

// Advances the current character's animation sequence: nothing in a running
// cutscene, in mode 4 or outside the player slots; otherwise the playing flag
// (the brain's seqMode) is set, and, unless the animation status bit 0x20 or
// a death holds it back, a remaining hold tick is spent (the idle time
// cleared), or a character with no health starts its death (kind 0);
// otherwise the next step is chosen and played (animSeq_pickAnimation).
void animSeq_startCurrent();
// The current character's next sequence step or new sequence and its
// animation (left out: the step lists, the step records, the rules that
// offer sequence ids and the animations of the states without sequences
// are not present).
void animSeq_pickAnimation();
