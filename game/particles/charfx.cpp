// Character effects: the kind, signal, stop and start tables, the links of
// the characters' effect lists, and the start of a spawned character's
// effects by its kind, the map and its id.
#include "game/particles/charfx.h"

#include <cstring>

#include "game/Effects/Blood/blood.h"
#include "game/Effects/CharacterMarker/charmark.h"
#include "game/Effects/CharacterGlow/character_glow.h"
#include "game/Effects/CharacterRibbon/charribbon.h"
#include "game/Effects/Light/light.h"
#include "game/Effects/Light/light_creators.h"
#include "game/Effects/Shatter/shatter.h"
#include "game/Effects/Spray/spray.h"
#include "game/Effects/StateWatch/statewatch.h"
#include "game/Effects/Surface/surface.h"
#include "game/Effects/CharBurst/charburst.h"
#include "game/Effects/fxsprite.h"
#include "game/characters/character.h"
#include "game/characters/character_find.h"
#include "game/characters/character_spawn.h"
#include "game/core/timed_task.h"
#include "game/flow/lifecycle.h"
#include "game/flow/tasklist.h"
#include "game/levels/tether.h"
#include "game/objects/rope.h"
#include "game/particles/charfire.h"
#include "game/particles/light_record.h"
#include "port.h"
#include "game/particles/lighting.h"
#include "game/particles/particle.h"
#include "game/particles/particle_presets.h"
#include "game/levels/eye_effects.h"
#include "game/levels/level_callbacks.h"
#include "game/levels/level_setup.h"
#include "game/levels/tether.h"
#include "game/Effects/GroundTrack/groundtrack.h"
#include "game/objects/fxcallbacks.h"
#include "game/objects/followfx.h"
#include "game/objects/trackers.h"
#include "port_ram.h"

// One list head per character slot, null when nothing is linked. charfx_attach pushes new links at
// the front, so a walk meets the newest effect first, and the front link has a null previous.
// charfx_startForCharacter takes a non-null head to mean that the character's effects are already
// running.
GAME_BSS2 CharacterEffectLink* charfx_lists[CHARACTER_SLOTS];

// The slot is the pointer's distance from the start of the characters array. A null pointer or one
// outside the array gives null, so callers have to test the result before they use the head.
CharacterEffectLink** charfx_listOf(const Character* ch) {
    if (ch == nullptr || ch < characters || ch >= characters + CHARACTER_SLOTS) return nullptr;
    return &charfx_lists[ch - characters];
}

// Only the heads are forgotten; no link or effect is killed here, so anything still alive is no
// longer reachable through the lists.
void charfx_clearLists() { memset(charfx_lists, 0, sizeof charfx_lists); }

// Trades just the two heads, since links hold no character of their own. Effects are not touched,
// so a character pointer stored inside one still names the same slot as before.
void charfx_swapLists(const Character* a, const Character* b) {
    CharacterEffectLink** la = charfx_listOf(a);
    CharacterEffectLink** lb = charfx_listOf(b);
    if (la == nullptr || lb == nullptr) return;
    CharacterEffectLink* kept = *la;
    *la = *lb;
    *lb = kept;
}

// ---- Tables ----

const CharacterEffectKind CharacterEffectKinds[CHARFX_KINDS] = {
    /*  0 */ {0, -1, 1, -1},
    /*  1 */ {1, 0, 2, 11},
    /*  2 */ {1, 0, 3, 5},
    /*  3 */ {1, 0, -1, 4},
    /*  4 */ {1, 0, -1, -1},
    /*  5 */ {1, 0, 6, -1},
    /*  6 */ {2, 0, -1, 7},
    /*  7 */ {1, 0, -1, 8},
    /*  8 */ {1, 0, 9, -1},
    /*  9 */ {1, 0, -1, -1},
    /* 10 */ {1, 0, -1, 10},
    /* 11 */ {3, 1, 12, 16},
    /* 12 */ {3, 1, 14, 15},
    /* 13 */ {4, 1, -1, -1},
    /* 14 */ {3, 1, -1, 13},
    /* 15 */ {3, 0, -1, -1},
    /* 16 */ {0, 0, 17, 18},
    /* 17 */ {0, 0, -1, -1},
    /* 18 */ {0, 0, -1, 19},
    /* 19 */ {0, 0, -1, 20},
    /* 20 */ {5, 0, -1, 21},
    /* 21 */ {0, 0, -1, 22},
    /* 22 */ {0, 0, -1, 23},
    /* 23 */ {0, 0, -1, -1},
    /* 24 */ {0, 2, -1, 25},
    /* 25 */ {6, 0, -1, 26},
    /* 26 */ {7, 0, -1, 27},
    /* 27 */ {7, 0, -1, -1},
};

// The cast to unsigned turns a negative kind such as -1 into a huge number, so one comparison
// rejects both ends of the range. The result is null for an unknown kind.
static const CharacterEffectKind* charfx_kind(s32 kind) {
    return (u32)kind < (u32)CHARFX_KINDS ? &CharacterEffectKinds[kind] : nullptr;
}

