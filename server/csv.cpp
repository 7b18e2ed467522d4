/*
 * Reads CSV text in one pass over its characters, with a flag for being inside quotes, and writes
 * rows that quote only where needed.
 */
#include "server/csv.h"

namespace server {

std::vector<CsvRow> ParseCsv(std::string_view text) {
  std::vector<CsvRow> rows;
  CsvRow row;
  std::string field;
  bool in_quotes = false;
  bool field_started = false;
  auto end_field = [&] {
    row.push_back(std::move(field));
    field.clear();
    field_started = false;
  };
  auto end_row = [&] {
    // Decides whether a last field is pending. After "a," the row already holds "a", so the empty
    // field behind the comma is still added; an empty line adds none.
    if (field_started || !row.empty() || !field.empty()) end_field();
    // Rows of nothing but empty or blank fields, such as ",,", are dropped too.
    bool blank = true;
    for (const auto& f : row) blank = blank && f.find_first_not_of(" \t") == std::string::npos;
    if (!blank) rows.push_back(std::move(row));
    row.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_quotes) {
      if (c == '"') {
        // A doubled quote stands for one; the second is skipped so that it does not close the
        // field.
        if (i + 1 < text.size() && text[i + 1] == '"') {
          field += '"';
          ++i;
        } else {
          in_quotes = false;
        }
      } else {
        field += c;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_quotes = true;
        field_started = true;
        break;
      case ',':
        field_started = true;
        end_field();
        field_started = true;
        break;
      case '\r':
        // Dropped only outside quotes; a quoted field keeps its line ends.
        break;
      case '\n':
        end_row();
        break;
      default:
        field += c;
        field_started = true;
    }
  }
  // The last line may lack a line end.
  end_row();
  return rows;
}

std::string CsvField(std::string_view value) {
  if (value.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(value);
  std::string out = "\"";
  for (char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string CsvLine(const CsvRow& row) {
  std::string out;
  for (size_t i = 0; i < row.size(); ++i) {
    if (i) out += ',';
    out += CsvField(row[i]);
  }
  out += '\n';
  return out;
}

}  // namespace server
