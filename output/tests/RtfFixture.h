// Streams and documents for the RTF writer's tests: a stream into a string,
// a stream that fails after some bytes, and a document model fixture with
// the writer registered.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "DocModelFixture.h"
#include "core/Error.h"
#include "core/Stream.h"
#include "output/RtfWriter.h"
#include "viewer/ViewerFontMetrics.h"

namespace rtf_test {

// Collects what is written.
class StringStream : public Stream {
public:
    uint32_t Read(void*, uint32_t, MustFill) override { return 0; }
    uint32_t Write(const void* buffer, uint32_t n) override {
        if (limit >= 0 && int64_t(text.size()) + n > limit) ThrowError(kErrDiskFull);
        text.append(static_cast<const char*>(buffer), n);
        return n;
    }
    void Seek(uint32_t) override {}
    uint32_t Tell() override { return uint32_t(text.size()); }
    uint32_t Size() override { return uint32_t(text.size()); }

    std::string text;
    int64_t limit = -1;  // fails with 651 once the text would pass it
};

class RtfTest : public docmodel_test::DocModelTest {
protected:
    void SetUp() override {
        DocModelTest::SetUp();
        RegisterRtfOutput();
        ViewerFontMetrics::Update();
    }
};

inline std::string Win1251(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += char(b);
    return s;
}

}  // namespace rtf_test

namespace rtf_test {

// Windows-1251 bytes of a UTF-8 text of ASCII and Russian letters.
inline std::string Cp1251(const std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const uint8_t c = uint8_t(utf8[i]);
        if (c < 0x80 || i + 1 >= utf8.size()) {
            out += char(c);
            continue;
        }
        const uint32_t u = (uint32_t(c & 0x1F) << 6) | (uint8_t(utf8[++i]) & 0x3F);
        if (u >= 0x410 && u <= 0x44F) out += char(0xC0 + (u - 0x410));
        else if (u == 0x401) out += char(0xA8);
        else if (u == 0x451) out += char(0xB8);
        else out += '?';
    }
    return out;
}

}  // namespace rtf_test
