/*
 * Turns display-list commands into one line of text each, so that lists can be compared as
 * strings. dl_read and dl_read_list walk a range or a list and hand each command to dl_describe,
 * which picks the wording by the opcode in the top byte of w0. They do not follow the address of a
 * DL or BRANCH. dl_segment works on the finished lines, not on the commands, so it depends on the
 * exact wording of the SEGMENT line.
 */
#include "support/dl_read.h"

#include <cstdio>
#include <cstdlib>

namespace {

enum : uint32_t { kPipeSync = 0xE7 };  // G_RDPPIPESYNC

// All five values are passed whatever the format names; snprintf ignores the surplus ones.
std::string hex(const char* format, uint32_t a, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0, uint32_t e = 0) {
    char buf[96];
    snprintf(buf, sizeof buf, format, a, b, c, d, e);
    return buf;
}

}  // namespace

std::string dl_describe(const DisplayListCommand& c) {
    const uint32_t op = c.w0 >> 24, low = c.w0 & 0xFFFFFF;
    switch (op) {
    case kPipeSync: return "PIPESYNC";
    case G_DL: return hex((c.w0 >> 16 & 0xFF) ? "BRANCH %08X" : "DL %08X", c.w1);
    case G_ENDDL: return "END";
    case G_MOVEWORD:
        if ((c.w0 >> 16 & 0xFF) == G_MW_SEGMENT) return hex("SEGMENT %u = %08X", (c.w0 & 0xFFFF) / 4, c.w1);
        break;
    case G_MTX: return hex("MTX %08X %u", c.w1, c.w0 & 0xFF);
    // The command carries the bits to keep, so they are inverted to show the cleared ones: keep
    // FFF9FF reads as clear 000600.
    case G_GEOMETRYMODE: return hex("GEOMETRY clear %06X set %06X", ~low & 0xFFFFFF, c.w1);
    case G_RDPSETOTHERMODE: return hex("OTHERMODE %06X %08X", low, c.w1);
    case G_SETFOGCOLOR: return hex("FOG %08X", c.w1);
    case G_SETPRIMCOLOR: return low != 0 ? hex("PRIM %08X, lod %04X", c.w1, low) : hex("PRIM %08X", c.w1);
    case G_SETENVCOLOR: return hex("ENV %08X", c.w1);
    case G_SETCONVERT: return hex("CONVERT %08X", c.w1);
    case G_SETTILESIZE:
        // The lower right is in quarter texels, 2 short of the full size: 126 gives (126 + 2) / 4
        // = 32 texels.
        return hex("TILESIZE %u %u %u %u %u", c.w1 >> 24 & 7, (c.w0 >> 12 & 0xFFF) - 2, (c.w0 & 0xFFF) - 2,
                   ((c.w1 >> 12 & 0xFFF) + 2) / 4, ((c.w1 & 0xFFF) + 2) / 4);
    default: break;
    }
    return hex("OP %02X %08X %08X", op, c.w0, c.w1);
}

std::vector<std::string> dl_read(const DisplayListCommand* start, const DisplayListCommand* end) {
    std::vector<std::string> lines;
    for (const DisplayListCommand* c = start; c < end; c++) lines.push_back(dl_describe(*c));
    return lines;
}

std::vector<std::string> dl_read_list(const DisplayListCommand* list, size_t limit) {
    std::vector<std::string> lines;
    // The limit is tested first, so no command beyond it is read when the list has no end.
    for (size_t i = 0; i < limit && list[i].w0 >> 24 != G_ENDDL; i++) lines.push_back(dl_describe(list[i]));
    return lines;
}

uint32_t dl_segment(const std::vector<std::string>& lines, uint32_t segment) {
    uint32_t value = 0;
    // The " = " in the prefix keeps segment 1 from matching a line of segment 10.
    const std::string prefix = hex("SEGMENT %u = ", segment);
    for (const std::string& l : lines)
        if (l.compare(0, prefix.size(), prefix) == 0) value = (uint32_t)strtoul(l.c_str() + prefix.size(), nullptr, 16);
    return value;
}
