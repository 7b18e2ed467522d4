/*
 * Runs an HTTP server on a background thread that answers by per-path rules and relays other
 * requests upstream. GET and POST requests enter through Handle, which logs them and picks the
 * rule under the mutex, then runs the rule or Forward with the mutex released. Rules are closures
 * run on pool threads, several at once; the ones that relay keep `this`, so they must not be used
 * after their server is gone.
 */
#include "tests/online/scripted_server.h"

#include <algorithm>
#include <chrono>
#include <memory>

namespace online_test {

ScriptedServer::ScriptedServer() {
  auto handler = [this](const httplib::Request& request, httplib::Response& response) { Handle(request, response); };
  _server.Get(".*", handler);
  _server.Post(".*", handler);
  // One request per connection, so that stopping never waits on an idle one.
  _server.set_keep_alive_max_count(1);
  // A hanging rule holds its worker until it ends, so the pool needs spare threads to go on
  // answering other requests meanwhile. httplib owns and deletes the pool.
  _server.new_task_queue = [] { return new httplib::ThreadPool(16); };
  _port = _server.bind_to_any_port("127.0.0.1");
  // The port is bound before the thread starts, so it is known once the constructor returns. The
  // wait below is there because stop() acts only on a running server.
  _thread = std::thread([this] { _server.listen_after_bind(); });
  while (!_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

ScriptedServer::~ScriptedServer() {
  // Set before the join: the listening thread ends only after its workers do, and a hanging rule
  // leaves its loop only on this flag or its deadline.
  _stopping = true;
  _server.stop();
  if (_thread.joinable()) _thread.join();
}

void ScriptedServer::SetUpstream(const std::string& url) {
  std::lock_guard lock(_mutex);
  _upstream = url;
}

void ScriptedServer::On(const std::string& path, Rule rule) {
  std::lock_guard lock(_mutex);
  _rules[path] = std::move(rule);
}

void ScriptedServer::Clear(const std::string& path) {
  std::lock_guard lock(_mutex);
  _rules.erase(path);
}

std::vector<ScriptedServer::Seen> ScriptedServer::Requests() const {
  std::lock_guard lock(_mutex);
  return _seen;
}

int ScriptedServer::Count(const std::string& path) const {
  std::lock_guard lock(_mutex);
  int n = 0;
  for (const auto& s : _seen) n += s.path == path;
  return n;
}

ScriptedServer::Seen ScriptedServer::Last(const std::string& path) const {
  std::lock_guard lock(_mutex);
  for (auto it = _seen.rbegin(); it != _seen.rend(); ++it)
    if (it->path == path) return *it;
  return {};
}

void ScriptedServer::Handle(const httplib::Request& request, httplib::Response& response) {
  Rule rule;
  {
    // The lock covers only the log and the copy of the rule. Held during the rule, it would block
    // Count, Requests and other requests for as long as a Hang lasts. The copy also survives a
    // Clear or a replacement by On.
    std::lock_guard lock(_mutex);
    _seen.push_back({request.method, request.path, request.body, request.get_header_value("Authorization")});
    auto found = _rules.find(request.path);
    if (found != _rules.end()) rule = found->second;
  }
  if (rule)
    rule(request, response, _stopping);
  else
    Forward(request, response);
}

void ScriptedServer::Forward(const httplib::Request& request, httplib::Response& response) {
  std::string upstream;
  {
    std::lock_guard lock(_mutex);
    upstream = _upstream;
  }
  if (upstream.empty()) {
    response.status = 404;
    response.set_content("{\"errors\":[\"Not found\"]}", "application/json");
    return;
  }
  httplib::Client client(upstream);
  client.set_read_timeout(30);
  httplib::Headers headers;
  // Content-Type is not in this list because Post takes it as an argument of its own.
  for (const char* name : {"Authorization", "Accept", "If-Modified-Since", "If-None-Match"})
    if (request.has_header(name)) headers.emplace(name, request.get_header_value(name));
  std::string target = request.path;
  if (!request.params.empty() && request.method == "GET") target = request.target;  // keep the query of a plain GET
  const std::string type = request.get_header_value("Content-Type");
  auto result = request.method == "GET"
                    ? client.Get(target, headers)
                    : client.Post(target, headers, request.body, type.empty() ? "text/plain" : type);
  if (!result) {
    response.status = 502;
    return;
  }
  response.status = result->status;
  // httplib writes the framing headers itself for the body set below. The upstream's Content-Type
  // is copied here, as assigning the body directly sets none.
  for (const auto& [name, value] : result->headers)
    if (name != "Content-Length" && name != "Transfer-Encoding" && name != "Connection")
      response.set_header(name, value);
  response.body = result->body;
}

ScriptedServer::Rule ScriptedServer::Reply(int status, std::string body, std::string contentType) {
  return [=](const httplib::Request&, httplib::Response& response, const std::atomic<bool>&) {
    response.status = status;
    response.set_content(body, contentType);
  };
}

ScriptedServer::Rule ScriptedServer::HugeBody(size_t bytes) {
  return [bytes](const httplib::Request&, httplib::Response& response, const std::atomic<bool>&) {
    std::string body = "{\"CurrentLevel\":";
    // Pads after the 16-character prefix: 20 bytes give {"CurrentLevel":7777 with no closing
    // brace. A size under 16 cuts the prefix.
    body.resize(bytes, '7');
    response.status = 200;
    response.set_content(body, "application/json");
  };
}

ScriptedServer::Rule ScriptedServer::Hang(double seconds) {
  return [seconds](const httplib::Request&, httplib::Response& response, const std::atomic<bool>& stopping) {
    const auto until =
        std::chrono::steady_clock::now() +
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    while (!stopping && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    response.status = 200;
    response.set_content("{}", "application/json");
  };
}

ScriptedServer::Rule ScriptedServer::CutMidBody(std::string start, size_t promised) {
  return [start, promised](const httplib::Request&, httplib::Response& response, const std::atomic<bool>&) {
    response.status = 200;
    // httplib announces `promised` as the length and calls the provider until that much is
    // written. With 11 bytes of 120, the second call comes at offset 11 and returns false, leaving
    // the client 109 short. `start` must not be empty, or the offset would stay 0.
    response.set_content_provider(promised, "application/json",
                                  [start](size_t offset, size_t, httplib::DataSink& sink) {
                                    if (offset == 0) sink.write(start.data(), start.size());
                                    return offset == 0;  // then the connection closes
                                  });
  };
}

ScriptedServer::Rule ScriptedServer::Sequence(std::vector<Rule> rules) {
  // Shared, since Handle copies the rule for each request and a plain counter would start again in
  // every copy.
  auto next = std::make_shared<std::atomic<size_t>>(0);
  return [rules = std::move(rules), next](const httplib::Request& request, httplib::Response& response,
                                          const std::atomic<bool>& stopping) {
    const size_t n = next->fetch_add(1);
    // With two rules, requests 0, 1, 2 use rules 0, 1, 1. The list must not be empty, as size() -
    // 1 would wrap around.
    rules[std::min(n, rules.size() - 1)](request, response, stopping);
  };
}

ScriptedServer::Rule ScriptedServer::FailTimes(int times, Rule first) {
  auto left = std::make_shared<std::atomic<int>>(times);
  return [this, left, first](const httplib::Request& request, httplib::Response& response,
                             const std::atomic<bool>& stopping) {
    // fetch_sub returns the value before the decrement: with `times` 1 the first request sees 1
    // and gets `first`, the next sees 0 and is forwarded.
    if (left->fetch_sub(1) > 0)
      first(request, response, stopping);
    else
      Forward(request, response);
  };
}

ScriptedServer::Rule ScriptedServer::AfterUpstream(Rule spoiled) {
  return
      [this, spoiled](const httplib::Request& request, httplib::Response& response, const std::atomic<bool>& stopping) {
        httplib::Response answered;
        // Returns only once the upstream has answered or failed, so its work comes before the
        // spoiled reply; `answered` is dropped either way.
        Forward(request, answered);
        spoiled(request, response, stopping);
      };
}

}  // namespace online_test
