// Hit testing and the controls driven by pointer, text and key events.
#include "engine/ui/input_field.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/selectable.h"
#include "test_ui_fixture.h"

using namespace engine;

// Tests build a small canvas, run a frame so that it is laid out, queue pointer, text or key
// events, and run another frame that delivers them before checking the result. The canvases are
// made without a scaler on a 200 x 200 screen, so one canvas unit is one pixel. Objects are placed
// with y going up and pointer positions have y going down, so a point at canvas height y is
// touched at 200 - y. A check made before the second frame would still see the old state.
class EventsTest : public UiTest {
 protected:
  // Start runs the base engine's SetUp itself, so this replaces the 540 x 960 set-up and does not
  // add to it.
  void SetUp() override { Start(200, 200); }
  // A 200 x 200 view over 1000 units of content, at the top.
  static ScrollRect* MakeScrollView() {
    auto* canvas = MakeCanvas("Canvas", 0, true);
    auto* view = Place(canvas, "View", 0, 0, 200, 200);
    AddImage(view, Color::White());
    view->AddComponent<Mask>();
    auto* content = GameObject::Create("Content", view);
    auto& rt = content->rectTransform();
    // Anchors and pivot sit on the view's top edge, so anchoredPosition.y is 0 at the top and
    // grows as the content moves up. The furthest it can go is 1000 - 200 = 800.
    rt.anchorMin = {0, 1};
    rt.anchorMax = {1, 1};
    rt.pivot = {0.5f, 1};
    rt.sizeDelta = {0, 1000};
    auto* scroll = view->AddComponent<ScrollRect>();
    scroll->content = content;
    return scroll;
  }
  // Gives the topmost object at a screen point, or null when nothing is hit; the list comes
  // ordered from front to back.
  static GameObject* Hit(Vec2 p) {
    auto hits = EventSystem::RaycastAll(p);
    return hits.empty() ? nullptr : hits.front().gameObject;
  }
  // Inside this class the method's name hides the enum of the same name, so the enum has to be
  // written as engine::Key.
  static void Key(engine::Key k) {
    InputEvent e;
    e.type = InputEvent::Type::KeyDown;
    e.key = k;
    Input::Queue(e);
  }
  // The whole string travels in one event, so a field reports one change for it, not one per
  // letter.
  static void Type(const std::string& s) {
    InputEvent e;
    e.type = InputEvent::Type::Text;
    e.text = s;
    Input::Queue(e);
  }
};

// Screen (75, 125) is canvas (75, 75), where Back, Child and Later overlap. Popup covers only the
// upper right corner, over Back but on the higher canvas.
TEST_F(EventsTest, HitTestingOrder) {
  auto* low = MakeCanvas("Low", 1, true);
  auto* high = MakeCanvas("High", 2, true);
  auto* back = Place(low, "Back", 0, 0, 200, 200);
  AddImage(back, Color::White());
  auto* child = Place(back, "Child", 0, 0, 100, 100);
  AddImage(child, Color::White());
  auto* later = Place(low, "Later", 50, 50, 100, 100);
  AddImage(later, Color::White());
  auto* popup = Place(high, "Popup", 150, 150, 50, 50);
  AddImage(popup, Color::White());
  Frame();
  // Screen y is flipped: canvas (x, y) is screen (x, 200 - y).
  EXPECT_EQ(Hit({175, 25}), popup) << "the higher sorting order first";
  EXPECT_EQ(Hit({75, 125}), later) << "a later sibling over an earlier one's child";
  EXPECT_EQ(Hit({25, 175}), child) << "a child over its parent";
  auto all = EventSystem::RaycastAll({75, 125});
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[1].gameObject, child);
  EXPECT_EQ(all[2].gameObject, back);

  // No frame runs between the changes from here on, so hit testing has to read the current flags
  // and not a copy from the last layout.
  later->GetComponent<Image>()->raycastTarget = false;
  EXPECT_EQ(Hit({75, 125}), child) << "not a raycast target: passes through";
  child->AddComponent<CanvasGroup>()->blocksRaycasts = false;
  EXPECT_EQ(Hit({75, 125}), back) << "a group that does not block";
  // This takes Child away together with its parent, and Later is already no raycast target, so
  // nothing is left at the point.
  back->SetActive(false);
  EXPECT_EQ(Hit({75, 125}), nullptr) << "inactive objects are not hit";
  // Order 0 falls below the Low canvas, which has 1, so Back now covers Popup.
  high->GetComponent<Canvas>()->sortingOrder = 0;
  back->SetActive(true);
  later->GetComponent<Image>()->raycastTarget = true;
  EXPECT_EQ(Hit({175, 25}), back) << "lowered below the other canvas";
  back->GetComponent<Image>()->SetEnabled(false);
  EXPECT_EQ(Hit({175, 25}), popup) << "a disabled graphic is not hit";
}

