/*
 * Runs a level in which photos hint at a word. SetCurrentLevelData chooses the level and its
 * answer, then fills the photos, the pool of letter buttons and the answer slots. A tap moves a
 * letter from the pool into the first empty slot, and the slot keeps the pool index so the letter
 * can go back. _totalEnteredLettersCount follows the filled slots, revealed ones included; when it
 * reaches the answer's length the row is checked. A right answer is paid and stored at once, and
 * GoToNextLevel later leads on. IsDaylyQuest decides whether the regular or the daily saved data
 * is used.
 */
#include "game/gameplay/game_play_manager.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <thread>

#include "engine/debug.h"
#include "engine/ui/layout.h"
#include "game/content/photo_store.h"
#include "game/content/words_data_manager.h"
#include "game/core/game_constants.h"
#include "game/core/players_manager.h"
#include "game/core/safety_action.h"
#include "game/core/seams.h"
#include "game/core/small_widgets.h"
#include "game/gameplay/answer_button.h"
#include "game/gameplay/gameplay_links.h"
#include "game/gameplay/hint_manager.h"
#include "game/gameplay/photo_image.h"
#include "game/gameplay/text_case.h"
#include "game/gameplay/tutorial_manager.h"
#include "game/gameplay/tutorial_progress.h"
#include "platform/data_folder.h"
#include "platform/number_text.h"

