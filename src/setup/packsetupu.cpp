// SPDX-License-Identifier: MIT
#include "setup/packsetupu.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStringDecoder>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include "core/paths.h"
#include "dialogs/namedcontrol.h"
#include "setup/install.h"
#include "setup/package.h"
#include "setup/pathpick.h"
#include "setup/payload.h"

namespace setup {

namespace {

const QString kNext = QStringLiteral("&Next >");
const QString kDone = QStringLiteral("&Done");

// Read-me files come from Windows editors: UTF-8 when they are valid UTF-8, else code page 1252.
// That is Latin-1 but for 0x80-0x9F, where it has the euro sign, dashes and quotes; its five
// unassigned bytes stay the control characters of the same number, as Windows maps them.
QString decodeText(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    static const char16_t windows1252[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString result(bytes.size(), Qt::Uninitialized);
    QChar* out = result.data();
    for (const char c : bytes) {
        const uchar b = uchar(c);
        *out++ = (b >= 0x80 && b < 0xA0) ? QChar(windows1252[b - 0x80]) : QChar(b);
    }
    return result;
}

// While the package is unpacked the window keeps handling its events (at least every 50 ms)
// under a busy cursor. The cursor is set at the first tick, after the checks that may ask.
class BusyPump {
public:
    BusyPump() = default;
    BusyPump(const BusyPump&) = delete;
    BusyPump& operator=(const BusyPump&) = delete;
    ~BusyPump()
    {
        if (m_cursor)
            QGuiApplication::restoreOverrideCursor();
    }
    std::function<void()> tick()
    {
        return [this] {
            if (!m_cursor) {
                QGuiApplication::setOverrideCursor(Qt::WaitCursor);
                m_cursor = true;
                m_clock.start();
                QCoreApplication::processEvents();
            } else if (m_clock.elapsed() >= 50) {
                QCoreApplication::processEvents();
                m_clock.restart();
            }
        };
    }

private:
    bool m_cursor = false;
    QElapsedTimer m_clock;
};

}  // namespace

QString programFilesFolder()
{
    const QString folder = qEnvironmentVariable("PROGRAMFILES");
    return folder.isEmpty() ? QStringLiteral("/opt") : sw::WithoutBackslash(folder);
}

QImage builtInWelcomePicture()
{
    QImage image(191, 81, QImage::Format_RGB888);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont big(QStringLiteral("Arial"));
    big.setPixelSize(44);
    big.setBold(true);
    p.setFont(big);
    p.setPen(QColor(0xCC, 0, 0));
    p.drawText(QRect(0, 2, 191, 50), Qt::AlignCenter, QStringLiteral("FXK"));
    QFont small(QStringLiteral("Arial"));
    small.setPixelSize(12);
    p.setFont(small);
    p.setPen(Qt::black);
    p.drawText(QRect(0, 54, 191, 22), Qt::AlignCenter, QStringLiteral("FXK Effects Package"));
    return image;
}

TForm1::TForm1(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("FXK Installation Wizard"));
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    font.setBold(true);
    setFont(font);
    setFixedSize(323, 202);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    auto place = [](auto* widget, const char* name, int x, int y, int w, int h) {
        sw::named(widget, name)->setGeometry(x, y, w, h);
        return widget;
    };
    bevFrame = place(new QFrame(this), "bevFrame", 9, 8, 308, 158);
    bevFrame->setFrameShape(QFrame::Box);
    bevFrame->setFrameShadow(QFrame::Sunken);
    panTabTrimmer = place(new QWidget(this), "panTabTrimmer", 12, 11, 302, 152);
    // The tabs are never shown: pages change through the buttons only.
    WizPages = place(new QTabWidget(panTabTrimmer), "WizPages", 0, 0, 302, 152);
    WizPages->tabBar()->hide();
    WizPages->setDocumentMode(true);

    auto page = [this](const char* name, const QString& title) {
        auto* w = sw::named(new QWidget, name);
        WizPages->addTab(w, title);
        return w;
    };
    tshWelcome = page("tshWelcome", QStringLiteral("Welcome"));
    imWelcome = place(new QLabel(tshWelcome), "imWelcome", 0, 0, 300, 150);
    imWelcome->setAlignment(Qt::AlignCenter);
    imWelcome->setPixmap(QPixmap::fromImage(builtInWelcomePicture()));

    tshReadMe = page("tshReadMe", QStringLiteral("ReadMe"));
    meReadMe = place(new QPlainTextEdit(tshReadMe), "meReadMe", 0, 0, 297, 150);
    meReadMe->setReadOnly(true);
    meReadMe->setPlainText(
        QStringLiteral("This is where product information should appear.\n"
                       "You must provide a ReadMe.txt in your .zip file."));

