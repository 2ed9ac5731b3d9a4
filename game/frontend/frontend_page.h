// The front end's page machine: one byte says which page runs (0 while the
// game is played), a table of page handlers, the per-frame step with the
// state all pages share, the screen fade with the transition page and its
// pending action, and the text banks the pages print from.
#pragma once

#include "port.h"

enum : u8 {
    FRONTEND_PAGE_IN_GAME = 0,
    FRONTEND_PAGE_IDLE = 1,
    FRONTEND_PAGE_NONE = 2,
    FRONTEND_PAGE_MAIN = 3,
    FRONTEND_PAGE_TITLE = 4,
    FRONTEND_PAGE_CUTSCENE_WAIT = 5,
    FRONTEND_PAGE_RESULTS = 6,
    FRONTEND_PAGE_TRANSITION = 7,
    FRONTEND_PAGE_TEXT_PAGES = 8,
    FRONTEND_PAGE_TEXT_PAGES_END = 9,
    FRONTEND_PAGE_WAIT_BUTTON = 10,
    FRONTEND_PAGE_SPLASH = 11,
    FRONTEND_PAGES = 12,
};

enum : u32 {
    FRONTEND_STATUS = 0x08000000,  // trap status word while a page step runs
    FRONTEND_TEXT_FLAGS = 0x81,
    FRONTEND_SPLASH_MAP = 37,
    FRONTEND_MENU_MAP = 29,
    FRONTEND_EXTRA_TEXTS = 80,
    FRONTEND_FADE_RATE = 8,
    FRONTEND_ZOOM_EXIT = 255,  // screenFadeRate: the transition follows view 0's zoom
};

enum : u8 {
    TEXT_BANK_NONE = 0,
    TEXT_BANK_MENU = 1,
    TEXT_BANK_IN_GAME = 2,
    TEXT_BANK_TEXT_PAGES = 4,
};

// The menu state record of the main page.
struct ModeRecord {
    float ringProgress;   // 0: rotation between two ring stations, 0..1
    float ringSpeed;      // 4
    float approach;       // 8: flight into the station, 0 on the ring .. 1 arrived
    float approachSpeed;  // 12
    float offsetWeight;   // 16
    float offset[3];      // 20
    u16 menuInput;        // 32: player 1's menu input this frame
    u16 playerInput[4];   // 34
    s8 flyState;          // 42
    s8 station;           // 43
    s8 menuNumber;        // 44
    s8 faced;             // 45
    s8 prevStickX[4];     // 46
    s8 prevStickY[4];     // 50
    s8 repeatX[4];        // 54
    s8 repeatY[4];        // 58
    s8 menuGroup;         // 62: 0 single-player ring, 1 multiplayer ring
    s8 subPage;           // 63
    s8 prevSubPage;       // 64
    s8 cursor;            // 65
    s8 entry;             // 66
    s8 rotateOnce;        // 67
    s8 rotatePending;     // 68
    u8 matchBytes[32];    // 69: cleared at match start
    u8 results[48];       // 101: four 12-byte result records
    u8 pad[3];
};
static_assert(offsetof(ModeRecord, menuInput) == 32);
static_assert(offsetof(ModeRecord, flyState) == 42);
static_assert(offsetof(ModeRecord, menuGroup) == 62);
static_assert(offsetof(ModeRecord, rotatePending) == 68);
static_assert(offsetof(ModeRecord, results) == 101);
static_assert(sizeof(ModeRecord) == 152);

// Menu input bits.
enum : u16 {
    MENU_UP = 0x01,
    MENU_DOWN = 0x02,
    MENU_LEFT = 0x04,
    MENU_RIGHT = 0x08,
    MENU_CONFIRM = 0x10,
    MENU_BACK = 0x20,
    MENU_C_LEFT = 0x40,
    MENU_C_RIGHT = 0x80,
};

