/*
 * Checks how the application object words and shows errors, creates and destroys forms, and runs
 * its event loop. Most tests build a local TApplication, drive it and compare what it did, so its
 * constructor and destructor are under test as well. Where a box would block the test, a
 * ModalAnswerer that is already alive answers it and keeps what it saw. The two tests that end the
 * event loop go through returnsWithin, so a loop that goes on is reported as a failure. Forms
 * leave their traces in static members and in one shared list, which outlive the objects
 * themselves.
 */
#include "ModalAnswerer.h"
#include "TestRunner.h"
#include "Texts.h"
#include "Watchdog.h"

#include "errors/Exception.h"
#include "framework/HandlerGuard.h"
#include "framework/ShowMessage.h"
#include "framework/TApplication.h"
#include "framework/TTimer.h"

#include <QAccessible>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <memory>
#include <stdexcept>

namespace {

// Numbers of the destroyed RecordingForms, in order of destruction. All instantiations append to
// this one list and it lasts as long as the process, so a test that compares it has to clear it
// first.
QStringList destroyedForms;

// A form that records its destruction and whether its reference was set while constructing.
template <int N> class RecordingForm : public QWidget {
public:
    // Each N has its own copy of these statics, so forms with different numbers can exist at the
    // same time. The destructor here does not reset the pointer.
    static inline RecordingForm* reference = nullptr;
    static inline bool referenceSetDuringConstruction = false;
    // The comparison holds only if the pointer was stored before this constructor ran, so the
    // creator has to obtain the memory first and construct the form in it afterwards.
    RecordingForm() { referenceSetDuringConstruction = reference == this; }
    ~RecordingForm() override { destroyedForms << QString::number(N); }
};

class ThrowingForm : public QWidget {
public:
    static inline ThrowingForm* reference = nullptr;
    static inline bool referenceSetDuringConstruction = false;
    ThrowingForm() {
        // Recorded before the throw, because the static flag is the only trace that this
        // constructor leaves.
        referenceSetDuringConstruction = reference == this;
        throw Exception(QStringLiteral("form refused"));
    }
};

} // namespace

// Qt Test runs the private slots in the order of declaration. A slot whose name ends in _data
// fills the table for the slot it is named after, which then runs once for each row.
class TestApplication : public QObject {
    Q_OBJECT

private slots:
    void reportText_data();
    void reportText();
    void exceptionTexts_data();
    void exceptionTexts();
    void exceptionReportBox();
    void showMessageBox();
    void boxesShowTheirTextAsItIs_data();
    void boxesShowTheirTextAsItIs();
    void guardReportsAndGoesOn_data();
    void guardReportsAndGoesOn();
    void createFormSetsReferenceFirstAndNullsOnThrow();
    void formsDestroyedLastCreatedFirst();
    // Before the run-loop tests: once the event loop has been told to quit, Qt runs no
    // further modal loops in the process.
    void ticksGoOnWhileAReportIsOpen();
    void closingMainFormEndsRun();
    void terminateEndsRun();
};

// All rows fit one rule: a full stop is added when the last character has a higher code than the
// full stop itself, so letters and digits get one, while spaces, quotes, commas and closing
// parentheses do not.
void TestApplication::reportText_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "Stream read error"
                            << "Stream read error.";
    QTest::newRow("full stop") << "x."
                               << "x.";
    QTest::newRow("exclamation") << "Done!"
                                 << "Done!";
    QTest::newRow("parenthesis") << "(a)"
                                 << "(a)";
    QTest::newRow("space") << "a "
                           << "a ";
    QTest::newRow("comma") << "a,"
                           << "a,";
    QTest::newRow("hyphen") << "a-"
                            << "a-";
    QTest::newRow("newline") << "a\n"
                             << "a\n";
    QTest::newRow("quote") << "'a'"
                           << "'a'";
    // The slash has code 0x2F, directly after the full stop at 0x2E, so this row pins the boundary
    // of the rule.
    QTest::newRow("slash is above") << "a/"
                                    << "a/.";
    QTest::newRow("digit") << "a1"
                           << "a1.";
    // There is no last character to look at; the text has to stay empty and not become a lone full
    // stop.
    QTest::newRow("empty") << ""
                           << "";
    // The last letter takes two bytes in UTF-8 but is one character above the full stop, so the
    // stop follows the whole letter.
    QTest::newRow("multibyte last")
        << QString::fromUtf8("caf\xc3\xa9") << QString::fromUtf8("caf\xc3\xa9.");
}

