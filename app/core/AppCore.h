#pragma once

// dbtap's window logic without a window toolkit: everything the Qt window
// (app/qt) and the Win32 window (app/win32) share. A window is a thin shell
// over it.
//
// What a shell calls:
//  - Unit1Design.h: the design values (caption, 389 x 268 outer size at
//    96 dpi, font, log box properties, relay ports) and ScaledToDpi;
//    MappedPortSettings() for the form's TRelayServer.
//  - FirstShowPlacement.h: FirstShowPosition, where the window goes when it is
//    first shown; FrameFits, whether a window manager's frame can be taken
//    out of the outer size.
//  - ProgramTitle.h: the title of the task bar entry and of error boxes, from
//    the program file's path and the platform's lower-casing.
//  - FormStart.h: StartForm, the end of the form's creation (OnConnect, then
//    FormCreate, its exception shown in the shell's error box).
//  - ExceptionBoxText.h: the text of the error box for an exception that
//    leaves FormCreate (the full-stop rule).
//  - LogPump.h: one TLogPump per window. Its HandOff() is the tracer's sink:
//    the form's AppendLogLine and MappedPortConnect (which installs a
//    TLogTraceConnection, LogTraceConnection.h) hand it on. The shell calls
//    Wake() and Run() on the main thread when its host asks for them, and
//    Close() when closing begins, before it switches the relay off. The
//    hand-off (LogHandOff.h) is bounded: at its bound relay threads wait for
//    the main thread's next run, which the shell must therefore never block
//    on a relay thread; Close() lets every waiting thread go.
//
// What a shell implements:
//  - TLogView (LogView.h) over its text box: the line break, whether the last
//    line is empty, an undoable-free append at the end that says whether the
//    box took the text, and showing the end.
//  - TLogPumpHost (LogPump.h): a wake-up posted to the main thread from any
//    thread (Qt: a queued call; Win32: PostMessage) and a one-shot timer on
//    the main thread (Qt: QTimer; Win32: SetTimer), each saying whether it
//    could be had (Win32: LogPumpWindow.h stands in for those that could not).
//  - The window itself: applying the design, LogKeyDown's Ctrl+A rule, the
//    error box, and closing (relay off, at most ShutdownWait, then destroy).

#include "ExceptionBoxText.h"
#include "FirstShowPlacement.h"
#include "FormStart.h"
#include "LogPump.h"
#include "LogTraceConnection.h"
#include "LogView.h"
#include "ProgramTitle.h"
#include "Unit1Design.h"
