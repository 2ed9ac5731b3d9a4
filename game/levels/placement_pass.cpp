// The zone passes: the per-character pass that keeps each tracked slot's zone
// bits and runs the actions of the zones that hold the character, the
// per-frame placement pass (attractors, sound and music zones, swarms), the
// liquid pass and the players' view zones.
//
// The per-character pass does not test every placement: it starts from the
// overlap set of the box that held the slot last time (its hint), or from
// every box-indexed placement, keeps only those whose integer box holds the
// position, and adds the always-tested ones (gates and flagged zones).
#include <cstdint>
#include <cstring>

#include "game/characters/character.h"
#include "game/characters/character_spawn.h"
#include "game/characters/character_death.h"
#include "game/characters/character_reflections.h"
#include "game/characters/shadow.h"
#include "game/core/math_convert.h"
#include "game/core/math_trig.h"
#include "game/core/math_vec.h"
#include "game/core/view.h"
#include "game/Effects/fxsprite.h"
#include "game/Effects/ZoneHooks/zonehooks.h"
#include "game/flow/cutscene.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/level_link_state.h"
#include "port.h"
#include "game/frontend/frontend_page.h"
#include "game/frontend/msgbox.h"
#include "game/levels/placement.h"
#include "game/levels/zone_actions.h"
#include "game/core/placement_geometry.h"
#include "game/objects/swarm.h"
#include "game/objects/fxpresets.h"
#include "game/player/action.h"
#include "game/player/player_camera.h"
#include "game/player/player_events.h"
#include "game/player/player_record.h"
#include "game/player/player_state.h"
#include "game/sound/music.h"
#include "game/sound/sound_character.h"
#include "game/sound/sound_effects.h"

// Runs the actions of the zones a character stands in and ages the state those actions leave
// behind. placement_updateForCharacter gathers candidates, confirms each with zone_test (0 means
// inside) and hands it to zone_enterAction, which branches on the placement's kind. Sound,
// music-mix and swarm zones keep their running state in the placement record itself: the character
// pass refreshes it, and placement_updateAll counts it down and stops what no character refreshed.
// The two passes therefore have to alternate frame by frame. The liquid pass and the view zones
// read the same records but keep no state in them.
enum : s32 {
    PNUM_NONE = 255,
    NARROW_START_BEST = 1000,
    PLAYER_EVENT_ZONE = 1,
    ATTRACTOR_SUBKIND = 12,
    SWARM_IDLE_SUBKIND = 9,     // a swarm zone that never keeps its swarm running
    SWARM_START_COUNT = 240,    // frames a started swarm lives without a holder
    SHADOW_ZONE_SLOTS = 8,
    HAZARD_SOUND = 1647,
    HAZARD_PERIOD = 30,
    EDGE_BLOCKED_EXEMPT_MAP = 6,
    EDGE_COOLDOWN = 18,
    SOUND_FLAGS = 8,
    SOUND_FLAGS_LOOSE = 264,  // sub-kind bit 7
    SOUND_VOLUME_STEP = 327,
    MUSIC_MIX_FULL = 100,
    FXSPRITE_MSG_ZONE_HOLDS = 32,  // to the effect sprites: {character, placement}
};

enum : u32 {
    FLAGSB_NO_WATER = 0x4,
    FLAGSB_DRY = 0x2,
    FLAGSB_ZONE9 = 0x8000000,
    FLAGSA_ZONE7 = 0x100000,
    PLAYER_VIEW_ZONE = 0x40000,
};

// Kind 1: the character-state zones by sub-kind.
enum : s32 {
    STATE_ZONE_WET = 0,
    STATE_ZONE_WETTER = 1,
    STATE_ZONE_TOP = 2,
    STATE_ZONE_DRY = 3,
    STATE_ZONE_DEADLY = 4,
    STATE_ZONE_EDGE = 5,
    STATE_ZONE_NO_WATER = 6,
    STATE_ZONE_FLAG_A = 7,
    STATE_ZONE_SHADOW = 8,
    STATE_ZONE_FLAG_B = 9,
};

