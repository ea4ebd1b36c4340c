# Run by CPack on the staged files before the .deb files are made: what a
# Debian package carries besides the install rules' files, in the form Debian
# wants it, for each package made: the compiler's notes out of the binaries
# (as dh_strip takes them), the README and the guides of docs/, the copyright
# file and the changelog in the package's doc folder, manual pages and
# documents compressed with gzip -9n.
function(parcelmix_gzip file)
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${file} failed")
  endif()
  file(CHMOD "${file}.gz" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()

# CPACK_STRIP_FILES leaves the .comment section, the compilers' version
# strings, which nothing at run time reads.
function(parcelmix_strip_comments stage)
  file(GLOB_RECURSE staged LIST_DIRECTORIES false "${stage}/*")
  foreach(file IN LISTS staged)
    file(READ "${file}" magic LIMIT 4 HEX)
    if(NOT magic STREQUAL "7f454c46")  # not ELF
      continue()
    endif()
    execute_process(COMMAND "${CPACK_PARCELMIX_STRIP}" --remove-section=.comment "${file}"
                    RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "${CPACK_PARCELMIX_STRIP} --remove-section=.comment ${file} failed")
    endif()
  endforeach()
endfunction()

# doc_folder/name.gz for source_dir/name, for each name given.
function(parcelmix_add_docs doc_folder source_dir)
  foreach(name IN LISTS ARGN)
    get_filename_component(folder "${doc_folder}/${name}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
    file(COPY_FILE "${source_dir}/${name}" "${doc_folder}/${name}")
    parcelmix_gzip("${doc_folder}/${name}")
  endforeach()
endfunction()

file(GLOB guides RELATIVE "${CPACK_PARCELMIX_SOURCE_DIR}" "${CPACK_PARCELMIX_SOURCE_DIR}/docs/*.md")
list(SORT guides)

foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER "${component}" component_upper)
  set(package "${CPACK_DEBIAN_${component_upper}_PACKAGE_NAME}")
  set(stage "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/${component}${CPACK_PACKAGING_INSTALL_PREFIX}")
  if(NOT package OR NOT IS_DIRECTORY "${stage}")
    message(FATAL_ERROR "parcelmix: no staged files of the package of component ${component} in ${stage}")
  endif()

  parcelmix_strip_comments("${stage}")

  file(GLOB manual_pages "${stage}/share/man/man*/*.[1-9]")
  foreach(page IN LISTS manual_pages)
    parcelmix_gzip("${page}")
  endforeach()

  set(doc "${stage}/share/doc/${package}")
  file(MAKE_DIRECTORY "${doc}")
  parcelmix_add_docs("${doc}" "${CPACK_PARCELMIX_SOURCE_DIR}" README.md ${guides})
  file(COPY_FILE "${CPACK_PARCELMIX_PACKAGING_DIR}/copyright" "${doc}/copyright")
  file(COPY_FILE "${CPACK_PARCELMIX_PACKAGING_DIR}/changelog" "${doc}/changelog")
  file(CHMOD "${doc}/copyright" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  parcelmix_gzip("${doc}/changelog")
endforeach()