TEST_F(EventsTest, MaskClipsHits) {
  auto* canvas = MakeCanvas("Canvas", 0, true);
  auto* view = Place(canvas, "View", 0, 0, 100, 100);
  // The view has no image of its own, so the mask has to clip by the rectangle alone. The row is
  // 200 wide and the mask 100, so x = 150 lies on the row but outside the mask.
  view->AddComponent<Mask>();
  auto* row = Place(view, "Row", 0, 0, 200, 50);
  AddImage(row, Color::White());
  Frame();
  EXPECT_EQ(Hit({50, 175}), row);
  EXPECT_EQ(Hit({150, 175}), nullptr) << "outside the mask";
}

TEST_F(EventsTest, ButtonRunsSceneBindingsThenRuntimeListeners) {
  auto* canvas = MakeCanvas("Canvas", 0, true);
  auto* go = Place(canvas, "Play", 0, 0, 100, 100);
  AddImage(go, Color::White());
  auto* label = Place(go, "Label", 10, 10, 80, 80)->AddComponent<Text>();
  label->raycastTarget = true;  // a hit on the label still clicks the button
  auto* button = go->AddComponent<Button>();
  std::vector<std::string> calls;
  // The returned handle is kept so that this one listener can be removed later. The scene binding
  // is added after it and still has to run first.
  auto runtime = button->onClick.AddListener([&] { calls.push_back("runtime1"); });
  button->onClick.AddPersistentListener([&] { calls.push_back("scene"); });
  button->onClick.AddListener([&] { calls.push_back("runtime2"); });
  Frame();
  ui::Tap(go);
  Frame();
  EXPECT_EQ(calls, (std::vector<std::string>{"scene", "runtime1", "runtime2"}));

  calls.clear();
  button->onClick.RemoveListener(runtime);
  ui::Tap(go);
  Frame();
  EXPECT_EQ(calls, (std::vector<std::string>{"scene", "runtime2"}));

  calls.clear();
  // This clears only listeners added at run time; a persistent one survives and is still counted
  // below.
  button->onClick.RemoveAllListeners();
  ui::Tap(go);
  Frame();
  EXPECT_EQ(calls, (std::vector<std::string>{"scene"})) << "the scene's binding stays";
  EXPECT_EQ(button->onClick.GetPersistentEventCount(), 1u);
}

TEST_F(EventsTest, ClickNeedsDownAndUpOnTheSameInteractableButton) {
  auto* canvas = MakeCanvas("Canvas", 0, true);
  auto* a = Place(canvas, "A", 0, 0, 100, 100);
  auto* b = Place(canvas, "B", 100, 0, 100, 100);
  int clicksA = 0, clicksB = 0;
  AddImage(a, Color::White());
  AddImage(b, Color::White());
  auto* ba = a->AddComponent<Button>();
  ba->onClick.AddListener([&] { ++clicksA; });
  b->AddComponent<Button>()->onClick.AddListener([&] { ++clicksB; });
  Frame();
  // In canvas units the press is at (50, 50) on A and the release at (150, 50) on B.
  ui::Drag({50, 150}, {150, 150});
  Frame();
  EXPECT_EQ(clicksA + clicksB, 0) << "pressed on A, released on B";

  ba->interactable = false;
  Frame();
  EXPECT_FALSE(ui::IsTappable(a));
  ui::Tap(a);
  Frame();
  EXPECT_EQ(clicksA, 0);
  EXPECT_FLOAT_EQ(a->GetComponent<Image>()->tint.a, 0.5f) << "the disabled look";

  ba->interactable = true;
  // The button's own flag is on again, so it is the group on its ancestor that stops the click.
  canvas->AddComponent<CanvasGroup>()->interactable = false;
  Frame();
  ui::Tap(a);
  Frame();
  EXPECT_EQ(clicksA, 0) << "a group that is not interactable";
  canvas->GetComponent<CanvasGroup>()->interactable = true;

  // A cover on top takes the tap, like a real finger.
  auto* cover = Place(canvas, "Dim", 0, 0, 200, 200);
  // A fully transparent image is still a raycast target, so it blocks the button beneath it.
  AddImage(cover, Color::Clear());
  Frame();
  EXPECT_FALSE(ui::IsTappable(a));
  ui::Tap(a);
  Frame();
  EXPECT_EQ(clicksA, 0);
  cover->SetActive(false);
  Frame();
  EXPECT_TRUE(ui::IsTappable(a));
  ui::Tap(a);
  Frame();
  // The count covers the whole test, so it also shows that none of the blocked taps above was
  // delivered late.
  EXPECT_EQ(clicksA, 1);
}

