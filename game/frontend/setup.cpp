// The set-up values and the player slots.
#include "game/frontend/setup.h"

#include <cstring>

#include "game/characters/animation.h"
#include "game/characters/character.h"
#include "game/characters/character_find.h"
#include "game/characters/character_slots.h"
#include "game/characters/character_spawn.h"
#include "game/core/heap.h"
#include "game/flow/lifecycle.h"
#include "game/frontend/frontend_page.h"
#include "game/frontend/msgbox.h"
#include "game/frontend/multiplayer_menus.h"
#include "game/sound/audio_setup.h"
#include "port_ram.h"

// Keeps the set-up values in range and turns them into what other systems read: language, subtitle
// switch, sound output mode, player and team numbers. Loading defaults and clamping both end in
// frontend_applyLanguage, so the language copies follow the values, while the sound mode waits for
// its own call. The slot tables say who plays where, and spawning a menu character for a slot
// first releases the one the slot holds. The wheel points are plain geometry for the settings
// list.
const SetupValueRange frontend_setupTable[FRONTEND_SETUP_VALUES] = {
    {0, 0, 2},  {0, 0, 1},  {3, 1, 5},  {10, 2, 10}, {3, 1, 5},   {0, 0, 4}, {0, 0, 10}, {5, 1, 20},
    {0, 0, 1},  {0, 0, 2},  {0, 0, 4},  {0, 0, 1},   {0, 0, 2},   {5, 2, 20}, {0, 0, 1}, {0, 0, 1},
    {2, 0, 4},  {1, 0, 1},  {20, 1, 40}, {0, 0, 1},  {1, 0, 1},   {0, 0, 0}, {1, 0, 1},
};

// Ranges exist for the first 23 bytes only; the loops here stop there, so the five bytes behind
// them pass through defaults and clamping unchanged.
GAME_BSS s8 frontend_setupValues[FRONTEND_SETUP_SAVED];
GAME_BSS u8 game_language;
GAME_BSS u8 game_subtitlesOn;
GAME_BSS u8 frontend_optionsLoaded;
GAME_DATA2 s8 frontend_slotController[FRONTEND_SLOTS] = {0, -1, -1, -1, -1, -1, -1, -1,
                                                         -1, -1, -1, -1, -1, -1, -1, -1};
GAME_BSS2 s8 frontend_slotTeam[FRONTEND_SLOTS];
GAME_BSS2 Character* frontend_slotCharacters[FRONTEND_SLOT_CHARACTERS];

void frontend_loadDefaults() {
    for (s32 k = 0; k < FRONTEND_SETUP_VALUES; k++) frontend_setupValues[k] = frontend_setupTable[k].def;
    frontend_applyLanguage();
}

void frontend_clampSetup() {
    for (s32 k = 0; k < FRONTEND_SETUP_VALUES; k++) {
        const SetupValueRange& r = frontend_setupTable[k];
        // A value out of range falls back to its default, not to the nearer bound: 9 in value 2
        // (default 3, range 1..5) becomes 3, not 5.
        if (frontend_setupValues[k] < r.min || frontend_setupValues[k] > r.max) frontend_setupValues[k] = r.def;
    }
    frontend_applyLanguage();
}

void frontend_applyLanguage() {
    game_subtitlesOn = frontend_setupValues[FRONTEND_SETUP_SUBTITLES] != 0 ? 1 : 0;
    const u8 language = (u8)frontend_setupValues[FRONTEND_SETUP_LANGUAGE];
    if (language == game_language) return;
    game_language = language;
    msgbox_scanTexts();
}

void frontend_applySoundMode() {
    // The option's numbers 0, 1, 2 differ from the mode numbers 2, 4, 1, hence the mapping; a
    // value outside them leaves the output mode alone.
    switch (frontend_setupValues[FRONTEND_SETUP_SOUND]) {
    case 0: sound_setOutputMode(FRONTEND_SOUND_STEREO); break;
    case 1: sound_setOutputMode(FRONTEND_SOUND_REAR); break;
    case 2: sound_setOutputMode(FRONTEND_SOUND_MONO); break;
    default: break;
    }
}

void frontend_applySoundOption() { frontend_applySoundMode(); }

s32 frontend_getSetupFlag() { return frontend_matchSetup.teamGame; }

s32 frontend_playerSlot(s32 player) {
    // A player number outside 0..15 comes back unchanged, so the team table is not read out of
    // bounds.
    if ((game_multiplayer != 0 || frontendPage != 0) && player >= 0 && player < FRONTEND_SLOTS) {
        s32 team = frontend_slotTeam[player];
        return team < 0 ? 0 : team;
    }
    return player;
}

s32 frontend_playerCount() {
    const MatchSetup& m = frontend_matchSetup;
    if (frontend_setupValues[FRONTEND_SETUP_MATCH_COUNT] != 0 && m.playerCount <= 4) return m.playerCount;
    return m.controllerCount;
}

void frontend_clearPlayerObjects() {
    // Only forgets the pointers, without freeing; a later spawn then finds the slot empty and
    // releases nothing.
    for (Character*& c : frontend_slotCharacters) c = nullptr;
    frontend_matchSetup.skipCutscene = 0;
}

void frontend_resetSlots() {
    for (s32 i = 0; i < FRONTEND_SLOTS; i++) {
        frontend_slotController[i] = i == 0 ? 0 : -1;
        frontend_slotTeam[i] = 0;
    }
}

