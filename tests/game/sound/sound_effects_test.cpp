// The sound effects: gain and pan from listener and source positions,
// handles, variants from the seeded random numbers, the managed requests on
// a live sound player (Doppler, keep and drop), muting and the character
// channels with their callbacks.
#include "game/characters/character.h"
#include "game/characters/character_spawn.h"
#include "game/core/math_convert.h"
#include "game/core/math_random.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/sound/audio_setup.h"
#include "game/sound/sound_character.h"
#include "game/sound/sound_effects.h"
#include "game/levels/placement.h"
#include "game/sound/sound_messages.h"
#include "sound_player_fixture.h"

using namespace sound_test;

namespace {

// Ids as the bank numbers them here: id n plays sound n - 1.
enum : s32 {
    ID_PLAIN = 2,
    ID_LOOP = 3,
};

void listener_at(s32 i, s32 x, s32 y, s32 z, float heading) {
    sound_listeners[i] = {x, y, z, x, y, z, heading};
}

void clear_manager() {
    playerCountMinusOne = 0;
    game_levelState = 0;
    game_frameTicks = 2;
    sound_variants = nullptr;
    memset(sound_listeners, 0, sizeof sound_listeners);
    sound_reset();
}

struct GainCase {
    const char* what;
    s32 sx, sy, sz;  // source; the listener at the origin
    float heading;
    s32 near, far;
    s32 volume;
    s32 pan;  // -1: not computed (silent)
};

}  // namespace

TEST(SoundGain, VolumeAndPanFollowTheSourceAroundTheListener) {
    clear_manager();
    listener_at(0, 0, 0, 0, 0.0f);
    const GainCase cases[] = {
        {"ahead at the near limit", 0, 0, -100, 0, 100, 1100, 32767, 64},
        {"ahead inside the near limit", 0, 0, -50, 0, 100, 1100, 32767, 64},
        {"a little past 45 degrees right: t = 32, the rear bit", 101, 0, -100, 0, 100, 1100, 31621, 0xFF},
        {"a little past 45 degrees left: t = -32", -101, 0, -100, 0, 100, 1100, 31621, 0},
        {"45 degrees right: the game's asinf gives t = 31", 100, 0, -100, 0, 100, 1100, 31653, 126},
        {"behind", 0, 0, 300, 0, 100, 1100, 26214, 0xC0},
        {"ahead, listener turned 90 degrees (t = 64)", 0, 0, -300, 90, 100, 1100, 26214, 0xDF},
        {"beside within 30: straight ahead", 20, 0, 0, 0, 100, 1100, 32767, 64},
        {"gain 425 at 1087", 0, 0, -1087, 0, 100, 1100, 425, 64},
        {"gain 393 at 1088 is silent", 0, 0, -1088, 0, 100, 1100, 0, -1},
        {"far == near: full up to the limit", 0, 0, -500, 0, 500, 500, 32767, 64},
        {"far == near: nothing beyond it", 0, 0, -501, 0, 500, 500, 0, -1},
        {"horizontal distance ignores height", 0, 5000, -100, 0, 100, 1100 | 0x8000, 32767, 64},
        {"3-D distance counts height", 0, 5000, -100, 0, 100, 1100, 0, -1},
        // (100 - 100000) x 32768 needs more than 32 bits: 32767 - 99900 x 32768 / 200000.
        {"far away on a long fall-off", 0, 0, -100000, 0, 100, 200100, 32767 - 16367, 64},
    };
    for (const GainCase& c : cases) {
        sound_listeners[0].heading = c.heading;
        u8 pan = 0xEE;
        s32 d = -1;
        s32 v = sound_gainFromDistance(c.sx, c.sy, c.sz, c.sx, c.sy, c.sz, c.heading, c.near, c.far, &pan, &d);
        EXPECT_EQ(v, c.volume) << c.what;
        EXPECT_EQ(pan, c.pan < 0 ? 0xEE : c.pan) << c.what;
        EXPECT_GE(d, 0) << c.what;
        // The same through the listener.
        u8 pan2 = 0xEE;
        EXPECT_EQ(sound_computeGainAt(c.sx, c.sy, c.sz, c.near, c.far, &pan2), c.volume) << c.what;
    }
    // Direction from the player, distance from the camera point.
    sound_listeners[0] = {0, 0, 500, 0, 0, 0, 0.0f};
    u8 pan = 0;
    EXPECT_EQ(sound_computeGainAt(-300, 0, 0, 100, 1100, &pan), 16285);  // distance 603
    EXPECT_EQ(pan, 0xA0);  // straight left: asinf(-1) is a little short of a quarter turn, t = -63
    // With two views the nearest player's listener counts.
    playerCountMinusOne = 1;
    listener_at(0, 0, 0, 0, 0.0f);
    listener_at(1, 5000, 0, 0, 180.0f);
    EXPECT_EQ(sound_nearestListener(4000, 0, 0), 1);
    EXPECT_EQ(sound_nearestListener(100, 0, 0), 0);
    SoundGain g = {};
    sound_gainAt(5000, 0, 100, 16384, 100, 1100, &g, 1);
    EXPECT_EQ(g.volume, 32767);
    EXPECT_EQ(g.scaled, 16383);
    EXPECT_EQ(g.distance, 100);
    EXPECT_EQ(g.pan, 64);  // behind a listener turned round
    playerCountMinusOne = 0;
}

