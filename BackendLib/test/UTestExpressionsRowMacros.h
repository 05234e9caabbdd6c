// Expands the rows of an expression table (UTestExpressions<Case>.def) into TRow initializers. No
// include guard: every table undefines the macros at its end, so this is included before each.
#define LUMORA_TEST_GROUP(name, tester, count) {TRowKind::Group, name, TRowTester::tester, count, nullptr},
#define LUMORA_TEST_EXPRESSION(text) {TRowKind::Row, text, TRowTester::Plain, 0, nullptr},
#define LUMORA_TEST_WARNING(text, expected) {TRowKind::Warning, text, TRowTester::Warning, 1, expected},
