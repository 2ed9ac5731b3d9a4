// The message box and the characters' message slots.
#include "game/frontend/msgbox.h"

#include <cstring>

#include "game/characters/character.h"
#include "game/core/heap.h"
#include "game/core/placement_geometry.h"
#include "game/core/rom_assets.h"
#include "game/flow/lifecycle.h"
#include "game/flow/tasklist.h"
#include "game/frontend/frontend_page.h"
#include "port.h"
#include "game/frontend/fade.h"
#include "game/frontend/hud.h"
#include "game/frontend/bubble.h"
#include "game/frontend/setup.h"
#include "game/levels/placement.h"
#include "game/sound/mpeg_player.h"
#include "game/sound/speech.h"
#include "port_heap_hooks.h"
#include "port_ram.h"
#include "port_unpack.h"

// Shows one numbered message at a time in a bubble and keeps the two message slots of each
// character. Setting a character's message picks the number, msgbox_loadTexts loads its text and
// speech and opens the bubble, and each shown page makes msgbox_onBubbleEvent take the next speech
// line. msgbox_closeIfDone has to be polled: it learns from the page count in msgbox_desc that the
// bubble has ended and frees the blocks by way of msgbox_close. The description points into those
// blocks, so they are held until the close.
GAME_BSS2 u8 msgbox_messageNumber;
GAME_BSS2 u8 msgbox_open;
GAME_BSS2 u8 msgbox_speechIndex;
GAME_BSS2 u8 msgbox_speechCount;
GAME_BSS2 BubbleDesc msgbox_desc;
GAME_BSS2 SpeechBubble* msgbox_bubble;
GAME_BSS2 u8 msgbox_available[(MSGBOX_MESSAGES + 7) / 8];
GAME_BSS2 MsgboxCharacterSlots msgbox_characterSlots[CHARACTER_SLOTS];

// The box's blocks and placement.
GAME_BSS2 static AssetDirEntry* msgbox_messageAsset;
GAME_BSS2 static AssetDirEntry* msgbox_introAsset;
// Allocated only when the introduction is joined on; owned by the box until msgbox_close.
GAME_BSS2 static u8* msgbox_joinedText;
GAME_BSS2 static u16* msgbox_joinedSpeech;
// Not owned: it points at the loaded message's own list or at msgbox_joinedSpeech, so it is never
// freed itself.
GAME_BSS2 static u16* msgbox_speechList;
GAME_BSS2 static Placement* msgbox_pendingPlacement;
// msgbox_desc holds the addresses of these floats, so they must outlive msgbox_loadTexts.
GAME_BSS2 static float msgbox_place[3];

enum : u8 {
    MSGBOX_MESSAGE_GATE_A = 43,
    MSGBOX_MESSAGE_GATE_B = 44,
    MSGBOX_MESSAGE_GATE_SHOWN = 42,
    MSGBOX_MESSAGE_UNSEEN = 26,
    MSGBOX_MESSAGE_LAST = 66,
};

void msgbox_scanTexts() {
    memset(msgbox_available, 0, sizeof msgbox_available);
    for (s32 n = 0; n < MSGBOX_MESSAGES; n++) {
        // One bit for each message: message 43 is bit 3 of byte 5.
        if (rom_findAsset(nullptr, 4, 3, 26, (s32)game_language, n) != 0) msgbox_available[n >> 3] |= (u8)(1 << (n & 7));
    }
}

s32 msgbox_isMessageAvailable(s32 n) {
    // The unsigned compare turns away negative numbers as well as those above 66.
    if ((u32)n >= (u32)MSGBOX_MESSAGES) return 0;
    return msgbox_available[n >> 3] >> (n & 7) & 1;
}

// Forgets the pointers without freeing a block or killing the bubble, so an open box has to go
// through msgbox_close first. The availability bits and the character slots are left as they are.
void msgbox_reset() {
    msgbox_messageNumber = 0;
    msgbox_open = 0;
    msgbox_speechIndex = msgbox_speechCount = 0;
    memset(&msgbox_desc, 0, sizeof msgbox_desc);
    msgbox_bubble = nullptr;
    msgbox_messageAsset = msgbox_introAsset = nullptr;
    msgbox_joinedText = nullptr;
    msgbox_joinedSpeech = msgbox_speechList = nullptr;
    msgbox_pendingPlacement = nullptr;
}

// Loads message n: its text and its byte-swapped speech list.
static AssetDirEntry* msgbox_loadMessage(s32 n, u8** text, u16** speech, u32* speechBytes) {
    u32 size = 0;
    s32 count = 0;
    // Entry 0 is the text and entry 1 the speech list. On success the caller owns the block and
    // frees it once text and speech are no longer used.
    AssetDirEntry* t = rom_loadAssetTable(&size, 0, &count, 4, 3, 26, (s32)game_language, n);
    if (t == nullptr) return nullptr;
    *text = count > 0 && t[0].offset != ROM_ENTRY_NONE && t[0].offset != 0 ? (u8*)(uintptr_t)t[0].offset : nullptr;
    *speech = nullptr;
    *speechBytes = 0;
    if (count > 1 && t[1].offset != ROM_ENTRY_NONE && t[1].offset != 0 && rom_entryInTable(t, size, &t[1])) {
        *speech = (u16*)(uintptr_t)t[1].offset;
        *speechBytes = (t[1].sizeFlags & ROM_ENTRY_SIZE_MASK) & ~1u;
        // The size was cut to an even number, so 7 bytes give 3 lines. The swap works in place and
        // must run once for each load.
        port_swap16(*speech, *speechBytes);
    }
    // A message without text counts as missing even if it has speech. The block is freed here
    // because the caller gets only null.
    if (*text == nullptr) {
        heap_free(t);
        return nullptr;
    }
    return t;
}

