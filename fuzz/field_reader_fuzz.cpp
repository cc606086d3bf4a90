// The field reader on any bytes: it always moves forward and ends, every field
// is a piece of the text without a line end, and where the text holds no
// double quote the fields are exactly the comma-separated pieces of its lines.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/field_reader.h"
#include "fuzz/check.h"

namespace {

using tarvolin::fuzz::Check;

// The fields of a text without double quotes, by the rules alone: each line
// (ended by CR LF, LF or CR) split at every comma, each piece without its
// leading blanks and tabs. A final line end does not open another line, and a
// comma that is the very last byte opens no further field.
std::vector<std::string> SplitWithoutQuotes(std::string_view text) {
  std::vector<std::string> fields;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(pos, end - pos);
    std::size_t start = 0;
    for (;;) {
      std::size_t comma = line.find(',', start);
      std::string_view piece = line.substr(
          start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
      while (!piece.empty() && (piece.front() == ' ' || piece.front() == '\t')) {
        piece.remove_prefix(1);
      }
      fields.emplace_back(piece);
      if (comma == std::string_view::npos) break;
      start = comma + 1;
      if (end == text.size() && start == line.size()) break;  // the text ends with the comma
    }
    if (end == text.size()) break;
    pos = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
  }
  return fields;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  tarvolin::core::FieldReader reader(text);
  std::vector<std::string> fields;
  std::size_t field_bytes = 0;
  while (!reader.AtEnd()) {
    fields.emplace_back(reader.ReadField());
    const std::string& field = fields.back();
    // Each call consumes at least one byte.
    Check(fields.size() <= size, "the reader returned more fields than the text has bytes");
    Check(field.find_first_of("\r\n") == std::string::npos, "a field holds a line end");
    Check(text.find(field) != std::string_view::npos, "a field is not a piece of the text");
    field_bytes += field.size();
  }
  Check(field_bytes <= size, "the fields hold more bytes than the text");
  if (text.find('"') == std::string_view::npos) {
    Check(fields == SplitWithoutQuotes(text), "the fields differ from the comma-separated pieces");
  }
  return 0;
}
