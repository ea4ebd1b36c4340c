// The module's one exported symbol.
#include "host/python/module_entry.h"
#include "host/python/py_compat.h"

PARCELMIX_MODULE_ENTRY(parcelmix) { PARCELMIX_ENTRY_RESULT(parcelmix::python::enter_module(Py_GetVersion())); }
