/*
 * Checks the enumeration helpers and the tables built on them. LU_ENUM yields a plain enumeration
 * and a companion with Count and FromInt, and its descriptor text is the source of the type and
 * value names. EnumArray needs exactly one entry for each value, EnumTextMap may leave keys out,
 * and EnumSet keeps values as bits. The tests pin both the rules of these helpers and selected
 * entries of the real tables, including the exact spelling of texts.
 */
#include "UEnumTables.h"

#include "fixtures/common/ErrorText.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

// The two test enumerations lie on either side of the 32-bit limit: one needs a wider mask to
// record which values were given, the other fills a 32-bit mask completely.
LU_ENUM(TThirtyEight, v0, v1, v2, v3, v4, v5, v6, v7, v8, v9, v10, v11, v12, v13, v14, v15, v16, v17, v18, v19, v20,
        v21, v22, v23, v24, v25, v26, v27, v28, v29, v30, v31, v32, v33, v34, v35, v36, v37)
LU_ENUM(TThirtyTwo, w0, w1, w2, w3, w4, w5, w6, w7, w8, w9, w10, w11, w12, w13, w14, w15, w16, w17, w18, w19, w20, w21,
        w22, w23, w24, w25, w26, w27, w28, w29, w30, w31)

TEST(EnumNames, DescriptorGivesTypeNameValueNamesAndCount) {
  // The type name comes first with a comma but no blank, then the value names, each ending in a
  // comma and each after the first led by one blank. Name lookup relies on this form.
  EXPECT_EQ(enums::Descriptor<TSortDirectionDef>, "TSortDirection,stAscending, stDescending,");
  EXPECT_EQ(EnumTypeName<TSortDirectionDef>(), "TSortDirection");
  EXPECT_EQ(TSortDirection::Count, 2);
  EXPECT_EQ(EnumName(stAscending), "stAscending");
  // The companion type is accepted as well as the plain enumeration.
  EXPECT_EQ(EnumName(TDashboardItemDifferences(diReusedRenderer)), "diReusedRenderer");
  EXPECT_EQ(EnumTypeName<TMapAttributeTypeDef>(), "TMapAttributeType");
  EXPECT_EQ(EnumName(maAutoBins), "maAutoBins");
}

TEST(EnumTables, ShortDatePatternsInDetectionOrder) {
  const char* const rows[] = {"D?M?YYYY", "YYYY?M?D", "YYYY?D?M", "M?D?YY",   "D?MMM?YYYY", "YYYY?MMM?D", "YYYY?D?MMM",
                              "MMM?D?YY", "YYMMDD",   "MMDDYY",   "DDMMYY",   "YYYYMMDD",   "M?D?YYYY",   "D?M?YY"};
  // Fatal, because with unequal sizes the loop would ask for values the enumeration lacks or leave
  // patterns unchecked.
  ASSERT_EQ(static_cast<size_t>(TShortDateFormatBackComp::Count), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i)
    EXPECT_EQ(ShortDateFormatPatterns.Lookup(TShortDateFormatBackComp::FromInt(static_cast<int64_t>(i))), rows[i]) << i;
}

TEST(EnumNames, ValueOutsideTheEnumerationIsInvalid) {
  // With two values, 2 is the first number past the end and -1 the last before the start; both
  // bounds must be checked.
  EXPECT_EQ(lu_test::ErrorText([] { EnumName(static_cast<TSortDirectionDef>(2)); }), "Invalid enum value.");
  EXPECT_EQ(lu_test::ErrorText([] { EnumName(static_cast<TSortDirectionDef>(-1)); }), "Invalid enum value.");
  EXPECT_EQ(lu_test::ErrorText([] { TSortDirection::FromInt(2); }), "Invalid enum value.");
  EXPECT_EQ(TSortDirection::FromInt(1), stDescending);
}

TEST(EnumNames, DescriptorFormIsChecked) {
  EXPECT_TRUE(enums::detail::WellFormed("T,a, b,"));
  EXPECT_TRUE(enums::detail::WellFormed("T,a,"));
  EXPECT_FALSE(enums::detail::WellFormed("T,a,b,"));    // no blank
  EXPECT_FALSE(enums::detail::WellFormed("T,a,  b,"));  // two blanks
  EXPECT_FALSE(enums::detail::WellFormed("T,a, b"));    // no closing comma
  EXPECT_FALSE(enums::detail::WellFormed("T,a = 3,"));  // explicit numbers break the name table
  // A type name without a single value is refused.
  EXPECT_FALSE(enums::detail::WellFormed("T,"));
}

