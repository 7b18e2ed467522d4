#pragma once
// The one comma-separated parser of the game: the word tables, the daily
// word list and the interface text tables all go through SplitCsvGrid.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace game {

// Cells indexed by [column][row]. A cell that no field filled holds
// nothing (nullopt), which is distinct from an empty text.
struct CsvGrid {
  std::vector<std::vector<std::optional<std::string>>> cells;

  int Columns() const { return static_cast<int>(cells.size()); }
  int Rows() const { return cells.empty() ? 0 : static_cast<int>(cells.front().size()); }
  // The cell's text, or null when it holds nothing or lies outside.
  const std::string* Cell(int column, int row) const {
    if (column < 0 || row < 0 || column >= Columns() || row >= Rows()) return nullptr;
    const auto& cell = cells[static_cast<size_t>(column)][static_cast<size_t>(row)];
    return cell ? &*cell : nullptr;
  }
  // True when the cell holds nothing or an empty text.
  bool IsEmpty(int column, int row) const {
    const std::string* cell = Cell(column, row);
    return !cell || cell->empty();
  }
};

struct CSVReader {
  // Lines are split at each line feed (a carriage return before it stays
  // at the end of its line). A field is a double-quoted text (a doubled
  // quote inside stands for one), a run of characters other than comma, CR
  // and LF, or an empty field where a comma, CR or LF follows directly;
  // one comma after a field separates it from the next. No empty field is
  // produced after a line's last comma; a line ending in CR produces one.
  // The grid is as wide as the widest line and has one row more than there
  // are lines; in every filled cell each doubled quote becomes one.
  static CsvGrid SplitCsvGrid(std::string_view csvText);
  // The fields of one line, as the grid holds them.
  static std::vector<std::string> SplitCsvLine(std::string_view line);
};

}  // namespace game
