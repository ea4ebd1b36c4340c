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
// make or needs, is tested and made ahead: it is as empty as a sequential
// run would find it when a failure needs it gone, so it is taken back (the
// deepest first) like a new name. A worker makes it, ahead of the copies
// into it, which wait behind it in its lane; until then it is known by an
// identity of its own, and a test that looks at the disk first waits for
// the folders made ahead, so that it sees them there.
//
// When a copy fails, its failure is reported when its turn comes, at its own
// step line, with exactly the lines before it printed: every copy after it
// is dropped and the new names they made are taken back. A copy that fails
// for want of room, files or memory may have failed only because the copies
// after it held some: then every copy after it is taken back too, and the
// steps from it on are made again one at a time on the job's thread, as a
// sequential run makes them, so that the run fails where that one would, or
// goes on. Two copies that make one file (by one path, or by two that links
// make meet) are put in place in job order: the later one starts only once
// the earlier is in place, and then replaces it. A stop signal is
// handled the same way, but only between samples: a sample with a file in
// place is finished, up to its line, and the stop comes at the first step
// after that line, so that every sample is either whole with its line or
// not there at all.
#ifndef PARCELMIX_HOST_NATIVE_COPY_ENGINE_H
#define PARCELMIX_HOST_NATIVE_COPY_ENGINE_H

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/native/console.h"
#include "host/native/layers/name_counts.h"
#include "host/native/os/file_system.h"

namespace parcelmix::native {

class CopyEngine final : public FileSystem, public Console {
 public:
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
  // Reads of the dataset ahead of the job's steps: they see the sources,
  // which no copy changes, so they wait for nothing.
  bool is_regular_file(const std::string& path) override { return file_system_.is_regular_file(path); }
  std::string read_file(const std::string& path, std::size_t limit) override {
    return file_system_.read_file(path, limit);
  }
  void copy_file(const std::string& source, const std::string& destination) override;
  void use_copy_settings(const CopySettings& settings) override;
  void finish_copies() override;
  void write_line(const std::string& text) override;
  void write_sample_line(const std::string& text, const PlacedSample& sample) override;
  bool records_samples() const override { return console_.records_samples(); }

  // Puts in place and prints everything handed over so far, in order.
  // Throws the first failure among them as a DeferredStepError.
  void settle();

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
  struct Step;
  struct ScheduledFolder;
  struct FolderIdentity {
    std::string path;
    std::size_t hash;
    bool known;  // false: the folder could not be found, only its path is known
    ScheduledFolder* scheduled = nullptr;  // a folder step ahead makes it
  };
  // A folder that a folder step ahead makes, while a step that names it is
  // in the window.
  struct ScheduledFolder {
    FolderIdentity identity;
    std::size_t uses = 0;
    // While the step that makes it is in the window, the folder holds only
    // what later steps, all in the window too, put in it.
    bool maker_in_window = true;
    // The outermost folder its step makes, whose name that step makes.
    bool outermost = false;
    // Its identity on the disk once made, when another path needed it.
    std::string found_as;
  };