TEST_F(EventsTest, ToggleGroupKeepsOneOn) {
  auto* canvas = MakeCanvas("Canvas", 0, true);
  auto* groupObject = Place(canvas, "Tabs", 0, 0, 200, 50);
  auto* group = groupObject->AddComponent<ToggleGroup>();
  std::vector<Toggle*> toggles;
  std::vector<std::string> changes;
  for (int i = 0; i < 3; ++i) {
    auto* g = Place(groupObject, "Tab" + std::to_string(i), static_cast<float>(i) * 60, 0, 50, 50);
    AddImage(g, Color::White());
    auto* mark = Place(g, "Mark", 10, 10, 30, 30);
    auto* t = g->AddComponent<Toggle>();
    t->graphic = AddImage(mark, Color::Black());
    t->SetGroup(group);
    // The index is captured by value because the loop variable changes; the list is shared by
    // reference so that the order across toggles is recorded.
    t->onValueChanged.Subscribe([&changes, i](bool on) { changes.push_back(std::to_string(i) + (on ? "+" : "-")); });
    toggles.push_back(t);
  }
  Frame();  // Start: a group that does not allow all off turns the first on
  EXPECT_TRUE(toggles[0]->isOn());
  EXPECT_TRUE(toggles[0]->graphic->enabled());
  EXPECT_FALSE(toggles[1]->graphic->enabled());
  // Drops what switching the first toggle on at the start may have reported.
  changes.clear();

  ui::Tap(toggles[2]->gameObject());
  Frame();
  EXPECT_FALSE(toggles[0]->isOn());
  EXPECT_TRUE(toggles[2]->isOn());
  // The old toggle reports going off before the new one reports coming on, so a listener is not
  // told of two being on.
  EXPECT_EQ(changes, (std::vector<std::string>{"0-", "2+"}));

  ui::Tap(toggles[2]->gameObject());
  Frame();
  EXPECT_TRUE(toggles[2]->isOn()) << "the last one on stays on";

  group->allowSwitchOff = true;
  // With allowSwitchOff set, the same tap that was ignored above now turns the last toggle off.
  ui::Tap(toggles[2]->gameObject());
  Frame();
  EXPECT_FALSE(group->AnyTogglesOn());
}

TEST_F(EventsTest, TheCaretStandsAtTheEndOfTextThatShrankToFit) {
  auto* canvas = MakeCanvas("Canvas", 0, true);
  auto* go = Place(canvas, "Name", 0, 100, 200, 50);
  AddImage(go, Color::White());
  auto* field = go->AddComponent<InputField>();
  auto* label = Place(go, "Text", 5, 5, 190, 40)->AddComponent<Text>();
  label->fontSize = 30;
  label->alignment = TextAnchor::MiddleLeft;
  label->wrap = false;
  label->bestFit = true;
  label->resizeTextMinSize = 8;
  label->resizeTextMaxSize = 30;
  field->textComponent = label;
  Frame();
  ui::Tap(go);
  Frame();
  ASSERT_TRUE(field->isFocused());
  // The label is 190 wide and does not wrap, so best fit has to choose a smaller size.
  Type("WWWWWWWWWW");  // about 300 units at size 30
  Frame();
  ASSERT_EQ(field->text(), "WWWWWWWWWW");
  GameObject* caret = go->Find("Caret");
  ASSERT_NE(caret, nullptr);
  ASSERT_TRUE(caret->activeSelf());
  // The label's right edge is at 5 + 190 = 195 within the field. A caret placed by the width at
  // size 30 would land near 300, and one left at the start would fail the lower bound.
  const float x = caret->rectTransform().anchoredPosition.x;
  EXPECT_GT(x, 150.f);
  EXPECT_LE(x, 196.f) << "the caret follows the text's shrunk size";
}

