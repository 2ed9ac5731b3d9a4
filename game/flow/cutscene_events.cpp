// Cutscene events: the dispatcher and interpreter A (control of the game,
// the player, the cutscene itself, faces, attachments, subtitles and
// switches). Interpreters B (effects) and C (music, sound, animation, fades)
// live in cutscene_effects.cpp.
//
// An event belongs to the column whose list holds it. Many last "until the
// next same key": the time from this key to the next key of the same type
// and argument 1 in the same list, or to the cutscene's end.
#include <cstring>

#include "game/Effects/ScreenFx/screenfx_layers.h"
#include "game/Effects/PuffStream/puffstream.h"
#include "game/Effects/Light/light_creators.h"
#include "game/Effects/LevelEvents/levelevents.h"
#include "game/Effects/ScreenFx/screenfx.h"
#include "game/Effects/ParticleSystem/psys.h"
#include "game/Effects/SegmentTexture/segtex.h"
#include "game/Effects/Pickup/pickup.h"
#include "game/Effects/OwnerCamera/owner_camera.h"
#include "game/Effects/Light/light.h"
#include "game/Effects/LightStream/lightstream.h"
#include "game/Effects/ColourSlot/colourslot.h"
#include "game/Effects/ExpiryQueue/expiryqueue.h"
#include "game/Effects/LevelEffects/levelfx.h"
#include "game/Effects/TextureScroll/texscroll.h"
#include "game/Effects/PipeExplode/pipeexplode.h"
#include "game/characters/character.h"
#include "game/characters/character_carry.h"
#include "game/characters/character_services.h"
#include "game/characters/character_find.h"
#include "game/characters/character_classes.h"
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
#include "game/core/object.h"
#include "game/core/prop.h"
#include "game/core/timed_task.h"
#include "game/core/view.h"
#include "game/flow/cutscene.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/lifecycle.h"
#include "port.h"
#include "game/frontend/fade.h"
#include "game/frontend/frontend_page.h"
#include "game/frontend/hud.h"
#include "game/frontend/bubble.h"
#include "game/frontend/setup.h"
#include "game/frontend/text.h"
#include "game/frontend/match_start.h"
#include "game/frontend/match_stats.h"
#include "game/frontend/msgbox.h"
#include "game/levels/attachment.h"
#include "game/levels/level_state.h"
#include "game/levels/prop_fields.h"
#include "game/levels/prop_find.h"
#include "game/levels/beam.h"
#include "game/levels/character_fx_tasks.h"
#include "game/levels/level_callbacks.h"
#include "game/levels/area_spawner.h"
#include "game/levels/scenery.h"
#include "game/levels/projectile.h"
#include "game/levels/eye_effects.h"
#include "game/levels/level_link_state.h"
#include "game/levels/player_stats.h"
#include "game/levels/level_resets.h"
#include "game/core/placement_geometry.h"
#include "game/levels/placement.h"
#include "game/levels/waypoint.h"
#include "game/levels/prop_hooks.h"
#include "game/levels/level_env.h"
#include "game/levels/tether.h"
#include "game/particles/charfire.h"
#include "game/particles/charfx.h"
#include "game/particles/charkind.h"
#include "game/particles/particle_presets.h"
#include "game/player/action.h"
#include "game/player/player_camera.h"
#include "game/player/player_events.h"
#include "game/player/player_record.h"
#include "game/player/player_setup.h"
#include "game/sound/music.h"
#include "game/sound/sound_env.h"
#include "game/sound/speech.h"
#include "game/Effects/fxsprite.h"
#include "game/objects/homingfx.h"
#include "game/objects/weapons/explosion.h"
#include "game/objects/impact_character.h"
#include "game/objects/tremor.h"
#include "game/objects/viewfx.h"
#include "game/objects/fxpresets.h"
#include "game/Effects/ColourFrameBuffer/colourfb.h"
#include "game/objects/burst_model.h"
#include "game/objects/jointfx.h"
#include "game/objects/spritespray.h"
#include "game/objects/curvefx.h"
#include "game/Effects/CutsceneFx/cutscenefx.h"
#include "game/objects/chartasks.h"
#include "game/Effects/Gunfire/spritefx_callbacks.h"
#include "game/particles/lighting.h"
#include "game/objects/screenimg.h"

