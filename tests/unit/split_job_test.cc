// The job's order of operations and the step line each one reports, on a
// host that records every operation and fails one on request.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "job/split_job.h"

namespace parcelmix {
namespace {

struct InjectedFailure : std::runtime_error {
  InjectedFailure() : std::runtime_error("injected") {}
};

// Values are texts; integers are their decimal text; the one list is the
// listing, named "<names>". Paths that "exist" are those listed in existing
// plus every folder made.
class RecordingHost {
 public:
  using Value = std::string;
  struct Positions {
    long long next;
    long long end;
  };

  std::vector<std::string> argv_items;
  std::vector<std::string> listing;
  std::set<std::string> existing;
  // The operation that fails, and at which of its occurrences (1-based).
  std::string failing_operation;
  int failing_occurrence = 1;

  std::vector<std::string> log;
  std::map<std::string, std::string> names;
  int line = 0;

  void at(int step_line) { line = step_line; }

  Value import_module(Var module) { return record("import " + std::string(var_name(module))); }
  void store(Var var, Value value) {
    record("store " + std::string(var_name(var)));
    names[var_name(var)] = value;
  }
  Value load(Var var) {
    record("load " + std::string(var_name(var)));
    return names.at(var_name(var));
  }
  Value argv() {
    record("argv");
    return "<argv>";
  }
  Value item(const Value& sequence, std::size_t index) {
    record("item");
    EXPECT_EQ(sequence, "<argv>");
    if (index >= argv_items.size()) throw InjectedFailure();
    return argv_items[index];
  }
  Value item(const Value& sequence, const Value& index) {
    record("item");
    EXPECT_EQ(sequence, "<names>");
    return listing.at(std::stoul(index));
  }
  Value to_int(const Value& value) {
    record("int");
    return value;
  }
  Value text(Text literal) { return text_bytes(literal); }
  Value one() { return "1"; }
  Value path_join(const Value& base, const Value& part) {
    record("join");
    return base + "/" + part;
  }
  Value path_join(const Value& base, const Value& middle, const Value& part) {
    record("join");
    return base + "/" + middle + "/" + part;
  }
  Value listdir(const Value&) {
    record("listdir");
    return "<names>";
  }
  Value len(const Value&) {
    record("len");
    return std::to_string(listing.size());
  }
  Value floor_div(const Value& dividend, const Value& divisor) {
    record("divide");
    return std::to_string(std::stoll(dividend) / std::stoll(divisor));
  }
  void shuffle(const Value&) { record("shuffle"); }
  Value str(const Value& value) {
    record("str");
    return value;
  }
  Value exists(const Value& path) {
    record("exists " + path);
    return existing.count(path) != 0 ? "1" : "0";
  }
  bool truth(const Value& value) { return value != "0"; }
  void makedirs(const Value& folder) {
    record("makedirs " + folder);
    existing.insert(folder);
  }
  Positions range(const Value& count) {
    record("range");
    return {0, std::stoll(count)};
  }
  std::optional<Value> next_position(Positions& positions) {
    record("next");
    if (positions.next == positions.end) return std::nullopt;
    return std::to_string(positions.next++);
  }
  Value splitext(const Value& name) {
    record("splitext");
    return name;
  }
  std::pair<Value, Value> unpack_pair(const Value& name) {
    record("unpack");
    const auto dot = name.rfind('.');
    return {name.substr(0, dot), dot == std::string::npos ? "" : name.substr(dot)};
  }
  Value add(const Value& left, const Value& right) {
    record("add");
    return std::to_string(std::stoll(left) + std::stoll(right));
  }
  Value multiply(const Value& left, const Value& right) {
    record("multiply");
    return std::to_string(std::stoll(left) * std::stoll(right));
  }
  Value greater(const Value& left, const Value& right) {
    record("greater");
    return std::stoll(left) > std::stoll(right) ? "1" : "0";
  }
  Value concat(const Value& left, const Value& right) {
    record("concat");
    return left + right;
  }
  void copy(const Value& from, const Value& to) { record("copy " + from + " " + to); }
  Value format(const Value&, const Value& a, const Value& b, const Value& c, const Value& d) {
    record("format");
    return a + "/" + b + " " + c + " " + d;
  }
  void print_line(const Value& value) { record("print " + value); }

