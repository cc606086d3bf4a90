// The field reader of the bookmark imports: a bookmark file read as
// comma-separated fields, leading blanks and tabs skipped, double-quoted
// fields; CR LF, LF and CR each end a line.
#pragma once

#include <cstddef>
#include <string_view>

namespace tarvolin::core {

class FieldReader {
 public:
  explicit FieldReader(std::string_view text) : text_(text) {}
  bool AtEnd() const { return pos_ >= text_.size(); }
  // Consumes and returns the next field: a part of the text, valid as long
  // as the text is.
  std::string_view ReadField();

 private:
  static constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);
  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t line_end_ = kUnknown;  // the end of the line pos_ was last on
};

}  // namespace tarvolin::core
