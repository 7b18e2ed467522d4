/*
 * Checks when the engine sends each lifecycle message and how objects are found, parented,
 * destroyed and carried over between scenes. Probe components append their tag and the message to
 * one shared list, and the tests step the engine by hand, then take the list and compare it with
 * the exact order they expect. Because taking also empties the list, each comparison covers only
 * what happened since the last one. Some messages come at once, inside the call that causes them,
 * and others only in the next frame, so where a test steps a frame matters as much as what it
 * calls.
 */
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "engine/world.h"
#include "engine_test.h"
#include "platform/log.h"

using namespace engine;

namespace {
// Shared by every Probe, so the order between different objects shows as well. It outlives a
// single test and has to be cleared before each.
std::vector<std::string> calls;

class Probe : public Behaviour {
 public:
  explicit Probe(std::string tag_) : tag(std::move(tag_)) {}
  std::string tag;
  void Awake() override { calls.push_back(tag + ".Awake"); }
  void OnEnable() override { calls.push_back(tag + ".OnEnable"); }
  void Start() override { calls.push_back(tag + ".Start"); }
  void Update() override { calls.push_back(tag + ".Update"); }
  void OnDisable() override { calls.push_back(tag + ".OnDisable"); }
  void OnDestroy() override { calls.push_back(tag + ".OnDestroy"); }
};

// Adds a component while the engine is in the middle of its updates. The flag limits this to the
// first Update, otherwise each frame would add another child.
class Spawner : public Behaviour {
 public:
  void Update() override {
    if (spawned) return;
    spawned = true;
    GameObject::Create("child", gameObject())->AddComponent<Probe>("B");
  }
  bool spawned = false;
};

// Asks for the destruction once and forgets the pointer, which would dangle from the next frame
// on.
class SelfDestroyer : public Behaviour {
 public:
  GameObject* victim = nullptr;
  void Update() override {
    if (victim) Destroy(victim);
    victim = nullptr;
  }
};

std::vector<std::string> Take() {
  auto out = calls;
  calls.clear();
  return out;
}
using Calls = std::vector<std::string>;
}  // namespace

class LifecycleTest : public EngineTest {
 protected:
  void SetUp() override {
    // Cleared after the base set-up, so that anything logged while the engine resets is dropped
    // too.
    EngineTest::SetUp();
    calls.clear();
  }
};

TEST_F(LifecycleTest, OrderOfMessagesAcrossFrames) {
  auto* go = GameObject::Create("a");
  go->AddComponent<Probe>("A");
  // Awake and OnEnable have run by the time AddComponent returns, while Start waits for the first
  // frame and comes just before the first Update.
  EXPECT_EQ(Take(), (Calls{"A.Awake", "A.OnEnable"}));
  Frame();
  EXPECT_EQ(Take(), (Calls{"A.Start", "A.Update"}));
  Frame();
  EXPECT_EQ(Take(), (Calls{"A.Update"}));
  go->SetActive(false);
  EXPECT_EQ(Take(), (Calls{"A.OnDisable"}));
  Frame();
  EXPECT_TRUE(Take().empty());
  go->SetActive(true);
  EXPECT_EQ(Take(), (Calls{"A.OnEnable"}));  // Awake and Start run once only
  Frame();
  EXPECT_EQ(Take(), (Calls{"A.Update"}));
}

// The child itself is never switched off; its inactive parent is enough to hold back even Awake.
// Activating the parent sends both held messages at once.
TEST_F(LifecycleTest, CreatedInactiveWaitsForActivation) {
  auto* parent = GameObject::Create("p");
  parent->SetActive(false);
  auto* child = GameObject::Create("c", parent);
  child->AddComponent<Probe>("C");
  Frame();
  EXPECT_TRUE(Take().empty());
  parent->SetActive(true);
  EXPECT_EQ(Take(), (Calls{"C.Awake", "C.OnEnable"}));
  Frame();
  EXPECT_EQ(Take(), (Calls{"C.Start", "C.Update"}));
}

// Awake depends only on the object being active, while OnEnable, Start and Update also need the
// behaviour to be enabled. Start is put off, not lost, and comes in the first frame after
// enabling.
TEST_F(LifecycleTest, DisabledBehaviourIsAwokenButNotEnabled) {
  auto* go = GameObject::Create("a");
  go->SetActive(false);
  auto* p = go->AddComponent<Probe>("A");
  p->SetEnabled(false);
  go->SetActive(true);
  EXPECT_EQ(Take(), (Calls{"A.Awake"}));
  Frame();
  EXPECT_TRUE(Take().empty());
  p->SetEnabled(true);
  EXPECT_EQ(Take(), (Calls{"A.OnEnable"}));
  Frame();
  EXPECT_EQ(Take(), (Calls{"A.Start", "A.Update"}));
}

// The new Probe is awake within the same Update that made it, but Start and Update must not run
// until the next frame, even though updates are still under way.
TEST_F(LifecycleTest, ComponentMadeDuringUpdateStartsNextFrame) {
  GameObject::Create("s")->AddComponent<Spawner>();
  Frame();
  EXPECT_EQ(Take(), (Calls{"B.Awake", "B.OnEnable"}));
  Frame();
  EXPECT_EQ(Take(), (Calls{"B.Start", "B.Update"}));
}

