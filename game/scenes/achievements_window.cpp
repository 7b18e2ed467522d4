// The achievements window's rows (the row template), its scroll bar and the
// achievement managers with their scene references.
#include "engine/ui/graphic.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "game/achievements/achievement_observer.h"
#include "game/achievements/achievement_type.h"
#include "game/achievements/achievements_reciever.h"
#include "game/achievements/achievements_sender.h"
#include "game/achievements/fill_achievements.h"
#include "game/scenes/scene_parts.h"
#include "game/scenes/ui_kit.h"

namespace game::scenes {

using engine::GameObject;
using engine::Vec2;
namespace color = kit::color;

namespace {

// The vertical insets below are counted against this height: the progress bar, 148 from the top
// and 34 from the bottom, is left 28 high. Changing the height stretches the description and the
// bar.
constexpr float ROW_HEIGHT = 210;
constexpr const char* ACTIVE_REWARD_SPRITE = "Sprites/Settings/active-star";
constexpr const char* NON_ACTIVE_REWARD_SPRITE = "Sprites/Settings/non-active-star";

// Makes a square picture that keeps its sprite's proportions and takes no pointer hits, so it
// cannot block a control it lies on.
GameObject* Picture(GameObject* parent, const char* name, const std::string& path, Vec2 anchor, Vec2 position,
                    float size) {
  GameObject* g = kit::Place(kit::Node(parent, name), anchor, position, {size, size});
  auto* image = kit::Sprite(g, path);
  image->preserveAspect = true;
  image->raycastTarget = false;
  return g;
}

using kit::ShrinkToFit;

// One row: the description first (it carries the localized text), the
// achievement's badge, the progress bar, the three stage markers or the
// claim button in their place, and under them the next prize or the
// completed mark.
GameObject* AchievementRow(GameObject* container) {
  const Vec2 right{1, 0.5f};
  GameObject* row = kit::Node(container, "Achievement");
  row->rectTransform().sizeDelta = {0, ROW_HEIGHT};
  kit::Fill(row, color::White, 28);
  auto* go = row->AddComponent<AchievementGO>();

  GameObject* description = kit::Stretch(kit::Node(row, "Description"), 170, 270, 24, 82);
  ShrinkToFit(kit::Label(description, "", 36, true, color::Ink, engine::TextAnchor::MiddleLeft), 24, false);

  GameObject* badge = kit::Place(kit::Node(row, "Badge"), {0, 0.5f}, {92, 0}, {124, 124});
  // 62 is half of the badge's 124 side, which turns the square into a circle.
  kit::Gradient(kit::Fill(badge, color::Violet, 62), color::Violet, color::Indigo);
  GameObject* picture = Picture(badge, "Icon", "Sprites/UI/trophy", {0.5f, 0.5f}, {0, 0}, 76);

  GameObject* progress = kit::Stretch(kit::Node(row, "Progress"), 170, 420, 148, 34);
  kit::Fill(progress, color::Track, 14);
  auto* fill = kit::Fill(kit::Stretch(kit::Node(progress, "Fill")), color::Orange, 14);
  kit::Gradient(fill, engine::Color::Rgb(0xFFC46B), color::Orange);
  // The image always spans the whole track; what shows is the share given by fillAmount, counted
  // from the left. A new row starts empty.
  fill->type = engine::ImageType::Filled;
  fill->fillMethod = engine::FillMethod::Horizontal;
  fill->fillOrigin = engine::OriginHorizontal::Left;
  fill->fillAmount = 0;
  // The numbers beside the bar, between it and the prize.
  GameObject* count = kit::Place(kit::Node(row, "ProgressCount"), {1, 0}, {-342, 48}, {136, 52});
  ShrinkToFit(kit::PlainLabel(count, "", 32, true, color::Indigo, engine::TextAnchor::MiddleLeft), 20, true);

  GameObject* stages = kit::Place(kit::Node(row, "Stages"), right, {-135, 42}, {240, 76});
  for (int i = 0; i < 3; ++i)
    Picture(stages, ("Stage" + std::to_string(i + 1)).c_str(), NON_ACTIVE_REWARD_SPRITE, {0.5f, 0.5f},
            {(i - 1) * 78.f, 0}, 68);

  // The click handler keeps a handle and tests it, not a bare pointer, so a click after the row's
  // component is gone does nothing.
  engine::Handle<AchievementGO> handle(go);
  // Has the same anchor and offset as Stages, so the two overlap until one is hidden. Neither is
  // hidden here.
  GameObject* claim = kit::PrimaryButton(row, "BtnGet", "achievement_claim", right, {-135, 42}, {236, 88}, [handle] {
    if (handle) handle->OnCollectRewardClick();
  });
  if (auto* label = claim->GetComponentInChildren<engine::Text>()) ShrinkToFit(label, 22, true);

  GameObject* prize = kit::Place(kit::Node(row, "Prize"), right, {-135, -52}, {180, 64});
  kit::Fill(prize, engine::Color::Rgb(0xFFF4DC), 32);
  Picture(prize, "Icon", "Sprites/UI/coin", {0, 0.5f}, {38, 0}, 50);
  kit::PlainLabel(kit::Stretch(kit::Node(prize, "Amount"), 70, 14, 0, 0), "", 38, true, color::Indigo);

  // Shares its place with Prize. It starts hidden, so a fresh row shows the prize.
  GameObject* completed = kit::Place(kit::Node(row, "CompletedMark"), right, {-135, -52}, {236, 64});
  kit::Fill(completed, engine::Color::Rgb(0xE3F7EC), 32);
  Picture(completed, "Icon", "Sprites/UI/check", {0, 0.5f}, {36, 0}, 40);
  ShrinkToFit(kit::Label(kit::Stretch(kit::Node(completed, "Text"), 62, 12, 0, 0), "achievement_completed", 32, true,
                         color::Green),
              18, true);
  completed->SetActive(false);

  go->Prize = prize;
  go->CompletedMark = completed;
  go->Progress = progress;
  go->ProgressCount = count;
  go->Stages = stages;
  go->BtnGet = claim;
  // This is the inner icon, not the round plate around it, so a change of picture leaves the
  // gradient alone.
  go->Badge = picture;
  return row;
}

}  // namespace

// The list must already have a "Content" child and a ScrollRect, as both are used without a test.
// The window is only passed on to the receiver.
void BuildAchievementsList(GameObject* window, GameObject* list) {
  GameObject* content = list->Find("Content");
  auto* fill = content->AddComponent<FillAchievements>();
  // The function itself is the template: each call builds a new row under the container it is
  // given.
  fill->AchievementRowTemplate = AchievementRow;
  fill->ActiveReward = engine::Resources::LoadSprite(ACTIVE_REWARD_SPRITE);
  fill->NonActiveReward = engine::Resources::LoadSprite(NON_ACTIVE_REWARD_SPRITE);
  fill->Coin = engine::Resources::LoadSprite(PrizeSprite(BenefitType::COINS));
  fill->HintRemove = engine::Resources::LoadSprite(PrizeSprite(BenefitType::FREE_HINT_REMOVE));
  fill->HintReveal = engine::Resources::LoadSprite(PrizeSprite(BenefitType::FREE_HINT_REVEAL));
  for (const auto& [name, type] : EnumNames<AchievementType>::entries) {
    const int id = static_cast<int>(type);
    // The file name is the number of the enum value, so type 3 loads "Sprites/Achievements/3". A
    // new type needs a sprite under its number, and renumbering the enum changes which picture
    // belongs to which achievement.
    fill->AchievementPictures[id] = engine::Resources::LoadSprite("Sprites/Achievements/" + std::to_string(id));
  }

  // A thin scroll bar along the list's right edge.
  GameObject* bar = kit::Node(list->parent(), "Scrollbar");
  {
    auto& r = bar->rectTransform();
    // Both anchors lie on the right edge, so the offsets set the width: from -44 to -32 is 12.
    // Vertically the bar follows the parent's height, less 70 below and 200 above.
    r.anchorMin = {1, 0};
    r.anchorMax = {1, 1};
    r.SetOffsetMin({-44, 70});
    r.SetOffsetMax({-32, -200});
  }
  // Zero alpha keeps the track invisible; only the handle is seen.
  kit::Fill(bar, {0, 0, 0, 0}, 6);
  GameObject* handle = kit::Stretch(kit::Node(bar, "Handle"));
  kit::Fill(handle, color::Muted, 6);
  auto* scrollbar = bar->AddComponent<engine::Scrollbar>();
  scrollbar->handleRect = handle;
  scrollbar->direction = engine::Scrollbar::Direction::BottomToTop;
  list->GetComponent<engine::ScrollRect>()->verticalScrollbar = scrollbar;

  // The achievement managers live on from here for the rest of the run.
  AchievementObserver::Instance();
  AchievementsSender::Instance();
  if (auto* reciever = AchievementsReciever::Instance()) {
    // The receiver gets this window and the bar made above, so this step has to follow the
    // building of the scroll bar.
    reciever->AchievementScreen = window;
    reciever->achScrollbar = scrollbar;
  }
}

void BuildAchievementsButton(GameObject* button, GameObject* marker) {
  auto* component = button->AddComponent<AchievementsButton>();
  component->NewAchievementMarker = marker;
  if (auto* b = button->GetComponent<engine::Button>())
    b->onClick.AddPersistentListener([] {
      // The receiver is looked up at the click, so the button holds no pointer to it, and a click
      // without one does nothing.
      if (auto* reciever = AchievementsReciever::Instance()) reciever->GetAchievements();
    });
}

}  // namespace game::scenes
