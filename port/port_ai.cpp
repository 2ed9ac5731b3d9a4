// The audio interface. Each buffer the game hands over goes to the sound
// output at once; its end is then timed either by the output's own count of
// frames consumed (when the output can pace) or on the virtual clock from its
// length and the sample rate in effect when it starts playing.
#include "port_ai.h"

#include "audio/audio_output.h"
#include "port_devices.h"
#include "port_task.h"

enum : u32 { PORT_AI_DEFAULT_RATE = 22050, PORT_AI_FRAME_BYTES = 4, PORT_AI_QUEUE = 2 };

static struct {
    u32 rate;
    s32 pacing;  // -1 until the first buffer; above 0: paced by the output
    s32 count;   // buffers queued; the first is playing
    u32 length[PORT_AI_QUEUE];
    u32 end_frame[PORT_AI_QUEUE];  // paced by the output: its end in output frames
    u32 frames_pushed;             // frames handed to the output
    u64 started;                   // virtual time the playing buffer began
    u64 ends;                      // and the time it ends
    long refused;
} port_ai = {PORT_AI_DEFAULT_RATE, -1, 0, {}, {}, 0, 0, 0, 0};

void port_ai_reset() {
    port_ai = {};
    port_ai.rate = PORT_AI_DEFAULT_RATE;
    port_ai.pacing = -1;
}

long port_ai_refused_count() { return port_ai.refused; }

static bool port_ai_paced() { return port_ai.pacing > 0; }

u32 port_os_ai_set_frequency(u32 rate) {
    if (rate != 0) port_ai.rate = rate;
    return port_ai.rate;
}

void port_os_ai_post_message() {
    u32 message = 0;
    MessageQueue* queue = port_os_get_event_queue(PORT_BINDING_AI, &message);
    if (queue != nullptr) port_os_queue_post(queue, message);
}

static void port_ai_drop_first() {
    port_ai.length[0] = port_ai.length[1];
    port_ai.end_frame[0] = port_ai.end_frame[1];
    port_ai.count--;
}

// The playing buffer starts at `at`; its end is fixed by the rate in effect now.
static void port_ai_start_playing(u64 at) {
    port_ai.started = at;
    u64 frames = port_ai.length[0] / PORT_AI_FRAME_BYTES;
    port_ai.ends = at + frames * PORT_COUNTS_PER_SECOND / port_ai.rate;
    port_os_event_add(port_ai.ends, PORT_EVENT_AUDIO_END, nullptr, 0, 0, nullptr);
}

u32 port_os_ai_sync() {
    if (!port_ai_paced()) return 0;
    u32 consumed = audio_frames_consumed();
    while (port_ai.count > 0 && (s32)(consumed - port_ai.end_frame[0]) >= 0) {
        port_ai_drop_first();
        port_os_ai_post_message();
    }
    return consumed;
}

s32 port_os_ai_set_next_buffer(void* address, u32 length) {
    if (port_ai.pacing < 0) port_ai.pacing = audio_open_output(port_ai.rate);
    if (port_ai_paced() && port_ai.count == PORT_AI_QUEUE) {
        audio_wait_consumed(port_ai.end_frame[0]);
        port_os_ai_sync();
    }
    if (port_ai.count == PORT_AI_QUEUE) {
        port_ai.refused++;
        return -1;
    }
    if (length == 0) return 0;
    audio_push_buffer(address, length, port_ai.rate);

    s32 i = port_ai.count++;
    port_ai.length[i] = length;
    if (port_ai_paced()) {
        port_ai.frames_pushed += length / PORT_AI_FRAME_BYTES;
        port_ai.end_frame[i] = port_ai.frames_pushed;
    } else if (i == 0) {
        port_ai_start_playing(port_os_clock_now());
    }
    return 0;
}

void port_os_ai_buffer_end() {
    if (port_ai.count > 0) {
        port_ai_drop_first();
        // A queued buffer follows without a gap, from the moment the last one
        // ended: not from when the game next gave way for that end to be
        // seen, which would stretch every buffer by that delay and play the
        // interface ever slower than its rate.
        if (port_ai.count > 0) port_ai_start_playing(port_ai.ends);
    }
    port_os_ai_post_message();
}

u32 port_os_ai_get_length() {
    if (port_ai_paced()) {
        u32 consumed = port_os_ai_sync();
        return port_ai.count > 0 ? (port_ai.end_frame[0] - consumed) * PORT_AI_FRAME_BYTES : 0;
    }
    if (port_ai.count == 0) return 0;
    u64 played = (port_os_clock_now() - port_ai.started) * port_ai.rate / PORT_COUNTS_PER_SECOND * PORT_AI_FRAME_BYTES;
    if (played >= port_ai.length[0]) return 0;
    return (u32)(port_ai.length[0] - played) & ~(PORT_AI_FRAME_BYTES - 1);
}

u32 port_os_ai_get_status() {
    if (port_ai_paced()) port_os_ai_sync();
    if (port_ai.count == PORT_AI_QUEUE) return PORT_AI_STATUS_FULL;
    if (port_ai.count == 1) return PORT_AI_STATUS_BUSY;
    return 0;
}
