// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/player/script_ops.h"

#include "port.h"

// Gives thirteen script opcodes a body that passes its own name to port_not_ported and does
// nothing else. None reads script_operands or touches character_current itself, so an opcode whose
// call returns has applied no setting, and its operands have had no effect.
void op_detachSet() { port_not_ported("op_detachSet"); }
void op_soundPositional() { port_not_ported("op_soundPositional"); }
void op_musicVolume() { port_not_ported("op_musicVolume"); }
void op_crossQuads() { port_not_ported("op_crossQuads"); }
void op_fadeSet() { port_not_ported("op_fadeSet"); }
void op_statusMask() { port_not_ported("op_statusMask"); }
void op_soundAt() { port_not_ported("op_soundAt"); }
void op_drawOffsets() { port_not_ported("op_drawOffsets"); }
void op_syncAnimToTarget() { port_not_ported("op_syncAnimToTarget"); }
void op_signalEffects() { port_not_ported("op_signalEffects"); }
void op_baseExpression() { port_not_ported("op_baseExpression"); }
void op_soundRandom() { port_not_ported("op_soundRandom"); }
void op_statusMaskTimed() { port_not_ported("op_statusMaskTimed"); }
