// The command line of tamsel-port.
#pragma once

#include "port.h"

struct PortArgs {
    s32 retrace_limit;     // 600 unless given; 0 means no limit
    const char* rom_path;  // null when none was given
};

// 0, or -1 for a usage error.
int port_parse_args(int argc, char** argv, PortArgs* out);
int port_main(int argc, char** argv);
