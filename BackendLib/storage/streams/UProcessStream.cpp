#include "storage/streams/UProcessStream.h"

#include "lu/exception.h"

#include <QProcess>

#include <algorithm>

namespace DudizezAzevoz {

int64_t TProcessStreamReader::Read(void* buffer, uint64_t count) {
  FProcess->setReadChannel(FChannel == 0 ? QProcess::StandardOutput : QProcess::StandardError);
  int64_t available = FProcess->bytesAvailable();
  if (available == 0) {
    FProcess->waitForReadyRead(-1);
    available = FProcess->bytesAvailable();
  }
  const int64_t n = std::min<int64_t>(static_cast<int64_t>(std::min<uint64_t>(count, INT64_MAX)), available);
  if (n <= 0) return 0;
  const int64_t got = FProcess->read(static_cast<char*>(buffer), n);
  return got > 0 ? got : 0;
}

int64_t TProcessStreamReader::Write(const void*, uint64_t) {
  throw lu::exception("Write unsupported on TProcessStreamReader.");
}

int64_t TProcessStreamWriter::Read(void*, uint64_t) {
  throw lu::exception("Read unsupported on TProcessStreamWriter.");
}

int64_t TProcessStreamWriter::Write(const void* buffer, uint64_t count) {
  const int64_t n =
      FProcess->write(static_cast<const char*>(buffer), static_cast<int64_t>(std::min<uint64_t>(count, INT64_MAX)));
  return n > 0 ? n : 0;
}

}  // namespace DudizezAzevoz
