#pragma once
// The game's sound player: seven short sounds (each only while sound is on)
// and the background melody (only while music is on).
#include "engine/audio.h"
#include "engine/object.h"
#include "game/core/mono_singleton.h"

namespace game {

class AudioManager : public MonoSingleton<AudioManager> {
 public:
  engine::AudioClipPtr LetterSound;
  engine::AudioClipPtr RevealLetterSound;
  engine::AudioClipPtr HideLettersSound;
  engine::AudioClipPtr UIClickSound;
  engine::AudioClipPtr WrongSound;
  engine::AudioClipPtr CoinsSound;
  engine::AudioClipPtr WinSound;
  engine::Handle<engine::AudioSource> MelodySource;

  void PlayAudio(const engine::AudioClipPtr& clip);
  void PlayMelody();
  void PauseMelody();

  void PlayLetterSound() { PlayAudio(LetterSound); }
  void PlayRevealLetterSound() { PlayAudio(RevealLetterSound); }
  void PlayHideLettersSound() { PlayAudio(HideLettersSound); }
  void PlayUIClickSound() { PlayAudio(UIClickSound); }
  void PlayWrongSound() { PlayAudio(WrongSound); }
  void PlayCoinsSound() { PlayAudio(CoinsSound); }
  void PlayWinSound() { PlayAudio(WinSound); }

  // The last clip handed to the short-sound source (for checks and tests).
  const engine::AudioClipPtr& lastPlayed() const { return _lastPlayed; }
  int playedCount() const { return _playedCount; }

  void Awake() override;
  // The melody is silent while the game has no focus (another window in
  // front, or the app in the background), and comes back with it.
  void OnApplicationFocus(bool hasFocus) override;

 private:
  engine::AudioSource* ShortSource();
  engine::AudioClipPtr _lastPlayed;
  int _playedCount = 0;
};

}  // namespace game
