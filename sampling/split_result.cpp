#include "sampling/population_table.h"

#include <string>

#include "core/error.h"

namespace sampling {

void SplitResult(std::string_view& text, ReadingsTable& table, int rowCount, int columnCount) {
  if (rowCount < 0 || rowCount > kReadingRows || columnCount < 0 || columnCount > kReadingColumns) {
    throw core::InvalidArgument();
  }
  for (int row = 0; row < rowCount; ++row) {
    for (int column = 0; column < columnCount; ++column) {
      // Only the field itself is copied; the rest of the text is never touched.
      const std::size_t separator = text.find('|');
      if (separator == std::string_view::npos) {
        table[row][column] = CellValue::Text(std::string(text));
        text.remove_prefix(text.size());
      } else {
        table[row][column] = CellValue::Text(std::string(text.substr(0, separator)));
        text.remove_prefix(separator + 1);
      }
    }
  }
}

}  // namespace sampling
