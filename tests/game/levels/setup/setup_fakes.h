// Fakes for the level set-up, placement, area spawner and zone action tests:
// they take the place of the task list, the heap and the routines of modules
// not built yet, and log each call with its arguments in setup_calls.
#pragma once

#include <string>
#include <vector>

#include "game/core/timed_task.h"

extern std::vector<std::string> setup_calls;
// The tasks the fake task list handed out since the last reset.
extern std::vector<TimedTask*> setup_tasks;
extern float setup_randomFloat;   // what port_traced_random_float answers
extern u32 setup_randomNext;      // what port_traced_random_next answers
extern bool setup_groundFound;
extern float setup_groundHeight;

void setup_reset();
std::string setup_call(const char* name, std::initializer_list<long> args);
// The tasks with this update handler index.
std::vector<TimedTask*> setup_tasksWithUpdate(s32 update);
