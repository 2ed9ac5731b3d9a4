// The game's boot: its first thread and the set-up of RAM, heap and buffers.
#pragma once

#include "port.h"

void boot_entry();
