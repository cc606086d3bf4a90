/*
 * Converts between the core's byte strings and Qt texts: bytes decode as UTF-8 when the stateless
 * decoder reports no error, and otherwise as Latin-1, which maps each byte to one character; typed
 * text goes back as UTF-8, and paths go through QFile's local file-name encoding.
 */
#include "ui/bytes_text.h"

#include <QByteArray>
#include <QFile>
#include <QStringDecoder>

namespace tarvolin::ui {

QString BytesToText(std::string_view bytes) {
  const QByteArrayView view(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(view);
  if (!utf8.hasError()) return text;
  return QString::fromLatin1(view);
}

std::string TextToBytes(const QString& text) { return text.toStdString(); }

QString NativePathToText(std::string_view bytes) {
  return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::string TextToNativePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace tarvolin::ui
