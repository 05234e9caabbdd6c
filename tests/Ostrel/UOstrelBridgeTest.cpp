// The SAP bridge library's export against the local RFC gateway stand-in.

#include "UR3ConnectionConfig.h"

#include "fixtures/service/RfcGatewayStandIn.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using lu_test::RfcGatewayStandIn;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using UOstrel::TR3ConnectionConfig;
using TRows = std::vector<std::vector<std::string>>;

// This password and the wrong one used for the refused logon share a fragment, so that a single
// search of the error texts covers both.
constexpr const char* Password = "s3cret-Pa55";

// What the gateway serves. W512 and W513 differ by one character of field length, to sit on both
// sides of the 512 limit. GEN makes up 1000 rows, K0 and V0 onwards, for tests of limits and
// packages, and LATE breaks off after 10 of its 50 rows.
const char* const Fixture = R"({
  "users": {"ALICE": "s3cret-Pa55"},
  "modules": ["Z_XTRACT_IS_TABLE", "RFC_READ_TABLE", "Z_CUSTOM"],
  "tables": {
    "MARA": {"fields": [{"name": "MATNR", "length": 18}, {"name": "MAKTX", "length": 40}, {"name": "MEINS", "length": 3}],
             "rows": [["M1", "Schraube", "ST"], ["M2", "Größe ÄÖÜ €", "KG"], ["M3", "Mutter", "ST"]]},
    "W512": {"fields": [{"name": "A", "length": 500}, {"name": "B", "length": 12}], "rows": [["a", "b"]]},
    "W513": {"fields": [{"name": "A", "length": 500}, {"name": "B", "length": 13}], "rows": [["a", "b"]]},
    "GEN": {"fields": [{"name": "K", "length": 10}, {"name": "V", "length": 10}], "generate": 1000},
    "LATE": {"fields": [{"name": "X", "length": 5}], "generate": 50, "failafter": 10}
  }
})";

// The gateway is a member, so each test gets its own, with an empty call log and its default
// trust.
class OstrelBridge : public testing::Test {
 protected:
  // The braces fill the record by position, so the values must follow the order of its fields.
  TR3ConnectionConfig Config(const std::string& module = "Z_CUSTOM") const {
    return TR3ConnectionConfig{FGateway.HostPort(), 0, "ALICE", Password, "100", "EN", module};
  }
  // Every callback call (header first) of one read.
  static TRows Read(const TR3ConnectionConfig& config, const std::string& table, const std::vector<std::string>& fields,
                    const std::string& where = "", int32_t limit = 0, int32_t chunk = 0) {
    // The rows are copied into a local list that exists once per call, which lets two threads use
    // this function at the same time.
    TRows seen;
    executeQueryOnR3(config, table, fields, where, limit, chunk,
                     [&seen](const std::vector<std::string>& row) { seen.push_back(row); });
    return seen;
  }

  RfcGatewayStandIn FGateway{Fixture};
};

// The record crosses a library boundary, where caller and library must place every field alike.
// Host fills bytes 0 to 31, the system number sits at 32 and is padded to 40, and five strings of
// 32 bytes follow, the last from 168 to 200. A field added, moved or resized breaks that
// agreement.
TEST(OstrelRecord, LayoutIsTheSharedBinaryInterface) {
  EXPECT_EQ(sizeof(TR3ConnectionConfig), 200u);
  const size_t offsets[] = {offsetof(TR3ConnectionConfig, Host),     offsetof(TR3ConnectionConfig, SystemNumber),
                            offsetof(TR3ConnectionConfig, Username), offsetof(TR3ConnectionConfig, Password),
                            offsetof(TR3ConnectionConfig, Client),   offsetof(TR3ConnectionConfig, Language),
                            offsetof(TR3ConnectionConfig, FunctionModule)};
  EXPECT_THAT(offsets, ElementsAre(0u, 32u, 40u, 72u, 104u, 136u, 168u));
}

