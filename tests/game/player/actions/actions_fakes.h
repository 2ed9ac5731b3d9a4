// The routines that the event-action, sound-opcode, impact and missile tests
// put in place of the game's where the real path needs the cartridge or a
// level (speech, attachment sets, spawning, animations, the ground burst)
// and are observed as calls.
#pragma once

#include <string>
#include <vector>

#include "game/characters/character.h"
#include "game/levels/attachment.h"
#include "port.h"

namespace player_actions_test {

// Calls the fakes record, as text.
extern std::vector<std::string> calls;
// What the fakes answer.
extern s32 spawnSlotPlus1;           // character_spawn's answer

// The sound requests queued on characters and not stopped, as "soundA|soundB|at id slotN
// volume near far" (channel A, channel B, or at the character).
std::vector<std::string> soundsQueued();
// The handle of the plain sound slot playing `id` (a player's character's
// sounds), 0 none.
s32 soundSlotPlaying(s32 id);

// The calls whose text starts with `prefix`.
std::vector<std::string> callsOf(const char* prefix);

struct Fixture {
    CharacterBrain brains[4] = {};
    void setUp();
    // Slot `slot` becomes the current character (class 2, kind 30).
    Character* current(s32 slot);
};

}  // namespace player_actions_test