enum : s32 {
    CUTSCENE_OWNER_KEPT = 255,      // an effect the cutscene's end does not remove
    // Passed as the length of an expression whose key has a nonzero a3, in place of the time to
    // the next expression key.
    CUTSCENE_ENDLESS = 65535,
    PLAYER_CAMERA_CUT_BIT = 0x2,    // the camera-cut bit of the player's second state word
    CUTSCENE_HOLD_FRAMES = 4,
    // Event 54's puff stream on the character: 300 ticks, timed. The key
    // names no preset; the first is taken.
    CUTSCENE_PUFF_PRESET = 0,
    CUTSCENE_PUFF_TICKS = 300,
    CUTSCENE_PUFF_LIST = 1,
    // The three plain styles are alternatives chosen by the text's first byte. The dark flag is
    // ORed on top of whichever was chosen, for colour 2 only.
    BUBBLE_STYLE_PLAIN = 0x8011,
    BUBBLE_STYLE_BE = 0x8013,
    BUBBLE_STYLE_BF = 0x8019,
    BUBBLE_STYLE_DARK = 0x40000,
    BUBBLE_HALF_WORD = 0x0064,  // the record's word 0x00640000: its first half-word
    BUBBLE_PAGE_TIME = 0,
    BUBBLE_TEXT_BE = 0xBE,
    BUBBLE_TEXT_BF = 0xBF,
    CUTSCENE_MAP_MARKER = 24,       // 5/92 shows a marker here
    CUTSCENE_MAP_PHASED = 33,       // 5/92 makes phased screen images here
    CUTSCENE_MAP_NO_RESTORE = 29,   // 5/123 has no effect here
    CHARACTER_KIND_S = 83,
    CHARACTER_KIND_PAREN = 40,
    CHARACTER_KIND_BANG = 33,
    CHARACTER_KIND_K = 75,
    CHARACTER_FOLLOWS_OWNER = 0x01,  // the follow bit of the child flags
};

// The texture ids that event 13 puts on an attachment.
static const u16 cutscene_attachmentTextures[17] = {4195, 4197, 4196, 4198, 7180, 7181, 7182, 4702, 4704,
                                                     4706, 4708, 4710, 4697, 4698, 4699, 4700, 4701};
// Subtitle event types by language.
static const u8 cutscene_subtitleTypes[5] = {CUTSCENE_EVENT_SUBTITLE0, CUTSCENE_EVENT_SUBTITLE1,
                                             CUTSCENE_EVENT_SUBTITLE2, CUTSCENE_EVENT_SUBTITLE3,
                                             CUTSCENE_EVENT_SUBTITLE4};
// An opening subtitle key picks a row by a3 (0 to 2), while a page-turn key picks it by a4 counted
// from 1, because 0 there means no change.
static const u8 cutscene_bubbleColours[3][3] = {{255, 255, 255}, {255, 255, 160}, {60, 60, 60}};
// Event 55 picks a row by a3; values past the table take the last row, white.
static const u8 cutscene_tintColours[3][3] = {{255, 0, 0}, {0, 53, 70}, {255, 255, 255}};
// 5/66: the level-5 screen sequence's command by a2 (0 leaves it).
static const u8 cutscene_level5Commands[10] = {1, 4, 0, 2, 5, 6, 7, 8, 9, 10};

// The data of a message about a character: its record and its id byte (the
// fires, joint effects and particle systems that the message ends compare
// one or the other with their own character).
static ObjectAboutData cutscene_about(Character* ch) { return {ch, ch->id}; }

// Returns a pointer into the slot's own state array, not a copy. Some callers read a float once
// when the key fires, while others store addresses from it (subtitles, 59 and 100), and those need
// the array to stay in place for as long as the address is used.
static float* cutscene_stateFloats(const CutsceneEvent* e) { return cutscene_slots[e->slot].states[e->column].f; }

// Until the next same key (type and a1; a2 or a3 where asked).
static s32 cutscene_until(const CutsceneEvent* e, s32 matchA2 = 0, s32 matchA3 = 0) {
    // For action events argument 1 is the opcode, so the key that switches an effect off also
    // counts as the next same key. A tint key (55) at time 100 with a2 0, followed by a 55 key at
    // 160 with a2 1, therefore gets a length of 60.
    return cutscene_untilNext(e->key, e->column, e->time, e->slot, matchA2, matchA3);
}

// ---- Dispatch ----

void cutscene_dispatchEvent(CutsceneEventKey* key, s32 column, s32 keyIndex, s32 time, s32 slot) {
    // Builds the event record once, resolves what the column controls, then offers the event to
    // the interpreters in the order A, B, C. A nonzero return from A or B means the event is used
    // up and the later ones do not see it.
    CutsceneSlot* s = &cutscene_slots[slot];
    if (column >= s->actorCount || s->states == nullptr) return;
    // The position starts at the column's first state floats. For a character column it is moved
    // to the character's own position below; for a prop or any other column it stays on the state
    // floats.
    CutsceneEvent e = {key, column, keyIndex, time, slot, nullptr, nullptr, s->states[column].f, cutscene_numberOf(slot)};
    s32 kind = s->actors[column].kind;
    if (kind == CUTSCENE_ACTOR_CHARACTER) {
        // If the character cannot be found the event is dropped whole, even when its type would
        // not have needed a character. Props are treated the same way, so past this block a
        // character or prop column has a live pointer.
        e.character = character_findById(s->actors[column].refA);
        if (e.character == nullptr) return;
        e.position = &e.character->posX;
    } else if (kind == CUTSCENE_ACTOR_PROP) {
        e.prop = prop_findById(s->actors[column].refA);
        if (e.prop == nullptr) return;
    }
    // A runs even while the cutscene is being skipped, so that switches, links and level requests
    // still take effect. B is left out during a skip, and C is told of it through its second
    // argument.
    if (cutscene_runEventA(&e)) return;
    if (!cutscene_skipping && cutscene_runEventB(&e)) return;
    cutscene_runEventC(&e, cutscene_skipping);
}

