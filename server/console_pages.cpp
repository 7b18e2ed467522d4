/*
 * Builds the console's HTML pages as strings and puts finished pages or redirects into a response.
 * A page function turns data its caller has already loaded into body markup and hands it to
 * Layout, which adds the head, the navigation and the heading. Nothing here reads storage or keeps
 * state between calls, so a page shows just what its arguments hold. Titles go to Layout raw and
 * are escaped there, while the body is inserted as it is, so page functions escape text as they
 * build it. Forms carry the operator's csrf value, and the prize form also the revision it was
 * drawn from.
 */
#include "server/console_pages.h"

#include <ctime>

#include "server/console_prizes.h"
#include "server/core_content.h"

namespace server {

// Formats by the UTC calendar whatever the server's time zone: 86399 gives "1970-01-01 23:59:59
// UTC". A four-digit year takes 23 characters, well within the buffer.
std::string UtcTime(int64_t unix_seconds) {
  const time_t t = static_cast<time_t>(unix_seconds);
  std::tm tm{};
  // gmtime_r fills the caller's own struct, where gmtime would return a static one that concurrent
  // requests could overwrite.
  gmtime_r(&t, &tm);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &tm);
  return text;
}

// The whole document: head, the bar with the navigation and the sign-out
// button (when someone is signed in), then `body`.
std::string Layout(std::string_view title, const Operator* op, std::string_view body) {
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      "<title>";
  // The title is escaped here and again for the heading, so callers must pass it raw or its
  // entities would show as text.
  html += HtmlEscape(title);
  html +=
      " - Pictora Quest console</title><link rel=\"stylesheet\" href=\"/console.css\"></head><body>"
      "<header><span class=\"brand\">Pictora Quest console</span>";
  // A null operator means a page without a session, such as sign-in or an error: there is no csrf
  // value for the sign-out form then, so the whole bar is left out.
  if (op) {
    html +=
        "<nav><a href=\"/\">Overview</a><a href=\"/levels\">Levels</a><a href=\"/daily\">Daily words</a><a "
        "href=\"/prizes\">Prize tables</a><a "
        "href=\"/audit\">Audit "
        "log</a>"
        "<a href=\"/players\">Players</a>"
        "<a href=\"/views\">Play views</a>"
        "</nav><form class=\"who\" method=\"post\" "
        "action=\"/sign-out\"><input type=\"hidden\" name=\"csrf\" value=\"";
    // Signing out is a post, so its form needs the token like the other forms; it is written out
    // here rather than through HiddenCsrf.
    html += HtmlEscape(op->csrf);
    html += "\"><span>";
    html += HtmlEscape(op->name);
    html += "</span><button type=\"submit\">Sign out</button></form>";
  }
  html += "</header><main><h1>";
  html += HtmlEscape(title);
  html += "</h1>";
  // The body is already markup and goes in unescaped. Whatever builds it must have escaped names,
  // messages and stored text first.
  html += body;
  html += "</main></body></html>\n";
  return html;
}

namespace {

// Rows keep the order of the entries; nothing is sorted here. The before and after values are
// escaped and shown as code, so stored markup appears as text.
std::string AuditTable(const std::vector<AuditEntry>& entries) {
  if (entries.empty()) return "<p class=\"empty\">Nothing has been changed yet.</p>";
  std::string html =
      "<div class=\"scroll\"><table class=\"audit\"><thead><tr><th>When</th><th>Who</th><th>What</th>"
      "<th>Before</th><th>After</th></tr></thead><tbody>";
  for (const auto& e : entries) {
    // The labels head each cell where a narrow window stacks the cells.
    html += "<tr><td class=\"when\" data-label=\"When\">" + HtmlEscape(UtcTime(e.at)) + "</td><td data-label=\"Who\">" +
            HtmlEscape(e.who) + "</td><td data-label=\"What\">" + HtmlEscape(e.what) +
            "</td><td data-label=\"Before\"><code>" + HtmlEscape(e.before) +
            "</code></td><td data-label=\"After\"><code>" + HtmlEscape(e.after) + "</code></td></tr>";
  }
  html += "</tbody></table></div>";
  return html;
}

}  // namespace

