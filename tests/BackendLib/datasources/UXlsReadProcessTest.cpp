/*
 * Checks how .xls workbooks are read in a separate process: how the child ends and is limited, how
 * a file's directory is checked beforehand, and how the child's answer is decoded. Errors are
 * compared as text, which WhatOf takes from a call, so the wording of the messages is under test
 * too. CompoundFile and TAnswer build files and answers byte by byte, so that a case can give one
 * field a wrong value. What is decoded arrives at an IXlsCellSink, which either records it in
 * order or fails the test.
 */
#include "datasources/UXlsReadProcess.h"

#include "datasources/UExcelReader.h"
#include "fixtures/common/TempFolder.h"
#include "lu/exception.h"
#include "lu/on_leave.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using testing::HasSubstr;
using testing::StartsWith;

// Turns the outcome of a call into text, so that success and failure can stand in one table. Only
// lu::exception is caught; an exception of another type leaves this function and fails the test
// that called it.
std::string WhatOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const lu::exception& e) {
    return e.what();
  }
  return "(no error)";
}

// Writes once and does not continue after a short count, which is reported as a failure. The child
// functions below turn that failure into exit code 1, so it cannot pass for a good answer.
bool WriteAll(int fd, const std::string& text) {
  return write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// Ends the test program's run if the child's fatal signals still reached it: the crash handler of
// the program stands in for it here.
void ForeignHandler(int) { _exit(99); }

// Runs each function in a child under its limits and compares either the answer or the error. The
// handlers and the extra pipe are set up in the parent before the loop, because a child starts
// with what its parent has at that moment.
TEST(XlsChildProcess, EndsAndLimits) {
  struct TCase {
    const char* name;
    TChildLimits limits;
    std::function<int(int)> work;
    // Holds the answer if the run succeeds and the whole message if it throws.
    const char* answerOrError;
  };
  // Each of these three starts from the default limits and changes one field, so that the error of
  // a case can be traced to that limit.
  TChildLimits quick;
  quick.WallMilliseconds = 300;
  TChildLimits frugal;
  frugal.CpuSeconds = 1;
  TChildLimits terse;
  terse.AnswerBytes = 10;
  // A pipe of the program's, far from the descriptor the child answers on.
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // F_DUPFD takes the lowest free descriptor from 100 upwards. The low originals are closed right
  // after, which leaves the pipe open at the high numbers alone.
  const int other[2] = {fcntl(ends[0], F_DUPFD, 100), fcntl(ends[1], F_DUPFD, 100)};
  close(ends[0]);
  close(ends[1]);
  const lu::on_leave closeOther([&other] {
    close(other[0]);
    close(other[1]);
  });
  const TCase cases[] = {
      {"an answer", {}, [](int fd) { return WriteAll(fd, "cells") ? 0 : 1; }, "cells"},
      {"an empty answer", {}, [](int) { return 0; }, ""},
      {"the program's descriptors are closed", {}, [&other](int fd) {
         // F_GETFD fails with -1 on a descriptor that is not open, so the child answers "closed"
         // only if both copies are gone.
         return WriteAll(fd, fcntl(other[0], F_GETFD) == -1 && fcntl(other[1], F_GETFD) == -1 ? "closed" : "open") ? 0 : 1;
       }, "closed"},
      {"an exit code", {}, [](int fd) { return WriteAll(fd, "part") ? 3 : 1; },
       "Reading: its process ended with exit code 3"},
      {"a fatal signal", {}, [](int) { return raise(SIGSEGV); }, "Reading: its process was ended by signal 11 (SIGSEGV)"},
      {"an exception", {}, [](int) -> int { throw lu::exception("thrown in the child"); },
       "Reading: its process was ended by signal 6 (SIGABRT)"},
      {"a child that never answers", quick, [](int) -> int { for (;;) pause(); }, "Reading: its process did not end within 300 ms"},
      {"a child that answers and stays", quick, [](int fd) -> int {
         // Closing the descriptor ends the answer while the process lives on. The expected error
         // shows that the time limit covers the wait for the process as well as the wait for its
         // answer.
         close(fd);
         for (;;) pause();
       }, "Reading: its process did not end within 300 ms"},
      {"a child that computes for ever", frugal, [](int) {
         // The volatile writes keep the loop from being optimised away. It uses processor time
         // without sleeping, unlike the pause() cases, which wait and use next to none.
         [[maybe_unused]] volatile uint64_t counted = 0;
         for (uint64_t i = 0;; ++i) counted = i;
         return 0;
       }, "Reading: its process used more than 1 s of processor time"},
      {"too long an answer", terse, [](int fd) { return WriteAll(fd, std::string(100000, 'x')) ? 0 : 1; },
       "Reading: its process answered more than 10 bytes"},
  };
  // A forked child inherits signal handlers. If it kept this one, raise(SIGSEGV) would end it with
  // exit code 99 and the message would name that code instead of signal 11.
  struct sigaction foreign {};
  foreign.sa_handler = ForeignHandler;
  sigemptyset(&foreign.sa_mask);
  struct sigaction savedSegv {};
  struct sigaction savedAbort {};
  sigaction(SIGSEGV, &foreign, &savedSegv);
  sigaction(SIGABRT, &foreign, &savedAbort);
  // Handlers belong to the whole test program, so without this step a later crash in another test
  // would end the program silently with code 99.
  const lu::on_leave restore([&] {
    sigaction(SIGSEGV, &savedSegv, nullptr);
    sigaction(SIGABRT, &savedAbort, nullptr);
  });
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string result;
    const std::string error = WhatOf([&] { result = RunInChildProcess(c.work, c.limits, "Reading"); });
    // When the call throws, result is still empty and the message is compared instead.
    EXPECT_EQ(error == "(no error)" ? result : error, c.answerOrError);
  }
}