void TestApplication::reportText() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(TApplication::ExceptionReportText(message), shown);
}

void TestApplication::exceptionTexts_data() {
    // Each row copies the specific exception into a plain Exception, which cuts off the derived
    // part. The test therefore passes only if the finished text is stored in the base class and
    // not put together by the derived one.
    QTest::addColumn<std::shared_ptr<Exception>>("error");
    QTest::addColumn<QString>("text");
    // A name with placeholders in it: %1 would be filled in by a later QString::arg and %s by
    // printf-style formatting. The name has to come through with both of them unchanged.
    const QString odd = QStringLiteral("images/a %1 b%s.BMP");
    QTest::newRow("open") << std::make_shared<Exception>(EFOpenError(odd))
                          << Texts::cannotOpenFile(odd);
    QTest::newRow("create") << std::make_shared<Exception>(EFCreateError(odd))
                            << Texts::cannotCreateFile(odd);
    QTest::newRow("create, with the system's reason")
        << std::make_shared<Exception>(EFCreateError(odd, ENOSPC))
        << Texts::cannotCreateFile(odd, ENOSPC);
    QTest::newRow("read") << std::make_shared<Exception>(EReadError()) << Texts::ReadError;
    QTest::newRow("graphic") << std::make_shared<Exception>(EInvalidGraphic())
                             << Texts::InvalidBitmap;
    QTest::newRow("too large") << std::make_shared<Exception>(EInvalidGraphic::TooLarge(256))
                               << Texts::TooLargeBitmap;
    QTest::newRow("integer") << std::make_shared<Exception>(EConvertError::InvalidInteger("1x"))
                             << Texts::notAnInteger(QStringLiteral("1x"));
    QTest::newRow("timers") << std::make_shared<Exception>(EOutOfResources::NoTimers())
                            << Texts::NoTimers;
}

void TestApplication::exceptionTexts() {
    QFETCH(std::shared_ptr<Exception>, error);
    QFETCH(QString, text);
    QCOMPARE(error->Message(), text);
    // what() returns bytes, so they are read back as UTF-8; both ways of asking have to give the
    // same text.
    QCOMPARE(QString::fromUtf8(error->what()), text);
}

void TestApplication::exceptionReportBox() {
    TApplication application;
    application.SetTitle(QStringLiteral("Snap"));
    // Has to exist before the exception is shown, since a modal box holds up the call that opened
    // it until something answers.
    ModalAnswerer answerer;
    const EFOpenError error(QStringLiteral("a.bmp"));
    application.ShowException(&error);
    QCOMPARE(answerer.boxes.size(), 1);
    // The size check above leaves the function when it fails, so there is a first box here.
    const ModalAnswerer::Box& box = answerer.boxes.constFirst();
    QCOMPARE(box.title, QStringLiteral("Snap"));
    // The exception's own text comes without the full stop; the report adds it by the rule that
    // reportText checks.
    QCOMPARE(box.text, Texts::cannotOpenFile(QStringLiteral("a.bmp")) + QLatin1Char('.'));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, QStringList{QStringLiteral("OK")});
}

