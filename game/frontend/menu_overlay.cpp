// The menu page's late overlay and the letter-entry screen.
#include "game/core/math_interp.h"
#include "game/frontend/menu_overlay.h"

#include <cmath>
#include <cstring>

#include "game/characters/character.h"
#include "game/characters/character_find.h"
#include "game/characters/character_slots.h"
#include "game/core/dl_cache.h"
#include "game/core/heap.h"
#include "game/core/math_vec.h"
#include "game/core/rom_assets.h"
#include "game/core/save.h"
#include "game/core/texture.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/flow/msg_state.h"
#include "game/frontend/font.h"
#include "game/frontend/frontend_page.h"
#include "game/frontend/match_panels.h"
#include "game/frontend/match_start.h"
#include "game/frontend/pause_screen.h"
#include "game/frontend/overlay_draw.h"
#include "game/frontend/multiplayer_menus.h"
#include "game/frontend/setup.h"
#include "game/frontend/text.h"
#include "game/particles/pad_state.h"
#include "game/player/script.h"
#include "game/sound/sound_effects.h"
#include "game/sound/speech.h"
#include "port_calltrace.h"
#include "port_convert.h"
#include "port_ram.h"

// Draws the menu page's pictures, save-slot preview, set-up titles, option drum and controller
// slots, and runs the letter-entry keyboard. overlay_menuScreen is the way in: frontend_menuRecord
// picks the layout, and each drawing step takes the display list position and returns where the
// next command goes. The letter entry takes keys and draws in the same call, so calling it twice
// would enter a letter twice; it needs the block from overlay_loadScreenModels and draws nothing
// without it. A confirmed text ends up as a spoken line, a script for a character and, if it is a
// code, a bit in game_flags.
GAME_BSS2 MenuOverlayRecord frontend_menuRecord;
GAME_BSS2 u8 frontend_letterEntrySwitch;
GAME_BSS2 u8 frontend_fadeBytes[2];
GAME_BSS2 float frontend_drumTurn;
GAME_BSS2 u8 frontend_highlightSwitch;
GAME_BSS2 u8 overlay_menuAlpha;
GAME_BSS2 s8 overlay_rememberedKind;
GAME_BSS2 LetterEntryBlock* overlay_letterBlock;
GAME_BSS2 LetterModel* overlay_letterModels;
GAME_BSS2 s8 overlay_letterColumn, overlay_letterRow, overlay_pressDepth, overlay_typedLength, overlay_repeatCount;
// Index of the loaded record picture plus one, so that 0 stands for nothing loaded.
GAME_BSS2 u8 overlay_recordCache;
GAME_BSS2 OverlayImage overlay_recordImage;
GAME_BSS2 u8 overlay_slotEmptyFades[4];
// The letters' projection, one a frame parity.
GAME_BSS2 FixedMatrix overlay_letterProjection[2];

static const s16 overlay_titlePictures[7] = {2188, 2035, 1994, 2017, 2014, 2011, 0};
static const s16 overlay_setupTitles[9] = {2097, 2180, 2212, 2059, 1980, 1977, 2082, 2056, 0};
static const s16 overlay_drumPictures[5] = {1984, 1990, 1999, 2085, 2076};

enum : u8 { IMAGE_RGBA = 0, IMAGE_16 = 2, IMAGE_32 = 3 };

static DisplayListCommand* overlay_env(DisplayListCommand* gfx, s32 r, s32 g, s32 b, s32 a) {
    return dl_emit(gfx, dl_word(DL_OP_ENV_COLOUR), (u32)(r & 255) << 24 | (u32)(g & 255) << 16 | (u32)(b & 255) << 8 | (u32)(a & 255));
}

static DisplayListCommand* overlay_picture(DisplayListCommand* gfx, s32 texture, s32 x, s32 y, float scale, s32 cols,
                                           s32 rows, s32 firstTile) {
    // The picture borrows the shared image record: the texture number is put in for one draw and
    // the old one restored, so other users of the record see no change.
    OverlayImage& shared = overlay_sharedImage;
    u32 saved = shared.texture;
    shared.texture = (u32)texture;
    gfx = overlay_drawImage(gfx, &shared, x, y, scale, cols, rows, firstTile);
    shared.texture = saved;
    return gfx;
}

