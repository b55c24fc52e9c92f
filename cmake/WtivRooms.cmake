# The rooms of the two shared libraries.

# wtiv_hide_symbols(<target>)
# Compiles <target> with hidden symbols: outside the shared library its objects go into, only
# what its headers mark with VRML_EXPORT or WTIV_EXPORT is seen.
function(wtiv_hide_symbols target)
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# wtiv_room(<room> <source>...)
# The room of libwtivnodes in the current folder: an object library wtivnodes_<room> whose
# include directory is the folder's include/ (headers beside the sources stay private to the
# room). The caller links it to the rooms below it. Its objects go into libwtivnodes, which
# offers the room's headers to its users, and its include/ folder is installed. The room is
# compiled with hidden symbols.
function(wtiv_room room)
  set(target wtivnodes_${room})
  add_library(${target} OBJECT ${ARGN})
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>)
  wtiv_hide_symbols(${target})
  target_sources(wtivnodes PRIVATE $<TARGET_OBJECTS:${target}>)
  target_include_directories(wtivnodes PUBLIC $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>)
  install(DIRECTORY include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
endfunction()
