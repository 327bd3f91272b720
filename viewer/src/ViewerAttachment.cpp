// OpenAttachment: opens a document's attached file with the desktop's application for it.
#include <string>

#include "Attachment.h"
#include "core/Error.h"
#include "core/File.h"
#include "docmodel/BinField.h"
#include "docmodel/Form.h"
#include "gui/MDIframe.h"
#include "gui/ShellServices.h"
#include "platform/shellexec.h"
#include "viewer/ScreenText.h"
#include "viewer/Viewer.h"

namespace {

// The stored name without any folder; names that would leave the
// temporary folder, or none, give a neutral one.
std::string CopyName(const char* stored) {
    std::string name = stored ? stored : "";
    const size_t cut = name.find_last_of("\\/:");
    if (cut != std::string::npos) name.erase(0, cut + 1);
    if (name.size() > 100) name.erase(0, name.size() - 100);
    if (name.empty() || name == "." || name == "..") name = "ATTACH.BIN";
    return name;
}

}  // namespace

BinField* AttachmentOfAnchor(ScreenText& text, uint32_t anchor) {
    Viewer* viewer = nullptr;
    ScrObjOwner* o = text.owner;
    // Up through the tables the text may sit in.
    for (int depth = 0; o && depth < 8 && !viewer; ++depth) {
        viewer = dynamic_cast<Viewer*>(o);
        auto* outer = dynamic_cast<ScreenObj*>(o);
        o = outer ? outer->owner : nullptr;
    }
    auto* doc = viewer ? dynamic_cast<Doc*>(viewer->Document()) : nullptr;
    return doc ? dynamic_cast<BinField*>(FieldOfAnchor(*doc, anchor)) : nullptr;
}

bool OpenAttachment(BinField& field) {
    std::string path;
    try {
        File copy;
        copy.CreateTemp(CopyName(field.FileName()).c_str(), OnClose::Keep, UniqueName::No);
        VirtualText& bytes = field.Bytes();
        bytes.Seek(0);
        bytes.CopyTo(copy, bytes.Size());
        path = copy.Name();
        copy.Close(OnClose::Keep);
    } catch (const Error& e) {
        Shell().ShowError(e);
        return false;
    }
    MDIframe* frame = Shell().MainWindow();
    const HINSTANCE started =
        ShellExecuteA(frame ? frame->handle : nullptr, nullptr, path.c_str(), nullptr, nullptr, SW_SHOW);
    const auto answer = reinterpret_cast<uintptr_t>(started);
    if (answer > 32) return true;
    Shell().ShowError(Error(kErrOpen, int32_t(answer), path.c_str()));
    return false;
}
