#pragma once
// LanguageSender: tells the backend the language the player plays in
// ("/player/set-language") whenever it differs from the last one the
// backend confirmed ("LanguageSentToServer"), so that a player who changes
// the language is listed in that language's ranking at once instead of
// after their next session is over and uploaded.
#include <string>

#include "engine/routine.h"
#include "game/backend/retry_pause.h"
#include "game/core/language.h"
#include "game/core/mono_singleton.h"

namespace game {

// The English name of a language as session records and the backend name
// it ("English", "Russian", "Indonesian").
std::string BackendLanguageName(Language language);

class LanguageSender : public MonoSingleton<LanguageSender> {
 public:
  static constexpr const char* LANGUAGE_SENT_KEY = "LanguageSentToServer";

  void Awake() override;
  void Update() override;

 private:
  engine::Routine Send(std::string language);

  bool _sending = false;
  RetryPause _retry{"Language upload"};
};

}  // namespace game
