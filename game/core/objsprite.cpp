// Frame positions are 8.8 fixed point (256 to a frame); positions and
// velocities of the extended sprites are 8.8 world units with the fraction
// bytes kept apart from the integer halves.
#include "game/core/dl_words.h"
#include "game/core/objsprite.h"

#include "game/Effects/RenderPresets/render_presets.h"
#include "game/objects/fxcallbacks.h"
#include "game/objects/spritespray.h"

#include <cstring>

#include "game/core/dl_cache.h"
#include "game/Effects/ColourFrameBuffer/colourfb.h"
#include "game/objects/viewfx.h"
#include "game/Effects/Blood/emitter.h"
#include "game/Effects/Drip/drip.h"
#include "game/Effects/Impact/rotating_sprites.h"
#include "game/Effects/MassFx/massfx.h"
#include "game/Effects/OwnerCamera/fade_hooks.h"
#include "game/flow/frame_state.h"
#include "game/frontend/sprite.h"
#include "game/player/player_state.h"
#include "game/objects/screenimg.h"
#include "game/objects/sparkle_fountain.h"
#include "port_fpu.h"
#include "port_ram.h"

// Hooks 0 and 9 belong to the sprite spray and the bursts' glow sprite.
GAME_DATA2 ObjSpriteCallback objsprite_updateCallbacks[OBJSPRITE_UPDATE_CALLBACKS] = {
    spritehook_pulse, massfx_driftStreak, 0, 0, 0, 0, 0, spritehook_landingMark, 0, spritehook_grow,
    objsprite_hookFallStretch, objsprite_hookGrowThenFade, drip_splashSpriteHook, impactflash_update, massfx_fadeSplash, fx_puffRise, /* 16 */ sparkle_hookA, sparkle_hookB, sparkle_hookC, sparkle_hookD,
};
// Hooks 2 and 3 are the falling model and the decal; 4 to 8 belong to the screen images.
GAME_DATA2 ObjSpriteCallback objsprite_stepCallbacks[OBJSPRITE_STEP_CALLBACKS] = {
    0, 0, dlmodel_hookFall, objsprite_hookDecal, screenimg_spin, screenimg_scrollLine, screenimg_unfold, screenimg_slide, screenimg_settle,
};
// Indexed by both the info and the animInfo of a rotating sprite, so the table has to be set
// before objsprite_setVertices runs or a sprite with a nonzero speed is updated.
GAME_BSS const SpriteInfo* objsprite_rotatingInfos;
GAME_BSS2 const SpriteInfo* spriteImageTable;
GAME_BSS u8 objsprite_extendedBegun;

namespace {

// Each parameter block starts after what the instance keeps for itself: 16 + 24 = 40 and 16 + 168
// = 184 fill the instance, 144 + 96 = 240 likewise, while 16 + 56 = 72 stops right at the extended
// sprite's end byte. A changed struct layout needs these numbers changed with it.
enum : u32 {
    OBJSPRITE_SCREEN_SIZE = 40,
    OBJSPRITE_SCREEN_PARAMS = 24,
    OBJSPRITE_EXTENDED_SIZE = 80,
    OBJSPRITE_EXTENDED_PARAMS = 56,
    OBJSPRITE_ROTATING_SIZE = 184,
    OBJSPRITE_ROTATING_PARAMS = 168,
    OBJSPRITE_MODEL_SIZE = 240,
    OBJSPRITE_MODEL_PARAMS = 96,
    OBJSPRITE_MODEL_PARAMS_AT = 144,
    OBJSPRITE_CREATE_MODE = 1,

