// A combo box that tells its owner when its list is about to drop down, and whose edit part
// keeps its text when the list is closed without a choice.
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>

#include <functional>

namespace quenfold {

class TComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;

    // Runs before the list opens (sizing it, for instance).
    std::function<void(TComboBox*)> OnDropDown;

    void showPopup() override
    {
        if (OnDropDown) {
            OnDropDown(this);
        }
        textBeforePopup_ = isEditable() ? currentText() : QString();
        KeepingText([this] { QComboBox::showPopup(); });
    }

    void hidePopup() override
    {
        KeepingText([this] { QComboBox::hidePopup(); });
    }

private:
    // Opening the list selects the current row in it, which writes the row's text over a
    // typed one ("rock" becoming "Rock"); closing it does the same. Only a choice the user
    // makes may change the text, and that choice is applied after the list is hidden.
    template <typename F>
    void KeepingText(F&& step)
    {
        const QSignalBlocker blocker(this);
        const QSignalBlocker editBlocker(lineEdit());
        step();
        if (isEditable() && currentText() != textBeforePopup_) {
            lineEdit()->setText(textBeforePopup_);
        }
    }

    QString textBeforePopup_;
};

}  // namespace quenfold
