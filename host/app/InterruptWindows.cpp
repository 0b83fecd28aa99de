#include "app/Interrupt.h"

#include <windows.h>

#include "base/Cancellation.h"

namespace host {

namespace {

// On a thread of its own, which the console starts for the event.
BOOL WINAPI onConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    cancellation().request();
    return TRUE;
}

}  // namespace

void installInterruptHandler() { SetConsoleCtrlHandler(onConsoleEvent, TRUE); }

// The console's read of a line ends at Ctrl-C: there is no prompt to wake.
int interruptDescriptor() { return -1; }

void forgetInterrupts() {}

}  // namespace host
