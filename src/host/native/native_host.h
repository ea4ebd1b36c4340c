// The stand-alone host of the split job: a namespace of its own, the
// interpreter's path rules, text forms and random order, and folders and
// copies on the OS. Every failure is a HostError carrying the error type
// and message that Python 2.7 would raise for the same fault.
#ifndef PARCELMIX_HOST_NATIVE_NATIVE_HOST_H
#define PARCELMIX_HOST_NATIVE_NATIVE_HOST_H

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/native/console.h"
#include "host/native/os/file_system.h"
#include "host/native/native_value.h"
#include "host/native/values/python_random.h"
#include "job/job_names.h"

namespace parcelmix::native {

class NativeHost {
 public:
  using Value = NativeValue;

  // The pass's positions, counted rather than listed.
  struct Positions {
    long long next;
    long long end;
  };

  // argv is the job's argument vector, program name first. random supplies
  // the shuffle, seeded by the caller; folders and copies are made on
  // file_system and console lines written to console, both of which must
  // outlive the host.
  NativeHost(std::vector<std::string> argv, PythonRandom random, FileSystem& file_system,
             Console& console);

  // The image of stem s is s + the first of extensions under which the
  // image folder holds a file (s + ".jpg" by default), looked up through
  // lookups, the file system below any engine, so that a lookup never waits
  // for the copies under way. One extension is taken without a lookup.
  // lookups must outlive the host.
  void use_image_extensions(std::vector<std::string> extensions, FileSystem& lookups);

  // The step line of the step running now, or of the step that failed.
  int line() const { return line_; }
  void at(int step_line) { line_ = step_line; }

  Value import_module(Var module);
  void store(Var var, Value value);
  // NameError "name 'x' is not defined" for a variable not stored yet.
  Value load(Var var) const;
  Value argv() const;

  // IndexError "list index out of range" past either end.
  Value item(const Value& sequence, std::size_t index) const;
  Value item(const Value& sequence, const Value& index) const;
  // ValueError "invalid literal for int() with base 10: '...'" for text
  // that is no whole decimal number; an integer passes unchanged.
  Value to_int(const Value& value) const;

  Value text(Text literal) const;
  // A text of the command's own: a planned group's name, a listed entry.
  Value text_value(std::string bytes) const { return bytes; }
  Value one() const;

  Value path_join(const Value& base, const Value& part) const;
  Value path_join(const Value& base, const Value& middle, const Value& part) const;
  Value listdir(const Value& folder) const;
  Value len(const Value& list) const;
  // ZeroDivisionError "integer division or modulo by zero" for divisor 0.
  Value floor_div(const Value& dividend, const Value& divisor) const;
  void shuffle(const Value& list);
  Value str(const Value& value) const;
  Value exists(const Value& path) const;
  bool truth(const Value& value) const;
  void makedirs(const Value& folder) const;
  // The folder step, exists then makedirs where it is false, as one call,
  // so that the file system knows the make belongs to the test; the make
  // runs under make_line when one is given.
  void make_folder_if_missing(const Value& folder, std::optional<int> make_line);

  Positions range(const Value& count) const;
  std::optional<Value> next_position(Positions& positions) const;
  Value splitext(const Value& name) const;
  std::pair<Value, Value> unpack_pair(const Value& value) const;

  Value add(const Value& left, const Value& right) const;
  Value multiply(const Value& left, const Value& right) const;
  Value greater(const Value& left, const Value& right) const;
  Value concat(const Value& left, const Value& right) const;

  void copy(const Value& from, const Value& to);
  Value format(const Value& template_text, const Value& first, const Value& second,
               const Value& third, const Value& fourth) const;
  // IOError "[Errno N] ..." when the console refuses a write. The line
  // printed at the progress line's step goes to the console together with
  // the facts of its sample and of the copies made for it.
  void print_line(const Value& value);

 private:
  std::array<std::optional<Value>, var_count> namespace_;
  TextListHandle argv_;
  PythonRandom random_;
  FileSystem& file_system_;
  Console& console_;
  int line_ = 0;
  // The copies made since the last line printed: the current sample's.
  std::vector<std::pair<std::string, std::string>> copies_of_sample_;
  std::vector<std::string> image_extensions_{std::string(text_bytes(Text::jpg_extension))};
  FileSystem* image_lookups_ = nullptr;
  // The last sample's image extension: its source and destination ask in
  // turn.
  mutable std::string image_stem_;
  mutable std::string image_extension_;
};

}  // namespace parcelmix::native

#endif  // PARCELMIX_HOST_NATIVE_NATIVE_HOST_H