// The common behaviour: bit 0 of the effect's state word (the first word
// after its object header) is its on switch.
static s32 charfx_signalCommon(void* effect, s32 type, s32) {
    u32* state = (u32*)((u8*)effect + sizeof(ObjectHeader));
    switch (type) {
    case CHARFX_SIGNAL_TOGGLE: *state ^= 1; return 1;
    case CHARFX_SIGNAL_ON: *state |= 1; return 1;
    case CHARFX_SIGNAL_OFF: *state &= ~1u; return 1;
    default: return 0;
    }
}

// Signals 3, 6 and 9 flip between stage 2 and stages 3, 5 and 6; signals 4, 7 and 10 go straight
// to those stages; 5, 8, 11 and 12 return to 2. Signal 6 at stage 2 gives 5, and sent again gives
// 2. From stage 3 it also gives 2, because only stage 2 is tested. The rest falls through to the
// common on switch.
static s32 charfx_signalFire(void* effect, s32 type, s32 argument) {
    CharacterFire* f = (CharacterFire*)effect;
    s32 stage;
    switch (type) {
    case 3: stage = f->stage == 2 ? 3 : 2; break;
    case 4: stage = 3; break;
    case 6: stage = f->stage == 2 ? 5 : 2; break;
    case 7: stage = 5; break;
    case 9: stage = f->stage == 2 ? 6 : 2; break;
    case 10: stage = 6; break;
    case 5:
    case 8:
    case 11:
    case 12: stage = 2; break;
    default: return charfx_signalCommon(effect, type, argument);
    }
    charfire_setStage(f, stage);
    return 1;
}

static s32 charfx_signalLight(void* effect, s32 type, s32 argument) {
    LightEffect* e = (LightEffect*)effect;
    if (type == CHARFX_SIGNAL_LIGHT_OFF || type == CHARFX_SIGNAL_LIGHT_ON) {
        // The effect may have no light at the moment; the signal still counts as handled and
        // returns 1.
        if (e->light != nullptr) e->light->off = type == CHARFX_SIGNAL_LIGHT_OFF ? 1 : 0;
        return 1;
    }
    return charfx_signalCommon(effect, type, argument);
}

// Reports success without touching the effect. Kinds 26 and 27 use it through signal entry 7.
static s32 charfx_signalNothing(void*, s32, s32) { return 1; }

// Entries 1 and 2 are the common behaviour as well: the sub-record word they
// also clear belongs to effect objects whose layout is not known here.
const CharfxSignalFn CharfxSignalHandlerTable[8] = {
    charfx_signalCommon, charfx_signalCommon, charfx_signalCommon, charfx_signalCommon,
    charfx_signalFire,   charfx_signalCommon, charfx_signalLight,  charfx_signalNothing,
};

static void charfx_stopObject(void* effect) { object_kill((ObjectHeader*)effect); }
static void charfx_stopFire(void* effect) {
    // The pieces are reached through the fire object, so they are cleared while it still exists.
    charfire_clearPieces((CharacterFire*)effect);
    object_kill((ObjectHeader*)effect);
}
// Kind 24 links a dynamic Light directly, not an object with a header, so it goes back to the
// lighting code and never to object_kill.
static void charfx_stopLight(void* effect) { lighting_removeLight((Light*)effect); }

const CharfxStopFn CharfxStopHandlerTable[3] = {charfx_stopObject, charfx_stopFire, charfx_stopLight};

// Does nothing for a kind outside the table or one whose stop entry is -1, as in row 0; such an
// effect is left as it is.
static void charfx_stopEffect(void* effect, s32 kind) {
    const CharacterEffectKind* k = charfx_kind(kind);
    if (k != nullptr && k->stop >= 0) CharfxStopHandlerTable[k->stop](effect);
}

// ---- Links ----

CharacterEffectLink* charfx_createLink(void* effect, s32 kind, s32 extraBytes) {
    // The link is itself an object, with extraBytes of room behind the record. It belongs to no
    // character's list until charfx_attach puts it there.
    CharacterEffectLink* link = (CharacterEffectLink*)object_create(
        CHARFX_LINK_KIND, CHARFX_LINK_LIST, (u32)(sizeof(CharacterEffectLink) + extraBytes), 1, OBJECT_NO_OWNER, 1);
    if (link == nullptr) return nullptr;
    link->effect = effect;
    link->kind = (s16)kind;
    link->next = nullptr;
    link->previous = nullptr;
    return link;
}

// Takes charge of the effect: it ends up either linked or stopped. A null effect just returns
// null, so start handlers can pass a create call's result straight in. When null comes back for a
// real effect, that effect has been stopped and the caller must not use it again.
CharacterEffectLink* charfx_attach(void* effect, Character* ch, s32 kind) {
    if (effect == nullptr) return nullptr;
    CharacterEffectLink** head = charfx_listOf(ch);
    CharacterEffectLink* link = head != nullptr ? charfx_createLink(effect, kind, 0) : nullptr;
    if (link == nullptr) {
        // No effect survives unlinked.
        const CharacterEffectKind* k = charfx_kind(kind);
        // A kind without a stop handler, such as -1, is ended as a plain object. A Light is kept
        // out of that branch because the cast to an object header would not fit it.
        if (k != nullptr && k->stop >= 0) charfx_stopEffect(effect, kind);
        else if (kind != CHARFX_KIND_LIGHT) object_kill((ObjectHeader*)effect);
        return nullptr;
    }
    link->next = *head;
    // The old front link needs its back pointer set before the head moves on; charfx_removeLink
    // relies on both directions being right.
    if (*head != nullptr) (*head)->previous = link;
    *head = link;
    return link;
}

