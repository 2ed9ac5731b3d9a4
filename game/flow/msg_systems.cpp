// The message handlers of the streamed sound (system 6), sound effects (7),
// effects (8), players (9), music (10), level switches (11), the empty
// systems 12 and 13, the effect and light broadcasts (14) and the entry of
// the game modes (15).
#include <cmath>
#include <cstring>

#include "game/Effects/CharacterMarker/charmark.h"
#include "game/Effects/CharacterFlameThrower/characterflamethrower.h"
#include "game/Effects/Siege/siege.h"
#include "game/Effects/Blood/blood.h"
#include "game/Effects/Light/light_creators.h"
#include "game/Effects/Light/light.h"
#include "game/Effects/CharSparks/charsparks.h"
#include "game/Effects/MassFx/massfx.h"
#include "game/Effects/SceneShake/sceneshake.h"
#include "game/Effects/PropVent/propvent.h"
#include "game/Effects/LightStream/lightstream.h"
#include "game/Effects/Broadcast/broadcastfx.h"
#include "game/Effects/Impact/script_blast.h"
#include "game/objects/swarm_flag.h"
#include "game/characters/character.h"
#include "game/characters/character_find.h"
#include "game/characters/character_slots.h"
#include "game/objects/moneyfx.h"
#include "game/characters/hit.h"
#include "game/characters/character_spawn.h"
#include "game/characters/character_face.h"
#include "game/characters/character_look.h"
#include "game/characters/character_fade.h"
#include "game/characters/character_route.h"
#include "game/characters/character_status.h"
#include "game/characters/character_death.h"
#include "game/characters/character_motion.h"
#include "game/flow/ground_point.h"
#include "game/core/math_interp.h"
#include "game/core/object.h"
#include "game/core/timed_task.h"
#include "game/core/view.h"
#include "game/flow/message_handlers.h"
#include "game/flow/mode.h"
#include "game/flow/msg_state.h"
#include "game/flow/playermove.h"
#include "port.h"
#include "game/frontend/font.h"
#include "gfx/gfx_dl.h"
#include "game/frontend/fade.h"
#include "game/frontend/hud.h"
#include "game/frontend/sprite.h"
#include "game/frontend/text.h"
#include "game/frontend/overlay_screens.h"
#include "game/frontend/frontend_page.h"
#include "game/frontend/setup.h"
#include "game/frontend/msgbox.h"
#include "game/frontend/match_start.h"
#include "game/frontend/match_stats.h"
#include "game/levels/beam.h"
#include "game/levels/character_fx_tasks.h"
#include "game/levels/level_callbacks.h"
#include "game/levels/level_link_state.h"
#include "game/levels/player_stats.h"
#include "game/levels/level_resets.h"
#include "game/core/placement_geometry.h"
#include "game/levels/tether.h"
#include "game/levels/waypoint.h"
#include "game/levels/prop_hooks.h"
#include "game/levels/level_state.h"
#include "game/levels/level_env.h"
#include "game/levels/placement.h"
#include "game/levels/prop_find.h"
#include "game/player/action.h"
#include "game/player/player_camera.h"
#include "game/player/player_events.h"
#include "game/player/player_record.h"
#include "game/player/player_setup.h"
#include "game/sound/music.h"
#include "game/sound/scenery_item.h"
#include "game/sound/mpeg_player.h"
#include "game/sound/sound_effects.h"
#include "game/sound/sound_env.h"
#include "game/sound/speech.h"
#include "game/sound/audiomgr.h"
#include "game/sound/sound_messages.h"
#include "game/Effects/fxsprite.h"
#include "game/objects/homingfx.h"
#include "game/objects/weapons/explosion.h"
#include "game/objects/impact_character.h"
#include "game/objects/tremor.h"
#include "game/objects/viewfx.h"
#include "game/Effects/LevelEvents/levelevents.h"
#include "game/objects/fxpresets.h"
#include "game/particles/charfx.h"
#include "game/particles/charkind.h"
#include "game/particles/lighting.h"
#include "port_ram.h"
#include "port_traps.h"

// ----------------------------------------------------------- streamed sound

enum : s32 {
    SOUND_FULL_VOLUME = 0x7FFF,
    SOUND_CENTRE_PAN = 64,
    SOUND_TARGET = 0x7000,   // a sound's target code: (handle << 16) | 0x7000
};

s32 msgStream_command(s32 id, s32 op, MessageBlock* block) {
    s32 extras = msg_extraCount();
    switch (op) {
    // Without an extra the speech plays at full volume, and the pan is centred in both cases.
    case 0: speech_play(id, extras >= 1 ? msg_extra(block, 1) : SOUND_FULL_VOLUME, SOUND_CENTRE_PAN); break;
    case 1: mpeg_setVolume(msg_extra(block, 1), extras >= 2 ? msg_extra(block, 2) : 0); break;
    case 2: mpeg_stop(); break;
    }
    return 0;
}

// Answers for the player as a whole: the id is ignored, and a question other than 3 gives 0.
s32 msgStream_ask(s32 id, s32 op, MessageBlock* block) { return op == 3 && mpeg_getState() == MPEG_PLAYING; }

// ------------------------------------------------------------ sound effects

static s32 sound_target(s32 handle) { return handle == 0 ? 0 : (s32)(((u32)handle << 16) | SOUND_TARGET); }

// Start 0: a random sound among ids id .. extra 2, placed by the target in extra 5.
static s32 sound_startRandom(s32 id, MessageBlock* block) {
    // The system number in extra 5 decides where the sound sits: 3 is a prop, 4 a placement and 2
    // a Character. Other values fall through to an unplaced sound.
    s32 place = msg_startExtra(block, 5);
    const s32* extras = msg_startExtras(block);
    switch (msg_systemOf(place)) {
    case 3: {
        Prop* prop = prop_findById(place & MSG_ENTITY_MASK);
        if (prop != nullptr) soundmsg_playRandomOnProp(prop, id, extras);
        return 0;
    }
    case 4: {
        s32 n = place & MSG_ENTITY_MASK;
        if (placement_records == nullptr || n >= placement_count) return 0;
        // Handle 3 becomes 0x37000, which a later stop or move message can carry back. A handle of
        // 0 stays 0, so a sound that did not start gives no target.
        return sound_target(soundmsg_playRandomAtPlacement(&placement_records[n], id, extras));
    }
    case 2: {
        Character* ch = msg_characterOfTarget(place);
        return ch ? soundmsg_playRandomOnCharacter(ch, id, msg_startExtra(block, 3), extras) : 0;
    }
    }
    return sound_target(soundmsg_playRandom(id, extras));
}