// Kind 12: the special zones by sub-kind.
enum : s32 {
    SPECIAL_HOOK1 = 1,
    SPECIAL_TINT = 2,
    SPECIAL_HOOK3 = 3,
    SPECIAL_HAZARD = 6,
    SPECIAL_HOOK8 = 8,
    SPECIAL_HOOK9 = 9,
    SPECIAL_HOOK10 = 10,
};

static const float EDGE_MIN_SPEED = 8.0f;
static const float EDGE_HIGH_ABOVE = 250.0f;

// What an action knows of the holder.
struct ZoneHolder {
    Character* ch;
    Player* player;
    s32 pnum;        // player number, 255 none
    s32 index;       // the placement's index
    bool justEntered;
    // The 64-bit word of the slot's earlier zone bits that covers this index. It is 0 for a
    // character without a tracked slot, so zone_hazard then sees an entry on each pass.
    u64 previousWord;
};

static Player* zone_playerOf(const Character* ch) { return (Player*)ch->player; }

// ---- Actions of the zones that hold a character ----

static void zone_edgeAction(const ZoneHolder* h, Placement* p) {
    Character* ch = h->ch;
    CharacterBrain* brain = ch->brain;
    if (brain == nullptr) return;
    if (brain->animRequestBlock != 0 || ch->reactionTimer != 0 || ch->health == 0 || ch->soundCodeB != 0) return;
    if (brain->animRequest != 0 && game_currentMap != EDGE_BLOCKED_EXEMPT_MAP) return;
    if (!(ch->moveSpeedFactor > EDGE_MIN_SPEED)) return;
    u16 rel = (u16)(math_truncToInt(p->yaw * MATH_DEG_TO_HEADING) - brain->jumpHeading);
    u8 flip = 0;
    // A grounded character less than 250 below the zone's top, or above it, is measured from the
    // opposite side. With the top at 1000, a height of 751 flips and 750 does not. Adding 0x8000
    // is half a turn, so a relative heading of 0xC000, refused below as it stands, becomes 0x4000
    // and passes.
    if (ch->posY + EDGE_HIGH_ABOVE > (float)(p->y + p->sizeB) && ch->heightAboveGround == 0.0f) {
        rel = (u16)(rel + 0x8000);
        flip = 1;
    }
    // Accepts 0x2001 to 0x5FFF, a quarter turn centred on 0x4000 with both ends left out.
    if (rel < 0x2001 || rel > 0x5FFF) return;
    brain->edgeFlip = flip;
    brain->edgeStep = 0;
    ch->animRequestCooldown = EDGE_COOLDOWN;
    // Index plus one keeps placement 0 distinct from no request. The top bit tells whether value A
    // is set: placement 4 with value A set stores 0x85.
    brain->animRequestBlock = (u8)((h->index + 1) | (p->valueA != 0 ? 0x80 : 0));
}

// Runs on each pass while the character is inside, not only on entry. Placements are visited in
// index order, so where two zones write the same bit or zoneTopY, the one with the higher index
// has the last word.
static void zone_characterStateAction(const ZoneHolder* h, Placement* p) {
    Character* ch = h->ch;
    switch (p->subKind) {
    case STATE_ZONE_WET: ch->flagsB &= ~FLAGSB_NO_WATER; break;
    case STATE_ZONE_WETTER: ch->flagsB &= ~FLAGSB_DRY; break;
    case STATE_ZONE_TOP: ch->zoneTopY = (s16)(p->y + p->sizeB); break;
    case STATE_ZONE_DRY: ch->flagsB |= FLAGSB_DRY; break;
    case STATE_ZONE_DEADLY: character_killPlayerCharacter(ch); break;
    case STATE_ZONE_EDGE: zone_edgeAction(h, p); break;
    case STATE_ZONE_NO_WATER: ch->flagsB |= FLAGSB_NO_WATER; break;
    case STATE_ZONE_FLAG_A: ch->flagsA |= FLAGSA_ZONE7; break;
    case STATE_ZONE_SHADOW: {
        s32 slot = character_slotOf(ch);
        // Each mask is one byte with a bit per character slot, which is why slots from 8 up are
        // refused. Slot 3 sets 0x08, in the second mask when value A is nonzero.
        if (slot >= 0 && slot < SHADOW_ZONE_SLOTS) shadow_zoneMasks[p->valueA != 0 ? 1 : 0] |= (u8)(1 << slot);
        break;
    }
    case STATE_ZONE_FLAG_B: ch->flagsB |= FLAGSB_ZONE9; break;
    default: break;
    }
}

