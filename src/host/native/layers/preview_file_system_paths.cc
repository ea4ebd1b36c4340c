#include "host/native/layers/preview_file_system_paths.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace parcelmix::native {

namespace {

constexpr unsigned kBlockBits = 20;
constexpr std::size_t kBlockSize = std::size_t{1} << kBlockBits;
constexpr std::size_t kFirstTableSize = 8;
// The longest extension kept once per head: longer ones are rare enough to
// be stored with each name.
constexpr std::size_t kLongestSharedSuffix = 15;

// Header: the stored length, whether the shared suffix follows the stored
// bytes, and the kind in the two low bits, where an update reaches them in
// place.
constexpr unsigned kKindBits = 2;
constexpr unsigned kSuffixFlag = 1u << kKindBits;
constexpr unsigned kLengthShift = kKindBits + 1;

std::size_t varint_size(std::uint64_t value) {
  std::size_t size = 1;
  while (value >= 0x80) {
    value >>= 7;
    ++size;
  }
  return size;
}

unsigned char* put_varint(unsigned char* out, std::uint64_t value) {
  while (value >= 0x80) {
    *out++ = static_cast<unsigned char>(value | 0x80);
    value >>= 7;
  }
  *out++ = static_cast<unsigned char>(value);
  return out;
}

std::uint64_t get_varint(const unsigned char*& in) {
  std::uint64_t value = 0;
  for (unsigned shift = 0;; shift += 7) {
    const unsigned char byte = *in++;
    value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
    if ((byte & 0x80) == 0) return value;
  }
}

// FNV-1a, fed piece by piece, so that a name stored without its suffix
// hashes as the whole name does.
constexpr std::uint64_t kFnvOffset = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

std::uint64_t fnv_feed(std::uint64_t hash, std::string_view bytes) {
  for (const char byte : bytes) {
    hash ^= static_cast<unsigned char>(byte);
    hash *= kFnvPrime;
  }
  return hash;
}

// The first slot to probe for a hash in a table of size slots, which need
// not be a power of two.
std::size_t first_slot(std::uint64_t hash, std::size_t size) {
  const auto high = static_cast<std::uint32_t>((hash ^ (hash >> 32)) & 0xffffffffu);
  return static_cast<std::size_t>((static_cast<std::uint64_t>(high) * size) >> 32);
}

}  // namespace

std::size_t PlannedPaths::split_point(std::string_view path) {
  // Only a way to share the heads: any separator of any system will do, as
  // long as the same path always splits the same way.
  const std::size_t separator = path.find_last_of("/\\");
  return separator == std::string_view::npos ? 0 : separator + 1;
}

long long PlannedPaths::find_head(std::string_view head) const {
  if (last_head_number_ >= 0 && head == last_head_) return last_head_number_;
  const auto found = head_numbers_.find(std::string(head));
  if (found == head_numbers_.end()) return -1;
  last_head_.assign(head);
  last_head_number_ = found->second;
  return last_head_number_;
}

std::uint32_t PlannedPaths::head_for(std::string_view head) {
  const long long known = find_head(head);
  if (known >= 0) return static_cast<std::uint32_t>(known);
  const auto number = static_cast<std::uint32_t>(heads_.size());
  heads_.emplace_back();
  head_numbers_.emplace(std::string(head), number);
  last_head_.assign(head);
  last_head_number_ = number;
  return number;
}

PlannedPaths::Entry PlannedPaths::read_entry(std::uint32_t offset) const {
  unsigned char* const start = blocks_[offset >> kBlockBits].get() + (offset & (kBlockSize - 1));
  const unsigned char* cursor = start;
  const std::uint64_t header = get_varint(cursor);
  const std::string_view stored(reinterpret_cast<const char*>(cursor), header >> kLengthShift);
  return Entry{start, stored, (header & kSuffixFlag) != 0};
}

bool PlannedPaths::entry_is(const Entry& entry, const Head& head, std::string_view name) {
  if (!entry.has_shared_suffix) return entry.stored_name == name;
  const std::string& suffix = head.shared_suffix;
  return name.size() == entry.stored_name.size() + suffix.size() &&
         name.compare(0, entry.stored_name.size(), entry.stored_name) == 0 &&
         name.compare(entry.stored_name.size(), std::string_view::npos, suffix) == 0;
}

