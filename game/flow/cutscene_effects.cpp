// Cutscene events, interpreters B and C. B makes the cutscene's effects,
// text boxes and the dialogue stream, and never runs while a cutscene is
// skipped. C plays music, character animations and positional sounds, fades
// the screen, and carries out what must also happen when a cutscene is
// skipped. Every effect is owned by the cutscene number, so that the end of
// the cutscene (its object message) removes it.
#include <cstring>

#include "game/Effects/CharacterMarker/charmark.h"
#include "game/Effects/HopMarker/hopmarker.h"
#include "game/Effects/CharacterFlameThrower/characterflamethrower.h"
#include "game/Effects/CutsceneFlame/cutsceneflame.h"
#include "game/Effects/CutsceneFx/cutscenefx.h"
#include "game/Effects/Blood/blood.h"
#include "game/Effects/Blood/head_wound.h"
#include "game/Effects/Bubbles/bubbles.h"
#include "game/Effects/Shatter/shatter.h"
#include "game/Effects/Lamp/lamp.h"
#include "game/Effects/LevelEvents/levelevents.h"
#include "game/Effects/Light/light_creators.h"
#include "game/Effects/ModelShot/modelshot.h"
#include "game/Effects/Ambient/ambient.h"
#include "game/Effects/FlatEffect/flatfx.h"
#include "game/Effects/ScreenFx/screenfx.h"
#include "game/Effects/Swoosh/swoosh.h"
#include "game/Effects/TextBox/textbox.h"
#include "game/Effects/Pickup/pickup.h"
#include "game/Effects/CharBurst/charburst.h"
#include "game/Effects/Strafe/strafe.h"
#include "game/Effects/Cutscene/cutscene_effects.h"
#include "game/Effects/PropFx/propfx.h"
#include "game/Effects/MassFx/massfx.h"
#include "game/characters/character.h"
#include "game/characters/character_services.h"
#include "game/characters/animation.h"
#include "game/characters/character_face.h"
#include "game/characters/character_fade.h"
#include "game/characters/character_kinds.h"
#include "game/characters/character_slots.h"
#include "game/objects/moneyfx.h"
#include "game/characters/hit.h"
#include "game/characters/character_spawn.h"
#include "game/characters/character_look.h"
#include "game/characters/character_route.h"
#include "game/characters/character_status.h"
#include "game/characters/character_death.h"
#include "game/characters/character_motion.h"
#include "game/flow/ground_point.h"
#include "game/core/fbcopy.h"
#include "game/core/math_trig.h"
#include "game/core/objsprite.h"
#include "game/core/heap.h"
#include "game/core/timed_task.h"
#include "game/flow/cutscene.h"
#include "game/flow/frame_state.h"
#include "game/particles/charfx.h"
#include "game/flow/lifecycle.h"
#include "port.h"
#include "game/frontend/fade.h"
#include "game/frontend/text.h"
#include "game/frontend/setup.h"
#include "game/frontend/hud.h"
#include "game/frontend/match_start.h"
#include "game/frontend/match_stats.h"
#include "game/frontend/msgbox.h"
#include "game/frontend/frontend_page.h"
#include "game/levels/beam.h"
#include "game/levels/character_fx_tasks.h"
#include "game/levels/arc.h"
#include "game/levels/area_spawner.h"
#include "game/levels/level_state.h"
#include "game/levels/scenery.h"
#include "game/levels/eye_effects.h"
#include "game/levels/level_link_state.h"
#include "game/levels/player_stats.h"
#include "game/levels/level_resets.h"
#include "game/core/placement_geometry.h"
#include "game/levels/placement.h"
#include "game/levels/tether.h"
#include "game/levels/waypoint.h"
#include "game/levels/prop_hooks.h"
#include "game/levels/level_callbacks.h"
#include "game/levels/level_env.h"
#include "game/levels/pose_trail.h"
#include "game/levels/projectile.h"
#include "game/levels/sprite_motions.h"
#include "game/objects/spritefx.h"
#include "game/objects/weapons/explosion.h"
#include "game/objects/weapons/weapon_fire.h"
#include "game/player/action.h"
#include "game/player/player_camera.h"
#include "game/player/player_events.h"
#include "game/player/player_record.h"
#include "game/particles/pad.h"
#include "game/particles/charfire.h"
#include "game/particles/charfx.h"
#include "game/particles/charkind.h"
#include "game/sound/sound_effects.h"
#include "game/sound/music.h"
#include "game/sound/sound_env.h"
#include "game/sound/speech.h"
#include "game/sound/scenery_item.h"
#include "game/sound/mpeg_player.h"
#include "game/sound/audiomgr.h"
#include "game/sound/sound_messages.h"
#include "game/particles/lighting.h"
#include "game/objects/homingfx.h"
#include "game/objects/gunfire.h"
#include "game/Effects/ColourFrameBuffer/colourfb.h"
#include "game/objects/burst_model.h"
#include "game/objects/fxpresets.h"
#include "game/objects/jointfx.h"
#include "game/objects/spritespray.h"
#include "game/objects/screenimg.h"
#include "game/objects/viewfx.h"
#include "game/objects/curvefx.h"
#include "game/objects/chartasks.h"
#include "game/Effects/Gunfire/spritefx_callbacks.h"
#include "game/objects/stomp.h"
#include "game/particles/particle_presets.h"
#include "port_heap_hooks.h"
#include "port/port_calltrace.h"

// Turns single cutscene keys into calls on the effect, sound, music and animation modules. Each of
// the two entry functions switches on the key's type, hands action keys to a second switch on a1,
// and returns 1 for a key it takes and 0 for one it does not know. A key holds no length: the run
// time is found by searching ahead for the key that ends it, often with the slot's end time as
// fallback. Effects that follow an actor receive addresses inside the column's live state.
// Positional sounds carry a heap record that their callback reads on later calls and finally
// frees.
enum : s32 {
    CUTSCENE_SOUND_ENDLESS = 65535,
    CUTSCENE_SOUND_FAR = 32000,
    CUTSCENE_SOUND_NEAR = 31000,
    CUTSCENE_STREAM_FULL = 65536,
    CUTSCENE_STREAM_PAN = 64,
    CUTSCENE_MUSIC_VOLUME_UNIT = 328,  // one step of a music volume key: 32767 / 100, rounded up
    // The sound callback divides by this, so a skipCounter of 30 leaves the volume as it is and
    // lower values fade it out.
    CUTSCENE_SKIP_FADE = 30,
    CUTSCENE_RUMBLE_TIMED = 1,       // the request ends when its timer runs out
    CUTSCENE_RUMBLE_LEVEL = 8,       // the keys give no strength: a scripted shake is felt in full
    CUTSCENE_RUMBLE_PLAYERS = 1,     // the pad of player 0, whose camera the cutscene holds
    CUTSCENE_RUMBLE_NO_HOOK = -1,
    CUTSCENE_RUMBLE_MAX_TICKS = 32767,  // the request's timer is 16-bit
    CUTSCENE_EFFECT_LIST = 1,
    CUTSCENE_BURST_COUNT = 10,       // event 79 names no count: the presets of one shower
    CUTSCENE_SOUND_CENTS_STEP = 50,  // a sound key's pitch argument counts half-semitones
    CUTSCENE_FLAT_GROWTH = 4,        // event 32: the flat ground ring of the impact bursts
    CUTSCENE_FLAT_LIFE = 50,
};

