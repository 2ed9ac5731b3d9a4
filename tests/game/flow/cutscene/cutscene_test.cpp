// The cutscene player on files from the builder, loaded from a cartridge:
// refusal of files whose counts overflow the slot, start, time, events in
// order, end, chaining and skip; track values against the interpolation;
// the calls that event kinds make (recorded by fakes of the routines they
// reach); and the actors given back at the end.
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/core/heap.h"
#include "game/core/math_interp.h"
#include "game/core/object.h"
#include "game/core/prop.h"
#include "game/core/view.h"
#include "game/flow/cutscene.h"
#include "game/flow/frame_state.h"
#include "game/particles/charfx.h"
#include "game/particles/charfx.h"
#include "game/flow/cutscene_seen.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/lifecycle.h"
#include "game/particles/pad.h"
#include "game/particles/pad_state.h"
#include "game/player/player_record.h"
#include "game/player/player_state.h"
#include "port.h"
#include "game/frontend/fade.h"
#include "game/frontend/frontend_page.h"
#include "game/frontend/hud.h"
#include "game/frontend/bubble.h"
#include "game/frontend/setup.h"
#include "game/sound/sound_effects.h"
#include "game/sound/music.h"
#include "game/sound/sound_env.h"
#include "game/sound/speech.h"
#include "game/Effects/ColourFrameBuffer/colourfb.h"
#include "game/objects/burst_model.h"
#include "game/objects/fxpresets.h"
#include "game/objects/jointfx.h"
#include "game/objects/spritespray.h"
#include "game/objects/screenimg.h"
#include "game/objects/viewfx.h"
#include "game/objects/curvefx.h"
#include "game/Effects/CutsceneFx/cutscenefx.h"
#include "game/objects/chartasks.h"
#include "game/Effects/Gunfire/spritefx_callbacks.h"
#include "support/cutscene_file.h"
#include "support/fuzz.h"
#include "support/cartridge.h"
#include "support/child.h"
#include "support/game_run.h"
#include "game/particles/charfire.h"
#include "game/levels/character_fx_tasks.h"

// ---- Fakes of the routines that events reach: each records its call ----

static std::vector<std::string> g_calls;
static void record(const char* format, ...) {
    char line[160];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    g_calls.push_back(line);
}

void music_play(s32 song, s32 a, s32 b) { record("music_play(%d,%d,%d)", song, a, b); }
void music_stop(s32 song, s32 transition) { record("music_stop(%d,%d)", song, transition); }
void music_setVolume(s32 song, s32 volume, s32 frames) { record("music_setVolume(%d,%d,%d)", song, volume, frames); }
s32 music_setChannelVolume(s32 song, s32 percent, s32 mask, s32 time) {
    record("music_setChannelVolume(%d,%d,%d,%d)", song, percent, mask, time);
    return 0;
}
void music_setChannelVolumeNow(s32 song, s32 volume, s32 mask) {
    record("music_setChannelVolumeNow(%d,%d,%d)", song, volume, mask);
}
s32 music_gotoMarker(s32 song, s32 marker, s32 delay, s32 next) {
    record("music_gotoMarker(%d,%d,%d,%d)", song, marker, delay, next);
    return 0;
}
void music_stopFlagged() { record("music_stopFlagged()"); }
s32 music_isFlaggedSong(s32) { return 0; }
void speech_play(s32 id, s32 volume, s32 pan) { record("speech_play(%d,%d,%d)", id, volume, pan); }
void mpeg_setVolume(s32 volume, s32 second) { record("mpeg_setVolume(%d,%d)", volume, second); }
void mpeg_stop() { record("mpeg_stop()"); }
s32 mpeg_getState() { return 0; }
s32 speech_isPlaying() { return 0; }
// The fade module's interface: colour, duration in ticks, direction (1 to
// the colour, 0 from it), view.
void fade_start(s32 r, s32 g, s32 b, s32 duration, s32 direction, s32 view) {
    record("fade_start(%d,%d,%d,%d ticks,%s,%d)", r, g, b, duration, direction == 0 ? "from" : direction == 1 ? "to" : "?",
           view);
}
void fade_setTint(s32 r, s32 g, s32 b, s32 alpha, s32 duration, s32 view) {
    record("fade_setTint(%d,%d,%d,%d,%d,%d)", r, g, b, alpha, duration, view);
}
void fade_startPulse(s32 rate, s32 duration, s32 step, s32 alpha, s32 on) {
    record("fade_startPulse(%d,%d,%d,%d,%d)", rate, duration, step, alpha, on);
}
void massfx_clear(s32 value) { record("massfx_clear(%d)", value); }
// The character marker's interface: character slot, duration, height.
void charmark_set(s32 slot, s32 duration, float height) {
    record("charmark_set(%d,%d ticks,height %g)", slot, duration, height);
}
void segtex_setLevel(s32 level) { record("segtex_setLevel(%d)", level); }
void sound_setEffectModeOverride(s32 mode) { record("sound_setEffectModeOverride(%d)", mode); }
CharacterFire* charfire_start(Character* ch, s32 kind, s16 duration, s32 killOthers, u8 ownerTag, u8 list, const char*) {
    record("charfire_start(id%d,%d,%d,%d,%d,%d)", ch->id, kind, duration, killOthers, ownerTag, list);
    return nullptr;
}
TimedTask* blood_startBleeding(Character* ch, Character* source, s32 duration, s32 ownerTag, s32 list) {
    record("blood_startBleeding(id%d,source %d,%d,owner %d,list %d)", ch->id, source != nullptr, duration, ownerTag, list);
    return nullptr;
}
void dbobj_startJointDrops(Character* ch, s32 value) {
    record("dbobj_startJointDrops(slot %d id %d,%d)", (int)(ch - characters), ch->id, value);
}
TimedTask* textbox_createPlain(s32 id, const u8* text, s32 timer, s32 ownerTag, s32 list) {
    record("textbox_createPlain(box %d,%s,%d,owner %d,list %d)", id, (const char*)text, timer, ownerTag, list);
    return nullptr;
}
TimedTask* dbobj_startJointStream(Character* ch, s32 timer, s32 ownerTag, s32 list) {
    record("dbobj_startJointStream(id%d,%d,owner %d,list %d)", ch->id, timer, ownerTag, list);
    return nullptr;
}
static void recordAbout(const char* name, void* data, s32 message) {
    const ObjectAboutData* about = (const ObjectAboutData*)data;
    const Character* ch = (const Character*)about->record;
    record("%s(slot %d id %d,%d)", name, (int)(ch - characters), about->tag & 0xFF, message);
}
void charfire_sendMessage(void* data, s32 message) { recordAbout("charfire_sendMessage", data, message); }
void jointfx_broadcast(void* data, s32 message) { recordAbout("jointfx_broadcast", data, message); }
void psys_sendMessage(void* data, s32 message) { recordAbout("psys_sendMessage", data, message); }
void particle_spawnCutsceneBurst(const Vec3f* position, s32 count, s32 preset, s32 ownerTag, s32 list) {
    record("particle_spawnCutsceneBurst(%g,%g,%g,count %d,preset %d,owner %d,list %d)", position->x, position->y,
           position->z, count, preset, ownerTag, list);
}
void fxk94_createAt(float x, float y, s32 duration, s32 owner) {
    record("fxk94_createAt(%g,%g,%d,%d)", x, y, duration, owner);
}
s32 sound_queue(s32 id, s32 x, s32 y, s32 z, s32 volume, s32 far, s32 near, SoundRequestCallback callback, u32 owner,
                u32 key, u32 flags, s32 cents) {
    const u16* env = (const u16*)(uintptr_t)owner;  // remaining, total, fade-in, fade-out from byte 4
    record("sound_queue(%d,%d,%d,%d,%d,%d,%d,%s,key %u,%#x,%d total %u in %u out %u)", id, x, y, z, volume, far, near,
           callback == cutscene_soundEnvelope ? "envelope" : "?", key, flags, cents, env[3], env[4], env[5]);
    return 1;
}
SpeechBubble* bubble_create(s32, s32, s32, BubbleCallback, BubbleDesc* desc, s32 owner) {
    record("bubble_create(%s,%#x,%d)", (const char*)desc->text, desc->flags, owner);
    return nullptr;
}
// The rumble's view test: every view shown and unfaded.
s32 viewzoom_isOff(s32) { return 1; }
s32 fade_getAlpha(s32) { return 0; }
// Records the byte that a task message carries as its data's first byte
// (message 81: the id of the text box to step), -1 for no data.
void task_broadcast(void* data, s32 number) {
    record("task_broadcast(%d,%d)", data != nullptr ? *(const u8*)data : -1, number);
}
// Records the owner tag that messages 15 and 16 carry as their data's first byte.
void object_sendToAll(void* data, s32 number) { record("object_sendToAll(%d,%d)", *(const u8*)data, number); }

