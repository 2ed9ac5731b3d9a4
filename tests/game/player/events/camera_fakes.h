// The fake camera routines' call counts (camera_fakes.cpp).
#pragma once

struct CameraFakeCalls {
    int applied, synced, resets;
};
extern CameraFakeCalls g_cameraCalls;
