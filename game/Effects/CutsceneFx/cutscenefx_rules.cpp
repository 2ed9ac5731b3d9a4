// Two per-level player rules, run every frame by the player update on the
// levels that name them: zone flags and a shallow floor (rule 29), and the
// player's speeds by the level's progress (rule 21).
#include "game/Effects/CutsceneFx/cutscenefx.h"
#include "game/characters/character.h"
#include "game/flow/message.h"
#include "game/player/player_record.h"

namespace {

enum : s32 {
    ASK_INSIDE = 6,  // to a zone: is the entity inside
    ABOUT_CHARACTER = 0x2000,
    ABOUT_PLAYER_0 = 0x9000,
    ZONE_FLAG_ZONE = 0x4054,
    ZONE_HOLD_ZONE = 0x405c,
    ZONE_SHALLOW_ZONE = 0x405b,
    ZONE_SPEED_ZONE = 0x4030,
    CHARACTER_7 = 0x2007,
    ASK_RELATED = 183,
    ASK_PROGRESS_B = 188,
    ASK_PROGRESS_C = 187,
    STATE_67 = 0x5043,
    STATE_69 = 0x5045,
    ASK_STATE = 26,
};

enum : u32 {
    FLAG_IN_ZONE = 0x10000,  // first flag word
    FLAG_HELD = 0x400000,
    FLAG_HELD_SET = 0x4000,
    FLAG_AIM_ALLOWED = 0x100,  // second flag word
    MODE_FIXED_POINT = 64,
};

constexpr float SHALLOW_LIFT = 10.0f;

void setFlag(u32* word, u32 bit, bool on) { *word = on ? *word | bit : *word & ~bit; }

// The four movement values the rules set: A and B, C and D.
float& movementValue(Player* p, s32 n) { return p->speedPairs[n / 2][n % 2]; }

}  // namespace

void levelrule_zoneFlags(Player* player, s32, u32*) {
    setFlag(&player->cameraFlags[0], FLAG_IN_ZONE, msg_ask(1, ZONE_FLAG_ZONE, ASK_INSIDE, ABOUT_PLAYER_0) != 0);
    if (msg_ask(1, ZONE_HOLD_ZONE, ASK_INSIDE, ABOUT_PLAYER_0) != 0) return;
    if (msg_ask(1, ZONE_SHALLOW_ZONE, ASK_INSIDE, ABOUT_CHARACTER) == 0 || player->modeMask[0] == MODE_FIXED_POINT)
        return;
    Character* ch = player->character;
    if (ch != nullptr) ch->liquidSurfaceY = ch->floorY + SHALLOW_LIFT;
}

void levelrule_progressSpeeds(Player* player, s32, u32*) {
    const s32 related = msg_ask(0, CHARACTER_7, ASK_RELATED);
    const s32 b = msg_ask(0, ABOUT_CHARACTER | related, ASK_PROGRESS_B);
    const s32 c = msg_ask(0, ABOUT_CHARACTER, ASK_PROGRESS_C);
    if (msg_ask(0, STATE_67, ASK_STATE) != 0) {
        const s32 r = msg_ask(0, STATE_69, ASK_STATE);
        movementValue(player, 0) = 0.0f;
        player->cameraFlags[0] |= FLAG_HELD;
        if (r != 0) player->cameraFlags[0] |= FLAG_HELD_SET;
    } else if (msg_ask(1, ZONE_SPEED_ZONE, ASK_INSIDE, ABOUT_CHARACTER) != 0) {
        movementValue(player, 0) = 235.0f;
    } else {
        movementValue(player, 1) = 114.0f;
        movementValue(player, 2) = 114.0f;
        movementValue(player, 3) = 384.0f;
        movementValue(player, 0) = 60.0f;
    }
    setFlag(&player->stateFlags, FLAG_AIM_ALLOWED, b != 0 && c != -1);
}
