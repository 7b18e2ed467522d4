/*
 * Turns the command line into an Options value and holds the help text. ParseOptions starts from
 * the defaults in Options and goes through the arguments once; small lambdas made anew for each
 * argument fetch its value, check it and word the error. Checks that concern several options, or
 * the environment, wait until the loop is done, because options may come in any order. A failure
 * fills the caller's error text and returns nullopt, so a half-read set of options does not get
 * out that way.
 */
#include "server/options.h"

#include <charconv>
#include <cstdlib>

#include "server/parse_number.h"

namespace server {

namespace {
// `text` as a number from lo to hi.
template <class T>
std::optional<T> NumberWithin(std::string_view text, T lo, T hi) {
  const auto n = ParseNumber<T>(text);
  // Both bounds are included, and text that ParseNumber refuses ends the same way as a number out
  // of range.
  if (!n || *n < lo || *n > hi) return std::nullopt;
  return n;
}

// A bound as an error message shows it: 2592000, 0.01.
template <class T>
std::string Shown(T value) {
  // Room enough for the shortest exact form of an int or a double, which is what to_chars writes
  // when given no precision. It adds no terminating zero, so the string is built from the two
  // pointers.
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}
}  // namespace

std::string usage() {
  // The defaults are written out by hand here and set again by the initialisers in Options; a
  // changed default has to be edited in both places.
  return R"(Usage: pictora-server [options]

The reference backend of Pictora Quest.

Options:
  --listen ADDR:PORT     address to listen on (default 127.0.0.1:8765; port 0 picks a free port)
  --data-dir DIR         folder of the database and of a generated secret (default pictora-server-data)
  --database URL         PostgreSQL database ("postgresql://user@host:port/name") in place of the
                         SQLite file in DIR; any number of servers may share one. Else the
                         environment variable PICTORA_DATABASE_URL. Keep a password out of the
                         command line: in that variable, PGPASSWORD or ~/.pgpass
  --content-dir DIR      the content build to serve (word table, daily words, pictures)
  --web-dir DIR          the browser build of the game (scripts/web.sh) to serve at /play/
  --client-id ID         the "clientId" the token exchange accepts (default pictora-desktop)
  --secret-file FILE     file holding the token signing secret; else the environment
                         variable PICTORA_SERVER_SECRET; else a secret generated on first
                         start into DIR/secret with owner-only permissions
  --public-url URL       the address put into picture URLs (default http://ADDR:PORT)
  --config FILE          JSON game configuration (chest rewards, achievements) over the defaults
  --test-clock           enable POST /test/clock (form field "offset", seconds added to the clock)
  --token-lifetime S     lifetime of an access token in seconds (default 900)
  --threads N            event loops, each with its own listening socket (default: one per core)
  --workers N            threads that answer the writes (default 64)
  --read-workers N       threads that answer the reads of PostgreSQL (default: two per event loop)
  --request-timeout S    seconds a client has to send a whole request, the wait for it on a
                         kept-alive connection included, and to take the answer (default 10)
  --tls-cert FILE        PEM certificate chain; with --tls-key the port speaks HTTPS only
  --tls-key FILE         PEM private key of the certificate
  --console-listen ADDR:PORT  serve the maker's console there (a bare PORT: 127.0.0.1:PORT); off
                         unless given; TLS with --tls-cert and --tls-key like the game's port
  --rate-console-sign-in N  console sign-in attempts per operator name and minute, three times
                         that per client address (default 10)
  --sync MODE            SQLite synchronous mode: normal (default, WAL: no acknowledged write is
                         lost when the process dies) or full (also survives power loss)
  --no-access-log        do not write the access log lines to stderr
  --rate-identities N    new anonymous identities per client address and minute (default 60)
  --rate-token-requests N  identity refresh and token requests per client address and minute
                         (default 600)
  --rate-credential N    uses of one refresh credential, ID token user or player at those
                         endpoints per minute (default 30)
  --rate-refused-tokens N  refused bearer tokens per client address and minute; past it the
                         address is answered 429 until it earns one back (default 600)
                         (0 turns any of these limits off)
  --refresh-lifetime-days N  days a refresh credential stays valid unused (default 90)
  --levels-per-minute N  a rating that rises faster (since the rating was last raised) is held
                         out of the rankings until it is plausible (default 30; 0: no check)
  --trusted-proxy ADDR   a reverse proxy whose X-Forwarded-For names the client (repeatable)
  --help                 show this text

Commands:
  pictora-server console-user add NAME [--data-dir DIR | --database URL]
                         adds a console operator; the password is read from the terminal
                         (not shown) or from the first line of stdin, never from an argument
)";
}

std::optional<Options> ParseOptions(int argc, const char* const argv[], bool& help, std::string& error) {
  Options o;
  help = false;
  // For an option that holds one value, the last occurrence wins, since each one overwrites the
  // field.
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    bool has_value = false;
    if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      has_value = true;
    }
    // Gives the text after '=' when there was one, even if empty. Otherwise it takes the next
    // argument, whatever it looks like: --data-dir --help names a folder called --help. Since i is
    // captured by reference, ++i also makes the loop skip the argument just used.
    auto need = [&](std::string& out) {
      if (has_value) {
        out = value;
        return true;
      }
      if (i + 1 >= argc) {
        error = arg + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    // The option's value as a number (of `what`) from lo to hi.
    auto number = [&]<class T>(T lo, T hi, T& out, const char* what = "a number") {
      std::string v;
      if (!need(v)) return false;
      // T comes from the bounds and the field together, so a whole-number option refuses 1.5
      // because from_chars stops at the dot.
      const auto n = NumberWithin(v, lo, hi);
      if (!n) {
        error = arg + " wants " + what + " from " + Shown(lo) + " to " + Shown(hi);
        return false;
      }
      out = *n;
      return true;
    };
    auto flag = [&]() {
      // A switch is turned on by its presence alone; --test-clock=false is an error and not a way
      // to turn it off.
      if (has_value) {
        error = arg + " takes no value";
        return false;
      }
      return true;
    };
    // ADDR:PORT (a bracketed IPv6 address too), or a bare PORT where allowed.
    auto address = [&](const std::string& v, bool bare_port, std::string& host, int& port) {
      // The last colon divides address and port, because an IPv6 address has colons of its own:
      // [::1]:8765 becomes host ::1 and port 8765 once the brackets are off. A text starting with
      // its only colon, such as :8765, has no address and is refused.
      const auto colon = v.rfind(':');
      if ((colon == std::string::npos && !bare_port) || colon == 0) {
        error = arg + " wants ADDR:PORT";
        return false;
      }
      std::string h = colon == std::string::npos ? host : v.substr(0, colon);
      if (h.size() > 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
      const std::string p = colon == std::string::npos ? v : v.substr(colon + 1);
      const auto n = NumberWithin(p, 0, 65535);
      if (!n) {
        error = arg + ": bad port " + p;
        return false;
      }
      // Written only after the port has passed, so host and port change together or not at all.
      host = h;
      port = *n;
      return true;
    };
    if (arg == "--help" || arg == "-h") {
      // Returns at once, without looking at later arguments or running the checks after the loop.
      // The result is a filled optional, so the caller has to look at help before using the
      // options. A bad argument ahead of --help is still reported as an error.
      help = true;
      return o;
    } else if (arg == "--listen") {
      std::string v;
      if (!need(v) || !address(v, false, o.listen_host, o.listen_port)) return std::nullopt;
    } else if (arg == "--console-listen") {
      std::string v;
      if (!need(v) || !address(v, true, o.console_host, o.console_port)) return std::nullopt;
    } else if (arg == "--data-dir") {
      if (!need(o.data_dir)) return std::nullopt;
    } else if (arg == "--database") {
      if (!need(o.database)) return std::nullopt;
      // This also refuses an empty --database=, so an empty field after the loop means the option
      // was not given.
      if (!o.database.starts_with("postgresql://") && !o.database.starts_with("postgres://")) {
        error = "--database wants a postgresql:// URL";
        return std::nullopt;
      }
    } else if (arg == "--content-dir") {
      if (!need(o.content_dir)) return std::nullopt;
    } else if (arg == "--web-dir") {
      if (!need(o.web_dir)) return std::nullopt;
    } else if (arg == "--client-id") {
      if (!need(o.client_id)) return std::nullopt;
    } else if (arg == "--secret-file") {
      if (!need(o.secret_file)) return std::nullopt;
    } else if (arg == "--public-url") {
      if (!need(o.public_url)) return std::nullopt;
      while (!o.public_url.empty() && o.public_url.back() == '/') o.public_url.pop_back();
    } else if (arg == "--config") {
      if (!need(o.config_file)) return std::nullopt;
    } else if (arg == "--test-clock") {
      if (!flag()) return std::nullopt;
      o.test_clock = true;
    } else if (arg == "--no-access-log") {
      if (!flag()) return std::nullopt;
      o.access_log = false;
    } else if (arg == "--token-lifetime") {
      // The upper bound is 30 days, 2592000 seconds.
      if (!number(1, 86400 * 30, o.access_token_lifetime, "seconds")) return std::nullopt;
    } else if (arg == "--threads" || arg == "--workers" || arg == "--read-workers") {
      // The conditional picks the field itself, not a copy, so number writes straight into it. The
      // lower bound is 1, so the 0 that stands for an automatic count in threads and read_workers
      // comes from leaving the option out.
      if (!number(1, 4096, arg == "--threads" ? o.threads : arg == "--workers" ? o.workers : o.read_workers)) {
        return std::nullopt;
      }
    } else if (arg == "--request-timeout") {
      // The bounds must be written as doubles: number deduces a single type from both bounds and
      // the field, and 3600 in place of 3600.0 would not compile.
      if (!number(0.01, 3600.0, o.request_timeout, "seconds")) return std::nullopt;
    } else if (arg == "--tls-cert") {
      if (!need(o.tls_cert_file)) return std::nullopt;
    } else if (arg == "--tls-key") {
      if (!need(o.tls_key_file)) return std::nullopt;
    } else if (arg == "--sync") {
      std::string v;
      if (!need(v)) return std::nullopt;
      if (v != "normal" && v != "full") {
        error = "--sync wants normal or full";
        return std::nullopt;
      }
      o.sync_full = v == "full";
    } else if (arg == "--rate-identities") {
      if (!number(0, 1000000, o.rate_identities)) return std::nullopt;
    } else if (arg == "--rate-token-requests") {
      if (!number(0, 1000000, o.rate_token_requests)) return std::nullopt;
    } else if (arg == "--rate-credential") {
      if (!number(0, 1000000, o.rate_credential)) return std::nullopt;
    } else if (arg == "--rate-refused-tokens") {
      if (!number(0, 1000000, o.rate_refused_tokens)) return std::nullopt;
    } else if (arg == "--rate-console-sign-in") {
      // The range starts at 1, unlike the other rate options, so this limit cannot be switched off
      // with 0.
      if (!number(1, 100000, o.rate_console_sign_in)) return std::nullopt;
    } else if (arg == "--refresh-lifetime-days") {
      if (!number(1, 36500, o.refresh_lifetime_days)) return std::nullopt;
    } else if (arg == "--levels-per-minute") {
      if (!number(0, 1000000, o.levels_per_minute)) return std::nullopt;
    } else if (arg == "--trusted-proxy") {
      // An empty entry is added first and need fills it in, which lets the option be repeated.
      // When the value is missing the whole Options is discarded, the empty entry with it.
      if (!need(o.trusted_proxies.emplace_back())) return std::nullopt;
    } else {
      error = "unknown option " + arg;
      return std::nullopt;
    }
  }
  // The database's address may carry a password: the environment keeps it
  // out of the process list.
  if (const char* env = std::getenv("PICTORA_DATABASE_URL"); o.database.empty() && env && *env) {
    // Reached when the command line named no database and the variable is not empty, so --database
    // takes precedence. The scheme is checked again because this value did not pass through the
    // loop.
    o.database = env;
    if (!o.database.starts_with("postgresql://") && !o.database.starts_with("postgres://")) {
      error = "PICTORA_DATABASE_URL wants a postgresql:// URL";
      return std::nullopt;
    }
  }
  // True when exactly one of the two is set; both or neither is fine.
  if (o.tls_cert_file.empty() != o.tls_key_file.empty()) {
    error = "--tls-cert and --tls-key go together";
    return std::nullopt;
  }
  // The default is not empty, so this catches an explicit --client-id= with nothing behind it.
  if (o.client_id.empty()) {
    error = "--client-id must not be empty";
    return std::nullopt;
  }
  return o;
}

}  // namespace server
