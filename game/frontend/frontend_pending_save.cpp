// The set-up values; the queued EEPROM writer and the set-up checks are not
// ported yet.
#include "game/frontend/frontend_pending_save.h"

#include "port_ram.h"

GAME_BSS s8 frontend_setupValues[FRONTEND_SETUP_SAVED];
GAME_BSS u8 frontend_optionsLoaded;

void frontend_queueEepromWrite(MessageQueue* queue, s32 firstBlock, const void* source, s32 bytes) {
    port_not_ported("frontend_queueEepromWrite");
}

s32 frontend_eepromWriteStep(s32 wait) { return port_not_ported("frontend_eepromWriteStep"); }

void frontend_clampSetup() { port_not_ported("frontend_clampSetup"); }

void frontend_applySoundOption() { port_not_ported("frontend_applySoundOption"); }
