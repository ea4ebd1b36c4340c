// The whole import of parcelmix: the version check, the module and its
// namespace, the job, and the failure exit.
#ifndef PARCELMIX_HOST_PYTHON_MODULE_ENTRY_H
#define PARCELMIX_HOST_PYTHON_MODULE_ENTRY_H

namespace parcelmix::python {

// What initparcelmix does, with the interpreter's version text given rather
// than read, so that the version check can be driven with any text.
// Returns with no exception pending and the module registered as
// "parcelmix" after a complete run, or with the failure's exception pending.
void enter_module(const char* running_version) noexcept;

}  // namespace parcelmix::python

#endif  // PARCELMIX_HOST_PYTHON_MODULE_ENTRY_H
