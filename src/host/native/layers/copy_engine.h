// The command's copy engine: the job's copies run on worker threads while
// the job goes on, and what a user can see stays exactly that of a
// sequential run, failures included.
//
// The engine stands between the job's host and the file system and the
// console, as both. A copy is handed to a worker, which makes every check
// and the whole new file, and puts it under its name at once when that name
// is free (a new name can be taken back). What cannot be taken back is done
// here, on the job's thread, strictly in job order: replacing a file that
// already stood at the name, printing a line, and every folder step
// (listing, existence, making), each of which first waits until everything
// handed over before it is in place, so that it sees the tree a sequential
// run would. A line is printed once the copies before it are in place.
// Only a folder that nothing stands at yet, and that no copy under way could
// make or needs, is tested and made ahead (folders_ahead.h). Two copies that
// make one file (by one path, or by two that links make meet) are put in
// place in job order: the later one starts only once the earlier is in
// place, and then replaces it.
//
// Three pieces, by the threads that touch them: the window of steps in job
// order and their completion (copy_window.h) and the folders made ahead
// with the folders' identities (folders_ahead.h), both the job's thread's
// alone; and the lanes the workers take steps from (copy_lanes.h), which
// alone hold a lock.
#ifndef PARCELMIX_HOST_NATIVE_COPY_ENGINE_H
#define PARCELMIX_HOST_NATIVE_COPY_ENGINE_H

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/native/console.h"
#include "host/native/layers/copy_lanes.h"
#include "host/native/layers/copy_step.h"
#include "host/native/layers/copy_window.h"
#include "host/native/layers/folders_ahead.h"
#include "host/native/os/file_system.h"

namespace parcelmix::native {

class CopyEngine final : public FileSystem, public Console, private StepWaits {
 public:
  // More jobs than this only queue on the folders' locks.
  static constexpr unsigned kMostJobs = 64;

  // jobs copies side by side; 1 makes each copy on the calling thread when
  // the job asks for it, as a sequential run does. step_line tells the step
  // running now, for the report of a copy that fails later. At most
  // open_files descriptors are held by the copies at once: fewer jobs, and
  // fewer copies under way, where the process may open few. file_system and
  // console must outlive the engine.
  CopyEngine(FileSystem& file_system, Console& console, unsigned jobs, std::function<int()> step_line,
             std::size_t open_files = open_files_for_copies());
  // Drops whatever was not yet in place, taking back the new names it made.
  ~CopyEngine() override;

  CopyEngine(const CopyEngine&) = delete;
  CopyEngine& operator=(const CopyEngine&) = delete;

  std::vector<std::string> list_folder(const std::string& folder) override;
  bool path_exists(const std::string& path) override;
  void make_folders(const std::string& folder) override;
  // The job's folder step, tested and made ahead of the copies in flight
  // where nothing stands at the folder's path (see folders_ahead.h).
  bool make_folder_if_missing(const std::string& folder, const std::function<void()>& before_make) override;
  // Reads of the dataset ahead of the job's steps: they see the sources,
  // which no copy changes, so they wait for nothing.
  bool is_regular_file(const std::string& path) override { return file_system_.is_regular_file(path); }
  std::string read_file(const std::string& path, std::size_t limit) override {
    return file_system_.read_file(path, limit);
  }
  std::string read_input(const std::string& path, std::size_t limit) override {
    return file_system_.read_input(path, limit);
  }
  void copy_file(const std::string& source, const std::string& destination) override;
  void use_copy_settings(const CopySettings& settings) override;
  void finish_copies() override;
  void write_line(const std::string& text) override;
  void write_sample_line(const std::string& text, const PlacedSample& sample) override;
  bool records_samples() const override { return console_.records_samples(); }

  // Puts in place and prints everything handed over so far, in order.
  // Throws the first failure among them as a DeferredStepError.
  void settle() override { window_.settle(); }

  // What the job tells of each folder step made ahead, for the report of
  // its failure (DeferredStepError::context).
  void describe_folder_steps_with(std::function<std::string()> context) { folder_step_context_ = std::move(context); }

  // The default number of jobs: the machine's cores, at most 16. Workers
  // that write into folders of their own go on gaining from every core,
  // small files and large alike.
  static unsigned default_jobs();

  // What the process's limit on open files leaves to the copies, once the
  // run's other files (the console, a manifest, a listing) have theirs.
  static std::size_t open_files_for_copies();

 private:
  void wait_until_made(CopyStep& step) override { window_.wait_until_made(step); }
  // Tests folder, or makes it, ahead of the steps in flight (see
  // folders_ahead.h); false when it must wait for them instead. The folders
  // a test found missing are those its make makes.
  bool test_folder_ahead(const std::string& folder, std::vector<std::string>& missing, std::size_t& entry);
  void make_folders_ahead(const std::string& folder, std::vector<std::string> missing, std::size_t entry);
  // A folder step made in turn, once everything before it is in place.
  bool path_exists_in_turn(const std::string& path);
  void make_folders_in_turn(const std::string& folder);
  // Prints now when nothing handed over is still pending, else once all of
  // it is in place.
  void print_in_turn(const std::string& text, const PlacedSample* sample);

  FileSystem& file_system_;
  Console& console_;
  std::function<int()> step_line_;
  std::function<std::string()> folder_step_context_;
  // Built in this order, and gone in the other; the window's steps are
  // dropped before any of them goes.
  CopyLanes lanes_;
  FoldersAhead folders_;
  CopyWindow window_;
};

}  // namespace parcelmix::native

#endif  // PARCELMIX_HOST_NATIVE_COPY_ENGINE_H
