// The copy engine on a file system that finishes its copies in a random
// order: the console lines, the failure report's step line and the names
// left in place must be those of a sequential run, for any number of jobs.
// This is also the test the ThreadSanitizer build runs.
#include "host/native/copy_engine.h"

#include <chrono>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/native/host_error.h"

namespace parcelmix::native {
namespace {

// Names appear when a copy publishes them; a destination listed in
// existing is a replacement, done only by finish(). A source listed in
// failing fails its copy.
class ShufflingFileSystem final : public FileSystem {
 public:
  std::set<std::string> failing;
  std::set<std::string> existing;

  std::set<std::string> names() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return names_;
  }

  std::vector<std::string> list_folder(const std::string&) override { return {}; }
  bool path_exists(const std::string& path) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    return names_.count(path) != 0;
  }
  void make_folders(const std::string&) override {}
  void copy_file(const std::string& source, const std::string& destination) override {
    auto copy = start_copy(source, destination);
    if (!copy->published()) copy->finish();
  }

  std::unique_ptr<PendingCopy> start_copy(const std::string& source,
                                          const std::string& destination) override {
    // A random delay, so that later copies often finish first.
    thread_local std::mt19937 generator(std::random_device{}());
    std::this_thread::sleep_for(std::chrono::microseconds(generator() % 300));
    if (failing.count(source) != 0) throw HostError("IOError", "cannot read " + source);
    const bool replaces = existing.count(destination) != 0;
    auto copy = std::make_unique<Copy>(*this, destination, !replaces);
    if (!replaces) add(destination);
    return copy;
  }

 private:
  class Copy final : public PendingCopy {
   public:
    Copy(ShufflingFileSystem& owner, std::string name, bool published)
        : owner_(owner), name_(std::move(name)), published_(published) {}
    bool published() const override { return published_; }
    void finish() override {
      owner_.add(name_);
      published_ = true;
    }
    void withdraw() override {
      if (published_) owner_.remove(name_);
    }

   private:
    ShufflingFileSystem& owner_;
    std::string name_;
    bool published_;
  };

  void add(const std::string& name) {
    const std::lock_guard<std::mutex> lock(mutex_);
    names_.insert(name);
  }
  void remove(const std::string& name) {
    const std::lock_guard<std::mutex> lock(mutex_);
    names_.erase(name);
  }

  std::mutex mutex_;
  std::set<std::string> names_;
};

class LineConsole final : public Console {
 public:
  void write_line(const std::string& text) override { lines.push_back(text); }
  std::vector<std::string> lines;
};

struct Outcome {
  std::vector<std::string> lines;
  std::set<std::string> names;
  int failed_line = 0;  // 0: no failure
  std::string message;
};

// The pass of the job as the engine sees it: per sample an image copy
// (step 50), an annotation copy (54) and a line (56); every tenth sample an
// existence test (43) first, as a group opening makes.
Outcome run_samples(unsigned jobs, int samples, const std::set<std::string>& failing,
                    const std::set<std::string>& existing) {
  ShufflingFileSystem file_system;
  file_system.failing = failing;
  file_system.existing = existing;
  LineConsole console;
  int line = 0;
  Outcome outcome;
  {
    CopyEngine engine(file_system, console, jobs, [&line] { return line; });
    try {
      for (int sample = 0; sample < samples; ++sample) {
        const std::string stem = std::to_string(sample);
        if (sample % 10 == 0) {
          line = 43;
          // Everything before the test is in place when it looks.
          if (sample > 0) {
            EXPECT_TRUE(engine.path_exists("out/" + std::to_string(sample - 1) + ".xml"));
          }
        }
        line = 50;
        engine.copy_file("in/" + stem + ".jpg", "out/" + stem + ".jpg");
        line = 54;
        engine.copy_file("in/" + stem + ".xml", "out/" + stem + ".xml");
        line = 56;
        engine.write_line("line " + stem);
      }
      engine.settle();
    } catch (const DeferredStepError& error) {
      outcome.failed_line = error.step_line();
      outcome.message = error.message();
    } catch (const HostError& error) {
      outcome.failed_line = line;
      outcome.message = error.message();
    }
  }
  outcome.lines = console.lines;
  outcome.names = file_system.names();
  return outcome;
}

TEST(CopyEngine, AnyNumberOfJobsGivesTheSequentialRunsLinesReportAndNames) {
  const struct {
    const char* label;
    std::set<std::string> failing;
    std::set<std::string> existing;
  } cases[] = {
      {"no failure", {}, {"out/5.jpg", "out/77.xml"}},
      {"an image late in the run", {"in/150.jpg"}, {}},
      {"an annotation", {"in/42.xml"}, {"out/41.jpg"}},
      {"the first image", {"in/0.jpg"}, {}},
      {"two failures, the earlier wins", {"in/120.jpg", "in/90.xml"}, {"out/100.jpg"}},
  };
  for (const auto& c : cases) {
    const Outcome sequential = run_samples(1, 200, c.failing, c.existing);
    for (unsigned jobs : {2u, 8u}) {
      for (int repeat = 0; repeat < 3; ++repeat) {
        const Outcome parallel = run_samples(jobs, 200, c.failing, c.existing);
        EXPECT_EQ(parallel.lines, sequential.lines) << c.label << ", jobs " << jobs;
        EXPECT_EQ(parallel.names, sequential.names) << c.label << ", jobs " << jobs;
        EXPECT_EQ(parallel.failed_line, sequential.failed_line) << c.label << ", jobs " << jobs;
        EXPECT_EQ(parallel.message, sequential.message) << c.label << ", jobs " << jobs;
      }
    }
  }
  // The sequential run itself stops where the job would.
  const Outcome annotation = run_samples(1, 200, {"in/42.xml"}, {});
  EXPECT_EQ(annotation.failed_line, 54);
  EXPECT_EQ(annotation.lines.size(), 42u);
  EXPECT_EQ(annotation.names.count("out/42.jpg"), 1u);
  EXPECT_EQ(annotation.names.count("out/43.jpg"), 0u);
}

}  // namespace
}  // namespace parcelmix::native
