#include "host/native/layers/preview_file_system_paths.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace parcelmix::native {

namespace {

constexpr unsigned kBlockBits = 20;
constexpr std::size_t kBlockSize = std::size_t{1} << kBlockBits;
constexpr std::size_t kFirstTableSize = 8;
// The longest extension kept once per head: longer ones are rare enough to
// be stored with each name.
constexpr std::size_t kLongestSharedSuffix = 15;

// The listing's stems: kStemGroup to a group, a group's first stem whole;
// the listing sorted in at most kMostSortPasses ranges of at least
// kSortRun names, so that the numbers of only one range are held at once.
// At most kMostSets sets of heads, holding kMostSetHeads heads in all, are
// made for the files kept under stems (a stem planned in ever more heads
// makes ever larger sets); the files that would need more keep names of
// their own.
constexpr std::size_t kStemGroup = 32;
constexpr std::size_t kSortRun = 65536;
constexpr std::size_t kMostSortPasses = 16;
constexpr std::size_t kMostSets = 65536;
constexpr std::size_t kMostSetHeads = std::size_t{1} << 20;

// Header: the stored length, whether the shared suffix follows the stored
// bytes, and the kind in the two low bits, where an update reaches them in
// place.
constexpr unsigned kKindBits = 2;
constexpr unsigned kSuffixFlag = 1u << kKindBits;
constexpr unsigned kLengthShift = kKindBits + 1;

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

void put_varint(std::string& out, std::uint64_t value) {
  unsigned char bytes[10];
  out.append(reinterpret_cast<const char*>(bytes),
             static_cast<std::size_t>(put_varint(bytes, value) - bytes));
}

// A stem's lengths, the one it shares with the stem before it and that of
// the bytes that follow, in one byte while both are below 15.
void put_stem_lengths(std::string& out, std::size_t shared, std::size_t length) {
  const unsigned high = shared < 15 ? static_cast<unsigned>(shared) : 15;
  const unsigned low = length < 15 ? static_cast<unsigned>(length) : 15;
  out.push_back(static_cast<char>(high << 4 | low));
  if (high == 15) put_varint(out, shared - 15);
  if (low == 15) put_varint(out, length - 15);
}

void get_stem_lengths(const unsigned char*& in, std::size_t& shared, std::size_t& length) {
  const unsigned byte = *in++;
  shared = byte >> 4;
  length = byte & 15;
  if (shared == 15) shared += static_cast<std::size_t>(get_varint(in));
  if (length == 15) length += static_cast<std::size_t>(get_varint(in));
}

// The stem a listed name gives: up to its last dot, unless that dot is its
// first byte.
std::string_view stem_of(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot != std::string_view::npos && dot > 0 ? name.substr(0, dot) : name;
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
  unsigned char* const start = const_cast<unsigned char*>(arena_at(offset));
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
  const std::string_view name = path.substr(split);
  if (!head.slots.empty()) {
    const Place place = locate(head, name);
    if (place.found) {
      return static_cast<Kind>(*read_entry(head.slots[place.slot] - 1).header & ((1u << kKindBits) - 1));
    }
  }
  const long long stem = stem_number(head, name);
  return stem >= 0 && stem_has_file(static_cast<std::size_t>(stem), static_cast<std::uint32_t>(number)) ? Kind::file
                                                                                                         : Kind::none;
}

void PlannedPaths::plan(std::string_view path, Kind kind) {
  const std::size_t split = split_point(path);
  const std::uint32_t number = head_for(path.substr(0, split));
  Head& head = heads_[number];
  const std::string_view name = path.substr(split);
  std::string& suffix = head.shared_suffix;
  if (suffix.empty()) {
    const std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && dot > 0 && name.size() - dot <= kLongestSharedSuffix) {
      suffix.assign(name.substr(dot));
    }
  }
  if (!head.slots.empty()) {
    const Place place = locate(head, name);
    if (place.found) {
      unsigned char* const header = read_entry(head.slots[place.slot] - 1).header;
      *header = static_cast<unsigned char>((*header & ~((1u << kKindBits) - 1)) | static_cast<unsigned>(kind));
      return;
    }
  }
  // A file named after a stem is a mark on the stem; anything else planned
  // there takes the mark away, so that the path is kept one way only.
  const long long stem = stem_number(head, name);
  if (stem >= 0) {
    if (kind == Kind::file && mark_stem(static_cast<std::size_t>(stem), number)) return;
    unmark_stem(static_cast<std::size_t>(stem), number);
  }
  if (head.slots.empty()) grow_table(head);
  // At most four fifths full, so that a miss ends in a few probes.
  if ((head.names + 1) * 5 > head.slots.size() * 4) grow_table(head);
  const Place place = locate(head, name);
  head.slots[place.slot] = append_entry(kind, head, name) + 1;
  ++head.names;
}