  void work();
  // A lane holds the queued copies into one folder, oldest first; a worker
  // takes from the oldest lane no other worker copies into, so that
  // workers write into folders of their own wherever the window spans
  // several, and share the oldest one only when it spans no other.
  struct Lane {
    std::deque<Step*> queued;
    unsigned busy = 0;
    // A folder step leads it and is being made: the copies into the folder
    // wait for it.
    bool holding = false;
    // The key it is filed under in idle_lanes_ or shared_lanes_.
    std::uint64_t filed_at = 0;
    bool filed_idle = false;
    bool filed = false;
  };
  // Takes the mutex, spinning a while first where cores are to spare: it is
  // held for well under a microsecond at a time.
  void lock_soon(std::unique_lock<std::mutex>& lock) const;
  // With the mutex held, which it lets go meanwhile: waits awake a while
  // for a hand-over; true when one came.
  bool look_for_work_awake(std::unique_lock<std::mutex>& lock);
  // With the mutex held: wakes a worker that looks for work awake, if one
  // does, without a system call.
  bool claim_spinning_worker();
  // With the mutex held: the copy or folder step to make next, or null
  // when none may start.
  Step* take_copy();
  // With the mutex held: takes begun, which leads lane, out of it.
  void begin_in_lane(std::size_t key, Lane& lane, Step& begun);
  void refile_lane(std::size_t key, Lane& lane);
  // Whether a worker should be woken for it, once the mutex is let go.
  bool queue_copy(Step* step);
  // With the mutex held: takes a queued step out of its lane, which it
  // leads: every step before it there is complete.
  void unqueue_leading(Step& step);
  // What a worker's step made: the copy's file, or why it failed.
  struct MadeStep {
    std::unique_ptr<PendingCopy> pending;
    std::exception_ptr failure;
  };
  // Makes a copy or a folder step on the calling thread, without the mutex.
  MadeStep make_step(const Step& step);
  // With the mutex held: records what step made; its lane may go on.
  void step_made(Step& step, MadeStep made);
  // Makes step here if no worker has begun it, else waits until it is made.
  void wait_until_made(Step& step);
  // Waits until every folder step ahead is made, so that what the disk
  // shows is what a sequential run would see.
  void wait_for_folders_made();
  // Prints now when nothing handed over is still pending, else once all of
  // it is in place.
  void print_in_turn(const std::string& text, const PlacedSample* sample);
  void print(const std::string& text, const PlacedSample* sample);
  void hand_over(std::unique_ptr<Step> step);
  // Completes what is done, and waits until the window has room for a step.
  void make_room();
  bool window_full() const;
  // What a step holds while it waits in the window, as the window counts it.
  static std::size_t footprint_of(const Step& step);
  void push(std::unique_ptr<Step> step);
  // Tests or makes folder ahead of the steps in flight (see above); false
  // when it must wait for them instead.
  bool test_folder_ahead(const std::string& folder);
  bool make_folders_ahead(const std::string& folder);
  // The folders on path that nothing stands at, the deepest first, when no
  // copy in flight could make one of them, replace a link on the way to
  // them, or go into one; else false.
  // entry is told the key of the outermost missing name.
  bool missing_whatever_copies_do(const std::string& path, std::vector<std::string>& missing, std::size_t& entry);
  // Removes the folders this run made, the deepest first.
  void remove_folders(const std::vector<std::string>& folders);
  // A folder's identity as name_copy hashes it, by its path: from the
  // cache, which keeps scheduled folders' too, else a scheduled folder's,
  // else from the disk, where another path that reaches a scheduled folder
  // settles the window first.
  const FolderIdentity& identity_in(std::vector<FolderIdentity>& cache, std::string_view folder);
  // Whether a folder found on the disk is one a folder step ahead made.
  bool is_scheduled_folder(const std::string& identity);
  // A step that named a scheduled folder is complete.
  void release_scheduled(ScheduledFolder& folder);
  // Forgets every identity of a scheduled folder, or of them all (null).
  void forget_identities_of(const ScheduledFolder* folder);
  // The key of the file that name in folder makes, as name_copy gives it;
  // key_in from the folder's identity hash.
  std::size_t key_of(std::vector<FolderIdentity>& cache, std::string_view folder, std::string_view name);
  static std::size_t key_in(std::size_t place, std::string_view name);
  // The file a copy makes, as a hash that is the same for two paths that
  // reach one file through their folders, with the folder it goes into.
  // Two files may share a hash: their copies are then only kept in order
  // needlessly.
  void name_copy(Step& step);
  // Completes the oldest step; with wait false, only when its copy is done.
  bool complete_oldest(bool wait);
  void pop_oldest();
  [[noreturn]] void stop_at_oldest();
  // step's made copy is in place and holds no file any more.
  void release_file_of(Step& step);
  // Makes every step handed over again, in order, on this thread.
  void redo_in_order();
  [[noreturn]] void fail_oldest(const std::exception_ptr& failure);
  // Waits for the copies under way, forgets those not begun, and takes back
  // what every copy handed over made, the newest first.
  void take_back_all();
  void drop_all();
  // Whether a stop was asked for and what is in place ends with a sample's
  // line (or holds no sample yet), so that the run may stop here.
  bool stop_due() const;
  // Throws the stop at the step running now when it is due.
  void stop_here_if_due() const;