// ---- Speech bubbles ----

static CutsceneBubble* cutscene_claimBubble(s32 column, bool opening) {
    // Finds the bubble record for a column, walking from the front and stopping at the first
    // record that is free or already belongs to the column. Owners are stored as column + 1, so a
    // zeroed record counts as free: column 0 is stored as 1.
    CutsceneBubble* b = cutscene_player.bubbles;
    for (s32 i = 0; i < CUTSCENE_BUBBLES; i++) {
        if (b[i].ownerPlus1 == 0) {
            // A free record can still point at a bubble, which must be killed before the opening
            // key puts its own there, or the pointer to it would be lost.
            if (opening && b[i].bubble != nullptr) {
                bubble_kill(b[i].bubble);
                b[i].bubble = nullptr;
            }
            b[i].ownerPlus1 = (u16)(column + 1);
            return &b[i];
        }
        if (b[i].ownerPlus1 == column + 1) {
            // A nonzero page count means the column's earlier text has not been closed. An opening
            // key then does not reuse this record but goes on to take record 0, as it would if
            // every record had an owner.
            if (opening && b[i].desc.pageCount != 0) break;
            return &b[i];
        }
    }
    // Record 0 is the fallback: whichever column held it loses its bubble and its ownership. The
    // descriptor is not cleared here; an opening key with a valid text fills it in afterwards.
    if (b[0].bubble != nullptr) bubble_kill(b[0].bubble);
    b[0].bubble = nullptr;
    b[0].ownerPlus1 = (u16)(column + 1);
    return &b[0];
}

void cutscene_removeBubbles() {
    for (CutsceneBubble& b : cutscene_player.bubbles) {
        // The kill comes first because the memset wipes the pointer. Clearing the record also
        // frees its owner and sets the page count to 0, so every column can claim again.
        if (b.bubble != nullptr) bubble_kill(b.bubble);
        memset(&b, 0, sizeof b);
    }
}

static s32 cutscene_subtitle(const CutsceneEvent* e) {
    // With subtitles off the event counts as not handled and goes on to the other interpreters. A
    // subtitle in another language is instead swallowed by the return of 1 below: with language 1
    // only SUBTITLE1 keys are shown.
    if (!game_subtitlesOn) return 0;
    const CutsceneEventKey* k = e->key;
    if (game_language >= 5 || cutscene_subtitleTypes[game_language] != k->type) return 1;
    CutsceneSlot* s = &cutscene_slots[e->slot];
    // a2 chooses the operation: 0 opens a text, 1 closes it, anything else turns the page. The
    // record is claimed before the text index is checked, so a key with a bad index still takes
    // one.
    CutsceneBubble* b = cutscene_claimBubble(e->column, k->a2 == 0);
    if (k->a2 == 0) {
        // A text entry beyond the table shows nothing.
        if (k->a1 < 0 || k->a1 >= s->textCount || s->texts[k->a1] == nullptr) return 1;
        u8* text = s->texts[k->a1];
        // A leading 0xBE or 0xBF byte is a style mark and not part of the text, so it is stepped
        // over on the next line. Other first bytes are kept and give the plain style.
        s32 style = text[0] == BUBBLE_TEXT_BE ? BUBBLE_STYLE_BE : text[0] == BUBBLE_TEXT_BF ? BUBBLE_STYLE_BF : BUBBLE_STYLE_PLAIN;
        if (text[0] == BUBBLE_TEXT_BE || text[0] == BUBBLE_TEXT_BF) text++;
        // Needed when the column reopens its own closed record: closing leaves the old bubble in
        // place, and claiming an owned record does not kill it.
        if (b->bubble != nullptr) bubble_kill(b->bubble);
        s32 colour = k->a3 < 3 ? k->a3 : 0;
        if (colour == 2) style |= BUBBLE_STYLE_DARK;
        float* f = cutscene_stateFloats(e);
        BubbleDesc& d = b->desc;
        d.flags = (u32)style;
        d.text = text;
        d.pageCount = 1;
        // The descriptor gets the addresses of state floats 3 to 5 and not their present values.
        d.screen[0] = &f[3], d.screen[1] = &f[4], d.screen[2] = &f[5];
        d.halfWord = BUBBLE_HALF_WORD;
        d.pageTime = BUBBLE_PAGE_TIME;
        memcpy(d.colour, cutscene_bubbleColours[colour], 3);
        // The bubble is created from the descriptor inside the record, not from a local one,
        // because later keys change its flags, page count and colour there.
        b->bubble = bubble_create(0, 0, 0, nullptr, &d, e->column);
    } else if (k->a2 == 1) {
        // Closing lets the bubble finish its last page; at once skips the fades.
        if (b->bubble != nullptr) {
            bubble_skipToEnd(b->bubble);
            if (k->a3 != 0) b->desc.flags |= BUBBLE_INSTANT;
        }
        // Marks the text as closed, so the column's next opening key can use this record again.
        // The owner and the bubble pointer are left as they are until then.
        b->desc.pageCount = 0;
    } else if (b->bubble != nullptr) {
        if (k->a3 != 0)
            bubble_nextPageNow(b->bubble);
        else
            bubble_nextPage(b->bubble);
        // a4 counts from 1 here: 2 selects row 1 (255, 255, 160), and 0 keeps the present colour.
        // Only the colour bytes change; the dark style flag is set at opening alone.
        if (k->a4 != 0 && k->a4 <= 3) memcpy(b->desc.colour, cutscene_bubbleColours[k->a4 - 1], 3);
    }
    return 1;
}