void TestApplication::showMessageBox() {
    ModalAnswerer answerer;
    // Makes sure that no application object is left over from an earlier test, as the first box is
    // meant to be shown without one.
    QVERIFY(Application == nullptr);
    ShowMessage(QStringLiteral("Nothing to save"));
    {
        // The inner block ends the application before the boxes are compared. The answerer lives
        // outside it and so collects both boxes.
        TApplication application;
        application.SetTitle(QStringLiteral("Snap"));
        ShowMessage(QStringLiteral("Saved"));
    }
    QCOMPARE(answerer.boxes.size(), 2);
    const auto& before = answerer.boxes[0];
    // Without an application object the title falls back to this default; the second box takes the
    // title that was set.
    QCOMPARE(before.title, QStringLiteral("Vistrel"));
    QCOMPARE(before.text, QStringLiteral("Nothing to save"));
    // A plain message carries no icon, unlike an exception report, which shows the critical one.
    QCOMPARE(before.icon, QMessageBox::NoIcon);
    QCOMPARE(before.buttons, QStringList{QStringLiteral("OK")});
    QCOMPARE(answerer.boxes[1].title, QStringLiteral("Snap"));
    QCOMPARE(answerer.boxes[1].text, QStringLiteral("Saved"));
}

// A file name may hold anything but "/": what looks like markup in it is shown as it is, in the
// exception report and in a plain message box, so that the report names the file that failed.
void TestApplication::boxesShowTheirTextAsItIs_data() {
    // Chooses the path: true sends the text as a file name through EFCreateError and
    // ShowException, false hands it straight to ShowMessage. The shown column holds the whole text
    // of the box, so for a report it includes the sentence around the name and the added full
    // stop.
    QTest::addColumn<bool>("report");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    const QString tags = QStringLiteral("/srv/<b>shared</b>/party.jpg");
    // Read as rich text, the entity would turn into a single "<" and the report would name a
    // different folder.
    const QString entity = QStringLiteral("/srv/a &lt; b/party.jpg");
    QTest::newRow("report, tags in a folder name")
        << true << tags << Texts::cannotCreateFile(tags, EACCES) + ".";
    QTest::newRow("report, an entity in a folder name")
        << true << entity << Texts::cannotCreateFile(entity, EACCES) + ".";
    QTest::newRow("message, tags") << false << tags << tags;
    QTest::newRow("message, a line break tag") << false << "a<br>b"
                                               << "a<br>b";
}

void TestApplication::boxesShowTheirTextAsItIs() {
    QFETCH(bool, report);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    TApplication application;
    // What the box's label presents, as a screen reader reads it: rich text is read without its
    // markup, plain text as it stands.
    QStringList presented;
    ModalAnswerer answerer([&presented](QWidget* modal) {
        // QMessageBox gives this object name to the label that holds its text. If the label or its
        // accessible interface is missing, "no label" is recorded, so the test fails with a
        // readable value and does not follow a null pointer.
        auto* label = modal->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        QAccessibleInterface* accessible =
            label != nullptr ? QAccessible::queryAccessibleInterface(label) : nullptr;
        presented << (accessible != nullptr ? accessible->text(QAccessible::Name)
                                            : QStringLiteral("no label"));
        // This callback has to close the box itself, or the call that opened it would not return.
        // The cast is unchecked and relies on each modal widget in this test being a dialog.
        static_cast<QDialog*>(modal)->accept();
    });
    if (report) {
        application.ShowException(EFCreateError(text, EACCES));
    } else {
        ShowMessage(text);
    }
    // Comparing the whole list also proves that exactly one box was opened.
    QCOMPARE(presented, QStringList{shown});
}

void TestApplication::guardReportsAndGoesOn_data() {
    // Selects what GuardForm::throwingClick throws: 0 an exception of the framework, 1 a
    // std::runtime_error, and any other value an int.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("report");
    QTest::newRow("framework exception") << 0 << Texts::ReadError + ".";
    QTest::newRow("std exception") << 1 << "bad thing.";
    // A thrown int carries no text, so the box is empty; an empty text gets no full stop either.
    QTest::newRow("not a std exception") << 2 << "";
}

