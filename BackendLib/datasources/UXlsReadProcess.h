#pragma once

// The older ".xls" workbooks are read by freexl, which trusts lengths inside the file (one of them
// makes it read far past a buffer on its stack). It therefore runs in a forked child of the
// program, under limits of processor time, wall-clock time and memory, and hands the cells back
// over a pipe in a length-prefixed form that the program checks field by field: a crafted file
// can at worst end the child, never read or corrupt the program's memory.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace DudizezAzevoz {

// What a child may use before it is ended.
struct TChildLimits {
  uint32_t CpuSeconds = 120;
  uint32_t WallMilliseconds = 240000;
  // Address space beyond what the program has mapped when it forks (the child shares that).
  uint64_t MemoryBytes = uint64_t{4} << 30;
  // The most the program takes from the child's answer.
  uint64_t AnswerBytes = uint64_t{2} << 30;
};

// Runs work in a forked child, which writes its answer to the descriptor it is given and returns
// its exit code. Of the program's descriptors the child keeps only standard error (input and
// output are /dev/null), and none of its signal handlers, so that a crash ends just the child.
// Returns the answer once the child has ended with exit code 0. Throws lu::exception
// "<failure>: <why>" when the child could not start, was ended by a signal or a limit, ended with
// another exit code or answered too much; the child is always reaped. work runs in a copy of a
// multi-threaded program: it must not wait for locks that other threads may have held at the
// fork (the wall-clock limit ends such a child); an exception that leaves it aborts the child.
std::string RunInChildProcess(const std::function<int(int fd)>& work, const TChildLimits& limits,
                              const std::string& failure);

// Why freexl must not be given the bytes, or empty. Refuses a compound file whose directory, in
// the entries freexl looks at, has a name length beyond the entry's 64-byte name field: freexl
// converts that many bytes from a 4 KiB buffer on its stack (up to 64 KiB).
std::string XlsDirectoryFault(std::string_view bytes);

// Receives what the reading child found, in the file's order: each sheet, then its cells by row
// and column.
class IXlsCellSink {
 public:
  virtual ~IXlsCellSink() = default;
  virtual void AddSheet(std::string name) = 0;
  // date: freexl gave the cell as a date, a time or both, here as a workbook number of the 1900
  // system.
  virtual void AddNumber(uint32_t row, uint32_t column, double value, bool date) = 0;
  virtual void AddText(uint32_t row, uint32_t column, std::string text) = 0;
};

// Reads the .xls workbook at path with freexl in a child under the limits and hands its cells to
// sink. Throws lu::exception with freexl's refusals as "Not a workbook of the .xls form (freexl
// error N)", "No sheets", "Damaged sheet <index or name>", and any other end of the child as
// "The .xls workbook could not be read: <why>".
void ReadXlsInChildProcess(const std::string& path, IXlsCellSink& sink, const TChildLimits& limits = {});

// Checks the child's answer field by field (every length against the bytes left, cells inside
// their sheet's dimensions and in order) and hands it to sink; throws lu::exception as
// ReadXlsInChildProcess does.
void DecodeXlsAnswer(std::string_view answer, IXlsCellSink& sink);

}  // namespace DudizezAzevoz
