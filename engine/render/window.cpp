#include "engine/render/window.h"

#include <SDL.h>

#include "engine/debug.h"
#include "engine/input.h"

namespace engine {

std::unique_ptr<WindowRenderer> WindowRenderer::Create(int width, int height, const std::string& title) {
  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    Debug::LogError(std::string("Renderer: no display (") + SDL_GetError() + ")");
    return nullptr;
  }
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
  std::unique_ptr<WindowRenderer> w(new WindowRenderer());
  w->window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!w->window_) {
    Debug::LogError(std::string("Renderer: cannot open a window (") + SDL_GetError() + ")");
    return nullptr;
  }
  SDL_Renderer* r = SDL_CreateRenderer(w->window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!r) r = SDL_CreateRenderer(w->window_, -1, SDL_RENDERER_SOFTWARE);
  if (!r) {
    Debug::LogError(std::string("Renderer: cannot draw in the window (") + SDL_GetError() + ")");
    return nullptr;
  }
  w->Attach(r, width, height);
  w->SyncSize();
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
  width_ = w;
  height_ = h;
  Screen::SetSize(w, h);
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
bool KeyOf(SDL_Keycode k, Key& out) {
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
    default:
      return false;
  }
}
}  // namespace

void WindowRenderer::PumpEvents() {
  int ww = 1, wh = 1;
  SDL_GetWindowSize(window_, &ww, &wh);
  const float sx = ww > 0 ? static_cast<float>(width_) / static_cast<float>(ww) : 1.f;
  const float sy = wh > 0 ? static_cast<float>(height_) / static_cast<float>(wh) : 1.f;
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
        e.position = {static_cast<float>(ev.button.x) * sx, static_cast<float>(ev.button.y) * sy};
        Input::Queue(e);
        break;
      case SDL_MOUSEMOTION:
        if (ev.motion.which == SDL_TOUCH_MOUSEID) break;
        e.type = InputEvent::Type::PointerMove;
        e.position = {static_cast<float>(ev.motion.x) * sx, static_cast<float>(ev.motion.y) * sy};
        Input::Queue(e);
        break;
      case SDL_MOUSEWHEEL: {
        if (ev.wheel.which == SDL_TOUCH_MOUSEID) break;
        int mx = 0, my = 0;
        SDL_GetMouseState(&mx, &my);
        e.type = InputEvent::Type::Scroll;
        e.position = {static_cast<float>(mx) * sx, static_cast<float>(my) * sy};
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
        e.position = {ev.tfinger.x * static_cast<float>(width_), ev.tfinger.y * static_cast<float>(height_)};
        Input::Queue(e);
        break;
      }
      case SDL_KEYDOWN: {
        Key k;
        if (KeyOf(ev.key.keysym.sym, k)) {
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
