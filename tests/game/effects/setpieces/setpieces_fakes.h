// The recorders of the set-piece tests: random draws come from the scripted
// source; the shots, spurts, ring, streak and system bursts and fans are
// still logged into fx_calls; the zone questions answer from `zonesInside`.
// The ground lies at `floor` (with a floor triangle) for the ground searches;
// `groundAt` answers the height queries of the splashes.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "port.h"

struct CollisionNode;
struct Prop;

struct SetPieceFakes {
    std::vector<s32> zonesInside;   // the zones the zone questions answer yes for
    CollisionNode* node = nullptr;  // what collision_findNode gives
    float floor = 0.0f;
    s32 groundAt = -10000;   // no splash ground
};
extern SetPieceFakes spfakes;
// The fakes' state reset, zeroed player records with no camera quake, every
// pad with a rumble pak.
void spfakes_reset();

// The task messages (number, first data byte) that a recorder task receives:
// tasks of kind 0 (a row of the message table no game task uses) get
// sp_recordMessage while a test borrows the row.
struct TimedTask;
extern std::vector<std::pair<s32, u8>> sp_messages;
void sp_recordMessage(TimedTask* task, void* data, s32 number);
// The live particles of every particle kind.
struct Particle;
std::vector<Particle*> sp_particles();
// How many logged calls begin with `prefix`.
s32 sp_count(const std::string& prefix);