TEST(SoundGain, PanTableAndDirection) {
    const s32 cases[][2] = {{0, 64},     {-32, 0},    {31, 126},   {32, 0xFF}, {95, 0xC0},
                            {-33, 0x82}, {-96, 0xC1}, {-97, 0xC0}, {96, 0xC0}, {-128, 0xC0}};
    for (const auto& c : cases) EXPECT_EQ(sound_panFromAngle(c[0]), c[1]) << c[0];
    EXPECT_EQ(sound_panFromDirection(0, 0, -100), 64);
    EXPECT_EQ(sound_panFromDirection(32, 0, -100), 0xFF);  // an offset of an eighth of a turn
    EXPECT_EQ(sound_panFromDirection(0, 10, 10), 64);
}

TEST(SoundGain, APathSoundsFromItsPointNearestTheListener) {
    const SpawnPathPoint path[3] = {{0, 0, 0, 0}, {1000, 0, 0, 0}, {1000, 0, 1000, 0}};
    const struct {
        s32 p[3];
        s32 count;
        s32 source[3];
    } cases[] = {
        {{600, 0, 300}, 3, {600, 0, 0}},       // onto the segment that ends at the nearest point
        {{1300, 0, 600}, 3, {1000, 0, 600}},   // the last point: the segment before it
        {{1100, 0, -200}, 3, {1000, 0, 0}},    // beyond both segments: the corner, not a point off the path
        {{1050, 0, 50}, 3, {1000, 0, 0}},      // within 28000 squared of a point
        {{600, 0, 300}, 1, {0, 0, 0}},         // one point
    };
    for (const auto& c : cases) {
        s32 source[3] = {-1, -1, -1};
        sound_pathSource(path, c.count, c.p[0], c.p[1], c.p[2], source);
        EXPECT_EQ(source[0], c.source[0]) << c.p[0] << "," << c.p[2];
        EXPECT_EQ(source[1], c.source[1]) << c.p[0] << "," << c.p[2];
        EXPECT_EQ(source[2], c.source[2]) << c.p[0] << "," << c.p[2];
    }
}

