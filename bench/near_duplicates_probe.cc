// The near-duplicate finder's pieces over the images named on stdin, one
// path a line: for each distance named on the command line, a line
// "distance D" and then the clusters at that distance, one line each, as
// the lines' numbers from 0. The bench compares them with the copies it
// made.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "cli/near_duplicates.h"
#include "host/native/host_error.h"
#include "plan/near_clusters.h"

int main(int argc, char** argv) {
  using namespace parcelmix;
  std::vector<std::string> paths;
  for (std::string line; std::getline(std::cin, line);) paths.push_back(line);
  std::vector<std::uint64_t> hashes;
  try {
    for (const std::string& path : paths) hashes.push_back(cli::image_hash(native::local_file_system(), path));
  } catch (const native::HostError& error) {
    std::fprintf(stderr, "near_duplicates_probe: %s: %s\n", error.type().c_str(), error.what());
    return 1;
  }
  for (int at = 1; at < argc; ++at) {
    const unsigned distance = static_cast<unsigned>(std::strtoul(argv[at], nullptr, 10));
    std::printf("distance %u\n", distance);
    for (const auto& cluster : plan::near_hash_clusters(hashes, distance)) {
      for (std::size_t index = 0; index < cluster.size(); ++index) {
        std::printf(index == 0 ? "%zu" : " %zu", cluster[index]);
      }
      std::printf("\n");
    }
  }
  return 0;
}
