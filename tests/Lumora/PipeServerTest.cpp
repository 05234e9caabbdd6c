// The pipe server driven from outside its process, byte for byte, through the test host
// (PipeServerTestHost.cpp) and its request types.

#include "PipeServer.h"

#include "fixtures/common/TestPrograms.h"
#include "fixtures/program/PipeClient.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace lu_test;

// The slash is escaped as the server writes it. The text is 37 bytes long, which the byte-for-byte
// test relies on.
const std::string JsonHeader = "{ \"Content-Type\":\"application\\/json\"}";
const std::string OctetHeader = "{ \"Content-Type\":\"application\\/octet-stream\"}";
// The quotation marks belong to the body, which is a JSON string.
const std::string TooManyRequests = "\"429: too many requests\"";

// The period of 251 does not divide the chunk size: 65536 % 251 is 25, so the second full chunk
// starts with byte 25 and not with 0. A lost, repeated or swapped chunk therefore changes the
// text.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

bool IsProgressReport(const ReplyFrame& reply) { return reply.body.starts_with("{\"timeout\":true,"); }

// The "messages" array of a progress report.
std::string MessagesOf(const std::string& report) {
  // The array is the last member of a report, so the text from here to the end is enough. A report
  // without it gives an empty string.
  const size_t at = report.find("\"messages\":");
  return at == std::string::npos ? std::string() : report.substr(at);
}

// One part of a multipart body: its header lines, the empty line and its content.
std::string Part(const std::string& disposition, const std::string& content) {
  // The disposition is inserted as it stands, so callers can also write unquoted, reordered or
  // missing names.
  return "Content-Disposition: form-data; " + disposition + "\r\nContent-Type: text/plain\r\n\r\n" + content;
}

// A body from its boundary line to its closing delimiter.
std::string Body(const std::string& boundary, const std::vector<std::string>& parts) {
  // The boundary is passed with its leading dashes. Body("--B", {p, q}) gives the lines --B, p,
  // --B, q and --B--. The "more" or "last" line that follows a body is left to the caller.
  std::string body = boundary + "\r\n";
  for (size_t i = 0; i < parts.size(); ++i) body += (i > 0 ? "\r\n" + boundary + "\r\n" : "") + parts[i];
  return body + "\r\n" + boundary + "--\r\n";
}

// Each test gets its own directory for the server's standard error and for its gate files. A gate
// is a file whose appearance lets a waiting request go on, so tests decide by Open when a request
// may finish instead of relying on sleeps.
class PipeServer : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this must be a writable array.
    char path[] = "/tmp/pipe_server_test_XXXXXX";
    ASSERT_NE(::mkdtemp(path), nullptr);
    FDir = path;
  }
  // Runs after the test body's local clients are destroyed, so their servers are gone before the
  // directory is removed.
  void TearDown() override { std::filesystem::remove_all(FDir); }

  // Starting a server empties the error file, so Err() shows only the output of the one started
  // last.
  std::unique_ptr<PipeClient> Start(std::vector<std::string> args = {"stdio"},
                                    PipeTransport transport = PipeTransport::Pipe) {
    return std::make_unique<PipeClient>(lu_test::ProgramBesideTest("pipe_server_test_host"), args, ErrPath(),
                                        transport);
  }
  std::string ErrPath() const { return FDir + "/stderr.txt"; }
  std::string Err() const { return FileText(ErrPath()); }
  std::string GatePath(const std::string& name) const { return FDir + "/" + name; }
  void Open(const std::string& name) const { std::ofstream(GatePath(name)) << "open"; }

  // Polls until the reply is no progress report; every report's messages are collected.
  ReplyFrame PollForResult(PipeClient& client, std::string* messages = nullptr) {
    // The count keeps a request that never finishes from polling for ever.
    for (int i = 0; i < 400; ++i) {
      ReplyFrame reply = client.Request("polling=check");
      if (!IsProgressReport(reply)) return reply;
      if (messages != nullptr) *messages += MessagesOf(reply.body);
    }
    // A fatal assertion cannot be used in a function that returns a value, so the failure is
    // recorded and an empty reply returned.
    ADD_FAILURE() << "the polled request never ended";
    return {};
  }

  std::string FDir;
};

// A separate fixture, so only the tests that depend on the kind of channel run over both
// transports.
class PipeServerOverTransport : public PipeServer, public testing::WithParamInterface<PipeTransport> {};

