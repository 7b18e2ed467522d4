// The shared request queue against a scripted server: duplicates, the 21
// attempts, only 200 as success, the "Progress record not found" answer,
// what callbacks receive, the walk order, stalls and refused tokens.
#include "engine/game_object.h"
#include "game/backend/server_reciever.h"
#include "tests/online/online_engine.h"
#include "tests/online/scripted_server.h"

namespace online_test {
namespace {

// The template takes the derived class as its own argument, so this empty type is enough to obtain
// a queue through Instance().
class TestReciever : public game::ServerReciever<TestReciever> {};

class QueueTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    queue = TestReciever::Instance();
  }

  // The path carries its leading slash and is the same text the tests pass to server.On and
  // server.Count, so a scripted reply and its request match.
  std::string Url(const std::string& path) const { return server.Url() + path; }

  // Google Test builds a new fixture for each test, so the requests recorded here start from none.
  // As a member the server also outlives the test body, including requests still hanging when that
  // ends.
  ScriptedServer server;
  TestReciever* queue = nullptr;
};

TEST_F(QueueTest, SingleRequestWithoutNetworkOrTokenFailsAtOnce) {
  // The first pass has no network. The second restores it but signs in with an empty token, so
  // each missing condition is shown to fail on its own.
  for (bool network : {false, true}) {
    platform::Device::SetNetworkOverride(network);
    if (network) SignedIn("");
    int errors = 0;
    queue->MakeSingleRequest(
        game::ServerRequest::Build().URLRequest(Url("/a")).MethodName("POST").OnServerErrorAction([&] { ++errors; }));
    // No frame has run yet, so the error callback must have been called inside MakeSingleRequest
    // itself.
    EXPECT_EQ(errors, 1) << "network " << network;
    EXPECT_TRUE(queue->SingleSendingRequests.empty());
  }
  // A request wrongly kept for later would go out during these frames and show up in the server's
  // count.
  Frames(5);
  EXPECT_EQ(server.Requests().size(), 0u);
}

TEST_F(QueueTest, EqualSingleRequestIsRefusedButOtherFormFieldsAreSent) {
  SignedIn("token-1");
  server.On("/a", ScriptedServer::Reply(200, "ok"));
  std::vector<std::string> answers;
  int secondCalls = 0;
  // The callbacks run after this lambda has returned, so onAny is captured by value. It may be
  // empty, which is why the success path tests it before calling.
  auto request = [&](const std::string& value, std::function<void()> onAny) {
    return game::ServerRequest::Build()
        .URLRequest(Url("/a"))
        .MethodName("POST")
        .ParametersForm({{"k", value}})
        .OnSuccessAction([&answers, onAny](const std::vector<std::string>& a) {
          answers.push_back(a[0]);
          if (onAny) onAny();
        })
        .OnServerErrorAction(onAny);
  };
  queue->MakeSingleRequest(request("1", nullptr));
  // No frame has passed since the first call, so that request is still being sent. This one has
  // the same URL, method and form and is dropped without calling either callback; the next differs
  // in k and goes out, so three calls make two requests.
  queue->MakeSingleRequest(request("1", [&] { ++secondCalls; }));
  queue->MakeSingleRequest(request("2", nullptr));
  EXPECT_TRUE(Logged("same request is sending"));
  ASSERT_TRUE(FramesUntil([&] { return answers.size() == 2 && queue->SingleSendingRequests.empty(); }));
  Frames(10);
  EXPECT_EQ(secondCalls, 0);
  EXPECT_EQ(server.Count("/a"), 2);
}

TEST_F(QueueTest, LoopingRequestWaitsSilentlyForATokenThenGoesInTheFirstFrame) {
  auto* auth = SignedIn("");
  server.On("/a", ScriptedServer::Reply(200, "ok"));
  // Success and error share one counter, so a zero after 30 frames shows that neither callback ran
  // while the token was missing.
  int calls = 0;
  queue->AddRequest(game::ServerRequest::Build()
                        .URLRequest(Url("/a"))
                        .MethodName("GET")
                        .OnSuccessAction([&](const std::vector<std::string>&) { ++calls; })
                        .OnServerErrorAction([&] { ++calls; }));
  Frames(30);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(server.Count("/a"), 0);
  // The token is put straight into the manager, with no notice to the queue. A single frame must
  // be enough for the waiting request to pick it up.
  auth->BackToken = "late-token";
  Frame();
  EXPECT_TRUE(queue->AllLoopingRequests.front()->GettingData);
  ASSERT_TRUE(FramesUntil([&] { return calls == 1; }));
  EXPECT_TRUE(queue->AllLoopingRequests.empty());
}

