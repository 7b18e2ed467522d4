#include "game/app/web_page.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include <cstdio>
#include <string>

#include "engine/game_object.h"
#include "engine/input.h"
#include "engine/rect_transform.h"
#include "engine/render/renderer.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/world.h"
#include "game/app/script.h"

#include "engine/time.h"
#include "game/core/date_time.h"
#include "platform/reminder_delivery.h"

extern "C" {  // platform/web/pictora_library.js
int pictora_take_back_presses();
void pictora_frame_begin();
void pictora_frame_end();
}

namespace {
// How often the open page shows the reminders that fell due.
constexpr double kReminderCheckSeconds = 60;
}  // namespace
#endif

namespace app {

void StepPage() {
#ifdef __EMSCRIPTEN__
  pictora_frame_begin();
  for (int presses = pictora_take_back_presses(); presses > 0; --presses) {
    engine::InputEvent e;
    e.type = engine::InputEvent::Type::KeyDown;
    e.key = engine::Key::Back;
    engine::Input::Queue(e);
  }
  static double nextReminderCheck = 0;
  if (engine::Time::unscaledTime() >= nextReminderCheck) {
    nextReminderCheck = engine::Time::unscaledTime() + kReminderCheckSeconds;
    std::string message;
    const auto now = static_cast<long long>(game::TimeConverter::DateTimeToDouble(game::DateTime::Now()));
    static_cast<void>(platform::DeliverDueReminders({}, now, message));
  }
#endif
}

void EndPageFrame() {
#ifdef __EMSCRIPTEN__
  pictora_frame_end();
#endif
}

}  // namespace app

#ifdef __EMSCRIPTEN__
// What the page may ask of the game (a player's helper, or a test that taps
// through the game as a player would): where an object is on the screen,
// what a label reads, a preference's value. Answers are JSON texts, kept
// until the next question.
namespace {
std::string& Answer() {
  static std::string answer;
  return answer;
}

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}
}  // namespace

extern "C" {

// The object at `path` (with `text`: its first button labelled so): null,
// or {"active", "x", "y", "width", "height", "screenWidth", "screenHeight",
// "text"} with the rect in the drawing's pixels (y down).
EMSCRIPTEN_KEEPALIVE const char* pictora_page_find(const char* path, const char* text) {
  engine::GameObject* object = engine::FindByPath(path);
  if (object && text && *text) {
    engine::Button* button = app::ButtonLabelled(object, text);
    object = button ? button->gameObject() : nullptr;
  }
  if (!object) return (Answer() = "null").c_str();
  const engine::Rect r = object->rectTransform().ScreenRect();
  const engine::Renderer* renderer = engine::Renderer::Current();
  auto* label = object->GetComponent<engine::Text>();
  Answer() = "{\"active\":" + std::string(object->activeInHierarchy() ? "true" : "false") +
             ",\"x\":" + std::to_string(r.x) + ",\"y\":" + std::to_string(r.y) +
             ",\"width\":" + std::to_string(r.width) + ",\"height\":" + std::to_string(r.height) +
             ",\"screenWidth\":" + std::to_string(renderer ? renderer->width() : 0) +
             ",\"screenHeight\":" + std::to_string(renderer ? renderer->height() : 0) +
             ",\"text\":" + (label ? Quoted(label->text) : "null") + "}";
  return Answer().c_str();
}

// A preference's value as JSON text, or null.
EMSCRIPTEN_KEEPALIVE const char* pictora_page_pref(const char* key) {
  const auto value = app::PrefText(key);
  return (Answer() = value ? Quoted(*value) : "null").c_str();
}

}  // extern "C"
#endif
