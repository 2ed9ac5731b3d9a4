// The volume meter's settings and curve, for tests.
#pragma once

#include "port.h"

// Where the meter finds the device model and the firmware's meter settings;
// the defaults are the handheld's own. Starts the meter afresh (no key
// pressed, settings not read).
struct PortVolumePaths {
    const char* device_model;  // "/tmp/deviceModel"
    const char* config_dir;    // "/mnt/SDCARD/.tmp_update/config"
};
void port_volume_use_paths(const PortVolumePaths* paths);

// The volume in dB of a level 0..20 on a device model.
s32 port_volume_db_on(s32 model, s32 level);
s32 port_volume_db(s32 level);
s32 port_volume_read_int(const char* path, s32 fallback);
void port_volume_draw_meter(u8* page, u32 line_length, s32 x, s32 y, const char* text);
