#include "datasources/UXlsReadProcess.h"

#include "datasources/UExcelCells.h"
#include "lu/exception.h"
#include "lu/on_leave.h"

#include <freexl.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <thread>

namespace DudizezAzevoz {

namespace {

// The answer of the reading child, a sequence of records that each start with their tag; numbers
// are little-endian, a text is a 32-bit length and its UTF-8 bytes:
//   sheet   'S' rows:u32 columns:u32 name:text
//   number  'N' row:u32 column:u32 value:f64      (and 'D' for freexl's dates and times)
//   text    'T' row:u32 column:u32 text:text
//   refusal 'F' stage:u8 code:i32 sheet:u32 name:text, the last record
//   end     'E', the last record of a complete read
enum TXlsAnswerTag : uint8_t {
  xatSheet = 'S',
  xatNumber = 'N',
  xatDate = 'D',
  xatText = 'T',
  xatRefusal = 'F',
  xatEnd = 'E',
};

// Where freexl refused the workbook.
enum TXlsRefusalStage : uint8_t { xrsOpen = 0, xrsSheetCount = 1, xrsSheet = 2, xrsDimensions = 3 };

constexpr const char* XlsFailure = "The .xls workbook could not be read";
// freexl's sheet indexes are 16-bit.
constexpr uint32_t MaxXlsSheets = 0x10000;
constexpr uint32_t MaxXlsColumns = 0x10000;

std::string SignalName(int signal) {
  const char* abbreviation = sigabbrev_np(signal);
  return "signal " + std::to_string(signal) + (abbreviation != nullptr ? std::string(" (SIG") + abbreviation + ")" : "");
}

std::string Duration(uint32_t milliseconds) {
  if (milliseconds % 1000 == 0) return std::to_string(milliseconds / 1000) + " s";
  return std::to_string(milliseconds) + " ms";
}

// The bytes the program has mapped now, 0 when unknown.
uint64_t MappedBytes() {
  std::ifstream statm("/proc/self/statm");
  uint64_t pages = 0;
  if (!(statm >> pages)) return 0;
  const long pageSize = sysconf(_SC_PAGESIZE);
  return pageSize > 0 ? pages * static_cast<uint64_t>(pageSize) : 0;
}

void LowerLimit(int resource, rlim_t soft, rlim_t hard) {
  rlimit current{};
  if (getrlimit(resource, &current) != 0) return;
  if (current.rlim_max != RLIM_INFINITY && hard > current.rlim_max) hard = current.rlim_max;
  if (soft > hard) soft = hard;
  const rlimit wanted{soft, hard};
  setrlimit(resource, &wanted);
}

// The child's side between fork and work: nothing of the program's that it could disturb or be
// disturbed by. Returns the descriptor of the answer.
int PrepareChild(int answer, const TChildLimits& limits, uint64_t mappedBytes) {
  // The program's handlers (its crash handler above all) would treat the child's end as the
  // program's own; the C library refuses the signals it keeps for itself.
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  for (int signal = 1; signal < NSIG; ++signal) {
    if (signal != SIGKILL && signal != SIGSTOP) sigaction(signal, &standard, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  std::set_terminate(&std::abort);
  // The program's standard input and output may be its request pipe; standard error stays for
  // the sanitizers' reports. Other descriptors would keep pipes of other children (and sockets)
  // open while this one runs.
  constexpr int AnswerFd = 3;
  if (answer != AnswerFd && dup2(answer, AnswerFd) != AnswerFd) _exit(71);
  if (const int null = open("/dev/null", O_RDWR); null >= 0) {
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    if (null > AnswerFd) close(null);
  }
  if (close_range(AnswerFd + 1, ~0U, 0) != 0) {
    for (int fd = AnswerFd + 1; fd < 65536; ++fd) close(fd);
  }
  LowerLimit(RLIMIT_CORE, 0, 0);
  LowerLimit(RLIMIT_CPU, limits.CpuSeconds, rlim_t{limits.CpuSeconds} + 1);
  // Relative to what is mapped already: under AddressSanitizer that includes its shadow memory.
  if (mappedBytes != 0) LowerLimit(RLIMIT_AS, mappedBytes + limits.MemoryBytes, mappedBytes + limits.MemoryBytes);
  return AnswerFd;
}

// An exception must not leave the work: it would unwind into the program's frames in the child.
[[noreturn]] void RunChild(const std::function<int(int fd)>& work, int fd) noexcept { _exit(work(fd)); }

// How the child ended, as the text after the failure's colon; empty for exit code 0.
std::string EndOfChild(int status, const TChildLimits& limits) {
  if (WIFEXITED(status)) {
    return WEXITSTATUS(status) == 0 ? std::string() : "its process ended with exit code " + std::to_string(WEXITSTATUS(status));
  }
  if (WIFSIGNALED(status)) {
    if (WTERMSIG(status) == SIGXCPU) return "its process used more than " + Duration(limits.CpuSeconds * 1000) + " of processor time";
    return "its process was ended by " + SignalName(WTERMSIG(status));
  }
  return "its process ended in an unknown way";
}

// The child, writing its answer through a buffer.
class TAnswerWriter {
 public:
  explicit TAnswerWriter(int fd) : FFd(fd) {}

  void U8(uint8_t value) { Put(&value, 1); }
  void U32(uint32_t value) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    Put(bytes, 4);
  }
  void F64(double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    U32(static_cast<uint32_t>(bits));
    U32(static_cast<uint32_t>(bits >> 32));
  }
  void Text(const char* text) {
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    U32(static_cast<uint32_t>(length));
    Put(text, length);
  }
  // Exit code of the child: 0 when everything was written.
  int Flush() {
    if (!FFailed) Drain();
    return FFailed ? 72 : 0;
  }

 private:
  void Put(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0 && !FFailed) {
      if (FUsed == sizeof FBuffer) Drain();
      const size_t part = std::min(size, sizeof FBuffer - FUsed);
      std::memcpy(FBuffer + FUsed, bytes, part);
      FUsed += part;
      bytes += part;
      size -= part;
    }
  }
  void Drain() {
    size_t at = 0;
    while (at < FUsed) {
      const ssize_t n = write(FFd, FBuffer + at, FUsed - at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        FFailed = true;
        return;
      }
      at += static_cast<size_t>(n);
    }
    FUsed = 0;
  }

  int FFd;
  bool FFailed = false;
  size_t FUsed = 0;
  uint8_t FBuffer[65536];
};

// Days since 1899-12-30 of a civil date.
int64_t DayNumber(int64_t year, int64_t month, int64_t day) {
  year -= month <= 2 ? 1 : 0;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yoe = year - era * 400;
  const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 + 25569;
}

// The workbook number of freexl's date and time texts ("YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS",
// "HH:MM:SS"), in the 1900 system; false for another text.
bool XlsDateNumber(const char* text, double& value) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  double days = 0;
  if (std::sscanf(text, "%d-%d-%d %d:%d:%d", &year, &month, &day, &hour, &minute, &second) >= 3) {
    const int64_t number = DayNumber(year, month, day);
    // The 1900 system counts a day that did not exist before March 1900.
    days = static_cast<double>(number < 61 ? number - 1 : number);
  } else if (std::sscanf(text, "%d:%d:%d", &hour, &minute, &second) != 3) {
    return false;
  }
  value = days + (hour * 3600 + minute * 60 + second) / 86400.0;
  return true;
}

void WriteRefusal(TAnswerWriter& out, TXlsRefusalStage stage, int code, uint32_t sheet, const char* name) {
  out.U8(xatRefusal);
  out.U8(stage);
  out.U32(static_cast<uint32_t>(code));
  out.U32(sheet);
  out.Text(name);
}

void WriteSheetCells(TAnswerWriter& out, const void* handle, unsigned int rows, unsigned short columns) {
  for (unsigned int r = 0; r < rows && r < ExcelMaxRows; ++r) {
    for (unsigned short c = 0; c < columns; ++c) {
      FreeXL_CellValue value;
      if (freexl_get_cell_value(handle, r, c, &value) != FREEXL_OK) continue;
      double number = 0;
      switch (value.type) {
        case FREEXL_CELL_INT:
        case FREEXL_CELL_DOUBLE:
          out.U8(xatNumber);
          out.U32(r);
          out.U32(c);
          out.F64(value.type == FREEXL_CELL_INT ? value.value.int_value : value.value.double_value);
          break;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
          out.U8(xatText);
          out.U32(r);
          out.U32(c);
          out.Text(value.value.text_value);
          break;
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME:
          if (value.value.text_value == nullptr || !XlsDateNumber(value.value.text_value, number)) continue;
          out.U8(xatDate);
          out.U32(r);
          out.U32(c);
          out.F64(number);
          break;
        default:
          break;
      }
    }
  }
}

// The child's work: the whole workbook, or freexl's refusal.
int WriteXlsAnswer(const char* path, int fd) {
  TAnswerWriter out(fd);
  const void* handle = nullptr;
  if (const int result = freexl_open(path, &handle); result != FREEXL_OK) {
    WriteRefusal(out, xrsOpen, result, 0, nullptr);
    return out.Flush();
  }
  unsigned int sheets = 0;
  if (const int result = freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets); result != FREEXL_OK) {
    WriteRefusal(out, xrsSheetCount, result, 0, nullptr);
    return out.Flush();
  }
  for (unsigned int index = 0; index < sheets && index < MaxXlsSheets; ++index) {
    const char* name = nullptr;
    const auto sheetIndex = static_cast<unsigned short>(index);
    int result = freexl_get_worksheet_name(handle, sheetIndex, &name);
    if (result == FREEXL_OK) result = freexl_select_active_worksheet(handle, sheetIndex);
    if (result != FREEXL_OK) {
      WriteRefusal(out, xrsSheet, result, index, nullptr);
      return out.Flush();
    }
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (result = freexl_worksheet_dimensions(handle, &rows, &columns); result != FREEXL_OK) {
      WriteRefusal(out, xrsDimensions, result, index, name);
      return out.Flush();
    }
    out.U8(xatSheet);
    out.U32(rows);
    out.U32(columns);
    out.Text(name);
    WriteSheetCells(out, handle, rows, columns);
  }
  out.U8(xatEnd);
  // The child ends right after: no need to free what freexl holds.
  return out.Flush();
}

