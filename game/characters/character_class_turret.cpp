// Class 30: a vehicle on two tracks with a turret. In single player it is a
// scripted character until player 1 boards it; then player 1 drives it (the
// stick steers and drives, A boosts while the item time runs, R stops, Z
// fires through the vehicle's script 2, C-left and C-right turn the turret)
// and the turret's elevation aims by itself at the best target in front of
// it. In multiplayer it is a player's own character, and its turret follows
// that player's view.
#include "game/characters/character_classes.h"

#include <cmath>
#include <cstring>

#include "game/Effects/fxsprite.h"
#include "game/objects/rope.h"
#include "game/objects/weapons/explosion.h"
#include "game/Effects/Streamer/streamer.h"
#include "game/objects/fxpresets.h"
#include "game/Effects/Impact/shot_impact.h"
#include "game/Effects/Gunfire/spritefx_callbacks.h"
#include "game/characters/aim.h"
#include "game/characters/character_actions.h"
#include "game/characters/character_motion.h"
#include "game/characters/character_services.h"
#include "game/collision/collision_ray.h"
#include "game/core/geometry.h"
#include "game/core/math_trig.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/flow/mode.h"
#include "game/particles/pad_state.h"
#include "game/particles/charfire.h"
#include "game/particles/charfx.h"
#include "game/particles/charkind.h"
#include "game/particles/particle_presets.h"
#include "port.h"
#include "game/player/player_record.h"
#include "game/player/player_setup.h"
#include "game/player/script.h"
#include "port_ram.h"
#include "port/port_calltrace.h"

// One entry for each of players 0 and 1. A value above 0 hands the turret to pad value - 1, so 3
// means pad 2; 0 or less leaves firing and aiming with the driver. Code must check p < 2 before
// indexing.
GAME_BSS2 s8 character_gunnerBytes[2];

enum : s32 {
    NO_DRIVER = 255,
    STOP_ACTION = 31,
    FIRE_SCRIPT = 2,
    CALL_SCRIPT = 13,
    RIDE_SCRIPT = 16,
    RIDER_JOINT = 5,
    RIDER_LINK_FLAGS = 68,
    TRACK_SPEED = 50,            // walkSpeed and runSpeed, in tenths
    TRACK_EFFECT_KIND = 25,
    TRACK_SIGNAL_BRAKE = 13,
    TRACK_SIGNAL_DRIVE = 14,
    KIND_TRACKS_A = 40,
    KIND_TRACKS_B = 119,
    AUTO_AIM_FLAG = 0x40,        // flagsB: a single-player turret's target
};

// These bits are kept in the vehicleFlags of the driver's brain, not the vehicle's.
// VEHICLE_PLAYER_IN_LINE is written here by turret_playerAim; the others are only read here.
enum : u8 {
    VEHICLE_BOOSTS = 0x01,
    VEHICLE_R_STOPS = 0x02,
    VEHICLE_RETURNS_ITEM = 0x10,
    VEHICLE_PLAYER_IN_LINE = 0x40,
    VEHICLE_GUARDED = 0x80,
};


// Brings a finite angle into -180 to 180 with both ends kept, so 270 becomes -90 and 540 becomes
// 180.
static float turret_wrap180(float a) {
    while (a > 180.0f) a -= 360.0f;
    while (a < -180.0f) a += 360.0f;
    return a;
}

// Scores by closeness to the turret's yaw, divided by distance, so a near target can beat a better
// centred one: 25 degrees off at 50 units gives 10 / 50 = 0.2, 5 degrees off at 300 units gives 30
// / 300 = 0.1. A score of 0 means not a target: 35 degrees or more off, or 7000 units or more
// away.
float character_turretAimScore(Character* ch, Character* other, float yaw) {
    float e = fabsf(aim_angleDifference(aim_headingTo(ch, other), yaw));
    float score = 35.0f - e;
    if (!(score > 0.0f)) return 0.0f;
    float d = math_distanceXZ(ch, other);
    if (!(d < 7000.0f)) return 0.0f;
    // Below 1 unit the division is skipped, which avoids dividing by zero when both stand on one
    // spot.
    return d >= 1.0f ? score / d : score;
}

