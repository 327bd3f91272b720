// The in-process text clipboard that the edits cut to and paste from (CF_TEXT
// only) until the system clipboard with its formats and owners exists.
#include <optional>

#include "controls/Controls.h"

namespace platform::ctl {

namespace {
std::optional<std::string>& Held() {
    static std::optional<std::string> text;
    return text;
}
}  // namespace

bool ClipboardText(std::string* text) {
    if (!Held()) return false;
    *text = *Held();
    return true;
}

void SetClipboardText(const std::string& text) { Held() = text; }

void ClearClipboard() { Held().reset(); }

}  // namespace platform::ctl
