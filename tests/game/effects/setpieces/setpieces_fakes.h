// The recorders of the set-piece tests: random draws come from the scripted
// source, and the sounds, shots, drops, bursts, view shakes and rumbles of
// the effects are logged into fx_calls. The ground lies at `floor` for the
// ground searches; `groundAt` answers the height queries of the splashes.
#pragma once

#include <string>
#include <vector>

#include "port.h"

struct CollisionNode;
struct Prop;

struct SetPieceFakes {
    std::vector<s32> zonesInside;   // the zones the zone questions answer yes for
    s32 pushWorks = 1, popWorks = 1;
    s32 propId = 247;
    Prop* prop = nullptr;           // what prop_findById gives for propId
    CollisionNode* node = nullptr;  // what collision_findNode gives
    float floor = 0.0f;
    s32 groundAt = -10000;   // no splash ground
};
extern SetPieceFakes spfakes;
void spfakes_reset();
// How many logged calls begin with `prefix`.
s32 sp_count(const std::string& prefix);
