// Effect services that the message handlers call (effect kinds, lights,
// homing effects, character effects).
#pragma once

#include "game/Effects/Light/light.h"
#include "game/Effects/ColourFrameBuffer/colourfb.h"
#include "game/Effects/ColourSlot/colourslot.h"
#include "game/Effects/ExpiryQueue/expiryqueue.h"
#include "game/Effects/LevelEffects/levelfx.h"
#include "game/Effects/TextureScroll/texscroll.h"
#include "game/Effects/PipeExplode/pipeexplode.h"
#include "game/Effects/ScreenFx/screenfx.h"
#include "game/particles/charfx.h"
#include "port.h"

struct Character;
struct Prop;

// The prop's effect reset.
void propfx_reset(Prop* prop);
struct TimedTask;
struct Vec3f;
// A task that tints the character white and throws off sparks for `duration`
// ticks (-1: until the character goes).
#include "game/Effects/CharSparks/charsparks.h"
// Character effects.
void fx_characterEffectA(Character* ch);
void fx_characterEffectB(Character* ch);
// The effect creators of the broadcasts and their stop.
s32 effectCreator4(const s32* extras);
s32 effectCreator5(const s32* extras, Character* ch, float value);
s32 effectCreator6(const s32* extras, float value);
s32 effectCreator_stop(s32 action);
// Level and scene effects.
#include "game/Effects/MassFx/massfx.h"
// The scripted blast at a point: debris, a ground mark, rumble and shake,
// rings, a flash, model particles, a blood spurt and a smoke task.
void fx_spawnScriptBlast(const Vec3f* position, s32 ownerTag, s32 list);
#include "game/Effects/SceneShake/sceneshake.h"
void fx_stopEffect8();
#include "game/Effects/PropVent/propvent.h"
#include "game/Effects/LightStream/lightstream.h"
void fx_levelEffect51();
void taskKind66_stop(s32 value);
// The swarm flag of the on-demand effect models.
extern u8 swarm_flag;
// The effect-kind steering rate of a character turned by the computer players.
void character_setSteerRate(Character* ch, float rate);
