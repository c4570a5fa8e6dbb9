// Replays inputs through a fuzz target without the fuzzer: every file in
// the directories named on the command line (one that does not exist holds
// none), in name order, goes once through LLVMFuzzerTestOneInput. The test
// suite runs each target over its seed corpus and over the inputs kept from
// its crashes; a failed check aborts after the input's name was printed.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> inputs;
  for (int i = 1; i < argc; ++i) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(argv[i], error)) {
      if (entry.is_regular_file()) inputs.push_back(entry.path());
    }
  }
  std::sort(inputs.begin(), inputs.end());
  for (const auto& input : inputs) {
    std::printf("replaying %s\n", input.c_str());
    std::fflush(stdout);
    const std::string bytes = ReadFileBytes(input.string());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  std::printf("%zu inputs replayed\n", inputs.size());
  // No input at all means a wrong directory, not a clean run.
  return inputs.empty() ? 1 : 0;
}
