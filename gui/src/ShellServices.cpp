#include "gui/ShellServices.h"

#include <string>

#include "core/Error.h"
#include "core/Resources.h"
#include "platform/window.h"

namespace {

constexpr int32_t kErrorCaption = 9001;

ShellServices* registered = nullptr;

}  // namespace

void ShellServices::ShowError(const Error& error) {
    char text[1024];
    Error::GetText(error, text, sizeof text);
    const std::string caption = LoadResString(kErrorCaption);
    MessageBoxA(nullptr, text, caption.c_str(), MB_OK | MB_ICONERROR);
}

ShellServices& Shell() {
    static ShellServices least;
    return registered ? *registered : least;
}

void SetShellServices(ShellServices* services) { registered = services; }
