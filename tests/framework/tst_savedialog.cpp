#include "ModalAnswerer.h"
#include "TestRunner.h"

#include "framework/TSaveDialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

namespace {

QLineEdit* fileNameEdit(QFileDialog* dialog) {
    return dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

} // namespace

class TestSaveDialog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void settingsOfTheDialog();
    void remembersPathAndCancelKeepsIt();
    void nameFilters_data();
    void nameFilters();

private:
    QTemporaryDir m_folder;

    static void configure(TSaveDialog& dialog) {
        dialog.SetFilter(QStringLiteral("JPEG|*.jpg"));
        dialog.SetDefaultExt(QStringLiteral(".jpg"));
    }
};

// The dialog starts in the working folder (Qt then remembers the folder last visited).
void TestSaveDialog::initTestCase() {
    QVERIFY(m_folder.isValid());
    QVERIFY(QDir::setCurrent(m_folder.path()));
}

void TestSaveDialog::settingsOfTheDialog() {
    TSaveDialog save;
    configure(save);
    QFileDialog* seen = nullptr;
    QStringList filters;
    QString suffix;
    QFileDialog::Options options;
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
    ModalAnswerer answerer([&](QWidget* modal) {
        seen = qobject_cast<QFileDialog*>(modal);
        if (seen == nullptr) {
            return;
        }
        filters = seen->nameFilters();
        suffix = seen->defaultSuffix();
        options = seen->options();
        mode = seen->acceptMode();
        seen->reject();
    });
    QVERIFY(!save.Execute());
    QVERIFY(seen != nullptr);
    QCOMPARE(filters, QStringList{"JPEG (*.jpg)"});
    QCOMPARE(suffix, QStringLiteral("jpg"));
    QVERIFY(options.testFlag(QFileDialog::DontUseNativeDialog));
    QVERIFY(options.testFlag(QFileDialog::DontConfirmOverwrite));
    QCOMPARE(mode, QFileDialog::AcceptSave);
    QVERIFY(save.FileName().isEmpty());
}

void TestSaveDialog::remembersPathAndCancelKeepsIt() {
    const QTemporaryDir& folder = m_folder;
    TSaveDialog save;
    configure(save);
    QString offeredName;
    QString offeredFolder;
    enum { Type, Accept, Cancel } step = Type;
    ModalAnswerer answerer([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (dialog == nullptr) {
            // An overwrite question: refuse it and give up the file dialog, failing the test.
            auto* owner = qobject_cast<QFileDialog*>(modal->parentWidget());
            modal->close();
            if (owner != nullptr) {
                owner->reject();
            }
            return;
        }
        QLineEdit* edit = fileNameEdit(dialog);
        offeredName = edit->text();
        offeredFolder = dialog->directory().absolutePath();
        if (step == Type) {
            edit->clear();
            QTest::keyClicks(edit, QStringLiteral("shot"));
        }
        if (step == Cancel) {
            dialog->reject();
        } else {
            QTest::keyClick(edit, Qt::Key_Return);
        }
    });
    const QString expected = QDir(folder.path()).absoluteFilePath(QStringLiteral("shot.jpg"));

    QVERIFY(save.Execute());
    QCOMPARE(save.FileName(), expected);

    // The chosen file now exists: accepting it again asks nothing.
    QFile(expected).open(QIODevice::WriteOnly);
    QVERIFY(QDir::setCurrent(QDir::rootPath()));
    step = Accept;
    QVERIFY(save.Execute());
    QCOMPARE(offeredName, QStringLiteral("shot.jpg"));
    QCOMPARE(offeredFolder, folder.path());
    QCOMPARE(save.FileName(), expected);
    QCOMPARE(answerer.modalCount(), 2);

    step = Cancel;
    QVERIFY(!save.Execute());
    QCOMPARE(save.FileName(), expected);
}

void TestSaveDialog::nameFilters_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("one type") << "JPEG|*.jpg" << QStringList{"JPEG (*.jpg)"};
    QTest::newRow("two types, several patterns")
        << "Pictures|*.jpg;*.bmp|All|*.*" << QStringList{"Pictures (*.jpg *.bmp)", "All (*.*)"};
    QTest::newRow("empty") << "" << QStringList{};
}

void TestSaveDialog::nameFilters() {
    QFETCH(QString, filter);
    QFETCH(QStringList, shown);
    QCOMPARE(TSaveDialog::NameFilters(filter), shown);
}

VISTREL_TEST_CLASS(TestSaveDialog, "framework_savedialog");
#include "tst_savedialog.moc"
