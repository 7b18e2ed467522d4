#pragma once
// Sound: clips and audio sources. With audio enabled, SDL2_mixer plays
// them; when headless and in tests audio is silent: no device is opened
// and every call is a no-op that still keeps the playing state.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/component.h"

namespace engine {

class AudioClip {
 public:
  ~AudioClip();
  AudioClip(const AudioClip&) = delete;
  AudioClip& operator=(const AudioClip&) = delete;

  // From encoded sound bytes (WAV, OGG, ...). Null with a log line for
  // empty bytes; the length is known for WAV data, else 0.
  static std::shared_ptr<AudioClip> FromBytes(std::shared_ptr<const std::vector<uint8_t>> bytes, std::string name = {});
  const std::string& name() const { return name_; }
  float length() const { return length_; }  // seconds; 0 when unknown

  // The decoded sound of the mixer; null while audio is silent.
  void* chunk();

 private:
  AudioClip() = default;
  std::shared_ptr<const std::vector<uint8_t>> bytes_;
  std::string name_;
  float length_ = 0;
  void* chunk_ = nullptr;
  bool decodeFailed_ = false;
};

using AudioClipPtr = std::shared_ptr<AudioClip>;

class Audio {
 public:
  // Opens the sound device when enabled; silent otherwise (and when the
  // device cannot be opened, with a log line). Returns whether sound plays.
  [[nodiscard]] static bool Init(bool enabled);
  static void Shutdown();
  static bool enabled() { return enabled_; }
  static float masterVolume() { return master_; }
  static void SetMasterVolume(float v);

 private:
  static inline bool enabled_ = false;
  static inline float master_ = 1;
};

class AudioSource : public Behaviour {
 public:
  AudioClipPtr clip;
  bool loop = false;
  float volume = 1;
  bool mute = false;
  bool playOnAwake = false;

  void Play();
  void Stop();
  void Pause();
  void UnPause();
  void PlayOneShot(const AudioClipPtr& oneShot, float volumeScale = 1);
  bool isPlaying() const;

  void Awake() override;
  void Update() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  void ApplyVolume();
  int channel_ = -1;
  bool playing_ = false;
  bool paused_ = false;
  double endsAt_ = 0;  // silent mode: when a non-looping clip ends
  float appliedVolume_ = -1;
};

}  // namespace engine
