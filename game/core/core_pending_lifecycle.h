// Engine services that the level start calls.
#pragma once

#include "port.h"

