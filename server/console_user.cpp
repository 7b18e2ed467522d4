/*
 * Adds one console operator from the command line, storing a hash of the password together with an
 * audit entry. The steps run from cheap to costly: bad arguments end with status 2 before a
 * password is asked for, and the storage is opened once the password has been accepted. Later
 * failures give status 1.
 */
#include "server/console_user.h"

#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "server/options.h"
#include "server/password.h"
#include "server/service.h"

namespace server {

namespace {

// Both limits count bytes, so a letter outside ASCII counts as more than one.
constexpr size_t kMinPasswordBytes = 12;
constexpr size_t kMaxPasswordBytes = 1024;  // as the sign-in form takes

bool ValidName(const std::string& name) {
  if (name.empty() || name.size() > 64) return false;
  for (const char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '_' || c == '-' || c == '@';
    if (!ok) return false;
  }
  return true;
}

// One line from the terminal with its echo off; the prompt goes to stderr.
bool ReadHidden(const char* prompt, std::string& line) {
  std::cerr << prompt << std::flush;
  termios old{};
  tcgetattr(STDIN_FILENO, &old);
  termios quiet = old;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  // TCSAFLUSH throws away input not yet read, so keys pressed before the prompt do not end up in
  // the password.
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  const bool ok = static_cast<bool>(std::getline(std::cin, line));
  // Restored whether or not a line was read; otherwise the shell would be left without echo.
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
  // The user's Enter was not echoed either, so the line is ended here.
  std::cerr << "\n";
  return ok;
}

// The password: typed twice at a terminal, else the first line of stdin.
bool ReadPassword(const std::string& name, std::string& password) {
  if (!isatty(STDIN_FILENO)) {
    if (!std::getline(std::cin, password)) {
      std::cerr << "pictora-server: no password on stdin\n";
      return false;
    }
    // getline removes just the newline; a file with CRLF endings would otherwise add a carriage
    // return to the password.
    if (!password.empty() && password.back() == '\r') password.pop_back();
    return true;
  }
  std::string again;
  // If the first prompt meets the end of input, the second is not shown.
  if (!ReadHidden(("Password for " + name + ": ").c_str(), password) || !ReadHidden("The same again: ", again)) {
    return false;
  }
  if (password != again) {
    std::cerr << "pictora-server: the two passwords differ\n";
    return false;
  }
  return true;
}

}  // namespace

int RunConsoleUserCommand(int argc, const char* const argv[]) {
  if (argc < 4 || std::string(argv[2]) != "add") {
    std::cerr << "Usage: pictora-server console-user add NAME [--data-dir DIR | --database URL]\n"
                 "The password is read from the terminal or from stdin.\n";
    return 2;
  }
  const std::string name = argv[3];
  if (!ValidName(name)) {
    std::cerr << "pictora-server: an operator's name is 1 to 64 letters, digits or . _ - @\n";
    return 2;
  }
  // The storage options, parsed as the server parses them; argv[0] stays.
  std::vector<const char*> rest = {argv[0]};
  for (int i = 4; i < argc; ++i) rest.push_back(argv[i]);
  bool help = false;
  std::string error;
  const auto opts = ParseOptions(static_cast<int>(rest.size()), rest.data(), help, error);
  if (!opts || help) {
    std::cerr << "pictora-server: " << (help ? "console-user takes the storage options" : error) << "\n";
    return 2;
  }
  std::string password;
  if (!ReadPassword(name, password)) return 1;
  // This also refuses an empty line.
  if (password.size() < kMinPasswordBytes || password.size() > kMaxPasswordBytes) {
    std::cerr << "pictora-server: a password has " << kMinPasswordBytes << " to " << kMaxPasswordBytes
              << " characters\n";
    return 1;
  }
  try {
    const auto storage = MakeStorage(*opts);
    const int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // False means that the name is taken; other failures arrive as exceptions and are printed
    // below.
    if (!storage->AddConsoleUser(name, HashPassword(password),
                                 AuditEntry{now, "command line", "add console operator", "", name})) {
      std::cerr << "pictora-server: a console operator named " << name << " exists already\n";
      return 1;
    }
  } catch (const std::exception& e) {
    std::cerr << "pictora-server: " << e.what() << "\n";
    return 1;
  }
  std::cout << "console operator " << name << " added\n";
  return 0;
}

}  // namespace server
