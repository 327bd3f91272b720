// Arbitrary start-up option texts, 289-byte volume headers and files picked
// in the connect dialog: the option's parsing must take only texts that
// begin with "update:" and never yield an empty folder; a header's title,
// and the title of the volume a file holds (its first member read as an
// archive), either come back or raise an Error (or ErrCancel for a part
// that is missing).
//
// Input: a text; its first 289 bytes (zero-padded) also serve as a header,
// and the whole input as the picked file.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <random>

#include "VolumeStructure.h"
#include "admin/SetupBaseDlg.h"
#include "admin/UpdateRuns.h"
#include "core/Error.h"
#include "platform/paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    UpdateOption option;
    if (ParseUpdateOption(text.c_str(), option)) {
        if (option.folder.empty() || option.folder.find('/') != std::string::npos) abort();
        if (strlen(text.c_str()) < 7) abort();
    }
    uint8_t header[289] = {};
    if (size) memcpy(header, data, size < sizeof header ? size : sizeof header);
    try {
        VolumeTitleFromHeader(header);
    } catch (const Error&) {
    }
    namespace fs = std::filesystem;
    // A folder of this run's own, gone when the program ends.
    static const struct Place {
        Place() : dir(fs::temp_directory_path() / ("fuzz_connect_" + std::to_string(std::random_device()()))) {
            fs::create_directories(dir);
        }
        ~Place() {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
        fs::path dir;
    } place;
    const fs::path& dir = place.dir;
    std::ofstream(dir / "picked.db4", std::ios::binary | std::ios::trunc).write(text.data(), std::streamsize(size));
    try {
        ArchiveVolumeTitle(platform::ToSystemPath((dir / "picked.db4").string()).c_str());
    } catch (const Error&) {
    } catch (const ErrCancel&) {
    }
    // Further parts a block archive names are never written: nothing else
    // may appear beside the picked file.
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename() != "picked.db4") abort();
    return 0;
}
