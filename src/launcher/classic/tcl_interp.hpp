#pragma once

#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

struct Tcl_Interp;

// One Tcl interpreter with Tk loaded, owned by the thread that made it (the
// window's thread); no other thread may touch it.
//
// Values never become script text: `call` hands every word to Tcl as its own
// object, and `set` stores a value in a variable that widgets read, so a
// path holding "[", "$", "{" or spaces stays plain text. `run` is only for
// the fixed scripts written in this code.
namespace pallion::launcher::classic {

class TclError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TclInterp {
 public:
  // Fails with TclError when Tcl or Tk cannot start (no display, for one).
  TclInterp();
  ~TclInterp();
  TclInterp(const TclInterp&) = delete;
  TclInterp& operator=(const TclInterp&) = delete;

  // A fixed script of this code base; its result.
  std::string run(std::string_view script);
  // One command whose words are passed as separate objects; its result.
  std::string call(std::initializer_list<std::string_view> words);
  // The same, with the last word given as raw bytes (a byte array).
  std::string call_with_bytes(std::initializer_list<std::string_view> words,
                              std::string_view bytes);
  // Sets a global variable to a text.
  void set(const char* name, std::string_view value);
  std::string get(const char* name);

  // A Tcl command that calls back into C++. The action runs on the window's
  // thread; a failure it throws is kept (see take_failure) and the command
  // reports a Tcl error instead of letting it cross into Tcl.
  void command(const char* name, std::function<void()> action);
  // The first failure a command or timer action threw, then nothing.
  std::exception_ptr take_failure();
  void keep_failure(std::exception_ptr failure);

  // Runs Tk's event loop until every main window is destroyed.
  void loop();
  // Runs pending events without waiting (tests and screenshots).
  void drain_events();
  bool alive() const;

  Tcl_Interp* raw() const { return interp_; }

 private:
  Tcl_Interp* interp_ = nullptr;
  std::exception_ptr failure_;
  struct Command;
};

}  // namespace pallion::launcher::classic
