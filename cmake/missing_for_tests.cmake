# Where a test the README's test command promises cannot run here (no
# interpreter it needs), a test of that name that fails, saying what is
# missing and how to get it, instead of a suite that passes without it.
function(parcelmix_missing_test name missing)
  add_test(NAME ${name}
           COMMAND ${CMAKE_COMMAND} "-DPARCELMIX_MISSING=${missing}" -P ${PROJECT_SOURCE_DIR}/cmake/report_missing.cmake)
endfunction()
