// The held model of animation 233: a model particle (model 15) drawn from the
// character's joint while the animation plays, ended by its motion handler
// (23) as soon as the owner plays another animation.
#include <cstring>

#include "game/characters/character.h"
#include "game/objects/partmodel.h"
#include "game/objects/weapons/weapon_fire.h"

enum : s32 {
    HELD_MODEL = 15,
    HELD_FLAGS = 0x11900,
    HELD_LIFE = 300,
    HELD_ALPHA = 100,
    HELD_MATRIX = 5,  // partmodel_matrixFromJoint
};

void heldmodel_spawn(Character* ch, s32 ownerTag, s32 list) {
    ModelParticleTemplate t;
    memset(&t, 0, sizeof t);
    t.groundOffset = t.bounce = t.width = t.height = 1.0f;
    t.scale[0] = t.scale[1] = t.scale[2] = 1.0f;
    t.flags = HELD_FLAGS;
    t.life = HELD_LIFE;
    t.modelId = HELD_MODEL;
    t.alpha = HELD_ALPHA;
    t.motionHandler = WEAPON_HELD_MODEL_MOTION;
    t.matrixHandler = HELD_MATRIX;
    t.drawHook = -1;
    t.lightMode = 1;
    t.lightOwner = ch;
    t.lightOwnerId = ch->id;
    t.fadeStart = 1;
    t.fadeRate = 255;
    ModelParticle* p = partmodel_spawn(&t, 3, 255, 1, ownerTag, list);
    if (p != nullptr) p->extra[0] = 0;
}

// The owner's hide counter and model level that set the model's visibility
// and alpha are not in the character record yet; the model keeps its alpha.
s32 heldmodel_motion(ModelParticle* p) {
    const Character* owner = p->t.lightOwner;
    if (owner == nullptr || owner->animId != WEAPON_HELD_MODEL_ANIM) return 0;
    return 1;
}
