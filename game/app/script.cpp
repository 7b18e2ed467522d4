#include "game/app/script.h"

#include <charconv>
#include <cmath>
#include <sstream>

#include "engine/game_object.h"
#include "engine/input.h"
#include "engine/time.h"
#include "engine/ui/event_system.h"
#include "engine/ui/text.h"
#include "engine/world.h"

namespace app {

namespace {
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
    if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'n') {
      out += '\n';
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string Show(const std::string& s) {
  std::string out = "\"";
  for (char c : s) out += c == '\n' ? std::string("\\n") : std::string(1, c);
  return out + "\"";
}
}  // namespace

std::optional<std::vector<ScriptCommand>> ParseScript(const std::string& text, std::string& error) {
  std::vector<ScriptCommand> out;
  std::istringstream in(text);
  std::string raw;
  int lineNo = 0;
  while (std::getline(in, raw)) {
    ++lineNo;
    std::string line = Trim(raw);
    if (line.empty() || line[0] == '#') continue;
    size_t space = line.find(' ');
    std::string verb = line.substr(0, space);
    std::string rest = space == std::string::npos ? std::string() : Trim(line.substr(space + 1));
    ScriptCommand c;
    c.line = lineNo;
    auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(lineNo) + ": " + why;
      return std::nullopt;
    };
    if (verb == "wait") {
      c.kind = ScriptCommand::Kind::Wait;
      auto [p, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), c.seconds);
      if (rest.empty() || ec != std::errc() || p != rest.data() + rest.size() || !std::isfinite(c.seconds) ||
          c.seconds < 0)
        return fail("wait needs seconds, got '" + rest + "'");
    } else if (verb == "frames") {
      c.kind = ScriptCommand::Kind::Frames;
      auto [p, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), c.frames);
      if (rest.empty() || ec != std::errc() || p != rest.data() + rest.size() || c.frames < 0)
        return fail("frames needs a whole number, got '" + rest + "'");
    } else if (verb == "tap" || verb == "expect-active" || verb == "expect-inactive") {
      if (rest.empty() || rest.find(' ') != std::string::npos) return fail(verb + " needs one object path");
      c.kind = verb == "tap"             ? ScriptCommand::Kind::Tap
               : verb == "expect-active" ? ScriptCommand::Kind::ExpectActive
                                         : ScriptCommand::Kind::ExpectInactive;
      c.path = rest;
    } else if (verb == "key") {
      if (rest != "back") return fail("key knows only 'back', got '" + rest + "'");
      c.kind = ScriptCommand::Kind::KeyBack;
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
      c.text = sp == std::string::npos ? std::string() : Unescape(rest.substr(sp + 1));
    } else if (verb == "quit") {
      c.kind = ScriptCommand::Kind::Quit;
    } else {
      return fail("unknown command '" + verb + "'");
    }
    out.push_back(std::move(c));
  }
  return out;
}

ScriptRunner::ScriptRunner(std::vector<ScriptCommand> commands, Hooks hooks)
    : commands_(std::move(commands)), hooks_(std::move(hooks)) {}

ScriptRunner::Status ScriptRunner::BeforeFrame() {
  if (framesLeft_ > 0) {
    --framesLeft_;
    return Status::Continue;
  }
  if (waitUntil_ >= 0) {
    if (engine::Time::time() + 1e-9 < waitUntil_) return Status::Continue;
    waitUntil_ = -1;
  }
  while (next_ < commands_.size()) {
    const ScriptCommand& c = commands_[next_++];
    switch (c.kind) {
      case ScriptCommand::Kind::Wait:
        waitUntil_ = engine::Time::time() + c.seconds;
        return Status::Continue;
      case ScriptCommand::Kind::Frames:
        if (c.frames == 0) break;
        framesLeft_ = c.frames - 1;
        return Status::Continue;
      case ScriptCommand::Kind::Quit:
        return Status::Quit;
      default:
        if (!Execute(c)) return Status::Failed;
        // A tap, key or typed text is handled in the coming frame.
        if (c.kind == ScriptCommand::Kind::Tap || c.kind == ScriptCommand::Kind::KeyBack ||
            c.kind == ScriptCommand::Kind::Type)
          return Status::Continue;
    }
  }
  return Status::Finished;
}

bool ScriptRunner::Execute(const ScriptCommand& c) {
  const std::string where = "line " + std::to_string(c.line) + ": ";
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
    case ScriptCommand::Kind::KeyBack: {
      engine::InputEvent e;
      e.type = engine::InputEvent::Type::KeyDown;
      e.key = engine::Key::Back;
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
    case ScriptCommand::Kind::Screenshot:
      if (!hooks_.saveScreenshot || !hooks_.saveScreenshot(c.path)) {
        failure_ = where + "screenshot " + c.path + ": could not write the picture";
        return false;
      }
      return true;
    case ScriptCommand::Kind::ExpectActive:
    case ScriptCommand::Kind::ExpectInactive: {
      bool wantActive = c.kind == ScriptCommand::Kind::ExpectActive;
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
    default:
      return true;
  }
}

}  // namespace app