void overlay_clearCodeWord() { game_flags = 0; }

// ---- The menu screen ----

DisplayListCommand* overlay_menuScreen(DisplayListCommand* gfx) {
    const MenuOverlayRecord& m = frontend_menuRecord;
    // The alpha is reset during a cutscene so that the menu fades in from nothing afterwards.
    if (cutscene_running == 1) {
        overlay_menuAlpha = 0;
        return gfx;
    }
    gfx = dl_emit(gfx, dl_word(DL_OP_DL), (u32)(uintptr_t)overlay_setupList);
    s32 ma = overlay_menuAlpha + 4 * (s32)game_frameTicks;
    overlay_menuAlpha = (u8)(ma > 255 ? 255 : ma);
    if (m.layout == 1) return overlay_drawSetupScreens(gfx);
    if (m.layout != 0) return gfx;
    if (m.kind == 1 && frontend_letterEntrySwitch) {
        gfx = overlay_drawLetterEntry(gfx);
    } else {
        // The distance from mid-transition: 0 at 0.5, where the title is invisible, and 256 at 0
        // or 1. The limits below bring 256 back into a byte.
        s32 a = (s32)fabsf((m.transition - 0.5f) * 512.0f);
        if (m.kind == 1) {
            a = (a < overlay_menuAlpha ? a : overlay_menuAlpha) * frontend_fadeBytes[1] / 256;
            // Two full fades give 255 * 255 / 256 = 254, which is raised to 255 so that the title
            // becomes fully opaque.
            if (a > 253) a = 255;
        } else if (a > overlay_menuAlpha) {
            a = overlay_menuAlpha;
        }
        gfx = overlay_env(gfx, 255, 255, 255, a);
        gfx = dl_emit(gfx, dl_word(DL_OP_OTHER_MODE, 0x002C3F), 0x00504244);
        if ((u32)m.kind < 7u && overlay_titlePictures[m.kind] != 0)
            gfx = overlay_picture(gfx, overlay_titlePictures[m.kind], 148, 30, 1.0f, 3, 1, 0);
    }
    if (m.second >= 0.5f && m.kind > 2 && m.kind - 3 < SAVE_SLOTS) {
        const SaveSlotRecord& slot = save_slots[m.kind - 3];
        if (slot.counter != -1) gfx = overlay_drawRecordPicture(gfx, slot.mapByte);
    }
    return gfx;
}

DisplayListCommand* overlay_drawRecordPicture(DisplayListCommand* gfx, s32 index) {
    gfx = overlay_env(gfx, 255, 255, 255, frontend_fadeBytes[0]);
    static const OverlayImage frame = {2043, 256, 48, 32, IMAGE_RGBA, IMAGE_16};
    static const OverlayImage corner = {2183, 256, 32, 32, IMAGE_RGBA, IMAGE_32};
    s32 count = 0;
    u32 a = texture_getAddress(2043, nullptr, OVERLAY_TEXTURE_LEVEL, 0);
    if (a != 0x80000000u) {
        gfx = dl_emit(gfx, dl_word(DL_OP_SET_TEXTURE_IMAGE, 0x100000), a);
        gfx = overlay_setImageTile(gfx, &frame, &count);
        gfx = dl_emit(gfx, dl_word(DL_OP_LOAD_SYNC), 0);
        gfx = dl_emit(gfx, dl_word(DL_OP_LOAD_BLOCK), 0x07000000 | (u32)(count - 1) << 12);
        gfx = overlay_emitTexRect(gfx, 100 * 4, 64 * 4, 148 * 4, 128 * 4, 0, 0, 0, 1024, 1024);
        // The right half is the left half mirrored: it starts at texel 47 and steps backwards, so
        // a 48-pixel image fills 96 pixels. Screen positions are in quarter pixels, texel
        // positions in 1/32.
        gfx = overlay_emitTexRect(gfx, 148 * 4, 64 * 4, 196 * 4, 128 * 4, 0, 47 * 32, 0, -1024, 1024);
    }
    u32 c = texture_getAddress(2183, nullptr, OVERLAY_TEXTURE_LEVEL, 0);
    if (c != 0x80000000u) {
        gfx = dl_emit(gfx, dl_word(DL_OP_SET_TEXTURE_IMAGE, 0x180000), c);
        gfx = overlay_setImageTile(gfx, &corner, &count);
        gfx = dl_emit(gfx, dl_word(DL_OP_LOAD_SYNC), 0);
        gfx = dl_emit(gfx, dl_word(DL_OP_LOAD_BLOCK), 0x07000000 | (u32)(count - 1) << 12);
        gfx = overlay_emitTexRect(gfx, 148 * 4, 47 * 4, 164 * 4, 63 * 4, 0, 0, 0, 1024, 1024);
        gfx = overlay_emitTexRect(gfx, 96 * 4, 47 * 4, 116 * 4, 63 * 4, 0, 16 * 32, 16 * 32, 1024, 1024);
    }
    // The table is read again when the index changes. The cache is also set after a failed load,
    // so a missing picture (number 0) is not tried again each frame.
    if (index + 1 != overlay_recordCache) {
        void* block = nullptr;
        u32 size = rom_loadAssetPtr(&block, 1, 29);
        u32 id = 0;
        if (block != nullptr) {
            const u8* ids = (const u8*)block;
            if ((u32)index < size / 2) id = (u32)(ids[2 * index] << 8 | ids[2 * index + 1]);
            heap_free(block);
        }
        overlay_recordImage = {id, 256, 64, 22, IMAGE_RGBA, IMAGE_16};
        overlay_recordCache = (u8)(index + 1);
    }
    if (overlay_recordImage.texture != 0) {
        gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
        gfx = overlay_drawImage(gfx, &overlay_recordImage, 148, 96, 1.0f, 1, 2, 0);
    }
    return gfx;
}

