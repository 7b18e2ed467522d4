#pragma once
// The console's levels pages: every level of every language with its word
// and pictures (search by word or number), a new level after the last one
// or new pictures for a level in one language (uploaded, checked and
// prepared for the game), each a draft with a preview of the level as the
// game lays it out, and the publish of all drafts at once.
#include <functional>

#include "server/clock.h"
#include "server/console_pages.h"
#include "server/content.h"
#include "server/http_message.h"
#include "server/live.h"
#include "server/storage.h"

namespace server {

// The largest body the console takes: four pictures of the largest size
// and the form's words.
size_t MaxConsoleBodyBytes();

class ConsoleLevels {
 public:
  // All outlive it; `reload` makes the service serve what the database holds.
  ConsoleLevels(Storage& db, const Live<Content>& content, Clock& clock, std::function<void()> reload)
      : db_(db), content_(content), clock_(clock), reload_(std::move(reload)) {}

  // GET /levels: `language`, `q` (a word or a level number), `page`.
  void List(const Request& req, Response& res, const Operator& op);
  // GET /levels/edit: without `level` a new level, else new pictures of
  // `level` in `language`.
  void Edit(const Request& req, Response& res, const Operator& op);
  // POST /levels/edit (multipart): saves the draft, or 400 naming what is wrong.
  void SaveDraft(const Request& req, Response& res, const Operator& op);
  // GET /levels/draft: the preview of the draft of `level` and `language`.
  void Draft(const Request& req, Response& res, const Operator& op);
  // POST /levels/discard: drops that draft.
  void Discard(const Request& req, Response& res, const Operator& op);
  // POST /levels/publish: every draft, when `revision` is still the
  // database's (else 409).
  void Publish(const Request& req, Response& res, const Operator& op);
  // GET /levels/picture: `language`, `level`, `index`, with `draft` one of a draft.
  void Picture(const Request& req, Response& res);

 private:
  Storage& db_;
  const Live<Content>& content_;
  Clock& clock_;
  std::function<void()> reload_;
};

}  // namespace server