// The positional sounds' envelope (16 bytes, from the game heap).
struct CutsceneSoundEnvelope {
    // Slot and column are kept as indices, not pointers, so the callback looks up the actor's
    // state afresh on each call.
    u8 slot;
    u8 column;
    // When set, the sound ends with its cutscene; otherwise it may play on after it.
    u8 timed;  // a type-10 sound
    u8 spare;
    // Ticks left, counted down by the callback; it stays unchanged when total is
    // CUTSCENE_SOUND_ENDLESS.
    u16 remaining;
    u16 total;
    // Length in ticks from the start of the sound; 0 means full volume at once.
    u16 fadeIn;
    // Length in ticks of the closing fade, measured back from the end, not the time at which the
    // fade starts.
    u16 fadeOut;
    // The volume before fades. The callback scales a copy, so rounding does not build up from call
    // to call.
    s16 volume;
    // The cutscene number at the start of the sound. It tells this cutscene from a later one that
    // runs in the same slot.
    u8 number;
    u8 pad;
};
static_assert(sizeof(CutsceneSoundEnvelope) == 16);

// The time to the next key of `type` in the event's list whose a1 (and the
// asked a2, a3) match; -1 when none follows.
static s32 cutscene_nextKey(const CutsceneEvent* e, s32 type, s32 match1, s32 a1, s32 match2, s32 a2, s32 match3,
                            s32 a3) {
    // Whether a key was found is read from next, not from the returned time. The result is
    // relative to the event: a key at 300 seen from an event at 120 gives 180, and 0 is a valid
    // answer for a key at the same time.
    CutsceneEventKey* next;
    s32 t = cutscene_findEvent(e->key, type, e->column, &next, match1, a1, match2, a2, match3, a3, e->slot);
    return next != nullptr ? t - e->time : -1;
}

// The plain form asks for no match on a2 or a3. Action 72 is the one caller that asks for a3 as
// well.
static s32 cutscene_until(const CutsceneEvent* e, s32 matchA2 = 0, s32 matchA3 = 0) {
    return cutscene_untilNext(e->key, e->column, e->time, e->slot, matchA2, matchA3);
}

// This points into the slot's own array and is no copy. An effect that keeps the address sees the
// actor move, and relies on the array staying allocated for as long as it reads it.
static float* cutscene_state(const CutsceneEvent* e) { return cutscene_slots[e->slot].states[e->column].f; }

// A timed rumble on player 0's pad, owned by the cutscene like its effects.
static void cutscene_rumble(s32 ticks, s32 owner) {
    RumbleParams r;
    // The fields not set below must be zero, because the whole request is handed over.
    memset(&r, 0, sizeof r);
    r.flags = CUTSCENE_RUMBLE_TIMED;
    // The clamp comes before the cast: 40000 becomes 32767, where a bare cast to 16 bits would
    // give a negative time. Negative input becomes 0.
    r.timer = (s16)(ticks < 0 ? 0 : ticks > CUTSCENE_RUMBLE_MAX_TICKS ? CUTSCENE_RUMBLE_MAX_TICKS : ticks);
    r.level = CUTSCENE_RUMBLE_LEVEL;
    r.playerMask = CUTSCENE_RUMBLE_PLAYERS;
    r.hook = CUTSCENE_RUMBLE_NO_HOOK;
    pad_startRumble(&r, 0, (u8)owner, CUTSCENE_EFFECT_LIST);
}

// ---- The timer of event 5/52 ----

// Ends the link of a character effect to the cutscene after a time: when the
// time runs out the bound link's effect word is cleared (unless the flag
// byte is set) and the timer ends. The two state pointers tie it to the
// column's floats 12 and 8.
void cutscene_effectTimerUpdate(ObjectHeader* inst, ObjectHeader*) {
    CutsceneEffectTimer* t = (CutsceneEffectTimer*)inst;
    // A timer created with a time of 0 or less ends at its first update.
    t->time -= (s32)game_frameTicks;
    if (t->time > 0) return;
    // The link must still exist when the time runs out, since the timer holds a bare pointer to
    // it.
    if (t->bound != nullptr && t->keepLink == 0) t->bound->effect = nullptr;
    object_kill(inst);
}

// The character-effect kind whose group the timers also bind; the game's
// value is not known, and -1 (no kind) makes the group test fail.
static s32 cutscene_timerGroupKind() { return port_left_out("cutscene_timerGroupKind") - 1; }

// Gives each matching link in the character's list a timer of its own, all with the same time. A
// character without a list is left alone.
static void cutscene_bindEffectTimers(const CutsceneEvent* e) {
    CharacterEffectLink** list = charfx_listOf(e->character);
    if (list == nullptr) return;
    s32 time = cutscene_until(e);
    s32 group = cutscene_timerGroupKind();
    float* state = cutscene_state(e);
    for (CharacterEffectLink* link = *list; link != nullptr; link = link->next) {
        // A link passes if it has the timer kind itself or belongs to the group; the others are
        // stepped over.
        if (link->kind != CUTSCENE_TIMER_EFFECT_KIND && !charfx_isKindInGroup(group, link->kind)) continue;
        CutsceneEffectTimer* t = (CutsceneEffectTimer*)object_create(
            CUTSCENE_EFFECT_TIMER_KIND, CUTSCENE_EFFECT_LIST, sizeof(CutsceneEffectTimer), 0, e->number, 1);
        // A failed creation ends the whole walk. Links bound before it keep their timers, and the
        // rest get none.
        if (t == nullptr) return;
        t->time = time;
        t->bound = link;
        // Zero makes the update clear the link's effect word when the time runs out.
        t->keepLink = 0;
        t->stateA = &state[12];
        t->stateB = &state[8];
    }
}

// The animated screen sprite of event 5/12 needs its animation record, which
// is not known.
static void cutscene_screenSprite(const CutsceneEvent*) { port_left_out("cutscene_screenSprite"); }