DisplayListCommand* overlay_drawSetupScreens(DisplayListCommand* gfx) {
    const MenuOverlayRecord& m = frontend_menuRecord;
    gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
    // The title is picked up with the page at rest, so during a move the title of the screen being
    // left stays.
    if (m.second == 0.0f && m.third == 0.0f) overlay_rememberedKind = m.kind;
    if (m.kind == 0 && m.third < 0.0f) overlay_rememberedKind = 4;
    s32 a = (s32)fabsf((m.transition - 0.5f) * 512.0f);
    if (a > 255) a = 255;
    s32 rk = overlay_rememberedKind;
    s32 y = (s32)(106.0f - (rk == 4 ? 68.0f : 76.0f) * m.second);
    if (a > 0 && (u32)rk < 9u && overlay_setupTitles[rk] != 0) {
        gfx = overlay_env(gfx, 255, 255, 255, a);
        if (rk == 0)
            gfx = overlay_picture(gfx, overlay_setupTitles[rk], 148, y, 1.0f, 2, 1, 0);
        else if (rk == 4)
            gfx = overlay_picture(gfx, overlay_setupTitles[rk], 148, y, 0.8f, 2, 2, 0);
        else
            gfx = overlay_picture(gfx, overlay_setupTitles[rk], 148, y, 1.0f, 3, 1, 0);
    }
    s32 heading = (s32)(255.0f - 300.0f * m.second);
    if (heading > 0) {
        gfx = overlay_env(gfx, 255, 255, 255, heading);
        gfx = overlay_picture(gfx, 2188, 148, 30, 1.0f, 3, 1, 0);
    }
    if (m.subScreen == 3) gfx = overlay_drawMatchTable(gfx, 106, 255, 0);
    if (m.subScreen == 0 && m.second >= 0.5f && m.kind == 4) {
        const float step = 0.62831855f;
        // The drum's edges are 36 degrees apart, and the loop walks them from 72 degrees down. A
        // face lies between two edges: at rest the first pair is at 109 and 83, running upward, so
        // it belongs to the back and is skipped; edges 109 and 142 enclose the middle face.
        float angle = step * frontend_drumTurn + 2 * step;
        s32 b = frontend_fadeBytes[0] * frontend_fadeBytes[1] / 256;
        if (b == 254) b = 255;
        // Four faces are passed before the middle one at i == 6, so starting at drumPosition - 4
        // puts the picture of drumPosition there.
        s32 pic = m.drumPosition - 4;
        if (pic < 0) pic += 5;
        s32 prevY = (s32)(126.0f - 52.0f * cosf(angle));
        for (s32 i = 2; i <= 8; i++) {
            angle -= step;
            s32 yy = (s32)(126.0f - 52.0f * cosf(angle));
            if (yy >= prevY) {
                s32 texture = overlay_drumPictures[((pic % 5) + 5) % 5];
                gfx = overlay_env(gfx, 255, 255, 255, b);
                gfx = overlay_picture(gfx, texture, 83, prevY, (float)(yy - prevY) / 32.0f, 2, 1, -1);
                if (i == 6 && frontend_drumTurn == 0.0f && !frontend_highlightSwitch) {
                    // A triangle wave of 64 frames: tri climbs from 0 to 62 and falls back, so the
                    // highlight's alpha runs from about a quarter of b to nearly all of it.
                    s32 tri = (game_frameCounter * 2) & 0x7E;
                    if (tri > 63) tri = 126 - tri;
                    gfx = overlay_env(gfx, 255, 255, 255, b * (3 * tri + 63) / 256);
                    gfx = overlay_picture(gfx, texture + 2, 83, prevY, (float)(yy - prevY) / 32.0f, 2, 1, -1);
                }
            }
            prevY = yy;
            pic++;
        }
    }
    if (m.subScreen == 4) {
        s32 slots = m.kind == 7 ? 2 : 4, x = m.kind == 7 ? 112 : 40;
        s32 pulse = (s32)((sinf((float)(game_frameCounter & 63) * 0.09817469f + 0.7853975f) + 1.0f) * 127.0f);
        pulse = pulse * frontend_fadeBytes[1] / 256;
        for (s32 j = 0; j < slots; j++, x += 72) {
            bool joined = false;
            s32 chosen = 0;
            for (s32 p = 0; p < FRONTEND_SLOTS; p++)
                if (frontend_slotController[p] == j) {
                    joined = true;
                    if (p < 4) chosen = menu_chosen[p];
                }
            // Goes 8 a tick toward 0 when joined and toward 255 when empty, a full change taking
            // 32 ticks; the sum is clamped before it goes back into the byte.
            s32 f = overlay_slotEmptyFades[j] + (joined ? -8 : 8) * (s32)game_frameTicks;
            overlay_slotEmptyFades[j] = (u8)math_clampByte(f);
            // A leaving character is freed only when the empty picture is fully in, and one is
            // spawned as soon as a controller joins. Slot 0's character is not handled here. The
            // reference makes the clearing reach frontend_slotCharacters, so the character is not
            // freed twice.
            if (j > 0) {
                Character*& ch = frontend_slotCharacters[j];
                if (overlay_slotEmptyFades[j] == 255 && ch != nullptr) {
                    character_free(ch, 1);
                    ch = nullptr;
                } else if (joined && ch == nullptr) {
                    frontend_spawnSlotCharacter(j, chosen);
                }
            }
            s32 fade = overlay_slotEmptyFades[j];
            gfx = overlay_env(gfx, 255, 255, 255, frontend_fadeBytes[1]);
            gfx = overlay_picture(gfx, 2206, x, (s32)(140 - fade * 0.14285715f), 1.0f, 1, 1, 0);
            if (fade > 0) {
                gfx = overlay_env(gfx, 255, 255, 255, pulse);
                gfx = overlay_picture(gfx, 2206, x, (s32)(140 - fade * 0.14285715f), 1.0f, 1, 1, 1);
                s32 ea = fade * frontend_fadeBytes[1] / 256;
                gfx = overlay_env(gfx, 255, 255, 255, ea == 254 ? 255 : ea);
                gfx = overlay_picture(gfx, 2171, x, 130, 1.0f, 1, 1, 0);
            }
            text_printAt(x, 65, 128, "#", j + 1);
        }
    }
    return gfx;
}

