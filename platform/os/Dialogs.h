// A face over the desktop's file dialogs and message boxes. Modal: each call
// returns when the user has answered.
#pragma once

#include <deque>
#include <string>
#include <vector>

namespace os {

struct FileFilter {
    std::string description;  // "Orvo Banks"
    std::string pattern;      // "*.ovb"
};

struct FileDialogRequest {
    enum class Mode { open, save } mode = Mode::open;
    std::string title;
    std::vector<FileFilter> filters;
    std::size_t initialFilter = 0;  // index into filters
    std::string defaultExtension;   // added to a saved name that has none
    std::string startFolder;
    std::string fileName;
    void* ownerWindow = nullptr;    // the editor's window, when it is open
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    /** The chosen full path; empty when the user cancels or no dialog can be shown. */
    virtual std::string chooseFile(const FileDialogRequest& request) = 0;
    /** An error message with a single OK button and no owner window. */
    virtual void showError(const std::string& caption, const std::string& text) = 0;
};

/** The desktop's own dialogs. */
Dialogs& systemDialogs();

/** Answers from a script, for tests: nothing is shown and nothing blocks. */
class ScriptedDialogs : public Dialogs {
public:
    std::deque<std::string> answers;  // paths to return, "" for a cancel
    std::vector<FileDialogRequest> requests;
    std::vector<std::string> errors;  // "caption: text"

    std::string chooseFile(const FileDialogRequest& request) override {
        requests.push_back(request);
        if (answers.empty()) return {};
        std::string answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void showError(const std::string& caption, const std::string& text) override {
        errors.push_back(caption + ": " + text);
    }
};

}  // namespace os