TEST_F(LifecycleTest, DestroyedMidFrameIsGoneAtTheEndOfTheFrame) {
  auto* victim = GameObject::Create("victim");
  victim->AddComponent<Probe>("V");
  // The handle lets the test ask whether the object still exists after it is gone, which the raw
  // pointer cannot tell.
  Handle<GameObject> handle(victim);
  // The destroyer sits after the victim, so the victim's Update ran already.
  GameObject::Create("killer")->AddComponent<SelfDestroyer>()->victim = victim;
  Take();
  Frame();
  EXPECT_EQ(Take(), (Calls{"V.Start", "V.Update", "V.OnDisable", "V.OnDestroy"}));
  EXPECT_FALSE(handle);
  Frame();
  EXPECT_TRUE(Take().empty());
}

TEST_F(LifecycleTest, DestroyBeforeUpdateSkipsIt) {
  auto* victim = GameObject::Create("victim");
  victim->AddComponent<Probe>("V");
  Frame();
  Take();
  // Destroyed between frames: the victim gets no further Update, but its last two messages are
  // only sent when the next frame runs.
  Destroy(victim);
  Frame();
  EXPECT_EQ(Take(), (Calls{"V.OnDisable", "V.OnDestroy"}));
}

TEST_F(LifecycleTest, SceneChangeKeepsOnlySurvivors) {
  SceneManager::Register("One", [](Scene&) {
    GameObject::Create("keeper")->AddComponent<Probe>("K");
    GameObject::Create("local")->AddComponent<Probe>("L");
  });
  SceneManager::Register("Two", [](Scene&) { GameObject::Create("fresh")->AddComponent<Probe>("F"); });
  ASSERT_TRUE(SceneManager::LoadScene("One"));
  // Must come before the second scene is loaded, as an unmarked object such as "local" goes away
  // with its scene.
  DontDestroyOnLoad(FindByPath("keeper"));
  Take();
  auto op = SceneManager::LoadSceneAsync("Two");
  op->allowSceneActivation = false;
  Frame();
  // While activation is held back, progress stops at 0.9 and the old scene stays active, however
  // many frames pass. The first frame after the flag is set again makes the change.
  EXPECT_FLOAT_EQ(op->progress(), 0.9f);
  EXPECT_FALSE(op->isDone());
  EXPECT_EQ(SceneManager::GetActiveScene()->name(), "One");
  Take();
  Frame();
  EXPECT_EQ(SceneManager::GetActiveScene()->name(), "One");
  op->allowSceneActivation = true;
  Take();
  Frame();
  EXPECT_TRUE(op->isDone());
  EXPECT_EQ(SceneManager::GetActiveScene()->name(), "Two");
  auto got = Take();
  // Only presence is checked, not order: the local probe is destroyed, the fresh one is awake and
  // the keeper was left alone.
  EXPECT_NE(std::find(got.begin(), got.end(), "L.OnDestroy"), got.end());
  EXPECT_NE(std::find(got.begin(), got.end(), "F.Awake"), got.end());
  EXPECT_EQ(std::find(got.begin(), got.end(), "K.OnDestroy"), got.end());
  EXPECT_NE(FindByPath("keeper"), nullptr);
  EXPECT_EQ(FindByPath("local"), nullptr);
}

TEST_F(LifecycleTest, FindObjectOfTypeSeesActiveObjectsOnly) {
  auto* go = GameObject::Create("a");
  auto* p = go->AddComponent<Probe>("A");
  EXPECT_EQ(FindObjectOfType<Probe>(), p);
  go->SetActive(false);
  EXPECT_EQ(FindObjectOfType<Probe>(), nullptr);
  EXPECT_EQ(FindObjectOfType<Probe>(true), p);
}

TEST_F(LifecycleTest, PathsFindObjectsFromTheSceneRoot) {
  auto* root = GameObject::Create("Canvas");
  auto* lobby = GameObject::Create("Lobby", root);
  auto* play = GameObject::Create("Play", lobby);
  EXPECT_EQ(FindByPath("Canvas/Lobby/Play"), play);
  EXPECT_EQ(play->Path(), "Canvas/Lobby/Play");
  EXPECT_EQ(FindByPath("Canvas/Nope"), nullptr);
  // A new child goes to the end: Lobby keeps index 0 and Play gets 1.
  play->SetParent(root);
  EXPECT_EQ(FindByPath("Canvas/Play"), play);
  EXPECT_EQ(play->GetSiblingIndex(), 1);
  play->SetAsFirstSibling();
  EXPECT_EQ(root->GetChild(0), play);
}

TEST_F(LifecycleTest, AParentThatWouldMakeACycleIsRefusedWithItsPlaceInTheLog) {
  std::vector<std::string> errors;
  // Only errors are collected, so log lines of other levels cannot upset the check for exactly one
  // entry.
  platform::Log::SetSink([&](platform::LogLevel level, std::string_view line) {
    if (level == platform::LogLevel::Error) errors.emplace_back(line);
  });
  auto* root = GameObject::Create("Root");
  auto* child = GameObject::Create("Child", root);
  // Tries both kinds of cycle, an object under itself and an object under its own child. Each must
  // log one error and leave the tree as it was.
  for (GameObject* parent : {root, child}) {
    SCOPED_TRACE(parent->name);
    errors.clear();
    root->SetParent(parent);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with("engine/game_object.cpp:")) << errors[0];
    EXPECT_NE(errors[0].find("check failed: p != this"), std::string::npos) << errors[0];
    EXPECT_EQ(root->parent(), nullptr);
    EXPECT_EQ(child->parent(), root);
  }
  platform::Log::SetSink(nullptr);
}
