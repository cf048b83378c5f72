#include "platform/vst/AEffGUIEditor.h"

#include "platform/gui/Scale.h"

namespace vst {

AEffGUIEditor::AEffGUIEditor(AudioEffect* effect) : AEffEditor(effect), platformStarted(gui::platformEditorStartup()) {
    if (effect) effect->setEditor(this);
}

AEffGUIEditor::~AEffGUIEditor() {
    AEffGUIEditor::close();
    if (effect && effect->getEditor() == this) effect->setEditor(nullptr);
    gui::platformEditorShutdown(platformStarted);
}

bool AEffGUIEditor::getRect(ERect** rectangle) {
    *rectangle = &rect;
    return true;
}

bool AEffGUIEditor::open(void* parentWindow) {
    AEffEditor::open(parentWindow);
    return parentWindow != nullptr;
}

void AEffGUIEditor::close() {
    if (gui::CFrame* closing = frame) {
        frame = nullptr;
        closing->close();
    }
    AEffEditor::close();
}

void AEffGUIEditor::idle() {
    if (inIdleStuff || !frame) return;
    frame->idle();
}

bool AEffGUIEditor::onKeyDown(VstKeyCode& key) {
    if (!frame) return false;
    return frame->onPlatformKeyDown(gui::CKeyCode{key.character, key.virt, key.modifier}) > 0;
}

bool AEffGUIEditor::onKeyUp(VstKeyCode& key) {
    if (!frame) return false;
    return frame->onPlatformKeyUp(gui::CKeyCode{key.character, key.virt, key.modifier}) > 0;
}

bool AEffGUIEditor::onWheel(float distance) {
    if (!frame) return false;
    gui::CPoint where;
    frame->getCurrentMouseLocation(where);
    std::int32_t modifiers = 0;
    if (gui::PlatformWindow* window = frame->getPlatformWindow()) modifiers = window->modifierState();
    frame->onPlatformWheel({gui::toDevice(where.x, frame->getScale()), gui::toDevice(where.y, frame->getScale())},
                           distance, gui::CButtonState(modifiers), frame->getEventTime());
    return true;
}

bool AEffGUIEditor::setKnobMode(Int32 mode) {
    knobMode = mode;
    return true;
}

void AEffGUIEditor::doIdleStuff() {
    if (inIdleStuff || !frame) return;
    inIdleStuff = true;
    frame->redrawDirtyViews();
    idle();  // the derived editor's idle work; the frame pass above already ran
    if (frame) frame->redrawDirtyViews();
    inIdleStuff = false;
}

}  // namespace vst
