// Every exception becomes a report's error line: the command's one catch
// boundary relies on host_error_of for the kinds that are not HostErrors.
#include "host/native/host_error.h"

#include <csignal>
#include <new>
#include <stdexcept>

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

}  // namespace
}  // namespace parcelmix::native
