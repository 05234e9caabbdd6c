/*
 * Tests how the leading word of a log text sets its level, and how Log echoes messages to stderr
 * while keeping warnings and errors for later.
 */
#include "service/ULogging.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

// The match is case-sensitive and needs the colon, so "error: e" and "Error e" both give llNone.
TEST(LogLevel, LeadingWordWithColon) {
  const struct {
    const char* text;
    LogLevel level;
  } cases[] = {{"Log: x", llLog},          {"Progress: 5%", llLog},   {"Warning: w", llWarning},
               {"Error: e", llError},      {"Exception: e", llError}, {"Info: i", llNone},
               {"Query: &type=x", llNone}, {"Warn: w", llNone},       {"Error e", llNone},
               {"error: e", llNone},       {"Log", llNone},           {"", llNone}};
  for (const auto& c : cases) EXPECT_EQ(LogLevelOf(c.text), c.level) << c.text;
}

TEST(Log, EchoesAndCollectsWarningsAndErrors) {
  // Starts from an empty collection.
  TakeCollectedLogMessages();
  testing::internal::CaptureStderr();
  Log("Warning: two\nlines");
  Log("Log: plain");
  Log("Query: &type=.InitializeUUIDSeed&seed=abc&");
  Log("Error: bad");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Warning: two lines\nLog: plain\nQuery: &type=.InitializeUUIDSeed&seed=abc&\nError: bad\n");
  // The line break became a space, keeping one message on one line. Taking the messages also
  // removes them.
  EXPECT_EQ(TakeCollectedLogMessages(), (std::vector<std::string>{"Warning: two lines", "Error: bad"}));
  EXPECT_TRUE(TakeCollectedLogMessages().empty());
}

}  // namespace
}  // namespace DudizezAzevoz
