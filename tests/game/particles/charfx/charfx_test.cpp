// Character fire and its flame sprites, the character-effect links, the
// per-kind effects' spawning and the glows. The random wrappers draw from
// the scripted source; the scaled-preset sprite spawner is a recorder.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/Effects/EffectAsset/fxasset.h"
#include "game/Effects/EffectAsset/joint_attach.h"
#include "game/Effects/fxsprite.h"
#include "game/objects/impact_handlers.h"
#include "game/characters/character_kinds.h"
#include "game/core/object.h"
#include "game/core/video.h"
#include "game/core/view.h"
#include "game/flow/frame_draw.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/frontend/sprite.h"
#include "game/particles/charfire.h"
#include "game/particles/charfx.h"
#include "game/particles/charkind.h"
#include "game/particles/glow.h"
#include "game/particles/light_record.h"
#include "support/effect_harness.h"

// Both integer wrappers draw from the same queue, so a scripted list must name their values in the
// one order in which the calls come.
u32 port_traced_random_next() { return fx_random_nextInt(); }
u32 port_traced_random_bits() { return fx_random_nextInt(); }
float port_traced_random_float() { return fx_random_nextFloat(); }

// Logs only the image and the position rounded to whole numbers, and makes no sprite. The per-kind
// effect test reads its picks from this text.
FxSprite* fxsprite_spawnScaledPreset(const Vec3f* point, const float*, s32, s32, float, float, float, const Vec3f*,
                                     s32, s32, s32, s32 image, s32, s32, s32, s32, s32, s32) {
    fx_log("sprite %d at %.0f %.0f %.0f", (int)image, point->x, point->y, point->z);
    return nullptr;
}