std::uint32_t PlannedPaths::append_entry(Kind kind, Head& head, std::string_view name) {
  const std::string& suffix = head.shared_suffix;
  const bool shares = !suffix.empty() && name.size() > suffix.size() &&
                      name.compare(name.size() - suffix.size(), std::string_view::npos, suffix) == 0;
  const std::string_view stored = shares ? name.substr(0, name.size() - suffix.size()) : name;
  const std::uint64_t header =
      (static_cast<std::uint64_t>(stored.size()) << kLengthShift) | (shares ? kSuffixFlag : 0) |
      static_cast<unsigned>(kind);
  unsigned char header_bytes[10];
  const auto header_size = static_cast<std::size_t>(put_varint(header_bytes, header) - header_bytes);
  std::string entry(reinterpret_cast<const char*>(header_bytes), header_size);
  entry.append(stored);
  return append_bytes(entry);
}

std::uint32_t PlannedPaths::append_bytes(std::string_view bytes) {
  const std::size_t size = bytes.size();
  if (blocks_.empty() || block_used_ + size > kBlockSize) {
    // Bytes longer than a block get a block of their own, at whose start
    // their offset points like any other.
    if ((blocks_.size() + 1) << kBlockBits >= (std::size_t{1} << 32)) throw std::bad_alloc();
    blocks_.emplace_back(new unsigned char[std::max(size, kBlockSize)]);
    block_used_ = 0;
  }
  const auto offset = static_cast<std::uint32_t>(((blocks_.size() - 1) << kBlockBits) + block_used_);
  std::memcpy(blocks_.back().get() + block_used_, bytes.data(), size);
  block_used_ = std::min(block_used_ + size, kBlockSize);
  return offset;
}

