// Front-end services that spawning calls.
#pragma once

#include "port.h"
#include "game/frontend/setup.h"

// Closes the open message box once its text has finished (the characters'
// update pass runs it every frame).
void msgbox_closeIfDone();
struct Character;
// The match rule of the multiplayer map between two characters when the
// first one's attack hits the second.
void frontend_characterContact(Character* source, Character* victim);
// 1 when the message text n is present for the language, else 0.
s32 msgbox_isMessageAvailable(s32 n);
