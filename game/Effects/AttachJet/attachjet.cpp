// The attachment jet: creation with its sounds, the per-frame state and
// points, the length limit and taper, the strip draw, the sound callback and
// the spark spray of a flare.
#include "game/Effects/AttachJet/attachjet.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "game/Effects/Fountain/liquid_band.h"
#include "game/Effects/RenderPresets/render_presets.h"
#include "game/characters/character.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/frontend/setup.h"
#include "game/frontend/sprite.h"
#include "game/levels/attachment.h"
#include "game/levels/glare.h"
#include "game/objects/frame_blocks.h"
#include "game/particles/pad_state.h"
#include "game/particles/particle.h"
#include "game/sound/sound_effects.h"
#include "port_calltrace.h"

// Trails a tapering strip of points behind a character's attachment, with two glows and up to
// three sounds tied to it. The behave step pushes the attachment's current position into a ring
// and picks one of three states from the stick or the movement speed. The taper step then trims
// the ring by height above ground and sets the point widths, which the draw step turns into a
// textured band. Glows and sounds refer back to the jet's data record, so kill and delete stop the
// sounds and unlink the glows before the particle system goes.
enum : s32 {
    ATTACHJET_TIMER = 300,
    ATTACHJET_KIND_ALT = 72,
    ATTACHJET_ATTACH_ID = 121,
    ATTACHJET_ATTACH_ID_ALT = 122,
    ATTACHJET_SOUND_VOLUME = 1000,
    ATTACHJET_SOUND_FAR = 1000,
    ATTACHJET_SOUND_NEAR = 200,
    ATTACHJET_SOUND_FLAGS = 12,
    ATTACHJET_STICK_LIMIT = 20,
    ATTACHJET_PLAYER_SLOTS = 4,
    ATTACHJET_SPRITE_ROW = 120,
    ATTACHJET_COMBINE = 85,
    ATTACHJET_RENDER = 3,
    // A volume below this counts as silence. The hum also compares height times 25 with it, so its
    // height-dependent part begins at height 20.
    ATTACHJET_SILENT = 500,
    // Caps height times 25, so the hum stops growing louder at height 200.
    ATTACHJET_H_CAP = 5000,
};

enum : u32 {
    ATTACHJET_GEOMETRY_SET = 0x00200005,
    ATTACHJET_GEOMETRY_CLEAR = 0x001F0600,
    ATTACHJET_OTHER_HIGH = 0x00082CA0,
};

constexpr float ATTACHJET_FALLBACK_NEAR = 100.0f;
constexpr float ATTACHJET_FALLBACK_FAR = 600.0f;
constexpr float ATTACHJET_MAX_LENGTH = 600.0f;
constexpr float ATTACHJET_WIDTH_EASE = 0.35f;
constexpr float ATTACHJET_POINT_WIDTH = 100.0f;

struct AttachJetStateRow {
    float targetWidth;
    float farScale;
};
// Indexed by jet state, so the row order must follow the state numbers.
static const AttachJetStateRow attachjet_states[3] = {{50.0f, 2.1f}, {20.0f, 1.0f}, {10.0f, 0.2f}};

// The id is compared as well as the pointer, because a character record can come to hold another
// character while the jet still points at it. A zero classId also makes the jet invalid.
static bool attachjet_valid(const AttachJetData* d) {
    return d->character != nullptr && d->character->classId != 0 && d->character->id == d->characterId;
}

// The ground vector: from the ground below up to the character.
static Vec3f attachjet_groundVector(const Character* ch) { return {0.0f, ch->heightAboveGround, 0.0f}; }

// The slot test also bounds the index into pad_players in attachjet_stateOf.
static bool attachjet_playerControlled(const Character* ch) {
    return ch->brain != nullptr && character_brainMore(ch->brain)->scripted == 0 &&
           character_slotOf(ch) < ATTACHJET_PLAYER_SLOTS;
}