// Unpacks the sound from the record: value B holds the sound number in its high half and a signed
// value in its low half, so 0x06670190 means sound 1639 with 400. The low seven bits of the
// sub-kind scale the volume in steps of 327, so 50 gives 16350.
void placement_startSound(Placement* p) {
    s32 far = (s32)(p->valueA & 0xFFFF);
    if (placement_shapeOf(p) == PLACEMENT_CYLINDER) far |= 0x8000;
    sound_queue((s32)(p->valueB >> 16), p->x, p->y, p->z, (p->subKind & 0x7F) * SOUND_VOLUME_STEP, far,
                (s16)(p->valueB & 0xFFFF), nullptr, 0, 0, (p->subKind & 0x80) ? SOUND_FLAGS_LOOSE : SOUND_FLAGS, 0);
    // Marks the sound as held, so later refreshes do not queue it again.
    p->valueC = 1;
}

// Value C is the hold state: 0 silent, 1 refreshed since the last frame pass, 2 aged once. Going
// from 2 back to 1 keeps the running sound without a restart; only 0 queues a new one.
void placement_soundRefresh(Placement* p) {
    if (p->valueC != 0)
        p->valueC = 1;
    else
        placement_startSound(p);
}

static void zone_musicMixAction(Placement* p) {
    if (p->valueC != 0) {
        p->valueC = 1;
        return;
    }
    // The second call is made only if the first succeeds, and value C stays 0 until both do, so a
    // refused change is tried again on the next pass. placement_musicZoneFrame sends the same pair
    // with the two volumes swapped once the zone is left.
    if (music_setChannelVolume(p->subKind, MUSIC_MIX_FULL, (s32)p->valueA, 0) &&
        music_setChannelVolume(p->subKind, 0, (s32)p->valueB, 0))
        p->valueC = 1;
}

// Starts a swarm for a player's character, or keeps a running one alive. The low byte of value B
// is its countdown, and a start that returns -1 leaves that byte 0, so the next pass tries again.
static void zone_kind4Enter(Placement* p, s32 pnum) {
    if (pnum == PNUM_NONE) return;
    u32 n = p->valueB & 0xFF;
    if (n != 0 && p->subKind != SWARM_IDLE_SUBKIND) {
        // Lifting 1 to 2 makes the next frame's decrement land on 1 instead of ending the swarm. A
        // holder thus keeps it running after the first 240 frames, while larger counts simply run
        // down.
        if (n == 1) p->valueB = (p->valueB & ~0xFFu) | 2;
        return;
    }
    // Byte 2 of value B raises the start point in steps of 16, so 3 lifts it by 48.
    s32 h = swarm_start(p->x, p->y + 16 * (s32)((p->valueB >> 16) & 0xFF), p->z, (s32)(p->valueA & 0xFF),
                        p->subKind, p->sizeA, pnum, (s16)(p->valueA >> 16), (s32)((p->valueA >> 8) & 0xFF),
                        (s32)(p->valueB >> 24), (s32)p->valueC);
    if (h != -1 && p->subKind != SWARM_IDLE_SUBKIND)
        p->valueB = (p->valueB & 0xFFFF0000u) | ((u32)h << 8) | SWARM_START_COUNT;
}

static void zone_hazard(const ZoneHolder* h) {
    Character* ch = h->ch;
    if (!((h->previousWord >> (h->index & 63)) & 1)) {
        // Starting at the full period makes the first hit land in the entry pass once at least one
        // tick has gone by, because 30 plus 1 already exceeds 30. The counter is a single global,
        // shared by all hazard zones and their holders.
        placement_hazardTick = HAZARD_PERIOD;
        sound_playOnCharacter2(HAZARD_SOUND, ch, 24000, 400, 500);
    }
    placement_hazardTick = (u8)(placement_hazardTick + game_frameTicks);
    if (placement_hazardTick <= HAZARD_PERIOD) return;
    // Steps the value down by bands: 1500 becomes 1200, 1000 becomes 760 and 240 becomes 90.
    if (ch->playerWord > 1440)
        ch->playerWord = 1200;
    else if (ch->playerWord > 240)
        ch->playerWord = (s16)(ch->playerWord - 240);
    else
        ch->playerWord = 90;
    placement_hazardTick = 0;
}

