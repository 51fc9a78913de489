/*
 * Wraps a Tcl interpreter with Tk so that C++ can run commands, exchange variables and receive
 * callbacks. Tcl errors become TclError on the way out, while exceptions from C++ actions are
 * caught at the C boundary and kept until take_failure() collects them. loop() delivers the
 * events, and with them the callbacks, for as long as a main window exists.
 */
#include "launcher/classic/tcl_interp.hpp"

#include <tcl.h>
#include <tk.h>

#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "platform/program_location.hpp"

namespace pallion::launcher::classic {
namespace {

// The length is passed along, so the view needs no terminating zero. The new object has no
// references yet; whoever receives it takes the first one.
Tcl_Obj* text_object(std::string_view text) {
  return Tcl_NewStringObj(text.data(), static_cast<int>(text.size()));
}

// Holds references for the length of one call, so Tcl frees each object
// exactly once whatever the command does.
class ObjectList {
 public:
  // Tcl may take and drop references of its own during a command. Without this one the object
  // could be freed while the list still points to it.
  void add(Tcl_Obj* object) {
    Tcl_IncrRefCount(object);
    objects_.push_back(object);
  }
  ~ObjectList() {
    for (Tcl_Obj* object : objects_) Tcl_DecrRefCount(object);
  }
  int size() const { return static_cast<int>(objects_.size()); }
  Tcl_Obj* const* data() const { return objects_.data(); }

 private:
  std::vector<Tcl_Obj*> objects_;
};

// A launcher whose Tcl and Tk are linked in (the Windows build) carries their
// script libraries in its runtime folder; Tcl would look for them beside a
// Tcl installation instead. A launcher without them uses the system's.
void use_packaged_scripts(Tcl_Interp* interp) {
  std::error_code ignored;
  const std::filesystem::path runtime = platform::executable_path().parent_path() / "_launcher";
  if (!std::filesystem::is_regular_file(runtime / "tcl8.6" / "init.tcl", ignored)) return;
  for (const char* name : {"tcl", "tk"}) {
    // Tcl expects UTF-8 and forward slashes, which generic_u8string() gives on every system.
    const std::u8string folder = (runtime / (std::string(name) + "8.6")).generic_u8string();
    Tcl_SetVar2Ex(interp, (std::string(name) + "_library").c_str(), nullptr,
                  text_object({reinterpret_cast<const char*>(folder.data()), folder.size()}),
                  TCL_GLOBAL_ONLY);
  }
}

}  // namespace

// Ties a Tcl command to its C++ action. Tcl holds the only pointer to it and calls release() when
// the command is deleted, at the latest together with the interpreter.
struct TclInterp::Command {
  TclInterp* owner;
  std::function<void()> action;

  static int invoke(ClientData data, Tcl_Interp*, int, Tcl_Obj* const*) {
    auto* self = static_cast<Command*>(data);
    try {
      self->action();
      return TCL_OK;
    } catch (...) {
      // Unwinding through Tcl's C frames is not allowed, so the exception is stored and Tcl sees
      // only an error code.
      self->owner->keep_failure(std::current_exception());
      return TCL_ERROR;
    }
  }
  static void release(ClientData data) { delete static_cast<Command*>(data); }
};

TclInterp::TclInterp() {
  // Tcl requires this call before the first interpreter is created.
  Tcl_FindExecutable(nullptr);
  interp_ = Tcl_CreateInterp();
  // Tcl_Init and Tk_Init look for their script libraries through these variables, so they must be
  // set beforehand.
  use_packaged_scripts(interp_);
  if (Tcl_Init(interp_) != TCL_OK || Tk_Init(interp_) != TCL_OK) {
    // The message belongs to the interpreter and has to be copied before that is deleted.
    std::string why = Tcl_GetStringResult(interp_);
    Tcl_DeleteInterp(interp_);
    interp_ = nullptr;
    throw TclError("the window cannot start: " + why);
  }
}

TclInterp::~TclInterp() {
  if (!interp_) return;
  // The window may already be gone, as it is after loop() has returned.
  if (alive()) Tcl_Eval(interp_, "destroy .");
  Tcl_DeleteInterp(interp_);
}

std::string TclInterp::run(std::string_view script) {
  if (Tcl_EvalEx(interp_, script.data(), static_cast<int>(script.size()), TCL_EVAL_GLOBAL) !=
      TCL_OK)
    throw TclError(Tcl_GetStringResult(interp_));
  // The result is copied, since the next command overwrites it.
  return Tcl_GetStringResult(interp_);
}

std::string TclInterp::call(std::initializer_list<std::string_view> words) {
  ObjectList objects;
  for (std::string_view word : words) objects.add(text_object(word));
  // Tcl_EvalObjv takes the words as they are, with no parsing or substitution; the first names the
  // command.
  if (Tcl_EvalObjv(interp_, objects.size(), objects.data(), TCL_EVAL_GLOBAL) != TCL_OK)
    throw TclError(Tcl_GetStringResult(interp_));
  return Tcl_GetStringResult(interp_);
}

std::string TclInterp::call_with_bytes(std::initializer_list<std::string_view> words,
                                       std::string_view bytes) {
  ObjectList objects;
  for (std::string_view word : words) objects.add(text_object(word));
  // A byte array keeps zeros and bytes above 127 as they are, where a text object would read them
  // as UTF-8.
  objects.add(Tcl_NewByteArrayObj(reinterpret_cast<const unsigned char*>(bytes.data()),
                                  static_cast<int>(bytes.size())));
  if (Tcl_EvalObjv(interp_, objects.size(), objects.data(), TCL_EVAL_GLOBAL) != TCL_OK)
    throw TclError(Tcl_GetStringResult(interp_));
  return Tcl_GetStringResult(interp_);
}

void TclInterp::set(const char* name, std::string_view value) {
  // TCL_LEAVE_ERR_MSG puts the reason into the interpreter's result, which the exception then
  // carries.
  if (!Tcl_SetVar2Ex(interp_, name, nullptr, text_object(value),
                     TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG))
    throw TclError(Tcl_GetStringResult(interp_));
}

std::string TclInterp::get(const char* name) {
  Tcl_Obj* value = Tcl_GetVar2Ex(interp_, name, nullptr, TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG);
  if (!value) throw TclError(Tcl_GetStringResult(interp_));
  return Tcl_GetString(value);
}

void TclInterp::command(const char* name, std::function<void()> action) {
  auto* data = new Command{this, std::move(action)};
  Tcl_CreateObjCommand(interp_, name, &Command::invoke, data, &Command::release);
}

std::exception_ptr TclInterp::take_failure() {
  // The exchange clears the slot, so a failure is handed out once and a later one can be kept.
  return std::exchange(failure_, nullptr);
}

void TclInterp::keep_failure(std::exception_ptr failure) {
  // The first failure wins, as later ones may merely follow from it.
  if (!failure_) failure_ = std::move(failure);
}

void TclInterp::loop() {
  while (alive()) Tcl_DoOneEvent(TCL_ALL_EVENTS);
}

void TclInterp::drain_events() {
  // A timer that is not yet due does not hold this up; the loop ends as soon as nothing is ready.
  while (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT)) {
  }
}

bool TclInterp::alive() const {
  // This counts Tk's main windows as a whole, not just the one of this interpreter.
  return Tk_GetNumMainWindows() > 0;
}

}  // namespace pallion::launcher::classic
