// The expression namespaces run by the program: every case passes and is named by its expression
// in a result document that XML readers accept.

#include "fixtures/common/ProgramFolder.h"
#include "test/UTestExpressions.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz::UTestExpressions;

// What the test needs of a result document: the names of its test cases in document order, and its
// error and failure elements counted together.
struct TDocument {
  std::vector<std::string> Names;
  int32_t Errors = 0;
};

// A file that cannot be opened reads as empty text, which the XML reader reports as an error. That
// fails the test without ending it, and the caller gets what was read up to there.
TDocument ReadDocument(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  TDocument document;
  QXmlStreamReader reader(QByteArray::fromStdString(text.str()));
  while (!reader.atEnd()) {
    // End elements carry a name too, so without this a failure would be counted twice.
    if (reader.readNext() != QXmlStreamReader::StartElement) continue;
    if (reader.name() == QLatin1String("testcase"))
      document.Names.push_back(reader.attributes().value(QLatin1String("name")).toString().toStdString());
    if (reader.name() == QLatin1String("error") || reader.name() == QLatin1String("failure")) ++document.Errors;
  }
  EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
  return document;
}

// The case names the rows give, in order; bytes that are no UTF-8 read back as U+FFFD.
std::vector<std::string> RowCaseNames() {
  std::vector<std::string> names;
  const auto add = [&names](const std::string& text) {
    // Reading through c_str() ends a text at its first zero byte.
    names.push_back(QString::fromUtf8(text.c_str()).toStdString());
  };
  for (const std::string& caseName : CaseNames()) {
    for (const TExpressionGroup& group : CaseGroups(caseName)) {
      for (const std::string& text : group.Texts) {
        add(text);
        // The twin comes directly after its row, as the comparison with the document goes by
        // order. A text without letters to replace gives the same name twice.
        if (group.Tester == TRowTester::Text || group.Tester == TRowTester::TextTripled)
          add(MultiByteTwin(text, group.Tester == TRowTester::TextTripled));
      }
    }
  }
  return names;
}

TEST(ExpressionSuite, AFullRunPassesAndNamesEveryCaseByItsExpression) {
  QTemporaryDir temp;
  ASSERT_TRUE(temp.isValid());
  const std::string file = temp.path().toStdString() + "/r.xml";
  QProcess process;
  // The rest of the environment is inherited; only the temporary and log folders move below the
  // test's own folder, which is removed with it.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("TMPDIR", temp.path());
  environment.insert("LUMORA_LOGDIR", temp.path() + "/");
  process.setProcessEnvironment(environment);
  process.setWorkingDirectory(temp.path());
  // The program is looked up beside the test program's folder. When it cannot be started, the wait
  // below returns false and the test ends there.
  const std::string program = (lu_test::RunningProgramFolder() / ".." / "Lumora" / "Lumora").string();
  process.start(QString::fromStdString(program),
                {"-runtests", "UTestExpressions", "UTestUKivTokens", "-output", QString::fromStdString(file)});
  // Five minutes, in milliseconds.
  ASSERT_TRUE(process.waitForFinished(300000));
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  // A second parser besides Qt's reader. The command must be installed, as a shell that does not
  // find it returns a non-zero status too.
  EXPECT_EQ(std::system(("xmllint --noout '" + file + "'").c_str()), 0);

  const TDocument document = ReadDocument(file);
  EXPECT_EQ(document.Errors, 0);
  const std::vector<std::string> rows = RowCaseNames();
  // The rows, the group of time that the date-time case builds (five lists of six), the tokenizer.
  ASSERT_EQ(document.Names.size(), rows.size() + 30 + 1);
  // Walks both lists at once and moves on in the rows only on a match, so names that belong to no
  // row are skipped: with rows a, b and a document a, x, b, next ends at 2. A missing or misplaced
  // row stops it, and next is then that row's index.
  size_t next = 0;
  for (const std::string& name : document.Names)
    if (next < rows.size() && name == rows[next]) ++next;
  // The message is evaluated only when the comparison fails, and next is then below the size, so
  // rows[next] stays in range.
  EXPECT_EQ(next, rows.size()) << "first row missing in order: " << rows[next];
  EXPECT_EQ(document.Names.back(), "unknown");
  EXPECT_THAT(document.Names, testing::Contains("\t\n\n\n\n\nfalse\tor\ntrue"));
  EXPECT_THAT(document.Names, testing::Contains("right('qyzd\xEF\xBF\xBD (2001)',5) = '2001)'"));
}

}  // namespace
