// A pop-up menu of text entries. Pressing the control opens the list over the
// window (columns of a set number of entries); choosing an entry makes it the
// current one and tells the listener. Separators are entries added as such:
// an entry's text never makes it one, so a program may well be called "-".
// The value is the current entry's index, separators counted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gui/CControl.h"

namespace gui {

class COptionMenuPopup;

class COptionMenu : public CControl {
public:
    enum Style : std::int32_t {
        kNoDrawStyle = 1 << 0,  // the control draws nothing, the background shows
        kCheckStyle = 1 << 1,   // the current entry carries a check mark in the list
    };

    COptionMenu(const CRect& size, CControlListener* listener, std::int32_t tag, CBitmap* background = nullptr,
                std::int32_t style = 0);
    ~COptionMenu() override;

    /** Appends (or inserts before index) an entry; at most 255 characters are kept. */
    bool addEntry(const char* text, std::int32_t index = -1);
    /** Appends (or inserts before index) a separator: a line in the list that cannot
     *  be chosen. Its text reads "-". */
    bool addSeparator(std::int32_t index = -1);
    bool removeEntry(std::int32_t index);
    void removeAllEntry();
    std::int32_t getNbEntries() const { return static_cast<std::int32_t>(entries.size()); }
    /** The entry's text, or null; index counts separators. */
    const char* getEntry(std::int32_t index) const;
    /** New text for an entry; a separator stays a separator and keeps its text. */
    bool setEntry(std::int32_t index, const char* text);
    bool isSeparator(std::int32_t index) const;

    /** Makes an entry current; with countSeparator false, index skips the separators. */
    bool setCurrent(std::int32_t index, bool countSeparator = true);
    /** The current entry (counted as asked) and, if text is given, its text (at most 256 bytes with the end). */
    std::int32_t getCurrent(char* text = nullptr, bool countSeparator = true) const;

    void setNbItemsPerColumn(std::int32_t count) { itemsPerColumn = count > 0 ? count : 1; }
    std::int32_t getNbItemsPerColumn() const { return itemsPerColumn; }
    void setStyle(std::int32_t newStyle) { style = newStyle; }
    std::int32_t getStyle() const { return style; }

    void setFont(CFont newFont) { font = newFont; }
    CFont getFont() const { return font; }
    void setFontColor(CColor colour) { fontColor = colour; }
    void setBackColor(CColor colour) { backColor = colour; }
    void setFrameColor(CColor colour) { frameColor = colour; }
    /** Colours of the entry under the mouse in the open list. */
    void setSelectionColors(CColor back, CColor text) {
        selectionColor = back;
        selectionFontColor = text;
    }

    void setValue(float newValue) override;
    void draw(CDrawContext* context) override;
    /** Left button: opens the list. */
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;

    bool isPopupOpen() const { return popup != nullptr; }
    /** Where an entry lies in the open list (window pixels); empty when closed or a separator. */
    CRect getEntryRect(std::int32_t index) const;
    /** Opens the list (as a press does); false when the frame refuses it. */
    bool openPopup();
    /** Closes the list without choosing. */
    void closePopup();

private:
    friend class COptionMenuPopup;
    void choose(std::int32_t index);
    void popupGone() { popup = nullptr; }
    bool insertEntry(const char* text, bool separator, std::int32_t index);

    struct Entry {
        std::string text;
        bool separator = false;
    };
    std::vector<Entry> entries;
    std::int32_t itemsPerColumn = 1024;
    std::int32_t style;
    CFont font = kNormalFontSmall;
    CColor fontColor{20, 20, 20, 255};
    CColor backColor{244, 244, 242, 255};
    CColor frameColor{96, 96, 96, 255};
    CColor selectionColor{52, 104, 176, 255};
    CColor selectionFontColor{255, 255, 255, 255};
    COptionMenuPopup* popup = nullptr;
};

}  // namespace gui
