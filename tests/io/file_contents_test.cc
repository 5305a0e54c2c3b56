/*
 * Checks the folder listing and the shared browsing state built on it. ListDirectory splits a
 * folder's entries into subfolder names and names ending in the wanted extension,
 * FileContentsToJson renders a listing, and SharedFileContents keeps the current root, listing and
 * selection behind UpdateDir, SetSelected, Move and Snapshot. The tests cover sorting, hidden
 * entries, symbolic links, JSON escaping, and that a failed change keeps the previous state and
 * logs one line.
 */
#include "io/file_contents.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "io/logger.h"
#include "io/tiff_fixtures_support.h"

namespace densora {
namespace {

using Names = std::vector<std::string>;

class FileContentsTest : public ::testing::Test {
 protected:
  void File(const std::string& name) { testing::WriteBytes(dir_.File(name), {}); }
  // Dir and Link stop the test if the system call fails; File writes an empty file.
  void Dir(const std::string& name) { ASSERT_EQ(::mkdir(dir_.File(name).c_str(), 0777), 0); }
  void Link(const std::string& target, const std::string& name) {
    ASSERT_EQ(::symlink(target.c_str(), dir_.File(name).c_str()), 0);
  }

  testing::TempDir dir_;
};

// Extension matching is exact and case sensitive: c.TIF, d.tiff, e.tif.bak and the bare name tif
// are left out, and the folder x.tif appears only among folders. A.tif precedes b.tif because 'A'
// (0x41) sorts before 'b' (0x62), and the name beginning with a byte above 0x7F comes last.
TEST_F(FileContentsTest, ListsDirectoriesAndExactExtensionMatches) {
  for (const char* f : {"b.tif", "A.tif", "c.TIF", "d.tiff", "e.tif.bak", "tif", "\xC3\xA9.tif"}) {
    File(f);
  }
  Dir("x.tif");
  Dir("B");
  StatusOr<DirListing> got = ListDirectory(dir_.path(), ".tif");
  ASSERT_TRUE(got.ok()) << got.status().message();
  EXPECT_EQ(got->DirNames, (Names{"B", "x.tif"}));
  EXPECT_EQ(got->FileNames, (Names{"A.tif", "b.tif", "\xC3\xA9.tif"}));  // byte order
}

// Hidden entries are listed like any other, a name made only of the extension matches, and a link
// is listed as a file even when its target does not exist.
TEST_F(FileContentsTest, HiddenEntriesBareExtensionAndSymlinks) {
  File(".tif");
  File(".hidden.tif");
  Dir(".cache");
  Dir("real");
  Link(dir_.File("real"), "l.tif");    // a link to a directory is no directory
  Link(dir_.File("real"), "linkdir");  // and without the extension not listed
  Link(dir_.File(".tif"), "tofile.tif");
  Link("/nonexistent", "dangling.tif");
  StatusOr<DirListing> got = ListDirectory(dir_.path(), ".tif");
  ASSERT_TRUE(got.ok()) << got.status().message();
  EXPECT_EQ(got->DirNames, (Names{".cache", "real"}));
  EXPECT_EQ(got->FileNames, (Names{".hidden.tif", ".tif", "dangling.tif", "l.tif", "tofile.tif"}));
}

// Listing fails for an empty path, a path that does not exist and a path naming a regular file.
TEST_F(FileContentsTest, ListingFailures) {
  File("plain.tif");
  for (const std::string& path : {std::string(), dir_.File("missing"), dir_.File("plain.tif")}) {
    EXPECT_FALSE(ListDirectory(path, ".tif").ok()) << '"' << path << '"';
  }
}

// The three lists are optional: unset they print as null, set but empty they print as []. Root
// prints as a string even when empty, and Extension does not appear in the output.
TEST(FileContentsToJsonTest, NullListsBeforeAnyListingEmptyArraysAfter) {
  FileContents fc;
  fc.Extension = ".tif";
  EXPECT_EQ(FileContentsToJson(fc), R"({"Root":"","Dirs":null,"Files":null,"Selected":null})");
  fc.Root = "/data";
  fc.DirNames = Names{};
  fc.FileNames = Names{};
  fc.Selected = Names{};
  EXPECT_EQ(FileContentsToJson(fc), R"({"Root":"/data","Dirs":[],"Files":[],"Selected":[]})");
  fc.DirNames = Names{"a", "b"};
  fc.FileNames = Names{"c.tif"};
  fc.Selected = Names{"c.tif", ""};
  EXPECT_EQ(FileContentsToJson(fc),
            R"({"Root":"/data","Dirs":["a","b"],"Files":["c.tif"],"Selected":["c.tif",""]})");
}

// Parsing the output back shows that quotes and backslashes are escaped and that a byte which is
// not valid UTF-8 is replaced, keeping the whole text valid JSON.
TEST(FileContentsToJsonTest, NamesAreValidJsonStrings) {
  FileContents fc;
  fc.Root = "/d\"q\\";
  fc.FileNames = Names{"bad\xFF.tif", "a<b>&\n.tif"};
  nlohmann::json j = nlohmann::json::parse(FileContentsToJson(fc), nullptr, false);
  ASSERT_TRUE(j.is_object());
  EXPECT_EQ(j["Root"], "/d\"q\\");
  EXPECT_EQ(j["Files"][0], "bad\xEF\xBF\xBD.tif");  // U+FFFD
  EXPECT_EQ(j["Files"][1], "a<b>&\n.tif");
}

// Walks one SharedFileContents through its states; a failed UpdateDir returns false and a failed
// Move returns the previous snapshot, each logging exactly one line.
TEST_F(FileContentsTest, SharedStateUpdatesAndKeepsItOnFailure) {
  File("one.tif");
  Dir("sub");
  SharedFileContents shared(".tif");
  std::string empty_json = R"({"Root":"","Dirs":null,"Files":null,"Selected":null})";
  EXPECT_EQ(FileContentsToJson(shared.Snapshot()), empty_json);

  EXPECT_TRUE(shared.UpdateDir(dir_.path()));
  FileContents fc = shared.Snapshot();
  EXPECT_EQ(fc.Root, dir_.path());
  EXPECT_EQ(fc.DirNames, Names{"sub"});
  EXPECT_EQ(fc.FileNames, Names{"one.tif"});
  EXPECT_EQ(fc.Selected, Names{});
  EXPECT_EQ(fc.Extension, ".tif");

  // SetSelected returns the current root and stores the names as given, including two.tif, which
  // is not in the folder.
  EXPECT_EQ(shared.SetSelected({"one.tif", "two.tif"}), dir_.path());
  uint64_t seq = LastLogSeq();
  EXPECT_FALSE(shared.UpdateDir(dir_.File("nowhere")));
  EXPECT_EQ(LastLogSeq(), seq + 1);  // one log line
  // Move resolves its argument against the current root, so "nowhere" is tried inside the listed
  // folder.
  FileContents after = shared.Move("nowhere");
  EXPECT_EQ(LastLogSeq(), seq + 2);
  EXPECT_EQ(after.Root, dir_.path());
  EXPECT_EQ(after.FileNames, Names{"one.tif"});
  EXPECT_EQ(after.Selected, (Names{"one.tif", "two.tif"}));

  // A move into "sub" lists it; ".." comes back; "." refreshes. Each
  // successful listing empties the selection.
  fc = shared.Move("sub");
  EXPECT_EQ(fc.Root, dir_.File("sub"));
  EXPECT_EQ(fc.DirNames, Names{});
  EXPECT_EQ(fc.FileNames, Names{});
  EXPECT_EQ(FileContentsToJson(fc),
            R"({"Root":")" + dir_.File("sub") + R"(","Dirs":[],"Files":[],"Selected":[]})");
  fc = shared.Move("..");
  EXPECT_EQ(fc.Root, dir_.path());
  shared.SetSelected({"one.tif"});
  // The file created here appears only after Move(".") lists the folder again.
  File("new.tif");
  fc = shared.Move(".");
  EXPECT_EQ(fc.FileNames, (Names{"new.tif", "one.tif"}));
  EXPECT_EQ(fc.Selected, Names{});
}

// Relies on /tmp existing; the failed "..'" move leaves both root and selection as they were.
TEST(SharedFileContentsTest, ParentOfATopLevelFolderFailsAndStays) {
  SharedFileContents shared(".tif");
  ASSERT_TRUE(shared.UpdateDir("/tmp"));
  shared.SetSelected({"x.tif"});
  uint64_t seq = LastLogSeq();
  FileContents fc = shared.Move("..");  // the empty path
  EXPECT_EQ(LastLogSeq(), seq + 1);
  EXPECT_EQ(fc.Root, "/tmp");
  EXPECT_EQ(fc.Selected, Names{"x.tif"});
  fc = shared.Move("../");  // joined and cleaned: the file-system root
  EXPECT_EQ(fc.Root, "/");
  ASSERT_TRUE(fc.DirNames.has_value());
  EXPECT_NE(std::find(fc.DirNames->begin(), fc.DirNames->end(), "tmp"), fc.DirNames->end());
}

}  // namespace
}  // namespace densora
