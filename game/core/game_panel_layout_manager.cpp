#include "game/core/game_panel_layout_manager.h"

#include "engine/input.h"
#include "engine/ui/layout.h"
#include "game/core/safety_action.h"

namespace game {

namespace {
const bool kResetHook = [] {
  engine::Application::Get().onReset.Subscribe([] { GamePanelLayoutManager::GamePanelHidden.Clear(); });
  return true;
}();
}  // namespace

bool GamePanelLayoutManager::IsNarrowAspect(float aspect) {
  if (aspect <= 0) return false;
  return 1.0f / aspect > NARROW_RATIO;
}

bool GamePanelLayoutManager::IsNarrow() { return IsNarrowAspect(engine::Screen::aspect()); }

void GamePanelLayoutManager::Awake() {
  const bool narrow = IsNarrow();
  if (_answerGroup) {
    auto& rect = _answerGroup->rectTransform();
    const auto max = rect.offsetMax();
    const auto min = rect.offsetMin();
    rect.SetOffsetMax({max.x, narrow ? -5.f : -63.f});
    rect.SetOffsetMin({min.x, narrow ? 165.f : 107.f});
  }
  if (!narrow && _questionGroup) {
    auto& rect = _questionGroup->rectTransform();
    const auto p = rect.localPosition();
    rect.SetLocalPosition({0, p.y - 70});
  }
}

void GamePanelLayoutManager::EnableTouchPhotos(bool enabled) {
  if (BlockingImage) BlockingImage->SetActive(!enabled);
}

void GamePanelLayoutManager::EnablelayoutGroup(bool enabled) {
  for (auto* row : {Row1.get(), Row2.get()})
    if (auto* group = row ? row->GetComponent<engine::HorizontalLayoutGroup>() : nullptr) group->SetEnabled(enabled);
}

void GamePanelLayoutManager::OnDisable() { SafetyAction::SafeInvoke(GamePanelHidden); }

}  // namespace game
