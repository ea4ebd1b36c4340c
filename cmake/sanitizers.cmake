# Sanitizer builds.
#   PARCELMIX_SANITIZE=ON         address and undefined-behaviour sanitizers
#   PARCELMIX_SANITIZE_THREAD=ON  ThreadSanitizer (for the copy engine's threads)
#
# Sets PARCELMIX_SANITIZER_ENVIRONMENT, the environment a test needs when it
# runs a program that was not built here but loads what was: the Python
# interpreter importing the module must have the ASan runtime loaded before
# anything else, so it is preloaded; the interpreter's own allocations, never
# freed at exit, are not the module's leaks.

option(PARCELMIX_SANITIZE "Build with address and undefined-behaviour sanitizers" OFF)
option(PARCELMIX_SANITIZE_THREAD "Build with ThreadSanitizer" OFF)
set(PARCELMIX_SANITIZER_ENVIRONMENT "")

if(PARCELMIX_SANITIZE AND PARCELMIX_SANITIZE_THREAD)
  message(FATAL_ERROR "parcelmix: PARCELMIX_SANITIZE and PARCELMIX_SANITIZE_THREAD exclude each other")
endif()

if(PARCELMIX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  set(_preload "")
  foreach(_runtime IN ITEMS libasan.so libubsan.so)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${_runtime}
                    OUTPUT_VARIABLE _runtime_path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(IS_ABSOLUTE "${_runtime_path}" AND EXISTS "${_runtime_path}")
      list(APPEND _preload "${_runtime_path}")
    endif()
  endforeach()
  list(JOIN _preload ":" _preload)
  set(PARCELMIX_SANITIZER_ENVIRONMENT "LD_PRELOAD=${_preload}" "ASAN_OPTIONS=detect_leaks=0")
endif()

if(PARCELMIX_SANITIZE_THREAD)
  add_compile_options(-fsanitize=thread)
  add_link_options(-fsanitize=thread)
endif()
