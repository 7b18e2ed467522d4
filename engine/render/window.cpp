#include "engine/render/window.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/debug.h"
#include "engine/input.h"
#include "engine/render/desktop_scale.h"

namespace engine {

namespace {
// The usable area of every display, in desktop coordinates.
std::vector<Rect> UsableDisplayAreas() {
  std::vector<Rect> areas;
  const int count = SDL_GetNumVideoDisplays();
  for (int i = 0; i < count; ++i) {
    SDL_Rect r{};
    if (SDL_GetDisplayUsableBounds(i, &r) != 0 && SDL_GetDisplayBounds(i, &r) != 0) r = {0, 0, 0, 0};
    areas.push_back(
        {static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.w), static_cast<float>(r.h)});
  }
  return areas;
}

// How many pixels a window unit should take: where the window system counts
// in pixels (X11), a 200 % desktop asks for 192 dots per inch (its Xft.dpi,
// else the display's own density) and the window opens twice as large.
// Elsewhere the window system scales by itself and the drawable area grows.
float DensityScale(int display) {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::string(driver) != "x11") return 1;
  float dpi = DesktopDpi();
  if (dpi <= 0 && SDL_GetDisplayDPI(display, &dpi, nullptr, nullptr) != 0) return 1;
  if (dpi < 120) return 1;
  return std::min(4.f, std::round(dpi / 96.f * 4) / 4);
}
}  // namespace

std::unique_ptr<WindowRenderer> WindowRenderer::Create(std::optional<WindowGeometry> remembered, int width, int height,
                                                       const std::string& title) {
  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    Debug::LogError(std::string("Renderer: no display (") + SDL_GetError() + ")");
    return nullptr;
  }
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
  WindowGeometry wanted;
  if (remembered) {
    wanted = *remembered;
  } else {
    const float k = DensityScale(0);
    wanted.width = static_cast<int>(std::lround(static_cast<float>(width) * k));
    wanted.height = static_cast<int>(std::lround(static_cast<float>(height) * k));
  }
  const WindowGeometry placed = PlaceWindow(wanted, remembered.has_value(), UsableDisplayAreas());
  std::unique_ptr<WindowRenderer> w(new WindowRenderer());
  w->window_ = SDL_CreateWindow(title.c_str(), placed.x, placed.y, placed.width, placed.height,
                                SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!w->window_) {
    Debug::LogError(std::string("Renderer: cannot open a window (") + SDL_GetError() + ")");
    return nullptr;
  }
  SDL_SetWindowMinimumSize(w->window_, kMinWindowSide, kMinWindowSide);
  SDL_Renderer* r = SDL_CreateRenderer(w->window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!r) r = SDL_CreateRenderer(w->window_, -1, SDL_RENDERER_SOFTWARE);
  if (!r) {
    Debug::LogError(std::string("Renderer: cannot draw in the window (") + SDL_GetError() + ")");
    return nullptr;
  }
  w->Attach(r, placed.width, placed.height);
  w->restored_ = placed;
  w->TrackRestoredGeometry();
  w->SyncSize();
  if (placed.fullscreen) w->SetFullscreen(true);
  SDL_StartTextInput();
  return w;
}

WindowRenderer::~WindowRenderer() {
  DropCaches();
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
}

void WindowRenderer::SyncSize() {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  if (w <= 0 || h <= 0) return;
  SetOutputSize(w, h);
}

void WindowRenderer::TrackRestoredGeometry() {
  // Full screen and maximized sizes are not the player's own choice of size.
  if (fullscreen_ || (SDL_GetWindowFlags(window_) & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED))) return;
  SDL_GetWindowPosition(window_, &restored_.x, &restored_.y);
  SDL_GetWindowSize(window_, &restored_.width, &restored_.height);
  // A new window is placed by its frame, the position read is the inside's:
  // kept as the frame's, so the window opens again exactly where it was.
  int top = 0, left = 0;
  if (SDL_GetWindowBordersSize(window_, &top, &left, nullptr, nullptr) == 0) {
    restored_.x -= left;
    restored_.y -= top;
  }
}

void WindowRenderer::SetFullscreen(bool on) {
  if (on == fullscreen_) return;
  if (on) TrackRestoredGeometry();
  if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
    Debug::LogWarning(std::string("Renderer: cannot switch full screen ") + (on ? "on" : "off") + " (" +
                      SDL_GetError() + ")");
    return;
  }
  fullscreen_ = on;  // SDL puts the window back where it was when it ends
  SyncSize();
}

bool WindowRenderer::Resize(int width, int height) {
  if (fullscreen_) return false;
  SDL_SetWindowSize(window_, width, height);
  return true;
}

WindowGeometry WindowRenderer::geometry() const {
  WindowGeometry g = restored_;
  g.display = std::max(0, SDL_GetWindowDisplayIndex(window_));
  g.fullscreen = fullscreen_;
  return g;
}

void WindowRenderer::Present() {
  SDL_RenderPresent(renderer_);
  PumpEvents();
}

SDL_Surface* WindowRenderer::Capture() {
  // The back buffer is undefined after a present: draw the frame again.
  DrawFrame();
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width_, height_, 32, SDL_PIXELFORMAT_RGBA32);
  if (!s) return nullptr;
  if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, s->pixels, s->pitch) != 0) {
    SDL_FreeSurface(s);
    return nullptr;
  }
  return s;
}