TEST(SoundHandles, HandlesAdvanceBySixteenAndSkipBareSlotNumbers) {
    clear_manager();
    Bank* bank = audio_bank;
    audio_bank = nullptr;  // no player: only the slots
    EXPECT_EQ(sound_start(3, 10, 100, 64, 0, 0, 0), 19);
    EXPECT_EQ(sound_getId(19), 10);
    EXPECT_EQ(sound_start(3, 10, 100, 64, 0, 0, 0), 35);
    EXPECT_EQ(sound_getId(19), -1);  // stale
    sound_slots[3].nextHandle = 65523;
    EXPECT_EQ(sound_start(3, 10, 100, 64, 0, 0, 0), 65523);
    EXPECT_EQ(sound_start(3, 10, 100, 64, 0, 0, 0), 19);  // 65523 + 16 wraps to 3
    // Refusals.
    EXPECT_EQ(sound_start(4, 10, 99, 64, 0, 0, 0), 0);
    EXPECT_EQ(sound_start(4, 0, 1000, 64, 0, 0, 0), 0);
    EXPECT_EQ(sound_start(4, 1763, 1000, 64, 0, 0, 0), 0);
    EXPECT_EQ(sound_start(4, 1762, 1000, 64, 0, 0, 0), 20);
    EXPECT_EQ(sound_start(4, 1762 | 0x8000, 1000, 64, 0, 0, 0), 36);
    EXPECT_EQ(sound_getId(36), 1762);
    sound_stop(36);
    EXPECT_EQ(sound_getId(36), -1);
    sound_setParam(5, SOUND_PARAM_VOLUME, 100);  // a bare slot number is ignored
    // The sound message's random play: an id from id .. extra 2.
    const s32 extras[2] = {0, 13};
    for (s32 i = 0; i < 8; i++) {
        s32 id = sound_getId(soundmsg_playRandom(10, extras));
        EXPECT_GE(id, 10);
        EXPECT_LE(id, 13);
    }
    audio_bank = bank;
}

TEST(SoundVariants, PickedFromTheSeededRandomNumbersWithoutImmediateRepeats) {
    clear_manager();
    // Without a table: base + r mod count.
    math_randomSeed(1234);
    u32 r = math_random();
    math_randomSeed(1234);
    EXPECT_EQ(sound_pickVariant(600, 4), 600 + (s32)(r % 4));
    EXPECT_EQ(sound_pickVariant(1762, 4), 1);
    EXPECT_EQ(sound_pickVariant(600, 1), 600);

    static u8 table[SOUND_IDS];
    memset(table, 0, sizeof table);
    sound_variants = table;
    for (s32 seed = 1; seed <= 40; seed++) {
        math_randomSeed(seed);
        math_randomSeed(seed);
        r = math_random();
        math_randomSeed(seed);
        table[596] = 0;
        s32 first = sound_pickVariant(596, 4);
        EXPECT_EQ(first, 596 + (s32)(r % 4)) << seed;
        bool seen[4] = {};
        seen[first - 596] = true;
        s32 last = first;
        for (s32 k = 1; k < 4; k++) {
            last = sound_pickVariant(596, 4);
            ASSERT_GE(last, 596);
            ASSERT_LT(last, 600);
            EXPECT_FALSE(seen[last - 596]) << "seed " << seed << " pick " << k;
            seen[last - 596] = true;
        }
        EXPECT_NE(sound_pickVariant(596, 4), last) << seed;
    }
    // Eight or more variants: the byte keeps the last one played, plus one.
    math_randomSeed(77);
    r = math_random();
    math_randomSeed(77);
    EXPECT_EQ(sound_pickVariant(700, 9), 700 + (s32)(r % 9));
    EXPECT_EQ(table[700], r % 9 + 1);
    sound_variants = nullptr;
}