namespace {

// Writes down the name of each sender, so the test can see which handlers ran, in which order and
// with which sender.
class GuardForm : public QWidget {
public:
    int kind = 0;
    QStringList steps;
    void throwingClick(QObject* sender) {
        steps << sender->objectName();
        switch (kind) {
        case 0:
            throw EReadError();
        case 1:
            throw std::runtime_error("bad thing");
        default:
            throw 42;
        }
        steps << QStringLiteral("after throw");
    }
    void plainClick(QObject* sender) { steps << sender->objectName(); }
};

} // namespace

void TestApplication::guardReportsAndGoesOn() {
    QFETCH(int, kind);
    QFETCH(QString, report);
    TApplication application;
    GuardForm form;
    form.kind = kind;
    // The buttons are children of the form but live on the stack. As they are declared after it,
    // they are destroyed first and leave its child list; the other way round the form would try to
    // delete them.
    QPushButton first(QStringLiteral("1"), &form);
    first.setObjectName(QStringLiteral("Button1"));
    QPushButton second(QStringLiteral("2"), &form);
    second.setObjectName(QStringLiteral("Button2"));
    // The two bindings cover both kinds of handler, a member function with its receiver and a
    // lambda with a context object. Either kind is given the button that sent the signal.
    bindHandler(&first, &QPushButton::clicked, &form, &GuardForm::throwingClick);
    bindHandler(&second, &QPushButton::clicked, &form,
                [&form](QObject* sender) { form.plainClick(sender); });
    ModalAnswerer answerer;

    // The handler throws in the middle of Qt's signal delivery. The guard has to catch the
    // exception there and report it, so that click() returns normally and the second button still
    // works.
    first.click();
    second.click();

    QCOMPARE(form.steps, (QStringList{"Button1", "Button2"}));
    QCOMPARE(answerer.boxes.size(), 1);
    QCOMPARE(answerer.boxes[0].text, report);
    QCOMPARE(answerer.boxes[0].icon, QMessageBox::Critical);
    QCOMPARE(answerer.boxes[0].title, QStringLiteral("Vistrel"));
}

void TestApplication::createFormSetsReferenceFirstAndNullsOnThrow() {
    TApplication application;
    using Form = RecordingForm<1>;
    application.CreateForm(Form::reference);
    QVERIFY(Form::reference != nullptr);
    QVERIFY(Form::referenceSetDuringConstruction);
    // The first form created becomes the main form.
    QCOMPARE(application.MainForm(), Form::reference);

    // Starting from a non-null pointer makes the null check below meaningful. The test only
    // compares the value and does not read through it.
    ThrowingForm::reference = reinterpret_cast<ThrowingForm*>(&application); // any non-null value
    QVERIFY_THROWS_EXCEPTION(Exception, application.CreateForm(ThrowingForm::reference));
    QVERIFY(ThrowingForm::referenceSetDuringConstruction);
    QVERIFY(ThrowingForm::reference == nullptr);
    // The failed creation leaves the main form as it was.
    QCOMPARE(application.MainForm(), Form::reference);
}

void TestApplication::formsDestroyedLastCreatedFirst() {
    destroyedForms.clear();
    {
        TApplication application;
        application.CreateForm(RecordingForm<1>::reference);
        application.CreateForm(RecordingForm<2>::reference);
        application.CreateForm(RecordingForm<3>::reference);
        QCOMPARE(application.MainForm(), RecordingForm<1>::reference);
        // Trace: forms 1, 2 and 3 exist and this adds "2" to the list. Leaving the block then
        // destroys 3 before 1, which gives "2", "3", "1".
        delete RecordingForm<2>::reference; // a form deleted elsewhere is not destroyed twice
        QCOMPARE(destroyedForms, QStringList{"2"});
    }
    QCOMPARE(destroyedForms, (QStringList{"2", "3", "1"}));
    QVERIFY(Application == nullptr);

    destroyedForms.clear();
    TApplication application;
    application.CreateForm(RecordingForm<4>::reference);
    application.CreateForm(RecordingForm<5>::reference);
    // Destroys the forms ahead of the application's own end, in the same reverse order.
    application.DestroyForms();
    QCOMPARE(destroyedForms, (QStringList{"5", "4"}));
}

