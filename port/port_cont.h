// The controllers and their accessories as the game reaches them through the
// serial interface: controller 1 is the handheld's keys (or a replayed
// script), controllers 2 to 4 never answer, and no pak is plugged in.
#pragma once

#include <cstddef>

#include "port_os.h"

enum { PORT_CONTROLLERS = 4 };
enum : u8 { PORT_CONT_NO_RESPONSE = 8 };

// The game's read record, one per controller.
struct ControllerData {
    u16 buttons;  // 0: N64 bit layout
    s8 stick_x;   // 2
    s8 stick_y;   // 3
    u8 error;     // 4: 0, or 8 when the controller does not answer
    u8 spare;     // 5: left alone
};
static_assert(sizeof(ControllerData) == 6);
static_assert(offsetof(ControllerData, stick_x) == 2);
static_assert(offsetof(ControllerData, error) == 4);

// The game's set-up record, one per controller.
struct ControllerStatus {
    u16 type;   // 0: 5 for a standard controller
    u8 status;  // 2
    u8 error;   // 3
};
static_assert(sizeof(ControllerStatus) == 4);
static_assert(offsetof(ControllerStatus, status) == 2);
static_assert(offsetof(ControllerStatus, error) == 3);

// Calls of the game.
// Set-up: the bit pattern of present controllers (1) and the four status
// records; returns 0. The first call creates the serial access queue.
s32 port_os_cont_init(MessageQueue* queue, u8* bit_pattern, ControllerStatus* status);
void port_cont_fill_status(u8* bit_pattern, ControllerStatus* status);
// The controller read of each frame: controller 1's state from the platform
// (script, keys, menu), which may also end the run; four records filled.
void port_os_cont_read(ControllerData* records);
// Posts the serial-interface completion one count later: the message bound
// to the serial system event when the queue is the bound one, else 0.
void port_os_si_post_done(MessageQueue* queue);

// Accessories: none is plugged in.
s32 port_os_pak_status(MessageQueue* queue);                      // 2
s32 port_os_pak_init(MessageQueue* queue, void* pak, s32 port);   // 1: no pak
s32 port_os_motor_init(MessageQueue* queue, void* pak, s32 port); // 1: no rumble pak
s32 port_os_motor_start(void* pak);                               // 0, nothing done
s32 port_os_motor_stop(void* pak);                                // 0, nothing done

// Back to the state of a fresh start (tests).
void port_cont_reset();