// The limit counts from what the program has mapped, so it holds under AddressSanitizer as well
// (where the child dies of its report instead of seeing a null pointer).
TEST(XlsChildProcess, MemoryBeyondTheLimitIsRefused) {
  TChildLimits small;
  // 32 MiB (33554432 bytes), an eighth of the 256 MiB that the child asks for.
  small.MemoryBytes = uint64_t{32} << 20;
  const auto allocate = [](int fd) {
    const size_t size = size_t{256} << 20;
    void* block = std::malloc(size);
    if (block == nullptr) return WriteAll(fd, "refused") ? 0 : 1;
    // Writing to the block makes the system supply the pages; malloc alone may do no more than
    // reserve addresses. "obtained" therefore means that the memory could really be used.
    std::memset(block, 1, size);
    return WriteAll(fd, "obtained") ? 0 : 1;
  };
  std::string result;
  const std::string error = WhatOf([&] { result = RunInChildProcess(allocate, small, "Reading"); });
  if (error == "(no error)") EXPECT_EQ(result, "refused");
  else EXPECT_THAT(error, StartsWith("Reading: its process ended with exit code"));
  // The same request under the default limits, which shows that the refusal above came from the
  // small limit and not from the machine.
  EXPECT_EQ(RunInChildProcess(allocate, {}, "Reading"), "obtained") << "the default leaves room for large workbooks";
}

// A compound file of 512-byte sectors as freexl reads it: the header, one FAT sector (sector 0)
// and a directory (sector 1) of four entries with the given names and name lengths in bytes.
struct TEntry {
  std::string Name;
  // Stored as given and not derived from Name, so that the two can disagree. A matching length
  // counts two bytes per character plus a closing zero: "Root Entry" has 10 characters, hence 22.
  uint16_t NameBytes;
};

// Overwrites size bytes, lowest first, in a string that must already reach that far; it never
// grows the string. PutLe(file, 30, 9, 2) stores the bytes 09 00. The value has 32 bits, so size
// may be at most 4.
void PutLe(std::string& bytes, size_t at, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
}

