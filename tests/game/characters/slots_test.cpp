// The character slots in game RAM: the reset's defaults, allocation order,
// recycling and the overflow slot, what a free does to the spawn record and
// to children, the finders on a table of slots, the level clear, the slot
// swap and fresh spawn ids.
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/characters/character_find.h"
#include "game/characters/animation.h"
#include "game/characters/character_kinds.h"
#include "game/characters/character_slots.h"
#include "game/characters/character_kind_textures.h"
#include "game/core/heap.h"
#include "game/flow/mode.h"
#include "port_heap_hooks.h"
#include "support/game_run.h"

namespace {

// Gives each test the same start: an empty heap, cleared kind tables, every slot at its reset
// defaults, no players and no spawn records.
struct SlotsFixture : ::testing::Test {
    void SetUp() override {
        game_test_fresh_heap();
        character_clearKindTables();
        memset(characters, 0, sizeof(Character) * CHARACTER_SLOTS);
        for (Character& c : characters) character_reset(&c);
        playerCount = 0;
        character_spawnRecords = nullptr;
        character_spawnRecordCount = 0;
        character_spawnStates = nullptr;
    }
    void TearDown() override {
        // Back to the start's state for the tests that load a level next:
        // no players, no game mode, no characters (whose records may point
        // into this test).
        playerCount = 0;
        mode_number = 0;
        memset(characters, 0, sizeof(Character) * CHARACTER_SLOTS);
    }
    // A slot in use of the class.
    Character* use(s32 slot, u32 classId) {
        // A non-zero class is what marks a slot as taken; the other fields keep what the reset
        // gave them unless the test sets them.
        characters[slot].classId = classId;
        return &characters[slot];
    }
};

TEST_F(SlotsFixture, AResetRecordHoldsItsDefaultsAndZeroElsewhere) {
    Character* c = &characters[3];
    // A non-zero fill makes any byte that the reset fails to write visible in the comparison at
    // the end.
    memset(c, 0xA5, sizeof *c);
    character_reset(c);
    EXPECT_EQ(c->kind, 255);
    EXPECT_EQ(c->playerNumber, 255);
    EXPECT_EQ(c->spawnIndex, 255);
    EXPECT_EQ(c->animId, -1);
    EXPECT_EQ(c->gravity, 3.3f);
    EXPECT_EQ(c->scaleX, 1.0f);
    EXPECT_EQ(c->scaleY, 1.0f);
    EXPECT_EQ(c->timeScale, 1.0f);
    EXPECT_EQ(c->alpha, 255);
    EXPECT_EQ(c->fadeTarget, 255);
    for (u8 a : c->channelAlpha) EXPECT_EQ(a, 255);
    EXPECT_EQ(c->liquidSurfaceY, -10000.0f);
    EXPECT_EQ(c->floorY, -10000.0f);
    EXPECT_EQ(c->lowLimitY, -10000);
    // This pointer leads into the record itself, so a record copied to another slot must have it
    // set again. The swap test checks that.
    EXPECT_EQ(c->formKinds, &c->kind);
    EXPECT_EQ(c->formCount, 1);
    EXPECT_EQ(c->formListLength, 1);
    EXPECT_EQ(c->bouncePercent, 50);
    EXPECT_EQ(c->renderMode, 2);
    for (u8 l : c->lightColourA) EXPECT_EQ(l, 255);
    // The value may differ from one reset to the next, so only its range can be checked.
    EXPECT_GE(c->blinkTimer, 50);
    EXPECT_LE(c->blinkTimer, 99);
    const s16 tri[9] = {0, 0, 0, 0, 0, 10, 10, 0, 0};
    EXPECT_EQ(memcmp(c->groundTri, tri, sizeof tri), 0);
    // Clear every field named above: nothing else may be left.
    Character rest = *c;
    // Works on a copy with the known defaults set to zero, so that one comparison covers all the
    // other bytes. A new field with a non-zero default has to be added both above and here.
    rest.kind = rest.playerNumber = rest.spawnIndex = 0;
    rest.animId = 0;
    rest.gravity = rest.scaleX = rest.scaleY = rest.timeScale = 0.0f;
    rest.alpha = rest.fadeTarget = 0;
    memset(rest.channelAlpha, 0, 4);
    rest.liquidSurfaceY = rest.floorY = 0.0f;
    rest.lowLimitY = 0;
    rest.formKinds = nullptr;
    rest.formCount = rest.formListLength = 0;
    rest.bouncePercent = 0;
    rest.renderMode = 0;
    memset(rest.lightColourA, 0, 3);
    rest.blinkTimer = 0;
    memset(rest.groundTri, 0, sizeof rest.groundTri);
    std::vector<u8> zero(sizeof rest, 0);
    EXPECT_EQ(memcmp(&rest, zero.data(), sizeof rest), 0);
}

TEST_F(SlotsFixture, AllocationTakesAFreeSlotThenARecyclableOneThenTheOverflowSlot) {
    // Never looked into by the test; the address merely has to be non-null to make a slot count as
    // having joint matrices.
    static u8 joints[64];
    struct Case {
        const char* what;
        std::vector<s32> free;        // slots left free among 0..24
        std::vector<s32> recyclable;  // of class 39, with joint matrices
        std::vector<s32> bare;        // of class 39, without
        s32 expected;
    };
    const Case cases[] = {
        {"the first free slot", {6, 9}, {2}, {3}, 6},
        {"a recyclable slot without joints first", {}, {2}, {7}, 7},
        {"then the first recyclable one", {}, {4, 11}, {}, 4},
        {"else the overflow slot", {}, {}, {}, 25},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        for (s32 i = 0; i < CHARACTER_SLOTS; i++) character_reset(&characters[i]);
        // Fills every searched slot with an ordinary class first, so that only the slots a case
        // lists can be taken.
        for (s32 i = 0; i < CHARACTER_SEARCH_SLOTS; i++) use(i, 5);
        for (s32 s : t.free) characters[s].classId = 0;
        for (s32 s : t.recyclable) use(s, 39)->joints = joints;
        for (s32 s : t.bare) use(s, 39);
        // Slot 25 is occupied in every case. The last one therefore shows that the overflow slot
        // is handed out even while in use, and that its old contents are reset.
        use(25, 8)->kind = 40;
        Character* c = character_alloc();
        EXPECT_EQ(character_slotOf(c), t.expected);
        // Allocation does not mark the slot as taken. Until the caller sets a class, the next
        // search for a free slot can return the same one.
        EXPECT_EQ(c->classId, 0u);
        EXPECT_EQ(c->kind, 255);  // reset, whatever it held
        EXPECT_EQ(c->joints, nullptr);
    }
}

TEST_F(SlotsFixture, AFreeSetsTheSpawnRecordsStateByModeAndFlags) {
    struct Case {
        const char* what;
        s32 mode;
        bool withRecord;
        u16 flags;
        u8 stateAfter, usedAfter;
    };
    // The character came from record 2 in slot 3: state 4 (slot + 1) with the
    // spawn-once bit, 0x84.
    const Case cases[] = {
        {"mode 2 always makes it spawnable", 2, true, 0, 0, 0},
        {"no record: only the once bit stays", 0, false, 0, 0x80, 0},
        {"bit 5: used, spawnable state", 1, true, SPAWN_FLAG_AFTER_DEATH, 0, 1},
        {"neither bit: used for good", 0, true, 0, 0x80, 1},
        {"bit 0: spawns again later", 0, true, SPAWN_FLAG_AGAIN, 0, 0},
    };
    // The state byte holds slot + 1 in its low bits and the once bit at 0x80. Depending on mode
    // and flags a free clears all of it or keeps just the once bit, and separately decides whether
    // the record counts as used.
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        CharacterSpawnRecord records[4] = {};
        u8 states[4] = {0, 0, 0x84, 0};
        // The arrays live for one pass of the loop, so the globals are pointed at the new ones
        // each time.
        character_spawnRecords = records;
        character_spawnRecordCount = 4;
        character_spawnStates = states;
        records[2].flags = t.flags;
        Character* c = use(3, 5);
        // The index selects the state byte, while the record pointer supplies the flags and
        // receives the used mark. That is why the case without a record can still change the
        // state.
        c->spawnIndex = 2;
        c->spawnRecord = t.withRecord ? &records[2] : nullptr;
        character_free(c, t.mode);
        EXPECT_EQ(states[2], t.stateAfter);
        EXPECT_EQ(records[2].used, t.usedAfter);
        EXPECT_EQ(c->classId, 0u);
        EXPECT_EQ(c->spawnIndex, 255);
    }
}

