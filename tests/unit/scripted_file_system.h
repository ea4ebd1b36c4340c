// The in-memory file system (memory_file_system.h) as the copy engine meets
// a disk: copies split in two (start_copy, then finish where a file stood at
// the name), folders with identities and links between them, the faults
// that make a copy fail or run short, and copies that finish when the test
// says so. Safe to call from several threads; the memory file system under
// it is touched with the lock held only.
//
// A copy held (hold()) stops at its start until the test releases it, so
// that a test decides the order in which copies finish, and can look at the
// tree and the console while one is under way, without any timing. Every
// other copy finishes at once, or after a short random while when the run
// is shuffled, to mix up the order of copies in runs compared whole.
#ifndef PARCELMIX_TESTS_UNIT_SCRIPTED_FILE_SYSTEM_H
#define PARCELMIX_TESTS_UNIT_SCRIPTED_FILE_SYSTEM_H

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/native/console.h"
#include "host/native/error_kinds.h"
#include "host/native/host_error.h"
#include "host/native/os/file_system.h"
#include "memory_file_system.h"

namespace parcelmix::native {

// What makes a copy or a folder fail, as the disk would.
struct DiskFaults {
  // New files the disk takes beyond those there before the run, whole or
  // being made (a replacement's until it is put in place): ENOSPC beyond.
  std::size_t room = SIZE_MAX;
  // Descriptors open at once, counted as a real copy holds them (three while
  // it is made: source, new file, folder; one while a replacement waits for
  // its turn): EMFILE beyond.
  std::size_t open_file_limit = SIZE_MAX;
  // Folders that are other paths to another folder, as a link makes them.
  std::map<std::string, std::string> aliases;
  // Folders whose making fails (EACCES).
  std::set<std::string> refused_folders;
};

class ScriptedFileSystem final : public FileSystem {
 public:
  // A copy under way holds this many descriptors.
  static constexpr std::size_t kFilesPerCopy = 3;

  ScriptedFileSystem(MemoryFileSystem& memory, DiskFaults faults, bool shuffled = false)
      : memory_(memory), faults_(std::move(faults)), shuffled_(shuffled) {}