TEST_F(QueueTest, FailingLoopingRequestIsTriedTwentyOneTimes) {
  SignedIn("token-1");
  server.On("/a", ScriptedServer::Reply(500, "{\"errors\":[\"boom\"]}"));
  int errors = 0;
  queue->AddRequest(
      game::ServerRequest::Build().URLRequest(Url("/a")).MethodName("GET").OnServerErrorAction([&] { ++errors; }));
  ASSERT_TRUE(FramesUntil([&] { return queue->AllLoopingRequests.empty(); }, 20));
  // The request has already left the queue; these frames would reveal a 22nd attempt. Equal counts
  // below show that the error callback runs after every failed attempt, not just the last.
  Frames(20);
  EXPECT_EQ(errors, 21);
  EXPECT_EQ(server.Count("/a"), 21);
}

TEST_F(QueueTest, OnlyCode200IsSuccess) {
  SignedIn("token-1");
  for (int code : {201, 204, 302, 404}) {
    // The path is scripted again for each code, which works because every pass waits for its
    // callback before the next begins. The body is well-formed JSON throughout, so the status code
    // alone decides the outcome.
    server.On("/a", ScriptedServer::Reply(code, "{\"CurrentLevel\":3}"));
    bool success = false, error = false;
    queue->MakeSingleRequest(game::ServerRequest::Build()
                                 .URLRequest(Url("/a"))
                                 .MethodName("POST")
                                 .OnSuccessAction([&](const std::vector<std::string>&) { success = true; })
                                 .OnServerErrorAction([&] { error = true; }));
    ASSERT_TRUE(FramesUntil([&] { return error || success; })) << code;
    EXPECT_TRUE(error) << code;
    EXPECT_FALSE(success) << code;
  }
}

TEST_F(QueueTest, ProgressNotFoundIsAnAnswerThenAnErrorAndLeavesTheQueue) {
  SignedIn("token-1");
  server.On("/player/get-progress", ScriptedServer::Reply(404, "{\"errors\":[\"Progress record not found\"]}"));
  std::vector<std::string> order;
  queue->AddRequest(game::ServerRequest::Build()
                        .URLRequest(Url("/player/get-progress"))
                        .MethodName("GET")
                        .OnSuccessAction([&](const std::vector<std::string>& a) {
                          // A failed ASSERT leaves just this callback, not the test. The order
                          // list would then stay short and the wait below would fail.
                          ASSERT_EQ(a.size(), 1u);
                          order.push_back("success:" + a[0]);
                        })
                        .OnServerErrorAction([&] { order.push_back("error"); }));
  ASSERT_TRUE(FramesUntil([&] { return order.size() == 2; }));
  Frames(20);
  // The success callback gets the bare error text rather than the JSON around it, and runs before
  // the error callback. One request reached the server, unlike a 500 answer, which is tried 21
  // times.
  EXPECT_EQ(order, (std::vector<std::string>{"success:Progress record not found", "error"}));
  EXPECT_TRUE(queue->AllLoopingRequests.empty());
  EXPECT_EQ(server.Count("/player/get-progress"), 1);
}

