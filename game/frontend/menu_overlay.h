// The late overlay of the front end's menu page: the title picture of the
// current menu, the set-up screens' pictures (the drum, the player slots,
// the match table) and the letter-entry screen, where the player types a
// text on a grid of 30 letter models that is checked against the codes and
// words of the text bank.
#pragma once

#include <cstddef>

#include "gfx/gfx_dl.h"
#include "port.h"

enum : s32 {
    LETTER_MODELS = 30,
    LETTER_FIRST_MODEL = 453,
    LETTER_TEXT = 32,        // bytes of the typed and of the previous text
    LETTER_MAX_TYPED = 19,
    LETTER_ENTRY_BLOCK = 424,
    LETTER_CODES = 32,
    LETTER_CODE_FIRST_TEXT = 144,  // texts 144..162 hold the codes column by column
    LETTER_CODE_TEXTS = 19,
    LETTER_WORD_FIRST_TEXT = 163,  // texts 163..199 are words
    LETTER_WORD_LAST_TEXT = 199,
    LETTER_ANSWER_CHARACTER = 9,
    LETTER_SCRIPT_CODE = 16,
    LETTER_SCRIPT_OTHER = 17,
};

// The menu record the menu overlay decorates.
struct MenuOverlayRecord {
    float transition;  // t0: 0.5 settled
    float second;      // t1
    float third;       // t2
    s8 kind;
    s8 layout;         // 0 normal, 1 set-up screens, other values: nothing drawn
    s8 subScreen;      // 0 drum, 3 match table, 4 player slots
    s8 drumPosition;
    u16 keys;          // bit 0 up, 1 down, 2 left, 3 right, 4 select
};

enum : u16 {
    LETTER_KEY_UP = 1,
    LETTER_KEY_DOWN = 2,
    LETTER_KEY_LEFT = 4,
    LETTER_KEY_RIGHT = 8,
    LETTER_KEY_SELECT = 16,
};

struct LetterModel {
    DisplayListCommand* list;
    void* asset;
    u16* textures;
};
static_assert(sizeof(LetterModel) == 12);

struct LetterEntryBlock {
    char typed[LETTER_TEXT];
    char previous[LETTER_TEXT];
    LetterModel models[LETTER_MODELS];
};
static_assert(offsetof(LetterEntryBlock, models) == 64);
static_assert(sizeof(LetterEntryBlock) == LETTER_ENTRY_BLOCK);

extern MenuOverlayRecord frontend_menuRecord;
extern u8 frontend_letterEntrySwitch;
extern u8 frontend_fadeBytes[2];  // the front end's first and second fade bytes
extern float frontend_drumTurn;
extern u8 frontend_highlightSwitch;
extern u8 overlay_menuAlpha;
extern LetterEntryBlock* overlay_letterBlock;
extern LetterModel* overlay_letterModels;
extern s8 overlay_letterColumn, overlay_letterRow, overlay_pressDepth, overlay_typedLength, overlay_repeatCount;

DisplayListCommand* overlay_menuScreen(DisplayListCommand* gfx);
DisplayListCommand* overlay_drawSetupScreens(DisplayListCommand* gfx);
DisplayListCommand* overlay_drawLetterEntry(DisplayListCommand* gfx);
DisplayListCommand* overlay_drawRecordPicture(DisplayListCommand* gfx, s32 index);
void overlay_loadScreenModels();
void overlay_clearCodeWord();

// Changes a letter model's list for the screen, walking no further than the
// end of its block: vertex loads moved by base, their first two vertices'
// colours, the combiners and the other modes.
void overlay_patchLetterList(DisplayListCommand* list, u32 blockStart, u32 blockSize, u32 base);
// The key step of the letter grid.
void overlay_letterKeys(u16 keys);
// The typed character for the cursor; 0 confirm, -1 delete.
s32 overlay_letterAt(s32 row, s32 column);
// The highest code the text matches, -1 none.
s32 overlay_matchCode(const char* typed);
// 1 when one of the word texts stands in the typed text as a whole word.
s32 overlay_matchWord(const char* typed);
// Checks the typed text and answers; the text is emptied.
void overlay_confirmText();
