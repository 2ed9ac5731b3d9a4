// The fixture of the event-action, sound-opcode, impact and missile tests:
// characters, the sound listener at the origin, attachment sets of one
// loaded model each, animations from the builder cartridge, and readers of
// the sound requests and attachments.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "game/characters/animation.h"
#include "game/characters/character.h"
#include "game/levels/attachment.h"
#include "port.h"

namespace player_actions_test {

enum : s32 {
    SET_MODEL = 250,         // the model slot of every attachment set's one attachment (a byte)
    KIND_ANIMATIONS = 1000,  // the animations animate() gives a kind
};

// The sound requests queued on characters and not stopped, as "soundA|soundB|at id slotN
// volume near far" (channel A, channel B, or at the character).
std::vector<std::string> soundsQueued();
// The handle of the plain sound slot playing `id` (a player's character's
// sounds), 0 none.
s32 soundSlotPlaying(s32 id);

// The set numbers (attachment ids) of the attachments `ch` holds, newest first.
std::vector<s32> setsOn(Character* ch);

// Gives `ch` an animation state and its kind a table whose animations all
// load the builder cartridge's one (run under onCart).
AnimationState* animate(Character* ch);
// The first live character made from `record`, null none; the live characters.
Character* spawnedBy(const CharacterSpawnRecord* record);
s32 liveCharacters();

// Runs `body` with the builder cartridge as the ROM (the heap made fresh).
void onCart(std::function<void()> body);

struct Fixture {
    CharacterBrain brains[4] = {};
    void setUp();
    // Slot `slot` becomes the current character (class 2, kind 30).
    Character* current(s32 slot);
};

}  // namespace player_actions_test
