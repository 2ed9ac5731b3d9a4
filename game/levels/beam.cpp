#include "game/levels/beam.h"

#include <cmath>

#include "game/Effects/fxsprite.h"
#include "game/objects/frame_blocks.h"
#include "game/characters/character.h"
#include "game/characters/character_bounds.h"
#include "game/core/geometry.h"
#include "game/core/math_trig.h"
#include "game/core/placement_geometry.h"
#include "game/flow/frame_state.h"
#include "game/levels/glare.h"
#include "game/levels/placement.h"
#include "game/objects/homingfx.h"
#include "game/objects/weapons/explosion.h"
#include "game/objects/impact_character.h"
#include "game/objects/tremor.h"
#include "game/objects/viewfx.h"
#include "game/Effects/LevelEvents/levelevents.h"
#include "game/objects/fxpresets.h"
#include "game/sound/sound_effects.h"

BeamData* beam_data(FxSprite* s) { return (BeamData*)s->extra; }

s32 objClass6_isOn(FxSprite* s) {
    if (s->t.variant == GLARE_CLASS) s = *(FxSprite**)&glare_data(s)->params[0];
    if (s == nullptr) return 0;
    return (beam_data(s)->state & BEAM_ON) != 0;
}

s32 objClass6_hitsCharacter(Character* ch, FxSprite* beam) {
    BeamData* b = beam_data(beam);
    s16 height = 0, bounds = 0;
    character_getBounds(ch, &height, &bounds, nullptr);
    float radius = ch->kind >= BEAM_BIG_KIND ? BEAM_BIG_RADIUS : bounds;
    Vec3f centre = {ch->posX, ch->posY + height * 0.5f, ch->posZ};
    Vec3f dir = {b->b.x - b->a.x, b->b.y - b->a.y, b->b.z - b->a.z};
    float length = sqrtf(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
    if (length == 0.0f) return 0;
    dir = {dir.x / length, dir.y / length, dir.z / length};
    Vec3f enter, exit;
    float tEnter, tExit;
    return math_segmentHitsSphere(&b->a, &dir, &centre, &enter, radius, length, &exit, &tEnter, &tExit) != 0;
}

void objClass6_onMessage(ObjectHeader* sprite, void* data, s32 message) {
    FxSprite* s = (FxSprite*)sprite;
    BeamData* b = beam_data(s);
    if (data == nullptr) return;
    if (message == BEAM_MSG_TEST) {
        const BeamTest* test = (const BeamTest*)data;
        if ((b->state & (BEAM_ARMED | BEAM_DISABLED)) != BEAM_ARMED || test->id != b->id) return;
        if (test->character != nullptr && objClass6_hitsCharacter(test->character, s))
            objClass6_fire(s, test->character);
        return;
    }
    if (message != BEAM_MSG_SWITCH) return;
    const BeamSwitch* sw = (const BeamSwitch*)data;
    if (sw->id != b->id) return;
    switch (sw->state) {
    case BEAM_SWITCH_OFF: b->state |= BEAM_DISABLED; break;
    case BEAM_SWITCH_ON: b->state &= (u8)~BEAM_DISABLED; break;
    case BEAM_SWITCH_FIRE: objClass6_fire(s, nullptr); break;
    }
}

// The beam's sound follows no callback of its own: its request is keyed by
// the sprite.
static void beam_end(ObjectHeader* sprite) {
    BeamData* b = beam_data((FxSprite*)sprite);
    sound_stopOwner(nullptr, (u32)(uintptr_t)sprite, 0);
    for (ObjectHeader*& o : b->owned) {
        if (o != nullptr) object_kill(o);
        o = nullptr;
    }
}

void objClass6_destroy(ObjectHeader* sprite) {
    beam_end(sprite);
    fxsprite_kill(sprite);
}

void objClass6_delete(ObjectHeader* sprite) {
    beam_end(sprite);
    fxsprite_delete(sprite);
}

void object_sendMessage58(Placement* placement, s32 state) {
    BeamSwitch data = {(u32)(uintptr_t)placement, state};
    fxsprite_broadcast(&data, BEAM_MSG_SWITCH);
}

void levelfx_sendMessage58(s32 state, s32 placement) {
    if (placement_records == nullptr || placement < 0 || placement >= placement_count) return;
    object_sendMessage58(&placement_records[placement], state);
}

void objClass6_testInZone(Character* ch, s32 id) {
    BeamTest data = {ch, (u32)id};
    fxsprite_broadcast(&data, BEAM_MSG_TEST);
}

float mode_angleToPoint(s32 a, s32 b) { return math_atan2((float)(a + 1), (float)(b - 44)) * 57.29578f; }

s32 objClass6_animate(FxSprite* s) {
    BeamData* b = beam_data(s);
    if (!(b->state & BEAM_ANIMATING)) return 1;
    for (u16& t : b->timers) t = (u16)(t + game_frameTicks);
    return 1;
}
