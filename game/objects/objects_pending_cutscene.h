// The effect-kind services the cutscene player calls.
#pragma once

#include "game/Effects/ColourFrameBuffer/colourfb.h"
#include "game/objects/burst_model.h"
#include "game/objects/fxpresets.h"
#include "game/objects/jointfx.h"
#include "game/objects/spritespray.h"
#include "port.h"

struct Character;
struct TimedTask;
struct Prop;

// Screen images (fxk94_createAt, fxk94_createPhased, fxk94_createSimple) and
// view filters (viewfx_create) are in game/objects/screenimg.h and viewfx.h.
#include "game/objects/screenimg.h"
#include "game/objects/viewfx.h"
// The curve emitters (curvefx_startOnCharacter, curvefx_startOnProp,
// curvefx_startBeam) are in game/objects/curvefx.h.
#include "game/objects/curvefx.h"
// fxtask_characterKind82 and the cutscene's fixed bursts and tracking emitter
// are in game/Effects/CutsceneFx/cutscenefx.h.
#include "game/Effects/CutsceneFx/cutscenefx.h"
// burst_fxSpritesForCharacter is in game/objects/chartasks.h.
#include "game/objects/chartasks.h"
void modelfx_presetPair(s32 duration, s32 ownerTag, s32 list);
// The blast at a character's feet: scatter pieces, a rumble and a short light.
void fxutil_blastAtObject(Character* ch, s32 foot, s32 remaining);
void spritespray_create(const float* position, s32 set, s32 duration, s32 owner);
// The cutscene's forms of the sprite emitter and the sparkle pair: the colour
// sets and rate values of the first, and the second emitter's sprite life and
// trigger of the other, are given nowhere yet.
void spritefx_createEmitter(const float* position, s32 colours, s32 value, s32 duration, s32 owner);
void spritefx_presetSparklePair(s32 characterSlot, s32 duration, s32 owner);
void partmodel_launchToward(const float* from, const float* to, s32 owner, s32 flag);
void spritefx_presetEmitter(const float* position, s32 duration, s32 value, s32 owner, s32 flag);
void spritefx_sparklePairWithSound(const float* position, s32 owner);
void burst_modelParticlesFromList(const float* position, s32 owner);