// Runs after the aiming step, whichever one moved the turret. Yaw is corrected by one turn at
// most, which is enough for the small steps and the -180 to 180 results of the aim code: -30
// becomes 330.
void character_turretLimits(CharacterBrain* b) {
    b->turretPitch = b->turretPitch < -20.0f ? -20.0f : b->turretPitch > 80.0f ? 80.0f : b->turretPitch;
    if (b->turretYaw > 360.0f) b->turretYaw -= 360.0f;
    if (b->turretYaw < 0.0f) b->turretYaw += 360.0f;
}

// Returns null for a negative number or one past the pads, NO_DRIVER for example, so callers test
// the pointer instead of the range.
static Character* turret_driver(s32 p) { return p >= 0 && p < PAD_PORTS ? &characters[p] : nullptr; }

// The driver's timed boost runs out: the game mode takes the item back.
static void turret_spendBoost(CharacterBrain* db, s32 p) {
    u32 ticks = game_frameTicks;
    // Testing before subtracting keeps the unsigned time from wrapping: 3 left with 4 ticks ends
    // at 0 and releases the item, 10 left goes to 6. Callers come here only with time left, so the
    // release happens once per boost.
    if ((u16)db->speedBoostTime <= ticks) {
        db->speedBoostTime = 0;
        mode_releaseItem(p, 0);
    } else {
        db->speedBoostTime = (s16)((u16)db->speedBoostTime - ticks);
    }
}

// Step 3: the driver's stick and buttons drive the vehicle.
static void turret_drive(Character* ch, s32 p, CharacterBrain* db) {
    PadInput* pad = &pad_players[p];
    float f = 0.64f, k = 0.5f;
    if (db != nullptr && (db->vehicleFlags & VEHICLE_BOOSTS) && (pad->buttons & PAD_BUTTON_A) &&
        db->speedBoostTime != 0) {
        // The boost overwrites the pad's own stick value, so the vehicle drives forward even with
        // the stick at rest: 80 * 1.28 = 102.4, against 51.2 for a full 80 without boost.
        pad->stickY = 80;
        turret_spendBoost(db, p);
        f = 1.28f, k = 0.25f;
    }
    // Turn rate per unit of steer, falling with speed. At frame time 1 a standing vehicle gets 18
    // / 2 + 9 = 18; at speed 20 it gets 8 / 2 + 9 = 13, or 13 / 2 + 9 = 15 with boost. The floor
    // of 10 is applied after the frame time.
    s32 r = (s32)((float)((s32)(18.0f - k * ch->speed) / 2 + 9) * game_frameTime);
    if (r < 10) r = 10;
    s8& steer = character_steer(ch);
    s32 turn = 0;
    u8 action = 0;
    bool rHeld = (pad->buttons & PAD_BUTTON_R) != 0;
    bool rStops = rHeld && ((db != nullptr && (db->vehicleFlags & VEHICLE_R_STOPS)) || game_multiplayer == 0);
    // A stop drops the speed at once and clears the stored steer, so an old turn does not resume
    // when R is let go.
    if (rStops) {
        ch->speed = 0.0f;
        f = 0.0f;
        steer = 0;
        action = STOP_ACTION;
    } else {
        if (rHeld || game_multiplayer != 0)
            steer = pad->stickX;
        else
            steer = (s8)(steer + (pad->stickX - steer) / 4);
        // The single-player easing uses whole-number division, so a steer of 3 with the stick
        // released would stay at 3 (-3 / 4 is 0) and keep turning the vehicle. This snap to 0 ends
        // it.
        if (pad->stickX == 0 && steer >= -4 && steer <= 4)
            steer = 0;
        else
            turn = (s16)(steer * r);
    }
    // Only the wanted heading is set here, and a positive stick lowers it. The s16 cast wraps it
    // around the full circle.
    ch->scriptHeading = (s16)(ch->heading - turn);
    ch->flagsA |= 0x40;
    s32 gunner = p;
    // A gunner's pad replaces the driver's for Z; the driver's own Z then does nothing here.
    if (game_multiplayer != 0 && p < 2 && character_gunnerBytes[p] > 0) gunner = character_gunnerBytes[p] - 1;
    if (gunner < PAD_PORTS && (pad_pressed[gunner] & PAD_BUTTON_Z)) {
        ch->scriptWait = 0;
        ch->script = script_find(FIRE_SCRIPT);
    }
    u8& delay = character_driveDelay(ch);
    // The delay counts calls, not frame ticks. While it runs the vehicle can still steer and fire
    // but gets no drive.
    if (delay != 0) {
        delay--;
        f = 0.0f;
    }
    ch->moveSpeedFactor = pad->stickY * f;
    // The driver's action state follows the vehicle on each driven frame: STOP_ACTION while R
    // stops it, otherwise 0.
    if (db != nullptr) db->actionBase = db->state = action;
}

