// Reading a block archive of packed blocks (about TAVRIX_ARCHIVE_MB
// megabytes of data, 200 by default) beside a plain sequential copy of its
// part files (the disk's bandwidth) and zlib inflating the same data in
// blocks of the same size; and applying a patch that rewrites a tenth of a
// volume file of the same size, the check of the old volume included,
// beside a plain copy of the volume. MB/s of the data in each.
// Fair because: every side moves the same bytes of the same files in blocks
// of the same size.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../admin/tests/ArchiveWriter.h"
#include "../admin/tests/PatchMaker.h"
#include "BenchDocuments.h"
#include "admin/Archive.h"
#include "admin/VolumePatch.h"
#include "core/LangDll.h"
#include "database/volume/DataBaseVolume.h"
#include "database/volume/LanguageBlock.h"
#include "platform/paths.h"

namespace {

namespace fs = std::filesystem;

size_t Megabytes() {
    const char* mb = std::getenv("TAVRIX_ARCHIVE_MB");
    return mb ? std::strtoul(mb, nullptr, 10) : 200;
}

std::string System(const fs::path& p) { return platform::ToSystemPath(p.string()); }

struct Fixture {
    fs::path folder;
    size_t bytes = 0;
    std::vector<fs::path> parts;
    std::vector<std::vector<uint8_t>> deflated;  // zlib level 6, one per 65000-byte block
    std::vector<uint32_t> blockLengths;
    fs::path volume, patchPackage;

    Fixture() {
        folder = fs::temp_directory_path() / ("tavrix-archive-bench-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder);
        const std::string data = bench_docs::CorpusText(Megabytes() << 20);
        bytes = data.size();
        // The archive, in parts of about 64 MB.
        const std::string stream = archive_test::BlockStream({{"LAWS.DB4", data, {}, true}});
        archive_test::PartOptions cuts;
        for (size_t at = 64u << 20; at < stream.size(); at += 64u << 20) cuts.cuts.push_back(uint32_t(at));
        const auto files = archive_test::BlockParts(stream, cuts);
        for (size_t i = 0; i < files.size(); ++i) {
            parts.push_back(folder / archive_test::PartName("LAWS.UP4", uint32_t(i)));
            std::ofstream(parts.back(), std::ios::binary) << files[i];
        }
        for (size_t at = 0; at < data.size(); at += archive_format::kMaxBlock) {
            const uLong n = uLong(std::min<size_t>(archive_format::kMaxBlock, data.size() - at));
            std::vector<uint8_t> out(compressBound(n));
            uLongf outLength = out.size();
            compress2(out.data(), &outLength, reinterpret_cast<const Bytef*>(data.data() + at), n, 6);
            out.resize(outLength);
            deflated.push_back(std::move(out));
            blockLengths.push_back(uint32_t(n));
        }

        // A volume of that size: a new volume file and its tail of bytes.
        BindLanguage(0);
        volume = folder / "V.DB4";
        {
            DataBaseVolume v;
            v.CreateFile(System(volume).c_str(), &DefaultLanguageInfo());
        }
        std::string old;
        {
            std::ifstream in(volume, std::ios::binary);
            old.assign(std::istreambuf_iterator<char>(in), {});
        }
        old += data.substr(0, bytes - std::min(bytes, old.size()));
        std::ofstream(volume, std::ios::binary | std::ios::trunc) << old;
        // A tenth rewritten: 64 KB in every 640 KB.
        patch_test::PatchWriter w;
        std::mt19937 random(5);
        for (size_t at = 4096; at + 65536 < old.size(); at += 655360) {
            std::string chunk(65536, '\0');
            for (char& c : chunk) c = char('A' + random() % 26);
            w.Data(uint32_t(at), chunk);
        }
        const std::string patch = w.Build(patch_format::kVersionRaw, old, uint32_t(old.size()));
        const std::string packed = archive_test::BlockStream({{"PATCH", patch, {}, true}});
        patchPackage = folder / "P.UP4";
        std::ofstream(patchPackage, std::ios::binary) << archive_test::BlockParts(packed)[0];
    }
    ~Fixture() { fs::remove_all(folder); }
};

Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

void Rate(benchmark::State& state, size_t bytes) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void BM_ReadBlockArchive(benchmark::State& state) {
    Fixture& f = TheFixture();
    std::vector<char> buffer(32768);
    for (auto _ : state) {
        Archive archive(System(f.parts[0]).c_str(), archive_format::kUnknown);
        archive.NextEntry(nullptr);
        while (archive.Read(buffer.data(), uint32_t(buffer.size()), MustFill::No)) {
        }
    }
    Rate(state, f.bytes);
}
BENCHMARK(BM_ReadBlockArchive)->Unit(benchmark::kMillisecond)->UseRealTime();

// Yardstick: the part files copied as they are.
void BM_CopyPartFiles(benchmark::State& state) {
    Fixture& f = TheFixture();
    for (auto _ : state)
        for (const fs::path& p : f.parts) fs::copy_file(p, f.folder / "copy", fs::copy_options::overwrite_existing);
    fs::remove(f.folder / "copy");
    Rate(state, f.bytes);
}
BENCHMARK(BM_CopyPartFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

// Yardstick: zlib inflating the same data, block by block.
void BM_ZlibInflate(benchmark::State& state) {
    Fixture& f = TheFixture();
    std::vector<uint8_t> out(archive_format::kMaxBlock);
    for (auto _ : state)
        for (size_t i = 0; i < f.deflated.size(); ++i) {
            uLongf n = out.size();
            uncompress(out.data(), &n, f.deflated[i].data(), uLong(f.deflated[i].size()));
        }
    Rate(state, f.bytes);
}
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ApplyPatch(benchmark::State& state) {
    Fixture& f = TheFixture();
    const fs::path work = f.folder / "W.DB4";
    for (auto _ : state) {
        state.PauseTiming();
        fs::copy_file(f.volume, work, fs::copy_options::overwrite_existing);
        state.ResumeTiming();
        DataBaseVolume v;
        v.OpenFile(System(work).c_str(), OpenSharing::kExclusive, OpenAccess::kReadWrite);
        Archive archive(System(f.patchPackage).c_str(), archive_format::kUnknown);
        archive.NextEntry(nullptr);
        ApplyVolumePatch(&v, archive, nullptr, 1);
    }
    fs::remove(work);
    Rate(state, f.bytes);
}
BENCHMARK(BM_ApplyPatch)->Unit(benchmark::kMillisecond)->UseRealTime();

// Yardstick: the volume copied as it is.
void BM_CopyVolume(benchmark::State& state) {
    Fixture& f = TheFixture();
    for (auto _ : state) fs::copy_file(f.volume, f.folder / "copy", fs::copy_options::overwrite_existing);
    fs::remove(f.folder / "copy");
    Rate(state, f.bytes);
}
BENCHMARK(BM_CopyVolume)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
