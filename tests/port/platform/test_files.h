// Small files of the platform tests: whole files read and written, and a
// file of recorded key events.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform_devices.h"

inline std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

inline void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Writes the events as a PORT_EVDEV file and returns its path.
inline std::string write_events(const std::string& path, const std::vector<PortKeyEvent>& events) {
    write_file(path, std::string(reinterpret_cast<const char*>(events.data()), events.size() * sizeof(PortKeyEvent)));
    return path;
}