// Step 4: a player slot without a drive still answers Z.
static void turret_zCheck(Character* ch, s32 p) {
    if (ch->brain != nullptr) character_tickBrainTimers(ch);
    // Without a valid pad number the shared player_buttonsPressed decides instead of a pad.
    bool z = p != NO_DRIVER && p < PAD_PORTS ? (pad_players[p].buttons & PAD_BUTTON_Z) != 0 : (player_buttonsPressed & PAD_BUTTON_Z) != 0;
    if (z) {
        // Reduces the shared buttons to Z alone, so later readers see no other press.
        player_buttonsPressed = PAD_BUTTON_Z;
        ch->moveAnim = 1;
    }
}

// Step 6: player 1 gets on board.
static void turret_boarding(Character* ch) {
    // With this script running the rider is seated without the bump and height tests below.
    if (ch->scriptId == CALL_SCRIPT) {
        character_onLandedOn(ch, RIDER_JOINT, RIDER_LINK_FLAGS, 1, 180.0f, RIDE_SCRIPT, 255, 0, 0, 0);
        return;
    }
    if (game_multiplayer != 0 || (character_bumpedThisPass & 1) == 0) return;
    // character_updateClass30 resets relatedSlot to 0 before the class update, so without a newer
    // value this is slot 0, player 1.
    Character* p = ch->relatedSlot < CHARACTER_SLOTS ? &characters[ch->relatedSlot] : nullptr;
    if (p == nullptr || p->ownerSlotPlus1 != 0 || p->brain == nullptr || p->brain->state != 0 || !(ch->flagsC & 0x400))
        return;
    // Two ways on board: a fast jump that is still rising starts CALL_SCRIPT, while a player
    // already more than 70 above the ground and within 100 units is seated directly.
    if (p->moveSpeedFactor > 15.0f && p->velY > 10.0f) {
        character_callTarget(ch, CALL_SCRIPT, RIDER_JOINT, 68.0f, 4.0f);
    } else if (character_driveDelay(p) == 0 && p->heightAboveGround > 70.0f && p->reactionTimer == 0 &&
               math_distanceXZ(ch, p) < 100.0f) {
        character_onLandedOn(ch, RIDER_JOINT, RIDER_LINK_FLAGS, 1, 180.0f, RIDE_SCRIPT, 255, 0, 1, 0);
    }
}