// Compares the exact kind and ignores groups, so the newest link of that kind is found. On a miss,
// out is set to null; out itself may be null when only the answer matters.
s32 charfx_findKind(CharacterEffectLink* first, s32 kind, CharacterEffectLink** out) {
    for (CharacterEffectLink* l = first; l != nullptr; l = l->next) {
        if (l->kind == kind) {
            if (out != nullptr) *out = l;
            return 1;
        }
    }
    if (out != nullptr) *out = nullptr;
    return 0;
}

// Same contract as charfx_findKind, but matched by the effect's address.
s32 charfx_findEffect(CharacterEffectLink* first, void* effect, CharacterEffectLink** out) {
    for (CharacterEffectLink* l = first; l != nullptr; l = l->next) {
        if (l->effect == effect) {
            if (out != nullptr) *out = l;
            return 1;
        }
    }
    if (out != nullptr) *out = nullptr;
    return 0;
}

// Takes the link out and kills it, but hands back the effect still running, so stopping it is up
// to the caller. The link must not be null. With a character that has no list, the neighbours are
// still joined up and only the head update is skipped.
void* charfx_removeLink(CharacterEffectLink* link, Character* ch) {
    CharacterEffectLink** head = charfx_listOf(ch);
    // The head has to move on while link->next still holds the successor, as both pointers are
    // cleared below.
    if (head != nullptr && *head == link) *head = link->next;
    if (link->previous != nullptr) link->previous->next = link->next;
    if (link->next != nullptr) link->next->previous = link->previous;
    link->next = link->previous = nullptr;
    // Read before the kill, because the link's memory belongs to the object being killed.
    void* effect = link->effect;
    object_kill(&link->head);
    return effect;
}

// Drops each link that names the effect without stopping the effect itself. The successor is saved
// first because charfx_removeLink clears the link's next pointer.
void charfx_removeForEffect(void* effect, Character* ch) {
    CharacterEffectLink** head = charfx_listOf(ch);
    if (head == nullptr) return;
    CharacterEffectLink* l = *head;
    while (l != nullptr) {
        CharacterEffectLink* next = l->next;
        if (l->effect == effect) charfx_removeLink(l, ch);
        l = next;
    }
}

// Stops each linked effect the way its kind asks, then kills the link. It returns 1 even for a
// character without a list, so the result says nothing about whether something was stopped.
s32 charfx_stopAll(Character* ch, s32) {
    CharacterEffectLink** head = charfx_listOf(ch);
    if (head == nullptr) return 1;
    CharacterEffectLink* l = *head;
    while (l != nullptr) {
        // The next link is taken first: a stopped effect's kill hook may
        // remove its own link (and only its own) meanwhile.
        CharacterEffectLink* next = l->next;
        // A record whose header no longer says it is a link is passed over, so its effect and kind
        // fields are not acted on.
        if (l->head.kind == CHARFX_LINK_KIND) {
            charfx_stopEffect(l->effect, l->kind);
            object_kill(&l->head);
        }
        l = next;
    }
    // Character free resets the record afterwards; the list goes with it.
    *head = nullptr;
    return 1;
}

// The group walk: a is in b's group when a is b, or when the walk from a's
// next kind or from a's group kind reaches b. A kind that names itself as its
// next kind (kind 10) ends its walk.
static s32 charfx_inGroup(s32 a, s32 b, s32 depth) {
    if (a == -1) return 0;
    // Tested before the table lookup, so a kind outside the table still matches itself.
    if (a == b) return 1;
    const CharacterEffectKind* k = charfx_kind(a);
    // The self-reference tests below catch only a kind that points at itself; the depth limit ends
    // the recursion if table rows ever form a longer ring.
    if (k == nullptr || depth >= CHARFX_KINDS) return 0;
    if (k->next != a && charfx_inGroup(k->next, b, depth + 1)) return 1;
    return k->group != a && charfx_inGroup(k->group, b, depth + 1);
}

// The relation runs one way. From 7 the walk goes to 8 and from there to 9, so 7 with 9 gives 1,
// while 9 with 7 gives 0 because row 9 leads nowhere.
s32 charfx_isKindInGroup(s32 a, s32 b) { return charfx_inGroup(a, b, 0); }

