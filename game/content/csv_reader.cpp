#include "game/content/csv_reader.h"

#include <algorithm>

namespace game {

namespace {

bool IsBreak(char c) { return c == ',' || c == '\r' || c == '\n'; }

// Length of a quoted field starting at `p` (which holds the opening quote),
// or 0 when no quoted field starts there. The content is the longest run
// of non-quote characters and doubled quotes that a closing quote follows.
size_t QuotedLength(std::string_view s, size_t p) {
  size_t q = p + 1;
  std::vector<size_t> ends;  // positions after each content token
  while (q < s.size()) {
    if (s[q] != '"') {
      ++q;
      ends.push_back(q);
      continue;
    }
    if (q + 1 < s.size() && s[q + 1] == '"') {
      q += 2;
      ends.push_back(q);
      continue;
    }
    break;
  }
  for (size_t k = ends.size(); k-- > 0;)
    if (ends[k] < s.size() && s[ends[k]] == '"') return ends[k] + 1 - p;
  return 0;
}

// Each doubled quote becomes one, in one pass (a downloaded table may hold
// megabytes of quotes, so no erase per pair).
void Unescape(std::string& field) {
  size_t out = 0;
  for (size_t in = 0; in < field.size(); ++in) {
    field[out++] = field[in];
    if (field[in] == '"' && in + 1 < field.size() && field[in + 1] == '"') ++in;
  }
  field.resize(out);
}

}  // namespace

std::vector<std::string> CSVReader::SplitCsvLine(std::string_view s) {
  std::vector<std::string> fields;
  size_t p = 0;
  while (p < s.size()) {
    const char c = s[p];
    if (IsBreak(c)) {
      // An empty field; a comma is taken with it, a CR or LF is stepped over.
      fields.emplace_back();
      ++p;
      continue;
    }
    if (c == '"') {
      if (size_t len = QuotedLength(s, p)) {
        fields.emplace_back(s.substr(p + 1, len - 2));
        p += len;
        if (p < s.size() && s[p] == ',') ++p;
        continue;
      }
    }
    size_t end = p;
    while (end < s.size() && !IsBreak(s[end])) ++end;
    fields.emplace_back(s.substr(p, end - p));
    p = end;
    if (p < s.size() && s[p] == ',') ++p;
  }
  for (auto& f : fields) Unescape(f);
  return fields;
}

CsvGrid CSVReader::SplitCsvGrid(std::string_view text) {
  std::vector<std::vector<std::string>> lines;
  size_t start = 0;
  while (true) {
    const size_t nl = text.find('\n', start);
    const std::string_view line =
        text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    lines.push_back(SplitCsvLine(line));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  size_t width = 0;
  for (auto& l : lines) width = std::max(width, l.size());
  CsvGrid grid;
  grid.cells.assign(width, std::vector<std::optional<std::string>>(lines.size() + 1));
  for (size_t r = 0; r < lines.size(); ++r)
    for (size_t c = 0; c < lines[r].size(); ++c) grid.cells[c][r] = std::move(lines[r][c]);
  return grid;
}

}  // namespace game
