// The new contents of a file, handed over a piece at a time, so that a large
// file need not be built whole in memory before it is written: what the
// program's writes, the child program's input and the rights helper share.
#pragma once

#include <cstddef>
#include <string_view>

#include "core/held_contents.h"

namespace tarvolin::core {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The number of bytes that all the pieces add up to.
  virtual std::size_t Size() const = 0;
  // Starts the pieces over from the first (a write that must begin again).
  virtual void Rewind() = 0;
  // Sets piece to the next piece, valid until the next call; false at the end.
  virtual bool Next(std::string_view& piece) = 0;
  // What the file held when these contents were made from it, when known.
  virtual const HeldContents* MadeFrom() const { return nullptr; }
};

// The bytes of one string as a single piece.
class StringSource : public ByteSource {
 public:
  explicit StringSource(std::string_view bytes) : bytes_(bytes) {}
  std::size_t Size() const override { return bytes_.size(); }
  void Rewind() override { given_ = false; }
  bool Next(std::string_view& piece) override {
    if (given_ || bytes_.empty()) return false;
    given_ = true;
    piece = bytes_;
    return true;
  }

 private:
  std::string_view bytes_;
  bool given_ = false;
};

}  // namespace tarvolin::core
