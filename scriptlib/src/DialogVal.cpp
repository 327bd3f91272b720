// DialogVal, the script "Dialog": a window of the empty dialog template 3333 that the script fills with components,
// run by DialogJ and released after its last message.
#include "DialogVal.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ScriptValues.h"
#include "ToolkitGeometry.h"
#include "core/IdleLoop.h"
#include "database/documents/Doc.h"
#include "platform/input.h"
#include "platform/window.h"
#include "script/DocumentRunner.h"
#include "script/GlobalVars.h"
#include "scriptlib/DocVal.h"

namespace {

const char kDialogNames[] =
    "getTitle\0isModal\0isResizable\0setResizable\0setTitle\0show\0isOk\0center\0setAutoCenter\0";
enum DialogMember : int32_t {
    kDgGetTitle = 1, kDgIsModal, kDgIsResizable, kDgSetResizable, kDgSetTitle, kDgShow, kDgIsOk, kDgCenter, kDgSetAutoCenter,
};

constexpr int32_t DialogId(int32_t pos) { return ComponentVal::MemberId(ComponentVal::kBaseDialog, pos); }

// Where a dialog's window starts before the template gives it its place.
constexpr RECT kFirstPlace{50, 50, 350, 350};

// Every dialog alive, for the runner's offer of a finished run.
std::vector<DialogVal*>& LiveDialogs() {
    // Never destroyed: a dialog may go after the other statics at exit.
    static auto* dialogs = new std::vector<DialogVal*>;
    return *dialogs;
}

// Lets a kept run or an object go once no script runs any more: a handler
// running on that executor may be what closed the window.
class DeferredRelease : public IdleLoop {
public:
    DeferredRelease(std::shared_ptr<KeptRun> run, const Val& object) : run(std::move(run)), object(object) {}
    int Step() override { return Executor::ActiveRuns() ? 0 : kDelete; }

private:
    std::shared_ptr<KeptRun> run;
    Val object;
};

// Drops held now, unless it is the last reference: a window procedure may
// still be on the object's peer.
void ReleaseSoon(Val& held) {
    ValObj* object = held.Object();
    if (object && object->RefCount() == 1) new DeferredRelease(nullptr, held);
    held.Clear();
}

// The run's "Document" stands for the caller's document, which goes when
// the caller returns: a kept run reads its own copy from the database.
void OwnDocumentOf(KeptRun& run) {
    auto* self = dynamic_cast<DocVal*>(run.program->WithScope());
    Doc* document = self ? self->Document() : nullptr;
    if (!document) return;
    try {
        self->Load(document->Number(), document->Database(), false);
    } catch (const Error&) {
        // A document that cannot be read again leaves the object empty.
    }
}

void AdoptRun(KeptRun& run) {
    std::shared_ptr<KeptRun> shared;
    for (DialogVal* dialog : LiveDialogs()) {
        if (!dialog->WantsRun(run.executor.get())) continue;
        if (!shared) {
            shared = std::make_shared<KeptRun>(std::move(run));
            OwnDocumentOf(*shared);
        }
        dialog->KeepRun(shared);
    }
}

void ConstructDialog(Executor& ex) {
    NativeArgs args(ex);
    OwnedString title(args.GetString(0));
    if (!title) ThrowError(kErrCannotCast);
    const bool modal = OptionalBool(args, 1, true);
    args.SetInstance(new DialogVal(ex, title.get(), modal));
}

}  // namespace

ClassGlobal DialogClass("Dialog", MakeClassObj<ConstructDialog>);

// ---- DialogJ

DialogJ::~DialogJ() {
    // Destroyed here, while the object is still a DialogJ that tells its dialog.
    DestroyWindow();
}

int DialogJ::OnCommand(int id) {
    if (!dialog) return Dialog::OnCommand(id);
    Val keep;  // the dialog lives on while its handlers run
    keep.SetObject(dialog);
    Val event;
    MakeEvent(event, 0);
    std::vector<Val> targets;
    for (ComponentVal* c : dialog->Components()) {
        if (c->ControlId() != id) continue;
        targets.emplace_back();
        targets.back().SetObject(c);
    }
    bool handled = false;
    for (const Val& target : targets) handled = static_cast<ComponentVal*>(target.Object())->HandleEvent(event) || handled;
    if (!handled && (id == IDOK || id == IDCANCEL)) handled = OnDialogKey(id == IDOK ? VK_RETURN : VK_ESCAPE) || true;
    if (!handled) handled = dialog->HandleEvent(event);
    if (!handled) handled = Dialog::OnCommand(id) != 0;
    ReleaseSoon(keep);
    return handled ? 1 : 0;
}

