/*
 * Table-driven checks of three path helpers: CleanPath's lexical normalisation, JoinPath's joining
 * of a root and a name, and MoveTarget's choice of the directory a move leads to. Each test walks
 * an array of input and expected pairs, and streams the quoted inputs into the failure message so
 * that a failing row names itself. The tables pin down the edge cases: empty input, repeated and
 * trailing slashes, '.' and '..' at the root and beyond it, and names that only start with dots.
 */
#include "io/paths.h"

#include <gtest/gtest.h>

#include "io/file_contents.h"

namespace densora {
namespace {

TEST(CleanPathTest, CleansLexically) {
  // Leading '..' survive in relative paths but vanish at '/', e.g. "/../../a/.." reduces to
  // "/a/.." and then "/". An empty input becomes ".", not "".
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"", "."},
      {".", "."},
      {"./", "."},
      {"..", ".."},
      {"../", ".."},
      {"../..", "../.."},
      {"../../abc", "../../abc"},
      {"abc", "abc"},
      {"a/b/c", "a/b/c"},
      {"/", "/"},
      {"//", "/"},
      {"/abc", "/abc"},
      {"abc/", "abc"},
      {"/abc/", "/abc"},
      {"abc//def//ghi", "abc/def/ghi"},
      {"///abc//", "/abc"},
      {"abc/./def", "abc/def"},
      {"/./abc/def", "/abc/def"},
      {"abc/.", "abc"},
      {"abc/def/ghi/../jkl", "abc/def/jkl"},
      {"abc/def/../ghi/../jkl", "abc/jkl"},
      {"abc/def/../..", "."},
      {"abc/def/../../..", ".."},
      {"/abc/def/../..", "/"},
      {"/abc/def/../../..", "/"},
      {"abc/def/../../../ghi/jkl/../../../mno", "../../mno"},
      {"abc/../../././../def", "../../def"},
      {"/..", "/"},
      {"/../a", "/a"},
      {"/../../a/..", "/"},
      {"a/...", "a/..."},
      {"..a/.b", "..a/.b"},
  };
  // The input is quoted in the failure message so that an empty input still shows up visibly.
  for (const Case& c : cases) EXPECT_EQ(CleanPath(c.in), c.want) << '"' << c.in << '"';
}

TEST(JoinPathTest, JoinsNonEmptyPartsAndCleans) {
  // Unlike CleanPath, an empty root with an empty name gives "" rather than ".". An absolute name
  // is still placed below the root ("/data" + "/x" gives "/data/x"), while '..' in the name can
  // climb above it ("/data" + "../../../etc" gives "/etc").
  struct Case {
    const char* root;
    const char* name;
    const char* want;
  } cases[] = {
      {"", "", ""},
      {"a", "", "a"},
      {"", "b", "b"},
      {"a", "b", "a/b"},
      {"a/", "b", "a/b"},
      {"/", "", "/"},
      {"/", "a", "/a"},
      {"/data", "/x", "/data/x"},
      {"/data", "x/", "/data/x"},
      {"/data", "../..", "/"},
      {"/data", "../", "/"},
      {"/data/cores", "..", "/data"},
      {"/data/cores", "./a//b/../c", "/data/cores/a/c"},
      {"/data", "../../../etc", "/etc"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JoinPath(c.root, c.name), c.want) << '"' << c.root << "\" + \"" << c.name << '"';
  }
}

TEST(MoveTargetTest, WorksOutTheNextDirectory) {
  // ".." and "../" differ from "/data": the first gives "" and the second "/". Moving up from "/"
  // or "" also gives "".
  struct Case {
    const char* root;
    const char* move;
    const char* want;
  } cases[] = {
      {"/data/cores", ".", "/data/cores"},
      {"/data/cores", "..", "/data"},
      {"/data", "..", ""},  // listing the empty path fails: the explorer stays
      {"/", "..", ""},
      {"", "..", ""},
      {"relative", "..", "relative"},  // no "/": the root itself
      {"/data/cores", "../..", "/"},
      {"/a/b/c", "../..", "/a"},
      {"/data", "../", "/"},
      {"/data", "/x", "/data/x"},
      {"/data", "x", "/data/x"},
      {"/data", "x/./y/", "/data/x/y"},
      {"/data", "", "/data"},
      {"/", "x", "/x"},
      {"/data", "./", "/data"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MoveTarget(c.root, c.move), c.want) << '"' << c.root << "\" + \"" << c.move << '"';
  }
}

}  // namespace
}  // namespace densora
