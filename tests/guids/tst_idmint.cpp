// SPDX-License-Identifier: MIT
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include "guids/form1.h"
#include "guids/guidbatch.h"

using namespace guids;

namespace {

QStringList memoLines(const TForm1& form)
{
    // The form must have a QPlainTextEdit named "Memo1"; findChild gives null otherwise. Text
    // without a trailing newline splits into exactly as many lines as it shows.
    return form.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->toPlainText().split(u'\n');
}

bool isRegistryForm(const QString& text)
{
    // Braces around 8-4-4-4-12 groups of upper-case hex digits, 38 characters in all; the pattern
    // is static, so it is compiled once.
    static const QRegularExpression form(
        QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"));
    return form.match(text).hasMatch();
}

// A generator that counts its calls and fails at call number failAt (1-based; 0 never).
GuidGenerator countingGenerator(int failAt, int* calls)
{
    // The lambda holds only the counter's address, so the count carries on across batches and the
    // int must outlive the generator. The failing call returns a default GUID together with the
    // error text instead of throwing.
    return [failAt, calls]() -> NewGuid {
        ++*calls;
        if (*calls == failAt)
            return {{},
                    QStringLiteral("Not enough storage is available to complete this operation.")};
        return platformGuid();
    };
}

}  // namespace

class TestIdmint : public QObject {
    Q_OBJECT
private slots:
    void textFormFollowsTheRecordFields_data()
    {
        QTest::addColumn<QUuid>("guid");
        QTest::addColumn<QString>("text");
        // The GUID record 33 22 11 00 | 55 44 | 77 66 | 88 99 AA BB CC DD EE FF in storage order:
        // the first three fields read as little-endian numbers, the last eight bytes as they lie.
        QTest::newRow("storage order")
            << QUuid(0x00112233u, 0x4455, 0x6677, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff)
            << "{00112233-4455-6677-8899-AABBCCDDEEFF}";
        // Hex letters come out upper case and every field keeps its full width, so 0x0ef0 prints
        // as 0EF0.
        QTest::newRow("letters upper case")
            << QUuid(0xdeadbeefu, 0xabcd, 0x0ef0, 0x0a, 0xb0, 0x00, 0x01, 0xfe, 0xdc, 0xba, 0x09)
            << "{DEADBEEF-ABCD-0EF0-0AB0-0001FEDCBA09}";
        QTest::newRow("leading zeros kept") << QUuid() << "{00000000-0000-0000-0000-000000000000}";
    }
    void textFormFollowsTheRecordFields()
    {
        QFETCH(QUuid, guid);
        QFETCH(QString, text);
        QCOMPARE(guidText(guid), text);
        // 32 hex digits, 4 hyphens and 2 braces make 38.
        QCOMPARE(guidText(guid).size(), 38);
    }

    void firstBatchIsThereAtStart()
    {
        TForm1 form;
        const QStringList lines = memoLines(form);
        // One heading and eight GUIDs, with no empty line at the end.
        QCOMPARE(lines.size(), 9);
        QCOMPARE(lines.first(), QStringLiteral("Here are some freshly-squeezed GUIDs"));
        const QStringList ids = lines.mid(1);
        for (const QString& id : ids)
            QVERIFY2(isRegistryForm(id), qPrintable(id));
        // The set has eight members only if all eight GUIDs differ.
        QCOMPARE(QSet<QString>(ids.begin(), ids.end()).size(), 8);
    }

