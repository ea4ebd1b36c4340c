# Finds the interpreters the module is built for: Python 2.7 and every
# Python 3 from 3.6 to 3.13. Candidates are taken in this order, and the
# first usable one of each minor version wins:
#   -DPARCELMIX_PYTHONS=<interpreter>;...  interpreters named explicitly
#   -DPYTHON27_ROOT=<prefix>               the prefix of a Python 2.7
#   pyenv's versions (pyenv prefix), then pyenv's layout without the command
#   python2.7, python3 and python3.N on PATH
# -DPARCELMIX_FIND_PYTHONS=OFF takes the named ones alone (pip's build of a
# wheel for the interpreter that runs it).
#
# -DPARCELMIX_REQUIRED_PYTHONS="2.7 3.6 ..." (or the environment variable of
# that name, as CI sets it) makes a missing one an error rather than a module
# left out.
#
# Sets PARCELMIX_PYTHON_VERSIONS, the "X.Y" found, and for each of them
#   PARCELMIX_PYTHON_<X.Y>_EXECUTABLE     the interpreter
#   PARCELMIX_PYTHON_<X.Y>_INCLUDE_DIR    the folder of its Python.h
#   PARCELMIX_PYTHON_<X.Y>_SUFFIX         its suffix for extension modules
#   PARCELMIX_PYTHON_<X.Y>_SITE_PACKAGES  its site-packages, relative to its prefix
# and, for the Python 2.7 that is also the reference of the behaviour tests,
# PYTHON27_FOUND and PYTHON27_EXECUTABLE. Debian's own python3, for its
# package, is looked at apart (cmake/debian_python.cmake, included at the end).

set(PARCELMIX_PYTHONS "" CACHE STRING "Interpreters to build the module for, besides those found")
set(PYTHON27_ROOT "" CACHE PATH "Prefix of the Python 2.7 installation to build for")
set(PARCELMIX_REQUIRED_PYTHONS "" CACHE STRING "Versions (X.Y) whose absence fails the configuration")
option(PARCELMIX_FIND_PYTHONS "Look for interpreters besides those named in PARCELMIX_PYTHONS" ON)

# The versions the sources support; anything else found is left out.
set(PARCELMIX_SUPPORTED_PYTHONS 2.7 3.6 3.7 3.8 3.9 3.10 3.11 3.12 3.13)

set(_candidates ${PARCELMIX_PYTHONS})
if(PYTHON27_ROOT)
  if(WIN32)
    # A Windows installation keeps python.exe in its root.
    list(APPEND _candidates "${PYTHON27_ROOT}/python.exe")
  else()
    list(APPEND _candidates "${PYTHON27_ROOT}/bin/python2.7")
  endif()
endif()