// Two steps can fail, each with its own message. "2" is a number but not a value, so the error
// names the enumeration; "x" fails earlier, at the conversion to int32.
TEST(EnumNames, FromTextParsesTheNumber) {
  EXPECT_EQ(EnumFromText<TSortDirectionDef>("0"), stAscending);
  EXPECT_EQ(EnumFromText<TSortDirectionDef>("1"), stDescending);
  EXPECT_EQ(lu_test::ErrorText([] { EnumFromText<TSortDirectionDef>("2"); }),
            "Failed to parse '2' as enum type 'TSortDirection'");
  EXPECT_EQ(lu_test::ErrorText([] { EnumFromText<TSortDirectionDef>("-1"); }),
            "Failed to parse '-1' as enum type 'TSortDirection'");
  EXPECT_EQ(lu_test::ErrorText([] { EnumFromText<TSortDirectionDef>("x"); }), "Cannot convert 'x' to int32");
  EXPECT_EQ(EnumFromText<TMapAttributeTypeDef>("37"), maAutoBins);
}

TEST(EnumArrayBuild, DuplicateAndMissingValueIsRefused) {
  EXPECT_EQ(lu_test::ErrorText([] {
              // Three pairs for three values: the number is right, but gsVertical comes twice and
              // gsRadial is missing, so counting the pairs would not be enough.
              EnumArray<TGradientStyleDef, std::string> t{{gsHorizontal, "a"}, {gsVertical, "b"}, {gsVertical, "c"}};
            }),
            "missing/duplicate enum value(s)");
  EXPECT_EQ(lu_test::ErrorText([] {
              EnumArray<TGradientStyleDef, int> t{{gsHorizontal, 1}, {gsVertical, 2}};
            }),
            "missing/duplicate enum value(s)");
  EXPECT_EQ(lu_test::ErrorText([] {
              // All three values are present here; the extra pair lies outside the enumeration and
              // is reported as an invalid value, not as a duplicate.
              EnumArray<TGradientStyleDef, int> t{
                  {gsHorizontal, 1}, {gsVertical, 2}, {gsRadial, 3}, {static_cast<TGradientStyleDef>(3), 4}};
            }),
            "Invalid enum value.");
}

TEST(EnumArrayBuild, OutOfOrderPairsLandAtTheirValues) {
  // Each entry is stored under its value's number, so the order of the pairs doesn't matter.
  const EnumArray<TGradientStyleDef, int> t{{gsRadial, 3}, {gsHorizontal, 1}, {gsVertical, 2}};
  EXPECT_EQ(t.Lookup(gsHorizontal), 1);
  EXPECT_EQ(t.Lookup(gsRadial), 3);
  EXPECT_EQ(lu_test::ErrorText([&] { t.Lookup(static_cast<TGradientStyleDef>(3)); }), "Invalid enum value.");
  EXPECT_EQ(lu_test::ErrorText([&] { t.Lookup(static_cast<TGradientStyleDef>(-1)); }), "Invalid enum value.");
}

TEST(EnumArrayBuild, WideMaskSeesTheValuesAbove31) {
  // Holds 37 of the 38 values, with only v37 left out. A 32-bit mask has no bit for it, so the gap
  // would go unseen. The array behind a named initializer_list lives as long as the list, so the
  // lambda can still read it.
  std::initializer_list<std::pair<TThirtyEightDef, int>> all = {
      {v0, 0},   {v1, 1},   {v2, 2},   {v3, 3},   {v4, 4},   {v5, 5},   {v6, 6},   {v7, 7},   {v8, 8},   {v9, 9},
      {v10, 10}, {v11, 11}, {v12, 12}, {v13, 13}, {v14, 14}, {v15, 15}, {v16, 16}, {v17, 17}, {v18, 18}, {v19, 19},
      {v20, 20}, {v21, 21}, {v22, 22}, {v23, 23}, {v24, 24}, {v25, 25}, {v26, 26}, {v27, 27}, {v28, 28}, {v29, 29},
      {v30, 30}, {v31, 31}, {v32, 32}, {v33, 33}, {v34, 34}, {v35, 35}, {v36, 36}};
  EXPECT_EQ(lu_test::ErrorText([&] { EnumArray<TThirtyEightDef, int> t(all); }), "missing/duplicate enum value(s)");
  // The same need in a real table: maAutoBins has the number 37.
  EXPECT_EQ(MapAttributeTypeTexts.Lookup(maAutoBins), "(auto)");
  EXPECT_EQ(MapAttributeTypeTexts.Lookup(maTop500), "(Top 500)");
  EXPECT_EQ(MapAttributeTypeTexts.Lookup(maAll), "");
}

