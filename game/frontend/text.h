// The game's text printing: the print queue of text records drawn each frame.
#pragma once

#include "port.h"

// Empties the print queue.
void text_resetQueue();
