#include "gui/STextCombo.h"

#include <algorithm>
#include <cstring>

#include "gui/ShellServices.h"

STextState queryTextHistory(17);
STextState cardTextHistory(18);

int STextState::SetDefaults() {
    texts.clear();
    return 1;
}

int STextState::Load(const SavedHeader&, Stream& stream) {
    texts.clear();
    for (size_t i = 0; i < kCount; ++i) {
        uint8_t size[2];
        if (stream.Read(size, 2, MustFill::No) != 2) break;
        const uint16_t length = static_cast<uint16_t>(size[0] | size[1] << 8);
        if (length == 0) break;
        std::string text(length, '\0');
        if (stream.Read(text.data(), length, MustFill::No) != length) break;
        texts.push_back(std::move(text));
    }
    return 1;
}

int STextState::Save(SavedHeader&, Stream& stream) {
    if (Shell().ConfigMode()) return 0;
    size_t written = 0;
    for (const std::string& text : texts) {
        if (written == kCount) break;
        const auto length = static_cast<uint16_t>(std::min<size_t>(text.size(), 0xFFFF));
        const uint8_t size[2] = {static_cast<uint8_t>(length & 0xFF), static_cast<uint8_t>(length >> 8)};
        stream.Write(size, 2);
        ++written;
        // An empty text ends the list after its zero length.
        if (!length) return 1;
        stream.Write(text.data(), length);
    }
    if (written < kCount) {
        static const uint8_t end[4] = {0, 0, 0, 0};
        stream.Write(end, 4);
    }
    return 1;
}

void STextState::Remember(const char* text) {
    if (!text || !*text) return;
    const std::string value = text;
    auto found = std::find(texts.begin(), texts.end(), value);
    if (found != texts.end() && found == texts.begin()) return;
    if (found != texts.end()) {
        std::rotate(texts.begin(), found, found + 1);
        return;
    }
    texts.insert(texts.begin(), value);
    if (texts.size() > kCount) texts.resize(kCount);
}
