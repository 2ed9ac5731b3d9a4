// The game program that the level tests run: the whole game, with the front
// end's start left out. At start-up (and after a game) the real start puts
// the front end on its splash page in map 37; a builder cartridge holds one
// level, map 0, which the main loop then starts as a game on page 0 (the
// front end's page byte stays 0), as it did before the front end existed.
// The front end's own tests run the real program (tamsel_port_game_path).
#include "port.h"

void frontend_start() { port_log("[test] the front end's start is left out: the builder's level starts\n"); }