// ---- The fixture ----

namespace {

enum { MAP = 3 };

alignas(16) Player g_player;
alignas(16) View g_view;
Prop g_props[2];

CutKey key(u8 type, u8 delay, s16 a1, u8 a2 = 0, u8 a3 = 0, s16 a4 = 0) { return {type, delay, a1, a2, a3, a4}; }
CutKey action(u8 delay, s16 op, u8 a2 = 0, u8 a3 = 0, s16 a4 = 0) { return key(5, delay, op, a2, a3, a4); }
CutKey mark(s16 time) { return key(0, 0, time); }

// A free actor (kind 4) at the origin holding the given events, ending at `end`.
CutColumn freeColumn(std::vector<CutKey> events, s16 end = 100) {
    CutColumn c;
    c.kind = 4;
    c.path = {{0, 0, 0, 0}};
    c.events = std::move(events);
    c.end = end;
    c.cutsceneEnd = end;
    return c;
}

void frame() { cut_frame(); }

// Runs body on the game's main thread with the files as cutscenes 0, 1, ...
// of the current map, an empty world and player 0.
void runBuilt(const std::vector<std::vector<uint8_t>>& built, std::function<void()> body) {
    static std::function<void()> g_body;
    g_body = std::move(body);
    u8* image = cut_cartridge(MAP, built);
    ASSERT_NE(image, nullptr);
    game_test_run_on_cart(image, [] {
        game_currentMap = MAP;
        game_rawFrameTicks = 5;
        game_paused = 0;
        memset(characters, 0, sizeof characters);
        cut_onePlayerAndView(&g_player, &g_view);
        memset(g_props, 0, sizeof g_props);
        prop_array = g_props;
        prop_count = 0;
        memset(cutscene_seenMasks, 0, sizeof cutscene_seenMasks);
        memset(pad_pressed, 0, sizeof pad_pressed);
        game_subtitlesOn = 1;
        game_language = 0;
        game_timeDivisor = 0;
        cutscene_pendingStart = 0;
        cutscene_player.skipState = 0;
        cutscene_player.targetGiven = 0;
        cutscene_reset(0);
        cutscene_reset(1);
        g_calls.clear();
        g_body();
    });
    munmap(image, CART_SIZE);
}

void run(const std::vector<CutFile>& files, std::function<void()> body) {
    std::vector<std::vector<uint8_t>> built;
    for (const CutFile& f : files) built.push_back(cut_build(f));
    runBuilt(built, std::move(body));
}

std::vector<std::string> callsNamed(const char* prefix) {
    std::vector<std::string> out;
    for (const std::string& c : g_calls)
        if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
}

// Blocks in use on the game's heap.
int heapBlocksInUse() {
    int n = 0;
    for (u32 b = heap_firstBlock; b != 0; b = heap_blockNext(b)) n += heap_blockTag(b) != HEAP_TAG_FREE;
    return n;
}

class Cutscene : public ::testing::Test {
protected:
    void SetUp() override {}
};

}  // namespace

TEST_F(Cutscene, FilesWhoseCountsOverflowTheSlotAreRefused) {
    struct Case {
        const char* name;
        CutFile file;
    };
    std::vector<Case> cases;
    {
        CutFile f;
        for (int i = 0; i < 31; i++) f.columns.push_back(freeColumn({}));
        cases.push_back({"31 actors", f});
    }
    {
        CutFile f;
        f.columns.push_back(freeColumn({}));
        f.paramLists = 31;
        cases.push_back({"31 parameter lists", f});
    }
    {
        CutFile f;
        f.columns.push_back(freeColumn({}));
        f.eventLists = 31;
        cases.push_back({"31 event lists", f});
    }
    {
        CutFile f;
        for (int i = 0; i < 26; i++) {
            CutColumn c = freeColumn({});
            c.kind = CUTSCENE_ACTOR_CHARACTER;
            c.refA = (u8)(10 + i);
            f.columns.push_back(c);
        }
        cases.push_back({"26 characters", f});
    }
    {
        CutFile f;
        f.columns.push_back(freeColumn({}));
        f.actorCount = 3;  // more entries than the table has
        cases.push_back({"header beyond the table", f});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run({c.file}, [] {
            cutscene_start(MAP, 0, 0, 0, 0);
            EXPECT_EQ(cutscene_running, 0);
            EXPECT_EQ(cutscene_slots[0].file, nullptr);
            EXPECT_EQ(cutscene_slots[0].pathCounts, nullptr);
        });
    }
    // 30 of each still plays.
    CutFile ok;
    for (int i = 0; i < 30; i++) ok.columns.push_back(freeColumn({}));
    run({ok}, [] {
        cutscene_start(MAP, 0, 0, 0, 0);
        EXPECT_EQ(cutscene_running, 1);
        EXPECT_EQ(cutscene_slots[0].actorCount, 30);
    });
    // So do 25 characters and 30 props, the most a slot takes.
    for (s16 kind : {(s16)CUTSCENE_ACTOR_CHARACTER, (s16)CUTSCENE_ACTOR_PROP}) {
        CutFile most;
        for (int i = 0; i < (kind == CUTSCENE_ACTOR_CHARACTER ? 25 : 30); i++) {
            CutColumn c = freeColumn({});
            c.kind = kind;
            c.refA = (u8)(10 + i);
            most.columns.push_back(c);
        }
        run({most}, [kind] {
            cutscene_start(MAP, 0, 0, 0, 0);
            EXPECT_EQ(cutscene_running, 1) << "kind " << kind;
        });
    }
}

