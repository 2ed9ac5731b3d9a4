// The controllers: controller 1 answers with the state that the platform
// gives it at each read; the other three never answer.
#include "port_cont.h"

#include <cstring>

#include "platform/platform.h"
#include "port_eeprom.h"
#include "port_task.h"

static struct {
    u16 buttons;  // controller 1's state, kept from read to read
    s8 stick_x;
    s8 stick_y;
    bool quit_pending;  // asked for from the port's menu: waits while a save is written
    bool serial_queue_made;
} port_cont;

// The N64's serial access queue, created at the first controller set-up.
static MessageQueue port_serial_queue;
static u32 port_serial_queue_message;

void port_cont_reset() { memset(&port_cont, 0, sizeof port_cont); }

void port_cont_fill_status(u8* bit_pattern, ControllerStatus* status) {
    *bit_pattern = 1;
    for (int i = 0; i < PORT_CONTROLLERS; i++) {
        status[i].type = i == 0 ? 5 : 0;
        status[i].status = 0;
        status[i].error = i == 0 ? 0 : PORT_CONT_NO_RESPONSE;
    }
}

s32 port_os_cont_init(MessageQueue* queue, u8* bit_pattern, ControllerStatus* status) {
    if (!port_cont.serial_queue_made) {
        port_os_queue_create(&port_serial_queue, &port_serial_queue_message, 1);
        port_cont.serial_queue_made = true;
    }
    port_cont_fill_status(bit_pattern, status);
    return 0;
}

void port_os_cont_read(ControllerData* records) {
    long frame = port_gfx_task_count();
    port_input_replay(frame, &port_cont.buttons, &port_cont.stick_x, &port_cont.stick_y);
    if (port_input_record(frame, (long)port_os.retraces, &port_cont.buttons, &port_cont.stick_x,
                          &port_cont.stick_y))
        port_cont.quit_pending = true;
    if (port_cont.quit_pending && !port_save_in_progress()) port_request_quit();
    for (int i = 0; i < PORT_CONTROLLERS; i++) {
        records[i].buttons = i == 0 ? port_cont.buttons : 0;
        records[i].stick_x = i == 0 ? port_cont.stick_x : 0;
        records[i].stick_y = i == 0 ? port_cont.stick_y : 0;
        records[i].error = i == 0 ? 0 : PORT_CONT_NO_RESPONSE;
    }
}

void port_os_si_post_done(MessageQueue* queue) {
    u32 message = 0;
    MessageQueue* bound = port_os_get_event_queue(PORT_BINDING_SI, &message);
    port_os_event_post_message(queue, queue == bound ? message : 0, 1);
}

s32 port_os_pak_status(MessageQueue* queue) { return 2; }
s32 port_os_pak_init(MessageQueue* queue, void* pak, s32 port) { return 1; }
s32 port_os_motor_init(MessageQueue* queue, void* pak, s32 port) { return 1; }
s32 port_os_motor_start(void* pak) { return 0; }
s32 port_os_motor_stop(void* pak) { return 0; }
