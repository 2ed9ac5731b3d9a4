// Idle sequences: the per-frame tick of a player character's sequence (idle
// time, the countdown that ends it) and the music signals of its steps.
#include "game/levels/anim_sequence.h"

#include <cstring>

#include "game/characters/character.h"
#include "game/characters/character_death.h"
#include "game/characters/character_services.h"
#include "game/core/object.h"
#include "game/core/timed_task.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/Effects/ColourFrameBuffer/colourfb.h"
#include "game/objects/burst_model.h"
#include "game/objects/fxpresets.h"
#include "game/objects/jointfx.h"
#include "game/objects/spritespray.h"
#include "game/objects/screenimg.h"
#include "game/objects/viewfx.h"
#include "game/objects/curvefx.h"
#include "game/Effects/CutsceneFx/cutscenefx.h"
#include "game/objects/chartasks.h"
#include "game/Effects/Gunfire/spritefx_callbacks.h"
#include "game/sound/music.h"
#include "game/sound/sound_character.h"
#include "port_ram.h"

// Keeps the sequence state of character slots 0 to 24 and turns the flags of the current step into
// music calls. animSeq_startCurrent sets seqMode to 1, and while it stays so animSeq_tick adds up
// the idle time; with another value, or in a running cutscene, the tick clears sequence, step and
// idle time together. The music comes last in the tick, so a sequence cleared there releases its
// music in the same pass. The sequence id sits in animSeq_states but the step in the character's
// service bytes, so the two must be reset as a pair.
enum : u8 {
    NOT_A_PLAYER = 255,
    SEQUENCE_ACTIVE = 1,
    KIND_MODE_SCRIPTED = 4,          // the mode byte's state that keeps its own animation
    ANIM_STATUS_NO_SEQUENCE = 0x20,  // the animation status bit that holds the sequence back
};
enum : s32 { DEATH_KIND_ORDINARY = 0 };
enum : u32 { IDLE_TIME_MAX = 0xFFFF };

GAME_BSS2 AnimSeqData animSeq_data;
GAME_BSS2 AnimSeqState animSeq_states[25];
GAME_BSS2 u8 animSeq_idleSong;

AnimSeqState* animSeq_stateOf(const Character* ch) {
    if (ch == nullptr) return nullptr;
    const s32 slot = character_slotOf(ch);
    return slot >= 0 && slot < 25 ? &animSeq_states[slot] : nullptr;
}

const AnimSeqStep* animSeq_currentStep(const Character* ch) {
    const AnimSeqState* s = animSeq_stateOf(ch);
    const CharacterServiceBytes* b = character_serviceBytes(ch);
    const AnimSeqData& d = animSeq_data;
    if (s == nullptr || b == nullptr || s->sequence == 0 || d.lists == nullptr || d.steps == nullptr) return nullptr;
    if (s->sequence >= d.listCount || d.lists[s->sequence] == nullptr) return nullptr;
    // The step is an index into a list ended by 0: no step past the end.
    const u8* list = d.lists[s->sequence];
    // The list has no stored length, so it is walked: with 5, 9, 0 an idleStep of 1 gives record
    // 9, 2 reads the closing 0, and 3 stops in this loop before list[3] is read.
    for (u32 i = 0; i < b->idleStep; i++)
        if (list[i] == 0) return nullptr;
    const u8 record = list[b->idleStep];
    if (record == 0 || record >= d.stepCount) return nullptr;
    return &d.steps[record];
}

void animSeq_resetAll() {
    // previousFlags goes to 0 as well, so the first step after a reset counts all its flags as
    // newly set.
    memset(animSeq_states, 0, sizeof animSeq_states);
    animSeq_idleSong = 0;
}

void animSeq_broadcastEnd(Character* ch) {
    ObjectAboutData about = {ch, ch->id};
    jointfx_broadcast(&about, ANIMSEQ_END_MESSAGE);
    task_broadcast(&about, ANIMSEQ_END_MESSAGE);
}

