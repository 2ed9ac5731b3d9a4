// The game's scheduler thread. Every retrace it tells its clients, arms the
// audio timer when an audio task waits and starts the next graphics task;
// the audio timer starts the audio task (asking a running graphics task to
// yield first); the task-done events finish tasks, and a finished frame's
// buffer is shown from a retrace on, never before one has passed since its
// start.
#include "game/core/sched.h"

#include "game/Effects/ColourFrameBuffer/colourfb.h"
#include "game/objects/viewfx.h"
#include "game/Effects/Blood/emitter.h"
#include "game/core/boot.h"
#include "game/core/video.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/particles/pad_state.h"
#include "port_ai.h"
#include "port_cont.h"
#include "port_ram.h"
#include "port_vi.h"

// Turns retrace, timer and processor-done events into the start and finish of tasks. sched_init
// makes the queues and binds the events before it starts sched_thread, whose loop takes one event
// at a time and hands it to a handler. Producers queue SchedTask pointers; a retrace takes them
// out, sched_graphicsState follows the graphics task from there, and a done message goes to the
// queue named in the task. The signal and display processors report their parts of a graphics task
// separately, so the handlers share sched_graphicsRunning and sched_graphicsDpDone to tell which
// report is the last.
GAME_BSS MessageQueue* sched_clientQueue;
GAME_BSS SchedClient* sched_clients;
GAME_BSS MessageQueue sched_graphicsQueue;
GAME_BSS MessageQueue sched_audioQueue;
GAME_BSS MessageQueue sched_eventQueue;
GAME_BSS static u32 sched_graphicsMessages[SCHED_GFX_QUEUE_SIZE];
GAME_BSS static u32 sched_audioMessages[SCHED_AUDIO_QUEUE_SIZE];
GAME_BSS static u32 sched_eventMessages[SCHED_EVENT_QUEUE_SIZE];
GAME_BSS SchedMessage sched_retraceMessage;
// Set when the task leaves its queue, so it may still be held; sched_lastGraphics changes only at
// a start and is the task that yields and resumes.
GAME_BSS SchedTask* sched_currentGraphics;
GAME_BSS SchedTask* sched_currentAudio;
GAME_BSS SchedTask* sched_lastGraphics;
GAME_BSS u8 sched_retraceCount;
GAME_BSS u8 sched_minimumCount;
GAME_BSS u8 sched_minimumCountdown;
GAME_BSS u8 sched_audioTimerArmed;
GAME_BSS u8 sched_audioRunning;
// Stays 1 while the task is yielded, so a display-processor event that arrives during audio does
// not finish it.
GAME_BSS u8 sched_graphicsRunning;
GAME_BSS u8 sched_graphicsDpDone;
GAME_BSS u8 sched_graphicsState;
GAME_BSS TimerRecord sched_audioTimer;
GAME_BSS static OSThread sched_threadRecord;

// A message to a queue: the address of a record.
static inline u32 sched_address(const void* p) { return (u32)(uintptr_t)p; }

void sched_init(MessageQueue* clientQueue) {
    sched_clientQueue = clientQueue;
    sched_clients = nullptr;
    // With no measured frame yet, the first graphics start takes the default ticks.
    sched_retraceCount = SCHED_COUNT_NONE;
    sched_minimumCount = 0;
    sched_minimumCountdown = 0;
    port_os_queue_create(&sched_graphicsQueue, sched_graphicsMessages, SCHED_GFX_QUEUE_SIZE);
    port_os_queue_create(&sched_audioQueue, sched_audioMessages, SCHED_AUDIO_QUEUE_SIZE);
    port_os_queue_create(&sched_eventQueue, sched_eventMessages, SCHED_EVENT_QUEUE_SIZE);
    video_init();
    port_os_vi_set_event(&sched_eventQueue, SCHED_EVENT_RETRACE, 1);
    port_os_set_event_queue(PORT_BINDING_DP_DONE, &sched_eventQueue, SCHED_EVENT_DP_DONE);
    port_os_set_event_queue(PORT_BINDING_SP_DONE, &sched_eventQueue, SCHED_EVENT_SP_DONE);
    port_os_thread_create(&sched_threadRecord, SCHED_THREAD_ID, sched_thread, 0, nullptr, SCHED_THREAD_PRIORITY);
    port_os_thread_start(&sched_threadRecord);
}

// Links the caller's record itself at the head of the list, so the record must stay in place
// afterwards. The flags are not touched here; the caller has to set them.
void sched_addClient(SchedClient* client, MessageQueue* queue) {
    client->next = sched_clients;
    client->queue = queue;
    sched_clients = client;
}

