/*
 * Plays short clips through one audio source and the melody through another, asking PlayersManager
 * for the sound or music setting at each call. Nothing plays when PlayersManager has no instance.
 */
#include "game/core/audio_manager.h"

#include "engine/game_object.h"
#include "game/core/players_manager.h"

namespace game {

void AudioManager::Awake() { PlayMelody(); }

void AudioManager::OnApplicationFocus(bool hasFocus) {
  // Muting, unlike stopping, needs no restart when focus returns.
  if (MelodySource) MelodySource->mute = !hasFocus;
}

// Skips the melody's source, so that setting a short clip cannot replace the melody; adds a source
// when no other exists.
engine::AudioSource* AudioManager::ShortSource() {
  for (auto& c : gameObject()->components())
    if (auto* source = dynamic_cast<engine::AudioSource*>(c.get()); source && source != MelodySource.get())
      return source;
  return gameObject()->AddComponent<engine::AudioSource>();
}

void AudioManager::PlayAudio(const engine::AudioClipPtr& clip) {
  auto* players = PlayersManager::Instance();
  if (!players || !players->GetSoundIsOn() || !clip) return;
  engine::AudioSource* source = ShortSource();
  source->clip = clip;
  source->PlayOneShot(clip);
  _lastPlayed = clip;
  ++_playedCount;
}

void AudioManager::PlayMelody() {
  auto* players = PlayersManager::Instance();
  if (players && players->GetMusicIsOn() && MelodySource) MelodySource->Play();
}

// Acts only while music is still on, so call it before switching the setting off.
void AudioManager::PauseMelody() {
  auto* players = PlayersManager::Instance();
  if (players && players->GetMusicIsOn() && MelodySource) MelodySource->Stop();
}

}  // namespace game