void animSeq_tick(Character* ch) {
    if (ch == nullptr || ch->brain == nullptr || ch->playerNumber == NOT_A_PLAYER) return;
    AnimSeqState* s = animSeq_stateOf(ch);
    if (s == nullptr) return;
    CharacterBrain* brain = ch->brain;
    // Lowered by one a call, while endCountdown below goes down by the frame's ticks.
    if (s->counter != 0) s->counter--;
    if (brain->seqMode == SEQUENCE_ACTIVE && cutscene_running != 1) {
        // seqTime is signed but holds an unsigned count: the cast reads -32768 back as 32768,
        // where sign extension would give a huge value and jump to the limit.
        const u32 idle = (u16)brain->seqTime + game_frameTicks;
        brain->seqTime = (s16)(idle > IDLE_TIME_MAX ? IDLE_TIME_MAX : idle);
    } else {
        brain->seqTime = 0;
        s->sequence = 0;
        if (CharacterServiceBytes* b = character_serviceBytes(ch)) b->idleStep = 0;
        brain->seqMode = 0;
    }
    if (s->endCountdown != 0) {
        // Comparing first keeps the unsigned value from wrapping: 3 with 2 ticks a frame leaves 1,
        // then ends at 0 and sends the message once, since 0 also means not counting.
        if (s->endCountdown > game_frameTicks) {
            s->endCountdown = (u16)(s->endCountdown - game_frameTicks);
        } else {
            s->endCountdown = 0;
            animSeq_broadcastEnd(ch);
        }
    }
    animSeq_updateMusicSync(ch);
}

void animSeq_updateMusicSync(Character* ch) {
    AnimSeqState* s = animSeq_stateOf(ch);
    if (s == nullptr) return;
    const AnimSeqStep* step = animSeq_currentStep(ch);
    const u8 f = step != nullptr ? step->flags : 0, p = s->previousFlags;
    if (f == p) return;
    // Changes act, not states: going from 0x05 to 0x06 sets 0x02 and clears 0x01, while 0x04 is in
    // both, so the song plays on.
    const u8 set = f & ~p, cleared = p & ~f;
    if (set & ANIMSEQ_MUSIC_FLAG) s->musicFlags |= ANIMSEQ_MUSIC_FLAG;
    if (cleared & ANIMSEQ_MUSIC_FLAG) s->musicFlags &= (u8)~ANIMSEQ_MUSIC_FLAG;
    if (set & ANIMSEQ_MUSIC_SIGNAL) music_signal(1, 0);
    if (cleared & ANIMSEQ_MUSIC_SIGNAL) music_clearSignal(1);
    if (set & ANIMSEQ_MUSIC_SONG) {
        // The idle songs take turns: 21, 22, 23, then 21 again.
        const u8 song = animSeq_idleSong;
        animSeq_idleSong = song < ANIMSEQ_IDLE_SONG_FIRST || song >= ANIMSEQ_IDLE_SONG_LAST ? ANIMSEQ_IDLE_SONG_FIRST
                                                                                             : (u8)(song + 1);
        music_play(animSeq_idleSong, 0, 0);
    }
    if ((cleared & ANIMSEQ_MUSIC_SONG) && animSeq_idleSong != 0) music_stop(animSeq_idleSong, 0);
    if (cleared & ANIMSEQ_KEEP_SOUND) sound_stopCharacterSound(ch);
    s->previousFlags = f;
}

void animSeq_startCurrent() {
    Character* ch = character_current;
    if (ch == nullptr || cutscene_running == 1 || ch->kindMode == KIND_MODE_SCRIPTED) return;
    const s32 slot = character_slotOf(ch);
    CharacterBrain* brain = ch->brain;
    AnimSeqState* s = animSeq_stateOf(ch);
    if (slot < 0 || slot >= playerCount || brain == nullptr || s == nullptr) return;
    // Set before the checks that hold the sequence back, so the tick does not clear the sequence
    // of a character that is waiting or in a death state.
    brain->seqMode = SEQUENCE_ACTIVE;
    if ((ch->animStatus & ANIM_STATUS_NO_SEQUENCE) || brain->deathState != 0) return;
    // Spent one a call: 3 makes three calls return here, and the fourth goes on to the health
    // check.
    if (s->holdTicks != 0) {
        brain->seqTime = 0;
        s->holdTicks--;
        return;
    }
    if (ch->health == 0) {
        character_kill(ch, DEATH_KIND_ORDINARY);
        return;
    }
    // The next step, a new sequence and the animation to play all come from
    // the sequence data and the choice rules.
    animSeq_pickAnimation();
}

void animSeq_pickAnimation() { port_left_out("animSeq_pickAnimation"); }
