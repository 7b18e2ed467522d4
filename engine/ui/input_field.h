#pragma once
// A one-line text input: focus on tap, typed text from the input's Text
// events, Backspace / Delete / arrows / Home / End, Enter ends editing,
// a blinking caret, a character limit counted in letters (code points).
#include <string>

#include "engine/event.h"
#include "engine/object.h"
#include "engine/ui/event_system.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"

namespace engine {

class InputField : public Selectable,
                   public IPointerClickHandler,
                   public ISelectHandler,
                   public IDeselectHandler,
                   public ITextInputHandler {
 public:
  Handle<Text> textComponent;
  Handle<Text> placeholder;
  int characterLimit = 0;  // 0 = no limit
  Color caretColor{0.2f, 0.2f, 0.3f, 1};
  float caretWidth = 4;          // canvas units
  float caretBlinkRate = 0.85f;  // blinks per second
  Event<std::string> onValueChanged;
  Event<std::string> onEndEdit;
  Event<std::string> onSubmit;

  const std::string& text() const { return text_; }
  void SetText(const std::string& value) { Set(value, true); }
  void SetTextWithoutNotify(const std::string& value) { Set(value, false); }
  bool isFocused() const { return focused_; }
  size_t caretPosition() const { return caret_; }  // in code points

  void ActivateInputField();
  void DeactivateInputField();

  void Awake() override;
  void OnDisable() override;
  void OnPointerClick(PointerEventData& e) override;
  void OnSelect() override;
  void OnDeselect() override;
  void OnTextInput(const std::string& utf8) override;
  void OnKeyDown(Key key) override;

  // Shows the text or placeholder and places the caret; run by the layout pass.
  void LateLayout();

 private:
  void Set(std::string value, bool notify);
  void Insert(const std::string& utf8);
  std::string text_;
  size_t caret_ = 0;
  bool focused_ = false;
  double focusTime_ = 0;
  Handle<GameObject> caretObject_;
};

}  // namespace engine