// Returns 1 when the points come from the attachment, 2 when the character has no joints and fixed
// heights above its position stand in, and 0 when there is no attachment or matrix. On 0 the
// output points are left unset, so callers must test the result before reading them.
s32 attachjet_endPoints(ParticleSystem*, Vec3f* nearOut, Vec3f* farOut, Character* ch, Attachment* a) {
    if (ch->joints == nullptr) {
        *nearOut = {ch->posX, ch->posY + ATTACHJET_FALLBACK_NEAR, ch->posZ};
        *farOut = {ch->posX, ch->posY + ATTACHJET_FALLBACK_FAR, ch->posZ};
        return 2;
    }
    const void* m = nullptr;
    const void* root = nullptr;
    if (a == nullptr || attach_getMatrices(a, ch, &m, &root) == 0 || m == nullptr) return 0;
    // The jet leaves the attachment's own origin; the far end lies the
    // fallback's length further along the jet.
    const Vec3f origin = {0.0f, 0.0f, 0.0f};
    mtx_localToWorld(&origin, nearOut, m);
    *farOut = {nearOut->x, nearOut->y + (ATTACHJET_FALLBACK_FAR - ATTACHJET_FALLBACK_NEAR), nearOut->z};
    return 1;
}

// The end objects: small glows (class-3 world objects, always shown) at the
// jet's two ends. Any values that make a small glowing object serve; the far
// one's scale follows the jet's state and its image flickers among four glows.
enum : s32 {
    ATTACHJET_END_SPRITE = 121,  // a round glow
    ATTACHJET_END_RENDER = 3,
    ATTACHJET_END_COMBINE = 68,
    ATTACHJET_END_VISIBLE = 0x2,
    ATTACHJET_END_HIDDEN = 0x4,
    ATTACHJET_END_ROW = 15,          // the glare row whose kill forgets the end in its jet
    ATTACHJET_END_FLICKER = 39,      // the far end's second-update handler
    ATTACHJET_END_NEAR_BYTES = 96,   // the glare data up to the jet link
    ATTACHJET_END_FAR_BYTES = 104,   // and the size target and flicker timer
};
constexpr float ATTACHJET_END_SIZE = 40.0f;
constexpr float ATTACHJET_END_FADE = 0.0002f;  // gone from 5000 units away
constexpr float ATTACHJET_END_EASE = 0.65f;
static const u8 attachjet_endSprites[4] = {121, 52, 21, 56};  // glows of our own choice

// The glow's own record lies in the parameter area of its glare data, so it is valid only for
// sprites made by attachjet_createEnd.
static AttachJetEnd* attachjet_end(FxSprite* e) { return (AttachJetEnd*)glare_data(e)->params; }

// Builds the glare data and sprite template on the stack and hands both to objClass3_create. The
// result may be null, and the code that uses the ends checks for that.
static FxSprite* attachjet_createEnd(AttachJetData* d, const Vec3f& at, const Vec3f& far, bool farEnd,
                                     s32 ownerTag, s32 list) {
    GlareData g;
    memset(&g, 0, sizeof g);
    g.heightFacing = g.widthFacing = g.heightEdge = g.widthEdge = ATTACHJET_END_SIZE;
    g.alphaFacing = g.alphaEdge = 1.0f;
    g.fadeRate = ATTACHJET_END_FADE;
    g.scale = 1.0f;
    g.row = ATTACHJET_END_ROW;
    AttachJetEnd* e = (AttachJetEnd*)g.params;
    e->jet = d;
    // This lies beyond the bytes passed for a near end, so targetScale and timer may be used on
    // the far end only.
    e->targetScale = 1.0f;
    FxSpriteTemplate t;
    memset(&t, 0, sizeof t);
    t.spriteId = farEnd ? attachjet_endSprites[math_randomBelow(4)] : (u8)ATTACHJET_END_SPRITE;
    t.renderPreset = ATTACHJET_END_RENDER;
    t.combinePreset = ATTACHJET_END_COMBINE;
    t.life = ATTACHJET_TIMER;
    memset(t.colour, 255, sizeof t.colour);
    t.position = at;
    // The rotation field carries the position of the jet's other end here, not angles.
    t.rotation = far;
    t.scale = {1.0f, 1.0f, 1.0f};
    t.alpha = 255;
    t.brightness = 255;
    return objClass3_create(&g, farEnd ? ATTACHJET_END_FAR_BYTES : ATTACHJET_END_NEAR_BYTES, &t, 0,
                            farEnd ? ATTACHJET_END_FLICKER : 0, 0, 0, ownerTag, list, GLARE_QUERY_SHOWN);
}

