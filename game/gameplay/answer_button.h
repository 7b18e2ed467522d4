#pragma once
// One answer slot: where its typed letter came from in the pool, and
// whether a hint revealed it (such a slot is never tappable).
#include "engine/component.h"
#include "engine/event.h"

namespace game {

class AnswerButton : public engine::Behaviour {
 public:
  int IndexOfGuessLetter = -1;
  bool IsOpenedByHint = false;

  void Start() override;
  void OnDestroy() override;
  void OnClick();

 private:
  engine::SubscriptionId _listener = 0;
};

}  // namespace game
