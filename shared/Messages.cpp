/*
 * Routes every message, question and input box through one current sink. By default that sink is
 * the on-screen ScreenMessages, whose Qt boxes are parented to the active window. SetMessageSink
 * swaps the sink, for example for one that records and answers in tests. The free functions only
 * read currentSink, so a swap takes effect on the next call.
 */
#include "Messages.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

namespace {

class ScreenMessages : public MessageSink {
public:
    // No icon, with the application's display name as the title.
    void plain(const QString& text) override {
        QMessageBox box(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(), text,
                        QMessageBox::Ok, QApplication::activeWindow());
        box.exec();
    }

    MessageAnswer box(const QString& text, const QString& caption, MessageIcon icon,
                      MessageButtons buttons) override {
        QMessageBox box(toQt(icon), caption, text, toQt(buttons), QApplication::activeWindow());
        // Any result other than Yes, No or Cancel, including Ok, comes back as Ok.
        switch (box.exec()) {
        case QMessageBox::Yes:
            return MessageAnswer::Yes;
        case QMessageBox::No:
            return MessageAnswer::No;
        case QMessageBox::Cancel:
            return MessageAnswer::Cancel;
        default:
            return MessageAnswer::Ok;
        }
    }

    std::optional<QString> input(const QString& caption, const QString& prompt,
                                 const QString& initial) override {
        bool ok = false;
        QString text = QInputDialog::getText(QApplication::activeWindow(), caption, prompt,
                                             QLineEdit::Normal, initial, &ok);
        // Cancelling gives nothing, while a confirmed empty field gives an empty string, so
        // callers can tell the two apart.
        if (!ok) {
            return std::nullopt;
        }
        return text;
    }

private:
    // None, and any value not listed, gives no icon.
    static QMessageBox::Icon toQt(MessageIcon icon) {
        switch (icon) {
        case MessageIcon::Information:
            return QMessageBox::Information;
        case MessageIcon::Warning:
            return QMessageBox::Warning;
        case MessageIcon::Error:
            return QMessageBox::Critical;
        case MessageIcon::Question:
            return QMessageBox::Question;
        case MessageIcon::None:
            break;
        }
        return QMessageBox::NoIcon;
    }

    // Ok, and any value not listed, gives a single OK button.
    static QMessageBox::StandardButtons toQt(MessageButtons buttons) {
        switch (buttons) {
        case MessageButtons::YesNo:
            return QMessageBox::Yes | QMessageBox::No;
        case MessageButtons::OkCancel:
            return QMessageBox::Ok | QMessageBox::Cancel;
        case MessageButtons::YesNoCancel:
            return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        case MessageButtons::Ok:
            break;
        }
        return QMessageBox::Ok;
    }
};

// ScreenMessages is a static object, so the default sink exists before any call.
ScreenMessages screenMessages;
MessageSink* currentSink = &screenMessages;

} // namespace

MessageSink* SetMessageSink(MessageSink* sink) {
    MessageSink* previous = currentSink;
    // The sink is not taken over: the caller must keep it alive while installed, and can restore
    // the returned one afterwards.
    currentSink = sink ? sink : &screenMessages;
    return previous;
}

void ShowMessage(const QString& text) {
    currentSink->plain(text);
}

void MessageBox(const QString& text, const QString& caption, MessageIcon icon) {
    currentSink->box(text, caption, icon, MessageButtons::Ok);
}

MessageAnswer AskMessage(const QString& text, const QString& caption, MessageIcon icon,
                         MessageButtons buttons) {
    return currentSink->box(text, caption, icon, buttons);
}

// Only the Yes button gives true.
bool AskYesNo(const QString& text, const QString& caption, MessageIcon icon) {
    return AskMessage(text, caption, icon, MessageButtons::YesNo) == MessageAnswer::Yes;
}

std::optional<QString> AskText(const QString& caption, const QString& prompt,
                               const QString& initial) {
    return currentSink->input(caption, prompt, initial);
}
