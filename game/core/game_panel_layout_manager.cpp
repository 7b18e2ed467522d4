#include "game/core/game_panel_layout_manager.h"

#include <algorithm>

#include "engine/input.h"
#include "engine/ui/layout.h"
#include "game/core/safety_action.h"

namespace game {

namespace {
// Runs once at program start. The event is static, so its subscribers would otherwise remain after
// an application reset.
const bool kResetHook = [] {
  engine::Application::Get().onReset.Subscribe([] { GamePanelLayoutManager::GamePanelHidden.Clear(); });
  return true;
}();
}  // namespace

bool GamePanelLayoutManager::IsNarrowAspect(float aspect) {
  if (aspect <= 0) return false;
  // An aspect of 0.75 gives 1.33, not narrow; 0.5 gives 2, narrow.
  return 1.0f / aspect > NARROW_RATIO;
}

bool GamePanelLayoutManager::IsNarrow() { return IsNarrowAspect(engine::Screen::aspect()); }

float GamePanelLayoutManager::TallMargin(engine::Vec2 panelSize) {
  const float contentHeight = panelSize.x * static_cast<float>(NARROW_RATIO);
  return std::max(0.f, (panelSize.y - contentHeight) / 2);
}

void GamePanelLayoutManager::Awake() {
  _shapeSeen.Changed();
  if (_questionGroup) {
    // The photo area's place for either shape, as anchored positions, so
    // that they hold whatever size the screen takes later.
    auto& rect = _questionGroup->rectTransform();
    // The other place is found by moving the area, reading its anchored position and moving it
    // back.
    _questionGroupNarrow = rect.anchoredPosition;
    const auto p = rect.localPosition();
    rect.SetLocalPosition({0, p.y - 70});
    _questionGroupWide = rect.anchoredPosition;
    rect.anchoredPosition = _questionGroupNarrow;
  }
  ApplyScreenShape();
}

// Catches a shape change that happened while the panel was disabled.
void GamePanelLayoutManager::OnEnable() { Update(); }

void GamePanelLayoutManager::Update() {
  if (_shapeSeen.Changed()) ApplyScreenShape();
  // The parent's size is known only once it has been laid out.
  KeepContentTogether();
}

void GamePanelLayoutManager::ApplyScreenShape() {
  const bool narrow = IsNarrow();
  if (_answerGroup) {
    auto& rect = _answerGroup->rectTransform();
    const auto max = rect.offsetMax();
    const auto min = rect.offsetMin();
    // Both offsets differ by 58 between the shapes, so the answer area moves without changing its
    // height.
    rect.SetOffsetMax({max.x, narrow ? -5.f : -63.f});
    rect.SetOffsetMin({min.x, narrow ? 165.f : 107.f});
  }
  if (_questionGroup)
    _questionGroup->rectTransform().anchoredPosition = narrow ? _questionGroupNarrow : _questionGroupWide;
}

void GamePanelLayoutManager::KeepContentTogether() {
  // Anchored to both edges, the photos, the answer row and the letters
  // would drift apart on screens taller than 16:9; the panel keeps to that
  // shape, centred, with its top bar still at the top.
  const engine::GameObject* parent = gameObject()->parent();
  if (!parent) return;
  const engine::Rect area = parent->rectTransform().rect();
  const float margin = TallMargin({area.width, area.height});
  auto& rect = gameObject()->rectTransform();
  rect.SetOffsetMin({rect.offsetMin().x, margin});
  rect.SetOffsetMax({rect.offsetMax().x, -margin});
  if (TopBar) TopBar->rectTransform().anchoredPosition = {TopBar->rectTransform().anchoredPosition.x, margin};
}

void GamePanelLayoutManager::EnableTouchPhotos(bool enabled) {
  // The image blocks touches while active, hence the inversion.
  if (BlockingImage) BlockingImage->SetActive(!enabled);
}

void GamePanelLayoutManager::EnablelayoutGroup(bool enabled) {
  for (auto* row : {Row1.get(), Row2.get()})
    if (auto* group = row ? row->GetComponent<engine::HorizontalLayoutGroup>() : nullptr) group->SetEnabled(enabled);
}

void GamePanelLayoutManager::OnDisable() { SafetyAction::SafeInvoke(GamePanelHidden); }

}  // namespace game
