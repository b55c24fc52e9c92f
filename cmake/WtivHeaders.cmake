# wtiv_stage_headers(<subdir> <header>...)
# Copies public headers into <build>/include/<subdir>/ (kept up to date by CMake's
# configure dependency on each file) and installs them into <prefix>/include/<subdir>/.
function(wtiv_stage_headers subdir)
  foreach(header ${ARGN})
    get_filename_component(name ${header} NAME)
    configure_file(${CMAKE_CURRENT_SOURCE_DIR}/${header}
                   ${WTIV_STAGED_INCLUDE_DIR}/${subdir}/${name} COPYONLY)
    install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/${header}
            DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${subdir})
  endforeach()
endfunction()
