// Per-level camera tuning, chosen by two bytes of the level descriptor: a setting run once when the player is set
// up (the first mode, profile and options) and a rule run every frame (zones, characters and progress bits switch
// modes, distances and options as the player moves through the level).

#include "game/particles/pad_state.h"
#include "game/player/player_level_settings.h"

#include <cmath>
#include <cstring>

#include "game/characters/character.h"
#include "game/characters/character_find.h"
#include "game/Effects/CutsceneFx/cutscenefx.h"
#include "game/Effects/Surface/surface.h"
#include "game/Effects/OwnerCamera/owner_camera.h"
#include "game/Effects/PropVent/propvent.h"
#include "game/Effects/TwinBarrel/twinbarrel.h"
#include "game/Effects/LevelRules/effect_level_rules.h"
#include "game/core/math_interp.h"
#include "game/flow/lifecycle.h"
#include "game/flow/message.h"
#include "game/flow/tasklist.h"
#include "game/levels/level_callbacks.h"
#include "game/levels/level_state.h"
#include "game/core/math_vec.h"
#include "game/core/prop.h"
#include "gfx/gfx_dl.h"
#include "game/levels/prop_kinds.h"
#include "game/levels/prop_hooks.h"
#include "game/levels/level_env.h"
#include "game/objects/laserfx.h"
#include "game/objects/frame_blocks.h"
#include "game/objects/occlusion.h"
#include "game/objects/blobshadow.h"
#include "game/objects/fxpresets.h"
#include "game/Effects/Gunfire/spritefx_callbacks.h"
#include "game/levels/player_stats.h"
#include "game/player/player_events.h"
#include "game/player/player_modes.h"
#include "game/player/player_aim.h"
#include "game/player/player_camera.h"
#include "game/player/player_follow.h"
#include "game/player/player_record.h"
#include "port_ram.h"

// Turns two level descriptor bytes into calls through two function tables, one of settings and one
// of rules. A rule asks the message system about zones, characters and progress bits and writes
// the answers into the Player record: flag bits, distance, height and pitch target. Temporary
// cameras are pushed on numbered state slots: work done inside a successful push sets the state
// up, lines after it are written again on each run, and a successful pop guards the way back.
// Values that must outlive a frame sit in `rules` and levelRuleState, which are shared by the
// players, and player_resetLevelRules has to give them their start values before rules 7 and 35
// read them.
GAME_BSS2 u32 levelRuleState;

