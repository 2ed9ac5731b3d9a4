// Controller input of the platform that is not ported yet.
#include "port.h"
#include "platform/platform.h"

void port_input_replay(long frame, uint16_t* buttons, int8_t* x, int8_t* y) { port_not_ported("port_input_replay"); }

bool port_input_record(long frame, long retraces, uint16_t* buttons, int8_t* x, int8_t* y) {
    return port_not_ported("port_input_record") != 0;
}