void TestApplication::closingMainFormEndsRun() {
    TApplication application;
    application.CreateForm(RecordingForm<6>::reference);
    application.CreateForm(RecordingForm<7>::reference);
    QWidget* second = RecordingForm<7>::reference;
    // Noted inside the timer callback but checked after the run, because a failing QVERIFY would
    // leave only the lambda and not the test.
    bool mainShown = false;
    // Queued before Run() starts, so it fires once the loop is processing events; by then the main
    // form has to be on the screen.
    QTimer::singleShot(0, [&] {
        mainShown = application.MainForm()->isVisible();
        second->show(); // another open window does not keep the program running
        application.MainForm()->close();
    });
    QVERIFY2(returnsWithin(RunLimit, [&] { application.Run(); }),
             "Run() went on after the main form closed");
    QVERIFY(mainShown);
    QVERIFY(application.Terminated());
}

void TestApplication::terminateEndsRun() {
    TApplication application;
    application.CreateForm(RecordingForm<8>::reference);
    // The request is queued as well, so it arrives while the loop is running and not before it.
    QTimer::singleShot(0, [&] { application.Terminate(); });
    QVERIFY2(returnsWithin(RunLimit, [&] { application.Run(); }),
             "Run() went on after Terminate()");
    QVERIFY(application.Terminated());
    // Already terminated: returns at once.
    QVERIFY2(returnsWithin(RunLimit, [&] { application.Run(); }),
             "Run() ran again after Terminate()");
}

void TestApplication::ticksGoOnWhileAReportIsOpen() {
    TApplication application;
    // The first timer fails once; while its report is open the second one goes on ticking, and
    // when it fails too its report opens over the first.
    TTimer failing;
    failing.SetInterval(20);
    int failures = 0;
    failing.SetOnTimer([&](QObject*) {
        // Only the first call throws. Later ticks of this timer just count, so it cannot open a
        // second report of its own.
        if (failures++ == 0) {
            throw Exception(QStringLiteral("first"));
        }
    });
    TTimer counting;
    counting.SetInterval(20);
    int ticks = 0;
    counting.SetOnTimer([&](QObject*) {
        // Ten ticks at 20 ms take about 200 ms. The first report opens long before that, so the
        // count can reach ten only if ticks arrive while a box is open.
        if (++ticks == 10) {
            throw Exception(QStringLiteral("second"));
        }
    });
    // The highest number of boxes seen at once. The callback closes them in the same pass that
    // finds two, so a current count would be back at zero before the wait below looks at it.
    int mostBoxes = 0;
    // This test has no ModalAnswerer, since the first box must stay open until the second appears.
    // A plain QTimer looks for the boxes, so the check does not depend on the timers under test.
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        QList<QMessageBox*> boxes;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget);
                box != nullptr && box->isVisible()) {
                boxes << box;
            }
        }
        mostBoxes = std::max(mostBoxes, int(boxes.size()));
        if (boxes.size() == 2) {
            // Both timers are stopped before the boxes close, so that no further tick can raise
            // the count above the ten expected at the end.
            failing.SetEnabled(false);
            counting.SetEnabled(false);
            for (QMessageBox* box : boxes) {
                box->accept();
            }
        }
    });
    watcher.start(5);
    QTRY_COMPARE_WITH_TIMEOUT(mostBoxes, 2, 5000);
    // Waits until the boxes are gone before the timers and the counters that the handlers refer to
    // go out of scope.
    QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
    QCOMPARE(ticks, 10);
}

// The moc output is included below because a class with Q_OBJECT is defined in this source file
// and not in a header.
VISTREL_TEST_CLASS(TestApplication, "framework_application");
#include "tst_application.moc"
