// Script opcodes that make the current character heard and seen: sound
// words on its two channels, one-shot sounds and speech, expressions, fades
// and tints, part visibility, the screen flash and the flame and ground
// effects. None of them waits.
#include "game/Effects/CharacterFlameThrower/characterflamethrower.h"
#include "game/characters/character.h"
#include "game/characters/character_face.h"
#include "game/characters/character_fade.h"
#include "game/characters/animation.h"
#include "game/characters/character_sounds.h"
#include "game/characters/character_spawn.h"
#include "game/characters/character_status.h"
#include "game/characters/character_tint.h"
#include "game/collision/collision_ground.h"
#include "game/Effects/FlatEffect/flatfx.h"
#include "port.h"
#include "game/Effects/Ambient/ambient.h"
#include "game/objects/burst_family.h"
#include "game/objects/spritefx.h"
#include "game/objects/splat_events.h"
#include "game/player/action.h"
#include "game/player/camera_quake.h"
#include "game/player/script.h"
#include "game/objects/wedgeburst.h"
#include "game/particles/charfx.h"
#include "game/player/script_ops.h"
#include "game/sound/music.h"
#include "game/sound/sound_character.h"
#include "game/sound/speech.h"
#include "port/port_calltrace.h"

enum : s32 {
    SPEECH_VOLUME = 24000,
    SPEECH_NEAR = 500,
    SPEECH_FAR = 2500,
    EXPRESSION_UNTIL_CHANGED = 0xFFFF,
    FADE_MODE_IN = 1,
    FADE_MODE_OUT = 2,
    PART_ALWAYS_SHOWN = 1,
    POSITIONAL_VOLUME = 32000,
    POSITIONAL_PITCH = -100,
    SOUND_AT_VOLUME_STEP = 128,
    STATUS_UNTIMED = -1,
    GROUND_EFFECT_FLAME_STOP = 0,
    GROUND_EFFECT_PARTICLES = 1,
};
static const float GROUND_PARTICLES_Y = -390.0f;
static const float CROSS_QUADS_RISE = 100.0f;
static const float CROSS_QUADS_SCALE = 0.45f;

static u32 script_abcd() {
    return (u32)script_operands[0] << 24 | (u32)script_operands[1] << 16 | (u32)script_operands[2] << 8 |
           script_operands[3];
}
static s32 script_ab() { return script_operands[0] << 8 | script_operands[1]; }

// ---- Sound words on the two channels

// The operands as a sound word, resolved through the character's sound row
// and played on the channel when it resolves.
static void script_soundWord(s32 channel, s32 near, s32 far) {
    action_argument = script_abcd();
    s32 mode = channel == 0 ? SOUND_TEST_CHANNEL_A : SOUND_TEST_CHANNEL_B;
    if (character_resolveSoundId(character_current, &action_argument, mode) == 0) return;
    if (channel == 0) action_playChannelA(near, far);
    else action_playChannelB(near, far);
}

void op_soundB1800() { script_soundWord(1, 300, 1800); }
void op_soundB3000() { script_soundWord(1, 300, 3000); }
void op_soundA1800() { script_soundWord(0, 300, 1800); }
void op_soundA3000() { script_soundWord(0, 300, 3000); }
void op_soundB4000() { script_soundWord(1, 700, 4000); }
void op_soundA4000() { script_soundWord(0, 700, 4000); }
void op_soundB8000() { script_soundWord(1, 3000, 8000); }
void op_soundB1300() { script_soundWord(1, 190, 1300); }
void op_soundA1300() { script_soundWord(0, 190, 1300); }
void op_soundB800() { script_soundWord(1, 100, 800); }
void op_soundA800() { script_soundWord(0, 100, 800); }

// ---- Other sounds

// Sound cd, plus a random variant below a when a is not 0.
void op_soundOneShot() {
    u8 a = script_operands[0];
    s32 id = script_operands[2] << 8 | script_operands[3];
    if (a != 0) id = (u16)(id + (s32)(port_traced_random_bits() % a));
    character_playSoundOneShot(id, character_current);
}

void op_sound() { character_playSound(script_ab(), character_current); }

// Sound ab, plus a random variant below c when c is not 0.
void op_soundRandom() {
    u8 c = script_operands[2];
    s32 id = script_ab();
    if (c != 0) id = (u16)(id + (s32)(port_traced_random_bits() % c));
    character_playSound(id, character_current);
}

