# `make install`: the native command-line tools, each with a manual page that
# help2man makes from the tool's own --help and --version (so the page says
# what the tool says), and the native intro with its own page (it takes no
# options). The Windows build installs nothing.
if(WIN32)
  return()
endif()
include(GNUInstallDirs)
find_program(HELP2MAN help2man)
if(NOT HELP2MAN)
  message(WARNING "help2man is missing (tools/setup.sh installs it): the tools install without manual pages")
endif()
set(frostlumen-render_summary "render an XM module through the Frostlumen intro's playback path to a WAV file")
set(frostlumen-capture_summary "capture the Frostlumen intro as a video file with its sound")
set(frostlumen-play_summary "play XM modules to the sound server through the Frostlumen intro's playback path")
foreach(tool frostlumen-render frostlumen-capture frostlumen-play)
  if(NOT TARGET ${tool})
    continue()
  endif()
  install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(HELP2MAN)
    set(page ${CMAKE_BINARY_DIR}/man/${tool}.1)
    add_custom_command(OUTPUT ${page}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${HELP2MAN} --no-info "--name=${${tool}_summary}" --output=${page}
              "bash ${CMAKE_SOURCE_DIR}/tools/manual/help-text.sh $<TARGET_FILE:${tool}>"
      DEPENDS ${tool} ${CMAKE_SOURCE_DIR}/tools/manual/help-text.sh
      COMMENT "Making the manual page of ${tool}" VERBATIM)
    add_custom_target(${tool}-manual ALL DEPENDS ${page})
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()
if(TARGET frostlumen)
  install(TARGETS frostlumen RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${CMAKE_SOURCE_DIR}/shell-native/frostlumen.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
endif()
