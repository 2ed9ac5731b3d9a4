// The settings list: rows of set-up values in a list or on a wheel.
#include "game/frontend/setup_list.h"

#include "game/core/math_interp.h"
#include "game/core/math_trig.h"
#include "game/flow/frame_state.h"
#include "game/frontend/frontend_page.h"
#include "game/frontend/setup.h"
#include "game/frontend/text.h"
#include "game/sound/sound_effects.h"
#include "port_ram.h"

// Draws the chosen set-up values as rows and edits the one under the cursor, all from one call per
// frame to frontend_drawSetupList. That call advances the cross-fade and the wheel, clamps the
// values, draws the rows, then reads the input, so an edit shows from the next call on. Cursor,
// fade and wheel turn live in the globals below between calls, while the arrows' slide is kept in
// the match set-up. Input is held back while a value fades or the wheel turns.
GAME_BSS2 s8 frontend_setupCursor;
// 255 means no fade is running. A change sets -255, and steps of 92 give -163, -71, 21, 113, 205
// and then 255, so a fade lasts six calls, the first two showing the old value.
GAME_DATA2 s16 frontend_setupFade = 255;
GAME_BSS2 s8 frontend_setupFadeValue;
// 0 at rest; during a turn it runs up to 1 for the next row or down from 1 for the previous one.
GAME_BSS2 float frontend_wheelPosition;
GAME_BSS2 float frontend_wheelSpeed;

enum : u8 {
    LABEL_NONE,
    LABEL_TEXT,
    LABEL_ICON,
};

// How a row shows its value.
enum : u8 {
    SHOW_TEXTS,       // text items[value]
    SHOW_ICONS,       // icon items[value]
    SHOW_OFF_ON,      // text 0 for 0, text 1 otherwise
    SHOW_NUMBER,      // "%d"
    SHOW_ROUNDS,      // the number; text 45 while value 3 is above 2
    SHOW_TIME,        // "%d %s" with text 114 above 2; text 115 at 2
    SHOW_NUMBER_OR_NONE,  // text 115 at 0, else the number
    SHOW_THOUSANDS,   // the number x 1000
};

// labelKind decides whether label is a text or an icon number; items is read only by the text and
// icon displays.
struct SetupRowDisplay {
    u8 labelKind, label, show;
    u8 items[5];
};

// Indexed by set-up value number, so the rows must keep the order of frontend_setupTable. Rows
// that use items have ranges within 0..4, which fits the five places.
static const SetupRowDisplay setup_rows[FRONTEND_SETUP_VALUES] = {
    {LABEL_TEXT, 2, SHOW_TEXTS, {3, 4, 5}},
    {LABEL_TEXT, 6, SHOW_OFF_ON, {}},
    {LABEL_ICON, 53, SHOW_ROUNDS, {}},
    {LABEL_ICON, 61, SHOW_TIME, {}},
    {LABEL_ICON, 64, SHOW_NUMBER, {}},
    {LABEL_TEXT, 10, SHOW_NUMBER, {}},
    {LABEL_ICON, 55, SHOW_NUMBER_OR_NONE, {}},
    {LABEL_ICON, 54, SHOW_NUMBER, {}},
    {LABEL_TEXT, 13, SHOW_TEXTS, {14, 15}},
    {LABEL_NONE, 0, SHOW_ICONS, {19, 20, 21}},
    {LABEL_TEXT, 21, SHOW_TEXTS, {22, 25, 23, 24, 26}},
    {LABEL_TEXT, 27, SHOW_OFF_ON, {}},
    {LABEL_TEXT, 2, SHOW_TEXTS, {28, 4, 29}},
    {LABEL_TEXT, 9, SHOW_THOUSANDS, {}},
    {LABEL_ICON, 56, SHOW_OFF_ON, {}},
    {LABEL_TEXT, 31, SHOW_TEXTS, {32, 33}},
    {LABEL_ICON, 6, SHOW_TEXTS, {35, 36, 37, 38, 39}},
    {LABEL_ICON, 57, SHOW_OFF_ON, {}},
    {LABEL_ICON, 65, SHOW_NUMBER_OR_NONE, {}},
    {LABEL_ICON, 62, SHOW_TEXTS, {43, 44}},
    {LABEL_NONE, 0, SHOW_ICONS, {17, 18}},
    {LABEL_NONE, 0, SHOW_ICONS, {16}},
    {LABEL_ICON, 63, SHOW_OFF_ON, {}},
};

enum : s32 {
    LIST_X = 148,
    LIST_Y = 70,
    LIST_STEP = 34,
    ICON_DROP = 9,    // an icon label stands 9 below the row's place
    VALUE_DROP = 22,  // the value 22 below its label
    ROUNDS_VALUE = 2,
    TIME_VALUE = 3,
    NO_LIMIT_TEXT = 115,
    ROUNDS_TEXT = 45,
    MINUTES_TEXT = 114,
    ITEM_SLOTS = 5,
};