// ---- Interpreter B ----

static s32 cutscene_timedEffect(const CutsceneEvent* e) {
    const CutsceneEventKey* k = e->key;
    Character* ch = e->character;
    // In action 101, a2 gives the phase: 0 starts an effect, 1 marks its end and 2 adjusts one
    // that is running. a3 names the effect and a4 its argument.
    if (k->a2 == 2) {
        if (k->a3 == 17 || k->a3 == 18 || k->a3 == 21) {
            // The text boxes read the id of the box to step as the data's first byte.
            u8 box = (u8)k->a4;
            task_broadcast(&box, 81);
        }
        // a4 acts as a percentage of a range 300 wide and centred on zero: 0 gives -150, 50 gives
        // 0 and 100 gives 150.
        if (k->a3 == 19) fx_hopMarkersTo(k->a4 * 0.01f * 300.0f - 150.0f);
        return 1;
    }
    // An end key does nothing when it is reached; its time was already read by the search that the
    // start key makes below.
    if (k->a2 != 0) return 1;
    // The end key must have the same a3, so different effects may overlap in one column. A start
    // at 100 with its end at 250 gives 150 ticks; without an end key the effect runs to the end of
    // the cutscene.
    s32 d = cutscene_nextKey(e, CUTSCENE_EVENT_ACTION, 1, 101, 1, 1, 1, k->a3);
    if (d < 0) d = cutscene_slots[e->slot].endTime - e->time;
    CutsceneSlot* s = &cutscene_slots[e->slot];
    // An a4 outside the slot's text table gives null, and the three text box cases then create
    // nothing.
    const u8* text = k->a4 >= 0 && k->a4 < s->textCount ? s->texts[k->a4] : nullptr;
    switch (k->a3) {
    case 1: case 2:
        curvefx_startOnCharacter(ch, d, CURVEFX_NONE, k->a3 == 1 ? CURVEFX_PIECE_SPARK : CURVEFX_PIECE_SPLINTER,
                                 k->a3 == 1 ? 0.00071f : 0.006125f, 0, e->number, 1);
        break;
    case 3: case 4:
        curvefx_startOnProp(e->prop, d, CURVEFX_NONE, k->a3 == 4 ? CURVEFX_PIECE_SPLINTER : CURVEFX_PIECE_SPARK,
                            0.006125f, 0, e->number, 1);
        break;
    case 5:
        curvefx_startBeam(ch, d, e->number, 1);
        break;
    case 6: light_createCutsceneLight(e->column, d, e->number, 1); break;
    case 7: fxkinds_sendMessage29(e->column, d, e->number); break;
    case 8: dbobj_spawnPreset(-10000.0f, 100.0f, 5, 1, 0, e->position, d); break;
    case 9:
        if (ch != nullptr) {
            // The character's kind selects one of three variants; any kind not listed gets variant
            // 2.
            u8 type = ch->kind == 113 || ch->kind == 87 ? 0 : ch->kind == 150 ? 1 : 2;
            JointFxParams p = {ch, ch->id, 0, (s16)d, 1, type, {0, 0}};
            jointfx_create(&p, 0, e->number, 1);
        }
        break;
    case 10: modelshot_spawnForCutscene(cutscene_state(e), d, e->number, 1); break;
    case 11: colourfb_createPreset(d, e->number, 1); break;
    case 12:
        if (ch != nullptr) dbobj_startJointStream(ch, d, e->number, 1);
        break;
    // Numbers above 232 fall back to 0. The effect receives the live state, not a position fixed
    // at this moment.
    case 13: partmodel_linkToState(k->a4 > 232 ? 0 : k->a4, cutscene_state(e), e->number); break;
    case 15:
        // The length can be 0 when the end key stands at the same time as the start, so this case
        // checks it as well as the character.
        if (ch != nullptr && d > 0) fx_spawnCharacterBurst(ch, d, e->number, 1);
        break;
    case 16:
        // The blood drops from joint 3 for the time; the emitter is created
        // unowned on list 0, so the cutscene's number is not passed.
        if (ch != nullptr && d > 0) dbobj_startJointDrops(ch, d);
        break;
    case 17:
        // The low byte of a4 is both the box id and the value a later a2 = 2 key broadcasts, so
        // the two keys must agree on a4 for the step to reach this box.
        if (text != nullptr) textbox_createPlain(k->a4 & 0xFF, text, d, e->number, 1);
        break;
    case 18:
        if (text != nullptr) textbox_createConsole(k->a4 & 0xFF, text, d, e->number, 1);
        break;
    case 21:
        if (text != nullptr) textbox_createStyle2(k->a4 & 0xFF, text, d, e->number, 1);
        break;
    case 19: fx_spawnHopMarker(d, e->number, 1); break;
    case 20:
        if (ch != nullptr) burst_fxSpritesForCharacter(ch, d, e->number, 1);
        break;
    case 22: fxsprite_linkToState(k->a4 > 206 ? 0 : k->a4, cutscene_state(e), e->number); break;
    case 23: modelfx_presetPair(d, e->number, 1); break;
    case 24: blood_splatBelow(e->position, e->number); break;
    case 25: {
        CutsceneSlot* cs = &cutscene_slots[e->slot];
        // One end is the first point of the column's path, or the origin if the column has no
        // path; the other end is the live state of the actor.
        float first[3] = {0, 0, 0};
        if (cs->pathCounts[e->column] > 0) {
            first[0] = cs->paths[e->column][0].x, first[1] = cs->paths[e->column][0].y, first[2] = cs->paths[e->column][0].z;
        }
        fx_createKind39Between(first, cutscene_state(e), d);
        break;
    }
    case 26: cutscene_rumble(d, e->number); break;
    }
    return 1;
}

// 5/95 value 15: one spark arc from the character toward what its ray hits,
// drawn as the character crackle's sparks are (their angles, sizes, colour
// and a life that lasts while the character does).
static void cutscene_sparkArc(Character* ch, s32 n) {
    // The third colour component lies between 150 and 210. Each random draw has its own statement,
    // so the shared sequence is used up in a fixed order; drawn inside the call's argument list,
    // that order would be left open by the language.
    u32 r = port_traced_random_next();
    DbSparkColour colour = {0xD2AE, 255, (u8)(150 + (s32)(r % 61))};
    const float width = 25.0f + 20.0f * port_traced_random_float();
    const s32 yaw = -63 + (s32)(port_traced_random_next() % 129);
    const s32 pitch = 10 + (s32)(port_traced_random_next() % 21);
    dbobj_spawnFromCharacter(ch, yaw, pitch, -1, 40.0f, width, 4, 0, 1, &colour, n, CUTSCENE_EFFECT_LIST);
}

