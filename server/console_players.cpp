/*
 * Renders the player search and the page of one player as HTML, and registers the routes that show
 * them and change a player. GET /player loads a PlayerCard, and the section functions each turn a
 * part of it into a fragment that PlayerPage joins. The POST handlers check their fields and hand
 * over to one shared lambda, which makes the change with an audit entry and redirects to the
 * player's page with a `done` key that DoneText turns into a sentence. Cell and StackTable insert
 * what they get unchanged, so stored text has to be escaped before it reaches them.
 */
#include "server/console_players.h"

#include <initializer_list>
#include <nlohmann/json.hpp>

#include "server/api_common.h"
#include "server/core_content.h"
#include "server/core_player.h"
#include "server/parse_number.h"
#include "server/player_json.h"

namespace server {

namespace {

// The link already has its "?", so the redirect after an action can append "&done=": player 42
// just hidden gives "/player?id=42&done=hidden".
std::string PlayerLink(int64_t id) { return "/player?id=" + std::to_string(id); }

std::string NameText(const std::string& name) { return name.empty() ? "(no name)" : name; }

// `html` goes in as it stands, which lets a cell hold links and forms; the caller escapes any text
// in it. The label repeats the column's heading from StackTable, so the two have to be changed
// together.
std::string Cell(std::string_view label, std::string_view html) {
  return "<td data-label=\"" + std::string(label) + "\">" + std::string(html) + "</td>";
}

// The start of a table whose rows stack into label and value on a phone;
// kTableEnd closes it.
std::string StackTable(bool narrow, std::initializer_list<std::string_view> headings) {
  std::string html = narrow ? "<div class=\"scroll narrow\">" : "<div class=\"scroll\">";
  html += "<table class=\"stack\"><thead><tr>";
  for (const auto h : headings) html += "<th>" + std::string(h) + "</th>";
  // Leaves the tbody, the table and the div open, in the order kTableEnd closes them.
  return html + "</tr></thead><tbody>";
}
constexpr std::string_view kTableEnd = "</tbody></table></div>";

// What a player's state in the audit log comes to, in a line.
std::string StateSummary(const std::string& text) {
  // With false as its third argument, parse reports bad JSON as a discarded value instead of
  // throwing. That value is no object, so such a text, an empty one included, is shown as it is.
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object()) return HtmlEscape(text);
  std::string out = HtmlEscape(NameText(j.value("name", std::string())));
  // Hidden goes before the rating: the line of a hidden player names no rating, even if the state
  // holds one.
  if (j.value("hidden", false)) {
    out += " &middot; hidden";
  } else if (j.contains("rating") && j["rating"].is_number_integer()) {
    out += " &middot; rating " + std::to_string(j["rating"].get<int64_t>());
  }
  // The progress record is read from the same text by the function that restoring uses, so a line
  // that shows level and coins is one whose record can be put back.
  if (const auto r = ProgressInPlayerState(text)) {
    out += " &middot; level " + std::to_string(r->current_level) + ", " + std::to_string(r->coins) + " coins, " +
           std::to_string(r->reveal_hints) + " + " + std::to_string(r->remove_hints) + " hints";
  }
  return out;
}

// The form names an audit entry and a side, not the record itself, so the server reads the record
// from its own log and the browser cannot supply one. `side` is not escaped; it has to be "before"
// or "after", the two values the restore handler accepts.
std::string RestoreButton(const Operator& op, int64_t player, int64_t entry, const char* side) {
  return "<form class=\"inline\" method=\"post\" action=\"/player/restore\">" + HiddenCsrf(op) +
         "<input type=\"hidden\" name=\"id\" value=\"" + std::to_string(player) +
         "\"><input type=\"hidden\" name=\"entry\" value=\"" + std::to_string(entry) +
         "\"><input type=\"hidden\" name=\"side\" value=\"" + side +
         "\"><button type=\"submit\" class=\"small\">Restore this progress</button></form>";
}

std::string ProgressSection(const PlayerCard& card) {
  // The record is optional and must be tested before it is dereferenced below.
  if (!card.progress) return "<h2>Progress</h2><p class=\"empty\">No progress record stored yet.</p>";
  const ProgressRecord& r = *card.progress;
  std::string html =
      "<h2>Progress</h2><div class=\"scroll narrow\"><table class=\"facts\"><tbody>"
      "<tr><th>Level</th><td>" +
      std::to_string(r.current_level) + "</td></tr><tr><th>Coins</th><td>" + std::to_string(r.coins) +
      "</td></tr><tr><th>Reveal-letter hints</th><td>" + std::to_string(r.reveal_hints) +
      "</td></tr><tr><th>Remove-letters hints</th><td>" + std::to_string(r.remove_hints) +
      "</td></tr><tr><th>Days in a row</th><td>" + std::to_string(r.days_in_row) + "</td></tr><tr><th>Stored</th><td>" +
      HtmlEscape(UtcTime(static_cast<int64_t>(card.progress_at))) + "</td></tr></tbody></table></div>";
  return html;
}

// The standing in the rankings, with the plausibility flag: a level held
// out because it rose faster than a person solves levels.
std::string RankingSection(const Operator& op, const PlayerCard& card, int levels_per_minute) {
  const std::string id = std::to_string(card.player.id);
  std::string html = "<h2>Rankings</h2>";
  // held_rating has two meanings here. For a hidden player it is the rating that waits until they
  // are shown again; for any other it is the level held out as implausible. So hidden_at is tested
  // first, and again before the flag further down.
  if (card.hidden_at) {
    html += "<p class=\"flag\" role=\"note\">Hidden from the rankings since " + HtmlEscape(UtcTime(*card.hidden_at)) +
            ": no position, counted above no one. ";
    html += card.held_rating ? "The rating " + std::to_string(*card.held_rating) + " waits until shown again."
                             : "Not rated before.";
    html += "</p>";
  } else if (card.rating) {
    html += "<p>Rating " + std::to_string(*card.rating) +
            (card.language.empty() ? "" : " (" + HtmlEscape(card.language) + ")") + ".</p>";
  } else {
    html += "<p class=\"empty\">Not in the rankings yet.</p>";
  }
  // This comes in addition to the paragraph above. With rating 40, held level 95 and a pace of 5,
  // the page says "Rating 40." and then that level 95 is held out for being faster than 5 levels a
  // minute, the rating staying at 40.
  if (card.held_rating && !card.hidden_at) {
    html += "<p class=\"flag\" role=\"note\"><strong>Implausible rise.</strong> Since " +
            HtmlEscape(UtcTime(static_cast<int64_t>(card.held_at))) + " level " + std::to_string(*card.held_rating) +
            " is held out of the rankings: it was reached faster than " + std::to_string(levels_per_minute) +
            " levels a minute. The rating stays " +
            (card.rating ? "at " + std::to_string(*card.rating) : std::string("unset")) +
            " until an upload at a plausible pace reaches it.</p>";
  }
  // One form serves both directions: its action and its button are the opposite of the present
  // state, so a hidden player's form posts to /player/show.
  const bool hidden = card.hidden_at.has_value();
  html += std::string("<form method=\"post\" action=\"/player/") + (hidden ? "show" : "hide") + "\">" + HiddenCsrf(op) +
          "<input type=\"hidden\" name=\"id\" value=\"" + id + "\"><button type=\"submit\">" +
          (hidden ? "Show in the rankings again" : "Hide from the rankings") + "</button></form>";
  return html;
}

std::string SessionsSection(const PlayerCard& card) {
  std::string html = "<h2>Recent sessions</h2>";
  if (card.sessions.empty()) return html + "<p class=\"empty\">No sessions.</p>";
  html += StackTable(false, {"Started", "Minutes", "Language", "Levels passed", "Coins", "Version"});
  for (const auto& s : card.sessions) {
    // A record that does not parse becomes a discarded value. Both readers below test is_object
    // before they look inside, so a broken record gives a row of zeros and the rest of the page
    // still renders.
    const nlohmann::json r = nlohmann::json::parse(s.record_json, nullptr, false);
    // A field that is missing, or holds text or a fraction, counts as 0.
    auto number = [&](const char* name) {
      return r.is_object() && r.contains(name) && r[name].is_number_integer() ? r[name].get<int64_t>() : 0;
    };
    const size_t levels = r.is_object() && r.contains("completedLevels") && r["completedLevels"].is_array()
                              ? r["completedLevels"].size()
                              : 0;
    // The division drops the rest: a duration of 119 shows 1 minute, one of 59 shows 0.
    html += "<tr>" + Cell("Started", HtmlEscape(UtcTime(s.start_date))) +
            Cell("Minutes", std::to_string(number("sessionDuration") / 60)) + Cell("Language", HtmlEscape(s.language)) +
            Cell("Levels passed", std::to_string(levels)) + Cell("Coins", std::to_string(number("balance"))) +
            Cell("Version", std::to_string(number("clientVersion"))) + "</tr>";
  }
  return html + std::string(kTableEnd);
}

std::string ChestSection(const PlayerCard& card) {
  std::string html = "<h2>Chest claims</h2>";
  if (card.chest_claims.empty()) return html + "<p class=\"empty\">No chest claims.</p>";
  // The rows keep the order in which the card lists the claims; nothing is sorted here.
  html += StackTable(true, {"Day", "Chest day", "Prize"});
  for (const auto& c : card.chest_claims) {
    html += "<tr>" + Cell("Day", DayText(c.utc_day)) + Cell("Chest day", std::to_string(c.day_number)) +
            Cell("Prize", std::to_string(c.benefit_amount) + " " + HtmlEscape(c.benefit_type)) + "</tr>";
  }
  return html + std::string(kTableEnd);
}

std::string AchievementsSection(const PlayerCard& card, const GameConfig& config) {
  std::string html = "<h2>Achievements</h2>";
  if (card.achievements.empty()) return html + "<p class=\"empty\">No achievement counted yet.</p>";
  html += StackTable(true, {"Achievement", "Value", "Stages claimed", "Next target"});
  for (const auto& a : card.achievements) {
    // The dash stays when all three stages are claimed, or when the configuration has no
    // achievement with this id.
    std::string next = "-";
    for (const auto& c : config.achievements) {
      // The number of stages claimed is also the index of the next one: 0 takes targets[0], 2
      // takes targets[2], and 3 has none left. The range test must come before the cast, which
      // would turn a negative stage into a huge index.
      if (c.id == a.id && a.claimed_stage >= 0 && a.claimed_stage < 3) {
        next = std::to_string(c.targets[static_cast<size_t>(a.claimed_stage)]);
      }
    }
    html += "<tr>" + Cell("Achievement", HtmlEscape(AchievementName(a.id)) + " (" + std::to_string(a.id) + ")") +
            Cell("Value", std::to_string(a.value)) + Cell("Stages claimed", std::to_string(a.claimed_stage) + " of 3") +
            Cell("Next target", next) + "</tr>";
  }
  return html + std::string(kTableEnd);
}

// The console's changes to the player, each side with the progress record
// it holds offered for a restore.
std::string HistorySection(const Operator& op, const PlayerCard& card) {
  std::string html = "<h2>Changes through the console</h2>";
  if (card.audit.empty()) return html + "<p class=\"empty\">None yet.</p>";
  html += "<p>Each change keeps the player's state before and after it; a progress record there can be put back.</p>" +
          StackTable(false, {"When", "Who", "What", "Before", "After"});
  for (const auto& a : card.audit) {
    const auto before = ProgressInPlayerState(a.entry.before);
    const auto after = ProgressInPlayerState(a.entry.after);
    // The records are compared in their JSON form. When both sides hold the same progress, one
    // button on the before side is enough. If either side has no record, `same` is false, and the
    // side that has one still gets its button.
    const bool same = before && after && ProgressJson(*before) == ProgressJson(*after);
    std::string before_cell = StateSummary(a.entry.before);
    if (before) before_cell += RestoreButton(op, card.player.id, a.id, "before");
    std::string after_cell = StateSummary(a.entry.after);
    if (after && !same) after_cell += RestoreButton(op, card.player.id, a.id, "after");
    // Each side in one block, so that a narrow window keeps its button under its text.
    html += "<tr>" + Cell("When", HtmlEscape(UtcTime(a.entry.at))) + Cell("Who", HtmlEscape(a.entry.who)) +
            Cell("What", HtmlEscape(a.entry.what)) + Cell("Before", "<div>" + before_cell + "</div>") +
            Cell("After", "<div>" + after_cell + "</div>") + "</tr>";
  }
  return html + std::string(kTableEnd);
}

// The texts an action's redirect names.
std::string_view DoneText(const std::string* done) {
  // A null pointer means the address has no `done` parameter. That and an unknown key both give an
  // empty text, for which PlayerPage shows no notice. Since the key merely selects a sentence,
  // nothing typed into the address is shown on the page.
  if (!done) return "";
  if (*done == "renamed") return "Renamed. The rankings show the new name at once.";
  if (*done == "hidden") return "Hidden from the rankings. The player's uploads are still stored.";
  if (*done == "shown") return "Shown in the rankings again, where the rating they had puts them.";
  if (*done == "restored") {
    return "Progress restored on the server. A device that has already synced keeps its own record, and its next "
           "upload replaces this one; a device that syncs first (a new install signed in as this player) takes it "
           "over unless it is further on.";
  }
  if (*done == "unchanged") return "Nothing to change: the player was already so.";
  return "";
}

}  // namespace

