#include "application/requests/UFeedback.h"

#include <gtest/gtest.h>

#include <string>

namespace lu_test {
namespace {

using namespace DudizezAzevoz;

TEST(FeedbackMail, RowsAndBody) {
  EXPECT_EQ(FeedbackTableRow("User", "Ann"), R"(<tr><td valign ="top">User:</td><td>Ann</td></tr>)");
  // User text is escaped before its line feeds become breaks, so that it cannot add markup.
  EXPECT_EQ(FeedbackMailBody("<script>x</script>\nsecond", {{"User", "A & B"}, {"User Agent", "Moz\"illa"}}),
            R"(<div><table border="0">)"
            R"(<tr><td valign ="top">Feedback:</td><td>&lt;script&gt;x&lt;/script&gt;<br>second<br><br></td></tr>)"
            R"(<tr><td valign ="top">User:</td><td>A &amp; B</td></tr>)"
            R"(<tr><td valign ="top">User Agent:</td><td>Moz&quot;illa</td></tr>)"
            R"(</table></div>)");
}

}  // namespace
}  // namespace lu_test