TEST(SoundMaterials, SharesAndTableEntries) {
    clear_manager();
    s32 share = 0;
    const s32 shares[][2] = {{0, 32767}, {1, 16383}, {3, 8191}};
    for (const auto& s : shares) {
        playerCountMinusOne = s[0];
        sound_pickMaterialSound(12, &share, 0);
        EXPECT_EQ(share, s[1]);
    }
    playerCountMinusOne = 0;
    EXPECT_EQ(sound_pickMaterialSound(0x12340000 | 12, nullptr, 2), 158);  // one variant
    EXPECT_EQ(sound_pickMaterialSound(16, nullptr, 0), 159);              // count 0
    EXPECT_EQ(sound_pickMaterialSound(14, nullptr, 0), 0);
    // Surface kinds past the table's 20 rows, and uses past its 5 columns: no sound.
    for (u32 kind : {20u, 25u, 31u})
        for (s32 use = 0; use < 5; use++) EXPECT_EQ(sound_pickMaterialSound(kind, nullptr, use), 0) << kind << " " << use;
    EXPECT_EQ(sound_pickMaterialSound(19, nullptr, 5), 0);
    EXPECT_EQ(sound_pickMaterialSound(19, nullptr, -1), 0);
    s32 id = sound_pickMaterialSound(3, nullptr, 1);
    EXPECT_GE(id, 618);
    EXPECT_LT(id, 622);
}

namespace {

// The manager on a live sound player whose bank is the fixture's.
class SoundRequests : public SoundPlayerArea {
protected:
    Bank* savedBank = nullptr;
    void SetUp() override {
        SoundPlayerArea::SetUp();
        savedBank = audio_bank;
        audio_bank = records.bank;
        clear_manager();
        listener_at(0, 0, 0, 0, 0.0f);
    }
    void TearDown() override {
        sound_reset();
        audio_bank = savedBank;
        SoundPlayerArea::TearDown();
    }
    void update(s32 n = 1) {
        for (s32 i = 0; i < n; i++) {
            sound_update();
            frames(1);
        }
    }
    SoundState* voice_of(s32 handle) { return sound_slots[handle & 15].voice; }
};

}  // namespace

TEST_F(SoundRequests, DopplerPitchFollowsTheChangeOfDistance) {
    s32 h = sound_queue(ID_LOOP, 0, 0, -2000, 32767, 4000, 100, nullptr, 0, 0, SOUND_REQ_DOPPLER, 0);
    ASSERT_NE(h, 0);
    SoundRequest* r = &sound_requests[0];
    EXPECT_EQ(r->flags, (u32)(SOUND_REQ_MANAGED | SOUND_REQ_STARTED | SOUND_REQ_QUEUED));  // Doppler needs a callback
    sound_stopOwner(nullptr, 0, 0);
    update();
    EXPECT_EQ(sound_requestCount, 0);

    auto keep = [](SoundRequest*, s32*, s32*, s32*, s32*, s32*, s32*) -> s32 { return 0; };
    h = sound_queue(ID_LOOP, 0, 0, -2000, 32767, 4000, 100, keep, 1, 2, SOUND_REQ_DOPPLER, 0);
    ASSERT_NE(h, 0);
    r = &sound_requests[0];
    EXPECT_EQ(r->lastDistance, 2000);
    update();  // queued this frame: skipped once
    EXPECT_FLOAT_EQ(r->ratio, 1.0f);
    // Frame ticks 2: approach 150 a frame gives v = 300, factor 367 / 267;
    // moving off 300 gives v = -600, factor 367 / 567; v above 1100 doubles.
    struct Step {
        s32 z;
        float factor;
    } steps[] = {{-1850, 367.0f / 267.0f}, {-2150, 367.0f / 567.0f}, {-1500, 2.0f}, {-1500, 1.0f}};
    for (const Step& s : steps) {
        float before = r->ratio;
        r->z = (s16)s.z;
        update();
        EXPECT_NEAR(r->ratio, before + (s.factor - before) * 0.3f, 1e-5f) << s.z;
        EXPECT_EQ(r->lastDistance, -s.z);
    }
    frames(1);
    ASSERT_NE(voice_of(h), nullptr);
    EXPECT_FLOAT_EQ(voice_of(h)->pitch, r->ratio);
}