// The front end's block of match and menu settings.
struct MatchSetup {
    u32 unused;              // 0
    s8 removeCount;          // 4
    u8 screenFadeRate;       // 5
    s32 timeLimitTicks;      // 8
    s32 matchParam;          // 12
    u8 cutsceneRequest;      // 16
    u8 skipCutscene;         // 17
    s8 resultsCount;         // 18
    s8 playerCount;          // 19
    s8 controllerCount;      // 20
    s8 matchControllers;     // 21
    s8 confirmChoice;        // 22
    s8 partnerRemoval;       // 23
    s8 computerCount;        // 24
    u8 loadStep;             // 25
    s8 slotCursor;           // 26
    s16 directStartLevel;    // 28
    s8 extrasPosition;       // 30
    s8 directStartFlag;      // 31
    u8 menuLocked;           // 32
    u16 ruleBits;            // 34
    u16 optionBits;          // 36
    s8 balanceShift;         // 38
    s8 teamGame;             // 39
    s16 overlayAlpha;        // 40
    float frontendBrightness;  // 44
    ModeRecord* modeRecord;  // 48
    void* extraTextBlock;    // 52
    u8 stickHoldMask;        // 56
    u8 optionsChanged;       // 57
    s8 markerRow;            // 58
    float menuScroll;        // 60
};
static_assert(offsetof(MatchSetup, screenFadeRate) == 5);
static_assert(offsetof(MatchSetup, loadStep) == 25);
static_assert(offsetof(MatchSetup, frontendBrightness) == 44);
static_assert(offsetof(MatchSetup, menuScroll) == 60);
static_assert(sizeof(MatchSetup) == 64);

typedef void (*FrontendPageHandler)();
typedef void (*FrontendAction)();

extern MatchSetup frontend_matchSetup;
extern ModeRecord frontend_modeRecord;
extern const FrontendPageHandler FrontendPageTable[FRONTEND_PAGES];

extern u8 frontendPage;          // the front end's page, 0 while playing; 2 is the demo page
extern u8 frontend_previousPage;
extern s32 frontend_pageTimer;   // frame ticks on the current page
extern u8 frontend_screenFade;   // 0 clear .. 255 black
extern u8 frontend_glowLevel;
extern u8 frontend_glowFalling;
extern u16 frontendInput;        // player 1's newly pressed buttons, 0 while input is locked
extern s8 frontend_inputLockFrames;
extern FrontendAction frontend_pendingAction;
extern u8 frontend_bubbleOpacity;
extern s16 frontend_textPageIndex;
// 1 while a level started from the extras screen is played.
extern u8 game_levelEntryByte;
extern u8 frontend_teamCount;       // the team-count byte of the match set-up
extern u8 frontend_matchByte;       // the match byte
extern u8 frontend_pageRequest;     // the page request byte
extern u8 frontend_playerTeams[4];  // the team byte of each player slot; 10 sits out
// Set, any cutscene may be skipped, seen or not.
extern u8 frontend_allCutscenesViewable;

extern s8 frontend_textBank;
extern u8 frontend_textLanguage;
extern void* frontend_textBlock;
extern const char** frontend_textTable;
extern s32 frontend_textCount;
extern const char** frontend_extraTextTable;

// The front end's start (at start-up and after a game): set-up defaults, a
// fresh menu record the first time, and the splash page in its map.
void frontend_start();
void frontend_update();
// The step that the menu pages share: the screen fade falls, and the flight
// into the ring-switching station darkens it.
void frontend_commonUpdate();
void frontend_pageTransition();
void frontend_pageNone();
void frontend_glowStep();
void frontend_loadTextBank(s32 bank);
// Drops the text bank without freeing it (the level start freed it).
void frontend_forgetTextBank();
// Leaves a cutscene for the main menu.
void frontend_restartMenu();
void frontend_gotoMainMenu();
// A pending action: back to the main menu from a game.
void frontend_reset();
// Text n of the loaded bank, and of the second menu bank; an empty text for
// a text the bank does not hold.
const char* frontend_text(s32 n);
const char* frontend_extraText(s32 n);
// The pending request byte, cleared at every level load.
void frontend_clearRequest();
// The game-state command's fade-out check (its data is not known: nothing).
void frontend_checkFadeOut();
