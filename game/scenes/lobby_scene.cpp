// The main scene "Lobby": its managers, the lobby panel, the game panel's
// frame, every window over the dimmed backdrop, the busy indicator and the
// overlay that continues the splash picture.
#include <string>

#include "engine/audio.h"
#include "engine/input.h"
#include "engine/resources.h"
#include "engine/scene.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input_field.h"
#include "engine/ui/layout.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "game/ads/ads_manager.h"
#include "game/analytics/analytics_events.h"
#include "game/content/updates_manager.h"
#include "game/content/updates_reciever.h"
#include "game/content/words_data_manager.h"
#include "game/content/words_server_manager.h"
#include "game/core/audio_manager.h"
#include "game/core/game_panel_layout_manager.h"
#include "game/core/indicator_handler.h"
#include "game/core/language.h"
#include "game/core/lobby_labels.h"
#include "game/core/players_manager.h"
#include "game/core/settings_managers.h"
#include "game/core/small_widgets.h"
#include "game/core/startup.h"
#include "game/core/switcher_helper.h"
#include "game/core/tablet_script.h"
#include "game/core/transition_panels_manager.h"
#include "game/localization/drop_down_helper.h"
#include "game/localization/text_localization.h"
#include "game/notifications/notification_manager.h"
#include "game/progress/date_manager.h"
#include "game/progress/players_name_initializer.h"
#include "game/progress/progress_manager.h"
#include "game/progress/rankings.h"
#include "game/scenes/game_panel.h"
#include "game/scenes/scene_parts.h"
#include "game/scenes/ui_kit.h"
#include "platform/reminder_delivery.h"

