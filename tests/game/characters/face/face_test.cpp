// Facial expressions: priorities and times, the return to the resting face,
// blinking, the face parts of the kinds that draw lids as parts, and the
// speech stream's lip-sync events, read by the real attachment sets and
// speech ring.
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/characters/character_face.h"
#include "game/characters/character_kinds.h"
#include "game/characters/animation.h"
#include "game/characters/character_fade.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/levels/attachment.h"
#include "game/sound/speech.h"
#include "game/characters/character_spawn.h"
#include "game/levels/dynmodel.h"
#include "support/game_run.h"

namespace {

// The speech stream's messages, as the speech player puts them in its ring.
alignas(4) u8 ringData[256];
// The message goes into speech_ring, which SetUp lays over ringData, so nothing reaches a
// Character until character_readLipSyncMessages drains the ring.
void speak(const std::vector<u8>& m) { bytering_put(&speech_ring, m.data(), (s32)m.size()); }
// Equal read and write positions mean that the reader has consumed everything put in, including
// messages it ignored.
bool speechRead() { return speech_ring.read == speech_ring.write; }

// The attachment sets' one attachment, of a model loaded already.
enum : s32 { SET_MODEL = 250 };
// SetUp makes this one item the content of each set from 1 up, so the tests tell sets apart by
// attachment id and not by what they hold.
AttachmentItem setItem;
u32 setModel[8];
u32 setModelLists[1];

// The attachment sets `ch` holds, newest first.
std::vector<s32> setsOn(Character* ch) {
    Attachment* list[16];
    s32 n = attach_listOf(ch, list, 16);
    std::vector<s32> out;
    for (s32 i = 0; i < n; i++) out.push_back(list[i]->id);
    return out;
}

}  // namespace

namespace {

enum : s32 { kKind = 20, kRows = 6 };

// SetUp points the global kind tables and characters[0] at this fixture's own def, rows, formKinds
// and brain. A test can therefore edit a row or a form kind in place and the routines see it on
// the next call.
struct Face : ::testing::Test {
    CharacterKindData def{};
    u8 rows[kRows * 10]{};
    // kKind is not 0, so by default the character's form takes no attachment sets; the attachment
    // test writes 0 here to allow them.
    u8 formKinds[1] = {kKind};
    CharacterBrain brain{};
    Character& ch = characters[0];

