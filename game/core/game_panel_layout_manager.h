#pragma once
// Adapts the game panel to tall or short screens, switches photo touches
// and the letter rows' arrangement, and raises GamePanelHidden when the
// game panel goes away.
#include "engine/event.h"
#include "engine/game_object.h"
#include "engine/math.h"
#include "game/core/mono_singleton.h"
#include "game/core/screen_shape.h"

namespace game {

class GamePanelLayoutManager : public MonoSingleton<GamePanelLayoutManager> {
 public:
  static constexpr double NARROW_RATIO = 1.7777778;  // 16:9

  engine::Handle<engine::GameObject> BlockingImage;
  engine::Handle<engine::GameObject> Row1;
  engine::Handle<engine::GameObject> Row2;
  engine::Handle<engine::GameObject> _answerGroup;
  engine::Handle<engine::GameObject> _questionGroup;
  // The panel's top bar: it stays at the screen's top edge when the rest
  // of the panel keeps to a 16:9 shape.
  engine::Handle<engine::GameObject> TopBar;

  static inline engine::Event<> GamePanelHidden;

  // Taller than 16:9 in portrait: 1 / (width / height) > 1.7777778.
  static bool IsNarrow();
  static bool IsNarrowAspect(float aspect);
  // The height (in the panel's units) a panel of that size leaves above
  // and below its content, so that the content keeps together as on a
  // 16:9 screen: 0 up to 16:9.
  static float TallMargin(engine::Vec2 panelSize);

  void EnableTouchPhotos(bool enabled);
  void EnablelayoutGroup(bool enabled);

  void Awake() override;
  void OnEnable() override;
  void Update() override;
  void OnDisable() override;

 private:
  // The answer offsets and the photo area's place for the screen's shape
  // now (again after the window took another shape).
  void ApplyScreenShape();
  void KeepContentTogether();
  ScreenShapeSeen _shapeSeen;
  // The photo area's anchored position on narrow screens (the scene's) and
  // on the others (70 lower).
  engine::Vec2 _questionGroupNarrow, _questionGroupWide;
};

}  // namespace game