namespace game {

namespace {

constexpr engine::Color kRevealedColor{0, 1, 0, 1};

// Dereferences without a test, so the players manager must exist before any method here that uses
// it runs.
PlayersManager& Players() { return *PlayersManager::Instance(); }

// Children with this tag belong to the row itself: they survive a rebuild of the slots and are not
// counted as slots.
bool IsUiChild(const engine::GameObject* child) { return child->tag == GamePlayManager::UI_TAG; }

void SetInteractable(engine::Button* button, bool value) {
  if (button) button->interactable = value;
}

// The label's text as letters.
std::u32string LettersOf(const engine::Button* button) {
  return TextCase::Utf8ToU32(GamePlayManager::LabelTextOf(button));
}

}  // namespace

void GamePlayManager::Awake() {
  // HintManager works on the same two groups as this class, so it gets them before a level is set
  // up.
  if (auto* hints = HintManager::Instance()) {
    hints->AnswerGroup = AnswerGroup;
    hints->GuessLettersGroup = GuessLettersGroup;
    hints->GameManager = this;
  }
  if (CoinsAmountText) CoinsAmountText->text = std::to_string(Players().GetCoinsAmount());
}

void GamePlayManager::OnDestroy() {
  UsedTextures.clear();
  SingletonCleanUp();
}

// ---------------------------------------------------------------- set-up

bool GamePlayManager::CurrentLevelExistsInGame(int level) const {
  // The table's keys are level numbers as text, so level 12 is looked up as "12".
  auto* words = WordsDataManager::Instance();
  return words && words->AllWords.count(std::to_string(level)) > 0;
}

bool GamePlayManager::SetCurrentLevelData(bool isDaylyQuest) {
  // Set first, because the filling methods called below choose their saved data by this flag.
  IsDaylyQuest = isDaylyQuest;

  // The stored level is used while the table has it. A player past the end, say at level 501 of a
  // 500-word table, gets the repeating level instead, and isRepeat records that.
  int level = Players().GetSavedRealCurrentLevel();
  if (!CurrentLevelExistsInGame(level)) {
    level = Players().GetRepeatingCurrentLevel();
    if (!CurrentLevelExistsInGame(level)) {
      // A repeating level picked for another table (or before the table was
      // loaded) has no word: pick one of this table's levels instead.
      engine::Debug::LogWarning("GamePlayManager: the repeating level " + std::to_string(level) +
                                " is not in the word table; a new one is picked");
      Players().UpdateCurrentRepeatingLevel();
      level = Players().GetRepeatingCurrentLevel();
    }
    isRepeat = true;
  } else {
    isRepeat = false;
  }

  // The daily quest replaces the level and the answer, but isRepeat still describes the regular
  // level found above.
  if (IsDaylyQuest) {
    _currentLevel = links::DailyCurrentDayNumber();
    _answer = links::DailyAnswer();
  } else {
    _currentLevel = level;
    auto* words = WordsDataManager::Instance();
    const std::string* word = words ? words->GetWord(level) : nullptr;
    if (word) {
      _answer = *word;
    } else {
      engine::Debug::LogError("GamePlayManager: the word table has no word for level " + std::to_string(level));
      _answer.clear();
    }
  }

  // HintManager holds its own answer, which has to follow each change of _answer.
  if (auto* hints = HintManager::Instance()) hints->Answer = _answer;
  // Must come before FillCurrentAnswerData, which counts the letters already revealed. Reset
  // afterwards, the count would fall short and a full row would not be checked.
  _totalEnteredLettersCount = 0;

  SetLevelHeader();
  SetCurrentLevelImages();
  ResetImages();
  FillGuessingLetters();
  FillCurrentAnswerData();
  // Reads the labels that FillGuessingLetters has just written, so it cannot come earlier.
  SetUpGuessingButtons();
  SetHintsButtonInteractable();
  if (CoinsPrizeForLevel)
    CoinsPrizeForLevel->text = IsDaylyQuest ? "+" + std::to_string(GameConstants::COINS_PRIZE_FOR_BONUS_LEVEL)
                                            : "+" + std::to_string(GameConstants::COINS_PRIZE_FOR_ONE_LEVEL());
  ShowRateDialogIfNeed();

  auto* tutorial = TutorialManager::Instance();
  if (IsDaylyQuest) {
    if (tutorial) tutorial->OnCurrentTutorialEnd();
  } else {
    if (tutorial) tutorial->StartTutotialIfNeed();
    SafetyAction::SafeInvoke(RegularLevelStarted);
  }

  // Ends the change that GoToNextLevel began.
  AnimateChangingLevel = false;
  return true;
}

void GamePlayManager::SetLevelHeader() {
  if (!TextLevelNumber) return;
  // The number is shown only for a regular level played for the first time; repeated levels and
  // the daily quest hide the label.
  const bool shown = !IsDaylyQuest && !isRepeat && _currentLevel >= 1;
  TextLevelNumber->gameObject()->SetActive(shown);
  // The label's number formatter (run again when it first starts or the
  // language changes) must format this level, never its default 0.
  if (auto* number = TextLevelNumber->gameObject()->GetComponent<NumberInText>()) number->Number = _currentLevel;
  if (!shown) return;
  // The last call replaced {0} with a number, so the localized text has to be put back before it
  // can be filled again.
  links::LocalizeAgain(TextLevelNumber.get());
  std::string format = TextLevelNumber->text;
  const std::string number = std::to_string(_currentLevel);
  // With "Level {0}" and level 12 the three characters of the mark give way to "12". A text
  // without the mark stays as it is, and an empty one becomes the bare number.
  size_t at = format.find("{0}");
  if (at != std::string::npos)
    format.replace(at, 3, number);
  else if (format.empty())
    format = number;
  TextLevelNumber->text = format;
}

// Clears only images whose texture is in UsedTextures. Named textures from links::GetTexture are
// not listed there, so they stay on their images.
void GamePlayManager::ReleaseUsedTextures() {
  for (auto& image : Images) {
    if (!image || !image->texture) continue;
    if (std::find(UsedTextures.begin(), UsedTextures.end(), image->texture) != UsedTextures.end())
      image->texture = nullptr;
  }
  UsedTextures.clear();
}

void GamePlayManager::AddTexture(engine::TexturePtr texture) {
  if (texture) UsedTextures.push_back(std::move(texture));
}

void GamePlayManager::SetDailyImages(const std::vector<engine::TexturePtr>& textures) {
  // Runs before the new photos are assigned, while UsedTextures still lists only the old set.
  ReleaseUsedTextures();
  for (size_t i = 0; i < Images.size() && i < textures.size(); ++i) {
    if (Images[i]) Images[i]->texture = textures[i];
    AddTexture(textures[i]);
  }
}

void GamePlayManager::SetCurrentLevelImages() {
  if (IsDaylyQuest) return;  // handed over by SetDailyImages
  // The first levels use named textures: level 3 asks for image_3_0, image_3_1 and so on. Later
  // levels read their photos from the photo store.
  if (_currentLevel <= GameConstants::LEVELS_AT_START_COUNT) {
    for (size_t i = 0; i < Images.size(); ++i) {
      if (!Images[i]) continue;
      std::string name = "image_" + std::to_string(_currentLevel) + "_" + std::to_string(i);
      Images[i]->texture = links::GetTexture(name);
    }
    return;
  }
  StartCoroutine(GetSpritesFromStream(_currentLevel, true));
}

namespace {

// Decodes JPEG bytes into an RGBA surface; safe off the main thread (it
// touches nothing but SDL_image and its own surface).
SDL_Surface* DecodePhoto(const std::vector<uint8_t>& bytes, std::string& error) {
  // The stream only borrows the bytes, so the vector must live until decoding is done. The 1
  // passed to IMG_Load_RW closes the stream, on failure too.
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  SDL_Surface* decoded = rw ? IMG_Load_RW(rw, 1) : nullptr;
  if (!decoded) {
    // SDL keeps its error text per thread, so it has to be read here and not after the threads are
    // joined.
    error = SDL_GetError();
    return nullptr;
  }
  // The conversion makes a new surface, so the decoded one is freed here and the caller must free
  // the one returned.
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(decoded);
  if (!rgba) error = SDL_GetError();
  return rgba;
}

}  // namespace

// Loads a level's photos in three steps: the bytes are read, decoded into surfaces and turned into
// textures. Only the decoding leaves the calling thread. There is no co_await, so the routine runs
// through without a pause.
engine::Routine GamePlayManager::GetSpritesFromStream(int level, bool /*unused*/) {
  std::string code = std::string(EnumUtil::ToString(Players().GetCurrentLanguage()));
  code = TextCase::ToLower(code);
  // The folder is relative to the persistent data folder.
  _pathToStreamFile = code + "/";
  ReleaseUsedTextures();

  // Read every photo, then decode them side by side; all within this frame.
  const size_t count = Images.size();
  // Sized in full before any thread starts. Each decoder writes only to its own index and the
  // vectors do not grow, so no lock is needed.
  std::vector<std::string> files(count), errors(count);
  std::vector<std::optional<std::vector<uint8_t>>> bytes(count);
  std::vector<SDL_Surface*> surfaces(count, nullptr);
  for (size_t i = 0; i < count; ++i) {
    files[i] = PhotoStore::PhotoPath(code, level, static_cast<int>(i));
    // The decoder would draw a cut-short photo half grey: only a whole one
    // is read (the check is remembered, so this costs nothing after the
    // level's entry check).
    if (PhotoStore::IsWhole(code, level, static_cast<int>(i)))
      bytes[i] = platform::DataFolder::ReadBytes(files[i], &errors[i]);
    else
      errors[i] = "the photo is missing or broken";
  }
  // Done once before the threads start, so that they do not set up the codecs side by side.
  engine::EnsureImageCodecs();
  {
#ifdef __EMSCRIPTEN__
    // One thread in the browser build: the photos are decoded in turn.
    for (size_t i = 0; i < count; ++i)
      if (bytes[i]) surfaces[i] = DecodePhoto(*bytes[i], errors[i]);
#else
    // The lambdas hold references to the local vectors but a copy of i, which the loop goes on
    // changing.
    std::vector<std::thread> decoders;
    for (size_t i = 0; i < count; ++i)
      if (bytes[i]) decoders.emplace_back([&, i] { surfaces[i] = DecodePhoto(*bytes[i], errors[i]); });
    // No surface may be read, and no local vector may go away, until every thread has ended.
    for (auto& t : decoders) t.join();
#endif
  }

  // The photos are put in order; a missing or broken one ends the loading.
  bool failed = false;
  // The loop goes on after a failure because the remaining surfaces still have to be freed. If
  // photo 1 of 4 is broken, image 0 keeps its photo and images 1 to 3 are cleared.
  for (size_t i = 0; i < count; ++i) {
    engine::TexturePtr texture = failed || !surfaces[i] ? nullptr : engine::Texture::FromSurface(surfaces[i]);
    if (surfaces[i]) SDL_FreeSurface(surfaces[i]);
    if (failed) continue;
    if (!texture) {
      engine::Debug::LogError("GamePlayManager: cannot load the photo " + files[i] + ": " + errors[i]);
      for (size_t k = i; k < count; ++k)
        if (Images[k]) Images[k]->texture = nullptr;
      failed = true;
      continue;
    }
    // Listed so that the next ReleaseUsedTextures can find it and take it off its image.
    AddTexture(texture);
    if (Images[i]) Images[i]->texture = texture;
  }
  co_return;
}

void GamePlayManager::ResetImages() {
  for (auto& image : Images) {
    if (!image) continue;
    if (auto* tile = image->gameObject()->GetComponentInParent<PhotoImage>()) tile->ResetSize();
  }
}

// Writes the saved pool onto the buttons by position. A star, a zero character or a missing
// position leaves the button empty, so "AB*C" on five buttons fills the first, second and fourth.
void GamePlayManager::FillGuessingLetters() {
  std::u32string pool = IsDaylyQuest ? Players().GetDaylyGuessLetters(OpenQuestTimeResponce)
                                     : Players().GetCurrentGuessLetters(_currentLevel);
  for (size_t i = 0; i < GuessButtons.size(); ++i) {
    engine::Text* label = GuessButtons[i] ? LabelOf(GuessButtons[i]->gameObject()) : nullptr;
    if (!label) continue;
    if (i >= pool.size() || pool[i] == U'*' || pool[i] == U'\0')
      label->text.clear();
    else
      label->text = TextCase::U32ToUtf8(TextCase::ToUpper(pool[i]));
  }
}

void GamePlayManager::SetUpGuessingButtons() {
  for (auto& handle : GuessButtons) {
    engine::Button* button = handle.get();
    if (!button) continue;
    // The label alone decides: a button without a letter cannot be pressed and gets the empty
    // sprite.
    const bool hasLetter = !LabelTextOf(button).empty();
    button->interactable = hasLetter;
    if (auto* image = button->gameObject()->GetComponent<engine::Image>())
      image->sprite = hasLetter ? ButtonNormalSpite : ButtonEmptySpite;
  }
}

// Rebuilds both letter rows for _answer: the slots to type into and the solved word of the win
// screen. Letters revealed earlier are put back from the saved data and counted as entered.
void GamePlayManager::FillCurrentAnswerData() {
  for (engine::Handle<engine::GameObject> row : {AnswerGroup, AnswerLevelComplete}) {
    if (!row) continue;
    // The children are gathered first, so the walk over the row is finished before any of them is
    // changed.
    std::vector<engine::GameObject*> old;
    for (auto& child : row->children())
      if (!IsUiChild(child.get()) && !child->isDestroyPending()) old.push_back(child.get());
    for (auto* child : old) {
      // Out of the row at once, so that this frame's passes see the new slots only.
      child->SetActive(false);
      engine::Destroy(child);
    }
  }

  std::u32string revealed =
      IsDaylyQuest ? Players().GetDaylyAnswerLetters(OpenQuestTimeResponce) : Players().GetCurrentAnswerLetters();
  // Split into code points so that index i means a letter: a Cyrillic letter takes two bytes in
  // UTF-8, and counting bytes would make twice as many slots.
  const std::u32string letters = TextCase::Utf8ToU32(_answer);
  const std::u32string upper = TextCase::ToUpper(letters);
  const auto& slotTemplate = AnswerButtonTemplate;
  const auto& solvedTemplate = SolvedLetterTemplate ? SolvedLetterTemplate : AnswerButtonTemplate;
  for (size_t i = 0; i < letters.size(); ++i) {
    if (AnswerGroup && slotTemplate) {
      engine::GameObject* slot = slotTemplate(AnswerGroup.get());
      // A star marks a letter still hidden. For BOAT a saved "**A*" fills only the third slot,
      // marks it as opened by a hint and adds 1 to the count.
      if (slot && !revealed.empty() && i < revealed.size() && revealed[i] != U'*') {
        if (auto* label = LabelOf(slot)) {
          label->text = TextCase::U32ToUtf8(TextCase::ToUpper(revealed[i]));
          label->color = kRevealedColor;
        }
        if (auto* answerButton = slot->GetComponent<AnswerButton>()) answerButton->IsOpenedByHint = true;
        ++_totalEnteredLettersCount;
      }
    }
    if (AnswerLevelComplete && solvedTemplate) {
      engine::GameObject* solved = solvedTemplate(AnswerLevelComplete.get());
      if (auto* label = solved ? LabelOf(solved) : nullptr) label->text = TextCase::U32ToUtf8(upper[i]);
    }
  }

  if (resetAnswerButton) resetAnswerButton->SetActive(_currentLevel >= 0);

  if (AnswerGroup) {
    if (auto* layoutGroup = AnswerGroup->GetComponent<engine::HorizontalLayoutGroup>()) {
      // The layout group rests until the next frame while x goes back to 0. x is also the axis
      // that the wrong-answer shake moves, so a new row does not start off to the side.
      layoutGroup->SetEnabled(false);
      auto& rect = AnswerGroup->rectTransform();
      rect.SetLocalPosition({0, rect.localPosition().y});
      StartCoroutine(EnableAnswerLayoutNextFrame());
    }
  }
}

engine::Routine GamePlayManager::EnableAnswerLayoutNextFrame() {
  co_await engine::NextFrame();
  // Tested again because the row may have gone during the frame of waiting.
  if (AnswerGroup)
    if (auto* layoutGroup = AnswerGroup->GetComponent<engine::HorizontalLayoutGroup>()) layoutGroup->SetEnabled(true);
}

// ---------------------------------------------------------------- letters

engine::Text* GamePlayManager::LabelOf(const engine::GameObject* object) {
  if (!object || object->childCount() == 0) return nullptr;
  return object->GetChild(0)->GetComponent<engine::Text>();
}

std::string GamePlayManager::LabelTextOf(const engine::Button* button) {
  engine::Text* label = button ? LabelOf(button->gameObject()) : nullptr;
  return label ? label->text : std::string();
}

int GamePlayManager::GuessButtonIndex(const engine::Button* button) const {
  for (size_t i = 0; i < GuessButtons.size(); ++i)
    if (GuessButtons[i].get() == button) return static_cast<int>(i);
  return -1;
}

// Gives the letter slots in child order, which is the order of the letters in the word. The
// pointers are raw, so they should not be kept across a rebuild of the row.
std::vector<engine::Button*> GamePlayManager::AnswerSlots() const {
  std::vector<engine::Button*> slots;
  if (!AnswerGroup) return slots;
  for (auto& child : AnswerGroup->children()) {
    if (IsUiChild(child.get()) || child->isDestroyPending()) continue;
    if (auto* button = child->GetComponent<engine::Button>()) slots.push_back(button);
  }
  return slots;
}

void GamePlayManager::OnGuessBtnClicked(engine::Button* button) {
  if (!button) return;
  // A copy, taken before ClearGuessButton empties the label.
  const std::string letter = LabelTextOf(button);
  const int position = GuessButtonIndex(button);
  if (letter.empty() || position < 0) return;  // an empty button cannot be tapped
  SetLetterToAnswer(letter, position);
  ClearGuessButton(button);
  links::PlayLetterSound();
}

// Fills the first empty slot from the left. Revealed letters are skipped because their slots
// already have text: with only the second of three slots revealed, the first tap fills slot one
// and the next fills slot three.
void GamePlayManager::SetLetterToAnswer(const std::string& letter, int position) {
  for (engine::Button* slot : AnswerSlots()) {
    engine::Text* label = LabelOf(slot->gameObject());
    if (!label || !label->text.empty()) continue;
    label->text = letter;
    slot->interactable = true;
    // The way back for this letter: OnAnswerBtnClick and BuildSavedPool use the index to find its
    // pool button.
    if (auto* answerButton = slot->gameObject()->GetComponent<AnswerButton>())
      answerButton->IndexOfGuessLetter = position;
    // Raised before the check, which compares this count with the answer's length.
    ++_totalEnteredLettersCount;
    CheckEnteredCharsCount(false);
    return;
  }
  engine::Debug::LogWarning("GamePlayManager: the answer row is full; the letter " + letter + " is not placed");
}

void GamePlayManager::ClearGuessButton(engine::Button* button) {
  if (!button) return;
  if (auto* image = button->gameObject()->GetComponent<engine::Image>()) image->sprite = ButtonEmptySpite;
  button->interactable = false;
  if (auto* label = LabelOf(button->gameObject())) label->text.clear();
}

void GamePlayManager::OnAnswerBtnClick(engine::Button* slot) {
  if (!slot) return;
  auto* answerButton = slot->gameObject()->GetComponent<AnswerButton>();
  if (answerButton && answerButton->IsOpenedByHint) return;  // a revealed letter stays
  const std::string letter = LabelTextOf(slot);
  if (letter.empty()) return;
  // -1 means that no pool button is known; the slot is then emptied without giving a letter back.
  const int index = answerButton ? answerButton->IndexOfGuessLetter : -1;
  if (index >= 0 && index < static_cast<int>(GuessButtons.size()) && GuessButtons[static_cast<size_t>(index)]) {
    engine::Button* poolButton = GuessButtons[static_cast<size_t>(index)].get();
    if (auto* label = LabelOf(poolButton->gameObject())) label->text = letter;
    poolButton->interactable = true;
    if (auto* image = poolButton->gameObject()->GetComponent<engine::Image>()) image->sprite = ButtonNormalSpite;
  }
  ClearAnswerButton(slot);
  links::PlayLetterSound();
}

void GamePlayManager::ClearAnswerButton(engine::Button* slot) {
  if (!slot) return;
  slot->interactable = false;
  // Compared before the count goes down. A full row has the whole pool switched off, so taking the
  // first letter out of it, say going from 5 to 4, opens the pool again.
  if (_totalEnteredLettersCount == static_cast<int>(TextCase::Utf8ToU32(_answer).size())) EnableNonEmptyGuessButtons();
  --_totalEnteredLettersCount;
  if (auto* label = LabelOf(slot->gameObject())) label->text.clear();
}

// Sends all typed letters back to their pool buttons and leaves revealed ones in place.
void GamePlayManager::ResetAllEnteredButtons() {
  for (engine::Button* slot : AnswerSlots()) {
    auto* answerButton = slot->gameObject()->GetComponent<AnswerButton>();
    if (LabelTextOf(slot).empty() || (answerButton && answerButton->IsOpenedByHint)) continue;
    const int index = answerButton ? answerButton->IndexOfGuessLetter : -1;
    if (index >= 0 && index < static_cast<int>(GuessButtons.size()) && GuessButtons[static_cast<size_t>(index)]) {
      engine::Button* poolButton = GuessButtons[static_cast<size_t>(index)].get();
      // Copied before ClearAnswerButton empties the slot below.
      if (auto* label = LabelOf(poolButton->gameObject())) label->text = LabelTextOf(slot);
      poolButton->interactable = true;
      if (auto* image = poolButton->gameObject()->GetComponent<engine::Image>()) image->sprite = ButtonNormalSpite;
    }
    ClearAnswerButton(slot);
  }
}

void GamePlayManager::DisableAllGuessButtons() {
  for (auto& button : GuessButtons) SetInteractable(button.get(), false);
}

// Buttons whose letter is in the answer row have an empty label and stay switched off.
void GamePlayManager::EnableNonEmptyGuessButtons() {
  for (auto& button : GuessButtons)
    if (button && !LabelTextOf(button.get()).empty()) button->interactable = true;
}

void GamePlayManager::DisableAllAnswerButtons() {
  if (!AnswerGroup) return;
  // Walks all children, not just AnswerSlots, so buttons on tagged children are switched too.
  for (auto& child : AnswerGroup->children()) SetInteractable(child->GetComponent<engine::Button>(), false);
}

void GamePlayManager::EnableAllAnswerButtons() {
  if (!AnswerGroup) return;
  // This also switches on empty and revealed slots; OnAnswerBtnClick ignores a press on either.
  for (auto& child : AnswerGroup->children()) SetInteractable(child->GetComponent<engine::Button>(), true);
}

// Builds the pool as it would be with all typed letters put back. Buttons showing A, nothing and
// C, with B typed from index 1, give "ABC". Revealed letters are left out, so their places keep
// the star unless a button still shows a letter.
std::string GamePlayManager::BuildSavedPool() const {
  std::u32string pool;
  for (auto& button : GuessButtons) {
    std::u32string label = button ? LettersOf(button.get()) : std::u32string();
    pool.push_back(label.empty() ? U'*' : label[0]);
  }
  for (engine::Button* slot : AnswerSlots()) {
    auto* answerButton = slot->gameObject()->GetComponent<AnswerButton>();
    std::u32string label = LettersOf(slot);
    if (label.empty() || !answerButton || answerButton->IsOpenedByHint) continue;
    const int index = answerButton->IndexOfGuessLetter;
    if (index >= 0 && index < static_cast<int>(pool.size())) pool[static_cast<size_t>(index)] = label[0];
  }
  return TextCase::U32ToUtf8(pool);
}

// ---------------------------------------------------------------- checking

engine::Routine GamePlayManager::ScheduleAfter(double seconds, std::function<void()> action) {
  co_await engine::WaitForSeconds(seconds);
  action();
}

void GamePlayManager::CheckEnteredCharsCount(bool fromHint) {
  // Compares letters, not bytes. The pool is switched off first, so that no further letter can be
  // tapped into a full row.
  if (_totalEnteredLettersCount >= static_cast<int>(TextCase::Utf8ToU32(_answer).size())) {
    DisableAllGuessButtons();
    CheckAnswer(fromHint);
  }
}

void GamePlayManager::CheckAnswer(bool fromHint) {
  std::string entered;
  // Slots come in word order, so joining their labels spells the entered word.
  for (engine::Button* slot : AnswerSlots()) entered += LabelTextOf(slot);
  if (!TextCase::EqualsIgnoreCase(entered, _answer)) {
    // Nothing is removed from the row. The player takes a letter back, and ClearAnswerButton then
    // opens the pool again.
    StartCoroutine(ScheduleAfter(fromHint ? 0.5 : 0.0, [this] { AnimateWrongAnswer(); }));
    return;
  }
  // The back button returns in OnCorrectAnswer, the hints button with the next
  // SetHintsButtonInteractable.
  links::SetBackButtonInteractable(false);
  SetInteractable(HintsBtn.get(), false);
  // Coins and progress are booked now; only the win screen waits for the delay.
  OnCorrectAnswerImmediately();
  StartCoroutine(ScheduleAfter(fromHint ? 1.0 : 0.0, [this] { OnCorrectAnswer(); }));
}

void GamePlayManager::UpdateAchievmentsOnLevelComplete() {
  if (IsDaylyQuest || _currentLevel < 1) return;
  links::ChangeAchivementValue(4, 1);
  if (!Players().IsRemoveHintUsed() && !Players().IsRevealHintUsed()) links::ChangeAchivementValue(5, 1);
}

void GamePlayManager::OnCorrectAnswerImmediately() {
  // Reads the hint flags of the level just solved, so it must come before the stored level moves
  // on and resets them.
  UpdateAchievmentsOnLevelComplete();

  if (!IsDaylyQuest) {
    auto* tutorial = TutorialManager::Instance();
    // Solving a level moves the tutorial on from two steps only: LETTERS_IN_ROW goes to
    // HINTS_REMOVE, and PRECOMPLETED goes to COMPLETED. In other steps it stays where it is.
    if (TutorialManager::GetCurrentTutorialStep() == TutorialStep::LETTERS_IN_ROW) {
      if (tutorial) tutorial->OnCurrentTutorialEnd();
      TutorialManager::SaveTutorialProgress(TutorialStep::HINTS_REMOVE);
    }
    if (TutorialManager::GetCurrentTutorialStep() == TutorialStep::PRECOMPLETED) {
      if (tutorial) tutorial->OnCurrentTutorialEnd();
      TutorialManager::SaveTutorialProgress(TutorialStep::COMPLETED);
    }
  }

  // The coins label is not touched here; GoToNextLevel later counts it up from the old amount.
  Players().ChangeCoinsAmount(IsDaylyQuest ? GameConstants::COINS_PRIZE_FOR_BONUS_LEVEL
                                           : GameConstants::COINS_PRIZE_FOR_ONE_LEVEL());

  if (IsDaylyQuest) {
    links::DailySaveTimeLastQuestCompleted(OpenQuestTimeResponce);
    links::DailyOnDailyEventCompleted();
    // A daily quest ends here, so it neither moves the regular level on nor raises
    // RegularLevelCompleted.
    return;
  }

  links::SessionAddCompletedLevel(_currentLevel);
  SafetyAction::SafeInvoke(RegularLevelCompleted, isRepeat);

  // A repeated level leads to another repeating pick. A new one moves the stored level on by one,
  // while _currentLevel stays until SetCurrentLevelData runs again.
  if (isRepeat)
    Players().UpdateCurrentRepeatingLevel();
  else
    Players().UpdateCurrentLevel(_currentLevel + 1);
}

void GamePlayManager::OnCorrectAnswer() {
  links::PlayWinSound();
  links::ShowWinScreen();
  ResetImages();
  links::SetBackButtonInteractable(true);
}

// Shakes the answer row sideways and tints its letters for as long as the shake lasts. Tweens of
// an earlier shake are stopped first, so that two do not pull at the same row.
void GamePlayManager::AnimateWrongAnswer() {
  if (!AnswerGroup) return;
  engine::GameObject* row = AnswerGroup.get();
  const float start = row->rectTransform().localPosition().x;
  for (auto& tween : shakeTweens_)
    if (tween && tween->IsActive()) tween->Kill(false);
  shakeTweens_.clear();
  // The letters turn red while the row shakes, then take their colours back.
  RestoreWrongAnswerTint();
  for (engine::Button* slot : AnswerSlots())
    if (engine::Text* label = slot ? LabelOf(slot->gameObject()) : nullptr) {
      // The tint has just been taken back, so the colour stored here is the letter's own and not
      // the red of an earlier shake.
      tintedLetters_.emplace_back(engine::Handle<engine::Text>(label), label->color);
      label->color = WRONG_ANSWER_TINT;
    }
  // The last shake starts 0.2 seconds times one less than the count, and its three moves take 1 +
  // 2 + 1 shake times. With a count of 3 and a time of 0.05, that would be 0.4 + 0.2 = 0.6
  // seconds.
  const double shakeTime = 0.2 * (WRONG_ANSWER_SHAKE_COUNT - 1) + 4.0 * WRONG_ANSWER_SHAKE_TIME;
  StartCoroutine(ScheduleAfter(shakeTime, [this] { RestoreWrongAnswerTint(); }));
  auto moveX = [row](float to, double duration) {
    // The tween may outlast the row, so both its getter and its setter go through a handle.
    engine::Handle<engine::GameObject> handle(row);
    auto tween = engine::Tweens::To<float>(
        row, [handle] { return handle ? handle->rectTransform().localPosition().x : 0.f; },
        [handle](float x) {
          if (!handle) return;
          auto& rect = handle->rectTransform();
          // Only x is animated; y is read back each time, so a change of height during the shake
          // is kept.
          rect.SetLocalPosition({x, rect.localPosition().y});
        },
        to, duration);
    tween->SetEase(engine::Ease::Linear);
    return tween;
  };
  // Each round goes right, then left across twice the distance in twice the time, then back to the
  // start. Round i begins 0.2 * i seconds after the call.
  for (int i = 0; i < WRONG_ANSWER_SHAKE_COUNT; ++i) {
    auto first = moveX(start + WRONG_ANSWER_SHAKE_AMPLITUDE, WRONG_ANSWER_SHAKE_TIME);
    first->SetDelay(0.2 * i);
    // Every follow-up tween is also put into shakeTweens_, so that a new shake can stop whichever
    // part is running.
    first->OnComplete([this, moveX, start] {
      auto second = moveX(start - WRONG_ANSWER_SHAKE_AMPLITUDE, WRONG_ANSWER_SHAKE_TIME * 2);
      second->OnComplete([this, moveX, start] { shakeTweens_.push_back(moveX(start, WRONG_ANSWER_SHAKE_TIME)); });
      shakeTweens_.push_back(second);
    });
    shakeTweens_.push_back(first);
  }
  links::PlayWrongSound();
}

void GamePlayManager::RestoreWrongAnswerTint() {
  // A letter recoloured meanwhile (a revealed one turns green) keeps that.
  for (auto& [label, color] : tintedLetters_)
    if (label && label->color == WRONG_ANSWER_TINT) label->color = color;
  tintedLetters_.clear();
}

void GamePlayManager::GoToNextLevel() {
  // A second press is ignored until the win screen has gone; otherwise two routines would both
  // move on.
  if (_goingNext) return;
  _goingNext = true;
  AnimateChangingLevel = true;
  AnimateCoinsAmount();
  links::PlayCoinsSound();
  StartCoroutine(MoveOnRoutine());
}

// Waits for the coin count to finish, hides the win screen, then either starts the next level or
// closes the game panel.
engine::Routine GamePlayManager::MoveOnRoutine() {
  co_await engine::WaitForSeconds(_coinsAnimTime);
  // The completion callback can outlive the manager, so it holds a handle and not a bare pointer.
  engine::Handle<GamePlayManager> self(this);
  auto afterHide = [self] {
    if (!self) return;
    GamePlayManager* m = self.get();
    m->_goingNext = false;
    // The daily quest has no next level: the game closes and a dialog names the coins won.
    if (m->IsDaylyQuest) {
      links::CloseGame();
      m->AnimateChangingLevel = false;
      m->ShowBoughtCoinsDialog();
      return;
    }
    // The next level starts only if its photos are there; otherwise the player leaves the game
    // panel.
    if (links::CheckIfImagesDataExistsOnEnterLevelAndShowDownloadNeed()) {
      m->RefreshLevel();
    } else {
      m->AnimateChangingLevel = false;
      links::CloseGame();
    }
  };
  engine::TweenPtr hide = links::HideWinScreen();
  // Without a running tween there is no completion to wait for, so the next step is called
  // directly.
  if (hide && hide->IsActive())
    hide->OnComplete(afterHide);
  else
    afterHide();
}

// The new level is filled in only after the game panel has faded, so the player does not see the
// old letters and photos being swapped.
void GamePlayManager::RefreshLevel() {
  engine::Handle<GamePlayManager> self(this);
  auto afterFade = [self] {
    if (!self) return;
    self->SetCurrentLevelData(false);
    links::ShowGamePanel();
  };
  engine::TweenPtr fade = links::HideGamePanel();
  if (fade && fade->IsActive())
    fade->OnComplete(afterFade);
  else
    afterFade();
}

// Counts the label from the number it shows to the stored amount, which has already changed by
// then. A text that is not a number counts as 0.
void GamePlayManager::AnimateCoinsAmount() {
  if (!CoinsAmountText) return;
  const int shown = platform::ParseNumber<int>(CoinsAmountText->text).value_or(0);
  const int target = Players().GetCoinsAmount();
  // The running count is stopped, or two tweens would write the same label in turn. The new one
  // starts from the number shown at this moment.
  if (coinsTween_ && coinsTween_->IsActive()) coinsTween_->Kill(false);
  engine::Handle<engine::Text> label = CoinsAmountText;
  // Shared by the getter and the setter, which live on in the tween after this method returns.
  auto value = std::make_shared<float>(static_cast<float>(shown));
  coinsTween_ = engine::Tweens::To<float>(
      CoinsAmountText.get(), [value] { return *value; },
      [value, label](float v) {
        *value = v;
        if (label) label->text = std::to_string(static_cast<int>(std::trunc(v)));
      },
      static_cast<float>(target), _coinsAnimTime);
  coinsTween_->SetEase(engine::Ease::Linear);
}

bool GamePlayManager::IsShowingRateUsOnStart() const { return IsRateUsDueOnLevel(_currentLevel); }

// Never due once the player has rated or the dialog was shown on this level.
bool GamePlayManager::IsRateUsDueOnLevel(int level) {
  if (Players().GetUserRatedGame() || Players().GetRateDialogOnCurrentLevelShown()) return false;
  // The first test is needed because a level one full step below the start also has remainder 0.
  // With a start of 10 and a step of 15, the levels would be 10, 25, 40 and so on.
  return level >= START_LEVEL_TO_SHOW_RATE_US_PROMO &&
         (level - START_LEVEL_TO_SHOW_RATE_US_PROMO) % LEVEL_FREQUENCY_TO_SHOW_RATE_US_PROMO == 0;
}

void GamePlayManager::ShowRateDialogIfNeed() {
  if (IsShowingRateUsOnStart()) StartCoroutine(ShowRateDialogLater());
}

engine::Routine GamePlayManager::ShowRateDialogLater() {
  co_await engine::WaitForSeconds(1.0);
  // Stored when the dialog appears, not when it is scheduled a second earlier.
  Players().SaveRateDialogOnCurrentLevelShown(true);
  links::ShowRateUsStars();
}

void GamePlayManager::ShowBoughtCoinsDialog() {
  if (ReceivedCoinsScreen) links::ShowWindow(ReceivedCoinsScreen.get());
  if (!Text) return;
  // Brings {0} back into the text, which an earlier showing replaced with the amount.
  links::LocalizeAgain(Text.get());
  std::string text = Text->text;
  size_t at = text.find("{0}");
  if (at != std::string::npos) text.replace(at, 3, std::to_string(GameConstants::COINS_PRIZE_FOR_BONUS_LEVEL));
  Text->text = text;
}

// ---------------------------------------------------------------- hints

bool GamePlayManager::IsTutorialRemoveHint() const {
  return !IsDaylyQuest && TutorialManager::GetCurrentTutorialStep() != TutorialStep::COMPLETED;
}

bool GamePlayManager::IsTutorialRevealHint() const {
  const TutorialStep step = TutorialManager::GetCurrentTutorialStep();
  // Unlike the remove hint, the reveal hint is no longer free at PRECOMPLETED; there only removing
  // still counts as a tutorial hint.
  return !IsDaylyQuest && step != TutorialStep::COMPLETED && step != TutorialStep::PRECOMPLETED;
}

void GamePlayManager::DisableHintButtons() {
  SetInteractable(RemoveLettersBtn.get(), false);
  SetInteractable(RevealLetterBtn.get(), false);
}

// Takes a free hint if there is one and coins only otherwise. The balance is not checked here, so
// callers must have made sure that one of the two is enough.
void GamePlayManager::ReduceAcountOnHintUsed(BenefitType kind) {
  if (Players().GetFreeHintsCount(kind) >= 1) {
    Players().ChangeFreeHintsCount(kind, -1);
    return;
  }
  const int price = kind == BenefitType::FREE_HINT_REMOVE ? GameConstants::COINS_FOR_REMOVE_LETTERS
                                                          : GameConstants::COINS_FOR_REVEAL_LETTER;
  Players().ChangeCoinsAmount(-price);
  AnimateCoinsAmount();
}

namespace {

// Looks for a mark by name first. The index counts only when the button has none of the three
// names; with some present, a missing one gives null, so that a position does not hit a different
// mark.
engine::GameObject* Mark(const engine::Button* button, const char* name, size_t index) {
  if (!button) return nullptr;
  engine::GameObject* object = button->gameObject();
  for (auto& child : object->children())
    if (child->name == name) return child.get();
  // Without named marks the button's first children are its marks.
  for (auto& child : object->children())
    if (child->name == "Price" || child->name == "FreeBadge" || child->name == "UsedMark") return nullptr;
  return index < object->childCount() ? object->GetChild(index) : nullptr;
}

void ShowUsedMark(engine::Button* removeButton, bool shown) {
  if (engine::GameObject* mark = GamePlayManager::UsedMark(removeButton)) mark->SetActive(shown);
}

}  // namespace

engine::GameObject* GamePlayManager::PriceMark(const engine::Button* b) { return Mark(b, "Price", 0); }
engine::GameObject* GamePlayManager::FreeMark(const engine::Button* b) { return Mark(b, "FreeBadge", 1); }
engine::GameObject* GamePlayManager::UsedMark(const engine::Button* b) { return Mark(b, "UsedMark", 2); }

void GamePlayManager::RemoveLetters() {
  DisableHintButtons();
  // Read once at the start, so the test below and the later charge agree on whether this hint is
  // free.
  const bool tutorialHint = IsTutorialRemoveHint();
  // Any one of three is enough: the price in coins, a free hint or the tutorial.
  if (Players().GetCoinsAmount() < GameConstants::COINS_FOR_REMOVE_LETTERS &&
      Players().GetFreeHintsCount(BenefitType::FREE_HINT_REMOVE) <= 0 && !tutorialHint)
    return;  // refused

  if (auto* hints = HintManager::Instance()) hints->RemoveLetters();
  links::PlayRevealLetterSound();
  DisableHintButtons();
  ShowUsedMark(RemoveLettersBtn.get(), true);

  if (IsDaylyQuest) {
    // Charged without a tutorial test, as IsTutorialRemoveHint is false throughout the daily
    // quest.
    ReduceAcountOnHintUsed(BenefitType::FREE_HINT_REMOVE);
    Players().SaveDailyRemoveHintIsUsed(true);
    links::HideHintScreen();
    return;
  }
  if (!tutorialHint) ReduceAcountOnHintUsed(BenefitType::FREE_HINT_REMOVE);
  Players().SaveRemoveHintIsUsed(true);
  links::ChangeAchivementValue(7, 1);
  links::ChangeAchivementValue(9, 1);
  links::SessionAddRemoveHint(_currentLevel);
  links::AnalyticsCustomEvent("hint remove", "on level", _currentLevel);
  links::HideHintScreen();
}

void GamePlayManager::RevealLetter() {
  DisableHintButtons();
  // Must be read before the letter is revealed. That letter can complete the row and move the
  // tutorial on, and a hint given free would then be charged.
  const bool tutorialHint = IsTutorialRevealHint();
  if (Players().GetCoinsAmount() < GameConstants::COINS_FOR_REVEAL_LETTER &&
      Players().GetFreeHintsCount(BenefitType::FREE_HINT_REVEAL) <= 0 && !tutorialHint)
    return;  // refused

  // The flag belongs to this level: stored before the revealed letter can
  // complete the row, which moves the stored level on (and resets the flag).
  if (!IsDaylyQuest) Players().SaveRevealHintIsUsed(true);
  if (auto* hints = HintManager::Instance()) hints->RevealLetter();
  links::PlayHideLettersSound();
  DisableHintButtons();

  if (IsDaylyQuest) {
    // The daily quest charges here and leaves, so achievements, analytics and session counts cover
    // regular levels only.
    ReduceAcountOnHintUsed(BenefitType::FREE_HINT_REVEAL);
    links::HideHintScreen();
    return;
  }
  if (!tutorialHint) ReduceAcountOnHintUsed(BenefitType::FREE_HINT_REVEAL);
  links::ChangeAchivementValue(7, 1);
  links::ChangeAchivementValue(8, 1);
  // Still the level the hint was used on, even if the letter solved it, because only
  // SetCurrentLevelData changes _currentLevel.
  links::AnalyticsCustomEvent("hint reveal", "on level", _currentLevel);
  links::SessionAddRevealHint(_currentLevel);
  links::HideHintScreen();
}

void GamePlayManager::SetHintsButtonInteractable() {
  // The remove hint works once per level, and the daily quest keeps a flag of its own, so using it
  // there does not use it up for the regular level. The button and its mark follow the same flag.
  const bool removeUsed = IsDaylyQuest ? Players().IsDailyRemoveHintUsed() : Players().IsRemoveHintUsed();
  SetInteractable(RemoveLettersBtn.get(), !removeUsed);
  ShowUsedMark(RemoveLettersBtn.get(), removeUsed);
  SetInteractable(HintsBtn.get(), IsDaylyQuest || _currentLevel != -1);
}

}  // namespace game