// With extras, the first one selects the way of playing and the meaning of the others depends on
// it. An unknown selector plays nothing and answers 0.
s32 msgSounds_start(s32 id, MessageBlock* block) {
    s32 extras = msg_startExtraCount();
    if (extras <= 0) return sound_target(sound_play(id, SOUND_FULL_VOLUME, SOUND_CENTRE_PAN, 0, 0));
    Character* ch;
    switch (msg_startExtra(block, 1)) {
    case 0: return sound_startRandom(id, block);
    case 1: {
        // Extra 3 is the pitch in cents, a signed 16-bit value; the effect byte is 0.
        s32 pan = extras == 4 ? msg_startExtra(block, 4) : SOUND_CENTRE_PAN;
        // The cast restores the sign, so 0xFF9C is -100 cents. With fewer than three extras the
        // pitch is unchanged.
        s32 cents = extras >= 3 ? (s16)msg_startExtra(block, 3) : 0;
        return sound_target(sound_play(id, msg_startExtra(block, 2), pan, cents, 0));
    }
    case 2:
        ch = character_findBySpawnIndex(msg_startExtra(block, 3));
        if (ch == nullptr) return 0;
        // While the Character's sound 2 is still playing, a new request is dropped unless extra 6
        // is present and nonzero.
        if (sound_isCharacterSound2Playing(ch) && (extras < 6 || msg_startExtra(block, 6) == 0)) return 0;
        soundmsg_playOnCharacter(ch, id, msg_startExtra(block, 2), msg_startExtra(block, 4), msg_startExtra(block, 5));
        return 0;
    case 3:
        ch = character_findBySpawnIndex(msg_startExtra(block, 3));
        if (ch == nullptr) return 0;
        // This form answers a target that can be stopped later, whereas form 2 above answers 0.
        return sound_target(
            soundmsg_playAtCharacter(ch, id, msg_startExtra(block, 2), msg_startExtra(block, 4), msg_startExtra(block, 5)));
    case 4:
        ch = character_findBySpawnIndex(msg_startExtra(block, 3));
        if (ch != nullptr) soundmsg_playObjectSound(ch, id);
        // The answer is the bare system code, with 0 in the upper half where a handle would be,
        // and is the same whether or not the Character was found.
        return SOUND_TARGET;
    }
    return 0;
}

// The handle of a sound target is in the upper half of block word 0.
static s32 sound_handleOf(const MessageBlock* block) { return (s32)((u32)block->id >> 16); }

s32 msgSounds_stop(s32 id, MessageBlock* block) {
    if (id == 0) return 0;
    sound_stop(sound_handleOf(block));
    return 1;
}

s32 msgSounds_command(s32 id, s32 op, MessageBlock* block) {
    // Each sound command names its Character in extra 1, so the lookup is shared. Without a
    // Character the command does nothing.
    Character* ch = character_findBySpawnIndex(msg_extra(block, 1));
    switch (op) {
    case 0:
    case 1:
        if (ch != nullptr) soundmsg_stopCharacterSounds(ch, op);
        break;
    case 2:
        // The sound to move comes from the upper half of block word 0, and the Character from
        // extra 1.
        if (ch != nullptr) soundmsg_moveToCharacter(sound_handleOf(block), ch, msg_extra(block, 2), msg_extra(block, 3));
        break;
    }
    return 0;
}

s32 msgSounds_ask(s32 id, s32 op, MessageBlock* block) { return 0; }

// ------------------------------------------------------------------ effects

// The start's extras are the swarm's arguments in order: count, target (a
// message names no game memory, so none: the swarm homes on its start
// point), id, x, y, z, a spare word, member life, owner tag, sound, small.
s32 msgEffects_start(s32 id, MessageBlock* block) {
    const s32* e = msg_startExtras(block);
    s32 n = msg_startExtraCount();
    // Starts out as zeros, so arguments beyond the extras that came are passed as 0. Extras after
    // the eleventh are dropped.
    s32 a[11] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (s32 i = 0; i < 11 && i < n; i++) a[i] = e[i];
    homingfx_create(a[0], nullptr, a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10]);
    return 0;
}

s32 msgEffects_stop(s32 id, MessageBlock* block) {
    // Only the low byte of the id names a swarm, here and in the command and the question.
    homingfx_stopById(id & 0xFF);
    return 0;
}

s32 msgEffects_command(s32 id, s32 op, MessageBlock* block) {
    id &= 0xFF;
    // Command 1 gives the swarm fixed coordinates. Every other operation number is taken as a
    // request to aim at a Character.
    if (op == 1) {
        homingfx_retargetPoint(id, msg_extra(block, 1), msg_extra(block, 2), msg_extra(block, 3), 0);
        return 1;
    }
    Character* ch = character_findBySpawnIndex(msg_extra(block, 1));
    // Hands over the address of the Character's position, where command 1 passes the coordinates
    // by value.
    if (ch != nullptr) homingfx_retargetPointer(id, &ch->posX, (s16)msg_extra(block, 2));
    return 1;
}

s32 msgEffects_ask(s32 id, s32 op, MessageBlock* block) {
    if (op == 0) return 0;
    Character* ch = character_findBySpawnIndex(msg_extra(block, 1));
    // The answer 1 stands for a Character that was not found; question 0 answers 0 before any
    // lookup.
    if (ch == nullptr) return 1;
    // The distance routine takes a slot number, which is the pointer's offset in the characters
    // array.
    return homingfx_distanceToCharacter(id & 0xFF, (s32)(ch - characters));
}

// ------------------------------------------------------------------ players

enum : u32 {
    PLAYERMOVE_KEEP_UPDATE = 1,  // leave the Character's own update running
    PLAYERMOVE_NO_END_EVENT = 2,
    CHARACTER_FLAGC_SCRIPTED_MOVE = 0x200,
    PLAYERMOVE_EVENT_DATA = 0,   // the move names no record for its camera events
    PLAYER_MOVE_STATE = 3,
    // The flash state in which command 17 may start a new flash without being forced.
    SCREEN_FLASH_READY = 5,
};

