// The table-9 conversion checker: a self-test of the asset converters on the
// effect, particle, HUD-key and character model files of the ROM's table 9.
#pragma once

#include "port.h"

// Loads, converts and checks every file of table 9, prints the summary and
// ends the program (status 0 when no file had errors, else 1).
void port_t9_check_all();
