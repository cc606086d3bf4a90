// The lines of a hosts file, as the hosts list reads them: each line without
// its leading blanks and tabs and without its line end.
//
// In a file that holds a LF, lines end with LF or CR LF, and a CR elsewhere
// stays in its line (the resolver reads it as a blank: splitting the line
// there would change what the line says). A file without LF is split at each
// CR. A final line end does not open an empty line.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace tarvolin::core {

// Calls line(text) for every line of bytes that begin at a line's start in a
// file that holds a LF (lf_file) or holds none: the lines of the file's end
// from there. Returns whether the first line end among the bytes is CR LF.
template <typename Line>
bool ForEachHostsLineIn(std::string_view bytes, bool lf_file, Line&& line) {
  const char end_char = lf_file ? '\n' : '\r';
  bool crlf = false;
  bool first_end = true;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const void* found = std::memchr(bytes.data() + pos, end_char, bytes.size() - pos);
    const std::size_t mark =
        found ? static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data())
              : bytes.size();
    std::size_t end = mark;  // where the line's text stops
    std::size_t end_length = found ? 1 : 0;
    if (found && lf_file && end > pos && bytes[end - 1] == '\r') {
      --end;
      end_length = 2;
    }
    std::size_t start = pos;
    while (start < end && (bytes[start] == ' ' || bytes[start] == '\t')) ++start;
    line(bytes.substr(start, end - start));

    if (first_end && end_length > 0) {
      crlf = end_length == 2;
      first_end = false;
    }
    pos = end + end_length;
  }
  return crlf;
}

// Calls line(text) for every line of a file's bytes. Returns whether the
// first line end is CR LF.
template <typename Line>
bool ForEachHostsLine(std::string_view bytes, Line&& line) {
  const bool lf_file = !bytes.empty() && std::memchr(bytes.data(), '\n', bytes.size()) != nullptr;
  return ForEachHostsLineIn(bytes, lf_file, std::forward<Line>(line));
}

// The same lines from a file handed over a piece at a time, without holding
// the whole file (but for a file without any LF, which is held until its
// end decides how it splits). Each line is handed to line(text), which
// answers false to stop.
template <typename Line>
class HostsLineReader {
 public:
  explicit HostsLineReader(Line line) : line_(std::move(line)) {}

  // False once line() has answered false.
  bool Feed(std::string_view piece) {
    if (stopped_) return false;
    if (piece.empty()) return true;
    any_line_end_ = any_line_end_ || piece.find_first_of("\r\n") != std::string_view::npos;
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
      crlf_ = ForEachHostsLine(held_, [this](std::string_view text) {
        if (!stopped_ && !line_(text)) stopped_ = true;
      });
      held_.clear();
      return !stopped_;
    }
    if (!held_.empty()) Emit(held_, held_.size());
    held_.clear();
    return !stopped_;
  }

  // Whether the first line end is CR LF, and whether there was any (known
  // after Finish).
  bool crlf() const { return crlf_; }
  bool any_line_end() const { return any_line_end_; }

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
    std::size_t end = text.size() - 1;
    const bool with_cr = end > 0 && text[end - 1] == '\r';
    if (first_end_) {
      crlf_ = with_cr;
      first_end_ = false;
    }
    Emit(text, with_cr ? end - 1 : end);
  }

  void Emit(std::string_view text, std::size_t end) {
    std::size_t start = 0;
    while (start < end && (text[start] == ' ' || text[start] == '\t')) ++start;
    if (!line_(text.substr(start, end - start))) stopped_ = true;
  }

  Line line_;
  std::string held_;
  bool lf_file_ = false;
  bool first_end_ = true;
  bool crlf_ = false;
  bool any_line_end_ = false;
  bool stopped_ = false;
};

}  // namespace tarvolin::core
