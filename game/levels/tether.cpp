#include "game/levels/tether.h"

#include <cstring>

#include "game/characters/character.h"
#include "game/particles/particles_pending_cutscene.h"
#include "port_fpu.h"

static float tether_length(const Vec3f& a, const Vec3f& b) {
    float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return port_sqrtf(x * x + y * y + z * z);
}

Tether* dbobj_createTether(const TetherParams* params, s32 extraBytes) {
    u32 size = (u32)(TETHER_FIXED_SIZE + (extraBytes > 0 ? extraBytes : 0));
    Tether* t = (Tether*)object_create(TETHER_KIND, TETHER_LIST, size, 1, TETHER_OWNER_TAG, 1);
    if (t == nullptr) return nullptr;
    t->p = *params;
    t->flags = TETHER_ACTIVE;
    t->second = 0;
    t->length = tether_length(t->p.a, t->p.b);
    return t;
}

TetherJoint* dbobj_tetherJoint(Tether* t) { return (TetherJoint*)(t + 1); }

s32 dbobj_tetherToPosition(Tether* t) {
    Character* ch = t->ref.ch;
    if (ch == nullptr || ch->classId == 0) return 0;
    t->p.b = {ch->posX, ch->posY, ch->posZ};
    return 1;
}

s32 dbobj_tetherToJoint(Tether* t) {
    if (!dbobj_refValid(&t->ref)) return 0;
    Character* ch = t->ref.ch;
    if (ch->joints == nullptr) {
        t->p.b = {ch->posX, ch->posY, ch->posZ};
        return 1;
    }
    const TetherJoint* j = dbobj_tetherJoint(t);
    mtx_localToWorld(&j->offset, &t->p.b, (const u8*)ch->joints + (u32)j->joint * sizeof(FloatMatrix));
    return 1;
}

typedef s32 (*TetherHookFn)(Tether* t);
static const TetherHookFn tether_hooks[] = {dbobj_tetherToPosition, dbobj_tetherToJoint};

void dbobj_updateTether(ObjectHeader* inst, ObjectHeader*) {
    Tether* t = (Tether*)inst;
    if (!(t->flags & TETHER_ACTIVE)) return;
    Vec3f before = {t->p.a.x - t->p.b.x, t->p.a.y - t->p.b.y, t->p.a.z - t->p.b.z};
    s32 hook = t->p.hook;
    if (hook >= 0 && (u32)hook < sizeof tether_hooks / sizeof tether_hooks[0] && tether_hooks[hook](t) == 0) {
        object_kill(inst);
        return;
    }
    Vec3f now = {t->p.a.x - t->p.b.x, t->p.a.y - t->p.b.y, t->p.a.z - t->p.b.z};
    if (now.x != before.x || now.y != before.y || now.z != before.z) t->length = tether_length(t->p.a, t->p.b);
}

void dbobj_onTetherMessage(ObjectHeader* inst, void* data, s32 message) {
    Tether* t = (Tether*)inst;
    if (t->p.type != TETHER_TYPE_LINKED || message == DBOBJ_MSG_STOP) return;
    if (dbobj_refMessage(&t->ref, data, message, DBOBJ_NO_SIDE)) object_kill(inst);
}

// A linked band takes its link off the character before it goes.
static void tether_unlink(Tether* t) {
    if (t->p.type == TETHER_TYPE_LINKED && t->ref.ch != nullptr) charfx_removeForEffect(&t->head, t->ref.ch);
}

void dbobj_killTether(ObjectHeader* inst) {
    tether_unlink((Tether*)inst);
    object_killDefault(inst);
}

void dbobj_deleteTether(ObjectHeader* inst) {
    tether_unlink((Tether*)inst);
    object_free(inst);
}

s32 dbobj_signalTetherStart(Character* ch) { return charfx_signalKind(ch, TETHER_EFFECT_KIND, TETHER_SIGNAL_START, 0); }

s32 dbobj_stopEffectKind21(Character* ch) { return charfx_signalKind(ch, TETHER_EFFECT_KIND, TETHER_SIGNAL_STOP, 0); }