namespace {

// A number here has a meaning only together with its target: 6 is a question when sent about a
// zone and a command when sent to a player.
enum : s32 {
    ASK_INSIDE = 6,            // question about a zone: is the entity inside
    ASK_INSIDE_ANY = 172,      // question about a character: is it inside any of the zones
    ASK_RECORD_OF_ID = 183,    // the character system: the spawn record of an id, -1 none
    ASK_ENCOUNTER = 188,       // an encounter query of the character
    ASK_OWNER = 187,           // the spawn index of the character's owner, -1 none
    ASK_PROGRESS = 26,         // question to system 5: is the progress bit set
    CMD_CHARACTER_STATE = 59,  // command to a character: its state value
    CMD_PLAYER_FLAGS = 6,      // command to a player: set or clear flag bits
    CMD_PLAYER_VALUE = 16,
    CMD_PROP_FADE = 18,
    ABOUT_PLAYER_0 = MSG_TARGET_PLAYER,
    ABOUT_CHARACTER = MSG_TARGET_CHARACTER,
    ZONE = MSG_TARGET_ZONE,
    PROP = 0x3000,
    SLOT_RULE = 0,
    // Rule 7 can hold SLOT_RULE and SLOT_RULE_B at the same time, so their numbers must stay
    // different.
    SLOT_RULE_B = 3,
    SLOT_COMMAND = 2,
    SLOT_RULE_OWNER = 8,
    MAP_RIDE = 50,
    STATE_RIDE_LEAVE = 59,  // behaviourState that keeps the ride camera while not riding
};

// Two words share this list: the FLAG_ bits belong to cameraFlags[0], the STATE_ bits to
// stateFlags. The same value can occur in both, as 0x80 does, so a bit must go to the word it was
// defined for.
enum : u32 {
    FLAG_C_TURNS = 0x2,
    FLAG_CYCLE = 0x4,
    FLAG_SNAP = 0x8,
    STATE_FOLLOW_OTHER = 0x10,  // stateFlags: the camera follows another character
    STATE_RIDE = 0x80,
    STATE_STAT_9 = 0x800,
    STATE_ENCOUNTER = 0x100,
};

// --- questions ---

bool playerIn(s32 zone) { return msg_ask(1, zone, ASK_INSIDE, ABOUT_PLAYER_0) != 0; }
// Asks about the player whose record is passed in, while playerIn asks about player 0 whichever
// player the rule runs for.
bool thisPlayerIn(const Player* p, s32 zone) { return msg_ask(1, zone, ASK_INSIDE, ABOUT_PLAYER_0 + p->playerNumber) != 0; }
bool characterIn(s32 zone) { return msg_ask(1, zone, ASK_INSIDE, ABOUT_CHARACTER) != 0; }

// Whether the character is in any of `count` consecutive zones from `first`
// (at most five: the question's extras).
bool characterInRange(s32 first, s32 count) {
    // All five ids are worked out, but only the first `count` are sent: first 0x401B with count 3
    // asks about 0x401B, 0x401C and 0x401D.
    s32 z[5] = {first, first + 1, first + 2, first + 3, first + 4};
    // The first argument of msg_ask counts the extras behind it, so each length needs its own
    // call. A count outside 1 to 4 takes the default and asks about five zones.
    switch (count) {
    case 1: return msg_ask(1, ABOUT_CHARACTER, ASK_INSIDE_ANY, z[0]) != 0;
    case 2: return msg_ask(2, ABOUT_CHARACTER, ASK_INSIDE_ANY, z[0], z[1]) != 0;
    case 3: return msg_ask(3, ABOUT_CHARACTER, ASK_INSIDE_ANY, z[0], z[1], z[2]) != 0;
    case 4: return msg_ask(4, ABOUT_CHARACTER, ASK_INSIDE_ANY, z[0], z[1], z[2], z[3]) != 0;
    default: return msg_ask(5, ABOUT_CHARACTER, ASK_INSIDE_ANY, z[0], z[1], z[2], z[3], z[4]) != 0;
    }
}

// An encounter with the character of spawn record id `id`, as the character
// system answers it: the record's index (183), whether the encounter is on
// (188) and the spawn index of the character that owns it (187, -1 none).
struct Encounter {
    bool on;
    // A character slot, already converted from the spawn index that question 187 answers with.
    s32 ownerSlot;  // -1 none
};

// An id without a spawn record gives "off, no owner", so callers take their ordinary branch. The
// two results are independent: an encounter can be on while ownerSlot is still -1.
Encounter encounter(s32 id) {
    Encounter e = {false, -1};
    s32 record = msg_ask(1, ABOUT_CHARACTER, ASK_RECORD_OF_ID, id);
    if (record < 0) return e;
    s32 target = ABOUT_CHARACTER + record;
    e.on = msg_ask(0, target, ASK_ENCOUNTER) != 0;
    s32 owner = msg_ask(0, target, ASK_OWNER);
    if (owner >= 0) e.ownerSlot = character_slotOfSpawnIndex(owner);
    return e;
}

// Sets or clears all of `bits` together and leaves the rest alone: with bits 0x1010, the word
// 0x0004 becomes 0x1014 when on and 0x0004 again when off.
inline void setFlag(u32* word, u32 bits, bool on) { *word = on ? (*word | bits) : (*word & ~bits); }
inline u32& flags(Player* p) { return p->cameraFlags[0]; }
inline void setHeight(Player* p, float h) { p->height = p->heightLimit = h; }
inline bool pushBehind(Player* p, s32 slot, u32 option) {
    return player_pushState(p, CAMERA_BEHIND, 0, option, slot) != 0;
}

// Without an owner the camera stays on the character it already follows.
void followOwner(Player* p, const Encounter& e) {
    if (e.ownerSlot >= 0) player_setCharacter(p, e.ownerSlot);
}

// --- the shared switches of the rules ---

struct RuleSwitches {
    u8 encounterFlag;    // rule 4: the encounter camera is on
    u8 flags[2];
    // Keeps the last view zone rule 7 matched, so the view holds while the character walks between
    // zones.
    s32 zoneCode;        // 999 = none
    float fade[4];       // rule 35: one per prop, 255 = opaque
    // The springs' speeds, kept between frames because each step continues from the last one.
    float fadeSpeed[4];
};
GAME_BSS2 RuleSwitches rules;

// --- settings ---

void profileApply(Player* p, s16 profile, s16 allowed) {
    // The profile number is stored before it is applied. A caller that wants its own distance or
    // height writes them after this call, as setting 24 and rule 7 do.
    p->profile[0] = profile;
    // A negative `allowed` keeps the present set. In each pair passed in this file, bit number
    // `profile` is set in `allowed`: 3 with 8, 2 with 5, 1 with 3.
    if (allowed >= 0) p->allowedProfiles[0] = allowed;
    player_applyCameraProfile(p);
}

void setting_none(Player*, s32, const void*) {}

void setting1(Player* p, s32, const void*) {
    p->profile[0] = 1;
    p->allowedProfiles[0] = 3;
    p->distance = 290.0f;
    setHeight(p, 230.0f);
    flags(p) |= 0x4000;
}

void setting4(Player* p, s32, const void*) {
    flags(p) &= ~FLAG_CYCLE;
    profileApply(p, 3, 8);
}

// The placements switched off on the level of setting 7.
void setting7(Player*, s32, const void*) {
    static const s32 zones[] = {0x4014, 0x400C, 0x400D, 0x400E};
    for (s32 z : zones) msg_command(0, z, 0);
}

void setting8(Player* p, s32, const void*) {
    // The mask is written directly here, not through a push, so player_refreshModeNumber has to
    // follow to bring the mode number in line with it.
    p->modeMask[0] = CAMERA_BEHIND;
    player_refreshModeNumber(p);
    flags(p) = (flags(p) & ~FLAG_CYCLE) | 0x300000;
    profileApply(p, 1, 3);
    p->modeOption[0] = 0;
}

void setting9(Player* p, s32, const void*) {
    flags(p) = (flags(p) & ~FLAG_CYCLE) | 0x100000;
    profileApply(p, 2, 5);
}

void setting10(Player* p, s32, const void*) {
    flags(p) |= 0x1300000;
    p->modeMask[0] = CAMERA_BEHIND;
    player_refreshModeNumber(p);
    p->profile[0] = 1;
    p->allowedProfiles[0] = 2;
    // Marks a first frame, on which the camera springs jump to their goals instead of gliding
    // there from the old view.
    p->firstFrames = 1;
    p->modeOption[0] = 0;
    p->stateFlags |= STATE_FOLLOW_OTHER;
    p->distance = 370.0f;
    setHeight(p, 117.0f);
    // Value and target are set together, so the pitch starts at rest; writing the target alone
    // would leave a difference to be closed.
    p->aimPitchValue = p->aimPitchValueTarget = 0.0f;
}

void setting13(Player* p, s32, const void*) {
    profileApply(p, 2, 5);
    p->modeOption[0] = 0;
    flags(p) |= 0x4000;
}

void setting15(Player* p, s32, const void*) {
    pushBehind(p, SLOT_RULE_B, p->modeOption[0]);
    p->aimPhase = 0;
    flags(p) = (flags(p) & ~FLAG_CYCLE) | 0x1000000;
    p->distance = 800.0f;
    setHeight(p, 500.0f);
}

void setting16(Player* p, s32, const void*) {
    // Other maps that use this row keep the profile they had.
    if (game_currentMap == MAP_RIDE) profileApply(p, 2, 4);
}

void setting17(Player* p, s32, const void*) {
    profileApply(p, 2, -1);
    p->firstFrames = 1;
}

// Settings 18, 19 and 20 differ only in the starting profile, 1, 2 or 3; the allowed set is 15 in
// all of them.
void setting18(Player* p, s32, const void*) { profileApply(p, 1, 15), p->modeOption[0] = 1; }
void setting19(Player* p, s32, const void*) { profileApply(p, 2, 15), p->modeOption[0] = 1; }
void setting20(Player* p, s32, const void*) { profileApply(p, 3, 15), p->modeOption[0] = 1; }
void setting21(Player* p, s32, const void*) { profileApply(p, 2, -1), flags(p) |= 0x4000; }
void setting25(Player* p, s32, const void*) { profileApply(p, 2, 5); }
void setting26(Player* p, s32, const void*) { profileApply(p, 2, 5), flags(p) |= 0x4000; }

// Three cases: riding holds the ride camera, not riding in state 59 keeps the slot with a wider
// and higher view, and any other state gives the slot back.
void setting24(Player* p, s32, const void*) {
    if (player_characterRides(p)) {
        if (player_pushState(p, CAMERA_BEHIND, 0, 0, SLOT_RULE)) {
            flags(p) = (flags(p) & ~FLAG_CYCLE) | 0x100000;
            profileApply(p, 1, 3);
        }
        // Written after profileApply, so these numbers replace the ones of profile 1, and outside
        // the push test, so they are renewed on each run while riding.
        setHeight(p, 143.0f);
        p->distance = 150.0f;
        p->aimPitchValueTarget = -38.0f;
    } else if (p->behaviourState != STATE_RIDE_LEAVE) {
        player_popState(p, SLOT_RULE);
    } else if (player_pushState(p, CAMERA_BEHIND, 0, 0, SLOT_RULE)) {
        setHeight(p, 155.0f);
        flags(p) = (flags(p) & ~FLAG_CYCLE) | 0x100000;
        p->distance = 178.0f;
        p->aimPitchValue = p->aimPitchValueTarget = 30.0f;
    }
}

// --- rules ---

void rule_none(Player*, s32, u32*) {}

void rule1(Player* p, s32, u32*) {
    if (characterInRange(0x401B, 3)) msg_command(1, ABOUT_CHARACTER, CMD_CHARACTER_STATE, 2);
    characterIn(0x4006);  // asked; the answer is not used
    flags(p) |= 0x400000;
    setFlag(&flags(p), 0x1000000, characterIn(0x4030));
}

void rule3(Player* p, s32, u32*) {
    setFlag(&flags(p), 0x1000000, characterIn(0x403F));
    // The order decides: zone 0x4019 wins with 160, then 0x4044 forces 0 even inside the range
    // 0x401B to 0x401E. Standing in 0x401C alone gives -150, in 0x401C and 0x4044 gives 0.
    s32 value = characterIn(0x4019)                                   ? 160
                : characterIn(0x4044) || !characterInRange(0x401B, 4) ? 0
                                                                      : -150;
    msg_command(1, ABOUT_PLAYER_0, CMD_PLAYER_VALUE, value);
}

void rule4(Player* p, s32, u32*) {
    Encounter e = encounter(6);
    if (e.on) {
        for (s32 z = 0x405D; z <= 0x4061; z++) msg_command(0, z, 1);
        // Aiming and a running camera command keep their own view; the zone switches above are
        // sent regardless.
        if (p->modeMask[0] != CAMERA_AIM && !p->commandActive) {
            if (player_pushState(p, CAMERA_BEHIND, 0, 0, SLOT_RULE_B)) {
                flags(p) = (flags(p) & ~FLAG_C_TURNS) | 0x1100004;
                p->followFactor = 0.0f;
                followOwner(p, e);
                p->stateFlags |= STATE_FOLLOW_OTHER;
            }
            p->distance = 550.0f;
            setHeight(p, 320.0f);
            p->modeOption[0] = 0;
            p->aimPitchValueTarget = 180.0f;
            rules.encounterFlag = 1;
            // 0x405C is switched opposite to the row 0x405D to 0x4061: it gets command 0 while the
            // row gets 1, and the reverse once the encounter is off.
            msg_command(1, 0x405C, 0, (s32)rules.encounterFlag);
        }
        return;
    }
    // The return to the player's own character depends on the pop, so frames that had no encounter
    // camera do not touch whom the camera follows.
    if (player_popState(p, SLOT_RULE_B)) {
        p->aimPitchValueTarget = 0.0f;
        player_setCharacter(p, p->playerNumber);
        p->stateFlags &= ~STATE_FOLLOW_OTHER;
        rules.encounterFlag = 0;
        p->followFactor = 0.0f;
    }
    msg_command(0, 0x405C, 1);
    for (s32 z = 0x405D; z <= 0x4061; z++) msg_command(0, z, 0);
    setFlag(&flags(p), 0x80, playerIn(0x4040));
}

void rule5(Player* p, s32, u32*) { setFlag(&flags(p), 0x1000, characterIn(0x4047)); }

bool progressBit(s32 bit) { return msg_ask(0, bit, ASK_PROGRESS) != 0; }

// Rule 7: after progress bit 0x503C the character's zone picks the level's
// view; before it a wide follow camera; and the encounter with spawn record
// 10 follows its owner.
void rule7(Player* p, s32, u32*) {
    // Runs parallel to the zones 0x4024 to 0x4027: standing in 0x4025 picks 0x9009. The first
    // match wins, so both lists must keep the same order.
    static const s32 viewZones[4] = {0x9003, 0x9009, 0x900A, 0x900B};
    s32 bit = progressBit(0x503C);
    if (bit) {
        msg_command(1, ZONE, 0, bit);
        // Takes down the wide camera that the other branch pushed before the progress bit was set;
        // profile 2 is chosen only when there was such a state to pop.
        if (p->modeMask[0] == CAMERA_FOLLOW && player_popState(p, SLOT_RULE)) p->profile[0] = 2;
        for (s32 i = 0; i < 4; i++) {
            if (characterIn(0x4024 + i)) {
                rules.zoneCode = viewZones[i];
                break;
            }
        }
        // Until one of the four zones has been entered there is no view to send. This return also
        // leaves out the encounter part at the end of the rule.
        if (rules.zoneCode == 999) return;
        msg_command(1, ZONE, 4, rules.zoneCode & MSG_ENTITY_MASK);
        if (characterInRange(0x400C, 3) || characterIn(0x4014))
            msg_command(1, ABOUT_CHARACTER, CMD_CHARACTER_STATE, 2);
        bool home = characterIn(0x4000);
        msg_command(2, ABOUT_PLAYER_0, CMD_PLAYER_FLAGS, (s32)home, 0x80000);
        msg_command(1, ABOUT_PLAYER_0, CMD_PLAYER_VALUE, home ? 85 : 0);
    } else {
        // Pushes the mode already in use, so the slot changes the framing and flags and not the
        // kind of camera.
        if (player_pushState(p, p->modeMask[0], 0, 0, SLOT_RULE)) {
            flags(p) = (flags(p) & ~FLAG_CYCLE) | 0x20000;
            profileApply(p, 3, -1);
            p->firstFrames = 1;
        }
        p->distance = 650.0f;
        setHeight(p, 450.0f);
    }
    // Uses the second slot, so the encounter camera can lie on top of the wide one and be popped
    // without disturbing it.
    Encounter second = encounter(10);
    if (second.on) {
        p->stateFlags |= STATE_ENCOUNTER;
        if (player_pushState(p, p->modeMask[0], 0, p->modeOption[0], SLOT_RULE_B)) {
            flags(p) |= 0x100002;
            p->followFactor = 0.0f;
            followOwner(p, second);
            p->modeOption[0] = 0;
        }
        p->distance = 650.0f;
        p->height = 450.0f;
        // Holding C-down leaves the pitch target alone; a record without input counts as not
        // holding it.
        if (p->input == nullptr || !(*p->input & PAD_BUTTON_C_DOWN)) p->aimPitchValueTarget = 135.0f;
    } else {
        p->stateFlags &= ~STATE_ENCOUNTER;
        if (player_popState(p, SLOT_RULE_B)) {
            player_setCharacter(p, p->playerNumber);
            p->followFactor = 0.0f;
            p->aimPitchValueTarget = 0.0f;
        }
    }
}

void rule9(Player* p, s32, u32*) {
    flags(p) = (flags(p) & ~0x5010u) | FLAG_CYCLE;
    if (p->character != nullptr && p->character->liquidState != 0) {
        // 750 is also the mark that this rule widened the view: the branch below compares with
        // exactly this number to know that profile 3 must be restored. Change both together.
        p->distance = 750.0f;
        // Works on the word the first line has already changed: 0x5010 became 0x0004 there and
        // becomes 0x1010 here, so in liquid the cycle bit ends up off.
        flags(p) = (flags(p) & ~0x5014u) | 0x1010;
    } else if (p->distance == 750.0f) {
        profileApply(p, 3, -1);
    }
}

void rule10(Player* p, s32, u32*) {
    flags(p) |= 0x80004000;
    setFlag(&flags(p), 0x400000, characterInRange(0x4002, 3));
}

void rule11(Player* p, s32, u32*) {
    // A running distance command owns the distance, so the whole rule steps aside until it ends.
    if (p->commandActive && p->commandKind == COMMAND_DISTANCE) return;
    setHeight(p, 117.0f);
    p->distance = 370.0f;
    p->aimPitchValueTarget = 77.0f;
    const Character* ch = p->character;
    if (ch == nullptr || ch->speed >= 50.0f || p->collided) return;
    float dx = p->eye[0] - p->target[0], dy = p->eye[1] - p->target[1], dz = p->eye[2] - p->target[2];
    // The limit is 1.5 * 370 = 555: with a slow character and no collision, an eye 600 away is put
    // back in step with the character, one 500 away is left to follow by itself.
    if (sqrtf(dx * dx + dy * dy + dz * dz) > 1.5f * p->distance) player_syncFromCharacter((u8*)p, p->character);
}

void rule13(Player* p, s32, u32*) {
    flags(p) |= 0x10;
    if (p->profile[0] == 3) profileApply(p, 2, 5);
}

void rule15(Player* p, s32 map, u32*) {
    // Applies on every map with this rule; the tests below give each map its own zones and bits.
    setFlag(&flags(p), 0x1000000, p->character != nullptr && p->character->liquidState == 1);
    if (map == 52) setFlag(&flags(p), 0x200, thisPlayerIn(p, 0x406D));
    if (map == 48) setFlag(&flags(p), 0x200, thisPlayerIn(p, 0x403C) || thisPlayerIn(p, 0x403D));
    if (map == 45) {
        bool any = thisPlayerIn(p, 0x4053) || thisPlayerIn(p, 0x4054) || thisPlayerIn(p, 0x4056) ||
                   thisPlayerIn(p, 0x4057);
        setFlag(&flags(p), 0x20000000, any);
        setFlag(&flags(p), 0x80000000, playerIn(0x4058) || playerIn(0x4059));
    }
}

void rule18(Player* p, s32, u32*) {
    Encounter e = encounter(6);
    if (!e.on) {
        if (player_popState(p, SLOT_RULE_B)) {
            player_setCharacter(p, 0);
            p->followFactor = 0.0f;
        }
        msg_command(0, 0x400E, 0);
        return;
    }
    msg_command(0, 0x400E, 1);
    // Runs on each encounter frame, so another mode does not last while the encounter is on, and
    // the push below starts from the reset modes.
    if (p->modeMask[0] != CAMERA_BEHIND) player_resetModes(p);
    if (pushBehind(p, SLOT_RULE_B, p->modeOption[0])) {
        followOwner(p, e);
        p->aimPhase = 0;
        flags(p) = (flags(p) & ~FLAG_CYCLE) | 0x1000000 | 0x200;
        p->followFactor = 0.0f;
    }
    p->distance = 778.0f;
    setHeight(p, 575.0f);
    p->aimPitchValueTarget = 0.0f;
    player_updateRelativeYaw(p);
}

void rule19(Player* p, s32, u32*) {
    p->distance = 800.0f;
    setHeight(p, 500.0f);
}

void rule20(Player* p, s32 map, u32*) {
    // The fixed-point mode takes the other branch even while riding, which pops the ride state and
    // clears its field-of-view targets.
    if (p->modeMask[0] != CAMERA_FIXED_POINT && (p->stateFlags & STATE_RIDE)) {
        float speed = p->character != nullptr ? p->character->speed : 0.0f;
        float t = speed / 170.0f;
        // The clamp keeps the framing within its end values when the speed is above 170 or
        // negative.
        t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
        if (pushBehind(p, SLOT_RULE_B, p->modeOption[0])) {
            flags(p) = (flags(p) & ~0x6u) | 0x1300000 | 0x80;
            p->profile[0] = 1;
            p->allowedProfiles[0] = 2;
        }
        // Faster means closer, higher and wider: at speed 85, t is 0.5 and gives distance 183,
        // height 92 and field-of-view target 22.3; from 170 on it is 86, 109 and 34.6.
        p->distance = 280.0f - 194.0f * t;
        setHeight(p, 75.0f + 34.0f * t);
        bool inside = map == MAP_RIDE ? characterIn(0x4027) || characterInRange(0x4035, 3) : characterInRange(0x400A, 5);
        setFlag(&flags(p), 0x10000000, inside);
        p->fovTargetH = p->fovTargetV = 10.0f + 24.6f * t;
    } else if (player_popState(p, SLOT_RULE_B)) {
        p->fovTargetH = p->fovTargetV = 0.0f;
        p->aimPitchValueTarget = 0.0f;
    }
    // Stands outside the ride test, so the bit follows the zone on foot as well.
    if (map == MAP_RIDE) setFlag(&flags(p), 0x1000, playerIn(0x4039));
}

void rule25(Player* p, s32, u32*) {
    if (player_getStat(p->playerNumber, STAT_GET_STATE_A) == 9) {
        // Gives up the command slot first, so that a command's state does not remain beside the
        // camera pushed next.
        player_popState(p, SLOT_COMMAND);
        if (pushBehind(p, SLOT_RULE_B, p->modeOption[0])) {
            p->aimPhase = 0;
            flags(p) = (flags(p) & ~FLAG_CYCLE) | 0x1300000;
            player_updateRelativeYaw(p);
        }
        p->stateFlags |= STATE_STAT_9;
        setHeight(p, 150.0f);
        p->distance = 340.0f;
        p->aimPitchValueTarget = -6.0f;
    } else {
        p->stateFlags &= ~STATE_STAT_9;
    }
    setFlag(&flags(p), 0x10000, playerIn(0x401A) || playerIn(0x401B));
}

void rule28(Player* p, s32, u32*) {
    bool inside = characterIn(0x4025);
    p->aimPitchValueTarget = inside ? 85.0f : 0.0f;
    // The two bits trade places: inside the zone 0x80 is on and FLAG_SNAP off, outside the
    // reverse, so exactly one of them is set after each run.
    flags(p) = inside ? (flags(p) & ~FLAG_SNAP) | 0x80 : (flags(p) & ~0x80u) | FLAG_SNAP;
}

void rule30(Player* p, s32, u32*) { level_rulePanelLights(p); }

void rule32(Player* p, s32, u32*) {
    flags(p) &= ~FLAG_SNAP;
    setFlag(&flags(p), 0x1010, characterIn(0x4023));
}

void rule33(Player* p, s32, u32*) { setFlag(&flags(p), 0x20, characterIn(0x403E)); }
void rule34(Player* p, s32, u32*) { setFlag(&flags(p), 0x80000000, playerIn(0x401C)); }

// Four props fade while player 0 stands in the zone before each.
void rule35(Player* p, s32, u32*) {
    flags(p) |= 0x10;
    bool any = false;
    for (s32 i = 0; i < 4; i++) {
        float target = 255.0f;
        if (playerIn(0x4039 + i)) {
            target = 192.0f;
            flags(p) |= 0x80021010;
            any = true;
        }
        // Each prop has its own spring, so one can still be returning to 255 while the next is
        // already moving towards 192.
        math_springStep(&rules.fade[i], &rules.fadeSpeed[i], target, 4.0f, 6.0f, p->frameTime);
        msg_command(1, PROP + 0xE4 + i, CMD_PROP_FADE, (s32)rules.fade[i] & 0xFF);
    }
    // The mask leaves out 0x10, which the first line of the rule keeps on in both cases.
    if (!any) flags(p) &= ~0x80021000u;
    // Comes last and so decides the top bit whatever the loop wrote: it is on whenever the
    // character is outside 0x403D.
    setFlag(&flags(p), 0x80000000, !characterIn(0x403D));
}

// Rule 22: once the first progress byte has its top bit clear, the camera
// follows the character's owner while it has one (slot 8) and goes back to
// player 1's own Character when it has none.
void rule22(Player* p, s32, u32*) {
    // The signed cast tests the top bit: 0x7F goes on, 0x80 reads as -128 and returns, leaving a
    // state pushed earlier as it is.
    if (progress_block == nullptr || (s8)progress_block[0] < 0) return;
    s32 owner = msg_ask(0, ABOUT_CHARACTER, ASK_OWNER);
    if (owner < 0) {
        if (player_popState(p, SLOT_RULE_OWNER)) {
            player_setCharacter(p, 0);
            p->aimPitchValueTarget = 0.0f;
        }
        return;
    }
    if (player_pushState(p, p->modeMask[0], 0, p->modeOption[0], SLOT_RULE_OWNER)) {
        flags(p) |= 0x1000000;
        s32 slot = character_slotOfSpawnIndex(owner);
        // A spawn index that yields no slot leaves the followed character unchanged, though the
        // state and the pitch target still apply.
        if (slot >= 0) player_setCharacter(p, slot);
        p->aimPitchValueTarget = 100.0f;
    }
}

// Rule 6 needs the encounter's distance value and the spawn record its
// character is put on; rule 23 the level's fixed line and the object whose
// direction the yaw follows. Neither is given: both levels keep the camera
// their settings chose.
void rule6(Player*, s32, u32*) { port_left_out("levelRule6"); }
void rule23(Player*, s32, u32*) { port_left_out("levelRule23"); }

}  // namespace

