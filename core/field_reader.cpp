#include "core/field_reader.h"

#include <cstring>

namespace tarvolin::core {

namespace {

// The length of the line end at pos (CR LF, LF or CR alone), 0 when none.
std::size_t LineEndLength(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return 0;
  if (text[pos] == '\n') return 1;
  if (text[pos] == '\r') return (pos + 1 < text.size() && text[pos + 1] == '\n') ? 2 : 1;
  return 0;
}

}  // namespace

std::string_view FieldReader::ReadField() {
  // Blanks and tabs before the field are skipped; never past a line end.
  while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;

  // Where the line that pos_ is on ends (its CR or LF, or the text's end),
  // found once per line.
  if (pos_ >= text_.size()) {
    line_end_ = text_.size();
  } else if (line_end_ < pos_ || line_end_ == kUnknown) {
    const char* const text = text_.data();
    const std::size_t rest = text_.size() - pos_;
    const void* lf = std::memchr(text + pos_, '\n', rest);
    const std::size_t lf_at =
        lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - text) : text_.size();
    const void* cr = std::memchr(text + pos_, '\r', lf_at - pos_);
    line_end_ = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - text) : lf_at;
  }
  // The first stop character at or after from on this line, or the line's end.
  const auto find = [this](char stop, std::size_t from) {
    if (from >= line_end_) return line_end_;
    const void* at = std::memchr(text_.data() + from, stop, line_end_ - from);
    return at ? static_cast<std::size_t>(static_cast<const char*>(at) - text_.data()) : line_end_;
  };

  std::string_view field;
  std::size_t next;  // where the comma or line end that ends the field stands
  if (pos_ < text_.size() && text_[pos_] == '"') {
    // A quoted field ends at its closing quote; a quote without a partner on
    // its line ends at the line end. What follows a closing quote up to the
    // next comma or line end belongs to no field and is dropped.
    const std::size_t open = pos_ + 1;
    const std::size_t close = find('"', open);
    field = text_.substr(open, close - open);
    next = (close < text_.size() && text_[close] == '"') ? find(',', close + 1) : close;
  } else {
    next = find(',', pos_);
    field = text_.substr(pos_, next - pos_);
  }

  // Consume the comma or the line end with the field; the end of the text
  // ends the last field as a line end would.
  if (next < text_.size()) {
    pos_ = next + (text_[next] == ',' ? 1 : LineEndLength(text_, next));
  } else {
    pos_ = text_.size();
  }
  return field;
}

}  // namespace tarvolin::core
