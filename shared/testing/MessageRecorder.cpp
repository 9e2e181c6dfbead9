/*
 * Records messages for tests. The constructor makes the recorder the message sink and keeps the
 * sink it replaced; the destructor puts that sink back, so nested recorders must end in reverse
 * order. plain, box and input each append one Entry, and questions are answered from the scripted
 * lists.
 */
#include "MessageRecorder.h"

MessageRecorder::MessageRecorder() {
    m_previous = SetMessageSink(this);
}

MessageRecorder::~MessageRecorder() {
    SetMessageSink(m_previous);
}

QStringList MessageRecorder::texts() const {
    QStringList all;
    for (const Entry& e : m_entries) {
        all << e.text;
    }
    return all;
}

void MessageRecorder::plain(const QString& text) {
    m_entries.append({true, text, QString(), MessageIcon::None, MessageButtons::Ok});
}

MessageAnswer MessageRecorder::box(const QString& text, const QString& caption, MessageIcon icon,
                                   MessageButtons buttons) {
    m_entries.append({false, text, caption, icon, buttons});
    // A box with only OK takes no scripted answer, so queued answers wait for the next real
    // question.
    if (buttons == MessageButtons::Ok) {
        return MessageAnswer::Ok;
    }
    if (!m_answers.isEmpty()) {
        return m_answers.takeFirst();
    }
    return buttons == MessageButtons::OkCancel ? MessageAnswer::Cancel : MessageAnswer::No;
}

std::optional<QString> MessageRecorder::input(const QString& caption, const QString& prompt,
                                              const QString& initial) {
    // The initial text is neither recorded nor returned.
    Q_UNUSED(initial);
    Entry e;
    e.text = prompt;
    e.caption = caption;
    e.buttons = MessageButtons::OkCancel;
    e.inputBox = true;
    m_entries.append(e);
    return m_inputs.isEmpty() ? std::nullopt : m_inputs.takeFirst();
}
