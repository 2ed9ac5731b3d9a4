// The message box services that the characters' action codes call.
#pragma once

#include "port.h"

enum : u32 {
    MSGBOX_FLAG_VIDEO_HOLDS = 1u << 5,  // while a video plays, A does not page the box
};

// The number of the message the box opens, and the box's flag word.
extern u8 msgbox_messageNumber;
extern u32 msgbox_flags;

// Opens the message box for the current message (replay flag).
void msgbox_loadTexts(s32 replay);
void msgbox_close();
// 1 when the box is not open.
s32 msgbox_isClosed();
