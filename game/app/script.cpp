/*
 * Parses a text script into a list of commands and plays that list against the running game, a
 * frame at a time. ParseScript checks the whole text first, so a typo on the last line stops the
 * script before its first command runs. BeforeFrame then settles a pending wait and runs commands
 * until one needs a frame, handing one-shot actions to Execute and conditions to ConditionHolds.
 * Both report what they found in words, which end up in failure_ behind the script's line number.
 * Script time, real time and frame counts are separate kinds of wait, with at most one pending at
 * once.
 */
#include "game/app/script.h"

#include <csignal>
#include <filesystem>
#include <sstream>
#include <thread>

#include "engine/application.h"
#include "engine/game_object.h"
#include "engine/input.h"
#include "engine/render/window_geometry.h"
#include "engine/time.h"
#include "engine/ui/event_system.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/world.h"
#include "platform/http.h"
#include "platform/number_text.h"
#include "platform/preferences.h"

namespace app {

namespace {
// Stripping "\r" lets scripts with Windows line endings parse, since getline leaves it on the
// line. A blank string returns early because npos is no valid start for substr.
std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return {};
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

// "\n" in a script's text stands for a line break.
std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // Just this pair is translated. A backslash before another character, or at the very end, is
    // kept as it is.
    if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'n') {
      out += '\n';
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Zero is accepted, and `out` keeps its old value on failure.
bool ParseSeconds(const std::string& text, double& out) {
  const auto seconds = platform::ParseNumber<double>(text);
  if (!seconds || *seconds < 0) return false;
  out = *seconds;
  return true;
}

// Stream formatting drops trailing zeros, so a limit of 2 reads "2" in a message where
// std::to_string would give "2.000000".
std::string FormatSeconds(double seconds) {
  std::ostringstream out;
  out << seconds;
  return out.str();
}

// One UTF-8 encoded character, not a space.
bool IsOneLetter(const std::string& s) {
  // The cast matters where char is signed: the lead byte of a multi-byte character would be
  // negative there and count as below a space. Control characters are refused along with the
  // space.
  if (s.empty() || static_cast<unsigned char>(s[0]) <= ' ') return false;
  const auto lead = static_cast<unsigned char>(s[0]);
  // The lead byte tells how long the character has to be: 0xC3 starts a two-byte one, so a second
  // byte must follow and nothing after it. A stray continuation byte (0x80 to 0xBF) gives 0, which
  // no non-empty string matches.
  const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length != s.size()) return false;
  for (size_t i = 1; i < s.size(); ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return false;
  return true;
}

// Quotes make an empty text or outer blanks visible in a failure message, and turning line breaks
// back into "\n" keeps the message on one line.
std::string Show(const std::string& s) {
  std::string out = "\"";
  for (char c : s) out += c == '\n' ? std::string("\\n") : std::string(1, c);
  return out + "\"";
}
}  // namespace

// Brings a stored string, integer or double to text so that a script can compare it with what it
// wrote. A missing key gives nullopt, distinct from a stored empty string. Doubles use default
// stream formatting with six significant digits, so 0.123456789 reads "0.123457", and a script has
// to spell it that way.
std::optional<std::string> PrefText(const std::string& key) {
  auto value = platform::PlayerPrefs::Store().Get(key);
  if (!value) return std::nullopt;
  if (auto* text = std::get_if<std::string>(&*value)) return *text;
  if (auto* number = std::get_if<long long>(&*value)) return std::to_string(*number);
  std::ostringstream out;
  out << std::get<double>(*value);
  return out.str();
}

// Returns nullopt with `error` set at the first bad line. A script of blank lines and comments is
// valid and gives an empty list.
std::optional<std::vector<ScriptCommand>> ParseScript(const std::string& text, std::string& error) {
  std::vector<ScriptCommand> out;
  std::istringstream in(text);
  std::string raw;
  int lineNo = 0;
  while (std::getline(in, raw)) {
    ++lineNo;
    std::string line = Trim(raw);
    // The # counts only as the first non-blank character; later in a line it is part of the
    // arguments.
    if (line.empty() || line[0] == '#') continue;
    // Without a space this is npos, and substr(0, npos) then yields the whole line as the verb.
    size_t space = line.find(' ');
    std::string verb = line.substr(0, space);
    std::string rest = space == std::string::npos ? std::string() : Trim(line.substr(space + 1));
    ScriptCommand c;
    c.line = lineNo;
    // Returns std::nullopt, which converts to this function's result, so an error can be reported
    // and returned in one statement.
    auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(lineNo) + ": " + why;
      return std::nullopt;
    };
    if (verb == "wait") {
      c.kind = ScriptCommand::Kind::Wait;
      if (!ParseSeconds(rest, c.seconds)) return fail("wait needs seconds, got '" + rest + "'");
    } else if (verb == "wait-real") {
      c.kind = ScriptCommand::Kind::WaitReal;
      if (!ParseSeconds(rest, c.seconds)) return fail("wait-real needs seconds, got '" + rest + "'");
    } else if (verb == "wait-until") {
      // wait-until active|inactive|interactable|not-interactable PATH SECONDS,
      // text PATH TEXT SECONDS, pref KEY VALUE SECONDS, pref-changed KEY SECONDS,
      // file FILE SECONDS
      c.kind = ScriptCommand::Kind::WaitUntil;
      // The first space ends the condition's name and the last one starts the seconds, which
      // leaves spaces in between free for the text. In "text A/B Hello there 5" they sit at 4 and
      // 20, so the middle part is "A/B Hello there" and the limit 5.
      const size_t kindEnd = rest.find(' ');
      const std::string what = rest.substr(0, kindEnd);
      const size_t last = rest.rfind(' ');
      // Has no path, so its single space must be both the first and the last one. The word itself
      // goes into path because the timeout message prints path as the thing waited for.
      if (what == "network-idle") {
        c.condition = ScriptCommand::Condition::NetworkIdle;
        c.path = what;
        if (kindEnd == std::string::npos || last != kindEnd || !ParseSeconds(rest.substr(last + 1), c.seconds))
          return fail("wait-until network-idle needs seconds");
        // Stored here because `continue` skips the push_back at the end of the loop.
        out.push_back(std::move(c));
        continue;
      }
      // Equal positions mean one space only, as in "active 5", where the object is missing.
      if (kindEnd == std::string::npos || last == kindEnd || !ParseSeconds(rest.substr(last + 1), c.seconds))
        return fail(
            "wait-until needs active|inactive|interactable|not-interactable PATH, text PATH TEXT, pref KEY VALUE, "
            "pref-changed KEY, file FILE or network-idle, then seconds");
      std::string middle = Trim(rest.substr(kindEnd + 1, last - kindEnd - 1));
      if (what == "active" || what == "inactive" || what == "interactable" || what == "not-interactable" ||
          what == "pref-changed" || what == "file") {
        if (middle.empty() || middle.find(' ') != std::string::npos)
          return fail("wait-until " + what + " needs one object path, key or file");
        c.condition = what == "active"         ? ScriptCommand::Condition::Active
                      : what == "inactive"     ? ScriptCommand::Condition::Inactive
                      : what == "interactable" ? ScriptCommand::Condition::Interactable
                      : what == "pref-changed" ? ScriptCommand::Condition::PrefChanged
                      : what == "file"         ? ScriptCommand::Condition::File
                                               : ScriptCommand::Condition::NotInteractable;
        c.path = middle;
      } else if (what == "text" || what == "pref") {
        // The path ends at the first space and the text may hold more of them. With no text at
        // all, "text A/B 5" waits for an empty label.
        const size_t sp = middle.find(' ');
        if (middle.empty()) return fail("wait-until " + what + " needs a path or key and a text");
        c.condition = what == "text" ? ScriptCommand::Condition::Text : ScriptCommand::Condition::Pref;
        c.path = middle.substr(0, sp);
        c.text = sp == std::string::npos ? std::string() : Unescape(middle.substr(sp + 1));
      } else {
        return fail(
            "wait-until knows active, inactive, interactable, not-interactable, text, pref, pref-changed and file, got "
            "'" +
            what + "'");
      }
    } else if (verb == "window-size") {
      // window-size WIDTHxHEIGHT: the window resized, as a player drags it.
      c.kind = ScriptCommand::Kind::WindowSize;
      if (!engine::ParseWindowSize(rest, c.width, c.height))
        return fail("window-size needs WIDTHxHEIGHT (64 to 8192), got '" + rest + "'");
    } else if (verb == "frames") {
      c.kind = ScriptCommand::Kind::Frames;
      const auto frames = platform::ParseNumber<long>(rest);
      if (!frames || *frames < 0) return fail("frames needs a whole number, got '" + rest + "'");
      c.frames = *frames;
    } else if (verb == "tap" || verb == "expect-active" || verb == "expect-inactive") {
      // A space would mean a second argument, so object names containing spaces cannot be
      // addressed here.
      if (rest.empty() || rest.find(' ') != std::string::npos) return fail(verb + " needs one object path");
      c.kind = verb == "tap"             ? ScriptCommand::Kind::Tap
               : verb == "expect-active" ? ScriptCommand::Kind::ExpectActive
                                         : ScriptCommand::Kind::ExpectInactive;
      c.path = rest;
    } else if (verb == "tap-text") {
      // tap-text PARENT TEXT: the first interactable button below PARENT
      // whose label reads TEXT.
      const size_t sp = rest.find(' ');
      if (sp == std::string::npos) return fail("tap-text needs an object path and a text");
      c.kind = ScriptCommand::Kind::TapText;
      c.path = rest.substr(0, sp);
      c.text = Unescape(Trim(rest.substr(sp + 1)));
    } else if (verb == "key") {
      // A named key, or key LETTER: one letter typed as the window's text
      // input delivers it.
      static const std::pair<const char*, engine::Key> kKeys[] = {{"back", engine::Key::Back},
                                                                  {"enter", engine::Key::Enter},
                                                                  {"backspace", engine::Key::Backspace},
                                                                  {"f11", engine::Key::Fullscreen},
                                                                  {"alt+enter", engine::Key::Fullscreen},
                                                                  {"ctrl+h", engine::Key::CtrlH}};
      c.kind = ScriptCommand::Kind::Key;
      bool named = false;
      // Names are compared whole, and f11 and alt+enter lead to the same key.
      for (const auto& [name, key] : kKeys)
        if (rest == name) {
          c.key = key;
          named = true;
        }
      if (!named) {
        if (!IsOneLetter(rest))
          return fail("key needs back, enter, backspace, f11, alt+enter, ctrl+h or one letter, got '" + rest + "'");
        // A letter becomes a Type command, so "key a" and "type a" queue the same text event
        // rather than a key press.
        c.kind = ScriptCommand::Kind::Type;
        c.text = rest;
      }
    } else if (verb == "type") {
      c.kind = ScriptCommand::Kind::Type;
      c.text = Unescape(rest);
    } else if (verb == "screenshot") {
      if (rest.empty()) return fail("screenshot needs a file");
      c.kind = ScriptCommand::Kind::Screenshot;
      c.path = rest;
    } else if (verb == "expect-text") {
      size_t sp = rest.find(' ');
      if (rest.empty()) return fail("expect-text needs an object path and a text");
      c.kind = ScriptCommand::Kind::ExpectText;
      c.path = rest.substr(0, sp);
      // A path on its own is valid and expects an empty label.
      c.text = sp == std::string::npos ? std::string() : Unescape(rest.substr(sp + 1));
    } else if (verb == "focus") {
      if (rest != "lost" && rest != "gained") return fail("focus needs 'lost' or 'gained', got '" + rest + "'");
      c.kind = ScriptCommand::Kind::Focus;
      c.focus = rest == "gained";
    } else if (verb == "quit") {
      c.kind = ScriptCommand::Kind::Quit;
    } else if (verb == "kill") {
      c.kind = ScriptCommand::Kind::Kill;
    } else {
      return fail("unknown command '" + verb + "'");
    }
    out.push_back(std::move(c));
  }
  return out;
}

