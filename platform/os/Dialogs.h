// A face over the desktop's file dialogs and message boxes. A dialog is
// opened and then followed: the caller asks from its idle whether the user has
// answered, so the host's user-interface thread never waits on a dialog
// (where the platform's dialogs are modal and keep the host painting, as on
// Windows, the dialog has already been answered when it is returned).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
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
    void* ownerWindow = nullptr;        // the editor's window, when it is open
    std::uintptr_t parentWindowId = 0;  // the host's window (an X window id), for helpers that can stay above it
};

/** A dialog on screen. Dropping it closes the dialog and forgets its answer. */
class PendingDialog {
public:
    virtual ~PendingDialog() = default;
    /** True once the dialog has closed; never waits. [ui thread] */
    virtual bool finished() = 0;
    /** Waits until the dialog has closed. [ui thread] */
    virtual void wait() = 0;
    /** Once finished: the chosen full path; empty for a cancel, a failure or a message. */
    virtual std::string answer() const = 0;
};

/** A dialog that was answered before it was returned. */
class AnsweredDialog : public PendingDialog {
public:
    explicit AnsweredDialog(std::string path = {}) : path(std::move(path)) {}
    bool finished() override { return true; }
    void wait() override {}
    std::string answer() const override { return path; }

private:
    std::string path;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    /** Opens a file dialog (failing that, returns one answered with a cancel). */
    virtual std::unique_ptr<PendingDialog> openFileDialog(const FileDialogRequest& request) = 0;
    /** Opens an error message with a single OK button and no owner window. */
    virtual std::unique_ptr<PendingDialog> openErrorMessage(const std::string& caption, const std::string& text) = 0;

    /** Opens a file dialog and waits for it: the chosen path, empty for a cancel. */
    virtual std::string chooseFile(const FileDialogRequest& request);
    /** Opens an error message and waits until it is closed. */
    virtual void showError(const std::string& caption, const std::string& text);
};

/** The desktop's own dialogs. */
Dialogs& systemDialogs();

/** Answers from a script, for tests: nothing is shown. */
class ScriptedDialogs : public Dialogs {
public:
    std::deque<std::string> answers;  // paths to return, "" for a cancel
    std::vector<FileDialogRequest> requests;
    std::vector<std::string> errors;  // "caption: text"
    /** While set, dialogs and messages stay open until closeHeldDialogs. */
    bool holdOpen = false;

    std::unique_ptr<PendingDialog> openFileDialog(const FileDialogRequest& request) override;
    std::unique_ptr<PendingDialog> openErrorMessage(const std::string& caption, const std::string& text) override;
    /** Records the request and takes the next answer; what openFileDialog answers with. */
    std::string chooseFile(const FileDialogRequest& request) override;
    void showError(const std::string& caption, const std::string& text) override;

    /** Held dialogs still open, and those dropped by their owner before they closed. */
    int openDialogs() const;
    int droppedDialogs() const;
    /** Lets every held dialog close with its answer. */
    void closeHeldDialogs();

private:
    struct Held {
        std::string answer;
        bool closed = false;
        bool dropped = false;
    };
    class HeldDialog;
    std::vector<std::shared_ptr<Held>> held;
};

}  // namespace os