// The program's side of the answer: every field checked before it is used.
class TAnswerReader {
 public:
  explicit TAnswerReader(std::string_view bytes) : FBytes(bytes) {}

  bool AtEnd() const { return FAt == FBytes.size(); }
  size_t Position() const { return FAt; }
  uint8_t U8() {
    Need(1);
    return static_cast<uint8_t>(FBytes[FAt++]);
  }
  uint32_t U32() {
    Need(4);
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(FBytes[FAt + static_cast<size_t>(i)]);
    FAt += 4;
    return value;
  }
  double F64() {
    const uint64_t low = U32();
    const uint64_t bits = low | (uint64_t{U32()} << 32);
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  std::string Text() {
    const uint32_t length = U32();
    Need(length);
    std::string text(FBytes.substr(FAt, length));
    FAt += length;
    return text;
  }
  [[noreturn]] void Damaged(size_t at) const {
    throw lu::exception(std::string(XlsFailure) + ": the answer of its process is damaged at byte " + std::to_string(at));
  }

 private:
  void Need(size_t size) const {
    if (size > FBytes.size() - FAt) {
      throw lu::exception(std::string(XlsFailure) + ": the answer of its process was cut short");
    }
  }

  std::string_view FBytes;
  size_t FAt = 0;
};

[[noreturn]] void ThrowRefusal(TXlsRefusalStage stage, int32_t code, uint32_t sheet, const std::string& name) {
  if (code == FREEXL_INSUFFICIENT_MEMORY) {
    throw lu::exception(std::string(XlsFailure) + ": it needs more memory than its process may use");
  }
  switch (stage) {
    case xrsOpen: throw lu::exception("Not a workbook of the .xls form (freexl error " + std::to_string(code) + ")");
    case xrsSheetCount: throw lu::exception("No sheets");
    case xrsSheet: throw lu::exception("Damaged sheet " + std::to_string(sheet));
    case xrsDimensions: throw lu::exception("Damaged sheet " + name);
  }
  throw lu::exception(std::string(XlsFailure) + ": unknown refusal");
}

uint16_t Le16(std::string_view bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8));
}