// ---- Interpreter A ----

static void cutscene_setClip(s32 which, s32 value) {
    // Word 1 holds the near distance and word 2 the far one. A value of 0 brings back the view's
    // default for the chosen plane. Both words are then sent together, so the plane that was not
    // chosen keeps the distance stored earlier.
    s32* words = cutscene_player.viewWords;
    float level = which == 1 ? view_defaultNear : view_defaultFar;
    words[which] = value != 0 ? value : (s32)level;
    view_setClip(0, (float)words[1], (float)words[2]);
}

static void cutscene_levelAction(const CutsceneEvent* e) {
    // Carries out action 108, with a2 as the sub-command; an unknown a2 does nothing. Since 108 is
    // not among the opcodes that require a character, each case that uses one has to test it
    // first.
    const CutsceneEventKey* k = e->key;
    Character* ch = e->character;
    switch (k->a2) {
    // A cutscene places a plain pickup worth one life, facing +z.
    case 0: modelfx_spawnOnGround(e->position, 1, 0, 0, 0.0f); break;
    case 1: dbobj_spawnPreset(-10000.0f, 100.0f, 5, 1, 0, e->position, -1); break;
    case 2: task_broadcast(nullptr, k->a3 == 0 ? 44 : 43); break;
    case 3:
        // Groups 1 and 2 are always set to opposite states: a3 0 passes 1 for group 1 and 0 for
        // group 2, and any other a3 swaps them.
        lighting_setGroupState(1, k->a3 == 0);
        lighting_setGroupState(2, k->a3 != 0);
        break;
    case 4: light_setLevelLights(k->a3); break;
    case 5: light_sendMessage(40, 23, 0); break;
    case 6: lightgroup_switchOff(k->a3); break;
    case 7: lighting_setGroupState(3, k->a3 == 0); break;
    case 8: cutscene_fountain(k->a3); break;
    case 9:
        // Sends the message once for each number from 18 to 21, both ends included.
        for (s32 i = 18; i <= 21; i++) levelfx_sendMessage58(2, i);
        break;
    case 10: screenfx_startAll(player_get(0), 0, e->column, e->number, 1); break;
    case 11: screenfx_removeForOwner(player_get(0)); break;
    case 12: levelfx_lightsOffOnce(); break;
    case 13: levelfx_lightsEvent(); break;
    case 14: fx_activateCutsceneObjects(); break;
    case 15: levelfx_taskOnce(255, 1); break;
    case 16: object_sendToAll(nullptr, 78); break;
    case 17: object_sendToAll(nullptr, 79); break;
    case 18: lightgroup_switchOn(k->a3); break;
    case 19: lighting_setGroupState(11, 0); break;
    case 20:
        if (ch != nullptr) {
            charkind_removeEffects(ch);
            ObjectAboutData about = cutscene_about(ch);
            charfire_sendMessage(&about, 73);
        }
        break;
    case 21: task_broadcast(nullptr, k->a3 == 0 ? 86 : 85); break;
    case 22:
        if (ch != nullptr) emitter41_presetForCharacter(ch);
        break;
    case 23:
        if (ch != nullptr) {
            ObjectAboutData about = cutscene_about(ch);
            jointfx_broadcast(&about, 80);
        }
        break;
    }
}

static void cutscene_carryAction(const CutsceneEvent* e) {
    // Carries out action 105. The event's character is known to exist, because 105 is in the list
    // of opcodes that need one; brains are tested separately since either character may have none.
    Character* ch = e->character;
    Character* holder = &characters[0];
    switch (e->key->a2) {
    case 0: ch->velY = 20.0f, ch->gravity = 4.0f; break;
    case 1: ch->velY = 0.0f, ch->gravity = 0.0f; break;
    case 2: character_detachSet(ch, 17); break;
    case 3:
        // Attaches the character to slot 0 and puts the brain of the first character into state 9.
        // Action 113 undoes this side by setting that state back to 0.
        character_attachTo(ch, 0);
        if (holder->brain != nullptr) holder->brain->state = 9;
        break;
    case 4:
        if (holder->brain != nullptr) holder->brain->seqFlag = 1;
        break;
    case 5: action_extendAttachment60(); break;
    case 6:
        if (ch->brain != nullptr) ch->brain->seqFlag = 0;
        break;
    }
}

