// Front-end state and services that the pad code reads.
#pragma once

#include "port.h"
#include "game/frontend/fade.h"

extern u8 frontendPage;          // the front end's page, 0 while playing; 2 is the demo page
extern u8 frontend_previousPage;