// The effect sprites hear that a character stands in the zone: message 32
// with the character and the placement.
void zoneHook_kind12Sub8(Character* ch, Placement* placement) {
    if (ch == nullptr) return;
    // The pair lives on the stack, so a receiver may use the pointer only during the broadcast.
    struct {
        Character* ch;
        Placement* placement;
    } data = {ch, placement};
    fxsprite_broadcast(&data, FXSPRITE_MSG_ZONE_HOLDS);
}

static void zone_kind12Enter(const ZoneHolder* h, Placement* p) {
    switch (p->subKind) {
    case SPECIAL_HOOK1:
        if (h->pnum != PNUM_NONE) zoneHook_kind12Sub1(h->pnum, 255, 0);
        break;
    case SPECIAL_TINT:
        // The bound keeps the player number inside the tint table. Each value is cut to its low
        // byte.
        if (h->pnum != PNUM_NONE && h->pnum < 4) {
            player_tintTarget[h->pnum][0] = (u8)p->valueA;
            player_tintTarget[h->pnum][1] = (u8)p->valueB;
            player_tintTarget[h->pnum][2] = (u8)p->valueC;
        }
        break;
    case SPECIAL_HOOK3:
        if (h->pnum != PNUM_NONE) zoneHook_kind12Sub3(h->ch, h->pnum, p, (s32)(p->valueA & 0xFF));
        break;
    case SPECIAL_HAZARD: zone_hazard(h); break;
    case SPECIAL_HOOK8: zoneHook_kind12Sub8(h->ch, p); break;
    case SPECIAL_HOOK9: zone_runAction(h->ch, p); break;
    case SPECIAL_HOOK10: zoneHook_kind12Sub10(h->ch, p); break;
    default: break;
    }
}

// The caller records the zone bit even when these guards refuse. A refused entry is therefore not
// retried while the character stays inside; it has to leave and come back.
static void zone_cutsceneAction(const ZoneHolder* h, Placement* p) {
    if (h->pnum == PNUM_NONE || !h->justEntered || frontendPage != 0 || h->ch->health == 0 || cutscene_running)
        return;
    // Sub-kind 0 disables its placement before the cutscene starts; other sub-kinds can start
    // again on a later entry. Value B counts the starts.
    if (p->subKind == 0) p->state = PLACEMENT_DISABLED;
    cutscene_start((s32)game_currentMap, (s32)p->valueA, 0, 0, 0);
    p->valueB += 1;
}

// Called once per pass for each zone that holds the character. Actions that must happen only on
// arrival, such as music and cutscenes, check justEntered themselves; the others have to bear
// being repeated.
static void zone_enterAction(const ZoneHolder* h, Placement* p) {
    Character* ch = h->ch;
    switch (placement_kindOf(p)) {
    case PLACEMENT_KIND_PLAYER:
        // The attractor sub-kind posts no event because placement_updateAll publishes it to all
        // players each frame.
        if (p->subKind != ATTRACTOR_SUBKIND && h->player != nullptr) {
            player_postEvent(h->player, PLAYER_EVENT_ZONE, (u32)(uintptr_t)p);
            h->player->lastZone = (s16)h->index;
        }
        break;
    case PLACEMENT_KIND_CHARACTER_STATE: zone_characterStateAction(h, p); break;
    case PLACEMENT_KIND_SOUND: placement_soundRefresh(p); break;
    case PLACEMENT_KIND_MARKER:
        if (p->subKind == 5) zoneHook_kind3Sub5(ch, p);
        break;
    case PLACEMENT_KIND_SWARM: zone_kind4Enter(p, h->pnum); break;
    case PLACEMENT_KIND_MUSIC_MIX: zone_musicMixAction(p); break;
    case PLACEMENT_KIND_LEVEL_LINK:
        if (!cutscene_running && ch->health != 0) {
            player_enterLevelLink(ch, p->subKind, (s32)p->valueA);
            // The sub-kind is the map linked to. A link to the current map leaves the guard timer
            // and the ground height as they were.
            if ((u32)p->subKind != game_currentMap) {
                ch->guardTimer = 255;
                ch->lastGroundY = ch->posY;
            }
        }
        break;
    case PLACEMENT_KIND_MESSAGE: msgbox_setCharacterMessage(ch, p, 1, (s32)p->valueA); break;
    case PLACEMENT_KIND_SPECIAL: zone_kind12Enter(h, p); break;
    case PLACEMENT_KIND_CUTSCENE: zone_cutsceneAction(h, p); break;
    case PLACEMENT_KIND_MUSIC:
        if (h->pnum != PNUM_NONE && h->justEntered) {
            music_play(p->subKind, (s32)p->valueA, (s32)(p->valueB & 0xFF));
            if (p->subKind != 0) music_setChannelVolume(p->subKind, 0, (s32)(p->valueC & 0xFFFF), 0);
        }
        break;
    case PLACEMENT_KIND_FX_SEND:
        if (p->subKind == 0) sound_defaultFxSend = (u8)p->valueA;
        break;
    default: break;
    }
}