static Player* player_ofId(s32 id) {
    // Valid ids run from 0 to playerCountMinusOne inclusive. The player handlers and
    // playermove_push rely on this check before they touch a record or index by id.
    if (playerRecords == nullptr || id < 0 || id > playerCountMinusOne) return nullptr;
    return player_get(id);
}

static void player_setVec(float* v, const MessageBlock* block, s32 first) {
    // Takes three consecutive extras as whole numbers, starting with the 1-based extra first.
    for (s32 i = 0; i < 3; i++) v[i] = (float)msg_extra(block, first + i);
}

static CameraStartPoint* player_startPoint(s32 index) {
    // Start points are addressed by index, so a table that is not set up or an index outside it
    // gives null, which callers must test.
    if (startPoints == nullptr || index < 0 || index >= startPointCount) return nullptr;
    return &startPoints[index];
}

// Command 12: fills move record extra 1 and starts it when no other record is busy.
static void playermove_request(s32 id, const MessageBlock* block) {
    u32 n = (u32)msg_extra(block, 1);
    // The index was made unsigned, so a negative record number is refused as well.
    if (n >= (u32)PLAYERMOVE_RECORDS) return;
    PlayerMove* move = &playermove_records[n];
    s32 extras = msg_extraCount();
    move->player = (u8)id;
    move->startPoint = (u8)msg_extra(block, 2);
    move->countdown = (s16)msg_extra(block, 3);
    // Flags and speed are optional. They are reset to 0 when absent, so nothing of the record's
    // former move carries over.
    move->flags = extras >= 4 ? (u32)msg_extra(block, 4) : 0;
    move->speed = extras >= 5 ? msg_fixed(msg_extra(block, 5)) : 0.0f;
    // The record has already been filled at this point; a busy other record holds back only the
    // state change. The record's own state is not tested, so a request on a running record n turns
    // it back to requested.
    for (s32 i = 0; i < PLAYERMOVE_RECORDS; i++)
        if (i != (s32)n && playermove_records[i].state != PLAYERMOVE_FREE) return;
    move->state = PLAYERMOVE_REQUESTED;
}

s32 msgPlayers_command(s32 id, s32 op, MessageBlock* block) {
    Player* player = player_ofId(id);
    if (player == nullptr) return 0;
    s32 extras = msg_extraCount();
    switch (op) {
    case 2:
        player_setVec(player->target, block, 1);
        // The reference height is the same extra 2 that became the target's y, so the two agree
        // before player_replace is called.
        player->referenceHeight = (float)msg_extra(block, 2);
        player_replace(player);
        return 0;
    case 14:
        player_setVec(player->eye, block, 1);
        // The previous eye position gets the new value too, so no trace of the old place is left
        // between the two.
        player_setVec(player->eyePrevious, block, 1);
        player_setVec(player->target, block, 4);
        player_replace(player);
        return 0;
    case 3: player_setVec(player->eye, block, 1); return 0;
    case 4:
        // A state pushed by an earlier message is kept: a second push before the pop is ignored,
        // though it still answers 1. Command 5 pops the same slot.
        if (player->slotInUse[PLAYER_STACK_MESSAGE_SLOT] == 0)
            player_pushState(player, (u32)msg_extra(block, 1), (u32)msg_extra(block, 2), (u32)msg_extra(block, 3),
                             PLAYER_STACK_MESSAGE_SLOT);
        return 1;
    case 5: player_popState(player, PLAYER_STACK_MESSAGE_SLOT); return 1;
    case 6:
        // Extra 1 chooses between setting and clearing, and extra 2 holds the bits concerned; the
        // other camera flags stay.
        if (msg_extra(block, 1)) player->cameraFlags[0] |= (u32)msg_extra(block, 2);
        else player->cameraFlags[0] &= ~(u32)msg_extra(block, 2);
        return 1;
    case 7:
        player->values16[0] = (s16)msg_extra(block, 1);
        player->values16[1] = (s16)msg_extra(block, 2);
        return 1;
    case 8: {
        Character* ch = player->character;
        // Once the Character has a death state, the view limits are left alone. The command still
        // counts as done and answers 1.
        if (ch != nullptr && ch->brain != nullptr && ch->brain->deathState != 0) return 1;
        player->viewLimits[0] = (float)msg_extra(block, 1);
        // One extra feeds both the second and the third limit.
        player->viewLimits[1] = player->viewLimits[2] = (float)msg_extra(block, 2);
        return 1;
    }
    case 9: player->word32 = (u32)msg_extra(block, 1); return 1;
    case 10:
        player_setMoveTarget(player, msg_extra(block, 1));
        // The save event is posted ahead of the set event, so that the camera from before the move
        // is there for command 11 to restore.
        player_postEvent(player, PLAYER_EVENT_SAVE_CAMERA, PLAYERMOVE_EVENT_DATA);
        player_postEvent(player, PLAYER_EVENT_SET_CAMERA, PLAYERMOVE_EVENT_DATA);
        playermove_active = 1;
        // The flag goes on Character 0 whichever player the message names, and command 11 clears
        // it there again.
        characters[0].flagsC |= CHARACTER_FLAGC_SCRIPTED_MOVE;
        return 0;
    case 11:
        // Undoes command 10: the camera is restored and both the active word and the Character's
        // flag are cleared. Leaving one of them set would keep the scripted move half on.
        player_postEvent(player, PLAYER_EVENT_RESTORE_CAMERA, PLAYERMOVE_EVENT_DATA);
        playermove_active = 0;
        characters[0].flagsC &= ~CHARACTER_FLAGC_SCRIPTED_MOVE;
        return 0;
    case 12: playermove_request(id, block); return 0;
    case 15:
    case 16: {
        // Command 15 writes pair 0 and command 16 pair 1. With a single extra the second value of
        // the pair is kept.
        float* pair = player->speedPairs[op - 15];
        pair[0] = (float)msg_extra(block, 1);
        if (extras >= 2) pair[1] = (float)msg_extra(block, 2);
        return 0;
    }
    case 17:
        // A flash in another state blocks a new one unless exactly three extras came and the third
        // is nonzero. The answer tells whether the flash was started.
        if (player_screenFlashState(player) != SCREEN_FLASH_READY && (extras != 3 || msg_extra(block, 3) == 0))
            return 0;
        player_startScreenFlash(player, msg_extra(block, 1), msg_extra(block, 2));
        return 1;
    case 18:
    case 19: {
        Character* ch = character_findBySpawnIndex(msg_extra(block, 1));
        if (ch == nullptr) return 0;
        // Command 18 passes the slot number and command 19 the Character itself.
        if (op == 18) player_setCharacter(player, character_slotOf(ch));
        else player_setFollower(player, ch);
        return 0;
    }
    case 20:
        for (s32 i = 0; i < 2; i++) {
            player->scaleFactors[i] = msg_fixed(msg_extra(block, i + 1));
            // The presence of a third extra makes the new factors the defaults too; its value is
            // not looked at.
            if (extras >= 3) player->scaleDefaults[i] = player->scaleFactors[i];
        }
        return 0;
    case 21: {
        CameraStartPoint* point = player_startPoint(msg_extra(block, 1));
        if (point != nullptr) {
            // Overwrites the entry in the start point table itself, so later readers of that
            // index, such as question 32, see the moved point.
            point->x = (s16)msg_extra(block, 2);
            point->y = (s16)msg_extra(block, 3);
            point->z = (s16)msg_extra(block, 4);
        }
        return 0;
    }
    // The id can index the array here because player_ofId has already accepted it.
    case 22: holdCounters[id] = (u8)msg_extra(block, 1); return 0;
    case 23: player->value23 = msg_fixed(msg_extra(block, 1)); return 0;
    case 24:
        // Fewer than three extras reset the look target to the zero vector.
        if (extras >= 3) player_setVec(player->lookTarget, block, 1);
        else player->lookTarget[0] = player->lookTarget[1] = player->lookTarget[2] = 0.0f;
        return 0;
    case 25:
        // The shared value and this player's copy are set together. The other players' own copies
        // are not changed here.
        player_clipDistance = msg_fixed(msg_extra(block, 1));
        player->clipDistance = player_clipDistance;
        return 0;
    case 26: player_resetCamera(player); return 0;
    case 27: player_viewPreset = msg_extra(block, 1) - 1; return 0;
    }
    return 0;
}