    // Display-list words.
    OBJSPRITE_MOVEMEM_MASK = 0xFF00FF00u,  // opcode and index bytes of a move-memory command
    OBJSPRITE_MOVEMEM = dl_word(DL_OP_MOVEMEM, 0x000E00),
    OBJSPRITE_SEGMENT_MASK = 0x0F000000u,
};

// The model's scrolling tile: s from 2, t from the offset byte, to (126, 254).
const u32 OBJSPRITE_TILE_S = 2;
const u32 OBJSPRITE_TILE_LR = 126u << 12 | 254u;
// Blend modes of the model's mode byte 1 and 2 (translucent surfaces, the
// second without depth writes), and its fixed combine (texture times
// shade, primitive alpha).
const u32 OBJSPRITE_MODEL_MODES[2][2] = {{0x002C3F, 0x005049D8}, {0x002C3F, 0x00504958}};
const u32 OBJSPRITE_MODEL_COMBINE[2] = {0x121824u, 0xFF33FFFFu};
// Environment colours of two special animations (by their record).
const float OBJSPRITE_YAW_DEGREES = 1.40625f;
const s32 OBJSPRITE_MIN_WIDTH = 1024;
// The combine presets of the extended sprites: plain, and that of the
// animations whose pictures pair colour with a 4-bit intensity (format 5)
// unless the variant flag asks for the plain one.
enum : s32 { OBJSPRITE_COMBINE_PLAIN = 13, OBJSPRITE_COMBINE_I4 = 15, OBJSPRITE_FORMAT_RGBA_I4 = 5 };

// The angle floats of the view's player record that scale a negative size.
enum : u32 { PLAYER_SPRITE_YAW = 896, PLAYER_SPRITE_PITCH = 904, SPRITE_CUTSCENE_EMITTER_BYTES = 16 };

// The callback an index names: none for -1, an index past the table or an
// empty slot.
ObjSpriteCallback objsprite_callback(ObjSpriteCallback* table, s32 size, s32 index) {
    // The range test comes first, so -1 never reaches the table.
    return index >= 0 && index < size ? table[index] : nullptr;
}

void objsprite_call(ObjSpriteCallback* table, s32 size, s32 index, ObjectHeader* inst) {
    ObjSpriteCallback fn = objsprite_callback(table, size, index);
    if (fn != nullptr) fn(inst);
}

s32 objsprite_frames(const SpriteInfo* info) { return info->frameCount; }

// The end rules of a moving frame position against L = frames · 256 - 1:
// true when the sprite ends.
bool objsprite_advance(s32* position, s16* speed, s32 last, bool pingPong, bool endAtEnd, bool endAtStart,
                       u16* flags, u16 wrappedFlag) {
    // Works on a wide copy, so a step may pass either end before it is folded back. On a true
    // return position, speed and flags are left as they were. Needs at least one frame, since last
    // must be positive for the remainders and loops below.
    s32 p = *position + (s32)game_frameTicks * *speed;
    if (p > last) {
        if (endAtEnd) return true;
        if (flags != nullptr) *flags |= wrappedFlag;
        if (pingPong) {
            *speed = (s16)-*speed;
            // Reflects the overshoot. With two frames last is 511, so 520 becomes 511 - 9 = 502
            // and the reversed speed carries on downwards; without ping-pong the same 520 wraps to
            // 520 - 511 = 9.
            p = last - p % last;
        } else {
            while (p > last) p -= last;
        }
    } else if (p < 0) {
        if (endAtStart) return true;
        if (pingPong) {
            *speed = (s16)-*speed;
            // The same reflection at the start: -9 becomes 9 with the speed turned positive. The
            // wrapped flag is set only when the end is passed, not here.
            p = -p % last;
        } else {
            while (p < 0) p += last;
        }
    }
    *position = p;
    return false;
}

// |angle|, reduced to a fold in [0, 90]: the scale of a negative width.
float objsprite_foldAngle(float a) {
    // For example 300 loses 180 and gives 120, which folds to 180 - 120 = 60. The result is 0 at 0
    // and 180 degrees and 90 at 90 and 270.
    a = port_fabsf(a);
    while (a >= 360.0f) a -= 360.0f;
    if (a >= 180.0f) a -= 180.0f;
    if (a >= 90.0f) a = 180.0f - a;
    return a;
}

float objsprite_playerFloat(s32 view, u32 offset) {
    float f;
    // The record is addressed by byte offset, so the float is copied out instead of read through a
    // cast pointer.
    memcpy(&f, player_record(view) + offset, 4);
    return f;
}

void objsprite_endExtended(ObjSpriteExtended* s) {
    // The end callback runs before the kill because it is handed the instance and may still read
    // its fields. Callers return straight after this function, as the sprite is finished.
    objsprite_call(objsprite_stepCallbacks, OBJSPRITE_STEP_CALLBACKS, s->end, &s->header);
    object_kill(&s->header);
}

// Walks up to the first end command, which the list must have; lists called from it are not
// followed. Addresses with a nonzero segment are kept. A rewritten address whose segment bits are
// still 0 would be changed again by a second pass, so relocate a list once.
void objsprite_relocateFrom(DisplayListCommand* list, u32 base, u32 (*fix)(u32, u32)) {
    bool started = false;
    for (DisplayListCommand* c = list; (c->w0 >> 24) != DL_OP_ENDDL; c++) {
        bool address = (c->w0 >> 24) == DL_OP_VTX || (c->w0 & OBJSPRITE_MOVEMEM_MASK) == OBJSPRITE_MOVEMEM;
        if (address) started = true;
        if (started && address && (c->w1 & OBJSPRITE_SEGMENT_MASK) == 0) c->w1 = fix(c->w1, base);
    }
}

u32 objsprite_addBase(u32 word, u32 base) { return word + base; }
// Only bits 24 to 27 were tested by the caller, so a word such as 0x80001234 arrives here too:
// this one drops its top byte and gives base + 0x1234, where objsprite_addBase keeps it in the
// sum.
u32 objsprite_replaceTop(u32 word, u32 base) { return base + (word & 0xFFFFFF); }

}  // namespace

