// The game's scheduler: the thread that owns the signal processor. It takes
// graphics tasks from the frame builder and audio tasks from the audio
// manager, starts them (audio first), tells its clients of each retrace,
// shows a finished frame's buffer and counts the retraces a frame took.
#pragma once

#include <cstddef>

#include "port_os.h"
#include "port_task.h"

// The record a producer hands to the scheduler's queues: one per frame buffer
// for graphics, others for audio. The producer also clears `next`.
struct SchedTask {
    u32 next;                 // 0
    u32 unused4;              // 4
    u32 unused8;              // 8
    u32 flags;                // 12: SCHED_TASK_SWAP
    u32 frameBuffer;          // 16: the frame buffer the task draws into
    u32 unused20;             // 20
    OSTask task;              // 24: handed to the coprocessor task start
    MessageQueue* doneQueue;  // 88: told when the task is done
    u32 doneMessage;          // 92
};
static_assert(sizeof(SchedTask) == 96);
static_assert(offsetof(SchedTask, flags) == 12);
static_assert(offsetof(SchedTask, frameBuffer) == PORT_SCHED_TASK_FRAMEBUFFER);
static_assert(offsetof(SchedTask, task) == PORT_SCHED_TASK_OSTASK);
static_assert(offsetof(SchedTask, doneQueue) == PORT_SCHED_TASK_DONE_QUEUE);
static_assert(offsetof(SchedTask, doneMessage) == 92);

// Show the task's frame buffer once the task is done.
enum : u32 { SCHED_TASK_SWAP = 0x40 };

// The scheduler's messages to its clients are pointers to a record that
// begins with its type.
struct SchedMessage {
    s16 type;
    s16 spare;
};
static_assert(sizeof(SchedMessage) == 4);

enum : s16 {
    SCHED_MESSAGE_RETRACE = 1,    // the scheduler's own: a retrace, or a graphics start
    SCHED_MESSAGE_GFX_DONE = 2,   // the game's two graphics-done messages
};

// A client told of each retrace (unless SCHED_CLIENT_QUIET is set).
struct SchedClient {
    SchedClient* next;
    MessageQueue* queue;
    u32 flags;
};
static_assert(sizeof(SchedClient) == 12);

enum : u32 { SCHED_CLIENT_QUIET = 1 };

// The messages of the scheduler's event queue.
enum : u32 {
    SCHED_EVENT_RETRACE = 0,
    SCHED_EVENT_DP_DONE = 1,
    SCHED_EVENT_SP_DONE = 2,
    SCHED_EVENT_AUDIO_TIMER = 3,
    SCHED_EVENT_CONTROLLER_READ = 6,  // sent by the pad code
};

// Graphics states.
enum : u8 {
    SCHED_GFX_IDLE = 0,
    SCHED_GFX_RUNNING = 1,
    SCHED_GFX_HELD = 2,       // its frame buffer is still shown, or the minimum retrace count has not passed
    SCHED_GFX_YIELDING = 3,   // asked to yield: audio must run
    SCHED_GFX_YIELDED = 4,    // audio runs, graphics to resume
    SCHED_GFX_DONE_EARLY = 6, // done before any retrace since its start: the swap waits for one
};

enum : s32 {
    SCHED_THREAD_ID = 20,
    SCHED_THREAD_PRIORITY = 13,
    SCHED_GFX_QUEUE_SIZE = 3,
    SCHED_AUDIO_QUEUE_SIZE = 1,
    SCHED_EVENT_QUEUE_SIZE = 8,
};

enum : u32 {
    SCHED_AUDIO_DELAY = 20000,        // counts from the retrace to the audio start
    SCHED_AUDIO_DELAY_LONG = 200000,  // when the audio interface is full and no graphics task is active
    SCHED_COUNT_NONE = 255,           // the retrace count saturates here; 255 at set-up
    SCHED_TICKS_LONGEST = 10,         // a longer frame counts 2 ticks...
    SCHED_TICKS_CUTSCENE_LONGEST = 20,  // ...unless a cutscene plays and it took at most this many
    SCHED_TICKS_DEFAULT = 2,
};

// The scheduler's state (the game's).
extern MessageQueue* sched_clientQueue;   // the main loop's frame queue
extern SchedClient* sched_clients;
extern MessageQueue sched_graphicsQueue;  // SchedTask pointers
extern MessageQueue sched_audioQueue;
extern MessageQueue sched_eventQueue;
extern SchedMessage sched_retraceMessage;
extern SchedTask* sched_currentGraphics;
extern SchedTask* sched_currentAudio;
extern SchedTask* sched_lastGraphics;     // the last graphics task started
extern u8 sched_retraceCount;             // retraces since the last graphics start
extern u8 sched_minimumCount;
extern u8 sched_minimumCountdown;         // while not 0, a task waits for the minimum count (nothing sets it)
extern u8 sched_audioTimerArmed;
extern u8 sched_audioRunning;
extern u8 sched_graphicsRunning;          // the task's signal-processor part runs
extern u8 sched_graphicsDpDone;           // its display-processor part is done
extern u8 sched_graphicsState;
extern TimerRecord sched_audioTimer;

void sched_init(MessageQueue* clientQueue);
void sched_addClient(SchedClient* client, MessageQueue* queue);
// The main loop's first request to build a frame.
void sched_sendFrameMessage();
void sched_thread(u32 arg);
void sched_checkGraphicsTask();
void sched_startGraphicsTask(SchedTask* task);
void sched_finishGraphicsTask(SchedTask* task);

// The queue of graphics tasks; the runtime looks at it to hand the next task
// over to the render thread early.
MessageQueue* sched_getGraphicsQueue();
