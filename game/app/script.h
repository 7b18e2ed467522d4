#pragma once
// Line-based scripts that drive a run: waits, taps on objects by their path
// from the scene root, the back key, typed text, screenshots and checks.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct ScriptCommand {
  enum class Kind { Wait, Frames, Tap, KeyBack, Type, Screenshot, ExpectActive, ExpectInactive, ExpectText, Quit };
  Kind kind = Kind::Quit;
  double seconds = 0;
  long frames = 0;
  std::string path;  // object path, or file for Screenshot
  std::string text;  // for Type and ExpectText
  int line = 0;
};

// Parses a whole script; on a bad line returns nothing and sets `error`
// to "line N: ...".
std::optional<std::vector<ScriptCommand>> ParseScript(const std::string& text, std::string& error);

// Runs the commands between frames. The program calls BeforeFrame() before
// every frame; it performs the commands due now and tells whether to go on.
class ScriptRunner {
 public:
  struct Hooks {
    std::function<bool(const std::string& path)> saveScreenshot;  // the last drawn frame
  };
  ScriptRunner(std::vector<ScriptCommand> commands, Hooks hooks);

  enum class Status { Continue, Finished, Quit, Failed };
  Status BeforeFrame();
  const std::string& failure() const { return failure_; }

 private:
  bool Execute(const ScriptCommand& c);  // false on failure
  std::vector<ScriptCommand> commands_;
  Hooks hooks_;
  size_t next_ = 0;
  double waitUntil_ = -1;
  long framesLeft_ = 0;
  std::string failure_;
};

}  // namespace app