TEST_F(EventsTest, InputFieldTypingBackspaceLimitAndEnter) {
  auto* canvas = MakeCanvas("Canvas", 0, true);
  auto* go = Place(canvas, "Name", 0, 100, 200, 50);
  AddImage(go, Color::White());
  auto* field = go->AddComponent<InputField>();
  auto* label = Place(go, "Text", 5, 5, 190, 40)->AddComponent<Text>();
  auto* hint = Place(go, "Placeholder", 5, 5, 190, 40)->AddComponent<Text>();
  hint->text = "Your name";
  field->textComponent = label;
  field->placeholder = hint;
  field->characterLimit = 5;
  std::vector<std::string> changes, ends;
  field->onValueChanged.Subscribe([&](std::string s) { changes.push_back(s); });
  field->onEndEdit.Subscribe([&](std::string s) { ends.push_back(s); });
  Frame();
  EXPECT_TRUE(hint->enabled());

  // Text events that arrive while no field has focus are dropped, not kept for the field that gets
  // it next.
  Type("x");
  Frame();
  EXPECT_EQ(field->text(), "") << "not focused yet";

  ui::Tap(go);
  Frame();
  ASSERT_TRUE(field->isFocused());
  // Three events go into one frame and have to be handled in order: "Ab", then "A", then as much
  // of the six-letter word as fits. With a limit of 5 and one letter present, four are taken.
  Type("Ab");
  Key(engine::Key::Backspace);
  Type("Привет");
  Frame();
  // Cyrillic letters take two bytes in UTF-8, so this text is 9 bytes long and a limit counted in
  // bytes would cut it shorter.
  EXPECT_EQ(field->text(), "AПрив") << "five letters, counted as letters";
  EXPECT_EQ(label->text, "AПрив");
  EXPECT_FALSE(hint->enabled());
  EXPECT_EQ(changes.front(), "Ab");
  EXPECT_EQ(changes[1], "A");
  Key(engine::Key::Backspace);
  Key(engine::Key::Backspace);
  Frame();
  EXPECT_EQ(field->text(), "AПр") << "backspace removes a whole letter";
  // The two backspaces share a frame and still report two changes.
  EXPECT_EQ(changes.size(), 5u) << "Ab, A, AПрив, AПри, AПр";

  Key(engine::Key::Enter);
  Frame();
  EXPECT_FALSE(field->isFocused());
  // Enter ends editing once and passes on the final text; what is typed after it is ignored.
  EXPECT_EQ(ends, (std::vector<std::string>{"AПр"}));
  Type("z");
  Frame();
  EXPECT_EQ(field->text(), "AПр");

  // Tapping elsewhere also ends editing.
  ui::Tap(go);
  Frame();
  EXPECT_TRUE(field->isFocused());
  // This is canvas (100, 10), well below the field, which spans heights 100 to 150.
  ui::TapAt({100, 190});
  Frame();
  EXPECT_FALSE(field->isFocused());
  // The second end is reported even though the text did not change.
  EXPECT_EQ(ends.size(), 2u);
}

