// Front-end services the zone passes call.
#pragma once

#include "port.h"
#include "game/frontend/frontend_page.h"

struct Character;
struct Placement;

// Sets the message numbers above 0 in both message slots of the slot's
// Character to 0.
void msgbox_clearCharacterMessages(s32 slot);
// Assigns a message number to one of the Character's two message slots.
void msgbox_setCharacterMessage(Character* ch, Placement* placement, s32 slot, s32 a, s32 message);