// 5/95: one of the character actions by a2.
static void cutscene_characterAction(const CutsceneEvent* e) {
    // The caller has already ruled out a null character, so the cases use ch without asking.
    // Several of them read a3 as the joint or as a variant.
    const CutsceneEventKey* k = e->key;
    Character* ch = e->character;
    float* pos = e->position;
    s32 n = e->number;
    switch (k->a2) {
    case 0: scatter_groundBurst(ch, flow_groundHeight(ch->posX, ch->posY, ch->posZ), n); break;
    case 1: fxkinds_sendMessage30(); break;
    case 2: charfx_cutsceneKindEffect(ch, n); break;
    case 3: modelfx_spawnOnGround(pos, 1, 0, 0, 0.0f); break;  // a plain pickup worth one life
    case 4: charfx_cutsceneEffectA(ch, n); break;
    case 5: weapon_fireAimed(ch, k->a3, 1, -1, n, CUTSCENE_EFFECT_LIST); break;
    case 6: modelfx_cutsceneEffect(pos, n); break;
    case 7: charfx_cutsceneEffectB(ch, n); break;
    case 8: fx_cutsceneEffectAt(pos, n); break;
    case 9: blood_sprayFromCharacter(ch, 1, 1, 1, 1, 0, n, CUTSCENE_EFFECT_LIST); break;
    case 10: burst_presetSparkFlashAtJoint(ch, k->a3, n, CUTSCENE_EFFECT_LIST); break;
    case 11:
        // One message goes out for each of the values 18, 19, 20 and 21.
        for (s32 i = 18; i <= 21; i++) levelfx_sendMessage58(2, i);
        break;
    case 12: dbobj_sparkFlashAtCharacter(ch, 0, (s32)(port_traced_random_next() & 0xFFFF)); break;
    case 13: screenfx_sendMessage70(player_get(0)); break;
    case 14: burst_modelParticlesForCutscene(pos, n); break;
    case 15: cutscene_sparkArc(ch, n); break;
    case 16: dbobj_flashAtJoint(ch, k->a3, k->a4, n, 1); break;
    // Here a4 is the length in ticks itself, unlike rumble 26 of action 101, whose length comes
    // from its end key.
    case 17: cutscene_rumble(k->a4, n); break;
    case 18: particle_atJointPoint(ch, k->a3, 0.646f, 0); break;
    case 19: particle_atJointPoint(ch, k->a3, 6.99f, 1); break;
    case 20: light_createAtState(cutscene_state(e), n); break;
    case 21:
        character_stripAttachments(ch);
        blood_sprayFromJoint(ch, n, 1);
        break;
    case 22: burst_modelEffectsAtJoint(ch, k->a3, n); break;
    // Any a2 outside 0 to 22 also lands here, so an unlisted value still makes an effect.
    default: jointfx_createAtAttachment(ch, 70, n); break;
    }
}

