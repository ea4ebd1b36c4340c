// The manifest's cells, without a run: plain text as it is, CSV's own
// characters quoted, a cell a spreadsheet would run neutralised, and the
// documented rule reading every one back exactly; a row's further files,
// one per line in their two cells; and a manifest that cannot take its
// name, which leaves no partial file.
#include "cli/manifest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace parcelmix::cli {
namespace {

// A CSV reader's view of one field, then the rule docs/command.md gives:
// strip one leading quote where quotes lead to a formula character.
std::string read_back(const std::string& field) {
  std::string text = field;
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    text = text.substr(1, text.size() - 2);
    for (std::size_t at = text.find("\"\""); at != std::string::npos; at = text.find("\"\"", at + 1)) {
      text.erase(at, 1);
    }
  }
  const std::size_t quotes = text.find_first_not_of('\'');
  if (quotes != 0 && quotes != std::string::npos && std::string("=+-@\t\r").find(text[quotes]) != std::string::npos) {
    text.erase(0, 1);
  }
  return text;
}

TEST(ManifestCell, PlainQuotedAndNeutralisedCellsReadBackExactly) {
  const struct {
    std::string text;
    std::string field;
  } cases[] = {
      {"000123", "000123"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"line\nbreak", "\"line\nbreak\""},
      {"carriage\rreturn", "\"carriage\rreturn\""},
      {"=SUM(A1)", "\"'=SUM(A1)\""},
      {"+1", "\"'+1\""},
      {"-x", "\"'-x\""},
      {"@cmd", "\"'@cmd\""},
      {"\tlead", "\"'\tlead\""},
      {"\rlead", "\"'\rlead\""},
      {"'=x", "\"''=x\""},
      {"'plain", "'plain"},
      {"mid=dle", "mid=dle"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(csv_field(c.text), c.field) << c.text;
    EXPECT_EQ(read_back(csv_field(c.text)), c.text) << c.text;
  }
}

// Takes every line and shows none.
class SilentConsole final : public native::Console {
 public:
  void write_line(const std::string&) override {}
};

TEST(ManifestRow, FurtherFilesAreOnePerLineInTheirTwoCells) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "parcelmix-manifest-test";
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "m.csv").string();
  SilentConsole shown;
  {
    ManifestConsole manifest(shown, path);
    ASSERT_FALSE(manifest.start("parcelmix in out", true));
    native::PlacedSample sample{"1", "1", "train", "a", "in/JPEGImages/a.jpg", "out/train/JPEGImages/a.jpg",
                                "in/Annotations/a.xml", "out/train/Annotations/a.xml",
                                {{"in/M/a.png", "out/train/M/a.png"}, {"in/D/a.png", "out/train/D/a.png"}}};
    manifest.write_sample_line("1/1 train a", sample);
    ASSERT_FALSE(manifest.finish());
  }
  std::string contents;
  {
    std::ifstream written(path, std::ios::binary);
    contents.assign(std::istreambuf_iterator<char>(written), std::istreambuf_iterator<char>());
  }
  EXPECT_EQ(contents,
            "position,group,stem,image_source,image_destination,annotation_source,annotation_destination,"
            "further_sources,further_destinations\n"
            "1,train,a,in/JPEGImages/a.jpg,out/train/JPEGImages/a.jpg,in/Annotations/a.xml,"
            "out/train/Annotations/a.xml,\"in/M/a.png\nin/D/a.png\",\"out/train/M/a.png\nout/train/D/a.png\"\n");
  std::filesystem::remove_all(folder, ignored);
}

TEST(ManifestConsole, AManifestThatCannotTakeItsNameFailsAndLeavesNoPartialFile) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(::testing::TempDir()) / "parcelmix-manifest-name-test";
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path manifest = folder / "m.csv";
  SilentConsole console;
  ManifestConsole rows(console, manifest.u8string());
  ASSERT_EQ(rows.start("parcelmix --seed 1 -- data out 1"), std::nullopt);
  native::PlacedSample sample;
  sample.position = "1";
  sample.stem = "a";
  rows.write_sample_line("1/1 1 a", sample);
  // A folder that holds a file takes the manifest's name while the run goes.
  fs::create_directories(manifest);
  std::ofstream(manifest / "inside").put('x');

  const std::optional<std::string> fault = rows.finish();
  ASSERT_TRUE(fault.has_value());
  EXPECT_EQ(fault->rfind("cannot keep manifest '" + manifest.u8string() + "': ", 0), 0u) << *fault;
  EXPECT_FALSE(fs::exists(folder / "m.csv.part"));
  EXPECT_FALSE(fs::exists(folder / "m.csv.command"));
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

}  // namespace
}  // namespace parcelmix::cli
