// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/Effects/effects_pending_contact.h"

ParticleSystem* fxhook_groundDust(StateWatch*) { return port_not_ported("fxhook_groundDust"), nullptr; }
Emitter* fxhook_groundEmitter(StateWatch*) { return port_not_ported("fxhook_groundEmitter"), nullptr; }