// Handles the action keys by a1. It returns 1 for a known action even when nothing was started,
// for example because the character is missing or a2 marks an end key. In the timed actions a2 = 0
// starts the effect, and its length is taken from the next key at that moment.
static s32 cutscene_actionB(const CutsceneEvent* e) {
    const CutsceneEventKey* k = e->key;
    Character* ch = e->character;
    float* pos = e->position;
    s32 n = e->number;
    switch (k->a1) {
    case 0:
        if (ch != nullptr) psys_spawnSet6Group(ch, n);
        return 1;
    case 2:
    case 39: {
        // Zero stands for the default count of 1. The second factor counts tenths, so an a3 of 15
        // gives 1.5 and 0 gives 1.0; the first is 3.0 for a negative a4 and otherwise a4 itself.
        s32 count = k->a2 != 0 ? k->a2 : 1;
        float first = k->a4 < 0 ? 3.0f : (float)k->a4;
        float second = k->a3 != 0 ? k->a3 * 0.1f : 1.0f;
        burst_modelParticles(pos, count, first, second, k->a1 == 2, n);
        return 1;
    }
    // These actions count as handled but start nothing here.
    case 6: case 42: case 44: return 1;
    case 12: cutscene_screenSprite(e); return 1;
    case 52:
        if (ch != nullptr && k->a2 == 0) cutscene_bindEffectTimers(e);
        return 1;
    case 7:
        if (ch != nullptr) fxutil_blastAtObject(ch, 9, -1);
        return 1;
    case 10:
    case 11:
        // Actions 10 and 11 differ just in the variant passed on, 0 or 1.
        if (k->a2 == 0) spritespray_createForCutscene(pos, k->a1 - 10, cutscene_until(e), n);
        return 1;
    case 15:
        if (ch != nullptr && k->a2 == 0) blood_startJointStreams(ch, cutscene_until(e));
        return 1;
    case 16:
        // Values above 26 fall back to the first entry.
        if (ch != nullptr) blood_sprayAlongSegment(ch, k->a2 > 26 ? 0 : k->a2, n, CUTSCENE_EFFECT_LIST);
        return 1;
    case 17:
        if (k->a2 == 0) spritefx_createEmitterForCutscene(pos, k->a3 > 2 ? 0 : k->a3, k->a4, cutscene_until(e), n);
        return 1;
    case 25:
        // A swarm homing on the position with its sound, id 0, members that
        // live until the next same key.
        if (k->a2 == 0)
            homingfx_create(k->a3 != 0 ? k->a3 : 12, nullptr, 0, (s32)pos[0], (s32)pos[1], (s32)pos[2], 0,
                            cutscene_until(e), n, 1, k->a4);
        return 1;
    case 31:
        if (ch != nullptr) fxtask_characterKind82(ch, n, 1);
        return 1;
    case 32:
        // The ground ring of the impact bursts: growth 4 a tick for 50 ticks.
        flatfx_create(FLATFX_FLAT, (s32)pos[0], (s32)pos[1], (s32)pos[2], CUTSCENE_FLAT_GROWTH, CUTSCENE_FLAT_LIFE, 0, n,
                      0);
        return 1;
    case 33:
        if (k->a2 == 0) {
            // The addresses of the state's position floats are passed instead of e->position, so
            // the spray can track the actor.
            float* f = cutscene_state(e);
            blood_createTrackingSpray(&f[0], &f[1], &f[2], cutscene_until(e), n, CUTSCENE_EFFECT_LIST);
        }
        return 1;
    case 34:
    case 35:
        if (ch != nullptr && k->a2 == 0) {
            if (k->a1 == 34)
                spritefx_presetSparkle(character_slotOf(ch), cutscene_until(e), n, CUTSCENE_EFFECT_LIST);
            else
                spritefx_sparklePairForCutscene(character_slotOf(ch), cutscene_until(e), n);
        }
        return 1;
    // An a2 of 0 means 10 pieces, and a preset above 12 falls back to 0.
    case 36: particle_spawnCutsceneBurst((const Vec3f*)pos, k->a2 != 0 ? k->a2 : 10, k->a3 > 12 ? 0 : k->a3, n, 0); return 1;
    case 38:
        if (ch != nullptr && k->a2 == 0) {
            // This action creates no object: the time is written on the character itself. The
            // field has 16 bits, so longer times would wrap.
            ch->cutsceneTimerOn = 1;
            ch->cutsceneTime = (u16)cutscene_until(e);
        }
        return 1;
    case 40:
        // The prop goes before the character here and in action 41. Both must keep the same order,
        // or the stop key would not reach what the start key began.
        if (e->prop != nullptr)
            propfx_startByModel(e->prop, n, 0);
        else if (ch != nullptr)
            charfx_startByKind(ch, n);
        return 1;
    case 41:
        if (e->prop != nullptr)
            propfx_stopByType(e->prop, n, 0);
        else if (ch != nullptr)
            fx_removeCharacter(ch);
        return 1;
    case 43: burst_colouredModelParticles(n, CUTSCENE_EFFECT_LIST, pos[0], pos[1], pos[2]); return 1;
    case 46:
        // The three bursts have fixed points of their own.
        cutscenefx_coneAndSystemBursts(n);
        cutscenefx_systemBurst(n);
        cutscenefx_scatterLines(n);
        return 1;
    case 47:
        if (ch != nullptr && k->a2 == 0 && ch->kind == 58)
            spritefx_presetCharacterGlow(character_slotOf(ch), cutscene_until(e), n, CUTSCENE_EFFECT_LIST);
        return 1;
    case 49:
        if (ch != nullptr) dbobj_jointStreamer(ch, 0, n, CUTSCENE_EFFECT_LIST);
        return 1;
    case 50:
        if (k->a2 == 0) {
            float* f = cutscene_state(e);
            float* const at[3] = {&f[4], &f[6], &f[7]};
            dbobj_pointerSprite(pos, at, &f[8], 0, cutscene_until(e), n, CUTSCENE_EFFECT_LIST);
        }
        return 1;
    case 51: {
        // The heading is turned half round and changed from degrees to 256 steps a circle,
        // 0.7111111 being 256 / 360. A heading of 100 becomes 280 degrees and step 199; 200
        // becomes 380 degrees, 270 steps, and the mask wraps it to 14.
        float heading = cutscene_state(e)[CUTSCENE_F_HEADING] + 180.0f;
        psys_presetTurned(pos, (s32)(heading * 0.7111111f) & 0xFF, k->a2 > 15 ? 15 : k->a2, n);
        return 1;
    }
    case 53:
        cutsceneflame_start(ch, k->a2 > 1 ? 1 : k->a2, n);
        return 1;
    case 57:
        if (k->a2 == 0) {
            float* f = cutscene_state(e);
            cutscenefx_emitterAt(&f[0], &f[1], &f[2], cutscene_until(e), n, 0);
        }
        return 1;
    case 58: particle_spawnCutsceneBurst((const Vec3f*)pos, k->a2 != 0 ? k->a2 : 10, 6, n, 0); return 1;
    case 64:
        if (ch != nullptr) fxtask_scatterAtCharacter(ch, 40, n, 1);
        return 1;
    case 71:
        if (ch != nullptr) burst_fxSpritesForCharacter(ch, 50, n, 1);
        return 1;
    case 72:
        // The search also asks for the a3 match, so drops with different a3 values do not cut each
        // other short.
        if (k->a2 == 0) blood_cutsceneDrop(pos, cutscene_until(e, 0, 1), n);
        return 1;
    case 76: {
        if (ch == nullptr || k->a2 != 0) return 1;
        s32 d = cutscene_until(e);
        // Kinds 'X' and 'I' do not take the common fire effect; they choose one from their own
        // list.
        if (ch->kind != 'X' && ch->kind != 'I') {
            charfire_start(ch, k->a3, d, 0, n, 1, nullptr);
        } else {
            // The lookup fills in the list's length, and a4 must lie inside it. A missing list or
            // an index out of range starts nothing.
            s32 count = 0;
            const u8* list = charkind_paramAddress(ch, &count);
            if (list != nullptr && k->a4 >= 0 && k->a4 < count) charkind_spawnEffect(ch, list[k->a4], d, -1, -1, -1, 0, 0, n, 1);
        }
        return 1;
    }
    case 77: blood_cutsceneSpurt(pos, 5, n); return 1;
    case 79: particle_spawnCutsceneBurst((const Vec3f*)pos, CUTSCENE_BURST_COUNT, 0, n, CUTSCENE_EFFECT_LIST); return 1;
    case 81:
        if (ch != nullptr && k->a2 == 0) bubbles_startTrail(ch, cutscene_until(e), n, 0);
        return 1;
    case 82:
        if (ch != nullptr) blood_spawnPoolDisc(ch, 90.0f, n, CUTSCENE_EFFECT_LIST);
        return 1;
    case 83:
        if (k->a2 == 0) {
            float* at = cutscene_state(e);
            cutscenefx_emitterAt(&at[0], &at[1], &at[2], cutscene_until(e), n, 0);
        }
        return 1;
    case 91:
        if (k->a2 == 0) dbobj_startStretchBand(cutscene_until(e), n, 0);
        return 1;
    case 93:
        if (ch != nullptr && k->a2 == 0) dusttrail_start(ch, cutscene_until(e), n, 0);
        return 1;
    case 94:
        if (ch == nullptr) return 1;
        // With a3 = 1 the bleeding lasts a fixed 1000, whatever a2 says. Otherwise just an a2 = 0
        // key starts it, and it lasts until the next key.
        if (k->a3 == 1)
            blood_startBleeding(ch, nullptr, 1000, n, 1);
        else if (k->a2 == 0)
            blood_startBleeding(ch, nullptr, cutscene_until(e), n, 1);
        return 1;
    case 95:
        if (ch != nullptr) cutscene_characterAction(e);
        return 1;
    case 96:
        if (ch != nullptr && k->a2 == 0) colourfb_createForCharacter(ch, cutscene_until(e), n, 1);
        return 1;
    case 101: return cutscene_timedEffect(e);
    case 26: {
        CutsceneSlot* cs = &cutscene_slots[e->slot];
        // The flight starts at the first path point, so a column without a path has nothing to
        // launch from.
        if (cs->pathCounts[e->column] == 0) return 1;
        const CutscenePathKey* p0 = &cs->paths[e->column][0];
        float from[3] = {(float)p0->x, (float)p0->y, (float)p0->z};
        const float* f = cutscene_state(e);
        // The target is the actor's place at this moment, raised by its lift. The values are
        // copied, so later movement does not change the target.
        float to[3] = {f[0], f[1] + f[CUTSCENE_F_LIFT], f[2]};
        if (k->a2 != 1)
            dbobj_createProjectile(0, 600, 35, 0, from[0], from[1], from[2], to[0], to[1], to[2], 40.0f, 0.0f, 8.0f,
                                   60.0f, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, -1, 0, 0);
        else
            partmodel_launchToward(from, to, n, 1);
        return 1;
    }
    case 27: {
        if (k->a2 != 0) return 1;
        s32 d = cutscene_until(e);
        // a3 matters to the first of these effects alone. An a4 outside 0 to 4 starts nothing.
        switch (k->a4) {
        case 0: spritefx_presetEmitter(pos, d, k->a3, n, 0); break;
        case 1: prop_spawnMirroredPair(d); break;
        case 2: {
            // Two points 23 units to either side, across the heading.
            float turn = (cutscene_state(e)[CUTSCENE_F_HEADING] + 90.0f) / 57.295776f;
            float dx = 23.0f * math_sinf(turn), dz = 23.0f * math_cosf(turn);
            float a[3] = {pos[0] + dx, pos[1], pos[2] + dz}, b[3] = {pos[0] - dx, pos[1], pos[2] - dz};
            spritefx_sparklePairWithSound(a, n);
            spritefx_sparklePairWithSound(b, n);
            break;
        }
        case 3: fxutil_startSparkShower(pos, d, 1, 1, n, 0); break;
        case 4: fxutil_startSparkShower(pos, d, 0, 0, n, 0); break;
        }
        return 1;
    }
    case 28:
        if (ch != nullptr && k->a2 <= 1) dbobj_launchCutsceneGunfire(ch, 156.0f, 636.0f, ch->id);
        return 1;
    case 80:
        if (ch != nullptr && k->a2 == 0) objsprite_spawnCutsceneEmitter(ch, (s16)cutscene_until(e));
        return 1;
    }
    return 0;
}

