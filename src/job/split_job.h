// The split job: every step from the first import to the last progress line,
// written once, in order, each under the step line a failure report names.
//
// The job runs on a Host, which performs every operation and owns every value.
// The job never looks inside a value and never catches: a failing host
// operation throws, and the caller that started the job turns the exception
// into the failure report, reading the step line from the host.
//
// What a Host offers (each operation fails by throwing its host's error):
//
//   Value, Positions         an owned host value, movable; the pass's position
//                            sequence
//   at(line)                 the step about to run; a failure from here on
//                            reports this line
//   import_module(var)       imports the module named like the module variable
//                            var (sys, os, shutil, random)
//   store(var, value)        binds the module variable var
//   load(var)                reads a module variable: the namespace, then the
//                            built-ins, else the name error
//   argv()                   the attribute argv of the module variable sys
//   item(seq, index)         seq[index], index a number or a host integer
//   to_int(value)            the host's int() of the value
//   text(t), one()           a literal text of the job; the host integer 1
//   path_join(a, b[, c])     os.path.join of its parts, in order
//   listdir(folder)          os.listdir: a new list of entry names
//   len(list)                the host integer length
//   floor_div(a, b)          classic division of two host integers
//   shuffle(list)            random.shuffle: reorders the list in place
//   str(value)               the host's str()
//   exists(path)             os.path.exists: a result for truth()
//   truth(value)             the host's truth test
//   makedirs(folder)         os.makedirs: the folder and missing parents
//   range(count)             the position sequence 0 .. count - 1
//   next_position(seq)       the next position, or nothing at the end
//   splitext(name)           os.path.splitext: a result for unpack_pair()
//   unpack_pair(value)       exactly two items, or the unpack error
//   add, multiply, greater   integer +, *, > (greater gives a truth() result)
//   concat(a, b)             text concatenation
//   copy(from, to)           shutil.copy
//   format(template, a, b, c, d)  template.format(a, b, c, d)
//   print_line(value)        writes the value's text form and "\n" to the
//                            console
//
// Each step evaluates its operands in the order the statement reads, one
// statement per local where the order could matter, so that a recording host
// sees the operations in the order the interpreter would make them.
#ifndef PARCELMIX_JOB_SPLIT_JOB_H
#define PARCELMIX_JOB_SPLIT_JOB_H

#include <utility>

#include "job/failure_record.h"
#include "job/folder_step.h"
#include "job/job_names.h"