void msgbox_loadTexts(s32 replay) {
    bool seenIntro = progress_block != nullptr && progress_isSet(MSGBOX_SEEN_INTRODUCTION);
    // Without a progress block the introduction counts as unseen and is joined on.
    bool join = replay == 0 && !seenIntro;
    u8* text = nullptr;
    u16* speech = nullptr;
    u32 speechBytes = 0;
    msgbox_messageAsset = msgbox_loadMessage(msgbox_messageNumber, &text, &speech, &speechBytes);
    if (msgbox_messageAsset == nullptr) return;
    msgbox_speechList = speech;
    msgbox_speechCount = (u8)(speechBytes / 2);
    msgbox_speechIndex = 0;
    msgbox_introAsset = nullptr;
    msgbox_joinedText = nullptr;
    msgbox_joinedSpeech = nullptr;
    if (join) {
        u8* introText = nullptr;
        u16* introSpeech = nullptr;
        u32 introBytes = 0;
        msgbox_introAsset = msgbox_loadMessage(MSGBOX_INTRODUCTION, &introText, &introSpeech, &introBytes);
        // Without the introduction the message is shown on its own.
        if (msgbox_introAsset != nullptr) {
            u32 a = (u32)strlen((const char*)introText), b = (u32)strlen((const char*)text);
            // Room for both texts, the page break and the terminator: lengths 10 and 20 take 32
            // bytes, with the break at index 10 and the message from 11.
            msgbox_joinedText = (u8*)port_heap_alloc(a + b + 2, HEAP_TAG_LEVEL, 0, 0);
            memcpy(msgbox_joinedText, introText, a);
            msgbox_joinedText[a] = BUBBLE_PAGE_BREAK;
            memcpy(msgbox_joinedText + a + 1, text, b + 1);
            // The two extra bytes keep the request above zero when neither text has speech.
            msgbox_joinedSpeech = (u16*)port_heap_alloc(introBytes + speechBytes + 2, HEAP_TAG_LEVEL, 0, 0);
            if (introBytes != 0) memcpy(msgbox_joinedSpeech, introSpeech, introBytes);
            if (speechBytes != 0) memcpy((u8*)msgbox_joinedSpeech + introBytes, speech, speechBytes);
            msgbox_speechList = msgbox_joinedSpeech;
            msgbox_speechCount = (u8)((introBytes + speechBytes) / 2);
            text = msgbox_joinedText;
        } else {
            port_log("[msgbox] introduction text %d missing: message %d shown alone\n", MSGBOX_INTRODUCTION,
                     (int)msgbox_messageNumber);
        }
    }

    BubbleDesc& d = msgbox_desc;
    memset(&d, 0, sizeof d);
    d.flags = BUBBLE_THOUGHT | BUBBLE_PLAYER_TURNS | BUBBLE_ON_SCREEN | BUBBLE_IN_VIEW | BUBBLE_CENTRED | 1;
    bool unseen = progress_block != nullptr && !progress_isSet(msgbox_messageNumber);
    // A message already seen, shown alone and not replayed, gets neither of these flags.
    if (game_levelEntryByte == 0 && (unseen || replay != 0 || msgbox_joinedText != nullptr))
        d.flags |= BUBBLE_WAIT_SPEECH | BUBBLE_B_NO_JUMP;
    if (replay != 0 || msgbox_messageNumber == MSGBOX_MESSAGE_LAST) d.flags |= BUBBLE_B_RESTARTS;
    d.text = text;
    // Must not be 0 at the start, since msgbox_closeIfDone takes 0 as the sign that the bubble has
    // ended.
    d.pageCount = 1;
    msgbox_place[0] = 78.0f, msgbox_place[1] = 48.0f, msgbox_place[2] = 9.0f;
    d.screen[0] = &msgbox_place[0], d.screen[1] = &msgbox_place[1], d.screen[2] = &msgbox_place[2];
    d.pageTime = MSGBOX_PAGE_TIME;
    d.colour[0] = d.colour[1] = d.colour[2] = 255;
    d.cutsceneBound = 0;
    msgbox_open = 1;
    // The speech list, count and index are set before this point because the callback reads them.
    msgbox_bubble = bubble_create(0, 0, 0, msgbox_onBubbleEvent, &d, OBJECT_NO_OWNER);
    if (msgbox_bubble != nullptr) msgbox_bubble->locked = 0;
}

