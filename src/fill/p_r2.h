// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

#include "fill/generation.h"

class QLabel;
class QPushButton;
class QTimer;

namespace fill {

class PieGauge;

// The progress window of SHEETFILL. Its first timer tick runs the whole generation; closing it
// runs the closing steps and emits finished(exitCode()). Runs without windows use
// WindowlessHost instead.
class TForm1 : public QWidget, public GenerationHost {
    Q_OBJECT
public:
    explicit TForm1(const QStringList& arguments, QWidget* parent = nullptr);
    ~TForm1() override;

    Generation& generation() { return m_generation; }
    // 0 when the whole report was saved, 1 for every other ending (stopped or cancelled too).
    int exitCode() const { return m_generation.exitStatus(); }

    // GenerationHost
    void processEvents() override;
    void setLabel(Label label, const QString& text) override;
    void setGaugeMaximum(qint64 maximum) override;
    void setGaugeProgress(qint64 progress) override;
    qint64 gaugeProgress() const override;
    void showProgressWindow() override;
    void leaveTopmost() override;
    void showMessage(const QString& caption, const QString& text) override;
    void showError(const QString& text) override;

signals:
    void finished(int exitCode);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormActivate();
    void Button1Click();

    QStringList m_arguments;
    Generation m_generation;
    bool m_closed = false;
    bool m_closeRequested = false;  // closed during the run: the closing steps wait for its end
    QLabel* Label1;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QLabel* Label7;
    PieGauge* Gauge1;
    QPushButton* Button1;
    QTimer* Timer1;
};

}  // namespace fill