// Kill and delete of the end glows' row: the jet forgets an end that dies
// on its own (a row broadcast, a level's end), so that it never moves a
// freed sprite.
static void attachjet_forgetEnd(ObjectHeader* inst) {
    FxSprite* s = (FxSprite*)inst;
    AttachJetData* d = attachjet_end(s)->jet;
    // The link is already null when the jet itself is killing its glows, and then there is nothing
    // left to unlink.
    if (d == nullptr) return;
    if (d->nearEnd == s) d->nearEnd = nullptr;
    if (d->farEnd == s) d->farEnd = nullptr;
    attachjet_end(s)->jet = nullptr;
}

void attachjet_endKill(ObjectHeader* inst) {
    // The link must be cut first, while the sprite's glare data can still be read.
    attachjet_forgetEnd(inst);
    fxsprite_kill(inst);
}

void attachjet_endDelete(ObjectHeader* inst) {
    attachjet_forgetEnd(inst);
    fxsprite_delete(inst);
}

// Changes the far glow's image at random intervals and eases its scale toward the target that
// attachjet_behave sets from the jet's state.
s32 attachjet_endFlicker(FxSprite* s) {
    AttachJetEnd* e = attachjet_end(s);
    e->timer = (s16)(e->timer - (s32)game_frameTicks);
    // The timer starts at zero, so the first call with elapsed ticks already picks an image.
    if (e->timer < 0) {
        s->t.spriteId = attachjet_endSprites[math_randomBelow(4)];
        e->timer = (s16)math_randomRange(3, 7);
    }
    GlareData* g = glare_data(s);
    // Covers 65% of the remaining gap a call, whatever the tick count. From 1.0 toward 2.1 the
    // scale goes to 1.715, then to about 1.965.
    g->scale += (e->targetScale - g->scale) * ATTACHJET_END_EASE;
    return 1;
}

// Both ends at the jet's points (shown), or hidden.
static void attachjet_placeEnds(AttachJetData* d, const Vec3f* nearPoint, const Vec3f* farPoint) {
    FxSprite* ends[2] = {d->nearEnd, d->farEnd};
    for (FxSprite* e : ends) {
        if (e == nullptr) continue;
        // A null near point asks for hiding. The far point is not read in that case.
        if (nearPoint == nullptr) {
            e->t.flags &= ~(u32)ATTACHJET_END_VISIBLE;
            continue;
        }
        e->t.position = *nearPoint;
        e->t.rotation = *farPoint;
        e->t.flags = (e->t.flags | ATTACHJET_END_VISIBLE) & ~(u32)ATTACHJET_END_HIDDEN;
    }
}

// Queues the sounds with the jet's data as owner and the sound id as key. The callback turns the
// owner back into the data pointer and uses the key to tell the sounds apart.
static void attachjet_queueSounds(AttachJetData* d, const Character* ch) {
    const s32 players = frontend_playerCount();
    const u32 owner = (u32)(uintptr_t)d;
    auto queue = [&](s32 id) {
        sound_queue(id, (s32)ch->posX, (s32)ch->posY, (s32)ch->posZ, ATTACHJET_SOUND_VOLUME, ATTACHJET_SOUND_FAR,
                    ATTACHJET_SOUND_NEAR, attachjet_soundCallback, owner, (u32)id, ATTACHJET_SOUND_FLAGS, 0);
    };
    if (players < 5) queue(ATTACHJET_SOUND_HUM);
    queue(ATTACHJET_SOUND_ROAR);
    // In games of seven or more the hiss is kept for jets of player-controlled characters.
    if (players < 7 || attachjet_playerControlled(ch)) queue(ATTACHJET_SOUND_HISS);
}