// ---- The per-character pass ----

static bool bounds_holdPoint(const PlacementBounds* b, s16 x, s16 y, s16 z) {
    return b->minX < x && x < b->maxX && b->minY < y && y < b->maxY && b->minZ < z && z < b->maxZ;
}

static void set_and(PlacementSet* s, const PlacementSet* other) {
    for (s32 w = 0; w < PLACEMENT_SET_WORDS; w++) s->words[w] &= other->words[w];
}

// The candidates: the start set narrowed by the boxes that hold the point,
// plus the always-tested placements.
static PlacementSet zone_candidates(s32 slot, s16 x, s16 y, s16 z) {
    bool tracked = slot >= 0 && slot < PLACEMENT_ZONE_SLOTS;
    PlacementSet set = placement_boxIndexed;
    if (tracked && placement_slotHints[slot] != 0) {
        s32 hint = placement_slotHints[slot] - 1;
        // Hints are stored as index plus one, so 0 means none. Clearing it first drops a stale
        // hint if no box holds the character this time.
        placement_slotHints[slot] = 0;
        if (hint < placement_count && hint < PLACEMENT_TRACKED_MAX &&
            bounds_holdPoint(&placement_bounds[hint], x, y, z))
            set = placement_bounds[hint].overlap;
    }
    s32 best = NARROW_START_BEST;
    for (s32 i = 0; i < placement_count && i < PLACEMENT_TRACKED_MAX; i++) {
        if (!placement_setHas(&set, i)) continue;
        const PlacementBounds* b = &placement_bounds[i];
        if (bounds_holdPoint(b, x, y, z)) {
            set_and(&set, &b->overlap);
            // Keeps the holding box with the fewest overlaps, so the next pass starts from the
            // smallest set. If boxes with 5 and 3 overlaps hold the point, the hint names the one
            // with 3.
            if (tracked && b->overlapCount < best) {
                placement_slotHints[slot] = (u16)(i + 1);
                best = b->overlapCount;
            }
        } else {
            set.words[i >> 6] &= ~((u64)1 << (i & 63));
        }
    }
    // Added after the narrowing, because the intersections above would otherwise strip these
    // placements out again.
    for (s32 w = 0; w < PLACEMENT_SET_WORDS; w++) set.words[w] |= placement_alwaysTested.words[w];
    return set;
}