PlannedPaths::Place PlannedPaths::locate(const Head& head, std::string_view name) const {
  const std::size_t size = head.slots.size();
  for (std::size_t slot = first_slot(fnv_feed(kFnvOffset, name), size);; slot = slot + 1 == size ? 0 : slot + 1) {
    if (head.slots[slot] == 0) return Place{slot, false};
    if (entry_is(read_entry(head.slots[slot] - 1), head, name)) return Place{slot, true};
  }
}

PlannedPaths::Kind PlannedPaths::kind_of(std::string_view path) const {
  const std::size_t split = split_point(path);
  const long long number = find_head(path.substr(0, split));
  if (number < 0) return Kind::none;
  const Head& head = heads_[static_cast<std::size_t>(number)];
  const Place place = locate(head, path.substr(split));
  if (!place.found) return Kind::none;
  return static_cast<Kind>(*read_entry(head.slots[place.slot] - 1).header & ((1u << kKindBits) - 1));
}

void PlannedPaths::plan(std::string_view path, Kind kind) {
  const std::size_t split = split_point(path);
  Head& head = heads_[head_for(path.substr(0, split))];
  const std::string_view name = path.substr(split);
  if (head.slots.empty()) grow_table(head);
  Place place = locate(head, name);
  if (place.found) {
    unsigned char* const header = read_entry(head.slots[place.slot] - 1).header;
    *header = static_cast<unsigned char>((*header & ~((1u << kKindBits) - 1)) | static_cast<unsigned>(kind));
    return;
  }
  // At most four fifths full, so that a miss ends in a few probes.
  if ((head.names + 1) * 5 > head.slots.size() * 4) {
    grow_table(head);
    place = locate(head, name);
  }
  head.slots[place.slot] = append_entry(kind, head, name) + 1;
  ++head.names;
}

std::uint32_t PlannedPaths::append_entry(Kind kind, Head& head, std::string_view name) {
  std::string& suffix = head.shared_suffix;
  if (suffix.empty()) {
    const std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && dot > 0 && name.size() - dot <= kLongestSharedSuffix) {
      suffix.assign(name.substr(dot));
    }
  }
  const bool shares = !suffix.empty() && name.size() > suffix.size() &&
                      name.compare(name.size() - suffix.size(), std::string_view::npos, suffix) == 0;
  const std::string_view stored = shares ? name.substr(0, name.size() - suffix.size()) : name;
  const std::uint64_t header =
      (static_cast<std::uint64_t>(stored.size()) << kLengthShift) | (shares ? kSuffixFlag : 0) |
      static_cast<unsigned>(kind);
  const std::size_t size = varint_size(header) + stored.size();

  if (blocks_.empty() || block_used_ + size > kBlockSize) {
    // A name longer than a block gets a block of its own, at whose start
    // its offset points like any other.
    if ((blocks_.size() + 1) << kBlockBits >= (std::size_t{1} << 32)) throw std::bad_alloc();
    blocks_.emplace_back(new unsigned char[std::max(size, kBlockSize)]);
    block_used_ = 0;
  }
  const auto offset = static_cast<std::uint32_t>(((blocks_.size() - 1) << kBlockBits) + block_used_);
  unsigned char* const out = put_varint(blocks_.back().get() + block_used_, header);
  std::memcpy(out, stored.data(), stored.size());
  block_used_ = std::min(block_used_ + size, kBlockSize);
  return offset;
}

void PlannedPaths::grow_table(Head& head) {
  std::vector<std::uint32_t> old_slots(head.slots.empty() ? kFirstTableSize : head.slots.size() * 3 / 2, 0);
  old_slots.swap(head.slots);
  const std::size_t size = head.slots.size();
  for (const std::uint32_t stored : old_slots) {
    if (stored == 0) continue;
    const Entry entry = read_entry(stored - 1);
    std::uint64_t hash = fnv_feed(kFnvOffset, entry.stored_name);
    if (entry.has_shared_suffix) hash = fnv_feed(hash, head.shared_suffix);
    std::size_t slot = first_slot(hash, size);
    while (head.slots[slot] != 0) slot = slot + 1 == size ? 0 : slot + 1;
    head.slots[slot] = stored;
  }
}

}  // namespace parcelmix::native
