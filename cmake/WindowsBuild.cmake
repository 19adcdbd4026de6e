# What a Windows (mingw-w64) build takes from the Debian host: Asio's headers
# alone, never the host's /usr/include as a whole, and GoogleTest built from
# Debian's own source with the cross compiler.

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
