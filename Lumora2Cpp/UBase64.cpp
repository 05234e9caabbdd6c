/*
 * Converts between raw bytes and base64 text through QByteArray, with one option number choosing
 * the alphabet and padding for both directions.
 */
#include "UBase64.h"

#include "lu/exception.h"

#include <QByteArray>

namespace DudizezAzevoz {

namespace {

QByteArray::Base64Options OptionsOf(int option) {
  switch (option) {
    case 0: return QByteArray::Base64Encoding;
    case 1: return QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
    default: throw lu::exception("Unsupported base64 option.");
  }
}

}  // namespace

std::string Base64Encode(const std::string& bytes, int option) {
  const QByteArray::Base64Options options = OptionsOf(option);
  // fromRawData only wraps the caller's buffer without copying it; toBase64 then builds a separate
  // array, so the result does not depend on that buffer.
  return QByteArray::fromRawData(bytes.data(), static_cast<int>(bytes.size())).toBase64(options).toStdString();
}

std::string Base64Decode(const std::string& text, int option) {
  const QByteArray::Base64Options options = OptionsOf(option);
  return QByteArray::fromBase64(QByteArray::fromRawData(text.data(), static_cast<int>(text.size())), options)
      .toStdString();
}

}  // namespace DudizezAzevoz
