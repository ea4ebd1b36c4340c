// The copy loop's fallbacks, reached through fake kernel calls: a refusal
// at the start, nothing copied at the start, and a refusal part-way, each
// must still give the whole file.
#include "host/native/os/data_copy_posix.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace parcelmix::native {
namespace {

// What the fakes do, set by each case; the fakes are plain functions, as
// the kernel's are.
struct FakeKernel {
  int copy_range_calls = 0;
  int sendfile_calls = 0;
  // The call from which copy_file_range fails with refusal (0: never),
  // and how much each of its calls may move.
  int copy_range_refuses_from = 0;
  int refusal = EXDEV;
  size_t copy_range_chunk = 1 << 20;
  bool copy_range_finds_nothing = false;
  bool sendfile_refuses = false;
};
FakeKernel fake;

ssize_t fake_copy_file_range(int source, int destination, size_t length) {
  ++fake.copy_range_calls;
  if (fake.copy_range_finds_nothing) return 0;
  if (fake.copy_range_refuses_from != 0 && fake.copy_range_calls >= fake.copy_range_refuses_from) {
    errno = fake.refusal;
    return -1;
  }
  return ::copy_file_range(source, nullptr, destination, nullptr, std::min(length, fake.copy_range_chunk), 0);
}

ssize_t fake_sendfile(int source, int destination, size_t length) {
  ++fake.sendfile_calls;
  if (fake.sendfile_refuses) {
    errno = EINVAL;
    return -1;
  }
  return ::sendfile(destination, source, nullptr, std::min<size_t>(length, 100000));
}

constexpr KernelCopyCalls fake_calls{fake_copy_file_range, fake_sendfile};

class DataCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/parcelmix-copy-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
    data_.resize(3 * 1024 * 1024 + 17);
    for (size_t index = 0; index < data_.size(); ++index) data_[index] = static_cast<char>(index * 7 + index / 4096);
    const int out = ::open((folder_ + "/source").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(out, 0);
    ASSERT_EQ(::write(out, data_.data(), data_.size()), static_cast<ssize_t>(data_.size()));
    ::close(out);
    fake = FakeKernel{};
  }
  void TearDown() override { ASSERT_EQ(std::system(("rm -rf " + folder_).c_str()), 0); }

  // Copies the source with the fakes and gives back what arrived.
  std::string copy_with_fakes() {
    const int source = ::open((folder_ + "/source").c_str(), O_RDONLY);
    const int destination = ::open((folder_ + "/copy").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(source, 0);
    EXPECT_GE(destination, 0);
    copy_contents(source, destination, static_cast<off_t>(data_.size()), fake_calls);
    std::string arrived(data_.size() + 1, '\0');
    const ssize_t count = ::pread(destination, arrived.data(), arrived.size(), 0);
    arrived.resize(count < 0 ? 0 : static_cast<size_t>(count));
    ::close(source);
    ::close(destination);
    return arrived;
  }

  std::string folder_;
  std::string data_;
};

TEST_F(DataCopyTest, ARefusalAtTheStartFallsBackToSendfile) {
  fake.copy_range_refuses_from = 1;
  EXPECT_TRUE(copy_with_fakes() == data_);
  EXPECT_EQ(fake.copy_range_calls, 1);
  EXPECT_GT(fake.sendfile_calls, 1);
}

TEST_F(DataCopyTest, NothingCopiedAtTheStartFallsBackToSendfile) {
  fake.copy_range_finds_nothing = true;
  EXPECT_TRUE(copy_with_fakes() == data_);
  EXPECT_EQ(fake.copy_range_calls, 1);
  EXPECT_GT(fake.sendfile_calls, 1);
}

TEST_F(DataCopyTest, ARefusalPartWayGoesOnFromWhereTheCopyStopped) {
  for (int refusal : {EXDEV, EINVAL, EOPNOTSUPP}) {
    fake = FakeKernel{};
    fake.copy_range_chunk = 1 << 20;
    fake.copy_range_refuses_from = 3;  // two megabytes moved, then a refusal
    fake.refusal = refusal;
    EXPECT_TRUE(copy_with_fakes() == data_) << refusal;
    EXPECT_EQ(fake.copy_range_calls, 3);
    EXPECT_GT(fake.sendfile_calls, 1);
  }
}

TEST_F(DataCopyTest, BothKernelCallsRefusingLeavesTheReadWriteLoop) {
  fake.copy_range_refuses_from = 2;
  fake.copy_range_chunk = 4096;
  fake.sendfile_refuses = true;
  EXPECT_TRUE(copy_with_fakes() == data_);
  EXPECT_EQ(fake.sendfile_calls, 1);
}

TEST_F(DataCopyTest, AnErrorThatIsNoRefusalIsTheCopysFailure) {
  fake.copy_range_refuses_from = 2;
  fake.refusal = EIO;
  EXPECT_THROW(copy_with_fakes(), std::exception);
}

}  // namespace
}  // namespace parcelmix::native
