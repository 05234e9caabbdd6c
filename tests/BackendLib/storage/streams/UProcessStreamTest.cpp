/*
 * Runs real shell commands and checks the stream adapters around their pipes. A reader is bound to
 * one output channel, 0 for standard output and 1 for standard error, and a writer feeds standard
 * input. The process object is declared before its adapters, so it outlives them.
 */
#include "storage/streams/UProcessStream.h"

#include "fixtures/storage/StreamProbes.h"
#include "osapi/OSApiProcess.h"

#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

#include <string>

namespace {

using namespace DudizezAzevoz;
using lu_test::MessageOf;

// A failed ASSERT leaves this helper but not the calling test.
void StartShell(QProcess& process, const char* script) {
  process.start("/bin/sh", QStringList{"-c", script});
  ASSERT_TRUE(process.waitForStarted());
}

// The pause between the two prints catches a reader that takes a quiet pipe for its end and would
// return just "out1". Standard error must also stay readable after standard output has been
// drained.
TEST(ProcessStream, ReadsEachOutputChannelToItsEnd) {
  OSApi::TStandardHandlesProcess process;
  StartShell(process, "printf out1; printf err >&2; sleep 0.05; printf out2");
  TProcessStreamReader out(&process, 0);
  EXPECT_EQ(StreamToString(out), "out1out2");
  TProcessStreamReader err(&process, 1);
  EXPECT_EQ(StreamToString(err), "err");
  process.waitForFinished();
}

TEST(ProcessStream, SilentStandardErrorGivesEnd) {
  OSApi::TStandardHandlesProcess process;
  StartShell(process, "exit 0");
  TProcessStreamReader err(&process, 1);
  char c;
  EXPECT_EQ(err.Read(&c, 1), 0);
  process.waitForFinished();
}

TEST(ProcessStream, WriterFeedsStandardInput) {
  OSApi::TStandardHandlesProcess process;
  StartShell(process, "tr a-z A-Z");
  TProcessStreamWriter in(&process);
  in.WriteString("hello pipe");
  // tr runs until its input ends, so without this close the read below would wait for an end that
  // does not come.
  process.closeWriteChannel();
  TProcessStreamReader out(&process, 0);
  EXPECT_EQ(StreamToString(out), "HELLO PIPE");
  process.waitForFinished();
}

TEST(ProcessStream, WritingToAProcessThatNeverRanIsAWriteError) {
  OSApi::TStandardHandlesProcess process;
  TProcessStreamWriter in(&process);
  EXPECT_EQ(MessageOf([&] { in.WriteString("x"); }), "Stream Write Error");
}

TEST(ProcessStream, WrongDirectionCallsAreRefused) {
  OSApi::TStandardHandlesProcess process;
  TProcessStreamReader reader(&process, 0);
  TProcessStreamWriter writer(&process);
  char c;
  EXPECT_EQ(MessageOf([&] { reader.Write("a", 1); }), "Write unsupported on TProcessStreamReader.");
  EXPECT_EQ(MessageOf([&] { writer.Read(&c, 1); }), "Read unsupported on TProcessStreamWriter.");
}

}  // namespace