// ---- Creation ----

ObjectHeader* objsprite_create(const void* params, s32 ownerTag, s32 list) {
    ObjectHeader* inst =
        object_create(OBJSPRITE_KIND_SCREEN, list, OBJSPRITE_SCREEN_SIZE, 0, ownerTag, OBJSPRITE_CREATE_MODE);
    if (inst == nullptr) return nullptr;
    // The block also covers the alpha byte, so the 255 has to be stored after the copy; whatever
    // alpha the caller filled in is lost.
    memcpy((u8*)inst + sizeof(ObjectHeader), params, OBJSPRITE_SCREEN_PARAMS);
    ((ObjSpriteScreen*)inst)->alpha = 255;
    return inst;
}

ObjectHeader* objsprite_createExtended(const void* params, s32 useKind66, u32 extraBytes, s32 endCallback,
                                       s32 ownerTag, s32 list) {
    s32 kind = useKind66 ? OBJSPRITE_KIND_EXTENDED_B : OBJSPRITE_KIND_EXTENDED;
    ObjectHeader* inst =
        object_create(kind, list, OBJSPRITE_EXTENDED_SIZE + extraBytes, 0, ownerTag, OBJSPRITE_CREATE_MODE);
    if (inst == nullptr) return nullptr;
    // The copy ends just before the end index, which therefore comes from the argument and not
    // from the block. The caller's extra bytes are not filled here.
    memcpy((u8*)inst + sizeof(ObjectHeader), params, OBJSPRITE_EXTENDED_PARAMS);
    ((ObjSpriteExtended*)inst)->end = (s8)endCallback;
    return inst;
}

ObjectHeader* objsprite_createRotating(const void* params, s32 ownerTag, s32 list) {
    ObjectHeader* inst =
        object_create(OBJSPRITE_KIND_ROTATING, list, OBJSPRITE_ROTATING_SIZE, 1, ownerTag, OBJSPRITE_CREATE_MODE);
    if (inst == nullptr) return nullptr;
    // The block includes the vertices, so positions come from the caller. objsprite_setVertices
    // reads info and flags from the instance and can only be used after this copy.
    memcpy((u8*)inst + sizeof(ObjectHeader), params, OBJSPRITE_ROTATING_PARAMS);
    return inst;
}

