/*
 * Checks how a broken invariant is reported: the exact text in the exception, its escaped copy on
 * standard error, and the macros, casts and null checks that lead to it. Expected texts are put
 * together from file name, line, expression and message, and end with the shared Hint. Where a
 * test opens a capture of standard error itself, it closes it after the handler, since gtest
 * allows only one at a time. Other tests and compile-time checks keep failed assertions and file
 * errors apart from lu::exception.
 */
#include "UAssert.h"

#include "UExceptions.h"
#include "UFormat.h"
#include "fixtures/common/ErrorText.h"
#include "lu/assert_cast.h"
#include "lu/assert_not_null.h"
#include "lu/exception.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iostream>
#include <stdexcept>
#include <string>
#include <type_traits>

using testing::HasSubstr;

namespace {

using lu::ReportAssertionFailure;

// Returns the text of the thrown report. If the reporter returns normally, the test is marked as
// failed and the result is empty; an exception not derived from std::runtime_error passes through
// to the caller.
std::string ReportOf(std::string_view expression, const char* file, int64_t line, std::string_view message) {
  try {
    ReportAssertionFailure(expression, file, line, message);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  ADD_FAILURE() << "ReportAssertionFailure returned";
  return {};
}

// Spelled out here and not taken from BugReportHint, so a changed wording is noticed. The emoji is
// given as UTF-8 bytes, which keeps it independent of the source encoding.
const std::string Hint =
    "If you can provide complete and self-contained steps which reliably reproduce this, please report it as a bug "
    "\xF0\x9F\x90\x9E. If the bug you're seeing depends on data, please include that data in your bug report.";

TEST(AssertionReport, HintHasTheLadyBeetle) { EXPECT_EQ(lu::BugReportHint(), Hint); }

struct ReportCase {
  const char* name;
  const char* file;
  const char* message;
  std::string expected;
};

class AssertionReportText : public testing::TestWithParam<ReportCase> {};

TEST_P(AssertionReportText, IsBuiltExactly) {
  const auto& c = GetParam();
  // Expression and line are the same for every row; only file and message vary.
  EXPECT_EQ(ReportOf("len > 0", c.file, 32, c.message), c.expected);
}

// Folders are cut at either kind of slash, so a\b/c\d.cpp becomes d.cpp. A message gets a capital
// first letter, and a period unless it has one: "done." becomes "Done.". A leading digit or space
// stays as it is. An empty message gets no period, which leaves four line breaks in a row.
INSTANTIATE_TEST_SUITE_P(
    Cases, AssertionReportText,
    testing::Values(ReportCase{"EmptyMessage", "src/UStdStreams.cpp", "",
                               "UStdStreams.cpp(32): Assertion failed: len > 0.\n\n\n\n" + Hint + "\n"},
                    ReportCase{
                        "MessageGetsCapitalAndPeriod", "UStdStreams.cpp", "invalid cast: wrong type or null",
                        "UStdStreams.cpp(32): Assertion failed: len > 0.\n\nInvalid cast: wrong type or null.\n\n" +
                            Hint + "\n"},
                    ReportCase{"NoSecondPeriod", "a\\b/c\\d.cpp", "done.",
                               "d.cpp(32): Assertion failed: len > 0.\n\nDone.\n\n" + Hint + "\n"},
                    ReportCase{"DigitStaysFirst", "x/y.cpp", "2 items",
                               "y.cpp(32): Assertion failed: len > 0.\n\n2 items.\n\n" + Hint + "\n"},
                    ReportCase{"SpaceStaysFirst", "plain.cpp", " leading",
                               "plain.cpp(32): Assertion failed: len > 0.\n\n leading.\n\n" + Hint + "\n"}),
    [](const auto& row) { return std::string(row.param.name); });

// Standard error gets the report as one line, so that a message quoting outside input cannot start
// a line of its own there (a forged "Error:" line) or send terminal controls (C1 ones included).
TEST(AssertionReport, StandardErrorGetsThePrefixedTextEscapedOnOneLine) {
  testing::internal::CaptureStderr();
  // C2 9B is the UTF-8 form of the control character U+009B. The literal is split before 2J
  // because the hex escape would otherwise take the 2 as a further digit.
  const std::string what = ReportOf("x", "f.cpp", 7, "m\nError: forged\r\xC2\x9B" "2J\x1B");
  const std::string err = testing::internal::GetCapturedStderr();
  // Each control character appears as \x and two hex digits, U+009B by its code point and not by
  // its two bytes. The only real line break is the one that ends the output.
  EXPECT_EQ(err, "ASSERT: f.cpp(7): Assertion failed: x.\\x0A\\x0AM\\x0AError: forged\\x0D\\x9B2J\\x1B."
                 "\\x0A\\x0A" +
                     Hint + "\\x0A\n");
  // The exception keeps the raw characters; escaping applies to standard error alone.
  EXPECT_EQ(what, "f.cpp(7): Assertion failed: x.\n\nM\nError: forged\r\xC2\x9B" "2J\x1B.\n\n" + Hint + "\n");
}

TEST(AssertionReport, MacroReportsExpressionAndLine) {
  testing::internal::CaptureStderr();
  int value = 3;
  try {
    LU_ASSERT_MSG(value == 4, "value must be four");
    FAIL() << "no throw";
  } catch (const std::runtime_error& e) {
    const std::string what = e.what();
    // The line number is left out of the comparison, so edits higher up do not disturb this test.
    EXPECT_THAT(what, HasSubstr("UAssertTest.cpp("));
    EXPECT_THAT(what, HasSubstr("): Assertion failed: value == 4.\n\nValue must be four.\n"));
  }
  testing::internal::GetCapturedStderr();
}

// A call that throws while standard error is captured must end the capture: gtest aborts the whole
// program at the next capture otherwise, failing tests that have nothing to do with this one.
TEST(AssertionReport, AnotherExceptionLeavesNoCaptureOpen) {
  EXPECT_THROW(lu_test::AssertionReport([] { throw std::logic_error("not a broken invariant"); }),
               std::logic_error);
  EXPECT_THAT(lu_test::AssertionReport([] { LU_ASSERT(1 + 1 == 3); }), HasSubstr("Assertion failed: 1 + 1 == 3."));
  // A new capture can open only if both calls above have closed theirs, the throwing one included.
  EXPECT_EQ(lu_test::CapturedStderr([] { std::cerr << "after"; }), "after");
}

// The virtual destructor makes the type polymorphic, which a check of the real type through a Base
// pointer needs.
struct Base {
  virtual ~Base() = default;
};
struct Derived : Base {};
// A sibling of Derived, so a Derived object is never a valid target for a cast to it.
struct Other : Base {};

TEST(CheckedCast, WrongTypeAndNullFailAlike) {
  testing::internal::CaptureStderr();
  Derived d;
  Base* good = &d;
  EXPECT_EQ(lu::assert_cast<Derived>(good), &d);
  const std::string expected =
      "assert_cast.h(18): Assertion failed: ret.\n\nInvalid cast: wrong type or null.\n\n" + Hint + "\n";
  for (Base* input : {static_cast<Base*>(nullptr), good}) {
    try {
      lu::assert_cast<Other>(input);
      ADD_FAILURE() << "no throw";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), expected);
    }
  }
  testing::internal::GetCapturedStderr();
}

