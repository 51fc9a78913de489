# Run by the package target: cmake -DDIST=... -DEXECUTABLE=... -DSYSTEM_CA=...
# [-DEXTRA_CA=...] -DSOURCE_DIR=... [-DART_PAINTED=... -DART_FONT=... -DART_FONT_LICENSE=...]
# -P make_package.cmake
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
