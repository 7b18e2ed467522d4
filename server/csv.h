#pragma once
// A small comma-separated reader and writer (double quotes, doubled quotes,
// CRLF or LF line ends). Blank lines are skipped.
#include <string>
#include <string_view>
#include <vector>

namespace server {

using CsvRow = std::vector<std::string>;
std::vector<CsvRow> ParseCsv(std::string_view text);
std::string CsvField(std::string_view value);  // quotes when needed
std::string CsvLine(const CsvRow& row);        // fields joined by commas, ends in "\n"

}  // namespace server