// Returns string literals, so the pointer stays valid for good, but a caller that joins it with
// another literal must first make a std::string of one of them.
const char* AchievementName(int id) {
  switch (id) {
    case 2:
      return "Days played";
    case 3:
      return "Days played in a row";
    case 4:
      return "Levels passed";
    case 5:
      return "Levels passed without hints";
    case 7:
      return "Hints used";
    case 8:
      return "Reveal-letter hints used";
    case 9:
      return "Remove-letters hints used";
    case 10:
      return "Coins collected";
    case 11:
      return "Coins held";
  }
  // An id without a case, such as 1 or 6, gets this general word. PrizesPage prints the id beside
  // the name, so such achievements can still be told apart.
  return "Achievement";
}

// Meant to go inside a form element that posts. The value is escaped because it stands in a quoted
// attribute.
std::string HiddenCsrf(const Operator& op) {
  return "<input type=\"hidden\" name=\"csrf\" value=\"" + HtmlEscape(op.csrf) + "\">";
}

namespace {

// A prize's two cells: its type (a choice of the three) and its amount.
std::string PrizeCells(const Reward& prize, const std::string& type_field, const std::string& amount_field,
                       const std::string& label) {
  // The two field names are written unescaped, so they must be plain names such as ChestField and
  // StageField are called for here. The label is free text and is escaped.
  std::string html = "<td><select name=\"" + type_field + "\" aria-label=\"" + HtmlEscape(label) + " prize\">";
  // A prize type missing from this list would leave no option selected, and the browser would then
  // show the first one, Coins.
  for (const BenefitType t : {BenefitType::COINS, BenefitType::FREE_HINT_REVEAL, BenefitType::FREE_HINT_REMOVE}) {
    // The last branch takes whatever is neither of the first two, so a fourth type added to the
    // loop needs its own branch or it would be labelled as remove-letters hints.
    const char* text = t == BenefitType::COINS              ? "Coins"
                       : t == BenefitType::FREE_HINT_REVEAL ? "Reveal-letter hints"
                                                            : "Remove-letters hints";
    html += std::string("<option value=\"") + BenefitName(t) + "\"" + (t == prize.type ? " selected" : "") + ">" +
            text + "</option>";
  }
  // The bounds, 1 to kMaxPrizeAmount, are checked by the browser alone; a post can be made without
  // this form, so its handler can't rely on them.
  html += "</select></td><td><input class=\"amount\" name=\"" + amount_field + "\" type=\"number\" min=\"1\" max=\"" +
          std::to_string(kMaxPrizeAmount) + "\" required value=\"" + std::to_string(prize.amount) + "\" aria-label=\"" +
          HtmlEscape(label) + " amount\"></td>";
  return html;
}

}  // namespace

