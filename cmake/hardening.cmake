# Release builds on Linux get the hardening Debian builds its own packages
# with (dpkg-buildflags with DEB_BUILD_MAINT_OPTIONS=hardening=+all), so
# that the .deb files hold what lintian and Debian's reviewers expect of a
# package's binaries. Not in the Windows cross build, whose toolchain and
# loader differ, nor in the sanitizer builds, which are for finding bugs and
# whose runtimes do the checking that fortified calls would do.
#
# Sets PARCELMIX_HARDENING: ON where the Release configuration is hardened.

include(CheckCXXCompilerFlag)

set(PARCELMIX_HARDENING OFF)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT PARCELMIX_SANITIZE AND NOT PARCELMIX_SANITIZE_THREAD)
  set(PARCELMIX_HARDENING ON)
endif()

if(PARCELMIX_HARDENING)
  set(_release "$<CONFIG:Release>")
  # (-U first: some compilers define their own level, which a second
  # definition would only warn about)
  add_compile_options("$<${_release}:-U_FORTIFY_SOURCE>" "$<${_release}:-D_FORTIFY_SOURCE=2>"
                      "$<${_release}:-fstack-protector-strong>"
                      "$<${_release}:-Wformat>" "$<${_release}:-Werror=format-security>")
  # Not every target has these (-fcf-protection is x86's only).
  foreach(_flag IN ITEMS -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "parcelmix_has${_flag}" _result)
    check_cxx_compiler_flag(${_flag} ${_result})
    if(${_result})
      add_compile_options("$<${_release}:${_flag}>")
    endif()
  endforeach()
  # Relocations read-only after loading, every symbol bound at load time;
  # the module's symbols from its interpreter are there before it is loaded.
  add_link_options("$<${_release}:-Wl,-z,relro>" "$<${_release}:-Wl,-z,now>")

  # The command as a position-independent executable: with
  # CMAKE_POSITION_INDEPENDENT_CODE on, CMake links executables with -pie
  # only once the toolchain is known to support it.
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES CXX)
endif()
