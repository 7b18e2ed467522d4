/*
 * Plays clips through SDL_mixer, or only keeps time when there is no device. A clip holds its
 * encoded bytes and decodes them when a source first asks for its chunk, which is null while Audio
 * is off. A source then follows either its mixer channel or, without one, the moment the clip
 * should end. Its Update must run each frame to carry volume changes to the channel and to notice
 * the end of a sound.
 */
#include "engine/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>

#include "engine/debug.h"
#include "engine/time.h"

namespace engine {

namespace {
// Length of WAV data in seconds; 0 when the bytes are not WAV.
float WavLength(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < 12 || std::string_view(reinterpret_cast<const char*>(bytes.data()), 4) != "RIFF") return 0;
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (!rw) return 0;
  SDL_AudioSpec spec;
  Uint8* buffer = nullptr;
  Uint32 length = 0;
  // The argument 1 makes SDL close the stream itself, on failure too.
  if (!SDL_LoadWAV_RW(rw, 1, &spec, &buffer, &length)) return 0;
  SDL_FreeWAV(buffer);
  // A frame is one sample for each channel: 16-bit stereo takes 16 / 8 * 2 = 4 bytes, so 176,400
  // bytes at 44,100 Hz are 44,100 frames, or 1 second.
  const int frameBytes = SDL_AUDIO_BITSIZE(spec.format) / 8 * spec.channels;
  if (frameBytes <= 0 || spec.freq <= 0) return 0;
  return static_cast<float>(length / static_cast<Uint32>(frameBytes)) / static_cast<float>(spec.freq);
}

int ToMixVolume(float v) { return static_cast<int>(std::lround(std::clamp(v, 0.f, 1.f) * MIX_MAX_VOLUME)); }
}  // namespace

// ---- clips ----------------------------------------------------------------

AudioClip::~AudioClip() {
  if (chunk_) Mix_FreeChunk(static_cast<Mix_Chunk*>(chunk_));
}

std::shared_ptr<AudioClip> AudioClip::FromBytes(std::shared_ptr<const std::vector<uint8_t>> bytes, std::string name) {
  if (!bytes || bytes->empty()) {
    Debug::LogError("AudioClip: no sound bytes for '" + name + "'");
    return nullptr;
  }
  std::shared_ptr<AudioClip> clip(new AudioClip());
  // Measured before the bytes are moved away on the next line.
  clip->length_ = WavLength(*bytes);
  clip->bytes_ = std::move(bytes);
  clip->name_ = std::move(name);
  return clip;
}

// Decodes once and keeps the result. A failure is remembered, so it is logged once and later calls
// return null at once; a call while audio is off decides nothing, and the clip can still be
// decoded after Init.
void* AudioClip::chunk() {
  if (!Audio::enabled() || decodeFailed_) return nullptr;
  if (!chunk_) {
    SDL_RWops* rw = SDL_RWFromConstMem(bytes_->data(), static_cast<int>(bytes_->size()));
    chunk_ = rw ? Mix_LoadWAV_RW(rw, 1) : nullptr;
    if (!chunk_) {
      decodeFailed_ = true;
      Debug::LogError("AudioClip: cannot decode '" + name_ + "' (" + Mix_GetError() + ")");
    } else if (length_ <= 0) {
      // The mixer's format: 16-bit stereo at the opened rate, unless told otherwise.
      int freq = 0, channels = 0;
      Uint16 format = 0;
      if (Mix_QuerySpec(&freq, &format, &channels) && freq > 0 && channels > 0) {
        const int frameBytes = SDL_AUDIO_BITSIZE(format) / 8 * channels;
        length_ = static_cast<float>(static_cast<Mix_Chunk*>(chunk_)->alen / static_cast<Uint32>(frameBytes)) /
                  static_cast<float>(freq);
      }
    }
  }
  return chunk_;
}

// ---- device -----------------------------------------------------------------

