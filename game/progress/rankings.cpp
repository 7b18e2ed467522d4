/*
 * Fetches one page of the ranking at a time and shows it as rows, either for all players or for
 * the current language. FillRanksRows holds the page number and the list type; ShowRankingData
 * passes them to RankingReceiver, whose answer comes back through OnServerResponce and replaces
 * the rows. RankingScreen watches the toggles and raises OnTypeChanged, which makes an enabled
 * FillRanksRows switch lists. The loading indicator starts with the request and stops when the
 * answer is shown or HandleError runs.
 */
#include "game/progress/rankings.h"

#include "engine/application.h"
#include "engine/resources.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "game/config.h"
#include "game/core/indicator_handler.h"
#include "game/core/language.h"
#include "game/core/net_manager.h"
#include "game/core/players_manager.h"
#include "game/core/safety_action.h"
#include "game/core/transition_panels_manager.h"
#include "game/progress/players_name_initializer.h"
#include "platform/json_record.h"

namespace game {

PICTORA_JSON_RECORD(RankPlayer, name, rating, position)
PICTORA_JSON_RECORD(RootRankings, Players, page, pageCount, pageSize, rating, totalCount, position)

namespace {
// A fresh run (the engine's Reset between tests) starts without listeners.
const bool kResetHook = [] {
  // The event is static and outlives the screens, so its listeners must be cleared explicitly.
  engine::Application::Get().onReset.Subscribe([] { RankingScreen::OnTypeChanged.Clear(); });
  return true;
}();

void StopIndicator() {
  if (auto* i = IndicatorHandler::Instance()) i->StopIndicator();
}

void SetInteractable(engine::GameObject* paging, bool usable) {
  if (!paging) return;
  if (auto* button = paging->GetComponent<engine::Button>()) button->interactable = usable;
}
}  // namespace

// ---- RankingReceiver

bool RankingReceiver::ReadRankings(const std::string& text, RootRankings& out) { return FromJson(text, out); }

void RankingReceiver::GetRankings(int page) {
  Send({{"page", std::to_string(page)}, {"pageSize", std::to_string(ROWS_PER_PAGE)}});
}

void RankingReceiver::GetRankingsByLanguage(int page) {
  Send({{"page", std::to_string(page)},
        {"pageSize", std::to_string(ROWS_PER_PAGE)},
        {"language", Languages::SystemName(PlayersManager::GetCurrentLanguage())}});
}

// Shared by both lists, which differ only in the form's "language" entry. An empty or unreadable
// answer takes the same path as a server error.
void RankingReceiver::Send(std::map<std::string, std::string> form) {
  MakeSingleRequest(ServerRequest::Build()
                        .URLRequest(GameConfig::BackendBaseUrl + LIST_PATH)
                        .MethodName("GET")
                        .ParametersForm(std::move(form))
                        .OnServerErrorAction([this] { HandleError(); })
                        .OnSuccessAction([this](const std::vector<std::string>& answer) {
                          RootRankings rankings;
                          // The empty check must come first, since answer[0] needs an element.
                          if (answer.empty() || !ReadRankings(answer[0], rankings)) {
                            HandleError();
                            return;
                          }
                          if (auto* fill = FillRanksRows::Find()) fill->OnServerResponce(rankings);
                        }));
}

void RankingReceiver::HandleError() {
  StopIndicator();
  if (auto* panels = TransitionPanelsManager::Existing()) panels->ShowServerProblem();
}

// ---- FillRanksRows

FillRanksRows* FillRanksRows::Find() {
  if (auto* fill = Existing()) return fill;
  if (s_IsDestroyed) return nullptr;
  // The search result is kept in s_Instance. After destruction the search is skipped and callers
  // get null.
  s_Instance = engine::FindObjectOfType<FillRanksRows>(true);
  return s_Instance.get();
}

void FillRanksRows::ShowRankingData() {
  // Checked before the indicator is shown, so being offline leaves no indicator running.
  if (!NetManager::IsConnectionOK()) {
    if (auto* panels = TransitionPanelsManager::Existing()) panels->ShowAlertDialog();
    return;
  }
  if (auto* i = IndicatorHandler::Instance()) i->ShowIndicator();
  auto* receiver = RankingReceiver::Instance();
  if (!receiver) return;
  if (isLanguageType)
    receiver->GetRankingsByLanguage(currentPage);
  else
    receiver->GetRankings(currentPage);
}

void FillRanksRows::OnServerResponce(const RootRankings& rankings) {
  // The window opens with the answer, not with the request, and only if no window is shown yet.
  if (auto* panels = TransitionPanelsManager::Existing(); panels && RankingsScreen && !panels->IsCurrentWindowShown())
    panels->ShowWindow(RankingsScreen.get());
  StopIndicator();
  for (auto& row : _rows)
    if (row) engine::Destroy(row->gameObject());
  _rows.clear();

  totalPlayersCount = rankings.totalCount;
  UpdatePaging();

  const std::string ownName = PlayersNameInitializer::GetPlayerName();
  if (NameCurrentPlayer) NameCurrentPlayer->text = ownName;
  // A position of 0 or NO_POSITION means the player is unranked and shows as "-"; 12 shows as
  // "12".
  if (PositionCurrentPlayer)
    PositionCurrentPlayer->text = rankings.position == 0 || rankings.position == NO_POSITION
                                      ? std::string("-")
                                      : std::to_string(rankings.position);
  if (ScoreCurrentPlayer) ScoreCurrentPlayer->text = std::to_string(rankings.rating);

  if (!RankingPlayerTemplate || !RowsContainer) return;
  for (const RankPlayer& player : rankings.Players) {
    RankingRow* row = RankingPlayerTemplate(RowsContainer.get());
    if (!row) continue;
    // Numbered by the rows kept, so a row that could not be made leaves no gap: Row1 is followed
    // by Row2.
    row->gameObject()->name = "Row" + std::to_string(_rows.size() + 1);  // a path for scripts
    FillRow(*row, player, rankings, ownName);
    _rows.emplace_back(row);
  }
}

void FillRanksRows::FillRow(RankingRow& row, const RankPlayer& player, const RootRankings& rankings,
                            const std::string& ownName) const {
  // Names need not be unique, so the position must match too. With two players called Ann at 4 and
  // 9 and an own position of 9, only the second is coloured.
  const bool own = player.name == ownName && player.position == rankings.position;
  if (row.Name) {
    row.Name->text = player.name;
    if (own) row.Name->color = ColorNameText;
  }
  if (row.Rating) row.Rating->text = std::to_string(player.rating);
  // Positions 1 to 3 get a circle in their own colour and ColorTextRank for the number. Position 4
  // has its circle hidden and a white number.
  const bool top = player.position >= 1 && player.position <= 3;
  if (row.Circle) {
    row.Circle->gameObject()->SetActive(top);
    if (top)
      row.Circle->color = player.position == 1 ? ColorCircle1 : player.position == 2 ? ColorCircle2 : ColorCircle3;
  }
  if (row.Position) {
    row.Position->text = std::to_string(player.position);
    row.Position->color = top ? ColorTextRank : engine::Color::White();
  }
}

void FillRanksRows::UpdatePaging() {
  SetInteractable(Previous.get(), currentPage != 0);
  SetInteractable(Next.get(), PlayersRemain());
}

void FillRanksRows::OnNextClick() {
  if (!PlayersRemain()) return;
  ++currentPage;
  ShowRankingData();
}

void FillRanksRows::OnPreviousClick() {
  // Pages count from 0, and this keeps the number from going negative.
  if (currentPage == 0) return;
  --currentPage;
  ShowRankingData();
}

void FillRanksRows::OnTypeChanged() {
  // The old page number belongs to the other list, so the new one starts at its first page.
  currentPage = 0;
  // The type is flipped, not read from a toggle, so each event must stand for one real change.
  // ChangeType ensures this by ignoring an unchanged toggle.
  isLanguageType = !isLanguageType;
  ShowRankingData();
}

void FillRanksRows::OnEnable() {
  // The callback holds a handle and tests it, so it does nothing once the object is gone.
  engine::Handle<FillRanksRows> self(this);
  _typeChanged = RankingScreen::OnTypeChanged.Subscribe([self] {
    if (self) self->OnTypeChanged();
  });
}

// Pairs with OnEnable. A subscription left behind would run the handler twice per event after the
// next enable, and the two flips would cancel out.
void FillRanksRows::OnDisable() { RankingScreen::OnTypeChanged.Unsubscribe(_typeChanged); }

// ---- RankingScreen

engine::Toggle* RankingScreen::GroupActive() const {
  if (!ToggleGroup) return nullptr;
  auto active = ToggleGroup->ActiveToggles();
  return active.empty() ? nullptr : active.front();
}

// Records the initial toggle without raising the event, so that only a later change switches the
// list.
void RankingScreen::Start() { ActiveToggle = GroupActive(); }

// Read on each enable, so a language changed since the last showing appears here.
void RankingScreen::OnEnable() {
  const Language language = PlayersManager::GetCurrentLanguage();
  if (TextLanguage) TextLanguage->text = Languages::Name(language);
  if (FlagLanguage)
    FlagLanguage->sprite = engine::Resources::LoadSprite("Sprites/Settings/Flags/" + Languages::Code(language));
}

void RankingScreen::ChangeType() {
  engine::Toggle* active = GroupActive();
  if (!active || active == ActiveToggle.get()) return;
  // Stored before the event is raised, so a call to ChangeType from a listener finds no change and
  // stops.
  ActiveToggle = active;
  SafetyAction::SafeInvoke(OnTypeChanged);
}

// ---- ToggleRankingHelper

void ToggleRankingHelper::OnToggleClick(bool isOn) {
  if (auto* marker = gameObject()->Find("Marker")) marker->SetActive(isOn);
}

}  // namespace game
