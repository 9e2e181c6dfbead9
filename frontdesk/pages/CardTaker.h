#pragma once

class QAbstractButton;
class QLineEdit;

// A page that takes a card number from the card reader (Ctrl+R): the main window reads the card
// and hands its number to the page's card box, but only while the page's confirm button is
// enabled. A page joins by inheriting this beside TPage.
class CardTaker {
public:
    virtual ~CardTaker() = default;
    virtual QLineEdit* cardBox() const = 0;
    virtual QAbstractButton* confirmButton() const = 0;
};
