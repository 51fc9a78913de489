# The settings a build bakes into the launcher. They reach exactly one
# generated source file. The defaults point at no real host, and the default
# release key is a curve point derived from a public text, so nobody holds its
# private half: a build that forgets to set the key accepts nothing.
set(PALLION_ORIGIN_HOST "updates.invalid" CACHE STRING "host[:port] of the update origin")
set(PALLION_RELEASE_KEY "9caf35d4e5200b9482d9f64c7f32a2e1518f60e8dcaf51078611fedf1d7b6708"
    CACHE STRING "Ed25519 release public key, 64 hex digits")
set(PALLION_GAME_SERVER "https://game.invalid/" CACHE STRING "default game-server address")
set(PALLION_EXTRA_CA "" CACHE FILEPATH "optional PEM file appended to the packaged CA bundle")
set(PALLION_LAUNCHER_VERSION "0.3.0" CACHE STRING "the launcher's version text")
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

# Test builds: the launcher trusts a key made for this build folder alone
# (its private half never leaves the folder, and nothing is committed) and
# looks for its update origin at a fixed port on 127.0.0.1, where the
# end-to-end tests start nginx.
option(PALLION_TEST_BUILD "bake a per-build test key and a local origin into the launcher" OFF)
set(PALLION_TEST_ORIGIN_PORT "18443" CACHE STRING "port of the end-to-end tests' origin")
if(PALLION_TEST_BUILD)
  set(PALLION_TEST_KEY_PEM "${PROJECT_BINARY_DIR}/test-release-key.pem")
  if(NOT EXISTS "${PALLION_TEST_KEY_PEM}")
    execute_process(COMMAND openssl genpkey -algorithm ed25519 -out "${PALLION_TEST_KEY_PEM}"
                    RESULT_VARIABLE made)
    if(NOT made EQUAL 0)
      message(FATAL_ERROR "openssl could not make the test release key")
    endif()
  endif()
  execute_process(COMMAND openssl pkey -in "${PALLION_TEST_KEY_PEM}" -pubout -outform DER
                          -out "${PROJECT_BINARY_DIR}/test-release-key.der" RESULT_VARIABLE read)
  if(NOT read EQUAL 0)
    message(FATAL_ERROR "openssl could not read the test release key")
  endif()
  # The DER form of an Ed25519 public key ends with the 32 raw key bytes.
  file(READ "${PROJECT_BINARY_DIR}/test-release-key.der" der HEX)
  string(LENGTH "${der}" der_length)
  math(EXPR raw_start "${der_length} - 64")
  string(SUBSTRING "${der}" ${raw_start} 64 PALLION_RELEASE_KEY_LOWER)
  set(PALLION_ORIGIN_HOST "127.0.0.1:${PALLION_TEST_ORIGIN_PORT}")
endif()

include(PallionReleaseKeyGuard)