bool Audio::Init(bool enabled) {
  if (!enabled) {
    Shutdown();
    return false;
  }
  if (enabled_) return true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Debug::LogWarning(std::string("Audio: no sound device, playing silently (") + SDL_GetError() + ")");
    return false;
  }
  Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3);
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    Debug::LogWarning(std::string("Audio: cannot open the sound device, playing silently (") + Mix_GetError() + ")");
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  Mix_AllocateChannels(16);
  enabled_ = true;
  // Brings in a master volume set while audio was silent.
  Mix_MasterVolume(ToMixVolume(master_));
  return true;
}

void Audio::Shutdown() {
  if (!enabled_) return;
  Mix_HaltChannel(-1);
  enabled_ = false;
  Mix_CloseAudio();
  Mix_Quit();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void Audio::SetMasterVolume(float v) {
  master_ = std::clamp(v, 0.f, 1.f);
  if (enabled_) Mix_MasterVolume(ToMixVolume(master_));
}

// ---- sources ----------------------------------------------------------------

void AudioSource::Awake() {
  if (playOnAwake && clip) Play();
}

void AudioSource::Play() {
  Stop();
  if (!clip) return;
  playing_ = true;
  paused_ = false;
  // Unscaled time, so slowing or stopping game time does not move the end.
  endsAt_ = Time::unscaledTime() + clip->length();
  if (auto* chunk = static_cast<Mix_Chunk*>(clip->chunk())) {
    // The first -1 takes any free channel; the loop count is -1 for endless and 0 for a single
    // play. If no channel is free the result is -1, and the source goes by endsAt_.
    channel_ = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
    // No real volume is -1, so ApplyVolume is sure to set the channel, which may still have the
    // level of an earlier sound.
    appliedVolume_ = -1;
    ApplyVolume();
  }
}

void AudioSource::Stop() {
  // A finished channel may since have been given to another sound, so it is halted only while it
  // holds this clip's chunk.
  if (channel_ >= 0 && Audio::enabled() && clip && Mix_GetChunk(channel_) == clip->chunk()) Mix_HaltChannel(channel_);
  channel_ = -1;
  playing_ = false;
  paused_ = false;
}

void AudioSource::Pause() {
  if (!playing_ || paused_) return;
  paused_ = true;
  endsAt_ -= Time::unscaledTime();  // keeps what is left
  if (channel_ >= 0 && Audio::enabled()) Mix_Pause(channel_);
}

void AudioSource::UnPause() {
  if (!paused_) return;
  paused_ = false;
  // Pause left a remainder in endsAt_: an end at 10 paused at 7 leaves 3, and resuming at 20 gives
  // 23.
  endsAt_ += Time::unscaledTime();
  if (channel_ >= 0 && Audio::enabled()) Mix_Resume(channel_);
}

void AudioSource::PlayOneShot(const AudioClipPtr& oneShot, float volumeScale) {
  if (!oneShot || mute) return;
  if (auto* chunk = static_cast<Mix_Chunk*>(oneShot->chunk())) {
    // The channel is not kept, so one-shots overlap, and Stop and Pause do not reach them.
    int ch = Mix_PlayChannel(-1, chunk, 0);
    if (ch >= 0) Mix_Volume(ch, ToMixVolume(volume * volumeScale));
  }
}

bool AudioSource::isPlaying() const {
  if (!playing_ || paused_) return false;
  if (channel_ >= 0 && Audio::enabled())
    return Mix_Playing(channel_) && clip && Mix_GetChunk(channel_) == clip->chunk();
  return loop || Time::unscaledTime() < endsAt_;
}

void AudioSource::ApplyVolume() {
  float v = mute ? 0 : volume;
  if (v == appliedVolume_) return;
  appliedVolume_ = v;
  if (channel_ >= 0 && Audio::enabled()) Mix_Volume(channel_, ToMixVolume(v));
}

void AudioSource::Update() {
  if (!playing_) return;
  ApplyVolume();
  // A pause also makes isPlaying false, so it is ruled out before the sound is taken as finished.
  if (!isPlaying() && !paused_) {
    playing_ = false;
    channel_ = -1;
  }
}

void AudioSource::OnDisable() { Stop(); }
void AudioSource::OnDestroy() { Stop(); }

}  // namespace engine
