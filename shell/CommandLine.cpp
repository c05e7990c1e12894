#include "shell/CommandLine.h"

#include "errors/Exception.h"
#include "framework/TApplication.h"
#include "shell/PicturesFolder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QGuiApplication>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* ProgramName = "vistrel";

// Writes `text` out at once; false, with errno telling why, when it could not be written.
bool print(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    const auto size = static_cast<size_t>(bytes.size());
    errno = 0;
    const bool written = std::fwrite(bytes.constData(), 1, size, stream) == size;
    return std::fflush(stream) == 0 && written;
}

// The exit code of an answer on standard output: 0, or 1 when it could not be written.
int answered(bool written) {
    if (written) {
        return 0;
    }
    const int reason = errno != 0 ? errno : EIO;
    print(stderr,
          QStringLiteral("%1: write error: %2\n")
              .arg(QLatin1String(ProgramName), QString::fromLocal8Bit(std::strerror(reason))));
    return 1;
}

// The parser's options. The help text is built from them.
struct Parser {
    QCommandLineParser parser;
    // Only --help: Qt's --help-all would list Qt's options, which need the application object.
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("Displays help on commandline options.")};
    QCommandLineOption versionOption{{QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Displays version information.")};
    // How the desktop's menu starts the program: a menu start has the home folder as its
    // working folder, where there is no images folder to write the pictures to.
    QCommandLineOption inPicturesFolder{
        QStringLiteral("in-pictures-folder"),
        QStringLiteral("Works in the Vistrel folder of your pictures folder, %1, and creates it "
                       "and its images folder when they are missing. The desktop's menu starts "
                       "Vistrel so.")
            .arg(PicturesFolder::path())};

    Parser() {
        // Qt's own options are single-dash words (-platform, -display).
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.addOption(help);
        parser.addOption(versionOption);
        parser.addOption(inPicturesFolder);
        parser.setApplicationDescription(
            QStringLiteral("Shows a webcam live, takes pictures at once or after a countdown, "
                           "keeps the last six and saves one as a JPEG.\nPictures are written to "
                           "the images folder of the folder it works in: the folder it is started "
                           "in, which must have one, or with --in-pictures-folder %1.")
                .arg(PicturesFolder::path()));
    }

    // The exit code for --help or --version, when one of them is asked for.
    std::optional<int> answerAsked() {
        if (parser.isSet(help)) {
            // Without an application object the parser cannot know the program's name.
            return answered(
                print(stdout, parser.helpText().replace(QStringLiteral("<executable_name>"),
                                                        QLatin1String(ProgramName))));
        }
        if (parser.isSet(versionOption)) {
            return answered(print(stdout, QStringLiteral("%1 %2\n").arg(QLatin1String(ProgramName),
                                                                        CommandLine::version())));
        }
        return std::nullopt;
    }
};

// The options that QApplication takes out of the arguments itself.
bool isQtOption(const QString& name) {
    static const QStringList Names{"platform",      "platformpluginpath",
                                   "platformtheme", "plugin",
                                   "qmljsdebugger", "qwindowgeometry",
                                   "qwindowicon",   "qwindowtitle",
                                   "reverse",       "session",
                                   "display",       "geometry",
                                   "style",         "stylesheet",
                                   "widgetcount",   "nograb",
                                   "dograb",        "sync",
                                   "name",          "title",
                                   "visual",        "fn",
                                   "font",          "bg",
                                   "background",    "fg",
                                   "foreground",    "btn",
                                   "button",        "ncols",
                                   "cmap",          "im",
                                   "inputstyle"};
    return Names.contains(name);
}

int usageError(const QString& reason) {
    print(stderr, QStringLiteral("%1: %2\nTry '%1 --help' for more information.\n")
                      .arg(QLatin1String(ProgramName), reason));
    return CommandLine::UsageError;
}

// The windows take no arguments: the first one given is a usage error.
std::optional<int> unexpectedArgument(const QStringList& positional) {
    if (positional.isEmpty()) {
        return std::nullopt;
    }
    return usageError(QStringLiteral("Unexpected argument '%1': Vistrel opens no files.")
                          .arg(positional.first()));
}

// Why the application left one of Qt's own options in the arguments: Qt takes an option's value
// from the next argument, never after '=', so one given last has none; otherwise the platform
// in use does not take that option (-display outside X11, say).
QString qtOptionLeft(const QString& name, const QStringList& arguments) {
    for (const QString& prefix : {QStringLiteral("-"), QStringLiteral("--")}) {
        const QString option = prefix + name;
        const QString withValue = option + QLatin1Char('=');
        if (std::any_of(arguments.begin(), arguments.end(), [&withValue](const QString& argument) {
                return argument.startsWith(withValue);
            })) {
            return QStringLiteral("Unexpected value after '-%1'.").arg(name);
        }
    }
    const QString& last = arguments.last();
    if (last == QLatin1Char('-') + name || last == QStringLiteral("--") + name) {
        return QStringLiteral("Option '-%1' needs a value.").arg(name);
    }
    return QStringLiteral("Option '-%1' is not taken on the %2 platform.")
        .arg(name, QGuiApplication::platformName());
}

// Makes the pictures folder the working folder. A folder that cannot be made is a failed start:
// told on the error output and, for a start from the menu, which has none to read, in the
// exception report. Returns the exit code then.
std::optional<int> enterPicturesFolder() {
    try {
        PicturesFolder::enter();
        return std::nullopt;
    } catch (const Exception& error) {
        const QString message = TApplication::ExceptionReportText(error.Message());
        print(stderr, QStringLiteral("%1: %2\n").arg(QLatin1String(ProgramName), message));
        TApplication::ShowExceptionReport(TApplication::DefaultTitle(), message);
        return 1;
    }
}

} // namespace

QString CommandLine::version() {
    return QStringLiteral(VISTREL_VERSION);
}

std::optional<int> CommandLine::answerEarly(int argc, char** argv) {
    QCoreApplication::setApplicationName(QLatin1String(ProgramName));
    QCoreApplication::setApplicationVersion(version());
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    Parser parser;
    if (parser.parser.parse(arguments)) {
        if (const auto asked = parser.answerAsked()) {
            return asked;
        }
        return unexpectedArgument(parser.parser.positionalArguments());
    }
    // An option that neither Vistrel nor Qt knows is an error before any window system is
    // asked for; Qt's own are checked again, with their values, once the application has them.
    for (const QString& name : parser.parser.unknownOptionNames()) {
        if (!isQtOption(name)) {
            return usageError(QStringLiteral("Unknown option '%1'.").arg(name));
        }
    }
    // Every option is known, so the parser refused a value given to one of Vistrel's own.
    if (parser.parser.unknownOptionNames().isEmpty()) {
        return usageError(parser.parser.errorText());
    }
    return std::nullopt;
}

std::optional<int> CommandLine::answer(const QStringList& arguments) {
    Parser parser;
    if (!parser.parser.parse(arguments)) {
        for (const QString& name : parser.parser.unknownOptionNames()) {
            if (isQtOption(name)) {
                return usageError(qtOptionLeft(name, arguments));
            }
        }
        return usageError(parser.parser.errorText());
    }
    if (const auto asked = parser.answerAsked()) {
        return asked;
    }
    if (const auto unexpected = unexpectedArgument(parser.parser.positionalArguments())) {
        return unexpected;
    }
    if (parser.parser.isSet(parser.inPicturesFolder)) {
        return enterPicturesFolder();
    }
    return std::nullopt;
}
