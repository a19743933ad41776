# Data files and installation. The program finds its data (Format.xml,
# Set.xml, skin/, help/) in the working folder, then beside itself and in its
# ../share/dvdconv (platform/win/DataFiles). The build folder gets the same
# layout: the data is copied into <build>/share/dvdconv, which is
# ../share/dvdconv of <build>/cli/dvdconv, so the program built here runs from
# any folder. `cmake --install` puts the program in bin/, its modules in
# lib/dvdconv/, the data in share/dvdconv/, plus a desktop entry, an icon and
# a man page.

set(DVDCONV_STAGE_DIR ${CMAKE_BINARY_DIR}/share/dvdconv)
set(data_files ${PROJECT_SOURCE_DIR}/Format.xml ${PROJECT_SOURCE_DIR}/Set.xml)
set(data_folders)
foreach(dir skin help)
  if(EXISTS ${PROJECT_SOURCE_DIR}/${dir})
    list(APPEND data_folders ${dir})
  endif()
endforeach()

set(stage_commands COMMAND ${CMAKE_COMMAND} -E make_directory ${DVDCONV_STAGE_DIR}
                   COMMAND ${CMAKE_COMMAND} -E copy_if_different ${data_files} ${DVDCONV_STAGE_DIR})
set(stage_depends ${data_files})
foreach(dir IN LISTS data_folders)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*)
  list(APPEND stage_depends ${files})
  list(APPEND stage_commands COMMAND ${CMAKE_COMMAND} -E copy_directory
       ${PROJECT_SOURCE_DIR}/${dir} ${DVDCONV_STAGE_DIR}/${dir})
endforeach()
add_custom_command(OUTPUT ${DVDCONV_STAGE_DIR}/.staged
  ${stage_commands}
  COMMAND ${CMAKE_COMMAND} -E touch ${DVDCONV_STAGE_DIR}/.staged
  DEPENDS ${stage_depends}
  COMMENT "Staging the program's data in share/dvdconv")
add_custom_target(dvdconv_data ALL DEPENDS ${DVDCONV_STAGE_DIR}/.staged)

install(FILES ${data_files} DESTINATION share/dvdconv)
foreach(dir IN LISTS data_folders)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/${dir} DESTINATION share/dvdconv)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/dist/dvdconv.desktop DESTINATION share/applications)
install(FILES ${PROJECT_SOURCE_DIR}/dist/dvdconv.svg DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/dist/dvdconv.1 DESTINATION share/man/man1)