void placement_updateForCharacter(Character* ch) {
    Player* player = zone_playerOf(ch);
    s32 pnum = player != nullptr ? (s32)ch->playerNumber : (s32)PNUM_NONE;
    if (player != nullptr && placement_viewZoneCount > 0) placement_updateViewZones(player);
    s16 x = (s16)math_truncToInt(ch->posX), y = (s16)math_truncToInt(ch->posY), z = (s16)math_truncToInt(ch->posZ);
    if (pnum != PNUM_NONE) msgbox_clearCharacterMessages(pnum);
    character_applyLevelTweaks(ch);
    // Reset before the early return, so a character does not keep an old zone top when there are
    // no placements.
    ch->zoneTopY = -10000;
    if (placement_count == 0 || placement_bounds == nullptr) return;
    s32 slot = character_slotOf(ch);
    bool tracked = slot >= 0 && slot < PLACEMENT_ZONE_SLOTS;
    PlacementSet set = zone_candidates(slot, x, y, z);
    PlacementSet* zones = tracked ? &placement_slotZones[slot] : nullptr;
    u64 previous[PLACEMENT_SET_WORDS] = {0, 0, 0};
    // The old bits are copied before the set is cleared. The loop then sets a bit only for zones
    // that still hold the character, so leaving a zone needs no step of its own.
    if (zones != nullptr) {
        for (s32 w = 0; w < PLACEMENT_SET_WORDS; w++) previous[w] = zones->words[w];
        memset(zones, 0, sizeof(*zones));
    }
    for (s32 i = 0; i < placement_count && i < PLACEMENT_TRACKED_MAX; i++) {
        if (!placement_setHas(&set, i)) continue;
        Placement* p = &placement_records[i];
        if (zone_test(ch, p, 0) != 0) continue;
        ZoneHolder h;
        h.ch = ch;
        h.player = player;
        h.pnum = pnum;
        h.index = i;
        // Placement 70 is bit 6 of word 1.
        h.previousWord = previous[i >> 6];
        // Slots without zone bits count every pass as an entry.
        h.justEntered = !((h.previousWord >> (i & 63)) & 1);
        zone_enterAction(&h, p);
        if (zones != nullptr) zones->words[i >> 6] |= (u64)1 << (i & 63);
    }
}

// Applies level links directly, without the cutscene and health checks of zone_enterAction.
// Characters with an owner are skipped, and the loop covers the whole placement count, not just
// the tracked range.
void placement_applyKind8Zones(Character* ch) {
    if (ch->ownerSlotPlus1 != 0) return;
    for (s32 i = 0; i < placement_count; i++) {
        Placement* p = &placement_records[i];
        if (placement_kindOf(p) != PLACEMENT_KIND_LEVEL_LINK || zone_test(ch, p, 0) != 0) continue;
        player_enterLevelLink(ch, p->subKind, (s32)p->valueA);
    }
}

// ---- The per-frame pass ----

static void placement_publishAttractor(const Placement* p) {
    if (playerRecords == nullptr) return;
    // The stored count is one less than the number of players, hence the inclusive bound. Each
    // call overwrites the same fields, so the last attractor visited in a frame is the one players
    // see.
    for (s32 n = 0; n <= playerCountMinusOne; n++) {
        Player* pl = player_get(n);
        pl->attractorRadius = (float)p->sizeA;
        pl->attractor[0] = (float)p->x;
        pl->attractor[1] = (float)p->y;
        pl->attractor[2] = (float)p->z;
        pl->attractorActive = 1;
        pl->attractorValue = (u8)p->valueA;
    }
}

// Ages the hold state. After the last refresh, one frame turns 1 into 2 and the next stops the
// sound and returns to 0, which gives the character pass a frame in between to renew it.
static void placement_soundZoneFrame(Placement* p) {
    if (p->valueC == 1) {
        p->valueC = 2;
    } else if (p->valueC == 2) {
        sound_stopRequest((s32)(p->valueB >> 16), p->x, p->y, p->z, (s32)(p->valueA & 0xFFFF));
        p->valueC = 0;
    }
    // During a cutscene the first character renews the zone here. Doing it after the ageing turns
    // a fresh 2 back into 1, so the sound keeps playing.
    if (cutscene_running && p->state == PLACEMENT_ENABLED && zone_contains(&characters[0], p, 0) == 0)
        placement_soundRefresh(p);
}

static void placement_swarmZoneFrame(Placement* p) {
    if (p->subKind == SWARM_IDLE_SUBKIND) return;
    u32 n = p->valueB & 0xFF;
    if (n != 0) {
        bool ends;
        // A nonzero state ends the swarm at once, whatever is left of its countdown.
        if (p->state != 0) {
            n = 0;
            ends = true;
        } else {
            n--;
            ends = n == 0;
        }
        p->valueB = (p->valueB & ~0xFFu) | n;
        if (ends) {
            u32 handle = (p->valueB >> 8) & 0xFF;
            // Frees the handle's slot after a range check, then clears handle and count together
            // so that the next holder starts a new swarm.
            if (handle < (u32)SWARM_HANDLES) swarm_handleSlots[handle] = 0;
            p->valueB &= 0xFFFF0000u;
        }
    }
    if (p->subKind == ATTRACTOR_SUBKIND && p->state == PLACEMENT_ENABLED) placement_publishAttractor(p);
}