std::string PlayersPage(const Operator& op, std::string_view query, bool searched,
                        const std::vector<PlayerMatch>& matches) {
  // What was typed is put back into the field, escaped because it stands inside an attribute.
  std::string body =
      "<form class=\"search\" method=\"get\" action=\"/players\"><label for=\"q\">Player id or name</label>"
      "<input id=\"q\" name=\"q\" type=\"search\" maxlength=\"256\" value=\"" +
      HtmlEscape(query) + "\"><button type=\"submit\">Find</button></form>";
  // `searched` tells a page just opened from a search that found nothing; without it the first
  // visit would say that no player matches.
  if (!searched) return Layout("Players", &op, body);
  if (matches.empty()) return Layout("Players", &op, body + "<p class=\"empty\">No player matches.</p>");
  // The handler asks for at most kMaxPlayerMatches rows, so a full list may have been cut short.
  // Exactly that many matches bring up the notice too.
  if (static_cast<int64_t>(matches.size()) >= kMaxPlayerMatches) {
    body += "<p class=\"notice\" role=\"status\">The first " + std::to_string(kMaxPlayerMatches) +
            " matches. Type more of the name to narrow them.</p>";
  }
  body += StackTable(true, {"Id", "Name", "Rankings"});
  for (const auto& m : matches) {
    const std::string standing = m.hidden   ? "hidden"
                                 : m.rating ? "rating " + std::to_string(*m.rating)
                                            : std::string("not rated");
    body += "<tr>" + Cell("Id", std::to_string(m.id)) +
            Cell("Name", "<a href=\"" + PlayerLink(m.id) + "\">" + HtmlEscape(NameText(m.name)) + "</a>") +
            Cell("Rankings", standing) + "</tr>";
  }
  return Layout("Players", &op, body + std::string(kTableEnd));
}

