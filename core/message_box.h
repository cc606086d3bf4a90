// The main window's message boxes: the buttons-and-icon values, the answers
// and the box itself. Called on the event-loop thread only.
#pragma once

#include <string>

namespace tarvolin::core {

// The buttons-and-icon value of a message box.
enum MessageFlags : int {
  kMbOk = 0,              // one OK button, no icon
  kMbYesNo = 4,           // Yes and No, no icon
  kMbOkCritical = 16,     // OK with the critical (stop) icon
  kMbYesNoQuestion = 36,  // Yes and No with the question icon
  kMbOkExclamation = 48,  // OK with the exclamation icon
  kMbOkInformation = 64,  // OK with the information icon
};

// What a message box answers.
enum MessageAnswer : int { kIdOk = 1, kIdYes = 6, kIdNo = 7 };

inline constexpr const char* kAppTitle = "Tarvolin";

class MessageBox {
 public:
  virtual ~MessageBox() = default;
  // Shows a modal box and returns the button pressed (kIdOk, kIdYes, kIdNo).
  // The text may hold a lone carriage return, which starts a new line.
  virtual int Show(const std::string& text, int flags, const std::string& title) = 0;
};

}  // namespace tarvolin::core
