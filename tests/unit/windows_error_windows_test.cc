// The Windows errors the host raises: the interpreter's text to the byte for
// its report, and beside it the cause the command's own report and the copy
// engine read, whose errno is the one the interpreter maps the code to.
#include "host/native/os/windows_error.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "host/native/host_error.h"

namespace parcelmix::native {
namespace {

HostError raised_windows_error(DWORD code, const std::string& path) {
  try {
    raise_windows_error(code, path);
  } catch (const HostError& error) {
    return error;
  }
  ADD_FAILURE() << "nothing raised for " << code;
  return HostError("", "");
}

// The errno column is the interpreter's (its table of the C runtime's
// mapping), spelled as numbers: the Windows runtime's numbering differs
// from Linux's (ENOTEMPTY is 41 there), and the report prints them.
TEST(WindowsError, CarriesTheInterpretersErrnoThePathAndTheSystemsText) {
  struct Case {
    DWORD code;
    int error_number;
    const char* text;
  };
  const Case cases[] = {
      {ERROR_FILE_NOT_FOUND, 2, "The system cannot find the file specified"},
      {ERROR_PATH_NOT_FOUND, 2, "The system cannot find the path specified"},
      {ERROR_TOO_MANY_OPEN_FILES, 24, "The system cannot open the file"},
      {ERROR_ACCESS_DENIED, 13, "Access is denied"},
      {ERROR_SHARING_VIOLATION, 13, "The process cannot access the file because it is being used by another process"},
      {ERROR_NOT_SAME_DEVICE, 18, "The system cannot move the file to a different disk drive"},
      {ERROR_FILE_EXISTS, 17, "The file exists"},
      {ERROR_ALREADY_EXISTS, 17, "Cannot create a file when that file already exists"},
      {ERROR_DISK_FULL, 28, "There is not enough space on the disk"},
      {ERROR_HANDLE_DISK_FULL, 28, "The disk is full"},
      {ERROR_DIR_NOT_EMPTY, 41, "The directory is not empty"},
      {ERROR_FILENAME_EXCED_RANGE, 2, "The filename or extension is too long"},
      // Codes the runtime does not map are EINVAL.
      {ERROR_INVALID_NAME, 22, "The filename, directory name, or volume label syntax is incorrect"},
      {ERROR_DIRECTORY, 22, "The directory name is invalid"},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(errno_from_windows_error(test.code), test.error_number) << test.code;
    const HostError error = raised_windows_error(test.code, "out\\1");
    EXPECT_EQ(error.type(), "WindowsError");
    EXPECT_EQ(error.message(), "[Error " + std::to_string(test.code) + "] " + test.text + ": 'out\\\\1'");
    ASSERT_TRUE(error.cause()) << test.code;
    EXPECT_EQ(error.cause()->error_number, test.error_number) << test.code;
    EXPECT_EQ(error.cause()->path, "out\\1");
    EXPECT_EQ(error.cause()->other_path, "");
    EXPECT_EQ(reason_of(*error.cause()), test.text);
  }
}

// A code outside the common ones reads as the system words it, trimmed of
// the full stop and line end in the cause as in the message.
TEST(WindowsError, AnUncommonCodeTakesTheSystemsTrimmedText) {
  const HostError error = raised_windows_error(ERROR_NOT_SUPPORTED, "out");
  ASSERT_TRUE(error.cause());
  EXPECT_EQ(error.cause()->error_number, EINVAL);
  const std::string reason = reason_of(*error.cause());
  ASSERT_FALSE(reason.empty());
  EXPECT_NE(reason.back(), '.');
  EXPECT_NE(reason.back(), '\n');
  EXPECT_EQ(reason.find('\r'), std::string::npos);
  EXPECT_EQ(error.message(), "[Error 50] " + reason + ": 'out'");
}

// A file's open: the runtime's errno and its text, but for EINVAL, which
// stands for every code the runtime does not know, where the code's own
// text says what went wrong; a read or write names no path.
TEST(WindowsError, FileErrorsCarryTheirErrnoAndAReason) {
  struct Case {
    void (*raise)();
    const char* message;
    int error_number;
    const char* path;
    const char* reason;
  };
  const Case cases[] = {
      {[] { raise_open_error(ERROR_PATH_NOT_FOUND, "rb", "data\\a.jpg"); },
       "[Errno 2] No such file or directory: 'data\\\\a.jpg'", 2, "data\\a.jpg", "No such file or directory"},
      {[] { raise_open_error(ERROR_ACCESS_DENIED, "wb", "out\\a.jpg"); },
       "[Errno 13] Permission denied: 'out\\\\a.jpg'", 13, "out\\a.jpg", "Permission denied"},
      {[] { raise_open_error(ERROR_INVALID_NAME, "wb", "out\\a?.jpg"); },
       "[Errno 22] invalid mode ('wb') or filename: 'out\\\\a?.jpg'", 22, "out\\a?.jpg",
       "The filename, directory name, or volume label syntax is incorrect"},
      {[] { raise_transfer_error(ERROR_DISK_FULL); }, "[Errno 28] No space left on device", 28, "",
       "No space left on device"},
  };
  for (const Case& test : cases) {
    try {
      test.raise();
      ADD_FAILURE() << test.message << " was not raised";
    } catch (const HostError& error) {
      EXPECT_EQ(error.type(), "IOError");
      EXPECT_EQ(error.message(), test.message);
      ASSERT_TRUE(error.cause()) << test.message;
      EXPECT_EQ(error.cause()->error_number, test.error_number) << test.message;
      EXPECT_EQ(error.cause()->path, test.path);
      EXPECT_EQ(reason_of(*error.cause()), test.reason);
    }
  }
}

}  // namespace
}  // namespace parcelmix::native
