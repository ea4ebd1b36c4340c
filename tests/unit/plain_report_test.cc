// The command's own report of a failure: names shown as UTF-8 where they
// are and as \xNN bytes where they are not, and the advice a sample's copy
// gets when its entry is no annotation.
#include "cli/plain_report.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <exception>
#include <string>

#include "host/native/error_kinds.h"
#include "job/split_job.h"
#include "memory_file_system.h"

namespace parcelmix::cli {
namespace {

TEST(ShownName, ValidUtf8StaysAndEveryOtherByteIsEscaped) {
  const struct {
    const char* bytes;
    const char* shown;
  } cases[] = {
      {"plain name.jpg", "plain name.jpg"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},          // é
      {"\xED\x9F\xBF", "\xED\x9F\xBF"},                    // U+D7FF, the last before the surrogates
      {"\xED\xA0\x80", "\\xed\\xa0\\x80"},                 // a surrogate, as a Linux name may hold one
      {"\xED\xBF\xBF", "\\xed\\xbf\\xbf"},                 // the last surrogate
      {"\xEE\x80\x80", "\xEE\x80\x80"},                    // U+E000, the first after them
      {"\xC0\xAF", "\\xc0\\xaf"},                          // an overlong '/'
      {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},            // U+10FFFF
      {"\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},        // past U+10FFFF
      {"tab\there\n", "tab\\x09here\\x0a"},
  };
  for (const auto& c : cases) EXPECT_EQ(shown_name(c.bytes), c.shown) << c.shown;
}

std::exception_ptr missing(const std::string& path) {
  try {
    native::raise_system_error(native::error_kind::io_error, ENOENT, path);
  } catch (...) {
    return std::current_exception();
  }
}

TEST(PlainReport, AnEntryThatIsNoAnnotationGetsAdviceAtEitherCopy) {
  // "notes.txt" in the annotation folder: its image "notes.jpg" may be
  // missing (the image's copy fails) or there (the annotation's does).
  const struct {
    int step_line;
    const char* missing_path;
    const char* first_line;
  } cases[] = {
      {image_copy_lines.copy, "in/JPEGImages/notes.jpg",
       "p: copying the image of sample 3/4 (notes): 'in/JPEGImages/notes.jpg': No such file or directory"},
      {annotation_copy_lines.copy, "in/Annotations/notes.xml",
       "p: copying the annotation of sample 3/4 (notes): 'in/Annotations/notes.xml': No such file or directory"},
  };
  native::MemoryFileSystem files;
  Options options;
  options.job_argv = {"p", "in", "out", "2"};
  for (const auto& c : cases) {
    FailureScene scene;
    scene.step_line = c.step_line;
    scene.placed = 2;
    scene.total = "4";
    scene.entry = "notes.txt";
    EXPECT_EQ(plain_report("p", missing(c.missing_path), scene, options, files),
              std::string(c.first_line) +
                  "\np: 'notes.txt' in the annotations folder is no annotation; --skip-unpaired leaves such "
                  "entries out\np: 2 of 4 samples were placed before the failure\n")
        << c.step_line;
  }
}

}  // namespace
}  // namespace parcelmix::cli
