// SPDX-License-Identifier: MIT
#pragma once

#include <QFileDialog>
#include <functional>
#include <optional>

class QPushButton;

namespace glyphs {

// The directory-selection dialog. The user may type the name of a directory that does not exist:
// OK (the "Choose" button or Enter) then asks "The specified directory does not exist. Create
// it?"; Yes creates it with any missing parents and closes the dialog, No returns to it. No help
// button.
class TDirectoryDialog : public QFileDialog {
    Q_OBJECT
public:
    // Opens at `start`, or at the current directory when `start` does not exist.
    explicit TDirectoryDialog(const QString& start, QWidget* parent = nullptr);

    // The Yes/No question and the error notice; tests answer them without a box.
    using Question = std::function<bool(const QString& text)>;
    using Notice = std::function<void(const QString& text)>;
    void setQuestion(Question question) { m_question = std::move(question); }
    void setNotice(Notice notice) { m_notice = std::move(notice); }

    // Shows the dialog modally: the chosen directory, or nothing when the user cancelled.
    static std::optional<QString> choose(const QString& start, QWidget* parent = nullptr);

public slots:
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The name typed in the dialog names nothing that exists: a directory to create.
    bool typedDirectoryIsMissing() const;

    Question m_question;
    Notice m_notice;
    QPushButton* m_acceptButton = nullptr;
};

}  // namespace glyphs
