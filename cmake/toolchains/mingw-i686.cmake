# Cross toolchain: i686 Windows with mingw-w64 (posix threads), static.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(DBTAP_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