uint32_t Le32(std::string_view bytes, size_t at) { return Le16(bytes, at) | (uint32_t{Le16(bytes, at + 2)} << 16); }

// Whether a directory entry's name (UTF-16, up to its first zero) is one of the streams freexl
// reads the workbook from.
bool IsWorkbookStream(std::string_view entry, uint16_t nameBytes) {
  std::string name;
  for (size_t at = 0; at + 1 < nameBytes; at += 2) {
    const uint16_t unit = Le16(entry, at);
    if (unit == 0) break;
    if (unit > 0x7F) return false;
    name += static_cast<char>(unit);
  }
  return name == "Workbook" || name == "Book";
}

}  // namespace

std::string RunInChildProcess(const std::function<int(int fd)>& work, const TChildLimits& limits,
                              const std::string& failure) {
  const uint64_t mappedBytes = MappedBytes();
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) throw lu::exception(failure + ": no pipe for its process: " + std::strerror(errno));
  const pid_t child = fork();
  if (child == 0) RunChild(work, PrepareChild(ends[1], limits, mappedBytes));
  close(ends[1]);
  const lu::on_leave closeAnswer([&ends] { close(ends[0]); });
  if (child < 0) throw lu::exception(failure + ": its process could not be started: " + std::strerror(errno));
  bool reaped = false;
  int status = 0;
  // The error of a failed wait, which also ends the waiting (a child reaped by someone else).
  int waitError = 0;
  const auto reap = [&](int options) {
    for (;;) {
      const pid_t r = waitpid(child, &status, options);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) waitError = errno;
      reaped = r != 0;
      return reaped;
    }
  };
  const lu::on_leave endChild([&] {
    if (reaped) return;
    kill(child, SIGKILL);
    reap(0);
  });

  using TClock = std::chrono::steady_clock;
  const TClock::time_point deadline = TClock::now() + std::chrono::milliseconds(limits.WallMilliseconds);
  const auto msLeft = [&deadline] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
  };
  const std::string late = failure + ": its process did not end within " + Duration(limits.WallMilliseconds);
  std::string answer;
  char buffer[65536];
  for (;;) {
    const int64_t left = msLeft();
    if (left <= 0) throw lu::exception(late);
    pollfd wait{ends[0], POLLIN, 0};
    const int ready = poll(&wait, 1, static_cast<int>(std::min<int64_t>(left, 60000)));
    if (ready < 0 && errno != EINTR) throw lu::exception(failure + ": cannot wait for its process: " + std::strerror(errno));
    if (ready <= 0) continue;
    const ssize_t n = read(ends[0], buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) throw lu::exception(failure + ": cannot read the answer of its process: " + std::strerror(errno));
    if (n == 0) break;
    if (answer.size() + static_cast<uint64_t>(n) > limits.AnswerBytes) {
      throw lu::exception(failure + ": its process answered more than " + std::to_string(limits.AnswerBytes) + " bytes");
    }
    answer.append(buffer, static_cast<size_t>(n));
  }
  // The answer is complete; the child may still be busy ending (or hang in its last steps).
  for (auto pause = std::chrono::microseconds(200); !reap(WNOHANG);) {
    if (msLeft() <= 0) throw lu::exception(late);
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(20000));
  }
  if (waitError != 0) throw lu::exception(failure + ": cannot wait for its process: " + std::strerror(waitError));
  if (const std::string why = EndOfChild(status, limits); !why.empty()) throw lu::exception(failure + ": " + why);
  return answer;
}