ScriptRunner::ScriptRunner(std::vector<ScriptCommand> commands, Hooks hooks)
    : commands_(std::move(commands)), hooks_(std::move(hooks)) {}

// Continue asks the caller to run one frame and call again. Pending waits come first, and each
// kind returns as soon as it is set, so no later command starts before it is over. Commands that
// need no frame run back to back within one call.
ScriptRunner::Status ScriptRunner::BeforeFrame() {
  if (framesLeft_ > 0) {
    --framesLeft_;
    return Status::Continue;
  }
  if (waitUntil_ >= 0) {
    // The tolerance absorbs rounding in summed frame times: ten steps of 0.1 add up to
    // 0.9999999999999999 as doubles, and a one-second wait would otherwise last an eleventh frame.
    if (engine::Time::time() + 1e-9 < waitUntil_) return Status::Continue;
    // Negative means no wait is pending; zero is a valid time to wait for.
    waitUntil_ = -1;
  }
  if (realWaitEnd_) {
    // Frames go on during a real-time wait, and the short sleep keeps them from spinning a
    // processor core. The steady clock is not moved by changes to the system time.
    if (std::chrono::steady_clock::now() < *realWaitEnd_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return Status::Continue;
    }
    realWaitEnd_.reset();
  }
  if (waitingFor_) {
    std::string found;
    // Tested before the deadline, so a condition that has come true by this frame counts even if
    // the frame itself ran past the limit.
    if (!ConditionHolds(*waitingFor_, found)) {
      if (std::chrono::steady_clock::now() < waitDeadline_) {
        // Frames need not race while the network is what we wait for.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return Status::Continue;
      }
      failure_ = "line " + std::to_string(waitingFor_->line) + ": wait-until " + waitingFor_->path +
                 ": not met within " + FormatSeconds(waitingFor_->seconds) + " s, found " + found;
      return Status::Failed;
    }
    waitingFor_ = nullptr;
  }
  while (next_ < commands_.size()) {
    // next_ moves on before the command runs, so the call after a wait resumes with the following
    // command. waitingFor_ may keep the address of this element, which is why commands_ must not
    // be resized or reordered while a wait is pending.
    const ScriptCommand& c = commands_[next_++];
    switch (c.kind) {
      case ScriptCommand::Kind::Wait:
        // Even "wait 0" gives up one frame, because the wait is first checked on the next call.
        waitUntil_ = engine::Time::time() + c.seconds;
        return Status::Continue;
      case ScriptCommand::Kind::WaitReal:
        realWaitEnd_ =
            std::chrono::steady_clock::now() +
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(c.seconds));
        return Status::Continue;
      case ScriptCommand::Kind::WaitUntil: {
        // The value to differ from is taken when the command starts. A change made by an earlier
        // command that has already reached the store does not count.
        if (c.condition == ScriptCommand::Condition::PrefChanged) prefBefore_ = PrefText(c.path);
        std::string found;
        // A condition that already holds costs no frame, and the next command runs at once.
        if (ConditionHolds(c, found)) break;
        waitingFor_ = &c;
        waitDeadline_ =
            std::chrono::steady_clock::now() +
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(c.seconds));
        return Status::Continue;
      }
      case ScriptCommand::Kind::Frames:
        if (c.frames == 0) break;
        // Returning Continue already grants one frame, so N - 1 remain. "frames 3" stores 2, the
        // next two calls count it down to 0, and the call after those goes on with the script.
        framesLeft_ = c.frames - 1;
        return Status::Continue;
      case ScriptCommand::Kind::Quit:
        return Status::Quit;
      case ScriptCommand::Kind::Kill:
        // Between two frames, with nothing saved on the way out: what a
        // killed game leaves behind at exactly this point.
        std::raise(SIGKILL);
        // SIGKILL cannot be caught or ignored, so this is reached only if raising it failed.
        return Status::Failed;
      default:
        // Checks, screenshots, focus changes and window resizing go straight on to the next
        // command, so several expect lines in a row look at the same state between two frames.
        if (!Execute(c)) return Status::Failed;
        // A tap, key or typed text is handled in the coming frame.
        if (c.kind == ScriptCommand::Kind::Tap || c.kind == ScriptCommand::Kind::TapText ||
            c.kind == ScriptCommand::Kind::Key || c.kind == ScriptCommand::Kind::Type)
          return Status::Continue;
    }
  }
  return Status::Finished;
}