// 32 values is the largest table with the narrow mask: every bit of it is in use.
TEST(EnumArrayBuild, NarrowMaskHoldsThirtyTwoValues) {
  std::vector<std::pair<TThirtyTwoDef, int>> all;
  for (int i = 0; i < 32; ++i) all.emplace_back(static_cast<TThirtyTwoDef>(i), i);
  // With 32 values the mask of all values is 0xFFFFFFFF. It can't be made as (1 << 32) - 1 in 32
  // bits, since a shift by the full width is undefined.
  const EnumArray<TThirtyTwoDef, int> t(all);
  EXPECT_EQ(t.Lookup(w31), 31);
  // Removes w31, so the one bit now missing is the highest.
  all.pop_back();
  EXPECT_EQ(lu_test::ErrorText([&] { EnumArray<TThirtyTwoDef, int> u(all); }), "missing/duplicate enum value(s)");

  using Set = enums::EnumSet<TThirtyTwoDef, TThirtyTwo::Count>;
  // No bit pattern is invalid for a set of 32 values, as there are no spare bits.
  EXPECT_TRUE(Set::FromBits(0xFFFFFFFFu).IsValid());
  EXPECT_TRUE(Set{w31}.IsValid());
}

TEST(EnumTextMaps, KeyGivenTwiceKeepsTheFirstPair) {
  // Unlike EnumArray, which throws on a duplicate, the map drops the later pair: "both" stays
  // alBoth and the size is 2, not 3.
  const EnumTextMap<std::string, TAutoLoginKind> m{{"both", alBoth}, {"none", alNone}, {"both", alEnduser}};
  // Find returns a pointer that is null for an unknown key; the fatal check guards the dereference
  // that follows.
  ASSERT_NE(m.Find("both"), nullptr);
  EXPECT_EQ(*m.Find("both"), alBoth);
  EXPECT_EQ(m.size(), 2u);
  EXPECT_EQ(m.Find("Both"), nullptr);  // keys are case-sensitive
}

// Some of these maps go from text to value, others from value to text; both are read through Find.
// The texts are matched exactly, so changing one changes which settings are accepted.
TEST(EnumTextMaps, SettingsTextsParseByKey) {
  EXPECT_EQ(*AutoLoginKindByName.Find("superadmin"), alSuperadmin);
  EXPECT_EQ(*TelemetryDestinationByName.Find("memory"), tdMemory);
  EXPECT_EQ(*TelemetryEnvironmentByName.Find("production"), teProduction);
  EXPECT_EQ(*DeveloperModeByName.Find("wizard"), dmWizard);
  EXPECT_EQ(*AuthenticationTypeByName.Find("unknown authentication type"), eatUnknown);
  EXPECT_EQ(AuthenticationTypeByName.Find("azureAd"), nullptr);
  EXPECT_EQ(*AuthenticationTypeTexts.Find(eatIntegratedWindowsAuthentication), "integratedWindowsAuthentication");
  EXPECT_EQ(*LoginKindTexts.Find(eatSaml), "samllogin");
  EXPECT_EQ(*GroupKindTexts.Find(eatAzureActiveDirectory), "aadgroup");
  EXPECT_EQ(*PeriodGranularityTexts.Find(pcgLastXDays), "last");
}

// Each row takes a text that can't be derived by simply removing the prefix from the value's name,
// or an entry at the edge of its table.
TEST(EnumTables, TextsWhereTheyDifferFromTheNames) {
  struct Row {
    const char* name;
    std::string actual;
    // Holds the spelling exactly as the table has it, such as "USerFiltersList" or "Dashel";
    // tidying it up here would make the test fail.
    const char* expected;
  };
  // The lookups run while this array is built, so one that throws ends the test before any row is
  // compared.
  const Row rows[] = {
      {"position", DashboardItemPositionTexts.Lookup(dtBottomPane), "BottomPane"},
      {"http", HttpQueryMethodTexts.Lookup(hqmDelete), "DELETE"},
      {"timings", TimingsStackTypeTexts.Lookup(tsDashboardItem), "Dashel"},
      {"patchfolder0", DatabasePatchFolders.Lookup(0), "authdb-patches"},
      {"patchfolder1", DatabasePatchFolders.Lookup(1), "superdb-patches"},
      {"userfilter", UserFilterTypeTexts.Lookup(ufSelection), "Selection"},
      {"returntype", ExprReturnTypeTexts.Lookup(ertFloatLike), "real"},
      {"severity", IssueSeverityTexts.Lookup(aisDeprecated), "Deprecated"},
      {"processfilter", ProcessFilterTypeTexts.Lookup(pftIndirectlyFollowed), "indirectly followed by"},
      {"gradient", GradientStyleTexts.Lookup(gsRadial), "Radial"},
      {"sizeEmpty", SizeMethodTexts.Lookup(smSumOfRealChildren), ""},
      {"sizeLast", SizeMethodTexts.Lookup(smConstantUnlesSum), "Constant (unless sum)"},
      {"adtNull", AttributeDataTypeTexts.Lookup(adtSpecialValue), "NULL"},
      {"adtUnknown", AttributeDataTypeTexts.Lookup(adtUnknown), ""},
      {"idtCopied", InputDataTypeTexts.Lookup(idtPercentage), "Percentage"},
      {"idtBoolean", InputDataTypeTexts.Lookup(idtBoolean), "Boolean"},
      {"idtBase64", InputDataTypeTexts.Lookup(idtBinaryBase64), "Binary (base64)"},
      {"kivScope", KivVarTypeTexts.Lookup(varScope), "Scope"},
      {"kivLast", KivVarTypeTexts.Lookup(varPercentage), "percentage"},
      {"listUsedDashel", ListUsedTypeTexts.Lookup(ltDashboardItem), "ltDashel"},
      {"listUsedName", ListUsedTypeTexts.Lookup(ltUnknown), "ltUnknown"},
      {"issueTypo", IssueTypeTexts.Lookup(pmUserFiltersList), "USerFiltersList"},
      {"issueLast", IssueTypeTexts.Lookup(pmExpressionReturnType), "ExpressionReturnType"},
      {"profileLast", ProfileTimingCategoryNames.Lookup(ptcTViewLevelCalculateBinInfo),
       "ptcTViewLevelCalculateBinInfo"},
      {"differenceFirst", DashboardItemDifferenceNames.Lookup(diRecords), "diRecords"},
  };
  for (const Row& r : rows) EXPECT_EQ(r.actual, r.expected) << r.name;
}

