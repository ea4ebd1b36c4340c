// The engine's window: the order in which what its steps did becomes
// final, and what a failure takes back or makes again, with the job on a
// thread of its own and copies held until the test lets them finish, so
// that the test looks at the tree and the lines while a copy is under way.
#include "host/native/layers/copy_window.h"

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/native/host_error.h"
#include "host/native/layers/copy_engine.h"
#include "memory_file_system.h"
#include "scripted_file_system.h"

namespace parcelmix::native {
namespace {

// The job's steps on a thread of their own, over the engine; the failure
// they end with, by its step line (0: none).
class ScriptedJob {
 public:
  explicit ScriptedJob(DiskFaults faults = {}, unsigned jobs = 4) : disk(memory, std::move(faults)), jobs_(jobs) {
    memory.add_folder("out");
    memory.add_folder("out/more");
  }
  ~ScriptedJob() {
    if (thread_.joinable()) thread_.join();
  }

  // Steps {source, destination} copy (line 50), {"print", text} print (line
  // 56), {"folder", folder} make a folder where it is missing (lines 43 and
  // 44), {"await", event} wait on the job's thread, outside the engine,
  // until the disk has logged the event.
  void run(std::vector<std::pair<std::string, std::string>> steps) {
    thread_ = std::thread([this, steps] {
      CopyEngine engine(disk, console, jobs_, [this] { return line_; });
      try {
        for (const auto& [from, to] : steps) {
          if (from == "print") {
            line_ = 56;
            engine.write_line(to);
          } else if (from == "await") {
            disk.wait_for(to);
          } else if (from == "folder") {
            line_ = 43;
            engine.make_folder_if_missing(to, [this] { line_ = 44; });
          } else {
            line_ = 50;
            engine.copy_file(from, to);
          }
        }
        engine.settle();
      } catch (const DeferredStepError& error) {
        failed_line_ = error.step_line();
        message_ = error.message();
      }
    });
  }
  // Waits for the job's end.
  int failed_line() {
    thread_.join();
    return failed_line_;
  }

  // The failure's message, once the job has ended.
  const std::string& message() const { return message_; }

  MemoryFileSystem memory;
  ScriptedFileSystem disk;
  RecordingConsole console;