TEST_P(PipeServerOverTransport, SmallReplyFrameByteForByte) {
  auto client = Start({"stdio"}, GetParam());
  const std::string body = "{ \"type\":\"echo\",\"x\":\"1\"}";
  // The explicit length is needed because the literal contains zero bytes; without it the string
  // would end after 0x25, the header's 37.
  const std::string expected = std::string("\x25\x00\x00\x00", 4) + "{ \"Content-Type\":\"application\\/json\"}" +
                               "\xFF\xFF\xFF\xFF" + LittleEndian32(static_cast<uint32_t>(body.size())) + body +
                               "\xFF\xFF\xFF\xFF";
  ASSERT_EQ(JsonHeader.size(), 37u);
  EXPECT_EQ(client->Request("type=echo&x=1").raw, expected);
  // An empty body has no chunk at all, not a chunk of size 0.
  EXPECT_EQ(client->Request("type=empty").raw, Frame(JsonHeader, {}));
  const ReplyFrame large = client->Request("type=stream&size=3000000");
  EXPECT_EQ(large.body, Pattern(3000000));
  // 3000000 bytes are 45 full chunks of 65536, together 2949120, and one of 50880.
  EXPECT_EQ(large.chunkSizes.size(), 46u);
}

INSTANTIATE_TEST_SUITE_P(Transports, PipeServerOverTransport,
                         testing::Values(PipeTransport::Pipe, PipeTransport::Socket),
                         [](const auto& row) { return row.param == PipeTransport::Pipe ? "Pipe" : "Socket"; });

TEST_F(PipeServer, BodiesAreChunkedAtMost64KiB) {
  // Texts are cut into pieces of at most 65536 bytes, while a stream's chunks follow its reads:
  // 10000 bytes read by 3000 give three such chunks and one of 1000. 200000 bytes are three full
  // chunks, 196608 bytes, and 3392 more.
  const struct {
    const char* name;
    std::string line;
    size_t size;
    std::vector<uint32_t> chunks;
  } cases[] = {
      {"EmptyText", "type=empty", 0, {}},
      {"TextOfOneFullChunk", "type=text&size=65536", 65536, {65536}},
      {"TextOneByteOver", "type=text&size=65537", 65537, {65536, 1}},
      {"StreamInItsReadSizes", "type=stream&size=10000&piece=3000", 10000, {3000, 3000, 3000, 1000}},
      {"StreamOfFullReads", "type=stream&size=200000", 200000, {65536, 65536, 65536, 3392}},
  };
  // One server answers all cases, so a byte too many or too few in one reply would spoil the next.
  auto client = Start();
  for (const auto& c : cases) {
    const ReplyFrame reply = client->Request(c.line);
    EXPECT_EQ(reply.chunkSizes, c.chunks) << c.name;
    EXPECT_EQ(reply.body, Pattern(c.size)) << c.name;
    EXPECT_EQ(reply.header, c.line.starts_with("type=stream") ? OctetHeader : JsonHeader) << c.name;
  }
}

TEST_F(PipeServer, HeadersInByteOrderOfTheirNamesAndEscaped) {
  auto client = Start();
  // Byte order puts capitals before small letters, so "x-lower" comes last, after "X-Umlaut". The
  // values show the escapes for the slash, the umlaut, the tab and a control character.
  EXPECT_EQ(
      client->Request("type=headers").header,
      "{ \"A-First\":\"1\",\"Content-Type\":\"image\\/png\",\"X-Path\":\"a\\/b\",\"X-Umlaut\":\"\\u00E4\\t\\u0001\","
      "\"x-lower\":\"v\"}");
  // A reply without headers still has a header block, the two bytes of an empty object.
  EXPECT_EQ(client->Request("type=noheaders").raw, Frame("{}", {"x"}));
}

TEST_F(PipeServer, BrokenStreamStillEndsItsFrame) {
  auto client = Start();
  const ReplyFrame reply = client->Request("type=stream&size=10000&piece=3000&failafter=5000");
  // The stream breaks at 5000, in its second piece, so 2000 bytes of that piece still arrive. The
  // header has already gone out by then, so the failure cannot become an error reply; it shows
  // only in standard error.
  EXPECT_EQ(reply.chunkSizes, (std::vector<uint32_t>{3000, 2000}));
  EXPECT_EQ(reply.body, Pattern(5000));
  EXPECT_EQ(client->Request("type=echo").body, "{ \"type\":\"echo\"}");
  EXPECT_NE(Err().find("Error: Exception during streaming download: stream broke\n"), std::string::npos);
}