// A new pitch given to a request by its owner reaches its playing voice at
// the next frame and stays: the sound plays an octave up.
TEST_F(SoundRequests, APitchGivenByTheOwnerReachesThePlayingVoice) {
    const SoundRequestCallback keep = [](SoundRequest*, s32*, s32*, s32*, s32*, s32*, s32*) -> s32 { return 0; };
    s32 h = sound_queue(ID_LOOP, 0, 0, -500, 32767, 4000, 100, keep, 1, 2, 0, 0);
    ASSERT_NE(h, 0);
    update(2);
    sound_setRequestPitchVolume(keep, 1, 2, 20000, 1200);
    update(2);
    const SoundRequest* r = &sound_requests[0];
    EXPECT_EQ(r->cents, 1200);
    EXPECT_FLOAT_EQ(r->ratio, synth_centsToRatio(1200));
    frames(1);
    ASSERT_NE(voice_of(h), nullptr);
    EXPECT_FLOAT_EQ(voice_of(h)->pitch, synth_centsToRatio(1200));
}

// A request repeated at random intervals plays its sound as a one-shot of
// its own when its countdown runs out, and then waits with the next id drawn
// (108 to 110), which the start must not overwrite.
// Stopping an owner's requests drops every match, also neighbours in the
// list, and keeps the requests of another owner, key or callback.
TEST_F(SoundRequests, StoppingAnOwnerDropsEveryMatchingRequest) {
    const SoundRequestCallback keep = [](SoundRequest*, s32*, s32*, s32*, s32*, s32*, s32*) -> s32 { return 0; };
    const SoundRequestCallback other = [](SoundRequest*, s32*, s32*, s32*, s32*, s32*, s32*) -> s32 { return 0; };
    struct Row {
        SoundRequestCallback callback;
        u32 owner, key;
        bool dropped;
    } rows[] = {{keep, 7, 3, true}, {keep, 7, 3, true},  {keep, 7, 3, true}, {keep, 8, 3, false},
                {keep, 7, 3, true}, {keep, 7, 4, false}, {other, 7, 3, false}, {keep, 7, 3, true}};
    for (const Row& r : rows) sound_queue(ID_LOOP, 0, 0, -500, 32767, 4000, 100, r.callback, r.owner, r.key, 0, 0);
    ASSERT_EQ(sound_requestCount, 8);
    sound_stopOwner(keep, 7, 3);
    for (s32 i = 0; i < 8; i++)
        EXPECT_EQ((sound_requests[i].flags & SOUND_REQ_DROPPED) != 0, rows[i].dropped) << "request " << i;
    update();
    EXPECT_EQ(sound_requestCount, 3);
}

TEST_F(SoundRequests, ARandomlyRepeatedSoundPlaysAndDrawsTheNextId) {
    memset(&characters[0], 0, sizeof characters[0]);
    s32 h = sound_queue(ID_PLAIN, 0, 0, -500, 32767, 4000, 100, sound_repeatRandomly, 0, 0, 0, 0);
    (void)h;
    ASSERT_EQ(sound_requestCount, 1);
    const SoundRequest* r = &sound_requests[0];
    update(2);
    bool played = false;
    for (const SoundSlot& slot : sound_slots) played |= slot.handle != 0 && slot.id == ID_PLAIN;
    EXPECT_TRUE(played);
    EXPECT_GE(r->id, 108);
    EXPECT_LE(r->id, 110);
    EXPECT_GE(r->owner, 128u);  // the next countdown
    EXPECT_EQ(r->handle, 0);
}

