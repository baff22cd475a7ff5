// Feeds every file of the given corpus directories (or the given files) to a fuzz
// harness once, for builds without libFuzzer: the seed corpora then run as an
// ordinary test. A broken invariant aborts, and so fails the test. A harness
// built with CALLERSCOPE_REPLAY_INITIALIZE has its LLVMFuzzerInitialize called
// once every input has been read, as libFuzzer calls it before the first.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
#ifdef CALLERSCOPE_REPLAY_INITIALIZE
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
#endif

namespace {

std::vector<uint8_t> ReadInput(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path arg(argv[i]);
    if (std::filesystem::is_directory(arg)) {
      for (const auto& entry : std::filesystem::directory_iterator(arg)) {
        if (entry.is_regular_file()) inputs.push_back(entry.path());
      }
    } else {
      inputs.push_back(arg);
    }
  }
  std::sort(inputs.begin(), inputs.end());
  if (inputs.empty()) {
    std::fprintf(stderr, "no corpus input given\n");
    return 1;
  }
  std::vector<std::vector<uint8_t>> bytes;
  for (const auto& path : inputs) bytes.push_back(ReadInput(path));
#ifdef CALLERSCOPE_REPLAY_INITIALIZE
  // The inputs are read: the harness may now confine itself.
  int only_program = 1;
  char** program = argv;
  LLVMFuzzerInitialize(&only_program, &program);
#endif
  for (size_t i = 0; i < inputs.size(); ++i) {
    std::fprintf(stderr, "replaying %s (%zu bytes)\n", inputs[i].string().c_str(), bytes[i].size());
    LLVMFuzzerTestOneInput(bytes[i].data(), bytes[i].size());
  }
  std::printf("%zu inputs replayed\n", inputs.size());
  return 0;
}
