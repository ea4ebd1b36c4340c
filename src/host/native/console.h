// Where the job's console lines go. An interface, so that what stands
// between the job and the stream (an engine that must hold a line back until
// its sample's files are in place) can wrap it.
#ifndef PARCELMIX_HOST_NATIVE_CONSOLE_H
#define PARCELMIX_HOST_NATIVE_CONSOLE_H

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace parcelmix::native {

// What the progress line of one sample stands for: the sample, its group and
// the copies made for it, as the job passed them to the copies.
struct PlacedSample {
  std::string position;  // 1-based, in decimal
  std::string total;
  std::string group;
  std::string stem;
  std::string image_source;
  std::string image_destination;
  std::string annotation_source;
  std::string annotation_destination;
  // Every further file placed for it (companions, views), source and
  // destination, in the order made.
  std::vector<std::pair<std::string, std::string>> further_copies;
};

class Console {
 public:
  virtual ~Console() = default;

  // Writes text, then "\n". Failure: "IOError" "[Errno N] strerror" when
  // the stream refuses a write; what was written before it stays.
  virtual void write_line(const std::string& text) = 0;

  // Writes the progress line of a sample whose two copies are done. A layer
  // that keeps a record of the samples placed (a manifest, a progress meter)
  // takes it from here, at the moment the line itself is written, so that it
  // records exactly the samples whose lines were written, in their order.
  virtual void write_sample_line(const std::string& text, const PlacedSample& /*sample*/) {
    write_line(text);
  }

  // Whether some layer takes the samples' facts, so that a run that only
  // prints its lines does not gather them for every sample.
  virtual bool records_samples() const { return false; }
};

// A console that hands every line to another one: the base of the layers
// that watch the lines go by.
class ForwardingConsole : public Console {
 public:
  // inner must outlive this console.
  explicit ForwardingConsole(Console& inner) : inner_(inner) {}
  void write_line(const std::string& text) override { inner_.write_line(text); }
  void write_sample_line(const std::string& text, const PlacedSample& sample) override {
    inner_.write_sample_line(text, sample);
  }
  bool records_samples() const override { return inner_.records_samples(); }

 private:
  Console& inner_;
};

// Lines written through a C stream, as the interpreter writes them: a write
// error shows when the stream's buffer is flushed, and the stream is never
// flushed here, so it keeps its own buffering (line by line only on a
// terminal).
class StreamConsole final : public Console {
 public:
  explicit StreamConsole(std::FILE* stream) : stream_(stream) {}
  void write_line(const std::string& text) override;

 private:
  std::FILE* stream_;
};

}  // namespace parcelmix::native

#endif  // PARCELMIX_HOST_NATIVE_CONSOLE_H
