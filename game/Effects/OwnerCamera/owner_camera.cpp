// Level rule 2 (the camera follows the Character the player's Character
// rides, and steps back while it carries spawn record 20's Character) and the
// cutscene event that switches a level's cutscene objects and lights on. The
// file's rows of other modules' tables are in fade_hooks.cpp.
#include "game/Effects/OwnerCamera/owner_camera.h"

#include <cstddef>

#include "game/characters/character.h"
#include "game/flow/message.h"
#include "game/flow/tasklist.h"
#include "game/levels/beam.h"
#include "game/particles/charfx.h"
#include "game/particles/charkind.h"
#include "port.h"
#include "game/particles/lighting.h"
#include "game/player/player_camera.h"
#include "game/player/player_follow.h"
#include "game/player/player_record.h"

namespace {

enum : s32 {
    ASK_INSIDE = 6,            // about a zone: is the entity inside
    ASK_CARRIES = 149,         // about a character: does it carry the one named by the extra word
    ASK_RECORD_OF_ID = 183,    // the spawn record of an id, -1 none
    ASK_OWNER = 187,           // the spawn index of the owner of the character, -1 none
    SPAWN_RECORD_0 = 0x2000,
    SPAWN_ID_20 = 0x2014,
    ZONE_OWNER_VIEW = 0x4082,
    ABOUT_PLAYER_0 = 0x9000,
    SLOT_CARRY = 0,
    SLOT_OWNER = 8,
    PROFILE_CARRY = 3,
    CUTSCENE_LIGHT_GROUP = 9,
    MSG58_ON = 1,
};

enum : u32 {
    FLAG_CYCLE = 0x4,
    FLAG_CLEARED = 0x4000,
    FLAG_IN_OWNER_VIEW = 0x10000,
    FLAG_OTHER_SUBJECT = 0x1000000,
};

// Progress bits 0x5027 and 0x500A: bit (n mod 8) of byte n / 8.
bool progressSet(s32 bit) { return progress_block != nullptr && (progress_block[bit / 8] >> (bit % 8)) & 1; }

const s32 cutsceneObjectPlacements[17] = {6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22};

}  // namespace

void levelRule_ownerAndCarry(Player* p, s32, u32*) {
    u32& flags = p->cameraFlags[0];
    if (!progressSet(0x27)) {
        if (msg_ask(0, SPAWN_RECORD_0, ASK_OWNER) == -1) {
            if (player_popState(p, SLOT_OWNER)) player_setCharacter(p, 0);
        } else if (player_pushState(p, p->modeMask[0], 0, p->modeOption[0], SLOT_OWNER)) {
            flags |= FLAG_OTHER_SUBJECT;
            player_setCharacter(p, characters[0].ownerSlotPlus1 - 1);
        }
    }
    flags &= ~FLAG_CLEARED;
    if (!progressSet(0x0A)) {
        s32 record = msg_ask(0, SPAWN_ID_20, ASK_RECORD_OF_ID);
        if (msg_ask(1, SPAWN_RECORD_0, ASK_CARRIES, record | SPAWN_RECORD_0) != 0) {
            flags |= FLAG_OTHER_SUBJECT;
            if ((p->modeMask[0] & CAMERA_FOLLOW) &&
                player_pushState(p, p->modeMask[0], 0, p->modeOption[0], SLOT_CARRY)) {
                p->profile[0] = PROFILE_CARRY;
                flags &= ~FLAG_CYCLE;
                player_applyCameraProfile(p);
            }
        } else if (player_popState(p, SLOT_CARRY)) {
            player_applyCameraProfile(p);
            flags &= ~FLAG_OTHER_SUBJECT;
        }
    }
    if (msg_ask(1, ZONE_OWNER_VIEW, ASK_INSIDE, ABOUT_PLAYER_0) != 0)
        flags |= FLAG_IN_OWNER_VIEW;
    else
        flags &= ~FLAG_IN_OWNER_VIEW;
}

void fx_activateCutsceneObjects() {
    for (s32 placement : cutsceneObjectPlacements) levelfx_sendMessage58(MSG58_ON, placement);
    lighting_setGroupState(CUTSCENE_LIGHT_GROUP, 1);
}
