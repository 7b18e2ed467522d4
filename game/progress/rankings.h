#pragma once
// The rankings window: `RankingReceiver` asks the backend for a page of the
// ranking (all players or the current language's), `FillRanksRows` fills
// the window and pages through it, `RankingScreen` shows the current
// language and tells which list is chosen, `ToggleRankingHelper` marks the
// chosen list's switch.
#include <functional>
#include <string>
#include <vector>

#include "engine/event.h"
#include "engine/game_object.h"
#include "engine/ui/graphic.h"
#include "game/backend/server_reciever.h"
#include "game/core/mono_singleton.h"

namespace engine {
class Text;
class Toggle;
class ToggleGroup;
}  // namespace engine

namespace game {

// One row of a ranking page ("Player" on the wire).
struct RankPlayer {
  std::string name;
  int rating = 0;
  int position = 0;
};

// The answer of the ranking list.
struct RootRankings {
  std::vector<RankPlayer> Players;
  int page = 0;
  int pageCount = 0;
  int pageSize = 0;
  int rating = 0;
  int totalCount = 0;
  int position = 0;  // 0 or NO_POSITION when the player has none
};

class RankingReceiver : public ServerReciever<RankingReceiver> {
 public:
  static constexpr const char* LIST_PATH = "/pictoraQuest/rating/player-rating-list";
  static constexpr int ROWS_PER_PAGE = 50;

  void GetRankings(int page);
  void GetRankingsByLanguage(int page);
  // The answer's text as a ranking; false when it is not one.
  static bool ReadRankings(const std::string& text, RootRankings& out);

 private:
  void Send(std::map<std::string, std::string> form);
  void HandleError();
};

// One row made from the row template.
class RankingRow : public engine::Behaviour {
 public:
  engine::Handle<engine::Text> Name;
  engine::Handle<engine::Text> Rating;
  engine::Handle<engine::Image> Circle;  // behind the position of the top three
  engine::Handle<engine::Text> Position;
};

class FillRanksRows : public MonoSingleton<FillRanksRows> {
 public:
  static constexpr int NO_POSITION = 2147483647;

  // Builds a fresh row under the container.
  std::function<RankingRow*(engine::GameObject* container)> RankingPlayerTemplate;
  engine::Handle<engine::GameObject> RankingsScreen;
  engine::Color ColorCircle1, ColorCircle2, ColorCircle3;
  engine::Color ColorTextRank;
  engine::Color ColorNameText;
  int currentPage = 0;
  int pageSize = RankingReceiver::ROWS_PER_PAGE;
  engine::Handle<engine::GameObject> RowsContainer;
  bool isLanguageType = false;
  int totalPlayersCount = 0;
  engine::Handle<engine::Text> NameCurrentPlayer, PositionCurrentPlayer, ScoreCurrentPlayer;
  // The paging buttons.
  engine::Handle<engine::GameObject> Next, Previous;

  // The container even while its window is closed.
  static FillRanksRows* Find();

  // The lobby's rankings control.
  void ShowRankingData();
  void OnServerResponce(const RootRankings& rankings);
  void OnNextClick();
  void OnPreviousClick();
  // The list switch changed: back to page 0 of the other list.
  void OnTypeChanged();

  const std::vector<engine::Handle<RankingRow>>& Rows() const { return _rows; }

  void OnEnable() override;
  void OnDisable() override;

 private:
  bool PlayersRemain() const { return totalPlayersCount > pageSize * (currentPage + 1); }
  void UpdatePaging();
  void FillRow(RankingRow& row, const RankPlayer& player, const RootRankings& rankings,
               const std::string& ownName) const;

  std::vector<engine::Handle<RankingRow>> _rows;
  engine::SubscriptionId _typeChanged = 0;
};

class RankingScreen : public MonoSingleton<RankingScreen> {
 public:
  engine::Handle<engine::Image> FlagLanguage;
  engine::Handle<engine::Text> TextLanguage;
  engine::Handle<engine::ToggleGroup> ToggleGroup;
  engine::Handle<engine::Toggle> ActiveToggle;

  static inline engine::Event<> OnTypeChanged;

  // Bound to the value change of the list switches.
  void ChangeType();

  void OnEnable() override;
  void Start() override;

 private:
  engine::Toggle* GroupActive() const;
};

// On a list switch: shows its child "Marker" exactly while it is on.
class ToggleRankingHelper : public engine::Behaviour {
 public:
  void OnToggleClick(bool isOn);
};

}  // namespace game