TEST_F(SoundRequests, AKeptRequestStopsOutOfRangeAndStartsAgainOthersAreDropped) {
    s32 keep = sound_queue(ID_LOOP, 0, 0, -500, 32767, 1100, 100, nullptr, 0, 0, SOUND_REQ_KEEP, 0);
    s32 drop = sound_queue(ID_LOOP, 0, 0, -600, 32767, 1100, 100, nullptr, 0, 0, 0, 0);
    ASSERT_NE(keep, 0);
    ASSERT_NE(drop, 0);
    update(2);
    EXPECT_EQ(sound_requestCount, 2);
    EXPECT_TRUE(sound_isPlaying(keep));
    SoundState* state = voice_of(keep);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->pan, 64);
    EXPECT_EQ(state->volume, 32767 * (32767 - 400 * 32768 / 1000) / 32768);
    // Both leave the far limit.
    sound_requests[0].z = -5000;
    sound_requests[1].z = -5000;
    update();
    EXPECT_EQ(sound_requestCount, 1);
    SoundRequest* r = &sound_requests[0];
    EXPECT_EQ(r->handle, 0);
    EXPECT_FALSE(r->flags & SOUND_REQ_STARTED);
    EXPECT_FALSE(sound_isPlaying(keep));
    // Back in range, to the right: a new voice.
    r->x = 303;  // t = 32
    r->z = -300;
    update();
    ASSERT_NE(r->handle, 0);
    EXPECT_NE(r->handle, keep);
    EXPECT_TRUE(r->flags & SOUND_REQ_STARTED);
    EXPECT_EQ(voice_of(r->handle)->pan, 127);
    EXPECT_EQ(voice_of(r->handle)->fxMix, 0x80);  // the rear bit
    // While the level is not playing every request is silent.
    game_levelState = 1;
    update();
    EXPECT_EQ(r->handle, 0);
    game_levelState = 0;
}

TEST_F(SoundRequests, MutingSilencesGroupsZeroAndOneAndFreezesRequests) {
    sound_groupVolume = sound_groupTarget = 23000;
    sndplayer_setGroupVolume(2, 23000);
    sound_setMuted(1);
    update();
    EXPECT_EQ(sndplayer_groupVolumes[0], 0);
    EXPECT_EQ(sndplayer_groupVolumes[1], 0);
    EXPECT_EQ(sndplayer_groupVolumes[2], 23000);
    s32 h = sound_queue(ID_LOOP, 0, 0, -200, 32767, 1100, 100, nullptr, 0, 0, SOUND_REQ_KEEP, 0);
    sound_requests[0].flags &= ~SOUND_REQ_QUEUED;
    sound_requests[0].z = -5000;
    update();
    EXPECT_EQ(sound_requests[0].handle, h);  // frozen
    sound_setMuted(0);
    update();
    EXPECT_EQ(sndplayer_groupVolumes[0], 23000);
    EXPECT_EQ(sndplayer_groupVolumes[1], 23000);
    // A glide toward a lower target.
    sound_groupTarget = 14000;
    sound_groupGlide = 0.1f;
    update();
    EXPECT_EQ(sndplayer_groupVolumes[0], 23000);
    EXPECT_EQ(sound_groupVolume, 22100);
    update();
    EXPECT_EQ(sndplayer_groupVolumes[1], 22100);
}

TEST_F(SoundRequests, DeferredStopsWaitAFrame) {
    s32 h = sound_play(ID_LOOP, 32767, 64, 0, 0);
    ASSERT_NE(h, 0);
    sound_stopDeferred(h);
    EXPECT_EQ(sound_deferredCount, 1);
    EXPECT_EQ(sound_getId(h), ID_LOOP);
    update();
    EXPECT_EQ(sound_getId(h), -1);
    EXPECT_EQ(sound_deferredCount, 0);
}

namespace {

class CharacterSounds : public SoundRequests {
protected:
    Character* ch = &characters[5];
    void SetUp() override {
        SoundRequests::SetUp();
        memset(characters, 0, sizeof characters);
        ch->classId = 2;
        ch->kind = 40;
        ch->id = 17;
        ch->posZ = -300.0f;
    }
};

}  // namespace