// Per tick, so a turn of the wheel takes about ten ticks.
static const float WHEEL_SPEED = 0.1f;
static const float ARROW_PI = 3.1415f;  // pi to five digits: the arrows bob by this shorter value
static const float ARROW_SLIDE = 0.1f;

void frontend_resetSetupList() {
    frontend_setupCursor = 0;
    frontend_wheelPosition = 0.0f;
    frontend_wheelSpeed = 0.0f;
}

// The range test comes first because a shift by a negative count is undefined.
static bool setup_inMask(u32 mask, s32 k) { return k >= 0 && k < FRONTEND_SETUP_VALUES && (mask >> k) & 1; }

// The next (step +1) or previous (-1) value in the mask from k, wrapping
// between 22 and 0; k when it is the only one.
static s32 setup_stepRow(u32 mask, s32 k, s32 step) {
    s32 n = k;
    // 23 steps visit every value once and come back to k last, so the search ends even with an
    // empty mask.
    for (s32 i = 0; i < FRONTEND_SETUP_VALUES; i++) {
        n += step;
        if (n >= FRONTEND_SETUP_VALUES) n = 0;
        if (n < 0) n = FRONTEND_SETUP_VALUES - 1;
        if (setup_inMask(mask, n)) return n;
    }
    return k;
}

static s32 setup_scale(s32 a, s32 alpha) {
    s32 v = a * alpha / 256;
    // Dividing by 256 would make 255 at full alpha come out as 254; lifting the top values to 255
    // keeps a finished fade fully opaque.
    return v >= 254 ? 255 : v;
}

static void setup_icon(s32 x, s32 y, s32 flags, s32 icon) { text_printAt(x, y, flags, "#", icon); }

static void setup_printValue(s32 k, s32 v, s32 x, s32 y, s32 alpha) {
    const SetupRowDisplay& d = setup_rows[k];
    const s32 flags = FRONTEND_TEXT_FLAGS;
    text_setColour(255, 255, 255, alpha);
    // Keeps the index inside items whatever the value; the number displays below still use v
    // itself.
    s32 item = v < 0 ? 0 : v >= ITEM_SLOTS ? ITEM_SLOTS - 1 : v;
    switch (d.show) {
    case SHOW_TEXTS: text_printAt(x, y, flags, "%s", frontend_text(d.items[item])); break;
    case SHOW_ICONS: setup_icon(x, y, flags, d.items[item]); break;
    // The texts are printed as they are, never read as a format.
    case SHOW_OFF_ON: text_printAt(x, y, flags, "%s", frontend_text(v == 0 ? 0 : 1)); break;
    case SHOW_NUMBER: text_printAt(x, y, flags, "%d", v); break;
    case SHOW_ROUNDS:
        // Value 3 above 2 means a time limit is set, and the row then shows a text instead of its
        // number.
        if (frontend_setupValues[TIME_VALUE] > 2)
            text_printAt(x, y, flags, "%s", frontend_text(ROUNDS_TEXT));
        else
            text_printAt(x, y, flags, "%d", v);
        break;
    case SHOW_TIME:
        // 2 is the lowest value of the time range and stands for no limit.
        if (v > 2)
            text_printAt(x, y, flags, "%d %s", v, frontend_text(MINUTES_TEXT));
        else
            text_printAt(x, y, flags, "%s", frontend_text(NO_LIMIT_TEXT));
        break;
    case SHOW_NUMBER_OR_NONE:
        if (v == 0)
            text_printAt(x, y, flags, "%s", frontend_text(NO_LIMIT_TEXT));
        else
            text_printAt(x, y, flags, "%d", v);
        break;
    case SHOW_THOUSANDS: text_printAt(x, y, flags, "%d", v * 1000); break;
    default: break;
    }
}

// The label at the row's place; returns the y of the value under it.
static s32 setup_printLabel(s32 k, s32 x, s32 y, s32 alpha) {
    const SetupRowDisplay& d = setup_rows[k];
    text_setColour(255, 255, 255, alpha);
    if (d.labelKind == LABEL_TEXT) {
        text_printAt(x, y, FRONTEND_TEXT_FLAGS, "%s", frontend_text(d.label));
    } else if (d.labelKind == LABEL_ICON) {
        y += ICON_DROP;
        setup_icon(x, y, FRONTEND_TEXT_FLAGS, d.label);
    }
    // The icon's drop is carried along, so a value stands 31 below the row's place under an icon
    // and 22 below it otherwise.
    return y + VALUE_DROP;
}