TEST_F(Cutscene, FilesWhoseHeaderActorTableOrTextsLieOutsideTheFileAreRefused) {
    // A modified ROM: entry 0 (the header), entry 2 (the actor table of a
    // one-actor file) or entry 4 (its text) points outside the loaded file,
    // or the header or actor table has no data (a text without is shown as
    // nothing), or the header, a path or the actor table lies over the
    // table of entries.
    enum : uint32_t { NEAR_END = 1 };  // the file's size - 4: the entry's 8 bytes straddle its end
    struct Case {
        const char* name;
        uint32_t entry, offset;
    };
    const Case cases[] = {
        {"header far past the file", 0, 0x18000000u},
        {"header before the file", 0, 0xF0000000u},
        {"header straddling the file's end", 0, NEAR_END},
        {"header without data", 0, 0xFFFFFFFFu},
        {"actor table far past the file", 2, 0x18000000u},
        {"actor table straddling the file's end", 2, NEAR_END},
        {"actor table without data", 2, 0xFFFFFFFFu},
        {"text far past the file", 4, 0x18000000u},
        {"text straddling the file's end", 4, NEAR_END},
        // Converted in place, these would swap the entries' own pointers.
        {"header over the entry table", 0, 8},
        {"path over the entry table", 1, 16},
        {"actor table over the entry table", 2, 8},
    };
    CutFile one;
    one.columns.push_back(freeColumn({}));
    one.texts = {"hello"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file = cut_build(one);
        uint32_t offset = c.offset == NEAR_END ? (uint32_t)file.size() - 4 : c.offset;
        for (int k = 0; k < 4; k++) file[8 * c.entry + k] = (uint8_t)(offset >> (24 - 8 * k));
        runBuilt({file}, [] {
            cutscene_start(MAP, 0, 0, 0, 0);
            EXPECT_EQ(cutscene_running, 0);
            EXPECT_EQ(cutscene_slots[0].file, nullptr);
        });
    }
    // The same file untouched plays.
    run({one}, [] {
        cutscene_start(MAP, 0, 0, 0, 0);
        EXPECT_EQ(cutscene_running, 1);
    });
}

TEST_F(Cutscene, AFileWhoseRecordsAreOffTheirAlignmentIsRefused) {
    // A modified ROM: one entry's records moved to the file's end, some bytes
    // past a multiple of 8. The header, paths, actors and event keys are read
    // by halfwords; the parameter keys' values are floats, which the
    // processor's float loads read only from a multiple of 4.
    struct Case {
        const char* name;
        uint32_t entry, shift;
        bool plays;
    };
    const Case cases[] = {
        {"header at an odd byte", 0, 1, false},       {"path at an odd byte", 1, 3, false},
        {"actors at an odd byte", 2, 1, false},       {"parameters at an odd byte", 3, 1, false},
        {"parameters at 2 past a word", 3, 2, false}, {"parameters at 3 past a word", 3, 3, false},
        {"events at an odd byte", 4, 1, false},       {"path at an even byte", 1, 2, true},
        {"events at an even byte", 4, 2, true},       {"parameters on a word", 3, 4, true},
    };
    CutFile f;
    CutColumn mover = freeColumn({}, 100);
    mover.path = {{0, 0, 0, 0}, {100, 0, 0, 0}, {100, 0, 100, 0}};
    mover.params = {{0.0f, 1, 10, 0}, {100.0f, 0, 10, 50}, {30.0f, 1, 7, 0}, {60.0f, 0, 7, 40}};
    f.columns = {mover};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t shift = c.shift, entry = c.entry;  // entries: header, path, actors, parameters, events
        std::vector<uint8_t> file = cut_build(f);
        uint32_t offset = 0, size = 0;
        for (int k = 0; k < 4; k++) offset = offset << 8 | file[8 * entry + k];
        for (int k = 0; k < 4; k++) size = size << 8 | file[8 * entry + 4 + k];
        size &= 0x7FFFFFFF;  // the last entry's mark
        std::vector<uint8_t> list(file.begin() + offset, file.begin() + offset + size);
        file.resize(file.size() + shift, 0);
        const uint32_t moved = (uint32_t)file.size();
        file.insert(file.end(), list.begin(), list.end());
        while (file.size() % 8) file.push_back(0);
        for (int k = 0; k < 4; k++) file[8 * entry + k] = (uint8_t)(moved >> (24 - 8 * k));
        static bool plays;
        plays = c.plays;
        runBuilt({file}, [] {
            cutscene_start(MAP, 0, 0, 0, 0);
            EXPECT_EQ(cutscene_running, plays ? 1 : 0);
            for (int i = 0; i < 20 && cutscene_running; i++) frame();
        });
    }
}

TEST_F(Cutscene, EventsFireInTimeOrderAndTheCutsceneEnds) {
    // Column 0: songs 1 at 0, 2 at 10, 3 at 15 (after a time mark), and a
    // head-only column; column 1: song 4 at 10, queued after song 2 and so
    // run before it.
    CutFile f;
    f.columns.push_back(freeColumn({key(8, 10, 1, 9), key(8, 0, 2, 9), mark(15), key(8, 0, 3, 9)}, 20));
    CutColumn c1 = freeColumn({key(8, 0, 4, 9)}, 20);
    c1.start = 10;
    f.columns.push_back(c1);
    CutColumn c2 = freeColumn({}, 20);  // 4 keys: its head only
    f.columns.push_back(c2);
    run({f}, [] {
        const int blocks = heapBlocksInUse();
        cutscene_start(MAP, 0, 0, 0, 0);
        ASSERT_EQ(cutscene_running, 1);
        EXPECT_EQ(cutscene_slots[0].endTime, 20);
        g_calls.clear();
        std::vector<std::vector<std::string>> frames;
        for (int i = 0; i < 4; i++) {
            frame();
            frames.push_back(callsNamed("music_stop"));
            g_calls.erase(g_calls.begin(), g_calls.end());
        }
        EXPECT_EQ(frames[0], (std::vector<std::string>{"music_stop(1,0)"}));
        EXPECT_EQ(frames[1], (std::vector<std::string>{"music_stop(4,0)", "music_stop(2,0)"}));
        EXPECT_EQ(frames[2], (std::vector<std::string>{"music_stop(3,0)"}));
        EXPECT_TRUE(frames[3].empty());
        EXPECT_EQ(cutscene_running, 0);
        EXPECT_EQ(cutscene_seenMasks[MAP], 1u);
        EXPECT_EQ(cutscene_slots[0].file, nullptr);
        EXPECT_EQ(heapBlocksInUse(), blocks) << "the file and the slot's lists are given back";
    });
}

// A cutscene that chains to itself and ends at once would restart for ever
// inside one end check: past 64 chains the game stops with a message. A
// start hook past the hook table stops it too, before anything is called.
TEST_F(Cutscene, ASelfChainAndAStartHookOutsideTheTableStopTheGame) {
    if (in_scenario("self-chain") || in_scenario("hook")) {
        CutFile f;
        f.columns.push_back(freeColumn({action(0, 30, 0)}, 0));
        run({f}, [] {
            cutscene_start(MAP, 0, 0, in_scenario("hook") ? 99 : 0, 0);
            for (int i = 0; i < 4; i++) frame();
        });
        return;
    }
    expect_fatal_scenarios("Cutscene.ASelfChainAndAStartHookOutsideTheTableStopTheGame",
                           {{"self-chain", "cutscene 0: more than 64 chained cutscenes"},
                            {"hook", "cutscene start hook 99 outside the table"}});
}