static void cutscene_landedOn(Character* ch) {
    // The current-character globals are set before the call and stay on this character afterwards.
    // For a kind that is not listed, setting them is the only effect.
    character_current = ch;
    character_currentSlot = character_slotOf(ch);
    switch (ch->kind) {
    case CHARACTER_KIND_S:
        ch->relatedSlot = 0;
        character_onLandedOn(ch, 1, 4, 0, 156.0f, 10, 255, 0, 1, 0);
        break;
    case CHARACTER_KIND_PAREN:
        ch->relatedSlot = 0;
        character_onLandedOn(ch, 5, 68, 1, 180.0f, 1, 255, 0, 1, 0);
        break;
    case CHARACTER_KIND_BANG:
        ch->relatedSlot = 0;
        character_onLandedOn(ch, 25, 4, 0, 156.0f, 15, 255, 0, 1, 0);
        break;
    }
}

// The opcodes that need the event's character.
static bool cutscene_needsCharacter(s32 op) {
    // Must be kept in step with the switch in cutscene_actionA: a new case there that uses the
    // character without a test of its own has to be added here, or an event on a prop or camera
    // column would reach it with a null pointer.
    switch (op) {
    case 5: case 20: case 22: case 23: case 48: case 54: case 60: case 61: case 65: case 70: case 73: case 75:
    case 90: case 105: case 110: case 111: case 113: case 114: case 125: case 126:
        return true;
    }
    return false;
}

