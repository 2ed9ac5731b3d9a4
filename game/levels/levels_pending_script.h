// Level services that the character actions call.
#pragma once

// Advances the current character's animation sequence.
void animSeq_startCurrent();