// Creates the jet for a character, or returns null when the character, its attachment or the
// particle system is missing. Sounds and glows come last because they need the filled data record.
ParticleSystem* psys_spawnSet13Group(Character* ch, s32 ownerTag, s32 list) {
    if (ch == nullptr) return nullptr;
    Attachment* a = attach_find(ch, ch->kind == ATTACHJET_KIND_ALT ? ATTACHJET_ATTACH_ID_ALT : ATTACHJET_ATTACH_ID, 0);
    if (a == nullptr) return nullptr;
    Vec3f nearPoint, farPoint;
    ParticleSystemTemplate t;
    memset(&t, 0, sizeof t);
    t.flags = (u16)((u16)ATTACHJET_HEAD_IS_SOURCE | (u16)PSYS_RUN_EXTRA);
    // The attachment can exist without a usable matrix. Fixed heights then give the jet a start,
    // and the points-read flag stays clear until attachjet_behave gets real points.
    if (attachjet_endPoints(nullptr, &nearPoint, &farPoint, ch, a) == 0) {
        nearPoint = {ch->posX, ch->posY + ATTACHJET_FALLBACK_NEAR, ch->posZ};
        farPoint = {ch->posX, ch->posY + ATTACHJET_FALLBACK_FAR, ch->posZ};
    } else {
        t.flags |= ATTACHJET_POINTS_READ;
    }
    t.origin = nearPoint;
    t.timer = ATTACHJET_TIMER;
    t.psClass = ATTACHJET_CLASS;
    t.extraIndex = ATTACHJET_EXTRA;
    t.capacity = ATTACHJET_CAPACITY;
    ParticleSystem* s = psys_create(&t, ATTACHJET_DATA_SIZE, ATTACHJET_POINT_SIZE, 0, ATTACHJET_HANDLERS,
                                    ATTACHJET_HANDLERS, 0, 0, nullptr, ownerTag, list);
    if (s == nullptr) return nullptr;
    AttachJetData* d = attachjet_data(s);
    // Zeroing also sets the width to 0, so the jet widens from nothing toward its target over the
    // first frames.
    memset(d, 0, sizeof *d);
    d->character = ch;
    d->characterId = ch->id;
    d->state = ATTACHJET_NORMAL;
    d->attachment = a;
    d->targetWidth = attachjet_states[ATTACHJET_NORMAL].targetWidth;
    attachjet_queueSounds(d, ch);
    d->nearEnd = attachjet_createEnd(d, nearPoint, farPoint, false, ownerTag, list);
    d->farEnd = attachjet_createEnd(d, farPoint, nearPoint, true, ownerTag, list);
    return s;
}

// Must run while the data record still exists, since its address is what identifies the sounds to
// stop.
static void attachjet_stopSounds(ParticleSystem* s) {
    const u32 owner = (u32)(uintptr_t)attachjet_data(s);
    if (frontend_playerCount() < 5) sound_stopOwner(attachjet_soundCallback, owner, ATTACHJET_SOUND_HUM);
    sound_stopOwner(attachjet_soundCallback, owner, ATTACHJET_SOUND_ROAR);
    sound_stopOwner(attachjet_soundCallback, owner, ATTACHJET_SOUND_HISS);
}

static void attachjet_killEnds(ParticleSystem* s) {
    AttachJetData* d = attachjet_data(s);
    FxSprite* ends[2] = {d->nearEnd, d->farEnd};
    // Both links are cleared before any glow is killed, so that the kill handler does not reach
    // back into a jet that is being taken down.
    d->nearEnd = d->farEnd = nullptr;
    for (FxSprite* e : ends) {
        if (e == nullptr) continue;
        attachjet_end(e)->jet = nullptr;  // the jet's record goes with it
        object_kill((ObjectHeader*)e);
    }
}

void attachjet_kill(ParticleSystem* s) {
    attachjet_stopSounds(s);
    attachjet_killEnds(s);
    psys_killDefault(s);
}

void attachjet_delete(ParticleSystem* s) {
    attachjet_stopSounds(s);
    attachjet_killEnds(s);
    psys_deleteDefault(s);
}