static s32 cutscene_actionA(const CutsceneEvent* e) {
    // Returns 1 for every opcode it knows, even when the arguments leave nothing to do, and 0 for
    // an unknown one so that the later interpreters can try it.
    const CutsceneEventKey* k = e->key;
    CutsceneSlot* s = &cutscene_slots[e->slot];
    CutscenePlayer* p = &cutscene_player;
    Character* ch = e->character;
    s32 op = k->a1;
    // Handled, with nothing to do it to.
    if (cutscene_needsCharacter(op) && ch == nullptr) return 1;
    switch (op) {
    case 3: {
        // Only the low byte of a4 is the prop's id, so 0x105 finds prop 5.
        Prop* prop = prop_findById(k->a4 & 0xFF);
        // The prop's motion state: 2 sets it moving out (opening), 1 back.
        if (prop != nullptr) prop_setMotionState(prop, k->a3 == 0 ? PROP_MOTION_OUT : PROP_MOTION_RETURN);
        return 1;
    }
    case 5: {
        // a3 values 0 to 2 give kinds 13 to 15 and everything above gives 16.
        s32 kind = 13 + (k->a3 < 3 ? k->a3 : 3);
        if (k->a2 != 0) return 1;
        // A nonzero a4 starts a fire of fixed length 999 that the cutscene's end does not remove.
        // Otherwise it belongs to this cutscene and lasts until the next key that also has the
        // same a3, so keys for another kind of fire in the same column do not shorten it.
        if (k->a4 != 0)
            charfire_start(ch, kind, 999, 0, CUTSCENE_OWNER_KEPT, 1, nullptr);
        else
            charfire_start(ch, kind, cutscene_until(e, 0, 1), 0, e->number, 1, nullptr);
        return 1;
    }
    // For this switch and the next four, a2 0 stores 1 and any other value stores 0. Switch 19
    // stores a2 as it is, and 84 works the other way round, so the three forms must not be merged.
    case 8: s->switches[CUTSCENE_SW_CULL] = k->a2 == 0; return 1;
    case 9: s->switches[CUTSCENE_SW_PROP_VIEWS] = k->a2 == 0; return 1;
    case 13: s->switches[CUTSCENE_SW_NORMAL_UPDATE] = k->a2 == 0; return 1;
    case 18: s->switches[CUTSCENE_SW_KEEP_SPAWNED] = k->a2 == 0; return 1;
    case 21: s->switches[CUTSCENE_SW_ANIMATION] = k->a2 == 0; return 1;
    case 19: s->switches[CUTSCENE_SW_PLAYER] = k->a2; return 1;
    case 20:
        if (k->a2 == 0)
            character_disposeCorpse(ch);
        else
            character_free(ch, 0);
        return 1;
    case 22:
    case 23: {
        // Opcodes 22 and 23 address groups 0 and 1. The first byte is a3 + 1, which leaves 0 to
        // mean that the group is off.
        u8* group = ch->cutsceneGroups[op - 22];
        if (k->a2 == 0) {
            group[0] = (u8)(k->a3 + 1);
            group[1] = (u8)k->a4;
        } else {
            group[0] = 0;
        }
        return 1;
    }
    // Accepted without any action, which keeps them from being passed on to the other
    // interpreters.
    case 24: case 102: case 107: return 1;
    case 29:
        // The low four flag bits are set or cleared together; the upper bits are kept.
        if (e->prop != nullptr) e->prop->flags = (u8)(k->a2 == 0 ? e->prop->flags | 0x0F : e->prop->flags & ~0x0F);
        return 1;
    case 30:
        cutscene_nextNumber = (u8)(k->a2 + 1);
        cutscene_nextMap = (u8)game_currentMap;
        return 1;
    case 37: cutscene_setClip(1, k->a2); return 1;
    // The far distance is given in tens: a4 50 means 500. Zero stays zero and so restores the
    // default.
    case 88: cutscene_setClip(2, k->a4 * 10); return 1;
    case 48: charfx_signalKind(ch, 13, k->a2 == 1 ? 4 : k->a2 == 2 ? 7 : k->a2 == 3 ? 10 : 12, 0); return 1;
    case 54:
        if (k->a2 == 0)
            psys_createSet3(ch, CUTSCENE_PUFF_PRESET, CUTSCENE_PUFF_TICKS, 1, e->number, CUTSCENE_PUFF_LIST);
        else if (k->a2 == 1 && ch != nullptr) {
            ObjectAboutData about = cutscene_about(ch);
            psys_sendMessage(&about, 7);
        }
        return 1;
    case 55:
        if (k->a2 == 0) {
            const u8* c = cutscene_tintColours[k->a3 < 3 ? k->a3 : 2];
            // A strength of 0 in the key means the default of 127, so a tint of no strength cannot
            // be asked for this way.
            fade_setTint(c[0], c[1], c[2], k->a4 != 0 ? k->a4 : 127, cutscene_until(e), 0);
        } else {
            fade_views[0].tintTime = 0;
        }
        return 1;
    case 56:
        if (k->a2 == 0)
            fade_startPulse(k->a3, cutscene_until(e), k->a4 != 0 ? k->a4 : 4, 127, 1);
        else
            fade_pulse.time = 0;
        return 1;
    // Stores the address of state float 10, not its value. A key with a nonzero a2 takes it away
    // again.
    case 59: viewzoom_maskSource = k->a2 == 0 ? &cutscene_stateFloats(e)[10] : nullptr; return 1;
    case 60: {
        // Joins two arguments into one 32-bit mask, a2 as the upper half and a4 as the lower: a2 1
        // and a4 6 give 0x00010006. a3 then chooses whether the mask replaces, adds to or is taken
        // from the hidden parts.
        u32 v = (u32)k->a2 << 16 | (u16)k->a4;
        if (k->a3 == 0)
            ch->hiddenParts = v;
        else if (k->a3 == 1)
            ch->hiddenParts |= v;
        else
            ch->hiddenParts &= ~(v | 1);
        return 1;
    }
    case 61:
        if (k->a2 == 0) {
            Character* owner = character_findById(k->a4);
            if (owner != nullptr) {
                // The slot is stored plus one so that 0 can mean no owner, which is what the other
                // branch writes. If the owner is not found, the present link stays.
                ch->ownerSlotPlus1 = (u8)(character_slotOf(owner) + 1);
                ch->childFlags |= CHARACTER_FOLLOWS_OWNER;
                if (ch->brain != nullptr) ch->brain->state = k->a3;
            }
        } else {
            ch->ownerSlotPlus1 = 0;
        }
        return 1;
    case 65:
        if (k->a2 == 0) {
            ch->tintMode = 1;
            ch->tintColour = k->a3 == 0 ? 0xFF0000FF : 0x000000FF;
            // The level is read once, when the key fires, and loses its fraction; later changes of
            // state float 12 do not reach the character.
            ch->tintLevel = (u8)(s32)cutscene_stateFloats(e)[12];
        } else {
            ch->tintMode = 0;
        }
        return 1;
    case 66:
        // The level-5 screen sequence carries the command out on its next update.
        if (k->a2 < 10 && cutscene_level5Commands[k->a2] != 0) level5_command = cutscene_level5Commands[k->a2];
        return 1;
    case 67:
        if (k->a2 == 0) {
            float* f = cutscene_stateFloats(e);
            fxk94_createAt(f[9], f[10], cutscene_until(e), e->number);
        }
        return 1;
    case 68:
        if (k->a3 != 0)
            game_requestLevelChange(2, k->a2, k->a4, 0, 0);
        else
            game_requestLevelChange(1, k->a2, 0, 0, 0);
        return 1;
    case 69:
        if (k->a2 == 0) viewfx_create(0, cutscene_until(e), 255, 0, 0, 0, 0, 0);
        return 1;
    case 70:
        if (k->a2 == 0)
            dbobj_stopEffectKind21(ch);
        else
            dbobj_signalTetherStart(ch);
        return 1;
    case 73:
        if (k->a2 < 3) ch->cutsceneWords[k->a2] = k->a4;
        return 1;
    case 74: sound_setEffectModeOverride(k->a2 == 0 ? k->a3 : 0); return 1;
    // Packs a2 into the top byte, a3 into the next and a4 into the lower half: 1, 2 and 3 give
    // 0x01020003. The u16 cast stops a negative a4 from spreading into the upper bytes.
    case 75: ch->partBits = (u32)(u16)k->a4 | (u32)k->a2 << 24 | (u32)k->a3 << 16; return 1;
    case 84: s->switches[CUTSCENE_SW_DRAW] = k->a2 == 0 ? 0 : 1; return 1;
    case 85: segtex_setLevel(k->a2); return 1;
    case 89: p->fadeInAtEnd = 1; return 1;
    case 90: cutscene_landedOn(ch); return 1;
    case 92: {
        if (k->a2 != 0) return 1;
        CutsceneEventKey* next;
        // The key with a2 0 starts a sequence whose other keys share its a3: a2 2 ends the
        // lead-in, a2 3 begins the tail and a2 1 ends it all. With keys at 100, 130, 220 and 250,
        // the lead is 30, the tail 30 and the middle 250 - 100 - 30 - 30 = 90. If the 2 or 3 key
        // is absent, that part is 0 and the middle takes its time.
        s32 end = cutscene_findEvent(e->key, 5, e->column, &next, 1, 92, 1, 1, 1, k->a3, e->slot);
        s32 t2 = cutscene_findEvent(e->key, 5, e->column, &next, 1, 92, 1, 2, 1, k->a3, e->slot);
        s32 lead = next != nullptr ? t2 - e->time : 0;
        s32 t3 = cutscene_findEvent(e->key, 5, e->column, &next, 1, 92, 1, 3, 1, k->a3, e->slot);
        s32 tail = next != nullptr ? end - t3 : 0;
        s32 middle = end - e->time - lead - tail;
        if (game_currentMap == CUTSCENE_MAP_MARKER)
            dbobj_showMarker(lead, middle, tail, k->a3);
        else if (game_currentMap == CUTSCENE_MAP_PHASED)
            fxk94_createPhased(lead, middle, tail);
        return 1;
    }
    case 98:
        if (level_descriptor != nullptr) ((u8*)level_descriptor)[8] = 0;
        return 1;
    case 99: sound_cutsceneWord = k->a4; return 1;
    case 100:
        if (k->a2 == 0) {
            float* f = cutscene_stateFloats(e);
            viewzoom_overlay.on = 1;
            // The overlay gets addresses of state floats, in the order 10, 9, 11 and not in rising
            // order.
            viewzoom_overlay.source[0] = &f[10], viewzoom_overlay.source[1] = &f[9], viewzoom_overlay.source[2] = &f[11];
        } else {
            viewzoom_overlay.on = 0;
        }
        return 1;
    case 103: frontend_restartMenu(); return 1;
    case 105: cutscene_carryAction(e); return 1;
    case 106: p->overrides[0] = k->a4; return 1;
    case 122:
        p->overrides[1] = k->a4;
        // The delay is 60 for each unit of a3, so a3 2 gives 120.
        p->overrideDelay = 60 * k->a3;
        return 1;
    case 108: cutscene_levelAction(e); return 1;
    case 109: p->viewSwitch = k->a2 == 0; return 1;
    case 110: {
        s32 count = 0;
        const u8* list = charkind_paramAddress(ch, &count);
        // a4 is an index into the list that belongs to the character's kind, and it is checked
        // against that list's count: with three entries, 0 to 2 spawn an effect and anything else
        // is ignored.
        if (list != nullptr && k->a4 >= 0 && k->a4 < count) charkind_spawnEffect(ch, list[k->a4], 0, -1, -1, -1, 0, 0, e->number, 1);
        return 1;
    }
    case 111:
        if (k->a2 < 2) (k->a2 == 0 ? ch->faceEyeSet : ch->faceMouthSet) = k->a3;
        return 1;
    case 112: p->holdAtEnd = 1; return 1;
    case 113: {
        // Ends the carrying on both sides: the first character loses its owner link, its brain
        // state and sequence flag (which action 105 can set) and flag bit 24, and the event's
        // character stops counting as carrying.
        Character* holder = &characters[0];
        holder->ownerSlotPlus1 = 0;
        holder->playerWord = 0;
        if (holder->brain != nullptr) holder->brain->state = 0, holder->brain->seqFlag = 0;
        holder->flagsB &= ~(1u << 24);
        ch->carrying = 0;
        return 1;
    }
    case 114: ch->height = character_kindHeight(ch); return 1;
    case 115: frontend_enterFromGame(0); return 1;
    case 116: game_timeDivisor = k->a3; return 1;
    case 120: p->noFadeInAfterSkip = 1; return 1;
    case 121:
        if (e->prop != nullptr) prop_work0(e->prop) = prop_work1(e->prop) = prop_work2(e->prop) = 0;
        return 1;
    case 123:
        if (game_currentMap != CUTSCENE_MAP_NO_RESTORE) p->noRestoreEvent = 1;
        return 1;
    case 124: p->backdropA = k->a2 == 0; return 1;
    case 132: p->backdropB = k->a2 == 0; return 1;
    case 125:
        if (k->a2 == 0) ch->kindMode = 1;
        return 1;
    case 126: character_talkerSlot = (u8)character_slotOf(ch); return 1;
    case 127: level_environmentByte = 1; return 1;
    case 128: game_whiteFlash = k->a2; return 1;
    case 129:
        hud_setExtraPanel(k->a2 == 0);
        // The timer is set on hiding as well as on showing, at 30 for each unit of a4: 3 gives 90.
        hud_extraPanelTimer = 30 * k->a4;
        return 1;
    case 130: p->bubbleStyle = (u8)(k->a2 <= 100 ? k->a2 : 100); return 1;
    case 131: p->bubbleWord = k->a4; return 1;
    case 133: p->frontendSwitch = k->a2 == 0; return 1;
    }
    return 0;
}

