// The rankings window's contents: the two list switches, the player's own
// line with the current language, the row template and the paging buttons,
// and the ranking managers with their scene references.
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "game/progress/rankings.h"
#include "game/scenes/scene_parts.h"
#include "game/scenes/ui_kit.h"

namespace game::scenes {

using engine::GameObject;
using engine::TextAnchor;
using engine::Vec2;
namespace color = kit::color;

namespace {

constexpr float ROW_HEIGHT = 96;
constexpr engine::Color kRowColor = engine::Color::Rgb(0x4A3C8C);
constexpr engine::Color kSilver = engine::Color::Rgb(0xC9CEDB);
constexpr engine::Color kBronze = engine::Color::Rgb(0xD98A4E);

engine::Text* RowLabel(GameObject* parent, const char* name, Vec2 anchor, Vec2 pos, Vec2 size, int fontSize,
                       TextAnchor align) {
  engine::Text* text =
      kit::PlainLabel(kit::Place(kit::Node(parent, name), anchor, pos, size), "", fontSize, true, color::White, align);
  text->bestFit = true;
  text->resizeTextMinSize = fontSize * 2 / 3;
  text->resizeTextMaxSize = fontSize;
  return text;
}

// One row: the position in its circle on the left, the name, the rating on
// the right.
RankingRow* RankRowTemplate(GameObject* container) {
  GameObject* row = kit::Node(container, "RankRow");
  row->rectTransform().sizeDelta = {0, ROW_HEIGHT};
  kit::Fill(row, kRowColor, 24);
  auto* r = row->AddComponent<RankingRow>();
  GameObject* circle = kit::Place(kit::Node(row, "Circle"), {0, 0.5f}, {70, 0}, {76, 76});
  r->Circle = kit::Fill(circle, color::Gold, 38);
  r->Circle->raycastTarget = false;
  r->Position = RowLabel(row, "Position", {0, 0.5f}, {70, 0}, {96, 76}, 36, TextAnchor::MiddleCenter);
  r->Name = RowLabel(row, "Name", {0, 0.5f}, {390, 0}, {500, 76}, 38, TextAnchor::MiddleLeft);
  kit::ShrinkToFit(r->Name.get(), 22, true);  // a name of 20 wide letters on one line
  r->Rating = RowLabel(row, "Rating", {1, 0.5f}, {-100, 0}, {160, 76}, 38, TextAnchor::MiddleRight);
  return r;
}

// A list switch: the indigo caption on the track, and its "Marker" (shown
// while the switch is on) with the orange fill and the caption in white.
engine::Toggle* ListSwitch(GameObject* tabs, const char* name, const char* key, float x, float labelLeft,
                           float labelRight) {
  GameObject* tab = kit::Place(kit::Node(tabs, name), {x, 0.5f}, {0, 0}, {412, 86});
  auto* background = kit::Fill(tab, engine::Color::Clear(), 43);
  kit::Label(kit::Stretch(kit::Node(tab, "Label"), labelLeft, labelRight, 0, 0), key, 38, true, color::Indigo)->wrap =
      false;
  GameObject* marker = kit::Stretch(kit::Node(tab, "Marker"));
  kit::Fill(marker, color::Orange, 43)->raycastTarget = false;
  kit::Label(kit::Stretch(kit::Node(marker, "Label"), labelLeft, labelRight, 0, 0), key, 38, true, color::White)->wrap =
      false;
  auto* toggle = tab->AddComponent<engine::Toggle>();
  toggle->targetGraphic = background;
  toggle->graphic = marker->GetComponent<engine::Image>();
  return toggle;
}

}  // namespace

void BuildRankingsWindow(GameObject* window, GameObject* card, GameObject* list) {
  auto* screen = window->AddComponent<RankingScreen>();
  GameObject* tabs = kit::Place(kit::Node(card, "Tabs"), {0.5f, 1}, {0, -210}, {840, 100});
  kit::Fill(tabs, color::Track, 50);
  auto* group = tabs->AddComponent<engine::ToggleGroup>();
  screen->ToggleGroup = group;
  engine::Handle<RankingScreen> s(screen);
  // The list of all players is the first one shown.
  engine::Toggle* all = ListSwitch(tabs, "TabAll", "rankings_tab_all", 0.25f, 20, 20);
  engine::Toggle* language = ListSwitch(tabs, "TabLanguage", "rankings_tab_language", 0.75f, 84, 74);
  for (engine::Toggle* toggle : {all, language}) {
    toggle->SetGroup(group);
    toggle->SetIsOnWithoutNotify(toggle == all);
    toggle->gameObject()->Find("Marker")->SetActive(toggle == all);
    auto* helper = toggle->gameObject()->AddComponent<ToggleRankingHelper>();
    engine::Handle<ToggleRankingHelper> h(helper);
    toggle->onValueChanged.Subscribe([h, s](bool isOn) {
      if (h) h->OnToggleClick(isOn);
      if (s) s->ChangeType();
    });
  }
  // The current language on its switch: the flag before the caption, the
  // code after it.
  GameObject* languageTab = language->gameObject();
  GameObject* flag = kit::Place(kit::Node(languageTab, "Flag"), {0, 0.5f}, {50, 0}, {56, 56});
  screen->FlagLanguage = flag->AddComponent<engine::Image>();
  screen->FlagLanguage->preserveAspect = true;
  screen->FlagLanguage->raycastTarget = false;
  GameObject* code = kit::Place(kit::Node(languageTab, "LanguageCode"), {1, 0.5f}, {-44, 0}, {72, 60});
  screen->TextLanguage = kit::PlainLabel(code, "", 30, true, color::Indigo);
  // The code turns white with the caption while its switch is on.
  engine::Handle<engine::Text> codeText(screen->TextLanguage);
  language->onValueChanged.Subscribe([codeText](bool isOn) {
    if (codeText) codeText->color = isOn ? color::White : color::Indigo;
  });

  // The player's own line: position, name, rating.
  GameObject* own = kit::Place(kit::Node(card, "OwnLine"), {0.5f, 1}, {0, -330}, {860, 100});
  kit::Fill(own, color::Orange, 30);
  auto* fill = list->Find("Content")->AddComponent<FillRanksRows>();
  fill->PositionCurrentPlayer = RowLabel(own, "Position", {0, 0.5f}, {80, 0}, {130, 80}, 40, TextAnchor::MiddleCenter);
  fill->NameCurrentPlayer = RowLabel(own, "Name", {0, 0.5f}, {410, 0}, {500, 80}, 40, TextAnchor::MiddleLeft);
  fill->ScoreCurrentPlayer = RowLabel(own, "Rating", {1, 0.5f}, {-100, 0}, {160, 80}, 40, TextAnchor::MiddleRight);

  fill->RankingPlayerTemplate = RankRowTemplate;
  fill->RankingsScreen = window;
  fill->RowsContainer = list->Find("Content");
  fill->ColorCircle1 = color::Gold;
  fill->ColorCircle2 = kSilver;
  fill->ColorCircle3 = kBronze;
  fill->ColorTextRank = color::Ink;
  fill->ColorNameText = color::Gold;
  fill->Previous = card->Find("PreviousButton");
  fill->Next = card->Find("NextButton");
  engine::Handle<FillRanksRows> f(fill);
  fill->Previous->GetComponent<engine::Button>()->onClick.AddPersistentListener([f] {
    if (f) f->OnPreviousClick();
  });
  fill->Next->GetComponent<engine::Button>()->onClick.AddPersistentListener([f] {
    if (f) f->OnNextClick();
  });
}

void BuildRankingsButton(GameObject* button) {
  if (auto* b = button->GetComponent<engine::Button>())
    b->onClick.AddPersistentListener([] {
      if (auto* fill = FillRanksRows::Find()) fill->ShowRankingData();
    });
}

}  // namespace game::scenes