  // The copy to destination, or the making of folder, stops at its start
  // until released; the next one of them after each release is held too.
  void hold(const std::string& path) {
    const std::lock_guard<std::mutex> lock(mutex_);
    held_.insert(path);
  }
  void release(const std::string& path) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      held_.erase(path);
    }
    changed_.notify_all();
  }
  // Waits until the log holds the event ("start SOURCE -> DESTINATION",
  // "done DESTINATION", "mkdir FOLDER", "made FOLDER"). A run that never
  // gets there fails the test rather than hanging it: every hold is then
  // let go, so that the run can end.
  void wait_for(const std::string& event) {
    std::unique_lock<std::mutex> lock(mutex_);
    const bool seen = changed_.wait_for(lock, std::chrono::seconds(20), [&] {
      return std::find(log_.begin(), log_.end(), event) != log_.end();
    });
    EXPECT_TRUE(seen) << "never seen: " << event;
    if (seen) return;
    held_.clear();
    changed_.notify_all();
  }
  std::vector<std::string> log() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return log_;
  }
  // Each file with its contents, each folder as "<folder>/".
  std::map<std::string, std::string> tree() {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::map<std::string, std::string> tree = memory_.files;
    for (const std::string& folder : memory_.folders) tree[folder + "/"] = "folder";
    return tree;
  }
  std::size_t most_files_open() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return most_open_;
  }
  std::size_t folders_removed() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return folders_removed_;
  }

  std::vector<std::string> list_folder(const std::string& folder) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    return memory_.list_folder(resolved(folder));
  }
  // The engine passes reads of the dataset through.
  bool is_regular_file(const std::string& path) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    return memory_.is_regular_file(path);
  }
  std::string read_file(const std::string& path, std::size_t limit) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    return memory_.read_file(path, limit);
  }
  bool path_exists(const std::string& path) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    return memory_.files.count(final_name(path)) != 0 || memory_.folders.count(resolved(path)) != 0;
  }
  // A link stands at an alias whether or not its folder is there.
  bool may_have_entry(const std::string& path) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    return faults_.aliases.count(path) != 0 || memory_.files.count(path) != 0 || memory_.folders.count(path) != 0;
  }
  std::string folder_identity(const std::string& folder) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    const std::string identity = resolved(folder);
    return memory_.folders.count(identity) != 0 ? "folder " + identity : identity;
  }
  // As os.makedirs: the missing parents, then the folder, which must not be
  // there yet; a parent that is an alias counts as there.
  void make_folders(const std::string& folder) override {
    begin("mkdir " + folder, folder);
    std::unique_lock<std::mutex> lock(mutex_);
    for (std::size_t slash = folder.find('/');; slash = folder.find('/', slash + 1)) {
      const std::string level = folder.substr(0, slash);
      const bool last = slash == std::string::npos;
      if (memory_.folders.count(resolved(level)) != 0 || faults_.aliases.count(level) != 0) {
        if (last) raise_system_error(error_kind::os_error, EEXIST, folder);
        continue;
      }
      if (faults_.refused_folders.count(level) != 0) raise_system_error(error_kind::os_error, EACCES, level);
      memory_.add_folder(level);
      if (last) break;
    }
    end_locked("made " + folder);
  }
  // (The memory file system's listings keep a removed folder's name: no
  // test here lists a folder after a take-back.)
  bool remove_folder(const std::string& folder) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    const std::string inside = folder + "/";
    auto holds = [&inside](const std::string& path) { return path.compare(0, inside.size(), inside) == 0; };
    if (std::any_of(memory_.files.begin(), memory_.files.end(), [&](const auto& file) { return holds(file.first); }) ||
        std::any_of(memory_.folders.begin(), memory_.folders.end(), holds)) {
      return false;
    }
    if (memory_.folders.erase(folder) == 0) return false;
    ++folders_removed_;
    return true;
  }
  void copy_file(const std::string& source, const std::string& destination) override {
    std::unique_ptr<PendingCopy> copy = start_copy(source, destination);
    if (!copy->published()) copy->finish();
  }
  std::unique_ptr<PendingCopy> start_copy(const std::string& source, const std::string& destination) override {
    begin("start " + source + " -> " + destination, destination, kFilesPerCopy);
    const std::lock_guard<std::mutex> lock(mutex_);
    // Its descriptors are closed whatever the copy's end; a replacement
    // keeps its new file open until its turn.
    struct Closing {
      std::size_t& open;
      ~Closing() { open -= kFilesPerCopy; }
    } closing{open_};
    const auto contents = memory_.files.find(source);
    if (contents == memory_.files.end()) raise_system_error(error_kind::io_error, ENOENT, source);
    if (open_ > faults_.open_file_limit) raise_system_error(error_kind::io_error, EMFILE, source);
    if (used_ + 1 > faults_.room) raise_system_error(error_kind::io_error, ENOSPC, destination);
    const std::string name = final_name(destination);
    if (memory_.folders.count(name.substr(0, name.rfind('/'))) == 0) {
      raise_system_error(error_kind::io_error, ENOENT, destination);
    }
    ++used_;
    const std::uint64_t serial = ++copies_made_;
    const bool free = memory_.files.count(name) == 0;
    if (free) {
      memory_.add_file(name, contents->second);
      serials_[name] = serial;
    } else {
      ++open_;
    }
    end_locked("done " + destination);
    return std::make_unique<Copy>(*this, name, contents->second, serial, free);
  }

 private:
  class Copy final : public PendingCopy {
   public:
    Copy(ScriptedFileSystem& disk, std::string name, std::string contents, std::uint64_t serial, bool free)
        : disk_(disk), name_(std::move(name)), contents_(std::move(contents)), serial_(serial), published_(free),
          took_free_name_(free) {}
    // A replacement never put in place gives back its room and its file.
    ~Copy() override {
      if (took_free_name_ || published_) return;
      const std::lock_guard<std::mutex> lock(disk_.mutex_);
      --disk_.used_;
      --disk_.open_;
    }
    bool published() const override { return published_; }
    void finish() override {
      const std::lock_guard<std::mutex> lock(disk_.mutex_);
      disk_.memory_.files[name_] = contents_;
      disk_.serials_[name_] = serial_;
      --disk_.used_;  // the file it replaced
      --disk_.open_;
      published_ = true;
    }
    void withdraw() override {
      if (!published_ || !took_free_name_) return;
      {
        const std::lock_guard<std::mutex> lock(disk_.mutex_);
        const auto made = disk_.serials_.find(name_);
        if (made != disk_.serials_.end() && made->second == serial_) {
          disk_.memory_.files.erase(name_);
          disk_.serials_.erase(name_);
          --disk_.used_;
        }
      }
      published_ = false;
    }

   private:
    ScriptedFileSystem& disk_;
    std::string name_;
    std::string contents_;
    std::uint64_t serial_;
    bool published_;
    bool took_free_name_;
  };

  // Logs the start, holds the step while the test says so, and opens a
  // copy's descriptors, which count from its start on.
  void begin(const std::string& event, const std::string& path, std::size_t files = 0) {
    std::unique_lock<std::mutex> lock(mutex_);
    log_.push_back(event);
    open_ += files;
    most_open_ = std::max(most_open_, open_);
    changed_.notify_all();
    changed_.wait(lock, [&] { return held_.count(path) == 0; });
    if (shuffled_) {
      lock.unlock();
      thread_local std::mt19937 generator(std::random_device{}());
      std::this_thread::sleep_for(std::chrono::microseconds(generator() % 300));
    }
  }
  void end_locked(const std::string& event) {
    log_.push_back(event);
    changed_.notify_all();
  }

  std::string resolved(const std::string& folder) const {
    const auto alias = faults_.aliases.find(folder);
    return alias == faults_.aliases.end() ? folder : alias->second;
  }
  std::string final_name(const std::string& path) const {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return path;
    return resolved(path.substr(0, slash)) + path.substr(slash);
  }

  MemoryFileSystem& memory_;
  const DiskFaults faults_;
  const bool shuffled_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::set<std::string> held_;
  std::vector<std::string> log_;
  // Which copy made each file this run, so that a withdrawal takes back its
  // own file only.
  std::map<std::string, std::uint64_t> serials_;
  std::size_t used_ = 0;
  std::size_t open_ = 0;
  std::size_t most_open_ = 0;
  std::uint64_t copies_made_ = 0;
  std::size_t folders_removed_ = 0;
};

// The console's lines, written by the job's thread and read by the test's.
class RecordingConsole final : public Console {
 public:
  void write_line(const std::string& text) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(text);
  }
  std::vector<std::string> lines() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace parcelmix::native

#endif  // PARCELMIX_TESTS_UNIT_SCRIPTED_FILE_SYSTEM_H
