// The effects behind these broadcast actions are named by no description of
// the game: each logs once that it is left out and makes or stops nothing.
#include "game/Effects/Broadcast/broadcastfx.h"

void fx_characterEffectA(Character* ch) {
    (void)ch;
    port_left_out("fx_characterEffectA");
}

void fx_characterEffectB(Character* ch) {
    (void)ch;
    port_left_out("fx_characterEffectB");
}

s32 effectCreator4(const s32* extras) {
    (void)extras;
    return port_left_out("effectCreator4");
}

s32 effectCreator5(const s32* extras, Character* ch, float value) {
    (void)extras, (void)ch, (void)value;
    return port_left_out("effectCreator5");
}

s32 effectCreator6(const s32* extras, float value) {
    (void)extras, (void)value;
    return port_left_out("effectCreator6");
}

// Nothing was made, so nothing is stopped: 0.
s32 effectCreator_stop(s32 action) {
    (void)action;
    return port_left_out("effectCreator_stop");
}

void fx_stopEffect8() { port_left_out("fx_stopEffect8"); }

void fx_levelEffect51() { port_left_out("fx_levelEffect51"); }

void taskKind66_stop(s32 value) {
    (void)value;
    port_left_out("taskKind66_stop");
}

void character_setSteerRate(Character* ch, float rate) {
    (void)ch, (void)rate;
    port_left_out("character_setSteerRate");
}