static void placement_musicZoneFrame(Placement* p) {
    if (placement_shapeOf(p) == PLACEMENT_POINT) {
        // Clearing the state each frame means a point zone never reaches the release step below.
        p->valueC = 0;
        return;
    }
    if (p->valueC == 1) {
        p->valueC = 2;
    } else if (p->valueC == 2) {
        // Value C stays 2 until both calls succeed, so a refused restore is repeated next frame.
        if (music_setChannelVolume(p->subKind, 0, (s32)p->valueA, 0) &&
            music_setChannelVolume(p->subKind, MUSIC_MIX_FULL, (s32)p->valueB, 0))
            p->valueC = 0;
    }
}

void placement_updateAll(u32) {
    for (s32 i = 0; i < placement_count; i++) {
        Placement* p = &placement_records[i];
        switch (placement_kindOf(p)) {
        case PLACEMENT_KIND_PLAYER:
            if (p->subKind == ATTRACTOR_SUBKIND && p->state == PLACEMENT_ENABLED) placement_publishAttractor(p);
            break;
        case PLACEMENT_KIND_SOUND: placement_soundZoneFrame(p); break;
        case PLACEMENT_KIND_SWARM: placement_swarmZoneFrame(p); break;
        case PLACEMENT_KIND_MUSIC_MIX: placement_musicZoneFrame(p); break;
        default: break;
        }
    }
}

// ---- The liquid pass ----

void placement_liquidPass() {
    for (s32 i = 0; i < placement_count; i++) {
        Placement* p = &placement_records[i];
        if (placement_kindOf(p) != PLACEMENT_KIND_LIQUID || p->state == PLACEMENT_DISABLED) continue;
        for (s32 slot = 0; slot < CHARACTER_SLOTS - 1; slot++) {
            Character* ch = &characters[slot];
            if (ch->classId == 0 || ch->kindMode > 1 || zone_test(ch, p, 1) != 0) continue;
            // A nonzero sub-kind adds an entry at the character's own spot on its floor. Sub-kind
            // 0 describes a round patch centred on the placement and needs the distance test
            // below.
            if (p->subKind != 0) {
                character_addSurfaceEntry(1, slot, ch->posX, ch->floorY, ch->posZ, 0.0f, 100.0f, 150.0f, 255);
                continue;
            }
            s32 d = math_approxLength3i(math_truncToInt(ch->posX) - p->x, math_truncToInt(ch->posY) - p->y,
                                        math_truncToInt(ch->posZ) - p->z);
            if (d >= p->sizeA) continue;
            float a = (float)p->sizeA, fifth = 0.2f * a;
            // The inner radius leaves a rim of a fifth of the radius, at most 100 wide: radius 300
            // gives 240, radius 1000 gives 900.
            character_addSurfaceEntry(2, slot, p->x, p->y, p->z, p->yaw, a - (fifth < 100.0f ? fifth : 100.0f), a,
                                      255);
        }
    }
}

// The single-player placement step of the world update.
void placement_updateMarkers() { placement_liquidPass(); }

// ---- View zones ----

void placement_updateViewZones(Player* player) {
    player->waterLevel = -10000.0f;
    player->stateFlags &= ~PLAYER_VIEW_ZONE;
    ZoneBlock b = zone_viewBlock(player);
    for (s32 k = 0; k < placement_viewZoneCount; k++) {
        Placement* p = placement_viewZones[k];
        if (p->state == PLACEMENT_DISABLED || placement_kindOf(p) != PLACEMENT_KIND_CHARACTER_STATE) continue;
        if (zone_containsBlock(&b, p, 0) != 0) continue;
        switch (p->subKind) {
        case 2: player->waterLevel = (float)(p->y + p->sizeB); break;
        case 6: player->stateFlags &= ~PLAYER_VIEW_ZONE; break;
        case 0: player->stateFlags |= PLAYER_VIEW_ZONE; break;
        default: break;
        }
    }
}
