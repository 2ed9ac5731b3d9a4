// Front-end state and services that the pad code reads.
#pragma once

#include "port.h"

extern u8 frontendPage;          // the front end's page, 0 while playing; 2 is the demo page
extern u8 frontend_previousPage;

// Whether view v's zoom is off; view v's fade alpha.
s32 viewzoom_isOff(s32 v);
s32 fade_getAlpha(s32 v);