// Several input types may share one attribute type: a Unix timestamp becomes a date-time and
// base64 data a string. The tables for old positions are indexed by plain numbers, and a number
// past their end is refused as any enumeration value would be.
TEST(EnumTables, Conversions) {
  EXPECT_EQ(AttributeDataTypeOfInputDataType.Lookup(idtPercentage), adtPercentage);
  EXPECT_EQ(AttributeDataTypeOfInputDataType.Lookup(idtUnixTimestamp), adtDateTime);
  EXPECT_EQ(AttributeDataTypeOfInputDataType.Lookup(idtBinaryBase64), adtString);
  EXPECT_EQ(AttributeDataTypeOfInputDataType.Lookup(idtBoolean), adtBoolean);
  EXPECT_EQ(IssueSeverityOfIssueType.Lookup(pmUserFiltersList), aisWarning);
  EXPECT_EQ(IssueSeverityOfIssueType.Lookup(pmDeprecated), aisDeprecated);
  EXPECT_EQ(IssueSeverityOfIssueType.Lookup(pmUnusedAttr), aisInfo);
  EXPECT_EQ(IssueSeverityOfIssueType.Lookup(pmSoftwareBug), aisError);
  EXPECT_EQ(RectanglePositionXFromOld.Lookup(1), rpxLeftOfInner);
  EXPECT_EQ(RectanglePositionXFromOld.Lookup(6), rpxCenter);
  EXPECT_EQ(RectanglePositionYFromOld.Lookup(4), rpyBottom);
  EXPECT_EQ(lu_test::ErrorText([] { RectanglePositionYFromOld.Lookup(7); }), "Invalid enum value.");
  // The mapping is its own inverse: applied twice, it returns the first direction.
  EXPECT_EQ(OtherDirection.Lookup(dirY), dirX);
  EXPECT_EQ(OtherDirection.Lookup(dirX), dirY);
}

TEST(EnumSets, BitsStandForValues) {
  enums::EnumSet<TAttributeDataTypeDef, TAttributeDataType::Count> s{adtString, adtDate};
  // Bit n stands for the value with number n: adtString is 0 and adtDate is 4, which gives 1 + 16
  // = 17.
  EXPECT_EQ(s.Bits(), 0b10001u);
  EXPECT_TRUE(s.Contains(adtDate));
  EXPECT_FALSE(s.Contains(adtInteger));
  // Both calls change the set itself and return it, so they can be chained. Bit 0 goes and bit 13
  // comes, while bit 4 stays.
  s.Exclude(adtString).Include(adtUnknown);
  EXPECT_EQ(s.Bits(), (1u << 4) | (1u << 13));
  EXPECT_TRUE(s.IsValid());
  // FromBits takes the bits unchecked and IsValid judges them afterwards: 14 values use bits 0 to
  // 13, so bit 14 is foreign. Include, in contrast, throws at once.
  EXPECT_FALSE((enums::EnumSet<TAttributeDataTypeDef, 14>::FromBits(1u << 14).IsValid()));
  EXPECT_EQ(lu_test::ErrorText([&] { s.Include(static_cast<TAttributeDataTypeDef>(14)); }), "Invalid enum value.");
}

}  // namespace
}  // namespace DudizezAzevoz