TEST_F(Cutscene, StartTimeFiresEverythingBeforeItOnTheFirstFrame) {
    CutFile f;
    f.columns.push_back(freeColumn({key(8, 50, 1, 9), action(0, 119), key(8, 100, 2, 9), key(8, 0, 3, 9)}, 300));
    run({f}, [] {
        cutscene_start(MAP, 0, 0, 0, 0);
        EXPECT_EQ(cutscene_slots[0].time, 50);
        g_calls.clear();
        frame();
        EXPECT_EQ(callsNamed("music_stop"), (std::vector<std::string>{"music_stop(1,0)", "music_stop(2,0)"}));
        EXPECT_EQ(cutscene_slots[0].time, 55);
    });
}

TEST_F(Cutscene, AChainedCutsceneStartsInTheSameSlotAndRunsItsFirstFrame) {
    CutFile first, second;
    first.columns.push_back(freeColumn({action(0, 30, 1)}, 10));
    second.columns.push_back(freeColumn({key(8, 0, 7, 9)}, 40));
    run({first, second}, [] {
        cutscene_start(MAP, 0, 0, 0, 0);
        EXPECT_EQ(cutscene_chainAtEnd, 1);
        frame();
        frame();
        EXPECT_EQ(cutscene_running, 1);
        EXPECT_EQ(cutscene_slotNumber, 1);
        EXPECT_EQ(callsNamed("music_stop"), (std::vector<std::string>{"music_stop(7,0)"}));
        EXPECT_EQ(cutscene_seenMasks[MAP], 1u);
    });
}

TEST_F(Cutscene, LSkipsOnlyASeenCutsceneAndTheSkipLeavesEffectsOut) {
    // A dialogue line (interpreter B) and a song (interpreter C) late in the cutscene.
    CutFile f;
    f.columns.push_back(freeColumn({key(11, 200, 4), key(8, 0, 5, 9)}, 400));
    f.columns[0].start = 100;
    run({f}, [] {
        cutscene_start(MAP, 0, 0, 0, 0);
        pad_pressed[0] = 0x20;
        frame();
        EXPECT_EQ(cutscene_player.skipState, 0) << "never seen";
        cutscene_markSeen(MAP, 0);
        g_calls.clear();
        frame();
        EXPECT_EQ(cutscene_player.skipState, 1);
        EXPECT_EQ(callsNamed("fade_start"), (std::vector<std::string>{"fade_start(0,0,0,30 ticks,to,0)"}));
        pad_pressed[0] = 0;
        for (int i = 0; i < 6 && cutscene_running == 1; i++) frame();
        EXPECT_EQ(cutscene_running, 0);
        EXPECT_EQ(cutscene_skipped, 1);
        EXPECT_TRUE(callsNamed("speech_play").empty());
        EXPECT_EQ(callsNamed("music_stop("), (std::vector<std::string>{"music_stop(5,0)"}));
        EXPECT_EQ(callsNamed("object_sendToAll"), (std::vector<std::string>{"object_sendToAll(0,15)"}));
        // Out to black over 30 ticks, then back in from it over 30.
        EXPECT_EQ(callsNamed("fade_start"),
                  (std::vector<std::string>{"fade_start(0,0,0,30 ticks,to,0)", "fade_start(0,0,0,30 ticks,from,0)"}));
    });
}

// 5/89 asks for a fade-in at the end; a 5/1 fade in from white at 10 lasts
// until the next 5/1 key at 30, and the start shows the screen as it is
// before it (white, at once).
TEST_F(Cutscene, FadesTakeTheirDurationAndDirectionInTheFadeModulesOrder) {
    CutFile f;
    f.columns.push_back(freeColumn({action(10, 89), action(20, 1, 0, 1, 1), action(0, 1, 1)}, 40));
    run({f}, [] {
        cutscene_start(MAP, 0, 0, 0, 0);
        for (int i = 0; i < 10 && cutscene_running == 1; i++) frame();
        EXPECT_EQ(cutscene_running, 0);
        EXPECT_EQ(callsNamed("fade_start"),
                  (std::vector<std::string>{"fade_start(255,255,255,0 ticks,to,0)",
                                            "fade_start(255,255,255,20 ticks,from,0)", "fade_start(0,0,0,30 ticks,from,0)"}));
    });
}

TEST_F(Cutscene, HoldAtEndKeepsTheCutsceneRunning) {
    CutFile f;
    f.columns.push_back(freeColumn({action(0, 112)}, 10));
    run({f}, [] {
        cutscene_start(MAP, 0, 0, 0, 0);
        for (int i = 0; i < 5; i++) frame();
        EXPECT_EQ(cutscene_running, 1);
        EXPECT_EQ(cutscene_player.holdAtEnd, 2);
        EXPECT_EQ(cutscene_slots[0].time, 10);
    });
}

TEST_F(Cutscene, TrackValuesFollowTheirKeys) {
    CutFile f;
    CutColumn c = freeColumn({}, 100);
    c.path = {{0, 0, 0, 1}, {100, 0, 0, 1}, {100, 0, 200, 0}, {0, 50, 200, 0}};
    c.params = {
        // Channel 0 (float 11): linear from 10 at 20 to 30 at 40.
        {10.0f, 1, 0, 20}, {30.0f, 1, 0, 40},
        // Channel 1 (float 9): Catmull-Rom through four keys.
        {0.0f, 0, 1, 0}, {8.0f, 0, 1, 20}, {4.0f, 0, 1, 40}, {12.0f, 0, 1, 60},
        // Channel 10: the path progress, linear 0 .. 100 over 0 .. 100.
        {0.0f, 1, 10, 0}, {100.0f, 1, 10, 100},
        // Channel 9 (alpha): its only key lies in the future.
        {77.0f, 1, 9, 90},
    };
    f.columns.push_back(c);
    run({f}, [] {
        cutscene_start(MAP, 0, 0, 0, 0);
        CutsceneSlot* s = &cutscene_slots[0];
        const float* st = s->states[0].f;
        struct Case {
            s32 time;
            float f11, f9, f13;
        };
        const float cr[4] = {0.0f, 8.0f, 4.0f, 12.0f};
        const float cr0[4] = {0.0f, 0.0f, 8.0f, 4.0f};
        const float cr45[4] = {8.0f, 4.0f, 12.0f, 12.0f};
        const Case cases[] = {
            {0, 10.0f, 0.0f, 77.0f},
            {20, 10.0f, math_catmullRom(cr0, 0, 1.0f), 77.0f},
            {30, 20.0f, math_catmullRom(cr, 0, 0.5f), 77.0f},
            {10, 10.0f, math_catmullRom(cr0, 0, 0.5f), 77.0f},
            {45, 30.0f, math_catmullRom(cr45, 0, 0.25f), 77.0f},
            {100, 30.0f, 12.0f, 77.0f},
        };
        for (const Case& k : cases) {
            SCOPED_TRACE("time " + std::to_string(k.time));
            s->time = k.time;
            cutscene_updateTracks(0);
            EXPECT_FLOAT_EQ(st[11], k.f11);
            EXPECT_FLOAT_EQ(st[9], k.f9);
            EXPECT_FLOAT_EQ(st[13], k.f13);
        }
        // The path: 100 straight, 200 straight, then a curve; the total is
        // known once the lengths are built.
        float total = s->caches[0].total;
        EXPECT_FLOAT_EQ(s->caches[0].lengths[1], 100.0f);
        EXPECT_FLOAT_EQ(s->caches[0].lengths[2], 300.0f);
        float x, y, z;
        cutscene_pathPoint(0, &x, &y, &z, 50.0f * 100.0f / total, 0);
        EXPECT_NEAR(x, 50.0f, 1e-3f);
        EXPECT_NEAR(z, 0.0f, 1e-3f);
        cutscene_pathPoint(0, &x, &y, &z, 200.0f * 100.0f / total, 0);
        EXPECT_NEAR(x, 100.0f, 1e-3f);
        EXPECT_NEAR(z, 100.0f, 1e-2f);
        for (float progress : {100.0f, 150.0f}) {
            cutscene_pathPoint(0, &x, &y, &z, progress, 0);
            EXPECT_NEAR(x, 0.0f, 1e-3f);
            EXPECT_NEAR(y, 50.0f, 1e-3f);
            EXPECT_NEAR(z, 200.0f, 1e-3f);
        }
        cutscene_pathPoint(0, &x, &y, &z, -20.0f, 0);
        EXPECT_FLOAT_EQ(x, 0.0f);
        // Halfway along the curve's arc, the point lies on the curve: between its ends.
        cutscene_pathPoint(0, &x, &y, &z, (300.0f + (total - 300.0f) / 2) * 100.0f / total, 0);
        EXPECT_GT(x, 0.0f);
        EXPECT_LT(x, 100.0f);
        float h;
        cutscene_pathHeading(0, &h, 0, 10.0f);
        EXPECT_NEAR(h, 270.0f, 1e-3f);  // along +x: the way back is -x
    });
}

