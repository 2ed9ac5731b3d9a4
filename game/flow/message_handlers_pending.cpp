// The message handlers are not ported yet.
#include "game/flow/message_handlers.h"

// The handlers here answer with whatever port_not_ported returns, and msg_dispatch passes that
// answer back to the sender. System 1 fills only the ask and command rows of the table, so a start
// or stop message to it answers 0 without getting here.
s32 msgCutscenes_ask(s32 id, s32 op, MessageBlock* block) { return port_not_ported("msgCutscenes_ask"); }
s32 msgCutscenes_command(s32 id, s32 op, MessageBlock* block) { return port_not_ported("msgCutscenes_command"); }
// Start and stop handlers get no operation argument; msg_dispatch hands it to ask and command
// handlers alone. Target 0x2005 arrives here as id 5.
s32 msgCharacters_start(s32 id, MessageBlock* block) { return port_not_ported("msgCharacters_start"); }
s32 msgCharacters_stop(s32 id, MessageBlock* block) { return port_not_ported("msgCharacters_stop"); }
s32 msgCharacters_ask(s32 id, s32 op, MessageBlock* block) { return port_not_ported("msgCharacters_ask"); }
s32 msgCharacters_command(s32 id, s32 op, MessageBlock* block) { return port_not_ported("msgCharacters_command"); }
// Systems 3 to 6 have null start and stop entries, so only questions and commands reach them: a
// question to target 0x3012 arrives here as id 0x12.
s32 msgProps_ask(s32 id, s32 op, MessageBlock* block) { return port_not_ported("msgProps_ask"); }
s32 msgProps_command(s32 id, s32 op, MessageBlock* block) { return port_not_ported("msgProps_command"); }
s32 msgZones_ask(s32 id, s32 op, MessageBlock* block) { return port_not_ported("msgZones_ask"); }
s32 msgZones_command(s32 id, s32 op, MessageBlock* block) { return port_not_ported("msgZones_command"); }
s32 msgGameState_ask(s32 id, s32 op, MessageBlock* block) { return port_not_ported("msgGameState_ask"); }
s32 msgGameState_command(s32 id, s32 op, MessageBlock* block) { return port_not_ported("msgGameState_command"); }
s32 msgStream_ask(s32 id, s32 op, MessageBlock* block) { return port_not_ported("msgStream_ask"); }
s32 msgStream_command(s32 id, s32 op, MessageBlock* block) { return port_not_ported("msgStream_command"); }
s32 msgSounds_start(s32 id, MessageBlock* block) { return port_not_ported("msgSounds_start"); }
s32 msgSounds_stop(s32 id, MessageBlock* block) { return port_not_ported("msgSounds_stop"); }
s32 msgSounds_ask(s32 id, s32 op, MessageBlock* block) { return port_not_ported("msgSounds_ask"); }
s32 msgSounds_command(s32 id, s32 op, MessageBlock* block) { return port_not_ported("msgSounds_command"); }
s32 msgEffects_start(s32 id, MessageBlock* block) { return port_not_ported("msgEffects_start"); }
s32 msgEffects_stop(s32 id, MessageBlock* block) { return port_not_ported("msgEffects_stop"); }
s32 msgEffects_ask(s32 id, s32 op, MessageBlock* block) { return port_not_ported("msgEffects_ask"); }
s32 msgEffects_command(s32 id, s32 op, MessageBlock* block) { return port_not_ported("msgEffects_command"); }
s32 msgPlayers_ask(s32 id, s32 op, MessageBlock* block) { return port_not_ported("msgPlayers_ask"); }
s32 msgPlayers_command(s32 id, s32 op, MessageBlock* block) { return port_not_ported("msgPlayers_command"); }
s32 msgMusic_ask(s32 id, s32 op, MessageBlock* block) { return port_not_ported("msgMusic_ask"); }
s32 msgMusic_command(s32 id, s32 op, MessageBlock* block) { return port_not_ported("msgMusic_command"); }
// System 11 has a start entry but no stop entry, so a stop message to one of its targets answers 0
// from msg_dispatch.
s32 msgSwitches_start(s32 id, MessageBlock* block) { return port_not_ported("msgSwitches_start"); }
s32 msgSwitches_ask(s32 id, s32 op, MessageBlock* block) { return port_not_ported("msgSwitches_ask"); }
s32 msgSwitches_command(s32 id, s32 op, MessageBlock* block) { return port_not_ported("msgSwitches_command"); }
// Not a table entry: it takes neither id nor block, is called directly, and drops the value of
// port_not_ported because it returns nothing.
void levelSwitch_advanceAll(u32 frameTicks) { port_not_ported("levelSwitch_advanceAll"); }
s32 msgHalt_ask(s32 id, s32 op, MessageBlock* block) { return port_not_ported("msgHalt_ask"); }
s32 msgHalt_command(s32 id, s32 op, MessageBlock* block) { return port_not_ported("msgHalt_command"); }
// System 13 is null in all four rows, so these follow system 12 directly. Target 0xE001 becomes
// column 13 and id 1.
s32 msgBroadcast_start(s32 id, MessageBlock* block) { return port_not_ported("msgBroadcast_start"); }
s32 msgBroadcast_stop(s32 id, MessageBlock* block) { return port_not_ported("msgBroadcast_stop"); }
s32 msgBroadcast_ask(s32 id, s32 op, MessageBlock* block) { return port_not_ported("msgBroadcast_ask"); }
s32 msgBroadcast_command(s32 id, s32 op, MessageBlock* block) { return port_not_ported("msgBroadcast_command"); }
// The last column of the table, 14. A handler added for any system also needs its entry in column
// system - 1, or its messages go on answering 0.
s32 msgModes_start(s32 id, MessageBlock* block) { return port_not_ported("msgModes_start"); }
s32 msgModes_stop(s32 id, MessageBlock* block) { return port_not_ported("msgModes_stop"); }
s32 msgModes_ask(s32 id, s32 op, MessageBlock* block) { return port_not_ported("msgModes_ask"); }
s32 msgModes_command(s32 id, s32 op, MessageBlock* block) { return port_not_ported("msgModes_command"); }
