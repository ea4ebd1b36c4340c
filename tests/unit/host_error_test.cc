// Every exception becomes a report's error line: the command's one catch
// boundary relies on host_error_of for the kinds that are not HostErrors.
#include "host/native/host_error.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace parcelmix::native {
namespace {

std::string error_line(const std::exception_ptr& failure) {
  const HostError error = host_error_of(failure);
  return error.message().empty() ? error.type() : error.type() + ": " + error.message();
}

TEST(HostErrorOf, EveryKindOfFailureHasAnErrorLine) {
  EXPECT_EQ(error_line(std::make_exception_ptr(HostError("IOError", "[Errno 5] Input/output error"))),
            "IOError: [Errno 5] Input/output error");
  EXPECT_EQ(error_line(std::make_exception_ptr(std::bad_alloc())), "MemoryError");
  EXPECT_EQ(error_line(std::make_exception_ptr(std::logic_error("native host: a value of another kind"))),
            "SystemError: native host: a value of another kind");
  EXPECT_EQ(error_line(std::make_exception_ptr(42)), "SystemError: unknown failure");
  EXPECT_EQ(error_line(std::make_exception_ptr(StopRequested(SIGINT, 50))), "KeyboardInterrupt");
  EXPECT_EQ(error_line(std::make_exception_ptr(StopRequested(SIGTERM))), "Terminated");
  // A deferred failure keeps its own step line and its error.
  const DeferredStepError deferred(HostError("shutil.Error", "same"), 54);
  EXPECT_EQ(deferred.step_line(), 54);
  EXPECT_EQ(error_line(std::make_exception_ptr(deferred)), "shutil.Error: same");
}

// The command's own report reads the call's errno and path from the error,
// whatever the interpreter's message made of them; a deferred failure keeps
// them too.
TEST(RaiseSystemError, CarriesTheErrnoAndThePathBesideTheMessage) {
  try {
    raise_system_error("OSError", ENOENT, "data/caf\xe9");
  } catch (const HostError& error) {
    EXPECT_EQ(error.message(), "[Errno 2] No such file or directory: 'data/caf\\xe9'");
    ASSERT_TRUE(error.cause());
    EXPECT_EQ(error.cause()->error_number, ENOENT);
    EXPECT_EQ(error.cause()->path, "data/caf\xe9");
    const DeferredStepError deferred(error, 50);
    ASSERT_TRUE(deferred.cause());
    EXPECT_EQ(deferred.cause()->path, "data/caf\xe9");
  }
  try {
    raise_system_error("IOError", ENOSPC);
  } catch (const HostError& error) {
    ASSERT_TRUE(error.cause());
    EXPECT_EQ(error.cause()->path, "");
  }
  EXPECT_FALSE(HostError("shutil.Error", "`a` and `b` are the same file").cause());
}

// shutil's refusals keep the interpreter's words for its report and carry
// their paths and a reason for the command's own; a system call's cause
// without words of its own reads as its errno's text.
TEST(RaiseRefusal, CarriesThePathsAndAReasonBesideTheMessage) {
  struct Case {
    void (*raise)();
    const char* type;
    const char* message;
    int error_number;
    const char* path;
    const char* other_path;
    const char* reason;
  };
  const Case cases[] = {
      {[] { raise_same_file_error("1/a.jpg", "./1/a.jpg"); }, "shutil.Error",
       "`1/a.jpg` and `./1/a.jpg` are the same file", 0, "1/a.jpg", "./1/a.jpg", "are the same file"},
      {[] { raise_named_pipe_error("data/p.jpg"); }, "shutil.SpecialFileError", "`data/p.jpg` is a named pipe", 0,
       "data/p.jpg", "", "Is a named pipe"},
      {[] { raise_system_error("IOError", EACCES, "out/a.jpg"); }, "IOError",
       "[Errno 13] Permission denied: 'out/a.jpg'", EACCES, "out/a.jpg", "", "Permission denied"},
  };
  for (const Case& test : cases) {
    try {
      test.raise();
      ADD_FAILURE() << test.message << " was not raised";
    } catch (const HostError& error) {
      EXPECT_EQ(error.type(), test.type);
      EXPECT_EQ(error.message(), test.message);
      ASSERT_TRUE(error.cause()) << test.message;
      EXPECT_EQ(error.cause()->error_number, test.error_number);
      EXPECT_EQ(error.cause()->path, test.path);
      EXPECT_EQ(error.cause()->other_path, test.other_path);
      EXPECT_EQ(reason_of(*error.cause()), test.reason);
    }
  }
}

// Copy workers raise at once: each must read its own errno's text.
TEST(ErrorText, IsEachCallersOwnTextOnManyThreads) {
  const int numbers[] = {ENOENT, ENOSPC, EACCES, EXDEV};
  std::vector<std::string> expected;
  for (const int number : numbers) expected.push_back(std::strerror(number));
  std::vector<int> wrong(std::size(numbers), 0);
  std::vector<std::thread> threads;
  for (std::size_t index = 0; index < std::size(numbers); ++index) {
    threads.emplace_back([&, index] {
      for (int round = 0; round < 2000; ++round) {
        if (error_text(numbers[index]) != expected[index]) ++wrong[index];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(std::size(numbers), 0));
}

}  // namespace
}  // namespace parcelmix::native
