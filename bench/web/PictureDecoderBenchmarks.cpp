#include "support/DamagedPictures.h"
#include "web/PictureDecoder.h"

#include <benchmark/benchmark.h>

namespace
{
    /** Decoding a grey progressive JPEG of side x side pixels in the given number of scans. */
    void decodeManyScans (benchmark::State& state)
    {
        const auto side = (int) state.range (0);
        const auto scans = (int) state.range (1);
        const auto bytes = DamagedPictures::manyScansJpeg (side, side, scans);
        bool decoded = false;

        for (auto _ : state)
            decoded = PictureDecoder::decode (bytes.data(), bytes.size()).isValid();

        state.counters["bytes"] = (double) bytes.size();
        state.counters["decoded"] = decoded ? 1.0 : 0.0;
    }
}

// What a progressive picture of the largest size takes, and pictures of many scans.
BENCHMARK (decodeManyScans)->Args ({ 4096, 10 })->Args ({ 4096, 16 })->Args ({ 4096, 499 })->Args ({ 1024, 499 })->Args ({ 2048, 64 })->Unit (benchmark::kMillisecond)->Iterations (1);
