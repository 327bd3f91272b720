// The block coder on 64 MB of Russian-like text, block by block as the
// compressed text streams use it, at every block type, beside zlib levels 1
// and 6 on the same blocks. Prints MB/s and the packed size as a share of
// the input ("ratio").
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/BlockPack.h"

namespace {

// Size of the text in bytes, 64 × 1,048,576 = 67,108,864. Corpus cuts its text to exactly this
// length and Report uses it as the base of both speed and ratio, so the two have to stay in step.
constexpr size_t kTotal = 64u << 20;

// Windows-1251 words of legal texts with numbers, punctuation and line
// breaks, drawn with a skewed frequency as in running text.
const std::string& Corpus() {
    // Built on the first call and shared by all the benchmarks after that. They fetch it before
    // their timing loops, so generating it is never measured.
    static const std::string text = [] {
        static const char* const kWords[] = {
            "\xE7\xE0\xEA\xEE\xED", "\xF1\xF2\xE0\xF2\xFC\xFF", "\xD0\xEE\xF1\xF1\xE8\xE9\xF1\xEA\xEE\xE9",
            "\xD4\xE5\xE4\xE5\xF0\xE0\xF6\xE8\xE8", "\xEE", "\xE8", "\xE2", "\xED\xE0", "\xEF\xEE",
            "\xEF\xEE\xF0\xFF\xE4\xEA\xE5", "\xEF\xEE\xF1\xF2\xE0\xED\xEE\xE2\xEB\xE5\xED\xE8\xE5",
            "\xE3\xEE\xE4\xE0", "\xEF\xF3\xED\xEA\xF2", "\xF7\xE0\xF1\xF2\xFC", "\xEE\xF0\xE3\xE0\xED\xFB",
            "\xE3\xEE\xF1\xF3\xE4\xE0\xF0\xF1\xF2\xE2\xE5\xED\xED\xEE\xE9", "\xE2\xEB\xE0\xF1\xF2\xE8",
            "\xEF\xF0\xE0\xE2\xE0", "\xEE\xE1\xFF\xE7\xE0\xED\xED\xEE\xF1\xF2\xE8", "\xF1\xEE\xE3\xEB\xE0\xF1\xED\xEE",
            "\xF3\xF1\xF2\xE0\xED\xEE\xE2\xEB\xE5\xED\xED\xEE\xEC", "\xF0\xE5\xE4\xE0\xEA\xF6\xE8\xE8",
            "\xE8\xE7\xEC\xE5\xED\xE5\xED\xE8\xFF", "\xED\xE0\xEB\xEE\xE3\xEE\xE2\xEE\xE3\xEE",
            "\xEA\xEE\xE4\xE5\xEA\xF1\xE0", "\xEF\xF0\xE8\xEA\xE0\xE7", "\xEC\xE8\xED\xE8\xF1\xF2\xE5\xF0\xF1\xF2\xE2\xE0",
            "\xF4\xE8\xED\xE0\xED\xF1\xEE\xE2", "\xF0\xF3\xE1\xEB\xE5\xE9", "\xF1\xF3\xE4\xE0",
        };
        constexpr size_t kCount = sizeof kWords / sizeof *kWords;
        // The fixed seed gives the same text in each run of a build, so its figures can be
        // compared from run to run.
        std::mt19937 rng(2024);
        // Index 0 is drawn with probability 0.12 and each later index 0.88 times as often as the
        // one before, so the order of kWords sets how frequent a word is. The modulo below folds
        // the endless tail back: with 30 words, a draw of 30 gives word 0.
        std::geometric_distribution<size_t> pick(0.12);
        std::string s;
        // The last round may run past kTotal by a word and its punctuation; the spare 64 bytes
        // hold that without a reallocation.
        s.reserve(kTotal + 64);
        bool sentenceStart = true;
        while (s.size() < kTotal) {
            uint32_t roll = rng() % 100;
            if (roll < 6) {
                s += std::to_string(rng() % 3000);
            } else {
                std::string w = kWords[pick(rng) % kCount];
                // In Windows-1251 these lower-case letters start at 0xE0 and their capitals lie
                // 0x20 below, so 0xE7 becomes 0xC7. A word that already has a capital, such as one
                // starting with 0xD0, stays as it is. The casts matter because a plain char may be
                // signed.
                if (sentenceStart) w[0] = char(uint8_t(w[0]) >= 0xE0 ? uint8_t(w[0]) - 0x20 : uint8_t(w[0]));
                s += w;
            }
            sentenceStart = false;
            roll = rng() % 100;
            if (roll < 4) {
                s += ".\r\n";
                sentenceStart = true;
            } else if (roll < 10) {
                s += ", ";
            } else {
                s += ' ';
            }
        }
        s.resize(kTotal);
        return s;
    }();
    return text;
}

// The corpus packed at one block type, blocks in text order. A block as long as its piece of text
// is stored raw, a shorter one is packed; no other flag tells them apart.
struct PackedCorpus {
    std::vector<std::vector<uint8_t>> blocks;
    size_t bytes = 0;
};

const PackedCorpus& Packed(int type) {
    // Indexed directly by block type, so a type above 5 needs a larger array. Each slot is filled
    // once, on first use.
    static PackedCorpus packed[6];
    PackedCorpus& p = packed[type];
    if (p.blocks.empty()) {
        const std::string& text = Corpus();
        std::vector<uint8_t> work(kPackWorkSize), dst(kMaxBlockSize);
        for (size_t at = 0; at < text.size(); at += kMaxBlockSize) {
            uint32_t n = uint32_t(std::min<size_t>(kMaxBlockSize, text.size() - at));
            int32_t r = PackBlock(type, dst.data(), kMaxBlockSize, text.data() + at, n, work.data(), kPackWorkSize);
            // The unsigned cast turns a negative result into a huge number, so such a block is
            // kept raw, as is one that did not shrink.
            if (uint32_t(r) < n) {
                p.blocks.emplace_back(dst.begin(), dst.begin() + r);
            } else {
                p.blocks.emplace_back(text.begin() + long(at), text.begin() + long(at + n));
            }
            p.bytes += p.blocks.back().size();
        }
    }
    return p;
}

void Report(benchmark::State& state, size_t packedBytes) {
    // Counts unpacked bytes in both directions, so packing and unpacking speeds share one scale. A
    // packed size of 16,777,216 gives a ratio of 0.25.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTotal));
    state.counters["ratio"] = double(packedBytes) / double(kTotal);
}

void BM_Pack(benchmark::State& state) {
    const int type = int(state.range(0));
    const std::string& text = Corpus();
    std::vector<uint8_t> work(kPackWorkSize), dst(kMaxBlockSize);
    size_t packed = 0;
    for (auto _ : state) {
        packed = 0;
        for (size_t at = 0; at < text.size(); at += kMaxBlockSize) {
            uint32_t n = uint32_t(std::min<size_t>(kMaxBlockSize, text.size() - at));
            int32_t r = PackBlock(type, dst.data(), kMaxBlockSize, text.data() + at, n, work.data(), kPackWorkSize);
            // Counts a block that did not shrink at its raw size, the same rule by which Packed
            // stores it.
            packed += std::min<uint32_t>(uint32_t(r), n);
        }
        benchmark::DoNotOptimize(packed);
    }
    Report(state, packed);
}

void BM_Unpack(benchmark::State& state) {
    const PackedCorpus& p = Packed(int(state.range(0)));
    const std::string& text = Corpus();
    std::vector<uint8_t> work(kPackWorkSize), dst(kMaxBlockSize);
    for (auto _ : state) {
        size_t at = 0;
        for (const auto& b : p.blocks) {
            // The blocks carry no unpacked length, so it is worked out again from the position in
            // the text, with the same step as in Packed.
            uint32_t n = uint32_t(std::min<size_t>(kMaxBlockSize, text.size() - at));
            if (b.size() < n) {
                UnpackBlock(dst.data(), n, b.data(), uint32_t(b.size()), work.data(), kPackWorkSize);
            } else {
                memcpy(dst.data(), b.data(), n);
            }
            at += n;
        }
        benchmark::DoNotOptimize(dst.data());
    }
    if (memcmp(dst.data(), text.data() + (p.blocks.size() - 1) * kMaxBlockSize, text.size() % kMaxBlockSize) != 0)
        state.SkipWithError("unpacked text differs");
    Report(state, p.bytes);
}

void BM_ZlibPack(benchmark::State& state) {
    const int level = int(state.range(0));
    const std::string& text = Corpus();
    std::vector<uint8_t> dst(compressBound(kMaxBlockSize));
    size_t packed = 0;
    for (auto _ : state) {
        packed = 0;
        for (size_t at = 0; at < text.size(); at += kMaxBlockSize) {
            uLong n = uLong(std::min<size_t>(kMaxBlockSize, text.size() - at));
            // Holds the buffer's capacity on entry and the packed size on return, so it must be
            // set anew for each block.
            uLongf out = uLongf(dst.size());
            compress2(dst.data(), &out, reinterpret_cast<const Bytef*>(text.data() + at), n, level);
            packed += out;
        }
        benchmark::DoNotOptimize(packed);
    }
    Report(state, packed);
}

void BM_ZlibUnpack(benchmark::State& state) {
    const int level = int(state.range(0));
    const std::string& text = Corpus();
    std::vector<std::vector<uint8_t>> blocks;
    size_t packed = 0;
    // Packing happens ahead of the timing loop, so only uncompress is measured; the packed total
    // serves the ratio.
    for (size_t at = 0; at < text.size(); at += kMaxBlockSize) {
        uLong n = uLong(std::min<size_t>(kMaxBlockSize, text.size() - at));
        std::vector<uint8_t> b(compressBound(n));
        uLongf out = uLongf(b.size());
        compress2(b.data(), &out, reinterpret_cast<const Bytef*>(text.data() + at), n, level);
        b.resize(out);
        packed += out;
        blocks.push_back(std::move(b));
    }
    std::vector<uint8_t> dst(kMaxBlockSize);
    for (auto _ : state) {
        for (const auto& b : blocks) {
            uLongf out = kMaxBlockSize;
            uncompress(dst.data(), &out, b.data(), uLong(b.size()));
        }
        benchmark::DoNotOptimize(dst.data());
    }
    Report(state, packed);
}

}  // namespace

// The range includes both ends, so types 1 to 5 run, each within the slots of Packed.
BENCHMARK(BM_Pack)->DenseRange(1, 5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Unpack)->DenseRange(1, 5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZlibPack)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZlibUnpack)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();