// A curved segment after the first bends through the point before it: from
// (0, 0, 100) to (100, 0, 100) with (0, 0, 0) before and (100, 0, 200) after,
// the curve is symmetric about (50, 0, 100), so half its arc lies there.
// Without the point before, it would pass 6 below that. A progress landing
// exactly on a boundary (100 of a 200 path) belongs to the segment that
// starts there: its heading is the second segment's.
TEST_F(Cutscene, CurvedSegmentsUseThePointBeforeAndABoundaryStartsTheNextSegment) {
    CutFile f;
    CutColumn curve = freeColumn({}, 100);
    curve.path = {{0, 0, 0, 1}, {0, 0, 100, 0}, {100, 0, 100, 1}, {100, 0, 200, 1}};
    CutColumn corner = freeColumn({}, 100);
    corner.path = {{0, 0, 0, 1}, {0, 0, 100, 1}, {100, 0, 100, 1}};
    f.columns = {curve, corner};
    run({f}, [] {
        cutscene_start(MAP, 0, 0, 0, 0);
        const CutscenePathCache* c = &cutscene_slots[0].caches[0];
        float x, y, z;
        cutscene_pathPoint(0, &x, &y, &z, (c->lengths[1] + c->lengths[2]) / 2 * 100.0f / c->total, 0);
        EXPECT_NEAR(x, 50.0f, 0.05f);
        EXPECT_NEAR(z, 100.0f, 0.05f);

        ASSERT_EQ(cutscene_slots[0].caches[1].total, 200.0f);
        cutscene_pathPoint(1, &x, &y, &z, 50.0f, 0);
        EXPECT_FLOAT_EQ(x, 0.0f);
        EXPECT_FLOAT_EQ(z, 100.0f);
        float h;
        cutscene_pathHeading(1, &h, 0, 50.0f);
        EXPECT_NEAR(h, 270.0f, 1e-3f);  // along +x (the first segment runs along +z: 180)
    });
}

// Link slot 0 set: the actor faces along its path. A Character with the
// heading h degrees moves along (sin h, cos h), and a character actor's
// heading is the actor's heading plus 180, so the Character must face the
// way it goes, on straight and on curved segments.
TEST_F(Cutscene, ACharacterActorFacingAlongItsPathFacesTheWayItGoes) {
    const std::vector<CutPoint> paths[] = {
        {{0, 0, 0, 1}, {1000, 0, 0, 1}},
        {{0, 0, 0, 0}, {0, 0, 400, 0}, {300, 0, 800, 0}, {300, 0, 1200, 0}},
    };
    for (const std::vector<CutPoint>& path : paths) {
        SCOPED_TRACE(path[0].straight ? "straight" : "curved");
        CutFile f;
        CutColumn walker = freeColumn({key(CUTSCENE_EVENT_LINK, 0, 0, 1)}, 100);
        walker.kind = CUTSCENE_ACTOR_CHARACTER;
        walker.refA = 5;
        walker.path = path;
        walker.params = {{0.0f, 1, 10, 0}, {100.0f, 1, 10, 100}};
        f.columns = {walker};
        run({f}, [] {
            Character* ch = &characters[1];
            ch->classId = 2;
            ch->id = 5;
            cutscene_start(MAP, 0, 0, 0, 0);
            for (int i = 0; i < 8; i++) {
                float x = ch->posX, z = ch->posZ;
                frame();
                float dx = ch->posX - x, dz = ch->posZ - z, d = sqrtf(dx * dx + dz * dz);
                ASSERT_GT(d, 0.0f);
                float h = ch->headingDeg * (6.2831855f / 360.0f);
                EXPECT_GT((sinf(h) * dx + cosf(h) * dz) / d, 0.95f)
                    << "frame " << i << ": heading " << ch->headingDeg << " moving " << dx << ", " << dz;
            }
        });
    }
}

