// The queued EEPROM writer.
#include "game/frontend/eeprom_write.h"

#include <cstring>

#include "port_eeprom.h"
#include "port_ram.h"

GAME_BSS2 EepromWriteRequest frontend_eepromRequest;
GAME_BSS2 TimerRecord frontend_eepromTimer;
GAME_BSS2 MessageQueue frontend_eepromTimerQueue;
GAME_BSS2 static u32 frontend_eepromTimerMessage[1];

static void frontend_startEepromTimer() {
    u64 countdown = (u64)FRONTEND_EEPROM_DELAY_US * (u64)FRONTEND_OS_CLOCK_RATE / 1000000u;
    // The message only wakes the writer; it names the end of the timer record.
    u32 message = (u32)(uintptr_t)((u8*)&frontend_eepromTimer + sizeof(TimerRecord));
    port_os_set_timer(&frontend_eepromTimer, countdown, 0, &frontend_eepromTimerQueue, message);
}

void frontend_queueEepromWrite(MessageQueue* queue, s32 firstBlock, const void* source, s32 bytes) {
    while (frontend_eepromWriteStep(1) != 0) {
    }
    EepromWriteRequest* r = &frontend_eepromRequest;
    r->queue = queue;
    r->block = (u8)firstBlock;
    r->source = (const u8*)source;
    r->bytesLeft = bytes;
    // Idle, the timer's queue is empty: made afresh for each request.
    port_os_queue_create(&frontend_eepromTimerQueue, frontend_eepromTimerMessage, 1);
    frontend_startEepromTimer();
}

s32 frontend_eepromWriteStep(s32 wait) {
    EepromWriteRequest* r = &frontend_eepromRequest;
    if (r->queue == nullptr) return 0;
    u32 message = 0;
    if (port_os_queue_receive(&frontend_eepromTimerQueue, &message, wait == 1 ? 1 : 0) != 0) return 0;
    // A last block shorter than 8 bytes takes only what the source holds and
    // is filled with zeros.
    u8 data[FRONTEND_EEPROM_BLOCK] = {};
    if (r->bytesLeft > 0)
        memcpy(data, r->source, r->bytesLeft < FRONTEND_EEPROM_BLOCK ? (size_t)r->bytesLeft : sizeof data);
    if (r->bytesLeft <= 0 || port_os_eeprom_write(r->queue, r->block, data) != 0) {
        r->queue = nullptr;
        r->bytesLeft = 0;
        return 0;
    }
    r->bytesLeft -= FRONTEND_EEPROM_BLOCK;
    r->block++;
    r->source += FRONTEND_EEPROM_BLOCK;
    frontend_startEepromTimer();
    return 1;
}