// Step 9: a computer driver's turret leads its target.
static void turret_computerAim(Character* ch, CharacterBrain* b) {
    // Without a target both angles lose a tenth per call, 40 to 36 to 32.4, so the turret eases
    // back instead of snapping.
    if (b->turretTarget < 0) {
        b->turretYaw *= 0.9f;
        b->turretPitch *= 0.9f;
        return;
    }
    if (b->turretTarget >= CHARACTER_SLOTS) return;
    Character* t = &characters[b->turretTarget];
    // The target is moved to its predicted place so that the aim helpers, which take its position,
    // see the lead. It must be put back before returning, so add no early return in between.
    float savedX = t->posX, savedZ = t->posZ;
    // The lead grows with distance and speed: 1000 units away at speed 20 gives 5 * 20 = 100 units
    // ahead.
    float lead = math_distanceXZ(ch, t) / 200.0f * t->speed;
    t->posX += sinf(t->headingDeg * MATH_DEG_TO_RAD) * lead;
    t->posZ += cosf(t->headingDeg * MATH_DEG_TO_RAD) * lead;
    float bearing = aim_headingTo(ch, t) * MATH_DEG_TO_RAD;
    // Shortens the two parts of the bearing by the vehicle's roll and pitch. On level ground both
    // cosines are 1 and the bearing comes back unchanged.
    float y = math_atan2(sinf(bearing) * cosf(ch->rollDeg * MATH_DEG_TO_RAD) * 1000.0f,
                         cosf(bearing) * cosf(ch->pitch * MATH_DEG_TO_RAD) * 1000.0f) * MATH_RAD_TO_DEG_ROUNDED;
    // Closes an eighth of the yaw error per call. turretBias shifts the aim: 0.5 adds 5 degrees
    // here and passes 200 to aim_lobMiss below.
    b->turretYaw -= aim_angleDifference(b->turretBias * 10.0f + y, b->turretYaw) * 0.125f;
    b->turretPitch += 0.001f * aim_lobMiss(ch, b->turretPitch - ch->pitch, t->posX, t->posY, t->posZ,
                                                      b->turretBias * 400.0f);
    t->posX = savedX, t->posZ = savedZ;
}

