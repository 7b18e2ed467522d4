// The game panel's inner content: the four photo tiles, the answer row
// with its slot template, the pool of twelve letters in two rows, the
// hints button with the level's prize, the reset control, the tutorial's
// cursor, stroke and dimming layer, and the gameplay managers wired to
// them.
#include "game/scenes/game_panel.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/render/texture.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/world.h"
#include "game/core/game_constants.h"
#include "game/core/game_panel_layout_manager.h"
#include "game/core/transition_panels_manager.h"
#include "game/gameplay/answer_button.h"
#include "game/gameplay/free_hints_manager.h"
#include "game/gameplay/game_play_manager.h"
#include "game/gameplay/hint_manager.h"
#include "game/gameplay/keyboard_play.h"
#include "game/gameplay/level_timer.h"
#include "game/gameplay/photo_image.h"
#include "game/gameplay/tutorial_manager.h"
#include "game/scenes/ui_kit.h"

namespace game {

using engine::GameObject;
using engine::Vec2;

namespace {

// Sorting of the panel's own canvases: photo tiles (1 normal, 2 enlarged),
// the photo blocker above them, the tutorial's dimming layer, the controls
// the hint lesson leads to, and the cursor on top.
constexpr int kTileOrder = 1;
constexpr int kPhotoBlockerOrder = 3;
constexpr int kDimOrder = 4;
constexpr int kLessonControlOrder = 5;
constexpr int kLessonLabelOrder = 5;
constexpr int kCursorOrder = 8;

constexpr float kCell = 150;        // a pool button's edge
constexpr float kCellSpacing = 16;  // between pool buttons in a row
constexpr float kSlotWidth = 110;
constexpr float kSlotHeight = 136;

// A rounded square as a sliced sprite: filled white, or a faint outline.
engine::SpritePtr RoundedSquareSprite(bool filled) {
  constexpr int n = 96;
  constexpr float radius = 30;
  constexpr float outline = 4;
  std::vector<uint8_t> rgba(static_cast<size_t>(n * n * 4), 0);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // Distance outside the rounded square (negative inside).
      const float px = x + 0.5f, py = y + 0.5f;
      const float cx = std::clamp(px, radius, n - radius), cy = std::clamp(py, radius, n - radius);
      const float d = std::hypot(px - cx, py - cy) - radius;
      float a = std::clamp(0.5f - d, 0.f, 1.f);
      if (!filled) a *= std::clamp(d + outline + 0.5f, 0.f, 1.f) * 0.45f;
      uint8_t* p = &rgba[static_cast<size_t>((y * n + x) * 4)];
      p[0] = p[1] = p[2] = 255;
      p[3] = static_cast<uint8_t>(std::lround(a * 255));
    }
  auto texture = engine::Texture::FromRGBA(n, n, rgba.data());
  engine::SpriteBorder border{radius + 2, radius + 2, radius + 2, radius + 2};
  auto sprite = engine::Sprite::Create(texture, {}, border);
  sprite->name = filled ? "letter-normal" : "letter-empty";
  return sprite;
}

engine::Text* LetterLabel(GameObject* parent, int size, engine::Color color) {
  GameObject* node = kit::Stretch(kit::Node(parent, "Text"));
  return kit::PlainLabel(node, "", size, true, color);
}

// One answer slot: empty and untappable when made.
GameObject* MakeAnswerSlot(GameObject* row) {
  GameObject* slot = kit::Node(row, "AnswerButton");
  slot->rectTransform().sizeDelta = {kSlotWidth, kSlotHeight};
  auto* element = slot->AddComponent<engine::LayoutElement>();
  element->minWidth = 56;
  element->preferredWidth = kSlotWidth;
  element->preferredHeight = kSlotHeight;
  auto* image = kit::Fill(slot, {0.06f, 0.04f, 0.22f, 0.42f}, 24);
  image->outlineWidth = 2;
  image->outlineColor = {1, 1, 1, 0.16f};
  auto* button = kit::AddButton(slot);
  button->transition = engine::Selectable::Transition::None;
  button->fadeChildrenWhenDisabled = false;
  button->interactable = false;
  slot->AddComponent<AnswerButton>();
  LetterLabel(slot, 68, kit::color::White);
  return slot;
}

// One letter of the solved word on the win screen.
GameObject* MakeSolvedLetter(GameObject* row) {
  GameObject* cell = kit::Node(row, "SolvedLetter");
  cell->rectTransform().sizeDelta = {84, 100};
  auto* element = cell->AddComponent<engine::LayoutElement>();
  element->minWidth = 40;
  element->preferredWidth = 84;
  element->preferredHeight = 100;
  kit::Fill(cell, kit::color::Indigo, 18);
  LetterLabel(cell, 54, kit::color::White);
  return cell;
}

GameObject* FindIn(GameObject* root, const std::string& name) {
  if (!root) return nullptr;
  if (root->name == name) return root;
  for (auto& child : root->children())
    if (GameObject* found = FindIn(child.get(), name)) return found;
  return nullptr;
}

// Fills the win screen's prize label each time it is shown.
class WinPrizeLabel : public engine::Behaviour {
 public:
  static constexpr double COUNT_UP_TIME = 0.5;  // while the card slides in and settles
  engine::Handle<engine::Text> label;
  void OnEnable() override {
    auto* game = GamePlayManager::Existing();
    if (!label || !game) return;
    const int prize =
        game->IsDaylyQuest ? GameConstants::COINS_PRIZE_FOR_BONUS_LEVEL : GameConstants::COINS_PRIZE_FOR_ONE_LEVEL();
    // The prize counts up from nothing as the card comes in.
    if (_countUp && _countUp->IsActive()) _countUp->Kill(false);
    label->text = "+0";
    engine::Handle<engine::Text> text = label;
    _countUp = engine::Tweens::To<float>(
        label.get(), [] { return 0.f; },
        [text](float v) {
          if (text) text->text = "+" + std::to_string(static_cast<int>(std::lround(v)));
        },
        static_cast<float>(prize), COUNT_UP_TIME);
    _countUp->SetEase(engine::Ease::OutQuad);
  }