// ---- The letter models ----

void overlay_patchLetterList(DisplayListCommand* list, u32 blockStart, u32 blockSize, u32 base) {
    // The vertex commands hold offsets that become addresses by adding the base, so a list may be
    // patched only once: a second pass would add the base again. The walk ends at the end command
    // or at the end of the block.
    u32 end = blockStart + blockSize;
    for (DisplayListCommand* c = list; (u32)(uintptr_t)c + 8 <= end; c++) {
        u32 op = c->w0 >> 24;
        if (op == 0xDF) return;
        if (op == 0x01) {
            c->w1 += base;
            for (u32 v = 0; v < 2; v++) {
                // A vertex takes 16 bytes with its colour in the last four, so the first two
                // colours of each load are at 12 and 28. One outside the block is left untouched.
                u32 at = c->w1 + 16 * v + 12;
                if (at >= blockStart && at + 4 <= end) {
                    u8* colour = (u8*)(uintptr_t)at;
                    colour[0] = 0xFF, colour[1] = colour[2] = colour[3] = 0;
                }
            }
        } else if (op == 0xFC) {
            c->w0 = dl_word(DL_OP_COMBINE, 0x127E05), c->w1 = 0xFFFFF3F8;
        } else if (op == 0xEF) {
            c->w0 |= 1u << 20;
            c->w1 = 0x0F0A4000;
        }
    }
}