// Ends the jet when a message concerns its character, matched by record or by id, and follows the
// character when references are swapped.
void attachjet_onMessage(ParticleSystem* s, void* data, s32 code) {
    AttachJetData* d = attachjet_data(s);
    if (code == 0 || code == 3 || code == 46) {
        const ObjectAboutData* about = (const ObjectAboutData*)data;
        if (about->record == d->character || (u8)about->tag == d->characterId) object_kill(&s->head);
    } else if (code == OBJECT_MSG_SWAP_REFERENCES) {
        Character* before = d->character;
        object_swapReference((void**)&d->character, &d->characterId, (const ObjectSwapData*)data);
        // The old attachment belongs to the previous character, so it is looked up again on the
        // new one. If none is found, attachjet_endPoints reports no points for a character with
        // joints, and the jet waits without glows.
        if (d->character != before && d->character != nullptr)
            d->attachment = attach_find(d->character, d->character->kind == ATTACHJET_KIND_ALT
                                                          ? ATTACHJET_ATTACH_ID_ALT
                                                          : ATTACHJET_ATTACH_ID, 0);
    }
}

// The flare's sparks: the look of the joint swoosh's sparks.
static void attachjet_sparkSpray(const Character* ch, const Vec3f& at) {
    const s32 count = math_randomRange(10, 10);
    const Vec3f ground = attachjet_groundVector(ch);
    // The high byte turns a 16-bit angle into a byte angle of 256 steps a turn: 0x4000 becomes 64,
    // a quarter turn.
    const s32 heading = ((u16)ch->heading >> 8) & 0xFF;
    for (s32 i = 0; i < count; i++) {
        const float speed = 5.0f + 10.0f * math_randomUnit();
        const s32 yaw = heading + 64 + math_randomRange(0, 129);
        const s32 pitch = math_randomRange(-64, 80);
        // The push carries sparks upward in proportion to the height above ground. At height 50, a
        // random draw of 0.5 gives a factor of about 0.92 and adds about 46 to the vertical speed.
        const float push = 0.805f + 0.223f * math_randomUnit();
        const float cp = math_cosByte((u32)pitch & 0xFF);
        ParticleTemplate t;
        memset(&t, 0, sizeof t);
        t.position = at;
        // A negative pitch sends the spark up, as the sine is negated: pitch -64 gives the full
        // speed upward and no sideways speed from the angle.
        t.velocity = {math_sinByte((u32)yaw & 0xFF) * cp * speed + ground.x * push,
                      -math_sinByte((u32)pitch & 0xFF) * speed + ground.y * push,
                      math_cosByte((u32)yaw & 0xFF) * cp * speed + ground.z * push};
        if (port_traced_random_next() & 1) t.flags |= 0x40;
        if (port_traced_random_next() & 1) t.flags |= 0x80;
        t.sprite = 39;
        t.life = (s16)math_randomRange(15, 4);
        t.sizeX = t.sizeY = 500.0f + 50.0f * math_randomUnit();
        t.alpha = 255;
        t.brightness = 255;
        t.behaviourHook = -1, t.deathHook = -1, t.preDrawHook = -1;
        particle_spawn(&t, 1, 0, OBJECT_NO_OWNER, 0);
    }
}

// Player-controlled characters set the state with the stick, others through their speed factor.
// Without a brain the current state stays.
static s32 attachjet_stateOf(const Character* ch, u8 current) {
    if (ch->brain == nullptr) return current;
    if (attachjet_playerControlled(ch)) {
        const s32 y = pad_players[character_slotOf(ch)].stickY;
        // The limits themselves are normal: a stick value of 20 or -20 changes nothing, 21 flares
        // and -21 goes low.
        return y > ATTACHJET_STICK_LIMIT ? ATTACHJET_FLARE : y < -ATTACHJET_STICK_LIMIT ? ATTACHJET_LOW : ATTACHJET_NORMAL;
    }
    const float f = ch->moveSpeedFactor;
    // Exactly 6.0 is still normal, while exactly 3.0 is already low.
    return f > 6.0f ? ATTACHJET_FLARE : f <= 3.0f ? ATTACHJET_LOW : ATTACHJET_NORMAL;
}