 private:
  const unsigned jobs_;
  int line_ = 0;
  int failed_line_ = 0;
  std::string message_;
  std::thread thread_;
};

std::size_t position_in(const std::vector<std::string>& log, const std::string& event) {
  return static_cast<std::size_t>(std::find(log.begin(), log.end(), event) - log.begin());
}

// A later copy is published at its free name while an earlier one is still
// under way; the line after them waits for both. (The later copies here go
// into a folder of their own, which a worker takes at once, so that they
// are made whether a worker or the job's thread makes the held one.)
TEST(CopyEngineWindow, ALineWaitsForTheCopiesBeforeIt) {
  ScriptedJob job;
  job.memory.add_file("in/a", "a");
  job.memory.add_file("in/b", "b");
  job.disk.hold("out/a");
  job.run({{"in/a", "out/a"}, {"in/b", "out/more/b"}, {"print", "line"}});
  job.disk.wait_for("done out/more/b");
  EXPECT_EQ(job.disk.tree().count("out/more/b"), 1u);
  EXPECT_TRUE(job.console.lines().empty());
  job.disk.release("out/a");
  EXPECT_EQ(job.failed_line(), 0);
  EXPECT_EQ(job.console.lines(), std::vector<std::string>{"line"});
  EXPECT_EQ(job.disk.tree().at("out/a"), "a");
}

// A file that stood at its name before is replaced only in its turn.
TEST(CopyEngineWindow, AReplacementWaitsForTheCopiesBeforeIt) {
  ScriptedJob job;
  job.memory.add_file("in/a", "a");
  job.memory.add_file("in/b", "b");
  job.memory.add_file("out/more/b", "before the run");
  job.disk.hold("out/a");
  job.run({{"in/a", "out/a"}, {"in/b", "out/more/b"}});
  job.disk.wait_for("done out/more/b");
  EXPECT_EQ(job.disk.tree().at("out/more/b"), "before the run");
  job.disk.release("out/a");
  EXPECT_EQ(job.failed_line(), 0);
  EXPECT_EQ(job.disk.tree().at("out/more/b"), "b");
}

// Two copies to one name: the later starts only once the earlier is in
// place, and its bytes stay.
TEST(CopyEngineWindow, TheLaterCopyToANameStartsOnceTheEarlierIsInPlace) {
  ScriptedJob job;
  job.memory.add_file("in/a", "a");
  job.memory.add_file("in/b", "b");
  job.disk.hold("out/x");
  job.run({{"in/a", "out/x"}, {"in/b", "out/x"}});
  job.disk.wait_for("start in/a -> out/x");
  job.disk.release("out/x");
  EXPECT_EQ(job.failed_line(), 0);
  const std::vector<std::string> log = job.disk.log();
  EXPECT_LT(position_in(log, "done out/x"), position_in(log, "start in/b -> out/x"));
  EXPECT_EQ(job.disk.tree().at("out/x"), "b");
}

// A copy that fails is reported at its own step when its turn comes: the
// lines before it printed, the names the later copies made taken back. One
// that ran short is made again in turn, with the later ones, which gave
// back what they held: the run fails where a sequential one fails.
TEST(CopyEngineWindow, AFailureTakesBackWhatTheLaterCopiesMade) {
  const struct {
    const char* label;
    std::size_t room;
    bool source_missing;
    std::string message;
    std::vector<std::string> left;
  } cases[] = {
      {"a missing source", SIZE_MAX, true, "[Errno 2] No such file or directory: 'in/a'",
       {"out/", "out/more/", "out/z"}},
      // Room for two new files: out/z and, made again in turn, out/a; the
      // sequential run fails at the next.
      {"the disk full", 2, false, "[Errno 28] No space left on device: 'out/more/b'",
       {"out/", "out/a", "out/more/", "out/z"}},
  };
  for (const auto& c : cases) {
    DiskFaults faults;
    faults.room = c.room;
    ScriptedJob job(faults);
    for (const char* name : {"z", "a", "b", "c"}) {
      if (name != std::string("a") || !c.source_missing) job.memory.add_file(std::string("in/") + name, name);
    }
    job.disk.hold("out/a");
    // The job's thread waits outside the engine until the later copy is
    // made, so that workers make both.
    job.run({{"in/z", "out/z"}, {"print", "z"}, {"in/a", "out/a"}, {"in/b", "out/more/b"}, {"print", "b"},
             {"in/c", "out/more/c"}, {"await", "done out/more/b"}});
    job.disk.wait_for("done out/more/b");
    EXPECT_EQ(job.disk.tree().count("out/more/b"), 1u) << c.label;
    job.disk.release("out/a");
    EXPECT_EQ(job.failed_line(), 50) << c.label;
    EXPECT_EQ(job.message(), c.message) << c.label;
    EXPECT_EQ(job.console.lines(), std::vector<std::string>{"z"}) << c.label;
    std::vector<std::string> left;
    for (const auto& [name, contents] : job.disk.tree()) {
      if (name.compare(0, 3, "out") == 0) left.push_back(name);
    }
    EXPECT_EQ(left, c.left) << c.label;
  }
}

// A group's folder is made ahead by a worker while an earlier copy is still
// under way, and the copies into it wait behind its making; when that
// earlier copy fails, the folder goes with the copies into it.
TEST(CopyEngineWindow, AFolderMadeAheadIsTakenBackWithTheCopiesIntoIt) {
  ScriptedJob job;
  job.memory.add_file("in/c", "c");
  job.disk.hold("out/a");
  job.disk.hold("out/1");
  job.run({{"in/a", "out/a"}, {"folder", "out/1"}, {"in/c", "out/1/c"}, {"await", "done out/1/c"}});
  job.disk.wait_for("mkdir out/1");
  job.disk.release("out/1");
  job.disk.wait_for("done out/1/c");
  EXPECT_EQ(job.disk.tree().count("out/1/c"), 1u);
  const std::vector<std::string> log = job.disk.log();
  EXPECT_LT(position_in(log, "made out/1"), position_in(log, "start in/c -> out/1/c"));
  job.disk.release("out/a");
  EXPECT_EQ(job.failed_line(), 50);
  EXPECT_EQ(job.disk.tree().count("out/1/"), 0u);
  EXPECT_EQ(job.disk.tree().count("out/1/c"), 0u);
  EXPECT_EQ(job.disk.folders_removed(), 1u);
}

}  // namespace
}  // namespace parcelmix::native
