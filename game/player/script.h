// Behaviour scripts of the characters.
#pragma once

#include <cstddef>

#include "port.h"

// One 8-byte entry of a script list; the entry whose script is 0 ends it.
struct ScriptListEntry {
    u32 script;     // 0: the script's first byte (an offset until the loader makes it an address)
    u8 id;          // 4
    u8 bytes05[3];  // 5
};
static_assert(sizeof(ScriptListEntry) == 8);
static_assert(offsetof(ScriptListEntry, id) == 4);
