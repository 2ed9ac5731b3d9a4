// The files that the output settings must never write: the ROM being
// played, the files the run reads (the save, the controller script, the key
// events file) and each other's files. Each writer asks before it opens its
// file; the settings are read afresh at each question, the ROM's path is
// noted at start. Called on the game's host thread, and by the fatal report
// (the RAM dump) on whichever thread stops the run.
#include "port_outputs.h"

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <cstdlib>

#include "port.h"

// The settings that name a file the port writes.
static const char* const port_output_settings[] = {"PORT_LOG",      "PORT_RECORD",   "PORT_AUDIO_OUT",
                                                   "PORT_PROF",     "PORT_DUMP_RAM", "PORT_FB"};

// The settings that name a file the run reads, with what they are called.
static const struct {
    const char* name;
    const char* what;
} port_input_settings[] = {
    {"PORT_SAVE", "the save file"},
    {"PORT_INPUT", "the controller script"},
    {"PORT_EVDEV", "the key events file"},
};

static char port_outputs_rom[PATH_MAX];

void port_outputs_note_rom(const char* path) {
    if (path == nullptr || strlen(path) >= sizeof port_outputs_rom) return;
    strcpy(port_outputs_rom, path);
}

// The folder's real path and the last name.
static bool port_real_name(const char* path, char* out) {
    char folder[PATH_MAX];
    const char* slash = strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    size_t len = slash == nullptr ? 0 : slash == path ? 1 : (size_t)(slash - path);
    if (len >= sizeof folder) return false;
    memcpy(folder, slash ? path : ".", slash ? len : 1);
    folder[slash ? len : 1] = 0;
    char real[PATH_MAX];
    if (realpath(folder, real) == nullptr) return false;
    return snprintf(out, PATH_MAX, "%s/%s", real, name) < PATH_MAX;
}

bool port_same_file(const char* a, const char* b) {
    struct stat sa, sb;
    bool has_a = stat(a, &sa) == 0, has_b = stat(b, &sb) == 0;
    if (has_a || has_b) return has_a && has_b && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    char ra[PATH_MAX], rb[PATH_MAX];
    return port_real_name(a, ra) && port_real_name(b, rb) && strcmp(ra, rb) == 0;
}

static bool port_setting_names(const char* setting, const char* path) {
    const char* v = port_getenv(setting);
    return v != nullptr && v[0] != 0 && port_same_file(path, v);
}

// The inputs: the ROM, then the settings of files the run reads.
static const char* port_input_conflict(const char* path, const char* skip) {
    if (port_outputs_rom[0] != 0 && port_same_file(path, port_outputs_rom)) return "the ROM";
    for (const auto& in : port_input_settings)
        if (strcmp(in.name, skip) != 0 && port_setting_names(in.name, path)) return in.what;
    return nullptr;
}

const char* port_output_conflict(const char* setting, const char* path) {
    const char* input = port_input_conflict(path, "");
    if (input != nullptr) return input;
    // Each of two outputs that name one file would cut the other's short.
    static char other[64];
    for (const char* out : port_output_settings)
        if (strcmp(out, setting) != 0 && port_setting_names(out, path)) {
            snprintf(other, sizeof other, "%s's file", out);
            return other;
        }
    return nullptr;
}

bool port_output_allowed(const char* setting, const char* path, const char* outcome) {
    const char* what = port_output_conflict(setting, path);
    if (what == nullptr) return true;
    port_log("[port] %s %s is %s: %s\n", setting, path, what, outcome);
    return false;
}

bool port_save_path_allowed(const char* path, const char* outcome) {
    const char* what = port_input_conflict(path, "PORT_SAVE");
    if (what == nullptr) return true;
    port_log("[port] PORT_SAVE %s is %s: %s\n", path, what, outcome);
    return false;
}
