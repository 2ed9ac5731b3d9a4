// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/player/script_ops.h"

#include "port.h"

void op_soundOneShot() { port_not_ported("op_soundOneShot"); }
void op_detachSet() { port_not_ported("op_detachSet"); }
void op_screenFlash() { port_not_ported("op_screenFlash"); }
void op_soundPositional() { port_not_ported("op_soundPositional"); }
void op_musicVolume() { port_not_ported("op_musicVolume"); }
void op_crossQuads() { port_not_ported("op_crossQuads"); }
void op_soundB1800() { port_not_ported("op_soundB1800"); }
void op_soundB3000() { port_not_ported("op_soundB3000"); }
void op_soundA1800() { port_not_ported("op_soundA1800"); }
void op_soundA3000() { port_not_ported("op_soundA3000"); }
void op_soundB4000() { port_not_ported("op_soundB4000"); }
void op_soundA4000() { port_not_ported("op_soundA4000"); }
void op_soundB8000() { port_not_ported("op_soundB8000"); }
void op_groundEffect() { port_not_ported("op_groundEffect"); }
void op_setGroundWord() { port_not_ported("op_setGroundWord"); }
void op_fadeSet() { port_not_ported("op_fadeSet"); }
void op_soundB1300() { port_not_ported("op_soundB1300"); }
void op_soundA1300() { port_not_ported("op_soundA1300"); }
void op_soundB800() { port_not_ported("op_soundB800"); }
void op_soundA800() { port_not_ported("op_soundA800"); }
void op_fadeOrTint() { port_not_ported("op_fadeOrTint"); }
void op_statusMask() { port_not_ported("op_statusMask"); }
void op_soundAt() { port_not_ported("op_soundAt"); }
void op_drawOffsets() { port_not_ported("op_drawOffsets"); }
void op_sound() { port_not_ported("op_sound"); }
void op_speech() { port_not_ported("op_speech"); }
void op_syncAnimToTarget() { port_not_ported("op_syncAnimToTarget"); }
void op_signalEffects() { port_not_ported("op_signalEffects"); }
void op_expression() { port_not_ported("op_expression"); }
void op_baseExpression() { port_not_ported("op_baseExpression"); }
void op_soundRandom() { port_not_ported("op_soundRandom"); }
void op_setClassParams() { port_not_ported("op_setClassParams"); }
void op_statusMaskTimed() { port_not_ported("op_statusMaskTimed"); }
void op_showOnlyParts() { port_not_ported("op_showOnlyParts"); }
void op_showParts() { port_not_ported("op_showParts"); }
void op_hideParts() { port_not_ported("op_hideParts"); }
void op_routeStep() { port_not_ported("op_routeStep"); }