TEST_F(PipeServer, FailedRequestsAreAnsweredWithJsonErrors) {
  // A missing type is reported like an unknown one, with an empty name. The whole frame is
  // compared, so errors also carry the JSON header and a single chunk.
  const struct {
    const char* line;
    const char* body;
  } cases[] = {
      {"type=nosuchrequest&id=7", "{\"error\":\"Unknown request type: nosuchrequest\"}"},
      {"id=7", "{\"error\":\"Unknown request type: \"}"},
      {"type=echo&type=echo", "{\"error\":\"Duplicate parameter: type\"}"},
      {"type=echo&x=%zz", "{\"error\":\"invalid hex\"}"},
  };
  auto client = Start();
  for (const auto& c : cases) {
    const ReplyFrame reply = client->Request(c.line);
    EXPECT_EQ(reply.raw, Frame(JsonHeader, {c.body})) << c.line;
  }
}

// The line is a function because the gate's path is known only once the fixture has made its
// directory, long after the cases are listed.
struct PollMarkerCase {
  const char* name;
  std::function<std::string(const std::string&)> line;
};

// Lets a failure show the case's name; the test library would otherwise print the object's bytes.
void PrintTo(const PollMarkerCase& c, std::ostream* out) { *out << c.name; }

class PollMarkers : public PipeServer, public testing::WithParamInterface<PollMarkerCase> {};

TEST_P(PollMarkers, PolledRequestReportsProgressUntilItsResult) {
  auto client = Start();
  EXPECT_EQ(client->Request("polling=check&type=echo").body, "invalid polling state");
  // With both markers and nothing running the line starts a request.
  ReplyFrame both = client->Request("polling=check&type=echo&polling=init");
  // The first answer may already be the result or still be a progress report, depending on timing,
  // so both are accepted. The result shows that the request was started and then failed on its
  // repeated parameter.
  if (IsProgressReport(both)) both = PollForResult(*client);
  EXPECT_EQ(both.body, "{\"error\":\"Duplicate parameter: polling\"}");

  // The gate is still closed, so the request is certain to be running during the checks that
  // follow.
  const ReplyFrame first = client->Request(GetParam().line(GatePath("slow")));
  ASSERT_TRUE(IsProgressReport(first)) << first.body;
  EXPECT_EQ(first.header, JsonHeader);
  std::string messages = MessagesOf(first.body);
  // While it runs, other lines leave it alone.
  EXPECT_EQ(client->Request("type=echo").raw, Frame(JsonHeader, {TooManyRequests}));
  EXPECT_EQ(client->Request("type=echo&polling=init").body, "invalid polling state");
  // With both markers while it runs the line polls.
  EXPECT_TRUE(IsProgressReport(client->Request("polling=init&polling=check")));
  // The position reaches the report within a tick.
  std::string report;
  for (int i = 0; i < 400 && report.find("\"curcount\":50") == std::string::npos; ++i) {
    report = client->Request("polling=check").body;
    // Messages are collected from each report because none is sent twice; output arriving with a
    // skipped report would be lost.
    messages += MessagesOf(report);
  }
  // One more report after the position was seen: the child output has already been delivered, so
  // its message list must be empty.
  report = client->Request("polling=check").body;
  EXPECT_EQ(report,
            "{\"timeout\":true,\"progress\":[{\"message\":\"slow\",\"curcount\":50,\"maxcount\":100}],\"total\":500,"
            "\"type\":\"percentage\",\"messages\":[]}");
  // The child output went out once, with the first report after it was collected.
  const std::string shipped = "\"messages\":[\"[out] started\",\"[err] warned\"]}";
  // Equal first and last positions mean the text occurs at most once. Both would also be equal if
  // it were missing, which the next check rules out.
  EXPECT_EQ(messages.find(shipped), messages.rfind(shipped));
  EXPECT_NE(messages.find(shipped), std::string::npos) << messages;

  Open("slow");
  EXPECT_EQ(PollForResult(*client).raw, Frame(JsonHeader, {"{\"done\":true}"}));
  // The result is handed out once; after it there is nothing left to poll and ordinary requests
  // are accepted again.
  EXPECT_EQ(client->Request("polling=check").body, "invalid polling state");
  EXPECT_EQ(client->Request("type=echo").body, "{ \"type\":\"echo\"}");
}