ObjectHeader* object_createDlModel(const void* params, s32 ownerTag, s32 list) {
    u32 displayList;
    // The display list sits 208 - 144 = 64 bytes into the block. It is tested before the instance
    // is created, so an empty model takes up no object.
    memcpy(&displayList, (const u8*)params + offsetof(ObjDlModel, displayList) - OBJSPRITE_MODEL_PARAMS_AT, 4);
    if (displayList == 0) return nullptr;
    ObjectHeader* inst =
        object_create(OBJSPRITE_KIND_MODEL, list, OBJSPRITE_MODEL_SIZE, 1, ownerTag, OBJSPRITE_CREATE_MODE);
    if (inst == nullptr) return nullptr;
    // The two matrices before the block are not filled here; objsprite_drawModel builds the one it
    // needs at each draw.
    memcpy((u8*)inst + OBJSPRITE_MODEL_PARAMS_AT, params, OBJSPRITE_MODEL_PARAMS);
    return inst;
}

// Quads of corners (s0, t0), (s1, t0), (s1, t1), (s0, t1), s across the size
// at offset 8 and t across the one at offset 6, from 256.0 in 10.5.
void objsprite_setVertices(ObjectHeader* inst, u8 r, u8 g, u8 b, u8 a) {
    ObjSpriteRotating* s = (ObjSpriteRotating*)inst;
    const SpriteInfo* info = &objsprite_rotatingInfos[s->info];
    // A size of 32 gives (256 + 32) << 5 = 9216 against a start of 8192. The sum must stay below
    // 1024 to fit the signed 16 bits, so sizes have to be under 768.
    s16 s0 = 256 << 5, s1 = (s16)((256 + info->height) << 5);
    s16 t0 = 256 << 5, t1 = (s16)((256 + info->width) << 5);
    // Mirroring swaps the two texture edges and leaves the vertex positions alone.
    if (s->flags & OBJSPRITE_ROT_MIRROR_S) {
        s16 k = s0;
        s0 = s1;
        s1 = k;
    }
    if (s->flags & OBJSPRITE_ROT_MIRROR_T) {
        s16 k = t0;
        t0 = t1;
        t1 = k;
    }
    const s16 corners[4][2] = {{s0, t0}, {s1, t0}, {s1, t1}, {s0, t1}};
    // Both parity quads get the same corners (vertex 5 takes corner 1), so the change shows
    // whichever quad is drawn next. Bytes 0 to 7 of each vertex, with its position, are not
    // touched.
    for (s32 v = 0; v < 8; v++) {
        u8* vtx = s->vertices[v];
        memcpy(vtx + 8, &corners[v & 3][0], 2);
        memcpy(vtx + 10, &corners[v & 3][1], 2);
        vtx[12] = r;
        vtx[13] = g;
        vtx[14] = b;
        vtx[15] = a;
    }
}

// ---- Kind 3 ----

void objsprite_updateScreen(ObjectHeader* inst, ObjectHeader*) {
    // Steps once per update, without regard to the frame ticks. A positive fade dims while the
    // animation plays, zero just plays it once, and a negative one plays it, then holds the last
    // frame and dims that.
    ObjSpriteScreen* s = (ObjSpriteScreen*)inst;
    if (s->step != 0) objsprite_call(objsprite_stepCallbacks, OBJSPRITE_STEP_CALLBACKS, s->step, inst);
    s32 frames = objsprite_frames(s->anim);
    s32 position = s->position;
    s32 m = s->fade;
    if (m > 0) {
        if (m < s->alpha) {
            s->alpha = (u8)(s->alpha - m);
            position += s->speed;
        } else {
            // Forces the kill below for a speed of 0 or more: 4 frames at speed 64 give 1088, and
            // 1088 / 256 = 4 is no longer a valid frame. The position is signed 16-bit, so frames
            // * 256 plus the speed must stay under 32768.
            position = s->speed + frames * 256;  // past the last frame
        }
    } else if (m == 0) {
        position += s->speed;
    } else if (position / 256 < frames - 1) {
        position += s->speed;
    } else if (-m < s->alpha) {
        s->alpha = (u8)(s->alpha + m);  // the last frame is held while it fades
    } else {
        // With the alpha used up the position moves again and soon leaves the last frame: from 960
        // at speed 64 it reaches 1024, which ends a sprite of 4 frames.
        position += s->speed;
    }
    s->position = (s16)position;
    if (s->position / 256 >= frames) object_kill(inst);
}