TEST_F(QueueTest, FormRequestIsAPostWithTheBearerAndCallersTextsFollowTheBody) {
  SignedIn("token-1");
  server.On("/a", ScriptedServer::Reply(200, "moon,star", "application/csv"));
  std::vector<std::string> answer;
  queue->AddRequest(game::ServerRequest::Build()
                        .URLRequest(Url("/a"))
                        .MethodName("GET")
                        .SetNeedCSVResponce()
                        .RecievedResponces({"23.12.2026"})
                        .OnSuccessAction([&](const std::vector<std::string>& a) { answer = a; }));
  ASSERT_TRUE(FramesUntil([&] { return !answer.empty(); }));
  // The CSV body arrives whole, not split at its comma, and the text given to RecievedResponces
  // comes after it.
  EXPECT_EQ(answer, (std::vector<std::string>{"moon,star", "23.12.2026"}));
  auto seen = server.Requests();
  ASSERT_EQ(seen.size(), 1u);
  // The request was built with GET and no form fields, yet it goes out as a POST with an empty
  // body.
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].body, "");
  EXPECT_EQ(seen[0].authorization, "Bearer token-1");
}

TEST_F(QueueTest, WalkStartsEveryRequestAheadOfTheFirstInFlight) {
  SignedIn("token-1");
  // The delay holds the requests in flight long enough to look at the queue between frames.
  server.On("/slow", ScriptedServer::Hang(0.3));
  // Different values of i keep the requests from being equal to one another.
  for (int i = 0; i < 3; ++i)
    queue->AddRequest(game::ServerRequest::Build()
                          .URLRequest(Url("/slow"))
                          .MethodName("GET")
                          .ParametersForm({{"i", std::to_string(i)}}));
  Frame();
  for (const auto& r : queue->AllLoopingRequests) EXPECT_TRUE(r->GettingData);
  queue->AddRequest(
      game::ServerRequest::Build().URLRequest(Url("/slow")).MethodName("GET").ParametersForm({{"i", "3"}}));
  // The fourth request now stands behind three in flight. The walk stops at the first of them, so
  // three frames pass without starting it.
  Frames(3);
  EXPECT_FALSE(queue->AllLoopingRequests.back()->GettingData);
  // When one request is left it must be the fourth, since it had not started while the others were
  // in flight. The next frame's walk finds nothing ahead of it and starts it.
  ASSERT_TRUE(FramesUntil([&] { return queue->AllLoopingRequests.size() == 1; }));
  Frame();
  EXPECT_TRUE(queue->AllLoopingRequests.back()->GettingData);
  ASSERT_TRUE(FramesUntil([&] { return queue->AllLoopingRequests.empty(); }));
}

TEST_F(QueueTest, StalledTransferIsStoppedAndTriedAgain) {
  SignedIn("token-1");
  // The server holds its answer far longer than the 20 s stall limit, so the error can come only
  // from the queue giving up on the transfer.
  server.On("/a", ScriptedServer::Hang(60));
  int errors = 0;
  queue->AddRequest(
      game::ServerRequest::Build().URLRequest(Url("/a")).MethodName("GET").OnServerErrorAction([&] { ++errors; }));
  // 20 s of the manual clock pass in well under a second of real time.
  ASSERT_TRUE(FramesUntil([&] { return errors == 1; }, 15));
  EXPECT_TRUE(Logged("stalled"));
  // One error has been raised and the request is still queued, so a stall counts as a failed
  // attempt and not as the end.
  EXPECT_EQ(queue->AllLoopingRequests.size(), 1u);
}

TEST_F(QueueTest, RefusedTokenMarksItRunOutOnce) {
  auto* auth = SignedIn("token-1");
  // The token, its lifetime and its date are stored first, so that there is a saved date for the
  // refusal to clear.
  game::AuthManager::SaveBackToken("token-1");
  game::AuthManager::SaveExpiresIn(900);
  game::AuthManager::SaveTokenDate();
  server.On("/a", ScriptedServer::Reply(401, "{\"errors\":[\"Unauthorized\"]}"));
  bool error = false;
  queue->MakeSingleRequest(
      game::ServerRequest::Build().URLRequest(Url("/a")).MethodName("POST").OnServerErrorAction([&] { error = true; }));
  ASSERT_TRUE(FramesUntil([&] { return error; }));
  // The refusal removes the saved date, while the token in memory stays as it was.
  EXPECT_FALSE(game::AuthManager::GetTokenSavedOnDeviceDate());
  EXPECT_EQ(auth->BackToken, "token-1");
}

}  // namespace
}  // namespace online_test