 private:
  std::map<std::string, int> occurrences_;

  // Logs the operation under the current step line; throws when it is the
  // operation chosen to fail. Only the operation's first word selects it.
  Value record(const std::string& operation) {
    log.push_back(std::to_string(line) + " " + operation);
    const std::string kind = operation.substr(0, operation.find(' '));
    if (kind == failing_operation && ++occurrences_[kind] == failing_occurrence) throw InjectedFailure();
    return {};
  }
};

RecordingHost dataset_host(std::vector<std::string> listing, std::string groups) {
  RecordingHost host;
  host.argv_items = {"run.py", "data", "out", std::move(groups)};
  host.listing = std::move(listing);
  return host;
}

// The entries of the log whose step line is line.
std::vector<std::string> at_line(const RecordingHost& host, int line) {
  std::vector<std::string> entries;
  const std::string prefix = std::to_string(line) + " ";
  for (const auto& entry : host.log) {
    if (entry.rfind(prefix, 0) == 0) entries.push_back(entry.substr(prefix.size()));
  }
  return entries;
}

std::vector<std::string> with_prefix(const RecordingHost& host, const std::string& prefix) {
  std::vector<std::string> entries;
  for (const auto& entry : host.log) {
    if (entry.find(prefix) != std::string::npos) entries.push_back(entry);
  }
  return entries;
}

TEST(SplitJob, SetUpRunsInStepOrderBeforeThePass) {
  RecordingHost host = dataset_host({}, "3");
  run_split_job(host);

  const std::vector<std::string> expected = {
      "2 import sys", "2 store sys", "3 import os", "3 store os", "4 import shutil",
      "4 store shutil", "5 import random", "5 store random", "7 argv", "7 print <argv>",
      "9 argv", "9 item", "9 store in_dir", "10 argv", "10 item", "10 store out_dir",
      "11 argv", "11 item", "11 int", "11 store groups", "13 load in_dir", "13 join",
      "13 store jpg_in_dir", "14 load in_dir", "14 join", "14 store xml_in_dir",
      "16 load xml_in_dir", "16 listdir", "16 store names", "17 load names", "17 len",
      "17 store total_num", "18 load total_num", "18 load groups", "18 divide",
      "18 store group_num", "19 load names", "19 shuffle", "21 store group_idx",
      "22 load group_idx", "22 str", "22 store group_name", "23 load out_dir",
      "23 load group_name", "23 join", "23 store jpg_out_dir", "24 load out_dir",
      "24 load group_name", "24 join", "24 store xml_out_dir", "26 load jpg_out_dir",
      "26 exists out/1/JPEGImages", "27 load jpg_out_dir", "27 makedirs out/1/JPEGImages",
      "28 load xml_out_dir", "28 exists out/1/Annotations", "29 load xml_out_dir",
      "29 makedirs out/1/Annotations", "31 load total_num", "31 range", "31 next",
  };
  EXPECT_EQ(host.log, expected);
}

TEST(SplitJob, OneSampleGoesThroughEveryStepOfThePass) {
  RecordingHost host = dataset_host({"img7.xml"}, "1");
  run_split_job(host);

  const auto first_pass = std::find(host.log.begin(), host.log.end(), "31 next");
  const std::vector<std::string> pass(first_pass, host.log.end());
  const std::vector<std::string> expected = {
      "31 next", "31 store i", "32 load names", "32 load i", "32 item", "32 store name",
      "33 load name", "33 splitext", "33 unpack", "33 store basename", "33 store ext",
      "36 load i", "36 add", "36 load group_idx", "36 load group_num", "36 multiply",
      "36 greater", "48 load jpg_in_dir", "48 load basename", "48 concat", "48 join",
      "48 store from_file", "49 load jpg_out_dir", "49 load basename", "49 concat", "49 join",
      "49 store to_file", "50 load from_file", "50 load to_file",
      "50 copy data/JPEGImages/img7.jpg out/1/JPEGImages/img7.jpg", "52 load xml_in_dir",
      "52 load basename", "52 concat", "52 join", "52 store from_file", "53 load xml_out_dir",
      "53 load basename", "53 concat", "53 join", "53 store to_file", "54 load from_file",
      "54 load to_file", "54 copy data/Annotations/img7.xml out/1/Annotations/img7.xml",
      "56 load i", "56 add", "56 load total_num", "56 load group_name", "56 load basename",
      "56 format", "56 print 1/1 1 img7", "31 next",
  };
  EXPECT_EQ(pass, expected);
}

TEST(SplitJob, LaterGroupsOpenUnderTheirOwnStepLines) {
  RecordingHost host = dataset_host({"a.xml", "b.xml", "c.xml"}, "2");
  host.existing = {"out/2/Annotations"};
  run_split_job(host);

  // 3 // 2 = 1 sample a group: positions 2 and 3 open groups 2 and 3; the
  // annotation folder of group 2 stood already and is not made.
  EXPECT_EQ(at_line(host, 37), (std::vector<std::string>{"load group_idx", "add", "store group_idx",
                                                        "load group_idx", "add", "store group_idx"}));
  EXPECT_EQ(with_prefix(host, "makedirs"),
            (std::vector<std::string>{"27 makedirs out/1/JPEGImages", "29 makedirs out/1/Annotations",
                                      "44 makedirs out/2/JPEGImages", "44 makedirs out/3/JPEGImages",
                                      "46 makedirs out/3/Annotations"}));
  EXPECT_EQ(with_prefix(host, "print"),
            (std::vector<std::string>{"7 print <argv>", "56 print 1/3 1 a", "56 print 2/3 2 b",
                                      "56 print 3/3 3 c"}));
  EXPECT_EQ(host.names.at("group_idx"), "3");
  EXPECT_EQ(host.names.at("to_file"), "out/3/Annotations/c.xml");
}

// Each failing operation ends the job at once, under the line of its step.
TEST(SplitJob, AFailureStopsAtTheStepLineOfItsStep) {
  struct Case {
    const char* operation;
    int occurrence;
    int expected_line;
  };
  const Case cases[] = {
      {"import", 1, 2}, {"import", 4, 5},   {"print", 1, 7},     {"item", 1, 9},
      {"item", 3, 11},  {"int", 1, 11},     {"listdir", 1, 16},  {"divide", 1, 18},
      {"shuffle", 1, 19}, {"str", 1, 22},   {"makedirs", 1, 27}, {"makedirs", 2, 29},
      {"exists", 3, 43},  {"makedirs", 3, 44}, {"makedirs", 4, 46}, {"item", 4, 32},
      {"unpack", 1, 33},  {"multiply", 2, 36}, {"str", 2, 38},    {"join", 9, 40},
      {"copy", 1, 50},  {"copy", 4, 54},    {"format", 2, 56},   {"print", 3, 56},
      {"join", 10, 41}, {"exists", 4, 45},
  };
  for (const Case& failure : cases) {
    RecordingHost host = dataset_host({"a.xml", "b.xml"}, "2");
    host.failing_operation = failure.operation;
    host.failing_occurrence = failure.occurrence;
    EXPECT_THROW(run_split_job(host), InjectedFailure) << failure.operation << " #" << failure.occurrence;
    EXPECT_EQ(host.line, failure.expected_line) << failure.operation << " #" << failure.occurrence;
    // Nothing runs after the failing operation.
    EXPECT_EQ(host.log.back().substr(0, host.log.back().find(' ')), std::to_string(failure.expected_line));
  }
}

TEST(SplitJob, AnEmptyListingWalksNoSample) {
  RecordingHost host = dataset_host({}, "3");
  run_split_job(host);
  for (const char* absent : {"i", "name", "basename", "ext", "from_file", "to_file"}) {
    EXPECT_EQ(host.names.count(absent), 0u) << absent;
  }
  EXPECT_EQ(host.names.at("group_name"), "1");
}

}  // namespace
}  // namespace parcelmix