// Sends a signal to the character's links of this kind and to those its group kind leads to. The
// result comes from the last link signalled, which is the oldest match, and is 0 if none was.
s32 charfx_signalKind(Character* ch, s32 kind, s32 signal, s32 argument) {
    CharacterEffectLink** head = charfx_listOf(ch);
    if (head == nullptr) return 0;
    const CharacterEffectKind* k = charfx_kind(kind);
    s32 result = 0;
    CharacterEffectLink* l = *head;
    while (l != nullptr) {
        // Saved before the handler runs, so the walk does not depend on the link surviving the
        // signal.
        CharacterEffectLink* next = l->next;
        s32 d = l->kind;
        // The walk starts at the group kind, not at the kind itself, so kinds reachable only
        // through the kind's own next entry are not signalled.
        bool match = d == kind || (k != nullptr && k->group != -1 && charfx_isKindInGroup(k->group, d));
        const CharacterEffectKind* dk = charfx_kind(d);
        // A kind-24 link points at a dynamic Light, which has no state word:
        // signals to it are ignored.
        if (match && dk != nullptr && d != CHARFX_KIND_LIGHT)
            result = CharfxSignalHandlerTable[dk->signal](l->effect, signal, argument) != 0;
        l = next;
    }
    return result;
}

// ---- Start handlers ----

static const float kWhite = 1.0f;
enum : s32 {
    CHARFX_GRAB_KIND = 83,     // a grabber of this kind ...
    CHARFX_GRABBED_KIND = 22,  // ... makes a character of this kind bleed from the neck
};

// Makes a white light at an offset from the character. It is not linked here; a caller that wants
// it signalled and stopped with the list passes it to charfx_attach as kind 25.
static LightEffect* charfx_lightOnCharacter(Character* ch, float x, float y, float z) {
    const float offset[3] = {x, y, z};
    return light_attachToCharacter(ch, 0, offset, 0, 0, 200, 255, 255, 255, -1, 0, -1, OBJECT_NO_OWNER, 1);
}

// Builds a glow without a sprite image, starting at the character's current position, and links it
// under the given kind. The size is a half extent, so 20 makes a glow 40 across.
static void charfx_class3Kind11(Character* ch, u32 colour, float size, s32 kind) {
    FxSpriteTemplate t;
    memset(&t, 0, sizeof t);
    t.spriteId = FXSPRITE_NO_SPRITE;
    // The colour is unpacked from the top byte down: 0xff198eff gives 255, 25, 142, 255.
    t.colour[0] = (u8)(colour >> 24);
    t.colour[1] = (u8)(colour >> 16);
    t.colour[2] = (u8)(colour >> 8);
    t.colour[3] = (u8)colour;
    t.halfWidth = t.halfHeight = size;
    t.scale = {kWhite, kWhite, kWhite};
    t.alpha = 255;
    t.brightness = 255;
    t.position = {ch->posX, ch->posY, ch->posZ};
    JointPairSprite block = {{0, 0, 0}, {0, 0, 0}, ch, 0, ch->id, -1, 0};
    u8 data[128];
    memset(data, 0, sizeof data);
    charfx_attach(fxobj_createClass3Kind11(&t, data, &block, 2, 0, 0, 0), ch, kind);
}

// Links two separate effects, the fire under fireLink and a dynamic light as kind 24, because they
// are stopped in different ways. If no light can be added, the fire still burns.
static void charfx_fireWithLight(Character* ch, s32 fireLink, const char* label) {
    charfx_attach(charfire_start(ch, 5, 0, 1, OBJECT_NO_OWNER, 1, label), ch, fireLink);
    // Placed at the character's position at this moment, cut to whole units. No character is
    // passed, so this call alone does not make the light follow.
    Light* light = lighting_addLight((s32)ch->posX, (s32)ch->posY, (s32)ch->posZ, 200, 255, 140, 40, 0, 0, 0);
    if (light != nullptr) charfx_attach(light, ch, CHARFX_KIND_LIGHT);
}

// Creates a state watch with the given number of extra bytes, clears them and links it as kind 19.
// With 0 bytes nothing is written.
static void charfx_watch(Character* ch, s32 bytes, float fifth) {
    StateWatch* w = statewatch_create(ch, 1, bytes);
    if (w == nullptr) return;
    memset(w->extra, 0, (size_t)bytes);
    // The value is the fifth float, at bytes 16 to 19, so it needs at least 20 bytes. Sizes 28 and
    // 32 store it, 8 and 0 do not.
    if (bytes >= 20) memcpy(w->extra + 16, &fifth, sizeof fifth);
    charfx_attach(w, ch, 19);
}