// Sends the message that otherwise comes from sched_startGraphicsTask. That needs a built task, so
// the first frame has to be asked for from outside.
void sched_sendFrameMessage() { port_os_queue_send(sched_clientQueue, sched_address(&sched_retraceMessage), 0); }

MessageQueue* sched_getGraphicsQueue() { return &sched_graphicsQueue; }

static void sched_startAudioTask() {
    port_os_sp_task_start(&sched_currentAudio->task);
    sched_audioRunning = 1;
}

void sched_startGraphicsTask(SchedTask* task) {
    port_os_sp_task_start(&task->task);
    sched_lastGraphics = task;
    sched_graphicsDpDone = 0;
    sched_graphicsRunning = 1;
    // Must be read before the count is cleared below. A count of 3 gives 3 ticks and 12 gives 2;
    // with a cutscene running 12 stays 12, but 25 still gives 2.
    u32 count = sched_retraceCount;
    if (count == SCHED_COUNT_NONE)
        game_frameTicks = SCHED_TICKS_DEFAULT;
    else if (count > SCHED_TICKS_LONGEST && !(count <= SCHED_TICKS_CUTSCENE_LONGEST && cutscene_running == 1))
        game_frameTicks = SCHED_TICKS_DEFAULT;
    else
        game_frameTicks = count;
    sched_graphicsState = SCHED_GFX_RUNNING;
    sched_retraceCount = 0;
    // The main loop starts building the next frame at once.
    port_os_queue_send(sched_clientQueue, sched_address(&sched_retraceMessage), 0);
}

void sched_finishGraphicsTask(SchedTask* task) {
    sched_graphicsState = SCHED_GFX_IDLE;
    // During a reset the buffer is not shown, yet the producer still gets its done message.
    if ((task->flags & SCHED_TASK_SWAP) && !preNmi_resetFlag) {
        void* frameBuffer = (void*)(uintptr_t)task->frameBuffer;
        colourfb_applyToFrameBuffer(frameBuffer);
        port_os_vi_swap_buffer(frameBuffer);
    }
    port_os_queue_send(task->doneQueue, task->doneMessage, 1);
}

// Whether the minimum retrace count still holds a task back.
static bool sched_heldByMinimum() {
    // With a minimum of 3 and a countdown of 5, a task waits at counts 1 and 2 and may start at 3.
    // The hold also ends when the countdown reaches 0, whatever the count.
    return sched_minimumCountdown != 0 && sched_retraceCount < sched_minimumCount;
}

void sched_checkGraphicsTask() {
    switch (sched_graphicsState) {
    case SCHED_GFX_IDLE: {
        if (preNmi_resetFlag) return;
        u32 message = 0;
        if (port_os_queue_receive(&sched_graphicsQueue, &message, 0) != 0) return;
        SchedTask* task = (SchedTask*)(uintptr_t)message;
        sched_currentGraphics = task;
        // Drawing into a buffer that is on screen or about to be would show an unfinished picture.
        // The task has already left the queue, so the held state keeps it in sched_currentGraphics
        // for a later check.
        if (task->frameBuffer == sched_address(port_os_vi_current_framebuffer()) ||
            task->frameBuffer == sched_address(port_os_vi_next_framebuffer()) || sched_heldByMinimum()) {
            sched_graphicsState = SCHED_GFX_HELD;
            return;
        }
        // The length of the last frame becomes the minimum for later ones; this must precede the
        // start, which clears the count.
        if (sched_retraceCount != SCHED_COUNT_NONE) sched_minimumCount = sched_retraceCount;
        sched_startGraphicsTask(task);
        return;
    }
    case SCHED_GFX_HELD:
        if (preNmi_resetFlag || sched_heldByMinimum()) return;
        sched_startGraphicsTask(sched_currentGraphics);
        return;
    case SCHED_GFX_DONE_EARLY:
        if (sched_retraceCount != 0) sched_finishGraphicsTask(sched_currentGraphics);
        return;
    default:
        return;
    }
}

