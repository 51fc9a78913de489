# Run by the package target: cmake -DDIST=... -DEXECUTABLE=... -DSYSTEM_CA=...
# [-DEXTRA_CA=...] -DSOURCE_DIR=... -P make_package.cmake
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

if(EXISTS ${SOURCE_DIR}/packaging/OrvandelKorvane.ico)
  file(COPY ${SOURCE_DIR}/packaging/OrvandelKorvane.ico DESTINATION ${DIST}/_launcher)
endif()