 private:
  engine::TweenPtr _countUp;
};

// A button's gradient for its enabled and its disabled look.
class DisabledGradient : public engine::Behaviour {
 public:
  struct Colors {
    engine::Color top, bottom;
  };
  engine::Handle<engine::Button> button;
  engine::Handle<engine::Image> image;
  Colors on, off;
  void Update() override {
    if (!button || !image) return;
    const Colors& c = button->interactable ? on : off;
    image->gradient.top = c.top;
    image->gradient.bottom = c.bottom;
  }
};

GameObject* FindInScenes(const std::string& name) {
  for (auto* s : engine::SceneManager::LoadedScenes())
    for (auto& root : s->roots())
      if (GameObject* g = FindIn(root.get(), name)) return g;
  return nullptr;
}

// The marks the hint session needs on a hint entry of the hint window: the
// used mark (remove letters only) and the free-hint count badge next to it.
void AddHintMarks(GameObject* item, bool withUsedMark) {
  if (!item) return;
  if (withUsedMark && !item->Find("UsedMark")) {
    GameObject* used = kit::Place(kit::Node(item, "UsedMark"), {1, 0.5f}, {-120, 0}, {190, 90});
    kit::Fill(used, kit::color::Green, 45);
    kit::Sprite(kit::Place(kit::Node(used, "Icon"), {0.5f, 0.5f}, {0, 0}, {64, 64}), "Sprites/UI/check");
    used->SetActive(false);
  }
  GameObject* parent = item->parent();
  if (!parent) return;
  GameObject* badge = kit::Node(parent, "FreeHintsCount");
  auto& r = badge->rectTransform();
  const auto& ir = item->rectTransform();
  r.anchorMin = r.anchorMax = ir.anchorMin;
  r.anchoredPosition = ir.anchoredPosition + Vec2{ir.sizeDelta.x / 2 - 30, ir.sizeDelta.y / 2 - 20};
  r.sizeDelta = {84, 84};
  kit::OwnCanvas(badge, 8);
  auto* image = kit::Fill(badge, kit::color::Red, 42);
  image->outlineWidth = 4;
  image->outlineColor = kit::color::White;
  kit::PlainLabel(kit::Stretch(kit::Node(badge, "Count")), "0", 40, true, kit::color::White);
  badge->SetSiblingIndex(item->GetSiblingIndex() + 1);
  badge->SetActive(false);
}

// Connects the managers to the windows and lobby controls that the rest of
// the main scene builds, once the whole scene is there.
class GamePanelWiring : public engine::Behaviour {
 public:
  engine::Handle<GameObject> panel;

