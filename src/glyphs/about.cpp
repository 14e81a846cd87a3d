// SPDX-License-Identifier: MIT
#include "glyphs/about.h"

#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

#include "core/paths.h"
#include "core/programoptions.h"
#include "dialogs/namedcontrol.h"
#include "glyphs/vqzlinklabel.h"

namespace glyphs {

using sw::namedLabel;

namespace {

// Who made the program and under which licence, as packaging/copyright says.
const char kAuthor[] = "The Sheetwise developers";
const char kLicence[] = "MIT License";
const char kLicenceText[] = "https://opensource.org/license/mit";
const char kYear[] = "2026";

// Where both links lead: the package's copyright file (authors and licence text) when the
// program is installed beside it, else the licence's published text.
QString licenceTarget()
{
    const QString installed =
        QDir(sw::programDir()).filePath(QStringLiteral("../share/doc/sheetwise/copyright"));
    if (QFileInfo(installed).isFile())
        return QUrl::fromLocalFile(QDir::cleanPath(installed)).toString();
    return QLatin1String(kLicenceText);
}

QFont pixelFont(const QFont& base, int pixels, bool bold = false)
{
    QFont font = base;
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

}  // namespace

QPixmap programEmblem(QSize size)
{
    // A magnifier over a grid of glyph cells, drawn in a 121 x 113 design space.
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The drawing keeps to the left part of its box: the "Copyright" line starts inside it.
    painter.scale(size.width() / 121.0 * 0.8, size.height() / 113.0 * 0.8);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::white);
    painter.drawRect(6, 6, 96, 90);
    const QColor colours[] = {QColor(0, 0, 128), QColor(128, 0, 0), QColor(0, 128, 0),
                              QColor(128, 128, 0)};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            painter.fillRect(14 + c * 22, 14 + r * 20, 16, 14, colours[(r + c) % 4]);
    }
    painter.setPen(QPen(QColor(64, 64, 64), 8, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(86, 84, 110, 106);
    painter.setPen(QPen(Qt::black, 4));
    painter.setBrush(QColor(255, 255, 255, 90));
    painter.drawEllipse(QPointF(70, 66), 22, 22);
    return pixmap;
}

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About"));
    setFont(pixelFont(font(), 11));
    setFixedSize(298, 213);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setGeometry(8, 8, 281, 161);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(2);
    Panel1 = panel;

    ProgramIcon = namedLabel(Panel1, "ProgramIcon", QRect(8, 8, 121, 113), {});
    ProgramIcon->setScaledContents(true);
    ProgramIcon->setPixmap(programEmblem(QSize(121, 113)));

    ProductName =
        namedLabel(Panel1, "ProductName", QRect(130, 16, 140, 26), QStringLiteral("Iconscope"));
    ProductName->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    ProductName->setFont(pixelFont(font(), 19, true));

    Version = namedLabel(Panel1, "Version", QRect(130, 45, 140, 25), QStringLiteral("1.00"));
    Version->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Version->setFont(pixelFont(font(), 16));

    Copyright =
        namedLabel(Panel1, "Copyright", QRect(112, 80, 44, 13), QStringLiteral("Copyright"));
    Comments = namedLabel(Panel1, "Comments", QRect(8, 120, 31, 13), QStringLiteral("Licence:"));
    Comments->setWordWrap(true);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(111, 180, 75, 25);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    VqzLinkLabel1 = new TVqzLinkLabel(Panel1);
    VqzLinkLabel1->setObjectName(QStringLiteral("VqzLinkLabel1"));
    VqzLinkLabel1->setGeometry(160, 80, 81, 13);
    VqzLinkLabel1->setText(QLatin1String(kAuthor));
    VqzLinkLabel1->setLinkTo(licenceTarget());

    Label1 = namedLabel(Panel1, "Label1", QRect(248, 80, 24, 13), QLatin1String(kYear));

    VqzLinkLabel2 = new TVqzLinkLabel(Panel1);
    VqzLinkLabel2->setObjectName(QStringLiteral("VqzLinkLabel2"));
    VqzLinkLabel2->setGeometry(48, 120, 191, 13);
    VqzLinkLabel2->setText(QLatin1String(kLicence));
    VqzLinkLabel2->setLinkTo(licenceTarget());

    // The small labels take the width of their text, as self-sizing labels do: the designed
    // widths fit a narrower font than the desktop's. Each line flows left to right from its
    // designed start and moves left as far as it must to stay inside the panel.
    const auto flow = [](std::initializer_list<QLabel*> line, int left, int right) {
        int total = 0;
        for (QLabel* label : line) {
            label->adjustSize();
            total += label->width() + 4;
        }
        int x = qMax(4, qMin(left, right - total));
        for (QLabel* label : line) {
            label->move(x, label->y());
            x += label->width() + 4;
        }
    };
    flow({Copyright, VqzLinkLabel1, Label1}, 112, 277);
    flow({Comments, VqzLinkLabel2}, 8, 277);

    // The version under the title is iconscope's own file version; the suite's release is here.
    Label2 = namedLabel(Panel1, "Label2", QRect(8, 136, 265, 21),
                        QStringLiteral("Part of Sheetwise %1").arg(sw::suiteVersion()));
    Label2->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label2->setFont(pixelFont(font(), 16));
}

}  // namespace glyphs
