#pragma once
// The console's pages, rendered on the server as whole HTML documents: the
// layout every page shares, and each page's body. Every text from outside
// (names, audit entries) is escaped here.
#include <string>
#include <string_view>
#include <vector>

#include "server/console_views.h"
#include "server/content.h"
#include "server/game_config.h"
#include "server/http_message.h"
#include "server/storage.h"

namespace server {

// The signed-in operator a page is shown to.
struct Operator {
  std::string name;
  std::string csrf;  // put into every form that writes
  int64_t expires_at = 0;
};

std::string HtmlEscape(std::string_view text);
// "2027-01-02 05:44:01 UTC".
std::string UtcTime(int64_t unix_seconds);
// The whole document: head, the bar with the navigation and the sign-out
// button (when `op` is not null), then `body` under the heading `title`.
std::string Layout(std::string_view title, const Operator* op, std::string_view body);
// The hidden field that carries the session's CSRF token in a form.
std::string HiddenCsrf(const Operator& op);
// What an achievement counts, as the maker knows it.
const char* AchievementName(int id);
void SendPage(Response& res, std::string html, int status = 200);
// A 303 to `to`: the browser then loads it with a GET.
void Redirect(Response& res, std::string to);

// `message` is shown above the form (a refusal), empty for none.
std::string SignInPage(std::string_view message, std::string_view name);
std::string OverviewPage(const Operator& op, const std::vector<AuditEntry>& recent);
std::string AuditPage(const Operator& op, const std::vector<AuditEntry>& entries);
// The prize tables' form, filled with `config`; `revision` goes with the
// form so that a save over someone else's is refused; `message` says what
// the last save did (empty for nothing).
std::string PrizesPage(const Operator& op, const GameConfig& config, int64_t revision, std::string_view message);
// How many days after today the daily words page lets the maker set.
inline constexpr int64_t kDailyDaysAhead = 60;

// The daily words of `lang` from today to kDailyDaysAhead days on (today
// read-only), with a link to each language that has a pool; `lang` null
// shows only the links.
std::string DailyPage(const Operator& op, const Content& content, const Language* lang, const DailySchedule& schedule,
                      int64_t today, std::string_view message);
// The views of play: their index, and one view with its chart, its tables
// and a CSV download of each.
std::string ViewsIndexPage(const Operator& op);
std::string ViewPage(const Operator& op, const View& view, const ViewQuery& query);

// A refusal or failure, with a way back.
std::string ErrorPage(int status, std::string_view message);

// The console's one stylesheet, served at /console.css.
extern const char* const kConsoleStylesheet;

}  // namespace server
