# `cpack -G DEB` from the build folder: a Debian package of the command and
# its manual page (the install component "command"; the Python modules are
# not in it).
set(CPACK_PACKAGE_NAME parcelmix)
set(CPACK_PACKAGE_VENDOR "The parcelmix developers")
set(CPACK_PACKAGE_CONTACT "The parcelmix developers <parcelmix@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "split a Pascal VOC dataset into random numbered groups")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL command)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://github.com/parcelmix/parcelmix")
# The extended description; CPack puts the summary before it and indents it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "parcelmix reads the annotation folder of a dataset in the Pascal VOC layout
(JPEGImages/<stem>.jpg, Annotations/<stem>.xml), shuffles the samples and
deals them into numbered group folders, copying each sample's image and
annotation. It can repeat a split from a seed, preview or check a run before
it makes anything, balance the group sizes and write a manifest of where
each sample went.")

set(CPACK_PARCELMIX_PACKAGING_DIR "${PROJECT_SOURCE_DIR}/packaging")
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/packaging/debian_files.cmake")
include(CPack)