void msgbox_close() {
    msgbox_open = 0;
    // The bubble goes before the blocks, as its description points into them.
    if (msgbox_bubble != nullptr) bubble_kill(msgbox_bubble);
    msgbox_bubble = nullptr;
    if (msgbox_messageAsset != nullptr) heap_free(msgbox_messageAsset);
    msgbox_messageAsset = nullptr;
    // The joined buffers exist only together with the introduction's block, so one test covers the
    // three.
    if (msgbox_introAsset != nullptr) {
        heap_free(msgbox_introAsset);
        if (msgbox_joinedText != nullptr) heap_free(msgbox_joinedText);
        if (msgbox_joinedSpeech != nullptr) heap_free(msgbox_joinedSpeech);
    }
    msgbox_introAsset = nullptr;
    msgbox_joinedText = nullptr;
    msgbox_joinedSpeech = msgbox_speechList = nullptr;
    mpeg_setVolume(0, 22050);
}

s32 msgbox_closeIfDone() {
    // A bubble that has ended set its description's page count to 0 and
    // killed itself: the box forgets it rather than reading it again.
    if (!msgbox_open || msgbox_bubble == nullptr || msgbox_desc.pageCount != 0) return 0;
    // With the pointer cleared, msgbox_close skips bubble_kill for a bubble that is already gone.
    msgbox_bubble = nullptr;
    msgbox_close();
    // Setting this flag is what stops later loads from joining the introduction on; a box finished
    // on map 41 or 46 leaves it unset.
    if (game_currentMap != 41 && game_currentMap != 46 && progress_block != nullptr)
        progress_set(MSGBOX_SEEN_INTRODUCTION);
    // The placement kept by a gate message changes state only once the box has been read to its
    // end.
    if (msgbox_pendingPlacement != nullptr) msgbox_pendingPlacement->state = 1;
    msgbox_pendingPlacement = nullptr;
    return 1;
}

s32 msgbox_isClosed() { return msgbox_open == 0; }

const u8* msgbox_currentMessage() { return msgbox_open ? msgbox_desc.text : nullptr; }

void msgbox_onBubbleEvent(BubbleDesc* desc, s32 page, s32 state) {
    (void)desc, (void)page;
    if (state != BUBBLE_PAGE_SHOWN) return;
    if (msgbox_speechList != nullptr && msgbox_speechIndex < msgbox_speechCount) {
        s32 line = msgbox_speechList[msgbox_speechIndex];
        if (line != 0) speech_play(line, 0x7FFF, 64);
    }
    // Moves on for silent pages too, keeping entries and pages in step: with the list 120, 0, 121
    // the second page is silent and the third plays 121. A joined list relies on the introduction
    // having one entry for each of its pages.
    msgbox_speechIndex++;
}

void msgbox_setCharacterMessage(Character* ch, Placement* placement, s32 slot, s32 n) {
    if (ch == nullptr || ch->classId == 0 || ch->playerNumber == 255) return;
    s32 stored = n;
    // The gate messages skip the availability check, and the slot gets 42 in place of their own
    // number.
    if (n == MSGBOX_MESSAGE_GATE_A || n == MSGBOX_MESSAGE_GATE_B) {
        msgbox_messageNumber = (u8)n;
        msgbox_pendingPlacement = placement;
        stored = MSGBOX_MESSAGE_GATE_SHOWN;
    } else if (msgbox_isMessageAvailable(n)) {
        msgbox_messageNumber = (u8)n;
        // The slot shows 26 until the message has been seen: an unseen 12 sets
        // msgbox_messageNumber to 12 but stores 26. A number without a text is stored unchanged
        // and leaves msgbox_messageNumber alone.
        if (progress_block != nullptr && !progress_isSet(n)) stored = MSGBOX_MESSAGE_UNSEEN;
    }
    MsgboxCharacterSlots& s = msgbox_characterSlots[character_slotOf(ch)];
    if (slot == 1) {
        // The lock protects just the slot; the message number and pending placement above have
        // already changed.
        if (!(s.slot[1] & MSGBOX_LOCKED)) {
            s.slot[1] = (u8)stored;
            s.placementIndex = placement != nullptr && placement_records != nullptr ? (u8)(placement - placement_records) : 0;
        }
    } else if (!(s.slot[0] & MSGBOX_LOCKED)) {
        s.slot[0] = (u8)stored;
    }
}

void msgbox_markCharacter(s32 characterSlot, s32 slot, s32 n) {
    if ((u32)characterSlot >= (u32)CHARACTER_SLOTS || (u32)slot > 1) return;
    // Zero clears even a locked slot. Any other number is stored locked, 5 as 0x85, so
    // msgbox_setCharacterMessage and msgbox_clearCharacterMessages leave it alone.
    msgbox_characterSlots[characterSlot].slot[slot] = n == 0 ? 0 : (u8)(n | MSGBOX_LOCKED);
}

void msgbox_clearCharacterMessages(s32 characterSlot) {
    if ((u32)characterSlot >= (u32)CHARACTER_SLOTS) return;
    for (u8& m : msgbox_characterSlots[characterSlot].slot)
        if (m >= 1 && m <= 127) m = 0;
}
