// SPDX-License-Identifier: MIT
#pragma once

#include <QFlags>
#include <QList>
#include <QString>
#include <optional>
#include <utility>
#include <variant>

namespace setup {

// The installer's file work shows nothing itself: it returns what the user is to be told and asks
// its questions through an Asker. The window turns both into message boxes; without windows they
// are printed on standard error.

// The buttons a question offers, in the order the first one counts when none is a safe answer.
enum class Button {
    None = 0,
    Ok = 0x1,
    Yes = 0x2,
    No = 0x4,
    Retry = 0x8,
    Cancel = 0x10,
};
Q_DECLARE_FLAGS(ButtonSet, Button)
Q_DECLARE_OPERATORS_FOR_FLAGS(ButtonSet)

enum class Icon { None, Question, Warning };

// One message for the user: a box with an OK button, or a line on standard error.
struct Message {
    QString caption = QStringLiteral("packsetup");
    QString text;  // complete, as the user reads it
    QString file;  // the file or folder it is about; empty when none
};

// A question and the answers offered. Enter presses defaultButton (None: the box's own choice).
struct Question {
    QString caption;
    QString text;
    QString file;
    ButtonSet buttons;
    Icon icon = Icon::Question;
    Button defaultButton = Button::None;
};

// The end of the run: the message (none when the user chose it, by Cancel), then the program ends
// with exitCode at once, without the wizard's clean-up, so the work folder stays as it is.
struct Fatal {
    std::optional<Message> message;
    int exitCode = 1;
};
// The end of the run after saying `text` about `file`.
Fatal fatalError(const QString& text, const QString& file = QString());

// The answer that ends a run without a person safely: Cancel, else No, else OK, else the first.
Button safeAnswer(ButtonSet buttons);

// Puts a question to the user and returns the button pressed.
class Asker {
public:
    virtual Button ask(const Question& question) = 0;

protected:
    ~Asker() = default;
};

// What the program shows: questions as they come, and the messages the steps return.
class UserChannel : public Asker {
public:
    virtual ~UserChannel() = default;
    virtual void tell(const Message& message) = 0;
    void tell(const QList<Message>& messages);
    // The message of a Fatal end, when it has one.
    void tell(const Fatal& fatal);
};

// Standard error: "caption: text" for every question and message; a question takes safeAnswer.
class WindowlessChannel final : public UserChannel {
public:
    Button ask(const Question& question) override;
    void tell(const Message& message) override;
    using UserChannel::tell;
};

// A step's value, or the Fatal end it came to instead (the value then is its default).
template <typename T = std::monostate>
class [[nodiscard]] Result {
public:
    Result() = default;
    Result(T value) : m_value(std::move(value)) {}
    Result(Fatal fatal) : m_fatal(std::move(fatal)) {}

    bool ok() const { return !m_fatal.has_value(); }
    const Fatal& fatal() const { return *m_fatal; }
    const T& operator*() const { return m_value; }
    T& operator*() { return m_value; }
    const T* operator->() const { return &m_value; }
    T* operator->() { return &m_value; }

private:
    T m_value{};
    std::optional<Fatal> m_fatal;
};
// A step with no value: done, or a Fatal end.
using Status = Result<>;

}  // namespace setup
