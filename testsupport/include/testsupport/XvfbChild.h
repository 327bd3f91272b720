// Tests that need a real X server run their X side in a child of the test
// program started through xvfb-run, since the window backend is chosen once
// per process.
// The child finds the folder to write into in TAVRIX_X11_OUT; the parent
// reads back what it wrote, xwd screen dumps included.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

// Whether program is found in PATH.
inline bool InPath(const char* program) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && std::filesystem::exists(std::filesystem::path(dir) / program)) return true;
    return false;
}

// Whether xvfb-run and xwd, which every screenshot test needs, are here.
inline bool HaveXvfbTools() { return InPath("xvfb-run") && InPath("xwd"); }

// The folder one run's child writes into: named by prefix and this process
// under the test temp folder, so parallel test programs never share one.
inline std::filesystem::path XvfbRunFolder(const std::string& prefix) {
    const std::filesystem::path dir =
        std::filesystem::path(::testing::TempDir()) / (prefix + "_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

// The start of a command that runs the rest of it under a server of its
// own with one screen (width x height x depth), followed by a space.
inline std::string XvfbRun(const std::string& screen) {
    // Many test programs start servers at once: each looks for a free
    // display from its own starting number, so that two rarely race for one.
    const std::string start = std::to_string(100 + getpid() % 20000);
    // -noreset: a server that resets when its last client goes drops every
    // client still connecting, so a program starting just as a script's
    // xdotool ends would find no display. And what a child sets on the
    // server before its first window (the keymap) stays.
    return "xvfb-run -a -n " + start + " -s '-noreset -screen 0 " + screen + "' ";
}

// Runs the test named by filter (a disabled one) of this program under
// xvfb-run (screen: width x height x depth) with TAVRIX_X11_OUT set to out;
// answers the exit status and, in log, what the child printed.
inline int RunUnderXvfb(const std::filesystem::path& out, const std::string& filter, std::string* log,
                        const std::string& screen = "640x480x24") {
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    std::string command = XvfbRun(screen) + "env -u TAVRIX_HEADLESS TAVRIX_X11_OUT='" +
                          out.string() + "' '" + self.string() + "' --gtest_filter=" + filter +
                          " --gtest_also_run_disabled_tests > '" + (out / "log.txt").string() + "' 2>&1";
    int status = std::system(command.c_str());
    std::ifstream logFile(out / "log.txt");
    log->assign(std::istreambuf_iterator<char>(logFile), std::istreambuf_iterator<char>());
    return status;
}

// Gives the 33 Russian letters, small and capital, keys of their own in the
// X server's keymap (on $DISPLAY), in place of multimedia keys no test
// presses. Without them xdotool types such a letter by mapping it onto a
// spare key for a moment, and a program that reads the press late finds
// the key mapped anew and gets another letter. Run it before the program
// starts; false when xmodmap failed.
inline bool MapCyrillicKeys() {
    static const char* const kLetters[] = {"a",  "be", "ve", "ghe", "de", "ie", "io", "zhe", "ze", "i", "shorti",
                                           "ka", "el", "em", "en",  "o",  "pe", "er", "es",  "te", "u", "ef",
                                           "ha", "tse", "che", "sha", "shcha", "hardsign", "yeru", "softsign",
                                           "e",  "yu", "ya"};
    std::string command = "xmodmap";
    int keycode = 222;  // 222-254: the last of the multimedia keys
    for (const char* letter : kLetters) {
        std::string capital = letter;
        for (char& c : capital) c = static_cast<char>(c - 'a' + 'A');
        command += " -e 'keycode " + std::to_string(keycode++) + " = Cyrillic_" + letter + " Cyrillic_" + capital + "'";
    }
    return std::system(command.c_str()) == 0;
}

// The pixels (0xRRGGBB) of an xwd dump of a 32-bit TrueColor window or
// screen; false for anything else.
inline bool ReadXwd(const std::filesystem::path& file, int* width, int* height, std::vector<uint32_t>* pixels) {
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 100) return false;
    auto word = [&b](size_t at) {  // xwd headers are big-endian
        return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
    };
    uint32_t headerSize = word(0), format = word(8);
    *width = static_cast<int>(word(16));
    *height = static_cast<int>(word(20));
    uint32_t byteOrder = word(28), bitsPerPixel = word(44), stride = word(48);
    uint32_t red = word(56), green = word(60), blue = word(64);
    uint32_t colours = word(76);
    size_t at = headerSize + static_cast<size_t>(colours) * 12;
    if (format != 2 || bitsPerPixel != 32 || red != 0xFF0000 || green != 0xFF00 || blue != 0xFF) return false;
    if (b.size() < at + static_cast<size_t>(stride) * *height) return false;
    pixels->clear();
    for (int y = 0; y < *height; ++y)
        for (int x = 0; x < *width; ++x) {
            const uint8_t* p = &b[at + static_cast<size_t>(y) * stride + 4 * x];
            uint32_t v = byteOrder == 0 ? (p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24))
                                        : ((uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]);
            pixels->push_back(v & 0xFFFFFF);
        }
    return true;
}