s32 msgPlayers_ask(s32 id, s32 op, MessageBlock* block) {
    Player* player = player_ofId(id);
    if (player == nullptr) return 0;
    switch (op) {
    case 29: {
        u32 n = (u32)msg_extra(block, 1);
        // The answer is the state of a move record chosen by extra 1, not of the player; a number
        // outside the table answers 0.
        return n < (u32)PLAYERMOVE_RECORDS ? playermove_records[n].state : 0;
    }
    case 30:
    // Questions 30 and 31 read the two values of pair 0 and give them back as 16.16, so 1.5
    // answers 98304. Pair 1 cannot be asked for here.
    case 31: return (s32)(player->speedPairs[0][op - 30] * 65536.0f);
    case 32: {
        CameraStartPoint* point = player_startPoint(msg_extra(block, 1));
        if (point == nullptr) return 0;
        // Height is left out: a start point 3 away in x and 4 away in z answers 5 whatever its y.
        // The fraction is dropped.
        float dx = point->x - player->target[0], dz = point->z - player->target[2];
        return (s32)sqrtf(dx * dx + dz * dz);
    }
    case 33: {
        Character* ch = character_findBySpawnIndex(msg_extra(block, 1));
        if (ch == nullptr) return -1;
        // The player faces along its view direction; behind means the
        // Character lies on the far side of the plane through the player.
        float dx = ch->posX - player->target[0], dz = ch->posZ - player->target[2];
        // The sign of the dot product decides. Looking along +z, a Character at dz -10 gives -10
        // and answers 1. In front, exactly on the plane or not found answers -1.
        return dx * player->viewDirection[0] + dz * player->viewDirection[2] < 0.0f ? 1 : -1;
    }
    }
    return 0;
}

void playermove_push(s32 p) {
    Player* player = player_ofId(p);
    if (player == nullptr) return;
    for (s32 i = 0; i < PLAYERMOVE_RECORDS; i++) {
        PlayerMove* move = &playermove_records[i];
        // Only the first running record of this player counts, because the function returns after
        // handling it.
        if (move->state != PLAYERMOVE_RUNNING || move->player != p) continue;
        float d[3], length = 0.0f;
        for (s32 k = 0; k < 3; k++) {
            // This vector points from the target back to the eye. The factors below are negative,
            // so a positive speed pushes the player forward along the view.
            d[k] = player->eye[k] - player->target[k];
            length += d[k] * d[k];
        }
        length = sqrtf(length);
        // Eye and target in the same place give no direction, and the division below would be by
        // zero.
        if (length == 0.0f) return;
        static const float factor[3] = {-2.5f, -2.0f, -2.5f};
        // Only the whole part of the speed is used: 1.9 pushes like 1, and a speed below 1 does
        // not move the player.
        float speed = (float)(s32)move->speed;
        for (s32 k = 0; k < 3; k++) {
            // With speed 2 and the eye 10 behind the target in z, the step is -2.5 * 2 * 10 / 10 =
            // -5. The smaller middle factor damps the vertical part.
            float step = factor[k] * speed * d[k] / length;
            // Eye and target get the same step, so their distance and the view direction are kept.
            player->eye[k] += step;
            player->target[k] += step;
        }
        return;
    }
}

s32 playermove_anyBusy(s32 n) {
    // Looks at the first n records only, and never beyond the table however large n is.
    for (s32 i = 0; i < n && i < PLAYERMOVE_RECORDS; i++)
        if (playermove_records[i].state != PLAYERMOVE_FREE) return 1;
    return 0;
}

// --------------------------------------------------------------------- music

enum : s32 {
    // The fade time of a channel volume change whose message brings no third extra.
    MUSIC_FADE_TICKS = 60,
};

