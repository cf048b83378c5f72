#include "platform/gui/COptionMenu.h"

#include <algorithm>
#include <cstring>

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"

namespace gui {

namespace {
constexpr std::size_t kMaxEntryLength = 255;
constexpr std::int32_t kRowHeight = 15;
constexpr std::int32_t kCheckColumn = 16;  // room for the check mark left of the text
constexpr std::int32_t kTextMargin = 10;   // right of the text
constexpr std::int32_t kSeparatorIndent = 4;
constexpr const char* kSeparatorText = "-";
}  // namespace

// The open list: a modal view over the whole window, so that a press outside
// the list closes it; it draws only the list.
class COptionMenuPopup final : public CView {
public:
    COptionMenuPopup(COptionMenu* menu, const CRect& window) : CView(window), menu(menu) { layout(); }
    ~COptionMenuPopup() override {
        if (menu) menu->popupGone();
    }

    void menuGone() { menu = nullptr; }

    CRect entryRect(std::int32_t index) const {
        if (!menu || index < 0 || index >= menu->getNbEntries()) return {};
        const std::int32_t column = index / menu->itemsPerColumn;
        const std::int32_t rowIndex = index % menu->itemsPerColumn;
        const std::int32_t left = box.left + 1 + column * columnWidth;
        const std::int32_t top = box.top + 1 + rowIndex * kRowHeight;
        return {left, top, left + columnWidth, top + kRowHeight};
    }

    void draw(CDrawContext* context) override {
        setDirty(false);
        if (!menu) return;
        const CRect clip = context->getClipRect();
        // A soft shadow right and below, then the list.
        context->fillRect(box.offset(3, 3), CColor{0, 0, 0, 70});
        context->fillRect(box, menu->backColor);
        context->frameRect(box, menu->frameColor);
        context->setFont(menu->font);
        const std::int32_t current = menu->getCurrent();
        for (std::int32_t i = 0; i < menu->getNbEntries(); ++i) {
            const CRect r = entryRect(i);
            if (menu->isSeparator(i)) {
                const std::int32_t y = r.top + r.getHeight() / 2;
                context->fillRect({r.left + kSeparatorIndent, y, r.right - kSeparatorIndent, y + 1}, menu->frameColor);
                continue;
            }
            const bool highlighted = i == hovered;
            if (highlighted) context->fillRect(r, menu->selectionColor);
            const CColor ink = highlighted ? menu->selectionFontColor : menu->fontColor;
            if ((menu->style & COptionMenu::kCheckStyle) && i == current) drawCheckMark(context, r, ink);
            context->setFontColor(ink);
            CRect textArea{r.left + kCheckColumn, r.top, r.right - 2, r.bottom};
            context->setClipRect(textArea.intersect(clip));
            context->drawString(menu->getEntry(i), textArea, CHoriTxtAlign::kLeftText);
            context->setClipRect(clip);
        }
    }

    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override {
        if (!box.pointInside(where)) {
            close();
            return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
        }
        if (!buttons.isLeftButton()) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
        armed = true;
        hover(entryAt(where));
        return kMouseEventHandled;
    }

    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override {
        const std::int32_t entry = entryAt(where);
        // Dragging from the control into the list and letting go there chooses too.
        if (entry >= 0 && buttons.isLeftButton()) armed = true;
        hover(entry);
        return kMouseEventHandled;
    }

    CMouseEventResult onMouseUp(CPoint& where, const CButtonState&) override {
        const std::int32_t entry = entryAt(where);
        if (armed && entry >= 0) pick(entry);
        return kMouseEventHandled;
    }

    std::int32_t onKeyDown(const CKeyCode& key) override {
        if (!menu) return -1;
        switch (key.virt) {
            case kVirtEscape: close(); return 1;
            case kVirtReturn:
            case kVirtEnter:
                if (hovered >= 0) pick(hovered);
                return 1;
            case kVirtUp: step(-1); return 1;
            case kVirtDown: step(1); return 1;
            case kVirtLeft: step(-menu->itemsPerColumn); return 1;
            case kVirtRight: step(menu->itemsPerColumn); return 1;
            default: return 1;  // the list keeps the keyboard while it is open
        }
    }

