/*
 * Registers the splash and lobby builders by name and supplies two pieces for building scenes: a
 * root canvas with its scaler, and the splash picture. BuildSplashScene makes the canvas first,
 * hands it to BuildSplashPicture as the parent, then wires the returned logo and fill into its
 * controller.
 */
#include "game/scenes/scenes.h"

#include "engine/scene.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/text.h"
#include "game/scenes/scene_parts.h"
#include "game/scenes/ui_kit.h"

namespace game {

using engine::GameObject;

void RegisterScenes() {
  engine::SceneManager::Register(SPLASH_SCENE, BuildSplashScene);
  engine::SceneManager::Register(LOBBY_SCENE, BuildLobbyScene);
}

namespace scenes {

GameObject* MakeRootCanvas(const char* name, int sortingOrder) {
  GameObject* canvas = GameObject::Create(name);
  canvas->AddComponent<engine::Canvas>()->sortingOrder = sortingOrder;
  auto* scaler = canvas->AddComponent<engine::CanvasScaler>();
  scaler->referenceResolution = {kit::REFERENCE_WIDTH, kit::REFERENCE_HEIGHT};
  // Height alone sets the scale: against the 1920 reference, a 1536 x 2048 screen scales by about
  // 1.067 and leaves 1440 units of width, so the width in units is what varies between screens.
  scaler->matchWidthOrHeight = 1;
  return canvas;
}

SplashPicture BuildSplashPicture(GameObject* parent) {
  SplashPicture p;
  p.root = parent;
  GameObject* background = kit::Stretch(kit::Node(parent, "Background"));
  kit::Gradient(kit::Fill(background, kit::color::Violet), kit::color::Indigo, kit::color::Violet);
  // A soft glow behind the logo.
  GameObject* glow = kit::Place(kit::Node(background, "Glow"), {0.5f, 0.5f}, {0, 140}, {1300, 1300});
  auto* glowImage = kit::Fill(glow, {1, 1, 1, 0.06f}, 650);
  glowImage->raycastTarget = false;

  GameObject* logo = kit::Place(kit::Node(parent, "Logo"), {0.5f, 0.5f}, {0, 140}, {900, 316});
  p.logo = kit::Sprite(logo, "Sprites/UI/logo");

  GameObject* bar = kit::Place(kit::Node(parent, "ProgressBar"), {0.5f, 0.5f}, {0, -180}, {640, 36});
  kit::Fill(bar, {1, 1, 1, 0.18f}, 18)->raycastTarget = false;
  GameObject* fill = kit::Stretch(kit::Node(bar, "Fill"));
  p.fill = kit::Fill(fill, kit::color::Orange, 18);
  kit::Gradient(p.fill, engine::Color::Rgb(0xFFC46B), kit::color::Orange);
  // Filled makes fillAmount cut the bar from the left instead of resizing it. The amount is not
  // set here; BuildSplashScene starts it at 0.
  p.fill->type = engine::ImageType::Filled;
  p.fill->fillMethod = engine::FillMethod::Horizontal;
  p.fill->fillOrigin = engine::OriginHorizontal::Left;
  p.fill->raycastTarget = false;

  GameObject* loading = kit::Place(kit::Node(parent, "LoadingText"), {0.5f, 0.5f}, {0, -260}, {800, 70});
  kit::Label(loading, "loading", 40, false, {1, 1, 1, 0.8f});
  return p;
}

}  // namespace scenes
}  // namespace game
