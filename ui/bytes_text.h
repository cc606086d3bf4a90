// Showing the core's byte strings in widgets and taking texts back.
//
// The core keeps every text as the bytes it read. A widget shows them as
// UTF-8 when they are valid UTF-8 and as Latin-1 otherwise, so that no byte
// is ever lost on screen; a text the user typed goes back as UTF-8.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace tarvolin::ui {

QString BytesToText(std::string_view bytes);
std::string TextToBytes(const QString& text);

// The bytes of a file path as the operating system takes them, and back.
QString NativePathToText(std::string_view bytes);
std::string TextToNativePath(const QString& path);

}  // namespace tarvolin::ui
