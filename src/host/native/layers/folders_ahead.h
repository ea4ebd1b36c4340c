// The copy engine's folders made ahead of the copies in flight, and the
// identities of the folders copied into. The job's thread alone touches it.
//
// A run into a new output folder tests and makes two folders a group;
// waiting for every earlier copy at each would drain the workers once a
// group, and making them on the job's thread would make it the bound of a
// run of many small groups, so a worker makes them. Only a folder that
// nothing stands at yet, and that no copy under way could make or needs, is
// made ahead: it is as empty as a sequential run would find it when a
// failure needs it gone, so it is taken back (the deepest first) like a new
// name. Until the steps naming it are complete it is known by an identity
// of its own, and a test that looks at the disk first waits for the folders
// made ahead, so that it sees them there.
//
// A copy's key is the identity of the folder it goes into, as the file
// system gives it, with its name: equal for two paths that reach one file
// through their folders (links, mounts). Identities are looked up once each
// until a folder step may have changed them.
#ifndef PARCELMIX_HOST_NATIVE_FOLDERS_AHEAD_H
#define PARCELMIX_HOST_NATIVE_FOLDERS_AHEAD_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/native/layers/copy_step.h"
#include "host/native/layers/name_counts.h"
#include "host/native/os/file_system.h"

namespace parcelmix::native {

struct FolderIdentity {
  std::string path;
  std::size_t hash;
  bool known;  // false: the folder could not be found, only its path is known
  ScheduledFolder* scheduled = nullptr;  // a folder step ahead makes it
};

// A folder that a folder step ahead makes, while a step that names it is in
// the window.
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

// What the steps in the window make, as a test ahead must know it.
struct StepsInFlight {
  // How many steps make each final name.
  const NameCounts& making;
  // How many copies go into a folder that could not be found when handed
  // over: a folder made ahead could let one succeed that a sequential run
  // would see fail.
  std::size_t copies_into_unknown_folders;
};

// What the folders ahead ask of the window of steps they serve.
class StepWaits {
 public:
  // Puts in place everything handed over so far.
  virtual void settle() = 0;
  // Until step is made, by a worker or on this thread.
  virtual void wait_until_made(CopyStep& step) = 0;

 protected:
  ~StepWaits() = default;
};

class FoldersAhead {
 public:
  // file_system and waits must outlive this.
  FoldersAhead(FileSystem& file_system, StepWaits& waits) : file_system_(file_system), waits_(waits) {}

  // The folders on path that nothing stands at, the deepest first, when no
  // step in flight could make one of them, replace a link on the way to
  // them, or go into one; else false. entry is told the key of the
  // outermost missing name.
  bool find_missing(const std::string& path, const StepsInFlight& in_flight, std::vector<std::string>& missing,
                    std::size_t& entry);
  // Gives each folder step's folders an identity of its own until the steps
  // that name them are complete, and puts step, which makes them, at the
  // head of the lane of the deepest one.
  void schedule(CopyStep& step, std::vector<std::string> missing, std::uint64_t sequence);

  // A copy's folder, its lane and its final name, from its destination.
  void name_copy(CopyStep& step);
  // Counts the scheduled folders forgotten, for a copy named before a wait.
  std::uint64_t forgotten() const { return forgotten_; }

  // A step enters the window, or leaves it complete.
  void step_handed_over(const CopyStep& step);
  void step_completed(const CopyStep& step);

  // Waits until every folder step ahead is made, so that what the disk
  // shows is what a sequential run would see.
  void wait_for_folders_made();

  // After a folder step made in turn: a folder made may stand where a link
  // to another one stood before; after a test in turn, the folders kept
  // above those made ahead may have been made in turn since.
  void forget_identities() {
    identities_.clear();
    standing_.clear();
  }
  void forget_standing_folders() { standing_.clear(); }
  // With no step in flight any more, nothing is scheduled; then the folders
  // taken back (the deepest first) are removed.
  void forget_scheduled();
  void remove_folders(const std::vector<std::string>& folders);

  // The key of the file that name in a folder of identity hash place makes.
  static std::size_t key_in(std::size_t place, std::string_view name);

 private:
  // A folder's identity as name_copy hashes it, by its path: from the
  // cache, which keeps scheduled folders' too, else a scheduled folder's,
  // else from the disk, where another path that reaches a scheduled folder
  // settles the window first.
  const FolderIdentity& identity_in(std::vector<FolderIdentity>& cache, std::string_view folder);
  // Whether a folder found on the disk is one a folder step ahead made.
  bool is_scheduled_folder(const std::string& identity);
  // A step that named a scheduled folder is complete.
  void release(ScheduledFolder& folder);
  // Forgets every identity of a scheduled folder, or of them all (null).
  void forget_identities_of(const ScheduledFolder* folder);
  bool is_standing(const std::string& folder) const;

  FileSystem& file_system_;
  StepWaits& waits_;
  // The identities of the folders copied into: a few folders a group,
  // searched in turn without making a string of each destination's folder.
  std::vector<FolderIdentity> identities_;
  // Those of the folders above the ones made ahead (the output folder and
  // its parents, mostly), kept across folder steps, which only make names
  // that nothing stood at; forgotten when a step had to wait or was taken
  // back.
  std::vector<FolderIdentity> standing_;
  // The folders that folder steps ahead make, by their paths, and those
  // steps not yet seen made, oldest first.
  std::unordered_map<std::string, ScheduledFolder> scheduled_;
  std::deque<CopyStep*> unmade_;
  std::uint64_t forgotten_ = 0;
};

}  // namespace parcelmix::native

#endif  // PARCELMIX_HOST_NATIVE_FOLDERS_AHEAD_H