// Adds one point to the trail, then updates state, width target and glow size. Returns 0 once the
// character is no longer valid, otherwise 1.
s32 attachjet_behave(ParticleSystem* s, s32) {
    // With no elapsed ticks nothing is pushed, so a pause does not fill the ring with repeated
    // points.
    if (game_frameTicks == 0) return 1;
    AttachJetData* d = attachjet_data(s);
    if (!attachjet_valid(d)) return 0;
    Character* ch = d->character;
    Vec3f nearPoint, farPoint;
    const s32 read = attachjet_endPoints(s, &nearPoint, &farPoint, ch, d->attachment);
    // No point is pushed and the origin stays where it was. The next successful read therefore
    // makes one segment that spans the whole gap.
    if (read == 0) {
        s->t.flags &= (u16)~ATTACHJET_POINTS_READ;
        attachjet_placeEnds(d, nullptr, nullptr);
        return 1;
    }
    s->t.flags |= ATTACHJET_POINTS_READ;
    // The glows show only at points read from the attachment. With the fixed-height points the
    // strip still grows, but without glows.
    if (read == 1) attachjet_placeEnds(d, &nearPoint, &farPoint);
    else attachjet_placeEnds(d, nullptr, nullptr);
    // Saved before the origin moves, because the new segment is measured from the previous near
    // point.
    const Vec3f was = s->t.origin;
    s->t.origin = nearPoint;
    AttachJetPoint* p = attachjet_point(s, s->headSlot);
    // The head slot is the free one. Only the push below makes it part of the trail, so the newest
    // point is afterwards found one slot before the head.
    p->x = nearPoint.x, p->y = nearPoint.y, p->z = nearPoint.z;
    const float dx = nearPoint.x - was.x, dy = nearPoint.y - was.y, dz = nearPoint.z - was.z;
    p->segment = sqrtf(dx * dx + dy * dy + dz * dz);
    // A placeholder, which attachjet_taper replaces for the points it keeps.
    p->width = ATTACHJET_POINT_WIDTH;
    psys_ringPush(s);
    if (ch->brain != nullptr) {
        const s32 state = attachjet_stateOf(ch, d->state);
        // Compared before the stored state is overwritten, so the sparks fly once on entering the
        // flare and not on every frame of it.
        if (state == ATTACHJET_FLARE && d->state != ATTACHJET_FLARE) attachjet_sparkSpray(ch, nearPoint);
        d->state = (u8)state;
        d->targetWidth = attachjet_states[state].targetWidth;
        if (d->farEnd != nullptr) attachjet_end(d->farEnd)->targetScale = attachjet_states[state].farScale;
    }
    // Closes 35% of the gap a call: from 0 toward 50 the width goes to 17.5, then to about 28.9.
    d->width += (d->targetWidth - d->width) * ATTACHJET_WIDTH_EASE;
    return 1;
}

// The allowed trail length grows with the height above ground: 0 below 10, 300 at 40 and the full
// 600 from 70 up. A running cutscene always allows the full length.
static float attachjet_maxLength(const Character* ch) {
    if (cutscene_running) return ATTACHJET_MAX_LENGTH;
    const Vec3f g = attachjet_groundVector(ch);
    const float length = sqrtf(g.x * g.x + g.y * g.y + g.z * g.z);
    if (length < 10.0f) return 0.0f;
    if (length > 70.0f) return ATTACHJET_MAX_LENGTH;
    return (length - 10.0f) / 60.0f * ATTACHJET_MAX_LENGTH;
}

