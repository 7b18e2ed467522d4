// Writes preferences in a loop and reports each completed iteration as a line
// "<i>\n" on stdout, only after every write of it returned. Usage:
//   pictora_prefs_writer <file> <round>
#include <unistd.h>
#include <string>

#include "platform/preferences.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  platform::PreferenceStore store;
  if (!store.Open(argv[1])) return 3;
  std::string round = argv[2];
  for (int i = 0; i < 1000000; ++i) {
    std::string suffix = round + "_" + std::to_string(i);
    bool ok = store.SetInt("int_" + suffix, i) && store.SetString("text_" + suffix, "value " + suffix) &&
              store.SetFloat("float_" + suffix, static_cast<float>(i) * 0.5f) && store.SetInt("counter_" + round, i);
    // Two texts that must always be found together.
    const std::string pair = std::to_string(i);
    ok = ok && store.SetStrings({{"pair_a_" + round, pair}, {"pair_b_" + round, pair}});
    if (i % 7 == 3) ok = ok && store.DeleteKey("int_" + round + "_" + std::to_string(i - 1));
    if (!ok) return 4;
    std::string ack = std::to_string(i) + "\n";
    if (::write(1, ack.data(), ack.size()) != static_cast<ssize_t>(ack.size())) return 5;
  }
  return 0;
}
