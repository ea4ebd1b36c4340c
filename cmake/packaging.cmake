# `cpack -G DEB` from the build folder: the Debian packages
#   parcelmix          the command and its manual page (install component
#                      "command")
#   python3-parcelmix  the module built for Debian's own python3, in
#                      /usr/lib/python3/dist-packages (component
#                      "system_python3"; only where that module is built:
#                      src/host/python, cmake/debian_python.cmake)
# The modules for the other interpreters are in neither.
set(CPACK_PACKAGE_NAME parcelmix)
set(CPACK_PACKAGE_VENDOR "The parcelmix developers")
set(CPACK_PACKAGE_CONTACT "The parcelmix developers <parcelmix@users.noreply.github.com>")
# (also the wheel's Summary, read by packaging/parcelmix_build)
# (at most 69 characters: with " (Python 3)" a synopsis is at most 80)
set(PARCELMIX_SUMMARY "split VOC datasets: train/val/test parts, class balance, lists, folds")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL command)
if(TARGET parcelmix_module_pydebian)
  list(APPEND CPACK_COMPONENTS_ALL system_python3)
endif()
set(CPACK_COMPONENTS_GROUPING IGNORE)  # a package for each component
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://github.com/parcelmix/parcelmix")
# CPack puts the project's summary before every package's description unless
# it is CPack's default: each description here begins with its own, so the
# summary is left unset.
set(parcelmix_description "parcelmix splits a dataset in the Pascal VOC layout (JPEGImages/<stem>.jpg,
Annotations/<stem>.xml) into named parts by weight (train/val/test), k folds
for cross-validation or numbered groups, copying or linking each sample's
image, annotation and masks. It can balance every part's share of each class
read from the annotations, write the VOC lists (ImageSets/Main/<part>.txt)
with or without copying anything, repeat a split from a seed, preview or
check a run before it makes anything, and write a manifest of where each
sample went.")

set(CPACK_DEBIAN_COMMAND_PACKAGE_NAME parcelmix)
set(CPACK_DEBIAN_COMMAND_PACKAGE_SECTION science)
set(CPACK_DEBIAN_COMMAND_DESCRIPTION "${PARCELMIX_SUMMARY}\n${parcelmix_description}")

set(CPACK_DEBIAN_SYSTEM_PYTHON3_PACKAGE_NAME python3-parcelmix)
set(CPACK_DEBIAN_SYSTEM_PYTHON3_PACKAGE_SOURCE parcelmix)
set(CPACK_DEBIAN_SYSTEM_PYTHON3_PACKAGE_SECTION python)
if(TARGET parcelmix_module_pydebian)
  # The module is of one interpreter version, as dh_python3 would say it.
  string(REPLACE "." ";" _python_version "${PARCELMIX_DEBIAN_PYTHON_VERSION}")
  list(GET _python_version 1 _minor)
  math(EXPR _next_minor "${_minor} + 1")
  set(CPACK_DEBIAN_SYSTEM_PYTHON3_PACKAGE_DEPENDS
      "python3 (>= ${PARCELMIX_DEBIAN_PYTHON_VERSION}~), python3 (<< 3.${_next_minor})")
endif()
set(CPACK_DEBIAN_SYSTEM_PYTHON3_DESCRIPTION "${PARCELMIX_SUMMARY} (Python 3)
${parcelmix_description}

This package holds the Python 3 module: importing parcelmix deals the
samples into numbered groups with the arguments in sys.argv, as the command
does with its own when given no option.")

set(CPACK_PARCELMIX_PACKAGING_DIR "${PROJECT_SOURCE_DIR}/packaging")
set(CPACK_PARCELMIX_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
set(CPACK_PARCELMIX_STRIP "${CMAKE_STRIP}")
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/packaging/debian_files.cmake")
include(CPack)