    void SetUp() override {
        game_test_fresh_heap();
        // Starting the ring afresh drops messages that an earlier test may have left unread.
        bytering_init(&speech_ring, ringData, sizeof ringData);
        setItem = AttachmentItem{};
        setItem.kind = SET_MODEL;
        setItem.type = ATTACHMENT_ITEM_ATTACHMENT;
        for (s32 set = 1; set < CHARACTER_ATTACHMENT_SETS; set++)
            character_attachmentSets[set] = {&setItem, 1, {0, 0, 0}};
        memset(setModel, 0, sizeof setModel);
        setModelLists[0] = 0;
        setModel[0] = (u32)(uintptr_t)setModelLists;
        setModel[1] = 1u << 2;  // one part
        dynmodel_models[SET_MODEL] = setModel;
        dynmodel_useCounts[SET_MODEL] = 1;
        // The tables must be cleared before the kKind entries are filled in below, or those
        // entries would be lost.
        character_clearKindTables();
        memset(&ch, 0, sizeof ch);
        def.eyeSet = 7;
        def.mouthSet = 8;
        // Values are built from the row number so that a wrong row or column shows up in a check.
        // Row 2, for example, has lids 2 and 3, shape 42, blend time 32, eye textures 62 and mouth
        // textures 72.
        for (s32 r = 0; r < kRows; r++) {
            u8* e = rows + 10 * r;
            e[0] = (u8)r;             // lid textures r and r + 1
            e[1] = (u8)(r + 1);
            e[2] = (u8)(40 + r);      // face shape
            e[3] = (u8)(30 + r);      // its default blend time
            e[8] = r == 1 ? 0 : (u8)(60 + r);  // row 1 takes the kind's textures
            e[9] = r == 1 ? 0 : (u8)(70 + r);
        }
        kindData[kKind] = &def;
        kindExpressions[kKind] = rows;
        kindExpressionCounts[kKind] = kRows;
        ch.kind = kKind;
        ch.formKinds = formKinds;
        // 255 stands for no player; the dying-player part of the blink test sets 0 instead.
        ch.playerNumber = 255;
        ch.health = 10;
        ch.brain = &brain;
        game_frameTicks = 1;
        cutscene_running = 0;
    }
    void TearDown() override {
        // The tables hold pointers into this fixture, which is destroyed after the test, so they
        // must not outlive it.
        character_clearKindTables();
        memset(&ch, 0, sizeof ch);
    }
    // Writes the fields directly, past the priority rules of character_setExpression, so a case
    // can start from any state. Lids, face shape and textures stay as they were.
    void hold(u8 e, u8 p, u16 t) {
        ch.expression = e;
        ch.expressionPriority = p;
        ch.expressionTime = t;
    }
    // Byte 0 marks the event, byte 3 is the mouth code and bytes 4 to 7 are the duration in
    // samples, highest group first.
    static std::vector<u8> lip(u8 mouth, const u8 (&samples)[4]) {
        return {'L', 0, 0, mouth, samples[0], samples[1], samples[2], samples[3]};
    }
};

// The row past the table is asked for with priority 3 over a held priority of 0 and a time of 0.
// It would win on both counts, so only the range check can refuse it.
TEST_F(Face, PrioritiesDecideWhetherAHeldExpressionIsReplaced) {
    struct Case {
        const char* what;
        u8 e, p;
        u16 t;           // the held expression's time
        u8 resting;
        u8 ask, askP;
        u8 expect;
    } cases[] = {
        {"equal priority refused", 3, 2, 100, 0, 4, 2, 3},
        {"lower priority refused", 3, 2, 100, 0, 4, 1, 3},
        {"priority 3 always wins", 3, 2, 100, 0, 4, 3, 4},
        {"a run-out time lets any priority in", 3, 2, 0, 0, 4, 1, 4},
        {"the resting expression lets any priority in", 3, 2, 100, 3, 4, 1, 4},
        {"a row past the table is ignored", 3, 0, 0, 0, kRows, 3, 3},
        {"the same row at another time is shown again", 3, 2, 100, 0, 3, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hold(c.e, c.p, c.t);
        ch.restingExpression = c.resting;
        character_setExpression(&ch, c.ask, c.askP, 50, 0);
        EXPECT_EQ(ch.expression, c.expect);
        // Showing the same row again leaves the expression number unchanged, just as a refusal
        // does. The second condition sends that case to the checks for the new priority and time.
        if (c.expect != c.e || c.ask == c.e) {
            EXPECT_EQ(ch.expressionPriority, c.askP);
            EXPECT_EQ(ch.expressionTime, 50);
        } else {
            EXPECT_EQ(ch.expressionTime, c.t);
        }
    }
}

TEST_F(Face, ARowSetsLidsShapeAndTexturesWithTheKindsDefaults) {
    character_setExpression(&ch, 2, 1, 10, 0);
    // Outside the resting face a lid frame is the row's lid texture plus 10, so textures 2 and 3
    // become 12 and 13.
    EXPECT_EQ(ch.lidFrame[0], 12);
    EXPECT_EQ(ch.lidFrame[1], 13);
    EXPECT_EQ(ch.faceShape, 42);
    EXPECT_EQ(ch.faceShapeTime, 32);  // the row's own blend time
    EXPECT_EQ(ch.faceEyeSet, 62);
    EXPECT_EQ(ch.faceMouthSet, 72);
    rows[10 * 1 + 2] = 42;            // row 1 has the same shape: its time stays
    // Priority 3 is needed to replace row 2, which still has time left. The blend time of 9 is not
    // taken up because shape 42 is already showing.
    character_setExpression(&ch, 1, 3, 10, 9);
    EXPECT_EQ(ch.faceShapeTime, 32);
    EXPECT_EQ(ch.faceEyeSet, 7);      // 0 in the row: the kind's textures
    EXPECT_EQ(ch.faceMouthSet, 8);
    character_setExpression(&ch, 4, 3, 10, 9);
    EXPECT_EQ(ch.faceShapeTime, 9);   // a given blend time wins
}

TEST_F(Face, AttachmentSetsComeAndGoOnlyOnAKindZeroForm) {
    rows[10 * 2 + 4] = 4;  // selector 4: set 10 for 1500 ms
    // Bytes 6 and 7 hold the time with the high byte first: 0x05DC is 5 * 256 + 220 = 1500.
    rows[10 * 2 + 6] = 0x05;
    rows[10 * 2 + 7] = 0xDC;
    rows[10 * 3 + 4] = 9;  // no such selector: nothing is attached or removed
    // ch.kind stays kKind while the form kind becomes 0. Both table entries lead to the same def
    // and rows, so the two halves of the test differ in the form kind alone.
    kindData[0] = &def;
    kindExpressions[0] = rows;
    kindExpressionCounts[0] = kRows;
    formKinds[0] = 0;
    ch.id = 255;  // an owner the attachments can name
    using Sets = std::vector<s32>;
    character_setExpression(&ch, 2, 1, 10, 0);
    EXPECT_EQ(setsOn(&ch), Sets{10});
    character_setExpression(&ch, 2, 1, 10, 0);  // the same again: nothing
    EXPECT_EQ(setsOn(&ch), Sets{10});
    // Leaving row 2 removes its set, even though the new row's selector attaches nothing in its
    // place.
    character_setExpression(&ch, 3, 3, 10, 0);  // the set goes
    EXPECT_EQ(setsOn(&ch), Sets{});
    character_setExpression(&ch, 2, 3, 10, 0);
    EXPECT_EQ(setsOn(&ch), Sets{10});
    character_setExpression(&ch, 0, 3, 10, 0);
    EXPECT_EQ(setsOn(&ch), Sets{});
    formKinds[0] = kKind;
    // Row 2 still has selector 4, so the missing set here comes from the form kind no longer being
    // 0.
    character_setExpression(&ch, 2, 3, 10, 0);
    EXPECT_EQ(setsOn(&ch), Sets{});
    character_setExpression(&ch, 0, 3, 10, 0);
    EXPECT_EQ(setsOn(&ch), Sets{});
}

TEST_F(Face, ATimedExpressionRunsOutAndTheRestingFaceBlinksFreely) {
    ch.restingExpression = 1;
    character_setExpression(&ch, 3, 2, 5, 0);
    game_frameTicks = 2;
    ch.blinkTimer = 200;
    character_updateExpression(&ch);
    EXPECT_EQ(ch.expressionTime, 3);
    EXPECT_EQ(ch.blinkTimer, 200);  // a non-resting face does not blink
    game_frameTicks = 4;
    // 3 ticks are left and 4 pass: the time must end at 0 and not wrap round, and the resting row
    // 1 is shown at once.
    character_updateExpression(&ch);
    EXPECT_EQ(ch.expression, 1);
    EXPECT_EQ(ch.expressionTime, 0);
    EXPECT_EQ(ch.expressionPriority, 0);
    // Row 1 names lid textures 1 and 2, but the resting face starts with both lids at frame 0,
    // which leaves them to the blink.
    EXPECT_EQ(ch.lidFrame[0], 0);
    EXPECT_EQ(ch.lidFrame[1], 0);
    EXPECT_EQ(ch.faceShape, 41);
    // Endless and speech-held times do not count.
    for (u16 t : {(u16)EXPRESSION_TIME_ENDLESS, (u16)EXPRESSION_TIME_SPEECH}) {
        hold(4, 1, t);
        character_updateExpression(&ch);
        EXPECT_EQ(ch.expression, 4);
        EXPECT_EQ(ch.expressionTime, t);
    }
}

TEST_F(Face, ADeadCharacterKeepsItsTimedFaceThenRestsWithoutBlinking) {
    ch.health = 0;
    character_setExpression(&ch, 3, 2, 2, 0);
    ch.blinkTimer = 0;
    // With one tick per update the time of 2 falls to 1 here and to 0 on the next call, where the
    // resting row 0 takes over.
    character_updateExpression(&ch);
    EXPECT_EQ(ch.expression, 3);
    character_updateExpression(&ch);
    EXPECT_EQ(ch.expression, 0);
    // The blink timer is already 0, so a living character would close its lids within these
    // updates.
    for (int i = 0; i < 5; i++) character_updateExpression(&ch);
    EXPECT_EQ(ch.lidTarget[0], 0);
    EXPECT_EQ(ch.blinkTimer, 0);
}

TEST_F(Face, BlinkWaitsForAHalfLidClosesForOneTickAndOpensForTenTo149) {
    ch.blinkTimer = 0;
    ch.lidFrame[0] = 1;
    character_updateBlink(&ch);
    EXPECT_EQ(ch.lidTarget[0], 0);  // half way: wait
    ch.lidFrame[0] = 0;
    character_updateBlink(&ch);
    EXPECT_EQ(ch.lidTarget[0], 1);
    EXPECT_EQ(ch.lidTarget[1], 1);
    EXPECT_EQ(ch.blinkTimer, 1);
    character_updateBlink(&ch);  // the closed tick
    EXPECT_EQ(ch.lidTarget[0], 1);
    // The open time is random, so the closed state is set up again 40 times to test its bounds on
    // many draws.
    for (int i = 0; i < 40; i++) {
        ch.lidTarget[0] = ch.lidTarget[1] = 1;
        ch.blinkTimer = 0;
        character_updateBlink(&ch);
        EXPECT_EQ(ch.lidTarget[0], 0);
        EXPECT_GE(ch.blinkTimer, 10);
        EXPECT_LE(ch.blinkTimer, 149);
    }
    // A dying player closes its eyes and keeps them closed.
    ch.playerNumber = 0;
    brain.deathState = 3;
    ch.lidTarget[0] = ch.lidTarget[1] = 0;
    ch.blinkTimer = 0;
    // An ordinary blink closes on the first update, waits on the second and opens on the third for
    // at least 10 ticks. After five updates it would be open, so closed lids here show that the
    // dying player's eyes stay shut.
    for (int i = 0; i < 5; i++) character_updateBlink(&ch);
    EXPECT_EQ(ch.lidTarget[0], 1);
    EXPECT_EQ(ch.lidTarget[1], 1);
}

// Bits 1 to 6 of hiddenParts (0x7E) are the lid parts, and two of them stay visible, one for each
// lid. Lids 0 and 0 clear bits 4 and 6, which leaves 0x2E hidden.
TEST_F(Face, LidFramesPickTheFacePartsOfTheKindsThatDrawThem) {
    struct Case {
        u8 lid0, lid1;
        u32 hidden;
    } cases[] = {
        {0, 0, 0x7E & ~(1u << 4) & ~(1u << 6)},
        {2, 1, 0x7E & ~(1u << 2) & ~(1u << 1)},
        {15, 11, 0x7E & ~(1u << 3) & ~(1u << 6)},
        {12, 15, 0x7E & ~(1u << 2) & ~(1u << 5)},
    };
    for (const Case& c : cases) {
        ch.kind = 70;
        // Bits 0 and 31 lie outside the lid parts and must survive the update. Setting the mask
        // anew also keeps one case's bits out of the next.
        ch.hiddenParts = 0x80000001u;
        ch.lidFrame[0] = c.lid0;
        ch.lidFrame[1] = c.lid1;
        character_updateFacePartMask(&ch);
        EXPECT_EQ(ch.hiddenParts, 0x80000001u | c.hidden) << (int)c.lid0 << " " << (int)c.lid1;
    }
    ch.kind = kKind;
    ch.hiddenParts = 0;
    character_updateFacePartMask(&ch);
    EXPECT_EQ(ch.hiddenParts, 0u);
}

// The duration is four 7-bit groups, and the shape time is that count divided by 367, rounded
// down. {0, 0, 0x0E, 0x2B} is 14 * 128 + 43 = 1835 samples, or 5 ticks. A result of 0 becomes 20,
// and 20 is also the upper limit.
TEST_F(Face, LipSyncEventsBecomeMouthShapesOfTheTalker) {
    character_talkerSlot = 0;
    struct Case {
        const char* what;
        u8 samples[4];
        u8 shapeTime;
    } cases[] = {
        {"0 samples: 20 ticks", {0, 0, 0, 0}, 20},
        {"under 367 samples: 20 ticks", {0, 0, 2, 0x6E}, 20},
        {"1835 samples: 5 ticks", {0, 0, 0x0E, 0x2B}, 5},
        {"8000 samples: 21 ticks, clamped to 20", {0, 0, 0x3E, 0x40}, 20},
        {"bit 7 of each byte is ignored", {0x80, 0x80, 0x8E, 0xAB}, 5},
        {"a 28-bit duration is read whole", {0x7F, 0x7F, 0x7F, 0x7F}, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the endless speech hold of the previous case, so each case starts from an
        // expression with no time left.
        hold(0, 0, 0);
        speak({'X', 0, 0, 5, 0, 0, 0, 0});  // not a lip-sync event
        speak(lip(4, c.samples));            // mouth expression 3
        character_readLipSyncMessages();
        // Both messages must be gone: an unknown event is skipped whole and does not block the
        // lip-sync event behind it.
        EXPECT_TRUE(speechRead());
        EXPECT_EQ(ch.expression, 3);
        EXPECT_EQ(ch.expressionTime, EXPRESSION_TIME_SPEECH);
        EXPECT_EQ(ch.faceShapeTime, c.shapeTime);
    }
    // Mouth code 4 gave expression 3, one less than the code, but code 2 is an exception and
    // changes nothing.
    speak(lip(2, {0, 0, 0, 0}));  // hold the face
    character_readLipSyncMessages();
    EXPECT_EQ(ch.expression, 3);
    speak(lip(1, {0, 0, 0, 0}));  // stop talking
    character_readLipSyncMessages();
    EXPECT_EQ(ch.expression, 0);
    // Stopping replaces the speech hold with an ordinary time of 20, so the closed mouth can run
    // out and give way to the resting face.
    EXPECT_EQ(ch.expressionTime, 20);
    EXPECT_EQ(ch.faceShapeTime, 10);
    // A talker slot past the last slot names nobody.
    character_talkerSlot = CHARACTER_SLOTS;
    speak(lip(4, {0, 0, 0, 0}));
    character_readLipSyncMessages();
    EXPECT_EQ(ch.expression, 0);
    // SetUp does not reset this global, so it is put back on a valid slot for later tests.
    character_talkerSlot = 0;
}

TEST_F(Face, ASpeechStopClosesTheJawOfAKindWithoutExpressions) {
    kindExpressions[kKind] = nullptr;
    kindExpressionCounts[kKind] = 0;
    ch.jawMode = 2;
    // With no expression rows a mouth shape has nothing to show, so the jaw and the expression
    // time stay untouched; code 0 below still has to close the jaw.
    character_setTalking(&ch, 3, 5);
    EXPECT_EQ(ch.jawMode, 2);
    EXPECT_EQ(ch.expressionTime, 0);
    character_setTalking(&ch, 0, 5);
    EXPECT_EQ(ch.jawMode, 0);
    // A null Character must be accepted; the check is simply that the call returns.
    character_setTalking(nullptr, 0, 5);
}

}  // namespace
