// Answers the modal runs a test's commands start, from the headless idle
// hook: a run takes the next waiting step; a message box takes the next
// button id and its text is kept; a run nobody answers fails the test and
// is closed. Header only: the test program links the window library.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gui/MessageDialog.h"
#include "gui/MessageLoop.h"
#include "gui/Window.h"
#include "platform/window.h"

struct ModalAnswers {
    std::vector<int> answers;  // IDYES, IDNO, IDCANCEL ... in order
    std::vector<std::string> asked;
    std::vector<std::function<void(Window*)>> steps;

    bool Answer() {
        Window* modal = ModalDialog();
        if (!modal || !modal->handle) return false;
        if (!steps.empty()) {
            auto step = std::move(steps.front());
            steps.erase(steps.begin());
            step(modal);
            return true;
        }
        auto* box = dynamic_cast<MessageDialog*>(modal);
        if (box) asked.push_back(box->message ? box->message : "");
        if (!box || answers.empty()) {
            ADD_FAILURE() << "a modal run waits for input";
            ::DestroyWindow(modal->handle);
            return true;
        }
        const int id = answers.front();
        answers.erase(answers.begin());
        PostMessageA(modal->handle, WM_COMMAND, WPARAM(id), 0);
        return true;
    }
};
