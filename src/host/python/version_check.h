// The check that the interpreter loading the module is of the version the
// module was built for.
#ifndef PARCELMIX_HOST_PYTHON_VERSION_CHECK_H
#define PARCELMIX_HOST_PYTHON_VERSION_CHECK_H

namespace parcelmix::python {

// Compares the first and third characters of running_version (the
// interpreter's version text, "2.7.18 (default, ...)") with those of the
// "major.minor" the module was compiled for. On a mismatch it issues the
// warning "compiletime version 2.7 of module 'parcelmix' does not match
// runtime version 2.6" in the default category; PythonError when the
// interpreter turns that warning into an error.
void check_host_version(const char* running_version);

}  // namespace parcelmix::python

#endif  // PARCELMIX_HOST_PYTHON_VERSION_CHECK_H