std::string XlsDirectoryFault(std::string_view bytes) {
  constexpr std::string_view Signature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  constexpr uint32_t EntrySize = 128;
  constexpr uint16_t NameField = 64;
  // Other bytes freexl refuses by itself before it looks at the directory.
  if (bytes.size() < 512 || bytes.substr(0, 8) != Signature) return {};
  const uint16_t shift = Le16(bytes, 30);
  if (shift != 9 && shift != 12) return {};
  const uint32_t sectorSize = uint32_t{1} << shift;
  // Computed as freexl does, in 32 bits that wrap around: it reads the directory from there.
  const uint32_t directory = (Le32(bytes, 48) + 1) * sectorSize;
  if (directory > bytes.size() || bytes.size() - directory < sectorSize) return {};
  for (uint32_t entry = 0; entry < sectorSize / EntrySize; ++entry) {
    const std::string_view at = bytes.substr(directory + entry * EntrySize, EntrySize);
    const uint16_t nameBytes = Le16(at, NameField);
    if (nameBytes > NameField) {
      return "Not a workbook of the .xls form: directory entry " + std::to_string(entry) + " gives its name " +
             std::to_string(nameBytes) + " bytes, more than its field holds";
    }
    // freexl stops at the workbook's entry.
    if (IsWorkbookStream(at, nameBytes)) break;
  }
  return {};
}

