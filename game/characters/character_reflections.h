// Reflections of characters: the per-frame list of reflected characters and
// attachments, each with its own mirrored joint matrices, and the mirroring
// in a horizontal plane (a mirror or a liquid surface) or a vertical one.
#pragma once

#include "game/characters/character.h"
#include "gfx/gfx_dl.h"
#include "port.h"

enum : s32 {
    REFLECTION_ENTRIES = 15,
    REFLECTION_MIRROR = 0,   // horizontal mirror plane of a placement
    REFLECTION_LIQUID = 1,   // the liquid surface under a character
    REFLECTION_WALL = 2,     // vertical mirror plane turned about the vertical axis
};

struct ReflectionEntry {
    void* matrices;  // the mirrored joint matrices
    u8 alpha;        // 0 to 127 before the distance fade
    u8 colourR, colourG, colourB;
    u8 slot;
    u8 ownerId;
    u8 attachmentKind;
    u8 isAttachment;
};
static_assert(sizeof(ReflectionEntry) == 12);
static_assert(offsetof(ReflectionEntry, slot) == 8);

extern ReflectionEntry reflectionEntries[REFLECTION_ENTRIES];
extern u8 reflectionCount;

// The list is rebuilt each frame: emptied first thing in the world update.
void character_clearSurfaceList();
// Mirrors count matrices of source into out in the plane of the mode and
// sets the entry's alpha from the subject's height over the plane (modes 0
// and 1) or its distance from the plane's point (mode 2). Fixed-point
// matrices are 16.16; a character with part bits gets its lost parts
// collapsed in the mirror too. Other modes do nothing.
void character_buildMirrorMatrices(Character* ch, ReflectionEntry* entry, s32 mode, const void* source, float planeX,
                                   float planeY, float planeZ, float angle, float subjectX, float subjectY,
                                   float subjectZ, float nearDist, float farDist, s32 maxAlpha, void* out, s32 count,
                                   s32 sourceIsFixed, s32 outputFixed);

// The base colour of a character's reflections and attachments: the ambient
// shade for lighting mode 4, else white.
void character_getBaseColour(s32 slot, u8* colour);
// Whether a reflection's mirrored sphere lies outside the first view.
s32 character_isReflectionCulled(s32 mode, Character* ch, const void* matrices, float planeY);

// Adds the reflection of a character (and of its attachments) in the plane
// of the mode, faded by the first player's distance, with mirrored joints
// taken from the frame's joint pool; nothing when the list or the pool is
// full, and the entry is given back when the reflection lies outside the view.
void character_addSurfaceEntry(s32 mode, s32 slot, float planeX, float planeY, float planeZ, float angle,
                               float nearDist, float farDist, s32 maxAlpha);
// The per-frame liquid pass: a reflection for each character hovering over
// liquid deeper than its height.
void character_updateSurfaceEntries();
// Emits the reflected characters of the list in the view.
DisplayListCommand* character_drawSurfaceEntriesB(DisplayListCommand* gfx, s32 view);
struct Attachment;
// The reflections of one attachment (the entries of its owner and kind), in
// the colour (r, g, b) and at the entry's alpha times the attachment's.
DisplayListCommand* character_drawSurfaceEntries(DisplayListCommand* gfx, Attachment* a, s32 r, s32 g, s32 b);
