// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/sound/sound_pending_msg.h"

#include "port_ram.h"

s32 soundmsg_playRandomOnProp(Prop* prop, s32 id, const s32* extras) { return (s32)port_not_ported("soundmsg_playRandomOnProp"); }
s32 soundmsg_playRandomAtPlacement(Placement* placement, s32 id, const s32* extras) { return (s32)port_not_ported("soundmsg_playRandomAtPlacement"); }
s32 soundmsg_playRandomOnCharacter(Character* ch, s32 id, s32 mask, const s32* extras) { return (s32)port_not_ported("soundmsg_playRandomOnCharacter"); }
void soundmsg_playObjectSound(Character* ch, s32 id) { port_not_ported("soundmsg_playObjectSound"); }
void soundmsg_moveToCharacter(s32 handle, Character* ch, s32 a, s32 b) { port_not_ported("soundmsg_moveToCharacter"); }
void music_play(s32 song, s32 a, s32 b) { port_not_ported("music_play"); }
void music_stop(s32 song, s32 transition) { port_not_ported("music_stop"); }
void music_setVolume(s32 song, s32 volume, s32 frames) { port_not_ported("music_setVolume"); }
s32 music_setChannelVolume(s32 song, s32 percent, s32 mask, s32 time) { return (s32)port_not_ported("music_setChannelVolume"); }
s32 music_gotoMarker(s32 song, s32 marker, s32 delay, s32 next) { return (s32)port_not_ported("music_gotoMarker"); }
void music_setSongPaused(s32 song, s32 flag) { port_not_ported("music_setSongPaused"); }
void* music_findSong(s32 song) {
    port_not_ported("music_findSong");
    return nullptr;
}
s32 music_songEndWord(void* song) { return (s32)port_not_ported("music_songEndWord"); }
s32 music_trackState(s32 song) { return (s32)port_not_ported("music_trackState"); }
void music_signal(s32 kind, s32 value) { port_not_ported("music_signal"); }