void frontend_wheelPlace(s32 n, s32 i, float position, s32* x, s32* y) {
    s16 points[FRONTEND_SETUP_VALUES][2];
    // The points array holds 23 places; a count it can't take gives the list's first place
    // instead.
    if (n < 1 || n > FRONTEND_SETUP_VALUES) {
        *x = LIST_X;
        *y = LIST_Y;
        return;
    }
    // With 5 rows, the row after the cursor (i = 1) gets place 4, top of the left column, and the
    // row before it (i = -1) gets 6 mod 5 = 1, top of the right column.
    frontend_setupWheelPoints(n, points);
    // Row i after the cursor row stands at P(1 + n - i), row i before it at
    // P(1 + i): 0-based, place (n - i) mod n.
    s32 j = ((n - i) % n + n) % n;
    if (position == 0.0f) {
        *x = points[j][0];
        *y = points[j][1];
        return;
    }
    // Eases the turn at both ends: position 0 gives 0, 0.25 about 0.15, 0.5 gives 0.5 and 1 gives
    // 1.
    float t = 0.5f + 0.5f * math_sinf(position * MATH_PI_ROUNDED - MATH_HALF_PI_ROUNDED);
    float sx[4], sy[4];
    for (s32 q = 0; q < 4; q++) {
        // Four neighbouring places, from one before the row's own to two after it; the curve runs
        // between the middle two. The wrap closes the loop, and with a single row all four are the
        // same point.
        s32 p = ((j - 1 + q) % n + n) % n;
        sx[q] = points[p][0];
        sy[q] = points[p][1];
    }
    *x = (s32)math_catmullRom(sx, 0, t);
    *y = (s32)math_catmullRom(sy, 0, t);
}

// Input on the cursor row: value changes and cursor moves.
static void setup_input(u32 mask, s32 layout) {
    ModeRecord* m = frontend_matchSetup.modeRecord;
    u16 in = m->menuInput;
    s32 k = frontend_setupCursor;
    s32 before = frontend_setupValues[k];
    s32 delta = 0, move = 0;
    // The wheel swaps the axes of the list: up and down change the value, left and right turn it.
    // One direction counts per call, the first that matches.
    if (layout == SETUP_LAYOUT_WHEEL) {
        if (in & MENU_UP) delta = 1;
        else if (in & MENU_DOWN) delta = -1;
        else if (in & MENU_RIGHT) frontend_wheelSpeed = WHEEL_SPEED;
        else if (in & MENU_LEFT) {
            // Turning back moves the cursor first and starts at position 1, which draws the rows
            // just where they stood; turning forward leaves the cursor until the wheel arrives.
            frontend_setupCursor = (s8)setup_stepRow(mask, k, -1);
            frontend_wheelPosition = 1.0f;
            frontend_wheelSpeed = -WHEEL_SPEED;
        }
    } else {
        if (in & MENU_LEFT) delta = -1;
        else if (in & MENU_RIGHT) delta = 1;
        else if (in & MENU_DOWN) move = 1;
        else if (in & MENU_UP) move = -1;
    }
    if (in & (MENU_UP | MENU_DOWN | MENU_LEFT | MENU_RIGHT)) sound_play(SETUP_SOUND_MOVE, SETUP_SOUND_VOLUME, 64, 0, 0);
    if (delta != 0) {
        const SetupValueRange& r = frontend_setupTable[k];
        s32 v = before + delta;
        // Values wrap at both ends: in the range 2..10, 10 + 1 goes to 2 and 2 - 1 goes to 10.
        if (v < r.min) v = r.max;
        if (v > r.max) v = r.min;
        frontend_setupValues[k] = (s8)v;
        // Changing the rounds drops the time limit, so the rounds row shows its number again.
        if (k == ROUNDS_VALUE) frontend_setupValues[TIME_VALUE] = 2;
        frontend_matchSetup.optionsChanged = 1;
    }
    if (move != 0) frontend_setupCursor = (s8)setup_stepRow(mask, k, move);
    // A range of a single value wraps to itself and starts no fade.
    if (frontend_setupCursor == k && frontend_setupValues[k] != before) {
        frontend_setupFade = -255;
        frontend_setupFadeValue = (s8)before;
    }
}