// Trims the trail to the allowed length in a first walk over the ring, then sets the widths in a
// second. The second walk needs the final total and count, so the two cannot be merged.
s32 attachjet_taper(ParticleSystem* s, s32) {
    AttachJetData* d = attachjet_data(s);
    if (s->count == 0 || !attachjet_valid(d)) return 1;
    const float maxLength = attachjet_maxLength(d->character);
    // Newest to oldest: cut where the summed segments pass the limit. A
    // point's segment joins it to its older neighbour.
    s32 slot = psys_ringPrevious(s, s->headSlot);
    float total = 0.0f;
    for (s32 i = 0; i < s->count; i++) {
        AttachJetPoint* p = attachjet_point(s, slot);
        // The oldest point has no older neighbour left, so its segment is not counted.
        if (i == s->count - 1) break;
        const AttachJetPoint* older = attachjet_point(s, psys_ringPrevious(s, slot));
        const float len = p->segment;
        // With segments of 250 and a limit of 600, two fit and make 500. The third keeps 100, so k
        // is 0.4 and the older point moves to 40% of the way from this one. The ring then holds
        // four points.
        if (total + len > maxLength) {
            AttachJetPoint* o = attachjet_point(s, psys_ringPrevious(s, slot));
            const float keep = maxLength - total;
            const float k = len > 0.0f ? keep / len : 0.0f;
            o->x = p->x + (older->x - p->x) * k;
            o->y = p->y + (older->y - p->y) * k;
            o->z = p->z + (older->z - p->z) * k;
            p->segment = keep;
            total = maxLength;
            // The tail moves up to the shortened point, and the count covers the points from the
            // newest, at i = 0, to that one.
            s->tail = (s8)psys_ringPrevious(s, slot);
            s->count = (s8)(i + 2);
            if (keep <= 0.0f) {
                // Nothing of the older point is left.
                s->tail = (s8)slot;
                // With a limit of 0 this can leave a single point, and attachjet_draw then draws
                // nothing.
                s->count = (s8)(i + 1);
            }
            break;
        }
        total += len;
        slot = psys_ringPrevious(s, slot);
    }
    // The taper: a point's width is its length from the far end times
    // width / total length; a jet of no length has no width.
    const float perUnit = total > 0.0f ? d->width / total : 0.0f;
    slot = psys_ringPrevious(s, s->headSlot);
    float fromHead = 0.0f;
    for (s32 i = 0; i < s->count; i++) {
        AttachJetPoint* p = attachjet_point(s, slot);
        // The newest point gets the full width and the last one tapers to 0. With a total of 600
        // and a width of 50, a point 300 along gets 25.
        p->width = (total - fromHead) * perUnit;
        if (i < s->count - 1) fromHead += p->segment;
        slot = psys_ringPrevious(s, slot);
    }
    return 1;
}

// Draws the trail as a band of point pairs from newest to oldest, and returns the display list
// unchanged when there are fewer than two points or no frame memory.
DisplayListCommand* attachjet_draw(ParticleSystem* s, DisplayListCommand* gfx, s32 view) {
    if (s->count < 2) return gfx;
    // Each point needs one pair, so this leaves five to spare over the ring's capacity.
    const s32 maxPairs = s->t.capacity + 5;
    u8* block = (u8*)fxutil_getFrameBlock(s->frameBlocks, view, maxPairs * LIQUID_BAND_PAIR, nullptr);
    if (block == nullptr) return gfx;
    u8 sync = 0;
    const SpriteInfo* info = quad_spriteInfo(ATTACHJET_SPRITE_ROW);
    if (info != nullptr) gfx = dl_setTexture(gfx, info, 0, 0, 0, 0, ATTACHJET_SPRITE_ROW, 6, nullptr, &sync, 62);
    gfx = dl_setGeometryMode(gfx, ATTACHJET_GEOMETRY_SET, ATTACHJET_GEOMETRY_CLEAR);
    gfx = dl_setCombinePreset(gfx, ATTACHJET_COMBINE, &sync);
    // Without sprite data no texture was set, so the palette mode is left out too.
    gfx = dl_setOtherMode(gfx, ATTACHJET_OTHER_HIGH | (info != nullptr ? sprite_paletteMode : 0u),
                          renderPreset_mode(ATTACHJET_RENDER), &sync);
    const float c = object_viewCosine[view], sn = object_viewSine[view];
    LiquidBand band = {block, 0, maxPairs, gfx};
    s32 slot = psys_ringPrevious(s, s->headSlot);
    for (s32 i = 0; i < s->count; i++) {
        const AttachJetPoint* p = attachjet_point(s, slot);
        // The offset is level and turned by the view's angle, so the strip spreads sideways as
        // seen in that view.
        const Vec3f side = {p->width * c, 0.0f, -p->width * sn};
        if (!band.put({p->x, p->y, p->z}, side, 0, 2048, 0, 255)) break;
        // A segment joins the last two pairs, so the first point alone draws nothing.
        if (i > 0) band.segment(band.pairs - 2);
        slot = psys_ringPrevious(s, slot);
    }
    // The band carries its own display list pointer onward; returning the local one would drop the
    // commands it added.
    return band.gfx;
}

