# What a Windows (mingw-w64) build takes from the Debian host: Asio's headers
# alone, never the host's /usr/include as a whole, and GoogleTest built from
# Debian's own source with the cross compiler.

# The architecture's name in the zip's and the installer's file names.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(dbtap_architecture win64)
else()
  set(dbtap_architecture win32)
endif()

set(DBTAP_ASIO_INCLUDE ${CMAKE_BINARY_DIR}/asio-include)
file(MAKE_DIRECTORY ${DBTAP_ASIO_INCLUDE})
foreach(entry asio asio.hpp)
  if(NOT EXISTS /usr/include/${entry})
    message(FATAL_ERROR "Asio's headers are missing (Debian package libasio-dev)")
  endif()
  file(CREATE_LINK /usr/include/${entry} ${DBTAP_ASIO_INCLUDE}/${entry} SYMBOLIC)
endforeach()

if(DBTAP_BUILD_TESTS)
  set(DBTAP_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest source (Debian googletest)")
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${DBTAP_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()

# The stack protector (-fstack-protector-strong): mingw-w64 takes its check
# from GCC's libssp, which the static link (cmake/toolchains/) puts inside
# the program, so no libssp DLL comes with it. ASLR, high-entropy ASLR and DEP
# are the linker's defaults (binutils 2.36 on); scripts/stages/windows.sh
# checks them all on dbtap.exe.
add_compile_options(-fstack-protector-strong)
add_link_options(-fstack-protector-strong)
