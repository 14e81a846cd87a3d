// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace glyphs {

class TVqzLinkLabel;

// The About box: emblem, title, version, the author's mail and home-page links, a notice.
// The main window sets `Version` before each showing.
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);

    QWidget* Panel1;
    QLabel* ProgramIcon;
    QLabel* ProductName;
    QLabel* Version;
    QLabel* Copyright;
    QLabel* Comments;
    QPushButton* OKButton;
    TVqzLinkLabel* VqzLinkLabel1;
    QLabel* Label1;
    TVqzLinkLabel* VqzLinkLabel2;
    QLabel* Label2;
};

// The program's emblem, drawn at any size as the scalable picture it stands for.
QPixmap programEmblem(QSize size);

}  // namespace glyphs