std::string PlayerPage(const Operator& op, const PlayerCard& card, const GameConfig& config, int levels_per_minute,
                       std::string_view message) {
  const std::string id = std::to_string(card.player.id);
  std::string body;
  if (!message.empty()) body += "<p class=\"notice\" role=\"status\">" + HtmlEscape(message) + "</p>";
  body += "<p><a href=\"/players\">Find another player</a></p><p>Player " + id + ", made " +
          HtmlEscape(UtcTime(card.created_at)) + "; account <code>" + HtmlEscape(card.player.uid) + "</code>.</p>";
  // The field gets the stored name itself, not the "(no name)" text, so that pressing Rename
  // cannot store that text as a name. Its maxlength repeats the 256 that the handler passes to
  // Field.
  body += "<form class=\"rename\" method=\"post\" action=\"/player/rename\">" + HiddenCsrf(op) +
          "<input type=\"hidden\" name=\"id\" value=\"" + id +
          "\"><label for=\"name\">Name</label><input id=\"name\" name=\"name\" required maxlength=\"256\" value=\"" +
          HtmlEscape(card.player.name) + "\"><button type=\"submit\">Rename</button></form>";
  // The sections that hold forms also take `op`, whose CSRF token HiddenCsrf puts into them.
  body += ProgressSection(card) + RankingSection(op, card, levels_per_minute) + SessionsSection(card) +
          ChestSection(card) + AchievementsSection(card, config) + HistorySection(op, card);
  return Layout("Player " + NameText(card.player.name), &op, body);
}