// A path of 258 points, 10 apart along x and zigzagging between z = 0 and
// z = 10, every segment curved: the point at a progress lies on the segment
// that the progress names whatever its number, when segment 255 is the first
// one entered, and when the progress jumps from segment 256 back to 0.
TEST_F(Cutscene, ALongPathPlacesTheActorOnTheSegmentItsProgressNames) {
    struct Case {
        const char* name;
        std::vector<CutParam> progress;
        s32 time, segment;
    };
    const Case cases[] = {
        {"segment 255 first", {{99.42f, 1, 10, 0}}, 0, 255},
        {"segment 0 after 256", {{99.807f, 1, 10, 0}, {0.19f, 1, 10, 10}}, 10, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CutFile f;
        CutColumn c = freeColumn({}, 100);
        c.path.clear();
        for (int i = 0; i < 258; i++) c.path.push_back({(int16_t)(10 * i), 0, (int16_t)(10 * (i % 2)), 0});
        c.params = k.progress;
        f.columns.push_back(c);
        static const Case* g_case;
        g_case = &k;
        run({f}, [] {
            cutscene_start(MAP, 0, 0, 0, 0);
            CutsceneSlot* s = &cutscene_slots[0];
            s->time = g_case->time;
            cutscene_updateTracks(0);
            const CutscenePathCache* cache = &s->caches[0];
            float distance = g_case->progress.back().value * cache->total * 0.01f;
            s32 segment = 0;
            while (segment < 256 && cache->lengths[segment + 1] <= distance) segment++;
            ASSERT_EQ(segment, g_case->segment);
            const float* st = s->states[0].f;
            EXPECT_GE(st[0], 10.0f * segment - 0.5f);
            EXPECT_LE(st[0], 10.0f * segment + 10.5f);
            EXPECT_GE(st[2], -0.5f);
            EXPECT_LE(st[2], 10.5f);
        });
    }
}

// The anchor's first point (100, 10, 100) goes to the target (0, 0, 0); the
// mover's points lie 100 from it along z and along x. Turned by h:
// x' = cos h x + sin h z, z' = cos h z - sin h x, truncated.
TEST_F(Cutscene, ATurningAnchorTurnsPathsAndHeadings) {
    struct Case {
        float heading;
        s16 x0, z0, x1, z1;
    } cases[] = {
        {90.0f, 100, 0, 0, -100},  // cos 90 x 100 is a few millionths: 0
        {45.0f, 70, 70, 70, -70},  // 70.71 either way
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.heading);
        CutFile f;
        CutColumn anchor = freeColumn({}, 50);
        anchor.kind = CUTSCENE_ACTOR_TURNING_ANCHOR;
        anchor.path = {{100, 10, 100, 1}};
        CutColumn mover = freeColumn({}, 50);
        mover.path = {{100, 10, 200, 1}, {200, 10, 100, 1}};
        mover.params = {{30.0f, 1, 7, 0}};
        f.columns = {anchor, mover};
        run({f}, [&k] {
            cutscene_setPlacementTarget(0, 0, 0, k.heading, 0);
            cutscene_start(MAP, 0, 0, 0, 0);
            const CutscenePathKey* p = cutscene_slots[0].paths[1];
            EXPECT_EQ(p[0].x, k.x0);
            EXPECT_EQ(p[0].z, k.z0);
            EXPECT_EQ(p[0].y, 0);
            EXPECT_EQ(p[1].x, k.x1);
            EXPECT_EQ(p[1].z, k.z1);
            EXPECT_EQ(cutscene_slots[0].params[1][0].value, 30.0f + k.heading);
            EXPECT_FLOAT_EQ(cutscene_player.anchorTurn, k.heading);
        });
    }
}

TEST_F(Cutscene, EventKindsReachTheirServicesWithTheirDurations) {
    struct Case {
        const char* prefix;
        std::vector<CutKey> events;  // the first fires at time 0; the rest give durations
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"music_play", {key(8, 0, 3, 0)}, {"music_play(3,0,0)"}},
        {"music_setVolume", {key(8, 40, 3, 6, 0, 10), key(8, 0, 3, 7)}, {"music_setVolume(3,3280,40)"}},
        {"music_setVolume", {key(8, 0, 3, 2, 0, 5)}, {"music_setVolume(3,1640,1)"}},
        {"music_setChannelVolume", {key(8, 25, 3, 4, 2, 70), key(8, 0, 3, 5, 2)},
         {"music_setChannelVolume(3,70,2,25)"}},
        {"music_setChannelVolumeNow", {key(8, 0, 3, 1, 3, 2)}, {"music_setChannelVolumeNow(3,200,4)"}},
        // Channels past the 32 bits of the mask touch none.
        {"music_setChannelVolumeNow", {key(8, 0, 3, 1, 40, 2)}, {"music_setChannelVolumeNow(3,200,0)"}},
        {"music_gotoMarker", {key(8, 0, 3, 8, 0, 2)}, {"music_gotoMarker(3,3,0,-1)"}},
        {"fade_start", {action(45, 1, 0, 1, 0), action(0, 1)}, {"fade_start(255,255,255,45 ticks,to,0)"}},
        {"fade_setTint", {action(30, 55, 0, 1, 0), action(0, 55, 1)}, {"fade_setTint(0,53,70,127,30,0)"}},
        {"fade_startPulse", {action(12, 56, 0, 3, 0), action(0, 56, 1)}, {"fade_startPulse(3,12,4,127,1)"}},
        {"speech_play", {key(11, 0, 9, 0, 0, 0)}, {"speech_play(9,65536,64)"}},
        {"mpeg_setVolume", {key(11, 60, 9, 1, 0, 255), key(11, 0, 9, 2)}, {"mpeg_setVolume(65536,22020)"}},
        {"massfx_clear", {action(0, 86, 1, 1)}, {"massfx_clear(1)"}},
        {"charmark_set", {action(25, 87, 0), action(0, 87, 1)}, {"charmark_set(0,25 ticks,height 0)"}},
        {"segtex_setLevel", {action(0, 85, 6)}, {"segtex_setLevel(6)"}},
        {"sound_setEffectModeOverride", {action(0, 74, 0, 9)}, {"sound_setEffectModeOverride(9)"}},
        {"fxk94_createAt", {action(20, 67, 0), action(0, 67, 1)}, {"fxk94_createAt(0,0,20,0)"}},
        {"textbox_createPlain", {action(33, 101, 0, 17, 0), action(0, 101, 1, 17)}, {"textbox_createPlain(box 0,HELLO,33,owner 0,list 1)"}},
        {"task_broadcast", {action(0, 101, 2, 17, 0x109)}, {"task_broadcast(9,81)"}},
        {"particle_spawnCutsceneBurst", {action(0, 36, 0, 4)}, {"particle_spawnCutsceneBurst(0,0,0,count 10,preset 4,owner 0,list 0)"}},
        // Subtitles: a line of the game's language opens a bubble (the
        // leading 0xBF picks its style); a line of another language does nothing.
        {"bubble_create", {key(7, 0, 1, 0, 2), key(18, 0, 0, 0)}, {"bubble_create(BYE,0x48019,0)"}},
        // Durations run to the cutscene's end when no key follows.
        {"fade_setTint", {action(0, 55, 0, 0, 200)}, {"fade_setTint(255,0,0,200,100,0)"}},
        // Type 10: fade-in at 20, end at 100; the volume 128 of 255.
        {"sound_queue", {key(10, 20, 8, 0, 1, 128), key(10, 80, 8, 2), key(10, 0, 8, 1)},
         {"sound_queue(8,0,0,0,16383,32000,31000,envelope,key 0,0,50 total 100 in 20 out 0)"}},
        {"sound_queue", {key(6, 0, 8, 2, 0, 0)},
         {"sound_queue(8,0,0,0,32639,32000,31000,envelope,key 0,0x800,0 total 65535 in 0 out 0)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.calls[0]);
        CutFile f;
        f.columns.push_back(freeColumn(c.events, 100));
        f.texts = {"HELLO", "\xBF" "BYE"};
        static const Case* current;
        current = &c;
        run({f}, [] {
            cutscene_start(MAP, 0, 0, 0, 0);
            g_calls.clear();
            frame();
            EXPECT_EQ(callsNamed(current->prefix), current->calls);
        });
    }
}

// 5/101 effect 26: a timed rumble request on player 0's pad for the time
// until the closing key, at full strength, owned by the cutscene.
TEST_F(Cutscene, ARumbleEventStartsATimedRequestOnPlayerZerosPad) {
    CutFile f;
    f.columns.push_back(freeColumn({action(30, 101, 0, 26), action(0, 101, 1, 26)}, 100));
    run({f}, [] {
        pad_playerPort[0] = 0;
        pad_rumblePresent[0] = 1;
        game_pauseRequest = game_pauseHold = pad_pauseStopRequest = 0;
        cutscene_start(MAP, 0, 0, 0, 0);
        frame();
        const RumbleRequest* r = (const RumbleRequest*)object_lists.heads[1][PAD_RUMBLE_KIND];
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->header.next, nullptr) << "one request";
        EXPECT_EQ(r->header.ownerTag, 0) << "the cutscene's number";
        EXPECT_EQ(r->params.flags, 1);
        EXPECT_EQ(r->params.timer, 30);
        EXPECT_EQ(r->params.level, 8);
        EXPECT_EQ(r->params.playerMask, 1);
        EXPECT_EQ(r->params.hook, -1);
        EXPECT_EQ(pad_rumbleActive[0], 1);
        pad_rumblePresent[0] = 0;
    });
}

