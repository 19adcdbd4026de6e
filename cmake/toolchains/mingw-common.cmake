# Shared part of the mingw-w64 cross toolchains: Windows programs built on
# Debian with the posix thread model (std::thread, std::mutex), linked
# statically so dbtap.exe needs no DLL beyond Windows' own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${DBTAP_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DBTAP_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${DBTAP_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${DBTAP_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