// Takes link, dialogue and action keys. The other types return 0, among them the music, sound and
// animation keys that interpreter C handles.
s32 cutscene_runEventB(const CutsceneEvent* e) {
    const CutsceneEventKey* k = e->key;
    switch (k->type) {
    case CUTSCENE_EVENT_LINK:
        // Each column owns CUTSCENE_LINK_SLOTS entries in a row, so an a1 out of range would write
        // into another column's links or past the table.
        if (k->a1 >= 0 && k->a1 < CUTSCENE_LINK_SLOTS)
            cutscene_slots[e->slot].links[e->column * CUTSCENE_LINK_SLOTS + k->a1] =
                (u8)(k->a2 != 0 ? e->keyIndex : CUTSCENE_LINK_EMPTY);
        return 1;
    case CUTSCENE_EVENT_DIALOGUE: {
        // Scales 0 to 255 up to the full stream volume: 128 gives 32896. Since 0 stands for full
        // volume, a key cannot ask for silence with it.
        s32 target = k->a4 != 0 ? k->a4 * CUTSCENE_STREAM_FULL / 255 : CUTSCENE_STREAM_FULL;
        switch (k->a2) {
        case 0: speech_play(k->a1, target, CUTSCENE_STREAM_PAN); break;
        case 1: {
            // The volume change lasts until the key with the same a1 and a2 = 2. That key does
            // nothing itself, which is why the switch has no case 2.
            s32 span = cutscene_nextKey(e, CUTSCENE_EVENT_DIALOGUE, 1, k->a1, 1, 2, 0, 0);
            if (span < 0) span = cutscene_slots[e->slot].endTime - e->time;
            // Multiplying before dividing keeps short spans exact: 30 ticks give 11010, where
            // dividing first would give 0.
            mpeg_setVolume(target, span * 22020 / 60);
            break;
        }
        case 3: mpeg_stop(); break;
        case 4: mpeg_pause(); break;
        case 5: mpeg_resume(); break;
        }
        return 1;
    }
    case CUTSCENE_EVENT_ACTION: return cutscene_actionB(e);
    }
    return 0;
}

// ---- Interpreter C ----

static void cutscene_animation(const CutsceneEvent* e, s32 skipping) {
    const CutsceneEventKey* k = e->key;
    Character* ch = e->character;
    // Keys with a2 other than 0 start nothing; they serve as the next key that the search below
    // finds.
    if (ch == nullptr || k->a2 != 0 || ch->anim == nullptr) return;
    CutsceneEventKey* next;
    // No argument has to match: any following animation key in this column ends the span,
    // whichever animation it names.
    s32 nextTime = cutscene_findEvent(e->key, CUTSCENE_EVENT_ANIMATION, e->column, &next, 0, 0, 0, 0, 0, 0, e->slot);
    // a4 holds the blend time plus one, so that 0 can mean the default: 0 gives 5, 1 gives no
    // blend and 6 gives 5.
    float blend = k->a4 >= 1 ? (float)(k->a4 - 1) : 5.0f;
    // At the cutscene's first moment, and while skipping, the pose must be there at once, without
    // blending from whatever the character was doing before.
    if (e->time == cutscene_player.startTime || skipping) blend = 0.0f;
    // The option is 1 when no animation key follows, when the next one starts an animation, or
    // when it is an a2 = 1 key with a3 = 1.
    s32 option = next == nullptr || (next->a2 == 1 && next->a3 == 1) || next->a2 == 0 ? 1 : 0;
    // The length below is asked of the character, not of an animation number, so the new animation
    // has to be set before the speed can be worked out. If it is already playing, this first call
    // is left out.
    if (k->a1 != ch->animId) character_playAnimation(ch, k->a1, option, 1.0f, blend, 0.0f, 0.0f);
    s32 span = nextTime - e->time;
    // The speed fits the animation to the time until the next key: a length of 30 gives 1.0 over
    // 60 ticks and 0.5 over 120. With a3 set or no positive span, 0 is passed instead.
    float speed = span > 0 && k->a3 == 0 ? 2.0f * character_animationLength(ch) / (float)span : 0.0f;
    character_playAnimation(ch, k->a1, option, speed, blend, 0.0f, 0.0f);
}