s32 msgMusic_command(s32 id, s32 op, MessageBlock* block) {
    // The id is reduced to a song number first, so the calls below get a masked value.
    id &= MUSIC_SONG_MASK;
    s32 extras = msg_extraCount();
    switch (op) {
    case 0: music_play(id, msg_extra(block, 1), msg_extra(block, 2)); return 1;
    case 1: music_stop(id, msg_extra(block, 1)); return 1;
    case 2: music_setVolume(id, msg_extra(block, 1), 0); return 1;
    case 3:
        return music_setChannelVolume(id, msg_extra(block, 1), msg_extra(block, 2),
                                      extras >= 3 ? msg_extra(block, 3) : MUSIC_FADE_TICKS);
    case 4:
        // Without a third extra the jump stays within the same song. A given one is masked like
        // the id.
        return music_gotoMarker(id, msg_extra(block, 1), msg_extra(block, 2),
                                extras >= 3 ? msg_extra(block, 3) & MUSIC_SONG_MASK : id);
    // Works like command 2, with the last argument at 1 instead of 0.
    case 5: music_setVolume(id, msg_extra(block, 1), 1); return 1;
    // Pausing is the default; an extra of 0 is what resumes the song.
    case 6: music_setSongPaused(id, extras >= 1 ? msg_extra(block, 1) : 1); return 1;
    }
    return 0;
}

s32 msgMusic_ask(s32 id, s32 op, MessageBlock* block) {
    id &= MUSIC_SONG_MASK;
    switch (op) {
    case 7: {
        void* song = music_findSong(id);
        // The song must be found before its end word can be read, so an unknown song answers 0.
        return song != nullptr && music_songEndWord(song) == 0;
    }
    case 8: return music_trackState(id);
    }
    return 0;
}

// ------------------------------------------------------------ level switches

enum : s32 {
    LEVEL_SWITCHES = 10,
    LEVEL_SWITCH_KINDS = 6,
};

enum : u8 {
    // Bit 0 is in use, bit 1 running, bits 2 to 5 hold the timer kind, and bits 6 and 7 are
    // carried over when a switch is started.
    SWITCH_IN_USE = 0x01,
    SWITCH_RUNNING = 0x02,
    SWITCH_KIND_SHIFT = 2,
    SWITCH_KIND_MASK = 0x3C,
    SWITCH_KEPT = 0xC0,
};

// A timer that scripts own through its index in levelSwitches. A start message claims it and
// chooses the kind, command 0 lets it run, and levelSwitch_advanceAll turns frame ticks into steps
// of counter. The accumulator ticks holds the part of a period that has not yet made a step.
struct LevelSwitch {
    u8 flags;      // 0: SWITCH_*
    u8 pad[3];     // 1
    s32 counter;   // 4
    u32 ticks;     // 8: tick accumulator
};
// The three checks pin the layout, so a field that is added, resized or moved stops the build.
static_assert(sizeof(LevelSwitch) == 12);
static_assert(offsetof(LevelSwitch, counter) == 4);
static_assert(offsetof(LevelSwitch, ticks) == 8);

GAME_BSS LevelSwitch levelSwitches[LEVEL_SWITCHES];

// Per timer kind: the period in frame ticks (2 ticks a 30 Hz frame) and the
// modulus the counter wraps at (0 none): tenths of a second, seconds,
// minutes, hours, days (as the game has it) and a kind that never counts.
static const u16 levelSwitch_periods[LEVEL_SWITCH_KINDS] = {2, 6, 60, 3600, 20864, 0};
// Indexed by kind in step with the periods above. Kind 1 steps every 6 ticks and counts 0 to 9;
// kind 2 steps every 60 ticks and counts 0 to 59.
static const u16 levelSwitch_moduli[LEVEL_SWITCH_KINDS] = {0, 10, 60, 60, 24, 0};

// The unsigned comparison refuses negative ids together with those past the table.
static LevelSwitch* levelSwitch_of(s32 id) { return (u32)id < (u32)LEVEL_SWITCHES ? &levelSwitches[id] : nullptr; }

s32 msgSwitches_start(s32 id, MessageBlock* block) {
    LevelSwitch* sw = levelSwitch_of(id);
    // A switch in use cannot be claimed again. The answer 0 tells the script so, and the counter
    // goes on undisturbed.
    if (sw == nullptr || (sw->flags & SWITCH_IN_USE)) return 0;
    s32 kind = msg_startExtra(block, 1) & 15;
    // The flags are rebuilt, which drops the running bit: a new switch stands still until command
    // 0. Kind 2 with clear upper bits gives 0x09, that is 2 shifted left by 2 plus the in-use bit.
    sw->flags = (u8)((sw->flags & SWITCH_KEPT) | SWITCH_IN_USE | ((kind << SWITCH_KIND_SHIFT) & SWITCH_KIND_MASK));
    sw->counter = 0;
    return 1;
}

s32 msgSwitches_command(s32 id, s32 op, MessageBlock* block) {
    LevelSwitch* sw = levelSwitch_of(id);
    if (sw == nullptr) return 0;
    switch (op) {
    case 0: sw->flags |= SWITCH_RUNNING; break;
    // Stopping keeps both the counter and the collected ticks, so a later command 0 resumes in the
    // middle of the period.
    case 1: sw->flags &= (u8)~SWITCH_RUNNING; break;
    // Sets the counter without a range check against the kind's modulus; a value at or above it
    // drops to 0 at the next step.
    case 2: sw->counter = msg_extra(block, 1); break;
    }
    return 0;
}

s32 msgSwitches_ask(s32 id, s32 op, MessageBlock* block) {
    LevelSwitch* sw = levelSwitch_of(id);
    // Question 3 reads the counter. Other questions and ids outside the table answer 0, which
    // looks the same as a counter at 0.
    return sw != nullptr && op == 3 ? sw->counter : 0;
}