namespace {

// The state that a test needs, held for its scope. It is declared first, so it is destroyed after
// the test's other locals, and the joint count goes back even when an ASSERT leaves early.
struct World {
    // A member initialiser runs before the constructor's body, so this holds the count from before
    // the body writes 4.
    u16 savedJoints = kindJointCounts[0];
    World() {
        fx_resetWorld();
        charfx_clearLists();
        game_currentView = 0;
        game_frameTime = 1.0f;
        game_frameTimeInverse = 1.0f;
        kindJointCounts[0] = 4;
    }
    ~World() { kindJointCounts[0] = savedJoints; }
};

// A killed object's header can still be read, and its kind says that it is gone. The tests use
// this instead of looking for the object in a list.
bool alive(const ObjectHeader* o) { return o->kind != OBJECT_KIND_KILLED && o->kind != OBJECT_KIND_FREE; }

// The sprites come out in slot order with empty slots left out, so back() is the one in the
// highest slot in use.
std::vector<FxSprite*> heldSprites(const CharacterFire* f) {
    std::vector<FxSprite*> out;
    for (const CharfirePiece& p : f->pieces)
        if (p.sprite != nullptr) out.push_back(p.sprite);
    return out;
}

// ---- Flame sprites ----

TEST(FlameSprite, PickHooksFlickerAndFixedSize) {
    World w;
    u8 image, flags, r, g, b, a;
    u16 mode;
    fx_random_ints({1, 0});
    charfire_pickFlame(&image, &flags, &r, &g, &b, &a, &mode);
    EXPECT_EQ(image, 20);
    EXPECT_EQ(flags, 2);
    EXPECT_EQ(a, 255);
    EXPECT_EQ(mode, 0x0301);

    // A flame spawned on a refill starts at the means; one spawned later at 0.
    CharfireFlameParams p;
    // A scale of 2 times the mean of the two ends is simply their sum: 2 * (22.6 + 13.786) / 2 =
    // 36.386.
    charfire_fillFlameParams(&p, &CharfireFlameTemplates[0], 2.0f, 1);
    EXPECT_FLOAT_EQ(p.widthTarget, (22.6f + 13.786f));
    EXPECT_FLOAT_EQ(p.heightTarget, (57.969f + 42.714f));
    // Fills the same record again, so what is copied into the sprite below starts with a width
    // target of 0.
    charfire_fillFlameParams(&p, &CharfireFlameTemplates[0], 1.0f, 0);
    EXPECT_EQ(p.widthTarget, 0.0f);

    FxSpriteTemplate t;
    memset(&t, 0, sizeof t);
    t.spriteId = FXSPRITE_NO_SPRITE;
    // The sprite is made with CHARFIRE_PARAM_BYTES of extra room, because the flame's parameters
    // are kept in its extra bytes and copied there next.
    FxSprite* s = fxsprite_createWhite(&t, 0, CHARFIRE_SECOND_FLICKER, 0, CHARFIRE_BUILDER_LEAN, 0,
                                       CHARFIRE_PARAM_BYTES, 255, 0);
    ASSERT_NE(s, nullptr);
    memcpy(s->extra, &p, sizeof p);
    // Height: counter 5, the low two bits 0 (between A and C) at 0.5; width:
    // counter 3 at 0.25; third: counter 2 at 1.0.
    fx_random_reset();
    // The integers and floats interleave as r r f r f r f. The 5 is the height's counter and the 4
    // gives low bits of 0; each of the 3 and the 2 is a counter followed by its own float.
    fx_random_ints({5, 4, 3, 2});
    fx_random_floats({0.5f, 0.25f, 1.0f});
    EXPECT_EQ(charfire_spriteFlicker(s), 1);
    const CharfireFlameParams* q = (const CharfireFlameParams*)s->extra;
    // 0.5 of the way from 57.969 to 118.763 is 88.366.
    EXPECT_FLOAT_EQ(q->heightTarget, 57.969f + 0.5f * (118.763f - 57.969f));
    EXPECT_FLOAT_EQ(q->widthTarget, 13.786f + 0.25f * (22.6f - 13.786f));
    EXPECT_FLOAT_EQ(q->thirdTarget, 25137.0f);
    EXPECT_EQ(q->heightCounter, 5);
    // The sizes start at 0 from the cleared template, so after one update they are just the eased
    // share of the target: 88.366 * 0.359 is about 31.7. The third value is cut to a whole number,
    // 5806.
    EXPECT_FLOAT_EQ(s->t.halfHeight, q->heightTarget * 0.359f);
    EXPECT_FLOAT_EQ(s->t.halfWidth, q->widthTarget * 0.186f);
    EXPECT_EQ(s->t.frameSpeed, (s32)(25137.0f * 0.231f));
    // The next update (2 ticks) draws nothing new: only the easing goes on.
    EXPECT_EQ(fx_random_order(), "rrfrfrf");
    charfire_spriteFlicker(s);
    EXPECT_EQ(fx_random_order(), "rrfrfrf");

    // Fixed size: the targets are drawn once and never change.
    CharfireFlameParams* fp = (CharfireFlameParams*)s->extra;
    // fp points into the sprite itself, so this switches the live flame to the second template and
    // sets its targets back for a new draw.
    charfire_fillFlameParams(fp, &CharfireFlameTemplates[1], 1.0f, 0);
    fx_random_reset();
    fx_random_floats({1.0f, 0.0f});
    charfire_spriteFixedSize(s);
    charfire_spriteFixedSize(s);
    // Two updates but only two draws in all: the second update keeps the targets chosen by the
    // first.
    EXPECT_EQ(fx_random_order(), "ff");
    EXPECT_FLOAT_EQ(fp->widthTarget, 8.3f);
    EXPECT_FLOAT_EQ(fp->heightTarget, 29.5f);
}

TEST(FlameSprite, LeanIsClampedAtAQuarterTurnOneWayAndUprightTheOther) {
    World w;
    // A sine of 0 and a cosine of 1 make x the sideways direction on screen, so movement in x
    // alone produces the lean.
    object_viewSine[0] = 0.0f, object_viewCosine[0] = 1.0f;  // the view looks along +z
    FxSpriteTemplate t;
    memset(&t, 0, sizeof t);
    t.spriteId = FXSPRITE_NO_SPRITE;
    FxSprite* s = fxsprite_createWhite(&t, 0, 0, 0, CHARFIRE_BUILDER_LEAN, 0, CHARFIRE_PARAM_BYTES, 255, 0);
    ASSERT_NE(s, nullptr);
    CharfireFlameParams* p = (CharfireFlameParams*)s->extra;
    charfire_fillFlameParams(p, &CharfireFlameTemplates[0], 1.0f, 0);
    struct Case {
        float moved;  // x of the position minus x of the previous one
        s32 angle;
    };
    // Angles count 256 to a turn, and 40.743664 is 256 / (2 * pi), which turns radians into them.
    // 2.0 * 0.262 is 0.524 radians, or 21 once cut to a whole number. The largest lean, 64, is a
    // quarter turn.
    const Case cases[] = {
        {4.0f, (s32)(2.0f * 0.262f * 40.743664f)},     // s = -4: a small lean
        {-4.0f, -(s32)(2.0f * 0.262f * 40.743664f)},   // s = 4: the other way
        {100.0f, 64},                                  // past a quarter turn: fully over
        {-100.0f, 0},                                  // the other way: upright
    };
    for (const Case& c : cases) {
        // Both vectors are written anew for each case, so the difference between them is c.moved
        // and nothing is left from the case before.
        s->t.position = {c.moved, 0.0f, 0.0f};
        s->t.rotation = {0.0f, 0.0f, 0.0f};
        EXPECT_EQ(charfire_leanAngle(s, 0), c.angle) << c.moved;
    }
    s->t.halfWidth = 10.0f, s->t.halfHeight = 20.0f;
    s->t.position = {100.0f, 0.0f, 0.0f};
    s->t.rotation = {0.0f, 0.0f, 0.0f};
    // A vertex takes eight s16 values, beginning with x, y and z, so index 8 * 2 is the x of the
    // third vertex.
    const s16* v = (const s16*)charfire_spriteLean(s, 0);
    ASSERT_NE(v, nullptr);
    // Fully over: the top edge lies at the height of the bottom edge.
    EXPECT_EQ(v[8 * 2 + 1], 0);
    // The centre at 100 less the half width of 10 is the left side, and a flame tipped right over
    // moves its top sideways by the full height, 2 * 20 = 40, giving 130.
    EXPECT_EQ(v[8 * 2 + 0], 100 - 10 + 40);
}

// ---- Character fire ----

TEST(CharacterFire, KindsTimeAndRefusal) {
    World w;
    Character* ch = fx_fakeCharacter(1, 5, 4);
    struct Case {
        s32 kind;
        s16 duration;
        u8 health;
        u8 timed;
        s16 time;
        u8 stage;
    };
    // A duration of 0 takes the kind's own time, such as 75 for kind 10 or 3000 for kind 7; any
    // other is used as given. For kind 10 the flag follows the character's health. For kind 13, at
    // health 0, a duration of 999 leaves it clear while 998 sets it.
    const Case cases[] = {
        {10, 0, 0, 0, 75, 7}, {10, 0, 3, 1, 75, 7},     {13, 999, 0, 0, 999, 10},
        {13, 998, 0, 1, 998, 10}, {1, 0, 0, 1, 500, 1}, {7, 0, 0, 0, 3000, 4},
    };
    for (const Case& c : cases) {
        ch->health = c.health;
        // The fourth argument is 0, so the fires of earlier cases stay. The check on killing the
        // others needs them to be there.
        CharacterFire* f = charfire_start(ch, c.kind, c.duration, 0, 255, 1, nullptr);
        ASSERT_NE(f, nullptr) << c.kind;
        EXPECT_EQ(f->flags, c.timed) << c.kind;
        EXPECT_EQ(f->time, c.time) << c.kind;
        EXPECT_EQ(f->stage, c.stage) << c.kind;
        EXPECT_EQ(f->mode, CHARFIRE_MODE_NEW);
    }
    // Kinds 0 and 19 lie just outside the accepted range and are refused. A character whose own
    // kind takes no fire is refused too, even for a valid fire kind.
    EXPECT_EQ(charfire_start(ch, 0, 0, 0, 255, 1, nullptr), nullptr);
    EXPECT_EQ(charfire_start(ch, 19, 0, 0, 255, 1, nullptr), nullptr);
    ch->kind = CHARFIRE_NO_FIRE_KIND;
    EXPECT_EQ(charfire_start(ch, 7, 0, 0, 255, 1, nullptr), nullptr);
    // Kill-others ends every fire of the character.
    ch->kind = 0;
    CharacterFire* last = charfire_start(ch, 7, 0, 1, 255, 1, nullptr);
    s32 live = 0;
    // Counts the nodes without asking alive(), so a fire that was ended must also have left the
    // list for the count to be 1.
    for (ObjectHeader* o = object_lists.heads[1][CHARFIRE_KIND]; o != nullptr; o = o->next) live++;
    EXPECT_EQ(live, 1);
    EXPECT_EQ(object_lists.heads[1][CHARFIRE_KIND], &last->head);
}

TEST(CharacterFire, AnchoredFlamesFillToTheirMaxFollowAndFlyOff) {
    World w;
    Character* ch = fx_fakeCharacter(1, 5, 4);
    fx_setJointTranslation(ch, 0, 100.0f, 50.0f, -20.0f);
    CharacterFire* f = charfire_start(ch, 7, 0, 0, 255, 1, nullptr);  // stage 4: a ball at joint 0
    ASSERT_NE(f, nullptr);
    charfire_update(&f->head, nullptr);
    // Only whole flames can be spawned, so the 5.5 owed give 5 in this update.
    EXPECT_EQ(f->live, 5);  // 5.5 owed
    EXPECT_EQ(f->mode, CHARFIRE_MODE_JOINTS);
    charfire_update(&f->head, nullptr);
    // The second update adds just 2, because the set allows no more than 7 at once.
    EXPECT_EQ(f->live, 7);  // the set's max
    std::vector<FxSprite*> held = heldSprites(f);
    ASSERT_EQ(held.size(), 7u);
    for (FxSprite* s : held) {
        EXPECT_EQ(s->t.position.x, 100.0f);
        EXPECT_EQ(s->t.position.z, -20.0f);
        EXPECT_EQ(s->secondHandler, CHARFIRE_SECOND_FLICKER);
        EXPECT_EQ(s->vertexBuilder, CHARFIRE_BUILDER_LEAN);
        EXPECT_TRUE(s->t.flags & CHARFIRE_HELD_FLAG);
    }
    // The character moves 40 a frame sideways: the held flames follow; once
    // their hold (8 ticks) has run out they fly off at 10 at most, level.
    FxSprite* first = held.back();  // the highest slot: the first spawned
    // The joint moves before each update, so a held flame is placed at the new position in that
    // same update. After four steps it is at 100 + 4 * 40 = 260, where the flame is then let go.
    for (s32 i = 1; i <= 4; i++) {
        fx_setJointTranslation(ch, 0, 100.0f + 40.0f * i, 50.0f, -20.0f);
        charfire_update(&f->head, nullptr);
    }
    bool found = false;
    for (const CharfirePiece& p : f->pieces) found = found || p.sprite == first;
    // The fire has given up its slot for this flame, but the sprite lives on by itself with its
    // own update handler and a limited life. That is why it can still be read below.
    EXPECT_FALSE(found);
    EXPECT_EQ(first->t.position.x, 260.0f);
    // The joint moved 40 a frame, and the velocity handed to the flame is capped at 10.
    EXPECT_EQ(charfire_spriteVelocity(first)->x, 10.0f);
    EXPECT_EQ(charfire_spriteVelocity(first)->y, 0.0f);
    EXPECT_EQ(first->updateHandler, 7);
    EXPECT_EQ(first->t.life, 47);
    EXPECT_TRUE(first->t.flags & FXSPRITE_TIMED);

    // Switched off: the pieces go; kill: the fire and its held sprites end.
    f->state = 0;
    // A state of 0 takes effect in the next update, which empties the slots and changes the mode.
    charfire_update(&f->head, nullptr);
    EXPECT_EQ(f->live, 0);
    EXPECT_EQ(f->mode, CHARFIRE_MODE_OFF);
}

TEST(CharacterFire, AJointSetWalksOnlyThePointsThatExist) {
    World w;
    Character* ch = fx_fakeCharacter(2, 6, 4);
    static CharfireJointPoint points[52];
    // The x value names the point and the joint cycles through 0 to 3, so the sprite's position
    // shows both. Point 6 sits on joint 2, which is at height 20, and must give (6, 20).
    for (s32 i = 0; i < 52; i++) points[i] = {(float)i, 0.0f, 0.0f, (s16)(i & 3), 0};
    // Stage 14's set names 72 slots over a list of 1 + 51 points.
    static const CharfirePieceSet set = {&CharfireFlameTemplates[0], 72, points, 100.0f, 72, 10, 0, 1, 1, {0, 0},
                                         0.0f, 0.0f, 0.0f, {0, 0, 0}, 0, {0, 0, 0}};
    // The same set stands in both columns and in the row of every form, so the test does not
    // depend on which of them the fire picks.
    static const CharfirePieceSet* const row[2] = {&set, &set};
    static const CharfirePieceSet* const* const rows[CHARFIRE_FORMS] = {row, row, row, row, row, row};
    static const CharfireStage stage = {rows, 0, nullptr};
    const CharfireStage* saved = CharfireStageTable[14];
    CharfireStageTable[14] = &stage;
    // The length given here, 52, has to bound the walk. The set's own number of 72 would run past
    // the end of points.
    CharfirePointLists[0] = {points, 52};
    for (s32 j = 0; j < 4; j++) fx_setJointTranslation(ch, j, 0.0f, 10.0f * j, 0.0f);
    CharacterFire* f = charfire_start(ch, 17, 0, 0, 255, 1, nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->stage, 14);
    // The rate of 100 is more than the set can use, so one update fills every slot that has a
    // point.
    charfire_update(&f->head, nullptr);
    EXPECT_EQ(f->live, 52);
    for (s32 i = 0; i < 52; i++) {
        ASSERT_NE(f->pieces[i].sprite, nullptr) << i;
        EXPECT_EQ(f->pieces[i].sprite->t.position.x, (float)i);
        EXPECT_EQ(f->pieces[i].sprite->t.position.y, 10.0f * (i & 3));
    }
    // The slots past the list's end must stay empty, including those from 52 to 71 that the set
    // names.
    for (s32 i = 52; i < CHARFIRE_PIECES; i++) EXPECT_EQ(f->pieces[i].sprite, nullptr) << i;
    CharfireStageTable[14] = saved;
    CharfirePointLists[0] = {nullptr, 0};
}

TEST(CharacterFire, AWholeBodyFireThatRunsOutStartsTheSmokeAndBurnsOn) {
    World w;
    Character* ch = fx_fakeCharacter(1, 5, 4);
    CharacterFire* f = charfire_start(ch, 1, 0, 0, 255, 1, nullptr);
    // The update takes 2 ticks, so a time of 1 falls to -1 and counts as run out.
    f->time = 1;
    charfire_update(&f->head, nullptr);
    EXPECT_TRUE(alive(&f->head));
    // The fire is given 128 more ticks on top of the -1 it had reached, which makes 127. The end
    // hook is cleared to -1, so the next time it runs out it ends instead of starting more smoke.
    EXPECT_EQ(f->time, -1 + 128);
    EXPECT_EQ(f->endHook, -1);
    // The new smoke fire goes to the head of the list, in front of the fire that started it.
    ASSERT_NE(object_lists.heads[1][CHARFIRE_KIND], &f->head);
    const CharacterFire* smoke = (const CharacterFire*)object_lists.heads[1][CHARFIRE_KIND];
    EXPECT_EQ(smoke->stage, 8);
    EXPECT_EQ(smoke->time, 200);
    f->time = 0;
    charfire_update(&f->head, nullptr);
    EXPECT_FALSE(alive(&f->head));
    // A fire whose character went away ends.
    CharacterFire* g = charfire_start(ch, 7, 0, 0, 255, 1, nullptr);
    // The fire remembers the id as well as the pointer. Here the character's record is still
    // there, and the changed id alone tells the fire that its character has gone.
    ch->id = 9;
    charfire_update(&g->head, nullptr);
    EXPECT_FALSE(alive(&g->head));
}

// ---- Character-effect links ----

TEST(CharacterEffects, TheGroupWalk) {
    struct Case {
        s32 a, b, in;
    };
    // The second kind is looked for in the group that the first one heads, and the first counts as
    // its own member. The order matters: 12 contains 13 but not 11. A first kind of -1 contains
    // nothing, not even -1.
    const Case cases[] = {
        {-1, 0, 0}, {-1, -1, 0}, {2, 2, 1},  {2, 5, 1},  {2, 9, 1},   {2, 4, 1}, {2, 10, 0},
        {12, 13, 1}, {12, 11, 0}, {10, 10, 1}, {10, 3, 0}, {16, 23, 1}, {24, 27, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(charfx_isKindInGroup(c.a, c.b), c.in) << c.a << " " << c.b;
}

TEST(CharacterEffects, SignalsReachTheKindAndItsGroupAndLeaveALightAlone) {
    World w;
    Character* ch = fx_fakeCharacter(3, 7, 2);
    ObjectHeader* effects[CHARFX_KINDS] = {};
    Light light;
    // Filled with a pattern so that a write by a signal to any byte would show in the comparison
    // at the end.
    memset(&light, 0x5A, sizeof light);
    for (s32 k = 0; k < CHARFX_KINDS; k++) {
        if (k == CHARFX_KIND_LIGHT) {
            ASSERT_NE(charfx_attach(&light, ch, k), nullptr);
            continue;
        }
        effects[k] = object_create(2, 1, 64, 1, 255, 1);
        ASSERT_NE(effects[k], nullptr);
        ASSERT_NE(charfx_attach(effects[k], ch, k), nullptr);
    }
    // The flag word comes right after the object's header, and its bit 0 is the one that the on
    // signal sets.
    auto on = [&](s32 k) { return (*(u32*)(effects[k] + 1) & 1) != 0; };
    auto clear = [&] {
        for (ObjectHeader* e : effects)
            if (e != nullptr) *(u32*)(e + 1) = 0;
    };
    struct Case {
        s32 kind;
        std::vector<s32> reached;
    };
    const Case cases[] = {
        {13, {13}},
        {1, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {11, {11, 12, 13, 14, 15}},
    };
    for (const Case& c : cases) {
        // The words are cleared before each signal, so the kinds found set afterwards were reached
        // by this signal alone.
        clear();
        charfx_signalKind(ch, c.kind, CHARFX_SIGNAL_ON, 0);
        std::vector<s32> got;
        for (s32 k = 0; k < CHARFX_KINDS; k++)
            if (effects[k] != nullptr && on(k)) got.push_back(k);
        EXPECT_EQ(got, c.reached) << c.kind;
    }
    Light before = light;
    // The light has no flag word of this sort, so the signal reports 0 and must leave its bytes
    // unchanged.
    EXPECT_EQ(charfx_signalKind(ch, CHARFX_KIND_LIGHT, CHARFX_SIGNAL_TOGGLE, 0), 0);
    EXPECT_EQ(memcmp(&before, &light, sizeof light), 0);
    CharacterEffectLink* found = nullptr;
    EXPECT_EQ(charfx_findKind(*charfx_listOf(ch), 20, &found), 1);
    EXPECT_EQ(found->effect, effects[20]);
    // A failed search returns 0 and also sets the result to null, overwriting the link found just
    // before.
    EXPECT_EQ(charfx_findKind(*charfx_listOf(ch), 99, &found), 0);
    EXPECT_EQ(found, nullptr);
}

TEST(CharacterEffects, StopAllSurvivesAnEffectThatRemovesItsOwnLink) {
    World w;
    Character* ch = fx_fakeCharacter(4, 8, 2);
    ObjectHeader* kept = object_create(2, 1, 64, 1, 255, 1);
    ObjectHeader* plain = object_create(2, 1, 64, 1, 255, 1);
    CharacterFire* fire = charfire_start(ch, 7, 0, 0, 255, 1, nullptr);
    charfx_attach(kept, ch, 0);    // kind 0: no stop handler
    // Stopping this effect changes the list while charfx_stopAll is walking it, so the walk cannot
    // rely on the current link still being there afterwards.
    charfx_attach(fire, ch, 13);   // its kill removes its own link
    charfx_attach(plain, ch, 16);
    CharacterEffectLink* links[3];
    CharacterEffectLink* l = *charfx_listOf(ch);
    // The links are noted before the stop, because the list is empty afterwards and they could no
    // longer be reached through it.
    for (s32 i = 0; i < 3; i++, l = l->next) links[i] = l;
    EXPECT_EQ(charfx_stopAll(ch), 1);
    EXPECT_EQ(*charfx_listOf(ch), nullptr);
    // An effect of kind 0 loses its link but is itself left running, unlike the other two.
    EXPECT_TRUE(alive(kept));
    EXPECT_FALSE(alive(&fire->head));
    EXPECT_FALSE(alive(plain));
    for (CharacterEffectLink* link : links) EXPECT_FALSE(alive(&link->head));
    // A record outside the character table has no list: the effect is stopped.
    Character outside;
    // A local record with zeroed fields is no entry of the character table, so there is no list to
    // put a link in. The effect is ended rather than left running without an owner.
    memset(&outside, 0, sizeof outside);
    ObjectHeader* orphan = object_create(2, 1, 64, 1, 255, 1);
    EXPECT_EQ(charfx_attach(orphan, &outside, 16), nullptr);
    EXPECT_FALSE(alive(orphan));
}

TEST(CharacterEffects, StartingRunsTheCommonHandlerOnceAndTheKindsHandler) {
    World w;
    game_currentMap = 20;  // id 16 matches, but its entry is empty
    Character* ch = fx_fakeCharacter(5, 16, 2);
    ch->kind = 41;  // kind handler 19: a state watch, kind 19
    EXPECT_EQ(charfx_startForCharacter(ch), 1);
    CharacterEffectLink* watch = nullptr;
    EXPECT_EQ(charfx_findKind(*charfx_listOf(ch), 19, &watch), 1);
    // An effect list that is not empty gets nothing new.
    EXPECT_EQ(charfx_startForCharacter(ch), 0);
    s32 mapIndex, mapCode, kindCode;
    // The match is reported even though its table entry starts nothing. The flags say which
    // conditions hold, not which effects were made.
    EXPECT_EQ(charfx_evalTriggers(ch, &mapIndex, &mapCode, &kindCode),
              CHARFX_TRIGGER_KIND | CHARFX_TRIGGER_MAP | CHARFX_TRIGGER_MATCH);
    // With a kind and a map that match nothing the result is 0, although the character's id is
    // still 16.
    ch->kind = 200;
    game_currentMap = 1;
    EXPECT_EQ(charfx_evalTriggers(ch, &mapIndex, &mapCode, &kindCode), 0);
}

size_t live_objects() {
    size_t n = 0;
    // Walks every list and kind so that a new object is counted wherever it was put. Killed ones
    // that are still linked are left out.
    for (s32 l = 0; l < OBJECT_LIST_COUNT; l++)
        for (s32 k = 0; k < OBJECT_KIND_COUNT; k++)
            for (ObjectHeader* o = object_lists.heads[l][k]; o != nullptr; o = o->next) n += alive(o);
    return n;
}

// Only a kind-83 grabber holding a kind-22 character starts something: the
// neck drip of blood on the held one.
TEST(CharacterEffects, AGrabBleedsOnlyTheOneKindHeldByTheOther) {
    World w;
    Character* grabber = fx_fakeCharacter(5, 16, 4);
    Character* held = fx_fakeCharacter(6, 17, 4);
    struct Case {
        u8 grabberKind, heldKind;
        // One row has the right pair, one changes the held kind, one changes the grabber, and the
        // last has the right kinds the wrong way round.
        size_t started;
    } cases[] = {{83, 22, 1}, {83, 21, 0}, {82, 22, 0}, {22, 83, 0}};
    for (const Case& c : cases) {
        grabber->kind = c.grabberKind;
        held->kind = c.heldKind;
        // Counted anew for each case, because the drip started by the first one is still alive
        // when the others run.
        const size_t before = live_objects();
        charfx_grabHook(grabber, held);
        EXPECT_EQ(live_objects() - before, c.started) << (int)c.grabberKind << " " << (int)c.heldKind;
    }
}

// ---- Per-kind effects ----

TEST(CharacterKindEffects, VariantListsAndCodes) {
    World w;
    Character* ch = fx_fakeCharacter(6, 9, 2);
    // Starting at -1 shows that the call itself writes the 0 when there is no list.
    s32 count = -1, code = -1;
    ch->kind = 95;  // code 4, but no variant list
    EXPECT_EQ(charkind_paramAddress(ch, &count), nullptr);
    EXPECT_EQ(count, 0);
    // Without a variant list, variant 0 still yields the kind's code and variant 1 is refused.
    EXPECT_EQ(charkind_effectCode(ch, &code, 0), 1);
    EXPECT_EQ(code, 4);
    EXPECT_EQ(charkind_effectCode(ch, &code, 1), 0);
    ch->kind = 73;
    const u8* list = charkind_paramAddress(ch, &count);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(list[0], 0);
    ch->kind = 5;
    EXPECT_EQ(charkind_paramAddress(ch, &count), nullptr);
    // A kind without an effect gives a null result here instead of a holder with nothing to show.
    EXPECT_EQ(charkind_spawnEffect(ch, 0, -1, -1, -1, -1, 0, 0, 255, 1), nullptr);
}

TEST(CharacterKindEffects, SpritesSpawnAtTheAssetsJointPointsOnly) {
    World w;
    Character* ch = fx_fakeCharacter(7, 10, 4);
    fx_setJointTranslation(ch, 1, 0.0f, 100.0f, 0.0f);
    fx_setJointTranslation(ch, 2, 0.0f, 200.0f, 0.0f);
    // A point names a joint and an offset from it. Point 0 lies at (0, 100, 0) + (5, 0, 0) and
    // point 1 at (0, 200, 0) + (0, 0, 7). The third names joint 9, which this character does not
    // have.
    static EffectAssetPoint three[3] = {{1, {0, 0, 0}, {5, 0, 0}}, {2, {0, 0, 0}, {0, 0, 7}}, {9, {0, 0, 0}, {1, 1, 1}}};
    // The asset slots are global, so the data pointer and the count are kept and put back at the
    // end.
    EffectAssetPoint* savedData = fxasset_slots.data[5];
    u16 savedCount = fxasset_slots.recordCount[5];
    fxasset_slots.data[5] = three;
    fxasset_slots.recordCount[5] = 3;
    CharacterHolderParams hp;
    memset(&hp, 0, sizeof hp);
    hp.character = ch;
    hp.followedId = ch->id;
    // -1 leaves all four hooks unset, so the holder does nothing beyond what the test calls
    // directly.
    hp.behaviourHook = hp.showHook = hp.hideHook = hp.endHook = -1;
    CharacterHolder* h = attach_createCharacterHolder(&hp, CHARKIND_HOLDER_BYTES, 255, 1);
    ASSERT_NE(h, nullptr);
    CharkindHolderData* d = charkind_holderData(h);
    // The holder's data is cleared before the row and the accumulator go in, so nothing depends on
    // what the memory held.
    memset(d, 0, sizeof *d);
    d->row = CharkindEffectRows[1];  // asset 5, most 40
    // Three whole pieces are due and 0.5 is carried over. The pick with the missing joint uses up
    // one of the three, so only two sprites appear.
    d->accumulator = 3.5f;
    // Picks: point 0 (then the frame and the image), point 2 (joint 9: the
    // character has 4, skipped), point 1.
    fx_random_ints({0, 0, 1, 2, 1, 0, 0});
    charkind_spawnPieces(h);
    EXPECT_EQ(fx_calls, (std::vector<std::string>{"sprite 20 at 5 100 0", "sprite 19 at 0 200 7"}));
    EXPECT_FLOAT_EQ(d->accumulator, 0.5f);

    // An asset without points spawns nothing.
    fx_calls.clear();
    fxasset_slots.recordCount[5] = 0;
    d->accumulator = 2.5f;
    charkind_spawnPieces(h);
    EXPECT_TRUE(fx_calls.empty());
    // The two due pieces are used up although nothing could be spawned, so they do not pile up for
    // a later frame.
    EXPECT_FLOAT_EQ(d->accumulator, 0.5f);
    // Without joint matrices the accumulator only drops below 1.
    ch->joints = nullptr;
    d->accumulator = 3.25f;
    charkind_spawnPieces(h);
    EXPECT_FLOAT_EQ(d->accumulator, 0.25f);
    fxasset_slots.data[5] = savedData;
    fxasset_slots.recordCount[5] = savedCount;
}

// ---- Glows ----

struct GlowView {
    View view;
    // The saved values are taken by the initialisers, before the constructor's body points the
    // globals at this object.
    View* savedViews = view_views;
    s32 savedCount = view_recordCount;
    u16* savedDepth = video_depthBuffer;
    s32 savedW = video_screenWidth, savedH = video_screenHeight;
    // One word for each of the 320 * 240 pixels. video_depthBuffer points straight into it, so the
    // vector must not be resized while the object lives.
    std::vector<u16> depth = std::vector<u16>(320 * 240, 0);
    GlowView() {
        memset(&view, 0, sizeof view);
        view.centreX = 160.0f, view.centreY = 120.0f;
        view.halfWidth = 155.0f, view.halfHeight = 115.0f;  // +5 in the projection
        view.viewports[0].translate[2] = 100;  // every point at depth 3200
        // The global view now points into this object, so the destructor has to put the old
        // pointer back before the object goes away.
        view_views = &view;
        view_recordCount = 1;
        video_screenWidth = 320, video_screenHeight = 240;
        video_depthBuffer = depth.data();
        view_defaultNear = 1.0f;
        game_frameParity = 0;
        // w = z: a point at (x, y, 100) lands at the centre + 1.6 x.
        FloatMatrix& m = sprite_viewMatrices[0];
        memset(&m, 0, sizeof m);
        m.m[0][0] = m.m[1][1] = m.m[2][2] = 1.0f;
        // This entry copies z into w. At z = 100 the division by w and the half width of 155 + 5
        // give 160 / 100 = 1.6 pixels for each unit of x.
        m.m[2][3] = 1.0f;
        glow_list = nullptr;
        glow_state[0] = 0;
    }
    ~GlowView() {
        view_views = savedViews;
        view_recordCount = savedCount;
        video_depthBuffer = savedDepth;
        video_screenWidth = savedW, video_screenHeight = savedH;
    }
    // A depth-image word (in the image's byte order) whose decoded depth is
    // 8 x mantissa (exponent 0).
    void put(s32 x, s32 y, u16 mantissa) {
        // The mantissa sits above the two lowest bits, and the bytes are then swapped. 400 becomes
        // 0x0640, is stored as 0x4006 and decodes to 8 * 400 = 3200.
        u16 v = (u16)(mantissa << 2);
        depth[y * 320 + x] = (u16)(v << 8 | v >> 8);
    }
};

TEST(Glow, DepthSamplesDecideVisibilityAndTheEdgeFadesOut) {
    World w;
    GlowView gv;
    GlowNode* front = glow_add(1, 255);
    GlowNode* behind = glow_add(1, 255);
    GlowNode* edge = glow_add(1, 255);
    ASSERT_NE(edge, nullptr);
    // New glows go to the end of the list, so the first one added stays at its head.
    EXPECT_EQ(glow_list, front);
    front->position = {0.0f, 0.0f, 100.0f};
    behind->position = {0.0f, 0.0f, 100.0f};
    // 160 - 1.6 * 99.375 = 1.
    edge->position = {-99.375f, 0.0f, 100.0f};  // screen x 1: inside the 2-pixel edge
    std::vector<DisplayListCommand> dl(512);
    // This first draw has to come before glow_testVisibility, which needs the projected screen
    // position to know which pixel to sample.
    glow_draw(dl.data(), 0);  // projects; nothing sampled yet
    EXPECT_EQ(front->screenX, 160.0f);
    EXPECT_EQ(front->depth, 3200);
    // The depth image: 3200 at the front glow's pixel, 2400 (something
    // nearer) at the hidden one's.
    gv.put(160, 120, 400);
    glow_testVisibility();
    EXPECT_EQ(glow_decodeDepth((u16)front->depthSample), 3200);
    // This glow covers the same pixel as the front one and would sample the same depth, so its
    // sample is written by hand: 8 * 300 = 2400, nearer than its own 3200.
    behind->depthSample = (s16)(300 << 2);
    front->brightness = behind->brightness = 0;
    edge->brightness = 50;
    // The edge glow gets a sample that counts as visible, so its fading can come only from its
    // place at the edge.
    edge->depthSample = front->depthSample;
    game_frameTicks = 2;
    glow_draw(dl.data(), 0);
    EXPECT_EQ(front->brightness, 20);   // towards 176, 10 a tick
    EXPECT_EQ(behind->brightness, 0);   // hidden
    EXPECT_EQ(edge->brightness, 30);    // at the edge: towards 0
    // 20 a draw from 20 would reach 176 on the eighth of these draws. The further ones show that
    // the brightness stops there and does not overshoot.
    for (s32 i = 0; i < 20; i++) glow_draw(dl.data(), 0);
    EXPECT_EQ(front->brightness, 176);
    // A glare-driving sun without a sun in the level clears the glare.
    GlowNode* sun = glow_add(0, 255);
    sun->flags = GLOW_SUN | GLOW_DRIVES_GLARE;
    glow_state[0] = 100;
    glow_levelHasSun = 0;
    // With glow_levelHasSun at 0, drawing the sun glow resets the glare of 100 to 0.
    glow_draw(dl.data(), 0);
    EXPECT_EQ(glow_state[0], 0);
    // Taking out the middle glow must join its two neighbours.
    glow_remove(behind);
    EXPECT_EQ(front->next, edge);
}

}  // namespace
