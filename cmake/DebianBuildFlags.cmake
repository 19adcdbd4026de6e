# The hardening flags Debian builds its packages with, as dpkg-buildflags
# gives them (DEB_BUILD_MAINT_OPTIONS=hardening=+all): _FORTIFY_SOURCE, the
# strong stack protector, format checks, full RELRO with BIND_NOW; PIE is the
# compiler's own default. Optimisation (-O) and debug information (-g) stay
# the build type's. Used by the package build and scripts/run.sh
# (-DDBTAP_DEBIAN_FLAGS=ON).

find_program(DBTAP_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)

function(dbtap_debian_flags kind out)  # kind: CPPFLAGS, CXXFLAGS or LDFLAGS
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
            ${DBTAP_DPKG_BUILDFLAGS} --get ${kind}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}  # its -ffile-prefix-map strips this folder
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(FILTER flags EXCLUDE REGEX "^-(g|O.*)$")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

dbtap_debian_flags(CPPFLAGS dbtap_cppflags)
dbtap_debian_flags(CXXFLAGS dbtap_cxxflags)
dbtap_debian_flags(LDFLAGS dbtap_ldflags)
# Control-flow protection (CET) joined dpkg's flags on amd64 in dpkg 1.22;
# with an older dpkg (Debian 12's) it is added here.
include(CheckCXXCompilerFlag)
check_cxx_compiler_flag(-fcf-protection DBTAP_HAS_CF_PROTECTION)
if(DBTAP_HAS_CF_PROTECTION AND NOT "-fcf-protection" IN_LIST dbtap_cxxflags)
  list(APPEND dbtap_cxxflags -fcf-protection)
endif()
string(JOIN " " dbtap_shown ${dbtap_cppflags} ${dbtap_cxxflags} "; link:" ${dbtap_ldflags})
message(STATUS "Debian's flags: ${dbtap_shown}")
add_compile_options(${dbtap_cppflags} ${dbtap_cxxflags})
add_link_options(${dbtap_ldflags})