TEST_F(CharacterSounds, ChannelsFollowTheCharacterAndSkipFreeOrInertOnes) {
    s32 h = sound_playOnCharacter2(ID_PLAIN, ch, -20000, 100, 2000);
    ASSERT_NE(h, 0);
    EXPECT_EQ(ch->soundHandleB, h);
    SoundRequest* r = &sound_requests[0];
    EXPECT_EQ(r->key, 17u + SOUND_KEY_CHANNEL_B);
    EXPECT_TRUE(r->flags & SOUND_REQ_CENTRED);
    EXPECT_EQ(r->volume, 20000);
    EXPECT_TRUE(sound_isCharacterSound2Playing(ch));
    EXPECT_FALSE(sound_isCharacterSoundPlaying(ch));
    // It follows the character from the next frame on.
    ch->posX = 700.0f;
    update(2);
    EXPECT_EQ(r->x, 700);
    soundmsg_stopCharacterSounds(ch, 1);  // the sound message's stop of channel B
    EXPECT_EQ(ch->soundHandleB, 0);
    update();
    EXPECT_EQ(sound_requestCount, 0);
    for (u32 cls : {0u, 5u}) {
        ch->classId = cls;
        EXPECT_EQ(sound_playOnCharacter(ID_PLAIN, ch, 20000, 100, 2000), 0);
        EXPECT_EQ(ch->soundHandleA, 0);
    }
}

// The sound message's random play on a character: the second channel plays
// an offset still allowed by the mask (0: every one), and the answer is the
// mask without it, so two plays of a two-sound range play both.
TEST_F(CharacterSounds, TheMessagesRandomPlayWalksTheOffsetMask) {
    const s32 extras[2] = {0, ID_LOOP};  // ids ID_PLAIN .. ID_LOOP: offsets 0 and 1
    s32 left = soundmsg_playRandomOnCharacter(ch, ID_PLAIN, 0, extras);
    s32 first = sound_getId(ch->soundHandleB);
    ASSERT_TRUE(first == ID_PLAIN || first == ID_LOOP) << first;
    EXPECT_EQ(left, 3 & ~(1 << (first - ID_PLAIN)));
    soundmsg_stopCharacterSounds(ch, 1);
    update();
    EXPECT_EQ(soundmsg_playRandomOnCharacter(ch, ID_PLAIN, left, extras), 0);
    EXPECT_EQ(sound_getId(ch->soundHandleB), first == ID_PLAIN ? ID_LOOP : ID_PLAIN);
    // A mask with no offset of the range plays nothing.
    soundmsg_stopCharacterSounds(ch, 1);
    update();
    EXPECT_EQ(soundmsg_playRandomOnCharacter(ch, ID_PLAIN, 0x10, extras), 0x10);
    EXPECT_EQ(ch->soundHandleB, 0);
    // Placed in a zone: a sound of the range at the zone's place.
    Placement zone = {};
    zone.x = 100, zone.y = 0, zone.z = -300;
    s32 h = soundmsg_playRandomAtPlacement(&zone, ID_PLAIN, extras);
    ASSERT_NE(h, 0);
    EXPECT_GE(sound_getId(h), ID_PLAIN);
    EXPECT_LE(sound_getId(h), ID_LOOP);
}

TEST_F(CharacterSounds, AReplacedCharacterKeepsAOneShotAndStopsALoop) {
    s32 shot = sound_playOnCharacter(ID_PLAIN, ch, 30000, 100, 2000);
    s32 loop = sound_playOnCharacter2(ID_LOOP, ch, 30000, 100, 2000);
    ASSERT_NE(shot, 0);
    ASSERT_NE(loop, 0);
    update(2);
    ch->id = 18;  // another character in the slot
    update();
    EXPECT_TRUE(sound_isPlaying(shot));
    EXPECT_FALSE(sound_isPlaying(loop));
    EXPECT_EQ(sound_findRequest(sound_followCharacter, -1, 17 + SOUND_KEY_CHANNEL_B), -1);
    EXPECT_GE(sound_findRequest(sound_followCharacter, -1, 17 + SOUND_KEY_CHANNEL_A), 0);
}

