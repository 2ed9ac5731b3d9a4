// Effect services the zone passes call.
#pragma once

#include "port.h"

struct Character;
struct Placement;

void zoneHook_kind12Sub10(Character* ch, Placement* placement);
