// Engine services that the level start calls.
#pragma once

#include "port.h"

void taskMenu_reset();
// The world update's last step: one more frame of age on each of the page
// pool's 508 page records.
void heap_agePageRecords();
