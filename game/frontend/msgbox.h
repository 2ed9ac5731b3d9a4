// The message box: the game's numbered hint and story texts of the current
// language, each with its speech lines, shown in a screen-placed thought
// bubble page by page; and the two message slots of each character.
#pragma once

#include "game/frontend/bubble.h"
#include "port.h"

struct Character;
struct Placement;

enum : s32 {
    MSGBOX_MESSAGES = 67,      // message texts 0..66
    MSGBOX_INTRODUCTION = 67,  // put in front of the first message of a game
    MSGBOX_SEEN_INTRODUCTION = 68,
    MSGBOX_PAGE_TIME = 100,
    MSGBOX_LOCKED = 0x80,      // a message slot's locked bit
};

// The two message slots of a character (bit 7 locked) and the index of the
// placement slot 1 belongs to.
struct MsgboxCharacterSlots {
    u8 slot[2];
    u8 placementIndex;
    u8 pad;
};
static_assert(sizeof(MsgboxCharacterSlots) == 4);

extern u8 msgbox_messageNumber;
extern u8 msgbox_open;
extern u8 msgbox_speechIndex;
extern u8 msgbox_speechCount;
extern BubbleDesc msgbox_desc;
extern SpeechBubble* msgbox_bubble;
extern u8 msgbox_available[(MSGBOX_MESSAGES + 7) / 8];
extern MsgboxCharacterSlots msgbox_characterSlots[];

void msgbox_scanTexts();
s32 msgbox_isMessageAvailable(s32 n);
void msgbox_reset();
void msgbox_loadTexts(s32 replay);
void msgbox_close();
s32 msgbox_closeIfDone();
s32 msgbox_isClosed();
void msgbox_onBubbleEvent(BubbleDesc* desc, s32 page, s32 state);
void msgbox_setCharacterMessage(Character* ch, Placement* placement, s32 slot, s32 n);
void msgbox_markCharacter(s32 characterSlot, s32 slot, s32 n);
void msgbox_clearCharacterMessages(s32 characterSlot);
// The joined or single text of the open box, none when closed.
const u8* msgbox_currentMessage();
