// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>

#include "guids/guidbatch.h"

class QPlainTextEdit;
class QPushButton;

namespace guids {

// The one window of idmint: a text box of GUIDs that only ever grows at its end, "More!" to
// append a batch and "No more" to close. A dialog, so that the default and cancel buttons behave
// as the platform's do (Enter outside the text box presses the focused or default button).
class TForm1 : public QDialog {
    Q_OBJECT
public:
    // Appends the first batch at once, as the window's creation does. Tests pass a generator of
    // their own; errors go to the error handler (by default the application's error box).
    explicit TForm1(GuidGenerator generator = platformGuid, QWidget* parent = nullptr);

    using ErrorHandler = std::function<void(const QString& text)>;
    void setErrorHandler(ErrorHandler handler) { m_errorHandler = std::move(handler); }

    void BitBtn1Click(QObject* sender);
    void BitBtn2Click(QObject* sender);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showError(const QString& text);

    GuidGenerator m_generator;
    ErrorHandler m_errorHandler;
    QPlainTextEdit* Memo1;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
};

}  // namespace guids