s32 cutscene_runEventA(const CutsceneEvent* e) {
    const CutsceneEventKey* k = e->key;
    CutsceneSlot* s = &cutscene_slots[e->slot];
    CutscenePlayer* p = &cutscene_player;
    Character* ch = e->character;
    switch (k->type) {
    case CUTSCENE_EVENT_FORM:
        // Argument 0 is stored as 255; other values are stored as given.
        if (ch != nullptr) ch->formIndex = (u8)(k->a1 == 0 ? 255 : k->a1);
        return 1;
    case CUTSCENE_EVENT_CAMERA_CUT:
        // The target column must exist and be a camera. A cut to the camera already in use is
        // ignored too, so it neither restarts the hold nor sets the cut bit again.
        if (k->a1 < 0 || k->a1 >= s->actorCount || s->actors[k->a1].kind != CUTSCENE_ACTOR_CAMERA ||
            k->a1 == p->cameraColumn)
            return 1;
        p->cameraColumn = (u8)k->a1;
        player_setHoldCounter(0, CUTSCENE_HOLD_FRAMES);
        player_get(0)->cameraFlags[0] |= PLAYER_CAMERA_CUT_BIT;
        return 1;
    case CUTSCENE_EVENT_LIP: {
        if (ch == nullptr) return 1;
        CutsceneEventKey* next;
        s32 d = cutscene_findEvent(e->key, CUTSCENE_EVENT_LIP, e->column, &next, 0, 0, 0, 0, 0, 0, e->slot) - e->time;
        // The timer is half the time to the next lip key, fitted into a byte: 100 gives 50, 1 is
        // raised to 1 because half of it would be 0, and 512 or more is held at 255.
        s32 timer = d >= 512 ? 255 : d / 2 < 1 ? 1 : d / 2;
        if (k->a2 == 0) {
            ch->jawTimer = (u8)timer;
            ch->jawOpen = (u8)k->a1;
        }
        return 1;
    }
    case CUTSCENE_EVENT_SUBTITLE0:
    case CUTSCENE_EVENT_SUBTITLE1:
    case CUTSCENE_EVENT_SUBTITLE2:
    case CUTSCENE_EVENT_SUBTITLE3:
    case CUTSCENE_EVENT_SUBTITLE4:
        return cutscene_subtitle(e);
    case CUTSCENE_EVENT_FACE_FRAME:
        if (ch != nullptr && k->a2 < 2) ch->lidFrame[k->a2] = (u8)(k->a1 + 10);
        return 1;
    case CUTSCENE_EVENT_EXPRESSION:
        if (ch == nullptr || k->a1 == 0) return 1;
        // A nonzero a4 changes the base expression, which is given no length. Otherwise the
        // expression is timed to the next expression key of any arguments in this column, or made
        // endless by a3.
        if (k->a4 != 0) {
            character_setBaseExpression(ch, k->a1);
        } else {
            CutsceneEventKey* next;
            s32 d = cutscene_findEvent(e->key, CUTSCENE_EVENT_EXPRESSION, e->column, &next, 0, 0, 0, 0, 0, 0, e->slot) -
                    e->time;
            character_setExpression(ch, (u8)k->a1, 3, k->a3 != 0 ? CUTSCENE_ENDLESS : d, k->a2);
        }
        return 1;
    case CUTSCENE_EVENT_ATTACHMENTS:
        if (ch == nullptr) return 1;
        if (k->a2 == 0) {
            // Sets are numbered from 1 here, so a1 0 is set 1. The texture change below looks the
            // set up with the same + 1, and the two must agree.
            character_attachSet(ch, k->a1 + 1, 0, 1.0f);
        } else if (k->a2 == 1) {
            character_removeAttachmentSets(ch);
        } else if (k->a2 <= 3 && k->a3 < 17) {
            Attachment* a = attach_find(ch, k->a1 + 1, 0);
            // a2 2 and 3 select texture 0 and 1 of the attachment, and a3 is an index into the
            // table of 17: a2 3 with a3 4 puts texture 7180 into the second place. A set that is
            // not attached is left alone.
            if (a != nullptr) a->textures[k->a2 - 2] = cutscene_attachmentTextures[k->a3];
        }
        return 1;
    case CUTSCENE_EVENT_ACTION:
        return cutscene_actionA(e);
    }
    // Types not listed above are left to interpreters B and C.
    return 0;
}
