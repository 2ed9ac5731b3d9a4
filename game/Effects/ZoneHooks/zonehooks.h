// The effect hooks of the zones (zone kind 12, sub-kind 10).
#pragma once

#include "port.h"

struct Character;
struct Placement;

void zoneHook_kind12Sub10(Character* ch, Placement* placement);
