# Two configure-time decisions about signatures.
#
# 1. The verifier. OpenSSL's Ed25519 is used when the library has it;
#    otherwise the build is switched to the project's own verifier, exactly
#    as PALLION_BUILTIN_ED25519=ON would.
# 2. The release key. OpenSSL accepts keys that prove nothing: with a key of
#    small order (the identity, for one) a forged signature passes on any
#    message, and a non-canonical encoding is read as a different point than
#    the self-contained verifier would read it. Such a key is refused here,
#    before anything is built with it. The check is a small program compiled
#    from the verifier's own decoding code and run on the key.
#
# Checks every key the build bakes in: PALLION_RELEASE_KEY_LOWER when it is
# set (a test build replaces it with a key of its own), else
# PALLION_RELEASE_KEY, and PALLION_NEXT_RELEASE_KEY_LOWER when it is set;
# each may hold one key or two (a key rotation). Expects the
# PALLION_BUILTIN_ED25519 option to exist and the C and C++ languages to be
# enabled.

include(CheckCSourceCompiles)
include(CMakePushCheckState)

find_package(OpenSSL 3 REQUIRED)
cmake_push_check_state(RESET)
set(CMAKE_REQUIRED_LIBRARIES OpenSSL::Crypto)
check_c_source_compiles([=[
#include <openssl/evp.h>
#if defined(OPENSSL_NO_EC) || defined(OPENSSL_NO_ECX)
#error this OpenSSL has no Ed25519
#endif
int main(void) {
  static const unsigned char key[32];
  EVP_PKEY* pkey = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, 0, key, sizeof key);
  EVP_PKEY_free(pkey);
  return 0;
}
]=] PALLION_OPENSSL_HAS_ED25519)
cmake_pop_check_state()
if(NOT PALLION_OPENSSL_HAS_ED25519 AND NOT PALLION_BUILTIN_ED25519)
  message(STATUS "OpenSSL has no Ed25519: signatures are verified with the project's own verifier")
  set(PALLION_BUILTIN_ED25519 ON CACHE BOOL
      "verify signatures with the project's own Ed25519 verifier" FORCE)
endif()

if(DEFINED PALLION_RELEASE_KEY_LOWER)
  set(_pallion_checked_key "${PALLION_RELEASE_KEY_LOWER}")
else()
  include(${CMAKE_CURRENT_LIST_DIR}/PallionReleaseKeys.cmake)
  pallion_release_keys(_pallion_checked_key "${PALLION_RELEASE_KEY}" PALLION_RELEASE_KEY)
endif()
if(DEFINED PALLION_NEXT_RELEASE_KEY_LOWER)
  string(APPEND _pallion_checked_key ",${PALLION_NEXT_RELEASE_KEY_LOWER}")
endif()
string(REPLACE "," ";" _pallion_checked_keys "${_pallion_checked_key}")
list(REMOVE_DUPLICATES _pallion_checked_keys)
get_filename_component(_pallion_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(_pallion_key_check_sources
  ${_pallion_root}/tools/keycheck/release_key_check.cpp
  ${_pallion_root}/src/engine/ed25519_release_key.cpp
  ${_pallion_root}/src/engine/ed25519_point.cpp
  ${_pallion_root}/src/engine/ed25519_field.cpp)
# The check runs again whenever the key or the code that reads it changes.
set(_pallion_key_stamp "${_pallion_checked_key}")
foreach(_pallion_file IN LISTS _pallion_key_check_sources)
  string(REGEX REPLACE "\\.cpp$" ".hpp" _pallion_header "${_pallion_file}")
  foreach(_pallion_part IN ITEMS "${_pallion_file}" "${_pallion_header}")
    if(EXISTS "${_pallion_part}")
      file(SHA256 "${_pallion_part}" _pallion_hash)
      string(APPEND _pallion_key_stamp ":${_pallion_hash}")
    endif()
  endforeach()
endforeach()

if(NOT "${_pallion_key_stamp}" STREQUAL "${PALLION_RELEASE_KEY_CHECKED}")
  if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
    message(FATAL_ERROR "The release-key check must run on this machine: set "
            "CMAKE_CROSSCOMPILING_EMULATOR so that it can run the target's programs")
  endif()
  try_run(_pallion_key_exit _pallion_key_compiled
    ${CMAKE_BINARY_DIR}/pallion-release-key-check
    SOURCES ${_pallion_key_check_sources}
    CMAKE_FLAGS "-DINCLUDE_DIRECTORIES=${_pallion_root}/src"
    CXX_STANDARD 20
    CXX_STANDARD_REQUIRED ON
    COMPILE_OUTPUT_VARIABLE _pallion_key_compile_output
    RUN_OUTPUT_VARIABLE _pallion_key_output
    ARGS ${_pallion_checked_keys})
  if(NOT _pallion_key_compiled)
    message(FATAL_ERROR "The release-key check did not compile:\n${_pallion_key_compile_output}")
  endif()
  if(NOT "${_pallion_key_exit}" STREQUAL "0")
    string(STRIP "${_pallion_key_output}" _pallion_key_output)
    message(FATAL_ERROR "${_pallion_key_output}")
  endif()
  set(PALLION_RELEASE_KEY_CHECKED "${_pallion_key_stamp}" CACHE INTERNAL
      "the release key and key-check sources last found acceptable")
endif()