TEST_F(Cutscene, CharacterEventsReachTheirServicesAndActorsAreGivenBack) {
    CutFile f;
    CutColumn hero = freeColumn({key(5, 0, 94, 0, 1), action(10, 5, 0, 1), action(0, 5, 0, 1)}, 60);
    hero.kind = CUTSCENE_ACTOR_CHARACTER;
    hero.refA = 5;
    hero.path = {{10, 20, 30, 1}};
    hero.params = {{90.0f, 1, 7, 0}, {300.0f, 1, 9, 0}, {150.0f, 1, 5, 0}};
    CutColumn box = freeColumn({}, 60);
    box.kind = CUTSCENE_ACTOR_PROP;
    box.refA = 7;
    box.path = {{-5, 0, 5, 1}};
    box.params = {{120.0f, 1, 9, 0}};
    f.columns = {hero, box};
    run({f}, [] {
        Character* ch = &characters[1];
        ch->classId = 2;
        ch->id = 5;
        g_props[0].id = 7;
        g_props[0].flags = 0x0F;
        prop_count = 1;
        cutscene_start(MAP, 0, 0, 0, 0);
        EXPECT_EQ(g_props[0].flags & 0x0F, 0) << "hidden at the start";
        EXPECT_EQ(cutscene_isActorInCutscene(ch), 1);
        EXPECT_EQ(cutscene_isPropInCutscene(0, 0), 1);
        g_calls.clear();
        frame();
        EXPECT_EQ(callsNamed("charfire_start"), (std::vector<std::string>{"charfire_start(id5,14,10,0,0,1)"}));
        EXPECT_EQ(callsNamed("blood_startBleeding"), (std::vector<std::string>{"blood_startBleeding(id5,source 0,1000,owner 0,list 1)"}));
        EXPECT_FLOAT_EQ(ch->posX, 10.0f);
        EXPECT_FLOAT_EQ(ch->posY, 20.0f);
        EXPECT_FLOAT_EQ(ch->headingDeg, 270.0f);
        EXPECT_FLOAT_EQ(cutscene_slots[0].states[0].f[13], 255.0f);
        EXPECT_FLOAT_EQ(ch->scaleX, 1.5f);
        EXPECT_EQ(g_props[0].position[0], -5);
        EXPECT_EQ(g_props[0].byte110, 120);
        cutscene_skip(0);
        EXPECT_EQ(cutscene_running, 0);
        EXPECT_EQ(g_props[0].flags & 0x0F, 0x0F) << "shown again after the skip";
        EXPECT_EQ(cutscene_isActorInCutscene(ch), 0);
        EXPECT_EQ(ch->lateralSpeed, 0.0f);
    });
}

// 5/52 binds a timer (object kind 38) to each effect of kind 13 on the
// column's character, lasting until the closing key (20 ticks): when it runs
// out the link's effect word is cleared and the timer ends; an effect of
// another kind is left alone.
TEST_F(Cutscene, EffectTimersEndTheLinksOfKind13) {
    CutFile f;
    CutColumn hero = freeColumn({action(20, 52), action(0, 52, 1)}, 60);
    hero.kind = CUTSCENE_ACTOR_CHARACTER;
    hero.refA = 5;
    hero.path = {{10, 20, 30, 1}};
    f.columns = {hero};
    run({f}, [] {
        Character* ch = &characters[1];
        ch->classId = 2;
        ch->id = 5;
        static u8 effects[2][16];
        object_resetLists(0);
        charfx_clearLists();
        CharacterEffectLink* bound = charfx_attach(effects[0], ch, CUTSCENE_TIMER_EFFECT_KIND);
        CharacterEffectLink* other = charfx_attach(effects[1], ch, 2);
        ASSERT_NE(bound, nullptr);
        ASSERT_NE(other, nullptr);
        cutscene_start(MAP, 0, 0, 0, 0);
        frame();
        game_frameTicks = 8;
        for (int i = 0; i < 2; i++) object_updatePassA();  // 16 of the 20 ticks
        EXPECT_EQ(bound->effect, effects[0]);
        object_updatePassA();
        EXPECT_EQ(bound->effect, nullptr);
        EXPECT_EQ(other->effect, effects[1]);
    });
}

// 5/101 effects 12 and 16 on the column's character: the joint stream and
// the joint drops, each for the time until its closing key (40 and 25).
TEST_F(Cutscene, TimedEffects12And16StartTheJointStreamAndTheJointDrops) {
    CutFile f;
    CutColumn hero = freeColumn({action(0, 101, 0, 12), action(25, 101, 0, 16), action(15, 101, 1, 16),
                                 action(0, 101, 1, 12)},
                                60);
    hero.kind = CUTSCENE_ACTOR_CHARACTER;
    hero.refA = 5;
    hero.path = {{10, 20, 30, 1}};
    f.columns = {hero};
    run({f}, [] {
        Character* ch = &characters[1];
        ch->classId = 2;
        ch->id = 5;
        cutscene_start(MAP, 0, 0, 0, 0);
        g_calls.clear();
        frame();
        EXPECT_EQ(callsNamed("dbobj_startJointStream"),
                  (std::vector<std::string>{"dbobj_startJointStream(id5,40,owner 0,list 1)"}));
        EXPECT_EQ(callsNamed("dbobj_startJointDrops"), (std::vector<std::string>{"dbobj_startJointDrops(slot 1 id 5,25)"}));
    });
}