void frontend_drawSetupList(u32 mask, s32 layout, s32 guard, s32 alpha, s32 fading) {
    MatchSetup& s = frontend_matchSetup;
    ModeRecord* m = s.modeRecord;
    // Bits above value 22 are dropped, so a mask holding only those counts as empty and returns
    // below.
    mask &= (1u << FRONTEND_SETUP_VALUES) - 1;
    if (m == nullptr || mask == 0) return;
    // The mask may differ from the last call's; the cursor must name a visible row before it is
    // used as an index.
    if (!setup_inMask(mask, frontend_setupCursor)) frontend_setupCursor = (s8)setup_stepRow(mask, frontend_setupCursor, 1);
    // Up and down wait until the arrows have arrived, so the slide's target row stays put.
    if (guard && s.menuScroll != 0.0f) m->menuInput &= (u16)~(MENU_UP | MENU_DOWN);

    s32 rowAlpha = alpha;
    bool crossFading = false;
    if (fading) {
        s32 c = frontend_setupFade + SETUP_FADE_STEP;
        frontend_setupFade = (s16)(c > 255 ? 255 : c);
        crossFading = frontend_setupFade != 255;
        // The distance of the counter from 0 is the brightness: out from 255 to 0, then in again.
        rowAlpha = setup_scale(frontend_setupFade < 0 ? -frontend_setupFade : frontend_setupFade, alpha);
    }

    // The wheel turns on its own; the cursor moves on when it arrives.
    if (frontend_wheelSpeed != 0.0f) {
        frontend_wheelPosition += frontend_wheelSpeed * (float)game_frameTicks;
        if (frontend_wheelPosition >= 1.0f) {
            // Cursor on by one and position back to 0 give the same picture as position 1, so the
            // change doesn't show. A backward turn moved its cursor at the start.
            frontend_setupCursor = (s8)setup_stepRow(mask, frontend_setupCursor, 1);
            frontend_wheelPosition = 0.0f;
            frontend_wheelSpeed = 0.0f;
        } else if (frontend_wheelPosition <= 0.0f) {
            frontend_wheelPosition = 0.0f;
            frontend_wheelSpeed = 0.0f;
        }
    }
    // Taken after the step above, so the call in which the wheel arrives already highlights a row
    // and accepts input.
    bool turning = frontend_wheelSpeed != 0.0f;

    s32 rowsOf[FRONTEND_SETUP_VALUES];
    s32 rows = 0, cursorRow = 0;
    for (s32 k = 0; k < FRONTEND_SETUP_VALUES; k++) {
        if (!setup_inMask(mask, k)) continue;
        const SetupValueRange& r = frontend_setupTable[k];
        if (frontend_setupValues[k] < r.min || frontend_setupValues[k] > r.max) {
            // Goes to the nearer bound, unlike frontend_clampSetup: 9 in the range 1..5 becomes 5
            // here.
            frontend_setupValues[k] = frontend_setupValues[k] < r.min ? r.min : r.max;
            s.optionsChanged = 1;
        }
        if (k == frontend_setupCursor) cursorRow = rows;
        rowsOf[rows++] = k;
    }

    // Without fading the other rows' values are dimmed to a quarter, 255 to 63; while the wheel
    // turns no row is selected and this holds for all values.
    s32 others = fading ? alpha : alpha / 4;
    for (s32 i = 0; i < rows; i++) {
        s32 k = rowsOf[i], x, y;
        if (layout == SETUP_LAYOUT_WHEEL) {
            frontend_wheelPlace(rows, i - cursorRow, frontend_wheelPosition, &x, &y);
        } else {
            x = LIST_X;
            y = LIST_Y + LIST_STEP * i;
        }
        s32 valueY = setup_printLabel(k, x, y, rowAlpha);
        bool selected = i == cursorRow && !turning;
        s32 v = frontend_setupValues[k];
        if (selected && fading && frontend_setupFade < 0) v = frontend_setupFadeValue;
        setup_printValue(k, v, x, valueY, selected ? rowAlpha : others);
    }

    if (crossFading) {
        // Clears the whole input word, not just the directions, so code that reads it after this
        // call sees no buttons either.
        m->menuInput = 0;
    } else if (!turning) {
        setup_input(mask, layout);
    }

    if (guard) {
        // setup_input may have moved the cursor since cursorRow was found, so its row is looked up
        // again.
        s32 c = cursorRow;
        for (s32 i = 0; i < rows; i++)
            if (rowsOf[i] == frontend_setupCursor) c = i;
        s32 mk = s.markerRow;
        // The arrows stand 50 to each side at rest and swing out to 70 halfway through a slide.
        s32 o = (s32)(50.0f + 20.0f * math_sinf(s.menuScroll * ARROW_PI));
        // From marker row 1 to cursor row 2 at half the slide: 70 + 34 + 17 = 121. The numbers
        // match LIST_Y and LIST_STEP.
        s32 y = (s32)(70.0f + 34.0f * (float)mk + 34.0f * (float)(c - mk) * s.menuScroll);
        text_setColour(255, 255, 255, alpha);
        setup_icon(LIST_X + o, y, 1, SETUP_ARROW_ICON);
        setup_icon(LIST_X - o, y, 1, SETUP_ARROW_ICON);
        if (mk != c) {
            s.menuScroll += ARROW_SLIDE * (float)game_frameTicks;
            if (s.menuScroll >= 1.0f) {
                // The marker takes the row as the slide returns to 0, which keeps y continuous and
                // lets up and down through again.
                s.markerRow = (s8)c;
                s.menuScroll = 0.0f;
            }
        }
    }
}