// Sound ab following the character, c its mode.
void op_soundPositional() {
    character_playSoundPositional(script_ab(), character_current, POSITIONAL_VOLUME, POSITIONAL_PITCH, SPEECH_NEAR,
                                  SPEECH_FAR, script_operands[2]);
}

// Sound ab at the character's place, volume c x 128; sound 0 plays nothing.
void op_soundAt() {
    s32 id = script_ab();
    if (id == 0) return;
    sound_playAtCharacter(id, character_current, script_operands[2] * SOUND_AT_VOLUME_STEP, SPEECH_NEAR, SPEECH_FAR);
}

void op_musicVolume() { music_setMainTracksVolume(script_operands[0]); }

void op_speech() { speech_playOnCharacter(script_ab(), character_current, SPEECH_VOLUME, SPEECH_NEAR, SPEECH_FAR); }

// ---- Face, fades and parts

// Expression a for c ticks (0: until changed) at priority d.
void op_expression() {
    u16 time = script_operands[2] != 0 ? script_operands[2] : (u16)EXPRESSION_UNTIL_CHANGED;
    character_setExpression(character_current, script_operands[0], script_operands[3], time, 0);
}

void op_baseExpression() { character_setBaseExpression(character_current, script_operands[0]); }

void op_fadeSet() { character_setFade(character_current, FADE_MODE_IN, script_operands[0], 0, 0); }

// d = 0: a fade to a at speed b (c picks in or out); else a tint of value a.
void op_fadeOrTint() {
    Character* ch = character_current;
    u8 a = script_operands[0], c = script_operands[2];
    if (script_operands[3] == 0) character_setFade(ch, c != 0 ? FADE_MODE_IN : FADE_MODE_OUT, a, script_operands[1], 0);
    else if (c == 0) character_setTintMode2(ch, a);
    else character_setTintMode3(ch, a);
}

void op_showOnlyParts() { character_current->hiddenParts = ~(script_abcd() | PART_ALWAYS_SHOWN); }
void op_showParts() { character_current->hiddenParts &= ~script_abcd(); }
void op_hideParts() { character_current->hiddenParts |= script_abcd(); }

// The two drawing offsets from the signed bytes a and b.
void op_drawOffsets() {
    character_current->drawOffsetY = (s8)script_operands[0];
    character_current->drawOffsetTarget = (s8)script_operands[1];
}

void op_statusMask() { character_setStatusMask(character_current, script_operands[0], STATUS_UNTIMED); }
void op_statusMaskTimed() { character_setStatusMask(character_current, script_operands[0], (s8)script_operands[1]); }

void op_detachSet() { character_detachSet(character_current, script_operands[0]); }

// The character's animation takes the frame of its target's, and the value
// kept after it, so that the two move as one.
void op_syncAnimToTarget() {
    Character* ch = character_current;
    if (ch->targetSlot >= CHARACTER_SLOTS) return;
    AnimationState* state = (AnimationState*)ch->anim;
    const AnimationState* from = (const AnimationState*)characters[ch->targetSlot].anim;
    if (state == nullptr || from == nullptr) return;
    state->frame[0] = from->frame[0];
    state->frame[1] = from->frame[1];
}

void op_signalEffects() {
    charfx_signalKind(character_current, script_operands[0], script_operands[1], script_operands[2]);
}

// ---- Screen and ground effects

// Quake preset a (a preset past the table starts nothing).
void op_screenFlash() { player_startCameraQuake(0, script_operands[0], script_operands[1]); }

// The crossed quads a little above the character.
void op_crossQuads() {
    const Character* ch = character_current;
    crossquad_create((s16)(s32)ch->posX, (s16)(s32)(ch->posY + CROSS_QUADS_RISE), (s16)(s32)ch->posZ, CROSS_QUADS_SCALE,
                     0);
}

// a = 0 stops the character's flame; a = 1 raises ground particles under it.
void op_groundEffect() {
    Character* ch = character_current;
    if (script_operands[0] == GROUND_EFFECT_FLAME_STOP) {
        flamethrower_stop(ch);
    } else if (script_operands[0] == GROUND_EFFECT_PARTICLES) {
        GroundHit ground;
        collision_loadCharacterGround(&ground, ch);
        float point[3] = {ch->posX, GROUND_PARTICLES_Y, ch->posZ};
        burst_groundParticleSystems(point, &ground, 255, 0);
    }
}