namespace parcelmix {

// The step lines of the seven statements that open a group; group 1 is
// opened before the pass under one set of lines, every later group inside
// the pass under another.
struct GroupFolderLines {
  int name_group;
  int join_images;
  int join_annotations;
  int test_images;
  int make_images;
  int test_annotations;
  int make_annotations;
};

inline constexpr GroupFolderLines first_group_lines{22, 23, 24, 26, 27, 28, 29};
inline constexpr GroupFolderLines next_group_lines{38, 40, 41, 43, 44, 45, 46};

// The step that echoes the argument vector, the first to write to standard
// output.
inline constexpr int echo_step_line = 7;
// The listing of the annotation folder: every entry a sample.
inline constexpr int listing_step_line = 16;
// The shuffle, where a planned run makes its plan instead.
inline constexpr int shuffle_step_line = 19;

// The lines of one of a sample's two copies: its source joined, its
// destination joined on the next line, the copy on the one after.
struct SampleCopyLines {
  int join_source;
  int join_destination;
  int copy;
};

inline constexpr SampleCopyLines image_copy_lines{48, 49, 50};
inline constexpr SampleCopyLines annotation_copy_lines{52, 53, 54};

// Names the group, storing what name_group() gives, and makes its two
// folders where nothing stands at their paths yet. The image folder always
// comes first.
template <class Host, class NameGroup>
void open_group_folder(Host& host, const GroupFolderLines& lines, NameGroup name_group) {
  host.at(lines.name_group);
  host.store(Var::group_name, name_group());

  host.at(lines.join_images);
  {
    auto out_dir = host.load(Var::out_dir);
    auto group_name = host.load(Var::group_name);
    host.store(Var::jpg_out_dir, host.path_join(out_dir, group_name, host.text(Text::jpeg_images)));
  }

  host.at(lines.join_annotations);
  {
    auto out_dir = host.load(Var::out_dir);
    auto group_name = host.load(Var::group_name);
    host.store(Var::xml_out_dir, host.path_join(out_dir, group_name, host.text(Text::annotations)));
  }

  host.at(lines.test_images);
  make_folder_if_missing(host, [&host] { return host.load(Var::jpg_out_dir); }, lines.make_images);

  host.at(lines.test_annotations);
  make_folder_if_missing(host, [&host] { return host.load(Var::xml_out_dir); }, lines.make_annotations);
}

// The job's groups are named by their number, the text of group_idx.
template <class Host>
void open_group_folder(Host& host, const GroupFolderLines& lines) {
  open_group_folder(host, lines, [&host] { return host.str(host.load(Var::group_idx)); });
}

// Joins folder_var and stem_var + extension: the path of one of a sample's files.
template <class Host>
auto sample_path(Host& host, Var folder_var, Text extension) {
  auto folder = host.load(folder_var);
  auto file_name = host.concat(host.load(Var::basename), host.text(extension));
  return host.path_join(folder, file_name);
}

// Steps 2 to 17: the imports, the echo, the run arguments (the group count
// only where the grouping uses it), the two input folders and the listing
// with its length.
template <class Host>
void read_arguments_and_listing(Host& host, bool reads_group_count) {
  // Imports, each stored before the next one starts.
  host.at(2);
  host.store(Var::sys, host.import_module(Var::sys));
  host.at(3);
  host.store(Var::os, host.import_module(Var::os));
  host.at(4);
  host.store(Var::shutil, host.import_module(Var::shutil));
  host.at(5);
  host.store(Var::random, host.import_module(Var::random));

  // The argument echo comes before any argument is read, so a run that
  // lacks arguments still shows what it was given.
  host.at(echo_step_line);
  host.print_line(host.argv());

  host.at(9);
  host.store(Var::in_dir, host.item(host.argv(), 1));
  host.at(10);
  host.store(Var::out_dir, host.item(host.argv(), 2));
  if (reads_group_count) {
    host.at(11);
    host.store(Var::groups, host.to_int(host.item(host.argv(), 3)));
  }

  host.at(13);
  host.store(Var::jpg_in_dir, host.path_join(host.load(Var::in_dir), host.text(Text::jpeg_images)));
  host.at(14);
  host.store(Var::xml_in_dir, host.path_join(host.load(Var::in_dir), host.text(Text::annotations)));

  // Every entry of the annotation folder is a sample, whatever it is.
  host.at(listing_step_line);
  host.store(Var::names, host.listdir(host.load(Var::xml_in_dir)));
  host.at(17);
  host.store(Var::total_num, host.len(host.load(Var::names)));
}

// Step 33: the stem and the extension of the entry held in name.
template <class Host>
void split_sample_name(Host& host) {
  host.at(33);
  auto parts = host.unpack_pair(host.splitext(host.load(Var::name)));
  host.store(Var::basename, std::move(parts.first));
  host.store(Var::ext, std::move(parts.second));
}

// One of a sample's two copies, under its lines.
template <class Host>
void copy_sample_file(Host& host, const SampleCopyLines& lines, Var in_folder, Var out_folder, Text extension) {
  host.at(lines.join_source);
  host.store(Var::from_file, sample_path(host, in_folder, extension));
  host.at(lines.join_destination);
  host.store(Var::to_file, sample_path(host, out_folder, extension));
  host.at(lines.copy);
  auto from_file = host.load(Var::from_file);
  host.copy(from_file, host.load(Var::to_file));
}

// Steps 48 to 54: a sample's image, then its annotation, into the current
// group's folders.
template <class Host>
void copy_image_and_annotation(Host& host) {
  copy_sample_file(host, image_copy_lines, Var::jpg_in_dir, Var::jpg_out_dir, Text::jpg_extension);
  copy_sample_file(host, annotation_copy_lines, Var::xml_in_dir, Var::xml_out_dir, Text::xml_extension);
}

// Step 56: the progress line of the sample at position i.
template <class Host>
void print_progress_line(Host& host) {
  host.at(progress_step_line);
  {
    auto template_text = host.text(Text::progress_template);
    auto position_number = host.add(host.load(Var::i), host.one());
    auto total_num = host.load(Var::total_num);
    auto group_name = host.load(Var::group_name);
    auto basename = host.load(Var::basename);
    host.print_line(host.format(template_text, position_number, total_num, group_name, basename));
  }
}

template <class Host>
void run_split_job(Host& host) {
  read_arguments_and_listing(host, true);

  host.at(18);
  {
    auto total_num = host.load(Var::total_num);
    host.store(Var::group_num, host.floor_div(total_num, host.load(Var::groups)));
  }
  host.at(shuffle_step_line);
  host.shuffle(host.load(Var::names));

  host.at(21);
  host.store(Var::group_idx, host.one());
  open_group_folder(host, first_group_lines);

  // The pass: its length is fixed here, from total_num, before any sample.
  host.at(range_step_line);
  auto positions = host.range(host.load(Var::total_num));
  for (;;) {
    host.at(range_step_line);
    auto position = host.next_position(positions);
    if (!position) break;
    host.store(Var::i, std::move(*position));

    host.at(32);
    {
      auto names = host.load(Var::names);
      host.store(Var::name, host.item(names, host.load(Var::i)));
    }

    split_sample_name(host);

    // A position past the end of the current group opens the next one.
    host.at(36);
    bool opens_group;
    {
      auto position_number = host.add(host.load(Var::i), host.one());
      auto group_idx = host.load(Var::group_idx);
      auto group_end = host.multiply(group_idx, host.load(Var::group_num));
      opens_group = host.truth(host.greater(position_number, group_end));
    }
    if (opens_group) {
      host.at(37);
      host.store(Var::group_idx, host.add(host.load(Var::group_idx), host.one()));
      open_group_folder(host, next_group_lines);
    }

    // The image first, then the annotation.
    copy_image_and_annotation(host);

    print_progress_line(host);
  }
}

}  // namespace parcelmix

#endif  // PARCELMIX_JOB_SPLIT_JOB_H