static void charfx_startGlowWithTask(Character* ch) {
    charfx_class3Kind11(ch, 0xff198eff, 20.0f, 6);
    fxtask_createForCharacter(ch, 5, -1, OBJECT_NO_OWNER, 1);
}
static void charfx_startSmallGlowWithTask(Character* ch) {
    charfx_class3Kind11(ch, 0xff198eff, 16.0f, 6);
    fxtask_createForCharacter(ch, 5, -1, OBJECT_NO_OWNER, 1);
}
static void charfx_startGlowWithLight(Character* ch) {
    charfx_class3Kind11(ch, 0xff00e6ff, 20.0f, 7);
    charfx_lightOnCharacter(ch, 0, 0, 150);
}
static void charfx_startFireMinus1WithLight(Character* ch) { charfx_fireWithLight(ch, 13, "Charactereffect -1"); }
static void charfx_startFire1WithLight(Character* ch) { charfx_fireWithLight(ch, 13, "Charactereffect 1"); }
static void charfx_startFire0WithLight(Character* ch) { charfx_fireWithLight(ch, 13, "Charactereffect 0"); }
// Kind 14 is stopped like kind 13, pieces first, but its signals go to the common on switch, so
// they do not change the fire's stage.
static void charfx_startFire2WithLight(Character* ch) { charfx_fireWithLight(ch, 14, "Charactereffect 2"); }
// Uses start value 7 instead of 5 and adds no light. Kind 15's row picks the plain object stop and
// the common signals.
static void charfx_startFire3(Character* ch) {
    charfx_attach(charfire_start(ch, 7, 0, 1, OBJECT_NO_OWNER, 1, "Charactereffect 3"), ch, 15);
}
// Fills handler numbers that the trigger tables name but that have nothing to start here.
static void charfx_startNothing(Character*) {}
static void charfx_startStateWatch32(Character* ch) { charfx_watch(ch, 32, 12.0f); }
static void charfx_startStateWatchAndFollower(Character* ch) {
    charfx_startStateWatch32(ch);
    charfx_attach(fxk48_create(ch, 0.0f, 20), ch, 20);
}
// The two glows are identical; their different link kinds, 9 and 10, let each be found and
// signalled apart.
static void charfx_startTwinGlowsWithLight(Character* ch) {
    charfx_class3Kind11(ch, 0xff00e6ff, 20.0f, 9);
    charfx_class3Kind11(ch, 0xff00e6ff, 20.0f, 10);
    charfx_lightOnCharacter(ch, 0, 0, 0);
}
static void charfx_startAttachedSets(Character* ch) {
    // An assignment, not an OR: bits 13 and 14 are set and all others are cleared.
    ch->partBits = 0x6000;
    character_attachSet(ch, 35, 0, 1.0f);
    character_attachSet(ch, 68, 0, 1.0f);
}
static void charfx_startAttachedSetsOnProgress(Character* ch) {
    // Needs bit 3 of progress byte 17; without a progress block the sets are not attached.
    if (progress_block != nullptr && (progress_block[17] & 0x08)) charfx_startAttachedSets(ch);
}
static void charfx_startOwnedById9(Character* ch) {
    s32 slot = character_slotOfId(9);
    // Stored one higher, so slot 3 is kept as 4, and 0 remains free for no owner.
    ch->ownerSlotPlus1 = (u8)(slot + 1);
    ch->drawFlags |= 0x34;
}
static void charfx_startTether(Character* ch) { charfx_attach(dbobj_startCharacterTether(ch), ch, 21); }
static void charfx_startStateWatch28(Character* ch) { charfx_watch(ch, 28, 0.0f); }
static void charfx_startStateWatch8HidingPart(Character* ch) {
    ch->hiddenParts |= 2;
    charfx_watch(ch, 8, 0.0f);
}
static void charfx_startStateWatch(Character* ch) { charfx_watch(ch, 0, 0.0f); }
static void charfx_startCompanionLinkOnMap20(Character* ch) {
    if (game_currentMap == 20) companionlink_start(ch);
}
// The composite start's preset effect on the character: which preset it
// starts is not known.
void fxpreset_startOnCharacterA(Character*, s32, s32) { port_left_out("fxpreset_startOnCharacterA"); }

// Shared by handlers 22 and 29. Of the two character lights at the end only the second is linked,
// as kind 25, so signals sent through the list reach that one alone. The light between points is
// left out in multiplayer.
static void charfx_startComposite(Character* ch) {
    charspawn_runHook(ch, 1, OBJECT_NO_OWNER, 1);
    charspawn_runHook(ch, 2, OBJECT_NO_OWNER, 1);
    fx_characterHumSound(ch);
    if (!game_multiplayer) light_createBetweenDefault(ch);
    fx_jointEmitterPair(ch);
    fxpreset_startOnCharacterA(ch, OBJECT_NO_OWNER, 1);
    charfx_lightOnCharacter(ch, 0, 112, 151);
    charfx_attach(charfx_lightOnCharacter(ch, 0, 74, -161), ch, 25);
}
static void charfx_startTracker(Character* ch) {
    // The id travels with the pointer, so the tracker has both the slot and the identity of its
    // character.
    const TrackerReference ref = {ch, ch->id, 0, 300};
    charfx_attach(fxk50_create(&ref, 0, OBJECT_NO_OWNER, 1), ch, 22);
}
static void charfx_startLightAndWhiteGlow(Character* ch) {
    charfx_attach(charfx_lightOnCharacter(ch, 0, 90, 0), ch, 25);
    // Kind -1 has no table row, so charfx_signalKind never signals this glow and charfx_stopAll
    // drops its link without stopping it.
    charfx_class3Kind11(ch, 0xffffffff, 20.0f, -1);
}
static void charfx_startTwinLights(Character* ch) { dbobj_charfxTwinLights(ch); }
// A white beam of intensity 200 between two points of a joint, untimed, its
// beam on, no message hook, marking no hits.
static void charfx_whiteBeam(Character* ch, s32 joint, const float* a, const float* b, float scale) {
    LightBeamSettings beam;
    beam.joint = joint;
    // These borrow the caller's local arrays, which exist only until the start handler returns.
    beam.pointA = a, beam.pointB = b;
    beam.scale = scale;
    beam.flags = 0, beam.timer = 0;
    beam.intensity = 200;
    beam.red = beam.green = beam.blue = 255;
    beam.beamOn = 1, beam.messageHook = -1, beam.markHits = 0;
    light_createBeam(ch, beam, OBJECT_NO_OWNER, 1);
}