// The messages that end a character's fires (5/108 action 20), joint effects
// (action 23) and particle systems (5/54 with a2 = 1) carry the block
// {character record, id byte} that their receivers compare with their own.
TEST_F(Cutscene, MessagesAboutTheActorCarryItsRecordAndItsId) {
    struct Case {
        CutKey event;
        const char* call;
    };
    const Case cases[] = {
        {action(0, 108, 20), "charfire_sendMessage(slot 1 id 5,73)"},
        {action(0, 108, 23), "jointfx_broadcast(slot 1 id 5,80)"},
        {action(0, 54, 1), "psys_sendMessage(slot 1 id 5,7)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        CutFile f;
        CutColumn hero = freeColumn({c.event}, 60);
        hero.kind = CUTSCENE_ACTOR_CHARACTER;
        hero.refA = 5;
        f.columns = {hero};
        static const Case* current;
        current = &c;
        run({f}, [] {
            characters[1].classId = 2;
            characters[1].id = 5;
            cutscene_start(MAP, 0, 0, 0, 0);
            g_calls.clear();
            frame();
            std::string name(current->call, strchr(current->call, '(') - current->call);
            EXPECT_EQ(callsNamed(name.c_str()), (std::vector<std::string>{current->call}));
        });
    }
}

// 5/101 effect 16: the blood drops from the actor's joint 3, for the time
// until the closing key; a closing key at the same time starts nothing.
TEST_F(Cutscene, JointDropsRunOnTheActorForTheTimeUntilTheClosingKey) {
    struct Case {
        std::vector<CutKey> events;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {{action(33, 101, 0, 16), action(0, 101, 1, 16)}, {"dbobj_startJointDrops(slot 1 id 5,33)"}},
        {{action(0, 101, 0, 16), action(0, 101, 1, 16)}, {}},
    };
    for (const Case& c : cases) {
        CutFile f;
        CutColumn hero = freeColumn(c.events, 60);
        hero.kind = CUTSCENE_ACTOR_CHARACTER;
        hero.refA = 5;
        f.columns = {hero};
        static const Case* current;
        current = &c;
        run({f}, [] {
            characters[1].classId = 2;
            characters[1].id = 5;
            cutscene_start(MAP, 0, 0, 0, 0);
            g_calls.clear();
            frame();
            EXPECT_EQ(callsNamed("dbobj_startJointDrops"), current->calls);
        });
    }
}

// Ends the test program when the scope has not been left within `seconds`:
// a hang shows as a failed run instead of a stuck one.
class Watchdog {
public:
    Watchdog(const char* what, int seconds)
        : thread_([this, what, seconds] {
              for (int i = 0; i < seconds * 10 && !done_; i++) std::this_thread::sleep_for(std::chrono::milliseconds(100));
              if (done_) return;
              fprintf(stderr, "%s: still running after %d s\n", what, seconds);
              _exit(1);
          }) {}
    ~Watchdog() {
        done_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// A heading key of a character actor is a float of the file: one far beyond
// a turn, or an infinite one, still gives the character a heading within a
// turn (and the cutscene goes on); keys a few turns out keep their angle.
TEST_F(Cutscene, AHeadingKeyFarBeyondATurnStillTurnsTheCharacterWithinOne) {
    const struct {
        float key, heading;  // heading < 0: any angle within the turn
    } cases[] = {{725.0f, 185.0f}, {-725.0f, 175.0f}, {1e30f, -1.0f}, {INFINITY, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        CutFile f;
        CutColumn hero = freeColumn({}, 60);
        hero.kind = CUTSCENE_ACTOR_CHARACTER;
        hero.refA = 5;
        hero.path = {{10, 20, 30, 1}};
        hero.params = {{c.key, 1, 7, 0}};
        f.columns = {hero};
        static float g_heading;
        g_heading = c.heading;
        Watchdog watchdog("a cutscene with a far heading key", 20);
        run({f}, [] {
            Character* ch = &characters[1];
            ch->classId = 2;
            ch->id = 5;
            cutscene_start(MAP, 0, 0, 0, 0);
            frame();
            EXPECT_EQ(cutscene_running, 1);
            EXPECT_GE(ch->headingDeg, 0.0f);
            EXPECT_LT(ch->headingDeg, 360.0f);
            if (g_heading >= 0.0f) EXPECT_FLOAT_EQ(ch->headingDeg, g_heading);
        });
    }
}

TEST_F(Cutscene, ControlEventsSetTheirState) {
    struct Case {
        const char* name;
        std::vector<CutKey> events;
        s32 (*read)();
        s32 expected;
    };
    const Case cases[] = {
        {"5/68 changes the level", {action(0, 68, 9)}, [] { return (s32)game_nextMap; }, 9},
        {"5/116 slows time", {action(0, 116, 0, 3)}, [] { return (s32)game_timeDivisor; }, 3},
        {"5/30 asks for a chain", {action(0, 30, 4)}, [] { return (s32)cutscene_nextNumber; }, 5},
        {"5/89 fades in at the end", {action(0, 89)}, [] { return (s32)cutscene_player.fadeInAtEnd; }, 1},
        {"5/106 sets an override", {action(0, 106, 0, 0, 33)}, [] { return (s32)cutscene_player.overrides[0]; }, 33},
        {"5/122 with its delay", {action(0, 122, 0, 2, 7)}, [] { return cutscene_player.overrideDelay; }, 120},
        {"5/13 keeps the normal update", {action(0, 13, 0)},
         [] { return (s32)cutscene_slots[0].switches[CUTSCENE_SW_NORMAL_UPDATE]; }, 1},
        {"3 cuts to camera column 1", {key(3, 0, 1)}, [] { return (s32)cutscene_player.cameraColumn; }, 1},
        {"17 sets a link slot", {key(17, 0, 2, 1)}, [] { return (s32)cutscene_slots[0].links[2]; }, 4},
        {"a type no interpreter knows", {key(0, 3, 77), key(40, 0, 1)}, [] { return (s32)cutscene_running; }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CutFile f;
        f.columns.push_back(freeColumn(c.events, 100));
        CutColumn camera = freeColumn({}, 100);
        camera.kind = CUTSCENE_ACTOR_CAMERA;
        f.columns.push_back(camera);
        static const Case* current;
        current = &c;
        run({f}, [] {
            game_nextMap = MAP;
            cutscene_start(MAP, 0, 0, 0, 0);
            frame();
            EXPECT_EQ(current->read(), current->expected);
        });
    }
}

namespace {

// A mutated cutscene file (disabled by default, see support/fuzz.h): it is
// refused, or runs its frames to the end or for 120 frames, reading only
// inside the file.
void fuzz_cutscene(const std::vector<uint8_t>& input) {
    runBuilt({input}, [] {
        cutscene_start(MAP, 0, 0, 0, 0);
        for (int i = 0; i < 120 && cutscene_running != 0; i++) {
            frame();
            g_calls.clear();
        }
    });
}

}  // namespace

TEST_F(Cutscene, DISABLED_FuzzFiles) {
    CutFile a;
    a.columns.push_back(freeColumn({key(8, 10, 1, 9), key(8, 0, 2, 9), mark(15), key(8, 0, 3, 9)}, 20));
    a.columns.push_back(freeColumn({key(10, 20, 8, 0, 1, 128), key(10, 80, 8, 2), key(10, 0, 8, 1)}, 30));
    a.columns.push_back(freeColumn({}, 20));
    CutFile b;
    b.columns.push_back(freeColumn({action(33, 101, 0, 17, 0), action(0, 101, 1, 17), key(7, 0, 1, 0, 2),
                                    key(18, 0, 0, 0), action(25, 87, 0), action(0, 87, 1)},
                                   40));
    CutColumn path = freeColumn({key(8, 0, 3, 0)}, 40);
    path.path = {{0, 0, 0, 0}, {100, 0, 0, 0}, {100, 0, 100, 1}, {0, 50, 100, 0}};
    path.params = {{1.0f, 1, 0, 0}, {2.0f, 0, 1, 20}, {0.5f, 1, 2, 40}};
    b.columns.push_back(path);
    b.texts = {"HELLO", "\xBF" "BYE"};
    std::vector<std::vector<uint8_t>> seeds = {cut_build(a), cut_build(b)};
    EXPECT_EQ(fuzz_run("cutscene", seeds, fuzz_cutscene, fuzz_ends_normally_or_fatal, 4096).size(), 0u);
}