TEST_F(EventsTest, ScrollViewWheelDragAndClamp) {
  auto* scroll = MakeScrollView();
  // Without inertia a wheel step takes full effect within one frame, so exact positions can be
  // checked.
  scroll->inertia = false;
  GameObject* content = scroll->content.get();
  auto& rt = content->rectTransform();
  // The row is the top 100 units of the content, so at the start it covers screen y from 0 to 100
  // and the drag below begins on it.
  auto* row = Place(content, "Row", 0, 900, 200, 100);
  AddImage(row, Color::White());
  int clicks = 0;
  row->AddComponent<Button>()->onClick.AddListener([&] { ++clicks; });
  Frame();
  EXPECT_NEAR(scroll->verticalNormalizedPosition(), 1, 1e-4) << "starts at the top";

  InputEvent wheel;
  wheel.type = InputEvent::Type::Scroll;
  wheel.position = {100, 100};
  wheel.scroll = -2;  // down
  Input::Queue(wheel);
  Frame();
  EXPECT_NEAR(rt.anchoredPosition.y, 2 * scroll->scrollSensitivity, 1e-3);

  wheel.scroll = 5;  // well past the top
  Input::Queue(wheel);
  Frame();
  EXPECT_NEAR(rt.anchoredPosition.y, 0, 1e-3) << "clamped";

  // Dragging up over the row scrolls and does not click it.
  ui::Drag({100, 50}, {100, 10});
  Frame();
  // The pointer went from y = 50 to y = 10, and the content follows it one to one.
  EXPECT_NEAR(rt.anchoredPosition.y, 40, 1e-3);
  EXPECT_EQ(clicks, 0);
  scroll->SetVerticalNormalizedPosition(0);
  // Position 0 is the bottom, which is the content's height less the view's: 1000 - 200.
  EXPECT_NEAR(rt.anchoredPosition.y, 800, 1e-3);
  EXPECT_NEAR(scroll->verticalNormalizedPosition(), 0, 1e-4);
}

TEST_F(EventsTest, TheWheelGlidesWithTheScrollViewsInertia) {
  auto* scroll = MakeScrollView();
  auto& rt = scroll->content->rectTransform();
  Frame();
  auto wheel = [](float steps) {
    InputEvent e;
    e.type = InputEvent::Type::Scroll;
    e.position = {100, 100};
    e.scroll = steps;
    Input::Queue(e);
  };
  // Two steps down: the content starts moving at once and glides on to
  // about two steps' worth, then stops.
  wheel(-2);
  Frame(1.0 / 60);
  const float first = rt.anchoredPosition.y;
  EXPECT_GT(first, 0);
  // One frame covers less than a single step, which tells a glide from a jump.
  EXPECT_LT(first, scroll->scrollSensitivity);
  // 300 frames at 1/60 are five seconds, long enough for the glide to come to rest.
  for (int i = 0; i < 300; ++i) Frame(1.0 / 60);
  EXPECT_NEAR(rt.anchoredPosition.y, 2 * scroll->scrollSensitivity, 0.05f * scroll->scrollSensitivity);
  EXPECT_EQ(scroll->velocity().y, 0) << "the glide has ended";
  // A step up while gliding down turns it round; past the top it stops there.
  wheel(-4);
  // This frame lets the downward glide begin, so the next wheel event has motion to reverse.
  Frame(1.0 / 60);
  // The content can be at most about 2 + 4 = 6 steps down, so ten steps up would pass the top and
  // have to be clamped.
  wheel(10);
  for (int i = 0; i < 300; ++i) Frame(1.0 / 60);
  EXPECT_NEAR(rt.anchoredPosition.y, 0, 1e-3);
  EXPECT_EQ(scroll->velocity().y, 0);
}

TEST_F(EventsTest, SliderFollowsThePointer) {
  auto* canvas = MakeCanvas("Canvas", 0, true);
  auto* go = Place(canvas, "Volume", 0, 0, 200, 20);
  AddImage(go, Color::White());
  auto* fill = GameObject::Create("Fill", go);
  fill->rectTransform().StretchToParent();
  auto* slider = go->AddComponent<Slider>();
  slider->fillRect = fill;
  slider->maxValue = 10;
  slider->wholeNumbers = true;
  // Starts outside the slider's range, so a callback that did not run would show.
  float last = -1;
  slider->onValueChanged.Subscribe([&](float v) { last = v; });
  Frame();
  // The release at x = 149 of 200 gives 7.45 on a scale up to 10, which whole numbers round to 7;
  // the fill then ends at 0.7 of the width, at the rounded value and not under the pointer.
  ui::Drag({20, 190}, {149, 190});
  Frame();
  EXPECT_FLOAT_EQ(slider->value(), 7);
  EXPECT_FLOAT_EQ(last, 7);
  EXPECT_FLOAT_EQ(fill->rectTransform().anchorMax.x, 0.7f);
}
