# Run by CPack on the staged files before the .deb files are made: what a
# Debian package carries besides the install rules' files, in the form Debian
# wants it (manual pages and changelog compressed with gzip -9n, the
# copyright file in the package's doc folder), for each package made.
function(parcelmix_gzip file)
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${file} failed")
  endif()
  file(CHMOD "${file}.gz" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()

foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER "${component}" component_upper)
  set(package "${CPACK_DEBIAN_${component_upper}_PACKAGE_NAME}")
  set(stage "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/${component}${CPACK_PACKAGING_INSTALL_PREFIX}")
  if(NOT package OR NOT IS_DIRECTORY "${stage}")
    message(FATAL_ERROR "parcelmix: no staged files of the package of component ${component} in ${stage}")
  endif()

  file(GLOB manual_pages "${stage}/share/man/man*/*.[1-9]")
  foreach(page IN LISTS manual_pages)
    parcelmix_gzip("${page}")
  endforeach()

  set(doc "${stage}/share/doc/${package}")
  file(MAKE_DIRECTORY "${doc}")
  file(COPY_FILE "${CPACK_PARCELMIX_PACKAGING_DIR}/copyright" "${doc}/copyright")
  file(COPY_FILE "${CPACK_PARCELMIX_PACKAGING_DIR}/changelog" "${doc}/changelog")
  file(CHMOD "${doc}/copyright" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  parcelmix_gzip("${doc}/changelog")
endforeach()
