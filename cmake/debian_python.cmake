# Debian's own Python 3 (/usr/bin/python3), for the python3-parcelmix
# package: one more build of the module, against that interpreter's headers
# (package python3-dev), which Debian's Python policy places in
# /usr/lib/python3/dist-packages whatever the interpreter's own
# site-packages says. Included by cmake/python_interpreters.cmake, whose
# interpreters are found apart: pyenv's 3.11 would take the place of
# Debian's 3.11 among them.
#
# -DPARCELMIX_DEBIAN_PYTHON=<interpreter> names another; empty, none.
#
# Sets PARCELMIX_DEBIAN_PYTHON_VERSION, its "X.Y" (empty when there is no
# module to build for it), and PARCELMIX_PYTHON_debian_EXECUTABLE,
# _INCLUDE_DIR and _SUFFIX as the interpreters found have theirs.

set(_default "")
if(EXISTS /etc/debian_version AND EXISTS /usr/bin/python3 AND NOT CMAKE_CROSSCOMPILING AND NOT WIN32)
  set(_default /usr/bin/python3)
endif()
set(PARCELMIX_DEBIAN_PYTHON "${_default}" CACHE FILEPATH
    "Debian's Python 3, built for as the package python3-parcelmix; empty for none")

set(PARCELMIX_DEBIAN_PYTHON_VERSION "")
if(PARCELMIX_DEBIAN_PYTHON)
  parcelmix_python_facts("${PARCELMIX_DEBIAN_PYTHON}" _facts)
  if(NOT _facts)
    message(STATUS "parcelmix: ${PARCELMIX_DEBIAN_PYTHON} does not run; no python3-parcelmix package")
  else()
    list(GET _facts 0 _version)
    list(GET _facts 1 _include)
    list(GET _facts 2 _suffix)
    if(NOT _version MATCHES "^3\\." OR NOT _version IN_LIST PARCELMIX_SUPPORTED_PYTHONS)
      message(STATUS "parcelmix: Debian's Python ${_version} is not supported; no python3-parcelmix package")
    elseif(NOT EXISTS "${_include}/Python.h")
      message(STATUS "parcelmix: Debian's Python ${_version} has no headers in ${_include} (package "
                     "python3-dev); no python3-parcelmix package")
    else()
      set(PARCELMIX_DEBIAN_PYTHON_VERSION ${_version})
      set(PARCELMIX_PYTHON_debian_EXECUTABLE "${PARCELMIX_DEBIAN_PYTHON}")
      set(PARCELMIX_PYTHON_debian_INCLUDE_DIR "${_include}")
      set(PARCELMIX_PYTHON_debian_SUFFIX "${_suffix}")
      message(STATUS "parcelmix: Debian's Python ${_version} found: ${PARCELMIX_DEBIAN_PYTHON} (package python3-parcelmix)")
    endif()
  endif()
endif()
