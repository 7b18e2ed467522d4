/*
 * Edits a single line of UTF-8 text and draws its caret. Clicks and selection lead to
 * ActivateInputField, after which typed text and keys change text_ and caret_. LateLayout then
 * copies the result to the label and positions the caret object. The caret counts code points, so
 * it goes through Utf8Offset before any byte of text_ is touched.
 */
#include "engine/ui/input_field.h"

#include <cmath>

#include "engine/game_object.h"
#include "engine/time.h"
#include "engine/ui/layout.h"

namespace engine {

void InputField::Awake() {
  Selectable::Awake();
  caret_ = Utf8Length(text_);
}

void InputField::OnDisable() {
  Selectable::OnDisable();
  // Disabling a focused field ends the edit, so onEndEdit still runs.
  if (focused_) DeactivateInputField();
}

void InputField::Set(std::string value, bool notify) {
  // The limit holds for text set by code too.
  if (characterLimit > 0 && Utf8Length(value) > static_cast<size_t>(characterLimit))
    value.resize(Utf8Offset(value, static_cast<size_t>(characterLimit)));
  // Compared after trimming: with a limit of 3, setting "abcd" over "abc" changes nothing, sends
  // no event and leaves the caret where it was.
  if (value == text_) return;
  text_ = std::move(value);
  caret_ = Utf8Length(text_);
  if (notify) onValueChanged.Invoke(text_);
}

void InputField::ActivateInputField() {
  if (focused_ || !isActiveAndEnabled() || !IsInteractable()) return;
  // Set before selecting the object, so that an OnSelect arriving from that call returns at the
  // guard above. DeactivateInputField clears it first for the same reason, which keeps onEndEdit
  // to one call per edit.
  focused_ = true;
  focusTime_ = Time::unscaledTime();
  caret_ = Utf8Length(text_);
  if (EventSystem::current().currentSelectedGameObject() != gameObject())
    EventSystem::current().SetSelectedGameObject(gameObject());
}

void InputField::DeactivateInputField() {
  if (!focused_) return;
  focused_ = false;
  if (GameObject* c = caretObject_.get()) c->SetActive(false);
  if (EventSystem::current().currentSelectedGameObject() == gameObject())
    EventSystem::current().SetSelectedGameObject(nullptr);
  onEndEdit.Invoke(text_);
}

void InputField::OnPointerClick(PointerEventData&) { ActivateInputField(); }
void InputField::OnSelect() { ActivateInputField(); }
void InputField::OnDeselect() { DeactivateInputField(); }

// Takes whole code points until the limit is reached and drops the rest: with a limit of 5 and
// "abc" present, "xyz" adds only "xy". One event covers the whole insertion.
void InputField::Insert(const std::string& utf8) {
  std::string accepted;
  size_t length = Utf8Length(text_);
  size_t i = 0;
  while (i < utf8.size()) {
    // Extends n over the continuation bytes (10xxxxxx), so a two-byte letter is kept or dropped as
    // one.
    size_t n = i + 1;
    while (n < utf8.size() && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80) ++n;
    const unsigned char first = static_cast<unsigned char>(utf8[i]);
    // Drops control characters such as newline and tab, which keeps typed text on one line.
    if (first >= 0x20 && first != 0x7F) {
      if (characterLimit > 0 && length >= static_cast<size_t>(characterLimit)) break;
      accepted.append(utf8, i, n - i);
      ++length;
    }
    i = n;
  }
  if (accepted.empty()) return;
  text_.insert(Utf8Offset(text_, caret_), accepted);
  caret_ += Utf8Length(accepted);
  onValueChanged.Invoke(text_);
}

void InputField::OnTextInput(const std::string& utf8) {
  if (!focused_ || !IsInteractable()) return;
  focusTime_ = Time::unscaledTime();
  Insert(utf8);
}

void InputField::OnKeyDown(Key key) {
  if (!focused_) return;
  // Restarts the blink, so the caret is visible right after any key.
  focusTime_ = Time::unscaledTime();
  const size_t length = Utf8Length(text_);
  switch (key) {
    case Key::Backspace:
      if (caret_ > 0 && IsInteractable()) {
        // Both ends are byte offsets: in "aé" with the caret at 2 they are 1 and 3, so both bytes
        // of the last letter go.
        size_t from = Utf8Offset(text_, caret_ - 1), to = Utf8Offset(text_, caret_);
        text_.erase(from, to - from);
        --caret_;
        onValueChanged.Invoke(text_);
      }
      break;
    case Key::Delete:
      if (caret_ < length && IsInteractable()) {
        size_t from = Utf8Offset(text_, caret_), to = Utf8Offset(text_, caret_ + 1);
        text_.erase(from, to - from);
        onValueChanged.Invoke(text_);
      }
      break;
    case Key::Left:
      if (caret_ > 0) --caret_;
      break;
    case Key::Right:
      if (caret_ < length) ++caret_;
      break;
    case Key::Home:
      caret_ = 0;
      break;
    case Key::End:
      caret_ = length;
      break;
    case Key::Enter: {
      // An onSubmit listener may destroy this field; the handle tells whether it is still there to
      // deactivate.
      Handle<InputField> self(this);
      onSubmit.Invoke(text_);
      if (self) DeactivateInputField();
      break;
    }
    default:
      break;
  }
}

void InputField::LateLayout() {
  Text* label = textComponent.get();
  if (label) {
    // Typed markup must show as plain characters, and the caret is measured without rich text as
    // well.
    label->richText = false;
    label->text = text_;
  }
  if (Text* p = placeholder.get()) p->SetEnabled(text_.empty());
  if (!focused_ || !label) {
    if (GameObject* c = caretObject_.get()) c->SetActive(false);
    return;
  }
  if (!caretObject_) {
    GameObject* c = GameObject::Create("Caret", gameObject());
    // Keeps the caret out of layout groups; with raycastTarget off it doesn't take the taps meant
    // for the field.
    c->AddComponent<LayoutElement>()->ignoreLayout = true;
    auto* img = c->AddComponent<Image>();
    img->raycastTarget = false;
    caretObject_ = c;
  }
  GameObject* c = caretObject_.get();
  const double period = caretBlinkRate > 0 ? 1.0 / caretBlinkRate : 1.0;
  // Visible for the first half of each period: at a rate of 0.85 the period is about 1.18 s, so
  // about 0.59 s on. A rate of 0 or less gives a period of 1 s.
  const bool visible = std::fmod(Time::unscaledTime() - focusTime_, period) < period * 0.5;
  c->SetActive(visible);
  if (!visible) return;
  c->SetAsLastSibling();
  if (auto* img = c->GetComponent<Image>()) img->color = caretColor;

  // Where the caret stands on the label's single line, in canvas units.
  const Rect r = label->rectTransform().WorldRect();
  const Vec2 scale = label->rectTransform().WorldScale();
  TextLayoutSettings s;
  // The size the label draws at: a best-fit label shrinks to its box.
  s.fontSize = label->bestFit ? label->Layout(1, label->rectTransform().rect().size()).fontSize : label->fontSize;
  s.bold = label->bold;
  s.richText = false;
  auto fonts = label->Fonts();
  const float whole = LayoutText(text_, s, fonts).width * scale.x;
  const float before = LayoutText(text_.substr(0, Utf8Offset(text_, caret_)), s, fonts).width * scale.x;
  // The alignment value is read as a 3 by 3 grid: the remainder picks left, centre or right, the
  // quotient top, middle or bottom. Value 4 gives ax 0.5 and keeps the centre height.
  const int a = static_cast<int>(label->alignment);
  const float ax = static_cast<float>(a % 3) * 0.5f;
  const float lineHeight = static_cast<float>(s.fontSize) * 1.15f * scale.y;
  float cy = r.center().y;
  if (a / 3 == 0) cy = r.yMax() - lineHeight / 2;
  if (a / 3 == 2) cy = r.y + lineHeight / 2;
  // The free width is shared out by alignment, then the text before the caret is added. In a
  // centred 200 wide label at x 0, with text 80 wide and 30 before the caret, that is 60 + 30 =
  // 90.
  const float cx = r.x + (r.width - whole) * ax + before;

  const Rect pr = rectTransform().WorldRect();
  const Vec2 ps = rectTransform().WorldScale();
  RectTransform& rt = c->rectTransform();
  // Anchored to the field's lower left corner, so the world position becomes an offset from that
  // corner divided by the field's scale. A zero scale would divide by zero, hence the checks.
  rt.anchorMin = rt.anchorMax = {0, 0};
  rt.pivot = {0.5f, 0.5f};
  rt.localScale = {1, 1};
  rt.anchoredPosition = {ps.x != 0 ? (cx - pr.x) / ps.x : 0, ps.y != 0 ? (cy - pr.y) / ps.y : 0};
  rt.sizeDelta = {caretWidth, ps.y != 0 ? lineHeight / ps.y : lineHeight};
}

}  // namespace engine
