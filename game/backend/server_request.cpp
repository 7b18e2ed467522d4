/*
 * Collects the parts of a backend request through chained builder calls and turns them into an
 * HTTP request at send time. The token is passed in only then, so a retried request carries the
 * one current at that attempt. Each builder method stores its value and returns the builder, and
 * ParametersJson also picks the body format.
 */
#include "game/backend/server_request.h"

namespace game {

ServerRequestBuilder ServerRequest::Build() { return ServerRequestBuilder(); }

platform::HttpRequest ServerRequest::CreateRequest(const std::string& backToken) const {
  platform::HttpRequest request;
  if (IsJSONParametersInHeaders) {
    request.method = Method;
    request.url = URLRequest;
    request.body = ParametersJSON;
    request.SetHeader("Content-type", "application/json");
  } else {
    // The assignment replaces the whole request, so the headers that both forms share are set
    // after it.
    request =
        platform::HttpRequest::PostForm(URLRequest, platform::FormFields(ParametersForm.begin(), ParametersForm.end()));
  }
  request.SetHeader("Authorization", "Bearer " + backToken);
  if (NeedCSVResponce) request.SetHeader("Accept", "application/csv");
  return request;
}

bool ServerRequest::SameAs(const ServerRequest& other) const {
  // Callbacks, the CSV flag and earlier texts are not compared: two requests that differ only
  // there count as duplicates for the queues.
  return URLRequest == other.URLRequest && Method == other.Method && ParametersJSON == other.ParametersJSON &&
         ParametersForm == other.ParametersForm;
}

ServerRequestBuilder& ServerRequestBuilder::URLRequest(std::string url) {
  _request.URLRequest = std::move(url);
  return *this;
}
ServerRequestBuilder& ServerRequestBuilder::MethodName(std::string method) {
  _request.Method = std::move(method);
  return *this;
}
ServerRequestBuilder& ServerRequestBuilder::ParametersJson(std::string json) {
  _request.ParametersJSON = std::move(json);
  // Choosing JSON is final for this builder: form fields set before or after are then left out of
  // the HTTP request.
  _request.IsJSONParametersInHeaders = true;
  return *this;
}
ServerRequestBuilder& ServerRequestBuilder::ParametersForm(std::map<std::string, std::string> form) {
  _request.ParametersForm = std::move(form);
  return *this;
}
ServerRequestBuilder& ServerRequestBuilder::OnServerErrorAction(ServerRequest::Callback callback) {
  _request.OnServerErrorAction = std::move(callback);
  return *this;
}
ServerRequestBuilder& ServerRequestBuilder::OnStartRequestAction(ServerRequest::Callback callback) {
  _request.OnStartRequestAction = std::move(callback);
  return *this;
}
ServerRequestBuilder& ServerRequestBuilder::OnSuccessAction(ServerRequest::SuccessCallback callback) {
  _request.OnSuccessAction = std::move(callback);
  return *this;
}
ServerRequestBuilder& ServerRequestBuilder::SetNeedCSVResponce() {
  _request.NeedCSVResponce = true;
  return *this;
}
ServerRequestBuilder& ServerRequestBuilder::RecievedResponces(std::vector<std::string> texts) {
  _request.RecievedResponcesFromPrevious = std::move(texts);
  return *this;
}

}  // namespace game
