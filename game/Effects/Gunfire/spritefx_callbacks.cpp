// Rows of other modules' tables that the sprite-emitter file fills.
#include "game/Effects/Gunfire/spritefx_callbacks.h"

#include "game/Effects/Blood/emitter.h"
#include "game/Effects/fxsprite.h"
#include "game/characters/character.h"
#include "game/core/object.h"
#include "game/objects/quad.h"
#include "game/objects/spritefx.h"
#include "game/objects/weapons/explosion.h"
#include "game/objects/weapons/shot.h"
#include "game/player/player_record.h"

// The link a quad of expiry 2 and an emitter of class 2 keep: the first word
// of their extra bytes, and the quad's keep-alive byte after it (the layout
// of quad updates 7 to 9 and of the emitters' owner bytes).
struct LinkBytes {
    void* link;
    u8 keepAlive;
};

// Without a live target the impact shows in every view; a live player's
// target shows it by its id and view while the quiet byte of its behaviour
// record is clear; any other target shows nothing.
void shot_targetFlash(FxSprite* sprite) {
    const ShotTracer* tracer = (const ShotTracer*)sprite->extra;
    const Character* target = tracer->hit.character;
    if (target == nullptr || target->classId == 0) {
        shot_materialImpact(sprite, 255, 255, 255, 1.0f, 1.0f, 0.0f, 0.0f);
        return;
    }
    if (target->player == nullptr || target->brain == nullptr) return;
    if (((const u8*)target->brain)[TARGET_FLASH_QUIET_BYTE] != 0) return;
    const s32 view = ((const Player*)target->player)->playerNumber;
    shot_materialImpact(sprite, target->id, view, 1, 1.0f, 1.0f, 0.0f, 0.0f);
}

s32 quad_releaseSystem(Quad* q) {
    ((LinkBytes*)q->extra)->link = nullptr;
    q->t.flags |= QUAD_END_AT_LAST;
    quad_setHandlers(q, 0, 0);
    return 0;
}

// The quad stops being kept alive, so it ends through its own expiry.
static void emitter_releaseQuad(ObjectHeader* inst) {
    Quad* q = (Quad*)((LinkBytes*)((Emitter*)inst)->extra)->link;
    if (q != nullptr) ((LinkBytes*)q->extra)->keepAlive = 0;
}

void emitter_killLinked(ObjectHeader* emitter) {
    emitter_releaseQuad(emitter);
    emitter_killDefault(emitter);
}

void emitter_deleteLinked(ObjectHeader* emitter) {
    emitter_releaseQuad(emitter);
    emitter_deleteDefault(emitter);
}

// ---- Left-outs ----
// Its game data (template, table or record) is given by no description: it logs once and does nothing.

void fxutil_killWithSound(void* record) {
    (void)record;
    port_left_out("fxutil_killWithSound");
}

void fxutil_blastAtObject(Character* ch, s32 foot, s32 remaining) {
    (void)ch, (void)foot, (void)remaining;
    port_left_out("fxutil_blastAtObject");
}

// A sprite emitter for a character slot: which emitter is game data the port
// does not hold.
void spritefx_emitterForSlot(s32 slot, s32 argument, s32 ownerTag, s32 list) {
    (void)slot, (void)argument, (void)ownerTag, (void)list;
    port_left_out("spritefx_emitterForSlot");
}

// Ends the sprite emitters that follow the current character slot.
void spritefx_killOwnEmitters() {
    const s32 kinds[2] = {SPRITEFX_EMITTER_KIND, SPRITEFX_EMITTER_KIND_LATE};
    for (s32 list = 0; list < OBJECT_LIST_COUNT; list++)
        for (s32 k = 0; k < 2; k++)
            for (ObjectHeader* o = object_lists.heads[list][kinds[k]]; o != nullptr;) {
                ObjectHeader* next = o->next;
                if (((SpriteFxEmitter*)o)->character == (u8)character_currentSlot) object_kill(o);
                o = next;
            }
}

// The extended sprite's record (size, speed, life, colours) is not known:
// no sprite is made.
void fxutil_animSpritesAroundPlayer(s32, s32, s32, s32, s32, s32, s32, s32, s32) {
    port_left_out("fxutil_animSpritesAroundPlayer");
}