const unsigned char* PlannedPaths::arena_at(std::uint32_t offset) const {
  return blocks_[offset >> kBlockBits].get() + (offset & (kBlockSize - 1));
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

void PlannedPaths::know_names(const std::vector<std::string>& names) {
  if (knows_names_ || names.empty() || names.size() >= std::numeric_limits<std::uint32_t>::max()) return;
  knows_names_ = true;
  const std::size_t count = names.size();
  const auto stem_at = [&names](std::uint32_t index) { return stem_of(names[index]); };

  // Each stem as its first eight bytes, in the order of the bytes, and its
  // number: the sort compares the names themselves, spread over the
  // listing's memory, only where those bytes are the same.
  // Twelve bytes each, the key in two halves.
  struct Sortable {
    std::uint32_t high;
    std::uint32_t low;
    std::uint32_t index;
    std::uint64_t key() const { return static_cast<std::uint64_t>(high) << 32 | low; }
  };
  const auto key_of = [](std::string_view stem) {
    std::uint64_t key = 0;
    for (std::size_t byte = 0; byte < 8; ++byte) {
      key = key << 8 | (byte < stem.size() ? static_cast<unsigned char>(stem[byte]) : 0u);
    }
    return key;
  };
  const auto before = [](std::uint64_t left_key, std::string_view left, std::uint64_t right_key,
                         std::string_view right) {
    return left_key != right_key ? left_key < right_key : left < right;
  };
  const auto sorts_before = [&stem_at](const Sortable& left, const Sortable& right) {
    return left.key() != right.key() ? left.key() < right.key() : stem_at(left.index) < stem_at(right.index);
  };

  // The ranges' bounds, from an even sample of the stems.
  const std::size_t passes = std::min(kMostSortPasses, (count + kSortRun - 1) / kSortRun);
  std::vector<std::string_view> bounds;
  if (passes > 1) {
    std::vector<std::string_view> sample;
    const std::size_t step = std::max<std::size_t>(1, count / (passes * 64));
    for (std::size_t index = 0; index < count; index += step) sample.push_back(stem_of(names[index]));
    std::sort(sample.begin(), sample.end());
    for (std::size_t pass = 1; pass < passes; ++pass) bounds.push_back(sample[pass * sample.size() / passes]);
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
  }
  std::vector<std::uint64_t> bound_keys;
  for (const std::string_view bound : bounds) bound_keys.push_back(key_of(bound));

  std::string group;
  std::string previous;
  std::size_t in_group = 0;
  const auto end_group = [&] {
    if (in_group == 0) return;
    stem_groups_.push_back(append_bytes(group));
    group.clear();
    in_group = 0;
  };
  std::vector<Sortable> numbers;
  // Room for a range a quarter larger than the even share, so that the
  // numbers seldom grow by doubling.
  numbers.reserve(count / (bounds.size() + 1) + count / (4 * (bounds.size() + 1)) + 1);
  for (std::size_t range = 0; range <= bounds.size(); ++range) {
    numbers.clear();
    for (std::size_t index = 0; index < count; ++index) {
      const std::string_view stem = stem_of(names[index]);
      const std::uint64_t key = key_of(stem);
      if ((range == 0 || !before(key, stem, bound_keys[range - 1], bounds[range - 1])) &&
          (range == bounds.size() || before(key, stem, bound_keys[range], bounds[range]))) {
        numbers.push_back(Sortable{static_cast<std::uint32_t>(key >> 32), static_cast<std::uint32_t>(key),
                                   static_cast<std::uint32_t>(index)});
      }
    }
    std::sort(numbers.begin(), numbers.end(), sorts_before);
    for (const Sortable& sortable : numbers) {
      const std::string_view stem = stem_at(sortable.index);
      if (stems_ > 0 && stem == previous) continue;
      if (in_group == kStemGroup) end_group();
      std::size_t shared = 0;
      if (in_group > 0) {
        const std::size_t most = std::min(stem.size(), previous.size());
        while (shared < most && stem[shared] == previous[shared]) ++shared;
      }
      put_stem_lengths(group, shared, stem.size() - shared);
      group.append(stem.substr(shared));
      previous.assign(stem);
      ++in_group;
      ++stems_;
    }
  }
  end_group();
  // The numbers go before the sets come.
  std::vector<Sortable>().swap(numbers);
  stem_sets_.assign(stems_, 0);
  sets_.assign(1, {});
  set_numbers_.emplace(std::vector<std::uint32_t>{}, 0);
}

long long PlannedPaths::stem_number(const Head& head, std::string_view name) const {
  const std::string& suffix = head.shared_suffix;
  if (stems_ == 0 || suffix.empty() || name.size() <= suffix.size() ||
      name.compare(name.size() - suffix.size(), std::string_view::npos, suffix) != 0) {
    return -1;
  }
  return find_stem(name.substr(0, name.size() - suffix.size()));
}

long long PlannedPaths::find_stem(std::string_view stem) const {
  if (last_stem_number_ != -2 && stem == last_stem_) return last_stem_number_;
  const auto first_of = [this](std::size_t group) {
    const unsigned char* cursor = arena_at(stem_groups_[group]);
    std::size_t shared = 0;
    std::size_t length = 0;
    get_stem_lengths(cursor, shared, length);
    return std::string_view(reinterpret_cast<const char*>(cursor), length);
  };
  // The last group whose first stem is not past stem.
  std::size_t low = 0;
  std::size_t high = stem_groups_.size();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (first_of(middle) <= stem) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  long long found = -1;
  if (low > 0) {
    const std::size_t group = low - 1;
    const unsigned char* cursor = arena_at(stem_groups_[group]);
    const std::size_t in_group = std::min(kStemGroup, stems_ - group * kStemGroup);
    for (std::size_t index = 0; index < in_group; ++index) {
      std::size_t shared = 0;
      std::size_t length = 0;
      get_stem_lengths(cursor, shared, length);
      decoded_.resize(shared);
      decoded_.append(reinterpret_cast<const char*>(cursor), length);
      cursor += length;
      const int order = std::string_view(decoded_).compare(stem);
      if (order == 0) found = static_cast<long long>(group * kStemGroup + index);
      if (order >= 0) break;
    }
  }
  last_stem_.assign(stem);
  last_stem_number_ = found;
  return found;
}

std::uint32_t PlannedPaths::set_of(std::size_t stem) const {
  const unsigned char* const bytes = stem_sets_.data() + stem * set_width_;
  std::uint32_t set = 0;
  for (unsigned byte = 0; byte < set_width_; ++byte) set |= static_cast<std::uint32_t>(bytes[byte]) << (8 * byte);
  return set;
}

void PlannedPaths::set_set_of(std::size_t stem, std::uint32_t set) {
  unsigned char* const bytes = stem_sets_.data() + stem * set_width_;
  for (unsigned byte = 0; byte < set_width_; ++byte) bytes[byte] = static_cast<unsigned char>(set >> (8 * byte));
}

bool PlannedPaths::stem_has_file(std::size_t stem, std::uint32_t head) const {
  const std::vector<std::uint32_t>& heads = sets_[set_of(stem)];
  return std::binary_search(heads.begin(), heads.end(), head);
}

long long PlannedPaths::intern_set(std::vector<std::uint32_t> set, bool allow_new) {
  const auto known = set_numbers_.find(set);
  if (known != set_numbers_.end()) return known->second;
  if (!allow_new) return -1;
  const auto number = static_cast<std::uint32_t>(sets_.size());
  // Wider numbers for every stem, one width at a time.
  const unsigned width = number <= 0xff ? 1 : number <= 0xffff ? 2 : 4;
  if (width > set_width_) {
    std::vector<unsigned char> wider(stems_ * width, 0);
    for (std::size_t stem = 0; stem < stems_; ++stem) {
      const std::uint32_t old = set_of(stem);
      for (unsigned byte = 0; byte < width; ++byte) {
        wider[stem * width + byte] = static_cast<unsigned char>(old >> (8 * byte));
      }
    }
    stem_sets_.swap(wider);
    set_width_ = width;
  }
  set_heads_ += set.size();
  sets_.push_back(set);
  set_numbers_.emplace(std::move(set), number);
  return number;
}

bool PlannedPaths::mark_stem(std::size_t stem, std::uint32_t head) {
  const std::uint32_t set = set_of(stem);
  const std::uint64_t key = static_cast<std::uint64_t>(set) << 32 | head;
  const auto known = with_head_.find(key);
  if (known != with_head_.end()) {
    set_set_of(stem, known->second);
    return true;
  }
  std::vector<std::uint32_t> heads = sets_[set];
  const auto place = std::lower_bound(heads.begin(), heads.end(), head);
  if (place != heads.end() && *place == head) return true;
  heads.insert(place, head);
  const bool allow_new = sets_.size() < kMostSets && set_heads_ + heads.size() <= kMostSetHeads;
  const long long number = intern_set(std::move(heads), allow_new);
  if (number < 0) return false;
  with_head_.emplace(key, static_cast<std::uint32_t>(number));
  set_set_of(stem, static_cast<std::uint32_t>(number));
  return true;
}

void PlannedPaths::unmark_stem(std::size_t stem, std::uint32_t head) {
  const std::uint32_t set = set_of(stem);
  std::vector<std::uint32_t> heads = sets_[set];
  const auto place = std::lower_bound(heads.begin(), heads.end(), head);
  if (place == heads.end() || *place != head) return;
  const std::uint64_t key = static_cast<std::uint64_t>(set) << 32 | head;
  const auto known = without_head_.find(key);
  if (known != without_head_.end()) {
    set_set_of(stem, known->second);
    return;
  }
  heads.erase(place);
  // A smaller set is always made: the path must be kept one way only.
  const auto number = static_cast<std::uint32_t>(intern_set(std::move(heads), true));
  without_head_.emplace(key, number);
  set_set_of(stem, number);
}

}  // namespace parcelmix::native