  void Awake() override {
    auto* game = GamePlayManager::Existing();
    auto* tutorial = TutorialManager::Existing();
    auto* panels = TransitionPanelsManager::Existing();
    GameObject* hintScreen = panels && panels->HintScreen ? panels->HintScreen.get() : nullptr;
    GameObject* winScreen = panels && panels->WinScreen ? panels->WinScreen.get() : nullptr;

    GameObject* removeItem = FindIn(hintScreen, "RemoveLettersItem");
    GameObject* revealItem = FindIn(hintScreen, "RevealLetterItem");
    engine::Button* removeButton = removeItem ? removeItem->GetComponent<engine::Button>() : nullptr;
    engine::Button* revealButton = revealItem ? revealItem->GetComponent<engine::Button>() : nullptr;
    engine::Handle<GamePlayManager> manager(game);
    if (removeButton && removeButton->onClick.GetPersistentEventCount() == 0)
      removeButton->onClick.AddPersistentListener([manager] {
        if (manager) manager->RemoveLetters();
      });
    if (revealButton && revealButton->onClick.GetPersistentEventCount() == 0)
      revealButton->onClick.AddPersistentListener([manager] {
        if (manager) manager->RevealLetter();
      });
    AddHintMarks(revealItem, false);
    AddHintMarks(removeItem, true);
    if (hintScreen && !hintScreen->GetComponent<FreeHintsManager>()) {
      auto* badges = hintScreen->AddComponent<FreeHintsManager>();
      badges->RemoveLettersBtn = removeButton;
      badges->RevealLetterBtn = revealButton;
    }

    if (game) {
      if (!game->RemoveLettersBtn) game->RemoveLettersBtn = removeButton;
      if (!game->RevealLetterBtn) game->RevealLetterBtn = revealButton;
      if (!game->AnswerLevelComplete) {
        // The solved word on the win screen, one cell per letter.
        if (GameObject* word = FindIn(winScreen, "Word")) {
          GameObject* row = kit::Stretch(kit::Node(word, "AnswerLevelComplete"));
          auto* group = row->AddComponent<engine::HorizontalLayoutGroup>();
          group->spacing = 8;
          group->childAlignment = engine::TextAnchor::MiddleCenter;
          group->childControlWidth = true;
          group->childForceExpandWidth = false;
          group->childForceExpandHeight = false;
          game->AnswerLevelComplete = row;
        }
      }
      if (GameObject* next = FindIn(winScreen, "ContinueButton"))
        if (auto* button = next->GetComponent<engine::Button>();
            button && button->onClick.GetPersistentEventCount() == 0)
          button->onClick.AddPersistentListener([manager] {
            if (manager) manager->GoToNextLevel();
          });
      if (GameObject* prizeText = FindIn(winScreen, "PrizeText"))
        if (!winScreen->GetComponent<WinPrizeLabel>())
          winScreen->AddComponent<WinPrizeLabel>()->label = prizeText->GetComponent<engine::Text>();
      if (!game->ReceivedCoinsScreen) game->ReceivedCoinsScreen = FindInScenes("DialogReceivedCoins");
      if (game->ReceivedCoinsScreen && !game->Text)
        if (GameObject* t = FindIn(game->ReceivedCoinsScreen.get(), "Message"))
          game->Text = t->GetComponent<engine::Text>();
      if (GameObject* top = panel ? panel->Find("TopBar") : nullptr) {
        if (!game->TextLevelNumber)
          if (GameObject* g = FindIn(top, "LevelNumber")) game->TextLevelNumber = g->GetComponent<engine::Text>();
        if (!game->CoinsAmountText)
          if (GameObject* g = FindIn(top, "CoinsText")) game->CoinsAmountText = g->GetComponent<engine::Text>();
      }
    }
    if (tutorial) {
      if (!tutorial->RemoveLettersBtn) tutorial->RemoveLettersBtn = removeButton;
      if (!tutorial->RevealLetterBtn) tutorial->RevealLetterBtn = revealButton;
      if (!tutorial->RemoveLettersItem) tutorial->RemoveLettersItem = removeItem;
      if (!tutorial->RevealLetterItem) tutorial->RevealLetterItem = revealItem;
      if (!tutorial->LockScreen && panels) tutorial->LockScreen = panels->LockWindowImage;
      // The lobby's play button is both the start and the next button.
      GameObject* play = FindInScenes("PlayButton");
      const bool playIsTheirs = !tutorial->StartButton;
      if (!tutorial->StartButton) tutorial->StartButton = play;
      if (!tutorial->NextButton) tutorial->NextButton = play;
      // As the next button a tap ends the pulse a start tap switched on;
      // as the start button it then stores the first lesson and lets the
      // button pulse until the player comes back and taps it again.
      engine::Button* playButton = play ? play->GetComponent<engine::Button>() : nullptr;
      if (playButton && playIsTheirs) {
        engine::Handle<TutorialManager> lessons(tutorial);
        playButton->onClick.AddPersistentListener([lessons] {
          if (!lessons) return;
          lessons->OnNextButtonClick();
          lessons->OnStartBtnClick();
        });
      }
    }
  }
};

void BuildPhotos(GameObject* panel, GamePlayManager* game) {
  GameObject* photos = kit::Node(panel, "PanelPhotos");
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

  // Tiles sit in a holder so that the photo area is each tile's grandparent.
  GameObject* tiles = kit::Stretch(kit::Node(photos, "Tiles"));
  const Vec2 corners[4] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
  const float gap = 20;
  for (int i = 0; i < 4; ++i) {
    GameObject* tile = kit::Node(tiles, "Photo" + std::to_string(i + 1));
    auto& t = tile->rectTransform();
    t.anchorMin = corners[i];
    t.anchorMax = corners[i];
    t.pivot = corners[i];
    t.anchoredPosition = {0, 0};
    t.sizeDelta = {(900 - gap) / 2, (900 - gap) / 2};
    kit::OwnCanvas(tile, kTileOrder);
    auto* frame = kit::Fill(tile, kit::color::White, 28);
    frame->shadow.enabled = true;
    frame->shadow.offset = {0, -6};
    frame->shadow.softness = 18;
    frame->shadow.color = {0.05f, 0.02f, 0.2f, 0.35f};
    auto* photoImage = tile->AddComponent<PhotoImage>();
    engine::Handle<PhotoImage> handle(photoImage);
    kit::AddButton(tile, [handle] {
      if (handle) handle->Resize();
    })->transition = engine::Selectable::Transition::None;
    GameObject* picture = kit::Stretch(kit::Node(tile, "Image"), 14, 14, 14, 14);
    auto* raw = picture->AddComponent<engine::RawImage>();
    raw->raycastTarget = false;
    game->Images.emplace_back(raw);
  }

  GameObject* blocking = kit::Stretch(kit::Node(photos, "BlockingImage"));
  kit::Fill(blocking, engine::Color::Clear());
  kit::OwnCanvas(blocking, kPhotoBlockerOrder);
  blocking->SetActive(false);
}

GameObject* BuildAnswerRow(GameObject* panel) {
  GameObject* answer = kit::Node(panel, "AnswerRow");
  auto& r = answer->rectTransform();
  r.anchorMin = {0, 0.25f};
  r.anchorMax = {1, 0.42f};
  // Nearly the whole width, so that the twelve slots of the longest word
  // stay big enough to read and tap.
  r.SetOffsetMin({20, 107});
  r.SetOffsetMax({-20, -63});
  auto* group = answer->AddComponent<engine::HorizontalLayoutGroup>();
  group->spacing = 6;
  group->childAlignment = engine::TextAnchor::MiddleCenter;
  group->childControlWidth = true;
  group->childForceExpandWidth = false;
  group->childForceExpandHeight = false;
  return answer;
}

}  // namespace