DisplayListCommand* objsprite_drawScreen(DisplayListCommand* gfx, ObjectHeader* inst, s32) {
    ObjSpriteScreen* s = (ObjSpriteScreen*)inst;
    SpriteParams p;
    // Zeroing also leaves the mirror flags clear, as this kind has no mirroring.
    memset(&p, 0, sizeof(p));
    p.x = s->place[0];
    p.y = s->place[1];
    p.z = s->place[2];
    p.scaleX = p.scaleY = s->place[3];
    p.alpha = s->alpha;
    gfx = sprite_draw(gfx, s->anim, s->position, &p, 0, 0, 0, 0, 0);
    return sprite_drawAtWorld(gfx, &p);
}

// ---- Kinds 5, 66 (and 59's update) ----

void objsprite_updateExtended(ObjectHeader* inst, ObjectHeader*) {
    // The order is life, fade, update callback, end test, motion, animation. Each path that ends
    // the sprite returns at once, so nothing later works on a killed instance.
    ObjSpriteExtended* s = (ObjSpriteExtended*)inst;
    s32 ticks = (s32)game_frameTicks;
    if (s->life != OBJSPRITE_FOREVER) {
        s->life = (s16)(s->life - ticks);
        // A life below 0 ends the sprite without another update callback. A life of exactly 0
        // still gets one, and the callback may raise it again before the test further down.
        if (s->life < 0) return objsprite_endExtended(s);
    }
    if (s->fade > 0) {
        // The fade is per update, not per tick. The strict comparison keeps the alpha above 0, so
        // the byte cannot wrap.
        if (s->fade < s->prim[3]) {
            s->prim[3] = (u8)(s->prim[3] - s->fade);
            objsprite_call(objsprite_updateCallbacks, OBJSPRITE_UPDATE_CALLBACKS, s->update, inst);
        } else {
            // Tells the callback that this is its last run. Unlike the case below, a life it sets
            // now does not keep the sprite.
            s->life = 0;
            objsprite_call(objsprite_updateCallbacks, OBJSPRITE_UPDATE_CALLBACKS, s->update, inst);
            return objsprite_endExtended(s);
        }
    } else {
        objsprite_call(objsprite_updateCallbacks, OBJSPRITE_UPDATE_CALLBACKS, s->update, inst);
    }
    // Tested after the callback so that a callback can end the sprite by clearing its life, even
    // one that lasts forever.
    if (s->life == 0) return objsprite_endExtended(s);

    // Motion: each coordinate as integer << 8 | fraction byte.
    u8* frac[3] = {&s->fracX, &s->fracY, &s->fracZ};
    s32 vel[3] = {s->velX, 0, s->velZ};
    // Applied before the move, so this update already travels at the new speed. The acceleration
    // is not multiplied by the ticks, but the movement is.
    s->velY = (s16)(s->velY + s->accY);
    vel[1] = s->velY;
    for (s32 i = 0; i < 3; i++) {
        // Position -1 with fraction 128 is -128, or half a unit below 0. The shift rounds down, so
        // the fraction byte always counts upwards from the integer part, also for negative
        // positions. Velocity 64 over 2 ticks adds 128 and gives exactly 0.
        s32 v = (s32)s->pos[i] * 256 + *frac[i] + ticks * vel[i];
        s->pos[i] = (s16)(v >> 8);
        *frac[i] = (u8)v;
    }

    if (s->speed != 0) {
        s32 last = objsprite_frames(s->anim) * 256 - 1;
        // Widened from unsigned 16 bits so that a backwards step can go below 0 and be noticed.
        s32 position = s->position;
        if (objsprite_advance(&position, &s->speed, last, (s->flags & OBJSPRITE_EXT_PINGPONG) != 0,
                              (s->flags & OBJSPRITE_EXT_DIE_AT_END) != 0, (s->flags & OBJSPRITE_EXT_DIE_AT_START) != 0,
                              &s->flags, OBJSPRITE_EXT_WRAPPED))
            return objsprite_endExtended(s);
        s->position = (u16)position;
    }
}

