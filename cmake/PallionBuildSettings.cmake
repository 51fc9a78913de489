# The settings a build bakes into the launcher. They reach exactly one
# generated source file. The defaults point at no real host, and the default
# release key is a curve point derived from a public text, so nobody holds its
# private half: a build that forgets to set the key accepts nothing.
set(PALLION_ORIGIN_HOST "updates.invalid" CACHE STRING "host[:port] of the update origin")
set(PALLION_RELEASE_KEY "9caf35d4e5200b9482d9f64c7f32a2e1518f60e8dcaf51078611fedf1d7b6708"
    CACHE STRING "Ed25519 release public key, 64 hex digits; OLD,NEW while rotating keys")
set(PALLION_NEXT_RELEASE_KEY "" CACHE STRING
    "release key(s) of the second launcher package (dist-next); empty: PALLION_RELEASE_KEY")
set(PALLION_GAME_SERVER "https://game.invalid/" CACHE STRING "default game-server address")
set(PALLION_EXTRA_CA "" CACHE FILEPATH "optional PEM file appended to the packaged CA bundle")
set(PALLION_LAUNCHER_VERSION "0.3.0" CACHE STRING "the launcher's version text")
option(PALLION_BUILTIN_ED25519 "verify signatures with the project's own Ed25519 verifier" OFF)

include(PallionReleaseKeys)
pallion_release_keys(PALLION_RELEASE_KEY_LOWER "${PALLION_RELEASE_KEY}" PALLION_RELEASE_KEY)
if(PALLION_NEXT_RELEASE_KEY)
  pallion_release_keys(PALLION_NEXT_RELEASE_KEY_LOWER "${PALLION_NEXT_RELEASE_KEY}"
                       PALLION_NEXT_RELEASE_KEY)
else()
  set(PALLION_NEXT_RELEASE_KEY_LOWER "${PALLION_RELEASE_KEY_LOWER}")
endif()

set(PALLION_VECTORS_DIR "${PROJECT_SOURCE_DIR}/../shared/vectors" CACHE PATH "Ed25519 test vectors")

# Test builds: the launcher trusts a key made for this build folder alone
# (its private half never leaves the folder, and nothing is committed) and
# looks for its update origin at a fixed port on 127.0.0.1, where the
# end-to-end tests start nginx.
option(PALLION_TEST_BUILD "bake a per-build test key and a local origin into the launcher" OFF)
set(PALLION_TEST_ORIGIN_PORT "18443" CACHE STRING "port of the end-to-end tests' origin")
# A test key pair made for this build folder, once: gives its raw public key
# as 64 lower-case hex digits.
function(pallion_test_key out pem)
  if(NOT EXISTS "${pem}")
    execute_process(COMMAND openssl genpkey -algorithm ed25519 -out "${pem}" RESULT_VARIABLE made)
    if(NOT made EQUAL 0)
      message(FATAL_ERROR "openssl could not make the test release key ${pem}")
    endif()
  endif()
  execute_process(COMMAND openssl pkey -in "${pem}" -pubout -outform DER -out "${pem}.der"
                  RESULT_VARIABLE read)
  if(NOT read EQUAL 0)
    message(FATAL_ERROR "openssl could not read the test release key ${pem}")
  endif()
  # The DER form of an Ed25519 public key ends with the 32 raw key bytes.
  file(READ "${pem}.der" der HEX)
  string(LENGTH "${der}" der_length)
  math(EXPR raw_start "${der_length} - 64")
  string(SUBSTRING "${der}" ${raw_start} 64 raw)
  set(${out} "${raw}" PARENT_SCOPE)
endfunction()

if(PALLION_TEST_BUILD)
  set(PALLION_TEST_KEY_PEM "${PROJECT_BINARY_DIR}/test-release-key.pem")
  pallion_test_key(PALLION_RELEASE_KEY_LOWER "${PALLION_TEST_KEY_PEM}")
  # The second launcher package trusts this key and a second one, as a
  # launcher shipped during a key rotation does; the rotation tests sign
  # with the second key.
  set(PALLION_TEST_NEXT_KEY_PEM "${PROJECT_BINARY_DIR}/test-release-key-next.pem")
  pallion_test_key(_pallion_next_key "${PALLION_TEST_NEXT_KEY_PEM}")
  set(PALLION_NEXT_RELEASE_KEY_LOWER "${PALLION_RELEASE_KEY_LOWER},${_pallion_next_key}")
  set(PALLION_ORIGIN_HOST "127.0.0.1:${PALLION_TEST_ORIGIN_PORT}")
endif()

include(PallionReleaseKeyGuard)
