// Compiled, not run, by CTest: each case but the literal must be refused by the compiler.
#include "database/SqlParams.h"

using DudizezAzevoz::SqlQueryText;

int main() {
#if defined(CASE_literal)
  const SqlQueryText text("select 1");
#elif defined(CASE_runtime_array)
  char filled[16] = "select ";
  filled[7] = '1';
  const SqlQueryText text(filled);
#elif defined(CASE_nul_in_literal)
  const SqlQueryText text("select 1\0; drop table user");
#elif defined(CASE_c_string)
  const char* pointer = "select 1";
  const SqlQueryText text(pointer);
#endif
  return static_cast<int>(text.Text().size());
}