// Sector s begins at byte 512 * (s + 1), since the header takes the first 512 bytes: the FAT is at
// 512 and the directory at 1024. The directory sector has room for 512 / 128 = 4 entries, and a
// caller must not pass more. A directoryStart other than 1 changes just the header field; the
// entries are still written at 1024.
std::string CompoundFile(const std::vector<TEntry>& entries, uint32_t directoryStart = 1) {
  std::string file(512 * 3, '\0');
  file.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
  PutLe(file, 24, 0x3E, 2);
  PutLe(file, 26, 3, 2);
  PutLe(file, 28, 0xFFFE, 2);
  PutLe(file, 30, 9, 2);
  PutLe(file, 32, 6, 2);
  PutLe(file, 44, 1, 4);
  PutLe(file, 48, directoryStart, 4);
  PutLe(file, 56, 4096, 4);
  PutLe(file, 60, 0xFFFFFFFE, 4);
  PutLe(file, 68, 0xFFFFFFFE, 4);
  // The list fills the header exactly to its end: 76 + 4 * 109 = 512. Its first element names
  // sector 0 as the FAT, the others are unused.
  for (size_t i = 0; i < 109; ++i) PutLe(file, 76 + 4 * i, i == 0 ? 0 : 0xFFFFFFFF, 4);
  for (size_t i = 0; i < 128; ++i) PutLe(file, 512 + 4 * i, i == 0 ? 0xFFFFFFFD : i == 1 ? 0xFFFFFFFE : 0xFFFFFFFF, 4);
  for (size_t e = 0; e < entries.size(); ++e) {
    const size_t at = 1024 + 128 * e;
    // Characters go to the even bytes and the odd ones keep their zero, which gives UTF-16 for
    // ASCII names. The field has 64 bytes, so a name may have at most 32 characters.
    for (size_t i = 0; i < entries[e].Name.size(); ++i) file[at + 2 * i] = entries[e].Name[i];
    // The length follows directly behind the 64-byte name field. 64 is thus the largest length
    // that stays within the field, and 66 the next even one beyond it.
    PutLe(file, at + 64, entries[e].NameBytes, 2);
    file[at + 66] = static_cast<char>(e == 0 ? 5 : 2);
  }
  return file;
}