DisplayListCommand* objsprite_beginExtended(DisplayListCommand* gfx, s32, s32, s32) {
    objsprite_extendedBegun = 1;
    return gfx;
}

s32 objsprite_combinePreset(const SpriteInfo* anim, u16 flags) {
    // The null test comes first because the format is read through the pointer.
    if (anim == nullptr || anim->format != OBJSPRITE_FORMAT_RGBA_I4) return OBJSPRITE_COMBINE_PLAIN;
    return (flags & OBJSPRITE_EXT_VARIANT) ? OBJSPRITE_COMBINE_PLAIN : OBJSPRITE_COMBINE_I4;
}

DisplayListCommand* objsprite_drawExtended(DisplayListCommand* gfx, ObjectHeader* inst, s32 view) {
    ObjSpriteExtended* s = (ObjSpriteExtended*)inst;
    SpriteParams p;
    memset(&p, 0, sizeof(p));
    u8 sync = 1;
    const SpriteInfo* anim = s->anim;
    if (s->flags & OBJSPRITE_EXT_TEXTURE_WORD) {
        // The word is used as the address of a picture record, drawn at frame 0.
        // objsprite_fadeOutCallback keeps its counters in the same word, so a sprite cannot use
        // both.
        anim = (const SpriteInfo*)(uintptr_t)s->textureWord;
        gfx = sprite_draw(gfx, anim, 0, &p, 0, 0, 0, 0, 0);
    } else {
        gfx = sprite_draw(gfx, anim, s->position, &p, 0, 0, 0, 0, 0);
    }
    gfx = dl_setCombinePreset(gfx, objsprite_combinePreset(anim, s->flags), &sync);
    gfx = dl_setPrimColour(gfx, 0, 0, s->prim[0], s->prim[1], s->prim[2], s->prim[3], &sync);
    // The colour is written in both cases, so a sprite without its own does not inherit that of
    // the sprite drawn before it.
    if (s->flags & OBJSPRITE_EXT_OWN_ENV)
        gfx = dl_setEnvColour(gfx, s->env[0], s->env[1], s->env[2], 0, &sync);
    else
        gfx = dl_setEnvColour(gfx, 0, 0, 0, 0, &sync);

    s32 w = s->width, h = s->height;
    if (w < 0) {
        // The yaw byte makes a full turn in 256 steps, so 64 adds 90 degrees to the view's angle.
        float d = objsprite_foldAngle(objsprite_playerFloat(view, PLAYER_SPRITE_YAW) + s->yaw * OBJSPRITE_YAW_DEGREES);
        // A width of -4096 at a folded angle of 45 gives 2048. At 10 degrees it would be 455 and
        // is raised to the minimum of 1024, so the sprite does not vanish edge-on.
        s32 scaled = (s32)((float)w * d / -90.0f);
        w = scaled < OBJSPRITE_MIN_WIDTH ? OBJSPRITE_MIN_WIDTH : scaled;
    }
    if (h < 0) {
        float pitch = port_fabsf(objsprite_playerFloat(view, PLAYER_SPRITE_PITCH));
        s32 width = s->width > 0 ? s->width : 0;
        // Blends from the size of h when level to the width when looking straight up or down: h
        // -2000 and width 1000 give 2000 at pitch 0 and -1000 + 2000 = 1000 at 90. A negative
        // width counts as 0, so the height then shrinks to nothing.
        h = (s32)((float)(h + width) * pitch / 90.0f - (float)h);
    }
    p.x = s->pos[0];
    p.y = s->pos[1];
    p.z = s->pos[2];
    p.scaleX = (s16)w;
    p.scaleY = (s16)h;
    p.alpha = s->prim[3];
    p.flags = (u8)(((s->flags & OBJSPRITE_EXT_MIRROR_X) ? SPRITE_MIRROR_X : 0) |
                   ((s->flags & OBJSPRITE_EXT_MIRROR_Y) ? SPRITE_MIRROR_Y : 0));
    return sprite_drawAtWorld(gfx, &p);
}

