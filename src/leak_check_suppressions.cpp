// Linked only into sanitizer builds. System libraries under the two windows
// keep memory for the life of the process and free it only in calls that
// nothing makes: fontconfig's caches under Tk's fonts (freed by FcFini) and
// the D-Bus connection SDL opens for its desktop services (freed by
// dbus_shutdown). LeakSanitizer would otherwise report them at the exit of
// every program that opened a window.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libdbus-1.so\n";
}

// The tally of suppressed leaks would follow a program's own last line on
// its error output, where the tests read exactly what a player sees.
extern "C" const char* __lsan_default_options() {
  return "print_suppressions=0";
}
