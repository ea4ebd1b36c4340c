// The paths a preview has planned, each a folder or a file, kept compact:
// a preview of a million samples plans two million files, and as strings in
// a tree they took several times the memory of the run they preview.
//
// A path is split after its last separator into a head (the folder, shared
// by the thousands of files planned in it, stored once) and a name. Each
// head has its own open-addressing table of 32-bit offsets into one byte
// arena, where each name stands behind a one-byte header, without the
// extension that the head's names share. A table grows by half when it is
// four fifths full, one head at a time, so that no growth doubles the
// memory at once. Membership is exact: every lookup compares the whole name.
#ifndef PARCELMIX_HOST_NATIVE_PREVIEW_FILE_SYSTEM_PATHS_H
#define PARCELMIX_HOST_NATIVE_PREVIEW_FILE_SYSTEM_PATHS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace parcelmix::native {

class PlannedPaths {
 public:
  enum class Kind : unsigned char { none = 0, folder = 1, file = 2 };

  // What path was planned as; none when it was not.
  Kind kind_of(std::string_view path) const;
  // Plans path as kind, over whatever it was planned as before.
  void plan(std::string_view path, Kind kind);

 private:
  struct Head {
    // The extension of the first name planned in this head, which its
    // other names are stored without.
    std::string shared_suffix;
    // Arena offset + 1 of each of its names, 0 for a free slot.
    std::vector<std::uint32_t> slots;
    std::size_t names = 0;
  };
  // A name's slot in its head's table, and whether the name is there.
  struct Place {
    std::size_t slot;
    bool found;
  };
  // A name read back from the arena.
  struct Entry {
    unsigned char* header;  // the kind in its low bits
    std::string_view stored_name;
    bool has_shared_suffix;
  };

  static std::size_t split_point(std::string_view path);
  // The head's number, or -1 when no path in it was planned.
  long long find_head(std::string_view head) const;
  std::uint32_t head_for(std::string_view head);
  Place locate(const Head& head, std::string_view name) const;
  Entry read_entry(std::uint32_t offset) const;
  static bool entry_is(const Entry& entry, const Head& head, std::string_view name);
  std::uint32_t append_entry(Kind kind, Head& head, std::string_view name);
  void grow_table(Head& head);

  std::unordered_map<std::string, std::uint32_t> head_numbers_;
  std::vector<Head> heads_;
  // The last head looked up, since a run plans thousands of files in one
  // folder before it moves to the next.
  mutable std::string last_head_;
  mutable long long last_head_number_ = -1;

  // Fixed-size blocks, so that growing never copies the names.
  std::vector<std::unique_ptr<unsigned char[]>> blocks_;
  std::size_t block_used_ = 0;
};

}  // namespace parcelmix::native

#endif  // PARCELMIX_HOST_NATIVE_PREVIEW_FILE_SYSTEM_PATHS_H