static void overlay_clearEntry() {
    LetterEntryBlock* b = overlay_letterBlock;
    b->typed[0] = b->previous[0] = 0;
    overlay_letterColumn = overlay_letterRow = overlay_pressDepth = overlay_typedLength = overlay_repeatCount = 0;
}

void overlay_loadScreenModels() {
    overlay_letterModels = nullptr;
    overlay_letterBlock = (LetterEntryBlock*)heap_alloc(LETTER_ENTRY_BLOCK, HEAP_TAG_LEVEL, 0, 0, 1);
    if (overlay_letterBlock == nullptr) return;
    memset(overlay_letterBlock, 0, sizeof *overlay_letterBlock);
    overlay_letterModels = overlay_letterBlock->models;
    for (s32 i = 0; i < LETTER_MODELS; i++) {
        LetterModel& lm = overlay_letterModels[i];
        u32 size = 0;
        s32 count = 0;
        // Table 9 is the asset directory 2/9, as for every loader of its models.
        AssetDirEntry* file = rom_loadAssetTable(&size, 0, &count, 3, 2, 9, LETTER_FIRST_MODEL + i);
        // A model that fails to load keeps the null list from the memset, and the drawing loop
        // passes over it.
        if (file == nullptr) continue;
        port_convert_attachment_table(file, size);
        DisplayListCommand* list = (DisplayListCommand*)(uintptr_t)file[0].offset;
        u32 start = (u32)(uintptr_t)file;
        if ((u32)(uintptr_t)list < start || (u32)(uintptr_t)list >= start + size) {
            heap_free(file);
            continue;
        }
        lm.list = list;
        lm.asset = file;
        texture_resolveDisplayList(list, 0, 1, 62, &lm.textures);
        overlay_patchLetterList(list, start, size, start);
    }
    overlay_clearEntry();
}

// ---- Letter entry ----

static const s8 overlay_rowWidths[6] = {6, 6, 6, 6, 5, 1};

// Rows hold 6, 6, 6, 6, 5 and 1 keys. The cursor wraps at every edge, using the width of the row
// it has just reached, so the row must be settled before the column.
void overlay_letterKeys(u16 keys) {
    s8& row = overlay_letterRow;
    s8& col = overlay_letterColumn;
    bool moved = false;
    if (keys & LETTER_KEY_UP) row--, moved = true;
    if (keys & LETTER_KEY_DOWN) {
        row++, moved = true;
        // Going down from column 5 lands on the last key of the shorter row; without this the wrap
        // below would send it to column 0.
        if (row == 4 && col > 4) col = 4;
    }
    if (row < 0) row = 5;
    if (row > 5) row = 0;
    if (keys & LETTER_KEY_RIGHT) col++, moved = true;
    if (keys & LETTER_KEY_LEFT) col--, moved = true;
    s32 w = overlay_rowWidths[row];
    if (col >= w) col = 0;
    if (col < 0) col = (s8)(w - 1);
    if (moved) sound_play(1581, 18000, 64, 0, 0);
}

s32 overlay_letterAt(s32 row, s32 column) {
    // Row 4 is one key short, so row 5 subtracts 1 and its lone key has number 29. Rows 0 to 3
    // give A to X; row 4 holds delete (-1), full stop, Y, Z and confirm (0). Y comes from 'A' + 26
    // - 2.
    s32 k = 6 * row + column - (row == 5 ? 1 : 0);
    if (row < 4) return 'A' + k;
    if (row == 5) return ' ';
    switch (column) {
    case 0: return -1;
    case 1: return '.';
    case 2:
    case 3: return 'A' + k - 2;
    default: return 0;
    }
}