void objsprite_fadeOutCallback(ObjectHeader* inst) {
    ObjSpriteExtended* s = (ObjSpriteExtended*)inst;
    // The low half counts updates to hold and the high half is the alpha step: 0x0008003C holds
    // for 60 updates, then takes 8 from the alpha each time.
    u16 hold = (u16)s->textureWord, step = (u16)(s->textureWord >> 16);
    if (hold != 0) {
        s->textureWord = (u32)step << 16 | (u16)(hold - 1);
        // objsprite_updateExtended takes the ticks off the life before each callback, so it is
        // topped up here to keep the sprite going until the fade is done.
        s->life = 30;
    } else if (s->prim[3] > step) {
        s->prim[3] = (u8)(s->prim[3] - step);
        s->life = 30;
    } else {
        // objsprite_updateExtended tests for 0 right after the callback, so the sprite ends in
        // this same update.
        s->life = 0;
    }
}

// ---- Kind 14 ----

void objsprite_updateRotating(ObjectHeader* inst, ObjectHeader*) {
    ObjSpriteRotating* s = (ObjSpriteRotating*)inst;
    if (s->speed != 0) {
        // The frame count comes from the animInfo record, which may differ from the info record
        // that gave the vertices their texture size.
        s32 last = objsprite_frames(&objsprite_rotatingInfos[s->animInfo]) * 256 - 1;
        s32 position = s->position;
        bool ends = objsprite_advance(&position, &s->speed, last, (s->flags & OBJSPRITE_ROT_PINGPONG) != 0,
                                      (s->flags & OBJSPRITE_ROT_DIE_AT_END) != 0,
                                      (s->flags & OBJSPRITE_ROT_DIE_AT_END) != 0, nullptr, 0);
        if (ends) {
            // 0xFFFF marks a finished animation; with fewer than 256 frames no real position
            // reaches it. An update callback gets to see the mark and can store a new position to
            // keep the sprite, while without a callback the sprite goes at once.
            s->position = 0xFFFF;
            if (objsprite_callback(objsprite_updateCallbacks, OBJSPRITE_UPDATE_CALLBACKS, s->update) == nullptr)
                return object_kill(inst);
        } else {
            s->position = (u16)position;
        }
    }
    objsprite_call(objsprite_updateCallbacks, OBJSPRITE_UPDATE_CALLBACKS, s->update, inst);
    // Also lets a callback end the sprite by storing the mark itself, even when the speed is 0.
    if (s->position == 0xFFFF) object_kill(inst);
}

// ---- Kind 16 ----

void objsprite_updateModel(ObjectHeader* inst, ObjectHeader*) {
    ObjDlModel* m = (ObjDlModel*)inst;
    // Nothing else here moves, ages or kills the model, so all of that is left to the step
    // callback.
    if (m->step != 0) objsprite_call(objsprite_stepCallbacks, OBJSPRITE_STEP_CALLBACKS, m->step, inst);
}

