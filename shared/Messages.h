#pragma once

#include <QString>
#include <optional>

// Every message the programs show goes through here, so that tests can answer and record them
// without a modal window ever waiting on screen.

enum class MessageIcon { None, Information, Warning, Error, Question };

enum class MessageButtons { Ok, YesNo, OkCancel, YesNoCancel };

enum class MessageAnswer { Ok, Yes, No, Cancel };

class MessageSink {
public:
    virtual ~MessageSink() = default;
    // The text alone with an OK button, under the application's title.
    virtual void plain(const QString& text) = 0;
    // A box with its own caption, icon and buttons; returns the button pressed.
    virtual MessageAnswer box(const QString& text, const QString& caption, MessageIcon icon,
                              MessageButtons buttons) = 0;
    // A one-line input box with a caption, a prompt and the text it starts with; the text the
    // operator confirmed, or nothing when he cancelled.
    virtual std::optional<QString> input(const QString& caption, const QString& prompt,
                                         const QString& initial) = 0;
};

// Replaces the sink (nullptr restores the on-screen one); returns the previous sink.
MessageSink* SetMessageSink(MessageSink* sink);

void ShowMessage(const QString& text);
void MessageBox(const QString& text, const QString& caption, MessageIcon icon);
MessageAnswer AskMessage(const QString& text, const QString& caption, MessageIcon icon,
                         MessageButtons buttons);
// Yes/No question; true for Yes.
bool AskYesNo(const QString& text, const QString& caption, MessageIcon icon);
// A one-line input box ("查找", "输入要查找的内容"); nothing when cancelled.
std::optional<QString> AskText(const QString& caption, const QString& prompt,
                               const QString& initial = QString());
