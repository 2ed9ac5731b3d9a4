// The recorders of the stream tests: the random wrappers draw from the
// scripted source, the view's player stands at `streams_eye`, and hits are logged.
#include "streams_fakes.h"

#include "game/characters/hit.h"
#include "game/objects/trackers.h"
#include "game/player/player_camera.h"
#include "port_calltrace.h"
#include "support/effect_harness.h"

float streams_eye[3];

u32 port_traced_random_next() { return fx_random_nextInt(); }
float port_traced_random_float() { return fx_random_nextFloat(); }

float* player_getPosition(s32) { return streams_eye; }

// Kept: the hit records come from the cartridge's character data, which these tests do not map.
s32 character_hit(Character* victim, s32 flags, s32 heading, s32 sourceSlot) {
    fx_log("hit %d 0x%X %d %d", (int)victim->id, (unsigned)flags, (int)heading, (int)sourceSlot);
    return 1;
}