static void cutscene_music(const CutsceneEvent* e, s32 skipping) {
    const CutsceneEventKey* k = e->key;
    s32 song = k->a1;
    // Channel a3 (from 1); one past the mask's 32 bits names none.
    s32 mask = k->a3 >= 1 && k->a3 <= 32 ? (s32)(1u << (k->a3 - 1)) : 0;
    // An a2 of 5 or 7 does nothing here: those keys just mark where the changes begun by 4 and 6
    // end.
    switch (k->a2) {
    case 0:
        // While skipping, flagged songs are not started; the others still are, so the music after
        // the skip is the one the cutscene would have left playing.
        if (!(skipping && music_isFlaggedSong(song))) music_play(song, 0, 0);
        break;
    case 1: music_setChannelVolumeNow(song, k->a4 * 100, mask); break;
    case 2: music_setVolume(song, k->a4 * CUTSCENE_MUSIC_VOLUME_UNIT, 1); break;
    case 4:
        // A skip sets the final volume at once, since there is no time left to move towards it.
        if (skipping) {
            music_setChannelVolumeNow(song, k->a4, mask);
        } else {
            // The end key must name the same song and channel, so changes on several channels of
            // one song can overlap.
            s32 d = cutscene_nextKey(e, CUTSCENE_EVENT_MUSIC, 1, song, 1, 5, 1, k->a3);
            if (d < 0) d = cutscene_slots[e->slot].endTime - e->time;
            music_setChannelVolume(song, k->a4, mask, d);
        }
        break;
    case 6: {
        s32 d = cutscene_nextKey(e, CUTSCENE_EVENT_MUSIC, 1, song, 1, 7, 0, 0);
        if (d < 0) d = cutscene_slots[e->slot].endTime - e->time;
        // At least one tick is passed, even if the end key stands at the same time as this one.
        music_setVolume(song, k->a4 * CUTSCENE_MUSIC_VOLUME_UNIT, d < 1 ? 1 : d);
        break;
    }
    case 8: music_gotoMarker(song, k->a4 + 1, 0, -1); break;
    case 9: music_stop(song, 0); break;
    }
}

static void cutscene_positionalSound(const CutsceneEvent* e, s32 skipping) {
    const CutsceneEventKey* k = e->key;
    s32 total = CUTSCENE_SOUND_ENDLESS, fadeIn = 0, fadeOut = 0, flags = 0;
    if (k->type == CUTSCENE_EVENT_SOUND) {
        // A plain sound belongs to its moment and is dropped when skipping; a2 = 2 puts it in the
        // second group.
        if (skipping) return;
        flags = k->a2 == 2 ? SOUND_REQ_GROUP1 : SOUND_REQ_GROUP0;
    } else {
        // For timed sounds a2 = 0 starts, 1 ends, 2 closes the fade-in and 3 opens the fade-out.
        // The start key reads all of them ahead, so the others do nothing when reached.
        if (k->a2 != 0) return;
        s32 end = cutscene_nextKey(e, CUTSCENE_EVENT_TIMED_SOUND, 1, k->a1, 1, 1, 0, 0);
        // While skipping, a sound that has an end key is left out; one without an end is still
        // started.
        if (skipping && end >= 0) return;
        if (end >= 0) total = end;
        s32 in = cutscene_nextKey(e, CUTSCENE_EVENT_TIMED_SOUND, 1, k->a1, 1, 2, 0, 0);
        // The fade-in key counts if it comes before the end; otherwise the sound starts at full
        // volume.
        fadeIn = in >= 0 && in < total ? in : 0;
        s32 out = cutscene_nextKey(e, CUTSCENE_EVENT_TIMED_SOUND, 1, k->a1, 1, 3, 0, 0);
        // Turns the start of the fade-out into its length: with the end at 300 and the fade key at
        // 200, fadeOut is 100.
        fadeOut = out >= 0 && out <= total ? total - out : 0;
    }
    // An a4 of 0 means full volume. 255 gives 32639 and 128 gives 16383, both within the 16-bit
    // field.
    s32 volume = (k->a4 != 0 ? k->a4 : 255) * 32767 / 256;
    // The callback owns this record once the sound is queued, and frees it when it reports the
    // end.
    CutsceneSoundEnvelope* env = (CutsceneSoundEnvelope*)port_heap_alloc(sizeof(CutsceneSoundEnvelope), 1, 0, 0);
    memset(env, 0, sizeof *env);
    env->slot = (u8)e->slot;
    env->column = (u8)e->column;
    env->timed = k->type == CUTSCENE_EVENT_TIMED_SOUND;
    env->remaining = env->total = (u16)total;
    env->fadeIn = (u16)fadeIn;
    env->fadeOut = (u16)fadeOut;
    env->volume = (s16)volume;
    env->number = (u8)e->number;
    // The record's address travels as the request's 32-bit owner value and is cast back in the
    // callback, so it has to fit in 32 bits.
    sound_queue(k->a1, (s16)(s32)e->position[0], (s16)(s32)e->position[1], (s16)(s32)e->position[2], volume,
                CUTSCENE_SOUND_FAR, CUTSCENE_SOUND_NEAR, cutscene_soundEnvelope, (u32)(uintptr_t)env, 0, flags,
                CUTSCENE_SOUND_CENTS_STEP * k->a3);
}

// Works out the place and volume of a queued sound. Returning 0 keeps it playing. Returning 1
// means the record has been freed, so the callback must not be called again for this request.
s32 cutscene_soundEnvelope(SoundRequest* request, s32*, s32* outVolume, s32*, s32*, s32*, s32*) {
    CutsceneSoundEnvelope* env = (CutsceneSoundEnvelope*)(uintptr_t)request->owner;
    CutsceneSlot* s = &cutscene_slots[env->slot];
    CutscenePlayer* p = &cutscene_player;
    // The slot must be running and still hold the same cutscene number, because a slot can be
    // taken over by another cutscene while a plain sound plays on.
    bool sameCutscene = cutscene_runningOf(env->slot) == 1 && cutscene_numberOf(env->slot) == env->number;
    // A voice that ended by itself leaves its request dropped.
    if (request->flags & SOUND_REQ_DROPPED) goto stop;
    if (env->timed && (!sameCutscene || s->time >= s->endTime)) goto stop;
    // The sound follows its actor while its own cutscene runs. Afterwards the request keeps the
    // last position, and the state array is not touched.
    if (sameCutscene && s->states != nullptr && env->column < s->actorCount) {
        const float* f = s->states[env->column].f;
        request->x = (s16)(s32)f[0];
        request->y = (s16)(s32)(f[1] + f[CUTSCENE_F_LIFT]);
        request->z = (s16)(s32)f[2];
    }
    {
        // The inner block keeps these variables out of the scope of the stop label, since C++
        // forbids a jump past an initialisation into their scope.
        bool endless = env->total == CUTSCENE_SOUND_ENDLESS;
        if (!endless) {
            // The test comes before the subtraction because remaining is unsigned and would wrap
            // to a large value when a frame is longer than the time left.
            if (env->remaining <= game_rawFrameTicks) goto stop;
            env->remaining = (u16)(env->remaining - game_rawFrameTicks);
        }
        s32 volume = env->volume;
        // With 25 ticks left of a 100-tick fade-out a quarter of the volume remains, and 10 ticks
        // into a 40-tick fade-in gives a quarter too. The fade-out is asked first and wins if they
        // overlap. A fadeOut of 0 cannot reach the division, since remaining is never below 0.
        if (env->remaining < env->fadeOut)
            volume = volume * env->remaining / env->fadeOut;
        else if (env->fadeIn != 0 && env->total - env->remaining < env->fadeIn)
            volume = volume * (env->total - env->remaining) / env->fadeIn;
        // A running skip is laid over the sound's own fades: at skipCounter 15 the volume is
        // halved. A sound with no set end is left out of this.
        if (!endless && p->skipState == 1) {
            if (game_rawFrameTicks >= p->skipCounter) goto stop;
            volume = volume * p->skipCounter / CUTSCENE_SKIP_FADE;
        }
        *outVolume = volume;
        return 0;
    }
// All endings come through here, so the record is freed in one place and exactly once.
stop:
    *outVolume = 0;
    heap_free(env);
    return 1;
}

