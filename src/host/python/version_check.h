// The check that the interpreter loading the module is of the version the
// module was built for.
#ifndef PARCELMIX_HOST_PYTHON_VERSION_CHECK_H
#define PARCELMIX_HOST_PYTHON_VERSION_CHECK_H

namespace parcelmix::python {

// Compares the "major.minor" that running_version (the interpreter's
// version text, "3.12.1 (main, ...)") begins with, in full, with the one the
// module was compiled for: 3.12 and 3.13 differ, any 2.7.x or 3.12.x passes.
// On a mismatch it issues the warning "compiletime version 3.12 of module
// 'parcelmix' does not match runtime version 3.13" in the default category;
// PythonError when the interpreter turns that warning into an error.
void check_host_version(const char* running_version);

}  // namespace parcelmix::python

#endif  // PARCELMIX_HOST_PYTHON_VERSION_CHECK_H