    // Each "More!" adds nine lines after the last line, whatever the user typed, wherever the
    // caret is and whatever is selected; the user's text and selection stay as they were.
    void moreAppendsAtTheEnd_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("caret");   // -1: leave the caret where the batch left it
        QTest::addColumn<int>("anchor");  // differs from caret for a selection
        QTest::newRow("untouched") << QString() << -1 << -1;
        QTest::newRow("typed line without line end") << "my note" << -1 << -1;
        QTest::newRow("caret at the start") << QString() << 0 << 0;
        // The heading is 36 characters, so after its newline the first GUID fills positions 37 to
        // 74, and 60 falls inside it; the selection from 50 to 120 runs from the first GUID into
        // the third.
        QTest::newRow("caret in the middle of a GUID") << "x" << 60 << 60;
        QTest::newRow("selection across lines") << "tail" << 50 << 120;
    }
    void moreAppendsAtTheEnd()
    {
        QFETCH(QString, typed);
        QFETCH(int, caret);
        QFETCH(int, anchor);
        TForm1 form;
        auto* memo = form.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
        // Typed text goes at the end, so "my note" leaves a last line with no line end.
        if (!typed.isEmpty()) {
            memo->moveCursor(QTextCursor::End);
            QTest::keyClicks(memo, typed);
        }
        if (caret >= 0) {
            QTextCursor cursor = memo->textCursor();
            // Setting the anchor first and then moving to caret with KeepAnchor builds the
            // selection; equal values give a bare caret.
            cursor.setPosition(anchor);
            cursor.setPosition(caret, QTextCursor::KeepAnchor);
            memo->setTextCursor(cursor);
        }
        const QString before = memo->toPlainText();
        const QTextCursor cursorBefore = memo->textCursor();

        // A second press checks that a batch also appends after the previous batch's own output.
        for (int press = 1; press <= 2; ++press) {
            const QStringList previous = memoLines(form);
            QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("BitBtn1")),
                              Qt::LeftButton);
            const QStringList lines = memoLines(form);
            QCOMPARE(lines.size(), previous.size() + 9);
            QCOMPARE(lines.mid(0, previous.size()), previous);
            QCOMPARE(lines.at(previous.size()), batchHeading());
            for (const QString& id : lines.mid(previous.size() + 1))
                QVERIFY2(isRegistryForm(id), qPrintable(id));
        }
        // The first batch starts on a new line even when the text did not end with one, and
        // nothing before it changed.
        QVERIFY(memo->toPlainText().startsWith(before + u'\n'));
        if (caret >= 0) {
            // Appending at the end shifts no earlier position, so the anchor and caret must keep
            // their exact values.
            QCOMPARE(memo->textCursor().anchor(), cursorBefore.anchor());
            QCOMPARE(memo->textCursor().position(), cursorBefore.position());
        }
    }

    void noMoreAndEscapeClose_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("No more") << false;
        QTest::newRow("Esc in the text box") << true;
    }
    void noMoreAndEscapeClose()
    {
        QFETCH(bool, escape);
        TForm1 form;
        form.show();
        // The window must really be shown first, or isVisible would be false without any closing.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* memo = form.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
        if (escape) {
            memo->setFocus();
            QTest::keyClick(memo, Qt::Key_Escape);
        } else {
            QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("BitBtn2")),
                              Qt::LeftButton);
        }
        QVERIFY(!form.isVisible());
        // Closing hides the window but keeps its text and adds no batch.
        QCOMPARE(memoLines(form).size(), 9);
    }

    // A failing generator stops the batch with its text; the lines before the failure stay and the
    // window goes on working.
    void generatorErrorKeepsTheLinesBefore()
    {
        int calls = 0;
        QStringList errors;
        // The first batch uses calls 1..8; the second fails at its fourth GUID.
        TForm1 form(countingGenerator(12, &calls));
        form.setErrorHandler([&errors](const QString& text) { errors << text; });
        // This press makes calls 9 to 12, and call 12 fails, so three GUIDs stay after the
        // heading: 9 + 1 + 3 = 13 lines.
        QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("BitBtn1")), Qt::LeftButton);
        QCOMPARE(errors, QStringList{QStringLiteral(
                             "Not enough storage is available to complete this operation.")});
        QStringList lines = memoLines(form);
        QCOMPARE(lines.size(), 9 + 1 + 3);
        QCOMPARE(lines.at(9), batchHeading());
        QVERIFY(isRegistryForm(lines.last()));

        // failAt matches only once, so calls 13 to 20 succeed: nine more lines and no new error.
        QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("BitBtn1")), Qt::LeftButton);
        lines = memoLines(form);
        QCOMPARE(lines.size(), 13 + 9);
        QCOMPARE(errors.size(), 1);
    }

    void programWithoutDisplayExitsWithOne()
    {
        QProcess idmint;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With SHEETWISE_BATCH set to 1, the program must stop with exit code 1 and a message on
        // standard error.
        env.insert(QStringLiteral("SHEETWISE_BATCH"), QStringLiteral("1"));
        idmint.setProcessEnvironment(env);
        idmint.start(QStringLiteral(IDMINT_PATH), {});
        // Waits up to 60 seconds, so a program that hangs fails the test instead of blocking it.
        QVERIFY(idmint.waitForFinished(60000));
        QCOMPARE(idmint.exitStatus(), QProcess::NormalExit);
        QCOMPARE(idmint.exitCode(), 1);
        QVERIFY(idmint.readAllStandardError().startsWith("idmint: needs a display"));
    }
};

QTEST_MAIN(TestIdmint)
#include "tst_idmint.moc"
