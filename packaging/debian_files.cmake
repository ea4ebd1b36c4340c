# Run by CPack on the staged files before the .deb is made: what a Debian
# package carries besides the install rules' files, in the form Debian
# wants it (manual pages and changelog compressed with gzip -9n, the
# copyright file in the package's doc folder).
file(GLOB_RECURSE staged_manual_pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/parcelmix.1")
foreach(page IN LISTS staged_manual_pages)
  execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${page} failed")
  endif()
  # <stage>/usr/share/man/man1 -> <stage>/usr/share
  get_filename_component(share "${page}" DIRECTORY)
  get_filename_component(share "${share}/../.." ABSOLUTE)
  set(doc "${share}/doc/parcelmix")
  file(MAKE_DIRECTORY "${doc}")
  file(COPY_FILE "${CPACK_PARCELMIX_PACKAGING_DIR}/copyright" "${doc}/copyright")
  file(COPY_FILE "${CPACK_PARCELMIX_PACKAGING_DIR}/changelog" "${doc}/changelog")
  execute_process(COMMAND gzip -9nf "${doc}/changelog" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${doc}/changelog failed")
  endif()
  file(CHMOD "${doc}/copyright" "${doc}/changelog.gz" "${page}.gz"
       PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
if(NOT staged_manual_pages)
  message(FATAL_ERROR "parcelmix: the manual page is not among the staged files")
endif()
