// One audio frame of the synthesizer built into the test area and run
// through the audio-list interpreter, as the audio thread would hand it over.
#pragma once

#include "game/sound/synth.h"
#include "port/audio/rsp_hle/alist_fixture.h"
#include "sound_fixture.h"

namespace sound_test {

// Builds one frame of 368 sample pairs at `commands`, runs it with its task
// record at `taskArea`, and gives the interleaved samples written at `output`.
inline std::vector<s16> run_synth_frame(u32 commands, u32 output, u32 taskArea) {
    s32 count = 0;
    synth_buildFrame((AudioCommand*)area(commands), &count, (AREA + output) & 0x1FFFFFFF, 368);
    using namespace alist_test;
    audio_hle_reset();
    set_ucode_word(0x1AB0140C);
    OSTask* task = (OSTask*)area(taskArea);
    memset(task, 0, sizeof *task);
    task->type = PORT_TASK_AUDIO;
    task->ucode_data = PORT_RAM_BASE + UCODE_DATA;
    task->data_ptr = AREA + commands;
    task->data_size = 8 * (u32)count;
    audio_run_task(task);
    return samples_at(area(output), 2 * 368);
}

}  // namespace sound_test