static void sched_onRetrace() {
    for (SchedClient* c = sched_clients; c != nullptr; c = c->next)
        if (!(c->flags & SCHED_CLIENT_QUIET)) port_os_queue_send(c->queue, sched_address(&sched_retraceMessage), 0);
    // Stops at 255 instead of wrapping to 0, which would look like a task started since the last
    // retrace.
    if (sched_retraceCount != SCHED_COUNT_NONE) sched_retraceCount++;
    if (sched_minimumCountdown != 0) sched_minimumCountdown--;
    // While audio holds the signal processor no graphics task may start; a frame that was done
    // early also waits for a later retrace.
    if (sched_audioRunning) return;
    // While the timer is armed, sched_currentAudio holds a task not yet started, and receiving
    // another would overwrite it.
    if (!sched_audioTimerArmed) {
        u32 message = 0;
        if (port_os_queue_receive(&sched_audioQueue, &message, 0) == 0) {
            sched_currentAudio = (SchedTask*)(uintptr_t)message;
            // Graphics gets a moment after the retrace; a full audio interface
            // with nothing else to do can wait longer.
            u64 delay = sched_graphicsState != SCHED_GFX_IDLE || (s32)port_os_ai_get_status() >= 0
                            ? SCHED_AUDIO_DELAY
                            : SCHED_AUDIO_DELAY_LONG;
            port_os_set_timer(&sched_audioTimer, delay, 0, &sched_eventQueue, SCHED_EVENT_AUDIO_TIMER);
            sched_audioTimerArmed = 1;
        }
    }
    if (!sched_audioRunning) sched_checkGraphicsTask();
}

static void sched_onAudioTimer() {
    sched_audioTimerArmed = 0;
    // The signal processor runs one task at a time, so audio cannot start here; sched_onSpDone
    // starts it once the graphics task has stopped.
    if (sched_graphicsRunning) {
        port_os_sp_task_yield();
        sched_graphicsState = SCHED_GFX_YIELDING;
        return;
    }
    sched_startAudioTask();
}

// Both parts of the graphics task are done: it is finished now, or at the
// next retrace when none has passed since its start.
static void sched_graphicsDone() {
    if (sched_retraceCount == 0)
        sched_graphicsState = SCHED_GFX_DONE_EARLY;
    else
        sched_finishGraphicsTask(sched_currentGraphics);
}

// The same event reports a yield, an audio end or a graphics end, and the state tells which. The
// yield is tested first, because audio is then waiting and not yet running.
static void sched_onSpDone() {
    if (sched_graphicsState == SCHED_GFX_YIELDING) {
        if (port_os_sp_task_yielded(&sched_lastGraphics->task)) {
            sched_graphicsState = SCHED_GFX_YIELDED;
        } else {
            // It finished before it could yield.
            sched_graphicsState = SCHED_GFX_RUNNING;
            sched_graphicsRunning = 0;
        }
        sched_startAudioTask();
        return;
    }
    if (sched_audioRunning) {
        port_os_queue_send(sched_currentAudio->doneQueue, sched_currentAudio->doneMessage, 1);
        sched_audioRunning = 0;
        if (sched_graphicsState == SCHED_GFX_YIELDED) {
            // Restarts the task directly: sched_startGraphicsTask would clear the retrace count
            // and ask the main loop for another frame.
            port_os_sp_task_start(&sched_lastGraphics->task);
            sched_graphicsState = SCHED_GFX_RUNNING;
        }
        return;
    }
    sched_graphicsRunning = 0;
    // If the display processor is still busy, sched_onDpDone finishes the task instead.
    if (sched_graphicsDpDone) sched_graphicsDone();
}

static void sched_onDpDone() {
    sched_graphicsDpDone = 1;
    if (!sched_graphicsRunning) sched_graphicsDone();
}

void sched_thread(u32 arg) {
    sched_audioRunning = 0;
    sched_graphicsState = SCHED_GFX_IDLE;
    sched_graphicsRunning = 0;
    sched_graphicsDpDone = 1;
    // Clients and the main loop all receive the address of this one record, so they must not
    // change it.
    sched_retraceMessage.type = SCHED_MESSAGE_RETRACE;
    for (;;) {
        u32 message = 0;
        port_os_queue_receive(&sched_eventQueue, &message, 1);
        switch (message) {
        case SCHED_EVENT_RETRACE:
            sched_onRetrace();
            break;
        case SCHED_EVENT_AUDIO_TIMER:
            sched_onAudioTimer();
            break;
        case SCHED_EVENT_SP_DONE:
            sched_onSpDone();
            break;
        case SCHED_EVENT_DP_DONE:
            sched_onDpDone();
            break;
        case SCHED_EVENT_CONTROLLER_READ:
            if (!preNmi_resetFlag) port_os_si_post_done(&pad_queue);
            break;
        default:
            break;
        }
    }
}
