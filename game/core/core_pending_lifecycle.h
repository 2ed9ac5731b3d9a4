// Engine services that the level start calls.
#pragma once

#include "port.h"

// The world update's last step: one more frame of age on each of the page
// pool's 508 page records.
void heap_agePageRecords();
