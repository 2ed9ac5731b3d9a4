// The attachments' per-frame handlers and the small hooks kept with them.
#pragma once

#include "port.h"

struct Attachment;
struct Character;

enum : u16 {
    ATTACH_PICTURE_FIRST = 3250,  // nine pictures, 3250 to 3258
};

// The n-th (from 0) G_SETTILESIZE command of the attachment model's first
// display list, or null.
u32* attach_tileSizeCommand(const Attachment* a, s32 n);
// The picture index (0 to 8) of the held picture for a frame position of animation 174.
s32 dbobj_framePictureIndex(float frame);
// Handler 4: the attachment's picture from its owner's animation; 0.
s32 dbobj_attachFramePicture(Attachment* a, Character* owner);
// Handler 21: scrolls the texture window of the attachment's model; 0.
s32 dbobj_attachTileScroll(Attachment* a, Character* owner);
// Ray-cast filter 4: whether the character is of kind 40.
s32 dbobj_raycastFilterKind40(Character* ch);
// Level effect hook 18: runs the mass effect.
void dbobj_levelHookMass();
