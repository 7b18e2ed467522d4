#pragma once
// A misbehaving HTTP server for the faults a test needs exactly: on a free
// loopback port, each path answers by a rule the test sets (a code and body,
// a huge body, a hang, a connection closed mid-body), and every other path
// is passed on to an upstream server (the real backend) when one is set.
//
//   ScriptedServer faults;
//   faults.SetUpstream(BackendUrl());                  // the real backend
//   faults.On("/player/set-progress", ScriptedServer::Reply(500, "oops"));
//   GameOptions game;
//   game.backendUrl = faults.Url();
//   RunGame(script, 90, game);
//   EXPECT_GE(faults.Count("/player/set-progress"), 1);
#include <httplib.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace online_test {

class ScriptedServer {
 public:
  // Answers one request; `stopping` turns true when the server shuts down
  // (a hanging rule ends then).
  using Rule = std::function<void(const httplib::Request&, httplib::Response&, const std::atomic<bool>& stopping)>;

  struct Seen {
    std::string method, path, body, authorization;
  };

  ScriptedServer();
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  int Port() const { return _port; }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(_port); }

  void SetUpstream(const std::string& url);
  // The rule for a path (GET and POST); replaces an earlier one.
  void On(const std::string& path, Rule rule);
  void Clear(const std::string& path);

  // Requests seen so far, in order of arrival.
  std::vector<Seen> Requests() const;
  int Count(const std::string& path) const;
  // The last request to `path` (empty fields when none came).
  Seen Last(const std::string& path) const;

  // Rules.
  static Rule Reply(int status, std::string body, std::string contentType = "application/json");
  // A 200 whose body is `bytes` long (JSON-looking garbage).
  static Rule HugeBody(size_t bytes);
  // Holds the request for `seconds` (or until shutdown), then answers 200 "{}".
  static Rule Hang(double seconds);
  // Promises a body of `promised` bytes, sends only `start` and closes.
  static Rule CutMidBody(std::string start, size_t promised);
  // The n-th request gets the n-th rule; the last rule repeats.
  static Rule Sequence(std::vector<Rule> rules);
  // The first `times` requests get `first`, later ones go upstream.
  Rule FailTimes(int times, Rule first);
  // Passes the request upstream, where the real backend handles it, then
  // answers by `spoiled` instead of the backend's answer (its loss, a
  // garbled or cut body, a hang): a reply lost on the way back.
  Rule AfterUpstream(Rule spoiled);

 private:
  void Handle(const httplib::Request& request, httplib::Response& response);
  void Forward(const httplib::Request& request, httplib::Response& response);

  httplib::Server _server;
  std::thread _thread;
  int _port = 0;
  std::atomic<bool> _stopping{false};
  mutable std::mutex _mutex;
  std::string _upstream;
  std::map<std::string, Rule> _rules;
  std::vector<Seen> _seen;
};

}  // namespace online_test
