/*
 * Routes messages between systems through a table of function pointers. The kind of message picks
 * the row, bits 12 to 15 of the target pick the column, and the low 12 bits go to the handler as
 * the entity id. msg_ask and msg_command gather their extra words into one shared block and reach
 * the table through msg_send; a caller with a block of its own, or with a start or stop message,
 * calls msg_dispatch directly.
 */
#include "game/flow/message.h"

#include <cstdarg>

#include "game/flow/message_handlers.h"
#include "port_ram.h"

GAME_BSS MessageBlock msg_block;
// Counts the id and the operation as well as the extras, so a message with two extras has 4 here.
GAME_BSS s32 msg_wordCount;

// Columns: systems 1 to 15.
SystemTable msg_systemTable = {
    // start
    {nullptr, msgCharacters_start, nullptr, nullptr, nullptr, nullptr, msgSounds_start, msgEffects_start, nullptr,
     nullptr, msgSwitches_start, nullptr, nullptr, msgBroadcast_start, msgModes_start},
    // stop
    {nullptr, msgCharacters_stop, nullptr, nullptr, nullptr, nullptr, msgSounds_stop, msgEffects_stop, nullptr,
     nullptr, nullptr, nullptr, nullptr, msgBroadcast_stop, msgModes_stop},
    // ask
    {msgCutscenes_ask, msgCharacters_ask, msgProps_ask, msgZones_ask, msgGameState_ask, msgStream_ask, msgSounds_ask,
     msgEffects_ask, msgPlayers_ask, msgMusic_ask, msgSwitches_ask, msgHalt_ask, nullptr, msgBroadcast_ask,
     msgModes_ask},
    // command
    {msgCutscenes_command, msgCharacters_command, msgProps_command, msgZones_command, msgGameState_command,
     msgStream_command, msgSounds_command, msgEffects_command, msgPlayers_command, msgMusic_command,
     msgSwitches_command, msgHalt_command, nullptr, msgBroadcast_command, msgModes_command},
};

s32 msg_dispatch(s32 row, s32 target, s32 op, MessageBlock* block) {
    u32 system = ((u32)target >> MSG_SYSTEM_SHIFT) & 15;
    s32 id = target & MSG_ENTITY_MASK;
    // Must come before the subtraction below, which would wrap system 0 to a huge column. Target
    // 0x2005 gives system 2, column 1 and id 5.
    if (system == 0) return 0;
    u32 column = system - 1;
    switch (row) {
    case MSG_ROW_START:
        return msg_systemTable.start[column] ? msg_systemTable.start[column](id, block) : 0;
    case MSG_ROW_STOP:
        return msg_systemTable.stop[column] ? msg_systemTable.stop[column](id, block) : 0;
    case MSG_ROW_ASK:
        return msg_systemTable.ask[column] ? msg_systemTable.ask[column](id, op, block) : 0;
    case MSG_ROW_COMMAND:
        return msg_systemTable.command[column] ? msg_systemTable.command[column](id, op, block) : 0;
    }
    port_fatal("message to target %04X through row %d of the system table (rows 0 to 3)", (unsigned)target, (int)row);
}

// Fills the shared block, sets the word count for the call and puts the
// caller's count back afterwards (a handler may send messages itself).
static s32 msg_send(const char* name, s32 row, s32 n, s32 target, s32 op, va_list extras) {
    // The cast turns a negative count into a huge one, so this single test refuses both ends
    // before the loop writes to the block.
    if ((u32)n > (u32)MSG_EXTRAS_MAX)
        port_fatal("%s to target %04X: %d extra words, the message block holds %d", name, (unsigned)target, (int)n,
                   (int)MSG_EXTRAS_MAX);
    msg_block.id = target & MSG_ENTITY_MASK;
    msg_block.op = op;
    // Words past n keep what an earlier message left there, so a handler has to check
    // msg_wordCount before it reads an optional extra.
    for (s32 i = 0; i < n; i++) msg_block.extra[i] = va_arg(extras, s32);
    s32 saved = msg_wordCount;
    msg_wordCount = n + 2;
    s32 answer = msg_dispatch(row, target, op, &msg_block);
    // Only the count is put back; after a nested send the block still holds the inner message.
    msg_wordCount = saved;
    return answer;
}

s32 msg_ask(s32 n, s32 target, s32 op, ...) {
    va_list extras;
    va_start(extras, op);
    s32 answer = msg_send("msg_ask", MSG_ROW_ASK, n, target, op, extras);
    va_end(extras);
    return answer;
}

s32 msg_command(s32 n, s32 target, s32 op, ...) {
    va_list extras;
    va_start(extras, op);
    s32 answer = msg_send("msg_command", MSG_ROW_COMMAND, n, target, op, extras);
    va_end(extras);
    return answer;
}
