#include "game/core/boot.h"

void boot_entry() { port_not_ported("boot_entry"); }