namespace {
bool KeyOf(const SDL_Keysym& key, Key& out) {
  // Letters come as text. Ctrl+H types none: it is a key of its own, found
  // by its place on the keyboard where the layout's letter is not Latin.
  if ((key.mod & KMOD_CTRL) && (key.sym == SDLK_h || (key.sym > 0x7F && key.scancode == SDL_SCANCODE_H))) {
    out = Key::CtrlH;
    return true;
  }
  const SDL_Keycode k = key.sym;
  if ((k == SDLK_RETURN || k == SDLK_KP_ENTER) && (key.mod & KMOD_ALT)) {
    out = Key::Fullscreen;  // Alt+Enter, as F11
    return true;
  }
  switch (k) {
    case SDLK_ESCAPE:
    case SDLK_AC_BACK:
      out = Key::Back;
      return true;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      out = Key::Enter;
      return true;
    case SDLK_BACKSPACE:
      out = Key::Backspace;
      return true;
    case SDLK_LEFT:
      out = Key::Left;
      return true;
    case SDLK_RIGHT:
      out = Key::Right;
      return true;
    case SDLK_HOME:
      out = Key::Home;
      return true;
    case SDLK_END:
      out = Key::End;
      return true;
    case SDLK_DELETE:
      out = Key::Delete;
      return true;
    case SDLK_F11:
      out = Key::Fullscreen;
      return true;
    default:
      return false;
  }
}
}  // namespace

void WindowRenderer::PumpEvents() {
  // Window units to the game's screen: to output pixels (HiDPI), then
  // relative to the viewport (letterbox).
  int ww = 1, wh = 1;
  SDL_GetWindowSize(window_, &ww, &wh);
  const float sx = ww > 0 ? static_cast<float>(width_) / static_cast<float>(ww) : 1.f;
  const float sy = wh > 0 ? static_cast<float>(height_) / static_cast<float>(wh) : 1.f;
  auto toScreen = [&](float x, float y) { return Vec2{x * sx - viewport_.x, y * sy - viewport_.y}; };
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) {
    InputEvent e;
    switch (ev.type) {
      case SDL_QUIT:
        e.type = InputEvent::Type::Quit;
        Input::Queue(e);
        break;
      case SDL_WINDOWEVENT:
        if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          SyncSize();
          TrackRestoredGeometry();
        } else if (ev.window.event == SDL_WINDOWEVENT_MOVED) {
          TrackRestoredGeometry();
        } else if (ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
          e.type = ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ? InputEvent::Type::FocusGained
                                                                   : InputEvent::Type::FocusLost;
          Input::Queue(e);
        }
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (ev.button.which == SDL_TOUCH_MOUSEID || ev.button.button != SDL_BUTTON_LEFT) break;
        e.type = ev.type == SDL_MOUSEBUTTONDOWN ? InputEvent::Type::PointerDown : InputEvent::Type::PointerUp;
        e.position = toScreen(static_cast<float>(ev.button.x), static_cast<float>(ev.button.y));
        Input::Queue(e);
        break;
      case SDL_MOUSEMOTION:
        if (ev.motion.which == SDL_TOUCH_MOUSEID) break;
        e.type = InputEvent::Type::PointerMove;
        e.position = toScreen(static_cast<float>(ev.motion.x), static_cast<float>(ev.motion.y));
        Input::Queue(e);
        break;
      case SDL_MOUSEWHEEL: {
        if (ev.wheel.which == SDL_TOUCH_MOUSEID) break;
        int mx = 0, my = 0;
        SDL_GetMouseState(&mx, &my);
        e.type = InputEvent::Type::Scroll;
        e.position = toScreen(static_cast<float>(mx), static_cast<float>(my));
        e.scroll = ev.wheel.preciseY;
        if (ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) e.scroll = -e.scroll;
        Input::Queue(e);
        break;
      }
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        // One finger at a time: the first that touches, until it lifts.
        if (ev.type == SDL_FINGERDOWN) {
          if (finger_ >= 0) break;
          finger_ = ev.tfinger.fingerId;
        } else if (ev.tfinger.fingerId != finger_) {
          break;
        }
        e.type = ev.type == SDL_FINGERDOWN ? InputEvent::Type::PointerDown
                 : ev.type == SDL_FINGERUP ? InputEvent::Type::PointerUp
                                           : InputEvent::Type::PointerMove;
        if (ev.type == SDL_FINGERUP) finger_ = -1;
        e.position = {ev.tfinger.x * static_cast<float>(width_) - viewport_.x,
                      ev.tfinger.y * static_cast<float>(height_) - viewport_.y};
        Input::Queue(e);
        break;
      }
      case SDL_KEYDOWN: {
        Key k;
        // A held key repeats only where it edits text.
        if (KeyOf(ev.key.keysym, k) &&
            !(ev.key.repeat && k != Key::Backspace && k != Key::Delete && k != Key::Left && k != Key::Right)) {
          e.type = InputEvent::Type::KeyDown;
          e.key = k;
          Input::Queue(e);
        }
        break;
      }
      case SDL_TEXTINPUT:
        e.type = InputEvent::Type::Text;
        e.text = ev.text.text;
        Input::Queue(e);
        break;
      default:
        break;
    }
  }
}

}  // namespace engine
