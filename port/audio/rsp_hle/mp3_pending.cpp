// The MP3 command's synthesis, not ported yet.
#include "audio/rsp_hle/alist.h"

void mp3_decode_task(AudioHleState* hle, u32 index, u32 address) { port_not_ported("mp3_decode_task"); }
