// DateFormat: the short date pattern of the settings ([intl] "sShortDate"), read again when the settings change.
#include "DateFormat.h"

#include <cstring>
#include <memory>

#include "gui/Gdi.h"
#include "platform/profile.h"

namespace {

// Holds the user's short date pattern in one object created by InitDateFormat, compares it with
// the settings whenever they change, and falls back on the default while that object does not
// exist.
constexpr const char* kDefaultPattern = "d.M.yy";

class DateFormatObject : public SysObject {
public:
    DateFormatObject() { Read(value); }
    void OnSysChange(int code) override {
        if (code != kSettingsChanged) return;
        char now[sizeof value];
        Read(now);
        if (strcmp(now, value) == 0) return;
        // Stored before the notice goes out, so a listener that calls DateFormat gets the new
        // pattern.
        memcpy(value, now, sizeof value);
        NotifySysObjects(kDateFormatChanged);
    }
    static void Read(char (&out)[12]) { GetProfileStringA("intl", "sShortDate", kDefaultPattern, out, sizeof out); }

    char value[12] = "d.M.yy";  // at most 11 characters
};

std::unique_ptr<DateFormatObject>& Held() {
    static std::unique_ptr<DateFormatObject> held;
    return held;
}

}  // namespace

void InitDateFormat() {
    if (!Held()) Held() = std::make_unique<DateFormatObject>();
}

const char* DateFormat() { return Held() ? Held()->value : kDefaultPattern; }
