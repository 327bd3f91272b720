// The setting that names the user volume's file (record 155).
#include <cstring>

#include "core/ConfigFile.h"
#include "core/Error.h"
#include "core/StreamInts.h"
#include "core/UserConfig.h"
#include "gui/ShellServices.h"
#include "platform/files.h"
#include "userfolders/UserVolume.h"

using namespace user_volume;

UserStyle& GetUserStyle() {
    static UserStyle style;
    return style;
}

int UserStyle::SetDefaults() {
    path.reset();
    useDefault = 1;
    return 1;
}

int UserStyle::Load(const SavedHeader& header, Stream& stream) {
    // The header's length counts the header too. A smaller length gives 0 instead of wrapping
    // round to a huge unsigned size, and then fails the next test.
    const uint32_t size = header.length >= sizeof(SavedHeader) ? header.length - sizeof(SavedHeader) : 0;
    if (size < 2) ThrowError(600);
    const uint16_t flag = ReadU16(stream);
    // A flag other than 0 stands for the default path, and such a record needs no more than these
    // two bytes.
    if (flag) return SetDefaults();
    if (size < 4) ThrowError(600);
    const uint16_t length = ReadU16(stream);
    // The record's own bytes only: a length past them is as bad as one
    // outside 1..256.
    if (length < 1 || length > kMaxPath || length > size - 4) ThrowError(600);
    // One byte more than the record holds, for the closing zero. The member path is replaced only
    // after all checks, so a bad record leaves the former setting in place.
    auto text = std::make_unique<char[]>(length + 1u);
    stream.Read(text.get(), length, MustFill::Yes);
    text[length] = 0;
    // A zero byte would cut the path short of what the record holds.
    if (memchr(text.get(), 0, length)) ThrowError(600);
    path = std::move(text);
    useDefault = 0;
    return 1;
}

// The default is written as the flag 1 alone, 2 bytes. An own path of 10 characters takes 2 + 2 +
// 10 = 14, which is the layout Load checks its size against. An empty path is saved as the
// default, since Load refuses length 0.
int UserStyle::Save(SavedHeader&, Stream& stream) {
    if (Shell().ConfigMode() || useDefault || !path || !path[0]) {
        WriteU16(stream, 1);
        return 1;
    }
    const size_t length = strlen(path.get());
    WriteU16(stream, 0);
    WriteU16(stream, uint16_t(length));
    stream.Write(path.get(), uint32_t(length));
    return 1;
}

// An own path wins, then a default file that exists, then the place where a new one would go. An
// own path is returned as a pointer into the style, valid until the path is next set or reset.
const char* UserStyle::GetVolumePath() {
    if (!useDefault && path) return path.get();
    const char* name = UserConfigFileName('D');
    char* found = ConfigFilePath(name, &HomeFolder());
    if (found && GetFileAttributesA(found) != INVALID_FILE_ATTRIBUTES) return found;
    return NewConfigFilePath(name, &HomeFolder());
}

void UserStyle::SetPath(const char* text) {
    if (!text) {
        SetDefaults();
        return;
    }
    const size_t length = strlen(text);
    auto copy = std::make_unique<char[]>(length + 1);
    // Copied before the old path is freed, so text may point into the present path.
    memcpy(copy.get(), text, length + 1);
    path = std::move(copy);
    useDefault = 0;
}
