// A fake handheld for the processor clock: a folder of plain files for
// cpufreq, the second core and the device model, and a plain 4096-byte file
// for the PLL's register page.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "support/child.h"
#include "test_files.h"

// PLL frequency words (with the divider of 2 above 799 MHz, 4 below).
const uint32_t WORD_400 = 4529848;
const uint32_t WORD_1000 = 3623878;
const uint32_t WORD_1200 = 3019898;
const uint32_t WORD_1300 = 2787598;
const uint32_t WORD_1600 = 2264924;
const uint32_t WORD_1800 = 2013265;

// The handheld as the clock code sees it, in a folder of its own: found at
// governor "ondemand", min 800 MHz, max 1000 MHz, a cap of 1200 MHz, and the
// PLL at 1000 MHz with its lock bit set.
struct FakeHandheld {
    std::string dir;

    void create(const std::string& name) {
        dir = test_tmp_dir(name);
        mkdir((dir + "/cpufreq").c_str(), 0755);
        cpufreq("scaling_governor", "ondemand\n");
        cpufreq("scaling_min_freq", "800000\n");
        cpufreq("scaling_max_freq", "1000000\n");
        cpufreq("scaling_setspeed", "<unsupported>\n");
        cpufreq("scaling_cur_freq", "1000000\n");
        cpufreq("cpuinfo_max_freq", "1200000\n");
        write_file(dir + "/cpu1_online", "1\n");
        write_file(dir + "/deviceModel", "283\n");
        std::string page(4096, '\0');
        write_file(dir + "/pll", page);
        set_reg(0x464, 0xA1);  // divider 2, with bits of the device's own above it
        set_pll_word(WORD_1000);
        set_reg(0x574, 1);
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }
    void cpufreq(const std::string& name, const std::string& text) const { write_file(dir + "/cpufreq/" + name, text); }
    std::string cpufreq(const std::string& name) const { return read_file(dir + "/cpufreq/" + name); }

    uint16_t reg(uint32_t offset) const {
        uint16_t v = 0;
        int fd = open(path("pll").c_str(), O_RDONLY);
        EXPECT_EQ(pread(fd, &v, 2, offset), 2);
        close(fd);
        return v;
    }
    void set_reg(uint32_t offset, uint16_t v) const {
        int fd = open(path("pll").c_str(), O_WRONLY);
        EXPECT_EQ(pwrite(fd, &v, 2, offset), 2);
        close(fd);
    }
    uint32_t target_word() const { return reg(0x548) | (uint32_t)reg(0x54C) << 16; }
    uint32_t current_word() const { return reg(0x540) | (uint32_t)reg(0x544) << 16; }
    void set_pll_word(uint32_t word) const {
        set_reg(0x548, (uint16_t)word);
        set_reg(0x54C, (uint16_t)(word >> 16));
        set_reg(0x540, (uint16_t)word);
        set_reg(0x544, (uint16_t)(word >> 16));
    }

    void use() const {
        std::string cpufreq_dir = dir + "/cpufreq", online = path("cpu1_online"), model = path("deviceModel"),
                    mem = path("pll"), state = path("tamsel-clock.saved"), mhz = path("tamsel-clock.mhz");
        PortClockPaths p = {cpufreq_dir.c_str(), online.c_str(), model.c_str(), mem.c_str(), 0,
                            state.c_str(),       mhz.c_str()};
        port_clock_use_paths(&p);
    }
};
