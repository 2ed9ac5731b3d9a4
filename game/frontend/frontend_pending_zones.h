// Front-end services the zone passes call.
#pragma once

#include "port.h"
#include "game/frontend/frontend_page.h"
#include "game/frontend/msgbox.h"
