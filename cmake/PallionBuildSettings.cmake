# The settings a build bakes into the launcher. They reach exactly one
# generated source file. The defaults point at no real host, and the default
# release key is a curve point derived from a public text, so nobody holds its
# private half: a build that forgets to set the key accepts nothing.
set(PALLION_ORIGIN_HOST "updates.invalid" CACHE STRING "host[:port] of the update origin")
set(PALLION_RELEASE_KEY "9caf35d4e5200b9482d9f64c7f32a2e1518f60e8dcaf51078611fedf1d7b6708"
    CACHE STRING "Ed25519 release public key, 64 hex digits")
set(PALLION_GAME_SERVER "https://game.invalid/" CACHE STRING "default game-server address")
set(PALLION_EXTRA_CA "" CACHE FILEPATH "optional PEM file appended to the packaged CA bundle")
set(PALLION_LAUNCHER_VERSION "1.0.0" CACHE STRING "the launcher's version text")
option(PALLION_BUILTIN_ED25519 "verify signatures with the project's own Ed25519 verifier" OFF)

if(NOT PALLION_RELEASE_KEY MATCHES "^[0-9a-fA-F]+$")
  message(FATAL_ERROR "PALLION_RELEASE_KEY must be 64 hexadecimal digits")
endif()
string(LENGTH "${PALLION_RELEASE_KEY}" _pallion_key_length)
if(NOT _pallion_key_length EQUAL 64)
  message(FATAL_ERROR "PALLION_RELEASE_KEY must be 64 hexadecimal digits")
endif()
string(TOLOWER "${PALLION_RELEASE_KEY}" PALLION_RELEASE_KEY_LOWER)

set(PALLION_VECTORS_DIR "${PROJECT_SOURCE_DIR}/../shared/vectors" CACHE PATH "Ed25519 test vectors")

include(PallionReleaseKeyGuard)
