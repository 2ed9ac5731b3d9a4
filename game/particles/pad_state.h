// The pad module's state that the game's scheduler and its reset thread
// reach: the controller queue, the read-done flag and the rumble records.
// The module's routines (set-up, reads, rumble) come with the pad code.
#pragma once

#include "port_os.h"

enum : s32 {
    PAD_PORTS = 4,
    PAD_PAK_RECORD_SIZE = 104,
};

// The opaque record of the accessory in one controller port, passed to the
// pak and motor calls.
struct PadPakRecord {
    u8 bytes[PAD_PAK_RECORD_SIZE];
};
static_assert(sizeof(PadPakRecord) == PAD_PAK_RECORD_SIZE);

// The controller queue, bound to the serial-interface event: each controller
// read's completion arrives here.
extern MessageQueue pad_queue;
// 1 once the last scheduled read has been taken (the initial value); 0 while
// a read is pending.
extern u8 pad_readDone;
// Set to 1 by the rumble set-up: the reset stops the motors.
extern u8 pad_rumbleEnabled;
// Per port: a rumble pak was found; the motor was last started (1) or stopped (0).
extern u8 pad_rumblePresent[PAD_PORTS];
extern u8 pad_motorOn[PAD_PORTS];
extern PadPakRecord pad_pakRecords[PAD_PORTS];

// One player's input of the frame (the ControllerData layout without its
// last two bytes, which are not written).
struct PadInput {
    u16 buttons;
    s8 stickX;
    s8 stickY;
    u8 unused[2];
};
static_assert(sizeof(PadInput) == 6);

// The controller's button bits.
enum : u16 {
    PAD_BUTTON_C_RIGHT = 0x0001,
    PAD_BUTTON_C_LEFT = 0x0002,
    PAD_BUTTON_C_DOWN = 0x0004,
    PAD_BUTTON_C_UP = 0x0008,
    PAD_BUTTON_R = 0x0010,
    PAD_BUTTON_L = 0x0020,
    PAD_BUTTON_D_RIGHT = 0x0100,
    PAD_BUTTON_D_LEFT = 0x0200,
    PAD_BUTTON_D_DOWN = 0x0400,
    PAD_BUTTON_D_UP = 0x0800,
    PAD_BUTTON_START = 0x1000,
    PAD_BUTTON_Z = 0x2000,
    PAD_BUTTON_B = 0x4000,
    PAD_BUTTON_A = 0x8000,
    PAD_BUTTON_C_ALL = 0x000F,  // the four C buttons
};

// Per player: the input of the frame and the buttons newly pressed in it.
extern PadInput pad_players[PAD_PORTS];
extern u16 pad_pressed[PAD_PORTS];
// Ticks the frame after a played-back one waits before its input applies.
extern u8 pad_extraTicks;

extern u32 pad_rumbleRequest;  // the rumble request word
