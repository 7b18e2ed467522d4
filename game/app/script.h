#pragma once
// Line-based scripts that drive a run: waits, taps on objects by their path
// from the scene root, keys, typed text, the app's focus, the window's
// size, screenshots and checks.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/input.h"

namespace engine {
class Button;
class GameObject;
}  // namespace engine

namespace app {

// A preference's value as text, whichever type it holds.
std::optional<std::string> PrefText(const std::string& key);
// The first active, interactable button below `root` (depth first) whose
// own label, or a label of its children, reads `text`.
engine::Button* ButtonLabelled(engine::GameObject* root, const std::string& text);

struct ScriptCommand {
  enum class Kind {
    Wait,
    WaitReal,
    WaitUntil,
    Frames,
    Tap,
    TapText,
    Key,
    Type,
    Screenshot,
    ExpectActive,
    ExpectInactive,
    ExpectText,
    Focus,
    WindowSize,
    Quit,
    Kill  // the process ends at once, as a SIGKILL would end it
  };
  // What a wait-until waits for: an object active or inactive, a control
  // interactable or not, a label's text, a preference's value (read as
  // text), a preference changed from its value when the wait began, a file
  // that exists (one a test writes when it has done its part), or no HTTP
  // transfer in flight.
  enum class Condition { Active, Inactive, Interactable, NotInteractable, Text, Pref, PrefChanged, File, NetworkIdle };
  Kind kind = Kind::Quit;
  Condition condition = Condition::Active;
  double seconds = 0;  // Wait: game seconds; WaitReal, WaitUntil: real seconds
  long frames = 0;
  int width = 0, height = 0;            // for WindowSize
  bool focus = false;                   // for Focus: gained (true) or lost
  engine::Key key = engine::Key::Back;  // for Key
  std::string path;                     // object path, file for Screenshot and File, key for Pref(Changed)
  std::string text;                     // for Type, TapText, ExpectText and the Text and Pref conditions
  int line = 0;
};

// Parses a whole script; on a bad line returns nothing and sets `error`
// to "line N: ...".
[[nodiscard]] std::optional<std::vector<ScriptCommand>> ParseScript(const std::string& text, std::string& error);

// Runs the commands between frames. The program calls BeforeFrame() before
// every frame; it performs the commands due now and tells whether to go on.
class ScriptRunner {
 public:
  struct Hooks {
    std::function<bool(const std::string& path)> saveScreenshot;  // the last drawn frame
    std::function<bool(int width, int height)> resizeWindow;      // as a player drags it
  };
  ScriptRunner(std::vector<ScriptCommand> commands, Hooks hooks);

  enum class Status { Continue, Finished, Quit, Failed };
  Status BeforeFrame();
  const std::string& failure() const { return failure_; }

 private:
  bool Execute(const ScriptCommand& c);  // false on failure
  // Whether a wait-until's condition holds; `found` tells what was seen.
  bool ConditionHolds(const ScriptCommand& c, std::string& found) const;
  std::vector<ScriptCommand> commands_;
  Hooks hooks_;
  size_t next_ = 0;
  double waitUntil_ = -1;
  const ScriptCommand* waitingFor_ = nullptr;
  std::optional<std::string> prefBefore_;  // a PrefChanged wait's value when it began
  std::chrono::steady_clock::time_point waitDeadline_;
  std::optional<std::chrono::steady_clock::time_point> realWaitEnd_;
  long framesLeft_ = 0;
  std::string failure_;
};

}  // namespace app
