// The daily screen's contents: the quest box (today's word, Play, the
// countdown) and the row of seven chest day cells; the opened-chest dialog;
// and the daily managers pointed at them.
#include <string>

#include "engine/resources.h"
#include "engine/ui/canvas.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "game/daily/chest_animation.h"
#include "game/daily/daily_info_reciever.h"
#include "game/daily/daily_quest_manager.h"
#include "game/daily/dayly_rewards_manager.h"
#include "game/localization/text_localization.h"
#include "game/scenes/scene_parts.h"
#include "game/scenes/ui_kit.h"

namespace game::scenes {

namespace {

using engine::GameObject;
using engine::Vec2;
namespace color = kit::color;

// Anchors are fractions of the parent with y pointing up, so offsets from kTop are negative and
// those from kBottom positive.
constexpr Vec2 kCenter{0.5f, 0.5f};
constexpr Vec2 kTop{0.5f, 1};
constexpr Vec2 kBottom{0.5f, 0};
constexpr Vec2 kCellSize{200, 318};

// The click handlers call these at the moment of the click and test the result. They capture
// nothing, so no handler holds a stale manager.
DailyQuestManager* Quest() { return DailyQuestManager::Instance(); }
DaylyRewardsManager* Rewards() { return DaylyRewardsManager::Instance(); }

// The chest takes no pointer hits, so it cannot swallow a click meant for something it covers.
GameObject* ChestPicture(GameObject* parent, const char* name, float size, Vec2 position) {
  GameObject* g = kit::Place(kit::Node(parent, name), kCenter, position, {size, size});
  kit::Sprite(g, "Sprites/UI/chest")->raycastTarget = false;
  return g;
}

// One day cell: "Header" (its label formats the day number), "Decor" (the
// glow of today's closed chest), "Armature" (that chest, animated; not on
// day 7), "ImageChest" (the still chest with the claimed mark as its first
// child), "ImageBottom" (its label says what the day holds, or counts down)
// and "CollectBtn".
GameObject* DayCell(GameObject* row, int day, Vec2 position) {
  // The name ends in the day number, from "Day1" to "Day7"; the parts inside carry the same names
  // in each cell.
  GameObject* cell = kit::Place(kit::Node(row, "Day" + std::to_string(day)), kCenter, position, kCellSize);
  auto* plate = kit::Fill(cell, day == 7 ? color::Indigo : color::Violet, 30);
  if (day == 7) {
    plate->outlineWidth = 4;
    plate->outlineColor = color::Gold;
  }

  GameObject* header = kit::Place(kit::Node(cell, "Header"), kTop, {0, -34}, {kCellSize.x - 16, 50});
  auto* headerLabel = kit::Label(kit::Stretch(kit::Node(header, "Text")), "daily_day", 32, true, color::White);
  // The day number goes in as a parameter and not as finished text, so the label can be formatted
  // again from its key.
  headerLabel->gameObject()->GetComponent<TextLocalization>()->ParamsForReplace = {std::to_string(day)};

  GameObject* decor = kit::Place(kit::Node(cell, "Decor"), kCenter, {0, 14}, {176, 176});
  auto* glow = kit::Fill(decor, {1, 0.78f, 0.24f, 0.35f}, 88);
  glow->raycastTarget = false;
  glow->outlineWidth = 6;
  glow->outlineColor = color::Gold;
  // Cells are built in a neutral state: glow, animated chest, claimed mark and collect button all
  // start hidden, leaving the still chest and the bottom label.
  decor->SetActive(false);

  if (day != 7) {
    GameObject* armature = ChestPicture(cell, "Armature", 132, {0, 14});
    auto* animation = armature->AddComponent<ChestAnimation>();
    // Here the node animates itself and gets no glow or open and closed sprites, unlike the chest
    // of the dialog. Code that looks for "Armature" must accept that day 7 has none.
    animation->Body = armature;
    armature->SetActive(false);
  }

  // Centred on the same point as "Armature", so one can take the other's place without a jump. The
  // last day's chest is larger, 150 against 120.
  GameObject* chest = ChestPicture(cell, "ImageChest", day == 7 ? 150 : 120, {0, 14});
  // Sits at the chest's lower right corner. As a child of the chest it disappears whenever the
  // still chest is hidden.
  GameObject* mark = kit::Place(kit::Node(chest, "Claimed"), {1, 0}, {-14, 14}, {64, 64});
  auto* markPlate = kit::Fill(mark, color::Green, 32);
  markPlate->outlineWidth = 4;
  markPlate->outlineColor = color::White;
  GameObject* tick = kit::Stretch(kit::Node(mark, "Icon"), 10, 10, 10, 10);
  kit::Sprite(tick, "Sprites/UI/check")->raycastTarget = false;
  mark->SetActive(false);

  GameObject* bottom = kit::Place(kit::Node(cell, "ImageBottom"), kBottom, {0, 40}, {kCellSize.x - 20, 56});
  kit::Fill(bottom, {0, 0, 0, 0.22f}, 28);
  auto* bottomLabel =
      kit::Label(kit::Stretch(kit::Node(bottom, "Text"), 8, 8, 0, 0), "comming_soon_button", 26, true, color::White);
  bottomLabel->bestFit = true;

  GameObject* collect =
      kit::PrimaryButton(cell, "CollectBtn", "daily_collect", kBottom, {0, 40}, {kCellSize.x - 16, 72}, [] {
        if (auto* rewards = Rewards()) rewards->OnCollectdRewardClick();
      });
  if (auto* label = collect->GetComponentInChildren<engine::Text>(true)) label->bestFit = true;
  collect->SetActive(false);
  return cell;
}

}  // namespace

// Has to run before the other builders here, which take its result and use the pointers untested.
// The info receiver is created too but not returned, as none of them needs it.
DailyManagers BuildDailyManagers(GameObject* managers) {
  DailyManagers daily;
  kit::Node(managers, "DailyInfoReciever")->AddComponent<DailyInfoReciever>();
  daily.quest = kit::Node(managers, "DailyQuestManager")->AddComponent<DailyQuestManager>();
  daily.rewards = kit::Node(managers, "DaylyRewardsManager")->AddComponent<DaylyRewardsManager>();
  return daily;
}

void BuildDailyScreen(const DailyManagers& daily, GameObject* window, GameObject* card) {
  DailyQuestManager* quest = daily.quest;
  DaylyRewardsManager* rewards = daily.rewards;

  // Today's word.
  GameObject* box = kit::Place(kit::Node(card, "Quest"), kTop, {0, -390}, {840, 400});
  // White with an outline: the orange Play button stands out of white as
  // the look page has it, not of a pale tint.
  auto* boxImage = kit::Fill(box, color::White, 32);
  boxImage->outlineWidth = 4;
  boxImage->outlineColor = color::Track;
  GameObject* today = kit::Place(kit::Node(box, "Today"), kTop, {0, -60}, {760, 70});
  kit::Label(today, "daily_today", 44, true, color::Indigo);
  GameObject* icon = kit::Place(kit::Node(box, "Icon"), kCenter, {0, 14}, {120, 120});
  kit::Sprite(icon, "Sprites/UI/calendar")->raycastTarget = false;
  GameObject* play = kit::PrimaryButton(box, "PlayButton", "daily_play", kBottom, {0, 86}, {460, 120}, [] {
    if (auto* q = Quest()) q->StartDailyQuest();
  });
  // Shown instead of Play once today's quest is solved: "Next quest in"
  // and the countdown (the label is the timer's first child).
  GameObject* timer = kit::Place(kit::Node(box, "Timer"), kBottom, {0, 86}, {760, 120});
  // Created before "NextIn" although it stands below it on screen, because it has to stay the
  // first child.
  GameObject* countdown = kit::Place(kit::Node(timer, "Countdown"), {0.5f, 0}, {0, 30}, {360, 60});
  kit::PlainLabel(countdown, "", 48, true, color::Indigo);
  GameObject* nextIn = kit::Place(kit::Node(timer, "NextIn"), {0.5f, 1}, {0, -24}, {700, 48});
  kit::Label(nextIn, "daily_next_in", 32, false, color::Muted);
  timer->SetActive(false);

  // The chest row: four cells above, three below.
  GameObject* title = kit::Place(kit::Node(card, "ChestsTitle"), kTop, {0, -650}, {760, 70});
  kit::Label(title, "daily_chests_title", 44, true, color::Indigo);
  GameObject* days = kit::Place(kit::Node(card, "Days"), kTop, {0, -1040}, {900, 670});
  for (int day = 1; day <= DaylyRewardsManager::DAYS_IN_ROW_COUNT; ++day) {
    const bool top = day <= 4;
    // The top row is centred between days 2 and 3, the lower one on day 6: day 1 lands at -324,
    // day 4 at 324, day 5 at -216 and day 7 at 216. A step of 216 leaves 16 between cells 200
    // wide. Another number of days would need new formulas.
    const float x = top ? (day - 2.5f) * 216.f : (day - 6) * 216.f;
    DayCell(days, day, {x, top ? 166.f : -166.f});
  }

  quest->PlayBtn = play->GetComponent<engine::Button>();
  // The manager gets the whole timer node, so hiding it hides the caption with the countdown.
  quest->Timer = timer;
  quest->DailyScreen = window;
  rewards->GeneralDaysContainer = days;
}

// Needs daily.rewards to be set; the quest manager is not used here.
void BuildChestDialog(const DailyManagers& daily, GameObject* window, GameObject* card) {
  DaylyRewardsManager* rewards = daily.rewards;
  GameObject* chest = kit::Place(kit::Node(card, "Chest"), kCenter, {0, 110}, {320, 320});
  GameObject* glow = kit::Place(kit::Node(chest, "Glow"), kCenter, {0, 0}, {340, 340});
  auto* glowImage = kit::Fill(glow, {1, 0.78f, 0.24f, 0.45f}, 170);
  glowImage->raycastTarget = false;
  glow->SetActive(false);
  GameObject* body = ChestPicture(chest, "Body", 260, {0, 0});
  // Sits on the parent of both glow and body, so it can address them separately. The sprites
  // loaded below let it change the body from closed to open.
  auto* animation = chest->AddComponent<ChestAnimation>();
  animation->Body = body;
  animation->Glow = glow;
  animation->ClosedSprite = engine::Resources::LoadSprite("Sprites/UI/chest");
  animation->OpenSprite = engine::Resources::LoadSprite("Sprites/UI/chest-open");

  GameObject* reward = kit::Place(kit::Node(card, "Reward"), kCenter, {0, -130}, {700, 100});
  GameObject* kind = kit::Place(kit::Node(reward, "RewardTypeImage"), {0, 0.5f}, {60, 0}, {96, 96});
  // The coin picture and the "coins" text are starting contents; the image and label are handed to
  // the manager below so that it can set the real reward.
  auto* kindImage = kit::Sprite(kind, PrizeSprite(BenefitType::COINS));
  kindImage->raycastTarget = false;
  GameObject* value = kit::Stretch(kit::Node(reward, "RewardValue"), 120, 0, 0, 0);
  auto* valueLabel = kit::Label(value, "coins", 56, true, color::Indigo, engine::TextAnchor::MiddleLeft);
  // Under a hint amount: which hint it is.
  GameObject* hintName = kit::Place(kit::Node(card, "RewardKind"), kCenter, {0, -215}, {700, 60});
  // The key is only a first value and the line starts hidden. Without wrapping the hint's name
  // stays on one line.
  kit::Label(hintName, HintNameKey(BenefitType::FREE_HINT_REVEAL), 38, true, color::Muted)->wrap = false;
  hintName->SetActive(false);

  // Enter collects, as the dialog's main button.
  kit::MainButton(
      kit::PrimaryButton(card, "CollectButton", "daily_collect", kBottom, {0, 110}, {500, 130}, CollectChestReward));

  rewards->ClaimRewardDialog = window;
  rewards->RewardValue = valueLabel;
  rewards->RewardTypeImage = kindImage;
  // Found on the same node as the label, so the manager can reach both the text and, through it,
  // the object to show or hide.
  rewards->RewardKind = hintName->GetComponent<engine::Text>();
  rewards->Coin = engine::Resources::LoadSprite(PrizeSprite(BenefitType::COINS));
  rewards->HintRemove = engine::Resources::LoadSprite(PrizeSprite(BenefitType::FREE_HINT_REMOVE));
  rewards->HintReveal = engine::Resources::LoadSprite(PrizeSprite(BenefitType::FREE_HINT_REVEAL));
  rewards->Chest = animation;
}

// A named function, not a lambda, so other code can trigger the same collect. BuildChestDialog
// uses it before this point, so its declaration must stay in an included header.
void CollectChestReward() {
  if (auto* r = Rewards()) r->OnFinalCollectReward();
}

// Adds to a button that already exists. A node without a Button gets no click handler, but its
// marker and countdown are still handed over; daily.quest must be set in either case.
void BuildDailyLobbyButton(const DailyManagers& daily, GameObject* button, GameObject* marker, GameObject* countdown) {
  if (auto* b = button->GetComponent<engine::Button>())
    b->onClick.AddPersistentListener([] {
      if (auto* q = Quest()) q->ShowDailyStartScreen();
    });
  daily.quest->NewIcon = marker;
  daily.quest->LobbyTimer = countdown;
}

}  // namespace game::scenes