// freexl converts as many bytes as an entry's name length says from a buffer on its stack.
TEST(XlsDirectory, NameLengthsBeyondTheFieldAreRefused) {
  struct TCase {
    const char* name;
    std::string bytes;
    // The beginning of the expected message, or empty where no fault is to be found.
    const char* fault;
  };
  // In the case that wraps around, sector 0xFFFFFFFF plus one becomes 0 in 32 bits, so the header
  // is taken for the directory. Entry 1 then begins at byte 128 and its length lies at 192, inside
  // the FAT list filled with 0xFF, which reads as 65535. Entry 0 finds zeros at byte 64 and
  // passes. Start 7 would lie at byte 4096 of a file of 1536 bytes, so there is no entry to
  // examine and no fault is reported.
  const TCase cases[] = {
      {"the longest name", CompoundFile({{"Root Entry", 22}, {std::string(31, 'n'), 64}}), ""},
      {"a name longer than its field", CompoundFile({{"Root Entry", 0xFFFF}}),
       "Not a workbook of the .xls form: directory entry 0 gives its name 65535 bytes, more than its field holds"},
      {"after other entries", CompoundFile({{"Root Entry", 22}, {"Other", 12}, {"Long", 66}}),
       "Not a workbook of the .xls form: directory entry 2 gives its name 66 bytes"},
      {"behind the workbook, where freexl stops", CompoundFile({{"Root Entry", 22}, {"Workbook", 18}, {"Long", 900}}), ""},
      {"a directory start that wraps around to the header", CompoundFile({{"Root Entry", 22}}, 0xFFFFFFFF),
       "Not a workbook of the .xls form: directory entry 1 gives its name 65535 bytes"},
      {"no compound file", "plain text", ""},
      {"a directory past the end", CompoundFile({{"Root Entry", 0xFFFF}}, 7), ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The empty text needs an exact comparison, because StartsWith("") would accept whatever fault
    // came back.
    if (c.fault[0] == '\0') EXPECT_EQ(XlsDirectoryFault(c.bytes), "");
    else EXPECT_THAT(XlsDirectoryFault(c.bytes), StartsWith(c.fault));
  }
}

class XlsReadProcess : public lu_test::TempFolderTest {};

// The file of the finding: refused before freexl sees it, in every build.
TEST_F(XlsReadProcess, TheCraftedFileIsRefused) {
  const std::string crafted = CompoundFile({{"Root Entry", 0xFFFF}});
  // Three sectors of 512 bytes: header, FAT and directory.
  EXPECT_EQ(crafted.size(), 1536u);
  TExcelReadBook book(ebkXls);
  EXPECT_FALSE(book.Load(crafted));
  EXPECT_THAT(book.ErrorMessage(), StartsWith("Not a workbook of the .xls form: directory entry 0 gives its name 65535 bytes"));
  // A refused file leaves no sheet behind in the book.
  EXPECT_EQ(book.SheetCount(), 0);
}

// Given to freexl all the same, its over-read stays in the child: freexl's own refusal in a plain
// build, the end of the child where AddressSanitizer reports the read.
TEST_F(XlsReadProcess, TheLibrarysOverReadStaysInTheChild) {
  WriteFile(At("crafted.xls"), CompoundFile({{"Root Entry", 0xFFFF}}));
  // Fails on whatever reaches it: a file that cannot be read must not deliver a sheet or a cell
  // before its error.
  struct TNoCells : IXlsCellSink {
    void AddSheet(std::string) override { ADD_FAILURE(); }
    void AddNumber(uint32_t, uint32_t, double, bool) override { ADD_FAILURE(); }
    void AddText(uint32_t, uint32_t, std::string) override { ADD_FAILURE(); }
  } sink;
  const std::string error = WhatOf([&] { ReadXlsInChildProcess(At("crafted.xls"), sink); });
  EXPECT_THAT(error, testing::AnyOf(StartsWith("Not a workbook of the .xls form (freexl error"),
                                    StartsWith("The .xls workbook could not be read: its process")));
}

// What the child answers, as DecodeXlsAnswer receives it.
class TAnswer {
 public:
  // Appends one raw byte. Like the other builders it returns the object itself, so that calls can
  // be chained; Refusal also uses it for the stage.
  TAnswer& Tag(char tag) {
    FBytes += tag;
    return *this;
  }
  TAnswer& U32(uint32_t value) {
    for (int i = 0; i < 4; ++i) FBytes += static_cast<char>(value >> (8 * i));
    return *this;
  }
  // Takes the bits of the double unchanged and writes the low half first, so the eight bytes are
  // in little-endian order like those of U32.
  TAnswer& F64(double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return U32(static_cast<uint32_t>(bits)).U32(static_cast<uint32_t>(bits >> 32));
  }
  // The length in front counts bytes, not characters: "Grüße" has 5 characters but 7 bytes in
  // UTF-8.
  TAnswer& Text(const std::string& text) {
    U32(static_cast<uint32_t>(text.size()));
    FBytes += text;
    return *this;
  }
  // Takes 13 bytes plus the name, so the sheet "Data" has 17. A Number record has 1 + 4 + 4 + 8 =
  // 17 bytes as well; the damage offsets further down rest on both sizes.
  TAnswer& Sheet(uint32_t rows, uint32_t columns, const std::string& name) { return Tag('S').U32(rows).U32(columns).Text(name); }
  TAnswer& Number(uint32_t row, uint32_t column, double value) { return Tag('N').U32(row).U32(column).F64(value); }
  TAnswer& Refusal(uint8_t stage, int32_t code, uint32_t sheet, const std::string& name) {
    return Tag('F').Tag(static_cast<char>(stage)).U32(static_cast<uint32_t>(code)).U32(sheet).Text(name);
  }
  std::string Bytes() const { return FBytes; }

 private:
  std::string FBytes;
};

// Writes sheets, numbers, dates and texts into one list, so that a comparison also covers their
// order. std::to_string gives six decimals, hence "2.500000" for 2.5.
struct TRecordingSink : IXlsCellSink {
  void AddSheet(std::string name) override { Log.push_back("sheet " + name); }
  void AddNumber(uint32_t row, uint32_t column, double value, bool date) override {
    Log.push_back(std::string(date ? "date " : "number ") + std::to_string(row) + "," + std::to_string(column) + " " +
                  std::to_string(value));
  }
  void AddText(uint32_t row, uint32_t column, std::string text) override {
    Log.push_back("text " + std::to_string(row) + "," + std::to_string(column) + " " + text);
  }
  std::vector<std::string> Log;
};

TEST(XlsAnswer, AGoodAnswer) {
  // Rows and columns are counts while cells are numbered from 0, so the text at 2,1 is in the last
  // cell of a sheet of 3 by 2. A sheet without cells is valid, and 'E' has to close the answer.
  const std::string answer = TAnswer()
                                 .Sheet(3, 2, "Data")
                                 .Number(0, 1, 2.5)
                                 .Tag('D').U32(1).U32(0).F64(45000.5)
                                 .Tag('T').U32(2).U32(1).Text("Grüße")
                                 .Sheet(0, 0, "Empty")
                                 .Tag('E')
                                 .Bytes();
  TRecordingSink sink;
  DecodeXlsAnswer(answer, sink);
  EXPECT_EQ(sink.Log, (std::vector<std::string>{"sheet Data", "number 0,1 2.500000", "date 1,0 45000.500000",
                                                "text 2,1 Grüße", "sheet Empty"}));
}

// The child is not trusted: each of its fields is checked before it is used.
TEST(XlsAnswer, DamagedAnswersAndRefusals) {
  struct TCase {
    const char* name;
    std::string answer;
    std::string error;
  };
  // A common beginning for many cases. They append to a copy, TAnswer(sheet), because the builders
  // change the object they are called on.
  const TAnswer sheet = TAnswer().Sheet(3, 2, "Data");
  const std::string cutShort = "The .xls workbook could not be read: the answer of its process was cut short";
  // The offset is the start of the record that is refused, not of the field in it. With afterSheet
  // at 17, a second Number record begins at 17 + 17 = 34.
  const auto damagedAt = [](size_t at) {
    return "The .xls workbook could not be read: the answer of its process is damaged at byte " + std::to_string(at);
  };
  const size_t afterSheet = sheet.Bytes().size();
  // A sheet that claims 0xFFFFFFFF rows does not thereby admit row 1048576. Bytes after 'E' are
  // reported at the first extra byte, but bytes after a refusal at the refusal itself. Code -4
  // leads to the memory message even in stage 0, where -20 is reported as a freexl error.
  const TCase cases[] = {
      {"nothing", "", cutShort},
      {"no end", TAnswer(sheet).Number(0, 0, 1).Bytes(), cutShort},
      {"a text longer than the rest", TAnswer().Tag('S').U32(1).U32(1).U32(0xFFFFFFFF).Text("x").Tag('E').Bytes(),
       cutShort},
      {"a cell before any sheet", TAnswer().Number(0, 0, 1).Tag('E').Bytes(), damagedAt(0)},
      {"a row outside the sheet", TAnswer(sheet).Number(3, 0, 1).Tag('E').Bytes(), damagedAt(afterSheet)},
      {"a column outside the sheet", TAnswer(sheet).Number(0, 2, 1).Tag('E').Bytes(), damagedAt(afterSheet)},
      {"a row beyond the sheet's limit", TAnswer().Sheet(0xFFFFFFFF, 1, "S").Number(1048576, 0, 1).Tag('E').Bytes(),
       damagedAt(TAnswer().Sheet(0xFFFFFFFF, 1, "S").Bytes().size())},
      {"more columns than a sheet has", TAnswer().Sheet(1, 0x10001, "S").Tag('E').Bytes(), damagedAt(0)},
      {"cells out of order", TAnswer(sheet).Number(1, 0, 1).Number(0, 1, 1).Tag('E').Bytes(),
       damagedAt(afterSheet + 17)},
      {"one cell twice", TAnswer(sheet).Number(1, 0, 1).Number(1, 0, 1).Tag('E').Bytes(),
       damagedAt(afterSheet + 17)},
      {"an unknown record", TAnswer(sheet).Tag('X').Tag('E').Bytes(), damagedAt(afterSheet)},
      {"bytes after the end", TAnswer(sheet).Tag('E').Tag('E').Bytes(), damagedAt(afterSheet + 1)},
      {"bytes after a refusal", TAnswer().Refusal(0, -2, 0, "").Tag('E').Bytes(), damagedAt(0)},
      {"an unknown refusal", TAnswer().Refusal(9, -2, 0, "").Bytes(), damagedAt(0)},
      {"freexl refused the file", TAnswer().Refusal(0, -20, 0, "").Bytes(),
       "Not a workbook of the .xls form (freexl error -20)"},
      {"freexl found no sheet count", TAnswer().Refusal(1, -2, 0, "").Bytes(), "No sheets"},
      {"freexl refused a sheet", TAnswer(sheet).Refusal(2, -2, 1, "").Bytes(), "Damaged sheet 1"},
      {"freexl refused a sheet's dimensions", TAnswer(sheet).Refusal(3, -2, 1, "Zwei").Bytes(), "Damaged sheet Zwei"},
      {"freexl ran out of memory", TAnswer().Refusal(0, -4, 0, "").Bytes(),
       "The .xls workbook could not be read: it needs more memory than its process may use"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TRecordingSink sink;
    // Only the error is compared; what the sink received before the damage is not looked at.
    EXPECT_EQ(WhatOf([&] { DecodeXlsAnswer(c.answer, sink); }), c.error);
  }
}

}  // namespace