TEST_F(OstrelBridge, ReadsChooseTheModuleAndPassTheSettings) {
  // One read and the traffic it should cause. The checked module is the one whose existence is
  // asked for and which serves the one-row probe; readWith is the one that does the real read.
  struct Case {
    const char* name;
    std::string table;
    std::vector<std::string> fields;
    std::string module;
    std::string where;
    int32_t limit;
    int32_t chunk;
    TRows expected;  // header, then rows
    std::string checked;
    std::string readWith;
  };
  // The module for the real read depends on the summed field lengths: 500 + 12 = 512 still goes to
  // RFC_READ_TABLE, while 500 + 13 = 513 needs the configured module. All of MARA comes to 18 + 40
  // + 3 = 61. With an empty module name, Z_XTRACT_IS_TABLE takes its place.
  const Case cases[] = {
      {"no fields: every field in the gateway's order", "MARA", {}, "Z_CUSTOM", "", 0, 0,
       {{"MATNR", "MAKTX", "MEINS"}, {"M1", "Schraube", "ST"}, {"M2", "Größe ÄÖÜ €", "KG"}, {"M3", "Mutter", "ST"}},
       "Z_CUSTOM", "RFC_READ_TABLE"},
      {"lengths of exactly 512", "W512", {"A", "B"}, "Z_CUSTOM", "", 0, 0, {{"A", "B"}, {"a", "b"}}, "Z_CUSTOM",
       "RFC_READ_TABLE"},
      {"lengths of 513", "W513", {"A", "B"}, "Z_CUSTOM", "", 0, 0, {{"A", "B"}, {"a", "b"}}, "Z_CUSTOM", "Z_CUSTOM"},
      {"empty module", "W513", {"B", "A"}, "", "", 0, 0, {{"B", "A"}, {"b", "a"}}, "Z_XTRACT_IS_TABLE",
       "Z_XTRACT_IS_TABLE"},
      {"where clause matching no row", "MARA", {"MATNR"}, "Z_CUSTOM", "MATNR = 'none'", 0, 0, {{"MATNR"}}, "Z_CUSTOM",
       "RFC_READ_TABLE"},
      {"non-ASCII value", "MARA", {"MAKTX"}, "Z_CUSTOM", "MATNR = 'M2'", 0, 0,
       {{"MAKTX"}, {"Gr\xC3\xB6\xC3\x9F" "e \xC3\x84\xC3\x96\xC3\x9C \xE2\x82\xAC"}}, "Z_CUSTOM", "RFC_READ_TABLE"},
      {"row count and package size", "GEN", {"K"}, "Z_CUSTOM", "", 5, 2,
       {{"K"}, {"K0"}, {"K1"}, {"K2"}, {"K3"}, {"K4"}}, "Z_CUSTOM", "RFC_READ_TABLE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The gateway lives through the whole loop, so its log must be emptied for the counts below to
    // concern a single case.
    FGateway.ForgetCalls();
    // The list holds the header and the rows of the real read only; the row fetched by the probe
    // must not reach the callback.
    EXPECT_EQ(Read(Config(c.module), c.table, c.fields, c.where, c.limit, c.chunk), c.expected);
    const auto checks = FGateway.Calls("call");
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_STREQ(checks[0]["function"].GetString(), "FUNCTION_EXISTS");
    EXPECT_EQ(checks[0]["exports"]["FUNCNAME"].GetString(), c.checked);
    const auto reads = FGateway.Calls("read");
    ASSERT_EQ(reads.size(), 2u);
    // The one-row probe with the checked module, then the real read.
    EXPECT_EQ(reads[0]["function"].GetString(), c.checked);
    EXPECT_EQ(reads[0]["rowcount"].GetInt(), 1);
    EXPECT_EQ(reads[1]["function"].GetString(), c.readWith);
    // A limit of 0 is passed on as it is and means no limit, as the three rows of MARA show; a
    // limit of 5 with packages of 2 ends at K4, in the middle of a package.
    EXPECT_EQ(reads[1]["rowcount"].GetInt(), c.limit);
    EXPECT_EQ(reads[1]["packagesize"].GetInt(), c.chunk);
    EXPECT_EQ(reads[1]["where"].GetString(), c.where);
    const auto logons = FGateway.Calls("logon");
    // The check, the probe and the read share one logon, so a query must not open a connection for
    // each step.
    ASSERT_EQ(logons.size(), 1u);
    EXPECT_EQ(logons[0]["protocol"].GetInt(), 2);
    EXPECT_STREQ(logons[0]["user"].GetString(), "ALICE");
    EXPECT_STREQ(logons[0]["client"].GetString(), "100");
    EXPECT_STREQ(logons[0]["language"].GetString(), "EN");
  }
}

// Whatever goes wrong, the caller gets a std::runtime_error with the exact text, no password in
// it, and no copy of its callback left behind. A header or rows delivered before the failure stay
// delivered.
TEST_F(OstrelBridge, FailuresLeaveAsRuntimeErrorsAndDropTheCallback) {
  struct Case {
    const char* name;
    TR3ConnectionConfig config;
    std::string table;
    std::vector<std::string> fields;
    std::string error;
    // For LATE this is 11: the header and the ten rows sent before the break. The read asks for
    // packages of four, so the rows of the last, incomplete package count too.
    size_t calls;  // callback calls before the failure
  };
  TR3ConnectionConfig refused = Config();
  refused.Password = "wrong-s3cret";
  // Works on a copy of the valid settings, so the host is the only thing wrong in these cases.
  const auto host = [&](const std::string& text) {
    TR3ConnectionConfig c = Config();
    c.Host = text;
    return c;
  };
  // The message quotes the host as it was given, even when empty. A colon must be followed by a
  // number within the port range, so 70000 is refused, and a second colon or a space is refused as
  // well.
  const auto badHost = [](const std::string& text) { return "ERPException: The host '" + text + "' is no host name or host:port."; };
  const Case cases[] = {
      {"refused logon", refused, "MARA", {}, "ERPException: Name or password is incorrect (repeat logon)", 0},
      {"module not installed", Config("Z_MISSING"), "MARA", {},
       "The function module Z_MISSING is not correctly installed. Please follow our installation guide to install SAP "
       "function module.",
       0},
      {"unknown table", Config(), "NOPE", {}, "ERPException: Table NOPE does not exist", 0},
      {"unknown field", Config(), "MARA", {"MATNR", "XYZ"}, "ERPException: Field XYZ is not part of table MARA", 0},
      {"read failing mid-way", Config(), "LATE", {}, "ERPException: Connection to the SAP system was lost", 11},
      {"gateway not answering", host("127.0.0.1:1"), "MARA", {}, "ERPException: The gateway at 127.0.0.1:1 does not answer.", 0},
      {"empty host", host(""), "MARA", {}, badHost(""), 0},
      {"empty port", host("127.0.0.1:"), "MARA", {}, badHost("127.0.0.1:"), 0},
      {"port no number", host("127.0.0.1:x1"), "MARA", {}, badHost("127.0.0.1:x1"), 0},
      {"port too large", host("127.0.0.1:70000"), "MARA", {}, badHost("127.0.0.1:70000"), 0},
      {"two colons", host("a:1:2"), "MARA", {}, badHost("a:1:2"), 0},
      {"a space", host("sap host"), "MARA", {}, badHost("sap host"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The callback holds a copy of this pointer, so every living copy of the callback raises its
    // use count. A count of 1 after the call means the library has let go of all of them.
    const auto counter = std::make_shared<int>(0);
    size_t calls = 0;
    std::string error;
    try {
      executeQueryOnR3(c.config, c.table, c.fields, "", 0, 4,
                       [counter, &calls](const std::vector<std::string>&) { ++calls; });
      // Does not end the test, so the checks after the catch block still run and the remaining
      // cases are tried.
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      error = e.what();
    }
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(counter.use_count(), 1);
    EXPECT_THAT(error, Not(HasSubstr("s3cret")));
  }
}

TEST_F(OstrelBridge, GatewayOfAnotherCaIsRefused) {
  // From here on the client trusts a CA that did not issue the gateway's certificate.
  FGateway.TrustCa("other-ca.pem");
  size_t calls = 0;
  try {
    executeQueryOnR3(Config(), "MARA", {}, "", 0, 0, [&calls](const std::vector<std::string>&) { ++calls; });
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    // Only the start of the message is compared, because the reason that follows comes from the
    // TLS layer.
    EXPECT_THAT(e.what(), HasSubstr("ERPException: The TLS connection to the gateway at " + FGateway.HostPort() +
                                    " failed: "));
  }
  EXPECT_EQ(calls, 0u);
  // The handshake fails before any logon is sent, so the user name and password do not reach a
  // gateway that could not prove who it is.
  EXPECT_TRUE(FGateway.Calls("logon").empty());
  // The same gateway by its certificate's host name, with its own CA trusted again.
  FGateway.TrustCa("ca.pem");
  TR3ConnectionConfig byName = Config();
  byName.Host = "localhost:" + std::to_string(FGateway.Port());
  // The header and three rows of MARA make four, which shows that the host name is accepted as
  // well as the address.
  EXPECT_EQ(Read(byName, "MARA", {"MEINS"}).size(), 4u);
}

// An exception of the callback has to come out with its own type: std::logic_error is not a
// std::runtime_error, so wrapping it like a gateway failure would be noticed.
TEST_F(OstrelBridge, ThrowingCallbackStopsTheRead) {
  const auto counter = std::make_shared<int>(0);
  size_t calls = 0;
  EXPECT_THROW(executeQueryOnR3(Config(), "GEN", {}, "", 0, 10,
                                [counter, &calls](const std::vector<std::string>&) {
                                  // The third call is the second row, after the header and the
                                  // first one. The count stays at 3, so no further row is
                                  // delivered once the callback has thrown.
                                  if (++calls == 3) throw std::logic_error("enough");
                                }),
               std::logic_error);
  EXPECT_EQ(calls, 3u);
  EXPECT_EQ(counter.use_count(), 1);
  // The callback copy goes on success as well.
  executeQueryOnR3(Config(), "W512", {}, "", 0, 0, [counter](const std::vector<std::string>&) {});
  EXPECT_EQ(counter.use_count(), 1);
}

// Each thread has its own settings, connection and result list, and the main thread looks at the
// lists only after both joins.
TEST_F(OstrelBridge, TwoReadsAtOnceUseTheirOwnConnections) {
  TRows first;
  TRows second;
  std::thread a([&] { first = Read(Config(), "GEN", {"V"}, "", 0, 100); });
  std::thread b([&] { second = Read(Config(""), "MARA", {"MATNR"}); });
  a.join();
  b.join();
  // Fatal, because the loop below indexes up to 1000. The header comes first, then V0 to V999 in
  // order, across packages of 100 rows.
  ASSERT_EQ(first.size(), 1001u);
  EXPECT_EQ(first[0], std::vector<std::string>{"V"});
  for (size_t r = 0; r < 1000; ++r) EXPECT_EQ(first[r + 1], std::vector<std::string>{"V" + std::to_string(r)});
  EXPECT_EQ(second, (TRows{{"MATNR"}, {"M1"}, {"M2"}, {"M3"}}));
  const auto logons = FGateway.Calls("logon");
  ASSERT_EQ(logons.size(), 2u);
  // Which thread logs on first is not fixed, so the test asks only that the two connections
  // differ.
  EXPECT_NE(logons[0]["connection"].GetInt(), logons[1]["connection"].GetInt());
}

}  // namespace
