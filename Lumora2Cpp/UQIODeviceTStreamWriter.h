#pragma once

// Kept apart from the file streams so that their users do not parse QIODevice and QObject.

#include "UStreams.h"

#include <QIODevice>

namespace DudizezAzevoz {

// Presents a stream to Qt as a write-only I/O device; the user opens it
// write-only. Reading is a broken invariant. Defined in UFileStreams.cpp, the
// unit that the assertion report names.
class QIODeviceTStreamWriter : public QIODevice {
 public:
  explicit QIODeviceTStreamWriter(TStream* stream) : FStream(stream) {}

 protected:
  qint64 readData(char* data, qint64 maxSize) override;
  qint64 writeData(const char* data, qint64 maxSize) override;

 private:
  TStream* FStream;
};

}  // namespace DudizezAzevoz