  FileSystem& file_system_;
  Console& console_;
  const unsigned jobs_;
  const std::size_t open_files_;
  std::function<int()> step_line_;
  std::function<std::string()> folder_step_context_;
  // False from the first file of a sample put in place until its line is
  // printed; only the job's thread touches it.
  bool between_samples_ = true;

  // Steps handed over and not yet completed, in job order; only the job's
  // thread touches this list, its size and the two maps below.
  std::deque<std::unique_ptr<Step>> steps_;
  std::size_t window_bytes_ = 0;
  // What the largest listing the job asked for holds (see window_full).
  std::size_t listing_bytes_ = 0;
  std::uint64_t next_sequence_ = 0;
  // How many of those steps make each final name: copies, and folder steps
  // ahead, each the name its outermost folder takes.
  NameCounts steps_making_;
  // How many of those copies go into a folder that could not be found when
  // handed over: a folder made ahead could let one succeed that a
  // sequential run would see fail.
  std::size_t copies_into_unknown_folders_ = 0;
  // The identities of the folders copied into, looked up once each until a
  // folder step may have changed them: a few folders a group, searched
  // in turn without making a string of each destination's folder.
  std::vector<FolderIdentity> folder_identities_;
  // Those of the folders above the ones made ahead (the output folder and
  // its parents, mostly), kept across folder steps, which only make names
  // that nothing stood at; forgotten when a step had to wait or was taken
  // back.
  std::vector<FolderIdentity> standing_folders_;
  // The folders that folder steps ahead make, by their paths, and those
  // steps not yet seen made, oldest first.
  std::unordered_map<std::string, ScheduledFolder> scheduled_folders_;
  // Counts the scheduled folders forgotten, for a copy named before a wait.
  std::uint64_t scheduled_folders_forgotten_ = 0;
  std::deque<Step*> folder_steps_unmade_;
  // The folders the last test ahead found missing, for the folder step
  // that follows it at once.
  std::string last_test_path_;
  std::vector<std::string> last_test_missing_;
  std::size_t last_test_entry_ = 0;
  std::uint64_t last_test_sequence_ = UINT64_MAX;

  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable work_done_;
  // Copies waiting for a worker, by the folder they go into, and the lanes
  // that hold some by the age of their oldest: those no worker copies into,
  // and those some worker does.
  std::unordered_map<std::size_t, Lane> lanes_;
  std::set<std::pair<std::uint64_t, std::size_t>> idle_lanes_;
  std::set<std::pair<std::uint64_t, std::size_t>> shared_lanes_;
  std::size_t copies_running_ = 0;
  // Whether the job's thread waits for a copy, when workers may share a
  // folder; the step it waits for, or for no copy to be under way.
  bool job_waiting_ = false;
  const Step* awaited_ = nullptr;
  bool awaiting_no_copies_ = false;
  // Copies made that hold a file until their turn (a replacement).
  std::size_t copies_holding_files_ = 0;
  bool closing_ = false;
  // Whether threads wait awake a while (spin) before they sleep: where the
  // machine has cores to spare. Workers that look for work awake and that
  // no hand-over has claimed yet (at most most_spinning_), and the count of
  // hand-overs to them, which they watch without the mutex.
  const bool may_spin_;
  const unsigned most_spinning_;
  unsigned spinning_ = 0;
  std::atomic<std::uint64_t> work_queued_{0};
  std::vector<std::thread> workers_;
};

}  // namespace parcelmix::native

#endif  // PARCELMIX_HOST_NATIVE_COPY_ENGINE_H