bool DialogJ::OnDialogKey(unsigned key) {
    if (!dialog) return false;
    if (key == VK_RETURN) {
        const int button = dialog->DefaultButton();
        if (!button || !handle) return false;
        PostMessageA(handle, WM_COMMAND, static_cast<WPARAM>(button), 0);
        dialog->confirmed = 1;
        return true;
    }
    if (key == VK_ESCAPE) {
        dialog->confirmed = 0;
        OnCancel();
        return true;
    }
    return false;
}

void DialogJ::OnKeyDown(unsigned* key) {
    if (OnDialogKey(*key)) {
        *key = 0;
        return;
    }
    Dialog::OnKeyDown(key);
}

void DialogJ::OnChar(unsigned* key) {
    if (OnDialogKey(*key)) {
        *key = 0;
        return;
    }
    Dialog::OnChar(key);
}

void DialogJ::OnCancel() {
    if (onChain) Dialog::OnCancel();
    // Nothing would end a modeless dialog's cancel: it closes.
    DestroyWindow();
}

void DialogJ::OnDestroy() {
    Dialog::OnDestroy();
    if (dialog) dialog->WindowGone();
}

// ---- DialogVal

DialogVal::DialogVal(Executor& ex, const char* text, bool modal) : WindowVal(DialogClass.GetClass(), ex), modal(modal) {
    SetTitle(text);
    auto* peer = new DialogJ(this);
    SetPeer(peer);
    peer->Create(kFirstPlace, nullptr);
    if (!peer->handle) ThrowError(kErrUnknownMethod);
    SetWindowTextA(peer->handle, title.c_str());
    RECT r;
    GetWindowRect(peer->handle, &r);
    horizontal = r.left;
    vertical = r.top;
    width = r.right - r.left;
    height = r.bottom - r.top;
    LiveDialogs().push_back(this);
}

DialogVal::~DialogVal() {
    auto& live = LiveDialogs();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    // The window goes first, then the components.
    SetPeer(nullptr);
    if (keptRun) new DeferredRelease(std::move(keptRun), Val());
}

void DialogVal::SetTitle(const char* text) { title.assign(text ? text : "", strnlen(text ? text : "", kTitleSize - 1)); }

int DialogVal::DefaultButton() {
    if (defaultButton) return defaultButton;
    for (ComponentVal* c : components)
        if (c->IsDefaultButton()) return defaultButton = c->ControlId();
    return 0;
}

void DialogVal::Show(bool show) {
    if (show) confirmed = 0;
    DefaultButton();
    if (HWND h = Handle()) {
        if (!modal) {
            ShowWindow(h, show ? SW_SHOW : SW_HIDE);
        } else {
            if (autoCenter) CenterWindow(h);
            // The window exists already: Execute shows it as the style says.
            Peer()->style |= WS_VISIBLE;
            try {
                Peer()->Execute();
            } catch (...) {
                ReleaseAll();
                throw;
            }
            ReleaseAll();
        }
    }
    visible = show;
}

bool DialogVal::WantsRun(const Executor* executor) const {
    return executor && Run() == executor && !modal && Handle() && IsWindowVisible(Handle());
}

void DialogVal::WindowGone() {
    if (keptRun) new DeferredRelease(std::move(keptRun), Val());
}

void DialogVal::OnRunEnded() {
    if (DialogJ* peer = Peer()) peer->DestroyWindow();
}

void DialogVal::RegisterRunAdopter() { SetRunAdopter(AdoptRun); }

int32_t DialogVal::FindOwn(const char* name) {
    if (const int32_t id = FindIn(kDialogNames, kBaseDialog, name)) return id;
    return WindowVal::FindOwn(name);
}

bool DialogVal::CallOwn(int32_t id, Executor& ex) {
    if (id < DialogId(kDgGetTitle) || id > DialogId(kDgSetAutoCenter)) return WindowVal::CallOwn(id, ex);
    NativeArgs args(ex);
    Val result;
    switch (id - DialogId(0)) {
    case kDgGetTitle: result.SetString(title.c_str()); break;
    case kDgIsModal: result.SetBool(modal); break;
    case kDgIsResizable: result.SetBool(resizable); break;
    case kDgSetResizable: resizable = args.GetBool(0) != 0; break;
    case kDgSetTitle: {
        OwnedString text = TextArg(args, 0);
        SetTitle(text.get());
        if (HWND h = Handle()) SetWindowTextA(h, title.c_str());
        break;
    }
    case kDgShow: Show(args.Count() == 1 ? args.GetBool(0) != 0 : true); break;
    case kDgIsOk: result.SetBool(confirmed); break;
    case kDgCenter:
        if (HWND h = Handle())
            CenterWindow(h);
        else
            autoCenter = 1;
        break;
    case kDgSetAutoCenter: autoCenter = args.GetBool(0) != 0; break;
    default: break;
    }
    ReturnValue(ex, result);
    return true;
}