TEST_F(SlotsFixture, FreeingAnOwnerFreesItsChildrenButAPlayerChildOnlyLosesItsOwner) {
    Character* owner = use(2, 5);
    // Owners are stored as slot + 1, so that 0 can mean no owner. The 3 here names slot 2.
    use(4, 5)->ownerSlotPlus1 = 3;         // a child
    use(6, 5)->ownerSlotPlus1 = 5;         // the child's child
    Character* player = use(0, 1);        // a player riding the owner
    player->ownerSlotPlus1 = 3;
    player->playerNumber = 0;
    Character* other = use(8, 5);
    // The player in slot 0 survives the free, and so does whatever belongs to the player; the walk
    // down the children stops there.
    other->ownerSlotPlus1 = 1;             // owned by the player: untouched
    // Must come from the game heap, because freeing the character gives the block back and clears
    // the pointer.
    owner->extraBlock = port_heap_alloc(12, HEAP_TAG_LEVEL, 0, HEAP_MODE_NULL);
    owner->kind = 7;                       // a kind without a loaded model
    character_free(owner, 0);
    EXPECT_EQ(characters[2].classId, 0u);
    EXPECT_EQ(characters[4].classId, 0u);
    // Slot 6 is owned by slot 4 and not by the freed owner, so it goes only if the children are
    // freed in turn.
    EXPECT_EQ(characters[6].classId, 0u);
    EXPECT_EQ(player->classId, 1u);
    EXPECT_EQ(player->ownerSlotPlus1, 0);
    EXPECT_EQ(other->classId, 5u);
    EXPECT_EQ(other->ownerSlotPlus1, 1);
    EXPECT_EQ(owner->extraBlock, nullptr);
}

