// The table-9 conversion checker is not ported yet.
#include "port_t9.h"

void port_t9_check_all() { port_not_ported("port_t9_check_all"); }