    tshPath = page("tshPath", QStringLiteral("Path"));
    mePath =
        place(new QLabel(QStringLiteral("Please select a path for the installed files"), tshPath),
              "mePath", 27, 55, 270, 15);
    mePath->setAutoFillBackground(true);
    mePath->setBackgroundRole(QPalette::Button);
    edPath = place(new QLineEdit(QStringLiteral("/opt/FXK"), tshPath), "edPath", 27, 70, 217, 21);
    sbPath = place(new QToolButton(tshPath), "sbPath", 245, 70, 22, 21);
    sbPath->setText(QStringLiteral("..."));
    sbPath->setAutoRaise(true);

    tshDone = page("tshDone", QStringLiteral("Done"));
    labDone = place(new QLabel(QStringLiteral("Installation complete"), tshDone), "labDone", 1, 70,
                    297, 18);
    labDone->setAlignment(Qt::AlignCenter);

    butCancel =
        place(new QPushButton(QStringLiteral("&Cancel"), this), "butCancel", 8, 173, 75, 25);
    butBack = place(new QPushButton(QStringLiteral("< &Back"), this), "butBack", 160, 173, 75, 25);
    butNext = place(new QPushButton(kNext, this), "butNext", 240, 173, 75, 25);
    butCancel->setAutoDefault(false);
    butBack->setAutoDefault(false);
    butNext->setDefault(true);

    connect(butNext, &QPushButton::clicked, this, &TForm1::butNextClick);
    connect(butBack, &QPushButton::clicked, this, &TForm1::butBackClick);
    connect(butCancel, &QPushButton::clicked, this, &TForm1::butCancelClick);
    connect(sbPath, &QToolButton::clicked, this, &TForm1::sbPathClick);
    connect(WizPages, &QTabWidget::currentChanged, this, &TForm1::WizPagesChange);