// Searches depth first, parents before children and siblings in order, and `root` itself may be
// the match. An inactive object ends the search of its whole branch. Returns nullptr if nothing
// fits.
engine::Button* ButtonLabelled(engine::GameObject* root, const std::string& text) {
  if (!root->activeInHierarchy()) return nullptr;
  if (auto* button = root->GetComponent<engine::Button>(); button && button->IsInteractable()) {
    // The label may sit anywhere below the button but has to be active itself. A button whose
    // labels do not match is still searched for buttons inside it.
    for (auto* label : root->GetComponentsInChildren<engine::Text>())
      if (label->gameObject()->activeInHierarchy() && label->text == text) return button;
  }
  for (const auto& child : root->children())
    if (auto* found = ButtonLabelled(child.get(), text)) return found;
  return nullptr;
}

// `found` is set on every path, including success, since the caller needs it for the message once
// the time is up.
bool ScriptRunner::ConditionHolds(const ScriptCommand& c, std::string& found) const {
  if (c.condition == ScriptCommand::Condition::NetworkIdle) {
    const size_t active = platform::HttpClient::Shared().ActiveCount();
    found = std::to_string(active) + " transfers in flight";
    return active == 0;
  }
  if (c.condition == ScriptCommand::Condition::Pref) {
    auto value = PrefText(c.path);
    found = value ? Show(*value) : "no such key";
    // A missing key does not match, even when the expected text is empty.
    return value && *value == c.text;
  }
  if (c.condition == ScriptCommand::Condition::File) {
    // The error_code overload does not throw; a path that cannot be examined counts as no file.
    std::error_code ec;
    const bool exists = std::filesystem::exists(c.path, ec);
    found = exists ? "the file" : "no such file";
    return exists;
  }
  if (c.condition == ScriptCommand::Condition::PrefChanged) {
    auto value = PrefText(c.path);
    found = value ? Show(*value) + ", as before" : "no such key, as before";
    // Compares optionals, so a key that appears or disappears counts as changed too.
    return value != prefBefore_;
  }
  engine::GameObject* target = engine::FindByPath(c.path);
  // A missing object meets none of the remaining conditions, "inactive" included. expect-inactive
  // differs, as it accepts a missing object.
  if (!target) {
    found = "no such object";
    return false;
  }
  const bool active = target->activeInHierarchy();
  switch (c.condition) {
    case ScriptCommand::Condition::Active:
    case ScriptCommand::Condition::Inactive:
      found = active ? "active" : "inactive";
      // One comparison serves both conditions: it is true when the state seen equals the state
      // asked for.
      return active == (c.condition == ScriptCommand::Condition::Active);
    case ScriptCommand::Condition::Interactable:
    case ScriptCommand::Condition::NotInteractable: {
      auto* control = target->GetComponent<engine::Selectable>();
      if (!control) {
        found = "an object without a control";
        return false;
      }
      found = control->interactable ? "interactable" : "not interactable";
      // Reads the control's own flag, whereas tap-text asks IsInteractable().
      return control->interactable == (c.condition == ScriptCommand::Condition::Interactable);
    }
    // Text is the one condition left at this point. An object without a label does not match even
    // an empty text.
    default: {
      auto* label = target->GetComponent<engine::Text>();
      found = label ? Show(label->text) : "an object without a text label";
      return label && label->text == c.text;
    }
  }
}