static void charfx_startLightBetween(Character* ch) {
    // Both points share their first two coordinates, so the beam runs straight along the third
    // axis for 353 - 80 = 273 units.
    const float a[3] = {52, 0, 80}, b[3] = {52, 0, 353};
    charfx_whiteBeam(ch, 5, a, b, 0.023502f);
}
static void charfx_startHidingPart(Character* ch) { ch->hiddenParts |= 2; }
// The falling drops: their update keeps an accumulator after the character.
static void charfx_startFallingDrops(Character* ch) {
    // The drops run as a timed task that starts at 300 and counts down. It is not put in the
    // character's effect list, so list signals and charfx_stopAll do not touch it.
    TimedTask* t = task_create(300, -1, SURFACE_DROPS_UPDATE, -1, TASK_FLAG_COUNTDOWN, SURFACE_DROPS_TASK_KIND,
                               sizeof(DropsData), OBJECT_NO_OWNER, 1);
    if (t == nullptr) return;
    DropsData* d = (DropsData*)t->data;
    // The data behind the task is cleared first so that the accumulator starts at zero; the
    // character and its id are filled in afterwards.
    memset(d, 0, sizeof *d);
    d->character = ch;
    d->id = ch->id;
}
// 0x710 hides the parts of bits 4, 8, 9 and 10 and keeps those already hidden.
static void charfx_startHidingParts710(Character* ch) { ch->hiddenParts |= 0x710; }
static void charfx_startTask41(Character* ch) { charfx41_startTask(ch, OBJECT_NO_OWNER, 1); }
static void charfx_startLightAhead(Character* ch) { charfx_lightOnCharacter(ch, 0, 75, 96); }
// Same fire and link kind as the fires with a light, but without the extra light.
static void charfx_startFrontendImpFire(Character* ch) {
    charfx_attach(charfire_start(ch, 5, 0, 1, OBJECT_NO_OWNER, 1, "Charactereffect frontend fire imp"), ch, 13);
}
static void charfx_startPulseLight(Character* ch) { charfx44_start(ch); }
// This and the next three starts differ only in the task number, 1 to 4; the two glow starts with
// a task use 5.
static void charfx_startFxTask1(Character* ch) { fxtask_createForCharacter(ch, 1, -1, OBJECT_NO_OWNER, 1); }
static void charfx_startFxTask2(Character* ch) { fxtask_createForCharacter(ch, 2, -1, OBJECT_NO_OWNER, 1); }
static void charfx_startFxTask3(Character* ch) { fxtask_createForCharacter(ch, 3, -1, OBJECT_NO_OWNER, 1); }
static void charfx_startFxTask4(Character* ch) { fxtask_createForCharacter(ch, 4, -1, OBJECT_NO_OWNER, 1); }
static void charfx_startSpriteAndTask49(Character* ch) {
    charfx49_startSprite(ch, OBJECT_NO_OWNER, 1);
    charfx49_startTask(ch, OBJECT_NO_OWNER, 1);
}
static void charfx_startSpray(Character* ch) { spray_start(ch); }
static void charfx_startFollowWhileWalking(Character* ch) {
    FollowFxParams params;
    // Cleared first, so each setting not named below is zero.
    memset(&params, 0, sizeof params);
    params.character = ch;
    params.characterId = ch->id;
    params.rate = 0.35f;
    params.slotCount = 20;
    params.timer = 300;
    params.flags = FOLLOWFX_WHILE_WALKING;
    followfx_create(&params, OBJECT_NO_OWNER, 1);
}
static void charfx_startSparks(Character* ch) { charfx_startSparkTask(ch); }
static void charfx_startJointEffect(Character* ch) { charfx53_startJointEffect(ch); }
static void charfx_startSpawnHook0(Character* ch) { charspawn_runHook(ch, 0, OBJECT_NO_OWNER, 1); }

void charfx_burstHandler(Character* ch) { fx_spawnCharacterBurst(ch, -1, OBJECT_NO_OWNER, 1); }

// The roles matter: kind 83 must be the grabber and kind 22 the grabbed. The same pair the other
// way round does nothing.
void charfx_grabHook(Character* grabber, Character* grabbed) {
    if (grabber == nullptr || grabbed == nullptr) return;
    if (grabber->kind == CHARFX_GRAB_KIND && grabbed->kind == CHARFX_GRABBED_KIND)
        blood_startNeckDrip(grabbed, OBJECT_NO_OWNER, 1);
}

// Not in the start table, so the triggers cannot reach it. Only the small light is linked to the
// character here; the beam and the attached set are not.
void charfx_startLightPair(Character* ch) {
    const float a[3] = {0, 66, 50}, b[3] = {0, 66, 274};
    charfx_whiteBeam(ch, 12, a, b, 0.008333f);
    character_attachSet(ch, 60, 0, 1.0f);
    charfx_attach(charfx_lightOnCharacter(ch, 0, 31, 73), ch, 25);
}