// Replaces the five characters that matter in HTML text and in attributes quoted either way. It
// works byte by byte, which suits UTF-8: the bytes of a multi-byte character are all above the
// ASCII range and pass through unchanged. Escape a text only once, since a second pass would also
// replace the ampersands that the first one wrote.
std::string HtmlEscape(std::string_view text) {
  std::string out;
  // The result is at least as long as the input, so text without special characters is copied with
  // a single allocation.
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Serves both the first visit and a failed attempt: an empty message leaves out the error box, and
// the name is put back so it needn't be typed again. The password is not taken as an argument, so
// it can't be echoed into the page.
std::string SignInPage(std::string_view message, std::string_view name) {
  std::string body;
  if (!message.empty()) body += "<p class=\"error\" role=\"alert\">" + HtmlEscape(message) + "</p>";
  body +=
      "<form class=\"card\" method=\"post\" action=\"/sign-in\">"
      "<label for=\"name\">Name</label><input id=\"name\" name=\"name\" autocomplete=\"username\" required "
      "maxlength=\"64\" value=\"" +
      HtmlEscape(name) +
      "\"><label for=\"password\">Password</label><input id=\"password\" name=\"password\" type=\"password\" "
      "autocomplete=\"current-password\" required><button type=\"submit\">Sign in</button></form>";
  return Layout("Sign in", nullptr, body);
}

// Shows the entries it is given in full; how many count as recent is the caller's choice.
std::string OverviewPage(const Operator& op, const std::vector<AuditEntry>& recent) {
  std::string body = "<p>Signed in as <strong>" + HtmlEscape(op.name) + "</strong> until " +
                     HtmlEscape(UtcTime(op.expires_at)) + ".</p><h2>Latest changes</h2>" + AuditTable(recent) +
                     "<p><a href=\"/audit\">The whole audit log</a></p>";
  return Layout("Overview", &op, body);
}

// Joins three parallel arrays by index: position i of kViewNames makes the link, and the same
// position of the titles and descriptions makes its text. The two arrays here are written
// unescaped, so their text must stay free of HTML's special characters.
std::string ViewsIndexPage(const Operator& op) {
  static const char* const kTitles[] = {"Level funnel", "Difficulty per level", "Retention", "Coin economy",
                                        "Daily features"};
  static const char* const kAbout[] = {
      "where players stop: players who reached each level and those who stopped there, per language.",
      "time on each level (median, 90th percentile), hint use, levels far above their neighbours.",
      "daily active players, returns on day 1, 7 and 30 by install day, sessions per player.",
      "coins earned and spent per day by source, free hints, and the split by reward variant.",
      "daily quests completed, chest claims per day number, streak lengths."};
  // A view added to kViewNames without a title and a description stops the build. Only the lengths
  // are compared, so reordering the names means reordering both arrays by hand.
  static_assert(std::size(kTitles) == std::size(kViewNames) && std::size(kAbout) == std::size(kViewNames));
  std::string body = "<p>What the game's sessions and events show of play, from the server's roll-ups.</p><ul>";
  for (size_t i = 0; i < std::size(kViewNames); ++i) {
    body += "<li><a href=\"/views/" + std::string(kViewNames[i]) + "\">" + kTitles[i] + "</a>: " + kAbout[i] + "</li>";
  }
  body += "</ul>";
  return Layout("Play views", &op, body);
}

// Draws a computed view in a fixed order: intro, choice links, chart, then the tables. Choices and
// chart are left out when empty. The query is used only to build links, so that the chart data and
// the CSV files cover the same language and level as the page.
std::string ViewPage(const Operator& op, const View& view, const ViewQuery& query) {
  std::string body = "<p>" + HtmlEscape(view.intro) + "</p>";
  if (!view.choices.empty()) {
    body += "<p class=\"choices\">";
    for (const auto& [text, link] : view.choices) {
      body += "<a href=\"" + HtmlEscape(link) + "\">" + HtmlEscape(text) + "</a> ";
    }
    body += "</p>";
  }
  if (!view.chart.empty()) {
    // The page holds no chart numbers, only the link to them as JSON in data-chart; the tables
    // below are complete without any script.
    body += "<div class=\"chart\"><canvas id=\"chart\" role=\"img\" aria-label=\"" + HtmlEscape(view.title) +
            " chart\" data-chart=\"" + HtmlEscape(ViewLink(view.name, query, ".json")) + "\"></canvas></div>";
  }
  for (const auto& table : view.tables) {
    // The table id is appended to a link that may already have a query string. With neither
    // language nor level set it starts one with a question mark, otherwise it continues with an
    // ampersand. This test must agree with when ViewLink writes a query of its own.
    const std::string csv =
        ViewLink(view.name, query, ".csv") + (query.language.empty() && !query.level ? "?" : "&") + "table=" + table.id;
    body +=
        "<h2>" + HtmlEscape(table.title) + " <a class=\"csv\" href=\"" + HtmlEscape(csv) + "\" download>CSV</a></h2>";
    // An empty table keeps its heading and CSV link and gets a sentence in place of the grid.
    if (table.rows.empty()) {
      body += "<p class=\"empty\">Nothing counted yet.</p>";
      continue;
    }
    body +=
        "<div class=\"scroll\"><table class=\"view\" id=\"" + HtmlEscape(view.name + "-" + table.id) + "\"><thead><tr>";
    for (const auto& c : table.columns) body += "<th>" + HtmlEscape(c) + "</th>";
    body += "</tr></thead><tbody>";
    for (size_t r = 0; r < table.rows.size(); ++r) {
      body += "<tr>";
      for (size_t c = 0; c < table.rows[r].size(); ++c) {
        const std::string& cell = table.rows[r][c];
        // A row may have more cells than there are columns; the extra cells get an empty label
        // instead of reading past the end.
        const std::string label = c < table.columns.size() ? table.columns[c] : "";
        body += "<td data-label=\"" + HtmlEscape(label) + "\">";
        // Only the first cell of a row can be a link. first_links may be shorter than the rows or
        // hold empty strings, and those rows show plain text.
        if (c == 0 && r < table.first_links.size() && !table.first_links[r].empty()) {
          body += "<a href=\"" + HtmlEscape(table.first_links[r]) + "\">" + HtmlEscape(cell) + "</a>";
        } else {
          body += HtmlEscape(cell);
        }
        body += "</td>";
      }
      body += "</tr>";
    }
    body += "</tbody></table></div>";
  }
  if (!view.chart.empty()) {
    // Deferred scripts run in document order once the page is parsed, so the chart library is
    // loaded before the script that follows it, and the canvas already exists. Swapping the two
    // would break that order.
    body += "<script src=\"/chart.umd.min.js\" defer></script><script src=\"/console-views.js\" defer></script>";
  }
  return Layout(view.title, &op, body);
}

// The sentence promises newest first, and AuditTable doesn't sort, so the entries must arrive in
// that order.
std::string AuditPage(const Operator& op, const std::vector<AuditEntry>& entries) {
  return Layout("Audit log", &op, "<p>Every change made through the console, newest first.</p>" + AuditTable(entries));
}

// One form holds the chest and the achievements, so a save posts the whole set, changed or not.
// ChestField and StageField make the input names, and reading the post depends on the same names.
std::string PrizesPage(const Operator& op, const GameConfig& config, int64_t revision, std::string_view message) {
  std::string body;
  if (!message.empty()) body += "<p class=\"notice\" role=\"status\">" + HtmlEscape(message) + "</p>";
  body += "<p>What the daily chest and the achievements pay. A save applies to the next request.</p>";
  // The revision the values were drawn from travels back with the post, so an edit stays tied to
  // the state the operator saw.
  body += "<form method=\"post\" action=\"/prizes\">" + HiddenCsrf(op) +
          "<input type=\"hidden\" name=\"revision\" value=\"" + std::to_string(revision) + "\">";
  body +=
      "<h2>Daily chest</h2><div class=\"scroll narrow\"><table><thead><tr><th>Day</th><th>Prize</th><th>Amount</th>"
      "</tr></thead><tbody>";
  for (int day = 1; day <= GameConfig::kChestDays; ++day) {
    // Days count from 1 on the page and in field names but from 0 in the array: day 1 shows
    // chest[0].
    body += "<tr><td>" + std::to_string(day) + "</td>" +
            PrizeCells(config.chest[static_cast<size_t>(day - 1)], ChestField(day, "type"), ChestField(day, "amount"),
                       "Day " + std::to_string(day)) +
            "</tr>";
  }
  body += "</tbody></table></div><h2>Achievements</h2><div class=\"stages\">";
  for (const auto& a : config.achievements) {
    body += "<div class=\"scroll\"><table><caption>" + HtmlEscape(AchievementName(a.id)) + " <span class=\"id\">(" +
            std::to_string(a.id) +
            ")</span></caption><thead><tr><th>Stage</th><th>Target</th><th>Prize</th>"
            "<th>Amount</th></tr></thead><tbody>";
    // Stages are numbered like the chest days, so stage 3 reads index 2. Targets and prizes must
    // both hold three entries for each achievement.
    for (int stage = 1; stage <= 3; ++stage) {
      const auto i = static_cast<size_t>(stage - 1);
      // Kept raw, for example "Coins held stage 2", because it is escaped where it is written,
      // here and in PrizeCells.
      const std::string label = AchievementName(a.id) + std::string(" stage ") + std::to_string(stage);
      body += "<tr><td>" + std::to_string(stage) + "</td><td><input class=\"amount\" name=\"" +
              StageField(a.id, stage, "target") + "\" type=\"number\" min=\"1\" required value=\"" +
              std::to_string(a.targets[i]) + "\" aria-label=\"" + HtmlEscape(label) + " target\"></td>" +
              PrizeCells(a.prizes[i], StageField(a.id, stage, "type"), StageField(a.id, stage, "amount"), label) +
              "</tr>";
    }
    body += "</tbody></table></div>";
  }
  body += "</div><p><button type=\"submit\">Save the prize tables</button></p></form>";
  return Layout("Prize tables", &op, body);
}

// Without a language only the chooser is drawn. With one, it lists today as text and the following
// days as selects filled from that language's pool, with the scheduled word chosen.
std::string DailyPage(const Operator& op, const Content& content, const Language* lang, const DailySchedule& schedule,
                      int64_t today, std::string_view message) {
  std::string body;
  if (!message.empty()) body += "<p class=\"notice\" role=\"status\">" + HtmlEscape(message) + "</p>";
  body += "<p class=\"languages\">";
  for (const auto& l : content.languages()) {
    // A language with no daily pool would have nothing to offer in the selects, so it gets no
    // link.
    if (l.daily_pool.empty()) continue;
    const bool chosen = lang && lang->code == l.code;
    // aria-current tells screen readers which language is open, and the stylesheet uses the same
    // attribute to colour that link.
    body += "<a href=\"/daily?language=" + HtmlEscape(l.code) + "\"" + (chosen ? " aria-current=\"page\"" : "") + ">" +
            HtmlEscape(l.name) + "</a>";
  }
  body += "</p>";
  if (!lang) return Layout("Daily words", &op, body + "<p>Choose a language.</p>");
  body += "<p>Days in UTC. Today and the days before it are read-only.</p><form method=\"post\" action=\"/daily\">" +
          HiddenCsrf(op) + "<input type=\"hidden\" name=\"language\" value=\"" + HtmlEscape(lang->code) +
          "\"><div class=\"scroll narrow\"><table><thead><tr><th>Day</th><th>Word</th></tr></thead><tbody>";
  // Both ends are included, so there is one row more than kDailyDaysAhead: if that were 7 and
  // today 100, days 100 to 107 would give eight rows, seven of them editable.
  for (int64_t day = today; day <= today + kDailyDaysAhead; ++day) {
    // May be null. Today's cell is then blank, and on a later day no option is marked, so the
    // browser shows the first word of the pool.
    const Language::DailyWord* word = content.FindDailyWord(*lang, day, schedule);
    body += "<tr><td>" + DayText(day) + (day == today ? " (today)" : "") + "</td><td>";
    // Today gets no form field, so saving this form sends nothing for it.
    if (day == today) {
      body += HtmlEscape(word ? word->word : "") + "</td></tr>";
      continue;
    }
    // The field name carries the day number and the value the word's id, so day_101 with value 5
    // sets word 5 for day 101. DayText is only for the reader.
    body += "<select name=\"day_" + std::to_string(day) + "\" aria-label=\"" + DayText(day) + "\">";
    for (const auto& w : lang->daily_pool) {
      body += "<option value=\"" + std::to_string(w.id) + "\"" + (word && word->id == w.id ? " selected" : "") + ">" +
              HtmlEscape(w.word) + "</option>";
    }
    body += "</select></td></tr>";
  }
  body += "</tbody></table></div><p><button type=\"submit\">Save the daily words</button></p></form>";
  // The language name is joined raw because Layout escapes the title.
  return Layout("Daily words: " + lang->name, &op, body);
}

// Takes the page by value so a temporary string can be moved into the response without a copy.
void SendPage(Response& res, std::string html, int status) {
  res.status = status;
  res.SetContent(std::move(html), "text/html; charset=utf-8");
}

// Status 303 makes the browser fetch the target with GET, so reloading after a saved form doesn't
// post it again.
void Redirect(Response& res, std::string to) {
  res.status = 303;
  res.SetHeader("Location", std::move(to));
}

// Only builds the text: the status here is for the title, and the response's own status must be
// set separately, as SendPage does. With no operator passed, the navigation is missing even for
// someone signed in, hence the link back.
std::string ErrorPage(int status, std::string_view message) {
  return Layout(
      "Error " + std::to_string(status), nullptr,
      "<p class=\"error\" role=\"alert\">" + HtmlEscape(message) + "</p><p><a href=\"/\">Back to the console</a></p>");
}

// The custom delimiter lets the text hold quotes and parentheses freely. Order matters: of rules
// with equal weight the later one wins, so a narrow-window rule must come after the rule it
// overrides, as the thumbs rule at the end does. In narrow windows the audit and stack tables hide
// their head row and print each cell's data-label before it, so those cells need that attribute.
const char* const kConsoleStylesheet = R"CSS(*{box-sizing:border-box}
.chart{position:relative;height:320px;max-width:100%;margin:1rem 0;background:#fff;border-radius:6px;padding:.5rem}
.choices a{display:inline-block;margin:0 .75rem .25rem 0}
a.csv{font-size:.8rem;font-weight:400;margin-left:.5rem}
.view td:first-child{white-space:nowrap}
body{margin:0;font:16px/1.45 system-ui,-apple-system,"Segoe UI",Roboto,"DejaVu Sans",sans-serif;color:#1d2430;background:#f3f5f8}
header{display:flex;flex-wrap:wrap;align-items:center;gap:.5rem 1.5rem;padding:.75rem 1.25rem;background:#243b55;color:#fff}
header a{color:#fff;text-decoration:none;margin-right:1rem}
header a:hover{text-decoration:underline}
.brand{font-weight:700;font-size:1.1rem}
nav{flex:1}
.who{display:flex;align-items:center;gap:.75rem;margin:0}
.who button{background:transparent;border:1px solid #fff;color:#fff}
main{max-width:1200px;margin:0 auto;padding:1rem 1.25rem 3rem}
h1{font-size:1.6rem;margin:.5rem 0 1rem}
h2{font-size:1.2rem;margin:1.5rem 0 .5rem}
.card{display:flex;flex-direction:column;gap:.4rem;max-width:24rem;padding:1.25rem;background:#fff;border-radius:8px;box-shadow:0 1px 3px rgba(0,0,0,.15)}
input{font:inherit;padding:.5rem .6rem;border:1px solid #9aa5b5;border-radius:4px}
button{font:inherit;padding:.45rem 1rem;border:0;border-radius:4px;background:#2e6bd8;color:#fff;cursor:pointer}
.card button{margin-top:.75rem}
.error{padding:.6rem .9rem;background:#fde8e8;border-left:4px solid #c62828;color:#7f1d1d;max-width:40rem}
.scroll{overflow-x:auto;background:#fff;border-radius:8px;box-shadow:0 1px 3px rgba(0,0,0,.15)}
table{border-collapse:collapse;width:100%}
th,td{text-align:left;padding:.5rem .75rem;border-bottom:1px solid #e3e7ee;vertical-align:top}
th{background:#e9edf3;font-weight:600}
td.when{white-space:nowrap}
code{font-size:.85rem;word-break:break-all}
.empty{color:#5b6575}
.notice{padding:.6rem .9rem;background:#e6f4ea;border-left:4px solid #2e7d32;max-width:40rem}
.narrow{max-width:36rem}
.languages a{display:inline-block;margin:0 .4rem .4rem 0;padding:.3rem .7rem;border-radius:4px;background:#fff;border:1px solid #9aa5b5;color:#1d2430;text-decoration:none}
.languages a[aria-current]{background:#2e6bd8;border-color:#2e6bd8;color:#fff}
.stages{display:grid;grid-template-columns:repeat(auto-fill,minmax(30rem,1fr));gap:1rem}
caption{text-align:left;font-weight:600;padding:.5rem .75rem}
.id{color:#5b6575;font-weight:400}
select{font:inherit;padding:.4rem;border:1px solid #9aa5b5;border-radius:4px;max-width:100%}
input.amount{width:7rem}
@media (max-width:600px){header{padding:.6rem .8rem}main{padding:.75rem .8rem 2rem}.card{max-width:none}
.stages{grid-template-columns:1fr}input.amount{width:4.2rem}select{max-width:9.5rem}th,td{padding:.35rem .3rem}
table.audit thead{display:none}
table.audit tr{display:block;padding:.4rem 0;border-bottom:1px solid #c9d1dc}
table.audit td{display:grid;grid-template-columns:5.5rem 1fr;gap:.5rem;padding:.2rem .75rem;border:0}
table.audit td::before{content:attr(data-label);font-weight:600;color:#5b6575}}
.flag{padding:.6rem .9rem;background:#fff4e5;border-left:4px solid #e08a00;max-width:48rem}
form.inline{display:block;margin:.35rem 0 0}
button.small{padding:.2rem .6rem;font-size:.85rem}
form.search,form.rename{display:flex;flex-wrap:wrap;align-items:center;gap:.5rem;margin:0 0 1rem}
form.search input{flex:1;min-width:12rem;max-width:28rem}
table.facts th{width:14rem}
@media (max-width:600px){table.stack thead{display:none}
table.stack tr{display:block;padding:.4rem 0;border-bottom:1px solid #c9d1dc}
table.stack td{display:grid;grid-template-columns:7rem 1fr;gap:.5rem;padding:.2rem .75rem;border:0}
table.stack td::before{content:attr(data-label);font-weight:600;color:#5b6575}}
.search{display:flex;gap:.5rem;margin:.5rem 0 1rem;max-width:30rem}.search input{flex:1;min-width:0}
.thumbs{display:grid;grid-template-columns:repeat(4,56px);gap:4px}.thumbs img{width:56px;height:56px;border-radius:4px;background:#e3e7ee}
table.levels td{vertical-align:middle}
.drafts{padding-left:1.2rem}
fieldset{border:1px solid #c9d1dc;border-radius:8px;background:#fff;margin:0 0 1rem;padding:.75rem 1rem}
legend{font-weight:600;padding:0 .3rem}
.hint{color:#5b6575;margin:.2rem 0 .6rem}
.words,.files{display:grid;grid-template-columns:repeat(auto-fill,minmax(13rem,1fr));gap:.6rem 1rem}
.words label,.files label{display:flex;flex-direction:column;gap:.2rem;font-size:.9rem}
.previews{display:grid;grid-template-columns:repeat(auto-fill,minmax(15rem,1fr));gap:1rem;margin-bottom:1rem}
.preview{margin:0;padding:.75rem;background:#2b2d6e;border-radius:10px;color:#fff}
.preview figcaption{margin-bottom:.5rem}
.tiles{display:grid;grid-template-columns:1fr 1fr;gap:6px}.tiles img{width:100%;aspect-ratio:1;border-radius:6px;background:#444}
.slots{display:flex;flex-wrap:wrap;justify-content:center;gap:4px;margin:.6rem 0}
.slots span{width:1.6rem;height:1.9rem;border-radius:4px;background:#fff;opacity:.85}
.pool{display:grid;grid-template-columns:repeat(6,1fr);gap:4px}
.pool span{display:flex;align-items:center;justify-content:center;height:2rem;border-radius:5px;background:#f6c543;color:#2b2d6e;font-weight:700;text-transform:uppercase}
button.secondary{background:#fff;color:#c62828;border:1px solid #c62828}
@media (max-width:600px){.thumbs{grid-template-columns:repeat(2,40px)}.thumbs img{width:40px;height:40px}}
)CSS";

}  // namespace server
