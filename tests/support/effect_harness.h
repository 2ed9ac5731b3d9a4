// Shared fixtures of the effect-kind tests: a scripted random source (the
// test program's fakes of the traced random wrappers draw from it, so a test
// sets the values and checks the order of the draws), a call log for the
// recorders of the spawn services, characters with joint matrices in game
// RAM, a flat floor for the ground searches, one wall for the world rays,
// and a reader that names the display-list commands effects write.
//
//     fx_random_reset();
//     fx_random_floats({0.5f, 0.25f});
//     ... run the effect ...
//     EXPECT_EQ(fx_random_order(), "ff");
#pragma once

#include <string>
#include <vector>

#include "game/characters/character.h"
#include "game/collision/collision_ground.h"
#include "game/core/object.h"
#include "game/core/math_vec.h"
#include "gfx/gfx_dl.h"
#include "port.h"

// ---- A fresh world for each test ----
// Unported routines skipped, a fresh game heap, no character, light,
// attachment or particle model, empty object lists and walk stack, 2 ticks a frame, an
// empty call log and random queue, the sound effects reset (fx_resetSound),
// no rumble pak, no texture marked loaded.
void fx_resetWorld();

// ---- Sounds ----
// The sound effects as a level starts them (no request, every slot free, no
// variant table) on a fresh sound player that keeps what it is asked: its
// events never run, so a started sound stays loading (playing, for the
// effects) until a stop is asked. Its bank holds every sound id. Every
// listener at the origin facing heading 0.
void fx_resetSound();
// Every listener heard from (x, y, z) and facing `heading` degrees.
void fx_setListener(s32 x, s32 y, s32 z, float heading);
// Every sound started since the reset, oldest first, as
// "sound ID vol V pan P cents C fx F", with " stopped" once a stop was asked.
std::vector<std::string> fx_soundsStarted();
// The same for the sounds not stopped.
std::vector<std::string> fx_soundsPlaying();
// The managed requests not dropped, in queue order, as
// "request ID at X,Y,Z vol V near N far F" (the far limit without its
// horizontal flag, " flat" appended when set), " playing" when a sound of the
// request started.
std::vector<std::string> fx_soundRequests();
// The handle of the slot that plays sound `id`, 0 none.
s32 fx_soundHandle(s32 id);
// The last value asked for the parameter `type` (SOUND_PARAM_VOLUME, _PAN,
// _EFFECT; SOUND_PARAM_CENTS and _RATIO as the ratio's float bits) of the
// sound that `handle` plays, -1 when none was asked or it plays no more.
s32 fx_soundParam(s32 handle, s32 type);

// ---- Rumble ----
// Player n's pad on port n with a rumble pak, for the rumble requests;
// fx_resetWorld takes the paks out again.
void fx_rumblePaks();
// The live rumble requests (fx_objects order):
// "rumble flags F timer T level L players M hook H".
std::vector<std::string> fx_rumbles();

// ---- Textures ----
// Texture `id` counts as loaded at `address` with `size` bytes unpacked (a
// texture's address lookup answers it without the cartridge); fx_resetWorld
// forgets it again.
void fx_textureLoaded(s32 id, u32 address, u16 size = 0);

// Particle model `id` as a level that already holds it leaves it: loaded (a
// block holding only the end of its list), at the head of the model list and
// in use once more, so that spawns need no cartridge. False when the heap
// refuses the blocks.
bool fx_modelLoaded(s32 id);

// ---- Players ----
// Four zeroed player records in place of the game's (playerRecords).
void fx_playerRecords();

// ---- Objects ----
// The live objects of `kind` in every list, list by list, each list's from
// its head.
std::vector<ObjectHeader*> fx_objects(s32 kind);

// ---- Scripted random source ----
void fx_random_reset();
void fx_random_ints(const std::vector<u32>& values);
void fx_random_floats(const std::vector<float>& values);
// The next queued value (0 or 0.0 once the queue is empty); each draw is
// logged as 'r' (integer) or 'f' (float).
u32 fx_random_nextInt();
float fx_random_nextFloat();
std::string fx_random_order();

// ---- Call log of the recorders ----
extern std::vector<std::string> fx_calls;
void fx_log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---- Characters ----
// A live character in `slot` with `joints` float joint matrices in game RAM
// (identity, translations 0); its class word 1 and its id byte `id`.
Character* fx_fakeCharacter(s32 slot, u8 id, s32 joints);
void fx_setJointTranslation(Character* ch, s32 joint, float x, float y, float z);

// ---- A flat floor at y = height for the ground searches ----
// Fills `hit` with a map hit at the floor when it lies between the point and
// the limit; returns whether it does.
s32 fx_floorSearch(float height, const Vec3f* point, GroundHit* hit, float limit);

// ---- One wall across +x at x = wallX for the world rays ----
// A ray from x along (dx, dy, dz) meets it when it runs towards +x and the
// wall lies ahead within maxDistance (0: no limit); then returns 1 with the
// distance along the ray (in the ray's own length units).
s32 fx_wallRay(float wallX, float x, float dx, float dy, float dz, float maxDistance, float* distance);

// ---- Display lists ----
// Names the commands effects write ("VTX 4 at 80123400", "TRI1 0 1 2",
// "TRI2 0 1 2 / 0 2 3", "COMBINE FC119623 FF2FFFFF", "BLEND 00000001",
// "TEXTURE on 0002 FFFFFFFF", "TEXRECT ...", "MOVEWORD 06 0004 = ..."), any
// other through dl_describe.
std::string dl_describe_effect(const DisplayListCommand& c);
std::vector<std::string> dl_read_effect(const DisplayListCommand* start, const DisplayListCommand* end);