    void close() {
        CFrame* owner = frame;
        if (owner) {
            owner->setModalView(nullptr);
            owner->setDirty(true);
        }
        forget();
    }

private:
    void layout() {
        const std::int32_t count = std::max(menu->getNbEntries(), 1);
        const std::int32_t rows = std::min(count, menu->itemsPerColumn);
        const std::int32_t columns = (count + menu->itemsPerColumn - 1) / menu->itemsPerColumn;
        TextRenderer& text = menu->getFrame() ? menu->getFrame()->getTextRenderer() : glyphTableTextRenderer();
        std::int32_t widest = 40;
        for (std::int32_t i = 0; i < menu->getNbEntries(); ++i)
            widest = std::max(widest, text.stringWidth(menu->font, menu->getEntry(i)));
        const std::int32_t window = size.getWidth();
        columnWidth = std::min(widest + kCheckColumn + kTextMargin, (window - 2) / columns);
        const std::int32_t width = columns * columnWidth + 2;
        const std::int32_t height = rows * kRowHeight + 2;
        const CRect anchor = menu->getViewSize();
        std::int32_t left = std::clamp(anchor.left, 0, std::max(window - width, 0));
        std::int32_t top = anchor.bottom;
        if (top + height > size.getHeight()) top = anchor.top - height;  // opens upwards near the bottom
        top = std::clamp(top, 0, std::max(size.getHeight() - height, 0));
        box = CRect::fromSize(left, top, width, height);
        hovered = -1;
    }

    static void drawCheckMark(CDrawContext* context, const CRect& row, CColor ink) {
        // A tick two pixels thick: down from the left, then up to the right.
        const std::int32_t x = row.left + 4;
        const std::int32_t y = row.top + row.getHeight() / 2;
        context->setFrameColor(ink);
        for (std::int32_t thickness = 0; thickness < 2; ++thickness) {
            context->drawLine({x, y - 1 + thickness}, {x + 3, y + 2 + thickness});
            context->drawLine({x + 3, y + 2 + thickness}, {x + 9, y - 4 + thickness});
        }
    }

    std::int32_t entryAt(CPoint where) const {
        if (!menu) return -1;
        for (std::int32_t i = 0; i < menu->getNbEntries(); ++i) {
            const CRect r = entryRect(i);
            if (where.x >= r.left && where.x < r.right && where.y >= r.top && where.y < r.bottom)
                return menu->isSeparator(i) ? -1 : i;
        }
        return -1;
    }

    void hover(std::int32_t entry) {
        if (entry == hovered) return;
        hovered = entry;
        setDirty(true);
    }

    void step(std::int32_t delta) {
        const std::int32_t count = menu->getNbEntries();
        std::int32_t entry = hovered >= 0 ? hovered : menu->getCurrent();
        for (std::int32_t tries = 0; tries < count; ++tries) {
            const std::int32_t next = entry + delta;
            if (next < 0 || next >= count) break;
            entry = next;
            if (!menu->isSeparator(entry)) {
                hover(entry);
                return;
            }
            delta = delta > 0 ? 1 : -1;
        }
    }

    void pick(std::int32_t entry) {
        COptionMenu* chooser = menu;
        close();
        if (chooser) chooser->choose(entry);
    }

