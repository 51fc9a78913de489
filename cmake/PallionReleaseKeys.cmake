# The form of a release key setting: one key of 64 hexadecimal digits, or two
# such keys separated by a comma while the publisher moves from an old key to
# a new one (a launcher that trusts both follows releases signed with
# either). Whether each key may sign releases at all is the guard's question
# (PallionReleaseKeyGuard.cmake).
#
# pallion_release_keys(out text what): sets `out` to the keys in lower case,
# comma-separated; stops the configure with a message naming `what` when
# the text has another form.
function(pallion_release_keys out text what)
  set(form "${what} must be 64 hexadecimal digits, or two such keys separated by a comma")
  string(REPLACE "," ";" keys "${text}")
  list(LENGTH keys count)
  if(count LESS 1 OR count GREATER 2)
    message(FATAL_ERROR "${form}")
  endif()
  set(lowered "")
  foreach(key IN LISTS keys)
    string(LENGTH "${key}" length)
    if(NOT key MATCHES "^[0-9a-fA-F]+$" OR NOT length EQUAL 64)
      message(FATAL_ERROR "${form}")
    endif()
    string(TOLOWER "${key}" key)
    if(key IN_LIST lowered)
      message(FATAL_ERROR "${what} names the key ${key} twice")
    endif()
    list(APPEND lowered "${key}")
  endforeach()
  list(JOIN lowered "," joined)
  set(${out} "${joined}" PARENT_SCOPE)
endfunction()