TEST_F(CharacterSounds, ADelayOfThirtyFramesAtTwoTicksStartsOnTheFifteenthFrame) {
    sound_playOnCharacterDelayed(ID_PLAIN, ch, 30000, 100, 2000, 30);
    EXPECT_EQ(sound_requestCount, 1);
    EXPECT_EQ(sound_requests[0].id, 0);  // parked
    sound_update();                      // the frame it was queued in
    for (s32 frame = 1; frame <= 15; frame++) {
        EXPECT_EQ(ch->soundHandleB, 0) << frame;
        sound_update();
    }
    EXPECT_NE(ch->soundHandleB, 0);
    EXPECT_EQ(sound_getId(ch->soundHandleB), ID_PLAIN);
}

TEST_F(CharacterSounds, StoppingBothChannelsStopsLoopsAndLetsOneShotsPlayOut) {
    s32 shot = sound_playOnCharacter(ID_PLAIN, ch, 30000, 100, 2000);
    s32 loop = sound_playOnCharacter2(ID_LOOP, ch, 30000, 100, 2000);
    update(2);
    sound_stopCharacterSounds(ch);
    EXPECT_EQ(ch->soundHandleA, 0);
    EXPECT_EQ(ch->soundHandleB, 0);
    EXPECT_TRUE(sound_isPlaying(shot));
    EXPECT_FALSE(sound_isPlaying(loop));
    update();
    EXPECT_EQ(sound_requestCount, 0);
    // A player's character plays directly and keeps the handle.
    ch->player = (u8*)ch;
    s32 h = sound_playOnCharacter(ID_LOOP, ch, 30000, 100, 2000);
    frames(1);
    EXPECT_EQ(ch->soundHandleA, h);
    EXPECT_EQ(sound_requestCount, 0);
    EXPECT_TRUE(sound_isCharacterSoundPlaying(ch));
    sound_stopCharacterSounds(ch);
    EXPECT_FALSE(sound_isPlaying(h));
}

// A sound the player has not loaded yet may turn out to loop: a stop that
// spares one-shots stops it, else the loop would play on with no owner.
TEST_F(CharacterSounds, SoundsStoppedBeforeTheyLoadLeaveNoLoopBehind) {
    for (bool player : {false, true}) {
        ch->player = player ? (u8*)ch : nullptr;
        ASSERT_NE(sound_playOnCharacter2(ID_LOOP, ch, 30000, 100, 2000), 0) << player;
        sound_stopCharacterSounds(ch);  // the same frame: not loaded yet
        update(3);
        EXPECT_FALSE(sound_isIdPlaying(ID_LOOP)) << player;
        EXPECT_EQ(sound_requestCount, 0) << player;
        sound_reset();
        update(2);
    }
}

// A stop-when-silent request stops its voice out of range and starts again
// in range; a one-shot without the keep flag leaves the list once it has
// played out (it can never start again), a kept one waits for its next play.
TEST_F(CharacterSounds, StopWhenSilentRequestsRestartInRangeAndFreeTheirSlotOncePlayedOut) {
    s32 once = sound_queue(ID_PLAIN, 0, 0, -300, 30000, 2000, 100, sound_stopWhenSilent, 0, 0, 0, 0);
    s32 kept = sound_queue(ID_PLAIN, 0, 0, -300, 30000, 2000, 100, sound_stopWhenSilent, 0, 0, SOUND_REQ_KEEP, 0);
    ASSERT_NE(once, 0);
    ASSERT_NE(kept, 0);
    update();
    sound_requests[0].z = -5000;  // out of range: silent, voice stopped
    update();
    EXPECT_FALSE(sound_isPlaying(once));
    EXPECT_EQ(sound_requests[0].handle, 0);
    sound_requests[0].z = -300;  // back in range: plays again
    update();
    EXPECT_NE(sound_requests[0].handle, 0);
    for (s32 frame = 0; frame < 600 && sound_requestCount > 1; frame++) update();
    ASSERT_EQ(sound_requestCount, 1);
    EXPECT_EQ(sound_requests[0].flags & SOUND_REQ_KEEP, (u32)SOUND_REQ_KEEP);
    EXPECT_EQ(sound_requests[0].id, ID_PLAIN);
}
