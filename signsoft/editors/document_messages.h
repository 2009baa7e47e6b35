#pragma once
#include "platform/ui/win_types.h"

// The messages between the main window and its document windows (text, image, schedule).
// wParam and lParam are 0 unless stated. "send" waits for the answer, "post" does not.
// Numbers 0xB064-0xB06A are the editing control's commands (qv_edit.h).

// main -> one document, send. Result 1 when it has unsaved changes, else 0.
constexpr platform::UINT WM_DOC_QUERYMODIFIED = 0xB06B;
// main -> the active document (Save) or each modified one (Save All), send. Saves under
// the current name; an untitled document acts as WM_DOC_SAVEAS. Result non-zero when saved.
constexpr platform::UINT WM_DOC_SAVE = 0xB06C;
// main -> the active document, send. Asks for a name, saves, adds it to the recent files.
// Result non-zero when saved.
constexpr platform::UINT WM_DOC_SAVEAS = 0xB06D;
// main -> a new document, send. Loads the file name already set on the window and adds it
// to the recent files. Result 1.
constexpr platform::UINT WM_DOC_LOAD = 0xB06E;
// documents and main -> main, post. Refresh the File menu state; errors are swallowed.
constexpr platform::UINT WM_MAIN_REFRESHMENU = 0xB06F;
// main -> the active schedule, post, after each application (de)activation: re-check its
// source files.
constexpr platform::UINT WM_DOC_APPACTIVATED = 0xB070;
// main -> one document, send. Result: pointer to the document's full file name
// (zero-terminated UTF-8 owned by the document, valid while it lives).
constexpr platform::UINT WM_DOC_GETFILENAME = 0xB071;
// main -> the active document before Send or Quick Send, send. Non-zero aborts the send.
constexpr platform::UINT WM_DOC_BEFORESEND = 0xB072;
// main -> every other document when a send starts, post. Clear the "already sent" flag.
constexpr platform::UINT WM_DOC_RESETSENT = 0xB073;
// main -> the active document when the application is activated, post. Call
// ChildActivated again and refresh the view.
constexpr platform::UINT WM_DOC_REFRESH = 0xB074;
// main -> every document when the application is deactivated, post. Pause previews.
constexpr platform::UINT WM_DOC_PAUSEPREVIEW = 0xB075;
// main -> the active document (File/Print), send. Text documents print and answer 1.
constexpr platform::UINT WM_DOC_PRINT = 0xB076;
// main -> every document after the sign colour type was applied, post. Re-render.
constexpr platform::UINT WM_DOC_COLORTYPECHANGED = 0xB077;
// main -> every document (post) and image documents -> main. wParam 1, lParam 1 = grid
// lines shown, 0 = hidden; another wParam is ignored.
constexpr platform::UINT WM_GRIDLINES = 0xB078;