// The wheel is a closed loop: the front at (148, 70), a right column at x 222
// running down from the front, with an even count one point at the bottom
// under the front, and a left column at x 74 level with the right one in
// reverse order.
s32 frontend_setupWheelPoints(s32 rows, s16 (*points)[2]) {
    enum : s32 { FRONT_X = 148, FRONT_Y = 70, RIGHT_X = 222, LEFT_X = 74, HEIGHT = 130, GAP = 16 };
    s32 n = rows, h = n / 2;
    // With 5 rows h is 2 and d is 130 / 4 - 5 = 27: the right column stands at y 97 and 140, the
    // left at 140 and 97. With 6 rows d is 27 again and the bottom point lands at 167. Up to 3
    // rows keep the full step, so 3 rows give d 65.
    s32 d = n <= 3 ? HEIGHT / (h + 1) : (n % 2 == 0 ? HEIGHT / (h + 1) : HEIGHT / (h + 2)) - 5;
    points[0][0] = FRONT_X;
    points[0][1] = FRONT_Y;
    // The right column: points 1 .. last (0-based), y from 70 + d in steps of d + 16.
    s32 last = n % 2 == 1 ? h : h - 1;
    for (s32 j = 1; j <= last; j++) {
        points[j][0] = RIGHT_X;
        points[j][1] = (s16)(FRONT_Y + d + (j - 1) * (d + GAP));
    }
    s32 next = last + 1;
    if (n % 2 == 0 && n >= 2) {
        // Two rows have no right column, so the bottom point is measured from the front: 70 + 65 =
        // 135.
        s32 above = last >= 1 ? points[last][1] : (s32)FRONT_Y;
        points[next][0] = FRONT_X;
        points[next][1] = (s16)(above + d);
        next++;
    }
    // The left column mirrors the right one, bottom first.
    for (s32 j = last; j >= 1 && next < n; j--, next++) {
        points[next][0] = LEFT_X;
        points[next][1] = points[j][1];
    }
    return d;
}

// ---- Slot characters ----

// Where the slot characters stand in the menu map: x, y, z and heading; the
// record after the slot's is used on menu 7.
struct SlotPosition {
    s16 x, y, z;
    u8 heading;
    u8 pad;
};
static_assert(sizeof(SlotPosition) == 8);
// One record more than there are slots, because slot 3 on menu 7 reads index 4.
static const SlotPosition frontend_slotPositions[5] = {
    {-30, -5, -52, 201, 0}, {-9, -5, -52, 192, 0}, {11, -5, -52, 192, 0}, {32, -5, -52, 179, 0}, {0, 0, 0, 0, 0},
};

enum : s32 {
    SLOT_SPAWN_ID_BASE = 16,   // spawn record 16 + slot
    SLOT_STATE = 7,
    SLOT_FLAG_BITS = 0x3,      // flagsA: slot characters
    SLOT_SCRIPT = 14,
    SLOT_SCRIPT_KIND83 = 36,
    SLOT_EYE_SET_KIND = 59,
    SLOT_ANIMATION = 15,
    SLOT_MENU_SHIFTED = 7,     // the menu whose characters stand one place on
};

void frontend_spawnSlotCharacter(s32 slot, s32 c) {
    if (slot < 0 || slot >= FRONTEND_SLOT_CHARACTERS || c < 0 || c >= MENU_CHARACTERS) return;
    Character*& spawned = frontend_slotCharacters[slot];
    if (spawned != nullptr) {
        character_free(spawned, 1);
        // Cleared at once, since the returns below would otherwise leave the slot pointing at a
        // freed character.
        spawned = nullptr;
    }
    s32 index = character_findSpawnRecord(SLOT_SPAWN_ID_BASE + slot);
    if (index < 0 || character_spawnRecords == nullptr) return;
    const MenuCharacter& mc = menu_characters[c];
    const ModeRecord* m = frontend_matchSetup.modeRecord;
    const SlotPosition& at = frontend_slotPositions[slot + (m != nullptr && m->menuNumber == SLOT_MENU_SHIFTED ? 1 : 0)];
    CharacterSpawnRecord& rec = character_spawnRecords[index];
    // The level's own spawn record is overwritten in place and stays changed; everything set here
    // must be in it before character_spawn gets it.
    rec.kind = mc.kind;
    rec.x = at.x;
    rec.y = (s16)(at.y + mc.height);
    rec.z = at.z;
    rec.heading = at.heading;
    rec.scriptId = mc.kind == 83 ? SLOT_SCRIPT_KIND83 : SLOT_SCRIPT;
    // The result is a character number counted from 1, so 0 or less means failure and the array
    // index is one lower.
    s32 got = character_spawn(&rec, index, 0, 0, 0);
    if (got <= 0) return;
    Character* ch = &characters[got - 1];
    spawned = ch;
    ch->scaleX = mc.scale;
    ch->scaleY = mc.scale;
    ch->actionState = SLOT_STATE;
    ch->flagsA |= SLOT_FLAG_BITS;
    // Bit 7 of the kind is ignored here. The brain comes from the level heap and is zeroed so that
    // no stale bytes are left in it.
    if ((ch->kind & 0x7F) == 0) {
        ch->brain = (CharacterBrain*)heap_alloc(CHARACTER_BRAIN_SIZE, HEAP_TAG_LEVEL, 0, 0, HEAP_MODE_STOP);
        memset(ch->brain, 0, CHARACTER_BRAIN_SIZE);
    }
    if (mc.kind == SLOT_EYE_SET_KIND) ch->faceEyeSet = (u8)(slot + 1);
    character_applyKindTweaks(ch, mc.participant);
    character_playAnimation(ch, SLOT_ANIMATION, 0, 1.0f, 0.0f, 0.0f, 0.0f);
}