TEST_F(SlotsFixture, TheFindersSearchTheirSlotsAndMatchWholeBytes) {
    Character* a = use(0, 1);
    a->id = 5;
    a->spawnIndex = 0;
    a->playerNumber = 0;
    Character* b = use(3, 7);
    b->id = 9;
    b->spawnIndex = 4;
    b->kind = 12;
    use(4, 3)->id = 0;  // id 0 is no id
    Character* o = use(25, 2);
    o->id = 11;
    o->spawnIndex = 6;
    o->kind = 13;
    struct Case {
        const char* what;
        const Character* found;
        const Character* expected;
    };
    // Starts at a value no search returns, so the first check proves that the slot was written.
    // The variable is shared by the three searches and has to be read after each one.
    s32 slot = -2;
    const Character* byClass = character_findByClass(7, &slot);
    EXPECT_EQ(slot, 3);
    const Character* none = character_findByClass(99, &slot);
    // A failed search by class reports slot 25 and returns that slot's record, not null. A caller
    // has to check the slot or the class to tell that nothing was found.
    EXPECT_EQ(slot, 25);
    const Character* firstFree = character_findByClass(0, &slot);
    // Slot 0 is in use, so the first record with class 0 is slot 1.
    EXPECT_EQ(slot, 1);
    const Case cases[] = {
        {"by id", character_findById(9), b},
        {"id 0 is never found", character_findById(0), nullptr},
        {"the id scan reaches slot 25", character_findById(11), o},
        {"an id past a byte", character_findById(256 + 9), nullptr},
        {"by spawn index", character_findBySpawnIndex(4), b},
        {"slot 25 is not searched by spawn index", character_findBySpawnIndex(6), nullptr},
        {"by player", character_findByPlayer(0), a},
        {"by kind", character_findByKind(12), b},
        {"slot 25 is not searched by kind", character_findByKind(13), nullptr},
        {"by class", byClass, b},
        {"no such class: slot 25", none, &characters[25]},
        {"class 0: the first free slot", firstFree, &characters[1]},
    };
    for (const Case& t : cases) EXPECT_EQ(t.found, t.expected) << t.what;
    EXPECT_EQ(character_slotOfId(9), 3);
    // The slot finders report -1 for no match, unlike the search by class, and treat id 0 as no
    // match as well.
    EXPECT_EQ(character_slotOfId(0), -1);
    EXPECT_EQ(character_slotOfId(77), -1);
    EXPECT_EQ(character_slotOfSpawnIndex(0), 0);
    EXPECT_EQ(character_slotOfSpawnIndex(99), -1);
}