    COptionMenu* menu;
    CRect box;
    std::int32_t columnWidth = 0;
    std::int32_t hovered = -1;
    bool armed = false;
};

COptionMenu::COptionMenu(const CRect& size, CControlListener* listener, std::int32_t tag, CBitmap* background,
                         std::int32_t style)
    : CControl(size, listener, tag, background), style(style) {
    setDefaultValue(0.0f);
    setMax(0.0f);
}

COptionMenu::~COptionMenu() {
    if (popup) popup->menuGone();
}

bool COptionMenu::addEntry(const char* text, std::int32_t index) { return insertEntry(text, false, index); }

bool COptionMenu::addSeparator(std::int32_t index) { return insertEntry(kSeparatorText, true, index); }

bool COptionMenu::insertEntry(const char* text, bool separator, std::int32_t index) {
    Entry entry{text ? text : "", separator};
    if (entry.text.size() > kMaxEntryLength) entry.text.resize(kMaxEntryLength);
    if (index < 0 || index >= getNbEntries())
        entries.push_back(std::move(entry));
    else
        entries.insert(entries.begin() + index, std::move(entry));
    setMax(static_cast<float>(std::max(getNbEntries() - 1, 0)));
    return true;
}

bool COptionMenu::removeEntry(std::int32_t index) {
    if (index < 0 || index >= getNbEntries()) return false;
    entries.erase(entries.begin() + index);
    setMax(static_cast<float>(std::max(getNbEntries() - 1, 0)));
    bounceValue();
    return true;
}

void COptionMenu::removeAllEntry() {
    entries.clear();
    setMax(0.0f);
    value = 0.0f;
}

const char* COptionMenu::getEntry(std::int32_t index) const {
    return index >= 0 && index < getNbEntries() ? entries[static_cast<std::size_t>(index)].text.c_str() : nullptr;
}

bool COptionMenu::setEntry(std::int32_t index, const char* text) {
    if (index < 0 || index >= getNbEntries()) return false;
    Entry& entry = entries[static_cast<std::size_t>(index)];
    if (entry.separator) return false;
    entry.text = text ? text : "";
    if (entry.text.size() > kMaxEntryLength) entry.text.resize(kMaxEntryLength);
    invalid();
    return true;
}

bool COptionMenu::isSeparator(std::int32_t index) const {
    return index >= 0 && index < getNbEntries() && entries[static_cast<std::size_t>(index)].separator;
}

bool COptionMenu::setCurrent(std::int32_t index, bool countSeparator) {
    std::int32_t entry = index;
    if (!countSeparator) {
        entry = -1;
        for (std::int32_t i = 0, counted = 0; i < getNbEntries(); ++i) {
            if (isSeparator(i)) continue;
            if (counted++ == index) {
                entry = i;
                break;
            }
        }
    }
    if (entry < 0 || entry >= getNbEntries()) return false;
    value = static_cast<float>(entry);
    invalid();
    return true;
}

std::int32_t COptionMenu::getCurrent(char* text, bool countSeparator) const {
    const std::int32_t entry = static_cast<std::int32_t>(value + 0.5f);
    if (text) {
        const char* source = getEntry(entry);
        std::strncpy(text, source ? source : "", kMaxEntryLength);
        text[kMaxEntryLength] = 0;
    }
    if (countSeparator) return entry;
    std::int32_t counted = 0;
    for (std::int32_t i = 0; i < entry && i < getNbEntries(); ++i)
        if (!isSeparator(i)) ++counted;
    return counted;
}

void COptionMenu::setValue(float newValue) {
    value = newValue;
    bounceValue();
}

void COptionMenu::draw(CDrawContext* context) {
    setDirty(false);
    if (style & kNoDrawStyle) return;
    if (background) {
        background->draw(context, size, offset);
    } else {
        context->setFillColor(backColor);
        context->setFrameColor(frameColor);
        context->drawRect(size, kDrawFilledAndStroked);
    }
    context->setFont(font);
    context->setFontColor(fontColor);
    CRect textArea{size.left + 3, size.top, size.right - 3, size.bottom};
    const CRect saved = context->getClipRect();
    context->setClipRect(textArea.intersect(saved));
    context->drawString(getEntry(getCurrent()), textArea, CHoriTxtAlign::kLeftText);
    context->setClipRect(saved);
}

CMouseEventResult COptionMenu::onMouseDown(CPoint&, const CButtonState& buttons) {
    if (!buttons.isLeftButton()) return kMouseEventNotHandled;
    openPopup();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

bool COptionMenu::openPopup() {
    if (!frame || popup || entries.empty()) return false;
    auto* list = new COptionMenuPopup(this, CRect{0, 0, frame->getWidth(), frame->getHeight()});
    if (!frame->setModalView(list)) {
        list->menuGone();
        list->forget();
        return false;
    }
    popup = list;
    return true;
}

void COptionMenu::closePopup() {
    if (popup) popup->close();
}

CRect COptionMenu::getEntryRect(std::int32_t index) const {
    if (!popup || isSeparator(index)) return {};
    return popup->entryRect(index);
}

void COptionMenu::choose(std::int32_t index) {
    if (!setCurrent(index)) return;
    notifyValueChanged();
}

}  // namespace gui