// The last 5/1 fade (a2 = 0) at or before the slot's time in the event's list.
static const CutsceneEventKey* cutscene_lastFade(const CutsceneEvent* e) {
    CutsceneSlot* s = &cutscene_slots[e->slot];
    const CutsceneEventKey* list = s->events[e->column];
    const CutsceneEventKey* found = nullptr;
    // The first entry's a1 is the start time of the list, and the real keys begin after the head
    // entries.
    s32 t = list[0].a1;
    for (s32 i = CUTSCENE_HEAD_KEYS; i < s->eventCounts[e->column]; i++) {
        const CutsceneEventKey* k = &list[i];
        // An entry with type 0 and no delay sets the clock to a1 instead of adding to it.
        if (k->type == 0 && k->delay == 0) {
            t = k->a1;
            continue;
        }
        if (t > s->time) break;
        // Each match replaces the one before, so the last fade already reached is left at the end.
        if (k->type == CUTSCENE_EVENT_ACTION && k->a1 == CUTSCENE_OP_FADE && k->a2 == 0) found = k;
        // The delay is the distance to the following key: from 100, delays of 20 and 30 put the
        // next keys at 120 and 150.
        t += k->delay;
    }
    return found;
}

static void cutscene_fade(const CutscenePlayer* p, const CutsceneEventKey* k, s32 duration) {
    u8 rgb[3];
    cutscene_fadeColour(k->a3, rgb);
    fade_start(rgb[0], rgb[1], rgb[2], duration, k->a4 == 0 ? 1 : 0, 0);
    // An a4 of 0 is a fade out. Every fade made here records its direction, including those
    // applied during a skip.
    cutscene_player.lastFadeOut = k->a4 == 0;
    (void)p;
}

// Takes the actions that also matter when skipping. Their a1 values are separate from those of
// interpreter B, which returns 0 for them.
static s32 cutscene_actionC(const CutsceneEvent* e, s32 skipping) {
    const CutsceneEventKey* k = e->key;
    Character* ch = e->character;
    switch (k->a1) {
    case CUTSCENE_OP_FADE:
        if (k->a2 == 0) {
            // A skip applies the fade with a duration of 0, so the screen reaches its end state at
            // once.
            cutscene_fade(&cutscene_player, k, skipping ? 0 : cutscene_until(e));
        } else if (skipping) {
            // The end key itself names no fade to start, so a skip looks back for the last one
            // begun and applies it directly.
            const CutsceneEventKey* last = cutscene_lastFade(e);
            if (last != nullptr) cutscene_fade(&cutscene_player, last, 0);
        }
        return 1;
    case 4:
        if (ch == nullptr) return 1;
        // Played normally, this touches kind 'K' alone. During a skip the character is freed
        // whatever its kind, so nothing after that may use ch.
        if (!skipping) {
            if (ch->kind == 'K') character_setStatusMask(ch, 2, 0);
        } else {
            character_free(ch, 0);
        }
        return 1;
    case 45: {
        // An a2 = 0 key gives the trail its length, and the prop goes before the character. Any
        // other key removes a character's trail, but just during a skip, when that time has not
        // run its course.
        s32 d = cutscene_until(e);
        if (e->prop != nullptr && k->a2 == 0)
            poseTrail_addProp(e->prop, d, k->a3);
        else if (ch != nullptr && k->a2 == 0)
            poseTrail_add(ch, d, k->a3);
        else if (ch != nullptr && skipping)
            poseTrail_remove(ch);
        return 1;
    }
    case 86:
        if (k->a2 == 0) {
            // The clearing at the start is left out during a skip; the end key then clears with
            // mode 2 instead of choosing between 1 and 0 by a3.
            if (!skipping) massfx_clear(3);
        } else {
            massfx_clear(skipping ? 2 : k->a3 != 0 ? 1 : 0);
        }
        return 1;
    case 87:
        if (k->a2 == 0) {
            charmark_set(0, cutscene_until(e), 0.0f);
        } else if (skipping) {
            // The pointer and the slot number must name the same character, so both are set to the
            // first one before the marker's request, which takes no argument, is resumed.
            character_current = &characters[0];
            character_currentSlot = 0;
            charmark_resumeRequest();
        }
        return 1;
    // a2 = 1 gives mode 0 whatever a3 holds; otherwise a3 = 1 gives mode 2 and any other value
    // mode 1. A skip changes nothing here.
    case 118: fbcopy_setMode(k->a4, k->a2 == 1 ? 0 : k->a3 == 1 ? 2 : 1); return 1;
    }
    return 0;
}

// The skipping flag is passed down to each handler, which decides for itself what to drop, shorten
// or still carry out.
s32 cutscene_runEventC(const CutsceneEvent* e, s32 skipping) {
    switch (e->key->type) {
    case CUTSCENE_EVENT_ANIMATION: cutscene_animation(e, skipping); return 1;
    case CUTSCENE_EVENT_MUSIC: cutscene_music(e, skipping); return 1;
    case CUTSCENE_EVENT_SOUND:
    case CUTSCENE_EVENT_TIMED_SOUND: cutscene_positionalSound(e, skipping); return 1;
    case CUTSCENE_EVENT_ACTION: return cutscene_actionC(e, skipping);
    }
    return 0;
}
