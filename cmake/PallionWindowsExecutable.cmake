# pallion_windows_executable(target version_text): makes the target what a
# player's Windows expects of the launcher. A window program (no console
# window opens beside it; it still prints to a console it was started from),
# with the icon, the version resource Explorer shows, and the application
# manifest: long paths, UTF-8 as the process's code page, per-monitor DPI
# awareness and the supported systems.
function(pallion_windows_executable target version_text)
  set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE TRUE)
  # The resource's numeric version: the leading numbers of the text, four of
  # them, missing ones 0 ("0.3.0-next" gives 0,3,0,0).
  string(REGEX MATCHALL "[0-9]+" numbers "${version_text}")
  list(APPEND numbers 0 0 0 0)
  list(SUBLIST numbers 0 4 numbers)
  string(JOIN "," PALLION_VERSION_NUMBERS ${numbers})
  set(PALLION_VERSION_TEXT "${version_text}")
  set(PALLION_RESOURCE_DIR "${PROJECT_SOURCE_DIR}/packaging")
  set(rc "${CMAKE_CURRENT_BINARY_DIR}/${target}.rc")
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/launcher.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS
               ${PROJECT_SOURCE_DIR}/packaging/windows/launcher.manifest
               ${PROJECT_SOURCE_DIR}/packaging/OrvandelKorvane.ico)
endfunction()