// The trigger tables refer to these entries by position, so an entry must not be moved or removed
// without renumbering them. A number in a function's name is not its index: charfx_startTask41
// sits at 42.
const CharfxStartFn CharfxStartHandlerTable[CHARFX_START_HANDLERS] = {
    /*  0 */ nullptr,
    /*  1 */ charfx_startGlowWithTask,
    /*  2 */ charfx_startSmallGlowWithTask,
    /*  3 */ charfx_startGlowWithLight,
    /*  4 */ charfx_startFireMinus1WithLight,
    /*  5 */ charfx_startFire1WithLight,
    /*  6 */ charfx_startFire0WithLight,
    /*  7 */ charfx_startFire2WithLight,
    /*  8 */ charfx_startFire3,
    /*  9 */ charfx_startNothing,
    /* 10 */ charfx_startStateWatchAndFollower,
    /* 11 */ charfx_startNothing,
    /* 12 */ charfx_startTwinGlowsWithLight,
    /* 13 */ charfx_startNothing,
    /* 14 */ charfx_startAttachedSetsOnProgress,
    /* 15 */ charfx_startOwnedById9,
    /* 16 */ charfx_startTether,
    /* 17 */ charfx_startStateWatch28,
    /* 18 */ charfx_startStateWatch8HidingPart,
    /* 19 */ charfx_startStateWatch,
    /* 20 */ charfx_startCompanionLinkOnMap20,
    /* 21 */ charfx_startNothing,
    /* 22 */ charfx_startComposite,
    /* 23 */ charfx_startTracker,
    /* 24 */ charfx_startAttachedSets,
    /* 25 */ charfx_startAttachedSets,
    /* 26 */ charfx_startAttachedSets,
    /* 27 */ charfx_startAttachedSets,
    /* 28 */ charfx_startLightAndWhiteGlow,
    /* 29 */ charfx_startComposite,
    /* 30 */ charfx_startTwinLights,
    /* 31 */ charfx_startAttachedSets,
    /* 32 */ charfx_startAttachedSets,
    /* 33 */ charfx_startAttachedSets,
    /* 34 */ charfx_startNothing,
    /* 35 */ charfx_startNothing,
    /* 36 */ charfx_startLightBetween,
    /* 37 */ charfx_startAttachedSets,
    /* 38 */ charfx_startHidingPart,
    /* 39 */ charfx_startFallingDrops,
    /* 40 */ charfx_startNothing,
    /* 41 */ charfx_startHidingParts710,
    /* 42 */ charfx_startTask41,
    /* 43 */ charfx_startLightAhead,
    /* 44 */ charfx_startFrontendImpFire,
    /* 45 */ charfx_startPulseLight,
    /* 46 */ charfx_startFxTask1,
    /* 47 */ charfx_startFxTask2,
    /* 48 */ charfx_startFxTask3,
    /* 49 */ charfx_burstHandler,
    /* 50 */ charfx_startSpriteAndTask49,
    /* 51 */ charfx_startSpray,
    /* 52 */ charfx_startFollowWhileWalking,
    /* 53 */ charfx_startSparks,
    /* 54 */ charfx_startJointEffect,
    /* 55 */ charfx_startSpawnHook0,
    /* 56 */ charfx_startFxTask4,
    /* 57 */ charfx_startStateWatch32,
};

// Handler 0, a negative number or one past the table quietly starts nothing, so codes from the
// trigger tables can be passed in unchecked.
static void charfx_runStart(s32 handler, Character* ch) {
    if (handler > 0 && handler < CHARFX_START_HANDLERS && CharfxStartHandlerTable[handler] != nullptr)
        CharfxStartHandlerTable[handler](ch);
}

// ---- Triggers ----

struct CharfxKindTrigger {
    u8 kind;
    u8 handler;
};
// Pairs of character kind and start handler; a character of kind 94 runs handler 54. The search
// stops at the first hit, so a second row for the same kind would never be used.
static const CharfxKindTrigger kKindTriggers[] = {
    {0, 10},   {1, 10},   {2, 10},   {3, 10},   {4, 10},   {150, 10}, {8, 17},   {10, 18},  {16, 52},  {46, 52},
    {18, 36},  {37, 55},  {40, 29},  {41, 19},  {42, 19},  {71, 28},  {82, 48},  {83, 20},  {94, 54},  {95, 56},
    {107, 45}, {119, 22}, {123, 30}, {127, 51}, {134, 47}, {137, 49}, {186, 49}, {141, 38}, {146, 43}, {147, 39},
    {148, 42}, {153, 50}, {154, 53}, {159, 41}, {160, 41}, {173, 46},
};

