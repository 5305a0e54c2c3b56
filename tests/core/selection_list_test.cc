/*
 * Table-driven checks of stringToSlice: brackets and double quotes are dropped wherever they
 * occur, the remaining text is split at every comma with blanks kept, and an empty remainder
 * yields no names while any comma yields empty ones.
 */
#include "core/selection_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace densora {
namespace {

TEST(StringToSliceTest, StripsBracketsAndQuotesAndSplitsAtEveryComma) {
  using Names = std::vector<std::string>;
  struct Case {
    const char* in;
    Names want;
  } cases[] = {
      {R"(["a.tif","b.tif"])", {"a.tif", "b.tif"}},
      {R"(["only.tif"])", {"only.tif"}},
      {"[]", {}},
      {"", {}},
      {R"([""])", {}},
      {R"("[]""")", {}},
      {R"(["a.tif", "b.tif"])", {"a.tif", " b.tif"}},  // blanks are kept
      {R"(["a,b.tif"])", {"a", "b.tif"}},              // a comma splits a name
      {R"(["x[1]\"y\".tif"])", {"x1\\y\\.tif"}},       // no escapes undone
      {",,,", {"", "", "", ""}},
      {R"(["",""])", {"", ""}},
      {"a.tif", {"a.tif"}},
      {" ", {" "}},
      {R"(["sub/c.tif","../d.tif"])", {"sub/c.tif", "../d.tif"}},
  };
  // The input text is streamed after the expectation, so a failing case names its own input.
  for (const Case& c : cases) EXPECT_EQ(stringToSlice(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace densora