// Step 10.3: the turret follows a player's view.
static void turret_playerAim(Character* ch, CharacterBrain* b, s32 q) {
    const Player* player = q < PAD_PORTS ? player_get(q) : nullptr;
    Character* viewer = turret_driver(q);
    CharacterBrain* vb = viewer != nullptr ? viewer->brain : nullptr;
    if (player == nullptr || vb == nullptr) return;
    // Here the angles are set outright, relative to the vehicle. With headingDeg 90 and aimYaw 30
    // the yaw is -30, which character_turretLimits turns into 330.
    if (vb->aimFromView != 0) {
        b->turretPitch = turret_wrap180(-vb->aimPitch - ch->pitch);
        b->turretYaw = turret_wrap180(ch->headingDeg - 90.0f - vb->aimYaw);
        return;
    }
    const float* e = player->eye;
    float u[3] = {player->target[0] - e[0], player->target[1] - e[1], player->target[2] - e[2]};
    float len = sqrtf(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    // With eye and target on one point there is no direction, and the division below would put NaN
    // into the turret's pitch.
    if (len == 0.0f) return;
    for (float& v : u) v /= len;
    float best = 100000.0f;
    bool hit = port_traced_cast_ray(e[0], e[1], e[2], u[0], u[1], u[2], nullptr, nullptr, nullptr, nullptr, nullptr,
                                      &best, nullptr, nullptr, 0.0f) != 0;
    // Gives the player search a known far limit when the ray meets nothing.
    if (!hit) best = 100000.0f;
    bool playerHit = false;
    for (s32 i = 0; i < playerCount && i < CHARACTER_SLOTS - 1; i++) {
        const Character* c = &characters[i];
        if (c->classId == 0 || c->playerSetupSlot == ch->playerSetupSlot) continue;
        float dx = c->posX - e[0], dz = c->posZ - e[2];
        // A cheap horizontal test before the sphere test: with a wall at 1000, a player at 790 is
        // tried and one at 850 is skipped.
        if (!(sqrtf(dx * dx + dz * dz) + 200.0f < best)) continue;
        Vec3f origin = {e[0], e[1], e[2]}, dir = {u[0], u[1], u[2]}, centre = {c->posX, c->posY, c->posZ}, enter, exit;
        float tEnter = 0.0f, tExit = 0.0f;
        // The direction has length 1, so tEnter is a distance and compares directly with best.
        // Each hit lowers best, leaving the nearest player in front of the wall.
        if (math_raySphere(&origin, &dir, &centre, &enter, 150.0f, &exit, &tEnter, &tExit) && tEnter < best) {
            best = tEnter;
            playerHit = true;
        }
    }
    if (playerHit)
        vb->vehicleFlags |= VEHICLE_PLAYER_IN_LINE;
    else
        vb->vehicleFlags &= ~VEHICLE_PLAYER_IN_LINE;
    // Corrects only the pitch, by a thousandth of the miss per call, so it closes in over several
    // frames. Yaw is left alone on this path.
    if (hit || playerHit)
        b->turretPitch += 0.001f * aim_lobMiss(ch, 0.0f, e[0] + best * u[0], e[1] + best * u[1],
                                                          e[2] + best * u[2], 0.0f);
    else
        b->turretPitch *= 0.9f;
}

// Step 10.4: the turret's elevation follows the best target in front of it.
static void turret_autoAim(Character* ch, CharacterBrain* b, s32 p) {
    s32 end = game_multiplayer != 0 ? playerCount : CHARACTER_SLOTS - 1;
    Character* winner = nullptr;
    float best = 0.0f;
    for (s32 i = 0; i < end && i < CHARACTER_SLOTS - 1; i++) {
        Character* c = &characters[i];
        // Leaves out the driver, the vehicle itself and empty slots.
        if (i == p || c == ch || c->classId == 0) continue;
        if (game_multiplayer == 0 && !(c->flagsB & AUTO_AIM_FLAG)) continue;
        float score = character_turretAimScore(ch, c, b->turretYaw);
        // Starting from 0 with a strict comparison, a score of 0 cannot win and a tie keeps the
        // lower slot.
        if (score > best) {
            best = score;
            winner = c;
        }
    }
    if (winner == nullptr) {
        b->turretPitch *= 0.9f;
        return;
    }
    float y = game_multiplayer != 0 ? winner->posY + 40.0f : (float)winner->headTopY;
    float step = 0.001f * aim_lobMiss(ch, 0.0f, winner->posX, y, winner->posZ, 0.0f);
    // Caps the correction at 4 degrees per unit of frame time: a miss of 10000 asks for 10 and
    // gets 4.
    float limit = 4.0f * game_frameTime;
    b->turretPitch += step < -limit ? -limit : step > limit ? limit : step;
}

void character_updateClass30(Character* ch) {
    // Kept from before the class update, so the tracks can later be given the turn made in this
    // frame.
    const s16 h0 = ch->heading;
    const s32 slot = character_slotOf(ch);
    const bool multi = game_multiplayer != 0;
    ch->relatedSlot = 0;
    ch->forcedHiddenViews = 0;
    // Single player uses slot 0, so driver is not null there, and the single-player branch relies
    // on that. In multiplayer it can be null.
    s32 p = multi ? ch->playerNumber : 0;
    Character* driver = turret_driver(p);
    CharacterBrain* db = driver != nullptr ? driver->brain : nullptr;
    bool drove = false, zCheck = false;
    if (!multi) {
        if (ch->carrying != 0) {
            // Above speed 5 the moving vehicle itself attacks, with attack 1 forwards and 2 in
            // reverse.
            if (fabsf(ch->speed) > 5.0f) {
                ch->attackTimer = 2.0f;
                ch->attack = ch->speed < 0.0f ? 2 : 1;
            }
            if (driver->health != 0) {
                turret_drive(ch, p, db);
                drove = true;
            } else {
                ch->moveSpeedFactor = 0.0f;
                if (db != nullptr) db->actionBase = db->state = 0;
            }
        } else {
            zCheck = slot < playerCount;
        }
    } else if (driver == nullptr || db == nullptr) {
        zCheck = slot < playerCount;
    } else {
        bool alive = driver->health != 0;
        if (alive) {
            if ((db->vehicleFlags & VEHICLE_GUARDED) && db->speedBoostTime != 0) {
                ch->guardTimer = 255;
                turret_spendBoost(db, p);
                // The guard is renewed to 255 on each frame with time left, so it has to be
                // cleared on the frame the time ends or it would outlast the item.
                if (db->speedBoostTime == 0) ch->guardTimer = 0;
            } else if (!(db->vehicleFlags & VEHICLE_GUARDED) && (db->vehicleFlags & VEHICLE_RETURNS_ITEM) &&
                       db->speedBoostTime == 0) {
                mode_releaseItem(p, 0);
            }
        }
        if (db->aimMode == 0) {
            if (alive) {
                turret_drive(ch, p, db);
                drove = true;
            } else {
                ch->moveSpeedFactor = 0.0f;
                db->actionBase = db->state = 0;
            }
        } else {
            zCheck = slot < playerCount;
        }
    }
    if (zCheck) turret_zCheck(ch, p);
    ch->walkSpeed = ch->runSpeed = TRACK_SPEED;
    // A player's vehicle in a death state skips the class update but still goes through the
    // boarding, track and turret steps.
    bool skips = multi && slot < playerCount && ch->brain != nullptr && ch->brain->deathState != 0;
    if (!skips) {
        character_updateClassNpc(ch);
        // The class update can leave the slot empty, and then nothing more may be done with it.
        if (ch->classId == 0) return;
    }
    turret_boarding(ch);
    // 7-8: the tracks.
    if (ch->health != 0) {
        // The s16 cast keeps the difference small when the heading wraps. A turn of 700 gives d =
        // 10, so at v = 20 the tracks run at 30 and 10.
        s32 d = (s16)(ch->heading - h0) / 70;
        // Mixing in 40 percent of the wanted speed makes the tracks react before the vehicle does:
        // wanted 50 from a standstill shows 20.
        float s = fabsf(ch->moveSpeedFactor) > 4.0f ? ch->moveSpeedFactor * 0.4f + ch->speed * 0.6f : ch->speed;
        s32 v = (s32)s;
        character_setLookAngles(ch, v + d, v - d);
    } else {
        character_setLookAngles(ch, 0, 0);
    }
    if (ch->kind == KIND_TRACKS_A || ch->kind == KIND_TRACKS_B) {
        // Braking means moving faster than 5 while the drive is zero or points the other way.
        bool braking = (ch->speed > 5.0f && ch->moveSpeedFactor <= 0.0f) || (ch->speed < -5.0f && ch->moveSpeedFactor >= 0.0f);
        charfx_signalKind(ch, TRACK_EFFECT_KIND, braking ? TRACK_SIGNAL_BRAKE : TRACK_SIGNAL_DRIVE, 0);
        ch->lidFrame[0] = braking ? 22 : 25;
        ch->lidFrame[1] = 19;
    }
    // 9-11: the turret.
    CharacterBrain* b = ch->brain;
    if (b == nullptr) return;
    // When neither branch applies, the turret keeps its angles but they are still limited and
    // stored below.
    if (db != nullptr && db->aimMode != 0) {
        turret_computerAim(ch, b);
    } else if (drove && db != nullptr) {
        s32 g = multi && p < 2 ? character_gunnerBytes[p] : 0;
        if (g > 0) {
            // A driver who aims from the view takes the turret back from the gunner.
            turret_playerAim(ch, b, db->aimFromView != 0 ? p : g - 1);
        } else {
            const PadInput* pad = &pad_players[p];
            if (pad->buttons & PAD_BUTTON_C_RIGHT) b->turretYaw += 3.0f * game_frameTime;
            if (pad->buttons & PAD_BUTTON_C_LEFT) b->turretYaw -= 3.0f * game_frameTime;
            if (db->aimFromView != 0)
                turret_playerAim(ch, b, p);
            else
                turret_autoAim(ch, b, p);
        }
    }
    character_turretLimits(b);
    // Stores 50 steps per degree, yaw first, then the negated pitch. The limits keep both inside
    // s16: 360 gives 18000 and 80 gives -4000. Going through s32 matters, since converting a
    // negative float straight to unsigned is undefined.
    u16 halves[2] = {(u16)(s16)(s32)(b->turretYaw * 50.0f), (u16)(s16)(-(s32)(b->turretPitch * 50.0f))};
    memcpy(&character_kindValue(ch), halves, sizeof halves);
}
