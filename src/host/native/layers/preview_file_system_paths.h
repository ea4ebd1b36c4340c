// The paths a preview has planned, each a folder or a file, kept compact:
// a preview of a million samples plans two million files, and as strings in
// a tree they took several times the memory of the run they preview.
//
// A path is split after its last separator into a head (the folder, shared
// by the thousands of files planned in it, stored once) and a name.
//
// The files a run plans are named after the samples it listed: a sample's
// stem and the extension its folder's files share ("000123" and ".jpg").
// The listing is kept once, sorted and front-coded (each stem as the length
// it shares with the one before and the bytes that differ, about two bytes
// a stem), and a file planned under one of its stems is a mark on that
// stem: the number of the set of heads its files are planned in, one byte
// while the run makes no more than 255 such sets. A million samples in ten
// groups (stems "000000" to "999999") then cost 3.4 MB, where names of their
// own took 25 MB.
//
// Every other path (a folder, a name no stem of the listing gives, a file in
// a head whose names share no extension) keeps a name of its own: each head
// has its own open-addressing table of 32-bit offsets into one byte arena,
// where each name stands behind a one-byte header, without the extension
// that the head's names share. A table grows by half when it is four fifths
// full, one head at a time, so that no growth doubles the memory at once.
//
// Membership is exact either way: every lookup compares the whole name, and
// a path is kept in one of the two ways only.
#ifndef PARCELMIX_HOST_NATIVE_PREVIEW_FILE_SYSTEM_PATHS_H
#define PARCELMIX_HOST_NATIVE_PREVIEW_FILE_SYSTEM_PATHS_H

#include <cstddef>
#include <cstdint>
#include <map>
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

  // The names of a folder listing, whose stems (a name up to its last dot,
  // the whole name when it has none past its first byte) files planned
  // later may be kept under. Only the first listing is taken: the stems
  // cannot change once files are kept under them. The answers are the same
  // with or without it; only the memory differs.
  void know_names(const std::vector<std::string>& names);

 private:
  struct Head {
    // The extension of the first name planned in this head, which its
    // other names are stored without, and which a file kept under a stem
    // has after it. Never changed once set.
    std::string shared_suffix;
    // Arena offset + 1 of each of its names, 0 for a free slot; empty until
    // the head's first name of its own.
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
  // Bytes put in the arena whole, in one block; their offset.
  std::uint32_t append_bytes(std::string_view bytes);
  const unsigned char* arena_at(std::uint32_t offset) const;

  // The files kept under the listing's stems (preview_file_system_paths.cc).
  // The stem's number in the sorted listing of name, as a file of head, or
  // -1 when it cannot be kept so.
  long long stem_number(const Head& head, std::string_view name) const;
  long long find_stem(std::string_view stem) const;
  bool stem_has_file(std::size_t stem, std::uint32_t head) const;
  // Whether the file could be kept (false when the run has made too many
  // sets of heads).
  bool mark_stem(std::size_t stem, std::uint32_t head);
  void unmark_stem(std::size_t stem, std::uint32_t head);
  std::uint32_t set_of(std::size_t stem) const;
  void set_set_of(std::size_t stem, std::uint32_t set);
  // The set number of set, made when new and allowed; -1 when not.
  long long intern_set(std::vector<std::uint32_t> set, bool allow_new);

  std::unordered_map<std::string, std::uint32_t> head_numbers_;
  std::vector<Head> heads_;
  // The last head looked up, since a run plans thousands of files in one
  // folder before it moves to the next.
  mutable std::string last_head_;
  mutable long long last_head_number_ = -1;

  // Fixed-size blocks, so that growing never copies the names.
  std::vector<std::unique_ptr<unsigned char[]>> blocks_;
  std::size_t block_used_ = 0;

  // The listing's stems, sorted and unique, in groups of kStemGroup front-
  // coded from the group's first, which is whole; the arena offset of each
  // group.
  std::vector<std::uint32_t> stem_groups_;
  std::size_t stems_ = 0;
  bool knows_names_ = false;
  // The last stem looked up, since a copy asks of its destination several
  // times; and the stem being decoded.
  mutable std::string last_stem_;
  mutable long long last_stem_number_ = -2;
  mutable std::string decoded_;
  // Each stem's set of heads, set_width_ bytes a stem (1, 2 or 4), and the
  // sets themselves: sorted head numbers, set 0 the empty one.
  std::vector<unsigned char> stem_sets_;
  unsigned set_width_ = 1;
  std::vector<std::vector<std::uint32_t>> sets_;
  std::size_t set_heads_ = 0;
  std::map<std::vector<std::uint32_t>, std::uint32_t> set_numbers_;
  // (set, head) to the set with the head added, and with it taken out.
  std::unordered_map<std::uint64_t, std::uint32_t> with_head_;
  std::unordered_map<std::uint64_t, std::uint32_t> without_head_;
};

}  // namespace parcelmix::native

#endif  // PARCELMIX_HOST_NATIVE_PREVIEW_FILE_SYSTEM_PATHS_H
