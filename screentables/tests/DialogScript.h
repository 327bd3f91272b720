// Answers the modal dialogs a test's commands open, by control id: texts
// typed into fields, boxes checked, boxes clicked (toggled and reported to
// the dialog), then the button pressed. What each dialog showed when it
// opened is kept for the test. A dialog nobody answers is cancelled and
// fails the test.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "gui/Dialog.h"
#include "gui/MessageLoop.h"
#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/headless.h"
#include "platform/window.h"

namespace table_test {

struct DialogAnswer {
    int templateId = 0;
    std::vector<std::pair<int, std::string>> texts;  // typed in this order
    std::map<int, int> checks;
    std::vector<int> clicks;
    int button = IDOK;
};

// What a dialog showed: the texts and check states of the ids asked for.
struct DialogShown {
    int templateId = 0;
    std::map<int, std::string> texts;
    std::map<int, int> checks;
    std::map<int, bool> enabled;
};

class DialogScript {
public:
    // Ids whose state is kept when a dialog opens.
    std::vector<int> textIds{1501, 1502, 1503};
    std::vector<int> checkIds{1201, 1202, 1203, 1204, 1205, 1206, 1401, 1402, 1403, 1404};

    void Install() {
        platform::headless::SetIdleHook([this] { return Step(); });
    }
    void Answer(DialogAnswer a) { answers.push_back(std::move(a)); }
    bool Done() const { return answers.empty(); }

    std::vector<DialogShown> shown;
    // The same just before the button was pressed.
    std::vector<DialogShown> answered;

private:
    bool Step() {
        auto* d = dynamic_cast<Dialog*>(ModalDialog());
        if (!d || !d->handle) return false;
        shown.push_back(Look(d));
        if (answers.empty()) {
            ADD_FAILURE() << "dialog " << d->dialogId << " was not expected";
            PostMessageA(d->handle, WM_COMMAND, IDCANCEL, 0);
            return true;
        }
        DialogAnswer a = answers.front();
        answers.pop_front();
        EXPECT_EQ(a.templateId, d->dialogId);
        for (const auto& [id, text] : a.texts) SetDlgItemTextA(d->handle, id, text.c_str());
        for (const auto& [id, state] : a.checks) CheckDlgButton(d->handle, id, UINT(state));
        for (int id : a.clicks) {
            // As a mouse click: the box takes the focus first.
            SetFocus(GetDlgItem(d->handle, id));
            CheckDlgButton(d->handle, id, IsDlgButtonChecked(d->handle, id) ? 0 : 1);
            SendMessageA(d->handle, WM_COMMAND, WPARAM(id), LPARAM(GetDlgItem(d->handle, id)));
        }
        answered.push_back(Look(d));
        PostMessageA(d->handle, WM_COMMAND, WPARAM(a.button), 0);
        return true;
    }

    DialogShown Look(Dialog* d) {
        DialogShown seen;
        seen.templateId = d->dialogId;
        for (int id : textIds)
            if (HWND c = GetDlgItem(d->handle, id)) {
                char text[64] = "";
                GetDlgItemTextA(d->handle, id, text, sizeof text);
                seen.texts[id] = text;
                seen.enabled[id] = IsWindowEnabled(c) != 0;
            }
        for (int id : checkIds)
            if (HWND c = GetDlgItem(d->handle, id)) {
                seen.checks[id] = int(IsDlgButtonChecked(d->handle, id));
                seen.enabled[id] = IsWindowEnabled(c) != 0;
            }
        return seen;
    }

    std::deque<DialogAnswer> answers;
};

}  // namespace table_test
