// The handlers of the message systems (the entries of the system table).
#pragma once

#include "game/flow/message.h"

// System 1: cutscenes.
s32 msgCutscenes_ask(s32 id, s32 op, MessageBlock* block);
s32 msgCutscenes_command(s32 id, s32 op, MessageBlock* block);
// System 2: characters, by spawn index.
s32 msgCharacters_start(s32 id, MessageBlock* block);
s32 msgCharacters_stop(s32 id, MessageBlock* block);
s32 msgCharacters_ask(s32 id, s32 op, MessageBlock* block);
s32 msgCharacters_command(s32 id, s32 op, MessageBlock* block);
// System 3: props, by prop id.
s32 msgProps_ask(s32 id, s32 op, MessageBlock* block);
s32 msgProps_command(s32 id, s32 op, MessageBlock* block);
// System 4: placements and zones, by number.
s32 msgZones_ask(s32 id, s32 op, MessageBlock* block);
s32 msgZones_command(s32 id, s32 op, MessageBlock* block);
// System 5: game state and progress bits.
s32 msgGameState_ask(s32 id, s32 op, MessageBlock* block);
s32 msgGameState_command(s32 id, s32 op, MessageBlock* block);
// System 6: streamed sound.
s32 msgStream_ask(s32 id, s32 op, MessageBlock* block);
s32 msgStream_command(s32 id, s32 op, MessageBlock* block);
// System 7: sound effects, by sound handle.
s32 msgSounds_start(s32 id, MessageBlock* block);
s32 msgSounds_stop(s32 id, MessageBlock* block);
s32 msgSounds_ask(s32 id, s32 op, MessageBlock* block);
s32 msgSounds_command(s32 id, s32 op, MessageBlock* block);
// System 8: effects.
s32 msgEffects_start(s32 id, MessageBlock* block);
s32 msgEffects_stop(s32 id, MessageBlock* block);
s32 msgEffects_ask(s32 id, s32 op, MessageBlock* block);
s32 msgEffects_command(s32 id, s32 op, MessageBlock* block);
// System 9: players, by player number.
s32 msgPlayers_ask(s32 id, s32 op, MessageBlock* block);
s32 msgPlayers_command(s32 id, s32 op, MessageBlock* block);
// System 10: music.
s32 msgMusic_ask(s32 id, s32 op, MessageBlock* block);
s32 msgMusic_command(s32 id, s32 op, MessageBlock* block);
// System 11: level switches, by switch number.
s32 msgSwitches_start(s32 id, MessageBlock* block);
s32 msgSwitches_ask(s32 id, s32 op, MessageBlock* block);
s32 msgSwitches_command(s32 id, s32 op, MessageBlock* block);
// Every running switch's timer advances by the frame's ticks (once a frame,
// from the frame-time step).
void levelSwitch_advanceAll(u32 frameTicks);
// System 12: no entities: questions answer 0, commands stop the game.
s32 msgHalt_ask(s32 id, s32 op, MessageBlock* block);
s32 msgHalt_command(s32 id, s32 op, MessageBlock* block);
// System 13 has no handlers.
// System 14: effect and light broadcasts.
s32 msgBroadcast_start(s32 id, MessageBlock* block);
s32 msgBroadcast_stop(s32 id, MessageBlock* block);
s32 msgBroadcast_ask(s32 id, s32 op, MessageBlock* block);
s32 msgBroadcast_command(s32 id, s32 op, MessageBlock* block);
// System 15: game modes.
s32 msgModes_start(s32 id, MessageBlock* block);
s32 msgModes_stop(s32 id, MessageBlock* block);
s32 msgModes_ask(s32 id, s32 op, MessageBlock* block);
s32 msgModes_command(s32 id, s32 op, MessageBlock* block);
// Clears the in-use bit and both words of every level switch (level reset).
void levelSwitch_resetAll();
