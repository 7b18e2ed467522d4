/*
 * Lists the links that nothing has installed yet, as "group.name" strings such as "daily.Answer"
 * for a link visited as Answer in the daily group. Groups are walked in a fixed order, and an
 * empty list means no visited link is missing.
 */
#include "game/core/seams.h"

namespace game::seams {

namespace {
template <class Links>
void CollectMissing(const char* group, Links& links, std::vector<std::string>& missing) {
  links.ForEach([&](const char* name, const auto& link) {
    if (!link) missing.push_back(std::string(group) + "." + name);
  });
}
}  // namespace

std::vector<std::string> MissingLinks() {
  std::vector<std::string> missing;
  CollectMissing("backend", backend, missing);
  CollectMissing("content", content, missing);
  CollectMissing("localization", localization, missing);
  CollectMissing("gameplay", gameplay, missing);
  CollectMissing("achievements", achievements, missing);
  CollectMissing("daily", daily, missing);
  CollectMissing("analytics", analytics, missing);
  CollectMissing("progress", progress, missing);
  return missing;
}

}  // namespace game::seams