void AddPlayerPages(ConsoleRoutes& routes, Storage& db, const Options& opts, const LiveGameConfig& config,
                    Clock& clock) {
  routes[{"GET", "/players"}] = [&db](const Request& req, Response& res, const Operator& op) {
    const auto query = OptionalField(req, "q", 256);
    std::vector<PlayerMatch> matches;
    if (query) {
      // Digits may be an id or part of a name: both are looked for.
      matches = db.FindPlayers(ParseNumber<int64_t>(*query), *query, kMaxPlayerMatches);
    }
    SendPage(res, PlayersPage(op, query.value_or(""), query.has_value(), matches));
  };
  // The configuration is fetched anew on each request, so the next targets shown follow the prize
  // tables in force at that moment.
  routes[{"GET", "/player"}] = [&db, &opts, &config](const Request& req, Response& res, const Operator& op) {
    const auto card = db.FindPlayerCard(IntField(req, "id", 1, INT64_MAX));
    if (!card) throw ApiError{404, "There is no such player."};
    SendPage(res, PlayerPage(op, *card, *config.current(), opts.levels_per_minute, DoneText(req.Param("done"))));
  };

  // Makes the change and goes back to the player's page, which says what
  // was done.
  auto act = [&db, &opts, &clock](Response& res, int64_t player, const PlayerChange& change, const Operator& op,
                                  const std::string& what, const char* done) {
    // The last two members, the states before and after the change, are left empty because this
    // code does not know them.
    const auto outcome = db.ChangePlayer(player, change, clock.Now(), opts.levels_per_minute,
                                         AuditEntry{clock.NowSeconds(), op.name, what, "", ""});
    if (outcome == PlayerChangeOutcome::kNoPlayer) throw ApiError{404, "There is no such player."};
    // Any outcome but kNoPlayer and kChanged is told as "unchanged", which happens for instance
    // when a button is pressed on an outdated page. The redirect also means that reloading the
    // page repeats a GET and not the change.
    Redirect(res, PlayerLink(player) + "&done=" + (outcome == PlayerChangeOutcome::kChanged ? done : "unchanged"));
  };
  // `act` is copied into the handlers, since it is a local that is gone when this function
  // returns; its own captures refer to the caller's objects.
  routes[{"POST", "/player/rename"}] = [act](const Request& req, Response& res, const Operator& op) {
    const int64_t player = IntField(req, "id", 1, INT64_MAX);
    // The name is checked before `act` runs, so a refused one neither changes the player nor
    // writes an audit entry.
    PlayerChange change{PlayerChange::Kind::kRename, Field(req, "name", 256), {}};
    // The rules of the game's own name request.
    if (const NameProblem problem = CheckDisplayName(change.name); problem != NameProblem::kNone) {
      throw ApiError{400, NameProblemText(problem) + std::string(".")};
    }
    act(res, player, change, op, "rename player " + std::to_string(player), "renamed");
  };
  routes[{"POST", "/player/hide"}] = [act](const Request& req, Response& res, const Operator& op) {
    const int64_t player = IntField(req, "id", 1, INT64_MAX);
    act(res, player, PlayerChange{PlayerChange::Kind::kHide, "", {}}, op,
        "hide player " + std::to_string(player) + " from the rankings", "hidden");
  };
  routes[{"POST", "/player/show"}] = [act](const Request& req, Response& res, const Operator& op) {
    const int64_t player = IntField(req, "id", 1, INT64_MAX);
    act(res, player, PlayerChange{PlayerChange::Kind::kShow, "", {}}, op,
        "show player " + std::to_string(player) + " in the rankings", "shown");
  };
  routes[{"POST", "/player/restore"}] = [act, &db](const Request& req, Response& res, const Operator& op) {
    const int64_t player = IntField(req, "id", 1, INT64_MAX);
    const int64_t entry_id = IntField(req, "entry", 1, INT64_MAX);
    const std::string side = Field(req, "side", 16);
    // This test has to come first: the choice of record below takes anything but "before" to mean
    // "after".
    if (side != "before" && side != "after") throw ApiError{400, "Choose the record before or after the change."};
    const auto entry = db.FindPlayerAuditEntry(entry_id);
    // The player and the entry come from separate form fields. Without the comparison, one
    // player's progress could be written onto another.
    if (!entry || entry->player != player) throw ApiError{404, "That audit entry is not about this player."};
    const auto record = ProgressInPlayerState(side == "before" ? entry->entry.before : entry->entry.after);
    if (!record) throw ApiError{400, "That audit entry holds no progress record " + side + " its change."};
    // The log names the source of the record, as in "restore progress of player 42 from audit
    // entry 7 (before)".
    act(res, player, PlayerChange{PlayerChange::Kind::kRestore, "", *record}, op,
        "restore progress of player " + std::to_string(player) + " from audit entry " + std::to_string(entry_id) +
            " (" + side + ")",
        "restored");
  };
}

}  // namespace server
