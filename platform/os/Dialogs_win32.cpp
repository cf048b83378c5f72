// The common open and save dialogs and the message box of Windows.
#include <windows.h>
#include <commdlg.h>

#include <cstring>

#include "platform/os/Dialogs.h"

namespace os {

namespace {

class WindowsDialogs : public Dialogs {
public:
    std::string chooseFile(const FileDialogRequest& request) override {
        // "All Files\0*.*\0Orvo Banks\0*.ovb\0\0"
        std::string filters;
        for (const FileFilter& filter : request.filters) {
            filters += filter.description;
            filters += '\0';
            filters += filter.pattern;
            filters += '\0';
        }
        filters += '\0';

        char fileName[MAX_PATH] = {};
        std::strncpy(fileName, request.fileName.c_str(), sizeof fileName - 1);
        OPENFILENAMEA dialog;
        std::memset(&dialog, 0, sizeof dialog);
        dialog.lStructSize = sizeof dialog;
        dialog.hwndOwner = static_cast<HWND>(request.ownerWindow);
        dialog.lpstrFilter = filters.c_str();
        dialog.nFilterIndex = static_cast<DWORD>(request.initialFilter + 1);
        dialog.lpstrFile = fileName;
        dialog.nMaxFile = sizeof fileName;
        dialog.lpstrInitialDir = request.startFolder.empty() ? nullptr : request.startFolder.c_str();
        dialog.lpstrTitle = request.title.c_str();
        dialog.lpstrDefExt = request.defaultExtension.empty() ? nullptr : request.defaultExtension.c_str();
        const bool save = request.mode == FileDialogRequest::Mode::save;
        dialog.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR |
                       (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST);
        const BOOL chosen = save ? GetSaveFileNameA(&dialog) : GetOpenFileNameA(&dialog);
        return chosen ? std::string(fileName) : std::string();
    }

    void showError(const std::string& caption, const std::string& text) override {
        MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
    }
};

}  // namespace

Dialogs& systemDialogs() {
    static WindowsDialogs dialogs;
    return dialogs;
}

}  // namespace os
