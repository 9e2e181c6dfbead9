#pragma once

#include "Messages.h"

#include <QList>
#include <QString>

// Installs itself as the message sink while it lives: records every message and answers
// questions from a script, so no test ever waits on a modal window.
class MessageRecorder : public MessageSink {
public:
    struct Entry {
        bool plainMessage = false;
        QString text;
        QString caption;
        MessageIcon icon = MessageIcon::None;
        MessageButtons buttons = MessageButtons::Ok;
        bool inputBox = false; // an input box: caption and prompt (as text)
    };

    MessageRecorder();
    ~MessageRecorder() override;
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    // Answers for the next questions, in order; a question with no scripted answer gets No
    // (Cancel for OK/Cancel) and is recorded like any other.
    void answer(MessageAnswer a) { m_answers.append(a); }
    // Answers for the next input boxes, in order (nothing: cancelled); an input box with no
    // scripted answer is cancelled.
    void answerInput(std::optional<QString> text) { m_inputs.append(std::move(text)); }

    const QList<Entry>& entries() const { return m_entries; }
    QStringList texts() const;
    QString lastText() const { return m_entries.isEmpty() ? QString() : m_entries.last().text; }
    const Entry& last() const { return m_entries.last(); }
    void clear() { m_entries.clear(); }

    void plain(const QString& text) override;
    MessageAnswer box(const QString& text, const QString& caption, MessageIcon icon,
                      MessageButtons buttons) override;
    std::optional<QString> input(const QString& caption, const QString& prompt,
                                 const QString& initial) override;

private:
    MessageSink* m_previous = nullptr;
    QList<Entry> m_entries;
    QList<MessageAnswer> m_answers;
    QList<std::optional<QString>> m_inputs;
};
