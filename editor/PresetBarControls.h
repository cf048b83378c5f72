// The arrow controls of the preset bar. They light up while the mouse is over
// them (the editor's idle tells them), show a pressed frame while they act,
// and call the editor directly rather than through a parameter.
#pragma once

#include <cstdint>

#include "editor/CPresetSystemListener.h"
#include "platform/gui/CKickButton.h"
#include "platform/gui/COnOffButton.h"
#include "platform/gui/CRockerSwitch.h"

namespace editor {

/** Frames of the arrow bitmaps (each 14 pixels high). */
constexpr std::int32_t kArrowFrameHeight = 14;

/** A memory arrow: frame 0 at rest, 1 lit, 2 held down. The press itself is the
 *  action (reported to the listener); the value stays 0. */
class CPSOnOffButton : public gui::COnOffButton {
public:
    CPSOnOffButton(const gui::CRect& size, gui::CControlListener* listener, std::int32_t tag, gui::CBitmap* background);

    virtual void setLit(bool on);
    bool isLit() const { return lit; }
    bool isPressed() const { return pressed; }

    void draw(gui::CDrawContext* context) override;
    gui::CMouseEventResult onMouseDown(gui::CPoint& where, const gui::CButtonState& buttons) override;
    gui::CMouseEventResult onMouseMoved(gui::CPoint& where, const gui::CButtonState& buttons) override;
    gui::CMouseEventResult onMouseUp(gui::CPoint& where, const gui::CButtonState& buttons) override;

private:
    bool lit = false;
    bool pressed = false;
};

/** The previous/next pair: frame 0 at rest, 1 and 2 with the mouse over the
 *  previous or next half, 3 and 4 while one is pressed. Each press steps once. */
class CPSRockerSwitch : public gui::CRockerSwitch {
public:
    CPSRockerSwitch(const gui::CRect& size, CPresetSystemListener* listener, std::int32_t tag, gui::CBitmap* background,
                    gui::CPoint offset = {});

    /** inside: the mouse is over the switch, at (x, y). */
    virtual void updateHover(bool inside, std::int32_t x, std::int32_t y);
    std::int32_t getHoverZone() const { return hoverZone; }

    void draw(gui::CDrawContext* context) override;
    gui::CMouseEventResult onMouseDown(gui::CPoint& where, const gui::CButtonState& buttons) override;

private:
    enum HoverZone : std::int32_t { kNoZone = 0, kPreviousZone = 1, kNextZone = 2 };
    gui::CRect previousHalf() const;
    gui::CRect nextHalf() const;

    CPresetSystemListener* presetListener;
    std::int32_t hoverZone = kNoZone;
};

/** A file arrow: frame 0 at rest, 1 lit, 2 from the press until the release
 *  and for as long as its dialog is open. */
class CSaveLoadButton : public gui::CKickButton {
public:
    enum Action : std::int32_t { kLoadBank = 0, kSaveBank = 1, kLoadPreset = 2, kSavePreset = 3 };

    CSaveLoadButton(const gui::CRect& size, CPresetSystemListener* listener, std::int32_t tag, gui::CBitmap* background,
                    gui::CPoint offset, std::int32_t action);

    virtual void setHighlight(bool on);
    bool isHighlighted() const { return highlight; }
    /** The dialog this arrow opened is on screen: the arrow stays down. */
    void setHeldByDialog(bool held);
    bool isHeldByDialog() const { return heldByDialog; }
    std::int32_t getAction() const { return action; }

    void draw(gui::CDrawContext* context) override;
    gui::CMouseEventResult onMouseDown(gui::CPoint& where, const gui::CButtonState& buttons) override;
    gui::CMouseEventResult onMouseMoved(gui::CPoint& where, const gui::CButtonState& buttons) override;
    gui::CMouseEventResult onMouseUp(gui::CPoint& where, const gui::CButtonState& buttons) override;

private:
    bool highlight = false;
    bool heldByDialog = false;
    std::int32_t action;
    CPresetSystemListener* presetListener;
};

}  // namespace editor
