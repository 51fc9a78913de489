// Linked only into sanitizer builds. Fontconfig, under Tk's fonts, keeps its
// caches for the life of the process and frees them only in FcFini, which
// nothing calls; LeakSanitizer would otherwise report them at the exit of
// every program that opened the classic window.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