TEST_F(SlotsFixture, TheLevelClearEmptiesSlotsUpTo24AndSetsTheModeByte) {
    struct Case {
        s32 mode;
        u8 modeByte;
    };
    // Modes 2 and 4 are carried over into the mode byte, while the other two tried here give 0.
    for (Case t : {Case{2, 2}, Case{4, 4}, Case{1, 0}, Case{5, 0}}) {
        for (s32 i = 0; i < CHARACTER_SLOTS; i++) use(i, 9);
        characters[25].kind = 33;
        // Filled with a non-zero pattern so that the zeros checked below must have been written by
        // the clear.
        memset(&character_kindTextureState, 0xEE, sizeof character_kindTextureState);
        mode_number = t.mode;
        character_clearAll();
        for (s32 i = 0; i < CHARACTER_SEARCH_SLOTS; i++) EXPECT_EQ(characters[i].classId, 0u) << i;
        // The overflow slot is not part of the clear and keeps its class and kind.
        EXPECT_EQ(characters[25].classId, 9u);
        EXPECT_EQ(characters[25].kind, 33);
        EXPECT_EQ(character_modeByte, t.modeByte) << t.mode;
        for (s32 i = 0; i < 24; i++) EXPECT_EQ(((const u8*)&character_kindTextureState)[i], i == 10 ? 1 : 0) << i;
    }
}

TEST_F(SlotsFixture, ASwapMovesTheRecordsAndTheirChildrenFollow) {
    Character* a = use(0, 1);
    a->kind = 59;
    a->posX = 10.0f;
    Character* b = use(5, 21);
    b->kind = 90;
    b->posX = 50.0f;
    // Carrying is stored as 100 + slot, so 109 names slot 9.
    b->carrying = 100 + 9;  // b carries slot 9
    CharacterSpawnRecord ra = {}, rb = {};
    a->spawnRecord = &ra;
    b->spawnRecord = &rb;
    use(7, 5)->ownerSlotPlus1 = 1;  // a's child
    use(8, 5)->ownerSlotPlus1 = 6;  // b's child
    use(9, 5)->carriedBy = 100 + 5;
    // Everything that names a slot by number has to be rewritten along with the move, or the
    // children would be left with the other character as owner.
    character_swapSlots(a, b);
    // The records changed places; ids, player numbers and spawn indices
    // follow the slots, each slot keeps its own spawn record.
    EXPECT_EQ(characters[0].kind, 90);
    EXPECT_EQ(characters[0].posX, 50.0f);
    EXPECT_EQ(characters[5].kind, 59);
    // These three fields are derived from the slot again: id is slot + 1, player number and spawn
    // index are the slot itself. The values the characters had before are not kept.
    EXPECT_EQ(characters[0].id, 1);
    EXPECT_EQ(characters[5].id, 6);
    EXPECT_EQ(characters[0].playerNumber, 0);
    EXPECT_EQ(characters[5].playerNumber, 5);
    EXPECT_EQ(characters[0].spawnIndex, 0);
    EXPECT_EQ(characters[5].spawnIndex, 5);
    // Record a moved to slot 5, yet its spawn record stays with slot 0.
    EXPECT_EQ(characters[0].spawnRecord, &ra);
    EXPECT_EQ(characters[5].spawnRecord, &rb);
    EXPECT_EQ(characters[0].player, nullptr);
    // Slot 7 belonged to slot 0, stored as 1. Its owner now lives in slot 5, stored as 6.
    EXPECT_EQ(characters[7].ownerSlotPlus1, 6);
    EXPECT_EQ(characters[8].ownerSlotPlus1, 1);
    // Each list pointer must lead to the kind in its own slot; a plain copy would leave the two
    // pointing at each other's record.
    EXPECT_EQ(characters[0].formKinds, &characters[0].kind);
    EXPECT_EQ(characters[5].formKinds, &characters[5].kind);
    EXPECT_EQ(characters[5].alpha, 255);
    // Slot 5 carries nothing now; slot 0 carries what b carried.
    EXPECT_EQ(characters[0].carrying, 109);
}