// Runs a command that finishes within the call. On false, failure_ holds the reason, starting with
// the script line.
bool ScriptRunner::Execute(const ScriptCommand& c) {
  const std::string where = "line " + std::to_string(c.line) + ": ";
  // Looked up anew for each command, so no object pointer is held from one frame to the next. For
  // a screenshot the path is a file name, and the result goes unused.
  engine::GameObject* target = c.path.empty() ? nullptr : engine::FindByPath(c.path);
  switch (c.kind) {
    case ScriptCommand::Kind::Tap:
      if (!target || !target->activeInHierarchy()) {
        failure_ =
            where + "tap " + c.path + ": expected an active object, found " + (target ? "an inactive one" : "none");
        return false;
      }
      engine::ui::Tap(target);
      return true;
    case ScriptCommand::Kind::Focus:
      engine::Application::Get().SetFocus(c.focus);
      return true;
    case ScriptCommand::Kind::TapText: {
      // Passes over buttons that are inactive or not interactable, so it fails where a player
      // would find nothing to press. A plain tap tests only that its target is active.
      engine::Button* button = target ? ButtonLabelled(target, c.text) : nullptr;
      if (!button) {
        failure_ = where + "tap-text " + c.path + " " + Show(c.text) + ": no active button with that label" +
                   (target ? "" : " (no such object)");
        return false;
      }
      engine::ui::Tap(button->gameObject());
      return true;
    }
    case ScriptCommand::Kind::Key: {
      engine::InputEvent e;
      e.type = engine::InputEvent::Type::KeyDown;
      e.key = c.key;
      // Only queued here, which is why BeforeFrame gives up a frame after a key or typed text,
      // before a following check can look at the effect.
      engine::Input::Queue(e);
      return true;
    }
    case ScriptCommand::Kind::Type: {
      engine::InputEvent e;
      e.type = engine::InputEvent::Type::Text;
      e.text = c.text;
      engine::Input::Queue(e);
      return true;
    }
    case ScriptCommand::Kind::WindowSize:
      // An unset hook counts as a failure, so a script cannot pass by having its resize silently
      // ignored. Screenshots are treated alike.
      if (!hooks_.resizeWindow || !hooks_.resizeWindow(c.width, c.height)) {
        failure_ = where + "window-size: the window cannot be resized";
        return false;
      }
      return true;
    case ScriptCommand::Kind::Screenshot:
      if (!hooks_.saveScreenshot || !hooks_.saveScreenshot(c.path)) {
        failure_ = where + "screenshot " + c.path + ": could not write the picture";
        return false;
      }
      return true;
    case ScriptCommand::Kind::ExpectActive:
    case ScriptCommand::Kind::ExpectInactive: {
      bool wantActive = c.kind == ScriptCommand::Kind::ExpectActive;
      // A missing object counts as not active, so expect-inactive passes for one that does not
      // exist.
      bool active = target && target->activeInHierarchy();
      if (active != wantActive) {
        failure_ = where + c.path + ": expected " + (wantActive ? "active" : "inactive") + ", found " +
                   (target ? (active ? "active" : "inactive") : "no such object");
        return false;
      }
      return true;
    }
    case ScriptCommand::Kind::ExpectText: {
      auto* label = target ? target->GetComponent<engine::Text>() : nullptr;
      // A missing label fails even when the expected text is empty, with a message of its own to
      // tell it from a wrong text.
      if (!label) {
        failure_ = where + c.path + ": expected text " + Show(c.text) + ", found " +
                   (target ? "an object without a text label" : "no such object");
        return false;
      }
      if (label->text != c.text) {
        failure_ = where + c.path + ": expected text " + Show(c.text) + ", found " + Show(label->text);
        return false;
      }
      return true;
    }
    // Waits, frame counts, quit and kill are dealt with in BeforeFrame and do not get here from
    // it.
    default:
      return true;
  }
}

}  // namespace app
