// Readers of what the death and player sub-behaviour code leaves in the
// state of the real routines it calls.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "game/characters/character.h"
#include "port.h"

// What the objects heard about characters, in order: "message N", or
// "free" for the free's message 0. death_listen() (after the heap is made
// fresh) puts a listening object in an unused object kind,
// death_unlisten() gives the kind its row back.
extern std::vector<std::string> death_calls;
void death_listen();
void death_unlisten();
// Links ch to a prop that someone carries: a killed character's free lets
// go of it (death_linkedPropCarrier() 0), a plain free leaves it (77).
void death_linkProp(Character* ch);
s32 death_linkedPropCarrier();
// The fades, view zooms and level change as the real routines leave them:
// death_resetViews() marks every view unfaded and unzoomed and no level
// change asked for; then death_levelChange() is "" or "map M" (" entry E"
// when an entrance was given), death_fade(v) "" or "D to black" / "D from
// black" (D the duration), death_zoom(v) "" or "zoom" (started) / "stopped".
enum : s32 { DEATH_NO_FADE = 12345 };
void death_resetViews();
std::string death_levelChange();
std::string death_fade(s32 view);
std::string death_zoom(s32 view);
// Runs `body` with the builder cartridge as the ROM (the heap made fresh);
// there death_animate(ch) gives a character an animation state and its kind
// a table whose animations all load the cartridge's one, and death_seen() is
// death_calls followed by the sounds queued or playing ("sound ID") and the
// animation each such character was last asked for, as "anim A opt HOLD
// speed SPEEDx10 blend FRAMESx10".
void death_onCart(std::function<void()> body);
void death_animate(Character* ch);
std::vector<std::string> death_seen();
// The cross-quad objects alive, as "x y z".
std::vector<std::string> death_crossQuads();
// Completes view v's fade.
void death_makeOpaque(s32 view);
