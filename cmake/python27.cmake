# Finds the Python 2.7 that hosts the module and serves as the reference for
# the host's behaviour in the tests. Looked for, in this order: the hint
# -DPYTHON27_ROOT=<prefix>, the pyenv installations of 2.7, python2.7 on PATH.
#
# Sets PYTHON27_FOUND, PYTHON27_EXECUTABLE, PYTHON27_INCLUDE_DIR and
# PYTHON27_EXTENSION_SUFFIX.

set(PYTHON27_ROOT "" CACHE PATH "Prefix of the Python 2.7 installation to build for")

set(_python27_hints "")
if(PYTHON27_ROOT)
  # (bin/ on POSIX; on Windows python.exe sits in the root itself)
  list(APPEND _python27_hints "${PYTHON27_ROOT}/bin" "${PYTHON27_ROOT}")
endif()
find_program(PYENV_EXECUTABLE pyenv)
if(PYENV_EXECUTABLE AND NOT PYTHON27_ROOT)
  execute_process(COMMAND "${PYENV_EXECUTABLE}" versions --bare
                  OUTPUT_VARIABLE _pyenv_versions OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE _pyenv_result ERROR_QUIET)
  if(_pyenv_result EQUAL 0)
    string(REPLACE "\n" ";" _pyenv_versions "${_pyenv_versions}")
    foreach(_version IN LISTS _pyenv_versions)
      if(_version MATCHES "^2\\.7(\\.[0-9]+)?$")
        execute_process(COMMAND "${PYENV_EXECUTABLE}" prefix "${_version}"
                        OUTPUT_VARIABLE _prefix OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        if(_prefix)
          list(APPEND _python27_hints "${_prefix}/bin")
        endif()
      endif()
    endforeach()
  endif()
endif()

# Without the pyenv command on PATH, its standard layout still tells.
foreach(_pyenv_root IN ITEMS "$ENV{PYENV_ROOT}" "$ENV{HOME}/.pyenv")
  if(_pyenv_root)
    file(GLOB _pyenv_pythons "${_pyenv_root}/versions/2.7*/bin")
    list(APPEND _python27_hints ${_pyenv_pythons})
  endif()
endforeach()

find_program(PYTHON27_EXECUTABLE NAMES python2.7 python HINTS ${_python27_hints} NO_CACHE)

set(PYTHON27_FOUND FALSE)
if(PYTHON27_EXECUTABLE)
  execute_process(
    COMMAND "${PYTHON27_EXECUTABLE}" -c
            "import sys, sysconfig; sys.stdout.write('%d.%d;%s;%s' % (sys.version_info[0], sys.version_info[1], sysconfig.get_paths()['include'], sysconfig.get_config_var('SO')))"
    OUTPUT_VARIABLE _python27_facts RESULT_VARIABLE _python27_result ERROR_QUIET)
  if(_python27_result EQUAL 0)
    list(GET _python27_facts 0 _python27_version)
    list(GET _python27_facts 1 PYTHON27_INCLUDE_DIR)
    list(GET _python27_facts 2 PYTHON27_EXTENSION_SUFFIX)
    if(_python27_version STREQUAL "2.7" AND EXISTS "${PYTHON27_INCLUDE_DIR}/Python.h")
      set(PYTHON27_FOUND TRUE)
    endif()
  endif()
endif()

if(PYTHON27_FOUND)
  message(STATUS "parcelmix: Python 2.7 found: ${PYTHON27_EXECUTABLE}")
  message(STATUS "parcelmix: building the module against ${PYTHON27_INCLUDE_DIR} (suffix ${PYTHON27_EXTENSION_SUFFIX})")
else()
  message(STATUS "parcelmix: no usable Python 2.7 (give -DPYTHON27_ROOT=<prefix>)")
endif()