TEST_F(SlotsFixture, ANewSpawnIdIsTheSmallestThatNoRecordUses) {
    struct Case {
        std::vector<u8> ids;
        s32 expected;
    };
    // In the third case 1 is found second and 2 third, and by then the 3 at the front has been
    // passed. Without a new pass 3 would be returned although it is taken. Ids of 0 do not count,
    // so the last case gives 2.
    const Case cases[] = {
        {{}, 1},
        {{1, 2, 3}, 4},
        {{3, 1, 2}, 4},      // each use of the candidate starts the search over
        {{2, 4}, 1},
        {{1, 3, 2, 5}, 4},
        {{0, 0, 1}, 2},
    };
    for (const Case& t : cases) {
        std::vector<CharacterSpawnRecord> records(t.ids.size());
        for (size_t i = 0; i < t.ids.size(); i++) records[i].id = t.ids[i];
        character_spawnRecords = records.data();
        // The count is a byte, so a case may list at most 255 ids.
        character_spawnRecordCount = (u8)records.size();
        EXPECT_EQ(character_newSpawnId(), t.expected) << t.ids.size();
    }
}

TEST_F(SlotsFixture, PlayerBoundsAreSetOnThePlayersBehaviourRecords) {
    CharacterBrain brains[3] = {};
    playerCount = 2;
    // Three characters share the player class but only two players are counted. The third keeps
    // its zeros, which shows that the count decides and not the class.
    for (s32 i = 0; i < 3; i++) use(i, 1)->brain = &brains[i];
    character_initPlayerBounds();
    for (s32 i = 0; i < 2; i++) {
        EXPECT_EQ(brains[i].bounds[0], 180);
        EXPECT_EQ(brains[i].bounds[1], 60);
        EXPECT_EQ(brains[i].bounds[2], 60);
    }
    EXPECT_EQ(brains[2].bounds[0], 0);
}

}  // namespace

// The random start frame: a whole frame below the animation's length, drawn
// from the random numbers; nothing without an animation state, and frame 0
// for a length below one frame.
TEST_F(SlotsFixture, ARandomStartFrameLiesWithinTheAnimationsLength) {
    static AnimationState state;
    Character* ch = use(3, 2);
    ch->anim = &state;
    bool seen[10] = {};
    for (s32 i = 0; i < 200; i++) {
        // Clears the frame left by the pass before, so each draw starts from the same state.
        memset(&state, 0, sizeof state);
        state.frameCount[0] = 10.0f;
        character_randomStartFrame(ch);
        const float f = state.frame[0];
        ASSERT_GE(f, 0.0f);
        ASSERT_LT(f, 10.0f);
        ASSERT_EQ(f, (float)(s32)f) << "a whole frame";
        seen[(s32)f] = true;
    }
    s32 distinct = 0;
    for (bool s : seen) distinct += s;
    // A loose bound: 200 draws over ten frames should reach far more than five, so chance hardly
    // fails it, while a constant result does.
    EXPECT_GE(distinct, 5) << "the frames spread over the length";
    state.frameCount[0] = 0.5f;
    // Starts away from zero, so the expected 0 must have been written. A length below one frame
    // leaves no whole frame to draw from.
    state.frame[0] = 3.0f;
    character_randomStartFrame(ch);
    EXPECT_EQ(state.frame[0], 0.0f);
    ch->anim = nullptr;
    character_randomStartFrame(ch);  // nothing to start
}