void levelSwitch_advanceAll(u32 frameTicks) {
    for (s32 i = 0; i < LEVEL_SWITCHES; i++) {
        LevelSwitch* sw = &levelSwitches[i];
        // Both bits are needed, since a running bit can be left on a switch that
        // levelSwitch_resetAll released.
        if ((sw->flags & (SWITCH_IN_USE | SWITCH_RUNNING)) != (SWITCH_IN_USE | SWITCH_RUNNING)) continue;
        // Kinds 6 to 15 fit the field but have no row: they never count.
        u32 kind = (sw->flags & SWITCH_KIND_MASK) >> SWITCH_KIND_SHIFT;
        // The range test must stand before the table read. A period of 0 has to be skipped too,
        // because the loop below would not end with it.
        if (kind >= (u32)LEVEL_SWITCH_KINDS || levelSwitch_periods[kind] == 0) continue;
        u32 period = levelSwitch_periods[kind], modulus = levelSwitch_moduli[kind];
        sw->ticks += frameTicks;
        // One long frame can make several steps, and the rest is carried over: with period 6, 20
        // ticks make 3 steps and leave 2.
        while (sw->ticks >= period) {
            sw->ticks -= period;
            sw->counter++;
            // Wraps back to 0 rather than subtracting the modulus. Kinds with modulus 0 go on
            // counting.
            if (modulus != 0 && sw->counter >= (s32)modulus) sw->counter = 0;
        }
    }
}

void levelSwitch_resetAll() {
    for (s32 i = 0; i < LEVEL_SWITCHES; i++) {
        // Only the in-use bit is cleared, which is enough to stop the counting and let the switch
        // be claimed again. The next start replaces the kind and drops the running bit.
        levelSwitches[i].flags &= (u8)~SWITCH_IN_USE;
        levelSwitches[i].counter = 0;
        levelSwitches[i].ticks = 0;
    }
}

// ---------------------------------------------------------- systems 12, 13

s32 msgHalt_ask(s32 id, s32 op, MessageBlock* block) { return 0; }

// No operation is valid here, so a command to these systems goes straight to the fatal trap and
// there is no result to return.
s32 msgHalt_command(s32 id, s32 op, MessageBlock* block) { debug_fatalTrap(); }

// --------------------------------------------------------------- broadcasts

enum : s32 {
    BROADCAST_TARGET = 0xE004,     // a made instance: (instance << 6) | 0xE004
    // The value of extra 1 that makes start 7 create a blast at a given position instead of a
    // numbered preset.
    BROADCAST_SCRIPT_PRESET = 999,
    BROADCAST_OWNER_NONE = 255,
    BROADCAST_WATCHED_QUESTION = 25,
    TASK_MESSAGE_GROUP = 50,
    TASK_MESSAGE_52 = 52,
    OBJECT_MESSAGE_29 = 29,
    FXSPRITE_MESSAGE_54 = 54,
    FXSPRITE_MESSAGE_83 = 83,
    FXSPRITE_MESSAGE_84 = 84,
    // The number of groups command 28 accepts, so valid groups are 0 to 2.
    TASK_GROUPS = 3,
};

// Instance 2 becomes 0xE084: 2 shifted left by 6 is 0x80, joined to the code 0xE004. Instance 0
// stays 0, so the script can see that nothing was made.
static s32 broadcast_target(s32 instance) { return instance == 0 ? 0 : (s32)(((u32)instance << 6) | BROADCAST_TARGET); }

static Character* broadcast_character(const MessageBlock* block) {
    // Extra 1 may be a full target code, as the mask leaves only its entity part for the lookup.
    return character_findBySpawnIndex(msg_startExtra(block, 1) & MSG_ENTITY_MASK);
}

// The id selects the effect, and the extras mean something different for each. Only the creators 4
// to 6 answer a target for what they made; the rest answer 0.
s32 msgBroadcast_start(s32 id, MessageBlock* block) {
    Character* ch;
    switch (id) {
    case 0:
        ch = broadcast_character(block);
        // The number sits in the upper half of the extra, so 0x00050000 passes 5. Start 19 unpacks
        // its extra the same way, while 20, 23 and 24 take theirs from the top byte.
        if (ch != nullptr) charsparks_start(ch, (s16)((u32)msg_startExtra(block, 2) >> 16), BROADCAST_OWNER_NONE, 1);
        return 0;
    case 1: prop_spawnMirroredPair(msg_startExtra(block, 1)); return 0;
    case 2: swarm_flag = 1; return 0;
    case 3: massfx_clear(msg_startExtra(block, 1)); return 0;
    case 4: return broadcast_target(effectCreator4(msg_startExtras(block)));
    case 5:
        return broadcast_target(effectCreator5(msg_startExtras(block), character_findBySpawnIndex(msg_startExtra(block, 4)),
                                               (float)msg_startExtra(block, 7)));
    case 6: return broadcast_target(effectCreator6(msg_startExtras(block), (float)msg_startExtra(block, 8)));
    case 7:
        // The whole word is compared before the low byte is taken: 999 masked with 0xFF would be
        // 231 and start that preset instead.
        if (msg_startExtra(block, 1) == BROADCAST_SCRIPT_PRESET)
        {
            const Vec3f at = {(float)msg_startExtra(block, 2), (float)msg_startExtra(block, 3),
                              (float)msg_startExtra(block, 4)};
            fx_spawnScriptBlast(&at, BROADCAST_OWNER_NONE, 1);
        }
        else
            fxpreset_start(msg_startExtra(block, 1) & 0xFF);
        return 0;
    case 15: fxtask_tremorStep(); return 0;
    case 16:
        music_signal(16, 0);
        light_sendMessage(22, 31, 0);
        return 0;
    case 18: lightgroup_switchOff(msg_startExtra(block, 1)); return 0;
    case 19: viewflash_create((s16)((u32)msg_startExtra(block, 1) >> 16)); return 0;
    case 20: propvent_start((s32)((u32)msg_startExtra(block, 1) >> 24), BROADCAST_OWNER_NONE, 1); return 0;
    case 23: light_createAtPropPulse((s32)((u32)msg_startExtra(block, 1) >> 24), 255, 1); return 0;
    case 22:
        // Sends message 39 to the pair 35 and 36; stop 22 sends message 40 to the same pair.
        light_sendMessage(35, 39, 0);
        light_sendMessage(36, 39, 0);
        return 0;
    case 24:
        ch = character_findById((u32)msg_startExtra(block, 1) >> 24);
        if (ch != nullptr) charkind_spawnEffect(ch, 0, (s16)((u32)msg_startExtra(block, 3) >> 16), -1, -1, -1, 0, 0, 255, 1);
        return 0;
    case 27: fx_startSceneShake(); return 0;
    case 32:
        ch = broadcast_character(block);
        if (ch != nullptr) impact_characterHit(ch, OBJECT_NO_OWNER, 1);
        return 0;
    case 33:
        ch = broadcast_character(block);
        if (ch != nullptr) {
            // The point handed over lies 50 units above the Character's position.
            const Vec3f above = {ch->posX, ch->posY + 50.0f, ch->posZ};
            explosion_onGround(&above, ch, 1, OBJECT_NO_OWNER, 1);
        }
        return 0;
    case 34: {
        float x = (float)msg_startExtra(block, 1), z = (float)msg_startExtra(block, 2);
        // The message brings only x and z. The height is found by asking for the ground at that
        // point, starting from y 10000.
        explosion_atGroundPoint(x, flow_groundHeight(x, 10000.0f, z), z);
        return 0;
    }
    case 35:
        ch = broadcast_character(block);
        if (ch != nullptr) blood_sprayFromCharacter(ch, 1, 1, 1, 1, 0, OBJECT_NO_OWNER, 1);
        return 0;
    case 36:
        ch = broadcast_character(block);
        if (ch != nullptr) charfx_attach(dbobj_startAimRay(ch), ch, 27);
        return 0;
    case 37: charmark_set(msg_startExtra(block, 1) & MSG_ENTITY_MASK, 120, (float)msg_startExtra(block, 2)); return 0;
    case 42:
    case 46:
    case 47:
        ch = broadcast_character(block);
        if (ch == nullptr) return 0;
        if (id == 42) fx_characterEffectA(ch);
        else if (id == 46) fx_characterEffect46(ch);
        else fx_characterEffectB(ch);
        return 0;
    case 43: levelfx_lightsOffOnce(); return 0;
    case 44: levelfx_lightsEventUndo(); return 0;
    case 48: levelfx_taskOnce(msg_startExtra(block, 1), msg_startExtra(block, 2)); return 0;
    case 49: levelfx_lightsEvent(); return 0;
    case 51: fx_levelEffect51(); return 0;
    }
    return 0;
}