// A map's matches: by id byte, or (kind mode) by the character's kind.
struct CharfxMapMatch {
    // The map this row applies to. Several rows may share a map, and the first that matches wins.
    u8 map;
    // Nonzero compares the values with the character's kind instead of its id; only the row for
    // map 43 does so.
    u8 byKind;
    u8 values[4];  // 0 ends the list (no id or kind 0 is matched here)
    u8 handler;
};
// The rows of kMapMatches are searched only for maps listed here, so a new map needs an entry in
// both tables. Maps 6 and 12 have no rows and raise only the map flag.
static const u8 kTriggerMaps[] = {0, 2, 4, 6, 7, 10, 12, 14, 16, 20, 23, 27, 28, 29, 30, 35, 38, 40, 43, 44, 47, 53};
// On map 2, a character with id 23 hits the row {14, 15, 23, 25} at index 3 and runs handler 8.
// The row for map 20 names handler 0, so it counts as a match but starts nothing.
static const CharfxMapMatch kMapMatches[] = {
    {0, 0, {1}, 34},   {2, 0, {9}, 1},    {2, 0, {7}, 2},       {2, 0, {14, 15, 23, 25}, 8}, {2, 0, {13}, 11},
    {4, 0, {1}, 14},   {7, 0, {16}, 16},  {10, 0, {6}, 3},      {10, 0, {7, 8, 9, 10}, 7},   {10, 0, {11}, 4},
    {10, 0, {12}, 5},  {10, 0, {13}, 6},  {10, 0, {15}, 9},     {14, 0, {8}, 15},            {14, 0, {1}, 31},
    {16, 0, {6}, 12},  {20, 0, {16}, 0},  {23, 0, {1}, 21},     {27, 0, {1}, 24},            {28, 0, {1}, 27},
    {29, 0, {9}, 44},  {30, 0, {1}, 25},  {35, 0, {1}, 33},     {38, 0, {1}, 26},            {40, 0, {1}, 32},
    {43, 1, {156, 157}, 57}, {44, 0, {1}, 35}, {47, 0, {1}, 37}, {53, 0, {1}, 40},
};

// Only looks up; nothing is started. The kind and map searches are independent, so both can hit
// for one character. Each output stays -1 unless its flag is set, which makes the flags the thing
// to test before using an index.
s32 charfx_evalTriggers(Character* ch, s32* mapIndex, s32* mapCode, s32* kindCode) {
    s32 flags = 0;
    *mapIndex = *mapCode = *kindCode = -1;
    for (const CharfxKindTrigger& k : kKindTriggers) {
        if (k.kind == ch->kind) {
            flags |= CHARFX_TRIGGER_KIND;
            *kindCode = k.handler;
            break;
        }
    }
    for (u32 i = 0; i < sizeof kTriggerMaps; i++) {
        if (kTriggerMaps[i] != game_currentMap) continue;
        flags |= CHARFX_TRIGGER_MAP;
        *mapCode = (s32)i;
        for (u32 m = 0; m < sizeof kMapMatches / sizeof kMapMatches[0]; m++) {
            const CharfxMapMatch& r = kMapMatches[m];
            if (r.map != game_currentMap) continue;
            u8 value = r.byKind ? ch->kind : ch->id;
            bool hit = false;
            // Zeros pad the unused places, so they are skipped; otherwise a character with id 0
            // would match the short rows.
            for (u8 v : r.values) hit = hit || (v != 0 && v == value);
            if (hit) {
                flags |= CHARFX_TRIGGER_MATCH;
                *mapIndex = (s32)m;
                break;
            }
        }
        // A map is listed once, so the search ends here whether or not a row matched.
        break;
    }
    return flags;
}

// Starts the effects of a newly spawned character: marker, common handler, then kind and map
// handlers. It returns 1 only if a trigger flag was raised; on 0 the marker and the common handler
// may still have run.
s32 charfx_startForCharacter(Character* ch) {
    CharacterEffectLink** head = charfx_listOf(ch);
    // A list that already holds links means the effects were started, and starting again would
    // double them.
    if (head == nullptr || *head != nullptr) return 0;
    // Old marks are removed before a new one is made. The loop asks again after each kill, so it
    // depends on a killed mark no longer being found.
    for (ObjectHeader* mark = charmark_findForCharacter(ch); mark != nullptr; mark = charmark_findForCharacter(ch))
        object_kill(mark);
    // Only the character in slot 0 gets a marker, and only outside multiplayer.
    if (ch == &characters[0] && !game_multiplayer) charmark_create(ch, OBJECT_NO_OWNER);
    charfx_runStart(CHARFX_COMMON_HANDLER, ch);
    s32 mapIndex, mapCode, kindCode;
    s32 flags = charfx_evalTriggers(ch, &mapIndex, &mapCode, &kindCode);
    if (flags == 0) return 0;
    if (flags & CHARFX_TRIGGER_KIND) charfx_runStart(kindCode, ch);
    // Every map code's own handler is entry 0: nothing runs for flag 2 alone.
    if ((flags & CHARFX_TRIGGER_MATCH) && (flags & CHARFX_TRIGGER_MAP)) charfx_runStart(kMapMatches[mapIndex].handler, ch);
    return 1;
}

// Drops the result, so a caller cannot tell whether a trigger was found.
void charfx_start23(Character* ch, s32) { charfx_startForCharacter(ch); }
void charfx_stop23(Character* ch) { charfx_stopAll(ch); }
// Starts just the puff; neither the trigger tables nor the effect list is used.
void charfx_startByKind(Character* ch, s32 owner) { fx_characterPuffByKind(ch, owner); }