// Codes are stored in columns: text i holds letter i of every code, so code 3 is spelled by the
// fourth character of each text in turn. The typed text is padded with spaces to compare at full
// length. If several codes match, the highest number wins; -1 means none. Numbers 18 to 21 are
// never accepted.
s32 overlay_matchCode(const char* typed) {
    char padded[LETTER_MAX_TYPED + 1];
    s32 n = (s32)strnlen(typed, LETTER_MAX_TYPED);
    memcpy(padded, typed, (size_t)n);
    memset(padded + n, ' ', (size_t)(LETTER_MAX_TYPED - n));
    padded[LETTER_MAX_TYPED] = 0;
    s32 best = -1;
    for (s32 k = 1; k < LETTER_CODES; k++) {
        if (k >= 18 && k <= 21) continue;
        bool same = true;
        for (s32 i = 0; i < LETTER_CODE_TEXTS && same; i++) {
            // A column text shorter than the code holds a space there.
            const char* t = frontend_text(LETTER_CODE_FIRST_TEXT + i);
            char c = (s32)strlen(t) > k ? t[k] : ' ';
            same = c == padded[i];
        }
        if (same) best = k;
    }
    return best;
}

s32 overlay_matchWord(const char* typed) {
    for (s32 w = LETTER_WORD_FIRST_TEXT; w <= LETTER_WORD_LAST_TEXT; w++) {
        const char* word = frontend_text(w);
        size_t len = strlen(word);
        // An empty word would stand everywhere: it never matches.
        if (len == 0) continue;
        for (s32 at = 0; typed[at] != 0; at++) {
            // A word counts only when it stands alone, at the start or after a space and followed
            // by a space or the end: CAT is found in BIG CAT but not in CATS.
            if (at > 0 && typed[at - 1] != ' ') continue;
            if (strncmp(typed + at, word, len) == 0 && (typed[at + len] == ' ' || typed[at + len] == 0)) return 1;
        }
    }
    return 0;
}

void overlay_confirmText() {
    LetterEntryBlock* b = overlay_letterBlock;
    s32 code = overlay_matchCode(b->typed);
    s32 line, script;
    bool random = (port_traced_random_next() & 1) != 0;
    if (code >= 0) {
        game_flags |= 1u << code;
        // Codes 10 and 11 exclude each other; the one entered later wins.
        if (code == 10) game_flags &= ~(1u << 11);
        if (code == 11) game_flags &= ~(1u << 10);
        line = random ? 196 : 195;
        script = LETTER_SCRIPT_CODE;
    } else if (overlay_matchWord(b->typed)) {
        line = random ? 194 : 193;
        script = LETTER_SCRIPT_OTHER;
        overlay_repeatCount = 0;
    } else {
        line = random ? 198 : 197;
        script = LETTER_SCRIPT_OTHER;
        if (strcmp(b->typed, b->previous) == 0) {
            overlay_repeatCount++;
            if (overlay_repeatCount == 1) line = 199;
        } else {
            overlay_repeatCount = 0;
        }
    }
    memcpy(b->previous, b->typed, LETTER_TEXT);
    speech_play(line, 32000, 64);
    Character* ch = character_findById(LETTER_ANSWER_CHARACTER);
    if (ch != nullptr) {
        character_current = ch;
        ch->animKey = (u8)script;
        u8* s = script_find(script);
        if (s != nullptr) ch->script = s;
    }
    b->typed[0] = 0;
    overlay_typedLength = 0;
}