    WizPages->setCurrentWidget(tshWelcome);
    WizPagesChange();
    butNext->setFocus();
}

bool TForm1::event(QEvent* event)
{
    // The set-up runs once, after the first activation has been handled, so that its boxes
    // open over a window that is up.
    if (event->type() == QEvent::WindowActivate && !m_activated) {
        m_activated = true;
        QTimer::singleShot(0, this, &TForm1::FormActivate);
    }
    return QDialog::event(event);
}

void TForm1::FormActivate()
{
    setUp();
}

void TForm1::setUp()
{
    const Result<QString> work = workFolder();
    if (!work.ok()) {
        m_boxes.tell(work.fatal());
        endFatally(work.fatal().exitCode);
        return;
    }
    const QString payload = *work + QString::fromLatin1(kPayloadName);
    if (!QFileInfo::exists(payload)) {
        m_boxes.tell(Message{QStringLiteral("packsetup"),
                             QStringLiteral("Could not find expected file ") + payload, payload});
        m_exitCode = 1;
        close();
        return;
    }
    // The buttons rest while the package is unpacked; the window itself stays live.
    m_unpacking = true;
    SetWizardButtons(false, false, false, kNext);
    Result<UnzipResult> unzipped;
    {
        BusyPump pump;
        struct Done {
            bool& flag;
            ~Done() { flag = false; }
        } done{m_unpacking};
        unzipped = UnzipPackage(*work, m_boxes, pump.tick());
        // A package that does not open or lacks a library is said while the window rests.
        if (!unzipped.ok())
            m_boxes.tell(unzipped.fatal());
    }
    if (!unzipped.ok()) {
        endFatally(unzipped.fatal().exitCode);
        return;
    }
    WizPagesChange();
    if (!unzipped->extracted) {
        m_boxes.tell(Message{QStringLiteral("packsetup"),
                             QStringLiteral("Problems unzipping data files(s): ") + unzipped->error,
                             payload});
        m_exitCode = 1;
        close();
        return;
    }
    TempReady = true;
    // A picture that is no bitmap has been reported: the rest of the set-up is skipped then.
    if (!unzipped->pictureName.isEmpty() && !LoadWelcomeBitmap(*work, unzipped->pictureName))
        return;
    if (unzipped->hasReadMe)
        LoadReadMe(*work);
    PluginName = QueryPlugin(*work + QStringLiteral("FXKLib.DLL")).name;
    if (PluginName.isEmpty())
        PluginName = QStringLiteral("FXK_Def");
    edPath->setText(sw::WithBackslash(programFilesFolder()) + PluginName);
    WizPagesChange();
}

bool TForm1::LoadWelcomeBitmap(const QString& work, const QString& pictureName)
{
    const QString path = sw::findFileNoCase(work, pictureName);
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return true;
    QImageReader reader(path, "bmp");
    const QImage image = reader.read();
    if (image.isNull()) {
        m_boxes.tell(Message{QStringLiteral("packsetup"),
                             path + QStringLiteral(": not a valid bitmap (") +
                                 reader.errorString() + QStringLiteral(")"),
                             path});
        return false;
    }
    imWelcome->setPixmap(QPixmap::fromImage(image));
    return true;
}

void TForm1::LoadReadMe(const QString& work)
{
    const QString path = sw::findFileNoCase(work, QStringLiteral("readme.txt"));
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    QString text = decodeText(file.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    meReadMe->setPlainText(text);
}

void TForm1::SetWizardButtons(bool cancel, bool back, bool next, const QString& nextCaption)
{
    butCancel->setEnabled(cancel);
    butBack->setEnabled(back);
    butNext->setEnabled(next);
    butNext->setText(nextCaption);
}

void TForm1::WizPagesChange()
{
    QWidget* current = WizPages->currentWidget();
    if (current == tshWelcome)
        SetWizardButtons(true, false, true, kNext);
    else if (current == tshDone)
        SetWizardButtons(false, false, true, kDone);
    else
        SetWizardButtons(true, true, true, kNext);
}

void TForm1::butNextClick()
{
    if (m_installing || m_unpacking)
        return;
    QWidget* current = WizPages->currentWidget();
    if (current == tshWelcome) {
        WizPages->setCurrentWidget(tshReadMe);
    } else if (current == tshReadMe) {
        WizPages->setCurrentWidget(tshPath);
    } else if (current == tshPath) {
        // While the registration program runs the window stays live; nothing may start a second
        // installation, close the window or clear the work folder meanwhile.
        m_installing = true;
        const QList<QWidget*> locked{butNext, butBack, butCancel, sbPath, edPath};
        for (QWidget* w : locked)
            w->setEnabled(false);
        Result<Installation> installation;
        {
            BusyPump pump;
            installation = InstallPackage(edPath->text(), m_boxes, pump.tick());
        }
        if (!installation.ok()) {
            m_boxes.tell(installation.fatal());
            m_installing = false;
            endFatally(installation.fatal().exitCode);
            return;
        }
        // Its messages are shown while the window is still locked.
        m_boxes.tell(installation->messages);
        m_installing = false;
        sbPath->setEnabled(true);
        edPath->setEnabled(true);
        if (installation->installed())
            WizPages->setCurrentWidget(tshDone);
        // A close after a failed attempt ends a failed installation; a No to the question
        // changes nothing.
        if (installation->outcome != Installation::Outcome::Declined)
            m_exitCode = installation->installed() ? 0 : 1;
    } else {
        close();
        return;
    }
    WizPagesChange();
}

void TForm1::butBackClick()
{
    if (m_installing || m_unpacking)
        return;
    if (WizPages->currentWidget() == tshReadMe)
        WizPages->setCurrentWidget(tshWelcome);
    else if (WizPages->currentWidget() == tshPath)
        WizPages->setCurrentWidget(tshReadMe);
    WizPagesChange();
}

void TForm1::butCancelClick()
{
    close();
}

void TForm1::reject()
{
    // Esc is the Cancel button's key: it acts only where Cancel is enabled.
    if (butCancel->isEnabled())
        butCancelClick();
}

void TForm1::sbPathClick()
{
    TdirSelForm dialog(this);
    dialog.SetStartDir(sw::WithoutBackslash(edPath->text().trimmed()));
    if (dialog.exec() == QDialog::Accepted)
        edPath->setText(sw::WithoutBackslash(dialog.SelectedDir()));
}

TForm1::~TForm1()
{
    if (m_clearer.joinable())
        m_clearer.join();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    if (m_installing || m_unpacking || m_clearing) {
        event->ignore();
        return;
    }
    // Not QDialog's handler: it would route the close box through Cancel, which is disabled on
    // the Done page.
    event->accept();
    if (TempReady) {
        // The window goes at once; the folder is cleared on a thread of its own and the run
        // ends when that is done.
        TempReady = false;
        m_clearing = true;
        hide();
        m_clearer = std::thread([this] {
            const Status cleared = ClearTempFolder(QString::fromLatin1(kWorkFolderName));
            QMetaObject::invokeMethod(
                this, [this, cleared] { workFolderCleared(cleared); }, Qt::QueuedConnection);
        });
        return;
    }
    if (!m_ended) {
        m_ended = true;
        emit finished(m_exitCode);
    }
}

void TForm1::workFolderCleared(const Status& cleared)
{
    m_clearer.join();
    m_clearing = false;
    if (!cleared.ok()) {
        m_boxes.tell(cleared.fatal());
        endFatally(cleared.fatal().exitCode);
        return;
    }
    if (!m_ended) {
        m_ended = true;
        emit finished(m_exitCode);
    }
}

void TForm1::endFatally(int exitCode)
{
    // A fatal end skips the clean-up: the work folder stays as it is.
    TempReady = false;
    m_ended = true;
    hide();
    emit finished(exitCode);
}

}  // namespace setup