void BuildGamePanelContent(GameObject* panel) {
  if (!panel) return;
  GameObject* managers = GameObject::Create("GameplayManagers", nullptr);
  auto* wiring = managers->AddComponent<GamePanelWiring>();
  wiring->panel = panel;
  auto* game = managers->AddComponent<GamePlayManager>();
  managers->AddComponent<HintManager>();
  auto* tutorial = managers->AddComponent<TutorialManager>();
  managers->AddComponent<LevelTimer>();
  managers->AddComponent<KeyboardPlay>();
  // The wiring runs after the rest of the scene is built: its Awake comes
  // when the scene activates, before the managers' first frame.

  game->ButtonNormalSpite = RoundedSquareSprite(true);
  game->ButtonEmptySpite = RoundedSquareSprite(false);
  game->AnswerButtonTemplate = MakeAnswerSlot;
  game->SolvedLetterTemplate = MakeSolvedLetter;

  BuildPhotos(panel, game);
  GameObject* answer = BuildAnswerRow(panel);
  game->AnswerGroup = answer;

  // The pool: two rows of six, filled column by column (position p stands
  // in row p mod 2, column p div 2), so that the tutorial's word, placed on
  // every second position, reads along the first row.
  GameObject* letters = kit::Band(kit::Node(panel, "Letters"), 0, 2 * kCell + 30, 250, 60);
  game->GuessLettersGroup = letters;
  GameObject* rows[2];
  for (int i = 0; i < 2; ++i) {
    GameObject* row = kit::Node(letters, i == 0 ? "Row1" : "Row2");
    auto& r = row->rectTransform();
    r.anchorMin = {0, i == 0 ? 0.5f : 0.f};
    r.anchorMax = {1, i == 0 ? 1.f : 0.5f};
    r.SetOffsetMin({0, 6});
    r.SetOffsetMax({0, -6});
    auto* group = row->AddComponent<engine::HorizontalLayoutGroup>();
    group->spacing = kCellSpacing;
    group->childAlignment = engine::TextAnchor::MiddleCenter;
    group->childForceExpandWidth = false;
    group->childForceExpandHeight = false;
    rows[i] = row;
  }
  for (int p = 0; p < 12; ++p) {
    GameObject* cell = kit::Node(rows[p % 2], "Letter" + std::to_string(p));
    cell->rectTransform().sizeDelta = {kCell, kCell};
    auto* image = cell->AddComponent<engine::Image>();
    image->sprite = game->ButtonNormalSpite;
    image->type = engine::ImageType::Sliced;
    auto* button = kit::AddButton(cell);
    engine::Handle<engine::Button> self(button);
    engine::Handle<GamePlayManager> manager(game);
    button->onClick.AddPersistentListener([self, manager] {
      if (self && manager) manager->OnGuessBtnClicked(self.get());
    });
    LetterLabel(cell, 72, kit::color::Ink);
    game->GuessButtons.emplace_back(button);
  }

  // Bottom controls: reset on the left, the level's prize in the middle,
  // the hints button on the right.
  engine::Handle<GamePlayManager> manager(game);
  GameObject* reset =
      kit::RoundButton(panel, "ResetButton", "reset", {0, 0}, {130, 150}, 140, kit::color::White, [manager] {
        if (manager) manager->ResetAllEnteredButtons();
      });
  if (GameObject* icon = reset->Find("Icon"))
    if (auto* image = icon->GetComponent<engine::Image>()) image->color = kit::color::Indigo;
  game->resetAnswerButton = reset;

  GameObject* prize = kit::Place(kit::Node(panel, "PrizeForLevel"), {0.5f, 0}, {0, 150}, {230, 96});
  {
    auto* image = kit::Fill(prize, {0.08f, 0.06f, 0.25f, 0.55f}, 48);
    image->outlineWidth = 3;
    image->outlineColor = {1, 1, 1, 0.18f};
    kit::Sprite(kit::Place(kit::Node(prize, "CoinIcon"), {0, 0.5f}, {50, 0}, {80, 80}), "Sprites/UI/coin");
    GameObject* text = kit::Node(prize, "PrizeText");
    kit::Stretch(text, 96, 20, 0, 0);
    game->CoinsPrizeForLevel = kit::PlainLabel(text, "+4", 52, true, kit::color::Gold);
    kit::ShrinkToFit(game->CoinsPrizeForLevel.get(), 34, true);  // the daily level's "+16" on one line
  }

  GameObject* hints = kit::RoundButton(panel, "HintsButton", "bulb", {1, 0}, {-140, 150}, 150, kit::color::Orange, [] {
    if (auto* panels = TransitionPanelsManager::Existing())
      if (panels->HintScreen) panels->ShowWindow(panels->HintScreen.get());
  });
  kit::Gradient(hints->GetComponent<engine::Image>(), engine::Color::Rgb(0xFFB347), kit::color::Orange);
  {
    // Switched off it turns a cool lilac (orange at half opacity over the
    // indigo reads as brown); the bulb itself still fades.
    auto* off = hints->AddComponent<DisabledGradient>();
    off->button = hints->GetComponent<engine::Button>();
    off->image = hints->GetComponent<engine::Image>();
    off->on = {engine::Color::Rgb(0xFFB347), kit::color::Orange};
    off->off = {engine::Color::Rgb(0x9A93C9), engine::Color::Rgb(0x7770AD)};
    off->button->colors.disabledColor = engine::Color::White();
  }
  // Its own canvas lifts it over the dimming layer during the hint lesson.
  kit::OwnCanvas(hints, kLessonControlOrder);
  hints->GetComponent<engine::Canvas>()->overrideSorting = false;
  game->HintsBtn = hints->GetComponent<engine::Button>();

  // The tutorial: the dimming layer of the hint lesson, its label, the
  // stroke around the letters and the hand cursor.
  GameObject* dim = kit::Stretch(kit::Node(panel, "LockScreenHintTutorial"), -400, -400, -400, -400);
  kit::Fill(dim, {0, 0, 0, 0});
  kit::OwnCanvas(dim, kDimOrder);
  dim->SetActive(false);

  // On a plate near the top: clear of the letters, of the hints button the
  // cursor points at and of the hint window that opens in the middle.
  GameObject* useHint = kit::Place(kit::Node(panel, "UseHintLabel"), {0.5f, 1}, {0, -250}, {960, 190});
  kit::OwnCanvas(useHint, kLessonLabelOrder);
  auto* plate = kit::Fill(useHint, engine::Color::Rgb(0x2B2D6E, 0.94f), 48);
  plate->outlineWidth = 3;
  plate->outlineColor = {1, 1, 1, 0.22f};
  plate->raycastTarget = false;
  kit::Label(kit::Stretch(kit::Node(useHint, "Text"), 40, 40, 16, 16), "tutorial_hint_remove", 46, true,
             kit::color::White);
  useHint->SetActive(false);

  // The cursor's home: the centre of pool position 0, the first cell of
  // the first row (the row's arrangement leaves it alone).
  GameObject* home = kit::Node(rows[0], "TutorialAnchor");
  home->AddComponent<engine::LayoutElement>()->ignoreLayout = true;
  {
    auto& h = home->rectTransform();
    h.anchorMin = h.anchorMax = {0.5f, 0.5f};
    h.sizeDelta = {0, 0};
    h.anchoredPosition = {-(6 * kCell + 5 * kCellSpacing) / 2 + kCell / 2, 0};
  }
  GameObject* stroke = kit::Node(home, "BorderDecorTutorial");
  {
    auto& s = stroke->rectTransform();
    s.anchorMin = s.anchorMax = {0.5f, 0.5f};
    s.pivot = {0, 0.5f};
    s.anchoredPosition = {-kCell / 2 - 12, 0};
    s.sizeDelta = {kCell, kCell};
    auto* image = kit::Fill(stroke, {1, 1, 1, 0.10f}, 36);
    image->outlineWidth = 6;
    image->outlineColor = kit::color::Gold;
    image->type = engine::ImageType::Filled;
    image->fillMethod = engine::FillMethod::Horizontal;
    image->fillOrigin = engine::OriginHorizontal::Left;
    image->fillAmount = 0;
    image->raycastTarget = false;
    stroke->SetActive(false);
  }
  GameObject* cursor = kit::Node(home, "Cursor");
  {
    auto& c = cursor->rectTransform();
    c.anchorMin = c.anchorMax = {0.5f, 0.5f};
    c.pivot = {0, 1};
    c.anchoredPosition = {22, -40};
    c.sizeDelta = {120, 120};
    kit::Sprite(cursor, "Sprites/UI/hand")->raycastTarget = false;
    kit::OwnCanvas(cursor, kCursorOrder);
    cursor->SetActive(false);
  }

  tutorial->UseHintLabel = useHint;
  tutorial->LockScreenHintTutorial = dim;
  tutorial->GuessLettersGroup = letters;
  tutorial->HintsBtn = game->HintsBtn;
  tutorial->Cursor = cursor;
  tutorial->BorderDecorTutorial = stroke;
  tutorial->CellWidth = kCell;
  tutorial->CellSpacing = kCellSpacing;
}

}  // namespace game
