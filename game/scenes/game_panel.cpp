// First version of the game panel's content: the empty photo area and the
// letter rows that the layout manager needs. The gameplay subsystem takes
// this file over and fills the panel.
#include "game/scenes/game_panel.h"

#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"
#include "game/scenes/ui_kit.h"

namespace game {

using engine::GameObject;

void BuildGamePanelContent(GameObject* panel) {
  // Photo area: top of the panel, below the top bar.
  GameObject* photos = kit::Node(panel, "PanelPhotos");
  {
    auto& r = photos->rectTransform();
    r.anchorMin = {0.5f, 1};
    r.anchorMax = {0.5f, 1};
    r.pivot = {0.5f, 1};
    r.anchoredPosition = {0, -190};
    r.sizeDelta = {900, 900};
    auto* fitter = photos->AddComponent<engine::AspectRatioFitter>();
    fitter->aspectMode = engine::AspectRatioFitter::AspectMode::WidthControlsHeight;
    fitter->aspectRatio = 1;
    fitter->SetEnabled(false);
    GameObject* blocking = kit::Stretch(kit::Node(photos, "BlockingImage"));
    kit::Fill(blocking, engine::Color::Clear());
    blocking->SetActive(false);
  }

  // Answer row: a band whose top and bottom offsets the layout manager sets.
  GameObject* answer = kit::Node(panel, "AnswerRow");
  {
    auto& r = answer->rectTransform();
    r.anchorMin = {0, 0.25f};
    r.anchorMax = {1, 0.42f};
    r.SetOffsetMin({40, 107});
    r.SetOffsetMax({-40, -63});
  }

  // Letter pool: two rows of six.
  GameObject* letters = kit::Node(panel, "Letters");
  {
    auto& r = letters->rectTransform();
    r.anchorMin = {0, 0};
    r.anchorMax = {1, 0};
    r.pivot = {0.5f, 0};
    r.anchoredPosition = {0, 150};
    r.sizeDelta = {-60, 330};
  }
  for (int i = 0; i < 2; ++i) {
    GameObject* row = kit::Node(letters, i == 0 ? "Row1" : "Row2");
    auto& r = row->rectTransform();
    r.anchorMin = {0, i == 0 ? 0.5f : 0.f};
    r.anchorMax = {1, i == 0 ? 1.f : 0.5f};
    r.SetOffsetMin({0, 6});
    r.SetOffsetMax({0, -6});
    auto* group = row->AddComponent<engine::HorizontalLayoutGroup>();
    group->spacing = 14;
    group->childAlignment = engine::TextAnchor::MiddleCenter;
    group->childForceExpandWidth = false;
    group->childForceExpandHeight = false;
  }
}

}  // namespace game
