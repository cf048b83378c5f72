// The common open and save dialogs and the message box of Windows, through
// their wide-character forms. They are modal and keep the host's windows
// painting while they are open, so each is answered before it is returned.
#include <windows.h>
// commdlg.h needs the types of windows.h.
#include <commdlg.h>

#include <cstring>

#include "platform/os/Dialogs.h"
#include "platform/os/WideText.h"

namespace os {

namespace {

class WindowsDialogs : public Dialogs {
public:
    std::unique_ptr<PendingDialog> openFileDialog(const FileDialogRequest& request) override {
        // L"All Files\0*.*\0Orvo Banks\0*.ovb\0\0"
        std::wstring filters;
        for (const FileFilter& filter : request.filters) {
            filters += widen(filter.description);
            filters += L'\0';
            filters += widen(filter.pattern);
            filters += L'\0';
        }
        filters += L'\0';

        // MAX_PATH characters, as the dialogs have always offered; the name
        // is cut on a whole character if it is longer.
        wchar_t fileName[MAX_PATH] = {};
        const std::wstring name = widen(request.fileName);
        std::size_t length = name.size() < MAX_PATH - 1 ? name.size() : MAX_PATH - 1;
        if (length > 0 && length < name.size() && name[length - 1] >= 0xD800 && name[length - 1] < 0xDC00) --length;
        std::memcpy(fileName, name.data(), length * sizeof(wchar_t));
        const std::wstring title = widen(request.title);
        const std::wstring folder = widen(request.startFolder);
        const std::wstring extension = widen(request.defaultExtension);

        OPENFILENAMEW dialog;
        std::memset(&dialog, 0, sizeof dialog);
        dialog.lStructSize = sizeof dialog;
        dialog.hwndOwner = static_cast<HWND>(request.ownerWindow);
        dialog.lpstrFilter = filters.c_str();
        dialog.nFilterIndex = static_cast<DWORD>(request.initialFilter + 1);
        dialog.lpstrFile = fileName;
        dialog.nMaxFile = MAX_PATH;
        dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
        dialog.lpstrTitle = title.c_str();
        dialog.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
        const bool save = request.mode == FileDialogRequest::Mode::save;
        // With a default extension the save dialog adds it before it asks
        // about overwriting, so it asks about the name that will be written.
        dialog.Flags =
            OFN_HIDEREADONLY | OFN_NOCHANGEDIR | (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST);
        const BOOL chosen = save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog);
        return std::make_unique<AnsweredDialog>(chosen ? narrow(fileName) : std::string());
    }

    std::unique_ptr<PendingDialog> openErrorMessage(const std::string& caption, const std::string& text) override {
        MessageBoxW(nullptr, widen(text).c_str(), widen(caption).c_str(), MB_OK | MB_ICONERROR);
        return std::make_unique<AnsweredDialog>();
    }
};

}  // namespace

Dialogs& systemDialogs() {
    static WindowsDialogs dialogs;
    return dialogs;
}

}  // namespace os