TEST(NotNullCheck, NullPointerReports) {
  testing::internal::CaptureStderr();
  int x = 1;
  EXPECT_EQ(lu::assert_not_null(&x), &x);
  int* none = nullptr;
  try {
    lu::assert_not_null(none);
    ADD_FAILURE() << "no throw";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(e.what(), "assert_not_null.h(12): Assertion failed: t.\n\nObject is nullptr.\n\n" + Hint + "\n");
  }
  testing::internal::GetCapturedStderr();
}

TEST(Exceptions, MessagesAreExactAndHierarchyHolds) {
  const lu::parse_error pe(std::string("bad number"));
  const lu::exception& base = pe;
  EXPECT_STREQ(base.what(), "bad number");
  const DudizezAzevoz::FileError fe("Failed to open file: /x");
  EXPECT_STREQ(static_cast<const std::runtime_error&>(fe).what(), "Failed to open file: /x");
  // Throwing or catching by value may copy an exception, so the copy has to carry the message too.
  const lu::parse_error copy = pe;
  EXPECT_STREQ(copy.what(), "bad number");
}

// File, size and format errors are no expected failures of the lu::exception kind: a handler of those
// does not take them unless it names them.
static_assert(!std::is_base_of_v<lu::exception, DudizezAzevoz::FileError>);
static_assert(!std::is_base_of_v<lu::exception, DudizezAzevoz::StreamNoSizeError>);
static_assert(!std::is_base_of_v<lu::exception, Format::FormatError>);
// All three still derive from std::runtime_error, so a handler for that type does take them.
static_assert(std::is_base_of_v<std::runtime_error, DudizezAzevoz::FileError>);
static_assert(std::is_base_of_v<std::runtime_error, DudizezAzevoz::StreamNoSizeError>);
static_assert(std::is_base_of_v<std::runtime_error, Format::FormatError>);