// ---- The sound callback.

void attachjet_soundAims(s32 key, s32 state, float height, s32 players, s32* volume, s32* pitch, bool* setNow) {
    s32 h = math_truncToInt(height * 25.0f);
    if (h > ATTACHJET_H_CAP) h = ATTACHJET_H_CAP;
    *setNow = false;
    *volume = 0;
    *pitch = 0;
    switch (key) {
    case ATTACHJET_SOUND_HUM:
        // In a flare the hum is h alone, set at once from height 20 up and fading to 0 below that.
        // Otherwise h is added to 7000: at height 100, h is 2500, which gives 2500 in a flare and
        // 9500 outside it.
        if (state == ATTACHJET_FLARE) {
            *setNow = h >= ATTACHJET_SILENT;
            *volume = h >= ATTACHJET_SILENT ? h : 0;
            *pitch = 400;
        } else {
            *volume = 7000 + (h >= ATTACHJET_SILENT ? h : 0);
            if (state == ATTACHJET_NORMAL) {
                *pitch = 400;
            } else {
                // The pitch climbs with height and stops at 1000, reached at height 200.
                s32 p = math_truncToInt(height * 5.0f);
                *pitch = p < 1000 ? p : 1000;
            }
        }
        break;
    case ATTACHJET_SOUND_ROAR:
        if (state == ATTACHJET_FLARE) {
            *setNow = true;
            *volume = 16000, *pitch = 400;
        } else if (state == ATTACHJET_LOW && players < 5) {
            *volume = 0, *pitch = 400;
        } else {
            *volume = 12000, *pitch = 0;
        }
        break;
    case ATTACHJET_SOUND_HISS:
        if (state == ATTACHJET_FLARE) {
            *setNow = true;
            *volume = 24000;
        } else {
            *volume = 400;
        }
        break;
    default: break;
    }
}

// Steps a value toward its aim without passing it: from 100 toward 400 with steps of 256 it gives
// 356, then 400.
static s32 attachjet_toward(s32 value, s32 aim, s32 up, s32 down) {
    if (value < aim) return value + up > aim ? aim : value + up;
    if (value > aim) return value - down < aim ? aim : value - down;
    return value;
}

// Moves the sound to the character and steers its volume and pitch toward the aims for the jet's
// current state. An invalid jet leaves the request untouched.
s32 attachjet_soundCallback(SoundRequest* r, s32*, s32* volume, s32*, s32* cents, s32*, s32* id) {
    AttachJetData* d = (AttachJetData*)(uintptr_t)r->owner;
    if (d == nullptr || !attachjet_valid(d)) return 0;
    const Character* ch = d->character;
    r->x = (s16)(s32)ch->posX, r->y = (s16)(s32)ch->posY, r->z = (s16)(s32)ch->posZ;
    s32 aimVolume, aimPitch;
    bool setNow;
    attachjet_soundAims((s32)r->key, d->state, ch->heightAboveGround, frontend_playerCount(), &aimVolume, &aimPitch,
                        &setNow);
    const s32 ticks = (s32)game_frameTicks;
    // After a flare the hiss falls by 256 a tick and drops below the silence limit after 92 ticks,
    // from 24000 to 448.
    r->volume = setNow ? aimVolume : attachjet_toward(r->volume, aimVolume, 256 * ticks, 256 * ticks);
    // Pitch rises by up to 256 a tick but sinks by only 8, so the roar takes 50 ticks to come down
    // from 400 to 0.
    r->cents = (s16)attachjet_toward(r->cents, aimPitch, 256 * ticks, 8 * ticks);
    if (r->volume < ATTACHJET_SILENT) {
        r->volume = 0;
    } else if (*id == 0) {
        r->id = (s16)r->key;
        *id = (s32)r->key;
    }
    if (cutscene_running) {
        r->volume /= 2;
        *volume /= 2;
    }
    *cents = r->cents;
    // The handle is cleared with the stop, so that the same sound is not stopped a second time.
    if (*volume == 0 && r->handle != 0) {
        sound_stop(r->handle);
        r->handle = 0;
        *id = 0;
    }
    return 0;
}
