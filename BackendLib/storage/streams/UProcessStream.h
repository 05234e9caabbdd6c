#pragma once

#include "UStreams.h"

#include <cstdint>

class QProcess;

namespace DudizezAzevoz {

// Reads one output channel of a child process (0 standard output, 1 standard
// error). Used on the thread that owns the process, which must outlive it.
class TProcessStreamReader : public TStream {
 public:
  TProcessStreamReader(QProcess* process, int32_t channel) : FProcess(process), FChannel(channel) {}
  // Waits without limit for data; 0 once the process has ended and the channel is drained.
  int64_t Read(void* buffer, uint64_t count) override;
  int64_t Write(const void* buffer, uint64_t count) override;

 private:
  QProcess* FProcess;
  int32_t FChannel;
};

// Writes a child process's standard input.
class TProcessStreamWriter : public TStream {
 public:
  explicit TProcessStreamWriter(QProcess* process) : FProcess(process) {}
  int64_t Read(void* buffer, uint64_t count) override;
  // 0 when nothing could be written, which WriteBuffer reports as "Stream Write Error".
  int64_t Write(const void* buffer, uint64_t count) override;

 private:
  QProcess* FProcess;
};

}  // namespace DudizezAzevoz
