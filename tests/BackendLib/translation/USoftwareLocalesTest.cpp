#include "translation/USoftwareLocales.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

namespace DudizezAzevoz {
namespace {

TEST(SoftwareLocales, TheLocalesRowByRow) {
  EXPECT_THAT(OfficiallySupportedLocales, testing::ElementsAre("de", "en", "es", "es-MX", "fr", "ja", "ko", "nl", "pt",
                                                               "pt-BR", "ru", "tr", "zh-CN"));
}

// The resource gives every symbolic key; those the back end writes itself have their English texts, the
// others (the web client's wording) are empty.
TEST(SoftwareLocales, TheBuiltInEnglishTexts) {
  const std::map<std::string, std::string> texts = BuiltInEnglishTexts();
  EXPECT_EQ(texts.size(), 115u);
  for (const auto& [key, text] : texts) EXPECT_TRUE(key.starts_with("!!")) << key;
  const struct {
    const char* key;
    const char* text;
  } rows[] = {
      {"!!NOT_LOGGED_IN", "Not logged in."},
      {"!!ERROR_INVALID_LOGIN", "No such combination of organization/email/password exists."},
      {"!!DOT_FAIL_COMPLETE", "Could not compute graph layout. Please try to reduce the number of edges or activities."},
      {"!!ERROR_TOTP_CODE_INVALID", "Your TOTP code is invalid."},
      {"!!LogInText", ""},
      {"!!_formatDurationEl$long$years", ""},
      {"!!MoreThan80%", ""},
  };
  for (const auto& row : rows) {
    ASSERT_TRUE(texts.contains(row.key)) << row.key;
    EXPECT_EQ(texts.at(row.key), row.text) << row.key;
  }
}

}  // namespace
}  // namespace DudizezAzevoz
