// The guard at every place where the window manager or a system dialog calls
// back into our windows: nothing may unwind through it, so what is thrown is
// stored for the message loop to rethrow.
#pragma once

#include "core/Error.h"
#include "gui/MessageLoop.h"

template <typename Body>
void StoringThrown(Body&& body) {
    try {
        body();
    } catch (const Error& e) {
        StoreError(e);
    } catch (const ErrCancel&) {
        StoreCancel();
    } catch (const QuitApp&) {
        StoreQuit();
    }
}