DisplayListCommand* objsprite_drawModel(DisplayListCommand* gfx, ObjectHeader* inst, s32) {
    ObjDlModel* m = (ObjDlModel*)inst;
    // The previous frame's list may still be waiting to read its matrix, so each frame parity
    // writes its own.
    FixedMatrix* mtx = &m->matrix[game_frameParity];
    mtx_fixedFromRotScaleTrans(mtx, m->rotate[0], m->rotate[1], m->rotate[2], m->scale[0], m->scale[1], m->scale[2],
                               m->translate[0], m->translate[1], m->translate[2]);
    gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
    // Red, green and blue are 0 and the alpha fills the low byte of the colour word.
    gfx = dl_emit(gfx, dl_word(DL_OP_PRIM_COLOUR), m->alpha);
    gfx = dl_emit(gfx, dl_word(DL_OP_ENV_COLOUR), 0);
    // The scroll is a single byte, so it cannot run into the s field at bit 12.
    gfx = dl_emit(gfx, dl_word(DL_OP_TILE_SIZE) | OBJSPRITE_TILE_S << 12 | m->scrollT, OBJSPRITE_TILE_LR);
    // What was written, for the emitters that follow.
    dl_cache.primColour[0] = dl_cache.primColour[1] = dl_cache.primColour[2] = 0;
    // The colour was emitted directly, so the cache is set by hand; otherwise a later cached write
    // could compare against the colour from before the model.
    dl_cache.primColour[3] = m->alpha;
    u8 sync = 0;
    // With any other mode value the blend mode already in force stays. The same goes for the
    // combine when fixedCombine is not 1.
    if (m->mode == 1 || m->mode == 2)
        gfx = dl_setOtherMode(gfx, OBJSPRITE_MODEL_MODES[m->mode - 1][0], OBJSPRITE_MODEL_MODES[m->mode - 1][1], &sync);
    if (m->fixedCombine == 1)
        gfx = dl_emit(gfx, dl_word(DL_OP_COMBINE) | OBJSPRITE_MODEL_COMBINE[0], OBJSPRITE_MODEL_COMBINE[1]);
    // The matrix must be loaded before the model's list is called, since the list's vertices are
    // transformed as they are loaded.
    gfx = dl_emit(gfx, DL_MTX_LOAD_MODELVIEW, (u32)(uintptr_t)mtx);
    return dl_emit(gfx, dl_word(DL_OP_DL), m->displayList);
}

// ---- Display-list relocation ----

void dl_relocate(DisplayListCommand* list, u32 base) { objsprite_relocateFrom(list, base, objsprite_addBase); }

// For a single word: 0x06001000 has a segment and stays, while 0x00001000 with base 0x00200000
// becomes 0x00201000.
u32 dl_relocateWord(u32 word, u32 base) { return (word & OBJSPRITE_SEGMENT_MASK) ? word : word + base; }

void dl_relocateLow24(DisplayListCommand* list, u32 base) { objsprite_relocateFrom(list, base, objsprite_replaceTop); }

// ---- The cutscene's emitter ----

ObjectHeader* objsprite_spawnCutsceneEmitter(void* character, s16 value) {
    u8 r[60];
    auto putF = [&](u32 at, float f) { memcpy(r + at, &f, 4); };
    auto putH = [&](u32 at, s16 h) { memcpy(r + at, &h, 2); };
    // Fields that are not written below are passed on as 0.
    memset(r, 0, sizeof(r));
    // The character must not be null, since its id byte is read here.
    r[0] = ((u8*)character)[OBJECT_RECORD_ID_OFFSET];
    u32 address = (u32)(uintptr_t)character;
    memcpy(r + 4, &address, 4);
    r[8] = 8;
    putF(12, -9.0f);
    putF(16, -14.0f);
    putF(20, 27.0f);
    putF(24, -21.0f);
    putF(28, -14.0f);
    putF(32, 41.0f);
    r[36] = 2;
    putH(38, 60);
    putH(40, 60);
    putH(42, value);
    putH(46, 514);
    r[48] = 2;
    putF(52, 0.5f);
    putH(56, -253);
    ObjectHeader* e = (ObjectHeader*)emitter_createJointPair(r, SPRITE_CUTSCENE_EMITTER_BYTES);
    if (e != nullptr) {
        // These 16 bytes match the extra size requested from the emitter's creation. They are
        // written afterwards, and only if an emitter was made.
        const u32 tail[4] = {0, 0x11111, 0x3E4CCCCD, 0x3D75C28F};  // 0.2 and 0.06 as floats
        memcpy((u8*)e + 128, tail, 16);
    }
    return e;
}