TEST(Exceptions, FileErrorPassesAHandlerOfExpectedFailures) {
  std::string passed;
  try {
    try {
      // The inner handler is tried first. If FileError derived from lu::exception, it would be
      // taken there and the outer handler would never run.
      throw DudizezAzevoz::FileError("Failed to open file: /x");
    } catch (const lu::exception&) {
      passed = "taken by lu::exception";
    }
  } catch (const DudizezAzevoz::FileError& e) {
    passed = e.what();
  }
  EXPECT_EQ(passed, "Failed to open file: /x");
}

}  // namespace

namespace {

using testing::HasSubstr;
using testing::StartsWith;

TEST(AssertionReport, FixedTextAndLineAreReportedInsteadOfTheCondition) {
  testing::internal::CaptureStderr();
  const int size = 3;
  // A condition that holds throws nothing, whatever text and number come with it.
  EXPECT_NO_THROW(LU_ASSERT_REPORT(size == 3, "FSize == 3", 700, "held"));
  try {
    LU_ASSERT_REPORT(size == 4, "FSize == 4", 700, "wrong size");
    ADD_FAILURE() << "no throw";
  } catch (const std::runtime_error& e) {
    // The given FSize == 4 and 700 replace the real condition and line, while the file name is
    // still that of the calling file.
    EXPECT_EQ(e.what(), "UAssertTest.cpp(700): Assertion failed: FSize == 4.\n\nWrong size.\n\n" + Hint + "\n");
  }
  testing::internal::GetCapturedStderr();
}

TEST(AssertionReport, NoThrowReporterNamesTheCallersLineAndReturns) {
  testing::internal::CaptureStderr();
  // Plus one gives the line of the call below, so the two statements must stay next to each other.
  const int line = __LINE__ + 1;
  // This reporter returns normally, so its text can be seen only on standard error, in the escaped
  // one-line form.
  lu::ReportAssertionFailureNoThrow("!FActive", "close the sub-stream first");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ASSERT: UAssertTest.cpp(" + std::to_string(line) +
                "): Assertion failed: !FActive.\\x0A\\x0AClose the sub-stream first.\\x0A\\x0A" + Hint + "\\x0A\n");
}

// Code that handles expected failures catches lu::exception; a failed check must pass it by.
TEST(AssertionReport, IsNoExpectedFailure) {
  testing::internal::CaptureStderr();
  std::string caught = "(nothing)";
  try {
    try {
      // The inner handler would catch this first if AssertionFailure derived from lu::exception,
      // and the checks at the end would then see that name instead of the report.
      LU_ASSERT(1 + 1 == 3);
    } catch (const lu::exception&) {
      caught = "lu::exception";
    }
  } catch (const lu::AssertionFailure& e) {
    caught = e.what();
  }
  testing::internal::GetCapturedStderr();
  EXPECT_THAT(caught, StartsWith("UAssertTest.cpp("));
  EXPECT_THAT(caught, HasSubstr("): Assertion failed: 1 + 1 == 3.\n"));
}

}  // namespace