namespace game {

using engine::GameObject;
using engine::Handle;
using engine::TextAnchor;
using engine::Vec2;
namespace color = kit::color;

namespace {

// Builds the whole main scene as one tree of objects: managers first, then a canvas with the
// lobby, the game panel and the windows over them. BuildLobbyScene at the end drives it, and the
// Build functions above each add one part and store the resulting objects in the manager that will
// use them. Buttons look their manager up when tapped and not when built, so a lobby button may
// lead to a window that is made later. Windows share one frame from MakeWindow and start inactive.
// Order matters throughout: siblings added later draw on top, and several lookups by name need
// their target to be built already.
constexpr Vec2 kCenter{0.5f, 0.5f};
// As an anchor y runs from 0 at the bottom to 1 at the top, so positions given with this anchor
// have a negative y to go down into the parent.
constexpr Vec2 kTop{0.5f, 1};

// The tap handlers below call this at the moment of the tap and test the result, so a button does
// nothing when there is no panels manager.
TransitionPanelsManager* Panels() { return TransitionPanelsManager::Instance(); }

// Runs an operation of the panels manager on a window when tapped.
std::function<void()> Close(GameObject* window) {
  // The returned action outlives this call, so it keeps a handle to the window and not the raw
  // pointer. If either the window or the manager is gone by the time of the tap, nothing happens.
  Handle<GameObject> h(window);
  return [h] {
    if (auto* p = Panels(); p && h) p->HideWindow(h.get());
  };
}

// The two parts of a window that builders need. The root is what gets shown, hidden and tagged,
// and is what the managers store; the card inside it takes the content. Both are plain pointers
// into the scene tree and own nothing.
struct Window {
  GameObject* root = nullptr;
  GameObject* card = nullptr;
};

// Shows its placeholder while the label it watches is empty (the player
// name before one is known).
class PlaceholderWhileEmpty : public engine::Behaviour {
 public:
  // BuildSettings puts this component on the name field itself, the parent of both objects, and
  // not on the placeholder, which it switches off.
  Handle<engine::Text> label;
  Handle<GameObject> placeholder;
  void Update() override {
    // Label and placeholder fill the same rectangle, so one of them has to give way. Checking each
    // update means that whoever writes the name need not know about the placeholder.
    if (label && placeholder) placeholder->SetActive(label->text.empty());
  }
};

// The settings' line on reminders where the device asks the player first
// (the browser): a tap asks, and the line follows the answer.
class ReminderPermissionLine : public engine::Behaviour {
 public:
  Handle<TextLocalization> label;
  void Update() override {
    if (!label) return;
    // Polled on each update, because the player answers the device's question some time after the
    // tap that asked it. The last branch takes whatever is neither allowed nor still unasked, such
    // as a refusal.
    const std::string key =
        platform::CurrentReminderPermission() == platform::ReminderPermission::Allowed    ? "settings_reminders_on"
        : platform::CurrentReminderPermission() == platform::ReminderPermission::NotAsked ? "settings_reminders_ask"
                                                                                          : "settings_reminders_off";
    // The key is set only when it differs from the current one, so an unchanged permission costs a
    // comparison per update and no new translation of the line.
    if (label->Key() != key) label->SetKey(key);
  }
};

// "7 / 20" under a text field, red once the limit is reached, so that the
// cut at the limit is seen rather than silent.
class CharacterCounter : public engine::Behaviour {
 public:
  Handle<engine::InputField> input;
  Handle<engine::Text> label;
  void Update() override {
    if (!input || !label) return;
    size_t letters = 0;
    // Counts characters of UTF-8 text, not bytes: a continuation byte has the bit pattern 10xxxxxx
    // and is skipped. For "é", stored as C3 A9, C3 & C0 gives C0 and counts, while A9 & C0 gives
    // 80 and does not, so the sum is 1. An accent stored as a character of its own counts
    // separately.
    for (unsigned char c : input->text()) letters += (c & 0xC0) != 0x80;
    // The limit is read from the field each time, so the counter follows the field's setting and
    // needs no number of its own.
    const auto limit = static_cast<size_t>(input->characterLimit);
    label->text = std::to_string(letters) + " / " + std::to_string(limit);
    // Red starts at the limit itself, not beyond it: with a limit of 20, 19 letters are still
    // muted and the 20th turns the counter red, since that is the point where further typing is
    // cut.
    label->color = letters >= limit ? color::Red : color::Muted;
  }
};

// A window: a full-screen root (opacity group, tag) parked one screen to the
// left and inactive, holding a white card with a bold title and a close
// control in its corner.
Window MakeWindow(GameObject* windows, const char* name, const char* tag, Vec2 cardSize, const std::string& titleKey,
                  float screenWidth, std::function<void()> onClose = {}) {
  Window w;
  w.root = kit::Stretch(kit::Node(windows, name));
  w.root->tag = tag;
  // The group fades the window as a whole, card and content together. It starts transparent; a
  // window that is shown without a fade, like the win screen, has to set this back to 1.
  w.root->AddComponent<engine::CanvasGroup>()->alpha = 0;
  // Parked by exactly one canvas width, so that a full-screen root is just out of sight: on a
  // canvas 1080 wide it stands at x = -1080. This is why the caller must have the real canvas
  // width before it builds windows.
  w.root->rectTransform().SetLocalPosition({-screenWidth, 0});
  w.card = kit::Place(kit::Node(w.root, "Card"), kCenter, {0, 0}, cardSize);
  kit::Card(w.card);
  // An empty key gives a window without a "Title" object. BuildAlert and BuildBackgroundInfo look
  // that object up and use it at once, so they depend on passing a key.
  if (!titleKey.empty()) {
    // The box is 220 narrower than the card, 110 on each side: a card of 920 leaves 700 for the
    // title. That keeps the centred text away from the close control in the corner.
    GameObject* title = kit::Place(kit::Node(w.card, "Title"), kTop, {0, -90}, {cardSize.x - 220, 90});
    kit::Label(title, titleKey, 58, true, color::Indigo)->wrap = false;  // one line, shrunk
  }
  // A caller whose window needs more than hiding passes its own action. An empty function counts
  // as false, and the plain Close for this root takes its place.
  GameObject* close = kit::RoundButton(w.card, "CloseButton", "close", {1, 1}, {-78, -78}, 96, color::Track,
                                       onClose ? onClose : Close(w.root));
  close->GetComponent<engine::Image>()->shadow.enabled = false;
  close->Find("Icon")->rectTransform().sizeDelta = {84, 84};
  // Only the root is switched off. The card below it stays active itself, and the builders go on
  // filling it after this returns.
  w.root->SetActive(false);
  return w;
}

GameObject* Text(GameObject* parent, const char* name, const std::string& key, Vec2 anchor, Vec2 pos, Vec2 size,
                 int fontSize, bool bold, engine::Color c, TextAnchor align = TextAnchor::MiddleCenter) {
  // Returns the object rather than the label, because callers go on to add components to it or
  // fetch the one they need. The key is a localization key, not the text to show.
  GameObject* g = kit::Place(kit::Node(parent, name), anchor, pos, size);
  kit::Label(g, key, fontSize, bold, c, align);
  return g;
}

GameObject* Icon(GameObject* parent, const char* name, const std::string& sprite, Vec2 anchor, Vec2 pos, float size,
                 engine::Color tint = engine::Color::White()) {
  // Icons are square, so one size serves for both edges. The default white tint leaves the
  // sprite's own colours as they are.
  GameObject* g = kit::Place(kit::Node(parent, name), anchor, pos, {size, size});
  kit::Sprite(g, "Sprites/UI/" + sprite, tint);
  return g;
}

// A two-state switch: a slider 0..1 drawn as a pill with a round knob,
// toggled by a tap.
SwitcherHelper* MakeSwitch(GameObject* parent, const char* name, Vec2 anchor, Vec2 pos) {
  // The corner radius of 39 is half the height of 78, which makes the ends full half circles. The
  // knob below does the same with 32 for its 64.
  GameObject* g = kit::Place(kit::Node(parent, name), anchor, pos, {150, 78});
  kit::Fill(g, color::Track, 39);
  GameObject* fillArea = kit::Stretch(kit::Node(g, "FillArea"));
  GameObject* fill = kit::Stretch(kit::Node(fillArea, "Fill"));
  kit::Fill(fill, color::Orange, 39)->raycastTarget = false;
  // The inset of 39 at the left and right keeps the knob inside the pill. Its centre travels from
  // x = 39 to 150 - 39 = 111, so with a radius of 32 it stops 7 short of either end, the same
  // margin it has above and below.
  GameObject* handleArea = kit::Stretch(kit::Node(g, "HandleArea"), 39, 39, 0, 0);
  GameObject* handle = kit::Place(kit::Node(handleArea, "Handle"), {0, 0.5f}, {0, 0}, {64, 64});
  auto* knob = kit::Fill(handle, color::White, 32);
  knob->raycastTarget = false;
  knob->shadow.enabled = true;
  knob->shadow.offset = {0, -3};
  knob->shadow.softness = 8;
  auto* slider = g->AddComponent<engine::Slider>();
  slider->fillRect = fill;
  slider->handleRect = handle;
  // With a range of 0 to 1 whole numbers leave just the two end positions, so the slider cannot
  // rest half way.
  slider->wholeNumbers = true;
  slider->interactable = false;  // taps toggle, see below
  slider->transition = engine::Selectable::Transition::None;
  auto* switcher = g->AddComponent<SwitcherHelper>();
  // The switcher works on this slider, and BuildSettings reaches the slider through the switcher
  // to subscribe to its changes, so it has to be set before the switch is returned.
  switcher->_slider = slider;
  Handle<SwitcherHelper> h(switcher);
  auto* tap = kit::AddButton(g, [h] {
    if (h) h->ChangeState();
  });
  tap->transition = engine::Selectable::Transition::None;
  return switcher;
}

// --- Lobby -----------------------------------------------------------------

struct LobbyRefs {
  GameObject* lobby = nullptr;
  GameObject* playButton = nullptr;
  // The three daily parts are made with the lobby but connected later, once the daily window has
  // been built; they are carried out here for BuildDailyLobbyButton.
  GameObject* dailyButton = nullptr;
  GameObject* dailyMarker = nullptr;
  GameObject* dailyCountdown = nullptr;
};

GameObject* LobbyRoundButton(GameObject* row, const char* name, const char* icon, const std::string& captionKey,
                             float x, engine::Color fill) {
  // The button sits 30 above the row's centre to leave room for the caption that hangs below it.
  // The four buttons stand 248 apart, at -372, -124, 124 and 372, so 58 remain between circles of
  // 190.
  GameObject* b = kit::RoundButton(row, name, icon, kCenter, {x, 30}, 190, fill);
  GameObject* caption = kit::Place(kit::Node(b, "Caption"), {0.5f, 0}, {0, -44}, {260, 60});
  // A long caption takes a second line before it gets small.
  auto* label = kit::Label(caption, captionKey, 30, true, color::White);
  label->resizeTextMinSize = 22;
  return b;
}

LobbyRefs BuildLobby(GameObject* canvas, float canvasScale) {
  LobbyRefs refs;
  GameObject* lobby = kit::Stretch(kit::Node(canvas, "Lobby"));
  lobby->AddComponent<engine::CanvasGroup>();
  refs.lobby = lobby;

  // The settings window does not exist yet when this runs. The action reads it from the manager at
  // the tap, by which time BuildSettings has stored it.
  kit::RoundButton(lobby, "SettingsButton", "gear", {0, 1}, {100, -100}, 130, {1, 1, 1, 0.16f}, [] {
    if (auto* p = Panels()) p->ShowWindow(p->Settings.get());
  });
  GameObject* coins = kit::CoinsPill(lobby, {1, 1}, {-190, -100});
  coins->Find("CoinsText")->AddComponent<CoinsText>();

  GameObject* logo = kit::Place(kit::Node(lobby, "Logo"), kTop, {0, -470}, {880, 309});
  kit::CrispSprite(logo, "Sprites/UI/logo", 880, canvasScale);

  // The big Play button with the current level; it pulses until first tapped.
  GameObject* play = kit::PrimaryButton(lobby, "PlayButton", "lobby_play", kCenter, {0, 80}, {660, 240}, [] {
    if (auto* p = Panels()) p->StartGame(false);
  });
  // Raises the label's lower edge to make room for the level line. That line's box is 240 - 150 -
  // 22 = 68 high and lies from 22 to 90 above the button's bottom.
  play->Find("Label")->rectTransform().SetOffsetMin({16, 70});
  play->Find("Label")->GetComponent<engine::Text>()->fontSize = 88;
  GameObject* level = kit::Stretch(kit::Node(play, "LevelText"), 16, 16, 150, 22);
  kit::Label(level, "level_number", 40, true, {1, 1, 1, 0.9f});
  level->AddComponent<NumberInText>();
  level->AddComponent<CurrentLevelText>();
  auto* pulse = play->AddComponent<ScaleYoyoAnimator>();
  pulse->TargetValue = 0.92f;
  // Added switched off, so the button stands still until something enables the animation.
  pulse->SetEnabled(false);
  play->AddComponent<StartButtonAnimControl>();
  refs.playButton = play;

  // The row of round feature buttons.
  GameObject* row = kit::Node(lobby, "Buttons");
  {
    // Anchored to both sides with a width of -80, the row is the canvas width less 80: 1000 on a
    // canvas of 1080. The outer buttons reach 372 + 95 = 467 from the centre, 934 in all, and so
    // fit.
    auto& r = row->rectTransform();
    r.anchorMin = {0, 0.5f};
    r.anchorMax = {1, 0.5f};
    r.anchoredPosition = {0, -400};
    r.sizeDelta = {-80, 300};
    row->AddComponent<TabletScript>();
  }
  GameObject* daily = LobbyRoundButton(row, "DailyButton", "calendar", "lobby_daily", -372, color::White);
  {
    GameObject* marker = kit::Place(kit::Node(daily, "NewMarker"), {1, 1}, {-10, -8}, {120, 54});
    kit::Fill(marker, color::Red, 27);
    kit::Label(kit::Stretch(kit::Node(marker, "Text")), "lobby_daily_new", 28, true, color::White);
    // The marker and the countdown below start hidden, so a fresh lobby claims neither a new quest
    // nor a solved one before the daily part has decided.
    marker->SetActive(false);
    // Today's quest solved: the time to the next one under the caption.
    GameObject* countdown = kit::Place(kit::Node(daily, "Countdown"), {0.5f, 0}, {0, -96}, {250, 48});
    kit::PlainLabel(kit::Stretch(kit::Node(countdown, "Text")), "", 30, false, {1, 1, 1, 0.85f});
    countdown->SetActive(false);
    refs.dailyButton = daily;
    refs.dailyMarker = marker;
    refs.dailyCountdown = countdown;
  }
  GameObject* achievements =
      LobbyRoundButton(row, "AchievementsButton", "trophy", "lobby_achievements", -124, color::White);
  {
    GameObject* marker = kit::Place(kit::Node(achievements, "Marker"), {1, 1}, {-22, -22}, {48, 48});
    kit::Fill(marker, color::Red, 24)->outlineWidth = 0;
    marker->SetActive(false);
    scenes::BuildAchievementsButton(achievements, marker);
  }
  scenes::BuildRankingsButton(LobbyRoundButton(row, "RankingsButton", "podium", "lobby_rankings", 124, color::White));
  GameObject* freeCoins = LobbyRoundButton(row, "FreeCoinsButton", "video", "lobby_free_coins", 372, color::White);
  {
    // Usable only while a video is ready; a press plays it.
    auto* button = freeCoins->GetComponent<engine::Button>();
    // The listener is added by hand because LobbyRoundButton takes no action. The same button
    // object is then given to the component below, which needs it together with the caption and
    // the message.
    button->onClick.AddPersistentListener([] {
      if (auto* ads = AdsManager::Instance()) ads->ShowRewarded();
    });
    auto* rewarded = freeCoins->AddComponent<RewardedVideoButton>();
    rewarded->FreeCoinsButton = button;
    rewarded->FreeCoinsText = freeCoins->Find("Caption")->GetComponent<engine::Text>();
    rewarded->disabledTextColor = {1, 1, 1, 0.45f};
    // What a tap on the grey button says for a moment, below the row.
    GameObject* message = kit::Place(kit::Node(lobby, "NoVideoMessage"), {0.5f, 0}, {0, 250}, {900, 120});
    // Neither the message's plate nor its text takes touches, so controls under it can still be
    // tapped while it shows.
    kit::Fill(message, {0.1f, 0.08f, 0.25f, 0.88f}, 60)->raycastTarget = false;
    kit::Label(kit::Stretch(kit::Node(message, "Text"), 40, 40, 10, 10), "free_coins_no_video", 36, true, color::White)
        ->raycastTarget = false;
    message->SetActive(false);
    rewarded->NoVideoMessage = message;
  }
  return refs;
}

// --- Game panel frame ---------------------------------------------------------

GameObject* BuildGamePanel(GameObject* canvas) {
  // The names in this panel are part of its contract. The game panel's wiring finds "TopBar",
  // "LevelNumber" and "CoinsText" by name, and BuildLobbyScene finds "TopBar/BackButton", so a
  // renamed object must be renamed there too.
  GameObject* panel = kit::Stretch(kit::Node(canvas, "PanelGamePlay"));
  panel->AddComponent<engine::CanvasGroup>();
  GameObject* top = kit::Band(kit::Node(panel, "TopBar"), 1, 180);
  kit::RoundButton(top, "BackButton", "back", {0, 0.5f}, {100, 0}, 120, {1, 1, 1, 0.16f}, [] {
    if (auto* p = Panels()) p->CloseGame();
  });
  GameObject* level = kit::Place(kit::Node(top, "LevelNumber"), {0.5f, 0.5f}, {0, 0}, {460, 100});
  kit::Label(level, "level_number", 54, true, color::White);
  level->AddComponent<NumberInText>();
  GameObject* coins = kit::CoinsPill(top, {1, 0.5f}, {-190, 0});
  // This coin label does not follow the balance by itself. The game panel's wiring hands the same
  // label to the gameplay manager as its CoinsAmountText, unless that manager already has one.
  coins->Find("CoinsText")->AddComponent<CoinsText>()->FollowChanges = false;

  // Must come before the lookups below: the photo area, the answer row and the letter rows are
  // created in this call.
  BuildGamePanelContent(panel);

  auto* layout = panel->AddComponent<GamePanelLayoutManager>();
  // Found by path, including the touch blocker, which is inactive at this point. A path here has
  // to change together with the object names in the game panel's builder.
  layout->BlockingImage = panel->Find("PanelPhotos/BlockingImage");
  layout->Row1 = panel->Find("Letters/Row1");
  layout->Row2 = panel->Find("Letters/Row2");
  layout->_answerGroup = panel->Find("AnswerRow");
  layout->_questionGroup = panel->Find("PanelPhotos");
  layout->TopBar = panel->Find("TopBar");
  return panel;
}

// --- Windows -------------------------------------------------------------------

void BuildSettings(GameObject* windows, float sw, TransitionPanelsManager* tpm, SettingsManagers* settings,
                   DropDownHelper* languagePicker) {
  // Closing the window closes the list too, as the back key does.
  Handle<DropDownHelper> picker(languagePicker);
  Window w = MakeWindow(windows, "Settings", "Untagged", {920, 1380}, "settings_title", sw, [picker] {
    if (picker) picker->EnableDropDown(false);
    // Hides the window through the manager's field and not through Close, because this action is
    // passed to MakeWindow before the window it closes exists.
    if (auto* p = Panels()) p->HideWindow(p->Settings.get());
  });
  tpm->Settings = w.root;
  GameObject* c = w.card;
  // One call makes the icon and the caption of a row; the control at the right edge is added
  // separately with the same y. The given name becomes the prefix of both objects, such as
  // "SoundIcon" and "SoundLabel".
  auto rowLabel = [&](const char* name, const char* icon, const char* key, float y) {
    Icon(c, (std::string(name) + "Icon").c_str(), icon, {0, 1}, {110, y}, 84, color::Indigo);
    Text(c, (std::string(name) + "Label").c_str(), key, {0, 1}, {380, y}, {400, 80}, 44, true, color::Ink,
         TextAnchor::MiddleLeft);
  };
  rowLabel("Sound", "sound", "settings_sound", -240);
  settings->Sound = MakeSwitch(c, "SoundSwitch", {1, 1}, {-150, -240});
  rowLabel("Music", "music", "settings_music", -370);
  settings->Music = MakeSwitch(c, "MusicSwitch", {1, 1}, {-150, -370});
  {
    Handle<SettingsManagers> s(settings);
    // The options hang on the slider's change and not on the tap, so a change that comes from
    // elsewhere and raises the event takes the same route. The new value is ignored here; the
    // setter gets no argument and has to find the state itself. Both switches must have been made
    // before this point.
    settings->Sound->_slider->onValueChanged.Subscribe([s](float) {
      if (s) s->SetSoundOption();
    });
    settings->Music->_slider->onValueChanged.Subscribe([s](float) {
      if (s) s->SetMelodyOption();
    });
  }

  // Player name: a field that opens the name dialog.
  Text(c, "NameCaption", "settings_name", {0.5f, 1}, {0, -480}, {780, 60}, 36, false, color::Muted);
  GameObject* name = kit::Place(kit::Node(c, "PlayerName"), {0.5f, 1}, {0, -560}, {780, 100});
  kit::Fill(name, color::Track, 50);
  // Nothing is typed in this field. It is a button drawn like one, and the text is entered in the
  // separate name dialog.
  kit::AddButton(name, [] {
    if (auto* names = PlayersNameInitializer::Instance()) names->ShowNameDialog();
  });
  GameObject* nameText = kit::Stretch(kit::Node(name, "NameText"), 40, 40, 0, 0);
  settings->NameText = kit::PlainLabel(nameText, "", 44, true, color::Ink);
  kit::ShrinkToFit(settings->NameText.get(), 26, true);  // a name of 20 wide letters on one line
  GameObject* namePlaceholder = kit::Stretch(kit::Node(name, "Placeholder"), 40, 40, 0, 0);
  kit::Label(namePlaceholder, "name_hint", 40, false, color::Muted);
  auto* whileEmpty = name->AddComponent<PlaceholderWhileEmpty>();
  whileEmpty->label = settings->NameText;
  whileEmpty->placeholder = namePlaceholder;

  // Language picker: the button with the flag and the list that drops down.
  Text(c, "LanguageCaption", "settings_language", {0.5f, 1}, {0, -670}, {780, 60}, 36, false, color::Muted);
  // The button is built with an empty flag and an empty text, and only the button object itself is
  // handed to the picker. The names "ImageFlag" and "TextLanguage" are therefore best left as they
  // are.
  GameObject* languages = kit::Place(kit::Node(c, "ButtonLanguages"), {0.5f, 1}, {0, -750}, {420, 100});
  kit::Fill(languages, color::Track, 50);
  kit::AddButton(languages, [picker] {
    if (picker) picker->EnableDropDown(true);
  });
  GameObject* flag = kit::Place(kit::Node(languages, "ImageFlag"), {0, 0.5f}, {70, 0}, {72, 72});
  auto* flagImage = flag->AddComponent<engine::Image>();
  flagImage->preserveAspect = true;
  flagImage->raycastTarget = false;
  GameObject* langText = kit::Stretch(kit::Node(languages, "TextLanguage"), 120, 30, 0, 0);
  kit::PlainLabel(langText, "", 46, true, color::Ink);
  GameObject* dropDown = kit::Place(kit::Node(c, "DropDown"), {0.5f, 1}, {0, -960}, {700, 520});
  kit::Card(dropDown)->outlineWidth = 3;
  dropDown->GetComponent<engine::Image>()->outlineColor = color::Track;
  auto* scroll = dropDown->AddComponent<engine::ScrollRect>();
  // Clips the rows to the list's frame. With rows of 100 in a height of 520, five are seen in full
  // and a strip of the sixth shows that the list goes on.
  dropDown->AddComponent<engine::Mask>();
  // The height is written out, 13 rows of 100 = 1300, and nothing here fits it to the rows. It has
  // to agree with the number of entries in Languages::All and with the row height below, or the
  // scroll range ends in the wrong place.
  GameObject* content = kit::Band(kit::Node(dropDown, "Content"), 1, 13 * 100.f);
  {
    auto* list = content->AddComponent<engine::VerticalLayoutGroup>();
    list->childForceExpandHeight = false;
    // The group leaves the rows' heights alone, so each keeps the 100 it is given in the loop,
    // while their width is set to that of the list.
    list->childControlHeight = false;
    list->childControlWidth = true;
  }
  scroll->content = content;
  // A language appears in three forms in its row: Name makes the object's name, Code picks the
  // flag's picture, and NativeName is what the player reads. The native name goes in as plain
  // text, so it stays the same in whichever language the game runs.
  for (Language l : Languages::All) {
    GameObject* item = kit::Node(content, "Language" + Languages::Name(l));
    item->rectTransform().sizeDelta = {0, 100};
    kit::Fill(item, color::White);
    auto* entry = item->AddComponent<LanguageItem>();
    entry->Language = l;
    Handle<LanguageItem> e(entry);
    kit::AddButton(item, [e] {
      if (e) e->OnClick();
    });
    GameObject* itemFlag = kit::Place(kit::Node(item, "Flag"), {0, 0.5f}, {70, 0}, {64, 64});
    kit::Sprite(itemFlag, DropDownHelper::FLAGS_PATH + Languages::Code(l));
    GameObject* itemText = kit::Stretch(kit::Node(item, "Text"), 130, 90, 0, 0);
    kit::PlainLabel(itemText, Languages::NativeName(l), 40, false, color::Ink, TextAnchor::MiddleLeft);
    GameObject* marker = Icon(item, "Marker", "check", {1, 0.5f}, {-50, 0}, 56, color::Orange);
    marker->SetActive(false);
  }
  dropDown->SetActive(false);
  languagePicker->ButtonLanguages = languages;

  // Decided once, while the scene is built. Where reminders are already allowed the line is left
  // out altogether; where it was made, it stays after the player agrees and changes to the text
  // for allowed reminders.
  if (platform::CurrentReminderPermission() != platform::ReminderPermission::Allowed) {
    GameObject* reminders =
        Text(c, "RemindersText", "settings_reminders_ask", {0.5f, 1}, {0, -850}, {860, 70}, 32, false, color::Muted);
    auto* line = reminders->GetComponent<engine::Text>();
    line->bestFit = true;  // the longest language's line shrinks to fit
    line->resizeTextMinSize = 22;
    line->resizeTextMaxSize = 32;
    kit::AddButton(reminders, [] { platform::AskReminderPermission(); });
    // The line is driven through its localization component, not its text, so that a change of
    // state picks another key and the words still follow the chosen language.
    reminders->AddComponent<ReminderPermissionLine>()->label = reminders->GetComponent<TextLocalization>();
  }
  languagePicker->DropDown = dropDown;

  kit::PrimaryButton(c, "RateButton", "settings_rate", {0.5f, 0}, {0, 410}, {640, 130}, [] {
    if (auto* s = SettingsManagers::Instance()) s->OnRateClick();
  });
  kit::SecondaryButton(c, "CreditsButton", "settings_credits", {0.5f, 0}, {0, 255}, {640, 120}, [] {
    // The credits dialog is built after this window and no manager holds it, so it is looked up by
    // path at the tap. The path relies on the names "Canvas", "Windows" and "DialogCredits".
    if (auto* p = Panels()) p->ShowWindow(engine::FindByPath("Canvas/Windows/DialogCredits"));
  });
  // The keyboard's keys, small, for players at a desktop.
  engine::Text* keys = Text(c, "KeysText", "settings_keys", {0.5f, 0}, {0, 105}, {860, 150}, 32, false, color::Muted)
                           ->GetComponent<engine::Text>();
  keys->wrap = false;  // three lines of their own; too wide shrinks them
  keys->bestFit = true;
  keys->resizeTextMinSize = 22;
  keys->resizeTextMaxSize = 32;
  dropDown->SetAsLastSibling();  // the open list lies over the buttons below it
}

void BuildHints(GameObject* windows, float sw, TransitionPanelsManager* tpm) {
  Window w = MakeWindow(windows, "HintScreen", "Untagged", {920, 780}, "hints_title", sw);
  tpm->HintScreen = w.root;
  // Builds one hint entry. The price is only turned into the text of the label here and is handed
  // to no component, so this number alone sets what the player reads and not what a hint costs.
  auto choice = [&](const char* name, BenefitType kind, int price, float y) {
    GameObject* item = kit::Place(kit::Node(w.card, name), {0.5f, 1}, {0, y}, {800, 250});
    // Gives the entry a sorting of its own, apart from the rest of the window. The order equals
    // that of the windows' canvas.
    kit::OwnCanvas(item, 4);
    auto* image = kit::Fill(item, engine::Color::Rgb(0xF3F1FF), 32);
    image->outlineWidth = 3;
    image->outlineColor = color::Track;
    // Made without an action on purpose of the wiring in the game panel: it finds the entry by
    // name when the scene activates and connects RevealLetter or RemoveLetters, but only to a
    // button that has no persistent listener yet. One added here would keep the hint from being
    // connected.
    kit::AddButton(item);
    GameObject* bulb = kit::Place(kit::Node(item, "IconCircle"), {0, 0.5f}, {120, 0}, {160, 160});
    kit::Gradient(kit::Fill(bulb, color::Violet, 80), color::Violet, color::Indigo);
    kit::Sprite(kit::Place(kit::Node(bulb, "Icon"), kCenter, {0, 0}, {104, 104}), PrizeSprite(kind));
    Text(item, "Label", HintNameKey(kind), {0, 0.5f}, {390, 0}, {320, 200}, 42, true, color::Ink,
         TextAnchor::MiddleLeft);
    GameObject* price_ = kit::Place(kit::Node(item, "Price"), {1, 0.5f}, {-120, 0}, {190, 90});
    kit::Fill(price_, color::Orange, 45);
    Icon(price_, "CoinIcon", "coin", {0, 0.5f}, {44, 0}, 64);
    GameObject* priceText = kit::Stretch(kit::Node(price_, "PriceText"), 76, 16, 0, 0);
    kit::PlainLabel(priceText, std::to_string(price), 44, true, color::White);
    // The badge has exactly the place and size of the price and is added after it, so when
    // switched on it covers the price. The used mark that the game panel's wiring adds to the
    // remove entry takes the same rectangle.
    GameObject* free = kit::Place(kit::Node(item, "FreeBadge"), {1, 0.5f}, {-120, 0}, {190, 90});
    kit::Fill(free, color::Green, 45);
    kit::Label(kit::Stretch(kit::Node(free, "Text")), "hint_free", 40, true, color::White);
    free->SetActive(false);
  };
  // The entries are 250 high with centres 280 apart, which leaves a gap of 30. The lower one ends
  // 570 + 125 = 695 below the top of a card of 780. Both names are looked up by the game panel's
  // wiring.
  choice("RevealLetterItem", BenefitType::FREE_HINT_REVEAL, 60, -290);
  choice("RemoveLettersItem", BenefitType::FREE_HINT_REMOVE, 80, -570);
}

void BuildWinScreen(GameObject* windows, float sw, TransitionPanelsManager* tpm) {
  // The glow stands out around the card's top, where the star is.
  GameObject* light = kit::Place(kit::Node(windows, "LightDecoration"), kCenter, {0, 520}, {560, 560});
  // A radius of 280 on a box of 560 makes a circle. Its centre is 520 above the middle and the
  // card's top edge is 500 above it, so the glow is centred just over that edge.
  auto* glow = kit::Fill(light, {1, 0.86f, 0.45f, 0.1f}, 280);
  glow->raycastTarget = false;
  glow->shadow.enabled = true;
  glow->shadow.offset = {0, 0};
  glow->shadow.softness = 420;
  glow->shadow.color = {1, 0.82f, 0.35f, 0.6f};
  light->SetActive(false);
  // The glow is made before the window, so the card draws over it. As a sibling of the window and
  // not a child, it does not move when the window slides, and it has to be switched on and off
  // separately.
  tpm->LightDecoration = light;

  Window w = MakeWindow(windows, "WinScreen", "Untagged", {920, 1000}, "win_title", sw);
  tpm->WinScreen = w.root;
  // It slides in and out without fading, so it stands opaque.
  w.root->GetComponent<engine::CanvasGroup>()->alpha = 1;
  w.card->Find("CloseButton")->SetActive(false);  // continue is its way out
  // Title, star, word, then the reward with room to breathe between each,
  // and continue close under the reward.
  Icon(w.card, "Star", "star", kTop, {0, -232}, 150, color::Gold);
  // Left without text. The game panel's wiring finds this box by name and stretches a row over it
  // that holds the solved word, one cell per letter.
  GameObject* word = Text(w.card, "Word", "", kTop, {0, -400}, {800, 110}, 76, true, color::Indigo);
  (void)word;
  GameObject* reward = kit::Place(kit::Node(w.card, "RewardContent"), kCenter, {0, -95}, {800, 220});
  Text(reward, "Caption", "win_reward", kTop, {0, -30}, {800, 60}, 38, false, color::Muted);
  GameObject* prize = kit::Place(kit::Node(reward, "Prize"), kCenter, {0, -40}, {280, 110});
  kit::Fill(prize, engine::Color::Rgb(0xFFF4DC), 55);
  Icon(prize, "CoinIcon", "coin", {0, 0.5f}, {60, 0}, 84);
  GameObject* prizeText = kit::Stretch(kit::Node(prize, "PrizeText"), 110, 24, 0, 0);
  // Empty here because the wiring attaches a component to the window that finds "PrizeText" and
  // writes the amount each time the window is shown, counting up from "+0".
  kit::PlainLabel(prizeText, "", 54, true, color::Indigo);
  GameObject* noReward =
      Text(w.card, "NoRewardContent", "win_no_reward", kCenter, {0, -60}, {800, 160}, 44, false, color::Ink);
  noReward->SetActive(false);
  // No action is given: the game panel's wiring connects this button to GoToNextLevel, provided
  // that it has no persistent listener by then.
  kit::MainButton(kit::PrimaryButton(w.card, "ContinueButton", "win_continue", {0.5f, 0}, {0, 150}, {600, 140}));
  auto* complete = w.root->AddComponent<LevelCompleteWindow>();
  // The two contents occupy the same middle part of the card and are alternatives; the reward
  // starts visible and the other hidden.
  complete->_rewardContent = reward;
  complete->_noRewardContent = noReward;
}

GameObject* BuildAlert(GameObject* windows, const char* name, const char* titleKey, const char* textKey,
                       const char* icon, float sw) {
  Window w = MakeWindow(windows, name, TransitionPanelsManager::ALERT_TAG, {860, 720}, titleKey, sw);
  // Tapping outside the card closes an alert; the card itself blocks.
  GameObject* outside = kit::Stretch(kit::Node(w.root, "TapOutside"));
  // Added after the card, this layer would lie on top of it and take the taps meant for its
  // buttons. Moved to the front of the sibling list it draws first, so only taps beside the card
  // reach it.
  outside->SetAsFirstSibling();
  // A fully transparent graphic is still needed, as it gives the button a surface that can be hit.
  kit::Fill(outside, engine::Color::Clear());
  kit::AddButton(outside, [] {
    if (auto* p = Panels()) p->HideAlertByTap();
  })->transition = engine::Selectable::Transition::None;
  // MakeWindow puts the title at -90, where the badge goes. The badge, centred at -110 and 130
  // high, ends 175 below the card's top; the title, 90 high and now centred at -230, begins at
  // 185.
  w.card->Find("Title")->rectTransform().anchoredPosition = {0, -230};
  GameObject* badge = kit::Place(kit::Node(w.card, "IconCircle"), kTop, {0, -110}, {130, 130});
  kit::Fill(badge, engine::Color::Rgb(0xFFE9EC), 65);
  Icon(badge, "Icon", icon, kCenter, {0, 0}, 80, color::Red);
  Text(w.card, "Message", textKey, kCenter, {0, -20}, {740, 200}, 40, false, color::Ink);
  kit::MainButton(kit::PrimaryButton(w.card, "OkButton", "ok_button", {0.5f, 0}, {0, 110}, {460, 120}, Close(w.root)));
  return w.root;
}

void BuildRateUs(GameObject* windows, float sw, TransitionPanelsManager* tpm) {
  // Shared by the close control and the later button, so both ways out go through the same manager
  // call instead of the plain hiding of a window.
  auto hide = [] {
    if (auto* p = Panels()) p->HideRateUsStars();
  };
  Window w = MakeWindow(windows, "RateUsStars", "Untagged", {900, 760}, "rate_title", sw, hide);
  tpm->RateUsStars = w.root;
  Text(w.card, "Message", "rate_text", kTop, {0, -200}, {760, 80}, 40, false, color::Ink);
  GameObject* stars = kit::Place(kit::Node(w.card, "Stars"), kCenter, {0, -10}, {760, 150});
  // Five stars, placed around the middle one: i - 2 runs from -2 to 2, which gives x = -300, -150,
  // 0, 150 and 300. At a width of 130 that leaves 20 between neighbours.
  for (int i = 0; i < 5; ++i) {
    GameObject* star =
        kit::Place(kit::Node(stars, "Star" + std::to_string(i + 1)), {0.5f, 0.5f}, {(i - 2) * 150.f, 0}, {130, 130});
    auto* image = star->AddComponent<engine::Image>();
    image->sprite = engine::Resources::LoadSprite(TransitionPanelsManager::NON_ACTIVE_STAR_SPRITE);
    image->preserveAspect = true;
    // A copy for each round of the loop, captured by value. The action thus keeps its own star's
    // number, counted from 1: a tap on the fourth star reports 4.
    const int count = i + 1;
    kit::AddButton(star, [count] {
      if (auto* p = Panels()) p->OnStarClick(count);
    });
  }
  kit::SecondaryButton(w.card, "LaterButton", "rate_later", {0.5f, 0}, {0, 110}, {460, 110}, hide);
}

// The pack download dialog: its message with the size, the download
// control, the progress bar (a slider on its first child) with the percent,
// and the OK control of the no-connection state.
void BuildDownload(GameObject* windows, float sw, UpdatesManager* updates) {
  Window w = MakeWindow(windows, "DialogDownload", "Untagged", {880, 860}, "download_title", sw);
  GameObject* icon = Icon(w.card, "Icon", "lock", kTop, {0, -220}, 130, color::Violet);
  GameObject* message = Text(w.card, "Message", "download_levels", kCenter, {0, 20}, {760, 200}, 40, false, color::Ink);
  GameObject* bar = kit::Place(kit::Node(w.card, "ProgressBar"), {0.5f, 0}, {0, 150}, {700, 150});
  // Made before the two texts below so that it stays the bar's first child, which is where the
  // slider is expected.
  GameObject* track = kit::Place(kit::Node(bar, "Slider"), kTop, {0, -20}, {700, 40});
  kit::Fill(track, color::Track, 20);
  GameObject* fillArea = kit::Stretch(kit::Node(track, "FillArea"));
  GameObject* fill = kit::Stretch(kit::Node(fillArea, "Fill"));
  kit::Fill(fill, color::Orange, 20)->raycastTarget = false;
  auto* slider = track->AddComponent<engine::Slider>();
  slider->fillRect = fill;
  slider->interactable = false;
  slider->transition = engine::Selectable::Transition::None;  // shown, not touched: no disabled tint
  slider->SetValueWithoutNotify(0);
  Text(bar, "ProgressText", "download_progress", {0, 0}, {200, 40}, {400, 60}, 34, false, color::Muted,
       TextAnchor::MiddleLeft);
  GameObject* percent = kit::Place(kit::Node(bar, "Percent"), {1, 0}, {-100, 40}, {200, 60});
  kit::PlainLabel(percent, "0%", 40, true, color::Indigo, TextAnchor::MiddleRight);
  // The progress bar, the download button and the OK button share the lower part of the card. The
  // dialog starts with the download button alone; whoever shows one of the others has to hide what
  // it replaces.
  bar->SetActive(false);
  GameObject* download = kit::MainButton(
      kit::PrimaryButton(w.card, "DownloadButton", "download_button", {0.5f, 0}, {0, 110}, {520, 130}, [] {
        if (auto* u = UpdatesManager::Instance()) u->StartDownload();
      }));
  GameObject* ok = kit::MainButton(
      kit::PrimaryButton(w.card, "OkButton", "ok_button", {0.5f, 0}, {0, 110}, {460, 120}, Close(w.root)));
  ok->SetActive(false);
  // The updates manager gets direct references to the parts it changes while a download runs. They
  // are set last, when every part exists.
  updates->Dialog = w.root;
  updates->Icon = icon->GetComponent<engine::Image>();
  updates->Message = message->GetComponent<engine::Text>();
  updates->ButtonDownLoad = download->GetComponent<engine::Button>();
  updates->ButtonOK = ok;
  updates->ProgressBar = bar;
  updates->ProgressPercent = percent->GetComponent<engine::Text>();
}

void BuildBackgroundInfo(GameObject* windows, float sw, TransitionPanelsManager* tpm) {
  auto hide = [] {
    if (auto* p = Panels()) p->HideDownloadInBackgroundInfoWindow();
  };
  Window w = MakeWindow(windows, "DownloadInBackroundInfoWindow", "Untagged", {880, 760}, "background_download_title",
                        sw, hide);
  tpm->DownloadInBackroundInfoWindow = w.root;
  // The title keeps clear of the close control (its box ends where the
  // control begins) and shrinks to fit in longer languages.
  GameObject* titleBox = w.card->Find("Title");
  // Leaves 140 on each side, so the box of 600 ends at 740, while the close control begins at 880
  // - 78 - 48 = 754. The usual margin of 110 would end at 770 and run under it.
  titleBox->rectTransform().sizeDelta.x = 880 - 2 * 140;
  auto* title = titleBox->GetComponent<engine::Text>();
  title->bestFit = true;
  // The upper bound is the size MakeWindow chose, so fitting can shrink the title down to 40 but
  // not enlarge it.
  title->resizeTextMaxSize = title->fontSize;
  title->resizeTextMinSize = 40;
  Icon(w.card, "Icon", "download", kTop, {0, -220}, 130);
  Text(w.card, "Message", "background_download_text", kCenter, {0, 0}, {760, 260}, 40, false, color::Ink);
  kit::MainButton(kit::PrimaryButton(w.card, "OkButton", "ok_button", {0.5f, 0}, {0, 110}, {460, 120}, hide));
}

void BuildDaily(GameObject* windows, float sw, LoadScreansAtStart* loader, const scenes::DailyManagers& daily) {
  Window w = MakeWindow(windows, "DailyRewardScreen", "Untagged", {960, 1500}, "daily_title", sw);
  loader->DailyRewardScreen = w.root;
  // The frame comes from here and the content from the daily part, which gets both root and card:
  // one to attach to the window, the other to fill.
  scenes::BuildDailyScreen(daily, w.root, w.card);
}

void BuildChestOpened(GameObject* windows, float sw, LoadScreansAtStart* loader, const scenes::DailyManagers& daily) {
  Window w = MakeWindow(windows, "DailyRewardConfirmScreen", TransitionPanelsManager::DIALOG_TAG, {860, 860},
                        "chest_opened_title", sw, scenes::CollectChestReward);
  // Back collects too: the close control is the collect action.
  w.card->Find("CloseButton")->AddComponent<WindowBackButton>();
  loader->DailyRewardConfirmScreen = w.root;
  scenes::BuildChestDialog(daily, w.root, w.card);
}

void BuildReceivedCoins(GameObject* windows, float sw, LoadScreansAtStart* loader) {
  Window w = MakeWindow(windows, "DialogReceivedCoins", "Untagged", {860, 760}, "received_coins_title", sw);
  loader->DialogReceivedCoins = w.root;
  Icon(w.card, "CoinIcon", "coin", kCenter, {0, 80}, 200);
  GameObject* text = Text(w.card, "Message", "received_coins", kCenter, {0, -110}, {740, 90}, 46, true, color::Ink);
  // The name "Message" inside "DialogReceivedCoins" is looked up by the game panel's wiring, which
  // gives this text to the gameplay manager.
  text->AddComponent<NumberInText>();
  kit::MainButton(kit::PrimaryButton(w.card, "OkButton", "ok_button", {0.5f, 0}, {0, 110}, {460, 120}, Close(w.root)));
}

GameObject* ListArea(GameObject* card, float top, float bottom) {
  // The two arguments are the distances kept free above and below the list. On a card of 1560 the
  // achievements' 180 and 50 leave 1330 for the list, the rankings' 400 and 200 leave 960.
  GameObject* list = kit::Stretch(kit::Node(card, "List"), 50, 50, top, bottom);
  kit::Fill(list, engine::Color::Rgb(0xF3F1FF), 28);
  list->AddComponent<engine::Mask>();
  auto* scroll = list->AddComponent<engine::ScrollRect>();
  // Starts with no height; the fitter below makes it as tall as its rows and their spacing need.
  // Unlike the language list, this one can therefore take a number of rows that is not known here.
  GameObject* content = kit::Band(kit::Node(list, "Content"), 1, 0);
  auto* layout = content->AddComponent<engine::VerticalLayoutGroup>();
  layout->spacing = 12;
  layout->padding = {16, 16, 16, 16};
  layout->childForceExpandHeight = false;
  layout->childControlWidth = true;
  auto* fitter = content->AddComponent<engine::ContentSizeFitter>();
  fitter->verticalFit = engine::ContentSizeFitter::FitMode::PreferredSize;
  scroll->content = content;
  // The visible frame is returned, not the content inside it, so whoever adds rows must go through
  // to "Content".
  return list;
}

void BuildAchievements(GameObject* windows, float sw) {
  Window w = MakeWindow(windows, "Achievements", "Untagged", {960, 1560}, "achievements_title", sw);
  scenes::BuildAchievementsList(w.root, ListArea(w.card, 180, 50));
}

void BuildRankings(GameObject* windows, float sw) {
  Window w = MakeWindow(windows, "Rankings", "Untagged", {960, 1560}, "rankings_title", sw);
  GameObject* list = ListArea(w.card, 400, 200);
  // Both buttons are made without an action, and before BuildRankingsWindow receives the card that
  // holds them. At a height of 110 and centred 100 above the bottom they stay within the 200 that
  // the list leaves free.
  kit::SecondaryButton(w.card, "PreviousButton", "rankings_previous", {0.5f, 0}, {-210, 100}, {380, 110});
  kit::SecondaryButton(w.card, "NextButton", "rankings_next", {0.5f, 0}, {210, 100}, {380, 110});
  scenes::BuildRankingsWindow(w.root, w.card, list);
}

void BuildNameDialog(GameObject* windows, float sw, PlayersNameInitializer* names) {
  Window w = MakeWindow(windows, "DialogName", TransitionPanelsManager::DIALOG_TAG, {880, 720}, "name_title", sw);
  GameObject* field = kit::Place(kit::Node(w.card, "NameInput"), kCenter, {0, 40}, {740, 120});
  kit::Fill(field, color::Track, 30);
  auto* input = field->AddComponent<engine::InputField>();
  input->characterLimit = 20;
  GameObject* text = kit::Stretch(kit::Node(field, "Text"), 36, 36, 0, 0);
  input->textComponent = kit::PlainLabel(text, "", 46, true, color::Ink, TextAnchor::MiddleLeft);
  // Needs the text component assigned just above, since the label is taken back from the field.
  kit::ShrinkToFit(input->textComponent.get(), 24, true);  // 20 wide letters on one line
  GameObject* hint = kit::Stretch(kit::Node(field, "Placeholder"), 36, 36, 0, 0);
  // The dialog puts an invented name here when it opens.
  input->placeholder = kit::Label(hint, "name_hint", 44, false, color::Muted, TextAnchor::MiddleLeft);
  kit::ShrinkToFit(input->placeholder.get(), 28, true);
  // Its right edge is at 270 + 100 = 370 from the centre, the same as that of the field, which is
  // 740 wide. The right-aligned count thus ends flush with the field.
  GameObject* counter = kit::Place(kit::Node(w.card, "NameLimit"), kCenter, {270, -60}, {200, 50});
  auto* count = counter->AddComponent<CharacterCounter>();
  count->input = input;
  count->label = kit::PlainLabel(counter, "", 32, false, color::Muted, TextAnchor::MiddleRight);
  kit::SecondaryButton(w.card, "CancelButton", "name_cancel", {0.5f, 0}, {-200, 110}, {360, 120}, Close(w.root));
  Handle<PlayersNameInitializer> owner(names);
  kit::MainButton(kit::PrimaryButton(w.card, "SaveButton", "name_save", {0.5f, 0}, {200, 110}, {360, 120}, [owner] {
    // The button does not close the dialog itself, unlike cancel beside it. What happens to the
    // window after saving is up to the manager, which holds it as EnterNameScreen.
    if (owner) owner->OnOKClicked();
  }));
  names->EnterNameScreen = w.root;
  names->NameText = input;
}

void BuildCredits(GameObject* windows, float sw) {
  // Narrower than the settings card it opens over, as tall as its text.
  Window w = MakeWindow(windows, "DialogCredits", TransitionPanelsManager::DIALOG_TAG, {820, 520}, "credits_title", sw);
  // Shifted 50 down from the centre to clear the title: the text box begins 180 below the top of
  // the card and the title's box ends at 135.
  Text(w.card, "Message", "credits_text", kCenter, {0, -50}, {720, 260}, 38, false, color::Ink);
}

}  // namespace

void BuildLobbyScene(engine::Scene&) {
  // Managers of the main scene.
  GameObject* managers = GameObject::Create("Managers");
  kit::Node(managers, "PlayersManager")->AddComponent<PlayersManager>();
  auto* words = kit::Node(managers, "WordsDataManager")->AddComponent<WordsDataManager>();
  // The file is optional for the build of the scene: if it cannot be loaded, Alphabets keeps the
  // value it was constructed with.
  if (auto alphabets = engine::Resources::LoadText("Localization/Alphabets")) words->Alphabets = *alphabets;
  auto* tpm = kit::Node(managers, "TransitionPanelsManager")->AddComponent<TransitionPanelsManager>();
  auto* settings = kit::Node(managers, "SettingsManagers")->AddComponent<SettingsManagers>();
  auto* languagePicker = kit::Node(managers, "DropDownHelper")->AddComponent<DropDownHelper>();
  auto* indicator = kit::Node(managers, "IndicatorHandler")->AddComponent<IndicatorHandler>();
  auto* loader = kit::Node(managers, "LoadScreansAtStart")->AddComponent<LoadScreansAtStart>();
  kit::Node(managers, "AnalyticsEvents")->AddComponent<AnalyticsEvents>();
  // This and the notifications manager are created as roots of their own, not as children of
  // "Managers".
  GameObject::Create("AdsManager")->AddComponent<AdsManager>();
  GameObject::Create("NotificationsManager")->AddComponent<NotificationsManager>();
  // Photos and words from the backend; the two photo managers share the
  // received-photos record.
  auto* updates = kit::Node(managers, "UpdatesManager")->AddComponent<UpdatesManager>();
  kit::Node(managers, "UpdatesReciever")->AddComponent<UpdatesReciever>()->ImagesData = updates->ImagesData;
  kit::Node(managers, "WordsServerManager")->AddComponent<WordsServerManager>();
  kit::Node(managers, "RankingReceiver")->AddComponent<RankingReceiver>();
  auto* names = kit::Node(managers, "PlayersNameInitializer")->AddComponent<PlayersNameInitializer>();
  kit::Node(managers, "DateManager")->AddComponent<DateManager>();
  kit::Node(managers, "GlobalDataSender")->AddComponent<GlobalDataSender>();
  // Returned as a set, because the daily window, the chest dialog and the lobby's daily button
  // below are all connected to the same daily managers.
  const scenes::DailyManagers daily = scenes::BuildDailyManagers(managers);
  {
    GameObject* audioObject = kit::Node(managers, "AudioManager");
    audioObject->AddComponent<engine::AudioSource>();  // short sounds
    GameObject* melodyObject = kit::Node(audioObject, "Melody");
    // The music has a source on an object of its own, since its loop and its volume of 0.5 are
    // settings of the source and would otherwise apply to the short sounds as well.
    auto* melody = melodyObject->AddComponent<engine::AudioSource>();
    melody->clip = engine::Resources::LoadAudioClip("Sounds/BackgroundMusic");
    melody->loop = true;
    melody->volume = 0.5f;
    auto* audio = audioObject->AddComponent<AudioManager>();
    audio->MelodySource = melody;
    audio->LetterSound = engine::Resources::LoadAudioClip("Sounds/LetterSound");
    audio->RevealLetterSound = engine::Resources::LoadAudioClip("Sounds/RevealLetterSound");
    audio->HideLettersSound = engine::Resources::LoadAudioClip("Sounds/HideLettersSound");
    audio->UIClickSound = engine::Resources::LoadAudioClip("Sounds/UIClickSound");
    audio->WrongSound = engine::Resources::LoadAudioClip("Sounds/WrongSound");
    audio->CoinsSound = engine::Resources::LoadAudioClip("Sounds/CoinsSound");
    audio->WinSound = engine::Resources::LoadAudioClip("Sounds/WinSound");
  }

  GameObject* canvas = scenes::MakeRootCanvas("Canvas", 0);
  kit::PrimeCanvasRoot(canvas);
  // Read after the canvas has been primed and before any window is made, as this width decides how
  // far to the left windows are parked. With a width of 0 they would stand in their open place.
  const float sw = canvas->rectTransform().rect().width;
  GameObject* background = kit::Stretch(kit::Node(canvas, "Background"));
  kit::Gradient(kit::Fill(background, kit::color::Violet), kit::color::Indigo, kit::color::Violet);
  background->GetComponent<engine::Image>()->raycastTarget = false;

  LobbyRefs lobby = BuildLobby(canvas, canvas->rectTransform().canvasScaleFactor());
  GameObject* panel = BuildGamePanel(canvas);

  // The dimming, touch-blocking backdrop with its own canvas.
  GameObject* backdrop = kit::Stretch(kit::Node(canvas, "LockWindowImage"));
  // The backdrop gets its own sorting order so that it can cover the lobby and the game panel
  // while windows stay above it. The order comes from the panels manager, so the two must be kept
  // in step with the windows' order of 4.
  kit::OwnCanvas(backdrop, TransitionPanelsManager::BACKDROP_SORTING_ORDER);
  kit::Fill(backdrop, engine::Color::Clear());
  backdrop->SetActive(false);

  // The tutorial's blocking layer (the tutorial fills it in).
  GameObject* tutorialLock = kit::Stretch(kit::Node(canvas, "LockScreenTutorial"));
  // With an order of 6 this layer lies above the windows' canvas at 4 and below the busy indicator
  // at 20.
  kit::OwnCanvas(tutorialLock, 6);
  kit::Fill(tutorialLock, engine::Color::Clear());
  tutorialLock->SetActive(false);

  // Windows draw above the backdrop; dialogs come after the upper lock.
  GameObject* windows = kit::Stretch(kit::Node(canvas, "Windows"));
  kit::OwnCanvas(windows, 4);
  BuildSettings(windows, sw, tpm, settings, languagePicker);
  BuildHints(windows, sw, tpm);
  BuildWinScreen(windows, sw, tpm);
  tpm->AlertDialog =
      BuildAlert(windows, "AlertDialog", "alert_no_connection_title", "alert_no_connection_text", "no-network", sw);
  tpm->AlertDialogServerProblem = BuildAlert(windows, "AlertDialogServerProblem", "alert_server_problem_title",
                                             "alert_server_problem_text", "close", sw);
  tpm->NotEnoughSpaceProblem =
      BuildAlert(windows, "NotEnoughSpaceProblem", "alert_no_space_title", "alert_no_space_text", "lock", sw);
  BuildRateUs(windows, sw, tpm);
  BuildDownload(windows, sw, updates);
  // BuildDownload returns nothing, so its window is found by name, and this line has to follow
  // that call. The language picker needs the same dialog.
  loader->DialogDownload = windows->Find("DialogDownload");
  languagePicker->DialogDownloadScreen = loader->DialogDownload;
  BuildBackgroundInfo(windows, sw, tpm);
  BuildDaily(windows, sw, loader, daily);
  // Connected only now, after the daily window has been built, although the button itself was made
  // with the lobby.
  scenes::BuildDailyLobbyButton(daily, lobby.dailyButton, lobby.dailyMarker, lobby.dailyCountdown);
  BuildReceivedCoins(windows, sw, loader);
  BuildAchievements(windows, sw);
  BuildRankings(windows, sw);
  // Its place among the siblings is what makes it work: it dims the windows made before it, while
  // the name, credits and chest dialogs made after it stay bright. A new dialog that opens over
  // another window belongs below this line.
  GameObject* upper = kit::Stretch(kit::Node(windows, "LockWindowUpper"));
  kit::Fill(upper, {0, 0, 0, 0.35f});
  upper->SetActive(false);
  BuildNameDialog(windows, sw, names);
  BuildCredits(windows, sw);
  BuildChestOpened(windows, sw, loader, daily);

  scenes::BuildRewardedVideo(canvas);

  // The busy indicator, above everything but the rewarded video and the
  // splash overlay.
  GameObject* indicatorLayer = kit::Stretch(kit::Node(canvas, "Indicator"));
  kit::OwnCanvas(indicatorLayer, 20);
  kit::Fill(indicatorLayer, {0, 0, 0, 0.3f});
  GameObject* spinner = kit::Place(kit::Node(indicatorLayer, "Spinner"), kCenter, {0, 0}, {160, 160});
  // A radius of 80 on a box of 160 makes a disc, and the thick orange outline turns it into a
  // ring.
  auto* spinnerImage = kit::Fill(spinner, kit::color::White, 80);
  spinnerImage->outlineWidth = 18;
  spinnerImage->outlineColor = kit::color::Orange;
  indicatorLayer->SetActive(false);
  indicator->IndicatorImage = indicatorLayer;
  indicator->Spinner = spinner;

  // The overlay that continues the splash picture and fades out.
  GameObject* overlay = kit::Stretch(kit::Node(canvas, "SplashFadeOut"));
  kit::OwnCanvas(overlay, 100);
  // Its own sorting layer, above every layer the scene uses (the tutorial
  // lifts its cursor to a layer of its own while the splash still fades).
  overlay->GetComponent<engine::Canvas>()->sortingLayer = 100;
  auto* overlayGroup = overlay->AddComponent<engine::CanvasGroup>();
  // The overlay covers the whole screen until it has faded, so it must let touches through to the
  // lobby beneath.
  overlayGroup->blocksRaycasts = false;
  SplashPicture picture = scenes::BuildSplashPicture(overlay);
  auto* fade = overlay->AddComponent<SplashFadeOutController>();
  fade->Logo = picture.logo;
  fade->progressBar = picture.fill;
  fade->Backdrop = overlayGroup;

  // References of the managers.
  tpm->PanelGamePlay = panel;
  tpm->Lobby = lobby.lobby;
  tpm->LockWindowImage = backdrop;
  tpm->LockScreenTutorial = tutorialLock;
  tpm->LockWindowUpper = upper;
  // The lookup is used without a test, so the top bar and its back button must exist under exactly
  // these names.
  tpm->BackButton = panel->Find("TopBar/BackButton")->GetComponent<engine::Button>();
  tpm->BlackColorLockScreen = {0, 0, 0, 0.62f};
  loader->CanvasMain = canvas;
  loader->PanelGamePlay = panel;
  loader->LevelNumber = panel->Find("TopBar/LevelNumber");
  // Stays last, because it is given the finished canvas; a control added afterwards would not be
  // in the tree it works on.
  kit::GrowTouchAreas(canvas);
}

}  // namespace game