void DecodeXlsAnswer(std::string_view answer, IXlsCellSink& sink) {
  TAnswerReader in(answer);
  uint32_t sheets = 0;
  uint32_t rows = 0;
  uint32_t columns = 0;
  bool anyCell = false;
  uint64_t lastCell = 0;
  for (;;) {
    const size_t at = in.Position();
    const uint8_t tag = in.U8();
    switch (tag) {
      case xatSheet: {
        if (++sheets > MaxXlsSheets) in.Damaged(at);
        rows = in.U32();
        columns = in.U32();
        if (columns > MaxXlsColumns) in.Damaged(at);
        anyCell = false;
        sink.AddSheet(in.Text());
        break;
      }
      case xatNumber:
      case xatDate:
      case xatText: {
        const uint32_t row = in.U32();
        const uint32_t column = in.U32();
        // Inside the sheet's dimensions and after the cell before: the sheet's cells stay sorted.
        const uint64_t cell = (uint64_t{row} << 32) | column;
        if (sheets == 0 || row >= rows || row >= ExcelMaxRows || column >= columns ||
            (anyCell && cell <= lastCell)) {
          in.Damaged(at);
        }
        anyCell = true;
        lastCell = cell;
        if (tag == xatText) sink.AddText(row, column, in.Text());
        else sink.AddNumber(row, column, in.F64(), tag == xatDate);
        break;
      }
      case xatRefusal: {
        const uint8_t stage = in.U8();
        const auto code = static_cast<int32_t>(in.U32());
        const uint32_t sheet = in.U32();
        const std::string name = in.Text();
        if (stage > xrsDimensions || !in.AtEnd()) in.Damaged(at);
        ThrowRefusal(static_cast<TXlsRefusalStage>(stage), code, sheet, name);
      }
      case xatEnd:
        if (!in.AtEnd()) in.Damaged(in.Position());
        return;
      default:
        in.Damaged(at);
    }
  }
}

void ReadXlsInChildProcess(const std::string& path, IXlsCellSink& sink, const TChildLimits& limits) {
  const std::string answer = RunInChildProcess([&path](int fd) { return WriteXlsAnswer(path.c_str(), fd); }, limits, XlsFailure);
  DecodeXlsAnswer(answer, sink);
}

}  // namespace DudizezAzevoz