s32 msgBroadcast_stop(s32 id, MessageBlock* block) {
    Character* ch;
    switch (id) {
    case 0:
    case 1:
    case 3: siege_finish(id); break;
    case 2:
        // Takes back the flag that start 2 raised, then finishes like ids 0, 1 and 3.
        swarm_flag = 0;
        siege_finish(id);
        break;
    case 4:
    case 5:
    // These ids belong to the effect creators, and their own result is returned instead of the
    // common one at the end.
    case 6: return effectCreator_stop(id);
    case 8: fx_stopEffect8(); break;
    case 10: levelfx_stopEffect10(); break;
    case 9:
        ch = broadcast_character(block);
        if (ch != nullptr) dbobj_stopEffectKind21(ch);
        break;
    case 18: lightgroup_switchOn(msg_startExtra(block, 1)); break;
    // The view number is in the upper half of the extra, packed as in start 19.
    case 19: viewflash_endForView((s16)((u32)msg_startExtra(block, 1) >> 16)); break;
    case 21: light_sendMessage(32, 24, 0); break;
    case 22:
        light_sendMessage(35, 40, 0);
        light_sendMessage(36, 40, 0);
        break;
    case 26: light_sendMessage(38, 24, 0); break;
    case 36:
        ch = broadcast_character(block);
        if (ch != nullptr) dbobj_stopAimRay(ch);
        break;
    case 38: light_sendMessage(41, 24, 0); break;
    case 39: taskKind66_stop((u32)msg_startExtra(block, 1) >> 24); break;
    case 41: prop_stopBehaviour(msg_startExtra(block, 1)); break;
    }
    // The common answer depends on the id alone and comes even for ids without a case: stop 2
    // answers 0 and stop 18 answers 16. It does not report whether anything was stopped.
    return id - 2;
}

s32 msgBroadcast_command(s32 id, s32 op, MessageBlock* block) {
    // Ids 11 to 14 become light messages 1 to 4, and the operation plays no part.
    if (id >= 11 && id <= 14) {
        light_sendMessage(0, id - 10, 0);
        return 0;
    }
    // Cleared so that the bytes a case does not fill go out as 0.
    u8 data[8] = {};
    switch (id) {
    // Operation 3 passes true and other operations pass false, so one id serves both ways of
    // stepping.
    case 17: levelEnv_step(msg_extra(block, 1) & 0xFF, op == 3); return 0;
    case 28:
        if (op != 5) return 0;
        // A group outside 0 to 2 answers 1 and sends nothing, while a message that went out
        // answers 0.
        if ((u32)msg_extra(block, 1) >= (u32)TASK_GROUPS) return 1;
        data[0] = (u8)msg_extra(block, 1);
        task_broadcast(data, TASK_MESSAGE_GROUP);
        return 0;
    case 29:
        if (op != 5) return 0;
        {
            // The kind is extra 1's low byte; the message carries the float and
            // the other three bytes.
            float value = (float)msg_extra(block, 2);
            // Copies the float's bytes into the first four bytes of the message, which avoids
            // writing a float through a byte pointer. The three small values follow in bytes 4 to
            // 6.
            memcpy(data, &value, 4);
            data[4] = (u8)msg_extra(block, 3);
            data[5] = (u8)msg_extra(block, 4);
            data[6] = (u8)msg_extra(block, 5);
            object_sendToKind((u8)msg_extra(block, 1), data, OBJECT_MESSAGE_29);
        }
        return 0;
    case 30:
        if (op == 2) {
            data[0] = (u8)msg_extra(block, 1);
            task_broadcast(data, TASK_MESSAGE_52);
        }
        return 0;
    case 31:
        if (op == 5) {
            data[0] = (u8)msg_extra(block, 1);
            fxsprite_broadcast(data, FXSPRITE_MESSAGE_54);
        }
        return 0;
    case 40:
        if (op == 2 || op == 3) {
            // The two groups exclude each other: operation 2 switches group 4 on and 5 off, and
            // operation 3 does the reverse.
            lighting_setGroupState(4, op == 2);
            lighting_setGroupState(5, op == 3);
        }
        return 0;
    case 45: light_setLevelLights(op == 6); return 0;
    case 50:
        if (op == 2) fxsprite_broadcast(nullptr, FXSPRITE_MESSAGE_83);
        if (op == 3) fxsprite_broadcast(nullptr, FXSPRITE_MESSAGE_84);
        return 0;
    case 52:
        // Acts on character_current, not on a Character named by the message.
        if (op == 3) flamethrower_stop(character_current);
        return 0;
    }
    return 0;
}