DisplayListCommand* overlay_drawLetterEntry(DisplayListCommand* gfx) {
    if (overlay_letterModels == nullptr || overlay_letterBlock == nullptr) return gfx;
    LetterEntryBlock* b = overlay_letterBlock;
    u16 keys = frontend_menuRecord.keys;
    overlay_letterKeys(keys);
    // Worked out after the keys moved the cursor, so the highlighted model is the key that a press
    // in this frame enters.
    s32 k = 6 * overlay_letterRow + overlay_letterColumn - (overlay_letterRow == 5 ? 1 : 0);
    // Room for two matrices of 64 bytes: the keyboard's placing and the chosen key's shift.
    // Without it no models are drawn, but typing and the text go on.
    FixedMatrix* m = (FixedMatrix*)heap_alloc(128, 4, 2, 0, 1);
    // Sinks 8 a call while the button is held, up to 12, and rises the same way: 0, 8, 12, then 4,
    // 0.
    s32 depth = overlay_pressDepth + ((pad_players[0].buttons & 0x8000) ? 8 : -8);
    overlay_pressDepth = (s8)(depth < 0 ? 0 : depth > 12 ? 12 : depth);
    if (keys & LETTER_KEY_SELECT) {
        sound_play(1280, 32000, 64, 0, 0);
        s32 c = overlay_letterAt(overlay_letterRow, overlay_letterColumn);
        if (c == 0) {
            overlay_confirmText();
        } else if (c < 0) {
            if (overlay_typedLength > 0) b->typed[--overlay_typedLength] = 0;
        } else {
            b->typed[overlay_typedLength] = (char)c;
            // The length stops at 19: a further letter is written at index 19 and at once replaced
            // by the closing zero, so it is dropped.
            if (overlay_typedLength <= 18) overlay_typedLength++;
            b->typed[overlay_typedLength] = 0;
        }
    }
    if (m != nullptr) {
        FixedMatrix& projection = overlay_letterProjection[game_frameParity & 1];
        u16 norm = 0;
        mtx_fixedFromRotTrans(&m[0], -30.0f, -10.0f, 0.0f, -115.0f, 10.0f, -530.0f);
        mtx_translationFixed(&m[1], 0.0f, 0.0f, (float)-overlay_pressDepth);
        mtx_perspectiveFixed(&projection, &norm, 50.0f, 60.6f, 53.0f, 20000.0f, 1.0f);
        gfx = dl_emit(gfx, dl_word(DL_OP_MOVEWORD, 0x0E0000), norm);
        gfx = dl_emit(gfx, dl_word(DL_OP_MTX, 0x380007), (u32)(uintptr_t)&projection);
        gfx = dl_emit(gfx, dl_word(DL_OP_MTX, 0x380003), (u32)(uintptr_t)&m[0]);
        gfx = dl_emit(gfx, dl_word(DL_OP_GEOMETRY_MODE), 0);
        gfx = dl_emit(gfx, dl_word(DL_OP_GEOMETRY_MODE, 0xFFFFFF), 0x00200404);
        u8 fade = frontend_fadeBytes[0];
        for (s32 i = 0; i < LETTER_MODELS; i++) {
            const LetterModel& lm = overlay_letterModels[i];
            gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
            if (lm.list == nullptr) continue;
            if (i != k) {
                gfx = overlay_env(gfx, 255, 255, 255, fade);
                gfx = dl_emit(gfx, dl_word(DL_OP_DL), (u32)(uintptr_t)lm.list);
            } else {
                gfx = dl_emit(gfx, dl_word(DL_OP_ENV_COLOUR), 0xFF00FF00 | fade);
                // The shift is multiplied onto the current matrix, so the keyboard matrix is
                // loaded again after the key; otherwise the later keys would be sunk as well.
                gfx = dl_emit(gfx, dl_word(DL_OP_MTX, 0x380001), (u32)(uintptr_t)&m[1]);
                gfx = dl_emit(gfx, dl_word(DL_OP_DL), (u32)(uintptr_t)lm.list);
                gfx = dl_emit(gfx, dl_word(DL_OP_MTX, 0x380003), (u32)(uintptr_t)&m[0]);
            }
        }
    }
    s32 w = 0, h = 0, rise = 0;
    font_measureString(b->typed, &w, &h, &rise);
    // Centred on x 75 but never left of 10: a width of 140 would give 5 and is moved to 10.
    s32 x = 75 - w / 2;
    if (x < 10) x = 10;
    text_setColour(255, 177, 30, frontend_fadeBytes[0]);
    text_printAt(x, 180, 128, "%s", b->typed);
    // The cursor mark blinks every 32 frames and is shown for 22 of them.
    if ((game_frameCounter & 31) > 9) {
        text_setColour(255, 255, 255, frontend_fadeBytes[0]);
        text_printAt(x + w + 2, 180, 128, "-");
    }
    return gfx;
}
