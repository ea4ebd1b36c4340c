// The intake of a planned run: which entries of the annotation folder are
// samples, which are no sample, and which samples lack a file (and which
// file), in the listing's order on any number of threads; and how many
// samples each further folder serves.
#include "host/native/layers/sample_intake.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "memory_file_system.h"

namespace parcelmix::native {
namespace {

// Paths as the system joins them.
const std::string annotations_folder = os_path_join("data", "Annotations");
const std::string images_folder = os_path_join("data", "JPEGImages");
const std::string masks_folder = os_path_join("data", "SegmentationClass");

// One of each kind of entry, the names ending in suffix; "gone" is listed
// without an annotation, as a listing file may name it.
std::vector<std::string> add_entries(MemoryFileSystem& files, const std::string& suffix) {
  const std::string annotations = os_path_join(annotations_folder, "");
  const std::string images = os_path_join(images_folder, "");
  for (const char* stem : {"a", "lost", "up", "both", "image_folder"}) {
    files.add_file(annotations + stem + suffix + ".xml", "<annotation/>");
  }
  files.add_file(images + "a" + suffix + ".jpg", "jpg");
  files.add_file(images + "up" + suffix + ".JPG", "jpg");
  files.add_file(images + "both" + suffix + ".jpg", "jpg");
  files.add_file(images + "both" + suffix + ".JPG", "jpg");
  files.add_folder(images + "image_folder" + suffix + ".jpg");
  // Masks of a sample and of one that is left out, which serves nothing.
  files.add_file(os_path_join(masks_folder, "a" + suffix + ".png"), "mask");
  files.add_file(os_path_join(masks_folder, "lost" + suffix + ".png"), "mask");
  for (const char* other : {".DS_Store", "._a.xml", "Thumbs.db", "notes.txt"}) {
    files.add_file(annotations + std::string(other) + suffix, "junk");
  }
  files.add_folder(annotations + "folder" + suffix + ".xml");
  std::vector<std::string> entries = files.list_folder(annotations_folder);
  entries.push_back("gone" + suffix + ".xml");
  return entries;
}

// An unpaired sample as "entry lack path".
std::vector<std::string> described(const std::vector<UnpairedSample>& unpaired) {
  std::vector<std::string> lines;
  for (const UnpairedSample& sample : unpaired) {
    const char* lack = sample.lack == UnpairedSample::Lack::image        ? "image"
                       : sample.lack == UnpairedSample::Lack::annotation ? "annotation"
                                                                         : "irregular";
    // The path with "/" between folders, on any system.
    std::string path = sample.path;
    std::replace(path.begin(), path.end(), '\\', '/');
    lines.push_back(sample.entry + " " + lack + " " + path);
  }
  return lines;
}

const IntakeFolders folders_with(std::vector<std::string> extensions) {
  return {annotations_folder, images_folder, std::move(extensions), {{masks_folder, ".png"}, {masks_folder, ".bmp"}}};
}

TEST(SampleIntake, SortsEachKindOfEntry) {
  MemoryFileSystem files;
  const std::vector<std::string> entries = add_entries(files, "");
  const struct {
    std::vector<std::string> extensions;
    std::vector<std::string> samples;
    std::vector<std::string> unpaired;
  } cases[] = {
      {{".jpg"},
       {"a.xml", "both.xml"},
       {"lost.xml image data/JPEGImages/lost.jpg", "up.xml image data/JPEGImages/up.jpg",
        "image_folder.xml irregular data/JPEGImages/image_folder.jpg", "gone.xml annotation data/Annotations/gone.xml"}},
      // The first extension found; a missing image named by the first given.
      {{".JPG", ".jpg"},
       {"a.xml", "up.xml", "both.xml"},
       {"lost.xml image data/JPEGImages/lost.JPG", "image_folder.xml irregular data/JPEGImages/image_folder.jpg",
        "gone.xml annotation data/Annotations/gone.xml"}},
  };
  for (const auto& c : cases) {
    const Intake intake = take_in(files, folders_with(c.extensions), entries, 1);
    EXPECT_EQ(intake.samples, c.samples) << c.extensions.front();
    EXPECT_EQ(intake.not_samples,
              (std::vector<std::string>{".DS_Store", "._a.xml", "Thumbs.db", "notes.txt", "folder.xml"}));
    EXPECT_EQ(described(intake.unpaired), c.unpaired) << c.extensions.front();
    EXPECT_EQ(intake.companions_served, (std::vector<std::size_t>{1, 0})) << c.extensions.front();
  }
}

TEST(SampleIntake, KeepsTheListingsOrderOnManyThreads) {
  MemoryFileSystem files;
  std::vector<std::string> gone;
  // Enough entries that the threads share them.
  for (int round = 0; round < 800; ++round) gone.push_back(add_entries(files, "_" + std::to_string(round)).back());
  std::vector<std::string> entries = files.list_folder(annotations_folder);
  entries.insert(entries.begin() + 1000, gone.begin(), gone.end());
  const Intake alone = take_in(files, folders_with({".jpg"}), entries, 1);
  ASSERT_EQ(alone.samples.size(), 1600u);
  ASSERT_EQ(alone.unpaired.size(), 3200u);
  const Intake shared = take_in(files, folders_with({".jpg"}), entries, 8);
  EXPECT_EQ(shared.samples, alone.samples);
  EXPECT_EQ(shared.not_samples, alone.not_samples);
  EXPECT_EQ(described(shared.unpaired), described(alone.unpaired));
  EXPECT_EQ(shared.companions_served, (std::vector<std::size_t>{800, 0}));
  EXPECT_EQ(alone.companions_served, shared.companions_served);
}

}  // namespace
}  // namespace parcelmix::native
