#pragma once
// One backend request as the shared queue describes it (`ServerRequest`),
// the builder that fills it, and how it becomes an HTTP request.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/http.h"

namespace game {

class ServerRequestBuilder;

class ServerRequest {
 public:
  using Callback = std::function<void()>;
  using SuccessCallback = std::function<void(const std::vector<std::string>&)>;

  std::string URLRequest;
  bool NeedCSVResponce = false;
  std::string Method;
  bool IsJSONParametersInHeaders = false;
  std::string ParametersJSON;
  std::map<std::string, std::string> ParametersForm;  // values in their text form
  Callback OnServerErrorAction;
  Callback OnStartRequestAction;
  SuccessCallback OnSuccessAction;
  std::optional<std::vector<std::string>> RecievedResponcesFromPrevious;
  bool GettingData = false;
  int ErrorsCount = 0;

  static ServerRequestBuilder Build();

  // The HTTP request for this description, carrying `backToken`. Without
  // JSON parameters it is a form POST whatever `Method` says.
  platform::HttpRequest CreateRequest(const std::string& backToken) const;

  // Same address, method, JSON text and form fields.
  bool SameAs(const ServerRequest& other) const;
};

class ServerRequestBuilder {
 public:
  ServerRequestBuilder& URLRequest(std::string url);
  ServerRequestBuilder& MethodName(std::string method);
  ServerRequestBuilder& ParametersJson(std::string json);
  ServerRequestBuilder& ParametersForm(std::map<std::string, std::string> form);
  ServerRequestBuilder& OnServerErrorAction(ServerRequest::Callback callback);
  ServerRequestBuilder& OnStartRequestAction(ServerRequest::Callback callback);
  ServerRequestBuilder& OnSuccessAction(ServerRequest::SuccessCallback callback);
  ServerRequestBuilder& SetNeedCSVResponce();
  ServerRequestBuilder& RecievedResponces(std::vector<std::string> texts);

  operator ServerRequest() const { return _request; }
  const ServerRequest& Request() const { return _request; }

 private:
  ServerRequest _request;
};

}  // namespace game