// Question 4 of broadcast 25: 0 while an instance of three watched object
// kinds is in state 2, else 1. The three kinds (and the state's place) are
// not known: none is watched, so the answer is 1.
static s32 msgBroadcast_watchedKindsIdle() { return 1 - port_left_out("msgBroadcast_watchedKindsIdle"); }

s32 msgBroadcast_ask(s32 id, s32 op, MessageBlock* block) {
    if (op == 4 && id == BROADCAST_WATCHED_QUESTION) return msgBroadcast_watchedKindsIdle();
    // Other questions answer the id itself, so the result then carries no state.
    return id;
}

// ---------------------------------------------------------------- game modes

enum : s32 {
    MODE_TIME_X = 150,
    MODE_TIME_Y = 86,
};

// Slot numbers come straight from scripts, so the start, the spring commands and the slot
// questions check them here before indexing. The cast also refuses negative numbers.
static bool mode_slotOk(s32 slot) { return (u32)slot < (u32)MODE_SLOTS; }

s32 msgModes_start(s32 id, MessageBlock* block) {
    // This is the one accepted form: selector 1 with exactly three extras. It gives a slot its
    // starting values, which the spring commands then move on.
    if (msg_startExtra(block, 1) == 1 && msg_startExtraCount() == 3) {
        s32 slot = msg_startExtra(block, 2);
        if (!mode_slotOk(slot)) return 0;
        mode_slotValues[slot] = msg_fixed(msg_startExtra(block, 3));
        mode_slotVelocities[slot] = msg_fixed(msg_startExtra(block, 3));
        mode_slotFlags[slot] = 1;
    }
    return 0;
}

s32 msgModes_stop(s32 id, MessageBlock* block) { return 0; }

// Commands 25 and 26: a spring step of slot extra 1 towards extra 2.
static s32 mode_springCommand(s32 op, const MessageBlock* block) {
    s32 slot = msg_extra(block, 1);
    // The player records are needed as well, because the time step is read from player 0.
    if (!mode_slotOk(slot) || playerRecords == nullptr) return 0;
    float dt = player_get(0)->frameTime;
    float target = msg_fixed(msg_extra(block, 2)), k = msg_fixed(msg_extra(block, 3)),
          damping = msg_fixed(msg_extra(block, 4));
    // Both variants update the slot's value and velocity in place, so the motion goes on from one
    // message to the next. Command 26 uses the version for angles in degrees.
    if (op == 25) math_springStep(&mode_slotValues[slot], &mode_slotVelocities[slot], target, k, damping, dt);
    else math_springAngleDegrees(&mode_slotValues[slot], &mode_slotVelocities[slot], target, k, damping, dt);
    // Answers the new value as 16.16, the same form questions 20 and 21 give, so a script need not
    // ask for it separately.
    return (s32)(mode_slotValues[slot] * 65536.0f);
}

s32 msgModes_command(s32 id, s32 op, MessageBlock* block) {
    switch (op) {
    case 0: viewzoom_startOut(0); return 0;
    case 1:
        text_setColour(255, 255, 255, 255);
        // Adding 59 before the division rounds up: 61 shows 2, 60 shows 1, and 0 appears only when
        // nothing is left.
        text_printAt(MODE_TIME_X, MODE_TIME_Y, 1, "%d", (msg_extra(block, 1) + 59) / 60);
        game_optionWord |= GAME_OPTION_TIME_SHOWN;
        return 0;
    case 2: mode_word = msg_extra(block, 1); return 0;
    case 3: hud_setExtraPanel(msg_extra(block, 1)); return 0;
    case 24: {
        // Looks the Character up by its id, not by the spawn index that the player and sound
        // commands use.
        Character* ch = character_findById(msg_extra(block, 1));
        if (ch != nullptr) character_free(ch, 0);
        return 0;
    }
    case 25:
    case 26: return mode_springCommand(op, block);
    }
    // The mode's own commands 4 to 23 are passed on whole. The numbers around this range are
    // handled above and do not reach it.
    if (op >= 4 && op <= 23) return mode_command(id, op, block);
    return 0;
}

s32 msgModes_ask(s32 id, s32 op, MessageBlock* block) {
    switch (op) {
    case 0: return (s32)mode_angleToPoint(msg_extra(block, 1), msg_extra(block, 2));
    case 1: {
        // Extras 1 and 2 are one point's x and z, extras 3 and 4 the other's. From 0, 0 to 3, 4
        // the answer is 5, with a fraction cut off.
        float dx = (float)(msg_extra(block, 3) - msg_extra(block, 1));
        float dz = (float)(msg_extra(block, 4) - msg_extra(block, 2));
        return (s32)sqrtf(dx * dx + dz * dz);
    }
    case 5: return mode_botLevel;
    case 6: return mode_pickMidRangeTarget(id, block);
    case 8: return 0;
    case 15: return (game_optionWord & GAME_OPTION_ASKED_15) != 0;
    case 16: {
        s32 i = msg_extra(block, 1);
        return mode_slotOk(i) ? mode_slotTable[i] : 0;
    }
    case 18:
    case 19: {
        Character* ch = character_findById(msg_extra(block, 1));
        if (ch == nullptr) return 0;
        if (op == 19) return (s16)(s32)ch->posY;
        // Packs whole x and z into one word, x in the upper half. The casts to u16 keep a negative
        // z from overwriting the x half, so x -2 with z 5 gives 0xFFFE0005.
        return (s32)(((u32)(u16)(s32)ch->posX << 16) | (u16)(s32)ch->posZ);
    }
    case 20:
    case 21: {
        s32 slot = msg_extra(block, 1);
        return mode_slotOk(slot) ? (s32)(mode_slotValues[slot] * 65536.0f) : 0;
    }
    // These questions are left to the mode itself. A number that is neither listed here nor
    // handled above answers 0.
    case 2: case 3: case 4: case 7: case 9: case 10: case 11: case 12: case 13: case 14: case 17:
        return mode_ask(id, op, block);
    }
    return 0;
}
