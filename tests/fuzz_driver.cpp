// A small stand-in for libFuzzer, so that every fuzz target runs under the
// sanitizers of the test build without clang: seeds from the files named on
// the command line, then random mutations of them, for a fixed number of
// iterations with a fixed seed, so that a failure repeats.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

uint64_t rng_state = 0x9E3779B97F4A7C15ull;

uint64_t next_random() {
    rng_state ^= rng_state << 13;
    rng_state ^= rng_state >> 7;
    rng_state ^= rng_state << 17;
    return rng_state;
}

void mutate(std::vector<uint8_t>& data) {
    int edits = 1 + static_cast<int>(next_random() % 8);
    for (int i = 0; i < edits; ++i) {
        switch (next_random() % 5) {
            case 0:
                if (!data.empty()) data[next_random() % data.size()] = static_cast<uint8_t>(next_random());
                break;
            case 1:
                data.insert(data.begin() + static_cast<long>(data.empty() ? 0 : next_random() % data.size()),
                            static_cast<uint8_t>(next_random()));
                break;
            case 2:
                if (!data.empty()) data.erase(data.begin() + static_cast<long>(next_random() % data.size()));
                break;
            case 3:
                if (!data.empty()) data.resize(next_random() % (data.size() + 1));
                break;
            default: {
                static const uint8_t interesting[] = {0, 1, 13, 27, 32, 127, 128, 255, 16, 17, 0x80};
                if (!data.empty())
                    data[next_random() % data.size()] = interesting[next_random() % sizeof interesting];
                break;
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    long iterations = 10000;
    std::vector<std::vector<uint8_t>> seeds;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--iterations=", 13) == 0) {
            iterations = std::atol(argv[i] + 13);
            continue;
        }
        FILE* f = std::fopen(argv[i], "rb");
        if (!f) continue;
        std::vector<uint8_t> bytes;
        int c;
        while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
        std::fclose(f);
        seeds.push_back(bytes);
    }
    if (seeds.empty()) seeds.emplace_back();
    for (long i = 0; i < iterations; ++i) {
        std::vector<uint8_t> input = seeds[static_cast<size_t>(i) % seeds.size()];
        if (i >= static_cast<long>(seeds.size())) mutate(input);
        // Grow now and then so that long inputs are reached too.
        if (next_random() % 16 == 0) {
            size_t extra = next_random() % 4096;
            for (size_t k = 0; k < extra; ++k) input.push_back(static_cast<uint8_t>(next_random()));
        }
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    std::printf("%ld inputs, no failure\n", iterations);
    return 0;
}