// The marker stands at the start, the end and the middle of the line, so it must be found wherever
// it is in the query.
INSTANTIATE_TEST_SUITE_P(
    Positions, PollMarkers,
    testing::Values(
        PollMarkerCase{"First", [](const std::string& gate) { return "polling=init&type=slow&gate=" + gate; }},
        PollMarkerCase{"Last", [](const std::string& gate) { return "type=slow&gate=" + gate + "&polling=init"; }},
        PollMarkerCase{"Middle", [](const std::string& gate) { return "type=slow&polling=init&gate=" + gate; }}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(PipeServer, CancelStopsThePolledRequestAndIsClearedByItsReply) {
  auto client = Start();
  // This gate is never opened, so only the cancel can end the request.
  ASSERT_TRUE(IsProgressReport(client->Request("type=slow&polling=init&gate=" + GatePath("never"))));
  // The poll that carries the cancel is still answered with a progress report; the canceled result
  // comes with a later poll.
  EXPECT_TRUE(IsProgressReport(client->Request("polling=check&cancel=true")));
  EXPECT_EQ(PollForResult(*client).body, "{\"error\":\"Scan canceled\"}");
  // The next request runs undisturbed.
  ASSERT_TRUE(IsProgressReport(client->Request("type=slow&polling=init&gate=" + GatePath("second"))));
  // A cancel flag left over from the first request would end this one as canceled instead of done.
  EXPECT_TRUE(IsProgressReport(client->Request("polling=check")));
  Open("second");
  EXPECT_EQ(PollForResult(*client).body, "{\"done\":true}");
}

// The slow request looks for a cancel only after its gate opened, so it ends canceled exactly when
// the cancel flag is still set then. A refused line neither sets the flag nor clears it.
TEST_F(PipeServer, RefusedLinesLeaveTheCancelFlagAsTheyFoundIt) {
  // In the first two cases a valid poll sets the flag and a refused line follows, which must not
  // clear it. In the next two the refused line itself carries the cancel, which must not count.
  // The last case shows that a refused line alone changes nothing.
  const struct {
    const char* name;
    std::vector<std::string> lines;
    const char* result;
  } cases[] = {
      {"CancelPollThenRefusedLine", {"polling=check&cancel=true", "type=echo"}, "{\"error\":\"Scan canceled\"}"},
      {"CancelPollThenInvalidPoll", {"polling=check&cancel=true", "polling=init"}, "{\"error\":\"Scan canceled\"}"},
      {"CancelInTheRefusedLine", {"type=echo&cancel=true"}, "{\"done\":true}"},
      {"CancelInAnInvalidPoll", {"polling=init&cancel=true"}, "{\"done\":true}"},
      {"RefusedLineWithoutCancel", {"type=echo"}, "{\"done\":true}"},
  };
  auto client = Start();
  for (const auto& c : cases) {
    // Each case has its own gate, since the server is shared and a gate opened for an earlier case
    // would release the request too early.
    const std::string gate = std::string(c.name);
    ASSERT_TRUE(IsProgressReport(client->Request("type=slow&lazy=1&polling=init&gate=" + GatePath(gate)))) << c.name;
    for (const std::string& line : c.lines) {
      const ReplyFrame reply = client->Request(line);
      // The valid polls are left out here; every other line must get one of the two refusals,
      // which shows that it was not run.
      if (line.find("polling=check") == std::string::npos) {
        EXPECT_TRUE(reply.body == TooManyRequests || reply.body == "invalid polling state") << c.name;
      }
    }
    Open(gate);
    EXPECT_EQ(PollForResult(*client).body, c.result) << c.name;
  }
}

TEST_F(PipeServer, UploadFieldsJoinTheQueryAndTheFileIsLeftToTheHandler) {
  auto client = Start();
  const std::string boundary = "--XyZ42";
  client->SendLine("type=upload&read=first&upload-type=mime-multipart");
  // The file's content holds a line that is only the beginning of the boundary, --XyZ4 against
  // --XyZ42, and must stay content. The semicolon inside the quoted file name must not end the
  // parameter.
  client->Send(Body(boundary, {Part("name=\"x\"", "1"), Part("name=\"a b\"", "x&y"),
                               Part("name=f; filename=\"t;1.txt\"", "hello\r\n--XyZ4\r\nworld")}) +
               "last\r\n");
  EXPECT_EQ(client->ReadReply().body,
            "{\"parser\":true,\"parts\":[{\"name\":\"f\",\"filename\":\"t;1.txt\",\"content\":\"hello\\r\\n--"
            "XyZ4\\r\\nworld\"}]}");
  // This request is read correctly only if the upload was consumed up to and including its "last"
  // line.
  EXPECT_EQ(client->Request("type=echo").body, "{ \"type\":\"echo\"}");
  // Names and values are encoded again when they join the query: "a b" becomes a%20b, and the
  // ampersand in "x&y" becomes %26, so it cannot split the parameter.
  EXPECT_NE(Err().find("Query: &type=upload&read=first&upload-type=mime-multipart&&x=1&a%20b=x%26y&&.\n"),
            std::string::npos);
}

TEST_F(PipeServer, UploadOfSeveralBodiesReadByTheHandler) {
  auto client = Start();
  client->SendLine("upload-type=mime-multipart&type=upload&read=all");
  // Each body has its own boundary, "more" announces another one, and the third has no parts at
  // all. The parts also vary their form: an unquoted name, spaces around the separators, and the
  // file name before the name. The parts of all bodies arrive as one list.
  client->Send(Body("--One", {Part("name=\"f1\"; filename=\"a.txt\"", "one")}) + "more\r\n" +
               Body("--Two", {Part("name=g", "2"), Part("filename=\"b.bin\" ; name = \"f2\"", "two")}) + "more\r\n" +
               "--Three--\r\nlast\r\n");
  EXPECT_EQ(client->ReadReply().body,
            "{\"parser\":true,\"parts\":[{\"name\":\"f1\",\"filename\":\"a.txt\",\"content\":\"one\"},"
            "{\"name\":\"g\",\"filename\":\"\",\"content\":\"2\"},"
            "{\"name\":\"f2\",\"filename\":\"b.bin\",\"content\":\"two\"}]}");
  EXPECT_EQ(client->Request("type=echo").body, "{ \"type\":\"echo\"}");
}

TEST_F(PipeServer, AHugeRequestIsAnsweredAndLoggedWhole) {
  auto client = Start();
  // 4 MiB is more than a pipe holds at once by default, so the line reaches the server in many
  // pieces.
  const std::string value(4 << 20, 'v');
  EXPECT_NE(client->Request("type=echo&x=" + value).body.find(value), std::string::npos);
  EXPECT_EQ(client->Request("type=echo").body, "{ \"type\":\"echo\"}");
  EXPECT_NE(Err().find("Query: &type=echo&x=" + value + "&.\n"), std::string::npos);
}

TEST_F(PipeServer, WhatTheHandlerLeavesOfAnUploadIsDrained) {
  const struct {
    const char* name;
    // The file's 300000 bytes cannot contain a delimiter by chance: in the pattern byte 13 is
    // always followed by 14, so there is no line break in it.
    std::string body;
    // Fields join the query only up to the first part that is not a plain named field. After the
    // file, or after the part without a name, the later fields are drained and do not appear, so
    // y=2 shows only in the case made of fields alone.
    std::string query;
  } cases[] = {
      {"FileFirstAndFurtherBodies",
       Body("--B", {Part("name=f; filename=big", Pattern(300000)), Part("name=x", "1")}) + "more\r\n" +
           Body("--C", {Part("name=y", "2")}) + "last\r\n",
       "&type=upload&read=none&upload-type=mime-multipart&&&"},
      {"FieldsOnly", Body("--B", {Part("name=x", "1"), Part("name=y", "2")}) + "last\r\n",
       "&type=upload&read=none&upload-type=mime-multipart&&x=1&y=2&&"},
      {"PartWithoutName", Body("--B", {Part("other=1", "z"), Part("name=y", "2")}) + "last\r\n",
       "&type=upload&read=none&upload-type=mime-multipart&&&"},
      // An empty body is complete at once: no "last" line follows.
      {"EmptyUpload", "--B--\r\n", "&type=upload&read=none&upload-type=mime-multipart&&&"},
  };
  auto client = Start();
  for (const auto& c : cases) {
    client->SendLine("type=upload&read=none&upload-type=mime-multipart");
    client->Send(c.body);
    EXPECT_EQ(client->ReadReply().body, "{\"parser\":true,\"parts\":[]}") << c.name;
    // If anything of the upload were left in the input, it would be read as this request, and the
    // echoed case name would not come back.
    EXPECT_EQ(client->Request("type=echo&case=" + std::string(c.name)).body,
              "{ \"case\":\"" + std::string(c.name) + "\",\"type\":\"echo\"}");
    EXPECT_NE(Err().find("Query: " + c.query + ".\n"), std::string::npos) << c.name;
  }
}

TEST_F(PipeServer, BrokenUploadEndsTheServer) {
  // In each case the server can no longer tell where the next request begins, so it ends instead
  // of answering. Only the second case needs the input closed; the other two must end the server
  // while its input is still open.
  const struct {
    const char* name;
    std::string body;
    bool closeInput;
  } cases[] = {
      {"DelimiterWithAnotherRest", "--B\r\n" + Part("name=x", "1") + "\r\n--Bjunk\r\n", false},
      {"InputEndsInsideAPart", "--B\r\n" + Part("name=x", "1"), true},
      {"NeitherMoreNorLast", Body("--B", {Part("name=x", "1")}) + "again\r\n", false},
  };
  for (const auto& c : cases) {
    // Each case ends its server, so the next one needs a new one.
    auto client = Start();
    client->SendLine("type=upload&read=none&upload-type=mime-multipart");
    client->Send(c.body);
    if (c.closeInput) client->CloseInput();
    // Reading to the end shows that no reply was sent, not even an error.
    EXPECT_EQ(client->ReadToEnd(), "") << c.name;
    // The exit code is 0 even here, so the warning in standard error is the only sign of the
    // broken upload.
    EXPECT_EQ(client->WaitForExit(), 0) << c.name;
    EXPECT_NE(Err().find("[warning] pipeserver abort failed: Invalid multipart request.\n"), std::string::npos)
        << c.name << Err();
  }
}

TEST_F(PipeServer, EmptyLineStopsTheServer) {
  // The expected log line changes in its last digit once a logoff has succeeded, and a later
  // request does not change it back. A logoff that fails on its repeated parameter leaves the
  // digit as it was.
  const struct {
    const char* name;
    std::vector<std::string> lines;
    const char* logLine;
  } cases[] = {
      {"AfterARequest", {"type=echo"}, "Log: Timeout: 010.\n"},
      {"AfterALogoff", {"type=logoff", "type=echo"}, "Log: Timeout: 011.\n"},
      {"FailedLogoffIsNoLogoff", {"type=logoff&type=logoff"}, "Log: Timeout: 010.\n"},
  };
  for (const auto& c : cases) {
    auto client = Start();
    for (const std::string& line : c.lines) client->Request(line);
    // SendLine adds the line break, so an empty line goes out, which is not the same as sending
    // nothing.
    client->SendLine("");
    EXPECT_EQ(client->ReadToEnd(), "") << c.name;
    EXPECT_EQ(client->WaitForExit(), 0) << c.name;
    const std::string err = Err();
    EXPECT_NE(err.find("Start Pipeserver: stdio.\n"), std::string::npos) << c.name;
    const size_t stop = err.find(c.logLine);
    EXPECT_NE(stop, std::string::npos) << c.name << err;
    // The handler must be destroyed after the loop has stopped, so its line has to stand later in
    // the log.
    EXPECT_GT(err.find("Log: test handler destroyed.\n"), stop) << c.name;
    // Stopping by an empty line is the regular way and gives no warning, unlike the end of the
    // input.
    EXPECT_EQ(err.find("[warning]"), std::string::npos) << c.name;
  }
}

TEST_F(PipeServer, EndOfInputStopsTheServer) {
  // In no case is there a complete line left to answer. A lone carriage return does not end a
  // line, so "type=echo" followed by it gets no reply, and an end exactly between two lines gives
  // the same warning.
  const struct {
    const char* name;
    std::string unfinished;
  } cases[] = {{"AtALineBoundary", ""}, {"InsideALine", "type=ec"}, {"AfterALoneCarriageReturn", "type=echo\r"}};
  for (const auto& c : cases) {
    auto client = Start();
    client->Request("type=echo");
    // For the first case this sends nothing, so the input ends right after a complete line.
    client->Send(c.unfinished);
    client->CloseInput();
    EXPECT_EQ(client->ReadToEnd(), "") << c.name;
    EXPECT_EQ(client->WaitForExit(), 0) << c.name;
    const std::string err = Err();
    EXPECT_NE(err.find("Log: Timeout: 010.\n"), std::string::npos) << c.name;
    EXPECT_NE(err.find("[warning] pipeserver abort failed: EOF before EOL: \n"), std::string::npos) << c.name;
  }
}

// The reader's end stops the loop only while it waits for a query: after the polled request the
// server waits for the next one until its idle limit (here shortened) has passed.
TEST_F(PipeServer, EndOfInputDuringAPolledRequestStopsAtTheIdleLimit) {
  // The limit is shortened so that the test need not wait for the usual one, but is long enough
  // for the request to be started and released first.
  auto client = Start({"-idle-ms=3000", "stdio"});
  ASSERT_TRUE(IsProgressReport(client->Request("type=slow&polling=init&gate=" + GatePath("slow"))));
  client->CloseInput();
  // Opened only after the input was closed, so the end of the input falls while the request is
  // still running.
  Open("slow");
  EXPECT_EQ(client->WaitForExit(), 0);
  const std::string err = Err();
  EXPECT_NE(err.find("Log: Timeout: 110.\n"), std::string::npos) << err;
  EXPECT_NE(err.find("[warning] pipeserver abort failed: EOF before EOL: \n"), std::string::npos) << err;
}

// The empty line cannot be handed over while the polled request holds the channel: the reader
// ends by that refusal, and the server stops at its idle limit (here shortened) after the request.
TEST_F(PipeServer, EmptyLineWhileAPolledRequestRunsIsRefused) {
  auto client = Start({"-idle-ms=3000", "stdio"});
  ASSERT_TRUE(IsProgressReport(client->Request("type=slow&polling=init&gate=" + GatePath("slow"))));
  // The gate is still closed, so the request is certain to hold the channel when this line
  // arrives.
  client->SendLine("");
  Open("slow");
  // The result of the polled request is never sent, because no poll asks for it.
  EXPECT_EQ(client->ReadToEnd(), "");
  EXPECT_EQ(client->WaitForExit(), 0);
  const std::string err = Err();
  // The search stops at the parenthesis because a source position follows that the test does not
  // fix. The check below requires the assertion text to begin at the first closing parenthesis
  // after it.
  const size_t warning = err.find("[warning] pipeserver abort failed: PipeServer.cpp(");
  ASSERT_NE(warning, std::string::npos) << err;
  // The report's own line breaks are escaped: the warning stays one line.
  EXPECT_EQ(err.find("): Assertion failed: unsafe.\\x0A\\x0A", warning), err.find(')', warning)) << err;
  EXPECT_NE(err.find("Log: Timeout: 110.\n"), std::string::npos) << err;
}

TEST_F(PipeServer, ArgumentsThatSelectNoMode) {
  // The mode's name is case-sensitive, must be present and must stand alone.
  const std::vector<std::vector<std::string>> cases = {{"STDIO"}, {}, {"stdio", "extra"}};
  for (const auto& args : cases) {
    auto client = Start(args);
    // Exit code 2 tells wrong arguments apart from a regular stop, which gives 0.
    EXPECT_EQ(client->WaitForExit(), 2);
    std::string joined;
    // The arguments are joined by single spaces as the server logs them; with none, the line is
    // "Start Pipeserver: .".
    for (const std::string& arg : args) joined += (joined.empty() ? "" : " ") + arg;
    EXPECT_NE(Err().find("Start Pipeserver: " + joined + ".\n"), std::string::npos) << joined;
  }
}

TEST_F(PipeServer, IdleServerStopsAlthoughItsReaderWaits) {
  // Nothing is sent and the input stays open, so only the idle limit can end this server.
  auto client = Start({"-idle-ms=200", "stdio"});
  EXPECT_EQ(client->WaitForExit(), 0);
  EXPECT_NE(Err().find("Log: Timeout: 110.\n"), std::string::npos) << Err();
  // The channel keeps what was written before the exit, so an empty result shows that the server
  // sent nothing at all.
  EXPECT_EQ(client->ReadToEnd(), "");
}

// A producer that sends a piece every few milliseconds writes reply data into every idle wait,
// unless this machine stalls for the whole of one.
TEST_F(PipeServer, ReplyDataWrittenDuringTheIdleWaitKeepsTheServerAlive) {
  auto client = Start({"-idle-ms=1000", "stdio"});
  // The size is only an upper bound, far more than is meant to be sent; the gate ends the stream
  // earlier.
  client->SendLine("type=stream&size=1000000000&piece=1000&until=" + GatePath("end"));
  ReplyFrame reply;
  std::string readError;
  // The reply has to be read while this thread watches the log. With no reader the channel would
  // fill up, the stream would stall and the server would count as idle.
  std::thread reader([&] {
    try {
      reply = client->ReadReply();
    } catch (const PipeClientError& e) {
      // An exception that left the thread's function would end the whole test program, so its text
      // is kept and checked after the join.
      readError = e.what();
    }
  });
  // The result is only checked after the join: a fatal assertion here would leave the test with
  // the thread still running, which also ends the program. The gate is opened either way so that
  // the reader can finish.
  const bool retried = WaitForText(ErrPath(), "Log: Timeout: Retry.\n");
  Open("end");
  reader.join();
  ASSERT_EQ(readError, "");
  EXPECT_TRUE(retried) << Err();
  // How much was sent depends on timing, so the body is compared with the pattern of its own
  // length.
  EXPECT_EQ(reply.body, Pattern(reply.body.size()));
  EXPECT_EQ(client->Request("type=echo").body, "{ \"type\":\"echo\"}");
  client->SendLine("");
  EXPECT_EQ(client->WaitForExit(), 0);
  EXPECT_NE(Err().find("Log: Timeout: 010.\n"), std::string::npos);
}

TEST_F(PipeServer, IdleServerStopsAlthoughItsReaderDrainsAnUnfinishedUpload) {
  auto client = Start({"-idle-ms=200", "stdio"});
  client->SendLine("type=upload&read=none&upload-type=mime-multipart");
  // The part has no closing delimiter and the input stays open, so the server's reader stays
  // waiting inside the upload.
  client->Send("--B\r\n" + Part("name=f; filename=x", "the front end stops here"));
  EXPECT_EQ(client->WaitForExit(), 0);
  const std::string err = Err();
  EXPECT_NE(err.find("Log: Timeout: 110.\n"), std::string::npos) << err;
  // Stopping breaks off the unfinished upload, which is reported in the same words as a malformed
  // one.
  EXPECT_NE(err.find("[warning] pipeserver abort failed: Invalid multipart request.\n"), std::string::npos) << err;
  EXPECT_EQ(client->ReadToEnd(), "");
}

TEST_P(PipeServerOverTransport, IdleServerStopsAlthoughItsWriterWaitsForTheReader) {
  auto client = Start({"-idle-ms=300", "stdio"}, GetParam());
  // Nobody reads this reply. 50 MB are far more than either kind of channel holds, so the server's
  // writer blocks in the middle of the stream.
  client->SendLine("type=stream&size=50000000");
  // WaitForExit does not read the output, which is what keeps the writer blocked until the idle
  // limit.
  EXPECT_EQ(client->WaitForExit(), 0);
  const std::string err = Err();
  EXPECT_NE(err.find("Log: Timeout: 110.\n"), std::string::npos) << err;
  // The blocked write has to fail for the server to end, and the stream reports that as its own
  // error.
  EXPECT_NE(err.find("Error: Exception during streaming download: Write failed.\n"), std::string::npos) << err;
}

TEST_F(PipeServer, LineAfterTheLoopEndedGetsNoReply) {
  // The destroy gate keeps the process alive after its loop has ended, which gives the test time
  // to send one more line.
  auto client = Start({"-idle-ms=200", "-destroy-gate=" + GatePath("destroy"), "stdio"});
  // Waiting for this log line makes sure the loop has ended before the request is sent; otherwise
  // the request might still be answered.
  ASSERT_TRUE(WaitForText(ErrPath(), "Log: Timeout: 110.\n"));
  client->SendLine("type=echo");
  // The line is still read and logged although no loop is left to answer it, so the empty output
  // below is not merely a line that never arrived.
  ASSERT_TRUE(WaitForText(ErrPath(), "Query: &type=echo&.\n"));
  Open("destroy");
  EXPECT_EQ(client->WaitForExit(), 0);
  EXPECT_EQ(client->ReadToEnd(), "");
}

}  // namespace