// The position is the descriptor's byte, so rows must not be moved or removed. Rows 12 and 23
// share setting 8.
const LevelSettingFn levelSettingTable[LEVEL_SETTING_ROWS] = {
    nullptr,       setting1,     setting_none, setting_none, setting4,     setting_none, setting_none,
    setting7,      setting8,     setting9,     setting10,    setting_none, setting8,     setting13,
    setting_none,  setting15,    setting16,    setting17,    setting18,    setting19,    setting20,
    setting21,     setting_none, setting8,     setting24,    setting25,    setting26,
};

// Also indexed by position; the numbered functions stand in the row of their number, which makes a
// shifted entry easy to spot.
const LevelRuleFn levelRuleTable[LEVEL_RULE_ROWS] = {
    nullptr,  // the state word's row: levelRuleState
    rule1,  levelRule_ownerAndCarry, rule3,  rule4,  rule5,  rule6,  rule7,  rule_none, rule9,
    rule10, rule11, player_levelRule12, rule13, rule_none, rule15, levelRule16, fxutil_cutsceneLightHook,
    rule18, rule19, rule20, levelrule_progressSpeeds, rule22, rule23, level_rule24, rule25, levelRule26,
    levelRule_twoZoneFlags, rule28, levelrule_zoneFlags, rule30, levelRule_zoneFlag, rule32, rule33, rule34,
    rule35,
};

// Zero is not a neutral start for every field: a zoneCode of 0 would pass rule 7's test for 999
// and be sent as a view, and a fade of 0 would start the props far from opaque.
void player_resetLevelRules() {
    levelRuleState = 0;
    memset(&rules, 0, sizeof rules);
    rules.zoneCode = 999;
    for (float& f : rules.fade) f = 255.0f;
}

// Without a level descriptor the row is 0, which leaves the player's camera as it was.
void player_applyLevelSettings(Player* player, s32 level) {
    u8 row = level_descriptor != nullptr ? level_descriptor->playerSettings : 0;
    // A row past the table, or an empty one, sets nothing.
    if (row == 0 || row >= LEVEL_SETTING_ROWS || levelSettingTable[row] == nullptr) return;
    levelSettingTable[row](player, level, levelSettingTable);
}

// Row 0 is turned away before the table is read, and all rules get the same state word, whichever
// player they run for.
void level_runEnvironmentHook(Player* player, s32 map) {
    u8 row = level_descriptor != nullptr ? level_descriptor->levelRule : 0;
    if (row == 0 || row >= LEVEL_RULE_ROWS || levelRuleTable[row] == nullptr) return;
    levelRuleTable[row](player, map, &levelRuleState);
}
