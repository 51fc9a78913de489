# Run by the package target: cmake -DDIST=... -DEXECUTABLE=... -DSYSTEM_CA=...
# [-DEXTRA_CA=...] -DSOURCE_DIR=... [-DART_PAINTED=... -DART_FONT=... -DART_FONT_LICENSE=...]
# [-DTCL_SCRIPTS=...] -P make_package.cmake
file(REMOVE_RECURSE ${DIST})
file(MAKE_DIRECTORY ${DIST}/_launcher)
file(COPY_FILE ${EXECUTABLE} ${DIST}/Pallion.exe)

file(READ ${SYSTEM_CA} bundle)
if(EXTRA_CA)
  if(NOT EXISTS ${EXTRA_CA})
    message(FATAL_ERROR "PALLION_EXTRA_CA names a missing file: ${EXTRA_CA}")
  endif()
  file(READ ${EXTRA_CA} extra)
  string(APPEND bundle "\n" "${extra}")
endif()
file(WRITE ${DIST}/_launcher/cacert.pem "${bundle}")

# The window's art: the manifest from the source tree, the pictures the art
# generator painted, and the font (with its licence) from the system's fonts.
if(ART_PAINTED)
  file(MAKE_DIRECTORY ${DIST}/_launcher/art)
  file(COPY ${SOURCE_DIR}/art/manifest.json DESTINATION ${DIST}/_launcher/art)
  file(GLOB painted ${ART_PAINTED}/*.png)
  file(COPY ${painted} DESTINATION ${DIST}/_launcher/art)
  file(COPY ${ART_FONT} DESTINATION ${DIST}/_launcher/art)
  file(COPY_FILE ${ART_FONT_LICENSE} ${DIST}/_launcher/art/font-license.txt)
  file(COPY ${ART_PAINTED}/OrvandelKorvane.ico DESTINATION ${DIST}/_launcher)
endif()

if(EXISTS ${SOURCE_DIR}/packaging/OrvandelKorvane.ico)
  file(COPY ${SOURCE_DIR}/packaging/OrvandelKorvane.ico DESTINATION ${DIST}/_launcher)
endif()

# Tcl and Tk's script libraries, where the classic window finds them: the
# folder named by tcl_library and tk_library, and the module folder tcl8
# beside them (msgcat, which Tk's dialogs load). Time zones and the demos
# stay out: the window shows neither, and the launcher downloads itself on
# every self-update.
if(TCL_SCRIPTS)
  file(COPY ${TCL_SCRIPTS}/tcl8.6 ${TCL_SCRIPTS}/tcl8 ${TCL_SCRIPTS}/tk8.6
       DESTINATION ${DIST}/_launcher
       PATTERN tzdata EXCLUDE PATTERN demos EXCLUDE PATTERN tcltest* EXCLUDE)
endif()
