// The message box services that the characters' action codes call.
#pragma once

#include "port.h"
#include "game/frontend/msgbox.h"
