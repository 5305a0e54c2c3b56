// The shared records under concurrent use, as the server's connection
// threads use them. Run under ThreadSanitizer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "batch/batch_progress.h"
#include "io/config_file.h"
#include "io/file_contents.h"
#include "io/logger.h"
#include "io/shared_configuration.h"

namespace densora {
namespace {

// Two writers alternate two configurations whose fields move together, 100/100/1 and 200/200/2,
// while a reader checks each snapshot for a mix of them. The w * 0 term gives both writers the
// same values.
TEST(ConcurrencyTest, ConfigurationChangesNeverTearASnapshot) {
  SharedConfiguration cfg(Configuration{});
  std::atomic<bool> stop{false};
  std::vector<std::thread> writers;
  for (int w = 0; w < 2; ++w) {
    writers.emplace_back([&, w] {
      for (int k = 0; k < 2000; ++k) {
        int v = (k % 2 == 0) ? 1 : 2;
        std::string json = "{\"HeightPxDet\":" + std::to_string(v * 100 + w * 0) +
                           ",\"WidthPxDet\":" + std::to_string(v * 100) +
                           ",\"CmPerPx\":" + std::to_string(v) + "}";
        ASSERT_TRUE(cfg.Decode(json).ok());
      }
    });
  }
  std::thread reader([&] {
    while (!stop) {
      Configuration c = cfg.Snapshot();
      // Each change sets the three together; a copy never mixes two.
      ASSERT_EQ(c.HeightPxDet, c.WidthPxDet);
      // Example: height 200 must come with CmPerPx 2.
      ASSERT_EQ(static_cast<double>(c.HeightPxDet) / 100, c.CmPerPx == 0 ? 0 : c.CmPerPx);
      ASSERT_TRUE(ConfigurationToJson(c).ok());
    }
  });
  for (auto& t : writers) t.join();
  // stop is set only after both writers join, so the reader checks until every change has been
  // applied.
  stop = true;
  reader.join();
}

// One thread moves into subfolder a and back 300 times while others record selections and
// serialize snapshots. Every root must be non-empty and every JSON must start with its Root key.
TEST(ConcurrencyTest, ExplorerMovesBesideSelectionsAndReaders) {
  std::string dir =
      std::filesystem::temp_directory_path() / ("densora-conc-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir + "/a/b");
  SharedFileContents fc(".tif");
  ASSERT_TRUE(fc.UpdateDir(dir));
  std::atomic<bool> stop{false};
  std::thread mover([&] {
    for (int k = 0; k < 300; ++k) {
      fc.Move("a");
      fc.Move("..");
    }
    // The mover sets stop when it finishes, which ends the selector and the reader.
    stop = true;
  });
  std::thread selector([&] {
    while (!stop) {
      std::string root = fc.SetSelected({"x.tif", "y.tif"});
      ASSERT_FALSE(root.empty());
    }
  });
  std::thread reader([&] {
    while (!stop) {
      FileContents snap = fc.Snapshot();
      std::string json = FileContentsToJson(snap);
      ASSERT_EQ(json.rfind("{\"Root\":", 0), 0u);
    }
  });
  mover.join();
  selector.join();
  reader.join();
  std::filesystem::remove_all(dir);
}

// Four threads each run a 50-file batch, skipping the 8 files 0, 7, …, 49 and writing the other
// 42, and log every tenth file. A reader polls the registry JSON and the log meanwhile.
TEST(ConcurrencyTest, ProgressAndLogFromManyThreads) {
  BatchRegistry registry;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      auto p = registry.Start("processing", 50);
      for (int k = 0; k < 50; ++k) {
        if (k % 7 == 0) {
          p->FileSkipped("f" + std::to_string(k), "reason");
        } else {
          p->FileWritten();
        }
        if (k % 10 == 0) LogValues("thread", t, "file", k);
      }
      p->Finish();
    });
  }
  std::thread reader([&] {
    for (int k = 0; k < 200; ++k) {
      EXPECT_EQ(registry.ToJson().front(), '[');
      RecentLogLines(0);
    }
  });
  for (auto& t : threads) t.join();
  reader.join();
  // After all four finish, the registry JSON must contain "done":50.
  EXPECT_NE(registry.ToJson().find("\"done\":50"), std::string::npos);
}

}  // namespace
}  // namespace densora