# pyenv's versions are named "3.12.1" and hold bin/python3.12.
function(_parcelmix_pyenv_interpreter prefix version out)
  if(version MATCHES "^([23])\\.([0-9]+)(\\.[0-9]+)?$")
    set(${out} "${prefix}/bin/python${CMAKE_MATCH_1}.${CMAKE_MATCH_2}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

if(PARCELMIX_FIND_PYTHONS)
  find_program(PYENV_EXECUTABLE pyenv)
  if(PYENV_EXECUTABLE)
    execute_process(COMMAND "${PYENV_EXECUTABLE}" versions --bare
                    OUTPUT_VARIABLE _pyenv_versions OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE _pyenv_result ERROR_QUIET)
    if(_pyenv_result EQUAL 0)
      string(REPLACE "\n" ";" _pyenv_versions "${_pyenv_versions}")
      foreach(_version IN LISTS _pyenv_versions)
        execute_process(COMMAND "${PYENV_EXECUTABLE}" prefix "${_version}"
                        OUTPUT_VARIABLE _prefix OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        if(_prefix)
          _parcelmix_pyenv_interpreter("${_prefix}" "${_version}" _interpreter)
          if(_interpreter)
            list(APPEND _candidates "${_interpreter}")
          endif()
        endif()
      endforeach()
    endif()
  endif()
  # Without the pyenv command on PATH, its standard layout still tells.
  foreach(_pyenv_root IN ITEMS "$ENV{PYENV_ROOT}" "$ENV{HOME}/.pyenv")
    if(_pyenv_root)
      file(GLOB _prefixes LIST_DIRECTORIES true "${_pyenv_root}/versions/*")
      foreach(_prefix IN LISTS _prefixes)
        get_filename_component(_version "${_prefix}" NAME)
        _parcelmix_pyenv_interpreter("${_prefix}" "${_version}" _interpreter)
        if(_interpreter)
          list(APPEND _candidates "${_interpreter}")
        endif()
      endforeach()
    endif()
  endforeach()
  set(_path_names python2.7 python3)
  foreach(_version IN LISTS PARCELMIX_SUPPORTED_PYTHONS)
    list(APPEND _path_names python${_version})
  endforeach()
  foreach(_name IN LISTS _path_names)
    find_program(_on_path NAMES ${_name} NO_CACHE)
    if(_on_path)
      list(APPEND _candidates "${_on_path}")
    endif()
    unset(_on_path)
  endforeach()
endif()

# What an interpreter says of itself, as the list "X.Y;headers;suffix;site":
# its version, the folder of its headers, the suffix of its extension modules
# (EXT_SUFFIX; Python 2 has only SO, which Python 3.11 dropped) and its
# site-packages relative to its prefix. Empty when it does not run. (The
# site-packages of its scheme for its own prefix: a virtual environment's
# "prefix" configuration variable is its base interpreter's.)
set(_facts_script [=[
import os, sys, sysconfig
suffix = sysconfig.get_config_var('EXT_SUFFIX') or sysconfig.get_config_var('SO')
prefix = sys.prefix
site = os.path.relpath(sysconfig.get_paths(vars={'base': prefix, 'platbase': prefix})['platlib'], prefix)
sys.stdout.write('%d.%d;%s;%s;%s' % (sys.version_info[0], sys.version_info[1],
                                     sysconfig.get_paths()['include'], suffix, site))
]=])
function(parcelmix_python_facts interpreter out)
  execute_process(COMMAND "${interpreter}" -c "${_facts_script}"
                  OUTPUT_VARIABLE facts RESULT_VARIABLE result ERROR_QUIET)
  if(NOT result EQUAL 0)
    set(facts "")
  endif()
  set(${out} "${facts}" PARENT_SCOPE)
endfunction()

set(PARCELMIX_PYTHON_VERSIONS "")
list(REMOVE_DUPLICATES _candidates)
foreach(_candidate IN LISTS _candidates)
  if(NOT EXISTS "${_candidate}")
    continue()
  endif()
  parcelmix_python_facts("${_candidate}" _facts)
  if(NOT _facts)
    # (pyenv's shims on PATH fail for versions not selected: no news)
    if(_candidate IN_LIST PARCELMIX_PYTHONS)
      message(STATUS "parcelmix: ${_candidate} does not run; left out")
    endif()
    continue()
  endif()
  list(GET _facts 0 _version)
  list(GET _facts 1 _include)
  list(GET _facts 2 _suffix)
  list(GET _facts 3 _site)
  if(_version IN_LIST PARCELMIX_PYTHON_VERSIONS)
    continue()  # an earlier candidate of this version wins
  endif()
  if(NOT _version IN_LIST PARCELMIX_SUPPORTED_PYTHONS)
    message(STATUS "parcelmix: Python ${_version} (${_candidate}) is not supported; left out")
    continue()
  endif()
  if(NOT EXISTS "${_include}/Python.h")
    message(STATUS "parcelmix: Python ${_version} (${_candidate}) has no headers in ${_include}; left out")
    continue()
  endif()
  list(APPEND PARCELMIX_PYTHON_VERSIONS ${_version})
  set(PARCELMIX_PYTHON_${_version}_EXECUTABLE "${_candidate}")
  set(PARCELMIX_PYTHON_${_version}_INCLUDE_DIR "${_include}")
  set(PARCELMIX_PYTHON_${_version}_SUFFIX "${_suffix}")
  set(PARCELMIX_PYTHON_${_version}_SITE_PACKAGES "${_site}")
endforeach()

# In the order of the supported list, whatever order they were found in.
set(_found "${PARCELMIX_PYTHON_VERSIONS}")
set(PARCELMIX_PYTHON_VERSIONS "")
foreach(_version IN LISTS PARCELMIX_SUPPORTED_PYTHONS)
  if(_version IN_LIST _found)
    list(APPEND PARCELMIX_PYTHON_VERSIONS ${_version})
    message(STATUS "parcelmix: Python ${_version} found: ${PARCELMIX_PYTHON_${_version}_EXECUTABLE}")
  else()
    message(STATUS "parcelmix: Python ${_version} not found (name it with -DPARCELMIX_PYTHONS=<interpreter>)")
  endif()
endforeach()

string(REPLACE " " ";" _required "${PARCELMIX_REQUIRED_PYTHONS} $ENV{PARCELMIX_REQUIRED_PYTHONS}")
set(_missing "")
foreach(_version IN LISTS _required)
  if(NOT _version IN_LIST PARCELMIX_PYTHON_VERSIONS)
    list(APPEND _missing ${_version})
  endif()
endforeach()
if(_missing)
  string(REPLACE ";" ", " _missing "${_missing}")
  message(FATAL_ERROR "parcelmix: no interpreter found for Python ${_missing}, which the module must be "
                      "built and tested for (PARCELMIX_REQUIRED_PYTHONS). Install it (pyenv install), or "
                      "name it with -DPARCELMIX_PYTHONS=<interpreter>.")
endif()

if("2.7" IN_LIST PARCELMIX_PYTHON_VERSIONS)
  set(PYTHON27_FOUND TRUE)
  set(PYTHON27_EXECUTABLE "${PARCELMIX_PYTHON_2.7_EXECUTABLE}")
else()
  set(PYTHON27_FOUND FALSE)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/debian_python.cmake)
