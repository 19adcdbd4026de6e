# How the layers are kept apart: a target sees a header only through the
# folder it lives in, named from the top of the tree
# ("relay/connection/RelayLink.h"), and only for the folders it is given: its
# own, and those of the libraries it links. So an include that reaches up, or
# into a library's inner folder that was linked privately, is not found and
# fails to compile.
#
# dbtap_folder_headers(target PUBLIC|PRIVATE|INTERFACE) gives `target` the
# headers of the folder whose CMakeLists.txt calls it, and with PUBLIC or
# INTERFACE every target that links it. The headers are published as links
# under <build>/include/<target>/<folder>/, one per header of that folder
# alone: a subfolder is a folder of its own, given only by its own library.
#
# It also refuses, at configure time, a quoted include written any other way
# (a bare name or a path with ".."), which would find a header beside the
# including file without the folder being given.
function(dbtap_folder_headers target scope)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root}/${folder})
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(header ${headers})
    cmake_path(GET header FILENAME name)
    file(CREATE_LINK ${header} ${root}/${folder}/${name} SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${scope} ${root})
  dbtap_check_quoted_includes(${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

# Where a target's generated headers go to be included as
# "<folder>/<name>.h" (its PUBLIC root, made by dbtap_folder_headers).
function(dbtap_generated_header_folder target out)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(${out} ${PROJECT_BINARY_DIR}/include/${target}/${folder} PARENT_SCOPE)
endfunction()

# Fails the configuration on a quoted include in `dir`'s sources that does
# not name its header's folder from the top of the tree. Qt's generated
# "<name>.moc" files are the one exception.
function(dbtap_check_quoted_includes dir)
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.h ${dir}/*.cpp ${dir}/*.rc)
  foreach(source ${sources})
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"")
    foreach(line ${includes})
      string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" path "${line}")
      if(path MATCHES "\\.moc$")
        continue()
      endif()
      if(NOT path MATCHES "^(blocks|trace|relay|app|tests|bench|soak|fuzz)/" OR path MATCHES "\\.\\.")
        message(FATAL_ERROR "${source}: #include \"${path}\" must name the header's folder "
                            "from the top of the tree (cmake/Layers.cmake)")
      endif()
    endforeach()
  endforeach()
endfunction()

# Below app/ no code reaches a window toolkit. Qt's headers are found only
# through Qt's own targets, which only the Qt window links; on Windows the
# system's headers are everywhere, so a library below app/ is compiled
# without the window and drawing part of them (NOUSER, NOGDI): a call of
# CreateWindowExW or a message box there does not compile. The one exception
# is relay/platform, the home of every system call, whose TCP table call
# (iphlpapi.h) brings the whole of the system's headers along.
function(dbtap_without_window_toolkit target)
  if(WIN32)
    target_compile_definitions(${target} PRIVATE NOUSER NOGDI)
  endif()
endfunction()
