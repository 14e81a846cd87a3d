// SPDX-License-Identifier: MIT
#include "desk/mdi1.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include "core/ext2.h"
#include "db/database.h"
#include "db/redalias.h"
#include "desk/mainform.h"
#include "desk/reportrules.h"
#include "dialogs/namedcontrol.h"

namespace desk {

using sw::named;

namespace {

// Edit2Change puts this head before the table name to form Label13's select text, so the table
// "orders" gives "Select * from orders".
const QString kSelectHead = QStringLiteral("Select * from ");

// The caption at the start of each strip: 136 x 18, white on grey.
QLabel* caption(const char* name, const QString& text, QWidget* parent, int width = 136)
{
    // The fixed width lines up the controls that follow the captions across the strips. Label12
    // passes 15 so that it fits between the two range edits.
    auto* label = named(new QLabel(text, parent), name);
    label->setFixedSize(width, 18);
    // Without auto fill, the Window colour set below would not be painted behind the text.
    label->setAutoFillBackground(true);
    QPalette pal = label->palette();
    pal.setColor(QPalette::Window, QColor(128, 128, 128));
    pal.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(pal);
    return label;
}

// The widget takes over the layout and adds a 2-pixel margin on every side. The caller still has
// to add the widget to the column of rows.
QWidget* strip(QWidget* parent, QLayout* layout)
{
    auto* widget = new QWidget(parent);
    layout->setContentsMargins(2, 2, 2, 2);
    widget->setLayout(layout);
    return widget;
}

}  // namespace

TForm1::TForm1(TMainForm* mainForm) : m_main(mainForm)
{
    setObjectName(QStringLiteral("Form1"));
    // A close that closeEvent accepts also deletes the window and all of its controls.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* body = new QWidget(this);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSize(8);
    body->setFont(font);
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(1);

    // 1: report name and the Close button.
    auto* l1 = new QHBoxLayout;
    QWidget* s1 = strip(body, l1);
    l1->addWidget(caption("Label8", QStringLiteral(" Report name"), s1));
    m_edit1 = named(new QLineEdit(s1), "Edit1");
    // setText cuts longer text as well, so a loaded name longer than 225 characters is shortened.
    m_edit1->setMaxLength(225);
    l1->addWidget(m_edit1, 1);
    auto* close = named(new QPushButton(QStringLiteral("Close"), s1), "ExplorerButton1");
    close->setFlat(true);
    close->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    l1->addWidget(close);

    // 2 to 4: three groups of radio buttons; each strip is a group of its own.
    const auto radios = [&](const char* name, const QString& text, const char* n1,
                            const QString& t1, const char* n2, const QString& t2,
                            QRadioButton** first, QRadioButton** second) {
        auto* layout = new QHBoxLayout;
        // Each call makes a new strip parent. Qt's auto-exclusivity works among sibling buttons,
        // so the two buttons of a strip switch each other and no other pair. The first button
        // starts checked before any handler is connected, so this marks nothing.
        QWidget* s = strip(body, layout);
        layout->addWidget(caption(name, text, s));
        *first = named(new QRadioButton(t1, s), n1);
        *second = named(new QRadioButton(t2, s), n2);
        (*first)->setChecked(true);
        layout->addWidget(*first);
        layout->addWidget(*second);
        layout->addStretch(1);
        rows->addWidget(s);
    };
    // s1 is added here rather than where it is built, so that it sits above the three radio strips
    // that radios adds itself.
    rows->addWidget(s1);
    radios("Label1", QStringLiteral(" Report type"), "RB1", QStringLiteral("Form Report"), "RB2",
           QStringLiteral("Columnar Report"), &m_rb1, &m_rb2);
    radios("Label4", QStringLiteral(" Number of sheets"), "RB3", QStringLiteral("Single"), "RB4",
           QStringLiteral("Several"), &m_rb3, &m_rb4);
    radios("Label5", QStringLiteral(" Open Table by ..."), "RB5", QStringLiteral("Path"), "RB6",
           QStringLiteral("DataBase Name (Alias) "), &m_rb5, &m_rb6);

    // 5: where the table comes from, path mode and alias mode controls side by side.
    auto* l5 = new QGridLayout;
    QWidget* s5 = strip(body, l5);
    l5->addWidget(caption("Label7", QStringLiteral(" DataBase Name (Alias)"), s5), 0, 0);
    m_label2 = named(new QLabel(s5), "Label2");
    // Label2 and ComboBox1 share the cell at row 0, column 1 over two columns. setPathMode shows
    // only one of them at a time. Row 1 overlaps Edit2 and Button2 with ComboBox2 in the same way.
    l5->addWidget(m_label2, 0, 1, 1, 2);
    m_comboBox1 = named(new QComboBox(s5), "ComboBox1");
    m_comboBox1->setEditable(true);
    // Typed text is never added as an item. The list holds only what fillAliasList or
    // ComboBox1Change put in.
    m_comboBox1->setInsertPolicy(QComboBox::NoInsert);
    l5->addWidget(m_comboBox1, 0, 1, 1, 2);
    l5->addWidget(caption("Label6", QStringLiteral(" Table Name"), s5), 1, 0);
    m_edit2 = named(new QLineEdit(s5), "Edit2");
    l5->addWidget(m_edit2, 1, 1);
    m_button2 = named(new QPushButton(QStringLiteral("..."), s5), "Button2");
    m_button2->setFixedWidth(24);
    l5->addWidget(m_button2, 1, 2);
    m_comboBox2 = named(new QComboBox(s5), "ComboBox2");
    m_comboBox2->setEditable(true);
    m_comboBox2->setInsertPolicy(QComboBox::NoInsert);
    l5->addWidget(m_comboBox2, 1, 1, 1, 2);
    l5->setColumnStretch(1, 1);
    rows->addWidget(s5);

    // 6: the template workbook.
    auto* l6 = new QHBoxLayout;
    QWidget* s6 = strip(body, l6);
    l6->addWidget(caption("Label9", QStringLiteral(" MS Excel file Name"), s6));
    m_label3 = named(new QLabel(s6), "Label3");
    l6->addWidget(m_label3, 1);
    rows->addWidget(s6);

    // 7: range and SQL condition, placed by hand: the condition edit follows the select head.
    m_panel6 = named(new QWidget(body), "Panel6");
    // Panel6 has no layout, so its children keep the fixed positions set below. The minimum size
    // keeps all of them inside it. Only Edit5's width follows a resize, through Panel6Resize.
    m_panel6->setMinimumSize(513, 52);
    caption("Label10", QStringLiteral(" Record from"), m_panel6)->move(2, 4);
    m_edit3 = named(new QLineEdit(m_panel6), "Edit3");
    // At most four characters can be typed or set. Edit3KeyPress filters the keys themselves.
    m_edit3->setMaxLength(4);
    m_edit3->setGeometry(142, 3, 48, 20);
    caption("Label12", QStringLiteral(" to  "), m_panel6, 15)->move(194, 4);
    m_edit4 = named(new QLineEdit(m_panel6), "Edit4");
    m_edit4->setMaxLength(4);
    m_edit4->setGeometry(213, 3, 48, 20);
    caption("Label11", QStringLiteral(" SQL"), m_panel6)->move(2, 30);
    m_checkBox1 = named(new QCheckBox(m_panel6), "CheckBox1");
    m_checkBox1->setGeometry(150, 29, 20, 20);
    // The SQL controls start disabled. Edit2Change enables the check box and Label13, and
    // CheckBox1Click switches Label13 and Edit5 with the box.
    m_checkBox1->setEnabled(false);
    m_label13 = named(new QLabel(m_panel6), "Label13");
    m_label13->move(177, 32);
    m_label13->setEnabled(false);
    m_edit5 = named(new QLineEdit(m_panel6), "Edit5");
    m_edit5->setGeometry(229, 29, 271, 20);
    m_edit5->setEnabled(false);
    // A stretch of 1 gives Panel6 all the spare height, so the strips above it keep their own
    // heights.
    rows->addWidget(m_panel6, 1);

    // The strips keep their size; a window made smaller than they need (a cascade in a small main
    // window) scrolls instead of hanging out of the main window.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("EditorScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(body);
    setWidget(scroll);
    resize(521, 308);
    // This matches RB5, checked at construction: the path controls are shown and the alias combo
    // boxes are hidden.
    setPathMode(true);

    // Handlers are connected only after every control has its first value, so nothing set above
    // marks the window.
    connect(m_edit1, &QLineEdit::textChanged, this, &TForm1::Edit1Change);
    connect(m_edit2, &QLineEdit::textChanged, this, &TForm1::Edit2Change);
    // A combo box's text set from code runs no handler: only the user's typing and picking do.
    connect(m_comboBox2->lineEdit(), &QLineEdit::textEdited, this, &TForm1::Edit2Change);
    connect(m_comboBox2, &QComboBox::textActivated, this, &TForm1::Edit2Change);
    connect(m_comboBox1, &QComboBox::textActivated, this, &TForm1::ComboBox1Change);
    connect(m_button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    // A radio button set from code runs its handler as a click does: on becoming checked.
    const auto onChecked = [this](QRadioButton* button, void (TForm1::*handler)()) {
        // Checking one button emits toggled on both buttons of its pair. Checking RB2, for
        // example, sends false to RB1 and true to RB2, so only RB2Click runs, and only once.
        connect(button, &QRadioButton::toggled, this, [this, handler](bool checked) {
            if (checked)
                (this->*handler)();
        });
    };
    onChecked(m_rb1, &TForm1::RB1Click);
    onChecked(m_rb2, &TForm1::RB2Click);
    onChecked(m_rb3, &TForm1::RB3Click);
    // RB4 shares RB3Click, so either sheet choice only marks the window.
    onChecked(m_rb4, &TForm1::RB3Click);
    onChecked(m_rb5, &TForm1::RB5Click);
    onChecked(m_rb6, &TForm1::RB6Click);
    connect(m_edit3, &QLineEdit::textChanged, this, &TForm1::Edit3Change);
    connect(m_edit4, &QLineEdit::textChanged, this, &TForm1::Edit3Change);
    connect(m_checkBox1, &QCheckBox::toggled, this, &TForm1::CheckBox1Click);
    connect(m_edit5, &QLineEdit::textChanged, this, &TForm1::Edit5Change);
    connect(close, &QPushButton::clicked, this, &TForm1::ExplorerButton1Click);

    // Key presses reach the KeyPress methods, and Panel6's resizes reach Panel6Resize, through
    // eventFilter. For ComboBox1 the filter sits on its line edit, because typed keys go there and
    // not to the combo box.
    m_edit2->installEventFilter(this);
    m_comboBox1->lineEdit()->installEventFilter(this);
    m_edit3->installEventFilter(this);
    m_edit4->installEventFilter(this);
    m_panel6->installEventFilter(this);
}

void TForm1::setTemplatePath(const QString& path)
{
    m_templatePath = path;
    m_label3->setText(path);
}

// Each alias shows where it leads (an ODBC alias its data source) as the item's tooltip.
void TForm1::fillAliasList(const QStringList& aliases)
{
    // Clearing first keeps a repeated fill from doubling the items. Item i matches aliases.at(i)
    // because the items were just added in that order.
    m_comboBox1->clear();
    m_comboBox1->addItems(aliases);
    for (int i = 0; i < m_comboBox1->count(); ++i)
        m_comboBox1->setItemData(i, sw::db::Session::aliasDescription(aliases.at(i)),
                                 Qt::ToolTipRole);
}

// The setText calls below run the connected change handlers and mark the window. m_modState is set
// last, so the window still counts as new.
void TForm1::setupNew(const QString& name, const QStringList& aliases)
{
    setWindowTitle(name);
    m_edit1->setText(name);
    m_edit2->clear();
    m_label2->clear();
    m_label3->clear();
    m_excelForm = false;
    m_fileName = name;
    fillAliasList(aliases);
    // After the fill, no alias is shown as picked.
    m_comboBox1->setEditText(QString());
    m_comboBox2->clear();
    m_comboBox2->setEditText(QString());
    m_edit5->clear();
    m_edit3->setText(QStringLiteral("1"));
    m_edit4->setText(QStringLiteral("10"));
    // Emptying the table-name edit has always run its change handler, even on an empty edit.
    Edit2Change(QString());
    // Edit2Change has just enabled the check box and Label13. They are disabled again, so a new
    // report starts with SQL off and only the select head set.
    m_checkBox1->setEnabled(false);
    m_label13->setEnabled(false);
    m_edit5->setEnabled(false);
    m_modState = ModState::msNew;
}

void TForm1::loadDefinition(const sw::DeskDefinition& d, const QString& path,
                            const QStringList& databaseNames)
{
    fillAliasList(databaseNames);
    m_comboBox1->setEditText(QString());
    m_comboBox2->clear();
    m_comboBox2->setEditText(QString());
    m_edit5->clear();

    setTemplatePath(d.excel);
    m_edit1->setText(d.name);
    // Setting a combo box's text runs no handler. Setting Edit2, or clearing it below, runs
    // Edit2Change, which rewrites Label13. Label13 is overwritten again further down.
    if (d.alias)
        m_comboBox2->setEditText(d.db);
    else
        m_edit2->setText(d.db);
    if (d.alias) {
        // This runs RB6Click, which switches the window to alias mode.
        m_rb6->setChecked(true);
        m_comboBox1->setEditText(d.path);
        m_edit2->clear();
        m_label2->clear();
    } else {
        m_label2->setText(d.path);
    }
    // Only the choices that differ from the defaults are set, because RB1, RB3 and RB5 are already
    // checked in a fresh window. Checking RB2 runs RB2Click, which checks RB3 and disables RB4.
    if (d.view == sw::def::kViewColumnar)
        m_rb2->setChecked(true);
    if (d.list == sw::def::kListSeveral)
        m_rb4->setChecked(true);
    m_excelForm = d.excelForm;
    m_edit3->setText(QString::number(d.from));
    m_edit4->setText(QString::number(d.to));
    m_checkBox1->setChecked(d.onOff);
    // These are set directly, because setChecked emits no toggled signal when the state does not
    // change.
    m_label13->setEnabled(d.onOff);
    m_edit5->setEnabled(d.onOff);
    m_edit5->setText(d.sql);
    // This comes after the table name was set, so the stored select text replaces the head that
    // Edit2Change built.
    m_label13->setText(d.select);
    m_label13->adjustSize();
    placeCondition();
    m_checkBox1->setEnabled(true);

    // This is set after all the setText calls, whose handlers marked the window.
    m_modState = ModState::msSaved;
    m_fileName = path;
    // The title is the name part of the file path. setupNew uses the report name instead.
    setWindowTitle(fileNamePart(path));
}

EditorFields TForm1::fields() const
{
    EditorFields f;
    f.reportName = m_edit1->text();
    f.aliasMode = m_rb6->isChecked();
    f.aliasText = m_comboBox1->currentText();
    f.tableBoxText = m_comboBox2->currentText();
    f.directory = m_label2->text();
    f.tableEdit = m_edit2->text();
    // Within a pair, exactly one button is always checked, so "not RB1" means RB2 and "not RB3"
    // means RB4.
    f.columnar = !m_rb1->isChecked();
    f.several = !m_rb3->isChecked();
    f.excelForm = m_excelForm;
    f.fromText = m_edit3->text();
    f.toText = m_edit4->text();
    f.sqlOn = m_checkBox1->isChecked();
    f.condition = m_edit5->text();
    f.selectHead = m_label13->text();
    return f;
}

// In alias mode this takes the alias and the table box. In path mode it takes the directory label
// and the table edit. The file name and the template path are passed in both modes.
BlankInputs TForm1::blankInputs() const
{
    const bool alias = m_rb6->isChecked();
    return {m_fileName, alias ? m_comboBox1->currentText() : m_label2->text(),
            alias ? m_comboBox2->currentText() : m_edit2->text(), alias, m_templatePath};
}

void TForm1::Edit1Change()
{
    mark();
}

// For the table "orders", Label13 becomes "Select * from orders". adjustSize widens the label to
// fit its text, and placeCondition then moves Edit5 just past it.
void TForm1::Edit2Change(const QString& text)
{
    mark();
    m_label13->setText(kSelectHead + text);
    m_label13->adjustSize();
    placeCondition();
    m_checkBox1->setEnabled(true);
    m_label13->setEnabled(true);
}

bool TForm1::Edit2KeyPress()
{
    // The notice appears once for each window, on the first typed key. Later keys pass without it.
    if (!m_tableNoticeShown) {
        m_main->dialog(sw::catalogue(sw::kMsgAttention), sw::catalogue(sw::kMsgFileShouldBeCreated),
                       0);
        m_tableNoticeShown = true;
    }
    return false;  // the key is typed as usual
}

void TForm1::ComboBox1Change()
{
    const QString alias = m_comboBox1->currentText();
    // An empty alias leaves the table list as it is.
    if (alias.isEmpty())
        return;
    QStringList names;
    QString error;
    if (!sw::db::Session::tableNames(alias, &names, &error)) {
        // The table box simply stays empty; the user sees no table to pick.
        m_comboBox2->clear();
        m_comboBox2->setEditText(QString());
        return;
    }
    // The typed table name is kept across the refill, because clear() also empties the edit text.
    const QString text = m_comboBox2->currentText();
    m_comboBox2->clear();
    m_comboBox2->addItems(names);
    m_comboBox2->setEditText(text);
}

bool TForm1::ComboBox1KeyPress(QChar)
{
    // Every typed character is dropped. Tab and keys that type nothing are let through earlier by
    // eventFilter.
    return true;  // an alias can only be picked from the list
}

void TForm1::Button2Click()
{
    // A relative directory of a definition counts from the definition's folder, as the other
    // programs take it.
    const QString start = m_rb6->isChecked()
                              ? m_comboBox1->currentText()
                              : sw::resolveDefinitionDatabase(m_fileName, m_label2->text());
    // With no alias or directory, the folder last used by the main window is offered.
    const QString startDir = start.isEmpty() ? m_main->state().LastDir : sw::PathOrAliasDir(start);
    FileRequest request;
    request.kind = FileRequest::Open;
    request.filter = sw::db::Session::tableFileFilter();
    request.initialDir = startDir;
    request.fileName = m_edit2->text();
    const QString chosen = m_main->chooseFile(request);
    if (chosen.isEmpty())
        return;
    // This runs Edit2Change, which rebuilds the select text for the new table.
    m_edit2->setText(fileNamePart(chosen));
    const QString dir = directoryPart(chosen);
    // Folders are compared without case, so "C:/Data" and "c:/data" match and leave the mode as it
    // is. A different folder checks RB5, and RB5Click switches to path mode.
    if (dir.compare(startDir, Qt::CaseInsensitive) != 0)
        m_rb5->setChecked(true);
    m_label2->setText(dir);
}

void TForm1::RB1Click()
{
    mark();
    // This re-enables RB4, which RB2Click disabled.
    m_rb4->setEnabled(true);
}

void TForm1::RB2Click()
{
    mark();
    // A columnar report is forced to a single sheet. This checks RB3 and runs RB3Click.
    m_rb3->setChecked(true);
    m_rb4->setEnabled(false);
}

void TForm1::RB3Click()
{
    mark();
}

void TForm1::RB5Click()
{
    mark();
    setPathMode(true);
    // The directory label is filled from the alias's folder only when it is empty, so a directory
    // already entered is kept.
    if (m_label2->text().isEmpty() && !m_comboBox1->currentText().isEmpty())
        m_label2->setText(sw::PathOrAliasDir(m_comboBox1->currentText()));
}

void TForm1::RB6Click()
{
    mark();
    setPathMode(false);
}

bool TForm1::Edit3KeyPress(QChar typed)
{
    // rangeKeyPasses answers whether to keep the key, and a true return here drops it.
    return !rangeKeyPasses(typed);
}

void TForm1::Edit3Change()
{
    mark();
}

void TForm1::Edit5Change()
{
    // An edited condition is an unsaved change like any other: it raises the close question and
    // stops Generate Report from running the old condition of the file.
    mark();
}

void TForm1::CheckBox1Click()
{
    mark();
    m_label13->setEnabled(m_checkBox1->isChecked());
    m_edit5->setEnabled(m_checkBox1->isChecked());
}

void TForm1::Panel6Resize()
{
    // Edit5 ends 90 pixels short of Panel6's right edge. With a 513-pixel panel and Edit5 at x
    // 229, the width is 513 - 229 - 90 = 194.
    m_edit5->resize(m_panel6->width() - m_edit5->x() - 90, m_edit5->height());
}

void TForm1::ExplorerButton1Click()
{
    // Closing goes through closeEvent, which asks about unsaved changes.
    close();
}

void TForm1::BitBtn1Click()
{
    // Each step runs only if the one before it succeeded: the check, then writing the window
    // class, then starting the builder. A failed check or write shows its message, and the main
    // window is not minimized.
    const BlankCheck check = checkBlankBuilder(blankInputs());
    if (!check.passed) {
        m_main->dialog(check.title, check.text, 1);
        return;
    }
    QString error;
    if (!sw::writeBlankmakerWindowClass(m_fileName, &error)) {
        m_main->dialog(sw::catalogue(sw::kMsgError), error, 1);
        return;
    }
    m_main->showMinimized();
    qint64 pid = 0;
    if (!m_main->startSibling(QStringLiteral("blankmaker"), m_fileName, &pid)) {
        // If the builder does not start, the main window is restored and stays enabled.
        m_main->showNormal();
        return;
    }
    // Enabled again by the template builder's message.
    m_main->setEnabled(false);
    m_main->watchBuilder(pid);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // Both new and marked windows ask the question. Only answer 1 saves. Any other answer closes
    // the window and drops the edits.
    if (m_modState != ModState::msSaved) {
        const int answer =
            m_main->dialog(sw::catalogue(sw::kMsgSaveQuestion),
                           QStringLiteral("<< ") + m_edit1->text() + QStringLiteral(" >>"), 2);
        // A save that did not happen (cancelled or refused) keeps the window and its edits.
        if (answer == 1 && !m_main->saveReport(this)) {
            event->ignore();
            return;
        }
    }
    // When editorCount is at most one, the report commands are disabled before the close goes
    // ahead.
    if (m_main->editorCount() <= 1)
        m_main->setReportControlsEnabled(false);
    QMdiSubWindow::closeEvent(event);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && watched == m_panel6) {
        Panel6Resize();
        // Returning false lets Panel6 handle its own resize as well.
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return QMdiSubWindow::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const QString text = key->text();
    // Keys that type nothing (arrows, Delete) and focus moves are no key presses.
    if (text.isEmpty() || key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
        return false;
    if (watched == m_edit2)
        return Edit2KeyPress();
    if (watched == m_comboBox1->lineEdit())
        return ComboBox1KeyPress(text.at(0));
    if (watched == m_edit3 || watched == m_edit4)
        return Edit3KeyPress(text.at(0));
    return false;
}

void TForm1::setPathMode(bool pathMode)
{
    // This shows one of each pair of overlapped controls, so the two modes never appear at once.
    m_comboBox1->setVisible(!pathMode);
    m_comboBox2->setVisible(!pathMode);
    m_edit2->setVisible(pathMode);
    m_button2->setVisible(pathMode);
    m_label2->setVisible(pathMode);
}

void TForm1::placeCondition()
{
    // Edit5 starts 5 pixels past the end of Label13. With Label13 at x 177 and 100 pixels wide,
    // Edit5 moves to x 282. Its width is left for Panel6Resize.
    m_edit5->move(m_label13->x() + m_label13->width() + 5, m_edit5->y());
}

}  // namespace desk
