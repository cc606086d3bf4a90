// The lines of a hosts file: each line's bytes exactly as they stand (its
// blanks and tabs at either end included) and its own line end, so that a
// line written back with its end is the line that was read.
//
// In a file that holds a LF, lines end with LF or CR LF, and a CR elsewhere
// stays in its line (the resolver reads it as a blank: splitting the line
// there would change what the line says). A file without LF is split at each
// CR. A final line end does not open an empty line; a last line without one
// has none (kNone).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace tarvolin::core {

// How a line of a hosts file ends.
enum class LineEnd : uint8_t { kLf = 0, kCrLf = 1, kCr = 2, kNone = 3 };

inline std::string_view LineEndBytes(LineEnd end) {
  switch (end) {
    case LineEnd::kLf:
      return "\n";
    case LineEnd::kCrLf:
      return "\r\n";
    case LineEnd::kCr:
      return "\r";
    case LineEnd::kNone:
      break;
  }
  return {};
}

// One line of a hosts file: its bytes without the line end, and that end.
struct HostsLine {
  HostsLine() = default;
  // A line's text, ended by LF unless told otherwise.
  HostsLine(std::string_view line_text, LineEnd line_end = LineEnd::kLf)
      : text(line_text), end(line_end) {}
  HostsLine(const char* line_text) : text(line_text) {}
  HostsLine(const std::string& line_text) : text(line_text) {}
  std::string_view text;
  LineEnd end = LineEnd::kLf;
  bool operator==(const HostsLine&) const = default;
};

// The line end a line is written with, so that the file reads back as the
// same lines: its own, but for three cases. A line without one that is not
// the file's last takes the usual one (the file's first line end). A file of
// CR line ends has no LF (one LF would make every CR part of its line), and
// a file of LF line ends no line that ends with a CR alone. A text that ends
// with a CR of its own is ended by CR LF where a LF alone would make that CR
// part of the line end. A line read and written back with the file's other
// lines keeps its own end.
inline LineEnd WrittenLineEnd(std::string_view text, LineEnd end, bool last, LineEnd usual) {
  if (usual == LineEnd::kNone) usual = LineEnd::kLf;
  if (end == LineEnd::kNone) {
    if (last) return end;
    end = usual;
  }
  if (usual == LineEnd::kCr) return LineEnd::kCr;
  if (end == LineEnd::kCr) end = usual;
  if (end == LineEnd::kLf && !text.empty() && text.back() == '\r') end = LineEnd::kCrLf;
  return end;
}

// Calls line(text, end) for every line of bytes that begin at a line's start
// in a file that holds a LF (lf_file) or holds none: the lines of the file's
// end from there. Returns the first line end among the bytes, kNone when
// there is none.
template <typename Line>
LineEnd ForEachHostsLineIn(std::string_view bytes, bool lf_file, Line&& line) {
  const char end_char = lf_file ? '\n' : '\r';
  LineEnd first = LineEnd::kNone;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const void* found = std::memchr(bytes.data() + pos, end_char, bytes.size() - pos);
    const std::size_t mark =
        found ? static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data())
              : bytes.size();
    std::size_t end = mark;  // where the line's text stops
    LineEnd kind = LineEnd::kNone;
    if (found) {
      kind = lf_file ? LineEnd::kLf : LineEnd::kCr;
      if (lf_file && end > pos && bytes[end - 1] == '\r') {
        --end;
        kind = LineEnd::kCrLf;
      }
    }
    line(bytes.substr(pos, end - pos), kind);
    if (first == LineEnd::kNone) first = kind;
    pos = mark + (found ? 1 : 0);
  }
  return first;
}

// Calls line(text, end) for every line of a file's bytes. Returns the first
// line end, kNone for a file without any.
template <typename Line>
LineEnd ForEachHostsLine(std::string_view bytes, Line&& line) {
  const bool lf_file = !bytes.empty() && std::memchr(bytes.data(), '\n', bytes.size()) != nullptr;
  return ForEachHostsLineIn(bytes, lf_file, std::forward<Line>(line));
}

// The same lines from a file handed over a piece at a time, without holding
// the whole file (but for a file without any LF, which is held until its
// end decides how it splits). Each line is handed to line(text, end), which
// answers false to stop.
template <typename Line>
class HostsLineReader {
 public:
  explicit HostsLineReader(Line line) : line_(std::move(line)) {}

  // False once line() has answered false.
  bool Feed(std::string_view piece) {
    if (stopped_) return false;
    if (piece.empty()) return true;
    if (!lf_file_) {
      // Until the first LF nothing tells how the file splits.
      held_.append(piece);
      const std::size_t lf = held_.find('\n');
      if (lf == std::string::npos) return true;
      lf_file_ = true;
      std::string held;
      held.swap(held_);
      return Split(held);
    }
    return Split(piece);
  }

  // Hands over the last line; false when line() answered false.
  bool Finish() {
    if (stopped_) return false;
    if (!lf_file_) {
      first_end_ = ForEachHostsLine(held_, [this](std::string_view text, LineEnd end) {
        if (!stopped_ && !line_(text, end)) stopped_ = true;
      });
      held_.clear();
      return !stopped_;
    }
    if (!held_.empty() && !line_(std::string_view(held_), LineEnd::kNone)) stopped_ = true;
    held_.clear();
    return !stopped_;
  }

  // The first line end, kNone when there was none (known after Finish).
  LineEnd first_end() const { return first_end_; }

 private:
  // Splits text at its LFs; the part after the last is held for the next.
  bool Split(std::string_view text) {
    std::size_t pos = 0;
    while (!stopped_) {
      const void* found = std::memchr(text.data() + pos, '\n', text.size() - pos);
      if (found == nullptr) break;
      const auto lf = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
      if (!held_.empty()) {
        held_.append(text.substr(pos, lf - pos + 1));
        EndLine(held_);
        held_.clear();
      } else {
        EndLine(text.substr(pos, lf - pos + 1));
      }
      pos = lf + 1;
    }
    if (!stopped_ && pos < text.size()) held_.append(text.substr(pos));
    return !stopped_;
  }

  // A line with its LF at the end.
  void EndLine(std::string_view text) {
    const std::size_t end = text.size() - 1;
    const bool with_cr = end > 0 && text[end - 1] == '\r';
    const LineEnd kind = with_cr ? LineEnd::kCrLf : LineEnd::kLf;
    if (first_end_ == LineEnd::kNone) first_end_ = kind;
    if (!line_(text.substr(0, with_cr ? end - 1 : end), kind)) stopped_ = true;
  }

  Line line_;
  std::string held_;
  bool lf_file_ = false;
  LineEnd first_end_ = LineEnd::kNone;
  bool stopped_ = false;
};

}  // namespace tarvolin::core
