// SPDX-License-Identifier: MIT
#pragma once

#include "fill/generation.h"

namespace fill {

// The host of a run without windows: no labels and no gauge to draw; messages go to standard
// error as one line each, as the message dialog writes them when there is no window.
class WindowlessHost : public GenerationHost {
public:
    void processEvents() override;
    void setLabel(Label, const QString&) override {}
    void setGaugeMaximum(qint64) override {}
    void setGaugeProgress(qint64 progress) override { m_progress = progress; }
    qint64 gaugeProgress() const override { return m_progress; }
    void showProgressWindow() override {}
    void leaveTopmost() override {}
    void showMessage(const QString& caption, const QString& text) override;
    void showError(const QString& text) override;
    void noteQuietFailure(const QString& text) override;

private:
    qint64 m_progress = 0;
};

// Runs one generation without windows; returns the exit status (0 when the report was saved).
int runWindowless(const QStringList& arguments);

}  // namespace fill
