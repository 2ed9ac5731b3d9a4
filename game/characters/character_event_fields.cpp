// The per-slot event fields of the characters.
#include "game/characters/character_event_fields.h"

#include <cstring>

#include "port_ram.h"

// Keeps one record per character slot, so lookup and clearing both go by slot number. A character
// outside the table shares slot 0's record on lookup, whereas clearing it leaves slot 0 untouched.
GAME_BSS2 CharacterEventFields character_eventFields[CHARACTER_SLOTS];

static s32 character_eventSlot(const Character* ch) {
    s32 slot = character_slotOf(ch);
    return slot >= 0 && slot < CHARACTER_SLOTS ? slot : 0;
}

CharacterEventFields* character_events(const Character* ch) { return &character_eventFields[character_eventSlot(ch)]; }

void character_clearEventFields(const Character* ch) {
    s32 slot = character_slotOf(ch);
    if (slot >= 0 && slot < CHARACTER_SLOTS) memset(&character_eventFields[slot], 0, sizeof character_eventFields[slot]);
}
